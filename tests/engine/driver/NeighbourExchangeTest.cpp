#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/boundary/BCEdgeChain.h"
#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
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

void SetNewEdgeLength(CMekonData& model, double length)
{
    static_cast<ECCell&>(*model.m_ElementControls.at("CellControl")).m_NewLength = length;
}

//            3 ----------4----------- 5            n3 (-2, 1.5)   n5 (2, 1.5)
//           / \         A (1)        / \           n8 (-3, 0)     n9 (3, 0)
//          8   2                    3   11         n1 (-1, 0)     n2 (1, 0)
//         /     \                  /     \         n4 (-2, -1.5)  n6 (2, -1.5)
//       n8  C (3) n1 ----1----- n2  D (4)  n9
//         \     /                  \     /         edge 1 runs n1 -> n2 as A walks it
//          9   5       B (2)        6   10         (A above, B below, C left, D right)
//           \ /                      \ /
//            4 ----------7----------- 6
// Edges (node1 -> node2, first | second cell, Orientation 0):
//   1 n1->n2 A|B, 2 n3->n1 A|C, 3 n2->n5 A|D, 4 n5->n3 A|out, 5 n1->n4 B|C, 6 n2->n6 D|B,
//   7 n4->n6 B|out, 8 n3->n8 C|out, 9 n8->n4 C|out, 10 n6->n9 D|out, 11 n9->n5 D|out.
// Cells walk counter-clockwise: A [1 3 4 2], B [1 5 7 6], C [2 8 9 5], D [6 10 11 3].
void BuildFourCells(CMekonData& model, bool flipEdge1 = false)
{
    PrepareModel(model);
    const double xy[9][2] = {{-1, 0}, {1, 0}, {-2, 1.5}, {-2, -1.5}, {2, 1.5}, {2, -1.5}, {0, 9}, {-3, 0}, {3, 0}};
    for (int i = 0; i < 9; ++i)
        if (i != 6) AddNode(model, i + 1, xy[i][0], xy[i][1]);
    // Flipped: the same edge with B first and Orientation 1, so A (second) still walks n1 -> n2.
    if (flipEdge1) AddEdge(model, 1, 1, 2, 2, 1, 1);
    else AddEdge(model, 1, 1, 2, 1, 2);
    AddEdge(model, 2, 3, 1, 1, 3);
    AddEdge(model, 3, 2, 5, 1, 4);
    AddEdge(model, 4, 5, 3, 1, kOut);
    AddEdge(model, 5, 1, 4, 2, 3);
    AddEdge(model, 6, 2, 6, 4, 2);
    AddEdge(model, 7, 4, 6, 2, kOut);
    AddEdge(model, 8, 3, 8, 3, kOut);
    AddEdge(model, 9, 8, 4, 3, kOut);
    AddEdge(model, 10, 6, 9, 4, kOut);
    AddEdge(model, 11, 9, 5, 4, kOut);
    AddCell(model, 1, {1, 3, 4, 2});
    AddCell(model, 2, {1, 5, 7, 6});
    AddCell(model, 3, {2, 8, 9, 5});
    AddCell(model, 4, {6, 10, 11, 3});
    for (auto& [id, e] : model.m_Elements) static_cast<Cell2D&>(*e).SetNodesFromEdges();
    model.RebuildNodeEdgeLookup();
    SetNewEdgeLength(model, 0.5);
}

std::vector<int> Neighbourhood(MusicalCell2D& op, int edge, bool grouped)
{
    int A, C, B, D, AC, CB, DB, AD;
    if (grouped) op.GetGroupedEdgeNeighbourhood(edge, A, C, B, D, AC, CB, DB, AD);
    else op.GetEdgeNeighbourhood(edge, A, C, B, D, AC, CB, DB, AD);
    return {A, C, B, D, AC, CB, DB, AD};
}

std::set<int> Neighbours(CMekonData& model, int cell) { return CellOf(model, cell).GetNeighbourIDs(false); }

}  // namespace

