#include "engine/driver/MusicalCell2D.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/Element.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/DimensionCode.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/Format.h"
#include "platform/Vector2.h"
#include "platform/geometry/Intersection2.h"
#include "platform/geometry/PointInPolygon2.h"

// Division of a two-dimensional cell. The cell X walks its boundary counter-clockwise: edge i
// runs from node i to node i + 1 (the last back to node 0). Two edges are chosen, a new node
// is put on each, and the new edge E0 between them (X on its left walking N1 -> N2, the
// daughter Y on its right) cuts off the run of edges from the earlier chosen edge to the later
// one, which goes to Y. Each chosen edge is split at its new node; the part outside Y is a new
// edge that stays with X and with the neighbour across.
//
// Everything the division relies on is checked before anything changes, so a refused division
// leaves the model as it was (the random draws of the edge choice are spent all the same).

namespace {

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

CSEdge2DA* AsEdge2D(CMekonData& model, int id) { return dynamic_cast<CSEdge2DA*>(model.FindEdge(id)); }

Cell2D* RealCell2D(CMekonData& model, int id)
{
    if (id <= 0 || id >= CSEdge::kNoCell) return nullptr;
    return dynamic_cast<Cell2D*>(model.FindElement(id));
}

// Keeps a node's edge slots right without a full rebuild: the slot of oldEdge takes newEdge,
// or newEdge goes into a free slot when oldEdge is -1 or not listed.
void MoveSlot(CMekonData& model, int nodeId, int oldEdge, int newEdge)
{
    Node* n = model.FindNode(nodeId);
    if (!n) return;
    if (oldEdge >= 0) {
        for (int& slot : n->m_EdgeSlots) {
            if (slot == oldEdge) {
                slot = newEdge;
                return;
            }
        }
    }
    n->AddeasyLookupEdge(newEdge);
}

// An Edge2D, or an Edge2DXYZ in a model of surface cells in space.
CSEdge2DA* NewEdge(CMekonData& model, int from, int to, int cell1, int cell2)
{
    const int id = model.GetNextEdgeID();
    if (!model.AddEdge(model.m_Dimension == 5 ? 1 : 0, id, from, to)) return nullptr;
    CSEdge2DA* e = AsEdge2D(model, id);
    e->m_Age = 0.0;
    e->m_Cell1 = cell1;
    e->m_Cell2 = cell2;
    e->m_Orientation = 0;
    // Its own group: edges without a group id would otherwise all look alike to the walks
    // that step over chains of one group.
    e->m_GroupID = static_cast<unsigned>(id);
    return e;
}

Vector2 NodeXY(CMekonData& model, int id) { return model.FindNode(id)->GetXY(); }

// Where the line meets the segment a-b strictly between its ends (a meeting at an end node
// would put the new node on top of an existing one). False when it does not, or when the
// segment lies on the line.
bool MeetsInside(const Line2& line, const Vector2& a, const Vector2& b, Vector2& point)
{
    const Segment2 segment = Segment2::FromEndpoints(a, b);
    if (segment.IsPoint()) return false;
    const Intersection2 hit = IntersectLineSegment(line, segment);
    if (!hit.IsPoint()) return false;
    const double margin = 1e-9 * std::max(1.0, segment.Extent);
    if (std::fabs(hit.Parameter[1]) >= segment.Extent - margin) return false;
    point = hit.Point[0];
    return true;
}

// The new wall must run inside the cell. In a cell that is not convex the straight cut between
// the two chosen points can pass over a notch of its outline, outside the cell, and both
// daughters' outlines would cross themselves from their first step. Such a wall is the part of
// the cut that lies inside the cell and divides it most evenly; e1, p1, e2 and p2 follow.
// The cell's outline is `polygon` (vertex k starts edge k). False, with the reason, when no part
// of the cut runs inside the cell between two edges away from their end nodes.
bool KeepCutInside(const std::vector<Vector2>& polygon, int& e1, Vector2& p1, int& e2, Vector2& p2, std::string& why)
{
    const int n = static_cast<int>(polygon.size());
    struct Hit {
        double t;   // along p1 -> p2
        int edge;
        Vector2 point;
        bool atNode;
    };
    std::vector<Hit> hits;
    const Vector2 r = p2 - p1;
    const double length = r.Length();
    if (!(length > 0.0)) {
        why = "its two division points coincide";
        return false;
    }
    for (int k = 0; k < n; ++k) {
        if (k == e1 || k == e2) continue;
        const Vector2& c = polygon[static_cast<std::size_t>(k)];
        const Vector2& d = polygon[static_cast<std::size_t>((k + 1) % n)];
        const Vector2 s = d - c, q = c - p1;
        const double den = r.x * s.y - r.y * s.x;
        const double scale = length * s.Length();
        if (std::fabs(den) <= 1e-12 * scale) {
            // Parallel: in the way only when it lies along the cut.
            if (std::fabs(q.x * r.y - q.y * r.x) > 1e-9 * length * std::max(1.0, q.Length())) continue;
            const double tc = (q.x * r.x + q.y * r.y) / (length * length);
            const Vector2 qd = d - p1;
            const double td = (qd.x * r.x + qd.y * r.y) / (length * length);
            if (std::max(tc, td) <= 0.0 || std::min(tc, td) >= 1.0) continue;
            why = korvo::Format("the cut runs along its edge at position %d", k);
            return false;
        }
        const double t = (q.x * s.y - q.y * s.x) / den;
        const double u = (q.x * r.y - q.y * r.x) / den;
        const double tMargin = 1e-9, uMargin = 1e-9;
        if (t <= tMargin || t >= 1.0 - tMargin || u < -uMargin || u > 1.0 + uMargin) continue;
        hits.push_back({t, k, p1 + r * t, u <= uMargin || u >= 1.0 - uMargin});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.t < b.t; });
    const auto inside = [&](double t0, double t1) { return PointInPolygon(polygon, p1 + r * (0.5 * (t0 + t1))); };
    // The cut line crosses the outline at p1, at the hits and at p2: the stretches between
    // them lie alternately inside and outside the cell. Each inside stretch between two edges
    // is a wall that divides the cell; the one taken is the one that leaves the smaller
    // daughter largest. The first stretch from p1 alone could cut a sliver off a cell whose
    // first edge is a short one at a notch (a daughter a few hundredths of its mother, which
    // then has to regrow its sister's area in a few steps).
    std::vector<Hit> ends;   // p1, the hits in order, p2
    ends.push_back({0.0, e1, p1, false});
    for (const Hit& h : hits) ends.push_back(h);
    ends.push_back({1.0, e2, p2, false});
    // Area of the part of the cell on the left of the wall from `a` (on edge a.edge) to `b`:
    // a, the outline from the end of a.edge round to the start of b.edge, b.
    const auto leftArea = [&](const Hit& a, const Hit& b) {
        std::vector<Vector2> part{a.point};
        for (int k = (a.edge + 1) % n;; k = (k + 1) % n) {
            part.push_back(polygon[static_cast<std::size_t>(k)]);
            if (k == b.edge) break;
        }
        part.push_back(b.point);
        return PolygonArea(part);
    };
    const double whole = PolygonArea(polygon);
    int best = -1;
    double bestSmaller = -1.0;
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        const Hit& a = ends[k];
        const Hit& b = ends[k + 1];
        if (a.atNode || b.atNode || a.edge == b.edge || !inside(a.t, b.t)) continue;
        const double left = leftArea(a, b);
        const double smaller = std::min(std::fabs(left), std::fabs(whole - left));
        if (smaller > bestSmaller) {
            bestSmaller = smaller;
            best = static_cast<int>(k);
        }
    }
    if (best >= 0) {
        const Hit& a = ends[static_cast<std::size_t>(best)];
        const Hit& b = ends[static_cast<std::size_t>(best) + 1];
        e1 = a.edge;
        p1 = a.point;
        e2 = b.edge;
        p2 = b.point;
        return true;
    }
    // Without a crossing the cut runs outside all the way: between the two edges of a corner
    // that points into the cell (a notch), where a daughter would be turned over from its birth.
    why = hits.empty() ? korvo::Format("the cut between its edges at positions %d and %d runs outside it, across "
                                       "the notch between them",
                                       e1, e2)
                       : korvo::Format("the cut between its edges at positions %d and %d runs outside it, over its "
                                       "edge at position %d",
                                       e1, e2, hits.front().edge);
    return false;
}

