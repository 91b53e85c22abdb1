// The three-dimensional view of a slice stack and its forming points (part of CCellGroupingAlg).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "conversion/CCellGroupingAlg.h"
#include "digitizing/objectdata.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementControl.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/ModelFileReader.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/MessageLog.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "platform/Vector2.h"
#include "platform/geometry/PointInPolygon2.h"
#include "platform/geometry/SphereFit.h"
#include "platform/geometry/Sphere3.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fs = std::filesystem;

namespace {
constexpr int kCell3DType = 13;

bool OffAxis(const Node& node)
{
    return std::fabs(node.m_Current[0]) > 1e-8 && std::fabs(node.m_Current[1]) > 1e-8;
}
}  // namespace

namespace {

// The view model with its settings: XYZ, three dofs per node, written as its own file name.
std::unique_ptr<CMekonData> NewView(const std::string& folder, int exploded)
{
    auto view = std::make_unique<CMekonData>(
        (fs::path(folder) / (exploded ? "SlicesExplodeView3D.txt" : "SlicesView3D.txt")).string());
    view->m_Version = 2.0;
    view->m_Dimension = 5;
    view->m_DofsPerNode = 3;
    view->m_InitialConfiguration = true;
    view->m_HistoryRow = false;
    return view;
}

Node* PutNode(CMekonData& v, int id, double x, double y, double z)
{
    Node* made = v.NewNode(id);
    if (!made) return nullptr;
    const double p[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) made->m_Current[c] = made->m_Initial[c] = p[c];
    return made;
}

// A view cell takes the view's one material and element control.
void SetViewCellSettings(Cell3D& cell)
{
    cell.m_MaterialName = "VI1";
    cell.m_MaterialType = 3;
    cell.m_ControlName = "ECCell3D1";
    cell.m_ControlType = 11;
}

// Why an outline cannot be a face of the view ("" when it can): a face needs three nodes or
// more, each named once, or it would hold an edge from a node to itself.
std::string OutlineFault(const std::vector<int>& nodes)
{
    if (nodes.size() < 3) return korvo::Format("its outline has %zu nodes, a face needs three", nodes.size());
    std::vector<int> sorted(nodes);
    std::sort(sorted.begin(), sorted.end());
    if (auto twice = std::adjacent_find(sorted.begin(), sorted.end()); twice != sorted.end())
        return korvo::Format("its outline names node %d twice", *twice);
    return {};
}

// A slice outline as the view can hold it. A node the view left out for lying on an axis is
// passed over, the face closing from the node before it to the node after it: the cell keeps
// its face and its forming point (the outlines of a segmented image or a generated tissue run
// along x = 0 and y = 0). A node the slice lacks altogether leaves the outline out.
struct ViewOutline {
    std::vector<int> nodes;   // the outline's nodes the view holds, in order
    int firstOnAxis = -1;     // the first node passed over, -1 for none
    int missing = -1;         // a node the slice lacks, -1 for none
};

template <class InSlice>
ViewOutline OutlineInView(const CMekonData& v, int offset, const std::vector<int>& nodes, InSlice inSlice)
{
    ViewOutline outline;
    for (int n : nodes) {
        if (v.FindNode(offset + n)) {
            outline.nodes.push_back(n);
        } else if (inSlice(n)) {
            if (outline.firstOnAxis < 0) outline.firstOnAxis = n;
        } else {
            outline.missing = n;
            break;
        }
    }
    return outline;
}

// Why a slice outline is left out of the view ("" when it makes a face); counts the outlines
// that pass over a node on an axis and keeps the first of them for the slice's one line.
std::string ViewOutlineFault(const ViewOutline& outline, int owner, int& passing, int& firstOwner, int& firstNode)
{
    if (outline.missing >= 0) return korvo::Format("its node %d is missing from the slice", outline.missing);
    if (outline.firstOnAxis < 0) return {};
    if (!OutlineFault(outline.nodes).empty())
        return korvo::Format("its node %d lies on an axis (x or y within 1e-8 of 0) and only %zu of its nodes lie "
                             "off the axes, a face needs three",
                             outline.firstOnAxis, outline.nodes.size());
    if (passing++ == 0) {
        firstOwner = owner;
        firstNode = outline.firstOnAxis;
    }
    return {};
}

// One face of cell `cellId` around the slice's outline `nodes`; the edges it shares with faces
// already made in the slice are found in `edges`, new ones take numbers from `edgeId` on.
void AddOutlineFace(CMekonData& v, std::unordered_map<std::int64_t, int>& edges, int offset,
                    const std::vector<int>& nodes, int cellId, int faceId, int& edgeId)
{
    v.AddFace(CSFace3DA::kTypeCode, faceId);
    auto* face = static_cast<CSFace3DA*>(v.FindFace(faceId));
    face->m_Cell1 = cellId;
    face->m_Cell2 = CCellGroupingAlg::kOutside;
    face->m_Orientation = 0;
    const std::size_t count = nodes.size();
    for (std::size_t k = 0; k < count; ++k) {
        const int a = nodes[k], b = nodes[(k + 1) % count];
        const std::int64_t pair = MakePairKey(a, b);
        auto it = edges.find(pair);
        if (it == edges.end()) {
            v.AddEdge(CSEdge3DA::kTypeCode, edgeId, offset + a, offset + b);
            if (auto* e = dynamic_cast<CSEdge3DA*>(v.FindEdge(edgeId)))
                for (int& slot : e->m_FaceSlots) slot = CSFace3DA::kNoCell;
            it = edges.emplace(pair, edgeId++).first;
        }
        face->m_Edges.push_back(it->second);
    }
    if (auto* cell = dynamic_cast<Cell3D*>(v.FindElement(cellId))) cell->m_Faces.push_back(faceId);
}

// A new node at `point` as the cell's centroid node.
void AddCentroidNode(CMekonData& v, Cell3D& cell, const Vector3& point)
{
    const int centroid = v.GetNextNodeID();
    v.AddNodeXYZ(centroid, point.x, point.y, point.z);
    cell.m_CentroidNode = centroid;
}

// The view's material and element control, and a centre node on every face.
void AddViewSettingsAndFaceCentres(CMekonData& v)
{
    v.AddMaterial(3, "VI1", 200.0, 0.0);
    v.AddElementControl(11, "ECCell3D1");
    v.m_ElementControls.at("ECCell3D1")->SetDefaults();
    for (const auto& [id, face] : v.m_Faces)
        if (auto* f = dynamic_cast<CSFace3DA*>(face.get())) f->CreateCentreNode();
}

// A view cell all of whose outlines were left out as faces would be a cell of nothing: it
// leaves the view (the warnings of its outlines name it).
void DropCellsWithoutFaces(CMekonData& v)
{
    std::vector<int> empty;
    for (const auto& [id, element] : v.m_Elements)
        if (const auto* cell = dynamic_cast<const Cell3D*>(element.get()); cell && cell->m_Faces.empty()) empty.push_back(id);
    for (int id : empty) v.DeleteElement(id);
}

// A cell of the stack as its outlines give it: each outline stands for the slab of one slice
// step around its slice, so the cell's volume is the sum of its outlines' areas times the
// step, and a point lies in the cell when it lies in one of those slabs, inside its outline.
struct CellColumn {
    std::vector<double> heights;                 // z of each outline
    std::vector<std::vector<Vector2>> outlines;  // its corners in x, y

