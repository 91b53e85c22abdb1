#include "conversion/CWatershedToModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "conversion/CCheckFixMesh.h"
#include "conversion/PrepareForConversion.h"
#include "digitizing/objectdata.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/Format.h"
#include "platform/MachineMemory.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

namespace {

// The share of the conversion's progress the extraction of the edges takes; building the
// model takes the rest.
constexpr double kExtractionShare = 0.8;

bool HasTwoLabels(const Image& image)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    if (w <= 0 || h <= 0) return false;
    const std::uint32_t first = image.GetRaw(0, 0);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            if (image.GetRaw(c, r) != first) return true;
        }
    }
    return false;
}

// Whether a region other than the outside (the top-left pixel's) reaches the image's edge.
// Such a region has no boundary along the edge, so its outline would stay open.
bool CellsTouchTheEdge(const Image& image)
{
    const int w = image.GetWidth(), h = image.GetHeight();
    const std::uint32_t outside = image.GetRaw(0, 0);
    for (int c = 0; c < w; ++c)
        if (image.GetRaw(c, 0) != outside || image.GetRaw(c, h - 1) != outside) return true;
    for (int r = 0; r < h; ++r)
        if (image.GetRaw(0, r) != outside || image.GetRaw(w - 1, r) != outside) return true;
    return false;
}

// Moves every node and shape point of a model built on a framed copy back onto the image.
void ShiftModel(CMekonData& model, double dx, double dy)
{
    for (auto& [id, node] : model.m_Nodes) {
        node->m_Current[0] += dx;
        node->m_Current[1] += dy;
        node->m_Initial[0] += dx;
        node->m_Initial[1] += dy;
    }
    for (auto& [id, edge] : model.m_Edges)
        if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get()))
            for (Vector2& p : e->m_ShapeNodes) {
                p.x += dx;
                p.y += dy;
            }
}

// One or two edges close a loop only when they meet at both ends (a single edge: it starts
// and ends at one node). Longer lists are checked by ordering them.
bool ShortListCloses(const CMekonData& model, const Cell2D& cell)
{
    std::vector<const CSEdge2DA*> edges;
    for (int id : cell.m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
        if (!e) return false;
        edges.push_back(e);
    }
    if (edges.size() == 1) return edges[0]->m_Node1 == edges[0]->m_Node2;
    if (edges.size() == 2) {
        const auto *a = edges[0], *b = edges[1];
        return (a->m_Node1 == b->m_Node1 && a->m_Node2 == b->m_Node2) ||
               (a->m_Node1 == b->m_Node2 && a->m_Node2 == b->m_Node1);
    }
    return false;
}

// The outline of a cell through its ordered edges, shape points included, starting at the node
// its first edge leaves from; `forward[i]` tells whether edge i is run from its first node.
// False when the edges do not run round as one loop.
bool TraceOutline(const CMekonData& model, const Cell2D& cell, std::vector<Vector2>& points,
                  std::vector<char>& forward)
{
    points.clear();
    forward.clear();
    std::vector<const CSEdge2DA*> edges;
    for (int id : cell.m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
        if (!e) return false;
        edges.push_back(e);
    }
    if (edges.empty()) return false;
    // With three edges or more the first one leaves from the node it does not share with the
    // second; one or two edges (a closed boundary, two junctions) start at the first's node1.
    int v = static_cast<int>(edges[0]->m_Node1);
    if (edges.size() >= 3) v = edges[0]->GetOtherNode(edges[0]->GetCommonNode(*edges[1]));
    const int start = v;
    for (const CSEdge2DA* e : edges) {
        const bool ahead = static_cast<int>(e->m_Node1) == v;
        if (!ahead && static_cast<int>(e->m_Node2) != v) return false;
        const Node* from = model.FindNode(v);
        if (!from) return false;
        points.emplace_back(from->m_Current[0], from->m_Current[1]);
        if (ahead) points.insert(points.end(), e->m_ShapeNodes.begin(), e->m_ShapeNodes.end());
        else points.insert(points.end(), e->m_ShapeNodes.rbegin(), e->m_ShapeNodes.rend());
        forward.push_back(ahead ? 1 : 0);
        v = ahead ? static_cast<int>(e->m_Node2) : static_cast<int>(e->m_Node1);
    }
    return v == start;
}

double SignedArea(const std::vector<Vector2>& p)
{
    double s = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vector2& a = p[i];
        const Vector2& b = p[i + 1 == p.size() ? 0 : i + 1];
        s += a.x * b.y - a.y * b.x;
    }
    return 0.5 * s;
}