// How the node conditions of the model hold a node on one axis: in place ("D") or moving at a
// set velocity ("V", with its value); free otherwise.
struct AxisHold {
    int kind = BCNode::kFree;
    double value = 0.0;
    bool operator==(const AxisHold& other) const { return kind == other.kind && value == other.value; }
};

std::vector<AxisHold> HoldsOf(const CMekonData& model, int nodeId, int axes)
{
    std::vector<AxisHold> holds(static_cast<std::size_t>(axes));
    for (const auto& [name, condition] : model.m_BoundaryConditions) {
        // A corner condition holds its node as a node condition does.
        const auto* node = dynamic_cast<const BCNode*>(condition.get());
        if (!node || node->m_AutoID || node->m_NodeID != nodeId) continue;
        for (int a = 0; a < axes; ++a) {
            const BCNode::AxisEntry& entry = node->m_Axes[a];
            if (entry.m_Kind == BCNode::kDisplacement)
                holds[static_cast<std::size_t>(a)] = {BCNode::kDisplacement, 0.0};
            else if (entry.m_Kind == BCNode::kVelocity)
                holds[static_cast<std::size_t>(a)] = {BCNode::kVelocity, entry.m_Value};
        }
    }
    return holds;
}

// A new node put on a side of the tissue whose two ends are held (the side fastened to a wall)
// is held as they are, axis by axis: left free it would be the one point of the wall that
// gives way, and the growing daughters push it out past the held corners, across their own
// outlines. The condition is named after the node.
void HoldLikeEnds(CMekonData& model, int newNode, int endA, int endB)
{
    const int axes = ComponentsOfDimension(model.m_Dimension);
    if (axes <= 0) return;
    const std::vector<AxisHold> a = HoldsOf(model, endA, axes), b = HoldsOf(model, endB, axes);
    bool any = false;
    for (int k = 0; k < axes; ++k)
        any = any || (a[static_cast<std::size_t>(k)].kind != BCNode::kFree && a[static_cast<std::size_t>(k)] == b[static_cast<std::size_t>(k)]);
    if (!any) return;
    const std::string prefix = BCNode::kDivisionHoldPrefix;
    std::string name = prefix + std::to_string(newNode);
    for (int k = 2; model.m_BoundaryConditions.count(name); ++k) name = korvo::Format("%s%d_%d", prefix.c_str(), newNode, k);
    if (!model.AddBoundaryCondition(BoundaryCondition::kNode, name)) return;
    auto* hold = dynamic_cast<BCNode*>(model.m_BoundaryConditions.at(name).get());
    if (!hold) return;
    hold->m_NodeID = newNode;
    for (int k = 0; k < axes; ++k) {
        const AxisHold& h = a[static_cast<std::size_t>(k)];
        if (h.kind == BCNode::kFree || !(h == b[static_cast<std::size_t>(k)])) continue;
        hold->m_Axes[k].m_Kind = h.kind;
        hold->m_Axes[k].m_Value = h.value;
    }
    Log(korvo::Format("Node %d of the division lies on the held side between nodes %d and %d: it is held as they "
                      "are (condition %s)\n",
                      newNode, endA, endB, name.c_str()));
}

}  // namespace

