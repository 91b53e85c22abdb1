// Turning nodes of four or more edges into triple junctions, and merging two touching
// boundary nodes.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"
#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/PassiveElement.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/geometry/SegmentCrossing.h"
#include "engine/model/EdgeFaceRegistry.h"
#include "engine/model/CSEdge2DXYZ.h"

namespace {

// Negative ids and ids from kNoCell upwards mean that no cell lies on that side of an edge. The
// checks below skip such sides, because they have no edge list to compare with.
bool IsReal(int cellId) { return cellId >= 0 && cellId < MusicalCell2D::kNoCell; }

// A vector no longer than 1e-8 gives exact zero, not a division by almost nothing, so callers can
// test for "no direction" by comparing with 0.0.
Vector2 UnitOrZero(const Vector2& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 1e-8 ? Vector2(v.x / length, v.y / length) : Vector2(0.0, 0.0);
}

Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(const Vector3& a) { return std::sqrt(Dot(a, a)); }

void Log(const std::string& text) { MessageLog::Instance()->Write(text); }

}  // namespace

// Fills order with the indexes of points by angle about centre, in degrees from 0 to 360. The ray
// to points[0] is angle 0, so index 0 comes first, and the sense of turning is the one leading
// from points[0] to points[1]. Around the origin, (1,0), (0,1), (-1,0), (0,-1) get 0, 90, 180 and
// 270. No points give an empty order.
void MusicalCell2D::SortPointsByAngle(const Vector3& centre, const std::vector<Vector3>& points,
                                      std::vector<int>& order)
{
    order.clear();
    const std::size_t n = points.size();
    if (n == 0) return;
    const Vector3 r = points[0] - centre;
    Vector3 normal(0.0, 0.0, 0.0);
    if (n > 1) normal = Cross(r, points[1] - centre);
    // If the first two rays lie on one line through the centre, their cross product vanishes and
    // cannot tell one side from the other, so the third ray sets the normal.
    if (Norm(normal) < 1e-6 && n > 2) normal = Cross(r, points[2] - centre);
    std::vector<double> angles(n, 0.0);
    for (std::size_t i = 1; i < n; ++i) {
        const Vector3 w = points[i] - centre;
        const Vector3 c = Cross(r, w);
        // The length of the cross product has no sign, so atan2 gives 0 to 180 only. The
        // comparison with the normal then turns rays on the other side into angles beyond 180: for
        // (0,-1) above, 90 becomes 270. A point at the centre itself gets 0.
        double angle = std::atan2(Norm(c), Dot(r, w)) * 57.29577951307855;
        if (Dot(c, normal) < 0.0) angle = 360.0 - angle;
        angles[i] = angle;
    }
    order.resize(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    // Stable: equal angles keep their input order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return angles[static_cast<std::size_t>(a)] < angles[static_cast<std::size_t>(b)];
    });
}

// Reorders edgeIds in place by the direction of each edge's far node, not its midpoint. The edge
// that was first stays first, and the list is unchanged if the node is not found.
void MusicalCell2D::SortEdgesAroundNode(int nodeId, std::vector<int>& edgeIds) const
{
    const Node* node = m_pModel->FindNode(nodeId);
    if (!node || edgeIds.empty()) return;
    std::vector<Vector3> points;
    points.reserve(edgeIds.size());
    for (int id : edgeIds) {
        const CSEdge2DA* e = Edge2D(id);
        const Node* far = e ? m_pModel->FindNode(e->GetOtherNode(nodeId)) : nullptr;
        // An edge whose far node cannot be found takes the node's own position and so angle 0. It
        // must still get a point, since the order is used to index edgeIds and no id may drop out.
        points.push_back(far ? far->GetXYZ() : node->GetXYZ());
    }
    std::vector<int> order;
    SortPointsByAngle(node->GetXYZ(), points, order);
    std::vector<int> sorted;
    sorted.reserve(edgeIds.size());
    for (int k : order) sorted.push_back(edgeIds[static_cast<std::size_t>(k)]);
    edgeIds = std::move(sorted);
}

