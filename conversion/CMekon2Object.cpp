#include "conversion/CMekon2Object.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Format.h"

#include "digitizing/CDrawMekon2DOptions.h"
#include "digitizing/objectdata.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/io/ModelFileReader.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/NodePolygonImport.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/elements/Truss.h"

namespace {

namespace fs = std::filesystem;

bool IsSet(const Vector3& v) { return v.x != 0.0 || v.y != 0.0 || v.z != 0.0; }

}  // namespace

int CMekon2Object::Cell2DToObjectData(CMekonData* model, objectdata* digitisation)
{
    m_pModel = model;
    m_pObjectData = digitisation;
    m_LastError.clear();
    m_Notes.clear();
    if (!model || !digitisation) return 1;

    std::set<int> cells, edges, nodes;
    for (auto& [id, element] : model->m_Elements) {
        if (!element) continue;
        if (IsOfType<Cell2D>(element) && element->m_Description != "Yolk") {
            cells.insert(id);
            for (int e : static_cast<const Cell2D&>(*element).m_Edges) edges.insert(e);
        } else if (IsOfType<Truss>(element)) {
            const int label = element->m_MaterialName.find("Apical") != std::string::npos  ? kApicalLabel
                              : element->m_MaterialName.find("Basal") != std::string::npos ? kBasalLabel
                                                                                          : 0;
            if (label)
                for (int n : element->m_NodeIDs)
                    if (Node* node = model->FindNode(n)) node->m_State = label;
        }
    }
    for (int e : edges)
        if (const CSEdge* edge = model->FindEdge(e)) {
            nodes.insert(static_cast<int>(edge->m_Node1));
            nodes.insert(static_cast<int>(edge->m_Node2));
        }

    for (int id : cells) {
        auto& cell = static_cast<Cell2D&>(*model->FindElement(id));
        cell.SetNodesFromEdges();
        ZPoly poly(id);
        poly.pointIds = cell.m_NodeIDs;
        poly.area0 = cell.GetPolygonArea();
        poly.r = cell.m_Color[0];
        poly.g = cell.m_Color[1];
        poly.b = cell.m_Color[2];
        digitisation->m_polygons.push_back(std::move(poly));
    }

    for (int id : nodes) {
        const Node* node = model->FindNode(id);
        if (!node) continue;   // an edge naming a node the model lacks gives no point
        ZPoint point;
        point.iden = id;
        point.home = node->m_State;
        point.value = 1.0;
        // The window position of the model drawing, then the fixed shift of the image frame.
        double x = node->m_Current[0], y = node->m_Current[1];
        if (m_pOptions) {
            m_pOptions->RotateModelPoint(x, y);
            x = std::floor(m_pOptions->m_XScale * x + m_pOptions->m_XOffset + 0.5);
            y = std::floor(m_pOptions->m_YScale * y + m_pOptions->m_YOffset + 0.5);
        }
        point.x = static_cast<float>(x + kShiftX);
        point.y = static_cast<float>(kShiftY - y);
        if (IsSet(node->m_Special1)) point.misc.insert(point.misc.end(), {0.0, 0.0, node->m_Special1.x, node->m_Special1.y});
        if (IsSet(node->m_Special2)) point.misc.insert(point.misc.end(), {node->m_Special2.x, node->m_Special2.y});
        if (IsSet(node->m_Special3)) point.misc.insert(point.misc.end(), {node->m_Special3.x, node->m_Special3.y});
        digitisation->m_points.emplace(id, std::move(point));
    }
    digitisation->CalculatePolyCenters();
    digitisation->RebuildPointPolygonIndex();

    // The points sit on whole pixels of the model drawing: the two ends of a side shorter than
    // a pixel fall on one point, and such a cell cannot become a cell again. Said here, where the
    // sides are lost, not only when the digitisation converts back.
    std::vector<int> merged;
    for (int id : cells) {
        const std::vector<int>& ids = static_cast<const Cell2D&>(*model->FindElement(id)).m_NodeIDs;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const auto a = digitisation->m_points.find(ids[k]), b = digitisation->m_points.find(ids[(k + 1) % ids.size()]);
            if (ids.size() > 1 && a != digitisation->m_points.end() && b != digitisation->m_points.end() &&
                a->second.x == b->second.x && a->second.y == b->second.y) {
                merged.push_back(id);
                break;
            }
        }
    }
    if (!merged.empty()) {
        std::string list;
        const std::size_t kListed = 20;
        for (std::size_t k = 0; k < merged.size() && k < kListed; ++k)
            list += korvo::Format("%s%d", k ? ", " : "", merged[k]);
        if (merged.size() > kListed) list += korvo::Format(" and %zu more", merged.size() - kListed);
        m_Notes.push_back(korvo::Format(
            "%zu of the %zu cells have a side shorter than a pixel of the model drawing: its two ends fall on one "
            "point of the digitisation, and such a cell cannot be converted back into a cell (cell%s %s); a larger "
            "drawing scale keeps them apart",
            merged.size(), cells.size(), merged.size() == 1 ? "" : "s", list.c_str()));
    }
    return 1;
}

