// Whole-model operations on the faces and cells of the three-dimensional models, and the
// node transform of the two-dimensional ones.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/EdgeFaceRegistry.h"

void CMekonData::OrientFaces()
{
    for (auto& [id, face] : m_Faces)
        if (IsOfType<CSFace3DA>(face)) static_cast<CSFace3DA*>(face.get())->OrientCells();
}

void CMekonData::CreateFaceCentreNodes()
{
    // A centre node goes into the node map, never the face map: walking the faces is safe.
    for (auto& [id, face] : m_Faces)
        if (IsOfType<CSFace3DA>(face)) static_cast<CSFace3DA*>(face.get())->CreateCentreNode();
}

int CMekonData::GetCell3DRadiusStatistics(double& mean, double& sd, double& min, double& max)
{
    std::vector<double> radii;
    for (auto& [id, element] : m_Elements)
        if (auto* cell = dynamic_cast<Cell3D*>(element.get()))
            radii.push_back(std::pow(3.0 * cell->CalculateVolume() * 0.25 / 3.14159265359, 1.0 / 3.0));
    double rms = 0.0;
    EngineUtil().VectorStatistics(radii, mean, sd, min, max, rms);
    return 1;
}

int CMekonData::TransformNodes(const Vector2& centre, double angleDegrees, double sx, double sy, double tx, double ty)
{
    if (m_Dimension != 1) {
        m_LastError = "Only a two-dimensional (XY) model is transformed; no node was moved.";
        return -1;
    }
    const double theta = angleDegrees * 3.14159265359 / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // (x, y) about the centre, scaled by (fx, fy), turned and moved.
    auto place = [&](double* p, double fx, double fy) {
        double x = (p[0] - centre.x) * fx;
        double y = (p[1] - centre.y) * fy;
        if (angleDegrees != 0.0) {
            const double xr = c * x - s * y;
            y = s * x + c * y;
            x = xr;
        }
        p[0] = x + centre.x + tx;
        p[1] = y + centre.y + ty;
    };
    // The turn and the shift move the rest shape too (elements that measure their strain from
    // the initial coordinates would otherwise take a turned model for a strained one and fly
    // apart when run); the factors stretch the model away from its rest shape.
    const bool moved = angleDegrees != 0.0 || tx != 0.0 || ty != 0.0;
    for (auto& [id, node] : m_Nodes) {
        place(node->m_Current, sx, sy);
        if (moved) place(node->m_Initial, 1.0, 1.0);
    }
    CalculateBoundingBox();
    return 1;
}

int CMekonData::TransformNodesAboutNode(int nodeId, double angleDegrees, double sx, double sy, double tx, double ty)
{
    const Node* node = FindNode(nodeId);
    if (!node) {
        m_LastError = korvo::Format("No node %d in the model; no node was moved.", nodeId);
        return -1;
    }
    return TransformNodes(node->GetXY(), angleDegrees, sx, sy, tx, ty);
}

int CMekonData::TransformVerticalEdges(double newLength, double toleranceDegrees)
{
    if (m_Dimension != 1) return -1;
    int changed = 0;
    for (const auto& [id, edge] : m_Edges) {
        Node* a = FindNode(static_cast<int>(edge->m_Node1));
        Node* b = FindNode(static_cast<int>(edge->m_Node2));
        if (!a || !b || a == b) continue;
        const double dx = b->m_Current[0] - a->m_Current[0], dy = b->m_Current[1] - a->m_Current[1];
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length == 0.0) continue;
        const double fromVertical = std::atan2(std::fabs(dx), std::fabs(dy)) * 180.0 / 3.14159265358979323846;
        if (fromVertical > toleranceDegrees) continue;
        const double cx = 0.5 * (a->m_Current[0] + b->m_Current[0]), cy = 0.5 * (a->m_Current[1] + b->m_Current[1]);
        const double ux = dx / length * 0.5 * newLength, uy = dy / length * 0.5 * newLength;
        a->m_Current[0] = cx - ux;
        a->m_Current[1] = cy - uy;
        b->m_Current[0] = cx + ux;
        b->m_Current[1] = cy + uy;
        ++changed;
    }
    CalculateBoundingBox();
    return changed;
}