    bool Contains(const Vector3& p, double step) const
    {
        for (std::size_t k = 0; k < outlines.size(); ++k)
            if (std::fabs(p.z - heights[k]) <= 0.5 * step && PointInPolygon(outlines[k], Vector2(p.x, p.y))) return true;
        return false;
    }

    double Volume(double step) const
    {
        double sum = 0.0;
        for (const auto& outline : outlines) sum += std::fabs(SignedArea(outline));
        return sum * step;
    }

    // A point well inside the cell: in the outline nearest the middle of the stack it spans,
    // at that middle when it lies in the outline's slab. False when that outline encloses no
    // area (the cell then has no inside to hold a forming point).
    bool InnerPoint(double step, Vector3& point) const
    {
        if (outlines.empty()) return false;
        const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
        const double middle = 0.5 * (*lo + *hi);
        std::size_t best = 0;
        for (std::size_t k = 1; k < heights.size(); ++k)
            if (std::fabs(heights[k] - middle) < std::fabs(heights[best] - middle)) best = k;
        Vector2 xy;
        if (!InnerPoint(outlines[best], xy)) return false;
        point = Vector3(xy.x, xy.y, std::fabs(heights[best] - middle) <= 0.5 * step ? middle : heights[best]);
        return true;
    }

    static double SignedArea(const std::vector<Vector2>& polygon)
    {
        double twice = 0.0;
        for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
            const Vector2& a = polygon[i];
            const Vector2& b = polygon[(i + 1) % n];
            twice += a.x * b.y - b.x * a.y;
        }
        return 0.5 * twice;
    }