TEST(NeighbourExchange, NeighbourhoodOfInteriorAndBoundaryEdges)
{
    CMekonData model;
    BuildFourCells(model);
    MusicalCell2D op(model);
    struct Case {
        int edge;
        std::vector<int> expected;   // A, C, B, D, AC, CB, DB, AD
    };
    const Case cases[] = {
        {1, {1, 3, 2, 4, 2, 5, 6, 3}},
        // Boundary edge n5 -> n3 of A: B is the outside, CB and DB come through C (= D here) and D.
        {4, {1, 4, kOut, 3, 3, 11, 8, 2}},
        // Edge 5 seen from B (its first cell): D across edge 7 is the outside, so DB is C's edge
        // before edge 5.
        {5, {2, 1, 3, kOut, 1, 2, 9, 7}},
    };
    for (const auto& c : cases) EXPECT_EQ(Neighbourhood(op, c.edge, false), c.expected) << "edge " << c.edge;
    EXPECT_FALSE(op.IsSoleCellEdge(8));
}

TEST(NeighbourExchange, GroupedWalkStepsOverTheGroupAndEndsOnAWholeBoundary)
{
    CMekonData model;
    BuildFourCells(model);
    for (auto& [id, e] : model.m_Edges) static_cast<CSEdge2DA&>(*e).m_GroupID = static_cast<unsigned>(id);
    EdgeOf(model, 2).m_GroupID = 1;   // AC belongs to edge 1's group: the walk in A goes on to edge 4
    MusicalCell2D op(model);
    EXPECT_EQ(Neighbourhood(op, 1, true), (std::vector<int>{1, kOut, 2, 4, 4, 5, 6, 3}));

    // Every edge of A in one group: the walks come back to the edge itself and stop with a message.
    for (int e : {1, 2, 3, 4}) EdgeOf(model, e).m_GroupID = 1;
    enginetest::LogCapture log;
    const std::vector<int> h = Neighbourhood(op, 1, true);
    EXPECT_EQ(h[4], kOut);
    EXPECT_EQ(h[7], kOut);
    EXPECT_EQ(log.Count("cover the whole boundary of cell 1"), 2) << log.Captured();
}

TEST(NeighbourExchange, InteriorEdgeBetweenFourCells)
{
    for (bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "edge stored with B first and Orientation 1" : "edge stored with A first");
        CMekonData model;
        BuildFourCells(model, flipped);
        model.m_Nodes.at(1)->m_ConstraintNumber = 5;   // only node 1 tagged: node 2 receives the tag
        MusicalCell2D op(model);
        ASSERT_EQ(op.ExchangeNeighbours(1, 0.0, 0.0), 0);

        // The edge turned a quarter turn about (0, 0) and has the new length 0.5.
        EXPECT_EQ(model.m_Nodes.at(1)->GetXY(), Vector2(0.0, -0.25));
        EXPECT_EQ(model.m_Nodes.at(2)->GetXY(), Vector2(0.0, 0.25));
        const CSEdge2DA& e = EdgeOf(model, 1);
        EXPECT_EQ(e.m_Node1, 1u);
        EXPECT_EQ(e.m_Node2, 2u);
        EXPECT_EQ(e.m_Cell1, 3);   // C on the left of n1 -> n2, walking it forwards
        EXPECT_EQ(e.m_Cell2, 4);
        EXPECT_EQ(e.m_Orientation, 0);
        EXPECT_EQ(e.m_Age, 0.0);
        // AC and AD meet at node 2, CB and DB at node 1.
        EXPECT_TRUE(EdgeOf(model, 2).HasNode(2));
        EXPECT_TRUE(EdgeOf(model, 3).HasNode(2));
        EXPECT_TRUE(EdgeOf(model, 5).HasNode(1));
        EXPECT_TRUE(EdgeOf(model, 6).HasNode(1));
        EXPECT_EQ(CellOf(model, 1).m_Edges, (std::vector<int>{3, 4, 2}));
        EXPECT_EQ(CellOf(model, 2).m_Edges, (std::vector<int>{5, 7, 6}));
        EXPECT_EQ(CellOf(model, 3).m_Edges, (std::vector<int>{1, 2, 8, 9, 5}));
        // Inserted after the last entry, the edge wraps round to the front of the cyclic list.
        EXPECT_EQ(CellOf(model, 4).m_Edges, (std::vector<int>{1, 6, 10, 11, 3}));
        EXPECT_EQ(CellOf(model, 3).m_NodeIDs, (std::vector<int>{1, 2, 3, 8, 4}));
        EXPECT_EQ(Neighbours(model, 1), (std::set<int>{3, 4}));
        EXPECT_EQ(Neighbours(model, 2), (std::set<int>{3, 4}));
        EXPECT_EQ(Neighbours(model, 3), (std::set<int>{1, 2, 4}));
        EXPECT_EQ(Neighbours(model, 4), (std::set<int>{1, 2, 3}));
        EXPECT_EQ(model.m_Nodes.at(2)->m_ConstraintNumber, 5);
        EXPECT_EQ(topologytest::CheckTopology(model), "");
    }
}