namespace {

// Why a polygon cannot bound a cell of the model ("" when it can): its id must be one the
// model file keeps for cells, and its points must be nodes of the model, each named once, at
// least three of them, no two neighbours at one place.
std::string PolygonFault(const ZPoly& poly, const objectdata& digitisation, const std::set<int>& made, bool yolk)
{
    if (poly.id < 0) return "its id is below 0";
    if (poly.id >= CMekon2Object::kOutsideCell)
        return korvo::Format("its id lies in the range the model keeps for the outside (%d and up)",
                             CMekon2Object::kOutsideCell);
    if (yolk && poly.id == CMekon2Object::kYolkCellId) return "its id is the yolk cell's";
    std::set<int> seen;
    for (int id : poly.pointIds) {
        if (!seen.insert(id).second) return korvo::Format("it names point %d twice", id);
        if (made.count(id)) continue;
        if (!digitisation.m_points.count(id)) return korvo::Format("it names point %d, which the point list lacks", id);
        return korvo::Format("its point %d lies on the image edge (x or y within 1e-8 of 0) and makes no node", id);
    }
    if (poly.pointIds.size() < 3)
        return korvo::Format("a cell needs at least three points, it has %zu", poly.pointIds.size());
    const std::size_t n = poly.pointIds.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int a = poly.pointIds[i], b = poly.pointIds[(i + 1) % n];
        const ZPoint& pa = digitisation.m_points.at(a);
        const ZPoint& pb = digitisation.m_points.at(b);
        if (pa.x == pb.x && pa.y == pb.y) return korvo::Format("its points %d and %d lie at one place", a, b);
    }
    return {};
}

}  // namespace

