#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/elements/Truss.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/model/EdgeTissueFixture.h"

using edgetest::FourCells;

TEST(CSEdge2DGeometry, MeasuresOfOneEdge)
{
    FourCells t;
    // e9 runs from node 6 (1.5, 1) up to node 9 (1.5, 2); e5 from 5 (1, 1) to 4 (0, 1).
    CSEdge2DA& e9 = t.Edge(9);
    EXPECT_DOUBLE_EQ(e9.GetLength(), 1.0);
    EXPECT_EQ(e9.GetStartPoint(), Vector2(1.5, 1));
    EXPECT_EQ(e9.GetEndPoint(), Vector2(1.5, 2));
    EXPECT_EQ(e9.GetUnitVector(), Vector2(0, -1));          // node2 towards node1
    EXPECT_EQ(e9.GetUnitVectorFromNode(6), Vector2(0, 1));  // away from node1
    EXPECT_EQ(e9.GetUnitVectorFromNode(9), Vector2(0, -1));
    EXPECT_TRUE(e9.IsNearVertical(1.0));
    EXPECT_FALSE(t.Edge(5).IsNearVertical(89.0));

    struct AngleCase {
        Vector2 v;
        double degrees;
    };
    const AngleCase angles[] = {{{0, 1}, 0}, {{0, -3}, 0}, {{1, 0}, 90}, {{1, 1}, 45}, {{-1, 1}, 45}};
    for (const AngleCase& c : angles) EXPECT_NEAR(e9.GetAngleToDirection(c.v), c.degrees, 1e-9) << c.v.x << "," << c.v.y;

    struct DistanceCase {
        Vector2 p;
        double distance;
    };
    const DistanceCase distances[] = {{{2.5, 1.5}, 1.0}, {{1.5, 3}, 1.0}, {{1.5, 1.25}, 0.0}, {{1.5 + 3, 6}, 5.0}};
    for (const DistanceCase& c : distances) EXPECT_NEAR(e9.DistanceToPoint(c.p), c.distance, 1e-12);

    // Initial positions are kept apart from current ones.
    t.NodeAt(9).SetXY(1.5, 4);
    EXPECT_DOUBLE_EQ(e9.GetLength(), 3.0);
    EXPECT_DOUBLE_EQ(e9.GetInitialLength(), 1.0);
    e9.SetLengthAboutMidpoint(1.0);   // midpoint (1.5, 2.5) stays
    EXPECT_EQ(t.NodeAt(6).GetXY(), Vector2(1.5, 2));
    EXPECT_EQ(t.NodeAt(9).GetXY(), Vector2(1.5, 3));
    EXPECT_EQ(t.NodeAt(9).m_Initial[1], 2.0);
    e9.SaveEndNodesInitialState();
    EXPECT_EQ(t.NodeAt(9).m_Initial[1], 3.0);
}

TEST(CSEdge2DGeometry, MidPointAndShapeNodes)
{
    FourCells t;
    CSEdge2DA& e = t.Edge(1);   // (0, 0) -> (1, 0)
    struct Case {
        std::vector<Vector2> shape;
        Vector2 mid;
    };
    const Case cases[] = {{{}, {0.5, 0}}, {{{0.3, 0.1}, {0.6, 0.2}}, {0.6, 0.2}}, {{{0.2, 0}, {0.5, 1}, {0.8, 0}}, {0.5, 1}}};
    for (const Case& c : cases) {
        e.m_ShapeNodes = c.shape;
        EXPECT_EQ(e.GetMidPoint(true), c.mid);
        EXPECT_EQ(e.GetMidPoint(false), Vector2(0.5, 0));
    }
    // Resampling a straight edge spreads the points evenly along it.
    e.m_ShapeNodes = {{0.5, 0}};
    EXPECT_EQ(e.SetShapeNodeCount(3), 1);
    ASSERT_EQ(e.m_ShapeNodes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(e.m_ShapeNodes[static_cast<std::size_t>(i)].x, 0.25 * (i + 1), 1e-5);
        EXPECT_NEAR(e.m_ShapeNodes[static_cast<std::size_t>(i)].y, 0.0, 1e-9);
    }
}

