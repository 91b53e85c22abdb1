#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/TopologyCheck.h"

namespace {

using cell2dtest::AddCell;
using cell2dtest::AddEdge;
using cell2dtest::AddNode;
using cell2dtest::kOutside;

constexpr int kPeriodic = CSEdge2DA::kPeriodicSide;

void Pair(CMekonData& model, int a, int b)
{
    model.FindNode(a)->AddPeriodicBuddy(b);
    model.FindNode(b)->AddPeriodicBuddy(a);
}

//  4 ---- 3 ---- 6        a strip of period 4 in x, one row of two 2 x 1 cells: the left
//  |  c1  |  c2  |        side of c1 (edge 4, 4 -> 1) and the right side of c2 (edge 6,
//  1 ---- 2 ---- 5        5 -> 6) are images of each other; nodes 1-5 and 4-6 are buddies.
void BuildStrip(CMekonData& model)
{
    cell2dtest::PrepareModel(model);
    AddNode(model, 1, 0, 0);
    AddNode(model, 2, 2, 0);
    AddNode(model, 3, 2, 1);
    AddNode(model, 4, 0, 1);
    AddNode(model, 5, 4, 0);
    AddNode(model, 6, 4, 1);
    AddEdge(model, 1, 1, 2, 1, kOutside);
    AddEdge(model, 2, 2, 3, 1, 2);
    AddEdge(model, 3, 3, 4, 1, kOutside);
    AddEdge(model, 4, 4, 1, 1, kPeriodic).m_Periodic = 6;
    AddEdge(model, 5, 2, 5, 2, kOutside);
    AddEdge(model, 6, 5, 6, 2, kPeriodic).m_Periodic = 4;
    AddEdge(model, 7, 6, 3, 2, kOutside);
    AddCell(model, 1, {1, 2, 3, 4});
    AddCell(model, 2, {5, 6, 7, 2});
    Pair(model, 1, 5);
    Pair(model, 4, 6);
    model.RebuildNodeEdgeLookup();
}

}  // namespace

TEST(MusicalCell2DPeriodic, AdjustPeriodicPairPutsBuddiesOnePeriodApart)
{
    // Period 10 in x and 20 in y. The axis comes from the initial positions (set with the
    // current ones here); the correction t is half of the missing (or surplus) distance.
    struct Case {
        const char* what;
        double ax, ay, bx, by;
        double axOut, ayOut, bxOut, byOut;
        int messages;
    };
    const Case cases[] = {
        {"0.4 too close along x", 0, 0.2, 9.6, -0.2, -0.2, 0, 9.8, 0, 0},
        {"1.2 too close along x", 0, 0, 8.8, 0, -0.6, 0, 9.4, 0, 1},
        {"too far apart along x", 0, 1, 10.5, 1, 0.25, 1, 10.25, 1, 0},
        {"b left of a", 10, 0, 0.4, 0, 10.2, 0, 0.2, 0, 0},
        {"along y", 1, 0, 3, 19, 2, -0.5, 2, 19.5, 0},
        // Images across a corner of the box are a period apart along both axes, about their
        // midpoint (levelled along one axis, one was dragged half the box sideways).
        {"across a corner", 0, 0, 9.6, 20.4, -0.2, 0.2, 9.8, 20.2, 0},
        {"across a corner, b below and left of a", 10, 20, 1.5, -1.5, 10.75, 19.25, 0.75, -0.75, 1},
    };
    for (const Case& c : cases) {
        CMekonData model;
        cell2dtest::PrepareModel(model);
        AddNode(model, 1, c.ax, c.ay);
        AddNode(model, 2, c.bx, c.by);
        enginetest::LogCapture log;
        MusicalCell2D(model).AdjustPeriodicPair(1, 2, 10.0, 20.0);
        const Node& a = *model.FindNode(1);
        const Node& b = *model.FindNode(2);
        EXPECT_NEAR(a.m_Current[0], c.axOut, 1e-12) << c.what;
        EXPECT_NEAR(a.m_Current[1], c.ayOut, 1e-12) << c.what;
        EXPECT_NEAR(b.m_Current[0], c.bxOut, 1e-12) << c.what;
        EXPECT_NEAR(b.m_Current[1], c.byOut, 1e-12) << c.what;
        EXPECT_EQ(log.Count("adjusting periodic node locs\n"), c.messages) << c.what;
    }
}

