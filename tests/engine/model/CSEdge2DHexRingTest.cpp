#include <gtest/gtest.h>

#include <vector>

#include "engine/elements/ECCell.h"
#include "tests/engine/Cell2DFixtures.h"

using namespace cell2dtest;

namespace {

// The hexagon ring with a "Meso" centre cell and the tonus table Medium-Normal 2,
// Normal-Normal 1, Normal-Meso 4 (Medium-Meso 3, Meso-Meso 5).
void BuildRing(CMekonData& model)
{
    BuildHexRing(model);
    auto& control = static_cast<ECCell&>(*model.m_ElementControls.at("CellControl"));
    control.m_CellTypeNames = {"Medium", "Normal", "Meso"};
    control.m_EdgeProperties = {0, 2, 3, 1, 4, 5};
    control.m_MinLength = 10.0;   // every edge counts as short
    CellOf(model, 1).m_CellType = "Meso";
}

}  // namespace

TEST(CSEdge2DHexRing, OrientationTonusAndChecksOfEveryEdge)
{
    CMekonData model;
    BuildRing(model);
    ASSERT_EQ(model.m_Edges.size(), 30u);
    int centreEdges = 0, innerRingEdges = 0, borderEdges = 0;
    for (int id = 1; id <= 30; ++id) {
        CSEdge2DA& e = EdgeOf(model, id);
        const int cell1 = e.m_Cell1, cell2 = e.m_Cell2;
        const unsigned n1 = e.m_Node1;
        // The fixture is drawn oriented: orienting again changes nothing.
        EXPECT_EQ(e.OrientCells(), 1);
        EXPECT_EQ(e.m_Cell1, cell1) << "edge " << id;
        EXPECT_EQ(e.m_Cell2, cell2) << "edge " << id;
        EXPECT_EQ(e.m_Node1, n1) << "edge " << id;
        EXPECT_EQ(e.m_Orientation, 0) << "edge " << id;

        if (e.HasCell(1)) {
            ++centreEdges;
            EXPECT_DOUBLE_EQ(e.GetTonus(), 4.0) << "edge " << id;
            EXPECT_FALSE(e.IsNeighbourhoodOpen()) << "edge " << id;
            EXPECT_EQ(e.CheckNeighbourChange(), 1) << "edge " << id;
            // Around a centre edge the four neighbours meet it at two junctions of three.
            EdgeNeighbourhood h;
            ASSERT_TRUE(e.GetNeighbourhood(h));
            EXPECT_EQ(h.A, 1);
            EXPECT_EQ(h.C, e.GetOtherCell(1));
            EXPECT_TRUE(EdgeOf(model, h.E1).HasCell(h.A) && EdgeOf(model, h.E1).HasCell(h.B)) << "edge " << id;
            EXPECT_TRUE(EdgeOf(model, h.E2).HasCell(h.B) && EdgeOf(model, h.E2).HasCell(h.C)) << "edge " << id;
            EXPECT_TRUE(EdgeOf(model, h.E3).HasCell(h.C) && EdgeOf(model, h.E3).HasCell(h.D)) << "edge " << id;
            EXPECT_TRUE(EdgeOf(model, h.E4).HasCell(h.D) && EdgeOf(model, h.E4).HasCell(h.A)) << "edge " << id;
        } else if (!e.IsBoundaryEdge()) {
            ++innerRingEdges;
            EXPECT_DOUBLE_EQ(e.GetTonus(), 1.0) << "edge " << id;
        } else {
            ++borderEdges;
            EXPECT_DOUBLE_EQ(e.GetTonus(), 2.0) << "edge " << id;
            EXPECT_EQ(e.GetCellPairKey(), e.m_Cell1);
        }
    }
    EXPECT_EQ(centreEdges, 6);
    EXPECT_EQ(innerRingEdges, 6);
    EXPECT_EQ(borderEdges, 18);
}

TEST(CSEdge2DHexRing, ScrambledCellOrderIsRestored)
{
    // Swap the cells of every edge (and mark it unoriented): OrientCells puts back the cell
    // on the left of each edge, so every cell again walks its boundary counter-clockwise.
    CMekonData model;
    BuildRing(model);
    std::vector<std::pair<int, int>> drawn;
    for (int id = 1; id <= 30; ++id) {
        CSEdge2DA& e = EdgeOf(model, id);
        drawn.emplace_back(e.m_Cell1, e.m_Cell2);
        std::swap(e.m_Cell1, e.m_Cell2);
        e.m_Orientation = -1;
    }
    for (int id = 1; id <= 30; ++id) {
        CSEdge2DA& e = EdgeOf(model, id);
        const unsigned n1 = e.m_Node1;
        e.OrientCells();
        EXPECT_EQ(std::make_pair(e.m_Cell1, e.m_Cell2), drawn[static_cast<std::size_t>(id - 1)]) << "edge " << id;
        // The outside's stand-in point (the edge's midpoint) lies on the line: the real cell
        // decides the side, and the nodes keep their order.
        EXPECT_EQ(e.m_Node1, n1) << "edge " << id;
        EXPECT_EQ(e.m_Orientation, 0);
    }
    for (int c = 1; c <= 7; ++c) EXPECT_GT(CellOf(model, c).CalculateArea(), 0.0) << "cell " << c;
}
