#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

// Adds (fx, fy) to the load entries of a node in the model's applied-load vector. A node the
// model lacks, one not numbered yet, or one whose entries lie past the vector takes nothing.
void AddNodeLoad(CMekonData& model, int dofs, int nodeId, const Vector2& f)
{
    const Node* node = model.FindNode(nodeId);
    if (!node || node->GetNodeIndex() < 0 || dofs < 2) return;
    std::vector<double>& loads = model.m_BodyForces;
    const std::size_t at = static_cast<std::size_t>(node->GetNodeIndex()) * static_cast<std::size_t>(dofs);
    if (at + 1 >= loads.size()) return;
    loads[at] += f.x;
    loads[at + 1] += f.y;
}

// Unit vector along the part of w perpendicular to r: (r x w) x r in the plane, zero when
// that vector (|r|^2 times the perpendicular part) is 1e-8 long or shorter. With w pointing
// from a segment to the cell's centre, this is the segment's inward normal.
Vector2 InwardNormal(const Vector2& r, const Vector2& w)
{
    const double z = r.DotPerp(w);
    Vector2 m(-z * r.y, z * r.x);
    m.Normalize();
    return m;
}

// Current (x, y) of the cell's nodes in node order.
std::vector<Vector2> NodePositions(const Cell2D& cell)
{
    std::vector<Vector2> points;
    points.reserve(cell.m_NodeIDs.size());
    for (int id : cell.m_NodeIDs) points.emplace_back(cell.GetNodeX(id), cell.GetNodeY(id));
    return points;
}

// Adds a load on each side of the cell's node polygon, half to each end node; `sideForce(r, m)`
// gives the force on the side r (node i to node i + 1) with the inward unit normal m.
template <class SideForce>
void AddSideLoads(Cell2D& cell, SideForce sideForce)
{
    const int dofs = cell.DofsPerNode();
    const Vector2 c = cell.GetNodeCentroid();
    const std::vector<Vector2> points = NodePositions(cell);
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        const Vector2 r = points[j] - points[i];
        const Vector2 half = sideForce(r, InwardNormal(r, c - points[i])) * 0.5;
        AddNodeLoad(*cell.m_pOwner, dofs, cell.m_NodeIDs[i], half);
        AddNodeLoad(*cell.m_pOwner, dofs, cell.m_NodeIDs[j], half);
    }
}

}  // namespace

int Cell2D::AddPressureForces(double p)
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    if (!m_pOwner) return -1;
    const int dofs = DofsPerNode();
    const std::vector<Vector2> points = NodePositions(*this);
    const std::size_t n = points.size();
    // (d_y, -d_x) is the outward normal of a counter-clockwise cell; a cell that walks its edges
    // clockwise (a negative signed area) takes the other one, so a positive p pushes outwards
    // whichever way the cell is listed.
    double twiceArea = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vector2& a = points[i];
        const Vector2& b = points[(i + 1) % n];
        twiceArea += a.x * b.y - b.x * a.y;
    }
    const double outward = twiceArea < 0.0 ? -p : p;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = (i + 1) % n;
        Vector2 d = points[j] - points[i];
        const double length = d.Normalize();
        if (length == 0.0) continue;
        // Each end node takes half.
        const Vector2 f(0.5 * outward * d.y * length, -0.5 * outward * d.x * length);
        AddNodeLoad(*m_pOwner, dofs, m_NodeIDs[i], f);
        AddNodeLoad(*m_pOwner, dofs, m_NodeIDs[j], f);
    }
    return -1;
}

int Cell2D::AddNormalBoundaryForce(double T)
{
    if (T == 0.0) return 1;
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    if (m_NodeIDs.empty() || !m_pOwner) return 0;
    // A positive T pulls outwards.
    AddSideLoads(*this, [&](const Vector2& r, const Vector2& m) { return m * (-T) * r.Length(); });
    return 0;
}

int Cell2D::AddDirectedBoundaryForce(double magnitude, double ax, double ay)
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    if (m_NodeIDs.empty() || !m_pOwner) return 0;
    Vector2 e(ax, ay);
    e.Normalize();
    // m.e > 0 on the sides whose inward normal runs along e (the back of the cell): they are
    // pushed along e, the front against it, so the cell is squeezed and the sum is zero.
    AddSideLoads(*this, [&](const Vector2& r, const Vector2& m) {
        return e * (magnitude * m.Dot(e) * m_Thickness * r.Length());
    });
    return 0;
}

int Cell2D::AddCentreNode()
{
    if (!m_pOwner) return 0;
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    const Vector2 c = GetNodeCentroid();
    const int id = m_pOwner->GetNextNodeID();
    Node* node = m_pOwner->NewNode(id);
    node->SetXY(c.x, c.y);
    return id;
}

void Cell2D::AssembleTriangleMatrix(const Matrix& A, Matrix& B, int k) const
{
    if (DofsPerNode() != 2) return;
    const int n = static_cast<int>(m_NodeIDs.size());
    const std::size_t size = static_cast<std::size_t>(n + 1) * 2;
    bool fits = k >= 0 && k < n && A.size() >= 6 && B.size() >= size;
    for (std::size_t r = 0; fits && r < 6; ++r) fits = A[r].size() >= 6;
    for (std::size_t r = 0; fits && r < size; ++r) fits = B[r].size() >= size;
    if (!fits) {
        MessageLog::Instance()->Write(korvo::Format(
            "Cell2D %d: fan triangle %d does not fit its %d nodes or the matrix sizes; nothing added\n", m_ID, k, n));
        return;
    }
    // Block 0 of B is the centre node, block j (1..n) polygon node j - 1; the triangle's local
    // nodes are polygon node k, polygon node k + 1 (cyclic) and the centre node.
    const int offsets[3] = {(k + 1) * 2, k + 2 == n + 1 ? 2 : (k + 2) * 2, 0};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int r = 0; r < 2; ++r)
                for (int col = 0; col < 2; ++col)
                    B[static_cast<std::size_t>(offsets[a] + r)][static_cast<std::size_t>(offsets[b] + col)] +=
                        A[static_cast<std::size_t>(2 * a + r)][static_cast<std::size_t>(2 * b + col)];
}

int Cell2D::MoveNodeAlongEdge(int edgeId, int nodeId, double distance)
{
    const auto* edge = m_pOwner ? dynamic_cast<const CSEdge2DA*>(m_pOwner->FindEdge(edgeId)) : nullptr;
    Node* node = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    const Node* other = edge && node ? m_pOwner->FindNode(edge->GetOtherNode(nodeId)) : nullptr;
    if (!other) {
        MessageLog::Instance()->Write(
            korvo::Format("Cell2D %d: node %d is not an end node of edge %d; it is not moved\n", m_ID, nodeId, edgeId));
        return 0;
    }
    const Vector2 d = other->GetXY() - node->GetXY();
    const double length = d.Length();
    if (length == 0.0) {
        // No direction to move along: the node stays where it is.
        MessageLog::Instance()->Write(
            korvo::Format("Cell2D %d: edge %d has no length; node %d is not moved\n", m_ID, edgeId, nodeId));
        return 0;
    }
    const Vector2 p = node->GetXY() + d * (distance / length);
    node->SetXY(p.x, p.y);
    return 1;
}