TEST(CSEdge2DGeometry, NodesSeenFromACell)
{
    FourCells t;
    CSEdge2DA& e7 = t.Edge(7);   // 5 -> 6, c3 on the left, c2 on the right
    EXPECT_TRUE(e7.HasNode(5));
    EXPECT_FALSE(e7.HasNode(9));
    EXPECT_EQ(e7.GetOtherNode(5), 6);
    EXPECT_EQ(e7.GetOtherNode(9), 999888777);
    EXPECT_EQ(e7.GetCommonNode(t.Edge(9)), 6);
    EXPECT_EQ(e7.GetCommonNode(t.Edge(1)), 999888777);
    EXPECT_EQ(e7.GetStartNodeForCell(3), 5);
    EXPECT_EQ(e7.GetEndNodeForCell(3), 6);
    EXPECT_EQ(e7.GetStartNodeForCell(2), 6);
    EXPECT_EQ(e7.GetCellStartingAtNode(5), 3);
    EXPECT_EQ(e7.GetCellStartingAtNode(6), 2);
    e7.m_Orientation = 1;   // the roles swap
    EXPECT_EQ(e7.GetStartNodeForCell(3), 6);
    EXPECT_EQ(e7.GetCellStartingAtNode(6), 3);
}

TEST(CSEdge2DGeometry, CellRelations)
{
    FourCells t;
    t.Cell(4).m_CellType = "Meso";
    CSEdge2DA& e7 = t.Edge(7);
    CSEdge2DA& e1 = t.Edge(1);
    EXPECT_EQ(e7.GetOtherCell(3), 2);
    EXPECT_EQ(e7.GetOtherCell(4), 999888777);
    EXPECT_EQ(e7.GetCommonCell(9), 3);          // e9 lies between c3 and c4
    EXPECT_EQ(e7.GetCommonCell(1), 10000001);   // e1: c1 and the outside
    EXPECT_TRUE(t.Edge(3).HasSameCells(t.Edge(3)));
    EXPECT_FALSE(e7.HasSameCells(t.Edge(8)));
    std::vector<int> ids = {99};
    e1.GetCellIDs(ids);
    EXPECT_EQ(ids, std::vector<int>{1});
    EXPECT_TRUE(e1.IsBoundaryEdge());
    EXPECT_FALSE(e7.IsBoundaryEdge());

    struct TypeCase {
        int edge, cell;
        const char* type;
        const char* across;
    };
    const TypeCase types[] = {{1, 10000001, "Medium", "Unknown"}, {1, 1, "Normal", "Medium"}, {9, 3, "Normal", "Meso"},
                              {9, 4, "Meso", "Normal"}};
    for (const TypeCase& c : types) {
        EXPECT_EQ(t.Edge(c.edge).GetCellType(c.cell), c.type) << c.edge << " " << c.cell;
        EXPECT_EQ(t.Edge(c.edge).GetCellTypeAcross(c.cell), c.across) << c.edge << " " << c.cell;
    }
    EXPECT_TRUE(t.Edge(9).SeparatesCellTypes("Meso", "Normal"));
    EXPECT_FALSE(t.Edge(9).SeparatesCellTypes("Meso", "Meso"));
    EXPECT_TRUE(t.Edge(8).BordersCellType("Meso"));
    EXPECT_FALSE(e1.BordersCellType("Medium"));   // the outside is no cell of the model
    EXPECT_EQ(e7.GetControlName(), "ECCell1");

    t.Cell(3).m_CellType = "Wound";
    EXPECT_TRUE(e7.BordersWoundCell(true));
    t.Cell(2).m_CellType = "Wound";
    EXPECT_FALSE(e7.BordersWoundCell(true));
    EXPECT_TRUE(e7.BordersWoundCell(false));

    t.Cell(3).m_SuperID = 70;
    EXPECT_FALSE(e7.IsInsideSuperCell());
    t.Cell(2).m_SuperID = 70;
    EXPECT_TRUE(e7.IsInsideSuperCell());

    t.Cell(3).m_MeanSideLength = 4.0;
    t.Cell(3).m_Thickness = 3.0;
    EXPECT_DOUBLE_EQ(e7.GetRadialValue(), 2.0);   // (4 + 0) / 2
    EXPECT_DOUBLE_EQ(e7.GetMeanCellFactor(), 2.0);   // (3 + 1) / 2
    EXPECT_DOUBLE_EQ(e1.GetMeanCellFactor(), 1.0);
    e7.m_Desc = CSEdge2DA::kApical;
    EXPECT_DOUBLE_EQ(e7.GetRadialValue(), -1.0);

    t.Cell(3).m_LamellipodSource = 2;
    EXPECT_TRUE(e7.IsLamellipodSourceCell(3));
    EXPECT_FALSE(e7.IsLamellipodSourceCell(2));
    EXPECT_FALSE(e7.IsLamellipodSourceCell(10000001));
}

