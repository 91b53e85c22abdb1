#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/SurfaceLift.h"
#include "tests/engine/TopologyCheck.h"

using namespace cell2dtest;

namespace {

constexpr int kOut = 10000001;
constexpr double kPi = 3.14159265358979323846;

void SetNewEdgeLength(CMekonData& model, double length)
{
    static_cast<ECCell&>(*model.m_ElementControls.at("CellControl")).m_NewLength = length;
}

// k triangular cells around node 1 at the origin ("a pie"): rim node i + 2 at radius 10 and
// angle 360 i / k degrees; spoke edge i + 1 runs from the centre to rim node i + 2, rim edge
// k + i + 1 from rim node i + 2 to the next one. Cell i + 1 walks spoke i, rim edge i and
// spoke i + 1 backwards, counter-clockwise; the rim borders the outside.
void BuildPie(CMekonData& model, int k)
{
    PrepareModel(model);
    SetNewEdgeLength(model, 1.0);
    AddNode(model, 1, 0.0, 0.0);
    for (int i = 0; i < k; ++i)
        AddNode(model, i + 2, 10.0 * std::cos(2.0 * kPi * i / k), 10.0 * std::sin(2.0 * kPi * i / k));
    for (int i = 0; i < k; ++i) AddEdge(model, i + 1, 1, i + 2, i + 1, (i + k - 1) % k + 1);
    for (int i = 0; i < k; ++i) AddEdge(model, k + i + 1, i + 2, (i + 1) % k + 2, i + 1, kOut);
    for (int i = 0; i < k; ++i) {
        Cell2D& cell = AddCell(model, i + 1, {i + 1, k + i + 1, (i + 1) % k + 1});
        cell.SetNodesFromEdges();
    }
    model.RebuildNodeEdgeLookup();
}

std::map<int, int> EdgeCountsAtNodes(const CMekonData& model)
{
    std::map<int, int> counts;
    for (const auto& [id, e] : model.m_Edges) {
        ++counts[static_cast<int>(e->m_Node1)];
        ++counts[static_cast<int>(e->m_Node2)];
    }
    return counts;
}

double TotalCellArea(CMekonData& model)
{
    double sum = 0.0;
    for (auto& [id, e] : model.m_Elements) sum += static_cast<Cell2D&>(*e).CalculateArea();
    return sum;
}

}  // namespace