    // The area centroid when it lies inside, else the middle of the widest stretch inside
    // along the horizontal line through it (a bent outline).
    static bool InnerPoint(const std::vector<Vector2>& polygon, Vector2& point)
    {
        const double area = SignedArea(polygon);
        if (!(std::fabs(area) > 0.0)) return false;
        Vector2 c;
        for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
            const Vector2& a = polygon[i];
            const Vector2& b = polygon[(i + 1) % n];
            const double cross = a.x * b.y - b.x * a.y;
            c.x += (a.x + b.x) * cross;
            c.y += (a.y + b.y) * cross;
        }
        c = c * (1.0 / (6.0 * area));
        if (PointInPolygon(polygon, c)) {
            point = c;
            return true;
        }
        std::vector<double> crossings;
        for (std::size_t i = 0, n = polygon.size(); i < n; ++i) {
            const Vector2& a = polygon[i];
            const Vector2& b = polygon[(i + 1) % n];
            if ((a.y > c.y) != (b.y > c.y)) crossings.push_back(a.x + (c.y - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        double widest = 0.0;
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2)
            if (crossings[i + 1] - crossings[i] > widest) {
                widest = crossings[i + 1] - crossings[i];
                point = Vector2(0.5 * (crossings[i] + crossings[i + 1]), c.y);
            }
        return widest > 0.0 && PointInPolygon(polygon, point);
    }
};

// "cells 3, 6 and 8" style list of at most 20 ids.
std::string IdList(const std::vector<int>& ids)
{
    std::string text;
    for (std::size_t k = 0; k < ids.size() && k < 20; ++k) text += korvo::Format(k ? ", %d" : "%d", ids[k]);
    if (ids.size() > 20) text += korvo::Format(" and %zu more", ids.size() - 20);
    return text;
}

}  // namespace

namespace {

// ViewNodeStride over the smallest and largest id of each slice (none for a slice without);
// `centres`: how many ids the face and cell centres take above the slices' nodes.
std::string StrideOver(const std::vector<std::pair<int, int>>& extremes, std::size_t centres, const char* what,
                       int& stride)
{
    stride = CCellGroupingAlg::kIdsPerSlice;
    int largest = -1, largestSlice = 0;
    for (std::size_t s = 0; s < extremes.size(); ++s) {
        const auto [low, high] = extremes[s];
        if (low > high) continue;
        if (low < 0)
            return korvo::Format("slice %d holds the %s id %d; the 3-D views keep the slices' %ss apart by ids of 0 "
                                 "or more",
                                 static_cast<int>(s), what, low, what);
        if (high > largest) {
            largest = high;
            largestSlice = static_cast<int>(s);
        }
    }
    std::int64_t step = CCellGroupingAlg::kIdsPerSlice;
    while (step <= largest) step *= 10;
    if (static_cast<std::int64_t>(extremes.size()) * step + static_cast<std::int64_t>(centres) >
        ModelFileReader::kMaxRecordId)
        return korvo::Format("slice %d holds the %s id %d; the 3-D views number the %ss of %zu slices %lld apart, "
                             "beyond the node ids a model file holds (up to %d)",
                             largestSlice, what, largest, what, extremes.size(), static_cast<long long>(step),
                             ModelFileReader::kMaxRecordId);
    stride = static_cast<int>(step);
    return {};
}

}  // namespace

std::string CCellGroupingAlg::ViewNodeStride(const std::vector<CMekonData*>& models, int& stride)
{
    std::vector<std::pair<int, int>> extremes(models.size(), {1, 0});
    std::size_t centres = 0;   // a face centre for each outline, a centroid for each cell
    for (std::size_t s = 0; s < models.size(); ++s)
        if (models[s]) {
            centres += 2 * models[s]->m_Elements.size();
            if (!models[s]->m_Nodes.empty())
                extremes[s] = {models[s]->m_Nodes.begin()->first, models[s]->m_Nodes.rbegin()->first};
        }
    return StrideOver(extremes, centres, "node", stride);
}

std::string CCellGroupingAlg::ViewNodeStride(const std::vector<objectdata*>& digitisations, int& stride)
{
    std::vector<std::pair<int, int>> extremes(digitisations.size(), {1, 0});
    std::size_t centres = 0;
    for (std::size_t s = 0; s < digitisations.size(); ++s) {
        if (!digitisations[s]) continue;
        centres += 2 * digitisations[s]->m_polygons.size();
        for (const auto& [id, point] : digitisations[s]->m_points) {
            auto& [low, high] = extremes[s];
            if (low > high) low = high = point.iden;
            low = std::min(low, point.iden);
            high = std::max(high, point.iden);
        }
    }
    return StrideOver(extremes, centres, "point", stride);
}