// Moves the ends of e1 and e2 from the node to a new node p and links the two nodes by a new edge,
// whose id is returned. K is the cell between e1 and e2, Z lies beyond e1 and W beyond e2; the new
// edge separates Z from W. With edges 1, 2, 3, 4 at the node, splitting between 1 and 2 leaves 3,
// 4 and the new edge there, while 1, 2 and the new edge meet at p. Every refusal comes before the
// first change to the model.
int MusicalCell2D::SplitNodeBetweenEdges(int nodeId, int e1, int e2)
{
    auto refuse = [&](const std::string& why) {
        Log(korvo::Format("Node %d is not split between edges %d and %d: %s\n", nodeId, e1, e2, why.c_str()));
        return kRefused;
    };
    const int dimension = m_pModel->m_Dimension;
    if (dimension != 1 && dimension != 5)
        return refuse("junctions are split in XY models and on surfaces in space (XYZ) only");
    Node* node = m_pModel->FindNode(nodeId);
    CSEdge2DA* edge1 = Edge2D(e1);
    CSEdge2DA* edge2 = Edge2D(e2);
    if (!node || !edge1 || !edge2 || e1 == e2) return refuse("they are not a node and two edges of the model");
    if (!edge1->HasNode(nodeId) || !edge2->HasNode(nodeId)) return refuse("both edges must end at the node");
    const int K = edge1->GetCommonCell(e2);
    // The answer of GetCommonCell is checked against both edges before it is used. K need not be a
    // real cell: two edges may share the outside.
    if (!edge1->HasCell(K) || !edge2->HasCell(K)) return refuse("the edges border no common cell");
    const int Z = edge1->GetOtherCell(K);
    const int W = edge2->GetOtherCell(K);
    if (IsReal(K) && (!Cell(K) || !Cell(K)->HasEdge(e1) || !Cell(K)->HasEdge(e2)))
        return refuse(korvo::Format("their common cell %d does not list both", K));
    if (IsReal(Z) && (!Cell(Z) || !Cell(Z)->HasEdge(e1)))
        return refuse(korvo::Format("cell %d does not list edge %d", Z, e1));
    if (IsReal(W) && (!Cell(W) || !Cell(W)->HasEdge(e2)))
        return refuse(korvo::Format("cell %d does not list edge %d", W, e2));
    // With the same real cell as Z and W, the new edge would have that cell on both sides.
    if (IsReal(Z) && Z == W) return refuse(korvo::Format("cell %d lies on both sides", Z));
    const double L = edge1->GetControlLength2();
    // Written as a negated comparison so that a length that is not a number is refused as well as
    // zero and negative ones.
    if (!(L > 0.0)) return refuse("the element control gives no new edge length above 0");
    // The new node lies at L along the bisector of the two edges' directions from the node
    // (towards their midpoints; in space on a surface).
    const Vector3 at = node->GetXYZ();
    Vector3 v;
    if (dimension == 1) {
        const Vector2 u1 = UnitOrZero(edge1->GetMidPoint(false) - node->GetXY());
        const Vector2 u2 = UnitOrZero(edge2->GetMidPoint(false) - node->GetXY());
        const Vector2 w = UnitOrZero(u1 + u2);
        v = Vector3(w.x, w.y, 0.0);
    } else {
        Vector3 u1 = edge1->GetMidPoint3D() - at;
        Vector3 u2 = edge2->GetMidPoint3D() - at;
        u1.Normalize();
        u2.Normalize();
        v = u1 + u2;
        v.Normalize();
    }
    // Unit directions that cancel leave no bisector, and p would land on the node itself.
    // Otherwise, directions (1,0) and (0,1) with L = 0.2 put p about 0.141 along each axis from
    // the node.
    if (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) return refuse("the edges leave the node in opposite directions");

    // Z walks e1 away from the node exactly when the new edge comes before e1 in Z.
    const bool zStartsAtNode = edge1->GetStartNodeForCell(Z) == nodeId;
    const int p = dimension == 1 ? m_pModel->AddNode(at.x + L * v.x, at.y + L * v.y) : m_pModel->AddNodeAt(at + v * L);
    const int t = m_pModel->GetNextEdgeID();
    m_pModel->AddEdge(dimension == 1 ? 0 : 1, t, nodeId, p);
    CSEdge2DA* edgeT = Edge2D(t);
    edgeT->m_Age = 0.0;
    edgeT->m_Orientation = 0;
    Cell2D* cellZ = Cell(Z);
    Cell2D* cellW = Cell(W);
    // The new edge runs from nodeId to p, and the cell that walks it that way becomes m_Cell1. If
    // Z leaves the node along e1, it now goes nodeId, p, then e1, so Z is first and W walks the
    // edge backwards.
    edgeT->m_Cell1 = zStartsAtNode ? Z : W;
    edgeT->m_Cell2 = zStartsAtNode ? W : Z;
    // In each list beside the neighbour at the node, whichever way the list runs; by the walk
    // where the list does not tell.
    if (cellZ) cellZ->InsertEdgeBesideNode(e1, nodeId, t, zStartsAtNode);
    // W passes the node in the opposite sense to Z, hence the negated flag: where the new edge
    // precedes e1 in Z, it follows e2 in W.
    if (cellW) cellW->InsertEdgeBesideNode(e2, nodeId, t, !zStartsAtNode);
    edge1->ReplaceNode(nodeId, p);
    edge2->ReplaceNode(nodeId, p);
    // K gains no edge, but its corner changes from nodeId to p, so its node list is rebuilt along
    // with those of Z and W.
    for (int c : {K, Z, W})
        if (Cell2D* cell = Cell(c)) cell->SetNodesFromEdges();
    return t;
}