namespace {

// The id of the node among `ids` (ascending) farthest from the point along axis 0, 1 or 2
// (the first of equal ones; a distance of 0 finds none), or nearest to it in mode 7;
// 999888777 for another mode or when none qualifies.
int ExtremeAmong(const CMekonData& model, const std::vector<int>& ids, double x, double y, double z, int mode,
                 const std::vector<int>& skip)
{
    if (mode != 0 && mode != 1 && mode != 2 && mode != 7) return CMekonData::kNotFound;
    const double point[3] = {x, y, z};
    int best = CMekonData::kNotFound;
    double bestValue = mode == 7 ? 1e16 : 0.0;
    for (int id : ids) {
        if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
        const Node* n = model.FindNode(id);
        if (!n) continue;
        if (mode == 7) {
            const double dx = n->m_Current[0] - x, dy = n->m_Current[1] - y, dz = n->m_Current[2] - z;
            const double value = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (value < bestValue) {
                bestValue = value;
                best = id;
            }
        } else if (const double value = std::fabs(n->m_Current[mode] - point[mode]); value > bestValue) {
            bestValue = value;
            best = id;
        }
    }
    return best;
}

}  // namespace

int CMekonData::FindExtremeCellCentre(double x, double y, double z, int mode, const std::vector<int>& skip) const
{
    std::vector<int> centres;
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<Cell3D>(element)) centres.push_back(static_cast<const Cell3D&>(*element).m_CentroidNode);
    std::sort(centres.begin(), centres.end());
    centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
    return ExtremeAmong(*this, centres, x, y, z, mode, skip);
}

int CMekonData::GetCellCentreMean(Vector3& point, bool initial) const
{
    Vector3 sum;
    int n = 0;
    for (const auto& [id, element] : m_Elements) {
        if (!IsOfType<Cell3D>(element)) continue;
        ++n;
        if (const Node* node = FindNode(static_cast<const Cell3D&>(*element).m_CentroidNode)) {
            const double* p = initial ? node->m_Initial : node->m_Current;
            sum += Vector3(p[0], p[1], p[2]);
        }
    }
    if (n == 0) return -1;
    point = sum / static_cast<double>(n);
    return 1;
}

double CMekonData::GetCellHeight(int elementId) const
{
    const Element* element = FindElement(elementId);
    if (!element || !IsOfType<Cell3D>(element)) return 0.0;
    return static_cast<const Cell3D&>(*element).GetApicoBasalHeight();
}

int CMekonData::KeepOnlyCell3DElements(const std::vector<int>& ids)
{
    // Refused before anything is deleted: a mistyped id would otherwise cost the user that
    // cell, and an empty list the whole model.
    if (ids.empty()) {
        m_LastError = "No element was listed to keep; nothing was deleted.";
        return 0;
    }
    for (int id : ids)
        if (!FindElement(id)) {
            m_LastError = korvo::Format("No element %d in the model; nothing was deleted.", id);
            return 0;
        }

    // 1. What stays: the listed elements; a kept Cell3D's centroid node and faces; a kept
    //    face's centre node and edges; a kept edge's end nodes.
    std::set<int> elements(ids.begin(), ids.end()), faces, edges, nodes;
    for (int id : elements)
        if (const auto* cell = dynamic_cast<const Cell3D*>(FindElement(id))) {
            nodes.insert(cell->m_CentroidNode);
            for (int f : cell->m_Faces)
                if (m_Faces.count(f)) faces.insert(f);
        }
    for (int f : faces) {
        const CSFace& face = *m_Faces.at(f);
        if (const auto* face3D = dynamic_cast<const CSFace3DA*>(&face)) nodes.insert(face3D->m_CentrenodeID);
        for (int e : face.m_Edges)
            if (m_Edges.count(e)) edges.insert(e);
    }
    for (int e : edges) {
        const CSEdge& edge = *m_Edges.at(e);
        nodes.insert(static_cast<int>(edge.m_Node1));
        nodes.insert(static_cast<int>(edge.m_Node2));
    }

    // 2. Everything else goes: nodes, edges, faces, elements, each in ascending id.
    auto dropped = [](const auto& map, const std::set<int>& kept) {
        std::vector<int> out;
        for (const auto& [id, object] : map)
            if (!kept.count(id)) out.push_back(id);
        return out;
    };
    for (int id : dropped(m_Nodes, nodes)) DeleteNode(id);
    for (int id : dropped(m_Edges, edges)) DeleteEdge(id);
    for (int id : dropped(m_Faces, faces)) DeleteFace(id);
    for (int id : dropped(m_Elements, elements)) DeleteElement(id);
    // A kept cell whose tetrahedral sub-elements went with the rest would measure its volume
    // and centroid from elements that are no longer there: it builds them again.
    for (int id : elements)
        if (auto* cell = dynamic_cast<Cell3D*>(FindElement(id)))
            for (int sub : cell->m_SubElements)
                if (!FindElement(sub)) {
                    cell->m_SubElementsBuilt = false;
                    break;
                }

    // 3. The redundant adjacency rebuilt from the primary lists, by the rules of the 3D
    //    neighbour exchange's rebuilds (a slot list that would overflow is left alone, the
    //    unused slots hold the Medium), gathered in one pass each rather than a walk over the
    //    model per object.
    std::map<int, std::vector<int>> edgesOfNode, facesOfEdge, cellsOfFace;
    for (const auto& [id, edge] : m_Edges) {
        edgesOfNode[static_cast<int>(edge->m_Node1)].push_back(id);
        if (edge->m_Node2 != edge->m_Node1) edgesOfNode[static_cast<int>(edge->m_Node2)].push_back(id);
    }
    for (const auto& [id, face] : m_Faces)
        for (int e : face->m_Edges) facesOfEdge[e].push_back(id);
    for (const auto& [id, element] : m_Elements)
        if (IsOfType<Cell3D>(element))
            for (int f : static_cast<const Cell3D&>(*element).m_Faces) cellsOfFace[f].push_back(id);

    constexpr int kMedium = CSEdge::kNoCell;
    for (auto& [id, node] : m_Nodes) {
        const auto found = edgesOfNode.find(id);
        if (node->m_EdgeSlots[0] <= 0 || found == edgesOfNode.end() || found->second.size() > std::size_t{Node::kEdgeSlots}) continue;
        for (std::size_t s = 0; s < std::size_t{Node::kEdgeSlots}; ++s)
            node->m_EdgeSlots[s] = s < found->second.size() ? found->second[s] : kMedium;
    }
    for (auto& [id, edge] : m_Edges) {
        auto* edge3D = IsOfType<CSEdge3DA>(edge) ? dynamic_cast<CSEdge3DA*>(edge.get()) : nullptr;
        const auto found = facesOfEdge.find(id);
        if (!edge3D || found == facesOfEdge.end() || found->second.size() > std::size_t{CSEdge3DA::kFaceSlots}) continue;
        for (std::size_t s = 0; s < std::size_t{CSEdge3DA::kFaceSlots}; ++s)
            edge3D->m_FaceSlots[s] = s < found->second.size() ? found->second[s] : kMedium;
    }
    for (auto& [id, face] : m_Faces) {
        if (const auto found = cellsOfFace.find(id); found != cellsOfFace.end() && found->second.size() <= 2) {
            face->m_Cell1 = found->second[0];
            face->m_Cell2 = found->second.size() == 2 ? found->second[1] : kMedium;
        }
        if (auto* face3D = dynamic_cast<CSFace3DA*>(face.get())) face3D->m_Orientation = -1;
    }
    return 1;
}

