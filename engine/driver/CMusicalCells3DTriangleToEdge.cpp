// The triangle-to-edge exchange, the inverse of the edge-to-triangle exchange: a small
// triangular face T between the cells D and U is removed with its three edges and nodes, and
// one new edge of length L through T's centre, shared by the three cells X, Y, Z around T's
// edges, takes its place. D and U stop being neighbours. Across a periodic boundary the new
// edge and its nodes get periodic copies.
#include <algorithm>
#include <set>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

constexpr int M = CMusicalCells3D::kMedium;

bool SameReal(int u, int v) { return u >= 0 && u < M && u == v; }

}  // namespace

void CMusicalCells3D::LinkPeriodicNewEdge()
{
    const TriangleExchangeData& d = m_TriangleExchange;
    LinkPeriodicEdges(DistinctRealIds({d.NewEdge[2], d.NewEdge[3], d.NewEdge[4]}));
}

void CMusicalCells3D::LinkPeriodicNewNodes()
{
    const TriangleExchangeData& d = m_TriangleExchange;
    LinkPeriodicNodes(DistinctRealIds({d.NodeD[0], d.NodeD[2], d.NodeD[3], d.NodeD[4]}));
    LinkPeriodicNodes(DistinctRealIds({d.NodeU[1], d.NodeU[2], d.NodeU[3], d.NodeU[4]}));
}

