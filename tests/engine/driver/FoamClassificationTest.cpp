// Choosing the neighbour exchange of a short edge in a foam of Cell3D cells, the refusals that
// leave the foam as it was, the boundary faces' pass and the periodic checks.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/FoamFixtures.h"
#include "tests/engine/driver/ExchangeFoam.h"
#include "tests/engine/driver/FoamConsistency.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using enginetest::LogCapture;
using enginetest::TempDir;
using foamtest::Polyhedron;

// A loaded foam and the text of its saved records, to tell whether anything changed.
struct Foam {
    TempDir dir;
    std::unique_ptr<CMekonData> model;

    Foam(const std::vector<Polyhedron>& cells, const foamtest::FoamOptions& options = {})
    {
        const std::string file = (dir / "foam.txt").string();
        enginetest::WriteAll(file, foamtest::FoamText(cells, options));
        model = std::make_unique<CMekonData>(file);
        EXPECT_EQ(model->LoadModel(false), 3) << model->LastError();
        model->m_HistoryRow = false;
    }
    std::string Saved()
    {
        const std::string file = (dir / "saved.txt").string();
        EXPECT_EQ(model->SaveModel(file), 3);
        return enginetest::SavedRecords(enginetest::ReadAll(file));
    }
    int EdgeBetween(int a, int b) const { return model->FindEdgeBetweenNodes(a, b); }
    // The node at a position (ids follow the corners as the fixture met them).
    int NodeAt(const Vector3& p) const
    {
        for (const auto& [id, node] : model->m_Nodes)
            if ((node->GetXYZ() - p).Length() < 1e-9) return id;
        return -1;
    }
};

// One cell: a box of 10 x 10 x 10 whose top is folded along a diagonal into two triangles that
// open onto the Medium (the fold's far corner raised by `lift`).
Polyhedron RoofBox(double lift)
{
    const Vector3 a{0, 0, 10}, b{10, 0, 10}, c{10, 10, 10 + lift}, d{0, 10, 10};
    const Vector3 a0{0, 0, 0}, b0{10, 0, 0}, c0{10, 10, 0}, d0{0, 10, 0};
    Polyhedron p;
    p.faces = {{a0, d0, c0, b0}, {a0, b0, b, a}, {b0, c0, c, b}, {c0, d0, d, c}, {d0, a0, a, d},
               {a, b, d}, {b, c, d}};
    return p;
}

// The short edge of five real cells has only large faces: edge to triangle. One edge of the new
// triangle then has a triangle among its faces and no other triangle near: triangle to edge,
// back to one edge shared by the three side cells. Each exchange clears the sub-elements flag
// of its five cells and leaves a consistent foam.
TEST(FoamClassification, LargeFacesGiveATriangleAndTheTriangleGivesAnEdgeBack)
{
    foamtest::ExchangeFoam foam;
    CMekonData& m = foam.model();
    using F = foamtest::ExchangeFoam;
    auto built = [&](bool value) {
        for (int id : {F::X, F::Y, F::Z, F::D, F::U}) static_cast<Cell3D&>(*m.m_Elements.at(id)).m_SubElementsBuilt = value;
    };
    auto rebuiltAll = [&] {
        bool all = true;
        for (int id : {F::X, F::Y, F::Z, F::D, F::U})
            all = all && !static_cast<const Cell3D&>(*m.m_Elements.at(id)).m_SubElementsBuilt;
        return all;
    };
    built(true);
    LogCapture log;
    {
        CMusicalCells3D exchange(m, 11.0);
        ASSERT_EQ(exchange.ChangeNeighboursAtEdge(foam.E), 1) << log.Captured();
    }
    EXPECT_EQ(m.FindEdge(foam.E), nullptr);
    EXPECT_TRUE(rebuiltAll());
    EXPECT_EQ(foamtest::CheckFoam(m), "");
    const auto& d = static_cast<const Cell3D&>(*m.m_Elements.at(F::D));
    const int triangle = d.GetSharedFaceID(F::U);
    ASSERT_GE(triangle, 0);
    const CSFace* t = m.FindFace(triangle);
    ASSERT_EQ(t->m_Edges.size(), 3u);

    built(true);
    {
        CMusicalCells3D exchange(m, 11.0);
        ASSERT_EQ(exchange.ChangeNeighboursAtEdge(t->m_Edges[1]), 1) << log.Captured();
    }
    EXPECT_EQ(m.FindFace(triangle), nullptr);
    EXPECT_TRUE(rebuiltAll());
    EXPECT_EQ(foamtest::CheckFoam(m), "");
    EXPECT_EQ(d.GetSharedFaceID(F::U), -1);
    // The three side cells share one edge again.
    const auto& x = static_cast<const Cell3D&>(*m.m_Elements.at(F::X));
    EXPECT_GE(x.GetSharedEdgeID(F::Y, F::Z), 0);
    EXPECT_EQ(log.Count("NOT CHANGING"), 0) << log.Captured();
}

