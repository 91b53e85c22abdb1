// The triangle-pair exchange: a short edge E lies in a cluster of small triangles, a triangle
// T at E and a triangle O next to it, and the cells m and o at E's ends already share two
// triangles K1 and K2. E contracts to one new node N at its midpoint, the faces around it
// collapse onto N, T, O, K1 and K2 go, and m and o get one new face between them.
#include <algorithm>
#include <limits>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

bool IsUnsetPoint(const Vector3& v) { return v.x == std::numeric_limits<double>::max(); }

void Queue(std::vector<int>& queue, int id)
{
    if (id >= 0 && std::find(queue.begin(), queue.end(), id) == queue.end()) queue.push_back(id);
}

}  // namespace

void CMusicalCells3D::CollapseFaceEdge(int faceId, int p, int q, int n, std::vector<int>& created)
{
    TrianglePairData& d = m_TrianglePair;
    CSFace3DA* face = Face3D(faceId);
    Node* pNode = NodeOf(p);
    Node* nNode = NodeOf(n);
    if (!face || !pNode || !nNode) return;
    const int pq = pNode->GetEdgeToNode(q);
    const int dEdge = face->GetOtherEdgeAtNode(p, pq);
    const int eEdge = face->GetOtherEdgeAtNode(q, pq);
    for (auto [old, at] : {std::pair{dEdge, p}, std::pair{eEdge, q}}) {
        const CSEdge3DA* edge = Edge3D(old);
        if (!edge) continue;
        const int far = edge->GetOtherNode(at);
        // Every edge at N was made by these collapses and sits in N's slots.
        int replacement = nNode->GetEdgeToNode(far);
        if (replacement < 0) {
            replacement = m_Model->GetNextEdgeID();
            AddEdge(replacement, n, far);
            nNode->AddeasyLookupEdge(replacement);
            created.push_back(replacement);
        }
        face->ReplaceEdge(old, replacement);
        TouchFace(faceId);
        Queue(d.EdgesToDelete, old);
    }
    face->RemoveEdge(pq);
    Queue(d.EdgesToDelete, pq);
}

void CMusicalCells3D::CollapseFaceEdgePair(int faceId, int g1, int g2, int newEdge, int b, int c, int h1, int h2)
{
    (void)g1;
    (void)g2;
    TrianglePairData& d = m_TrianglePair;
    CSFace3DA* face = Face3D(faceId);
    if (!face) return;
    const int atH1 = face->GetOtherEdgeAtNode(h1, b);
    const int atH2 = face->GetOtherEdgeAtNode(h2, c);
    face->ReplaceEdge(b, newEdge);
    TouchFace(faceId);
    for (int e : {c, atH1, atH2}) face->RemoveEdge(e);
    for (int e : {b, c, atH1, atH2}) Queue(d.EdgesToDelete, e);
}