// Returns the number of splits made. The edge lists are collected once, before any split; they
// stay right for the nodes still to come because a split moves only the near ends of its two edges
// and keeps their ids. New nodes are not visited, as each ends just three edges.
int MusicalCell2D::SplitHighOrderJunctions()
{
    std::map<int, std::vector<int>> edgesAtNode;
    for (const auto& [id, e] : m_pModel->m_Edges) {
        if (!IsOfType<CSEdge2DA>(e) && !IsOfType<CSEdge2DXYZ>(e)) continue;
        edgesAtNode[static_cast<int>(e->m_Node1)].push_back(id);
        edgesAtNode[static_cast<int>(e->m_Node2)].push_back(id);
    }
    int splits = 0;
    for (auto& [nodeId, edges] : edgesAtNode) {
        if (edges.size() < 4) continue;
        // Each round pairs neighbouring edges (0, 1), (2, 3) ... of the current order around
        // the node and moves each pair to a new node; every split takes one edge off the node.
        // Up to six edges one round suffices; more edges take further rounds over what is
        // left, new edges included. A refused split ends the work on this node.
        bool refused = false;
        while (edges.size() > 3 && !refused) {
            SortEdgesAroundNode(nodeId, edges);
            const std::size_t count = edges.size();
            // The limit count - 3 keeps the node from falling below three edges, and count / 2 is
            // all the pairs there are. Four edges give 1 pair, five give 2 and six give 3, each
            // leaving three edges. Seven give 3 pairs, leaving four edges and so a second round.
            const std::size_t pairs = std::min(count - 3, count / 2);
            std::vector<int> left;
            for (std::size_t k = 0; k < pairs; ++k) {
                const int t = SplitNodeBetweenEdges(nodeId, edges[2 * k], edges[2 * k + 1]);
                if (t == kRefused) {
                    left.push_back(edges[2 * k]);
                    left.push_back(edges[2 * k + 1]);
                    // The remaining pairs of this round are still tried, but no new round starts.
                    // Without the flag, a round with nothing but refusals would leave the count as
                    // it was and the loop could go on for ever.
                    refused = true;
                    continue;
                }
                left.push_back(t);
                ++splits;
            }
            for (std::size_t k = 2 * pairs; k < count; ++k) left.push_back(edges[k]);
            edges = std::move(left);
        }
    }
    return splits;
}