// Across a periodic boundary the new triangle gets a copy; an edge of the triangle then sees
// the triangle and its copy only, which is no pair: triangle to edge again.
TEST(FoamClassification, TriangleWhoseOnlyNeighbourIsItsOwnCopyGoesBackToAnEdge)
{
    foamtest::ExchangeFoam foam(true, true, true);
    CMekonData& m = foam.model();
    LogCapture log;
    {
        CMusicalCells3D exchange(m, 11.0);
        ASSERT_EQ(exchange.ChangeNeighboursAtEdge(foam.E), 1) << log.Captured();
    }
    const int t = foam.b.Cell(foamtest::ExchangeFoam::D).m_Faces.front();
    const CSFace* triangle = m.FindFace(t);
    ASSERT_NE(triangle, nullptr);
    ASSERT_EQ(triangle->m_Edges.size(), 3u);
    ASSERT_GE(static_cast<const CSFace3DA&>(*triangle).m_Periodic, 0);
    const std::size_t faces = m.m_Faces.size();
    {
        CMusicalCells3D exchange(m, 11.0);
        ASSERT_EQ(exchange.ChangeNeighboursAtEdge(triangle->m_Edges[0]), 1) << log.Captured();
    }
    EXPECT_EQ(m.m_Faces.size(), faces - 2);   // the triangle and its copy
    EXPECT_EQ(log.Count("NOT CHANGING"), 0) << log.Captured();
    EXPECT_EQ(foamtest::CheckFoam(m), "");
}

// An edge with three periodic copies is never an edge-to-triangle or triangle-to-edge case.
TEST(FoamClassification, EdgeWithThreePeriodicCopiesGoesToTheMediumTest)
{
    foamtest::ExchangeFoam foam;
    CMekonData& m = foam.model();
    // Three more edges between the end nodes' neighbours stand for the copies.
    auto& edge = static_cast<CSEdge3DA&>(*m.m_Edges.at(foam.E));
    std::vector<int> copies;
    for (const auto& [id, other] : m.m_Edges)
        if (id != foam.E && copies.size() < 3) copies.push_back(id);
    edge.m_Periodic = copies;
    const std::string before = foamtest::Fingerprint(m);
    LogCapture log;
    CMusicalCells3D exchange(m, 11.0);
    EXPECT_EQ(exchange.ChangeNeighboursAtEdge(foam.E), -7);
    EXPECT_EQ(log.Count("Case 3 Not Medium or Case 4 NOT CHANGING NEIGHBOURS"), 1) << log.Captured();
    EXPECT_EQ(foamtest::Fingerprint(m), before);
}