int CMekonData::KeepOnlyCells(const std::vector<int>& cellIds)
{
    std::unordered_set<int> cells, faces, edges, nodes;
    cells.reserve(cellIds.size());
    faces.reserve(m_Faces.size());
    edges.reserve(m_Edges.size());
    nodes.reserve(m_Nodes.size());
    for (int id : cellIds) {
        const Element* element = FindElement(id);
        if (!element || !IsOfType<Cell3D>(element)) continue;
        const auto& cell = static_cast<const Cell3D&>(*element);
        cells.insert(id);
        nodes.insert(cell.m_CentroidNode);
        for (int fid : cell.m_Faces) {
            const auto it = m_Faces.find(fid);
            if (it == m_Faces.end() || !it->second) continue;
            faces.insert(fid);
            if (IsOfType<CSFace3DA>(*it->second))
                nodes.insert(static_cast<const CSFace3DA&>(*it->second).m_CentrenodeID);
            for (int eid : it->second->m_Edges) {
                const CSEdge* edge = FindEdge(eid);
                if (!edge) continue;
                edges.insert(eid);
                nodes.insert(static_cast<int>(edge->m_Node1));
                nodes.insert(static_cast<int>(edge->m_Node2));
            }
        }
    }
    for (auto it = m_Elements.begin(); it != m_Elements.end();)
        it = cells.count(it->first) ? std::next(it) : m_Elements.erase(it);
    for (auto it = m_Faces.begin(); it != m_Faces.end();)
        it = faces.count(it->first) ? std::next(it) : m_Faces.erase(it);
    for (auto it = m_Edges.begin(); it != m_Edges.end();)
        it = edges.count(it->first) ? std::next(it) : m_Edges.erase(it);
    std::vector<int> dropped;
    for (const auto& [id, node] : m_Nodes)
        if (!nodes.count(id)) dropped.push_back(id);
    for (int id : dropped) DeleteNode(id);
    RebuildFaceLookups();
    for (auto& [id, face] : m_Faces)
        if (face && IsOfType<CSFace3DA>(face)) static_cast<CSFace3DA*>(face.get())->m_Periodic = -1;
    return static_cast<int>(cells.size());
}