TEST(NeighbourExchange, UniquePairsAreCountedOnce)
{
    CMekonData model;
    BuildFourCells(model);
    MusicalCell2D op(model);
    ASSERT_EQ(op.ExchangeNeighbours(1, 0.0, 0.0), 0);
    // Back again: now C and D give the edge up and A and B share it.
    ASSERT_EQ(op.ExchangeNeighbours(1, 0.0, 0.0), 0);
    EXPECT_EQ(model.m_ExchangedNodePairs, (std::set<std::string>{"1-2"}));
    EXPECT_EQ(model.m_pOutputVariables->NumUniqueNeighbourChange, 1);
    EXPECT_EQ(Neighbours(model, 1), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(Neighbours(model, 3), (std::set<int>{1, 2}));
    EXPECT_EQ(topologytest::CheckTopology(model), "");
}

TEST(NeighbourExchange, CollapseAndPinchOffOnTheTissueBoundary)
{
    // Two unit squares (see Cell2DFixtures.h): cell 1 [1 2 3 4], cell 2 [5 6 7 2].
    struct Case {
        const char* what;
        int edge;
        int result;
        std::vector<int> cell1, cell2;   // edge lists afterwards
        int removedNode;                 // -1: none
        int removedEdge;
        std::uint16_t tag;               // boundary tag of both end nodes
    };
    const Case cases[] = {
        // Edge 5 (2 -> 5) on the boundary: node 2 has three edges, node 5 two, B and D outside.
        {"collapse", 5, 2, {1, 2, 3, 4}, {6, 7, 2}, 2, 5, 0},
        // The shared edge 2: C and D are the outside, so the two squares come apart.
        {"pinch-off", 2, 0, {1, 3, 4}, {5, 6, 7}, -1, 2, 0},
        // The same edge with both ends tagged alike on the boundary merges them into node 3.
        {"tagged ends", 2, 2, {1, 3, 4}, {5, 6, 7}, 2, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData model;
        BuildTwoSquares(model);
        SetNewEdgeLength(model, 0.5);
        for (unsigned v : {EdgeOf(model, c.edge).m_Node1, EdgeOf(model, c.edge).m_Node2})
            model.m_Nodes.at(static_cast<int>(v))->m_ConstraintNumber = c.tag;
        MusicalCell2D op(model);
        EXPECT_EQ(op.ExchangeNeighbours(c.edge, 0.0, 0.0), c.result);
        EXPECT_EQ(CellOf(model, 1).m_Edges, c.cell1);
        EXPECT_EQ(CellOf(model, 2).m_Edges, c.cell2);
        EXPECT_EQ(model.m_Edges.count(c.edge), 0u);
        if (c.removedNode > 0) {
            EXPECT_EQ(model.m_Nodes.count(c.removedNode), 0u);
        }
        EXPECT_EQ(topologytest::CheckTopology(model), "");
    }
    // After the collapse node 5 stands where node 2 stood (node 2 was the junction).
    CMekonData model;
    BuildTwoSquares(model);
    MusicalCell2D(model).ExchangeNeighbours(5, 0.0, 0.0);
    EXPECT_EQ(model.m_Nodes.at(5)->GetXY(), Vector2(1.0, 0.0));
}

// On a sheet of cells in space the exchange is the planar one carried onto the sheet: the edge
// turns a quarter turn within the sheet about its midpoint; a boundary edge collapses, and the
// shared edge of two squares pinches off, as in the plane.
TEST(NeighbourExchange, OnASheetInSpaceAsInThePlane)
{
    struct Case {
        const char* what;
        void (*build)(CMekonData&);
        std::vector<int> edges;   // exchanged in turn
    };
    const Case cases[] = {
        {"interior edge between four cells", [](CMekonData& m) { BuildFourCells(m); }, {1}},
        {"pinch-off", [](CMekonData& m) { BuildTwoSquares(m); SetNewEdgeLength(m, 0.5); }, {2}},
        {"collapse at a junction", [](CMekonData& m) { BuildTwoSquares(m); }, {5}},
    };
    for (const Case& c : cases)
        for (const surfacetest::PlaneInSpace& plane : surfacetest::Planes()) {
            SCOPED_TRACE(std::string(c.what) + ", " + plane.what);
            CMekonData xy, xyz;
            c.build(xy);
            surfacetest::LiftOntoPlane(xy, xyz, plane);
            for (int edge : c.edges) {
                const int planar = MusicalCell2D(xy).ExchangeNeighbours(edge, 0.0, 0.0);
                EXPECT_EQ(MusicalCell2D(xyz).ExchangeNeighbours(edge, 0.0, 0.0), planar);
            }
            surfacetest::ExpectPlacedOnPlane(xy, xyz, plane, 1e-9);
            EXPECT_EQ(topologytest::CheckTopology(xyz), "");
        }
}

TEST(NeighbourExchange, RefusedExchangeLeavesTheModelAsItWas)
{
    struct Case {
        const char* what;
        void (*spoil)(CMekonData&);
        int edge;
        const char* message;
    };
    const Case cases[] = {
        {"no edge", [](CMekonData&) {}, 99, "edge 99 refused: it is not a two-dimensional edge"},
        {"no new length", [](CMekonData& m) { SetNewEdgeLength(m, 0.0); }, 1, "no new edge length above 0"},
        {"primary cell does not list the edge", [](CMekonData& m) { CellOf(m, 1).m_Edges = {3, 4, 2}; }, 1,
         "primary cell 1 is not a Cell2D that lists it"},
        {"C does not list AC", [](CMekonData& m) { CellOf(m, 3).m_Edges = {8, 9, 5}; }, 1,
         "cell 3 across edge 2 does not list it"},
        {"DB missing", [](CMekonData& m) { m.m_Edges.erase(6); }, 1, "neighbouring edge 6 is missing"},
        {"periodic end without an image edge", [](CMekonData& m) { m.m_Nodes.at(1)->AddPeriodicBuddy(8); }, 1,
         "node 1 lies on a periodic side, but no periodic image edge"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData model;
        BuildFourCells(model);
        c.spoil(model);
        const std::string before = topologytest::DescribeTopology(model);
        enginetest::LogCapture log;
        EXPECT_EQ(MusicalCell2D(model).ExchangeNeighbours(c.edge, 0.0, 0.0), MusicalCell2D::kRefused);
        EXPECT_EQ(topologytest::DescribeTopology(model), before);
        EXPECT_NE(log.Captured().find(c.message), std::string::npos) << log.Captured();
        EXPECT_TRUE(model.m_ExchangedNodePairs.empty());
    }
}

TEST(NeighbourExchange, RepeatedExchangesInAHoneycombKeepTheMeshConsistent)
{
    CMekonData model;
    BuildHoneycomb(model, 4, 4);
    for (auto& [id, e] : model.m_Elements) static_cast<Cell2D&>(*e).SetNodesFromEdges();
    SetNewEdgeLength(model, 1.0);
    MusicalCell2D op(model);
    int exchanged = 0;
    std::vector<int> ids;
    for (const auto& [id, e] : model.m_Edges) ids.push_back(id);
    // Every third edge in id order, interior or boundary alike.
    for (std::size_t k = 0; k < ids.size(); k += 3) {
        if (!model.m_Edges.count(ids[k])) continue;
        const int r = op.ExchangeNeighbours(ids[k], 0.0, 0.0);
        EXPECT_NE(r, MusicalCell2D::kRefused) << "edge " << ids[k];
        if (r == 0) ++exchanged;
        ASSERT_EQ(topologytest::CheckTopology(model), "") << "after edge " << ids[k];
        // The slots the exchange refreshed are those a full rebuild gives.
        const std::string refreshed = topologytest::DescribeTopology(model);
        model.RebuildNodeEdgeLookup();
        ASSERT_EQ(topologytest::DescribeTopology(model), refreshed) << "after edge " << ids[k];
    }
    EXPECT_GT(exchanged, 0);
}

TEST(NeighbourExchange, WoundCellsMergeIntoOne)
{
    // The hexagon ring of Cell2DFixtures.h: centre cell 1, neighbours 2 to 7 counter-clockwise
    // from the right; each hexagon has area 12.
    struct Case {
        const char* what;
        std::vector<std::pair<int, const char*>> types;
        int result;
        int mergedEdges;
        double mergedArea;
        std::set<int> mergedNeighbours;
        std::set<int> cellsLeft;
    };
    const Case cases[] = {
        {"two neighbours", {{1, "Wound"}, {2, "Wound"}}, 8, 10, 24.0, {3, 4, 5, 6, 7}, {3, 4, 5, 6, 7, 8}},
        // Cell 5 is not reached from cell 2 and is deleted; "wound" in lower case stays.
        {"apart", {{2, "Wound"}, {5, "Wound"}, {3, "wound"}}, 8, 6, 12.0, {1, 3, 7}, {1, 3, 4, 6, 7, 8}},
        {"no wound", {{3, "wound"}}, MusicalCell2D::kNotFound, 0, 0.0, {}, {1, 2, 3, 4, 5, 6, 7}},
        {"a ring round a hole", {{2, "Wound"}, {3, "Wound"}, {4, "Wound"}, {5, "Wound"}, {6, "Wound"}, {7, "Wound"}},
         MusicalCell2D::kRefused, 0, 0.0, {}, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData model;
        BuildHexRing(model);
        for (const auto& [id, type] : c.types) CellOf(model, id).m_CellType = type;
        for (auto& [id, e] : model.m_Elements) static_cast<Cell2D&>(*e).SetNodesFromEdges();
        const std::string before = topologytest::DescribeTopology(model);
        EXPECT_EQ(MusicalCell2D(model).MergeWoundCells(), c.result);
        std::set<int> left;
        for (const auto& [id, e] : model.m_Elements) left.insert(id);
        EXPECT_EQ(left, c.cellsLeft);
        if (c.mergedEdges > 0) {
            ASSERT_EQ(model.m_Elements.count(c.result), 1u);
            Cell2D& merged = CellOf(model, c.result);
            EXPECT_EQ(merged.m_CellType, "Wound");
            EXPECT_EQ(static_cast<int>(merged.m_Edges.size()), c.mergedEdges);
            EXPECT_DOUBLE_EQ(merged.CalculateArea(), c.mergedArea);
            EXPECT_EQ(Neighbours(model, c.result), c.mergedNeighbours);
        } else {
            EXPECT_EQ(topologytest::DescribeTopology(model), before);
        }
        EXPECT_EQ(topologytest::CheckTopology(model), "");
    }
}

TEST(NeighbourExchange, OrderedNeighbourhoodAndNodeStar)
{
    CMekonData model;
    BuildFourCells(model);
    MusicalCell2D op(model);
    struct Ordered {
        int edge;
        std::vector<int> cells;   // four cells, left node, right node, four far nodes
    };
    const Ordered ordered[] = {
        {1, {1, 2, 3, 4, 1, 2, 3, 5, 4, 6}},
        // Edge 4 runs n5 -> n3, right to left: the table is read from the other side.
        {4, {kOut, 1, 3, 4, 3, 5, 8, 9, 1, 2}},
    };
    for (const auto& c : ordered) {
        int cells[4], farNodes[4], left = 0, right = 0;
        op.GetOrderedEdgeNeighbourhood(c.edge, cells, left, right, farNodes);
        const std::vector<int> got{cells[0],    cells[1],    cells[2],    cells[3],    left,
                                   right,       farNodes[0], farNodes[1], farNodes[2], farNodes[3]};
        EXPECT_EQ(got, c.cells) << "edge " << c.edge;
    }

    constexpr int kNF = MusicalCell2D::kNotFound;
    struct Star {
        int node, cell;
        std::vector<int> expected;   // three nodes, two cells
    };
    const Star stars[] = {
        {1, 1, {2, 3, 4, 2, 3}},   // cell 1 holds edges 1 and 2; edge 5 is the third
        {1, 3, {3, 4, 2, 1, 2}},   // cell 3 holds edges 2 and 5; edge 1 is the third
        {1, 2, {2, 4, 3, 1, 3}},   // cell 2 holds edges 1 and 5; edge 2 is the third
        {8, 3, {3, 4, kNF, kNF, kNF}},
    };
    for (const auto& c : stars) {
        int n1, n2, n3, c1, c2;
        op.GetNodeStar(c.node, c.cell, n1, n2, n3, c1, c2);
        EXPECT_EQ((std::vector<int>{n1, n2, n3, c1, c2}), c.expected) << "node " << c.node << " cell " << c.cell;
    }
    // A node of four edges has no star.
    model.AddEdge(0, 12, 1, 8);
    int n1, n2, n3, c1, c2;
    op.GetNodeStar(1, 1, n1, n2, n3, c1, c2);
    EXPECT_EQ((std::vector<int>{n1, n2, n3, c1, c2}), (std::vector<int>(5, kNF)));
}

// An exchange takes the exchanged nodes out of the edge-normal chains that hold them: every
// EdgeN whose chain holds either node, or ends at a node the collapse removed, is deleted;
// other chains, and edge-tie conditions, stay.
TEST(NeighbourExchange, TouchedEdgeNormalChainsAreDeleted)
{
    const struct {
        const char* what;
        int edge;
        std::set<std::string> kept;
    } cases[] = {
        // Edge 5 (2 -> 5) collapses into node 5: the bottom chain holds both.
        {"collapse", 5, {"Left", "Ties", "Top"}},
        // The shared edge 2 (2 -> 3): the two squares come apart; both chains hold a node.
        {"pinch-off", 2, {"Left", "Ties"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData model;
        BuildTwoSquares(model);
        SetNewEdgeLength(model, 0.5);
        auto chain = [&](int type, const std::string& name, int first, std::vector<int> interior, int last) {
            model.AddBoundaryCondition(type, name);
            auto& e = static_cast<BCEdgeChain&>(*model.m_BoundaryConditions.at(name));
            e.m_FirstNodeID = first;
            e.m_InteriorNodeIDs = std::move(interior);
            e.m_LastNodeID = last;
        };
        chain(6, "Bottom", 1, {2}, 5);
        chain(6, "Top", 6, {3}, 4);
        chain(6, "Left", 4, {}, 1);
        chain(7, "Ties", 1, {2}, 5);
        model.NumberConstraintEquations();
        MusicalCell2D op(model);
        op.ExchangeNeighbours(c.edge, 0.0, 0.0);
        std::set<std::string> names;
        for (const auto& [name, bc] : model.m_BoundaryConditions) names.insert(name);
        EXPECT_EQ(names, c.kept);
    }
}
