#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/BCFace3D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

namespace {

//  3          6          9
//  | \        | \        | \        three triangles far apart, edges 1-3, 4-6 and 7-9
//  1 - 2      4 - 5      7 - 8      (each counter-clockwise), all listed by cell 1
void BuildTriangles(CMekonData& model, const std::vector<int>& cellEdges)
{
    PrepareModel(model);
    for (int t = 0; t < 3; ++t) {
        const int a = 3 * t + 1;
        const double x = 5.0 * t;
        AddNode(model, a, x, 0);
        AddNode(model, a + 1, x + 1, 0);
        AddNode(model, a + 2, x, 1);
        AddEdge(model, a, a, a + 1, 1, kOutside);
        AddEdge(model, a + 1, a + 1, a + 2, 1, kOutside);
        AddEdge(model, a + 2, a + 2, a, 1, kOutside);
    }
    AddNode(model, 20, 3, 3);
    AddEdge(model, 20, 1, 20, 1, kOutside);   // from the first triangle's corner into nowhere
    Cell2D& c = AddCell(model, 1, cellEdges);
    c.m_Color[0] = 10;
    c.m_Color[1] = 20;
    c.m_Color[2] = 30;
    c.m_CellType = "Ecto";
    c.m_Thickness = 2.5;
    c.m_GrowthRate = 0.125;
    c.m_InitialArea = 9.0;
}

}  // namespace

// The first chain between the first two breaks (places where successive edges share no node)
// becomes a new cell; a closed loop or a single break leaves the cell alone.
TEST(Cell2DSplit, FirstSeparatedChainBecomesANewCell)
{
    struct Case {
        std::vector<int> edges;
        std::vector<int> moved;   // the new cell's edges; empty: no new cell
        std::vector<int> kept;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3}, {4, 5, 6}},
        {{2, 3, 4, 5, 6, 1}, {4, 5, 6}, {2, 3, 1}},                 // the loop wraps round the end
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3}, {4, 5, 6, 7, 8, 9}},   // one chain per call
        {{1, 2, 3}, {}, {1, 2, 3}},
        {{1, 2, 20}, {}, {1, 2, 20}},                                 // a single break
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildTriangles(model, c.edges);
        Cell2D& cell = CellOf(model, 1);
        cell.SplitDisconnectedCell();
        EXPECT_EQ(cell.m_Edges, c.kept);
        if (c.moved.empty()) {
            EXPECT_EQ(model.m_Elements.size(), 1u);
            continue;
        }
        ASSERT_EQ(model.m_Elements.size(), 2u);
        Cell2D& split = CellOf(model, 2);
        EXPECT_EQ(split.m_Edges, c.moved);
        for (int e : c.moved) EXPECT_EQ(EdgeOf(model, e).m_Cell1, 2) << e;
        for (int e : c.kept) EXPECT_EQ(EdgeOf(model, e).m_Cell1, 1) << e;
        EXPECT_EQ(split.m_NodeIDs.size(), 3u);
        EXPECT_EQ(cell.m_NodeIDs.size(), c.kept.size());
        EXPECT_EQ(split.m_pOwner, &model);
        EXPECT_EQ(split.m_MaterialName, "VICell");
        EXPECT_EQ(split.m_ControlName, "CellControl");
        EXPECT_EQ(split.m_MaterialType, 3);
        EXPECT_EQ((std::vector<int>{split.m_Color[0], split.m_Color[1], split.m_Color[2]}),
                  (std::vector<int>{10, 20, 30}));
        EXPECT_EQ(split.m_CellType, "Ecto");
        EXPECT_EQ(split.m_Thickness, 2.5);
        EXPECT_EQ(split.m_GrowthRate, 0.125);
        EXPECT_EQ(split.m_InitialArea, 0.0);   // set from its own area in its next step
    }
}

