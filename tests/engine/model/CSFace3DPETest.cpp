#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdgePartial3DA.h"
#include "engine/model/CSFace3DPE.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// A flat face in the plane z = 0 in the quadrant x > 0, y > 0, bounded by two straight
// partial edges from the origin: edge 1 along x to (1, 0, 0), edge 2 along y to (0, 1, 0).
// Their middle nodes 1 and 2 (ids of the edges) have node indices 1 and 2; three degrees of
// freedom per node.
struct FlatFace {
    CMekonData model;

    FlatFace()
    {
        model.m_Dimension = 5;
        model.m_DofsPerNode = 3;
        for (int id : {1, 2}) {
            model.AddNodeXYZ(id, 0, 0, 0);
            model.FindNode(id)->SetNodeIndex(id);
        }
        Edge(1, {{0, 0, 0}, {1, 0, 0}});
        Edge(2, {{0, 0, 0}, {0, 1, 0}});
        model.AddFace(1, 1);
        Face().m_Edges = {1, 2};
        Face().m_EquationNumber = 40;
        for (const Vector3& p : {Vector3(0.2, 0.5, 0), Vector3(0.5, 0.4, 0), Vector3(0.8, 0.6, 0), Vector3(0.5, 1.0, 0),
                                 Vector3(0.3, 1.2, 0), Vector3(0.6, 0.8, 0), Vector3(0.45, 0.45, 0)})
            Face().AddPoint(p);
    }

    void Edge(int id, const std::vector<Vector3>& points)
    {
        auto& e = static_cast<CSEdgePartial3DA&>(*model.NewEdge(4, id));
        for (const Vector3& p : points) e.AddPoint(p);
    }
    CSEdgePartial3DA& PartialEdge(int id) { return static_cast<CSEdgePartial3DA&>(*model.FindEdge(id)); }
    CSFace3DPE& Face() { return static_cast<CSFace3DPE&>(*model.FindFace(1)); }
};

}  // namespace

TEST(CSFace3DPE, Defaults)
{
    CMekonData m;
    ASSERT_EQ(m.AddFace(1, 3), 1);
    auto& f = static_cast<CSFace3DPE&>(*m.FindFace(3));
    EXPECT_EQ(f.m_FaceType, 1);
    EXPECT_EQ(f.m_Cell1, -1);
    EXPECT_EQ(f.m_RequiredPoints, 5);
    EXPECT_TRUE(f.m_NeedsPoints);
    EXPECT_EQ(f.GetAllPoints().GetNumPoints(), 0);
    EXPECT_EQ(f.RebuildPointClouds(), 0) << "an empty ring";
}

// Two edges of four points each and three points of its own: eleven points, the edge points
// first, and enough of them (five required).
TEST(CSFace3DPE, RecordCollectsTheEdgePointsFirst)
{
    CMekonData m;
    m.m_Dimension = 5;
    for (int id : {4, 9}) {
        auto& e = static_cast<CSEdgePartial3DA&>(*m.NewEdge(4, id));
        for (int k = 0; k < 4; ++k) e.AddPoint({double(id), double(k), 0});
    }
    const std::string record = "12\tFace_Partial\t3\t10000001\n"
                               "\tEdges\t4\t9\n"
                               "\tPoints [  (0.5,0.25,1) , (0.75,0.25,1) , (0.5,0.75,1)  ]\n";
    ModelFileInput in;
    in.OpenText(record + "13\tFace_Partial\n", "faces.txt");
    std::string word;
    in.NextWord(word);
    in.NextWord(word);
    ASSERT_EQ(m.AddFace(1, 12), 1);
    auto& f = static_cast<CSFace3DPE&>(*m.FindFace(12));
    ASSERT_TRUE(f.Read(in, 12, word)) << in.Error();
    EXPECT_EQ(word, "13");
    EXPECT_EQ(f.m_Cell1, 3);
    EXPECT_EQ(f.m_Cell2, 10000001);
    EXPECT_EQ(f.m_Edges, (std::vector<int>{4, 9}));
    EXPECT_EQ(f.GetOwnPoints().GetNumPoints(), 3);
    EXPECT_EQ(f.GetEdgePoints().GetNumPoints(), 8);
    const std::vector<Vector3>& all = f.GetAllPoints().GetPointList();
    ASSERT_EQ(all.size(), 11u);
    EXPECT_EQ(all.front(), Vector3(4, 0, 0));
    EXPECT_EQ(all[4], Vector3(9, 0, 0));
    EXPECT_EQ(all.back(), Vector3(0.5, 0.75, 1));
    EXPECT_FALSE(f.m_NeedsPoints);

    std::ostringstream out;
    out.precision(15);
    f.Write(out);
    EXPECT_EQ(out.str(), record);
}

