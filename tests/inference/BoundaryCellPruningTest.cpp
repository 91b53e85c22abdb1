#include <gtest/gtest.h>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "inference/BoundaryCellPruning.h"
#include "tests/engine/ForceInferenceFixtures.h"

namespace {

TEST(BoundaryCellPruning, RemovesBoundaryCellsWhoseNeighboursAreAllOnTheBoundary)
{
    // Two squares: each the other's only neighbour, both on the boundary: both go.
    CMekonData squares;
    cell2dtest::BuildTwoSquares(squares);
    EXPECT_EQ(PruneBoundaryCells(squares), 2);
    EXPECT_TRUE(squares.m_Elements.empty());
    EXPECT_TRUE(squares.m_Edges.empty());

    // A 5 x 5 honeycomb keeps every boundary cell that touches one of the nine inner cells.
    CMekonData honeycomb;
    inferencetest::BuildRegularHoneycomb(honeycomb, 5, 5);
    const int removed = PruneBoundaryCells(honeycomb);
    EXPECT_GT(removed, 0);
    EXPECT_LT(removed, 16);
    EXPECT_EQ(honeycomb.FindElement(1), nullptr);   // the corner: neighbours 2 and 6, both on the boundary
    EXPECT_NE(honeycomb.FindElement(2), nullptr);   // touches inner cell 7
    for (int inner : {7, 8, 9, 12, 13, 14, 17, 18, 19}) EXPECT_NE(honeycomb.FindElement(inner), nullptr) << inner;
    // Edges of a removed cell now face the outside; none is left with the outside on both sides.
    for (const auto& [id, edge] : honeycomb.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        EXPECT_TRUE(e.m_Cell1 < CSEdge::kNoCell || e.m_Cell2 < CSEdge::kNoCell) << "edge " << id;
        EXPECT_NE(e.m_Cell1, 1);
        EXPECT_NE(e.m_Cell2, 1);
    }
}

}  // namespace
