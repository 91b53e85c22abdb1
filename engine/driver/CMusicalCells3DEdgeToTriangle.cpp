// The edge-to-triangle exchange: a short edge shared by three cells X, Y, Z gives way to a
// small triangle between the cells D and U at its ends. Its end nodes are replaced by three
// new nodes, one on each face that held the edge, joined by three new edges, one where each
// side cell meets D and U. On the tissue surface or at a periodic boundary only the parts of
// this configuration that exist are built.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

constexpr int M = CMusicalCells3D::kMedium;

bool IsUnsetDirection(const Vector3& v)
{
    const double big = std::numeric_limits<double>::max();
    return v.x == big || v.y == big || v.z == big;
}

}  // namespace

Vector3 CMusicalCells3D::GetFaceDirection(int faceId, int edgeId) const
{
    const double big = std::numeric_limits<double>::max();
    const CSFace3DA* face = Face3D(faceId);
    const CSEdge3DA* edge = Edge3D(edgeId);
    if (!face || !edge) return {big, big, big};
    Vector3 v = face->GetCentreNodePosition() - edge->GetMidPoint3D();
    const double length = v.Length();
    if (!(length > 0.0)) return {big, big, big};
    return v / length;
}

double CMusicalCells3D::GetPlacementRadius(const Vector3& a, const Vector3& b, const Vector3& c) const
{
    auto cosine = [](const Vector3& u, const Vector3& v) { return std::clamp(u.Dot(v), -1.0, 1.0); };
    // The smallest angle has the largest cosine.
    const double theta = std::acos(std::max({cosine(a, b), cosine(a, c), cosine(b, c)}));
    return std::sqrt(m_NewEdgeLength * m_NewEdgeLength / (2.0 * (1.0 - std::cos(theta))));
}

int CMusicalCells3D::GetPeriodicCopyOfNode1() const
{
    const EdgeExchangeData& d = m_EdgeExchange;
    return PeriodicCopyNotAmong(d.EndNode1[0], {d.EndNode1[0], d.EndNode1[1], d.EndNode1[2]});
}

int CMusicalCells3D::GetPeriodicCopyOfNode2() const
{
    const EdgeExchangeData& d = m_EdgeExchange;
    return PeriodicCopyNotAmong(d.EndNode2[0], {d.EndNode2[0], d.EndNode2[1], d.EndNode2[2]});
}

int CMusicalCells3D::PeriodicCopyNotAmong(int nodeId, std::initializer_list<int> taken) const
{
    const Node* node = NodeOf(nodeId);
    if (!node || node->m_PeriodicBuddies.empty() || node->m_PeriodicBuddies.size() > 3) return -1;
    for (int copy : node->m_PeriodicBuddies)
        if (std::find(taken.begin(), taken.end(), copy) == taken.end()) return copy;
    return -1;
}

void CMusicalCells3D::LinkPeriodicTriangleFaces()
{
    const EdgeExchangeData& d = m_EdgeExchange;
    if (IsRealId(d.NewFace[3]) && IsRealId(d.NewFace[4]) && d.NewFace[3] != d.NewFace[4])
        LinkPeriodicFacePair(d.NewFace[3], d.NewFace[4]);
}

void CMusicalCells3D::LinkPeriodicTriangleEdges()
{
    const EdgeExchangeData& d = m_EdgeExchange;
    LinkPeriodicEdges(DistinctRealIds({d.EdgeX[0], d.EdgeX[3], d.EdgeX[4]}));
    LinkPeriodicEdges(DistinctRealIds({d.EdgeY[1], d.EdgeY[3], d.EdgeY[4]}));
    LinkPeriodicEdges(DistinctRealIds({d.EdgeZ[2], d.EdgeZ[3], d.EdgeZ[4]}));
}

void CMusicalCells3D::LinkPeriodicTriangleNodes()
{
    const EdgeExchangeData& d = m_EdgeExchange;
    LinkPeriodicNodes(DistinctRealIds({d.NodeA[0], d.NodeA[1], d.NodeA[3], d.NodeA[4]}));
    LinkPeriodicNodes(DistinctRealIds({d.NodeC[1], d.NodeC[2], d.NodeC[3], d.NodeC[4]}));
    LinkPeriodicNodes(DistinctRealIds({d.NodeB[0], d.NodeB[2], d.NodeB[3], d.NodeB[4]}));
}