TEST(CSEdge2DGeometry, MissingCellIsReportedNotInvented)
{
    FourCells t;
    enginetest::LogCapture log;
    CSEdge2DA& e = t.Edge(7);
    e.m_Cell2 = 55;   // names a cell the model does not hold
    const std::size_t elements = t.model.m_Elements.size();
    EXPECT_EQ(e.GetCellType(55), "Invalid");
    EXPECT_NE(log.Captured().find("Edge 7: cell 55 is not a Cell2D of the model"), std::string::npos);
    EXPECT_EQ(e.GetCellTypeAcross(55), "Unknown");
    EXPECT_EQ(t.model.m_Elements.size(), elements);
}

TEST(CSEdge2DGeometry, PeriodicSides)
{
    FourCells t;
    // e12 (right side) and e6 (left side) as periodic partners.
    CSEdge2DA& right = t.Edge(12);
    CSEdge2DA& left = t.Edge(6);
    right.m_Cell2 = CSEdge2DA::kPeriodicSide;
    right.m_Periodic = 6;
    left.m_Cell2 = CSEdge2DA::kPeriodicSide;
    left.m_Periodic = 12;
    t.Cell(1).m_CellType = "Meso";
    EXPECT_TRUE(right.IsBoundaryEdge());
    EXPECT_EQ(right.GetNeighbourCellAcross(4), 1);
    EXPECT_EQ(right.GetNeighbourCellAcross(3), 999888777);
    EXPECT_EQ(right.GetCellType(CSEdge2DA::kPeriodicSide), "Meso");
    right.UnlinkPeriodicBuddy(5);   // not its partner: nothing changes
    EXPECT_EQ(right.m_Periodic, 6);
    right.UnlinkPeriodicBuddy(6);
    EXPECT_EQ(right.m_Periodic, -1);
    EXPECT_EQ(right.m_Cell2, 10000001);
    left.m_Periodic = -1;
    EXPECT_EQ(left.GetCellType(CSEdge2DA::kPeriodicSide), "Invalid");
}

TEST(CSEdge2DGeometry, LinkPeriodicNodesAcrossTheWidth)
{
    FourCells t;
    // e4 (3 -> 7 at x = 2) and e6 (4 -> 1 at x = 0) are a period of width 2 apart.
    t.Edge(4).m_Periodic = 6;
    t.Edge(4).LinkPeriodicNodes(2.0, 2.0);
    EXPECT_TRUE(t.NodeAt(3).HasPeriodicBuddy(1));
    EXPECT_TRUE(t.NodeAt(1).HasPeriodicBuddy(3));
    EXPECT_TRUE(t.NodeAt(7).HasPeriodicBuddy(4));
    EXPECT_FALSE(t.NodeAt(3).HasPeriodicBuddy(4));
    EXPECT_TRUE(t.Edge(4).IsPeriodicImageOfEdge(6));
    EXPECT_FALSE(t.Edge(4).IsPeriodicImageOfEdge(9));
}