bool CCellGroupingAlg::FitFormingSphere(const std::vector<Vector3>& points, int maxIterations, Sphere3& sphere)
{
    const std::size_t count = points.size();
    if (count == 0) return false;
    // The mean and the size exactly as the one-node fit forms them.
    Vector3 mean;
    for (const Vector3& p : points) mean += p;
    mean = mean / static_cast<double>(count);
    double size = 0.0;
    for (const Vector3& p : points)
        for (int k = 0; k < 3; ++k) size = std::max(size, std::fabs(p[k] - mean[k]));
    const double tol = 1e-8 * std::max(size, 1e-300);

    // Coordinates in separate rows, padded to an even count with a copy of the last node (its
    // results are never summed).
    const std::size_t padded = (count + 1) & ~static_cast<std::size_t>(1);
    std::vector<double> xs(padded), ys(padded), zs(padded), rs(padded), ux(padded), uy(padded), uz(padded);
    for (std::size_t i = 0; i < padded; ++i) {
        const Vector3& p = points[std::min(i, count - 1)];
        xs[i] = p.x;
        ys[i] = p.y;
        zs[i] = p.z;
    }
    const double n = static_cast<double>(count);
    Vector3 centre = mean;
    double radius = sphere.Radius;
    for (int it = 0; it < maxIterations; ++it) {
#if defined(__SSE2__)
        const __m128d cx = _mm_set1_pd(centre.x), cy = _mm_set1_pd(centre.y), cz = _mm_set1_pd(centre.z);
        for (std::size_t i = 0; i < padded; i += 2) {
            const __m128d dx = _mm_sub_pd(_mm_loadu_pd(&xs[i]), cx);
            const __m128d dy = _mm_sub_pd(_mm_loadu_pd(&ys[i]), cy);
            const __m128d dz = _mm_sub_pd(_mm_loadu_pd(&zs[i]), cz);
            // (x x + y y) + z z, as the length of a Vector3 is formed.
            const __m128d r = _mm_sqrt_pd(
                _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz)));
            _mm_storeu_pd(&rs[i], r);
            _mm_storeu_pd(&ux[i], _mm_div_pd(dx, r));
            _mm_storeu_pd(&uy[i], _mm_div_pd(dy, r));
            _mm_storeu_pd(&uz[i], _mm_div_pd(dz, r));
        }
#else
        for (std::size_t i = 0; i < padded; ++i) {
            const Vector3 d = Vector3(xs[i], ys[i], zs[i]) - centre;
            rs[i] = d.Length();
            ux[i] = d.x / rs[i];
            uy[i] = d.y / rs[i];
            uz[i] = d.z / rs[i];
        }
#endif
        double lsum = 0.0;
        Vector3 g;
        for (std::size_t i = 0; i < count; ++i) {
            if (rs[i] > 0.0) {
                lsum += rs[i];
                g.x -= ux[i];
                g.y -= uy[i];
                g.z -= uz[i];
            }
        }
        if (SphereFitUpdate(mean, n, lsum, g, tol, centre, radius)) {
            sphere.Center = centre;
            sphere.Radius = radius;
            return true;
        }
    }
    sphere.Center = centre;
    sphere.Radius = radius;
    return false;
}