TEST(MusicalCell2DPeriodic, ExchangeAcrossThePeriodKeepsTheImagesPaired)
{
    // The periodic side edge 4 has only the outside before and after it in c1, so it and its
    // image 6 both collapse: each side keeps one node, at the middle of the side, and the two
    // survivors are buddies exactly one period apart.
    CMekonData model;
    BuildStrip(model);
    MusicalCell2D topology(model);
    topology.m_Verbose = true;
    enginetest::LogCapture log;

    EXPECT_EQ(topology.ExchangeNeighbours(4, 4.0, 0.0), 2) << log.Captured();
    EXPECT_EQ(log.Count("Double Merge\n"), 1) << log.Captured();
    EXPECT_EQ(topologytest::CheckTopology(model), "");
    EXPECT_EQ(model.FindEdge(4), nullptr);
    EXPECT_EQ(model.FindEdge(6), nullptr);

    std::vector<std::pair<int, int>> buddies;
    for (const auto& [id, node] : model.m_Nodes)
        for (int b : node->m_PeriodicBuddies) {
            ASSERT_NE(model.FindNode(b), nullptr) << id << " names a deleted buddy " << b;
            EXPECT_TRUE(model.FindNode(b)->HasPeriodicBuddy(id)) << id << ' ' << b;
            buddies.emplace_back(id, b);
        }
    ASSERT_EQ(buddies.size(), 2u);
    const Node& left = *model.FindNode(buddies[0].first);
    const Node& right = *model.FindNode(buddies[0].second);
    EXPECT_DOUBLE_EQ(right.m_Current[0] - left.m_Current[0], 4.0);
    EXPECT_DOUBLE_EQ(left.m_Current[1], right.m_Current[1]);
    EXPECT_DOUBLE_EQ(left.m_Current[1], 0.5);
}

TEST(MusicalCell2DPeriodic, RepairWithOneEdgeLeftMovesOnlyTheCollapsedEndWithoutRelinking)
{
    // Edge 4 collapsed (its node 4 is gone); its image 6 was exchanged and is left. Node 1
    // survives and is paired with the end of edge 6 that is its buddy (node 5). Node 5 stays
    // where the exchange put it, so edge 6 keeps its new length; node 1 goes one period away
    // from it, level with it.
    CMekonData model;
    BuildStrip(model);
    model.FindNode(5)->SetXY(3.7, 0.2);
    model.DeleteNodeAndBuddyLinks(4);
    model.DeleteEdgeAndBuddyLinks(4);
    const std::vector<int> before1 = model.FindNode(1)->m_PeriodicBuddies;
    MusicalCell2D(model).RepairPeriodicPairAfterExchange(4, 4, 1, 6, 5, 6, 4.0, 0.0);
    const Node& n1 = *model.FindNode(1);
    const Node& n5 = *model.FindNode(5);
    EXPECT_DOUBLE_EQ(n5.m_Current[0], 3.7);
    EXPECT_DOUBLE_EQ(n5.m_Current[1], 0.2);
    EXPECT_DOUBLE_EQ(n5.m_Current[0] - n1.m_Current[0], 4.0);
    EXPECT_DOUBLE_EQ(n1.m_Current[1], 0.2);
    EXPECT_EQ(n1.m_PeriodicBuddies, before1);
}

