// The edge-to-triangle exchange on the five-cell exchange foam: inside the tissue, on its
// surface, and refused configurations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "engine/driver/CMusicalCells3D.h"
#include "engine/model/CSEdge2DA.h"
#include "platform/Format.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/driver/ExchangeFoam.h"
#include "tests/engine/driver/FoamConsistency.h"

using foamtest::ExchangeFoam;

namespace {

constexpr double kL = 11.0;

// The corner nodes of a face, from its edge cycle.
std::vector<int> Corners(ExchangeFoam& f, int faceId)
{
    std::vector<int> out;
    f.b.Face3D(faceId).GetNodeIDs(out);
    return out;
}

Vector3 At(ExchangeFoam& f, int node) { return f.model().FindNode(node)->GetXYZ(); }

std::set<int> EdgeIds(const CMekonData& m)
{
    std::set<int> ids;
    for (const auto& [id, e] : m.m_Edges) ids.insert(id);
    return ids;
}

}  // namespace

TEST(EdgeToTriangle, InteriorEdgeBecomesATriangleOfSideLBetweenItsEndCells)
{
    ExchangeFoam f;
    CMekonData& m = f.model();
    const std::size_t faceCount = m.m_Faces.size();
    CMusicalCells3D ex(m, kL);
    ASSERT_EQ(ex.EdgeToTriangle(f.E), 7);

    // The new face is a triangle between D and U, first in both face lists.
    ASSERT_EQ(m.m_Faces.size(), faceCount + 1);
    const int t = f.b.Cell(ExchangeFoam::D).m_Faces.front();
    EXPECT_EQ(f.b.Cell(ExchangeFoam::U).m_Faces.front(), t);
    const auto& tri = f.b.Face3D(t);
    ASSERT_EQ(tri.m_Edges.size(), 3u);
    EXPECT_EQ(tri.m_Cell1, ExchangeFoam::D);
    EXPECT_EQ(tri.m_Cell2, ExchangeFoam::U);

    // Its corners lie at L / sqrt(3) from the old midpoint along the three face directions
    // (90, 210, 330 degrees), so its sides are all L.
    const std::vector<int> corners = Corners(f, t);
    ASSERT_EQ(corners.size(), 3u);
    const double r = kL / std::sqrt(3.0);
    std::vector<double> angles;
    for (int n : corners) {
        const Vector3 p = At(f, n);
        EXPECT_NEAR(p.Length(), r, 1e-12);
        EXPECT_NEAR(p.z, 0.0, 1e-12);
        angles.push_back(std::round(std::atan2(p.y, p.x) * 180.0 / std::acos(-1.0) + 360.0));
    }
    std::sort(angles.begin(), angles.end());
    EXPECT_EQ(angles, (std::vector<double>{210.0, 330.0, 450.0}));
    double shortest = 1e300;
    for (int e : tri.m_Edges) shortest = std::min(shortest, m.FindEdge(e)->GetLength());
    EXPECT_NEAR(shortest, kL, 1e-12);

    // The old edge and its nodes are gone; a, b, c lost it; each cap gained one new edge.
    EXPECT_EQ(m.FindEdge(f.E), nullptr);
    EXPECT_EQ(m.FindNode(f.N1), nullptr);
    EXPECT_EQ(m.FindNode(f.N2), nullptr);
    for (int face : {f.a, f.bFace, f.c}) EXPECT_EQ(f.b.Face3D(face).m_Edges.size(), 3u) << face;
    for (int cap : {f.XD, f.YD, f.ZD, f.XU, f.YU, f.ZU}) {
        const auto& ring = f.b.Face3D(cap).m_Edges;
        EXPECT_EQ(ring.size(), 5u) << cap;
        EXPECT_EQ(std::count_if(ring.begin(), ring.end(), [&](int e) { return tri.HasEdge(e); }), 1) << cap;
    }
    // The side cells no longer meet along one edge: each triangle edge lies in T and two caps.
    for (int e : tri.m_Edges) {
        std::vector<int> cells;
        f.b.Edge3D(e).GetCellIDs(cells);
        std::sort(cells.begin(), cells.end());
        EXPECT_EQ(cells.size(), 3u);
        EXPECT_TRUE(std::binary_search(cells.begin(), cells.end(), ExchangeFoam::D));
        EXPECT_TRUE(std::binary_search(cells.begin(), cells.end(), ExchangeFoam::U));
    }
    EXPECT_EQ(foamtest::CheckFoam(m), "");
}