int CCellGroupingAlg::WriteSlicesView3DFromObjectData(const std::vector<objectdata*>& digitisations, double spacing,
                                                      const std::string& folder, int exploded)
{
    const double h = exploded ? 5.0 * spacing : spacing;
    int stride = kIdsPerSlice;
    if (const std::string why = ViewNodeStride(digitisations, stride); !why.empty()) {
        m_OutputFailures.push_back((fs::path(folder) / (exploded ? "SlicesExplodeView3D.txt" : "SlicesView3D.txt")).string() +
                                   " was not written: " + why);
        return 0;
    }
    auto view = NewView(folder, exploded);
    CMekonData& v = *view;
    for (std::size_t s = 0; s < digitisations.size(); ++s) {
        if (!digitisations[s]) continue;
        for (const auto& [id, point] : digitisations[s]->m_points) {
            if (!(std::fabs(point.x) > 1e-8 && std::fabs(point.y) > 1e-8)) continue;
            PutNode(v, static_cast<int>(s) * stride + point.iden, point.x, -point.y, static_cast<double>(s) * h);
        }
    }
    for (objectdata* d : digitisations) {
        if (!d) continue;
        for (const ZPoly& polygon : d->m_polygons) {
            if (!OutlineFault(polygon.pointIds).empty()) continue;   // no face: no cell of its own
            if (v.FindElement(polygon.id) || !v.AddElement(kCell3DType, polygon.id)) continue;
            auto& cell = static_cast<Cell3D&>(*v.FindElement(polygon.id));
            cell.SetColor(polygon.r, polygon.g, polygon.b);
            SetViewCellSettings(cell);
            cell.m_CellType = polygon.id % 2 == 0 ? "Red" : "Green";
        }
    }
    int faceId = 1, edgeId = 1;
    for (std::size_t s = 0; s < digitisations.size(); ++s) {
        if (!digitisations[s]) continue;
        const int offset = static_cast<int>(s) * stride;
        std::unordered_map<std::int64_t, int> edges;
        const objectdata& d = *digitisations[s];
        int passing = 0, firstOwner = -1, firstNode = -1;
        for (const ZPoly& polygon : d.m_polygons) {
            const std::vector<int>& nodes = polygon.pointIds;
            if (const std::string fault = OutlineFault(nodes); !fault.empty()) {
                Warn(korvo::Format("Slice view: slice %d, polygon %d left out as a face: ", static_cast<int>(s),
                                   polygon.id) + fault);
                continue;
            }
            const ViewOutline outline = OutlineInView(v, offset, nodes, [&](int n) { return d.PointExists(n); });
            if (const std::string fault = ViewOutlineFault(outline, polygon.id, passing, firstOwner, firstNode);
                !fault.empty()) {
                Warn(korvo::Format("Slice view: slice %d, polygon %d left out as a face: ", static_cast<int>(s),
                                   polygon.id) + fault);
                continue;
            }
            if (!v.FindElement(polygon.id)) continue;
            AddOutlineFace(v, edges, offset, outline.nodes, polygon.id, faceId, edgeId);
            ++faceId;
        }
        WarnPassedOver(static_cast<int>(s), "polygon", passing, firstOwner, firstNode);
    }
    DropCellsWithoutFaces(v);
    AddViewSettingsAndFaceCentres(v);
    for (const auto& [id, element] : v.m_Elements) {
        auto* cell = dynamic_cast<Cell3D*>(element.get());
        if (!cell) continue;
        cell->SetNodesFromFaces(false);
        Vector3 point(0.0, 0.0, 0.0);
        if (!cell->m_NodeIDs.empty()) cell->GetNodeCentroid3D(point);
        AddCentroidNode(v, *cell, point);
    }
    v.RebuildFaceLookups();
    return WriteView(v) ? 1 : 0;
}

