#include <cmath>
#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/geometry/Circle2.h"
#include "platform/geometry/CircleFit2.h"
#include "platform/geometry/Intersection2.h"
#include "platform/geometry/Line2.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951307855;

Vector2 Unit(Vector2 v)
{
    v.Normalize();
    return v;
}

// Signed angle from a to b in degrees, in [-180, 180].
double AngleBetween(const Vector2& a, const Vector2& b) { return std::atan2(a.DotPerp(b), a.Dot(b)) * kDegreesPerRadian; }

// Current (x, y) of a node; (0, 0) for a node the model lacks.
Vector2 NodeXY(const Element& cell, int id) { return {cell.GetNodeX(id), cell.GetNodeY(id)}; }

// A node with three edges (a triple junction).
bool IsJunctionNode(const CMekonData* model, int id)
{
    const Node* node = model ? model->FindNode(id) : nullptr;
    return node && node->HasThreeEdges();
}

// The first cell around the node (ascending id) that is a Cell2D of the given type.
bool FindAdjacentCell2DOfType(const CMekonData& model, const Node& node, const std::string& typeName, int& cell)
{
    std::vector<int> cells;
    node.GetAdjacentCellIDs2D(cells);
    for (int id : cells) {
        const auto* other = dynamic_cast<const Cell2D*>(model.FindElement(id));
        if (other && other->m_CellType == typeName) {
            cell = id;
            return true;
        }
    }
    return false;
}

}  // namespace

double Cell2D::GetPolarAngle()
{
    SetNodesFromEdges();
    const Vector2 m = GetNodeCentroid();
    const double cx = 0.5 * (m_pOwner->m_BoxMinX + m_pOwner->m_BoxMaxX);
    const double cy = 0.5 * (m_pOwner->m_BoxMinY + m_pOwner->m_BoxMaxY);
    // Measured from the negative y direction, counter-clockwise positive.
    double angle = (std::atan2(m.y - cy, m.x - cx) - std::atan2(-1.0, 0.0)) * kDegreesPerRadian;
    if (angle > 180.0) angle -= 360.0;
    if (angle < -180.0) angle += 360.0;
    return angle;
}

double Cell2D::GetWidthX()
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    if (m_NodeIDs.empty()) return 0.0;
    double lo = GetNodeX(m_NodeIDs[0]), hi = lo;
    for (int id : m_NodeIDs) {
        const double x = GetNodeX(id);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    return hi - lo;
}

double Cell2D::GetMinX()
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    if (m_NodeIDs.empty()) return 0.0;
    double lo = GetNodeX(m_NodeIDs[0]);
    for (int id : m_NodeIDs) lo = std::min(lo, GetNodeX(id));
    return lo;
}

int Cell2D::GetSideLengths(double& polyLenA, double& chordLenA, double& polyLenB, double& chordLenB,
                           double& apicalLen, double& basalLen)
{
    polyLenA = chordLenA = polyLenB = chordLenB = apicalLen = basalLen = 0.0;
    // The lateral edges form two sides between the apical and the basal runs. The first
    // lateral run met in list order is run 1, the second run 2; lateral edges after run 2
    // (run 3) belong to the side that wraps around the end of the list, before run 1.
    std::vector<const CSEdge2DA*> run1, run2, run3;
    bool run1Started = false, run2Started = false, inRun = true;
    for (int id : m_Edges) {
        const CSEdge2DA* edge = FindEdge2D(id);
        if (!edge) {
            MessageLog::Instance()->Write(korvo::Format("Cell2D %d: edge %d is not in the model\n", m_ID, id));
            continue;
        }
        if (edge->m_Desc == kBasalSide) {
            basalLen += edge->GetLength();
            inRun = false;
        } else if (edge->m_Desc == kApicalSide) {
            apicalLen += edge->GetLength();
            inRun = false;
        } else if (!run1Started) {
            run1.push_back(edge);
            run1Started = inRun = true;
        } else if (inRun) {
            (run2Started ? run2 : run1).push_back(edge);
        } else if (!run2Started) {
            run2.push_back(edge);
            run2Started = inRun = true;
        } else {
            run3.push_back(edge);
        }
    }
    std::vector<const CSEdge2DA*> sideA = run3;
    sideA.insert(sideA.end(), run1.begin(), run1.end());
    for (const CSEdge2DA* e : sideA) polyLenA += e->GetLength();
    for (const CSEdge2DA* e : run2) polyLenB += e->GetLength();
    if (sideA.empty() || run2.empty()) return -1;
    // A side's chord joins its outer ends. A cell's edge list may run against the way the cell
    // walks its boundary (a clockwise digitisation converted): then the first edge's start is
    // the node it shares with the next edge, and the walk's ends are taken from the chain.
    const auto chord = [&](const std::vector<const CSEdge2DA*>& side) {
        int from = side.front()->GetStartNodeForCell(m_ID), to = side.back()->GetEndNodeForCell(m_ID);
        if (side.size() > 1 && side[1]->HasNode(from) && !side[1]->HasNode(side.front()->GetEndNodeForCell(m_ID))) {
            from = side.front()->GetEndNodeForCell(m_ID);
            to = side.back()->GetStartNodeForCell(m_ID);
        }
        return GetLength(from, to);
    };
    chordLenA = chord(sideA);
    chordLenB = chord(run2);
    return 1;
}