TEST(MusicalCell2DPeriodic, ImageEdgeIsBuiltOnTheOppositeSideAheadOfItsNeighbour)
{
    // Edge 1 (node 1 -> 2) has become a side edge at node 1, whose buddy on the right is node
    // 5; edge 6 starts at node 5 in c2. The image of edge 1 runs from node 5 to a new node 7,
    // the image of node 2 one period to the right, and edge 6 now starts there.
    CMekonData model;
    BuildStrip(model);
    const Vector2 offset = model.FindNode(1)->GetXY() - model.FindNode(5)->GetXY();
    enginetest::LogCapture log;
    MusicalCell2D(model).MakePeriodicImageEdge(1, offset, 1, 5, 6);

    ASSERT_NE(model.FindNode(7), nullptr) << log.Captured();
    EXPECT_EQ(model.FindNode(7)->GetXY(), Vector2(6.0, 0.0));
    EXPECT_TRUE(model.FindNode(7)->HasPeriodicBuddy(2));
    EXPECT_TRUE(model.FindNode(2)->HasPeriodicBuddy(7));
    const CSEdge2DA& image = cell2dtest::EdgeOf(model, 8);
    EXPECT_EQ(image.m_Node1, 5u);
    EXPECT_EQ(image.m_Node2, 7u);
    EXPECT_EQ(image.m_Cell1, 2);
    EXPECT_EQ(image.m_Cell2, kPeriodic);
    EXPECT_EQ(image.m_Periodic, 1);
    EXPECT_EQ(cell2dtest::EdgeOf(model, 1).m_Periodic, 8);
    EXPECT_EQ(cell2dtest::EdgeOf(model, 6).m_Node1, 7u);
    EXPECT_EQ(cell2dtest::CellOf(model, 2).m_Edges, (std::vector<int>{5, 8, 6, 7, 2}));
    EXPECT_EQ(topologytest::CheckTopology(model), "");
}

TEST(MusicalCell2DPeriodic, ImageEdgeWithoutItsNeighbourChangesNothing)
{
    CMekonData model;
    BuildStrip(model);
    const std::size_t nodes = model.m_Nodes.size(), edges = model.m_Edges.size();
    enginetest::LogCapture log;
    MusicalCell2D(model).MakePeriodicImageEdge(1, Vector2(-4.0, 0.0), 1, 5, 99);
    EXPECT_EQ(model.m_Nodes.size(), nodes);
    EXPECT_EQ(model.m_Edges.size(), edges);
    EXPECT_EQ(model.FindNode(5)->GetXY(), Vector2(4.0, 0.0));
    EXPECT_EQ(cell2dtest::EdgeOf(model, 1).m_Periodic, -1);
    EXPECT_EQ(log.Count("No periodic image of edge 1 was made"), 1) << log.Captured();
}

