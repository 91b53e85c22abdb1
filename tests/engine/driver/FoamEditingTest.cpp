// The editing helpers and adjacency rebuilds of the three-dimensional neighbour exchange, on
// the small exchange foam, and the foam checker the exchange tests rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/driver/ExchangeFoam.h"
#include "tests/engine/driver/FoamConsistency.h"

using foamtest::ExchangeFoam;

namespace {

constexpr int kMedium = CMusicalCells3D::kMedium;
constexpr int kPeriodic = CMusicalCells3D::kPeriodicSide;

void RemoveFaceFromCell(ExchangeFoam& f, int cell, int face) { f.b.Cell(cell).RemoveFace(face); }

std::vector<int> Slots(const CSEdge3DA& e) { return {e.m_FaceSlots[0], e.m_FaceSlots[1], e.m_FaceSlots[2]}; }
std::vector<int> Slots(const Node& n) { return {n.m_EdgeSlots[0], n.m_EdgeSlots[1], n.m_EdgeSlots[2], n.m_EdgeSlots[3]}; }

}  // namespace

TEST(FoamConsistency, ExchangeFoamsAreConsistent)
{
    for (bool withD : {true, false})
        for (bool withU : {true, false}) {
            ExchangeFoam f(withD, withU);
            EXPECT_EQ(foamtest::CheckFoam(f.model()), "") << withD << withU;
        }
    ExchangeFoam periodic(true, true, true);
    EXPECT_EQ(foamtest::CheckFoam(periodic.model()), "");
}

TEST(FoamConsistency, ReportsEachKindOfBreak)
{
    struct Case {
        const char* what;
        std::function<void(ExchangeFoam&)> breakIt;
        const char* expected;   // a piece of the report
    };
    const Case cases[] = {
        {"open cycle", [](ExchangeFoam& f) { f.b.Face3D(f.a).m_Edges.pop_back(); }, "do not meet"},
        {"stale face slot", [](ExchangeFoam& f) { f.b.Edge3D(f.E).m_FaceSlots[2] = kMedium; }, "face slots"},
        {"stale edge slot", [](ExchangeFoam& f) { f.model().FindNode(f.N1)->m_EdgeSlots[0] = kMedium; }, "edge slots"},
        {"face not listed", [](ExchangeFoam& f) { RemoveFaceFromCell(f, ExchangeFoam::Y, f.a); }, "but is listed by"},
        {"one-sided periodic node", [](ExchangeFoam& f) { f.model().FindNode(f.N1)->m_PeriodicBuddies.push_back(f.N2); }, "does not name it back"},
    };
    for (const auto& c : cases) {
        ExchangeFoam f;
        c.breakIt(f);
        EXPECT_NE(foamtest::CheckFoam(f.model()).find(c.expected), std::string::npos) << c.what;
    }
}

TEST(FoamEditing, UpdateFaceCellsCountsTheCellsThatListTheFace)
{
    struct Case {
        const char* what;
        std::function<void(ExchangeFoam&)> edit;
        bool periodic;
        int cell1, cell2;
    };
    const int X = ExchangeFoam::X, Y = ExchangeFoam::Y;
    const Case cases[] = {
        {"two cells, ascending", [](ExchangeFoam&) {}, false, X, Y},
        {"one cell: the Medium", [](ExchangeFoam& f) { RemoveFaceFromCell(f, ExchangeFoam::Y, f.a); }, false, X, kMedium},
        {"one cell, periodic", [](ExchangeFoam& f) { RemoveFaceFromCell(f, ExchangeFoam::Y, f.a); }, true, X, kPeriodic},
        {"three cells: unchanged", [](ExchangeFoam& f) { f.b.Cell(ExchangeFoam::Z).m_Faces.push_back(f.a); }, false, 7, 8},
        {"listed twice plus one: unchanged",
         [](ExchangeFoam& f) { f.b.Cell(ExchangeFoam::X).m_Faces.push_back(f.a); }, false, 7, 8},
        {"no cell: unchanged",
         [](ExchangeFoam& f) {
             RemoveFaceFromCell(f, ExchangeFoam::X, f.a);
             RemoveFaceFromCell(f, ExchangeFoam::Y, f.a);
         },
         false, 7, 8},
    };
    for (const auto& c : cases) {
        ExchangeFoam f;
        c.edit(f);
        auto& face = f.b.Face3D(f.a);
        face.m_Cell1 = 7;   // stale values the rebuild must overwrite or keep
        face.m_Cell2 = 8;
        CMusicalCells3D(f.model(), 0.0).UpdateFaceCells(f.a, c.periodic);
        EXPECT_EQ(face.m_Cell1, c.cell1) << c.what;
        EXPECT_EQ(face.m_Cell2, c.cell2) << c.what;
    }
}