int CCellGroupingAlg::WriteSlicesView3D(const std::vector<CMekonData*>& models, double spacing,
                                        const std::string& folder, int exploded)
{
    const double h = exploded ? -5.0 * spacing : -spacing;
    const fs::path base(folder);
    std::map<int, std::vector<Vector3>> axisCorners;   // per cell: the nodes off the axes of its left-out outlines
    std::map<int, CellColumn> columns;                 // per cell: its outlines as faces of the view
    const double step = std::fabs(h);
    int stride = kIdsPerSlice;
    if (const std::string why = ViewNodeStride(models, stride); !why.empty()) {
        m_OutputFailures.push_back((base / (exploded ? "SlicesExplodeView3D.txt" : "SlicesView3D.txt")).string() +
                                   " was not written: " + why);
        return 0;
    }
    auto view = NewView(folder, exploded);
    CMekonData& v = *view;
    m_ViewChanges = {};

    for (std::size_t s = 0; s < models.size(); ++s) {
        if (!models[s]) continue;
        for (const auto& [id, node] : models[s]->m_Nodes) {
            if (!OffAxis(*node)) continue;
            const int viewId = static_cast<int>(s) * stride + node->m_ID;
            PutNode(v, viewId, node->m_Current[0], node->m_Current[1], static_cast<double>(s) * h);
        }
    }

    for (CMekonData* model : models) {
        if (!model) continue;
        for (const auto& [key, element] : model->m_Elements) {
            if (v.FindElement(element->m_ID)) continue;
            if (!v.AddElement(kCell3DType, element->m_ID)) continue;
            auto& cell = static_cast<Cell3D&>(*v.FindElement(element->m_ID));
            cell.SetColor(element->m_Color[0], element->m_Color[1], element->m_Color[2]);
            SetViewCellSettings(cell);
            if (const auto* flat = dynamic_cast<const Cell2D*>(element.get())) cell.m_CellType = flat->m_CellType;
            if (cell.m_CellType == "Green") cell.SetColor(10, 255, 10);
            else if (cell.m_CellType == "Red") cell.SetColor(255, 10, 10);
        }
    }

    int faceId = 1, edgeId = 1;
    for (std::size_t s = 0; s < models.size(); ++s) {
        if (!models[s]) continue;
        const int offset = static_cast<int>(s) * stride;
        std::unordered_map<std::int64_t, int> edges;
        int passing = 0, firstOwner = -1, firstNode = -1;
        for (const auto& [key, element] : models[s]->m_Elements) {
            auto* flat = dynamic_cast<Cell2D*>(element.get());
            if (element->m_NodeIDs.empty() && flat) flat->SetNodesFromEdges();
            // A cell's outline as its edges walk it: a node list that does not (edges whose
            // orientations disagree with the cells) would give an edge from a node to itself.
            std::vector<int> nodes = element->m_NodeIDs;
            std::string fault;
            if (flat && !OutlineNodes(*models[s], *flat, nodes)) fault = "its edges walk no closed outline";
            if (fault.empty()) fault = OutlineFault(nodes);
            if (!fault.empty()) {
                Warn(korvo::Format("Slice view: slice %d, cell %d left out as a face: ", static_cast<int>(s),
                                   element->m_ID) + fault);
                m_ViewChanges.leftOut.emplace_back(
                    korvo::Format("slice %d cell %d", static_cast<int>(s), element->m_ID), fault);
                continue;
            }
            // A face whose outline ran through a node left out of the view would name an edge
            // without its end: it passes over that node instead.
            const ViewOutline outline =
                OutlineInView(v, offset, nodes, [&](int n) { return models[s]->FindNode(n) != nullptr; });
            // The cell's own outline, nodes on an axis and all, places its forming point.
            if (outline.missing < 0) {
                CellColumn& column = columns[element->m_ID];
                column.heights.push_back(static_cast<double>(s) * h);
                column.outlines.emplace_back();
                for (int n : nodes)
                    if (const Node* node = models[s]->FindNode(n))
                        column.outlines.back().emplace_back(node->m_Current[0], node->m_Current[1]);
            }
            if (const std::string fault = ViewOutlineFault(outline, element->m_ID, passing, firstOwner, firstNode);
                !fault.empty()) {
                Warn(korvo::Format("Slice view: slice %d, cell %d left out as a face: ", static_cast<int>(s),
                                   element->m_ID) + fault);
                m_ViewChanges.leftOut.emplace_back(
                    korvo::Format("slice %d cell %d", static_cast<int>(s), element->m_ID), fault);
                // Its nodes off the axes still place the cell's forming point.
                if (outline.missing < 0)
                    for (int n : outline.nodes)
                        if (const Node* node = v.FindNode(offset + n))
                            axisCorners[element->m_ID].emplace_back(node->m_Current[0], node->m_Current[1],
                                                                    node->m_Current[2]);
                continue;
            }
            AddOutlineFace(v, edges, offset, outline.nodes, element->m_ID, faceId, edgeId);
            ++faceId;
        }
        WarnPassedOver(static_cast<int>(s), "cell", passing, firstOwner, firstNode);
        m_ViewChanges.passing += passing;
    }

    // A cell whose every outline runs along an axis has no face in the view, but it is a cell
    // of the stack: it keeps a forming point from its nodes off the axes.
    std::map<int, std::vector<Vector3>> faceless;
    for (auto& [id, corners] : axisCorners)
        if (const auto* cell = dynamic_cast<const Cell3D*>(v.FindElement(id)); cell && cell->m_Faces.empty() && !corners.empty())
            faceless.emplace(id, std::move(corners));
    DropCellsWithoutFaces(v);
    AddViewSettingsAndFaceCentres(v);

    const std::string points = (base / "formpts.txt").string();
    std::error_code ec;
    fs::remove(points, ec);
    // The spheres first, every cell's on its own (they share nothing), spread over a few
    // threads; the forming points then follow in cell order, drawing their random offsets in
    // the same sequence as one cell after the other would.
    std::map<int, std::pair<Cell3D*, std::vector<Vector3>>> byId;   // the view's cells and the faceless ones
    for (const auto& [id, element] : v.m_Elements) {
        auto* cell = dynamic_cast<Cell3D*>(element.get());
        if (!cell) continue;
        std::vector<Vector3> corners;
        for (int n : cell->CollectNodeIds(false, false))
            if (const Node* node = v.FindNode(n)) corners.emplace_back(node->m_Current[0], node->m_Current[1], node->m_Current[2]);
        byId[cell->m_ID] = {cell, std::move(corners)};
    }
    for (auto& [id, corners] : faceless) byId.emplace(id, std::make_pair(nullptr, std::move(corners)));
    std::vector<int> ids;
    std::vector<Cell3D*> cells;
    std::vector<std::vector<Vector3>> cellCorners;
    for (auto& [id, entry] : byId) {
        ids.push_back(id);
        cells.push_back(entry.first);
        cellCorners.push_back(std::move(entry.second));
    }
    std::vector<Sphere3> spheres(cells.size());
    std::vector<char> fits(cells.size(), 0);
    {
        std::atomic<std::size_t> next{0};
        std::mutex failing;
        std::exception_ptr failure;
        auto work = [&] {
            try {
                for (std::size_t k = next++; k < cells.size(); k = next++) {
                    Sphere3& sphere = spheres[k];
                    const std::vector<Vector3>& corners = cellCorners[k];
                    fits[k] = corners.size() >= 4 && FitFormingSphere(corners, 10000, sphere) &&
                              std::isfinite(sphere.Radius) && std::isfinite(sphere.Center.x) &&
                              std::isfinite(sphere.Center.y) && std::isfinite(sphere.Center.z);
                }
            } catch (...) {
                // Out of memory in one thread: the others stop too and the caller hears of it.
                next = cells.size();
                const std::lock_guard<std::mutex> lock(failing);
                if (!failure) failure = std::current_exception();
            }
        };
        const std::size_t helpers =
            std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, cells.size() / 8 + 1}) - 1;
        std::vector<std::thread> threads;
        try {
            for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started and this one share the cells.
        }
        work();
        for (std::thread& t : threads) t.join();
        if (failure) std::rethrow_exception(failure);
    }
    // A forming point is the centre of the sphere through the cell's corners, give or take up
    // to 10 on each axis, where that lies in the cell; the sphere of a thin or bent cell is
    // centred outside it (beyond the tissue's edge, say), and the Voronoi cell grown there
    // touched no cell of its own stack. Such a point goes inside, with as much of the offset as
    // keeps it there. The volume is the cell's own, its outlines' areas times the slice step
    // (the sphere's, 36 times that of a thin cell, made identical columns anything but alike).
    const EngineUtil util;
    std::vector<int> moved, refused;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        Cell3D* cell = cells[k];
        const int id = ids[k];
        const Sphere3& sphere = spheres[k];
        const bool fitted = fits[k] != 0;
        Vector3 point, offset;
        if (fitted) {
            offset.x = util.RandomUniform(-10.0, 10.0);
            offset.y = util.RandomUniform(-10.0, 10.0);
            offset.z = util.RandomUniform(-10.0, 10.0);
            point = sphere.Center + offset;
        } else if (cell) {
            cell->SetNodesFromFaces(false);
            cell->GetNodeCentroid3D(point);
            if (cell->m_NodeIDs.empty()) point = Vector3(0.0, 0.0, 0.0);
        } else {
            for (const Vector3& c : cellCorners[k]) point += c;
            point = point / static_cast<double>(cellCorners[k].size());
        }
        double volume = 0.0;
        if (const auto at = columns.find(id); at != columns.end()) {
            const CellColumn& column = at->second;
            volume = column.Volume(step);
            if (!column.Contains(point, step)) {
                Vector3 inner;
                if (!column.InnerPoint(step, inner)) {
                    refused.push_back(id);
                    if (cell) AddCentroidNode(v, *cell, point);
                    continue;
                }
                point = inner;
                for (double part = 0.5; part > 1e-6; part *= 0.5)
                    if (column.Contains(inner + offset * part, step)) {
                        point = inner + offset * part;
                        break;
                    }
                moved.push_back(id);
            }
        }
        // A volume of 1 or more keeps at least seven digits in "%f"; a smaller one (a thin
        // stack, a spacing of 1e-320) would lose them, down to 0.000000, a cell of no volume:
        // it keeps seven significant digits instead.
        const std::string volumeText = volume >= 1.0 ? korvo::Format("%f", volume) : korvo::Format("%.7g", volume);
        const std::string line = volume > 0.0 ? korvo::Format("%f %f %f ID %d volume ", point.x, point.y, point.z, id) +
                                                    volumeText
                                              : korvo::Format("%f %f %f ID %d", point.x, point.y, point.z, id);
        AppendLineToFile(points, line, true);
        if (cell) AddCentroidNode(v, *cell, point);
    }
    if (!moved.empty()) {
        const bool one = moved.size() == 1;
        Warn(korvo::Format("Slice view: %zu forming point%s lay outside %s cell%s and %s placed inside %s: cell%s %s",
                           moved.size(), one ? "" : "s", one ? "its" : "their", one ? "" : "s", one ? "is" : "are",
                           one ? "it" : "them", one ? "" : "s", IdList(moved).c_str()));
    }
    if (!refused.empty())
        Warn(korvo::Format("Slice view: cell%s %s enclose%s no area, so %s no forming point and no 3-D cell",
                           refused.size() == 1 ? "" : "s", IdList(refused).c_str(), refused.size() == 1 ? "s" : "",
                           refused.size() == 1 ? "it gets" : "they get"));
    m_ViewChanges.moved = moved;
    m_ViewChanges.refused = refused;
    v.RebuildFaceLookups();
    return WriteView(v) ? 1 : 0;
}

