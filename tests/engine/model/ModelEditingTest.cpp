#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/model/TwoSquaresModel.h"

using namespace enginetest;

namespace {

constexpr int kNone = 999888777;

CSEdge2DA& Edge(CMekonData& m, int id) { return *static_cast<CSEdge2DA*>(m.FindEdge(id)); }
Cell2D& Cell(CMekonData& m, int id) { return *static_cast<Cell2D*>(m.FindElement(id)); }

std::vector<int> Slots(const CMekonData& m, int node)
{
    const Node* n = m.FindNode(node);
    return {n->m_EdgeSlots[0], n->m_EdgeSlots[1], n->m_EdgeSlots[2], n->m_EdgeSlots[3]};
}

template <class Map>
std::vector<int> Keys(const Map& map)
{
    std::vector<int> ids;
    for (const auto& kv : map) ids.push_back(kv.first);
    return ids;
}

}  // namespace

TEST(ModelEditing, DeleteEdgeClosesNodeSlotsAndTakesItsTruss)
{
    auto m = TwoSquares();
    AddTruss(*m, 30, 2, 3);
    AddTruss(*m, 31, 2, 3);
    Edge(*m, 2).m_AssocTrussID = 30;
    m->DeleteEdge(2);
    EXPECT_EQ(m->FindEdge(2), nullptr);
    EXPECT_EQ(Slots(*m, 2), (std::vector<int>{1, 5, -1, -1}));
    EXPECT_EQ(Slots(*m, 3), (std::vector<int>{3, 7, -1, -1}));
    EXPECT_EQ(Keys(m->m_Elements), (std::vector<int>{10, 11, 31})) << "only the associated truss goes";
    EXPECT_EQ(Cell(*m, 10).m_Edges, (std::vector<int>{1, 2, 3, 4})) << "the caller updates the cells";
    EXPECT_EQ(Cell(*m, 11).m_Edges, (std::vector<int>{5, 6, 7, 2}));

    m->DeleteEdge(99);
    m->DeleteNode(99);
    m->DeleteFace(99);
    m->DeleteEdgeAndBuddyLinks(99);
    m->DeleteNodeAndBuddyLinks(99);
    EXPECT_EQ(m->m_Edges.size(), 6u);
    EXPECT_EQ(m->m_Nodes.size(), 6u);
}

TEST(ModelEditing, DeletingAPeriodicEdgeUnlinksItsPartner)
{
    struct Case {
        const char* what;
        int partnerNames;   // the Periodic of edge 4
        int partnerCell2;   // edge 4's second cell afterwards
        int partnerPeriodic;
    };
    const Case cases[] = {
        {"partner names the edge", 6, kOutside, -1},
        {"partner names another edge", 3, 43211234, 3},
    };
    for (const Case& c : cases) {
        auto m = TwoSquares();
        // e4 (x = 0) and e6 (x = 2) face each other across a periodic boundary.
        Edge(*m, 4).m_Cell2 = Edge(*m, 6).m_Cell2 = 43211234;
        Edge(*m, 4).m_Periodic = c.partnerNames;
        Edge(*m, 6).m_Periodic = 4;
        m->DeleteEdgeAndBuddyLinks(6);
        EXPECT_EQ(m->FindEdge(6), nullptr) << c.what;
        EXPECT_EQ(Edge(*m, 4).m_Cell1, 10) << c.what;
        EXPECT_EQ(Edge(*m, 4).m_Cell2, c.partnerCell2) << c.what;
        EXPECT_EQ(Edge(*m, 4).m_Periodic, c.partnerPeriodic) << c.what;
        EXPECT_EQ(Slots(*m, 5), (std::vector<int>{5, -1, -1, -1})) << c.what;
    }

    // 3D edges leave the buddy lists of their periodic copies.
    CMekonData m3;
    m3.m_Dimension = 5;
    m3.AddEdge(2, 100, 1, 2);
    m3.AddEdge(2, 101, 3, 4);
    m3.AddEdge(2, 102, 5, 6);
    static_cast<CSEdge3DA*>(m3.FindEdge(100))->m_Periodic = {101, 102, 555};
    static_cast<CSEdge3DA*>(m3.FindEdge(101))->m_Periodic = {100, 102};
    static_cast<CSEdge3DA*>(m3.FindEdge(102))->m_Periodic = {101, 100};
    m3.DeleteEdgeAndBuddyLinks(100);
    EXPECT_EQ(m3.FindEdge(100), nullptr);
    EXPECT_EQ(static_cast<CSEdge3DA*>(m3.FindEdge(101))->m_Periodic, std::vector<int>{102});
    EXPECT_EQ(static_cast<CSEdge3DA*>(m3.FindEdge(102))->m_Periodic, std::vector<int>{101});
}