// Node 4 of the two squares peels off the top edge 3 (3 -> 4 for cell 1): the new node sits
// a quarter along the edge, the new edge joins the loop, the node moves by the lift towards
// the mid-height of the node box.
TEST(Cell2DSplit, DetachNodeKeepsTheLoopClosed)
{
    struct Case {
        int node;                  // detached end of edge 3
        double extraY;             // y of a loose node widening the box (NaN: none)
        std::vector<int> edges;    // cell 1 afterwards (8 is the new edge)
        std::vector<int> nodes;    // cell 1's node list afterwards (7 is the new node)
        double newX, movedY;
        unsigned edge8Node1, edge8Node2;
    };
    const double none = std::nan("");
    const Case cases[] = {
        {4, none, {1, 2, 3, 8, 4}, {1, 2, 3, 7, 4}, 0.25, 0.9, 7, 4},   // above the midline 0.5: down
        {3, none, {1, 2, 8, 3, 4}, {1, 2, 3, 7, 4}, 0.75, 0.9, 3, 7},   // the start node of the edge
        {4, 2.0, {1, 2, 3, 8, 4}, {1, 2, 3, 7, 4}, 0.25, 1.1, 7, 4},    // on the midline: up
        {4, 5.0, {1, 2, 3, 8, 4}, {1, 2, 3, 7, 4}, 0.25, 1.1, 7, 4},    // below it: up
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildTwoSquares(model);
        if (!std::isnan(c.extraY)) AddNode(model, 50, 0.0, c.extraY);
        Cell2D& cell = CellOf(model, 1);
        const int other = c.node == 4 ? 3 : 4;
        const int nodesBefore = model.m_NumNodes;
        ASSERT_EQ(cell.DetachNode(3, c.node, 0.25, 0.1), 1);
        const int n = std::isnan(c.extraY) ? 7 : 51;
        std::vector<int> nodes = c.nodes;
        for (int& v : nodes) if (v == 7) v = n;
        EXPECT_EQ(cell.m_Edges, c.edges) << "node " << c.node;
        EXPECT_EQ(cell.m_NodeIDs, nodes) << "node " << c.node;
        // The loop is one chain of shared nodes.
        EXPECT_EQ(cell.SetNodesFromEdgeJunctions(), 5);
        const Node& created = *model.m_Nodes.at(n);
        EXPECT_DOUBLE_EQ(created.m_Current[0], c.newX);
        EXPECT_DOUBLE_EQ(created.m_Current[1], 1.0);
        EXPECT_EQ(model.m_Nodes.at(c.node)->m_Current[0], c.node == 4 ? 0.0 : 1.0);
        EXPECT_DOUBLE_EQ(model.m_Nodes.at(c.node)->m_Current[1], c.movedY);
        const CSEdge2DA& f = EdgeOf(model, 8);
        EXPECT_EQ(f.m_Node1, c.edge8Node1 == 7 ? static_cast<unsigned>(n) : c.edge8Node1);
        EXPECT_EQ(f.m_Node2, c.edge8Node2 == 7 ? static_cast<unsigned>(n) : c.edge8Node2);
        EXPECT_EQ(f.m_Cell1, 1);
        EXPECT_EQ(f.m_Cell2, kOutside);
        EXPECT_EQ(f.m_Orientation, 0);
        EXPECT_TRUE(EdgeOf(model, 3).HasNode(n));
        EXPECT_TRUE(EdgeOf(model, 3).HasNode(other));
        EXPECT_FALSE(EdgeOf(model, 3).HasNode(c.node));
        // The new node's degrees of freedom are registered.
        EXPECT_EQ(model.m_NumNodes, nodesBefore + 1);
    }
}

TEST(Cell2DSplit, DetachNodeTakesTheTrussAlongTheEdge)
{
    for (bool associated : {false, true}) {
        CMekonData model;
        BuildTwoSquares(model);
        model.AddMaterial(0, "TRSide", 1.0, 0.0);
        int truss = 0;
        if (associated) {
            truss = model.CreateTrussForEdge(3, "TRSide");
        } else {
            truss = model.GetNextElementID();
            model.AddElement(0, truss);
            model.m_Elements.at(truss)->m_NodeIDs = {4, 3};
            model.m_Elements.at(truss)->m_MaterialName = "TRSide";
        }
        ASSERT_EQ(CellOf(model, 1).DetachNode(3, 4, 0.25, 0.1), 1);
        const auto& t = static_cast<const Truss&>(*model.m_Elements.at(truss));
        EXPECT_TRUE(t.ConnectsNodes(7, 3)) << associated;
        int id = 0;
        EXPECT_FALSE(model.FindTrussBetweenNodes(4, 3, id)) << associated;
        EXPECT_TRUE(model.FindTrussBetweenNodes(4, 7, id)) << associated;   // the side truss of the new edge
    }
}

// Inputs that would leave a broken mesh change nothing and are named in the log.
TEST(Cell2DSplit, DetachNodeRefusesWhatWouldBreakTheMesh)
{
    struct Case {
        int edge, node;
        bool collapse;           // node 4 placed onto node 3 first
        const char* message;
    };
    const Case cases[] = {
        {99, 4, false, "edge 99 is not in the model"},
        {3, 1, false, "node 1 is not an end of its edge 3"},
        {5, 2, false, "node 2 is not an end of its edge 5"},   // an edge of the other cell
        {2, 2, false, "edge 2 is shared with cell 2"},
        {3, 4, true, "edge 3 has length 0"},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildTwoSquares(model);
        if (c.collapse) model.m_Nodes.at(4)->SetXY(1.0, 1.0);
        Cell2D& cell = CellOf(model, 1);
        const std::vector<int> edges = cell.m_Edges;
        const std::size_t nodeCount = model.m_Nodes.size(), edgeCount = model.m_Edges.size();
        enginetest::LogCapture log;
        EXPECT_EQ(cell.DetachNode(c.edge, c.node, 0.25, 0.1), 0) << c.message;
        EXPECT_NE(log.Captured().find(c.message), std::string::npos) << log.Captured();
        EXPECT_EQ(cell.m_Edges, edges);
        EXPECT_EQ(model.m_Nodes.size(), nodeCount);
        EXPECT_EQ(model.m_Edges.size(), edgeCount);
        EXPECT_EQ(model.m_Nodes.at(4)->m_Current[1], 1.0);
    }
}

// A plate that held the detached node holds the new node at its old place instead.
TEST(Cell2DSplit, DetachNodeHandsThePlateTheNewNode)
{
    CMekonData model;
    BuildTwoSquares(model);
    ASSERT_EQ(model.AddBoundaryCondition(9, "Top"), 1);
    auto& plate = static_cast<BCFace3D&>(*model.m_BoundaryConditions.at("Top"));
    plate.m_NodeIDs = {3, 4};
    ASSERT_EQ(CellOf(model, 1).DetachNode(3, 4, 0.25, 0.1), 1);
    EXPECT_EQ(plate.m_NodeIDs, (std::vector<int>{3, 7}));
    EXPECT_TRUE(plate.IsOrWasNode(4));
    EXPECT_FALSE(plate.HasNode(4));
}
