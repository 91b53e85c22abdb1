/*
 * Answers geometric questions about a cell and its surroundings: which radial edge (one that meets
 * the cell at a node without bordering it) lies along a direction or comes from a random draw,
 * where the nearest boundary cell lies, and which nodes or points are close or inside. Radial
 * edges are found by stepping across one of the cell's own edges to the neighbour and asking it
 * for its other edge at the shared node. Queries that walk m_NodeIDs fill it from the edges when
 * it is empty, so they are not const.
 */
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "platform/geometry/PointInPolygon2.h"
#include "engine/elements/ElementRegistry.h"

namespace {

Vector2 NodeXY(const Element& cell, int id) { return {cell.GetNodeX(id), cell.GetNodeY(id)}; }

// True only for a node the model holds; a null model or unknown id counts as no junction.
bool IsJunctionNode(const CMekonData* model, int id)
{
    const Node* node = model ? model->FindNode(id) : nullptr;
    return node && node->HasThreeEdges();
}

// The cell across an edge names another cell of the tissue (not the outside, not a periodic side).
bool IsCellAcross(int cell) { return cell != static_cast<int>(Cell2D::kNoCell) && cell != Cell2D::kPeriodicSide; }

// The Cell2D of the model with that id; nullptr when there is none.
Cell2D* FindCell2D(const CMekonData* model, int id)
{
    Element* element = model ? model->FindElement(id) : nullptr;
    return element && IsOfType<Cell2D>(element) ? dynamic_cast<Cell2D*>(element) : nullptr;
}

// The node of `nodes` nearest to p, skipping `*skip` when given; the first node when all
// are skipped; the earliest of equally near nodes wins. kNone for an empty list.
int NearestNode(const Element& cell, const std::vector<int>& nodes, const Vector2& p, const int* skip)
{
    if (nodes.empty()) return Cell2D::kNone;
    std::size_t start = 0;
    if (skip)
        while (start < nodes.size() && nodes[start] == *skip) ++start;
    // When the skip ran off the end, the search restarts at the first node. The loop then passes
    // over the rest, so a list holding only skipped ids still returns an id.
    if (start == nodes.size()) start = 0;
    int nearest = nodes[start];
    double best = (NodeXY(cell, nearest) - p).Length();
    for (std::size_t i = start + 1; i < nodes.size(); ++i) {
        if (skip && nodes[i] == *skip) continue;
        const double d = (NodeXY(cell, nodes[i]) - p).Length();
        if (d < best) {
            best = d;
            nearest = nodes[i];
        }
    }
    return nearest;
}

}  // namespace

// Returns -1 when the cell has no model or the model's m_Dimension is not 1, and kNone when no
// edge qualifies.
int Cell2D::ChooseRadialEdgeAlongDirection(Vector2 direction, bool useSign, bool ectoOnly, bool snapToAxis) const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return -1;
    if (snapToAxis) {
        // A direction within 60 degrees of the y axis is taken along the y axis.
        direction.Normalize();
        // For a unit vector this holds less than 30 degrees from the y axis: (0.4, 0.92) becomes
        // (0, 1), while (0.6, 0.8) stays as it is. The sign of y survives.
        if (direction.x > -0.5 && direction.x < 0.5) {
            direction.x = 0.0;
            direction.Normalize();
        }
    }
    direction = direction / direction.Length();
    double best = -1.0;
    int result = kNone;
    for (int id : m_Edges) {
        const CSEdge2DA* edge = FindEdge2D(id);
        if (!edge) continue;
        const int v = edge->GetStartNodeForCell(m_ID);
        const int c = edge->GetOtherCell(m_ID);
        if (!IsJunctionNode(m_pOwner, v) || !IsCellAcross(c)) continue;
        const Cell2D* neighbour = FindCell2D(m_pOwner, c);
        if (!neighbour) continue;
        // At a node with three edges, two belong to this cell; the neighbour shares one of them,
        // so its other edge there is the third, radial one.
        const int r = neighbour->FindOtherEdgeAtNode(v, id);
        if (r < 0) continue;
        const CSEdge2DA* radial = FindEdge2D(r);
        if (!radial) continue;
        if (ectoOnly && (radial->GetCellType(radial->m_Cell1) != "Ecto" || radial->GetCellType(radial->m_Cell2) != "Ecto"))
            continue;
        // Points outwards, from the shared node to the far end.
        Vector2 u = NodeXY(*this, radial->GetOtherNode(v)) - NodeXY(*this, v);
        u.Normalize();
        double k = u.Dot(direction);
        // Without the sign an edge pointing the opposite way ranks equally: -0.9 counts as 0.9.
        if (!useSign) k = std::fabs(k);
        if (k > best) {   // the first of equal candidates wins
            best = k;
            result = r;
        }
    }
    return result;
}