int CMusicalCells3D::TriangleToEdge(int faceId)
{
    TriangleExchangeData& d = m_TriangleExchange;
    d.Reset();
    const LocalRebuildScope local(*this);
    auto refuse = [&](const std::string& why) {
        d.Reset();
        return Refuse(korvo::Format("Face %d: %s; triangle to edge NOT CHANGING NEIGHBOURS\n", faceId, why.c_str()));
    };

    // --- Collecting the configuration; the model is not touched until everything is found ---
    const CSFace3DA* tri = Face3D(faceId);
    if (!tri) return refuse("not a face of the model");
    if (tri->m_Edges.size() != 3) return refuse("not a triangle");
    const int D = tri->m_Cell1;
    if (!Cell(D)) return refuse(korvo::Format("its first cell %d is not a Cell3D", D));
    const Node* centre = NodeOf(tri->m_CentrenodeID);
    const Node* dCentre = NodeOf(Cell(D)->m_CentroidNode);
    if (!centre || !dCentre) return refuse("its centre node or its cell's centroid node is missing");

    // Slot 0: D's view.
    d.Triangle[0] = faceId;
    d.Cells[0] = D;
    d.Edge0[0] = tri->m_Edges[0];
    d.Edge1[0] = tri->m_Edges[1];
    d.Edge2[0] = tri->m_Edges[2];
    auto triangleNodes = [&](int s) {
        const CSEdge3DA* e0 = Edge3D(d.Edge0[s]);
        const CSEdge3DA* e1 = Edge3D(d.Edge1[s]);
        const CSEdge3DA* e2 = Edge3D(d.Edge2[s]);
        if (!e0 || !e1 || !e2) return false;
        d.Node01[s] = e0->GetCommonNodeWithEdge(d.Edge1[s]);
        d.Node12[s] = e1->GetCommonNodeWithEdge(d.Edge2[s]);
        d.Node20[s] = e2->GetCommonNodeWithEdge(d.Edge0[s]);
        return NodeOf(d.Node01[s]) && NodeOf(d.Node12[s]) && NodeOf(d.Node20[s]);
    };
    if (!triangleNodes(0)) return refuse("its edges do not close a triangle of the model's nodes");

    // The face of a triangle edge, other than the triangle itself, that has the cell as a cell.
    auto faceOfCell = [&](int edgeId, int cell, std::initializer_list<int> skip) {
        const CSEdge3DA* e = Edge3D(edgeId);
        if (!e) return -1;
        for (int s = 0; s < CSEdge3DA::kFaceSlots; ++s) {
            const int f = e->m_FaceSlots[s];
            const CSFace3DA* face = Face3D(f);
            if (!face || std::find(skip.begin(), skip.end(), f) != skip.end()) continue;
            if (face->m_Cell1 == cell || face->m_Cell2 == cell) return f;
        }
        return -1;
    };
    auto commonEdgeAt = [&](int f1, int f2, int node) {
        const CSFace3DA* face = Face3D(f1);
        return face && Face3D(f2) ? face->GetCommonEdgeAtNode(f2, node) : -1;
    };
    d.UpFace0[0] = faceOfCell(d.Edge0[0], D, {faceId});
    d.UpFace1[0] = faceOfCell(d.Edge1[0], D, {faceId});
    d.UpFace2[0] = faceOfCell(d.Edge2[0], D, {faceId});
    d.UpEdge01[0] = commonEdgeAt(d.UpFace0[0], d.UpFace1[0], d.Node01[0]);
    d.UpEdge12[0] = commonEdgeAt(d.UpFace1[0], d.UpFace2[0], d.Node12[0]);
    d.UpEdge20[0] = commonEdgeAt(d.UpFace2[0], d.UpFace0[0], d.Node20[0]);
    if (d.UpEdge01[0] < 0 || d.UpEdge12[0] < 0 || d.UpEdge20[0] < 0)
        return refuse(korvo::Format("the faces of cell %d around it are incomplete", D));

    // The normal into D.
    const Vector3 p01 = NodeOf(d.Node01[0])->GetXYZ(), p12 = NodeOf(d.Node12[0])->GetXYZ(), p20 = NodeOf(d.Node20[0])->GetXYZ();
    Vector3 n = (p01 - p12).Cross(p20 - p12);
    const Vector3 c = centre->GetXYZ(), dc = dCentre->GetXYZ();
    if ((c - n - dc).Length() <= (c + n - dc).Length()) n = -n;
    if (n.Normalize() == 0.0) return refuse("its corners lie on one line");
    d.NormalD[0] = n;

    // Slot 1: U's view, through T's periodic copy when it has one.
    int U = M;
    if (tri->m_Periodic >= 0) {
        const CSFace3DA* copy = Face3D(tri->m_Periodic);
        if (!copy || copy->m_Edges.size() != 3) return refuse(korvo::Format("its periodic copy %d is not a triangle", tri->m_Periodic));
        U = copy->m_Cell1;
        d.Triangle[1] = tri->m_Periodic;
        // Each edge of the copy stands for the triangle edge it equals or copies.
        for (int ce : copy->m_Edges) {
            const CSEdge3DA* copyEdge = Edge3D(ce);
            if (!copyEdge) return refuse("an edge of its periodic copy is missing");
            auto matches = [&](int e) { return copyEdge->IsSameOrPeriodicEdge(e) || (Edge3D(e) && Edge3D(e)->IsSameOrPeriodicEdge(ce)); };
            if (matches(d.Edge0[0])) d.Edge0[1] = ce;
            else if (matches(d.Edge1[0])) d.Edge1[1] = ce;
            else if (matches(d.Edge2[0])) d.Edge2[1] = ce;
        }
        if (d.Edge0[1] < 0 || d.Edge1[1] < 0 || d.Edge2[1] < 0 || !triangleNodes(1))
            return refuse("its periodic copy does not match its edges");
    } else if (IsRealId(tri->m_Cell2)) {
        U = tri->m_Cell2;
        d.Triangle[1] = faceId;
        d.Edge0[1] = d.Edge0[0], d.Edge1[1] = d.Edge1[0], d.Edge2[1] = d.Edge2[0];
        d.Node01[1] = d.Node01[0], d.Node12[1] = d.Node12[0], d.Node20[1] = d.Node20[0];
    }
    d.Cells[1] = U;
    if (IsRealId(U)) {
        if (!Cell(U)) return refuse(korvo::Format("cell %d is not a Cell3D", U));
        if (!NodeOf(Face3D(d.Triangle[1])->m_CentrenodeID)) return refuse("the centre node of U's view is missing");
        d.DownFace0[1] = faceOfCell(d.Edge0[1], U, {d.Triangle[1]});
        d.DownFace1[1] = faceOfCell(d.Edge1[1], U, {d.Triangle[1]});
        d.DownFace2[1] = faceOfCell(d.Edge2[1], U, {d.Triangle[1]});
        d.DownEdge01[1] = commonEdgeAt(d.DownFace0[1], d.DownFace1[1], d.Node01[1]);
        d.DownEdge12[1] = commonEdgeAt(d.DownFace1[1], d.DownFace2[1], d.Node12[1]);
        d.DownEdge20[1] = commonEdgeAt(d.DownFace2[1], d.DownFace0[1], d.Node20[1]);
        if (d.DownEdge01[1] < 0 || d.DownEdge12[1] < 0 || d.DownEdge20[1] < 0)
            return refuse(korvo::Format("the faces of cell %d around it are incomplete", U));
        d.NormalU[1] = -n;
    } else {
        d.Triangle[1] = d.Edge0[1] = d.Edge1[1] = d.Edge2[1] = d.Node01[1] = d.Node12[1] = d.Node20[1] = M;
        d.UpEdge01[1] = d.UpEdge12[1] = d.UpEdge20[1] = d.DownEdge01[1] = d.DownEdge12[1] = d.DownEdge20[1] = M;
        d.UpFace0[1] = d.UpFace1[1] = d.UpFace2[1] = d.DownFace0[1] = d.DownFace1[1] = d.DownFace2[1] = M;
        d.NodeU[1] = M;
    }

    // Side slots X, Y, Z (2, 3, 4), one for each triangle edge e0, e1, e2.
    ExchangeIds* edges[3] = {&d.Edge0, &d.Edge1, &d.Edge2};
    ExchangeIds* upFaces[3] = {&d.UpFace0, &d.UpFace1, &d.UpFace2};
    ExchangeIds* downFaces[3] = {&d.DownFace0, &d.DownFace1, &d.DownFace2};
    // The two triangle nodes of each side slot, with their up and down edges: X has P01 and
    // P20, Y has P01 and P12, Z has P12 and P20.
    struct Corner {
        ExchangeIds* node;
        ExchangeIds* up;
        ExchangeIds* down;
    };
    const Corner p01c{&d.Node01, &d.UpEdge01, &d.DownEdge01}, p12c{&d.Node12, &d.UpEdge12, &d.DownEdge12},
        p20c{&d.Node20, &d.UpEdge20, &d.DownEdge20};
    const Corner corners[3][2] = {{p01c, p20c}, {p01c, p12c}, {p12c, p20c}};
    ExchangeIds* sideFaces[3][2] = {{&d.SideFaceXY, &d.SideFaceXZ}, {&d.SideFaceXY, &d.SideFaceYZ}, {&d.SideFaceYZ, &d.SideFaceXZ}};
    for (int k = 0; k < 3; ++k) {
        const int s = k + 2;
        ExchangeIds& edgeView = *edges[k];
        const CSFace3DA* up = Face3D((*upFaces[k])[0]);
        int cell = M;
        if (up->m_Cell2 == kPeriodicSide) {
            const CSFace3DA* copy = Face3D(up->m_Periodic);
            const CSEdge3DA* e = Edge3D(edgeView[0]);
            if (!copy || !e) return refuse(korvo::Format("face %d has no periodic copy", up->m_ID));
            cell = copy->m_Cell1;
            (*upFaces[k])[s] = copy->m_ID;
            for (std::size_t i = 0; i < e->m_Periodic.size() && i < 2; ++i)
                if (copy->HasEdge(e->m_Periodic[i])) {
                    edgeView[s] = e->m_Periodic[i];
                    break;
                }
            if (edgeView[s] < 0) return refuse(korvo::Format("periodic face %d holds no copy of edge %d", copy->m_ID, edgeView[0]));
        } else if (IsRealId(up->m_Cell2)) {
            cell = up->GetOtherCell(D);
            (*upFaces[k])[s] = up->m_ID;
            edgeView[s] = edgeView[0];
        }
        d.Cells[s] = IsRealId(cell) ? cell : M;
        if (!IsRealId(cell)) {
            // A surface face: this side has no cell.
            edgeView[s] = (*upFaces[k])[s] = (*downFaces[k])[s] = M;
            d.NodeD[s] = d.NodeU[s] = d.NewEdge[s] = M;
            for (const Corner& corner : corners[k]) (*corner.node)[s] = (*corner.up)[s] = (*corner.down)[s] = M;
            for (ExchangeIds* side : sideFaces[k]) (*side)[s] = M;
            continue;
        }
        if (!Cell(cell)) return refuse(korvo::Format("cell %d is not a Cell3D", cell));
        const CSEdge3DA* view = Edge3D(edgeView[s]);
        if (!view) return refuse(korvo::Format("edge %d is missing", edgeView[s]));
        // The U-side face: the first other face of the edge view.
        for (int f : view->m_FaceSlots) {
            if (!Face3D(f) || f == (*upFaces[k])[s] || f == faceId || f == d.Triangle[1]) continue;
            (*downFaces[k])[s] = f;
            break;
        }
        if ((*downFaces[k])[s] < 0) return refuse(korvo::Format("edge %d has no face on U's side", edgeView[s]));
        // Which end of the view stands for which triangle node.
        const int first = (*corners[k][0].node)[0];
        const int v1 = static_cast<int>(view->m_Node1), v2 = static_cast<int>(view->m_Node2);
        const Node* firstNode = NodeOf(first);
        const bool firstEnd = v1 == first || (firstNode && firstNode->HasPeriodicBuddy(v1));
        (*corners[k][0].node)[s] = firstEnd ? v1 : v2;
        (*corners[k][1].node)[s] = firstEnd ? v2 : v1;
        for (int j = 0; j < 2; ++j) {
            const Corner& corner = corners[k][j];
            const int node = (*corner.node)[s];
            (*corner.up)[s] = GetFaceEdgeAtNode((*upFaces[k])[s], edgeView[s], node);
            (*corner.down)[s] = GetFaceEdgeAtNode((*downFaces[k])[s], edgeView[s], node);
            if ((*corner.up)[s] < 0 || (*corner.down)[s] < 0) return refuse(korvo::Format("the faces around edge %d are incomplete", edgeView[s]));
            (*sideFaces[k][j])[s] = CommonFace((*corner.up)[s], (*corner.down)[s]);
            if (!Face3D((*sideFaces[k][j])[s])) return refuse(korvo::Format("no side face holds edges %d and %d", (*corner.up)[s], (*corner.down)[s]));
        }
        d.NormalD[s] = n;
        d.NormalU[s] = -n;
    }

    // A cell met twice around the triangle would be given the new edge twice, or keep a face
    // with itself.
    if (const int twice = RepeatedCell({d.Cells[0], d.Cells[1], d.Cells[2], d.Cells[3], d.Cells[4]}); twice >= 0)
        return refuse(korvo::Format("cell %d is met twice around it", twice));

    // Each face and edge around T plays one part: T goes, the faces at its edges each give one
    // up, the side faces take the new edge, the up and down edges move to the new nodes.
    if (const int twice = SharedAcrossRoles(
            {{faceId, d.Triangle[1]}, {d.UpFace0[0], d.UpFace0[2]}, {d.UpFace1[0], d.UpFace1[3]}, {d.UpFace2[0], d.UpFace2[4]},
             {d.DownFace0[1], d.DownFace0[2]}, {d.DownFace1[1], d.DownFace1[3]}, {d.DownFace2[1], d.DownFace2[4]},
             {d.SideFaceXY[2], d.SideFaceXY[3]}, {d.SideFaceYZ[3], d.SideFaceYZ[4]}, {d.SideFaceXZ[2], d.SideFaceXZ[4]}});
        twice >= 0)
        return refuse(korvo::Format("face %d meets it in two places", twice));
    if (const int twice = SharedAcrossRoles({{d.UpEdge01[0], d.UpEdge01[2], d.UpEdge01[3]},
                                             {d.UpEdge12[0], d.UpEdge12[3], d.UpEdge12[4]},
                                             {d.UpEdge20[0], d.UpEdge20[2], d.UpEdge20[4]},
                                             {d.DownEdge01[1], d.DownEdge01[2], d.DownEdge01[3]},
                                             {d.DownEdge12[1], d.DownEdge12[3], d.DownEdge12[4]},
                                             {d.DownEdge20[1], d.DownEdge20[2], d.DownEdge20[4]},
                                             {d.Edge0[0], d.Edge0[1], d.Edge0[2]},
                                             {d.Edge1[0], d.Edge1[1], d.Edge1[3]},
                                             {d.Edge2[0], d.Edge2[1], d.Edge2[4]}});
        twice >= 0)
        return refuse(korvo::Format("edge %d meets it in two places", twice));

    // Each face around T gives up one edge: a triangle there would be left with two.
    for (int s = 0; s < 5; ++s)
        for (int k = 0; k < 3; ++k)
            for (int f : {(*upFaces[k])[s], (*downFaces[k])[s]})
                if (const CSFace3DA* face = Face3D(f); face && face->m_Edges.size() < 4)
                    return refuse(korvo::Format("face %d would be left with fewer than three edges", f));

    // --- Creating the new nodes and the new edge ---
    const double half = 0.5 * m_NewEdgeLength;
    auto newNode = [&](const Vector3& p) {
        const int id = m_Model->GetNextNodeID();
        AddNode(id, p.x, p.y, p.z);
        return id;
    };
    // On the surface (U is the Medium) the new edge runs from where T was, on the surface
    // (below), the whole length L into D: it keeps its length. Held to L/2 it shortened again
    // and was made a triangle again, over and over (a grid foam's surface corner 57 times in
    // 300 steps). With no cell at T's sides no edge is made and its corners join in ND: there
    // is no length to keep, so ND goes the usual L/2 into D.
    const bool sideCell = IsRealId(d.Cells[2]) || IsRealId(d.Cells[3]) || IsRealId(d.Cells[4]);
    const double inward = IsRealId(U) || !sideCell ? half : m_NewEdgeLength;
    d.PosD[0] = c + n * inward;
    d.NodeD[0] = newNode(d.PosD[0]);
    if (IsRealId(U)) {
        d.PosU[1] = Face3D(d.Triangle[1])->GetCentreNodePosition() + d.NormalU[1] * half;
        d.NodeU[1] = newNode(d.PosU[1]);
    }
    // The periodic offset of a side slot: its view of its triangle edge against slot 0's.
    auto offset = [&](int k) {
        const int s = k + 2;
        return Edge3D((*edges[k])[s])->GetMidPoint3D() - Edge3D((*edges[k])[0])->GetMidPoint3D();
    };
    auto takeD = [&](int to, int from) {
        d.NodeD[to] = d.NodeD[from];
        d.PosD[to] = d.PosD[from];
    };
    auto takeU = [&](int to, int from) {
        d.NodeU[to] = d.NodeU[from];
        d.PosU[to] = d.PosU[from];
    };
    auto makeD = [&](int k) {
        d.PosD[k + 2] = c + offset(k) + n * inward;
        d.NodeD[k + 2] = newNode(d.PosD[k + 2]);
    };
    // On the surface the new edge's outer node stays where T was. Sent L/2 out into the
    // Medium, it pulled the surface faces of the side cells out to a spike that folded them
    // through their neighbours (by 0.08 mean edges in the grid foam's eighth step).
    const double outward = IsRealId(U) ? half : 0.0;
    auto makeU = [&](int k) {
        d.PosU[k + 2] = c + offset(k) - n * outward;
        d.NodeU[k + 2] = newNode(d.PosU[k + 2]);
    };
    auto makeF = [&](int s) {
        d.NewEdge[s] = m_Model->GetNextEdgeID();
        AddExchangeEdge(d.NewEdge[s], d.NodeD[s], d.NodeU[s]);
    };
    if (IsRealId(d.Cells[2])) {   // X
        if (d.Edge0[2] == d.Edge0[0]) takeD(2, 0);
        else makeD(0);
        if (SameReal(d.DownFace0[2], d.DownFace0[1])) takeU(2, 1);
        else makeU(0);
        makeF(2);
    }
    if (IsRealId(d.Cells[3])) {   // Y
        const bool viaX = SameReal(d.SideFaceXY[3], d.SideFaceXY[2]);
        if (d.Edge1[3] == d.Edge1[0]) takeD(3, 0);
        else if (viaX) takeD(3, 2);
        else makeD(1);
        if (SameReal(d.DownFace1[3], d.DownFace1[1])) takeU(3, 1);
        else if (viaX) takeU(3, 2);
        else makeU(1);
        if (viaX) d.NewEdge[3] = d.NewEdge[2];
        else makeF(3);
    }
    if (IsRealId(d.Cells[4])) {   // Z
        const bool viaY = SameReal(d.SideFaceYZ[4], d.SideFaceYZ[3]);
        const bool viaX = SameReal(d.SideFaceXZ[4], d.SideFaceXZ[2]);
        if (d.Edge2[4] == d.Edge2[0]) takeD(4, 0);
        else if (viaY) takeD(4, 3);
        else if (viaX) takeD(4, 2);
        else makeD(2);
        if (SameReal(d.Edge2[4], d.Edge2[1])) takeU(4, 1);
        else if (viaY) takeU(4, 3);
        else if (viaX) takeU(4, 2);
        else makeU(2);
        if (viaY) d.NewEdge[4] = d.NewEdge[3];
        else if (viaX) d.NewEdge[4] = d.NewEdge[2];
        else makeF(4);
    }

    // --- Reconnecting the old structure ---
    Cell(D)->RemoveFace(faceId);
    if (IsRealId(U)) Cell(U)->RemoveFace(d.Triangle[1]);

    auto insertF = [&](const ExchangeIds& sideFace, const Corner& corner, int s1, int s2) {
        for (int s : {s1, s2}) {
            if (s == s2 && sideFace[s2] == sideFace[s1]) continue;
            if (CSFace3DA* f = Face3D(sideFace[s])) InsertEdgeBetweenNeighbours(*f, (*corner.up)[s], d.NewEdge[s], (*corner.down)[s]);
        }
    };
    insertF(d.SideFaceXY, p01c, 2, 3);
    insertF(d.SideFaceYZ, p12c, 3, 4);
    insertF(d.SideFaceXZ, p20c, 2, 4);

    for (int s = 0; s < 5; ++s)
        for (int k = 0; k < 3; ++k)
            for (int f : {(*upFaces[k])[s], (*downFaces[k])[s]})
                if (CSFace3DA* face = Face3D(f)) {
                    face->RemoveEdge((*edges[k])[s]);
                    TouchFace(f);
                }

    std::set<int> moved;
    auto move = [&](int edgeToMove, int from, int to) {
        CSEdge3DA* e = Edge3D(edgeToMove);
        if (!e || !IsRealId(to) || !moved.insert(edgeToMove).second) return;
        MoveEdgeEnd(*e, from, to);
    };
    auto moveCorner = [&](const Corner& corner, int sa, int sb) {
        for (int s : {0, sa, sb}) move((*corner.up)[s], (*corner.node)[s], d.NodeD[s]);
        for (int s : {1, sa, sb}) move((*corner.down)[s], (*corner.node)[s], d.NodeU[s]);
    };
    moveCorner(p01c, 2, 3);
    moveCorner(p12c, 3, 4);
    moveCorner(p20c, 2, 4);

    for (const ExchangeIds* nodes : {&d.Node01, &d.Node12, &d.Node20})
        for (int id : DistinctRealIds({(*nodes)[0], (*nodes)[1], (*nodes)[2], (*nodes)[3], (*nodes)[4]})) DeleteNode(id);
    for (ExchangeIds* view : edges)
        for (int id : DistinctRealIds({(*view)[0], (*view)[1], (*view)[2], (*view)[3], (*view)[4]})) DeleteEdge(id);
    DeleteFace(faceId);
    if (IsRealId(d.Triangle[1]) && d.Triangle[1] != faceId) DeleteFace(d.Triangle[1]);

    // --- Rebuilding the adjacency of the new objects ---
    bool periodic = true;
    for (int cell : d.Cells)
        if (cell == M) periodic = false;
    for (int e : DistinctRealIds({d.NewEdge[2], d.NewEdge[3], d.NewEdge[4]})) UpdateEdgeFaces(e, periodic);
    for (int id : DistinctRealIds({d.NodeD[0], d.NodeD[2], d.NodeD[3], d.NodeD[4]})) UpdateNodeEdges(id, periodic);
    for (int id : DistinctRealIds({d.NodeU[1], d.NodeU[2], d.NodeU[3], d.NodeU[4]})) UpdateNodeEdges(id, periodic);
    if (periodic) {
        LinkPeriodicNewEdge();
        LinkPeriodicNewNodes();
    }

    return 7;
}