// Runs the cell's ordered edges counter-clockwise round its outline and puts the cell on its
// own side of each. The ordering turns a cell by the polygon of its junction nodes alone, which
// says nothing when those lie on one line (two bands meeting along a row, with a third cell
// between two stretches of their boundary) or run the other way round than the boundaries
// between them; the boundaries' shape points decide here. False when the edges do not close.
bool OrientByOutline(CMekonData& model, Cell2D& cell)
{
    std::vector<Vector2> points;
    std::vector<char> forward;
    if (!TraceOutline(model, cell, points, forward)) return false;
    if (SignedArea(points) < 0.0) {
        std::reverse(cell.m_Edges.begin(), cell.m_Edges.end());
        if (!TraceOutline(model, cell, points, forward)) return false;
    }
    for (std::size_t i = 0; i < cell.m_Edges.size(); ++i) {
        auto* d = dynamic_cast<CSEdge2DA*>(model.FindEdge(cell.m_Edges[i]));
        const bool set = d->m_Orientation != 0;
        const bool onSide = forward[i] ? (set ? d->m_Cell2 == cell.m_ID : d->m_Cell1 == cell.m_ID)
                                       : (set ? d->m_Cell1 == cell.m_ID : d->m_Cell2 == cell.m_ID);
        if (!onSide) d->ReverseOrientation();
    }
    return true;
}

// For every label of the image, a pixel of its own: the pixel at its pixels' centroid when that
// pixel carries the label, else the first pixel of the label in row order. The colour of a cell
// is read there; the centroid of its outline nodes can lie on a neighbour (a cell outlined by
// two junctions has no area, and its centroid falls on the boundary it shares).
std::map<int, std::pair<int, int>> PixelsOfLabels(const Image& image)
{
    struct Sum {
        double x = 0.0, y = 0.0, n = 0.0;
        int firstX = -1, firstY = -1;
    };
    std::map<int, Sum> sums;
    const int w = image.GetWidth(), h = image.GetHeight();
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            Sum& s = sums[image.Get(c, r)];
            if (s.n == 0.0) s.firstX = c, s.firstY = r;
            s.x += c;
            s.y += r;
            s.n += 1.0;
        }
    std::map<int, std::pair<int, int>> pixels;
    for (const auto& [label, s] : sums) {
        const int c = static_cast<int>(std::floor(s.x / s.n + 0.5)), r = static_cast<int>(std::floor(s.y / s.n + 0.5));
        const bool own = c >= 0 && c < w && r >= 0 && r < h && image.Get(c, r) == label;
        pixels[label] = own ? std::make_pair(c, r) : std::make_pair(s.firstX, s.firstY);
    }
    return pixels;
}

}  // namespace

std::string ConvertedModelFileName(const std::string& imagePath, const std::string& currentName)
{
    const std::string name = korvo::PathFileName(currentName);
    if (name.size() > 4) {
        std::string ending = name.substr(name.size() - 4);
        for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ending == ".txt") return currentName;
    }
    return korvo::PathBeforeLastDot(imagePath) + ".txt";
}

CWatershedToModel::~CWatershedToModel() = default;

void CWatershedToModel::SetImage(Image* image)
{
    m_pImage = image;
    m_Extraction.SetImage(image);
}

namespace {

// A count with its thousands grouped: 1,234,567.
std::string Grouped(double count)
{
    const std::string digits = korvo::Format("%.0f", count);
    std::string grouped;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ',';
        grouped += digits[k];
    }
    return grouped;
}

// A length rounded up to two significant digits, so that the length said fits as well.
double RoundedUp(double length)
{
    if (!(length > 0.0) || !std::isfinite(length)) return length;
    const double unit = std::pow(10.0, std::floor(std::log10(length)) - 1.0);
    return std::ceil(length / unit * (1.0 - 1e-12)) * unit;
}

}  // namespace

double CWatershedToModel::MemoryNeeded(double maxSegmentLength) const
{
    double shapePoints = 0.0, nodes = 0.0;
    for (const auto& [key, edge] : m_Extraction.m_Edges) {
        const double segments = edge.SegmentCount(maxSegmentLength);
        shapePoints += segments - 1.0;
        // The repair makes no node of a shape point nearer than kCoincident to the node before
        // it: the nodes of a boundary are at most its length over that, with its two ends.
        nodes += std::min(segments - 1.0, edge.ChainLength() / CCheckFixMesh::kCoincident) + 2.0;
    }
    return shapePoints * kBytesPerShapePoint + nodes * kBytesPerNode;
}

