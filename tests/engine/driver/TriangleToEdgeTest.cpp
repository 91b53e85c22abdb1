// The triangle-to-edge exchange, on triangles made by the edge-to-triangle exchange on the
// five-cell exchange foam: back to one edge, on the surface, and refused configurations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/driver/CMusicalCells3D.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/driver/ExchangeFoam.h"
#include "tests/engine/driver/FoamConsistency.h"

using foamtest::ExchangeFoam;

namespace {

constexpr double kL = 11.0;

// The triangle the edge-to-triangle exchange made from the foam's short edge.
int MakeTriangle(ExchangeFoam& f)
{
    CMusicalCells3D ex(f.model(), kL);
    EXPECT_EQ(ex.EdgeToTriangle(f.E), 7);
    const int owner = f.model().FindElement(ExchangeFoam::D) ? ExchangeFoam::D : ExchangeFoam::U;
    return f.b.Cell(owner).m_Faces.front();
}

// The edges of the model that are not in `before`.
std::vector<int> NewEdges(const CMekonData& m, int firstNewId)
{
    std::vector<int> out;
    for (const auto& [id, e] : m.m_Edges)
        if (id >= firstNewId) out.push_back(id);
    return out;
}

}  // namespace

TEST(TriangleToEdge, TriangleBecomesOneEdgeOfLengthLThroughItsCentre)
{
    ExchangeFoam f;
    CMekonData& m = f.model();
    const int t = MakeTriangle(f);
    const auto& tri = f.b.Face3D(t);
    const std::vector<int> triEdges = tri.m_Edges;
    std::vector<int> triNodes;
    tri.GetNodeIDs(triNodes);
    const Vector3 centre = tri.GetCentreNodePosition();
    const Vector3 normal = tri.GetNormal();
    const int centreNode = tri.m_CentrenodeID;
    const int firstNew = m.GetNextEdgeID();

    CMusicalCells3D ex(m, kL);
    ASSERT_EQ(ex.TriangleToEdge(t), 7);

    // One new edge, of length L, centred on T's centre and along T's normal.
    const std::vector<int> added = NewEdges(m, firstNew);
    ASSERT_EQ(added.size(), 1u);
    const CSEdge3DA& edge = f.b.Edge3D(added[0]);
    EXPECT_NEAR(edge.GetLength(), kL, 1e-12);
    const Vector3 mid = edge.GetMidPoint3D();
    EXPECT_NEAR((mid - centre).Length(), 0.0, 1e-12);
    Vector3 along = m.FindNode(static_cast<int>(edge.m_Node2))->GetXYZ() - m.FindNode(static_cast<int>(edge.m_Node1))->GetXYZ();
    along.Normalize();
    EXPECT_NEAR(std::abs(along.Dot(normal)), 1.0, 1e-12);
    // It runs from D's side (its first node, below) to U's side.
    EXPECT_LT(m.FindNode(static_cast<int>(edge.m_Node1))->m_Current[2], m.FindNode(static_cast<int>(edge.m_Node2))->m_Current[2]);

    // Shared by the three side cells, in the three side faces.
    std::vector<int> cells;
    edge.GetCellIDs(cells);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<int>{ExchangeFoam::X, ExchangeFoam::Y, ExchangeFoam::Z}));
    for (int face : {f.a, f.bFace, f.c}) EXPECT_TRUE(f.b.Face3D(face).HasEdge(added[0])) << face;
    for (int cap : {f.XD, f.YD, f.ZD, f.XU, f.YU, f.ZU}) EXPECT_EQ(f.b.Face3D(cap).m_Edges.size(), 4u) << cap;

    // T with its edges, corners and centre node is gone, and no cell lists it.
    EXPECT_EQ(m.FindFace(t), nullptr);
    EXPECT_EQ(m.FindNode(centreNode), nullptr);
    for (int e : triEdges) EXPECT_EQ(m.FindEdge(e), nullptr);
    for (int n : triNodes) EXPECT_EQ(m.FindNode(n), nullptr);
    for (int c : {ExchangeFoam::D, ExchangeFoam::U}) EXPECT_EQ(f.b.Cell(c).FindFaceIndex(t), -1);
    EXPECT_FALSE(f.b.Cell(ExchangeFoam::D).IsNeighbourOf(ExchangeFoam::U));
    EXPECT_EQ(foamtest::CheckFoam(m), "");
}