bool MusicalCell2D::OrderDivisionNodes(Cell2D& cell, int& p1, int& q1, int& p2, int& q2, int i, int j)
{
    auto positions = [&](int k, int& p, int& q) {
        const CSEdge* e = m_pModel->FindEdge(cell.GetEdgeID(k));
        p = e ? cell.FindNodeIndex(static_cast<int>(e->m_Node1)) : -1;
        q = e ? cell.FindNodeIndex(static_cast<int>(e->m_Node2)) : -1;
        // Into the cell's walking order: an edge the cell walks backwards is turned round.
        if (p == q + 1 || (p == 0 && q != 1)) std::swap(p, q);
        if (q == 0) q = p + 1;   // the wrap past the last node
    };
    positions(i, p1, q1);
    positions(j, p2, q2);
    if (p2 >= p1) return false;
    std::swap(p1, p2);
    std::swap(q1, q2);
    return true;
}

int MusicalCell2D::MakeDaughterCell(Cell2D& parent, int first, int last, int n1, int n2, int newEdge, double& area)
{
    CMekonData& model = *m_pModel;
    const int id = model.GetNextElementID();
    const bool surface = model.m_Dimension == 5;
    model.AddElement(surface ? 17 : 4, id);
    auto& daughter = static_cast<Cell2D&>(*model.FindElement(id));
    daughter.m_MaterialName = parent.m_MaterialName;
    daughter.m_ControlName = parent.m_ControlName;
    daughter.m_ControlType = parent.m_ControlType;
    daughter.SetColor(parent.m_Color[0], parent.m_Color[1], parent.m_Color[2]);
    daughter.m_CellType = parent.m_CellType;
    daughter.m_MaterialType = parent.m_MaterialType;
    daughter.m_Thickness = parent.m_Thickness;
    daughter.m_GrowthRate = parent.m_GrowthRate;
    daughter.m_MitosisPhase = 2;
    daughter.m_MitosisPhaseSteps = 0;

    daughter.m_NodeIDs.clear();
    daughter.m_NodeIDs.push_back(n1);
    for (int k = first + 1; k <= last - 1; ++k) daughter.m_NodeIDs.push_back(parent.GetNodeID(k));
    daughter.m_NodeIDs.push_back(n2);
    daughter.m_NodeCount = static_cast<int>(daughter.m_NodeIDs.size());

    daughter.m_Edges.clear();
    for (int k = first; k <= last - 1; ++k) {
        const int e = parent.GetEdgeID(k);
        daughter.m_Edges.push_back(e);
        if (CSEdge2DA* edge = AsEdge2D(model, e)) edge->ReplaceCell(parent.m_ID, id);
    }
    daughter.m_Edges.push_back(newEdge);
    if (auto* xyz = dynamic_cast<Cell2DXYZ*>(&daughter); xyz && surface) {
        // Its edges are not all in place yet: the area comes from the node list as given.
        xyz->m_FixedNodes = true;
        area = xyz->GetLocalArea();
        xyz->m_FixedNodes = false;
    } else {
        area = daughter.GetPolygonArea();
    }
    daughter.m_Area = area;
    return id;
}