double CWatershedToModel::SmallestLengthWithin(double limit) const
{
    // A length of the longest chain gives every boundary its fewest segments.
    double longest = 1.0;
    for (const auto& [key, edge] : m_Extraction.m_Edges)
        longest = std::max(longest, static_cast<double>(edge.m_Polyline.size() + 1));
    if (MemoryNeeded(longest) > limit) return 0.0;
    // The need falls as the length grows: halve the span, in the logarithm of the length.
    double lo = std::log(1e-300), hi = std::log(longest);
    for (int k = 0; k < 200 && hi - lo > 1e-9; ++k) {
        const double mid = 0.5 * (lo + hi);
        (MemoryNeeded(std::exp(mid)) > limit ? lo : hi) = mid;
    }
    return std::exp(hi);
}

std::string CWatershedToModel::LengthRefusal(double maxSegmentLength, double limit) const
{
    // The field the length is typed in ("Enter Maximum Segment Length (pixels)").
    const char* field = "Maximum Segment Length";
    // One boundary's polyline is held whole: its segments are bounded on their own.
    double segments = 0.0, points = 0.0, longest = 0.0;
    for (const auto& [key, edge] : m_Extraction.m_Edges) {
        longest = std::max(longest, static_cast<double>(edge.m_Polyline.size() + 1));
        if (const double c = edge.SegmentCount(maxSegmentLength); c > segments) {
            segments = c;
            points = static_cast<double>(edge.m_Polyline.size() + 1);
        }
    }
    if (const double need = MemoryNeeded(maxSegmentLength); need > limit) {
        const double within = SmallestLengthWithin(limit);
        const double fits = within > 0.0 ? RoundedUp(std::max(within, longest / CPixEdge::kMaxSegments)) : 0.0;
        return korvo::Format("%s %g would make a model that needs about %s of memory, more than the %s free.", field,
                             maxSegmentLength, korvo::MemoryText(need).c_str(), korvo::MemoryText(limit).c_str()) +
               (fits > 0.0 ? korvo::Format(" A %s of %g or more fits.", field, fits)
                           : std::string(" No length fits: the image holds too many cell boundaries.")) +
               "\n";
    }
    if (segments > CPixEdge::kMaxSegments)
        return korvo::Format("%s %g would cut a boundary into %s segments, more than the %s one boundary may hold. A "
                             "%s of %g or more is taken.\n",
                             field, maxSegmentLength, Grouped(segments).c_str(), Grouped(CPixEdge::kMaxSegments).c_str(),
                             field, RoundedUp(points / CPixEdge::kMaxSegments));
    return {};
}

int CWatershedToModel::Refuse(const std::string& message)
{
    m_LastMessage = message;
    (m_pPrompts ? *m_pPrompts : korvo::AppPrompts()).Warn(message);
    return -1;
}