// Joins nodeB into nodeA, which survives at the midpoint. If edges of the two nodes lead to the
// same far node, they would coincide, so one is dropped and the cell between them gives way to
// cellX. Otherwise nodeA ends four edges and is split again at once. Returns 1 when merged, and
// also, with nothing changed, when either node already has three edges.
int MusicalCell2D::MergeContactNodes(int nodeA, int nodeB, int cellX)
{
    auto refuse = [&](const std::string& why) {
        Log(korvo::Format("Contact nodes %d and %d are not merged: %s\n", nodeA, nodeB, why.c_str()));
        return kRefused;
    };
    Node* a = m_pModel->FindNode(nodeA);
    Node* b = m_pModel->FindNode(nodeB);
    if (!a || !b || nodeA == nodeB) return refuse("they are not two nodes of the model");
    if (a->HasThreeEdges() || b->HasThreeEdges()) return 1;
    if (m_pModel->m_Dimension != 1 && m_pModel->m_Dimension != 5)
        return refuse("contact nodes are merged in XY models and on surfaces in space (XYZ) only");
    // Only the first two slots are read, since nodes with three edges have already returned. The
    // slots must be current, which is why the lookup is rebuilt after the changes below.
    const int u = a->m_EdgeSlots[0], v = a->m_EdgeSlots[1];
    const int b1 = b->m_EdgeSlots[0], b2 = b->m_EdgeSlots[1];
    CSEdge2DA* eu = Edge2D(u);
    CSEdge2DA* ev = Edge2D(v);
    CSEdge2DA* eb1 = Edge2D(b1);
    CSEdge2DA* eb2 = Edge2D(b2);
    if (!eu || !ev || !eb1 || !eb2 || !eu->HasNode(nodeA) || !ev->HasNode(nodeA) || !eb1->HasNode(nodeB) ||
        !eb2->HasNode(nodeB))
        return refuse("each must end two edges of the model");
    // Such an edge would end up with both of its ends at nodeA.
    if (eu->HasNode(nodeB) || ev->HasNode(nodeB)) return refuse("an edge joins them already");
    const int fu = eu->GetOtherNode(nodeA), fv = ev->GetOtherNode(nodeA);
    const int f1 = eb1->GetOtherNode(nodeB), f2 = eb2->GetOtherNode(nodeB);

    // Which edges become duplicates once b is a: the edge of a that is kept and b's edge
    // that goes.
    int kept = -1, dropped = -1;
    // The first match wins, so only one pair is closed up. If a's edges lead to nodes 5 and 6 and
    // b's to 5 and 8, the two edges to 5 match: a's is kept and b's is dropped.
    if (fu == f1) kept = u, dropped = b1;
    else if (fu == f2) kept = u, dropped = b2;
    else if (f1 == fv) kept = v, dropped = b1;
    else if (f2 == fv) kept = v, dropped = b2;
    int cellY = kNoCell;
    int split1 = -1, split2 = -1;
    if (kept >= 0) {
        CSEdge2DA* ek = Edge2D(kept);
        CSEdge2DA* ed = Edge2D(dropped);
        Cell2D* x = Cell(cellX);
        // cellX has to lie on the outer side of the dropped edge, because it takes over the kept
        // edge in its place. The cell on the other side, cellY, must then be the one between the
        // two edges.
        if (!x || !x->HasEdge(dropped) || !ed->HasCell(cellX))
            return refuse(korvo::Format("cell %d does not border edge %d", cellX, dropped));
        cellY = ed->GetOtherCell(cellX);
        if (!ek->HasCell(cellY))
            return refuse(korvo::Format("edges %d and %d do not enclose one cell", kept, dropped));
        // The kept edge is about to have cellY replaced by cellX, which would put cellX on both
        // sides of it.
        if (ek->HasCell(cellX)) return refuse(korvo::Format("cell %d lies on both sides of edge %d", cellX, kept));
        if (IsReal(cellY) && (!Cell(cellY) || !Cell(cellY)->HasEdge(kept) || !Cell(cellY)->HasEdge(dropped)))
            return refuse(korvo::Format("cell %d does not list edges %d and %d", cellY, kept, dropped));
    } else {
        // a ends four edges: two neighbours in angle about the merged position move away.
        const Vector3 mid = (a->GetXYZ() + b->GetXYZ()) * 0.5;
        // The ids here and the far nodes in the loop below must stay in matching order, because
        // the sorted indexes of the points pick from this list. As u comes first, it is also first
        // after sorting.
        std::vector<int> around{u, b1, v, b2};
        std::vector<Vector3> points;
        for (int f : {fu, f1, fv, f2}) {
            const Node* far = m_pModel->FindNode(f);
            points.push_back(far ? far->GetXYZ() : mid);
        }
        std::vector<int> order;
        SortPointsByAngle(mid, points, order);
        std::vector<int> sorted;
        for (int k : order) sorted.push_back(around[static_cast<std::size_t>(k)]);
        // Both choices pair an edge of a with an edge of b; pairing u with v would only restore
        // the two old nodes. If the order is u, v, b1, b2, then v and b1 move away and u and b2
        // stay. If it is u, b1, v, b2, then u and b1 move.
        if (sorted[1] == v) split1 = v, split2 = sorted[2];
        else split1 = sorted[0], split2 = sorted[1];
        const CSEdge2DA* s1 = Edge2D(split1);
        // Checked here because a refusal by SplitNodeBetweenEdges would come only after the nodes
        // are merged, and the merge is not undone.
        const int K = s1->GetCommonCell(split2);
        if (!s1->HasCell(K) || !Edge2D(split2)->HasCell(K))
            return refuse(korvo::Format("edges %d and %d border no common cell", split1, split2));
        if (!(s1->GetControlLength2() > 0.0)) return refuse("the element control gives no new edge length above 0");
    }

    // Gathered before the edges change cells, so that cellY is still among them.
    std::set<int> touched;   // the real cells of the four edges
    for (const CSEdge2DA* e : {eu, ev, eb1, eb2})
        for (int c : {e->m_Cell1, e->m_Cell2})
            if (Cell(c)) touched.insert(c);

    // The merged node lies midway (in space on a surface).
    if (m_pModel->m_Dimension == 5) {
        const Vector3 mid = (a->GetXYZ() + b->GetXYZ()) * 0.5;
        a->SetXYZ(mid.x, mid.y, mid.z);
    } else {
        const Vector2 mid = (a->GetXY() + b->GetXY()) * 0.5;
        a->SetXY(mid.x, mid.y);
    }
    // Both edges must let go of nodeB before it is deleted, or they would name a missing node.
    eb1->ReplaceNode(nodeB, nodeA);
    eb2->ReplaceNode(nodeB, nodeA);
    m_pModel->DeleteNode(nodeB);

    if (kept >= 0) {
        // The kept edge now borders cellX where it bordered cellY, and stands in cellX's list
        // where the dropped edge stood. cellY loses both edges, since its two sides have closed
        // onto each other.
        Edge2D(kept)->ReplaceCell(cellY, cellX);
        Cell(cellX)->ReplaceEdge(dropped, kept);
        if (Cell2D* y = Cell(cellY)) {
            y->RemoveEdge(dropped);
            y->RemoveEdge(kept);
            // A cell enclosed by the two edges alone is gone with them.
            if (y->m_Edges.empty()) {
                // The id must leave touched as well, so that the closing loop does not come back
                // to a deleted cell.
                touched.erase(cellY);
                m_pModel->DeleteElement(cellY);
            }
        }
        m_pModel->DeleteEdge(dropped);
        m_pModel->RebuildNodeEdgeLookup();
    } else {
        m_pModel->RebuildNodeEdgeLookup();
        // The lookup is rebuilt again only if the split changed edges. If it is refused, nodeA
        // keeps its four edges and the function still returns 1.
        if (SplitNodeBetweenEdges(nodeA, split1, split2) != kRefused) m_pModel->RebuildNodeEdgeLookup();
    }

    for (int c : touched)
        if (Cell2D* cell = Cell(c)) {
            if (cell->m_Edges.empty()) continue;
            cell->SplitDisconnectedCell();
            // Runs after SplitDisconnectedCell so that the node list follows from the edges the
            // cell has in the end.
            cell->SetNodesFromEdges();
        }
    return 1;
}