TEST(ModelEditing, DeleteNodeAndFace)
{
    auto m = TwoSquares();
    m->FindNode(1)->m_PeriodicBuddies = {5, 77, 6};   // 77 is not in the model
    m->FindNode(5)->m_PeriodicBuddies = {1, 6};
    m->FindNode(6)->m_PeriodicBuddies = {1};
    m->DeleteNodeAndBuddyLinks(1);
    EXPECT_EQ(m->FindNode(1), nullptr);
    EXPECT_EQ(m->FindNode(5)->m_PeriodicBuddies, std::vector<int>{6});
    EXPECT_TRUE(m->FindNode(6)->m_PeriodicBuddies.empty());
    m->DeleteNode(4);
    EXPECT_EQ(Keys(m->m_Nodes), (std::vector<int>{2, 3, 5, 6}));

    m->AddFace(0, 5);
    m->AddFace(0, 6);
    m->DeleteFace(5);
    EXPECT_EQ(Keys(m->m_Faces), std::vector<int>{6});
}

TEST(ModelEditing, DeleteUnusedNodesAndEdges)
{
    // The squares plus a dangling edge e8 from node 6 to a node 7 that no element uses, and a
    // truss on nodes 1 and 2. Cell 11's node list is empty and is rebuilt from its edges.
    auto m = TwoSquares();
    m->AddNodeXYWithID(7, 3, 1);
    m->AddNodeXYWithID(8, 3, 3);
    AddEdge2D(*m, 8, 6, 7, kOutside, kOutside);
    m->FindNode(6)->AddeasyLookupEdge(8);
    m->FindNode(7)->AddeasyLookupEdge(8);
    AddTruss(*m, 20, 1, 2);
    m->FindElement(11)->m_NodeIDs.clear();
    m->DeleteUnusedNodesAndEdges();
    EXPECT_EQ(Keys(m->m_Nodes), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Keys(m->m_Edges), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Slots(*m, 6), (std::vector<int>{6, 7, -1, -1}));

    // A model of trusses keeps all its edges; a node no truss uses goes, unless an edge kept
    // names it (node 3 here: the saved model's edge would name a node it does not have, and
    // the model would be refused on reading). Node 4 goes.
    CMekonData t;
    t.m_Dimension = 1;
    for (int i = 1; i <= 4; ++i) t.AddNodeXYWithID(i, i, 0);
    AddEdge2D(t, 1, 2, 3, kOutside, kOutside);
    AddTruss(t, 5, 1, 2);
    t.DeleteUnusedNodesAndEdges();
    EXPECT_EQ(Keys(t.m_Nodes), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Keys(t.m_Edges), std::vector<int>{1});
}