int CWatershedToModel::ConvertToModel(Image* image, objectdata* digitisation, std::unique_ptr<CMekonData>& slot,
                                      double maxSegmentLength, double startTime)
{
    m_LastMessage.clear();
    if (!image || (image->GetType() != kImageMono8 && image->GetType() != kImageMono16)) {
        return Refuse(kMonochromeOnlyMessage);
    }
    if (!(maxSegmentLength > 0.0)) return Refuse(kSegmentLengthMessage);
    if (!HasTwoLabels(*image)) return Refuse(kSingleLabelMessage);

    // Cells cut by the image's edge are closed along it: the conversion runs on a copy framed
    // by two pixels of the outside label, so their outlines run round the frame, and the model
    // is moved back onto the image afterwards. Leaving them open would write models that no
    // reader accepts; dropping them would lose every cell at the edge.
    constexpr int kFrame = 2;
    std::unique_ptr<Image> framed;
    if (CellsTouchTheEdge(*image)) {
        const int margins[4] = {kFrame, kFrame, kFrame, kFrame};
        if (CImageLoader::PadImage(framed, image, margins, static_cast<std::uint16_t>(image->Get(0, 0))) != 0 ||
            !framed)
            return Refuse("Not enough memory to frame the label image.");
    }
    Image* work = framed ? framed.get() : image;
    SetImage(work);
    m_pDigitisation = digitisation;
    m_pSlot = &slot;
    RemoveIsolatedPixels();
    if (framed) {
        // The clean-up is the caller's image's, as without a frame.
        for (int r = 0; r < image->GetHeight(); ++r)
            for (int c = 0; c < image->GetWidth(); ++c) image->Set(c, r, framed->Get(c + kFrame, r + kFrame));
    }
    const auto refuse = [&](const std::string& why) {
        SetImage(image);   // the framed copy dies here
        return Refuse(why);
    };
    // The length is weighed once the chains are ordered, before any polyline is made: a tiny
    // one once held the window for minutes and gigabytes and wrote a model of hundreds of
    // megabytes.
    const double limit = m_MemoryLimit >= 0.0 ? m_MemoryLimit : korvo::AvailableMemoryBytes();
    std::string refusal;
    PixelEdgeExtraction::Hooks hooks;
    hooks.progress = [this](double done) { return !m_Progress || m_Progress(kExtractionShare * done); };
    hooks.accept = [&](const PixelEdgeExtraction&) {
        refusal = LengthRefusal(maxSegmentLength, limit);
        return refusal.empty();
    };
    const int extracted = m_Extraction.ExtractPixelEdges(maxSegmentLength, hooks);
    if (extracted == PixelEdgeExtraction::kStopped && refusal.empty()) {
        SetImage(image);
        return kCancelled;
    }
    if (extracted == PixelEdgeExtraction::kStopped) return refuse(refusal);
    if (extracted < 0) return refuse(kSegmentLengthMessage);
    if (m_Extraction.m_Edges.empty()) return refuse(kSingleLabelMessage);
    if (BuildModel(startTime) == kCancelled) {
        m_Extraction.Clear();
        SetImage(image);
        return kCancelled;
    }

    // The conversion does not fill the digitisation again; its triplets and the rest stay.
    if (digitisation) ClearDigitisation(*digitisation);
    m_Extraction.Clear();
    SetImage(image);   // the framed copy dies here
    if (framed && slot) ShiftModel(*slot, -kFrame, kFrame);
    // With cells reaching the image's edge the corner's region is no frame all round but may
    // well be a cell of its own: the user is told it makes none.
    if (framed)
        (m_pPrompts ? *m_pPrompts : korvo::AppPrompts())
            .Warn(korvo::Format("The region of label %d, in the top-left corner of the label image, is taken as the "
                                "outside of the tissue: no cell is made of it. \"Prepare For Conversion\" gives the "
                                "image a border of its own.",
                                static_cast<int>(image->Get(0, 0))));
    return 1;
}

void CWatershedToModel::ClearDigitisation(objectdata& digitisation)
{
    digitisation.m_points.clear();
    digitisation.m_polygons.clear();
    digitisation.m_edges.clear();
    digitisation.m_pointPolygons.clear();
    digitisation.m_highlightedPoint = digitisation.m_previousHighlightedPoint = -1;
    digitisation.m_highlightedEdge = digitisation.m_previousHighlightedEdge = -1;
    digitisation.m_highlightedPolygon = digitisation.m_previousHighlightedPolygon = -1;
    digitisation.m_pendingEdgePoint = -1;
    digitisation.m_polygonInProgress.clear();
}

void CWatershedToModel::RemoveIsolatedPixels() { PrepareForConversion::RemoveIsolatedPixels(m_pImage); }