TEST(TriangleToEdge, SurfaceTriangleGivesAnEdgeFromDsSide)
{
    ExchangeFoam f(true, false);
    CMekonData& m = f.model();
    const int t = MakeTriangle(f);
    ASSERT_EQ(f.b.Face3D(t).m_Cell2, CMusicalCells3D::kMedium);
    const Vector3 centre = f.b.Face3D(t).GetCentreNodePosition();
    const std::size_t nodes = m.m_Nodes.size();
    const int firstNew = m.GetNextEdgeID();

    CMusicalCells3D ex(m, kL);
    ASSERT_EQ(ex.TriangleToEdge(t), 7);
    const std::vector<int> added = NewEdges(m, firstNew);
    ASSERT_EQ(added.size(), 1u);   // the side slots share X's new edge through their side faces
    const CSEdge3DA& edge = f.b.Edge3D(added[0]);
    // The new edge runs from the surface at T's centre the whole length L into D: an end sent
    // out into the Medium would raise a spike whose faces fold through their neighbours.
    EXPECT_NEAR(edge.GetLength(), kL, 1e-12);
    const Vector3 a = m.FindNode(static_cast<int>(edge.m_Node1))->GetXYZ();
    const Vector3 b = m.FindNode(static_cast<int>(edge.m_Node2))->GetXYZ();
    EXPECT_NEAR(std::min((a - centre).Length(), (b - centre).Length()), 0.0, 1e-12);
    const Vector3 dCentre = m.FindNode(f.b.Cell(ExchangeFoam::D).m_CentroidNode)->GetXYZ();
    const Vector3 inner = (a - centre).Length() > (b - centre).Length() ? a : b;
    EXPECT_GT((inner - centre).Dot(dCentre - centre), 0.0);   // the other end lies on D's side
    // Two new nodes in, three corners and the centre node out.
    EXPECT_EQ(m.m_Nodes.size(), nodes + 2 - 4);
    EXPECT_EQ(f.b.Cell(ExchangeFoam::D).FindFaceIndex(t), -1);
    EXPECT_EQ(foamtest::CheckFoam(m), "");
}

TEST(TriangleToEdge, SurfaceTriangleWithNoCellAtItsSidesJoinsItsCornersHalfLIntoItsCell)
{
    // One cell: the tetrahedron O P Q R with its corner R cut off by the triangle T at z = 25.
    // T and the three faces at its edges are all on the surface, so no edge is made.
    enginetest::CellModel3D b;
    CMekonData& m = b.m;
    const int o = b.Node({0, 0, 0}), p = b.Node({30, 0, 0}), q = b.Node({0, 30, 0});
    const int t1 = b.Node({0, 0, 25}), t2 = b.Node({5, 0, 25}), t3 = b.Node({0, 5, 25});
    Cell3D& d = b.NewCell(1, {6, 6, 6});
    const int kOut = CMusicalCells3D::kMedium;
    const int t = b.Face({t1, t2, t3}, 1, kOut);
    for (const std::vector<int>& ring :
         {std::vector<int>{o, p, q}, {o, p, t2, t1}, {o, q, t3, t1}, {p, q, t3, t2}})
        d.m_Faces.push_back(b.Face(ring, 1, kOut));
    d.m_Faces.push_back(t);
    m.RebuildFaceLookups();
    m.FillEmptySlotsWithOutside();
    const std::size_t nodes = m.m_Nodes.size();
    const int firstNew = m.GetNextEdgeID();
    const int firstNode = m.GetNextNodeID();

    CMusicalCells3D ex(m, 2.0);
    ASSERT_EQ(ex.TriangleToEdge(t), 7);
    EXPECT_TRUE(NewEdges(m, firstNew).empty());
    // The three corners and T's centre node out, one joined node in, at T's centre (5/3, 5/3, 25)
    // moved L/2 = 1 towards the cell.
    EXPECT_EQ(m.m_Nodes.size(), nodes + 1 - 4);
    const Node* joined = m.FindNode(firstNode);
    ASSERT_NE(joined, nullptr);
    const Vector3 at = joined->GetXYZ();
    EXPECT_NEAR(at.x, 5.0 / 3.0, 1e-12);
    EXPECT_NEAR(at.y, 5.0 / 3.0, 1e-12);
    EXPECT_NEAR(at.z, 24.0, 1e-12);
    EXPECT_EQ(d.FindFaceIndex(t), -1);
    EXPECT_EQ(foamtest::CheckFoam(m), "");
}