// The slab normal of an edge points from its midpoint into the face's own points.
TEST(CSFace3DPE, SlabNormalsOfAFlatFace)
{
    FlatFace t;
    Vector3 n;
    ASSERT_EQ(t.Face().GetEdgeNormal(1, n, 7), 1);
    EXPECT_NEAR(n.x, 0.0, 1e-12);
    EXPECT_NEAR(n.y, 1.0, 1e-12);
    EXPECT_NEAR(n.z, 0.0, 1e-12);
    ASSERT_EQ(t.Face().GetEdgeNormal(2, n, 7), 1);
    EXPECT_NEAR(n.x, 1.0, 1e-12);
    EXPECT_NEAR(n.y, 0.0, 1e-12);
    // Each estimate is kept by the face with the edge's midpoint and by the edge.
    ASSERT_EQ(t.Face().m_EdgeNormals.size(), 2u);
    EXPECT_NEAR(t.Face().m_EdgeNormals[0].first.x, 0.5, 1e-12);
    EXPECT_NEAR(t.Face().m_EdgeNormals[1].first.y, 0.5, 1e-12);
    EXPECT_EQ(t.PartialEdge(1).m_EdgeNormals.size(), 1u);
    EXPECT_EQ(t.PartialEdge(2).m_EdgeNormals.size(), 1u);
    // An unknown method gives the zero vector, still recorded.
    ASSERT_EQ(t.Face().GetEdgeNormal(1, n, 3), 1);
    EXPECT_EQ(n, Vector3());
    EXPECT_EQ(t.Face().m_EdgeNormals.size(), 3u);
    EXPECT_EQ(t.PartialEdge(1).m_EdgeNormals.size(), 2u);
}

// Too few points of its own: the slab method logs and leaves the zero normal; the process
// goes on.
TEST(CSFace3DPE, SlabWithTooFewPointsIsLoggedNotFatal)
{
    FlatFace t;
    t.model.AddFace(1, 2);
    auto& g = static_cast<CSFace3DPE&>(*t.model.FindFace(2));
    g.m_Edges = {1, 2};
    g.AddPoint({0.5, 0.5, 0});
    g.AddPoint({0.2, 0.7, 0});
    LogCapture log;
    Vector3 n(1, 1, 1);
    EXPECT_EQ(g.GetEdgeNormal(1, n, 7), 1);
    EXPECT_EQ(n, Vector3());
    EXPECT_EQ(log.Count("too few points in face 2 "), 1);
}

TEST(CSFace3DPE, NormalOfAMissingEdgeIsRefused)
{
    FlatFace t;
    LogCapture log;
    Vector3 n(1, 1, 1);
    EXPECT_EQ(t.Face().GetEdgeNormal(99, n, 7), 0);
    EXPECT_EQ(n, Vector3());
    EXPECT_TRUE(t.Face().m_EdgeNormals.empty());
    EXPECT_EQ(log.Count("Face 1: edge 99 is not a partial 3D edge"), 1);
}