TEST(ModelEditing, SplitEdge)
{
    struct Case {
        const char* what;
        int edge;
        std::optional<Vector3> point;
        bool swapCells;   // e2 stored as (11 | 10) with Orientation 1: the same walk
        Vector2 at;
        std::vector<int> edges10, edges11;
        std::vector<int> slotsA, slotsN;
    };
    // The new node gets id 7, the new edge id 8; e runs N -> B afterwards, 8 runs A -> N.
    // Cell 11 meets 8 after e2, its last edge: the new edge goes to the front of the cycle.
    const Case cases[] = {
        {"outside edge at its midpoint", 1, std::nullopt, false, {0.5, 0}, {8, 1, 2, 3, 4}, {5, 6, 7, 2},
         {4, 8, -1, -1}, {1, 8, -1, -1}},
        {"shared edge at a point", 2, Vector3(1, 0.25, 0), false, {1, 0.25}, {1, 8, 2, 3, 4}, {8, 5, 6, 7, 2},
         {1, 5, 8, -1}, {2, 8, -1, -1}},
        {"shared edge, cells the other way round", 2, Vector3(1, 0.25, 0), true, {1, 0.25}, {1, 8, 2, 3, 4},
         {8, 5, 6, 7, 2}, {1, 5, 8, -1}, {2, 8, -1, -1}},
    };
    for (const Case& c : cases) {
        auto m = TwoSquares();
        CSEdge2DA& e = Edge(*m, c.edge);
        const int a = static_cast<int>(e.m_Node1), b = static_cast<int>(e.m_Node2);
        if (c.swapCells) {
            e.m_Cell1 = 11;
            e.m_Cell2 = 10;
            e.m_Orientation = 1;
        }
        e.m_TonusAdjustFactor = 1.5;
        e.m_Special1 = 2.5;
        e.m_GroupID = 42;
        e.m_Age = 9;
        AddTruss(*m, 30, a, b);
        e.m_AssocTrussID = 30;
        m->FindNode(a)->m_ConstraintNumber = 7;
        m->FindNode(b)->m_ConstraintNumber = 3;

        EXPECT_EQ(m->SplitEdge(c.edge, c.point), 8) << c.what;
        const Node& n = *m->FindNode(7);
        EXPECT_EQ(n.GetXY(), c.at) << c.what;
        EXPECT_EQ(n.m_ConstraintNumber, 3) << c.what;
        EXPECT_EQ(e.m_Node1, 7u) << c.what;
        EXPECT_EQ(e.m_Node2, static_cast<unsigned>(b)) << c.what;
        const CSEdge2DA& e2 = Edge(*m, 8);
        EXPECT_EQ(e2.m_Node1, static_cast<unsigned>(a)) << c.what;
        EXPECT_EQ(e2.m_Node2, 7u) << c.what;
        EXPECT_EQ(e2.m_Cell1, e.m_Cell1);
        EXPECT_EQ(e2.m_Cell2, e.m_Cell2);
        EXPECT_EQ(e2.m_Orientation, e.m_Orientation);
        EXPECT_EQ(e2.m_TonusAdjustFactor, 1.5);
        EXPECT_EQ(e2.m_Special1, 2.5);
        EXPECT_EQ(e2.m_GroupID, 42u);
        EXPECT_EQ(e2.m_Age, 0.0);
        EXPECT_EQ(static_cast<Truss*>(m->FindElement(30))->m_NodeIDs, (std::vector<int>{7, b}))
            << "the associated truss follows its edge";

        EXPECT_EQ(Cell(*m, 10).m_Edges, c.edges10) << c.what;
        EXPECT_EQ(Cell(*m, 11).m_Edges, c.edges11) << c.what;
        // Each cell still covers its unit square, now with the new node as a corner.
        for (int cell : {10, 11}) {
            EXPECT_NEAR(Cell(*m, cell).CalculateArea(), 1.0, 1e-12) << c.what << " cell " << cell;
            EXPECT_EQ(Cell(*m, cell).m_NodeIDs.size(), Cell(*m, cell).m_Edges.size()) << c.what;
        }
        EXPECT_EQ(Slots(*m, a), c.slotsA) << c.what;
        EXPECT_EQ(Slots(*m, 7), c.slotsN) << c.what;
    }
}

TEST(ModelEditing, SplitEdgeRefusals)
{
    LogCapture log;
    auto m = TwoSquares();
    EXPECT_EQ(m->SplitEdge(99), kNone);
    EXPECT_EQ(log.Captured(), "");

    struct Case {
        int dimension;
        const char* message;
    };
    const Case cases[] = {
        {0, "SplitEdge: edge 2 is not split (a two-dimensional edge in the XY or XYZ mode is needed)\n"},
        {2, "SplitEdge: edge 2 is not split (a two-dimensional edge in the XY or XYZ mode is needed)\n"},
    };
    for (const Case& c : cases) {
        LogCapture capture;
        m->m_Dimension = c.dimension;
        EXPECT_EQ(m->SplitEdge(2), kNone);
        EXPECT_EQ(capture.Captured(), c.message);
        EXPECT_EQ(Keys(m->m_Nodes), (std::vector<int>{1, 2, 3, 4, 5, 6})) << "nothing added";
        EXPECT_EQ(Keys(m->m_Edges), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(Cell(*m, 10).m_Edges, (std::vector<int>{1, 2, 3, 4}));
    }
}