TEST(TriangleToEdge, NormalIsNegatedWhenBothSidesAreEquallyFarFromD)
{
    ExchangeFoam f;
    CMekonData& m = f.model();
    const int t = MakeTriangle(f);
    const auto& tri = f.b.Face3D(t);
    const Vector3 c = tri.GetCentreNodePosition();
    // The cross product of two sides at P12, as the exchange takes it.
    const std::vector<int> ring = tri.m_Edges;
    auto common = [&](int e1, int e2) { return m.FindNode(f.b.Edge3D(e1).GetCommonNodeWithEdge(e2))->GetXYZ(); };
    const Vector3 p01 = common(ring[0], ring[1]), p12 = common(ring[1], ring[2]), p20 = common(ring[2], ring[0]);
    Vector3 n = (p01 - p12).Cross(p20 - p12);
    n.Normalize();
    // D's centroid node in T's plane: c + n and c - n are equally far from it.
    m.FindNode(f.b.Cell(ExchangeFoam::D).m_CentroidNode)->SetXYZ(c.x, c.y, c.z);
    const int firstNew = m.GetNextEdgeID();
    CMusicalCells3D ex(m, kL);
    ASSERT_EQ(ex.TriangleToEdge(t), 7);
    const std::vector<int> added = NewEdges(m, firstNew);
    ASSERT_EQ(added.size(), 1u);
    const Vector3 nd = m.FindNode(static_cast<int>(f.b.Edge3D(added[0]).m_Node1))->GetXYZ();
    EXPECT_NEAR((nd - (c - n * (0.5 * kL))).Length(), 0.0, 1e-12);
}

TEST(TriangleToEdge, RefusesBrokenConfigurationsWithoutTouchingTheModel)
{
    struct Case {
        const char* what;
        std::function<int(ExchangeFoam&)> prepare;   // returns the face id to exchange
    };
    const Case cases[] = {
        {"no such face", [](ExchangeFoam&) { return 9999; }},
        {"a sentinel id", [](ExchangeFoam&) { return CMusicalCells3D::kMedium; }},
        {"not a triangle", [](ExchangeFoam& f) { return f.a; }},
        {"first cell is no Cell3D",
         [](ExchangeFoam& f) {
             const int t = MakeTriangle(f);
             f.b.Face3D(t).m_Cell1 = 77;
             return t;
         }},
        {"a face of D around it is missing",
         [](ExchangeFoam& f) {
             const int t = MakeTriangle(f);
             f.model().DeleteFace(f.XD);
             return t;
         }},
        {"a side cell is no Cell3D",
         [](ExchangeFoam& f) {
             const int t = MakeTriangle(f);
             f.model().m_Elements.erase(ExchangeFoam::Y);
             return t;
         }},
    };
    for (const auto& c : cases) {
        ExchangeFoam f;
        const int id = c.prepare(f);
        const std::string before = foamtest::Fingerprint(f.model());
        enginetest::LogCapture log;
        CMusicalCells3D ex(f.model(), kL);
        EXPECT_EQ(ex.TriangleToEdge(id), CMusicalCells3D::kRefused) << c.what;
        EXPECT_EQ(foamtest::Fingerprint(f.model()), before) << c.what;
        EXPECT_EQ(log.Count("NOT CHANGING NEIGHBOURS"), 1) << c.what << ": " << log.Captured();
    }
}

TEST(TriangleToEdge, PeriodicTriangleBecomesAnEdgeWithCopiedEnds)
{
    ExchangeFoam f(true, true, true);
    CMekonData& m = f.model();
    CMusicalCells3D first(m, kL);
    ASSERT_EQ(first.EdgeToTriangle(f.E), 7);
    const int t = f.b.Cell(ExchangeFoam::D).m_Faces.front();
    const int tu = f.b.Face3D(t).m_Periodic;
    const Vector3 centreU = f.b.Face3D(tu).GetCentreNodePosition();
    const int firstNew = m.GetNextEdgeID();
    const int firstNode = m.GetNextNodeID();

    CMusicalCells3D ex(m, kL);
    ASSERT_EQ(ex.TriangleToEdge(t), 7);
    EXPECT_EQ(m.FindFace(t), nullptr);
    EXPECT_EQ(m.FindFace(tu), nullptr);
    // One new edge, on U's side of the boundary, shared by the three side cells.
    const std::vector<int> added = NewEdges(m, firstNew);
    ASSERT_EQ(added.size(), 1u);
    const CSEdge3DA& edge = f.b.Edge3D(added[0]);
    EXPECT_NEAR(edge.GetLength(), kL, 1e-12);
    EXPECT_NEAR((edge.GetMidPoint3D() - centreU).Length(), 0.0, 1e-12);
    std::vector<int> cells;
    edge.GetCellIDs(cells);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<int>{ExchangeFoam::X, ExchangeFoam::Y, ExchangeFoam::Z}));
    // Its D-side end has a copy 100 higher, where D's faces meet.
    const Node& nd = *m.FindNode(static_cast<int>(edge.m_Node1));
    ASSERT_EQ(nd.m_PeriodicBuddies.size(), 1u);
    const Node& copy = *m.FindNode(nd.m_PeriodicBuddies[0]);
    EXPECT_GE(copy.m_ID, firstNode);
    EXPECT_NEAR((copy.GetXYZ() - nd.GetXYZ() - Vector3(0, 0, ExchangeFoam::kPeriod)).Length(), 0.0, 1e-12);
    EXPECT_EQ(foamtest::CheckFoam(m), "");
}
