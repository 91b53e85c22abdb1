// The triangle-pair exchange on a small hand-built cluster: a short edge E between two
// triangles T and O, whose end cells m and o already share two triangles K1 and K2.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/driver/CMusicalCells3D.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/driver/FoamConsistency.h"
#include "tests/engine/driver/PairCluster.h"

using foamtest::PairCluster;

namespace {

std::vector<int> SharedFaces(PairCluster& p, int c1, int c2)
{
    std::vector<int> a = p.b.Cell(c1).m_Faces, b = p.b.Cell(c2).m_Faces, out;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

}  // namespace

TEST(TrianglePair, ClusterIsConsistent)
{
    for (bool triangleAB : {false, true}) {
        PairCluster p(triangleAB);
        EXPECT_EQ(foamtest::CheckFoam(p.b.m), "") << triangleAB;
        EXPECT_TRUE(p.b.Cell(PairCluster::m).SharesTwoTriangularFaces(PairCluster::o));
    }
}

TEST(TrianglePair, EdgeContractsAndMAndOShareOneNewFace)
{
    PairCluster p;
    CMekonData& model = p.b.m;
    const int n = model.GetNextNodeID();
    CMusicalCells3D ex(model, 11.0);
    ASSERT_EQ(ex.MergeTrianglePair(p.E, p.T, p.O), 7);

    // N at E's former midpoint; E, its end nodes, T, O, K1, K2 and the triangles' apexes gone.
    ASSERT_NE(model.FindNode(n), nullptr);
    EXPECT_EQ(model.FindNode(n)->GetXYZ(), Vector3(0, 0, 0));
    EXPECT_EQ(model.FindEdge(p.E), nullptr);
    for (int node : {p.Em, p.Eo, p.hT, p.hO}) EXPECT_EQ(model.FindNode(node), nullptr) << node;
    for (int f : {p.T, p.O, p.K1, p.K2}) EXPECT_EQ(model.FindFace(f), nullptr) << f;

    // m and o share exactly one face, its cells in id order, a closed ring through N, the far
    // corners of K1 and K2 and the ends of the new edge G1-G2.
    const std::vector<int> shared = SharedFaces(p, PairCluster::m, PairCluster::o);
    ASSERT_EQ(shared.size(), 1u);
    const auto& face = p.b.Face3D(shared[0]);
    EXPECT_EQ(face.m_Cell1, PairCluster::m);
    EXPECT_EQ(face.m_Cell2, PairCluster::o);
    std::vector<int> ring;
    face.GetNodeIDs(ring);
    std::sort(ring.begin(), ring.end());
    std::vector<int> expected{n, p.qT, p.G1, p.G2, p.qO};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ring, expected);
    EXPECT_GE(model.FindEdgeBetweenNodes(p.G1, p.G2), 0);
    EXPECT_EQ(foamtest::CheckFoam(model), "");
}

TEST(TrianglePair, RefusesBrokenConfigurationsWithoutTouchingTheModel)
{
    struct Case {
        const char* what;
        std::function<void(PairCluster&, int&, int&, int&)> prepare;   // edge, triangle, other
    };
    const Case cases[] = {
        {"not an edge", [](PairCluster&, int& e, int&, int&) { e = 9999; }},
        {"not a triangle", [](PairCluster& p, int&, int& t, int&) { t = p.b.Cell(PairCluster::m).m_Faces.front(); }},
        {"the same triangle twice", [](PairCluster& p, int&, int&, int& o) { o = p.T; }},
        {"m and o share one face",
         [](PairCluster& p, int&, int&, int&) {
             p.b.Cell(PairCluster::m).RemoveFace(p.K2);
             p.b.Cell(PairCluster::o).RemoveFace(p.K2);
             p.b.m.DeleteFace(p.K2);
         }},
        {"a cell is missing", [](PairCluster& p, int&, int&, int&) { p.b.m.m_Elements.erase(PairCluster::S); }},
        // Collapsing E would leave the triangle A|B with two edges, both p - N, and p - N in four faces.
        {"a collapsing face is a triangle", nullptr},
    };
    for (const auto& c : cases) {
        PairCluster p(c.prepare == nullptr);
        int e = p.E, t = p.T, o = p.O;
        if (c.prepare) c.prepare(p, e, t, o);
        const std::string before = foamtest::Fingerprint(p.b.m);
        enginetest::LogCapture log;
        CMusicalCells3D ex(p.b.m, 11.0);
        EXPECT_EQ(ex.MergeTrianglePair(e, t, o), CMusicalCells3D::kRefused) << c.what;
        EXPECT_EQ(foamtest::Fingerprint(p.b.m), before) << c.what;
        EXPECT_EQ(log.Count("NOT CHANGING NEIGHBOURS"), 1) << c.what << ": " << log.Captured();
    }
}

// The other two exchanges would leave a triangle around E or T with two edges: they refuse.
TEST(TrianglePair, TheOtherExchangesRefuseTheCluster)
{
    struct Case {
        const char* what;
        std::function<int(CMusicalCells3D&, PairCluster&)> run;
    };
    const Case cases[] = {
        {"edge to triangle", [](CMusicalCells3D& ex, PairCluster& p) { return ex.EdgeToTriangle(p.E); }},
        {"triangle to edge", [](CMusicalCells3D& ex, PairCluster& p) { return ex.TriangleToEdge(p.T); }},
    };
    for (const auto& c : cases) {
        PairCluster p;
        const std::string before = foamtest::Fingerprint(p.b.m);
        enginetest::LogCapture log;
        CMusicalCells3D ex(p.b.m, 11.0);
        EXPECT_EQ(c.run(ex, p), CMusicalCells3D::kRefused) << c.what;
        EXPECT_EQ(foamtest::Fingerprint(p.b.m), before) << c.what;
        EXPECT_EQ(log.Count("would be left with fewer than three edges"), 1) << c.what << ": " << log.Captured();
    }
}

// Classified from the short edge alone: the triangle beside it and the one beside that make a
// pair whose end cells already share two triangles, so the pair is merged ("Case 5"); the five
// cells rebuild their sub-elements.
TEST(TrianglePair, ShortEdgeOfTheClusterIsClassifiedAsAPairAndMerged)
{
    PairCluster p;
    CMekonData& model = p.b.m;
    for (int c : {PairCluster::S, PairCluster::AT, PairCluster::BO, PairCluster::m, PairCluster::o}) {
        p.b.Cell(c).BuildTetrahedra();
        p.b.Cell(c).m_SubElementsBuilt = true;
    }
    enginetest::LogCapture log;
    CMusicalCells3D ex(model, 11.0);
    EXPECT_EQ(ex.ClassifyTrianglePair(p.E, p.T, p.O), 5);
    ASSERT_EQ(ex.ChangeNeighboursAtEdge(p.E), 1) << log.Captured();
    EXPECT_NE(log.Captured().find("Case 5 performed.\n\n"), std::string::npos) << log.Captured();
    EXPECT_EQ(SharedFaces(p, PairCluster::m, PairCluster::o).size(), 1u);
    EXPECT_EQ(foamtest::CheckFoam(model), "");
    for (int c : {PairCluster::S, PairCluster::AT, PairCluster::BO, PairCluster::m, PairCluster::o})
        EXPECT_FALSE(p.b.Cell(c).m_SubElementsBuilt) << c;
}