TEST(MusicalCell2DPeriodic, ExchangeOfASideEdgeAndItsImageKeepsTheSidesPaired)
{
    //  10 --- 11 --- 12        a strip of period 4 in x, three rows of two unit-high
    //  |  c5  |  c6  |         2 x 1 cells; the left sides (x = 0) and the right sides
    //  7 ---- 8 ---- 9         (x = 4) are periodic images, nodes 1-3, 4-6, 7-9 and
    //  |  c3  |  c4  |         10-12 are buddies. The left side of c3 (4 - 7) is exchanged
    //  4 ---- 5 ---- 6         with its image, the right side of c4 (6 - 9): each then
    //  |  c1  |  c2  |         joins the cells above and below it across the side.
    //  1 ---- 2 ---- 3
    CMekonData model;
    cell2dtest::PrepareModel(model);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) AddNode(model, 3 * row + col + 1, 2.0 * col, row);
    std::map<std::pair<int, int>, int> edgeOf;
    int nextEdge = 1;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 2; ++col) {
            const int cell = 2 * row + col + 1;
            const int b = 3 * row + col + 1;
            const int ring[4] = {b, b + 1, b + 4, b + 3};
            std::vector<int> edges;
            for (int k = 0; k < 4; ++k) {
                const int p = ring[k], q = ring[(k + 1) % 4];
                if (auto it = edgeOf.find({q, p}); it != edgeOf.end()) {
                    cell2dtest::EdgeOf(model, it->second).m_Cell2 = cell;
                    edges.push_back(it->second);
                    continue;
                }
                const bool side = (k == 3 && col == 0) || (k == 1 && col == 1);
                AddEdge(model, nextEdge, p, q, cell, side ? kPeriodic : kOutside);
                edgeOf[{p, q}] = nextEdge;
                edges.push_back(nextEdge++);
            }
            AddCell(model, cell, edges);
        }
    }
    for (int row = 0; row < 3; ++row) {
        const int left = edgeOf.at({3 * row + 4, 3 * row + 1}), right = edgeOf.at({3 * row + 3, 3 * row + 6});
        cell2dtest::EdgeOf(model, left).m_Periodic = right;
        cell2dtest::EdgeOf(model, right).m_Periodic = left;
    }
    for (int row = 0; row < 4; ++row) Pair(model, 3 * row + 1, 3 * row + 3);
    static_cast<ECCell&>(*model.m_ElementControls.at("CellControl")).m_NewLength = 0.5;
    model.RebuildNodeEdgeLookup();
    ASSERT_EQ(topologytest::CheckTopology(model), "");

    const int side = edgeOf.at({7, 4}), image = edgeOf.at({6, 9});
    enginetest::LogCapture log;
    EXPECT_EQ(MusicalCell2D(model).ExchangeNeighbours(side, 4.0, 0.0), 0) << log.Captured();
    EXPECT_EQ(topologytest::CheckTopology(model), "") << log.Captured();
    EXPECT_EQ(log.Count("ERROR"), 0) << log.Captured();
    // Each exchanged edge now joins the cells above and below it and crosses its side.
    const CSEdge2DA& e = cell2dtest::EdgeOf(model, side);
    const CSEdge2DA& q = cell2dtest::EdgeOf(model, image);
    EXPECT_TRUE(e.HasCell(1) && e.HasCell(5)) << e.m_Cell1 << ' ' << e.m_Cell2;
    EXPECT_TRUE(q.HasCell(2) && q.HasCell(6)) << q.m_Cell1 << ' ' << q.m_Cell2;
    EXPECT_EQ(e.m_Periodic, -1);
    EXPECT_EQ(q.m_Periodic, -1);
    // The former start nodes (7 of the side edge, 6 of its image) are now buddies on the two
    // sides; the former ends (4 and 9) are no longer buddies of anything on the other side and
    // lie one new length (0.5) inside the box each.
    EXPECT_TRUE(model.FindNode(7)->HasPeriodicBuddy(6));
    EXPECT_FALSE(model.FindNode(7)->HasPeriodicBuddy(9));
    EXPECT_FALSE(model.FindNode(4)->HasPeriodicBuddy(6));
    EXPECT_NEAR(model.FindNode(9)->m_Current[0] - model.FindNode(4)->m_Current[0], 3.0, 1e-12);
    // Every edge still on a side is paired with its image one period away, both ways, and
    // every node's buddies name it back from one period away.
    for (const auto& [id, edge] : model.m_Edges) {
        const auto& s = static_cast<const CSEdge2DA&>(*edge);
        if (s.m_Cell2 != kPeriodic) continue;
        ASSERT_NE(model.FindEdge(s.m_Periodic), nullptr) << id;
        const CSEdge2DA& other = cell2dtest::EdgeOf(model, s.m_Periodic);
        EXPECT_EQ(other.m_Periodic, id);
        EXPECT_TRUE(s.IsPeriodicImageOfEdge(other.m_ID)) << id << ' ' << other.m_ID;
    }
    for (const auto& [id, node] : model.m_Nodes) {
        for (int b : node->m_PeriodicBuddies) {
            const Node* buddy = model.FindNode(b);
            ASSERT_NE(buddy, nullptr) << id;
            EXPECT_TRUE(buddy->HasPeriodicBuddy(id)) << id << ' ' << b;
            EXPECT_NEAR(std::fabs(buddy->m_Current[0] - node->m_Current[0]), 4.0, 1e-12) << id << ' ' << b;
            EXPECT_NEAR(buddy->m_Current[1], node->m_Current[1], 1e-12) << id << ' ' << b;
        }
    }
}