int Cell2D::ChooseRandomRadialEdge() const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return -1;
    const int n = static_cast<int>(m_Edges.size());
    if (n == 0) return -1;
    // The last edge comes only from a draw of exactly n - 1.
    const int k = static_cast<int>(EngineUtil().RandomUniform(0.0, static_cast<double>(n - 1), false));
    int e = GetEdgeID(k);
    // Walk on from the drawn edge to the first edge that borders another cell; at most once
    // around the cell.
    for (int step = 0; step < n; ++step, e = GetNextEdgeID(e)) {
        const CSEdge2DA* edge = FindEdge2D(e);
        if (!edge) {
            MessageLog::Instance()->Write(korvo::Format("Cell2D %d: edge %d is not in the model\n", m_ID, e));
            return -1;
        }
        const int c = edge->GetOtherCell(m_ID);
        // An edge reached after skipped ones also collects their draws, so next to the tissue
        // boundary the choice is not uniform.
        if (!IsCellAcross(c)) continue;
        const Cell2D* neighbour = FindCell2D(m_pOwner, c);
        if (!neighbour) {
            MessageLog::Instance()->Write(
                korvo::Format("Cell2D %d: neighbouring cell %d is not a Cell2D of the model\n", m_ID, c));
            return -1;
        }
        // Unlike the choice by direction, this does not require the start node to be a three-edge
        // junction.
        return neighbour->FindOtherEdgeAtNode(edge->GetStartNodeForCell(m_ID), e);
    }
    MessageLog::Instance()->Write(
        korvo::Format("Cell2D %d borders no other cell: no radial edge to choose\n", m_ID));
    return -1;
}

// The first radial edge in list order whose lamellipod names this cell as source decides. The
// result is a unit vector from (x, y), not from the edge's near node, and is left untouched when
// false is returned.
bool Cell2D::GetLamellipodDirection(double x, double y, Vector2& direction)
{
    if (m_LamellipodSource <= 0) return false;
    std::vector<int> radial;
    if (GetRadialEdges(radial) == -1) return false;
    for (int id : radial) {
        const CSEdge2DA* edge = FindEdge2D(id);
        if (!edge || !edge->m_Lamellipod || edge->m_LamellipodSourceCell != static_cast<unsigned>(m_ID)) continue;
        // A radial edge touches the cell at one end, so the node the cell does not hold is the far
        // one.
        const int farEnd = static_cast<int>(HasNode(static_cast<int>(edge->m_Node1)) ? edge->m_Node2 : edge->m_Node1);
        direction = NodeXY(*this, farEnd) - Vector2(x, y);
        direction.Normalize();
        return true;
    }
    return false;
}

bool Cell2D::GetNearestBoundaryCellOffset(Vector2& offset)
{
    if (!m_pOwner) return false;
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    const Vector2 c = GetNodeCentroid();
    // Also the limit of the search: a cell 1e12 or farther away is not found, and offset then
    // keeps the caller's value.
    double best = 1e12;
    bool found = false;
    for (const auto& [id, element] : m_pOwner->m_Elements) {
        if (element.get() == this || !IsOfType<Cell2D>(element)) continue;
        auto* cell = dynamic_cast<Cell2D*>(element.get());
        if (!cell || !cell->HasBoundaryNode()) continue;
        // Measured from this cell's node centroid to the centroid of the other cell's boundary
        // nodes alone, not to its middle.
        const Vector2 d = cell->GetBoundaryNodeCentroid() - c;
        if (d.Length() < best) {
            best = d.Length();
            offset = d;
            found = true;
        }
    }
    return found;
}

int Cell2D::GetNearestNodeToPoint(double x, double y)
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    return NearestNode(*this, m_NodeIDs, Vector2(x, y), nullptr);
}

// A skip id the cell does not hold changes nothing; if skip is the only node, it is returned all
// the same.
int Cell2D::GetNearestNode(double x, double y, int skip)
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    return NearestNode(*this, m_NodeIDs, Vector2(x, y), &skip);
}

bool Cell2D::ContainsPoint(const Vector2& point)
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    std::vector<Vector2> polygon;
    polygon.reserve(m_NodeIDs.size());
    // Corners only: the edges count as straight segments between nodes.
    for (int id : m_NodeIDs) polygon.push_back(NodeXY(*this, id));
    return PointInPolygon(polygon, point);
}

int Cell2D::GetOtherCellNodesInside(int cell, std::vector<int>& insideNodes)
{
    insideNodes.clear();
    Cell2D* other = FindCell2D(m_pOwner, cell);
    // An unknown cell gives 0 with an empty list, the same answer as a cell without nodes inside.
    if (!other) return 0;
    if (other->m_NodeIDs.empty()) other->SetNodesFromEdges();
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    std::vector<Vector2> polygon;
    polygon.reserve(m_NodeIDs.size());
    for (int id : m_NodeIDs) polygon.push_back(NodeXY(*this, id));
    // Shared nodes lie on this cell's boundary and never count as inside.
    for (int id : other->m_NodeIDs)
        if (!HasNode(id) && PointInPolygon(polygon, NodeXY(*this, id))) insideNodes.push_back(id);
    return static_cast<int>(insideNodes.size());
}