std::string CCellGroupingAlg::SliceViewSummary() const
{
    // The first few of each are named; the message log holds every one.
    constexpr std::size_t kNamed = 5;
    const ViewChanges& c = m_ViewChanges;
    std::vector<std::string> parts;
    if (!c.leftOut.empty()) {
        const bool one = c.leftOut.size() == 1;
        std::string text = korvo::Format("%zu slice outline%s left out as face%s (", c.leftOut.size(), one ? "" : "s",
                                         one ? "" : "s");
        for (std::size_t k = 0; k < c.leftOut.size() && k < kNamed; ++k) text += (k ? ", " : "") + c.leftOut[k].first;
        if (c.leftOut.size() > kNamed) text += korvo::Format(" and %zu more", c.leftOut.size() - kNamed);
        parts.push_back(text + (one ? ": " : "; the first: ") + c.leftOut.front().second + ")");
    }
    if (c.passing > 0)
        parts.push_back(korvo::Format("%d outline%s pass%s over nodes on an axis (x or y within 1e-8 of 0), which the "
                                      "view leaves out",
                                      c.passing, c.passing == 1 ? "" : "s", c.passing == 1 ? "es" : ""));
    auto ids = [](const std::vector<int>& list) {
        std::string text;
        for (std::size_t k = 0; k < list.size() && k < kNamed; ++k) text += korvo::Format(k ? ", %d" : "%d", list[k]);
        if (list.size() > kNamed) text += korvo::Format(" and %zu more", list.size() - kNamed);
        return text;
    };
    if (!c.moved.empty())
        parts.push_back(korvo::Format("%zu forming point%s lay outside %s cell%s and %s moved inside (cell%s %s)",
                                      c.moved.size(), c.moved.size() == 1 ? "" : "s", c.moved.size() == 1 ? "its" : "their",
                                      c.moved.size() == 1 ? "" : "s", c.moved.size() == 1 ? "was" : "were",
                                      c.moved.size() == 1 ? "" : "s", ids(c.moved).c_str()));
    if (!c.refused.empty())
        parts.push_back(korvo::Format("%zu cell%s enclose%s no area and got no forming point and no 3-D cell (cell%s %s)",
                                      c.refused.size(), c.refused.size() == 1 ? "" : "s",
                                      c.refused.size() == 1 ? "s" : "", c.refused.size() == 1 ? "" : "s",
                                      ids(c.refused).c_str()));
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
    return text;
}

bool CCellGroupingAlg::WriteView(CMekonData& view)
{
    // Under the view's own name (its snapshot name with the initial configuration), read back
    // before it replaces the file.
    const std::string name = SnapshotFileName(view.m_FileName, view.m_Controls.m_ActiveTime, true);
    view.m_SnapshotName = name;
    std::string error;
    if (WriteLoadableModelFile(view, name, true, &error) == 1) return true;
    const std::string why = (error.empty() ? name + ": could not be written" : error) + "; the earlier file, if any, is kept";
    MessageLog::Instance()->Write("ERROR " + why + "\n");
    NoteOutputFailure(why);
    m_OutputFailures.push_back(why);
    return false;
}