// On the unit sphere: an edge along the equator around (1, 0, 0) and the face's points above
// it. The tangent method's normal is tangent to the sphere and perpendicular to the edge,
// turned towards the face: (0, 0, 1) up to the sphere fit's tolerance.
TEST(CSFace3DPE, TangentNormalOnASphere)
{
    CMekonData m;
    m.m_Dimension = 5;
    auto& e = static_cast<CSEdgePartial3DA&>(*m.NewEdge(4, 1));
    for (double a : {-0.2, -0.1, 0.0, 0.1, 0.2}) e.AddPoint({std::cos(a), std::sin(a), 0});
    m.AddFace(1, 1);
    auto& f = static_cast<CSFace3DPE&>(*m.FindFace(1));
    f.m_Edges = {1};
    for (double b : {0.2, 0.4})
        for (double a : {-0.2, 0.0, 0.2}) f.AddPoint({std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)});
    Vector3 n;
    ASSERT_EQ(f.GetEdgeNormal(1, n, 0), 1);
    EXPECT_NEAR(n.x, 0.0, 1e-2);
    EXPECT_NEAR(n.y, 0.0, 1e-2);
    EXPECT_NEAR(n.z, 1.0, 1e-3);
    EXPECT_NEAR(f.m_FaceSphere.Radius, 1.0, 1e-2);

    // The local sphere finds too few points near the midpoint (the box's half extent is small):
    // logged, and the estimate goes on with what it found.
    LogCapture log;
    ASSERT_EQ(f.GetEdgeNormal(1, n, 8), 1);
    EXPECT_EQ(log.Count("\n\nNo Point in the local Point cloud - face 1 and edge 1"), 1);
    EXPECT_EQ(f.m_EdgeNormals.size(), 2u);
}

TEST(CSFace3DPE, NeighbourhoodDirection)
{
    const Vector3 p(0, 0, 0);
    EXPECT_EQ(CSFace3DPE::GetNeighbourhoodDirection(p, {}), Vector3());
    EXPECT_EQ(CSFace3DPE::GetNeighbourhoodDirection(p, {{0, 2, 0}}), Vector3(0, 1, 0));
    // Mean of the points at p: no direction.
    EXPECT_EQ(CSFace3DPE::GetNeighbourhoodDirection(p, {{1, 0, 0}, {-1, 0, 0}}), Vector3());
    // The three nearest (distances 1, 1, 1: spread 0) are joined by the next one (distance
    // 5, spread 1.73): the loop stops after that, the mean of all four is used.
    const Vector3 d = CSFace3DPE::GetNeighbourhoodDirection(p, {{0, 5, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 9, 9}});
    EXPECT_NEAR(d.y, 1.0, 1e-12);
    EXPECT_NEAR(d.z, 0.0, 1e-12);
}

// Each edge gives its length times its slab normal at its middle node: three triplets in the
// face's equation row at the node's degrees of freedom.
TEST(CSFace3DPE, AreaVectorsAtTheMiddleNodes)
{
    FlatFace t;
    EXPECT_EQ(t.Face().GetNumTriplets(), 6);
    t.model.BeginTriplets(6);
    EXPECT_EQ(t.Face().AssembleAreaVectors(), 1);
    ASSERT_EQ(t.model.TripletCount(), 6);
    const int cols[] = {3, 4, 5, 6, 7, 8};
    const double values[] = {0, 1, 0, 1, 0, 0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(t.model.m_TripletRows[k], 40) << k;
        EXPECT_EQ(t.model.m_TripletCols[k], cols[k]) << k;
        EXPECT_NEAR(t.model.m_TripletValues[k], values[k], 1e-12) << k;
    }

    // A face of one edge adds nothing.
    t.Face().m_Edges = {1};
    EXPECT_EQ(t.Face().GetNumTriplets(), 0);
    t.model.BeginTriplets(6);
    EXPECT_EQ(t.Face().AssembleAreaVectors(), 0);
    EXPECT_EQ(t.model.TripletCount(), 0);
}