TEST(CSEdge2DGeometry, CellPairKeys)
{
    struct Case {
        int cell1, cell2;
        std::int64_t key;
        int first, second;
    };
    const Case cases[] = {
        {12, 5, 5012, 12, 5},
        {7, 10000001, 7, 7, 10000001},
        {10000001, 43211234, 0, 0, 10000001},
        {999, 998, 998999, 999, 998},
    };
    for (const Case& c : cases) {
        CSEdge2DA e;
        e.m_Cell1 = c.cell1;
        e.m_Cell2 = c.cell2;
        EXPECT_EQ(e.GetCellPairKey(), c.key) << c.cell1 << "," << c.cell2;
        int first = 0, second = 0;
        CSEdge2DA::SplitCellPairKey(c.key, first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
    EXPECT_EQ(MakePairKey(3, 2), 2 * 60000 + 3);
    EXPECT_EQ(MakePairKey(2, 3), 2 * 60000 + 3);
}

TEST(CSEdge2DGeometry, CellPairKeysOfLargeIdsDoNotCollide)
{
    // With smaller * 1000 + larger, the pairs (5, 1012) and (6, 12) would share 6012, and
    // (0, 1) would match (1, 1000) and so on. Every pair here must keep its own key and split back.
    const int pairs[][2] = {{5, 1012}, {6, 12}, {1, 1000}, {10000001, 1001}, {1000, 1001},
                            {9999999, 10000000}, {2000, 3}};
    std::vector<std::int64_t> keys;
    for (const auto& p : pairs) {
        CSEdge2DA e;
        e.m_Cell1 = p[0];
        e.m_Cell2 = p[1];
        const std::int64_t key = e.GetCellPairKey();
        for (std::int64_t k : keys) EXPECT_NE(k, key) << p[0] << "," << p[1];
        keys.push_back(key);
        int first = 0, second = 0;
        CSEdge2DA::SplitCellPairKey(key, first, second);
        const int a = p[0] >= 10000001 ? 10000001 : p[0], b = p[1];
        EXPECT_EQ(first, std::max(a == 10000001 ? 0 : a, b)) << p[0] << "," << p[1];
        EXPECT_EQ(second, a == 10000001 ? 10000001 : std::min(a, b)) << p[0] << "," << p[1];
    }
    // Ids of 60000 and above get exact keys too.
    EXPECT_NE(MakePairKey(1, 60000), MakePairKey(2, 0));
    EXPECT_NE(MakePairKey(70000, 80000), MakePairKey(70001, 20000));
    EXPECT_EQ(MakePairKey(70000, 80000), MakePairKey(80000, 70000));
}

TEST(CSEdge2DGeometry, CellOrderOperations)
{
    FourCells t;
    CSEdge2DA& e = t.Edge(3);   // 2 -> 5, c1 left, c2 right
    e.m_ShapeNodes = {{1, 0.25}, {1, 0.75}};

    // Replacing the real first cell by the outside keeps cell 2 running 5 -> 2.
    EXPECT_EQ(e.ReplaceCell(7, 9), -1);
    EXPECT_EQ(e.ReplaceCell(1, 10000001), 1);
    EXPECT_EQ(e.m_Cell1, 2);
    EXPECT_EQ(e.m_Cell2, 10000001);
    EXPECT_EQ(e.m_Orientation, 0);
    EXPECT_EQ(e.m_Node1, 5u);
    EXPECT_EQ(e.m_Node2, 2u);
    EXPECT_EQ(e.m_ShapeNodes.front(), Vector2(1, 0.75));
    EXPECT_EQ(e.GetStartNodeForCell(2), 5);

    // Reversing twice restores an edge between two real cells.
    CSEdge2DA& f = t.Edge(7);
    f.ReverseOrientation();
    EXPECT_EQ(f.m_Cell1, 2);
    EXPECT_EQ(f.m_Cell2, 3);
    EXPECT_EQ(f.GetStartNodeForCell(2), 5);
    f.ReverseOrientation();
    EXPECT_EQ(f.m_Cell1, 3);
    EXPECT_EQ(f.m_Cell2, 2);
    EXPECT_EQ(f.m_Orientation, 0);

    // A boundary edge keeps its real cell first: the nodes turn instead.
    CSEdge2DA& b = t.Edge(1);
    b.ReverseOrientation();
    EXPECT_EQ(b.m_Cell1, 1);
    EXPECT_EQ(b.m_Node1, 2u);
    EXPECT_EQ(b.m_Node2, 1u);
}

TEST(CSEdge2DGeometry, OrientCellsPutsTheLeftCellFirst)
{
    FourCells t;
    // e7 runs 5 -> 6 with c3 above (left) and c2 below. Swap the cells and let OrientCells mend it.
    struct Case {
        int cell1, cell2, orientation;
    };
    const Case cases[] = {{2, 3, 0}, {3, 2, 1}, {10000001, 3, -1}};
    for (const Case& c : cases) {
        CSEdge2DA& e = t.Edge(7);
        e.m_Node1 = 5;
        e.m_Node2 = 6;
        e.m_Cell1 = c.cell1;
        e.m_Cell2 = c.cell2;
        e.m_Orientation = c.orientation;
        EXPECT_EQ(e.OrientCells(), 1);
        EXPECT_EQ(e.m_Orientation, 0);
        if (c.cell1 == 10000001) {
            // Only c3 is real: it comes first and still lies on the left.
            EXPECT_EQ(e.m_Cell1, 3);
            EXPECT_EQ(e.m_Cell2, 10000001);
        } else {
            EXPECT_EQ(e.m_Cell1, 3);
            EXPECT_EQ(e.m_Cell2, 2);
        }
        EXPECT_EQ(e.m_Node1, 5u);
    }
    // Coincident end points: nothing changes.
    t.NodeAt(6).SetXY(1, 1);
    t.Edge(7).m_Orientation = 4;
    EXPECT_EQ(t.Edge(7).OrientCells(), -1);
    EXPECT_EQ(t.Edge(7).m_Orientation, 4);

    // A closed edge turns its clockwise loop counter-clockwise and keeps its cells.
    CSEdge2DA loop;
    loop.m_Node1 = loop.m_Node2 = 4;
    loop.m_Cell1 = 3;
    loop.m_Cell2 = 10000001;
    loop.m_ShapeNodes = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_EQ(loop.OrientCells(), 1);
    EXPECT_EQ(loop.m_ShapeNodes, (std::vector<Vector2>{{1, 0}, {1, 1}, {0, 1}, {0, 0}}));
    EXPECT_EQ(loop.m_Cell1, 3);
}

TEST(CSEdge2DGeometry, ReplaceNodeAlsoMovesTheTruss)
{
    FourCells t;
    ASSERT_EQ(t.model.AddElement(0, 50), 1);
    auto& truss = static_cast<Truss&>(*t.model.FindElement(50));
    truss.m_NodeIDs = {5, 6};
    CSEdge2DA& e = t.Edge(7);
    e.m_AssocTrussID = 50;
    EXPECT_EQ(e.ReplaceNode(9, 4), -1);
    EXPECT_EQ(e.ReplaceNode(6, 10), 1);
    EXPECT_EQ(e.m_Node2, 10u);
    EXPECT_EQ(truss.m_NodeIDs, (std::vector<int>{5, 10}));

    truss.m_InternalForce = 2.5;
    EXPECT_DOUBLE_EQ(e.GetAssociatedTrussForce(), 2.5);
    e.DeleteAssociatedTruss();
    EXPECT_EQ(t.model.FindElement(50), nullptr);
    EXPECT_EQ(e.m_AssocTrussID, 999888777u);
    EXPECT_DOUBLE_EQ(e.GetAssociatedTrussForce(), 0.0);
}

TEST(CSEdge2DGeometry, DeletingATrussHandsItsMaterialOn)
{
    FourCells t;
    // Truss 50 along e7 (5 -> 6) and truss 51 along e9 (6 -> 9) share node 6; both carry PropOnNC.
    for (int id : {50, 51}) ASSERT_EQ(t.model.AddElement(0, id), 1);
    auto& along = static_cast<Truss&>(*t.model.FindElement(50));
    auto& next = static_cast<Truss&>(*t.model.FindElement(51));
    along.m_NodeIDs = {5, 6};
    next.m_NodeIDs = {6, 9};
    along.m_MaterialName = "TRTop";
    next.m_MaterialName = "TR1";
    along.m_PropOnNC = next.m_PropOnNC = true;
    along.SetColor(1, 2, 3);
    t.Edge(7).m_AssocTrussID = 50;
    t.Edge(7).DeleteAssociatedTruss();
    EXPECT_EQ(next.m_MaterialName, "TRTop");
    EXPECT_EQ(next.m_Color[2], 3);
}

TEST(CSEdge2DGeometry, MatchingNodesOfAnEdgeBetweenTheSameCells)
{
    // `other` joins the same two cells in another slice: nodes 11 and 12 lie over 5 and 6.
    FourCells t;
    CSEdge2DA& e = t.Edge(7);   // 5 -> 6, cell1 c3, Orientation 0
    struct Case {
        int node1, node2, cell1, cell2, orientation;
        int match1, match2;
    };
    const Case cases[] = {
        {11, 12, 3, 2, 0, 11, 12},   // same cells, same orientation: runs the same way
        {12, 11, 2, 3, 0, 11, 12},   // cells swapped: runs the other way
        {12, 11, 3, 2, 1, 11, 12},   // orientation differs: the other way
        {11, 12, 2, 3, 1, 11, 12},   // both differ: the same way
    };
    for (const Case& c : cases) {
        CSEdge2DA other;
        other.m_Node1 = static_cast<unsigned>(c.node1);
        other.m_Node2 = static_cast<unsigned>(c.node2);
        other.m_Cell1 = c.cell1;
        other.m_Cell2 = c.cell2;
        other.m_Orientation = c.orientation;
        EXPECT_EQ(e.GetMatchingNode1(other), c.match1) << c.node1 << c.cell1 << c.orientation;
        EXPECT_EQ(e.GetMatchingNode2(other), c.match2) << c.node1 << c.cell1 << c.orientation;
    }
}

TEST(CSEdge2DGeometry, ZeroLengthEdgeIsNotStretched)
{
    // Both ends at one point: no direction, so no node may be moved to a NaN position.
    FourCells t;
    t.NodeAt(6).SetXY(1, 1);   // e7 now runs from (1, 1) to (1, 1)
    CSEdge2DA& e = t.Edge(7);
    e.SetLengthAboutMidpoint(2.0);
    EXPECT_EQ(t.NodeAt(5).GetXY(), Vector2(1, 1));
    EXPECT_EQ(t.NodeAt(6).GetXY(), Vector2(1, 1));
    EXPECT_EQ(e.GetUnitVector(), Vector2(0, 0));
    EXPECT_FALSE(e.IsNearVertical(10.0));
}