int CMusicalCells3D::EdgeToTriangle(int edgeId)
{
    EdgeExchangeData& d = m_EdgeExchange;
    d.Reset();
    m_JoinedAt[0] = m_JoinedAt[1] = m_JoinedAt[2] = -1;
    const LocalRebuildScope local(*this);
    auto refuse = [&](const std::string& why) {
        d.Reset();
        return Refuse(korvo::Format("Edge %d: %s; edge to triangle NOT CHANGING NEIGHBOURS\n", edgeId, why.c_str()));
    };

    // --- Collecting the configuration; the model is not touched until everything is found ---
    CSEdge3DA* edge = Edge3D(edgeId);
    if (!edge) return refuse("not a three-dimensional edge of the model");
    const int N1 = static_cast<int>(edge->m_Node1), N2 = static_cast<int>(edge->m_Node2);
    if (!NodeOf(N1) || !NodeOf(N2) || N1 == N2) return refuse("its end nodes are missing");
    int a = edge->m_FaceSlots[0], b = edge->m_FaceSlots[1], c = edge->m_FaceSlots[2];
    if (!Face3D(a) || !Face3D(b)) return refuse("it does not lie in two faces");
    // Faces a and b must enclose a real cell: when slots 1 and 2 meet outside the tissue or
    // across the periodic boundary, slot 3 takes the place of slot 1.
    const int sharedAB = Face3D(a)->GetCommonCell(b);
    const bool swapSlots = sharedAB == M || sharedAB == kPeriodicSide;
    if (swapSlots) std::swap(a, c);
    if (!Face3D(a)) return refuse("it does not lie in three faces");

    const int X = Face3D(a)->GetCommonCell(b);
    if (!Cell(X)) return refuse(korvo::Format("faces %d and %d share no Cell3D", a, b));
    const bool hasY = IsRealId(Face3D(a)->m_Cell2);
    const bool hasZ = IsRealId(Face3D(b)->m_Cell2);
    if ((hasY || hasZ) && !Face3D(c)) return refuse("its third face is missing");

    d.Edge[0] = edgeId;
    d.FaceA[0] = a;
    d.FaceB[0] = b;
    d.EndNode1[0] = N1;
    d.EndNode2[0] = N2;
    d.Cells[0] = X;
    if (hasY) {
        d.Edge[1] = edgeId;
        d.FaceA[1] = a;
        d.FaceC[1] = c;
        d.EndNode1[1] = N1;
        d.EndNode2[1] = N2;
        d.Cells[1] = Face3D(a)->GetCommonCell(c);
    } else {
        d.Edge[1] = d.FaceC[1] = d.EndNode1[1] = d.EndNode2[1] = d.FaceA[1] = d.Cells[1] = M;
    }
    if (hasZ) {
        d.Edge[2] = edgeId;
        d.FaceB[2] = b;
        d.FaceC[2] = c;
        d.EndNode1[2] = N1;
        d.EndNode2[2] = N2;
        d.Cells[2] = Face3D(b)->GetCommonCell(c);
    } else {
        d.Edge[2] = d.FaceC[2] = d.EndNode1[2] = d.EndNode2[2] = d.FaceB[2] = d.Cells[2] = M;
    }
    for (int s : {1, 2})
        if (IsRealId(d.Cells[s]) && !Cell(d.Cells[s])) return refuse(korvo::Format("cell %d is not a Cell3D", d.Cells[s]));
    const int Y = d.Cells[1], Z = d.Cells[2];

    // Each face around E gives up E: a triangle there would be left with two edges.
    for (int f : {a, b, c})
        if (const CSFace3DA* face = Face3D(f); face && face->m_Edges.size() < 4)
            return refuse(korvo::Format("face %d would be left with fewer than three edges", f));

    // Edges of the faces next to E at each end.
    bool missing = false;
    auto edgeAt = [&](int face, int node) {
        if (!IsRealId(face)) return M;
        const int found = GetFaceEdgeAtNode(face, edgeId, node);
        if (found < 0) missing = true;
        return found;
    };
    d.FaceAEdge1[0] = edgeAt(a, N1);
    d.FaceBEdge1[0] = edgeAt(b, N1);
    d.FaceAEdge2[0] = edgeAt(a, N2);
    d.FaceBEdge2[0] = edgeAt(b, N2);
    d.FaceAEdge1[1] = edgeAt(d.FaceA[1], N1);
    d.FaceCEdge1[1] = edgeAt(d.FaceC[1], N1);
    d.FaceAEdge2[1] = edgeAt(d.FaceA[1], N2);
    d.FaceCEdge2[1] = edgeAt(d.FaceC[1], N2);
    d.FaceBEdge1[2] = edgeAt(d.FaceB[2], N1);
    d.FaceCEdge1[2] = edgeAt(d.FaceC[2], N1);
    d.FaceBEdge2[2] = edgeAt(d.FaceB[2], N2);
    d.FaceCEdge2[2] = edgeAt(d.FaceC[2], N2);
    if (missing) return refuse("a face around it has no edge next to it at an end node");

    // Cap faces between each real side cell and the end cells.
    d.CapX1[0] = CommonFace(d.FaceBEdge1[0], d.FaceAEdge1[0]);
    d.CapX2[0] = CommonFace(d.FaceBEdge2[0], d.FaceAEdge2[0]);
    d.CapY1[1] = IsRealId(Y) ? CommonFace(d.FaceAEdge1[1], d.FaceCEdge1[1]) : M;
    d.CapY2[1] = IsRealId(Y) ? CommonFace(d.FaceAEdge2[1], d.FaceCEdge2[1]) : M;
    d.CapZ1[2] = IsRealId(Z) ? CommonFace(d.FaceCEdge1[2], d.FaceBEdge1[2]) : M;
    d.CapZ2[2] = IsRealId(Z) ? CommonFace(d.FaceCEdge2[2], d.FaceBEdge2[2]) : M;
    if (!Face3D(d.CapX1[0]) || !Face3D(d.CapX2[0]) || (IsRealId(Y) && (!Face3D(d.CapY1[1]) || !Face3D(d.CapY2[1]))) ||
        (IsRealId(Z) && (!Face3D(d.CapZ1[2]) || !Face3D(d.CapZ2[2]))))
        return refuse("a side cell has no cap face at an end node");

    // The end cells D (at N1) and U (at N2), and the node that stands for N1 (N2) on their side.
    auto interior = [&](int f) {
        const CSFace3DA* face = Face3D(f);
        return face && IsRealId(face->m_Cell1) && IsRealId(face->m_Cell2);
    };
    auto endCell = [&](int capX, int capY, int capZ, const ExchangeIds& nodes, int copy, int& cell, int& node) {
        if (interior(capX)) {
            cell = Face3D(capX)->GetOtherCell(X);
            node = nodes[0];
        } else if (interior(capY)) {
            cell = Face3D(capY)->GetOtherCell(Y);
            node = nodes[1];
        } else if (interior(capZ)) {
            cell = Face3D(capZ)->GetOtherCell(Z);
            node = nodes[2];
        } else if (copy >= 0 && NodeOf(copy)) {
            node = copy;
            const Node& n = *NodeOf(copy);
            const int f1 = CommonFace(n.m_EdgeSlots[0], n.m_EdgeSlots[1]);
            const int f2 = CommonFace(n.m_EdgeSlots[1], n.m_EdgeSlots[2]);
            cell = Face3D(f1) && Face3D(f2) ? Face3D(f1)->GetCommonCell(f2) : M;
            if (!IsRealId(cell)) node = cell = M;
        } else {
            cell = node = M;
        }
    };
    endCell(d.CapX1[0], d.CapY1[1], d.CapZ1[2], d.EndNode1, GetPeriodicCopyOfNode1(), d.Cells[3], d.EndNode1[3]);
    endCell(d.CapX2[0], d.CapY2[1], d.CapZ2[2], d.EndNode2, GetPeriodicCopyOfNode2(), d.Cells[4], d.EndNode2[4]);
    const int D = d.Cells[3], U = d.Cells[4];
    for (int cell : {D, U})
        if (IsRealId(cell) && !Cell(cell)) return refuse(korvo::Format("cell %d is not a Cell3D", cell));
    // A cell met twice around the edge (the foam folded onto itself, or one cell wrapped round
    // the edge) would be given the triangle as a face with itself, or one face twice.
    if (const int twice = RepeatedCell({X, Y, Z, D, U}); twice >= 0)
        return refuse(korvo::Format("cell %d is met twice around it", twice));

    // The end slots' views of the caps and of the face edges at their node.
    auto periodicOf = [&](int f) {
        const CSFace3DA* face = Face3D(f);
        return face && face->m_Periodic >= 0 ? face->m_Periodic : f;
    };
    auto endSlot = [&](int s, int node, int plainNode, int aEdge, int bEdge, int capX, int capY, int capZ, ExchangeIds& capsX,
                       ExchangeIds& capsY, ExchangeIds& capsZ, ExchangeIds& aEdges, ExchangeIds& cEdges, ExchangeIds& bEdges) {
        capsX[s] = periodicOf(capX);
        capsY[s] = IsRealId(Y) ? periodicOf(capY) : M;
        capsZ[s] = IsRealId(Z) ? periodicOf(capZ) : M;
        if (!IsRealId(Y) || !IsRealId(Z)) {
            const Node* n = NodeOf(plainNode);
            const int fourth = n ? n->GetEdgeNotAmong(edgeId, aEdge, bEdge) : -1;
            if (!IsRealId(Y)) capsY[s] = CommonFace(aEdge, fourth);
            if (!IsRealId(Z)) capsZ[s] = CommonFace(bEdge, fourth);
        }
        if (!Face3D(capsX[s]) || !Face3D(capsY[s]) || !Face3D(capsZ[s])) return false;
        aEdges[s] = Face3D(capsY[s])->GetCommonEdgeAtNode(capsX[s], node);
        cEdges[s] = Face3D(capsZ[s])->GetCommonEdgeAtNode(capsY[s], node);
        bEdges[s] = Face3D(capsX[s])->GetCommonEdgeAtNode(capsZ[s], node);
        return aEdges[s] >= 0 && cEdges[s] >= 0 && bEdges[s] >= 0;
    };
    if (IsRealId(D)) {
        if (!endSlot(3, d.EndNode1[3], N1, d.FaceAEdge1[0], d.FaceBEdge1[0], d.CapX1[0], d.CapY1[1], d.CapZ1[2], d.CapX1, d.CapY1,
                     d.CapZ1, d.FaceAEdge1, d.FaceCEdge1, d.FaceBEdge1))
            return refuse(korvo::Format("the faces of cell %d at node %d are incomplete", D, d.EndNode1[3]));
    } else {
        d.CapX1[3] = d.CapY1[3] = d.CapZ1[3] = d.FaceAEdge1[3] = d.FaceCEdge1[3] = d.FaceBEdge1[3] = M;
    }
    if (IsRealId(U)) {
        if (!endSlot(4, d.EndNode2[4], N2, d.FaceAEdge2[0], d.FaceBEdge2[0], d.CapX2[0], d.CapY2[1], d.CapZ2[2], d.CapX2, d.CapY2,
                     d.CapZ2, d.FaceAEdge2, d.FaceCEdge2, d.FaceBEdge2))
            return refuse(korvo::Format("the faces of cell %d at node %d are incomplete", U, d.EndNode2[4]));
    } else {
        d.CapX2[4] = d.CapY2[4] = d.CapZ2[4] = d.FaceAEdge2[4] = d.FaceCEdge2[4] = d.FaceBEdge2[4] = M;
    }

    // Each face and each face edge of the configuration plays one part: the exchange takes E
    // from a, b and c, gives the new edges to the caps and moves the face edges to the new nodes.
    if (const int twice = SharedAcrossRoles({{d.FaceA[0], d.FaceA[1]}, {d.FaceB[0], d.FaceB[2]}, {d.FaceC[1], d.FaceC[2]},
                                             {d.CapX1[0], d.CapX1[3]}, {d.CapY1[1], d.CapY1[3]}, {d.CapZ1[2], d.CapZ1[3]},
                                             {d.CapX2[0], d.CapX2[4]}, {d.CapY2[1], d.CapY2[4]}, {d.CapZ2[2], d.CapZ2[4]}});
        twice >= 0)
        return refuse(korvo::Format("face %d meets it in two places", twice));
    if (const int twice = SharedAcrossRoles({{d.FaceAEdge1[0], d.FaceAEdge1[1], d.FaceAEdge1[3]},
                                             {d.FaceBEdge1[0], d.FaceBEdge1[2], d.FaceBEdge1[3]},
                                             {d.FaceCEdge1[1], d.FaceCEdge1[2], d.FaceCEdge1[3]},
                                             {d.FaceAEdge2[0], d.FaceAEdge2[1], d.FaceAEdge2[4]},
                                             {d.FaceBEdge2[0], d.FaceBEdge2[2], d.FaceBEdge2[4]},
                                             {d.FaceCEdge2[1], d.FaceCEdge2[2], d.FaceCEdge2[4]}, {edgeId}});
        twice >= 0)
        return refuse(korvo::Format("edge %d meets it in two places", twice));

    // The edges at the two ends that lie in neither face a nor b go to the one new node that
    // has no face of its own. Two of them that end at one node close a loop of three edges with
    // E that bounds no face: bends of three cells' surfaces round a tiny hole among them, as
    // some generated foams have. Moved to the new node, they would be two edges between one
    // pair of nodes, and the surfaces round them folded through each other. There the new node
    // is that node itself and the two edges go. (Only on the surface, where a face c is missing
    // and both end cells are real; elsewhere the exchange is refused.)
    int joinNode = -1;
    int joinEdges[2] = {-1, -1};
    {
        auto others = [&](int node, int aEdge, int bEdge) {
            std::vector<int> out;
            for (int slot : NodeOf(node)->m_EdgeSlots)
                if (IsRealId(slot) && slot != edgeId && slot != aEdge && slot != bEdge) out.push_back(slot);
            return out;
        };
        auto keepsThree = [&](int e) {
            for (int f : Edge3D(e)->m_FaceSlots)
                if (const CSFace3DA* face = Face3D(f); face && face->m_Edges.size() < 4) return false;
            return true;
        };
        for (int x : others(N1, d.FaceAEdge1[0], d.FaceBEdge1[0]))
            for (int y : others(N2, d.FaceAEdge2[0], d.FaceBEdge2[0])) {
                const CSEdge3DA* ex = Edge3D(x);
                const CSEdge3DA* ey = Edge3D(y);
                if (!ex || !ey || ex->GetOtherNode(N1) != ey->GetOtherNode(N2)) continue;
                const int far = ex->GetOtherNode(N1);
                const bool joinable = !hasY && !hasZ && IsRealId(D) && IsRealId(U) && d.EndNode1[3] == N1 &&
                                      d.EndNode2[4] == N2 && x == d.FaceCEdge1[3] && y == d.FaceCEdge2[4] &&
                                      joinNode < 0 && NodeOf(far) && keepsThree(x) && keepsThree(y);
                if (!joinable)
                    return refuse(korvo::Format("its end nodes both join node %d, by edges %d and %d that bound no "
                                                "face with it: the exchange would leave two edges between one pair of "
                                                "nodes",
                                                far, x, y));
                joinNode = far;
                joinEdges[0] = x, joinEdges[1] = y;
            }
    }

    // Directions to the three faces and the radius that puts the closest new nodes L apart.
    const Vector3 dirA = GetFaceDirection(a, edgeId);
    const Vector3 dirB = GetFaceDirection(b, edgeId);
    Vector3 dirC;
    if (hasY) dirC = GetFaceDirection(d.FaceC[1], edgeId);
    else if (hasZ) dirC = GetFaceDirection(d.FaceC[2], edgeId);
    else {
        dirC = -(dirA + dirB);
        // Opposite a and b leave no mean: take the direction across both, normal to the edge.
        if (dirC.Normalize() == 0.0) dirC = (NodeOf(N2)->GetXYZ() - NodeOf(N1)->GetXYZ()).UnitCross(dirA);
    }
    if (IsUnsetDirection(dirA) || IsUnsetDirection(dirB) || IsUnsetDirection(dirC) || dirC.Length() == 0.0)
        return refuse("a face centre lies on the edge");
    // A surface edge between two faces of one cell has no third face: its third new node stays
    // at the edge, on the surface, and the other two go out along their faces just far enough
    // to lie L apart. Sent along the reversed mean of the two, it left the surface and the
    // faces moved to it folded through the faces beside.
    const bool noFaceC = !hasY && !hasZ;
    const double spread = noFaceC ? std::sqrt(m_NewEdgeLength * m_NewEdgeLength /
                                              (2.0 * (1.0 - std::clamp(dirA.Dot(dirB), -1.0, 1.0))))
                                  : GetPlacementRadius(dirA, dirB, dirC);
    if (!std::isfinite(spread)) return refuse("two faces around it point the same way");
    // Two faces that leave the edge almost side by side (a thin fin on the surface, a face
    // folded against its neighbour) would send the new nodes as far out as it takes to keep
    // them L apart: some twenty lengths at three degrees, and more as the angle closes, far
    // through the cells around. Only there, where the radius runs away (faces less than about
    // 29 degrees apart), is it held at two lengths from the edge, and the closest pair is then
    // nearer than L; faces further apart keep the radius that puts the closest pair L apart
    // (capping every radius at L made the closest pair 9.30 instead of 11 at 50 degrees).
    constexpr double kLongestRadiusInLengths = 2.0;
    double r = std::min(spread, kLongestRadiusInLengths * m_NewEdgeLength);
    // Each new node goes along the line from the edge's midpoint to a face's centre, and that
    // line lies in the face only as far as the centre: past it the node leaves its face and the
    // face edges moved to it pass through the faces beside (a surface edge of cells some 0.15
    // mean edges deep given new edges of 0.3 mean edges folded its faces through each other in
    // the first step). The new nodes stay short of the nearest face centre.
    constexpr double kRadiusOfNearestCentre = 0.9;
    const Vector3 middle = edge->GetMidPoint3D();
    for (int f : {a, b, hasY ? d.FaceC[1] : hasZ ? d.FaceC[2] : -1})
        if (const CSFace3DA* face = f >= 0 ? Face3D(f) : nullptr)
            r = std::min(r, kRadiusOfNearestCentre * (face->GetCentreNodePosition() - middle).Length());
    for (int s = 0; s < 5; ++s) {
        d.DirA[s] = dirA;
        d.DirB[s] = dirB;
        d.DirC[s] = dirC;
        d.Radius[s] = r;
    }

    // Positions of the new nodes per slot, from each slot's base point.
    const Vector3 mid = edge->GetMidPoint3D();
    const Vector3 p1 = NodeOf(N1)->GetXYZ(), p2 = NodeOf(N2)->GetXYZ();
    // On a surface edge between two faces of one cell the third node stays at the edge, and
    // where the two faces leave it in nearly opposite directions the three new nodes fall in
    // line: a triangle with no area (a corner of 164 degrees in the grid foam's tenth step),
    // whose faces around were folded through it and through each other in the next steps (by
    // 0.02 to 0.04 mean edges). The triangle lies on the surface between the one real end cell
    // and the Medium, and that end cell's surface faces take its two other edges: there the
    // third node goes half the radius off the line of the other two, across it towards that end
    // cell, still along the surface, and short of the centres of the faces that take it. Faces
    // that leave the edge at a clear angle keep it at the edge.
    constexpr double kFlatCornerCosine = -0.866;   // a corner wider than 150 degrees
    Vector3 offLine{0.0, 0.0, 0.0};
    if (noFaceC && IsRealId(D) != IsRealId(U) && dirA.Dot(dirB) < kFlatCornerCosine) {
        Vector3 line = dirA - dirB;
        Vector3 toEnd = IsRealId(D) ? p1 - p2 : p2 - p1;
        if (line.Normalize() > 0.0 && toEnd.Normalize() > 0.0) {
            Vector3 across = toEnd - line * toEnd.Dot(line);
            // An edge that runs along the line of the other two gives no side to go to.
            if (across.Normalize() > 0.2) {
                double t = 0.5 * r;
                const int endSlot = IsRealId(D) ? 3 : 4;
                const Vector3 endBase = IsRealId(D) ? NodeOf(d.EndNode1[3])->GetXYZ() + (mid - p1)
                                                    : NodeOf(d.EndNode2[4])->GetXYZ() + (mid - p2);
                const int caps[2] = {IsRealId(D) ? d.CapY1[endSlot] : d.CapY2[endSlot],
                                     IsRealId(D) ? d.CapZ1[endSlot] : d.CapZ2[endSlot]};
                for (int f : caps)
                    if (const CSFace3DA* face = Face3D(f))
                        t = std::min(t, kRadiusOfNearestCentre * (face->GetCentreNodePosition() - endBase).Length());
                offLine = across * t;
            }
        }
    }
    for (int s = 0; s < 5; ++s) {
        Vector3 base = mid;
        if (s == 3) base = IsRealId(D) ? NodeOf(d.EndNode1[3])->GetXYZ() + (mid - p1) : mid;
        if (s == 4) base = IsRealId(U) ? NodeOf(d.EndNode2[4])->GetXYZ() + (mid - p2) : mid;
        d.PosA[s] = base + dirA * r;
        d.PosB[s] = base + dirB * r;
        d.PosC[s] = noFaceC ? base + offLine : base + dirC * r;
    }

    // --- Creating the new objects (next free ids at the moment each is taken) ---
    if (swapSlots) std::swap(edge->m_FaceSlots[0], edge->m_FaceSlots[2]);
    const bool realD = IsRealId(D), realU = IsRealId(U);
    d.NewFace[3] = d.NewFace[4] = M;
    if (realD || realU) {
        const int t = m_Model->GetNextFaceID();
        if (realD && realU) {
            const bool sameView = d.EndNode1[3] == N1 && d.EndNode2[4] == N2;
            d.NewFace[3] = t;
            d.NewFace[4] = sameView ? t : t + 1;
        } else if (realD) {
            d.NewFace[3] = t;
        } else {
            d.NewFace[4] = t;
        }
    }
    auto takeTriangleIds = [&](int s, int e, int n) {
        d.EdgeX[s] = e;
        d.EdgeY[s] = e + 1;
        d.EdgeZ[s] = e + 2;
        d.NodeA[s] = n;
        d.NodeC[s] = n + 1;
        d.NodeB[s] = n + 2;
    };
    auto addTriangleEdges = [&](int s) {
        AddExchangeEdge(d.EdgeX[s], d.NodeB[s], d.NodeA[s]);
        AddExchangeEdge(d.EdgeY[s], d.NodeA[s], d.NodeC[s]);
        AddExchangeEdge(d.EdgeZ[s], d.NodeC[s], d.NodeB[s]);
    };
    auto addTriangleNodes = [&](int s) {
        AddNode(d.NodeA[s], d.PosA[s].x, d.PosA[s].y, d.PosA[s].z);
        AddNode(d.NodeC[s], d.PosC[s].x, d.PosC[s].y, d.PosC[s].z);
        AddNode(d.NodeB[s], d.PosB[s].x, d.PosB[s].y, d.PosB[s].z);
    };
    auto noTriangle = [&](int s) { d.EdgeX[s] = d.EdgeY[s] = d.EdgeZ[s] = d.NodeA[s] = d.NodeC[s] = d.NodeB[s] = M; };
    auto copySlot = [&](int to, int from) {
        d.EdgeX[to] = d.EdgeX[from];
        d.EdgeY[to] = d.EdgeY[from];
        d.EdgeZ[to] = d.EdgeZ[from];
        d.NodeA[to] = d.NodeA[from];
        d.NodeC[to] = d.NodeC[from];
        d.NodeB[to] = d.NodeB[from];
        d.PosA[to] = d.PosA[from];
        d.PosC[to] = d.PosC[from];
        d.PosB[to] = d.PosB[from];
    };
    const int e0 = m_Model->GetNextEdgeID(), n0 = m_Model->GetNextNodeID();
    if (realD && realU && d.NewFace[3] == d.NewFace[4]) {
        takeTriangleIds(3, e0, n0);
        copySlot(4, 3);
        addTriangleEdges(3);
        addTriangleNodes(3);
    } else if (realD && realU) {
        takeTriangleIds(3, e0, n0);
        takeTriangleIds(4, e0 + 3, n0 + 3);
        addTriangleEdges(3);
        addTriangleEdges(4);
        addTriangleNodes(3);
        addTriangleNodes(4);
    } else if (realD) {
        takeTriangleIds(3, e0, n0);
        noTriangle(4);
        addTriangleEdges(3);
        addTriangleNodes(3);
    } else if (realU) {
        takeTriangleIds(4, e0, n0);
        noTriangle(3);
        addTriangleEdges(4);
        addTriangleNodes(4);
    } else {
        noTriangle(3);
        noTriangle(4);
    }

    auto addNodeAt = [&](int id, const Vector3& p) { AddNode(id, p.x, p.y, p.z); };
    auto sameReal = [](int u, int v) { return IsRealId(u) && u == v; };
    // Side slot X: the new edge where X meets D and U.
    if (sameReal(d.CapX1[0], d.CapX1[3])) {
        d.EdgeX[0] = d.EdgeX[3], d.NodeA[0] = d.NodeA[3], d.NodeB[0] = d.NodeB[3];
        d.PosA[0] = d.PosA[3], d.PosB[0] = d.PosB[3];
    } else if (sameReal(d.CapX2[0], d.CapX2[4])) {
        d.EdgeX[0] = d.EdgeX[4], d.NodeA[0] = d.NodeA[4], d.NodeB[0] = d.NodeB[4];
        d.PosA[0] = d.PosA[4], d.PosB[0] = d.PosB[4];
    } else {
        d.EdgeX[0] = m_Model->GetNextEdgeID();
        d.NodeA[0] = m_Model->GetNextNodeID();
        d.NodeB[0] = d.NodeA[0] + 1;
        AddExchangeEdge(d.EdgeX[0], d.NodeB[0], d.NodeA[0]);
        addNodeAt(d.NodeA[0], d.PosA[0]);
        addNodeAt(d.NodeB[0], d.PosB[0]);
    }
    // Side slot Y.
    if (!IsRealId(Y)) {
        d.EdgeY[1] = d.NodeA[1] = d.NodeC[1] = M;
    } else if (sameReal(d.CapY1[1], d.CapY1[3])) {
        d.EdgeY[1] = d.EdgeY[3], d.NodeA[1] = d.NodeA[3], d.NodeC[1] = d.NodeC[3];
        d.PosA[1] = d.PosA[3], d.PosC[1] = d.PosC[3];
    } else if (sameReal(d.CapY2[1], d.CapY2[4])) {
        d.EdgeY[1] = d.EdgeY[4], d.NodeA[1] = d.NodeA[4], d.NodeC[1] = d.NodeC[4];
        d.PosA[1] = d.PosA[4], d.PosC[1] = d.PosC[4];
    } else {
        d.EdgeY[1] = m_Model->GetNextEdgeID();
        const bool shareA = d.FaceA[0] == d.FaceA[1];
        if (shareA) {
            d.NodeA[1] = d.NodeA[0];
            d.PosA[1] = d.PosA[0];
            d.NodeC[1] = m_Model->GetNextNodeID();
        } else {
            d.NodeA[1] = m_Model->GetNextNodeID();
            d.NodeC[1] = d.NodeA[1] + 1;
        }
        AddExchangeEdge(d.EdgeY[1], d.NodeA[1], d.NodeC[1]);
        if (!shareA) addNodeAt(d.NodeA[1], d.PosA[1]);
        addNodeAt(d.NodeC[1], d.PosC[1]);
    }
    // Side slot Z.
    if (!IsRealId(Z)) {
        d.EdgeZ[2] = d.NodeC[2] = d.NodeB[2] = M;
    } else if (sameReal(d.CapZ1[2], d.CapZ1[3])) {
        d.EdgeZ[2] = d.EdgeZ[3], d.NodeC[2] = d.NodeC[3], d.NodeB[2] = d.NodeB[3];
        d.PosC[2] = d.PosC[3], d.PosB[2] = d.PosB[3];
    } else if (sameReal(d.CapZ2[2], d.CapZ2[4])) {
        d.EdgeZ[2] = d.EdgeZ[4], d.NodeC[2] = d.NodeC[4], d.NodeB[2] = d.NodeB[4];
        d.PosC[2] = d.PosC[4], d.PosB[2] = d.PosB[4];
    } else {
        d.EdgeZ[2] = m_Model->GetNextEdgeID();
        const bool shareC = d.FaceC[1] == d.FaceC[2];
        const bool shareB = d.FaceB[0] == d.FaceB[2];
        bool newC = true, newB = true;
        if (shareC) {
            d.NodeC[2] = d.NodeC[1];
            d.PosC[2] = d.PosC[1];
            newC = false;
        }
        if (shareB) {
            d.NodeB[2] = d.NodeB[0];
            d.PosB[2] = d.PosB[0];
            newB = false;
        }
        if (newB && newC) {
            d.NodeB[2] = m_Model->GetNextNodeID();
            d.NodeC[2] = d.NodeB[2] + 1;
        } else if (newB) {
            d.NodeB[2] = m_Model->GetNextNodeID();
        } else if (newC) {
            d.NodeC[2] = m_Model->GetNextNodeID();
        }
        AddExchangeEdge(d.EdgeZ[2], d.NodeC[2], d.NodeB[2]);
        if (newB) addNodeAt(d.NodeB[2], d.PosB[2]);
        if (newC) addNodeAt(d.NodeC[2], d.PosC[2]);
    }

    // The triangle on D's side and, when it is another face, its periodic copy on U's side.
    if (IsRealId(d.NewFace[3])) AddTriangleFace(d.NewFace[3], d.EdgeX[3], d.EdgeY[3], d.EdgeZ[3]);
    if (IsRealId(d.NewFace[4]) && d.NewFace[4] != d.NewFace[3])
        AddTriangleFace(d.NewFace[4], d.EdgeX[4], d.EdgeY[4], d.EdgeZ[4]);
    // Orientation: 0 when the normal points towards the cell of lower id, 1 towards the higher.
    // A first guess from the side of the triangle the old edge ran to; it is checked against
    // the cell's own faces once the triangle is joined to them (below).
    const int orientedFace = realD ? d.NewFace[3] : d.NewFace[4];
    const int ownCell = realD ? D : U;
    if (CSFace3DA* t = Face3D(orientedFace)) {
        const int own = realD ? D : U, other = realD ? U : D;
        const Vector3 w = mid - (realD ? p1 : p2);
        const bool towardsOwn = t->GetNormal().Dot(w) < 0.0;
        const int flag = towardsOwn == (own < other) ? 0 : 1;
        for (int f : {d.NewFace[3], d.NewFace[4]})
            if (CSFace3DA* face = Face3D(f)) face->m_Orientation = flag;
    }
    if (Cell3D* cell = realD ? Cell(D) : nullptr) AddFaceToCell(*cell, d.NewFace[3]);
    if (Cell3D* cell = realU ? Cell(U) : nullptr) AddFaceToCell(*cell, d.NewFace[4]);

    // --- Reconnecting the old structure ---
    auto insert = [&](int face, int first, int added, int second) {
        if (CSFace3DA* f = Face3D(face)) InsertEdgeBetweenNeighbours(*f, first, added, second);
    };
    auto insertCap = [&](int side, int end, const ExchangeIds& caps, const ExchangeIds& newEdges, const ExchangeIds& firstEdges,
                         const ExchangeIds& secondEdges) {
        insert(caps[side], firstEdges[side], newEdges[side], secondEdges[side]);
        if (caps[end] != caps[side]) insert(caps[end], firstEdges[end], newEdges[end], secondEdges[end]);
    };
    insertCap(1, 3, d.CapY1, d.EdgeY, d.FaceAEdge1, d.FaceCEdge1);
    insertCap(2, 3, d.CapZ1, d.EdgeZ, d.FaceCEdge1, d.FaceBEdge1);
    insertCap(0, 3, d.CapX1, d.EdgeX, d.FaceAEdge1, d.FaceBEdge1);
    insertCap(1, 4, d.CapY2, d.EdgeY, d.FaceAEdge2, d.FaceCEdge2);
    insertCap(2, 4, d.CapZ2, d.EdgeZ, d.FaceCEdge2, d.FaceBEdge2);
    insertCap(0, 4, d.CapX2, d.EdgeX, d.FaceAEdge2, d.FaceBEdge2);

    for (int s = 0; s < 3; ++s)
        for (int f : {d.FaceA[s], d.FaceC[s], d.FaceB[s]})
            if (CSFace3DA* face = Face3D(f)) {
                face->RemoveEdge(d.Edge[s]);
                TouchFace(f);
            }

    std::set<int> moved;
    auto move = [&](int edgeToMove, int from, int to) {
        CSEdge3DA* e = Edge3D(edgeToMove);
        if (!e || !IsRealId(to) || !moved.insert(edgeToMove).second) return;
        MoveEdgeEnd(*e, from, to);
    };
    for (int s = 0; s < 5; ++s) {
        move(d.FaceAEdge1[s], d.EndNode1[s], d.NodeA[s]);
        move(d.FaceAEdge2[s], d.EndNode2[s], d.NodeA[s]);
        move(d.FaceCEdge1[s], d.EndNode1[s], d.NodeC[s]);
        move(d.FaceCEdge2[s], d.EndNode2[s], d.NodeC[s]);
        move(d.FaceBEdge1[s], d.EndNode1[s], d.NodeB[s]);
        move(d.FaceBEdge2[s], d.EndNode2[s], d.NodeB[s]);
    }

    DeleteEdgeAndNodes(edgeId);
    for (int s = 1; s < 3; ++s)
        if (IsRealId(d.Edge[s]) && d.Edge[s] != edgeId) DeleteEdgeAndNodes(d.Edge[s]);
    auto isSideNode = [](const ExchangeIds& nodes, int id) { return id == nodes[0] || id == nodes[1] || id == nodes[2]; };
    if (IsRealId(d.EndNode1[3]) && !isSideNode(d.EndNode1, d.EndNode1[3])) DeleteNode(d.EndNode1[3]);
    if (IsRealId(d.EndNode2[4]) && !isSideNode(d.EndNode2, d.EndNode2[4])) DeleteNode(d.EndNode2[4]);

    if (joinNode >= 0) {
        // The new node without a face of its own becomes the node where the loop's two other
        // edges met; they are taken out of their faces and go.
        const int c = d.NodeC[3];
        for (int e : joinEdges) {
            if (const CSEdge3DA* gone = Edge3D(e))
                for (int f : gone->m_FaceSlots)
                    if (CSFace3DA* face = Face3D(f)) {
                        face->RemoveEdge(e);
                        TouchFace(f);
                    }
            DeleteEdge(e);
        }
        for (int e : DistinctRealIds({d.EdgeY[3], d.EdgeZ[3], d.EdgeY[4], d.EdgeZ[4]}))
            if (CSEdge3DA* moved = Edge3D(e)) MoveEdgeEnd(*moved, c, joinNode);
        DeleteNode(c);
        const Vector3 at = NodeOf(joinNode)->GetXYZ();
        for (int s = 0; s < 5; ++s)
            if (d.NodeC[s] == c) d.NodeC[s] = joinNode, d.PosC[s] = at;
        m_JoinedAt[0] = joinNode, m_JoinedAt[1] = joinEdges[0], m_JoinedAt[2] = joinEdges[1];
    }

    // --- Rebuilding the adjacency of the new objects ---
    const bool periodic = IsRealId(X) && IsRealId(Y) && IsRealId(Z) && realD && realU;
    for (int n : DistinctRealIds({d.NodeA[0], d.NodeA[1], d.NodeA[3], d.NodeA[4]})) UpdateNodeEdges(n, periodic);
    for (int n : DistinctRealIds({d.NodeC[1], d.NodeC[2], d.NodeC[3], d.NodeC[4]})) UpdateNodeEdges(n, periodic);
    for (int n : DistinctRealIds({d.NodeB[0], d.NodeB[2], d.NodeB[3], d.NodeB[4]})) UpdateNodeEdges(n, periodic);
    for (int e : DistinctRealIds({d.EdgeX[0], d.EdgeX[3], d.EdgeX[4]})) UpdateEdgeFaces(e, periodic);
    for (int e : DistinctRealIds({d.EdgeY[1], d.EdgeY[3], d.EdgeY[4]})) UpdateEdgeFaces(e, periodic);
    for (int e : DistinctRealIds({d.EdgeZ[2], d.EdgeZ[3], d.EdgeZ[4]})) UpdateEdgeFaces(e, periodic);
    for (int f : DistinctRealIds({d.NewFace[3], d.NewFace[4]})) UpdateFaceCells(f, periodic);
    if (periodic) {
        LinkPeriodicTriangleFaces();
        LinkPeriodicTriangleEdges();
        LinkPeriodicTriangleNodes();
    }
    OrientAlongCellFaces(orientedFace, ownCell, {d.NewFace[3], d.NewFace[4]});

    return 7;
}