TEST(JunctionSplit, PointsSortByAngleInTheSenseOfTheFirstTwo)
{
    struct Case {
        const char* what;
        std::vector<Vector3> points;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"0, 270 and 90 degrees", {{1, 0, 0}, {0, -1, 0}, {0, 1, 0}}, {0, 1, 2}},
        {"counter-clockwise start", {{1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {-1, 0.1, 0}}, {0, 1, 3, 2}},
        {"first two in line: the third sets the sense", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {0, 2, 1, 3}},
        {"equal angles keep their order", {{1, 0, 0}, {0, 2, 0}, {0, 1, 0}}, {0, 1, 2}},
        {"no points", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> order;
        MusicalCell2D::SortPointsByAngle(Vector3(0, 0, 0), c.points, order);
        EXPECT_EQ(order, c.order) << c.what;
    }
}

TEST(JunctionSplit, NodesOfFourFiveAndSevenEdgesBecomeTripleJunctions)
{
    for (int k : {4, 5, 7, 9}) {
        SCOPED_TRACE(std::to_string(k) + " edges at the node");
        CMekonData model;
        BuildPie(model, k);
        const double area = TotalCellArea(model);
        const int edgesBefore = static_cast<int>(model.m_Edges.size());
        MusicalCell2D op(model);
        EXPECT_EQ(op.SplitHighOrderJunctions(), k - 3);
        model.RebuildNodeEdgeLookup();
        EXPECT_EQ(static_cast<int>(model.m_Edges.size()), edgesBefore + k - 3);
        for (const auto& [node, count] : EdgeCountsAtNodes(model)) EXPECT_EQ(count, 3) << "node " << node;
        // Every new edge separates two cells; those still at node 1 have the control's new
        // length 1 (with seven and more edges the first new edges move on in the next round).
        for (int id = edgesBefore + 1; id <= edgesBefore + k - 3; ++id) {
            const CSEdge2DA& t = EdgeOf(model, id);
            if (t.HasNode(1)) {
                EXPECT_NEAR(t.GetLength(), 1.0, 1e-12) << "edge " << id;
            }
            EXPECT_GT(t.GetLength(), 0.1) << "edge " << id;
            EXPECT_LT(t.m_Cell2, kOut) << "edge " << id;
        }
        // The cells still tile the same polygon, each counter-clockwise.
        EXPECT_NEAR(TotalCellArea(model), area, 1e-9);
        for (auto& [id, e] : model.m_Elements) EXPECT_GT(static_cast<Cell2D&>(*e).CalculateArea(), 0.0) << "cell " << id;
        EXPECT_EQ(topologytest::CheckTopology(model), "");
        EXPECT_EQ(op.SplitHighOrderJunctions(), 0);
    }
}

TEST(JunctionSplit, FourEdgeNodeSeparatesTheCellsThatMetOnlyThere)
{
    CMekonData model;
    BuildPie(model, 4);   // cells 1 and 3 touch only at node 1, as do cells 2 and 4
    ASSERT_EQ(MusicalCell2D(model).SplitHighOrderJunctions(), 1);
    model.RebuildNodeEdgeLookup();
    const CSEdge2DA& t = EdgeOf(model, 9);
    EXPECT_EQ(t.m_Node1, 1u);
    EXPECT_EQ(t.m_Node2, 6u);
    // Spokes 1 and 2 moved to the new node; they still bound their common cell 1.
    EXPECT_TRUE(EdgeOf(model, 1).HasNode(6));
    EXPECT_TRUE(EdgeOf(model, 2).HasNode(6));
    EXPECT_EQ(CellOf(model, 1).m_Edges, (std::vector<int>{1, 5, 2}));
    EXPECT_EQ(std::min(t.m_Cell1, t.m_Cell2), 2);
    EXPECT_EQ(std::max(t.m_Cell1, t.m_Cell2), 4);
    EXPECT_EQ(topologytest::CheckTopology(model), "");
}

TEST(JunctionSplit, TripleJunctionsOnlyAreLeftAlone)
{
    CMekonData model;
    BuildHexRing(model);
    for (auto& [id, e] : model.m_Elements) static_cast<Cell2D&>(*e).SetNodesFromEdges();
    const std::string before = topologytest::DescribeTopology(model);
    EXPECT_EQ(MusicalCell2D(model).SplitHighOrderJunctions(), 0);
    EXPECT_EQ(topologytest::DescribeTopology(model), before);
}

TEST(JunctionSplit, RefusedSplitLeavesTheModelAsItWas)
{
    struct Case {
        const char* what;
        int node, e1, e2;
        double newLength;
        const char* message;
    };
    const Case cases[] = {
        {"edge not at the node", 1, 1, 5, 1.0, "both edges must end at the node"},
        {"no common cell", 1, 1, 3, 1.0, "border no common cell"},
        {"no new length", 1, 1, 2, 0.0, "no new edge length above 0"},
        {"same edge twice", 1, 1, 1, 1.0, "not a node and two edges"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData model;
        BuildPie(model, 4);
        SetNewEdgeLength(model, c.newLength);
        const std::string before = topologytest::DescribeTopology(model);
        enginetest::LogCapture log;
        EXPECT_EQ(MusicalCell2D(model).SplitNodeBetweenEdges(c.node, c.e1, c.e2), MusicalCell2D::kRefused);
        EXPECT_EQ(topologytest::DescribeTopology(model), before);
        EXPECT_NE(log.Captured().find(c.message), std::string::npos) << log.Captured();
    }
}

namespace {

// Two triangles whose tips a (node 1) and b (node 4) touch; the edge ids are chosen so that the
// nodes' first edge slots hold u, v at a and b1, b2 at b.
//   shared far node:  P = f(0,0) a(-0.1,2) p(-2,1): u 1 f->a, v 2 a->p, 3 p->f
//                     X = f x(2,1) b(0.1,2):        b1 4 b->f, b2 5 x->b, 6 f->x
//   tips only:        P = a(-0.05,0) p1(-2,1) p2(-2,-1): u 1 a->p1, 2 p1->p2, v 3 p2->a
//                     X = b(0.05,0) x1(2,-1) x2(2,1):    b1 4 b->x1, 5 x1->x2, b2 6 x2->b
void BuildTouchingTriangles(CMekonData& model, bool sharedFarNode)
{
    PrepareModel(model);
    SetNewEdgeLength(model, 0.5);
    if (sharedFarNode) {
        AddNode(model, 1, -0.1, 2);
        AddNode(model, 2, 0, 0);
        AddNode(model, 3, -2, 1);
        AddNode(model, 4, 0.1, 2);
        AddNode(model, 5, 2, 1);
        AddEdge(model, 1, 2, 1, 1, kOut);
        AddEdge(model, 2, 1, 3, 1, kOut);
        AddEdge(model, 3, 3, 2, 1, kOut);
        AddEdge(model, 4, 4, 2, 2, kOut);
        AddEdge(model, 5, 5, 4, 2, kOut);
        AddEdge(model, 6, 2, 5, 2, kOut);
        AddCell(model, 1, {1, 2, 3});
        AddCell(model, 2, {6, 5, 4});
    } else {
        AddNode(model, 1, -0.05, 0);
        AddNode(model, 2, -2, 1);
        AddNode(model, 3, -2, -1);
        AddNode(model, 4, 0.05, 0);
        AddNode(model, 5, 2, -1);
        AddNode(model, 6, 2, 1);
        AddEdge(model, 1, 1, 2, 1, kOut);
        AddEdge(model, 2, 2, 3, 1, kOut);
        AddEdge(model, 3, 3, 1, 1, kOut);
        AddEdge(model, 4, 4, 5, 2, kOut);
        AddEdge(model, 5, 5, 6, 2, kOut);
        AddEdge(model, 6, 6, 4, 2, kOut);
        AddCell(model, 1, {1, 2, 3});
        AddCell(model, 2, {4, 5, 6});
    }
    for (auto& [id, e] : model.m_Elements) static_cast<Cell2D&>(*e).SetNodesFromEdges();
    model.RebuildNodeEdgeLookup();
}

}  // namespace

TEST(JunctionSplit, ContactNodesJoinedToTheSameFarNodeMerge)
{
    CMekonData model;
    BuildTouchingTriangles(model, true);
    EXPECT_EQ(MusicalCell2D(model).MergeContactNodes(1, 4, 2), 1);
    EXPECT_EQ(model.m_Nodes.count(4), 0u);
    EXPECT_EQ(model.m_Nodes.at(1)->GetXY(), Vector2(0.0, 2.0));
    // b's duplicate edge 4 is gone; edge 1 now separates the two cells.
    EXPECT_EQ(model.m_Edges.count(4), 0u);
    EXPECT_EQ(EdgeOf(model, 1).m_Cell1, 1);
    EXPECT_EQ(EdgeOf(model, 1).m_Cell2, 2);
    EXPECT_EQ(CellOf(model, 2).m_Edges, (std::vector<int>{6, 5, 1}));
    EXPECT_EQ(topologytest::CheckTopology(model), "");
}

TEST(JunctionSplit, ContactNodesWithoutACommonNeighbourMergeAndSplit)
{
    CMekonData model;
    BuildTouchingTriangles(model, false);
    EXPECT_EQ(MusicalCell2D(model).MergeContactNodes(1, 4, 2), 1);
    EXPECT_EQ(model.m_Nodes.count(4), 0u);
    EXPECT_EQ(model.m_Nodes.at(1)->GetXY(), Vector2(0.0, 0.0));
    // v and b1 moved to a new node half a unit below; the new edge 7 joins it to node 1
    // between the two cells.
    const CSEdge2DA& t = EdgeOf(model, 7);
    EXPECT_EQ(t.m_Node1, 1u);
    EXPECT_NEAR(t.GetLength(), 0.5, 1e-12);
    EXPECT_EQ(t.m_Cell1, 2);
    EXPECT_EQ(t.m_Cell2, 1);
    EXPECT_EQ(topologytest::CheckTopology(model), "");
    for (const auto& [node, count] : EdgeCountsAtNodes(model)) EXPECT_LE(count, 3) << "node " << node;
}

TEST(JunctionSplit, ContactMergeOfAJunctionChangesNothing)
{
    CMekonData model;
    BuildTwoSquares(model);   // node 2 has three edges
    const std::string before = topologytest::DescribeTopology(model);
    EXPECT_EQ(MusicalCell2D(model).MergeContactNodes(2, 5, 1), 1);
    EXPECT_EQ(topologytest::DescribeTopology(model), before);
}

// On a sheet of cells in space the junction splits and the contact merges are the planar ones
// carried onto the sheet.
TEST(JunctionSplit, OnASheetInSpaceAsInThePlane)
{
    struct Case {
        const char* what;
        void (*build)(CMekonData&);
        int (*operate)(MusicalCell2D&);
    };
    const Case cases[] = {
        {"node of four edges", [](CMekonData& m) { BuildPie(m, 4); },
         [](MusicalCell2D& op) { return op.SplitHighOrderJunctions(); }},
        {"node of five edges", [](CMekonData& m) { BuildPie(m, 5); },
         [](MusicalCell2D& op) { return op.SplitHighOrderJunctions(); }},
        {"contact nodes joined to one far node", [](CMekonData& m) { BuildTouchingTriangles(m, true); },
         [](MusicalCell2D& op) { return op.MergeContactNodes(1, 4, 2); }},
        {"contact nodes merged and split", [](CMekonData& m) { BuildTouchingTriangles(m, false); },
         [](MusicalCell2D& op) { return op.MergeContactNodes(1, 4, 2); }},
    };
    for (const Case& c : cases)
        for (const surfacetest::PlaneInSpace& plane : surfacetest::Planes()) {
            SCOPED_TRACE(std::string(c.what) + ", " + plane.what);
            CMekonData xy, xyz;
            c.build(xy);
            surfacetest::LiftOntoPlane(xy, xyz, plane);
            MusicalCell2D planar(xy), sheet(xyz);
            const int result = c.operate(planar);
            EXPECT_GT(result, 0);
            EXPECT_EQ(c.operate(sheet), result);
            xy.RebuildNodeEdgeLookup();
            xyz.RebuildNodeEdgeLookup();
            surfacetest::ExpectPlacedOnPlane(xy, xyz, plane, 1e-9);
            EXPECT_EQ(topologytest::CheckTopology(xyz), "");
        }
}
