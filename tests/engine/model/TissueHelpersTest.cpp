#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

// The ring of hexagons: cell 1 in the centre, cells 2 to 7 around it.

TEST(TissueHelpers, WoundYolkAndCellTypes)
{
    CMekonData m;
    BuildHexRing(m);
    EXPECT_EQ(m.FindWoundCell(), CMekonData::kNotFound);
    CellOf(m, 5).m_CellType = "wound";
    CellOf(m, 3).m_CellType = "Wound";
    EXPECT_EQ(m.FindWoundCell(), 3);

    Vector2 centroid(9, 9);
    EXPECT_FALSE(m.GetCentroidOfCellType("Yolk", centroid));
    EXPECT_EQ(centroid, Vector2(0, 0));
    CellOf(m, 2).m_CellType = "A";
    CellOf(m, 7).m_CellType = "A";
    EXPECT_TRUE(m.GetCentroidOfCellType("A", centroid));
    EXPECT_DOUBLE_EQ(centroid.x, 3.0);    // centres (4, 0) and (2, -3)
    EXPECT_DOUBLE_EQ(centroid.y, -1.5);

    m.CopyNodeY(1, 2);
    EXPECT_EQ(m.FindNode(2)->m_Current[1], m.FindNode(1)->m_Current[1]);
    m.CopyNodeY(1, 999);   // a missing node changes nothing and makes none
    EXPECT_EQ(m.m_Nodes.count(999), 0u);
}

// All cells have six edges: the first (cell 1) is the largest. Named "Yolk" it is the yolk;
// a "Yolk" that is not the largest cell is suspicious.
TEST(TissueHelpers, YolkCell)
{
    enginetest::LogCapture log;
    CMekonData empty;
    EXPECT_EQ(empty.FindYolkCell(), -1);
    CMekonData m;
    BuildHexRing(m);
    EXPECT_EQ(m.FindYolkCell(), 1);
    CellOf(m, 1).m_CellType = "Yolk";
    EXPECT_EQ(m.FindYolkCell(), 1);
    EXPECT_EQ(log.Captured(), "");
    CellOf(m, 1).m_CellType = "Normal";
    CellOf(m, 4).m_CellType = "Yolk";
    EXPECT_EQ(m.FindYolkCell(), -1);
    EXPECT_EQ(log.Captured(), "Find Yolk Cell ID = Suspicious\n");
}

// A single wound cell among normal cells: all its edges, in list order from the start. Two
// wound cells: the walk crosses the shared edge and collects the ten outer edges once each.
TEST(TissueHelpers, WoundOutline)
{
    CMekonData m;
    BuildHexRing(m);
    CellOf(m, 1).m_CellType = "Wound";
    std::vector<int> edges;
    EXPECT_EQ(m.CollectWoundOutline(edges, 1, 2, 0), 1);
    const std::vector<int>& own = CellOf(m, 1).m_Edges;
    EXPECT_EQ(edges, (std::vector<int>{own[2], own[3], own[4], own[5], own[0], own[1]}));

    CellOf(m, 2).m_CellType = "Wound";
    edges.clear();
    EXPECT_EQ(m.CollectWoundOutline(edges, 1, 1, 0), 1);
    EXPECT_EQ(edges.size(), 10u);
    EXPECT_EQ(std::set<int>(edges.begin(), edges.end()).size(), 10u);
    for (int id : edges) {
        const CSEdge2DA& e = EdgeOf(m, id);
        const int wounds = (e.HasCell(1) ? 1 : 0) + (e.HasCell(2) ? 1 : 0);
        EXPECT_EQ(wounds, 1) << id;
    }
    std::vector<int> none;
    EXPECT_EQ(m.CollectWoundOutline(none, 99, 0, 0), -1);
}

// A uniaxial stress along x on the 2 x 1 rectangle of two unit squares loads only the left and
// right sides, outwards, half of each edge's force at each end; an edge whose first cell is
// the outside takes the real cell on its other side.
TEST(TissueHelpers, UniaxialStressLoadsTheSidesAcrossIt)
{
    for (bool flipped : {false, true}) {
        CMekonData m;
        BuildTwoSquares(m);
        if (flipped) {
            CSEdge2DA& left = EdgeOf(m, 4);   // 4 -> 1, cell 1 | outside
            left.m_Cell1 = kOutside;
            left.m_Cell2 = 1;
            left.m_Orientation = 1;
        }
        CellOf(m, 2).m_Thickness = 2.0;
        int index = 0;
        for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
        m.m_BodyForces.assign(12, 0.0);
        m.ApplyUniaxialStressToBoundary(3.0, 0.0, 0.5);
        // Left edge (nodes 4, 1): -0.5 x length 1 x thickness 1, halved; right edge (nodes 5,
        // 6): +0.5 x thickness 2, halved. Top and bottom: u . n = 0.
        const std::vector<double> expected = {-0.25, 0, 0, 0, 0, 0, -0.25, 0, 0.5, 0, 0.5, 0};
        for (std::size_t d = 0; d < 12; ++d) EXPECT_NEAR(m.m_BodyForces[d], expected[d], 1e-15) << d << flipped;
        m.ApplyUniaxialStressToBoundary(1e-9, 0.0, 5.0);   // no direction: nothing
        for (std::size_t d = 0; d < 12; ++d) EXPECT_NEAR(m.m_BodyForces[d], expected[d], 1e-15) << d;
    }
}