int MusicalCell2D::DivideCell2D(int cellId)
{
    CMekonData& model = *m_pModel;
    Log(korvo::Format("Dividing Cell2D element %d\n", cellId));
    Cell2D* turned = nullptr;   // a cell whose edge list is followed the other way, put back on a refusal
    auto refuse = [&](const std::string& why) {
        if (turned) {
            std::reverse(turned->m_Edges.begin(), turned->m_Edges.end());
            turned->SetNodesFromEdges();
        }
        Log(korvo::Format("Cell2D %d was not divided: %s\n", cellId, why.c_str()));
        return kRefused;
    };

    if (model.m_Dimension != 1 && model.m_Dimension != 5)
        return refuse("cells divide in XY models and on surfaces in space (XYZ) only");
    Cell2D* cell = dynamic_cast<Cell2D*>(model.FindElement(cellId));
    if (!cell) return refuse("the model has no Cell2D with this id");
    // On a surface the division is drawn in the cell's own plane.
    Cell2DXYZ* surface = model.m_Dimension == 5 ? dynamic_cast<Cell2DXYZ*>(cell) : nullptr;
    if (model.m_Dimension == 5 && !surface) return refuse("in an XYZ model only Cell2DXYZ cells divide");
    Cell2D& X = *cell;
    const int n = static_cast<int>(X.m_Edges.size());
    if (n < 3) return refuse(korvo::Format("the cell has %d edges, fewer than three", n));

    // The edge list must be one closed loop that the node list follows: edge i joins node i
    // and node i + 1, every node once.
    for (int id : X.m_Edges) {
        const CSEdge2DA* e = AsEdge2D(model, id);
        if (!e) return refuse(korvo::Format("its edge %d is not a two-dimensional edge of the model", id));
        if (!e->HasCell(cellId)) return refuse(korvo::Format("its edge %d does not name the cell", id));
    }
    // A list running against the cell's walk (clockwise while its edges name it as the cell on
    // their left) is followed the way the cell walks it: the division makes both lists anew.
    if (X.GetListSense(0) < 0) {
        std::reverse(X.m_Edges.begin(), X.m_Edges.end());
        turned = &X;
    }
    X.SetNodesFromEdges();
    {
        std::vector<int> sorted = X.m_NodeIDs;
        std::sort(sorted.begin(), sorted.end());
        if (static_cast<int>(sorted.size()) != n || std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            return refuse("its boundary passes a node twice");
    }
    for (int i = 0; i < n; ++i) {
        const CSEdge2DA* e = AsEdge2D(model, X.m_Edges[static_cast<std::size_t>(i)]);
        const int a = X.GetNodeID(i), b = X.GetNodeID(i + 1);
        if (!model.FindNode(a) || !e->HasNode(a) || !e->HasNode(b))
            return refuse(korvo::Format("its edges do not close one loop at edge %d", e->m_ID));
    }

    const ControlParameters& controls = model.m_Controls;
    const EngineUtil util;
    // Positions in the plane of the division: the nodes' x and y, or on a surface their
    // coordinates in the cell's local frame (node list and frame of this moment).
    Vector2 c;
    if (surface) {
        surface->GetCentroidXYZ();
        c = surface->m_LocalCentroid;
    } else {
        c = X.GetCentroid();
    }
    auto pointOf = [&](int nodeId) {
        if (!surface) return NodeXY(model, nodeId);
        const int k = X.FindNodeIndex(nodeId);
        return surface->m_LocalPoints[static_cast<std::size_t>(k)];
    };

    // First-edge rule: r drawn on [0, c4] against the running sums of the five weights.
    const std::vector<double>& sums = controls.m_FirstEdgeSums;
    auto runningSum = [&](int k) {
        if (sums.empty()) return 0.0;
        return sums[static_cast<std::size_t>(std::min<int>(k, static_cast<int>(sums.size()) - 1))];
    };
    const double r = util.RandomUniform(0.0, runningSum(4));
    int rule = 4;
    for (int k = 0; k < 4; ++k) {
        if (r < runningSum(k)) {
            rule = k;
            break;
        }
    }

    auto midpoint = [&](int k) {
        const CSEdge* e = model.FindEdge(X.GetEdgeID(k));
        return (pointOf(static_cast<int>(e->m_Node1)) + pointOf(static_cast<int>(e->m_Node2))) * 0.5;
    };
    auto edgeEnds = [&](int k, Vector2& a, Vector2& b) {
        const CSEdge* e = model.FindEdge(X.GetEdgeID(k));
        a = pointOf(static_cast<int>(e->m_Node1));
        b = pointOf(static_cast<int>(e->m_Node2));
    };

    int e1 = -1;
    Vector2 p1;
    if (rule == 0 || rule == 4) {
        e1 = rule == 0 ? X.ChooseDivisionEdgeByWeights() : X.ChooseEdgeTowardsFewestSides();
        if (e1 < 0 || e1 >= n) return refuse("no first division edge could be chosen");
        p1 = midpoint(e1);
    } else {
        double theta = 0.0;   // degrees
        if (rule == 1 && surface) {
            surface->GetPrincipalDirectionXYZ();
            theta = surface->m_Alpha;
        } else if (rule == 1) {
            double Ixx = 0.0, Iyy = 0.0, Ixy = 0.0, area = 0.0;
            X.GetSecondMoments(Ixx, Iyy, Ixy, area);
            theta = util.PrincipalAngle(Ixx, Iyy, Ixy);
        } else if (rule == 2) {
            const MitosisRule& m = controls.m_Mitosis[0];
            theta = util.RandomGaussian(1.0) * m.m_DirectedVariation + (m.m_DirectedValue - 90.0);
        } else {
            theta = util.RandomUniform(0.0, 360.0);
        }
        const double phi = theta * 3.14159265359 / 180.0;
        const Line2 line(c, Vector2(-std::sin(phi), std::cos(phi)));
        for (int k = 0; k < n && e1 < 0; ++k) {
            Vector2 a, b;
            edgeEnds(k, a, b);
            if (MeetsInside(line, a, b, p1)) e1 = k;
        }
        if (e1 < 0) return refuse("the division line through the centroid meets none of its edges between their ends");
    }

    int e2 = -1;
    Vector2 p2;
    if (controls.m_SecondEdgeRule == 0) {
        e2 = X.ChooseSecondDivisionEdge(e1);
        if (e2 >= 0 && e2 < n) p2 = midpoint(e2);
    } else if (controls.m_SecondEdgeRule == 1) {
        Vector2 d = c - p1;
        d.Normalize();
        const Line2 line(p1, d);
        // Only the way from p1 towards the centroid: in a cell that is not convex the line
        // also meets edges behind p1, on the far side of the first edge from the centroid,
        // and a wall to one of them cuts a sliver off the first edge's corner, whatever the
        // centroid.
        for (int k = 0; k < n && e2 < 0; ++k) {
            if (k == e1) continue;
            Vector2 a, b, at;
            edgeEnds(k, a, b);
            if (MeetsInside(line, a, b, at) && (at - p1).Dot(d) > 0.0) {
                e2 = k;
                p2 = at;
            }
        }
        if (e2 < 0) {
            Log("Error: finding secondDivEdgeIndex based on CellCentroid\n");
            return refuse("no second division edge lies across the centroid");
        }
    } else {
        Log("ERROR: NeighbourhoodCentroid Not Implemented Yet\n");
        return refuse("the second-edge rule NeighbourhoodCentroid is not available");
    }
    if (e2 < 0 || e2 >= n || e2 == e1) return refuse("no second division edge apart from the first could be chosen");
    {
        std::vector<Vector2> polygon;
        polygon.reserve(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) polygon.push_back(pointOf(X.GetNodeID(k)));
        const int chosen[2] = {e1, e2};
        std::string why;
        if (!KeepCutInside(polygon, e1, p1, e2, p2, why)) return refuse(why);
        if (e1 != chosen[0] || e2 != chosen[1])
            Log(korvo::Format("Cell2D %d: the cut between its edges at positions %d and %d would run outside it; the "
                              "new wall is the part of it inside the cell that divides the cell most evenly, between edges %d and "
                              "%d\n",
                              cellId, chosen[0], chosen[1], e1, e2));
        if (e1 == e2) return refuse("no second division edge apart from the first could be chosen");
    }

    int P1 = 0, Q1 = 0, P2 = 0, Q2 = 0;
    const bool swapped = OrderDivisionNodes(X, P1, Q1, P2, Q2, e1, e2);
    if (Q1 != P1 + 1 || Q2 != P2 + 1 || P1 < 0 || P2 >= n)
        return refuse("its division edges are not in the order of its nodes");
    CSEdge2DA& E1 = *AsEdge2D(model, X.GetEdgeID(P1));
    CSEdge2DA& E2 = *AsEdge2D(model, X.GetEdgeID(P2));
    // A split edge on a periodic side has its image split too; that needs the image and the
    // real cell that holds it.
    for (const CSEdge2DA* e : {&E1, &E2}) {
        if (e->m_Periodic < 0) continue;
        const CSEdge2DA* image = AsEdge2D(model, e->m_Periodic);
        const Cell2D* holder = image ? RealCell2D(model, image->m_Cell1) : nullptr;
        if (!holder || !holder->HasEdge(image->m_ID))
            return refuse(korvo::Format("the periodic image %d of its edge %d is missing or has no cell", e->m_Periodic,
                                        e->m_ID));
    }

    // --- From here on the division is carried out. ---
    // Division counts: row = sides - 3, column = separation - 1, both ways round the cell.
    {
        const int s = std::abs(e1 - e2);
        std::vector<std::vector<int>>& counts = model.m_MitosisHistogram;
        const int rows = static_cast<int>(counts.size());
        const int cols = rows > 0 ? static_cast<int>(counts[0].size()) : 0;
        if (n - 3 < rows && s - 1 < cols && n - s - 1 < cols) {
            ++counts[static_cast<std::size_t>(n - 3)][static_cast<std::size_t>(s - 1)];
            ++counts[static_cast<std::size_t>(n - 3)][static_cast<std::size_t>(n - s - 1)];
            // The model's files keep the counts, so a run going on from one counts on.
            std::vector<int>& kept = model.m_Controls.m_DivisionCounts;
            kept.clear();
            for (const std::vector<int>& row : counts) kept.insert(kept.end(), row.begin(), row.end());
        }
    }

    // The history and clone lines describe the cell as it is before it divides.
    if (controls.m_OutputMitosisFiles &&
        (model.WriteMitosisHistory(X, e1, e2) != 1 || model.RecordCloneDivision(X.m_Clone) != 1))
        Log(korvo::Format("Warning: the division of Cell2D %d is missing from the mitosis history and clone files: "
                          "they cannot be opened\n",
                          cellId));

    int N1 = surface ? model.AddNodeAt(surface->LocalToGlobalPoint(p1.x, p1.y)) : model.AddNode(p1.x, p1.y);
    int N2 = surface ? model.AddNodeAt(surface->LocalToGlobalPoint(p2.x, p2.y)) : model.AddNode(p2.x, p2.y);
    if (swapped) std::swap(N1, N2);   // N1 lies on the edge at position P1

    CSEdge2DA& E0 = *NewEdge(model, N1, N2, cellId, CSEdge::kNoCell);
    double daughterArea = 0.0;
    const int nodeP1 = X.GetNodeID(P1), nodeQ2 = X.GetNodeID(Q2);
    const int Y = MakeDaughterCell(X, P1, Q2, N1, N2, E0.m_ID, daughterArea);
    Cell2D& daughter = *RealCell2D(model, Y);
    E0.m_Cell2 = Y;
    const double length = E0.GetLength();
    if (model.m_pOutputVariables) model.m_pOutputVariables->TotalMitosisEdgeLength += length;
    E0.m_DivisionEdge = true;
    E0.m_DivisionStartLength = length;

    // Split the two chosen edges: E1 now runs N1 -> (its old far end), E2 (its old start) -> N2.
    E1.ReplaceNode(nodeP1, N1);
    E2.ReplaceNode(nodeQ2, N2);
    const int across1 = E1.GetOtherCell(Y), across2 = E2.GetOtherCell(Y);
    CSEdge2DA& e1p = *NewEdge(model, nodeP1, N1, cellId, across1);
    CSEdge2DA& e2p = *NewEdge(model, N2, nodeQ2, cellId, across2);
    // Only on the tissue's side: an edge between two cells bends where its cells push it.
    if (E1.m_Periodic < 0 && !RealCell2D(model, across1)) HoldLikeEnds(model, N1, nodeP1, E1.GetOtherNode(N1));
    if (E2.m_Periodic < 0 && !RealCell2D(model, across2)) HoldLikeEnds(model, N2, nodeQ2, E2.GetOtherNode(N2));
    MoveSlot(model, nodeP1, E1.m_ID, e1p.m_ID);
    MoveSlot(model, nodeQ2, E2.m_ID, e2p.m_ID);
    for (int e : {E1.m_ID, e1p.m_ID, E0.m_ID}) MoveSlot(model, N1, -1, e);
    for (int e : {E2.m_ID, e2p.m_ID, E0.m_ID}) MoveSlot(model, N2, -1, e);

    if (E1.m_Periodic >= 0) SplitPeriodicBuddyEdge(E1.m_Periodic, N1, E1.m_ID, e1p.m_ID);
    if (E2.m_Periodic >= 0) SplitPeriodicBuddyEdge(E2.m_Periodic, N2, E2.m_ID, e2p.m_ID);

    X.InsertEdgeBefore(E1.m_ID, e1p.m_ID);
    X.InsertEdgeAfter(E2.m_ID, e2p.m_ID);
    X.RemoveEdgeRange(E1.m_ID, E2.m_ID);
    X.InsertEdgeAfter(e1p.m_ID, E0.m_ID);
    X.SetNodesFromEdges();
    X.m_Area = surface ? surface->GetLocalArea() : X.GetPolygonArea();
    daughter.SetNodesFromEdges();
    // A mother listed against its walk: both daughters are listed so too, as their reference
    // areas (of the sign of the mother's outline as listed) expect.
    if (turned) {
        for (Cell2D* cell : {&X, &daughter}) {
            std::reverse(cell->m_Edges.begin(), cell->m_Edges.end());
            cell->SetNodesFromEdges();
            auto* xyz = surface ? dynamic_cast<Cell2DXYZ*>(cell) : nullptr;
            cell->m_Area = xyz ? xyz->GetLocalArea() : cell->GetPolygonArea();
        }
        daughterArea = daughter.m_Area;
        turned = nullptr;
    }

    // Beside the neighbour at the old corner, whichever way the neighbour's list runs.
    if (Cell2D* z = RealCell2D(model, across1)) {
        z->InsertEdgeBesideNode(E1.m_ID, nodeP1, e1p.m_ID, false);
        z->SetNodesFromEdges();
    }
    if (Cell2D* z = RealCell2D(model, across2)) {
        z->InsertEdgeBesideNode(E2.m_ID, nodeQ2, e2p.m_ID, true);
        z->SetNodesFromEdges();
    }

    if (controls.m_Mitosis[0].m_Growth) {
        // Each daughter regrows to the mother's reference area, remembering its sister's area.
        daughter.m_RegrowArea = X.m_Area;
        X.m_RegrowArea = daughterArea;
        daughter.m_InitialArea = X.m_InitialArea;
    } else {
        daughter.m_RegrowArea = 0.0;
        X.m_RegrowArea = 0.0;
        X.m_InitialArea /= 2.0;
        daughter.m_InitialArea = X.m_InitialArea;
    }
    X.m_BirthTime = daughter.m_BirthTime = controls.m_ActiveTime;
    X.m_Age = daughter.m_Age = 0.0;
    daughter.m_Clone = X.m_Clone;
    // Both daughters start their regrowth afresh; the mother's count ran on in the steps its
    // division was refused, and would shorten it.
    X.m_MitosisPhase = 2;
    X.m_MitosisPhaseSteps = 0;
    return 1;
}