int CMusicalCells3D::MergeTrianglePair(int edgeId, int triangle, int otherTriangle)
{
    TrianglePairData& d = m_TrianglePair;
    d.Reset();
    const LocalRebuildScope local(*this);
    auto refuse = [&](const std::string& why) {
        d.Reset();
        return Refuse(korvo::Format("Edge %d with triangles %d and %d: %s; triangle pair NOT CHANGING NEIGHBOURS\n", edgeId, triangle,
                                    otherTriangle, why.c_str()));
    };

    // --- Collecting the configuration; the model is not touched until everything is found ---
    const CSEdge3DA* edge = Edge3D(edgeId);
    if (!edge) return refuse("not a three-dimensional edge of the model");
    const CSFace3DA* t = Face3D(triangle);
    const CSFace3DA* other = Face3D(otherTriangle);
    if (!t || !other || t->m_Edges.size() != 3 || other->m_Edges.size() != 3 || triangle == otherTriangle)
        return refuse("not two triangles of the model");
    const int n1 = static_cast<int>(edge->m_Node1), n2 = static_cast<int>(edge->m_Node2);
    if (!NodeOf(n1) || !NodeOf(n2)) return refuse("its end nodes are missing");

    // The cell the triangles share, and their other cells.
    if (t->m_Cell1 == other->m_Cell1) d.S = t->m_Cell1, d.A = t->m_Cell2, d.B = other->m_Cell2;
    else if (t->m_Cell2 == other->m_Cell1) d.S = t->m_Cell2, d.A = t->m_Cell1, d.B = other->m_Cell2;
    else if (t->m_Cell1 == other->m_Cell2) d.S = t->m_Cell1, d.A = t->m_Cell2, d.B = other->m_Cell1;
    else if (t->m_Cell2 == other->m_Cell2) d.S = t->m_Cell2, d.A = t->m_Cell1, d.B = other->m_Cell1;
    if (!Cell(d.S) || !Cell(d.A) || !Cell(d.B)) return refuse("the triangles do not share a cell between three Cell3D cells");
    auto cellAtNode = [&](int node) {
        std::vector<int> around;
        NodeOf(node)->GetAdjacentCellIDs(around);
        int found = -1;
        for (int c : around)
            if (c != d.A && c != d.B && c != d.S) found = c;
        return found;
    };
    d.m = cellAtNode(n1);
    d.o = cellAtNode(n2);
    if (!Cell(d.m) || !Cell(d.o) || d.m == d.o) return refuse("no Cell3D at an end of the edge besides the triangles' cells");
    if (const int twice = RepeatedCell({d.A, d.B, d.S, d.m, d.o}); twice >= 0)
        return refuse(korvo::Format("cell %d is met twice around it", twice));
    const std::vector<int> shared = Cell(d.m)->GetSharedFacePair(d.o);
    if (shared.size() != 2 || !Face3D(shared[0]) || !Face3D(shared[1]))
        return refuse(korvo::Format("cells %d and %d do not share two faces", d.m, d.o));
    // Every face the collapses need, for either ordering of the cells.
    for (auto [c1, c2] : {std::pair{d.A, d.B}, {d.A, d.m}, {d.A, d.o}, {d.B, d.m}, {d.B, d.o}, {d.S, d.m}, {d.S, d.o}})
        if (!Face3D(Cell(c1)->GetSharedFaceID(c2))) return refuse(korvo::Format("cells %d and %d do not share one face", c1, c2));
    {
        const int sm = Cell(d.S)->GetSharedFaceID(d.m);
        if (Face3D(shared[0])->GetCommonEdge(sm) < 0 || Face3D(shared[1])->GetCommonEdge(sm) < 0)
            return refuse(korvo::Format("the faces of cells %d and %d do not meet the face of %d and %d", d.m, d.o, d.S, d.m));
    }

    // (The set of these faces does not depend on the orderings made below.)
    auto shared2 = [&](int c1, int c2) { return Cell(c1)->GetSharedFaceID(c2); };
    // A collapse takes one edge from each face around E and three from the faces of S: a face
    // left with fewer than three edges would enclose nothing, and its edges would lie in four
    // faces.
    for (int faceId : {shared2(d.A, d.B), shared2(d.A, d.m), shared2(d.A, d.o), shared2(d.B, d.m), shared2(d.B, d.o)})
        if (Face3D(faceId)->m_Edges.size() < 4) return refuse(korvo::Format("face %d would collapse to fewer than three edges", faceId));
    for (int faceId : {shared2(d.S, d.m), shared2(d.S, d.o)})
        if (Face3D(faceId)->m_Edges.size() < 6) return refuse(korvo::Format("face %d would collapse to fewer than three edges", faceId));

    // Geometry: the axes from o to m and from the second shared face to the first.
    d.Mid = edge->GetMidPoint3D();
    const Vector3 cm = Cell(d.m)->GetCentroid();
    const Vector3 co = Cell(d.o)->GetCentroid();
    const Vector3 q1 = Face3D(shared[0])->GetCornerCentroid();
    const Vector3 q2 = Face3D(shared[1])->GetCornerCentroid();
    if (IsUnsetPoint(cm) || IsUnsetPoint(co) || IsUnsetPoint(q1) || IsUnsetPoint(q2)) return refuse("a cell has no volume");
    d.Vm = cm - co;
    d.Vm.Normalize();
    d.Vq = q1 - q2;
    d.Vq.Normalize();
    auto ahead = [&](const Vector3& axis, const Vector3& p) { return axis.Dot(p - d.Mid) > 0.0; };
    const bool tFirst = ahead(d.Vq, t->GetCornerCentroid());
    d.I = tFirst ? triangle : otherTriangle;
    d.J = tFirst ? otherTriangle : triangle;
    const bool q1First = ahead(d.Vq, q1);
    d.K1 = q1First ? shared[0] : shared[1];
    d.K2 = q1First ? shared[1] : shared[0];
    if (d.Vq.Dot(Cell(d.B)->GetCentroid() - d.Mid) < 0.0) std::swap(d.A, d.B);
    if (d.Vm.Dot(Cell(d.m)->GetCentroid() - d.Mid) < 0.0) std::swap(d.m, d.o);
    d.FaceAB = Cell(d.A)->GetSharedFaceID(d.B);
    d.FaceAm = Cell(d.A)->GetSharedFaceID(d.m);
    d.FaceAo = Cell(d.A)->GetSharedFaceID(d.o);
    d.FaceBm = Cell(d.B)->GetSharedFaceID(d.m);
    d.FaceBo = Cell(d.B)->GetSharedFaceID(d.o);
    d.FaceSm = Cell(d.S)->GetSharedFaceID(d.m);
    d.FaceSo = Cell(d.S)->GetSharedFaceID(d.o);
    d.R1 = Face3D(d.K1)->GetCommonEdge(d.FaceSm);
    d.R2 = Face3D(d.K2)->GetCommonEdge(d.FaceSm);
    if (!Edge3D(d.R1) || !Edge3D(d.R2)) return refuse("the shared faces have no edge on the third cell");
    d.Em = ahead(d.Vm, NodeOf(n1)->GetXYZ()) ? n1 : n2;
    d.Eo = d.Em == n1 ? n2 : n1;

    // The ends of R1 and R2 on the triangles, and their far ends.
    auto endOnFace = [&](int faceId, int edgeOnIt) {
        std::vector<int> nodes;
        Face3D(faceId)->GetNodeIDs(nodes);
        for (int node : nodes)
            if (Edge3D(edgeOnIt)->HasNode(node)) return node;
        return -1;
    };
    const int h = endOnFace(d.I, d.R1);
    const int hJ = endOnFace(d.J, d.R2);
    if (!NodeOf(h) || !NodeOf(hJ)) return refuse("the shared faces do not reach the triangles");
    const bool positive = ahead(d.Vq, NodeOf(h)->GetXYZ());
    if (positive) {
        d.H1 = h, d.H2 = hJ;
        d.G1 = Edge3D(d.R1)->GetOtherNode(d.H1);
        d.G2 = Edge3D(d.R2)->GetOtherNode(d.H2);
    } else {
        d.H1 = hJ, d.H2 = h;
        d.G2 = Edge3D(d.R2)->GetOtherNode(d.H1);
        d.G1 = Edge3D(d.R1)->GetOtherNode(d.H2);
    }
    // The edges of the new face that stay: each shared face's edge at the far end of its R.
    const int k1Edge = Face3D(d.K1)->GetOtherEdgeAtNode(d.G1, d.R1);
    const int k2Edge = Face3D(d.K2)->GetOtherEdgeAtNode(d.G2, d.R2);
    if (!NodeOf(d.G1) || !NodeOf(d.G2) || d.G1 == d.G2 || !Edge3D(k1Edge) || !Edge3D(k2Edge))
        return refuse("the shared faces are not triangles on the third cell");
    // Each face to collapse holds the edge between its two nodes; each face of S holds R1 and R2.
    struct Collapse {
        int face, p, q;
    };
    for (const Collapse& cc : {Collapse{d.FaceAB, d.Em, d.Eo}, Collapse{d.FaceAm, d.Em, d.H2}, Collapse{d.FaceAo, d.Eo, d.H2},
                               Collapse{d.FaceBm, d.Em, d.H1}, Collapse{d.FaceBo, d.Eo, d.H1}}) {
        const int pq = NodeOf(cc.p) ? NodeOf(cc.p)->GetEdgeToNode(cc.q) : -1;
        if (!Face3D(cc.face)->HasEdge(pq)) return refuse(korvo::Format("face %d holds no edge from node %d to node %d", cc.face, cc.p, cc.q));
    }
    for (int faceId : {d.FaceSm, d.FaceSo})
        if (!Face3D(faceId)->HasEdge(d.R1) || !Face3D(faceId)->HasEdge(d.R2))
            return refuse(korvo::Format("face %d does not hold both edges of the shared faces", faceId));

    // --- Contracting E to N and collapsing the faces around it ---
    const int N = m_Model->GetNextNodeID();
    AddNode(N, d.Mid.x, d.Mid.y, d.Mid.z);
    std::vector<int> firstCreated, laterCreated;
    CollapseFaceEdge(d.FaceAB, d.Em, d.Eo, N, firstCreated);
    CollapseFaceEdge(d.FaceAm, d.Em, d.H2, N, laterCreated);
    CollapseFaceEdge(d.FaceAo, d.Eo, d.H2, N, laterCreated);
    CollapseFaceEdge(d.FaceBm, d.Em, d.H1, N, laterCreated);
    CollapseFaceEdge(d.FaceBo, d.Eo, d.H1, N, laterCreated);

    const int F = m_Model->GetNextEdgeID();
    AddEdge(F, d.G1, d.G2);
    const int b = positive ? d.R1 : d.R2, c = positive ? d.R2 : d.R1;
    CollapseFaceEdgePair(d.FaceSm, d.G1, d.G2, F, b, c, d.H1, d.H2);
    CollapseFaceEdgePair(d.FaceSo, d.G1, d.G2, F, b, c, d.H1, d.H2);

    // The new face's cycle, closed through N by the collapse edges found by their end nodes
    // (not by assumed ids): N - (far end of the last edge), N - (far end of the third edge),
    // then the third edge, F and the last edge.
    const int third = positive ? k1Edge : k2Edge, last = positive ? k2Edge : k1Edge;
    const int thirdFar = Edge3D(third)->GetOtherNode(positive ? d.G1 : d.G2);
    const int lastFar = Edge3D(last)->GetOtherNode(positive ? d.G2 : d.G1);
    const int toLast = NodeOf(N)->GetEdgeToNode(lastFar), toThird = NodeOf(N)->GetEdgeToNode(thirdFar);
    // When both far corners are one node, the ring closes there without N.
    if (toLast == toThird) d.NewFaceEdges = {third, F, last};
    else d.NewFaceEdges = {toLast, toThird, third, F, last};
    const std::vector<int> newFaceEdges = d.NewFaceEdges;
    const int newFace = m_Model->GetNextFaceID();
    AddPolygonFace(newFace, d.NewFaceEdges);
    if (CSFace3DA* face = Face3D(newFace)) {
        face->m_Cell1 = std::min(d.m, d.o);
        face->m_Cell2 = std::max(d.m, d.o);
    }

    // Face lists.
    Cell(d.B)->RemoveFace(positive ? d.I : d.J);
    Cell(d.A)->RemoveFace(positive ? d.J : d.I);
    Cell(d.S)->RemoveFace(d.I);
    Cell(d.S)->RemoveFace(d.J);
    for (int cell : {d.m, d.o}) {
        Cell(cell)->RemoveFace(d.K1);
        Cell(cell)->RemoveFace(d.K2);
        AddFaceToCell(*Cell(cell), newFace);
    }

    for (int e : d.EdgesToDelete) DeleteEdge(e);
    DeleteEdge(d.R1);
    DeleteEdge(d.R2);
    // The nodes whose edges changed: the far ends of N's edges, N itself, and G1 and G2,
    // which gained F and lost R1 and R2.
    std::vector<int> touched{N, d.G1, d.G2};
    for (int slot : NodeOf(N)->m_EdgeSlots)
        if (const CSEdge3DA* e = Edge3D(slot)) touched.push_back(e->GetOtherNode(N));
    for (int node : touched) UpdateNodeEdges(node, false);

    for (int f : {d.I, d.J, d.K1, d.K2}) DeleteFace(f);
    for (int node : {d.Em, d.Eo, d.H1, d.H2}) DeleteNode(node);

    for (int e : firstCreated) UpdateEdgeFaces(e, false);
    for (int e : laterCreated) UpdateEdgeFaces(e, false);
    for (int e : newFaceEdges) UpdateEdgeFaces(e, false);
    return 7;
}