int Cell2D::UpdateMeanSideLength()
{
    double apical = 0.0, basal = 0.0;
    bool hasApical = false, hasBasal = false;
    for (int id : m_Edges) {
        const CSEdge2DA* edge = FindEdge2D(id);
        if (!edge) continue;
        if (edge->m_Desc == kApicalSide) {
            apical += edge->GetLength();
            hasApical = true;
        } else if (edge->m_Desc == kBasalSide) {
            basal += edge->GetLength();
            hasBasal = true;
        }
    }
    if (!hasApical || !hasBasal) return 0;
    m_MeanSideLength = 0.5 * (apical + basal);
    return 1;
}

double Cell2D::GetEdgeTurning()
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    const int n = static_cast<int>(m_NodeIDs.size());
    double sum = 0.0;
    // Every node counts, the last of the list too, so the sum does not depend on where the
    // edge list starts.
    for (int i = 0; i < n; ++i) {
        if (IsJunctionNode(m_pOwner, GetNodeID(i))) continue;
        const Vector2 prev = NodeXY(*this, GetNodeID(i - 1)), here = NodeXY(*this, GetNodeID(i)), next = NodeXY(*this, GetNodeID(i + 1));
        sum += std::fabs(AngleBetween(Unit(here - prev), Unit(next - here)));
    }
    return sum / 360.0;
}

double Cell2D::GetMinJunctionAngle()
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    const int n = static_cast<int>(m_NodeIDs.size());
    double smallest = 1000000.0;
    for (int i = 0; i < n; ++i) {   // every node, as in GetEdgeTurning
        if (!IsJunctionNode(m_pOwner, GetNodeID(i))) continue;
        const Vector2 prev = NodeXY(*this, GetNodeID(i - 1)), here = NodeXY(*this, GetNodeID(i)), next = NodeXY(*this, GetNodeID(i + 1));
        smallest = std::min(smallest, std::fabs(AngleBetween(Unit(next - here), Unit(prev - here))));
    }
    return smallest;
}

double Cell2D::GetWedgeMeasure(const std::string& typeName)
{
    // The trapezoid's area is the cell's size: a cell listed clockwise has the same shape.
    const double A = std::fabs(CalculateArea());
    // J1, J2: the junctions where this cell meets a cell of the given type and a third cell
    // (T1, T2); the first such junction is J1, the last J2.
    int j1 = kNone, j2 = kNone, t1 = kNone, t2 = kNone;
    for (int id : m_NodeIDs) {
        Node* node = m_pOwner->FindNode(id);
        if (!node || !node->HasThreeEdges()) continue;
        int wound = kNone, third = kNone;
        if (!FindAdjacentCell2DOfType(*m_pOwner, *node, typeName, wound)) continue;
        if (!node->GetThirdCell(m_ID, wound, third)) continue;
        if (j1 == kNone) {
            j1 = id;
            t1 = third;
        } else {
            j2 = id;
            t2 = third;
        }
    }
    if (j2 == kNone) return -1.0;
    // M1, M2: the far ends of the lateral sides, the last other junctions on T1 and on T2.
    int m1 = kNone, m2 = kNone;
    for (int id : m_NodeIDs) {
        if (id == j1 || id == j2) continue;
        Node* node = m_pOwner->FindNode(id);
        if (!node || !node->HasThreeEdges()) continue;
        if (node->IsAdjacentToCell(t1)) m1 = id;
        if (node->IsAdjacentToCell(t2)) m2 = id;
    }
    if (m1 == kNone || m2 == kNone) return -1.0;
    const Vector2 pJ1 = NodeXY(*this, j1), pJ2 = NodeXY(*this, j2);
    const Vector2 D = Unit(NodeXY(*this, m1) - pJ1), K = Unit(NodeXY(*this, m2) - pJ2);
    const Vector2 sum = D + K;
    const Line2 axis((pJ1 + pJ2) * 0.5, Unit(Vector2(sum.y, -sum.x)));
    const Intersection2 i1 = IntersectLines(axis, Line2(pJ1, D));
    const Intersection2 i2 = IntersectLines(axis, Line2(pJ2, K));
    if (!i1.IsPoint() || !i2.IsPoint()) return -1.0;
    const double c = D.Dot(K);
    const double d = (i1.Point[0] - i2.Point[0]).Length();   // width at the wound side
    if (!(1.0 - c * c > 0.0)) {
        // Parallel lateral sides: a rectangle, whose measure is the limit 0 of a vanishing
        // opening; opposite ones give no wedge.
        return c > 0.0 ? 0.0 : -1.0;
    }
    const double t = (1.0 - c) / std::sqrt(1.0 - c * c);     // tangent of half the opening angle
    const double h = (std::sqrt(d * d + 4.0 * t * A) - d) / (2.0 * t);
    const double measure = (1.0 - d / (d + 2.0 * t * h)) * (1.0 - d / h);
    return std::isfinite(measure) ? measure : -1.0;
}