// An edge that is not a three-dimensional edge of the model, or whose configuration misses a
// face, a cell or a node, is refused before anything changes: -7, a line in the log naming it.
TEST(FoamClassification, EdgesThatAreNotThereOrMissPartsAreRefusedUnchanged)
{
    struct Case {
        const char* what;
        void (*breakModel)(CMekonData&, int edge);
        bool useOtherId;
        const char* logged;
    };
    const Case cases[] = {
        {"no such edge", nullptr, true, "is not a three-dimensional edge of the model"},
        {"a face slot names no face",
         [](CMekonData& m, int e) { static_cast<CSEdge3DA&>(*m.m_Edges.at(e)).m_FaceSlots[1] = 777; },
         false, "face 777"},
        {"a face names a missing cell",
         [](CMekonData& m, int e) {
             const int f = static_cast<CSEdge3DA&>(*m.m_Edges.at(e)).m_FaceSlots[0];
             m.m_Faces.at(f)->m_Cell1 = 555;
         },
         false, "Cell3D 555"},
        {"an end node lists a missing edge",
         [](CMekonData& m, int e) {
             const int n = static_cast<int>(m.m_Edges.at(e)->m_Node1);
             m.m_Nodes.at(n)->m_EdgeSlots[0] = 4444;
         },
         false, "edge 4444"},
        {"an end node is missing",
         [](CMekonData& m, int e) { m.m_Edges.at(e)->m_Node2 = 3333; }, false, "node 3333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Foam foam(foamtest::TruncatedOctahedronBlock(2, 2, 2, 1.0), foamtest::WithMinLength(2.0));
        ASSERT_EQ(foam.model->m_Elements.size(), 9u);
        ASSERT_EQ(foamtest::CheckFoam(*foam.model), "");
        // An edge of the central cell (id 9): all its faces are hexagons and squares.
        const auto& centre = static_cast<const Cell3D&>(*foam.model->m_Elements.at(9));
        const int edge = foam.model->m_Faces.at(centre.m_Faces[0])->m_Edges[0];
        if (c.breakModel) c.breakModel(*foam.model, edge);
        const std::string before = foam.Saved();
        LogCapture log;
        CMusicalCells3D exchange(*foam.model, 11.0);
        EXPECT_EQ(exchange.ChangeNeighboursAtEdge(c.useOtherId ? 98765 : edge), -7);
        EXPECT_NE(log.Captured().find(c.logged), std::string::npos) << log.Captured();
        EXPECT_NE(log.Captured().find("NOT CHANGING NEIGHBOURS"), std::string::npos) << log.Captured();
        EXPECT_EQ(foam.Saved(), before);
    }
}

// Two triangles folded on the surface of a cell: "Case 3 Medium", nothing changes. Where the
// rims' third face slots are free (-1) rather than the Medium, the surface is not recognised
// and the fold fits no case. Either way the cell keeps its sub-elements.
TEST(FoamClassification, SurfaceTrianglesAreTheMediumCaseAndOtherPairsFitNoCase)
{
    struct Case {
        const char* what;
        bool freeSlots;
        const char* logged;
    };
    const Case cases[] = {
        {"folded surface", false, "Case 3 Medium NOT CHANGING NEIGHBOURS\n\n"},
        {"free third slots", true, "Case 3 Not Medium or Case 4 NOT CHANGING NEIGHBOURS\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Foam foam({RoofBox(1.0)}, foamtest::WithMinLength(2.0));
        ASSERT_EQ(foamtest::CheckFoam(*foam.model), "");
        if (c.freeSlots)
            for (auto& [id, base] : foam.model->m_Edges) {
                int& third = static_cast<CSEdge3DA&>(*base).m_FaceSlots[2];
                if (third == 10000001) third = -1;
            }
        for (auto& [id, element] : foam.model->m_Elements)
            if (auto* cell = dynamic_cast<Cell3D*>(element.get())) cell->m_SubElementsBuilt = true;
        const int a = foam.NodeAt({0, 0, 10}), b = foam.NodeAt({10, 0, 10}), d = foam.NodeAt({0, 10, 10});
        const std::string before = foam.Saved();
        // The rim edge a-b of the first triangle, and the fold b-d itself.
        for (int edge : {foam.EdgeBetween(a, b), foam.EdgeBetween(b, d)}) {
            ASSERT_GE(edge, 0);
            LogCapture log;
            CMusicalCells3D exchange(*foam.model, 11.0);
            EXPECT_EQ(exchange.ChangeNeighboursAtEdge(edge), -7);
            EXPECT_NE(log.Captured().find(korvo::Format("Edge %d is short CHANGING NEIGHBOURS\n", edge)), std::string::npos);
            EXPECT_NE(log.Captured().find(c.logged), std::string::npos) << log.Captured();
            EXPECT_EQ(log.Count("NOT CHANGING"), 1);
            EXPECT_EQ(exchange.ClassifyMediumTriangles(edge), c.freeSlots ? -1 : 3);
        }
        EXPECT_EQ(foam.Saved(), before);
        for (auto& [id, element] : foam.model->m_Elements)
            if (auto* cell = dynamic_cast<Cell3D*>(element.get())) {
                EXPECT_TRUE(cell->m_SubElementsBuilt) << id;
            }
    }
}

// The Medium case needs a triangle on the surface whose one neighbouring triangle has no
// further triangle beyond its other edges.
TEST(FoamClassification, MediumCaseNeedsALoneSurfacePairOfTriangles)
{
    struct Case {
        const char* what;
        void (*change)(CMekonData&, int triangle, int sideBeyond);
    };
    const Case cases[] = {
        {"as built", nullptr},
        {"the triangle lies inside the tissue", [](CMekonData& m, int t, int) { m.m_Faces.at(t)->m_Cell2 = 1; }},
        {"a further triangle beyond the neighbour",
         [](CMekonData& m, int, int side) { m.m_Faces.at(side)->m_Edges.pop_back(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Foam foam({RoofBox(1.0)}, foamtest::WithMinLength(2.0));
        CMekonData& m = *foam.model;
        const int a = foam.NodeAt({0, 0, 10}), b = foam.NodeAt({10, 0, 10}), cc = foam.NodeAt({10, 10, 11});
        const int rim = foam.EdgeBetween(a, b);
        int triangle = -1, side = -1;
        for (int f : static_cast<const CSEdge3DA&>(*m.m_Edges.at(rim)).m_FaceSlots)
            if (f < 10000001 && m.m_Faces.at(f)->m_Edges.size() == 3) triangle = f;
        for (int f : static_cast<const CSEdge3DA&>(*m.m_Edges.at(foam.EdgeBetween(b, cc))).m_FaceSlots)
            if (f < 10000001 && m.m_Faces.at(f)->m_Edges.size() == 4) side = f;
        ASSERT_GE(triangle, 0);
        ASSERT_GE(side, 0);
        if (c.change) c.change(m, triangle, side);
        CMusicalCells3D exchange(m, 11.0);
        EXPECT_EQ(exchange.ClassifyMediumTriangles(rim), c.change ? -1 : 3);
    }
    // An edge with no triangle around it.
    Foam foam({RoofBox(1.0)}, foamtest::WithMinLength(2.0));
    CMusicalCells3D exchange(*foam.model, 11.0);
    EXPECT_EQ(exchange.ClassifyMediumTriangles(foam.EdgeBetween(foam.NodeAt({0, 0, 0}), foam.NodeAt({10, 0, 0}))), -1);
}

// The boundary faces' pass: nothing qualifies in a foam of regular cells (no log); a long thin
// surface face gives up its shortest edge, and the pass stops at the first such face.
TEST(FoamClassification, BoundaryFacesPassExchangesAtTheFirstElongatedFace)
{
    {
        Foam foam(foamtest::TruncatedOctahedronBlock(2, 2, 2, 1.0), foamtest::WithMinLength(2.0));
        LogCapture log;
        CMusicalCells3D exchange(*foam.model, 11.0);
        EXPECT_EQ(exchange.CheckBoundaryFaces(), 0);
        EXPECT_EQ(log.Captured(), "");
    }
    {
        // A slab 40 long, 1 wide, 10 high: its side faces 40 x 1 have a squared perimeter over
        // area of 168; the first in id order is the bottom, 40 x 1 too.
        Foam foam({foamtest::Box({0, 0, 0}, {40, 1, 10})}, foamtest::WithMinLength(2.0));
        CMekonData& m = *foam.model;
        const auto& bottom = static_cast<const CSFace3DA&>(*m.m_Faces.begin()->second);
        const int shortest = bottom.GetShortestEdge();
        ASSERT_NEAR(m.m_Edges.at(shortest)->GetLength(), 1.0, 1e-12);
        LogCapture log;
        CMusicalCells3D exchange(m, 11.0);
        EXPECT_EQ(exchange.CheckBoundaryFaces(), 1);
        EXPECT_EQ(log.Count("is short CHANGING NEIGHBOURS"), 1) << log.Captured();
        EXPECT_NE(log.Captured().find(korvo::Format("Edge %d is short CHANGING NEIGHBOURS\n", shortest)), std::string::npos)
            << log.Captured();
    }
    {
        // The same slab with its cells' exchange switched off: the faces are not looked at.
        Foam foam({foamtest::Box({0, 0, 0}, {40, 1, 10})}, foamtest::WithMinLength(0.0));
        LogCapture log;
        CMusicalCells3D exchange(*foam.model, 11.0);
        EXPECT_EQ(exchange.CheckBoundaryFaces(), 0);
        EXPECT_EQ(log.Captured(), "");
    }
}

// The periodic offsets: each node that is the lowest of its images compares its offsets to
// its (first three) images with the first non-zero offset seen on each axis; an offset above
// 10 more than 10 away from it is inconsistent.
TEST(FoamClassification, PeriodicityComparesTheOffsetsBetweenImages)
{
    struct Case {
        const char* what;
        std::vector<double> xOffsets;   // node k + 1 at x = 0 has an image at x = offset
        bool periodic;
    };
    const Case cases[] = {
        {"no images", {}, true},
        {"100 and 120", {100.0, 120.0}, false},
        {"100 and 105", {100.0, 105.0}, true},
        {"100 and 110 (exactly 10 apart)", {100.0, 110.0}, true},
        {"small offsets are not compared", {100.0, 5.0}, true},
        {"the first non-zero offset is the reference", {0.0, 30.0, 100.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData m;
        m.m_Dimension = 5;
        for (std::size_t k = 0; k < c.xOffsets.size(); ++k) {
            const int id = static_cast<int>(k) + 1, image = id + 100;
            m.AddNodeXYZ(id, 0.0, 3.0 * k, 7.0);
            m.AddNodeXYZ(image, c.xOffsets[k], 3.0 * k, 7.0);
            m.FindNode(id)->m_PeriodicBuddies = {image};
            m.FindNode(image)->m_PeriodicBuddies = {id};
        }
        CMusicalCells3D foam(m, 11.0);
        EXPECT_EQ(foam.CheckPeriodicity(), c.periodic);
    }
}

TEST(FoamClassification, PeriodicityLooksAtTheLowestImageAndItsFirstThreeImages)
{
    CMekonData m;
    m.m_Dimension = 5;
    m.AddNodeXYZ(1, 0, 0, 0);
    m.AddNodeXYZ(2, 100, 0, 0);
    m.AddNodeXYZ(3, 0, 100, 0);
    m.AddNodeXYZ(4, 100, 100, 0);
    m.AddNodeXYZ(5, 150, 0, 0);
    // Node 2 is not the lowest of its images: its own offset of 150 to node 5 is not compared.
    m.FindNode(1)->m_PeriodicBuddies = {2, 3, 4};
    m.FindNode(2)->m_PeriodicBuddies = {1, 5};
    CMusicalCells3D foam(m, 11.0);
    EXPECT_TRUE(foam.CheckPeriodicity());
    // A fourth image of node 1 is not looked at either.
    m.FindNode(1)->m_PeriodicBuddies = {2, 3, 4, 5};
    EXPECT_TRUE(foam.CheckPeriodicity());
    m.FindNode(1)->m_PeriodicBuddies = {2, 3, 5};
    EXPECT_FALSE(foam.CheckPeriodicity());

    double dx = -1, dy = -1, dz = -1;
    m.AddNodeXYZ(6, -3, 4, -12);
    foam.GetNodeSeparation(6, 4, dx, dy, dz);
    EXPECT_EQ(std::vector<double>({dx, dy, dz}), std::vector<double>({103.0, 96.0, 12.0}));
}

}  // namespace