// Passes no new position, so the kept node stays exactly where it is.
int MusicalCell2D::JoinFoldedEdgeToHeldEnd(int edgeId, int keptNode)
{
    return JoinEdgeEnds(edgeId, keptNode, nullptr,
                        korvo::Format("Folded edge %d is not joined to its held end %d", edgeId, keptNode));
}

// Collapses an edge onto keptNode: its other end disappears and the remaining edges there move to
// keptNode. A non-null at gives the kept node a new position. Edges and nodes are joined or
// deleted only after the last check, but the kept node is moved earlier, for trial. Returns 1 or
// kRefused.
int MusicalCell2D::JoinEdgeEnds(int edgeId, int keptNode, const Vector2* at, const std::string& refusalStart)
{
    Node* keptAt = m_pModel->FindNode(keptNode);
    const Vector3 keptWas = keptAt ? keptAt->GetXYZ() : Vector3();
    auto refuse = [&](const std::string& why) {
        // Undoes the trial move, so refusals must go through this lambda once the kept node may
        // have been moved.
        if (keptAt) keptAt->SetXYZ(keptWas.x, keptWas.y, keptWas.z);
        const std::string text = refusalStart + ": " + why + "\n";
        // With a set supplied, each distinct text is logged once, however often the same join is
        // tried; without one, every refusal is logged.
        if (!m_pSaidRefusals || m_pSaidRefusals->insert(text).second) Log(text);
        return kRefused;
    };
    CSEdge2DA* e = Edge2D(edgeId);
    if (!e || !e->HasNode(keptNode)) return refuse("it is not an edge of the model ending there");
    if (m_pModel->m_Dimension != 1) return refuse("held ends are joined in XY models only");
    if (e->m_Periodic >= 0) return refuse("it lies on a periodic side");
    const int gone = e->GetOtherNode(keptNode);
    Node* kept = m_pModel->FindNode(keptNode);
    Node* free = m_pModel->FindNode(gone);
    if (!kept || !free || gone == keptNode) return refuse("its ends are not two nodes of the model");
    if (free->IsPeriodic() || kept->IsPeriodic()) return refuse("an end lies on a periodic side");
    // Between two cells, or on the tissue's border between a cell and the outside.
    Cell2D* A = Cell(e->m_Cell1);
    Cell2D* B = Cell(e->m_Cell2);
    // After the swap A is the existing cell if there is only one, so the code below needs a null
    // test for B alone.
    if (!A) std::swap(A, B);
    const bool border = !B && e->m_Cell1 != e->m_Cell2 &&
                        (e->m_Cell1 >= CSEdge::kNoCell || e->m_Cell2 >= CSEdge::kNoCell);
    if (!A || (!B && !border) || A == B) return refuse("it does not lie between two cells");
    // Each side cell loses this edge, so it needs at least four to remain a triangle.
    if (A->m_Edges.size() < 4 || (B && B->m_Edges.size() < 4))
        return refuse("a cell on either side of it has only three edges, and would be left with two");
    // Anything else that names the free node would lose it.
    for (const auto& [name, bc] : m_pModel->m_BoundaryConditions) {
        std::vector<int> named;
        bc->AddNamedNodes(named);
        if (std::find(named.begin(), named.end(), gone) != named.end())
            return refuse(korvo::Format("its free end %d is a node of condition \"%s\"", gone, name.c_str()));
    }
    // The edge's own truss is exempt because it is deleted with the edge, and cells because their
    // node lists are rebuilt from their edges at the end.
    for (const auto& [id, element] : m_pModel->m_Elements) {
        if (dynamic_cast<const Cell2D*>(element.get()) || dynamic_cast<const PassiveElement*>(element.get()) ||
            static_cast<unsigned>(id) == e->m_AssocTrussID)
            continue;
        const std::vector<int>& nodes = element->m_NodeIDs;
        if (std::find(nodes.begin(), nodes.end(), gone) != nodes.end())
            return refuse(korvo::Format("its free end %d is a corner of element %d", gone, id));
    }
    // The other edges at each end.
    std::vector<int> atGone, atKept;
    for (const auto& [id, edge] : m_pModel->m_Edges) {
        if (id == edgeId) continue;
        const auto* other = dynamic_cast<const CSEdge2DA*>(edge.get());
        if (!other) continue;
        if (other->HasNode(gone)) {
            // A second edge between the same two nodes would be left with both ends at keptNode.
            if (other->HasNode(keptNode)) return refuse(korvo::Format("edge %d joins its ends too", id));
            atGone.push_back(id);
        } else if (other->HasNode(keptNode)) {
            atKept.push_back(id);
        }
    }
    if (atGone.size() < 2) return refuse(korvo::Format("its free end %d is no junction", gone));
    // The collapsing edge is in neither list, as it disappears. Two triple junctions give 2 + 2 =
    // 4 edges at the kept node, which must fit its slots.
    if (atGone.size() + atKept.size() > static_cast<std::size_t>(Node::kEdgeSlots))
        return refuse(korvo::Format("node %d would end more than %d edges", keptNode, Node::kEdgeSlots));
    // The cells round the free end, and their outlines once it has joined the kept node (moved
    // to `at` when given): none may take the kept node twice or come out crossed over itself.
    if (at) keptAt->SetXYZ(at->x, at->y, keptWas.z);
    std::set<int> touched{A->m_ID};
    if (B) touched.insert(B->m_ID);
    for (int id : atGone)
        for (int c : {Edge2D(id)->m_Cell1, Edge2D(id)->m_Cell2})
            if (Cell(c)) touched.insert(c);
    for (int c : touched) {
        Cell2D* cell = Cell(c);
        cell->SetNodesFromEdges();
        // The two side cells contain both ends, so the free one is left out of their outline;
        // other cells have it replaced by the kept node. With 7 joining 9, a side cell 4, 7, 9, 12
        // is tested as 4, 9, 12, and another cell 7, 20, 21 as 9, 20, 21.
        const bool side = c == A->m_ID || (B && c == B->m_ID);
        // Such a cell would pass through the kept node twice after the replacement.
        if (!side && std::find(cell->m_NodeIDs.begin(), cell->m_NodeIDs.end(), keptNode) != cell->m_NodeIDs.end())
            return refuse(korvo::Format("cell %d has the held node already", c));
        std::vector<Vector2> corners;
        for (int n : cell->m_NodeIDs) {
            if (n == gone && side) continue;
            const Node* node = m_pModel->FindNode(n == gone ? keptNode : n);
            if (!node) return refuse(korvo::Format("cell %d names a node the model lacks", c));
            corners.push_back(node->GetXY());
        }
        if (korvo::PolygonCrossesItself(corners))
            return refuse(korvo::Format("cell %d would be crossed over itself", c));
    }
    // Moved, the kept node's other cells must stay whole too.
    if (at)
        for (const auto& [id, edge] : m_pModel->m_Edges) {
            const auto* other = dynamic_cast<const CSEdge2DA*>(edge.get());
            if (!other || id == edgeId || !other->HasNode(keptNode)) continue;
            for (int c : {other->m_Cell1, other->m_Cell2}) {
                Cell2D* cell = Cell(c);
                // Cells in touched have been tested above with the free end replaced. Those tested
                // here do not border the other edges of the free end, so their node lists are used
                // as they stand.
                if (!cell || touched.count(c)) continue;
                std::vector<Vector2> corners;
                for (int n : cell->m_NodeIDs)
                    if (const Node* node = m_pModel->FindNode(n)) corners.push_back(node->GetXY());
                if (korvo::PolygonCrossesItself(corners))
                    return refuse(korvo::Format("cell %d would be crossed over itself", c));
            }
        }

    // From here on nothing is refused. The other edges leave the free node before it is deleted,
    // and the truss is removed through e before the edge itself goes, after which e must not be
    // used.
    for (int id : atGone) Edge2D(id)->ReplaceNode(gone, keptNode);
    A->RemoveEdge(edgeId);
    if (B) B->RemoveEdge(edgeId);
    e->DeleteAssociatedTruss();
    m_pModel->DeleteEdgeAndBuddyLinks(edgeId);
    m_pModel->DeleteNodeAndBuddyLinks(gone);
    for (int c : touched) Cell(c)->SetNodesFromEdges();
    // Comes last, when the edges in atGone already end at keptNode.
    RefreshNodeEdgeSlots(keptNode, atGone);
    return 1;
}