bool Cell2D::GetRing1Curvature(double& kappa)
{
    if (m_CellType != "Ring1") return false;
    std::set<int> ids;   // ordered by node id
    for (int id : m_Edges) {
        const CSEdge2DA* edge = FindEdge2D(id);
        if (!edge || !edge->BordersWoundCell(false)) continue;
        ids.insert(static_cast<int>(edge->m_Node1));
        ids.insert(static_cast<int>(edge->m_Node2));
    }
    if (ids.size() < 2) return false;
    if (ids.size() == 2) {
        kappa = 0.0;
        return true;
    }
    std::vector<Vector2> points;
    Vector2 mean;
    for (int id : ids) {
        points.push_back(NodeXY(*this, id));
        mean += points.back();
    }
    mean /= static_cast<double>(points.size());
    Circle2 circle;
    RobustCircleFit2(static_cast<int>(points.size()), points.data(), 10000, circle);
    // Points on one line have no finite circle: a straight wound side has curvature 0.
    if (!(std::isfinite(circle.Radius) && circle.Radius > 0.0)) {
        kappa = 0.0;
        return true;
    }
    kappa = 1.0 / circle.Radius;
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    const Vector2 P = circle.Center + Unit(mean - circle.Center) * circle.Radius;
    // Positive when the wound side bulges away from the cell's centre.
    if ((P - circle.Center).Dot(P - GetNodeCentroid()) < 0.0) kappa = -kappa;
    return true;
}

double Cell2D::GetNodeAreaShare(int nodeId)
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    const int p = FindNodeIndex(nodeId);
    if (p < 0) return 0.0;
    const Vector2 c = GetNodeCentroid();
    const Vector2 P = NodeXY(*this, nodeId), Q = NodeXY(*this, GetNodeID(p + 1)), R = NodeXY(*this, GetNodeID(p - 1));
    // Half of each of the two fan triangles about the node mean that touch the node.
    return (std::fabs((Q - P).DotPerp(c - P)) / 2.0 + std::fabs((R - P).DotPerp(c - P)) / 2.0) / 2.0;
}

bool Cell2D::BordersWound() const
{
    for (int id : m_Edges) {
        const CSEdge2DA* edge = FindEdge2D(id);
        if (edge && edge->BordersWoundCell(false)) return true;
    }
    return false;
}

bool Cell2D::HasBoundaryNode()
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    for (int id : m_NodeIDs) {
        const Node* node = m_pOwner->FindNode(id);
        if (node && node->IsBoundaryNode()) return true;
    }
    return false;
}

Vector2 Cell2D::GetBoundaryNodeCentroid()
{
    if (m_NodeIDs.empty()) SetNodesFromEdges();
    Vector2 sum;
    int count = 0;
    for (int id : m_NodeIDs) {
        const Node* node = m_pOwner->FindNode(id);
        if (!node || !node->IsBoundaryNode()) continue;
        sum += node->GetXY();
        ++count;
    }
    return sum / static_cast<double>(count);   // the largest double in both components for none
}

std::vector<Vector2> Cell2D::GetNeighbourCentroidOffsets(std::vector<int>& ids)
{
    std::vector<Vector2> offsets;
    const std::set<int> neighbours = GetNeighbourIDs(false);
    const Vector2 c = GetCentroid();
    for (int id : neighbours) {
        auto* other = dynamic_cast<Cell2D*>(m_pOwner->FindElement(id));
        if (!other) {
            MessageLog::Instance()->Write(
                korvo::Format("Cell2D %d: neighbouring cell %d is not a Cell2D of the model\n", m_ID, id));
            continue;
        }
        offsets.push_back(other->GetCentroid() - c);
        ids.push_back(id);
    }
    return offsets;
}