// The new nodes lie at the radius that puts the closest pair L apart wherever that radius is
// harmless: faces a and b 50 or 30 degrees apart give a closest pair of L (every radius was
// held at L, giving 9.30 at 50 degrees and 5.69 at 30). Only faces nearly together, where the
// radius runs away (twenty lengths at three degrees), have it held at two lengths.
TEST(EdgeToTriangle, TheClosestNewNodesAreLApartUnlessTheFacesAreNearlyTogether)
{
    const double pi = std::acos(-1.0);
    const struct Case {
        double degrees;   // between the directions to faces a and b
        double radius;    // of the new nodes from the old midpoint
    } cases[] = {
        {50.0, kL / (2.0 * std::sin(25.0 * pi / 180.0))},
        {30.0, kL / (2.0 * std::sin(15.0 * pi / 180.0))},
        {10.0, 2.0 * kL},
        {3.0, 2.0 * kL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        ExchangeFoam f;
        CMekonData& m = f.model();
        // Face b's centre turned to c.degrees from face a's (at 90 degrees), in the plane
        // normal to the edge through its midpoint, the origin.
        Node* centre = m.FindNode(f.b.Face3D(f.bFace).m_CentrenodeID);
        const double length = std::hypot(centre->m_Current[0], centre->m_Current[1]);
        const double angle = (90.0 + c.degrees) * pi / 180.0;
        centre->m_Current[0] = length * std::cos(angle);
        centre->m_Current[1] = length * std::sin(angle);
        centre->m_Current[2] = 0.0;
        CMusicalCells3D ex(m, kL);
        ASSERT_EQ(ex.EdgeToTriangle(f.E), 7);
        const int t = f.b.Cell(ExchangeFoam::D).m_Faces.front();
        const std::vector<int> corners = Corners(f, t);
        ASSERT_EQ(corners.size(), 3u);
        // A new node goes no further than 0.9 of the way to the face centre it is placed
        // towards (past the centre it would leave its face): the centres here lie 10 from the
        // midpoint, so radii over 9 are held at 9.
        const double radius = std::min(c.radius, 0.9 * length);
        for (int n : corners) EXPECT_NEAR(At(f, n).Length(), radius, 1e-9) << "node " << n;
        double shortest = 1e300;
        for (int e : f.b.Face3D(t).m_Edges) shortest = std::min(shortest, m.FindEdge(e)->GetLength());
        EXPECT_NEAR(shortest, 2.0 * radius * std::sin(c.degrees * pi / 360.0), 1e-9);
        if (radius == c.radius && c.radius < 2.0 * kL) EXPECT_NEAR(shortest, kL, 1e-9);
    }
}

TEST(EdgeToTriangle, SurfaceConfigurationsBuildOnlyWhatExists)
{
    struct Case {
        bool withD, withU;
        int newFaces, newEdges, newNodes;   // nodes without the face centre
    };
    const Case cases[] = {
        {true, false, 1, 3, 3},    // U is the Medium: T belongs to D only
        {false, true, 1, 3, 3},    // D is the Medium: T belongs to U only
        {false, false, 0, 3, 3},   // no end cell: three side edges on shared nodes, no face
    };
    for (const auto& c : cases) {
        ExchangeFoam f(c.withD, c.withU);
        CMekonData& m = f.model();
        const std::size_t faces = m.m_Faces.size(), nodes = m.m_Nodes.size();
        const std::set<int> edgesBefore = EdgeIds(m);
        CMusicalCells3D ex(m, kL);
        ASSERT_EQ(ex.EdgeToTriangle(f.E), 7);
        EXPECT_EQ(m.m_Faces.size(), faces + c.newFaces);
        // Edges: the new ones in, E out.
        EXPECT_EQ(m.m_Edges.size(), edgesBefore.size() + c.newEdges - 1);
        EXPECT_EQ(m.m_Nodes.size(), nodes + c.newNodes + c.newFaces - 2);
        if (c.newFaces) {
            const int owner = c.withD ? ExchangeFoam::D : ExchangeFoam::U;
            const int t = f.b.Cell(owner).m_Faces.front();
            EXPECT_EQ(f.b.Face3D(t).m_Cell1, owner);
            EXPECT_EQ(f.b.Face3D(t).m_Cell2, CMusicalCells3D::kMedium);
        }
        EXPECT_EQ(foamtest::CheckFoam(m), "") << c.withD << c.withU;
    }
}

TEST(EdgeToTriangle, RefusesBrokenConfigurationsWithoutTouchingTheModel)
{
    struct Case {
        const char* what;
        std::function<int(ExchangeFoam&)> prepare;   // returns the edge id to exchange
    };
    const Case cases[] = {
        {"no such edge", [](ExchangeFoam&) { return 9999; }},
        {"a sentinel id", [](ExchangeFoam&) { return CMusicalCells3D::kMedium; }},
        {"not a 3D edge",
         [](ExchangeFoam& f) {
             const int id = f.model().GetNextEdgeID();
             f.model().AddEdge(0, id, f.N1, f.N2);
             return id;
         }},
        {"a face of the edge is missing",
         [](ExchangeFoam& f) {
             f.model().DeleteFace(f.bFace);
             return f.E;
         }},
        {"a side cell is missing",
         [](ExchangeFoam& f) {
             f.model().m_Elements.erase(ExchangeFoam::X);
             return f.E;
         }},
        {"a cap face is missing",
         [](ExchangeFoam& f) {
             f.model().DeleteFace(f.XU);
             return f.E;
         }},
    };
    for (const auto& c : cases) {
        ExchangeFoam f;
        const int id = c.prepare(f);
        const std::string before = foamtest::Fingerprint(f.model());
        enginetest::LogCapture log;
        CMusicalCells3D ex(f.model(), kL);
        EXPECT_EQ(ex.EdgeToTriangle(id), CMusicalCells3D::kRefused) << c.what;
        EXPECT_EQ(foamtest::Fingerprint(f.model()), before) << c.what;
        EXPECT_EQ(log.Count("NOT CHANGING NEIGHBOURS"), 1) << c.what << ": " << log.Captured();
    }
}

TEST(EdgeToTriangle, CoincidingCellsAreRefusedBeforeAnythingChanges)
{
    ExchangeFoam f;
    // The cap above X now names Y as its other cell, so the cell at N2 is Y as well: the
    // triangle would be a face of Y with itself on one side and Y's faces would repeat.
    f.b.Face3D(f.XU).m_Cell2 = ExchangeFoam::Y;
    const std::string before = foamtest::Fingerprint(f.model());
    enginetest::LogCapture log;
    CMusicalCells3D ex(f.model(), kL);
    EXPECT_EQ(ex.EdgeToTriangle(f.E), CMusicalCells3D::kRefused);
    EXPECT_EQ(log.Count(korvo::Format("Edge %d: cell %d is met twice around it; edge to triangle NOT CHANGING NEIGHBOURS", f.E,
                                      ExchangeFoam::Y)),
              1)
        << log.Captured();
    EXPECT_EQ(foamtest::Fingerprint(f.model()), before);
}

TEST(EdgeToTriangle, EndCellAcrossThePeriodicBoundaryGetsItsOwnCopyOfTheTriangle)
{
    ExchangeFoam f(true, true, true);
    CMekonData& m = f.model();
    ASSERT_EQ(foamtest::CheckFoam(m), "");
    CMusicalCells3D ex(m, kL);
    ASSERT_EQ(ex.EdgeToTriangle(f.E), 7);

    // D's triangle lies 100 above U's; each is the other's periodic copy and has one cell.
    const int t = f.b.Cell(ExchangeFoam::D).m_Faces.front();
    const int tu = f.b.Cell(ExchangeFoam::U).m_Faces.front();
    ASSERT_NE(t, tu);
    const auto& tri = f.b.Face3D(t);
    const auto& triU = f.b.Face3D(tu);
    EXPECT_EQ(tri.m_Periodic, tu);
    EXPECT_EQ(triU.m_Periodic, t);
    EXPECT_EQ(tri.m_Cell1, ExchangeFoam::D);
    EXPECT_EQ(tri.m_Cell2, ExchangeFoam::kPeriodicSide);
    EXPECT_EQ(triU.m_Cell1, ExchangeFoam::U);
    EXPECT_EQ(triU.m_Cell2, ExchangeFoam::kPeriodicSide);
    const Vector3 shift = tri.GetCentreNodePosition() - triU.GetCentreNodePosition();
    EXPECT_NEAR((shift - Vector3(0, 0, ExchangeFoam::kPeriod)).Length(), 0.0, 1e-12);
    for (const CSFace3DA* face : {&tri, &triU}) {
        double shortest = 1e300;
        for (int e : face->m_Edges) shortest = std::min(shortest, m.FindEdge(e)->GetLength());
        EXPECT_NEAR(shortest, kL, 1e-12);
    }
    // The edges of the two triangles are periodic copies of each other, one to one.
    for (int e : tri.m_Edges) {
        const auto& copies = f.b.Edge3D(e).m_Periodic;
        ASSERT_EQ(copies.size(), 1u) << e;
        EXPECT_TRUE(triU.HasEdge(copies[0])) << e;
    }
    EXPECT_EQ(m.FindNode(f.N1Copy), nullptr);
    EXPECT_EQ(foamtest::CheckFoam(m), "");
}