TEST(FoamEditing, UpdateEdgeFacesFillsTheSlotsFromTheFaceCycles)
{
    struct Case {
        const char* what;
        std::function<void(ExchangeFoam&)> edit;
        bool periodic;
        std::function<std::vector<int>(const ExchangeFoam&)> expected;
    };
    const std::vector<int> stale{91, 92, 93};
    const Case cases[] = {
        {"three faces", [](ExchangeFoam&) {}, false, [](const ExchangeFoam& f) { return std::vector<int>{f.a, f.bFace, f.c}; }},
        {"two faces: the Medium third", [](ExchangeFoam& f) { f.b.Face3D(f.c).RemoveEdge(f.E); }, false,
         [](const ExchangeFoam& f) { return std::vector<int>{f.a, f.bFace, kMedium}; }},
        {"one face, periodic",
         [](ExchangeFoam& f) {
             f.b.Face3D(f.c).RemoveEdge(f.E);
             f.b.Face3D(f.bFace).RemoveEdge(f.E);
         },
         true, [](const ExchangeFoam& f) { return std::vector<int>{f.a, kPeriodic, kPeriodic}; }},
        {"no face: unchanged",
         [](ExchangeFoam& f) {
             for (int face : {f.a, f.bFace, f.c}) f.b.Face3D(face).RemoveEdge(f.E);
         },
         false, [&](const ExchangeFoam&) { return stale; }},
        {"four faces: unchanged", [](ExchangeFoam& f) { f.b.Face3D(f.XD).m_Edges.push_back(f.E); }, false,
         [&](const ExchangeFoam&) { return stale; }},
    };
    for (const auto& c : cases) {
        ExchangeFoam f;
        c.edit(f);
        auto& e = f.b.Edge3D(f.E);
        std::copy(stale.begin(), stale.end(), e.m_FaceSlots);
        CMusicalCells3D(f.model(), 0.0).UpdateEdgeFaces(f.E, c.periodic);
        EXPECT_EQ(Slots(e), c.expected(f)) << c.what;
    }
}

TEST(FoamEditing, UpdateNodeEdgesFillsTheSlotsFromTheEdgeEnds)
{
    ExchangeFoam f;
    Node& n1 = *f.model().FindNode(f.N1);
    const std::vector<int> four = Slots(n1);
    ASSERT_TRUE(std::is_sorted(four.begin(), four.end()));
    CMusicalCells3D ex(f.model(), 0.0);

    std::fill(std::begin(n1.m_EdgeSlots), std::end(n1.m_EdgeSlots), 99);
    ex.UpdateNodeEdges(f.N1, false);
    EXPECT_EQ(Slots(n1), four);

    // A fifth edge at the node: the rebuild cannot hold it and keeps the slots.
    const int extra = f.model().GetNextEdgeID();
    ex.AddEdge(extra, f.N1, f.N2);
    std::fill(std::begin(n1.m_EdgeSlots), std::end(n1.m_EdgeSlots), 99);
    ex.UpdateNodeEdges(f.N1, false);
    EXPECT_EQ(Slots(n1), std::vector<int>(4, 99));

    // Two edges: the rest of the slots take the fill value of the flag.
    const int lone = f.model().GetNextNodeID();
    ex.AddNode(lone, 0, 0, 50);
    const int e1 = f.model().GetNextEdgeID();
    ex.AddEdge(e1, lone, f.N2);
    ex.AddEdge(e1 + 1, f.N1, lone);
    ex.UpdateNodeEdges(lone, true);
    EXPECT_EQ(Slots(*f.model().FindNode(lone)), (std::vector<int>{e1, e1 + 1, kPeriodic, kPeriodic}));
    ex.UpdateNodeEdges(lone, false);
    EXPECT_EQ(Slots(*f.model().FindNode(lone)), (std::vector<int>{e1, e1 + 1, kMedium, kMedium}));
}