// The side of the triangle the old edge ran to tells which way its normal points only when the
// edge crosses the triangle; beside a thin fin on the surface the new nodes lie nearly in line
// with the edge and the guess can come out inverted, which turns the cell's pressure and the
// winding of its sub-tetrahedra at that face. The cell's faces that share an edge with the
// triangle tell it without geometry: the faces of one closed cell, all with their normals
// outward, run each shared edge in opposite directions. Each such face with a set flag gives
// its vote, and the majority is taken; without votes, or at a tie, the guess stays.
void CMusicalCells3D::OrientAlongCellFaces(int faceId, int cellId, std::initializer_list<int> sameFlag)
{
    const CSFace3DA* t = Face3D(faceId);
    if (!t || !IsRealId(cellId)) return;
    // Whether the face's ring runs the edge from its first node to its second.
    auto runsForward = [&](const CSFace3DA& face, const CSEdge3DA& edge, bool& forward) {
        const CSEdge3DA* previous = Edge3D(face.GetPreviousEdge(edge.m_ID));
        if (!previous || previous->m_ID == edge.m_ID) return false;
        const bool atFirst = previous->HasNode(static_cast<int>(edge.m_Node1));
        const bool atSecond = previous->HasNode(static_cast<int>(edge.m_Node2));
        if (atFirst == atSecond) return false;
        forward = atFirst;
        return true;
    };
    auto outwardFor = [cellId](const CSFace3DA& face, int flag) {
        const bool lowest = cellId <= face.m_Cell1 && cellId <= face.m_Cell2;
        return flag == 0 ? !lowest : lowest;
    };
    int outward = 0, inward = 0;
    for (int e : t->m_Edges) {
        const CSEdge3DA* edge = Edge3D(e);
        bool tForward = false;
        if (!edge || !runsForward(*t, *edge, tForward)) continue;
        for (int slot : edge->m_FaceSlots) {
            const CSFace3DA* face = slot == faceId ? nullptr : Face3D(slot);
            if (!face || (face->m_Cell1 != cellId && face->m_Cell2 != cellId)) continue;
            if (face->m_Orientation != 0 && face->m_Orientation != 1) continue;
            bool forward = false;
            if (!runsForward(*face, *edge, forward)) continue;
            // Opposite runs: both normals outward or both inward; the same run: one of each.
            const bool triangleOutward = outwardFor(*face, face->m_Orientation) == (forward != tForward);
            ++(triangleOutward ? outward : inward);
        }
    }
    if (outward == inward) return;
    const bool lowest = cellId <= t->m_Cell1 && cellId <= t->m_Cell2;
    const int flag = (outward > inward) == !lowest ? 0 : 1;
    for (int f : sameFlag)
        if (CSFace3DA* face = Face3D(f)) face->m_Orientation = flag;
}
