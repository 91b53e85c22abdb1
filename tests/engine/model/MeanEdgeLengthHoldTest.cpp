#include <gtest/gtest.h>

#include <vector>

#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/MeanEdgeLengthHold.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

// A honeycomb whose nodes are shifted by a fixed pattern, so the edges differ in length, and
// whose cell control takes its lengths from the mean edge length.
void BuildUnevenHoneycomb(CMekonData& m)
{
    cell2dtest::BuildHoneycomb(m, 5, 4);
    int k = 0;
    for (auto& [id, node] : m.m_Nodes) {
        node->m_Current[0] += 0.37 * ((k * 7) % 5 - 2) / 2.0;
        node->m_Current[1] += 0.29 * ((k * 3) % 4 - 1.5) / 1.5;
        ++k;
    }
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_GlobalAvg = true;
    control.m_GlobalAvgValues[0] = 0.8;
    control.m_GlobalAvgValues[1] = 1.1;
}

CSEdge2DA& FirstEdge(CMekonData& m) { return static_cast<CSEdge2DA&>(*m.m_Edges.begin()->second); }

}  // namespace

// Held or summed, the control lengths are the same numbers; a hold answers the mean of when it
// was last read until it is refreshed, and after it ends every read sums the edges again.
TEST(MeanEdgeLengthHold, GivesTheSumOfItsTimeUntilRefreshed)
{
    CMekonData m;
    BuildUnevenHoneycomb(m);
    CSEdge2DA& e = FirstEdge(m);
    const double mean = m.GetAverageEdgeLength();
    EXPECT_EQ(e.GetControlLength1(), mean * 0.8);
    EXPECT_EQ(e.GetControlLength2(), mean * 1.1);
    Node& moved = *m.m_Nodes.begin()->second;
    {
        MeanEdgeLengthHold hold(m);
        EXPECT_EQ(e.GetControlLength1(), mean * 0.8);
        moved.m_Current[0] += 3.0;
        const double after = m.GetAverageEdgeLength();
        ASSERT_NE(after, mean);
        EXPECT_EQ(e.GetControlLength2(), mean * 1.1) << "held until refreshed";
        hold.Refresh();
        EXPECT_EQ(e.GetControlLength1(), after * 0.8);
        EXPECT_EQ(e.GetControlLength2(), after * 1.1);
    }
    moved.m_Current[0] -= 1.0;
    EXPECT_EQ(e.GetControlLength1(), m.GetAverageEdgeLength() * 0.8);
}

// A hold on one model leaves another model's reads alone, and an inner hold gives way to the
// outer one when it ends.
TEST(MeanEdgeLengthHold, HoldsOnlyItsOwnModelAndNests)
{
    CMekonData a, b;
    BuildUnevenHoneycomb(a);
    BuildUnevenHoneycomb(b);
    const double meanA = a.GetAverageEdgeLength();
    MeanEdgeLengthHold holdA(a);
    EXPECT_EQ(MeanEdgeLengthHold::MeanOf(a), meanA);
    b.m_Nodes.begin()->second->m_Current[1] += 2.0;
    EXPECT_EQ(MeanEdgeLengthHold::MeanOf(b), b.GetAverageEdgeLength());
    {
        MeanEdgeLengthHold holdB(b);
        const double meanB = b.GetAverageEdgeLength();
        EXPECT_EQ(MeanEdgeLengthHold::MeanOf(b), meanB);
        b.m_Nodes.begin()->second->m_Current[1] += 2.0;
        EXPECT_EQ(MeanEdgeLengthHold::MeanOf(b), meanB);
        EXPECT_EQ(MeanEdgeLengthHold::MeanOf(a), a.GetAverageEdgeLength()) << "inner hold is on b only";
    }
    a.m_Nodes.begin()->second->m_Current[1] += 2.0;
    EXPECT_EQ(MeanEdgeLengthHold::MeanOf(a), meanA) << "the outer hold is in force again";
    EXPECT_EQ(MeanEdgeLengthHold::MeanOf(b), b.GetAverageEdgeLength());
}

// A scan of neighbour-change checks gives the same answers with the mean held as with the
// mean summed for every edge.
TEST(MeanEdgeLengthHold, NeighbourChangeChecksAreThoseWithoutTheHold)
{
    CMekonData plain, held;
    BuildUnevenHoneycomb(plain);
    BuildUnevenHoneycomb(held);
    std::vector<int> expected, got;
    for (auto& [id, edge] : plain.m_Edges) expected.push_back(static_cast<CSEdge2DA&>(*edge).CheckNeighbourChange());
    {
        MeanEdgeLengthHold hold(held);
        for (auto& [id, edge] : held.m_Edges) got.push_back(static_cast<CSEdge2DA&>(*edge).CheckNeighbourChange());
    }
    EXPECT_EQ(got, expected);
    int due = 0;
    for (int r : expected) due += r == 1;
    EXPECT_GT(due, 0) << "the factors make some edges short enough to be exchanged";
    EXPECT_LT(due, static_cast<int>(expected.size()));
}