TEST(FoamEditing, GetFaceEdgeAtNodeFindsTheNeighbourInTheCycle)
{
    ExchangeFoam f;
    CMusicalCells3D ex(f.model(), 0.0);
    const auto& ring = f.b.Face3D(f.a).m_Edges;   // N1-Ra, Ra-Ra', Ra'-N2, N2-N1 (E last)
    ASSERT_EQ(ring.back(), f.E);
    const int ra = static_cast<int>(f.b.Edge3D(ring[0]).m_Node2);
    struct Case {
        int face, edge, node, expected;
    };
    const Case cases[] = {
        {f.a, f.E, f.N1, ring[0]},        // the next edge, across the wrap of the cycle
        {f.a, f.E, f.N2, ring[2]},        // the previous edge
        {f.a, ring[1], ra, ring[0]},      // an edge in the middle of the cycle
        {f.a, f.E, ra, -1},               // not an end of the edge
        {f.XU, f.E, f.N2, -1},            // the edge is not in the face
        {f.a, 9999, f.N1, -1},            // no such edge
        {kMedium, f.E, f.N1, -1},         // a sentinel face id
    };
    for (const auto& c : cases)
        EXPECT_EQ(ex.GetFaceEdgeAtNode(c.face, c.edge, c.node), c.expected) << c.face << ' ' << c.edge << ' ' << c.node;
}

TEST(FoamEditing, AddingAndDeletingObjects)
{
    ExchangeFoam f;
    CMekonData& m = f.model();
    CMusicalCells3D ex(m, 0.0);

    // An edge may be added before its end nodes exist.
    const int n = m.GetNextNodeID(), e = m.GetNextEdgeID();
    ex.AddEdge(e, n, n + 1);
    ex.AddEdge(e + 1, n + 1, n + 2);
    ex.AddEdge(e + 2, n + 2, n);
    ex.AddNode(n, 0, 0, 100);
    ex.AddNode(n + 1, 6, 0, 100);
    ex.AddNode(n + 2, 0, 6, 103);
    ASSERT_NE(dynamic_cast<CSEdge3DA*>(m.FindEdge(e)), nullptr);
    EXPECT_EQ(m.FindEdge(e)->m_Node2, static_cast<unsigned>(n + 1));
    EXPECT_EQ(m.FindNode(n + 2)->m_Initial[2], 103.0);

    const int t = m.GetNextFaceID();
    ex.AddTriangleFace(t, e, e + 1, e + 2);
    const auto& tri = f.b.Face3D(t);
    EXPECT_EQ(tri.m_Edges, (std::vector<int>{e, e + 1, e + 2}));
    ASSERT_EQ(tri.m_CentrenodeID, n + 3);   // the centre node takes the next node id
    const Node& centre = *m.FindNode(n + 3);
    EXPECT_DOUBLE_EQ(centre.m_Current[0], 2.0);
    EXPECT_DOUBLE_EQ(centre.m_Current[2], 101.0);

    std::vector<int> ring{e + 2, e, e + 1};
    ex.AddPolygonFace(t + 1, ring);
    EXPECT_TRUE(ring.empty());
    EXPECT_EQ(f.b.Face3D(t + 1).m_Edges, (std::vector<int>{e + 2, e, e + 1}));

    ex.DeleteFace(t);
    EXPECT_EQ(m.FindFace(t), nullptr);
    EXPECT_EQ(m.FindNode(n + 3), nullptr);
    ex.DeleteEdgeAndNodes(e);
    EXPECT_EQ(m.FindEdge(e), nullptr);
    EXPECT_EQ(m.FindNode(n), nullptr);
    EXPECT_EQ(m.FindNode(n + 1), nullptr);
    EXPECT_NE(m.FindNode(n + 2), nullptr);

    // Absent ids and sentinels are ignored, and nothing is inserted by looking them up.
    const std::size_t nodesBefore = m.m_Nodes.size(), edgesBefore = m.m_Edges.size(), facesBefore = m.m_Faces.size();
    for (int id : {9999, kMedium, -1}) {
        ex.DeleteFace(id);
        ex.DeleteEdgeAndNodes(id);
        ex.DeleteEdge(id);
        ex.DeleteNode(id);
        ex.UpdateFaceCells(id, false);
        ex.UpdateEdgeFaces(id, false);
        ex.UpdateNodeEdges(id, false);
    }
    EXPECT_EQ(m.m_Nodes.size(), nodesBefore);
    EXPECT_EQ(m.m_Edges.size(), edgesBefore);
    EXPECT_EQ(m.m_Faces.size(), facesBefore);
}