namespace {

// "" when the model's cells form one piece (every two joined by a chain of shared edges);
// otherwise how many pieces, and the cells of each but the largest.
std::string PiecesNote(const CMekonData& model)
{
    std::map<int, int> parent;        // union-find over the cells
    std::map<int, int> firstCellOf;   // edge id -> the first cell listing it
    for (const auto& [id, element] : model.m_Elements)
        if (IsOfType<Cell2D>(element)) parent[id] = id;
    const auto root = [&parent](int id) {
        while (parent[id] != id) id = parent[id] = parent[parent[id]];
        return id;
    };
    // By the cells' own edge lists: the yolk cell lists its sides without the sides naming it.
    for (const auto& [id, element] : model.m_Elements) {
        if (!IsOfType<Cell2D>(element)) continue;
        for (int edgeId : static_cast<const Cell2D&>(*element).m_Edges) {
            const auto [at, first] = firstCellOf.emplace(edgeId, id);
            if (first) continue;
            const int a = root(at->second), b = root(id);
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::map<int, std::vector<int>> pieces;
    for (const auto& [id, up] : parent) pieces[root(id)].push_back(id);
    if (pieces.size() < 2) return {};
    std::vector<const std::vector<int>*> order;
    for (const auto& [first, cells] : pieces) order.push_back(&cells);
    std::stable_sort(order.begin(), order.end(),
                     [](const std::vector<int>* a, const std::vector<int>* b) { return a->size() > b->size(); });
    std::string note = korvo::Format("the tissue is in %zu pieces that share no side (each moves on its own in a run, "
                                     "and a piece that no condition holds makes the run's system singular): the "
                                     "largest has %zu cells",
                                     pieces.size(), order.front()->size());
    const std::size_t kListed = 10;   // pieces, and cells of a piece, named
    for (std::size_t k = 1; k < order.size() && k <= kListed; ++k) {
        const std::vector<int>& cells = *order[k];
        note += korvo::Format("; cell%s", cells.size() == 1 ? "" : "s");
        for (std::size_t c = 0; c < cells.size() && c < kListed; ++c) note += korvo::Format(c ? ", %d" : " %d", cells[c]);
        if (cells.size() > kListed) note += korvo::Format(" and %zu more", cells.size() - kListed);
    }
    if (order.size() > kListed + 1) note += korvo::Format("; and %zu more pieces", order.size() - kListed - 1);
    return note;
}

}  // namespace

int CMekon2Object::ObjectDataToCell2D(objectdata* digitisation, std::unique_ptr<CMekonData>* slot,
                                      const std::string& modelFileName, int time, bool withYolk,
                                      const std::string& snapshotName)
{
    m_LastError.clear();
    m_Notes.clear();
    m_pObjectData = digitisation;
    if (!slot) return 0;
    auto model = std::make_unique<CMekonData>(modelFileName);
    m_pModel = model.get();
    model->m_Dimension = 1;   // "XY"
    model->m_DofsPerNode = 2;
    model->m_InitialConfiguration = true;
    model->m_Version = 2.0;

    std::set<int> made;   // point ids that made a node
    if (digitisation)
        for (const auto& [key, point] : digitisation->m_points) {
            if (!(std::fabs(point.x) > kNoNodeBelow && std::fabs(point.y) > kNoNodeBelow)) continue;
            if (model->AddNodeXYZ(point.iden, point.x, -static_cast<double>(point.y), 0.0)) made.insert(point.iden);
        }

    // The yolk cell collects the third side of every quadrilateral; it is made once they are
    // known, and only when they close an outline.
    std::vector<int> yolkEdges;
    std::size_t quadrilaterals = 0;

    // Sides are told apart by their two point ids exactly, whatever their size.
    std::map<std::pair<int, int>, int> edgeOfSide;
    std::size_t largestCount = 0;
    int largestPolygon = -1;
    if (digitisation)
        for (const ZPoly& poly : digitisation->m_polygons) {
            const int cellId = poly.id;
            // A polygon that cannot bound a cell would give a model the reader refuses.
            if (const std::string fault = PolygonFault(poly, *digitisation, made, withYolk); !fault.empty()) {
                m_Notes.push_back(korvo::Format("polygon %d left out: ", cellId) + fault);
                continue;
            }
            if (model->FindElement(cellId) || !model->AddElement(Cell2D::kTypeCode, cellId)) {
                m_Notes.push_back(korvo::Format("polygon %d left out: an earlier polygon has the id %d", cellId, cellId));
                continue;
            }
            const std::vector<int>& p = poly.pointIds;
            const int n = static_cast<int>(p.size());
            auto* cell = dynamic_cast<Cell2D*>(model->FindElement(cellId));
            if (!cell) continue;
            cell->SetColor(poly.r, poly.g, poly.b);
            cell->m_ControlName = "ECCell1";
            cell->m_MaterialName = "VI1";
            cell->m_MaterialType = 3;
            cell->m_Area = 0.0;
            if (p.size() > largestCount) {
                largestCount = p.size();
                largestPolygon = cellId;
            }
            if (withYolk && n == 4) ++quadrilaterals;
            for (int i = 0; i < n; ++i) {
                const int a = p[static_cast<std::size_t>(i)], b = p[static_cast<std::size_t>((i + 1) % n)];
                const std::pair<int, int> key(std::min(a, b), std::max(a, b));
                int edgeId;
                if (auto it = edgeOfSide.find(key); it == edgeOfSide.end()) {
                    edgeId = static_cast<int>(model->m_Edges.size()) + 1;
                    model->AddEdge(CSEdge2DA::kTypeCode, edgeId, a, b);
                    auto* edge = dynamic_cast<CSEdge2DA*>(model->FindEdge(edgeId));
                    if (edge) {
                        edge->m_Orientation = 0;
                        edge->m_Cell1 = cellId;
                        edge->m_Cell2 = kOutsideCell;
                    }
                    edgeOfSide.emplace(key, edgeId);
                } else {
                    edgeId = it->second;
                    if (auto* edge = dynamic_cast<CSEdge2DA*>(model->FindEdge(edgeId))) edge->m_Cell2 = cellId;
                }
                cell->m_Edges.push_back(edgeId);
                if (withYolk && n == 4 && i == 2) yolkEdges.insert(yolkEdges.begin(), edgeId);
            }
        }

    if (model->m_Elements.empty()) {
        m_LastError = "no polygon of the digitisation makes a cell, so there is no model to make; nothing was written";
        for (const std::string& note : m_Notes) m_LastError += "\n" + note;
        m_Notes.clear();
        return 0;
    }

    if (withYolk) {
        // Made only where the model reader takes it: its sides, each named once, walk one
        // closed outline.
        std::string open = quadrilaterals == 0 ? std::string("it takes its sides from polygons of four points, and "
                                                             "there is none")
                                               : std::string();
        if (open.empty() && std::set<int>(yolkEdges.begin(), yolkEdges.end()).size() != yolkEdges.size())
            open = "the third sides of its polygons of four points name one edge twice";
        if (open.empty()) {
            model->AddElement(Cell2D::kTypeCode, kYolkCellId);
            if (auto* yolk = dynamic_cast<Cell2D*>(model->FindElement(kYolkCellId))) {
                yolk->SetColor(177, 241, 255);
                yolk->m_ControlName = "ECCell1";
                yolk->m_MaterialName = "VI2";
                yolk->m_MaterialType = 3;
                yolk->m_Area = 0.0;
                yolk->m_Edges = yolkEdges;
                if (const std::string why = ModelFileReader::OpenOutline(*model, *yolk); !why.empty()) {
                    open = korvo::Format("the third sides of the %zu polygons of four points give a cell that",
                                         quadrilaterals) +
                           why;
                    model->DeleteElement(kYolkCellId);
                }
            }
        }
        if (!open.empty()) m_Notes.push_back(korvo::Format("the yolk cell %d was not made: ", kYolkCellId) + open);
    }

    // A point that no cell uses (of a polygon left out, or of none) would be a node that
    // nothing holds: a run of the model, conditions and all, would stop singular at step 0.
    std::set<int> used;
    for (const auto& [id, edge] : model->m_Edges)
        if (edge) used.insert({static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2)});
    std::vector<int> unused;
    for (const auto& [id, node] : model->m_Nodes)
        if (!used.count(id)) unused.push_back(id);
    if (!unused.empty()) {
        std::string note = korvo::Format("%zu point%s no cell uses made no node:", unused.size(),
                                         unused.size() == 1 ? "" : "s");
        for (std::size_t k = 0; k < unused.size() && k < 20; ++k) note += korvo::Format(k ? ", %d" : " %d", unused[k]);
        if (unused.size() > 20) note += korvo::Format(" and %zu more", unused.size() - 20);
        m_Notes.push_back(note);
        for (int id : unused) model->DeleteNode(id);
    }

    // Cells tied by shared sides make one piece of tissue. Polygons whose corners are separate
    // points though they meet in the picture make separate pieces: each moves on its own in a
    // run, and a piece that no condition holds leaves the run's system singular.
    if (const std::string pieces = PiecesNote(*model); !pieces.empty()) m_Notes.push_back(pieces);

    AddGeneratedCellMaterialAndControl(*model);
    model->AddMaterial(3, "VI2", 1.0, 0.0);

    model->m_Controls.m_StepSize = 0.1;
    model->m_Controls.m_NumberSteps = 10;
    model->m_Controls.m_OutputEvery = 1;
    model->m_Controls.m_BlowUp = true;
    model->m_Controls.m_ActiveTime = time;
    model->m_HistoryRow = false;
    model->m_InitialConfiguration = false;

    if (largestCount > static_cast<std::size_t>(kLargeCellPoints))
        for (auto& [id, base] : model->m_Edges) {
            auto* edge = dynamic_cast<CSEdge2DA*>(base.get());
            if (!edge) continue;
            if (edge->m_Cell1 == largestPolygon || edge->m_Cell2 == largestPolygon) edge->m_Desc = kLargeCellEdge;
            else if (edge->m_Cell1 >= kOutsideCell || edge->m_Cell2 >= kOutsideCell) edge->m_Desc = kOutsideEdge;
        }
    model->OrientEdges();

    // The snapshot goes beside the digitisation, whose folder may not be there yet. It is read
    // back before it replaces anything: a model said to be written always opens.
    std::error_code ec;
    const fs::path folder = fs::path(snapshotName.empty() ? modelFileName : snapshotName).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
    model->m_SnapshotName = snapshotName.empty()
                                ? SnapshotFileName(model->m_FileName, model->m_Controls.m_ActiveTime, false)
                                : snapshotName;
    std::string error;
    if (WriteLoadableModelFile(*model, model->m_SnapshotName, true, &error) != 1) {
        m_LastError = error.empty() ? model->m_SnapshotName + ": the model snapshot could not be written" : error;
        m_LastError += "; the image's model stays as it was";
        NoteOutputFailure(m_LastError);
        return 0;
    }
    *slot = std::move(model);
    return 1;
}