int CWatershedToModel::BuildModel(double startTime)
{
    if (!m_pSlot || !m_pImage) return -1;
    const std::string name = *m_pSlot ? (*m_pSlot)->m_FileName : std::string();
    auto model = std::make_unique<CMekonData>(name);
    model->m_Dimension = 1;
    model->m_DofsPerNode = 2;
    model->m_InitialConfiguration = true;
    model->m_Version = 2.0;

    auto cellOf = [&](int label) {
        if (!model->FindElement(label)) {
            model->AddElement(Cell2D::kTypeCode, label);
            auto* cell = static_cast<Cell2D*>(model->FindElement(label));
            cell->m_MaterialName = "VI1";
            cell->m_ControlName = "ECCell1";
            cell->m_Area = 0.0;
        }
        return static_cast<Cell2D*>(model->FindElement(label));
    };
    // Polyline ends whose rounded positions fall on one pixel share a node.
    std::map<std::size_t, int> nodeOfPixel;
    int nextNode = 1;
    auto nodeAt = [&](const Vector2& p) {
        const std::size_t index = m_pImage->GetIndex(static_cast<int>(std::floor(p.x + 0.5)),
                                                     static_cast<int>(std::floor(p.y + 0.5)));
        const auto [it, added] = nodeOfPixel.try_emplace(index, nextNode);
        if (added) model->AddNodeXYZ(nextNode++, p.x, -p.y, 0.0);
        return it->second;
    };

    const double edges = static_cast<double>(std::max<std::size_t>(m_Extraction.m_Edges.size(), 1));
    double built = 0.0;
    for (auto& [key, edge] : m_Extraction.m_Edges) {
        if (m_Progress && !m_Progress(kExtractionShare + (1.0 - kExtractionShare) * built++ / edges)) return kCancelled;
        Cell2D* first = cellOf(edge.m_Label1);
        Cell2D* second = cellOf(edge.m_Label2);
        // A boundary without a second end is left out; its cells may then stay open.
        if (!edge.HasBothEnds()) continue;
        const std::vector<Vector2>& P = edge.m_Polyline;
        if (P.size() < 2 || !std::isfinite(P.front().x) || !std::isfinite(P.back().x)) continue;
        const int n1 = nodeAt(P.front());
        edge.m_NodeIDs.push_back(n1);
        const int n2 = nodeAt(P.back());
        edge.m_NodeIDs.push_back(n2);
        const int id = static_cast<int>(model->m_Edges.size()) + 2;
        model->AddEdge(CSEdge2DA::kTypeCode, id, n1, n2);
        auto* e = static_cast<CSEdge2DA*>(model->FindEdge(id));
        e->m_Orientation = 0;
        e->m_Cell1 = edge.m_Label1;
        e->m_Cell2 = edge.m_Label2;
        first->m_Edges.push_back(id);
        second->m_Edges.push_back(id);
        for (std::size_t i = 1; i + 1 < P.size(); ++i) e->m_ShapeNodes.emplace_back(P[i].x, -P[i].y);
    }

    if (ECCell* control = AddGeneratedCellMaterialAndControl(*model)) control->m_UseQuadStiffness = true;

    // The region of the top-left pixel is the outside.
    const int outside = static_cast<int>(m_pImage->Get(0, 0));
    if (auto* cell = dynamic_cast<Cell2D*>(model->FindElement(outside))) {
        for (int id : cell->m_Edges) {
            if (auto* e = dynamic_cast<CSEdge2DA*>(model->FindEdge(id))) e->ReplaceCell(outside, kOutside);
        }
        model->DeleteElement(outside);
    }
    std::vector<int> empty;
    for (const auto& [id, element] : model->m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (cell && cell->m_Edges.empty()) empty.push_back(id);
    }
    for (int id : empty) model->DeleteElement(id);
    // A label none of whose boundaries runs from one junction to another makes no cell: the
    // user is told which (four labels meeting at a point leave boundaries without a second
    // end; "Prepare For Conversion" makes such junctions triple ones).
    if (!empty.empty()) {
        std::string labels;
        for (int id : empty) labels += (labels.empty() ? "" : ", ") + std::to_string(id);
        (m_pPrompts ? *m_pPrompts : korvo::AppPrompts())
            .Warn(korvo::Format("The label%s %s of the label image make%s no cell: none of %s boundaries with the "
                                "other cells runs between two junctions. \"Prepare For Conversion\" turns junctions "
                                "of four cells into triple junctions.",
                                empty.size() == 1 ? "" : "s", labels.c_str(), empty.size() == 1 ? "s" : "",
                                empty.size() == 1 ? "its" : "their"));
    }

    const std::map<int, std::pair<int, int>> ownPixel = PixelsOfLabels(*m_pImage);
    for (auto& [id, element] : model->m_Elements) {
        auto* cell = dynamic_cast<Cell2D*>(element.get());
        if (!cell) continue;
        const bool closed = cell->m_Edges.size() < 3 ? ShortListCloses(*model, *cell) : true;
        if (cell->OrderEdgesAndOrient() < 0 || !closed || !OrientByOutline(*model, *cell)) {
            cell->m_Selected = true;   // shown highlighted: one of its boundaries was left out
            continue;
        }
        cell->SetNodesFromEdges();
        if (const auto pixel = ownPixel.find(id); pixel != ownPixel.end()) {
            const auto [column, row] = pixel->second;
            cell->SetColor(m_pImage->GetSample(column, row, 0), m_pImage->GetSample(column, row, 1),
                           m_pImage->GetSample(column, row, 2));
        }
    }
    model->DeleteUnusedNodesAndEdges();

    model->m_Controls.m_StepSize = 0.1;
    model->m_Controls.m_NumberSteps = 10;
    model->m_Controls.m_OutputEvery = 1;
    model->m_Controls.m_BlowUp = true;
    model->m_Controls.m_ActiveTime = startTime;
    model->m_HistoryRow = false;
    model->m_InitialConfiguration = false;
    *m_pSlot = std::move(model);
    return 1;
}
