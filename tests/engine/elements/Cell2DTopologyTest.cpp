#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

using namespace cell2dtest;

namespace {

constexpr int kNone = Cell2D::kNone;

// The node at which each edge of the cell starts and ends as the cell walks it.
int StartFor(const CSEdge2DA& e, int cell)
{
    const bool forward = (e.m_Cell1 == cell && e.m_Orientation == 0) || (e.m_Cell2 == cell && e.m_Orientation != 0);
    return static_cast<int>(forward ? e.m_Node1 : e.m_Node2);
}
int EndFor(const CSEdge2DA& e, int cell)
{
    return static_cast<int>(StartFor(e, cell) == static_cast<int>(e.m_Node1) ? e.m_Node2 : e.m_Node1);
}

// The cell walks its edges as one closed loop, each edge from where the previous one ended,
// counter-clockwise (positive area), each edge with the cell on its left.
void ExpectWalkedCounterClockwise(CMekonData& model, int cellId)
{
    Cell2D& cell = CellOf(model, cellId);
    const std::size_t n = cell.m_Edges.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CSEdge2DA& e = EdgeOf(model, cell.m_Edges[i]);
        const CSEdge2DA& next = EdgeOf(model, cell.m_Edges[(i + 1) % n]);
        EXPECT_EQ(EndFor(e, cellId), StartFor(next, cellId)) << "cell " << cellId << " edge " << e.m_ID;
        const Vector2 a = model.FindNode(StartFor(e, cellId))->GetXY();
        const Vector2 b = model.FindNode(EndFor(e, cellId))->GetXY();
        // The node mean of a convex cell lies on the left of each edge walked.
        cell.SetNodesFromEdges();
        EXPECT_GT((b - a).DotPerp(cell.GetNodeCentroid() - a), 0.0) << "cell " << cellId << " edge " << e.m_ID;
    }
    cell.SetNodesFromEdges();
    EXPECT_GT(cell.CalculateArea(), 0.0);
}

}  // namespace

// Positions wrap once around the list; an edge that is not in the list gives -1 or kNone.
TEST(Cell2DEdgeList, NextPreviousAndPositionsWrap)
{
    Cell2D c;
    c.m_Edges = {10, 20, 30};
    struct Case {
        int edge, nextIndex, previousIndex, nextId, previousId;
    };
    const Case cases[] = {{10, 1, 2, 20, 30}, {20, 2, 0, 30, 10}, {30, 0, 1, 10, 20}, {40, -1, -1, kNone, kNone}};
    for (const Case& k : cases) {
        EXPECT_EQ(c.GetNextEdgeIndex(k.edge), k.nextIndex) << k.edge;
        EXPECT_EQ(c.GetPreviousEdgeIndex(k.edge), k.previousIndex) << k.edge;
        EXPECT_EQ(c.GetNextEdgeID(k.edge), k.nextId) << k.edge;
        EXPECT_EQ(c.GetPreviousEdgeID(k.edge), k.previousId) << k.edge;
        EXPECT_EQ(c.HasEdge(k.edge), k.nextIndex >= 0) << k.edge;
    }
    const std::pair<int, int> positions[] = {{-3, 10}, {-1, 30}, {0, 10}, {2, 30}, {3, 10}, {5, 30}, {6, kNone},
                                             {-4, kNone}};
    for (const auto& [k, id] : positions) EXPECT_EQ(c.GetEdgeID(k), id) << k;
    EXPECT_EQ(Cell2D().GetEdgeID(0), kNone) << "an empty list";
}

// Inserting, replacing and removing keep the order of the other entries.
TEST(Cell2DEdgeList, EditsKeepTheOrderOfTheOthers)
{
    enum Op { kAfter, kBefore, kReplace, kRemove, kRange };
    struct Case {
        std::vector<int> before;
        Op op;
        int a, b;
        int result;
        std::vector<int> after;
    };
    const int A = 1, B = 2, C = 3, D = 4, E = 9;
    const Case cases[] = {
        {{A, B, C}, kAfter, C, E, 1, {E, A, B, C}},   // after the last: becomes the first
        {{A, B, C}, kBefore, A, E, 1, {E, A, B, C}},
        {{A, B, C}, kAfter, A, E, 1, {A, E, B, C}},
        {{A, B, C}, kBefore, C, E, 1, {A, B, E, C}},
        {{A, B, C}, kAfter, D, E, -1, {A, B, C}},
        {{A, B, C}, kReplace, B, E, 1, {A, E, C}},
        {{A, B, C}, kReplace, D, E, -1, {A, B, C}},
        {{A, B, C, B}, kRemove, B, 0, 1, {A, C, B}},  // the first occurrence only
        {{A, B, C}, kRemove, D, 0, -1, {A, B, C}},
        {{A, B, C, D}, kRange, C, A, 1, {B}},         // c, d and, wrapping, a
        {{A, B, C, D, E}, kRange, D, B, 1, {C}},      // d, e and, wrapping, a and b
        {{A, B, C, D, E}, kRange, E, C, 1, {D}},      // e and, wrapping, a, b and c
        {{A, B, C, D}, kRange, B, C, 1, {A, D}},
        {{A, B, C, D}, kRange, B, B, 1, {A, C, D}},
        {{A, B, C, D}, kRange, E, B, -1, {A, B, C, D}},
        // Without the last edge in the list the walk would not end: nothing is removed.
        {{A, B, C, D}, kRange, B, E, -1, {A, B, C, D}},
    };
    for (const Case& k : cases) {
        Cell2D c;
        c.m_Edges = k.before;
        int result = 0;
        switch (k.op) {
        case kAfter: result = c.InsertEdgeAfter(k.a, k.b); break;
        case kBefore: result = c.InsertEdgeBefore(k.a, k.b); break;
        case kReplace: result = c.ReplaceEdge(k.a, k.b); break;
        case kRemove: result = c.RemoveEdge(k.a); break;
        case kRange: result = c.RemoveEdgeRange(k.a, k.b); break;
        }
        EXPECT_EQ(result, k.result) << "op " << k.op << " " << k.a << " " << k.b;
        EXPECT_EQ(c.m_Edges, k.after) << "op " << k.op << " " << k.a << " " << k.b;
    }
    Cell2D c;
    c.m_ProtrusionIDs = {5, 8, 5};
    EXPECT_EQ(c.FindProtrusionIndex(8), 1);
    EXPECT_EQ(c.RemoveProtrusion(5), 1);
    EXPECT_EQ(c.m_ProtrusionIDs, (std::vector<int>{8, 5}));
    EXPECT_EQ(c.RemoveProtrusion(7), -1);
    EXPECT_EQ(c.FindProtrusionIndex(7), -1);
}

// Square 1-2-3-4 walked counter-clockwise: by orientation each edge's start node, by junction
// each edge's end node. An edge turned against the loop shifts the first rule by one node.
TEST(Cell2DNodeList, FromEdgesAndFromJunctions)
{
    CMekonData model;
    BuildTwoSquares(model);
    Cell2D& c1 = CellOf(model, 1);
    Cell2D& c2 = CellOf(model, 2);
    EXPECT_EQ(c1.SetNodesFromEdges(), 4);
    EXPECT_EQ(c1.m_NodeIDs, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(c1.SetNodesFromEdgeJunctions(), 4);
    EXPECT_EQ(c1.m_NodeIDs, (std::vector<int>{2, 3, 4, 1}));
    EXPECT_EQ(c1.m_NodeCount, 4);
    EXPECT_EQ(c2.SetNodesFromEdges(), 4);
    EXPECT_EQ(c2.m_NodeIDs, (std::vector<int>{2, 5, 6, 3})) << "cell 2 walks the shared edge 3 -> 2";

    EdgeOf(model, 1).m_Orientation = 1;   // cell 1 now walks edge 1 from node 2 to node 1
    c1.SetNodesFromEdges();
    EXPECT_EQ(c1.m_NodeIDs, (std::vector<int>{2, 3, 4, 1}));

    c1.m_NodeIDs.clear();
    EXPECT_TRUE(c1.HasNode(4)) << "an empty node list is rebuilt first";
    EXPECT_FALSE(c1.HasNode(5));

    // Edges 1 and 3 do not touch: the junction rule stops there.
    c1.m_Edges = {1, 3, 2, 4};
    EXPECT_EQ(c1.SetNodesFromEdgeJunctions(), -1);
    EXPECT_TRUE(c1.m_NodeIDs.empty());
}

// Edges listed out of order are chained into the loop that starts with the first edge;
// edges that do not close one loop leave the list as it was.
TEST(Cell2DLoops, ChainEdgesOrdersOrRefuses)
{
    CMekonData model;
    BuildHexRing(model);
    Cell2D& centre = CellOf(model, 1);
    const std::vector<int> loop = centre.m_Edges;
    struct Case {
        std::vector<int> edges;
        int result;
        std::vector<int> after;
    };
    const Case cases[] = {
        {{loop[0], loop[3], loop[5], loop[1], loop[4], loop[2]}, 1, loop},
        {{loop[2], loop[0], loop[1], loop[5], loop[4], loop[3]},
         1,
         {loop[2], loop[3], loop[4], loop[5], loop[0], loop[1]}},
        {{loop[0], loop[1], loop[2], loop[3], loop[4]}, -1, {loop[0], loop[1], loop[2], loop[3], loop[4]}},   // open
        {{loop[0], loop[1]}, -1, {loop[0], loop[1]}},                                                         // too few
    };
    for (const Case& k : cases) {
        centre.m_Edges = k.edges;
        EXPECT_EQ(centre.ChainEdges(), k.result);
        EXPECT_EQ(centre.m_Edges, k.after);
    }
    // An edge of another cell in the list: no loop.
    std::vector<int> foreign = loop;
    foreign[3] = CellOf(model, 5).m_Edges[1];   // from the corner (-2, 1) outwards
    centre.m_Edges = foreign;
    EXPECT_EQ(centre.ChainEdges(), -1);
    EXPECT_EQ(centre.m_Edges, foreign);
}

// A clockwise, shuffled list whose edges carry the cell on the wrong side comes out as a
// counter-clockwise loop with the cell on the left of every edge; the neighbours' walks are
// not disturbed. A broken loop is refused unchanged.
TEST(Cell2DLoops, OrderEdgesAndOrientMakesACounterClockwiseLoop)
{
    CMekonData model;
    BuildTwoSquares(model);
    Cell2D& c1 = CellOf(model, 1);
    // Edges 3 and 4 reversed with the cells kept: cell 1 now walks them clockwise.
    for (int id : {3, 4}) {
        CSEdge2DA& e = EdgeOf(model, id);
        std::swap(e.m_Node1, e.m_Node2);
    }
    c1.m_Edges = {4, 3, 2, 1};
    EXPECT_EQ(c1.OrderEdgesAndOrient(), 1);
    EXPECT_EQ(c1.m_Edges.size(), 4u);
    std::vector<int> sorted = c1.m_Edges;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4}));
    ExpectWalkedCounterClockwise(model, 1);
    ExpectWalkedCounterClockwise(model, 2);
    for (int id : {1, 3, 4}) EXPECT_EQ(EdgeOf(model, id).m_Cell1, 1) << "the real cell stays first on edge " << id;

    // The ring's centre listed clockwise.
    CMekonData ring;
    BuildHexRing(ring);
    Cell2D& centre = CellOf(ring, 1);
    std::reverse(centre.m_Edges.begin(), centre.m_Edges.end());
    EXPECT_EQ(centre.OrderEdgesAndOrient(), 1);
    for (int id = 1; id <= 7; ++id) ExpectWalkedCounterClockwise(ring, id);

    std::vector<int> broken = centre.m_Edges;
    broken.pop_back();
    centre.m_Edges = broken;
    EXPECT_EQ(centre.OrderEdgesAndOrient(), -1);
    EXPECT_EQ(centre.m_Edges, broken);
}

// Neighbours are the real cells across the edges, ascending; the outside, periodic sides,
// unset sides and "none" are left out, ids of 1000 and more are kept; across a periodic side
// the cell of the partner edge is a neighbour when asked for.
TEST(Cell2DNeighbours, RealCellsAcrossTheEdges)
{
    CMekonData ring;
    BuildHexRing(ring);
    EXPECT_EQ(CellOf(ring, 1).GetNeighbourIDs(false), (std::set<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(CellOf(ring, 2).GetNeighbourIDs(false), (std::set<int>{1, 3, 7}));
    EXPECT_EQ(CellOf(ring, 5).GetNeighbourIDs(false), (std::set<int>{1, 4, 6}));
    for (int id = 1; id <= 7; ++id) {
        EXPECT_FALSE(CellOf(ring, id).IsIsolated()) << id;
        for (int other : CellOf(ring, id).GetNeighbourIDs(false)) EXPECT_TRUE(CellOf(ring, id).BordersCell(other));
    }
    EXPECT_FALSE(CellOf(ring, 2).BordersCell(5));

    // Cell 2's right side (x = 6) and cell 5's left side (x = -6) as periodic partners.
    const int right = CellOf(ring, 2).m_Edges[0], left = CellOf(ring, 5).m_Edges[3];
    EdgeOf(ring, right).m_Cell2 = CSEdge2DA::kPeriodicSide;
    EdgeOf(ring, right).m_Periodic = left;
    EdgeOf(ring, left).m_Cell2 = CSEdge2DA::kPeriodicSide;
    EdgeOf(ring, left).m_Periodic = right;
    EXPECT_EQ(CellOf(ring, 2).GetNeighbourIDs(false), (std::set<int>{1, 3, 7}));
    EXPECT_EQ(CellOf(ring, 2).GetNeighbourIDs(true), (std::set<int>{1, 3, 5, 7}));
    EXPECT_EQ(CellOf(ring, 5).GetNeighbourIDs(true), (std::set<int>{1, 2, 4, 6}));
    EXPECT_EQ(CellOf(ring, 2).FindPeriodicPartnerEdge(right, 12.0, 100.0), -1) << "the partner is not cell 2's";

    // The other side's id decides.
    struct Case {
        int other;
        bool neighbour;
    };
    const Case cases[] = {{1000, true},      {123456, true},  {10000000, true}, {10000001, false},
                          {43211234, false}, {kNone, false},  {-1, false}};
    for (const Case& k : cases) {
        CMekonData model;
        BuildTwoSquares(model);
        EdgeOf(model, 1).m_Cell2 = k.other;
        const std::set<int> expected = k.neighbour ? std::set<int>{2, k.other} : std::set<int>{2};
        EXPECT_EQ(CellOf(model, 1).GetNeighbourIDs(false), expected) << k.other;
    }
}

// A cell that borders only the outside and periodic sides is isolated, unless it is the
// model's only cell.
TEST(Cell2DNeighbours, IsolatedCells)
{
    CMekonData model;
    BuildTwoSquares(model);
    EXPECT_FALSE(CellOf(model, 1).IsIsolated());
    EdgeOf(model, 2).m_Cell2 = CSEdge2DA::kPeriodicSide;   // cut the shared edge
    EXPECT_TRUE(CellOf(model, 1).IsIsolated());
    model.DeleteElement(2);
    EXPECT_FALSE(CellOf(model, 1).IsIsolated()) << "the only cell";
    CMekonData empty;
    PrepareModel(empty);
    AddCell(empty, 1, {});
    AddCell(empty, 2, {});
    EXPECT_TRUE(CellOf(empty, 2).IsIsolated()) << "an empty edge list";
}

// At each corner of the ring's centre the third edge leads away from the centre: from the
// corners (2, -1), (2, 1), (0, 2), (-2, 1), (-2, -1), (0, -2) to (4, -2), (4, 2), (0, 4),
// (-4, 2), (-4, -2), (0, -4).
TEST(Cell2DNeighbours, RadialEdgesLeaveTheTripleJunctions)
{
    CMekonData ring;
    BuildHexRing(ring);
    std::vector<int> radial{99};
    ASSERT_EQ(CellOf(ring, 1).GetRadialEdges(radial), 1);
    ASSERT_EQ(radial.size(), 6u);
    const int corner[6][2] = {{2, -1}, {2, 1}, {0, 2}, {-2, 1}, {-2, -1}, {0, -2}};
    const int far[6][2] = {{4, -2}, {4, 2}, {0, 4}, {-4, 2}, {-4, -2}, {0, -4}};
    for (int k = 0; k < 6; ++k) {
        const CSEdge2DA& e = EdgeOf(ring, radial[static_cast<std::size_t>(k)]);
        Vector2 a = ring.FindNode(static_cast<int>(e.m_Node1))->GetXY();
        Vector2 b = ring.FindNode(static_cast<int>(e.m_Node2))->GetXY();
        if (a != Vector2(corner[k][0], corner[k][1])) std::swap(a, b);
        EXPECT_EQ(a, Vector2(corner[k][0], corner[k][1])) << k;
        EXPECT_EQ(b, Vector2(far[k][0], far[k][1])) << k;
    }
    // Cell 2 walks from a triple junction towards a cell at (4, 2), (2, 1) and (2, -1); its
    // other edges lead to the outside.
    ASSERT_EQ(CellOf(ring, 2).GetRadialEdges(radial), 1);
    EXPECT_EQ(radial.size(), 3u);

    ring.m_Dimension = 5;
    radial = {99};
    EXPECT_EQ(CellOf(ring, 1).GetRadialEdges(radial), -1);
    EXPECT_EQ(radial, (std::vector<int>{99})) << "untouched outside the XY mode";
}

TEST(Cell2DNeighbours, ApicalAndBasalMarks)
{
    CMekonData model;
    BuildTwoSquares(model);
    EdgeOf(model, 6).m_Desc = 77;
    EXPECT_EQ(CellOf(model, 1).MarkApicalBasalEdges(2), 1);
    EXPECT_EQ(EdgeOf(model, 2).m_Desc, Cell2D::kBasalSide);
    for (int id : {1, 3, 4}) EXPECT_EQ(EdgeOf(model, id).m_Desc, Cell2D::kApicalSide) << id;
    EXPECT_EQ(EdgeOf(model, 6).m_Desc, 77) << "another cell's edge";
    // Neither basal nor on the boundary: kept.
    EdgeOf(model, 2).m_Desc = -1;
    CellOf(model, 1).MarkApicalBasalEdges(5);
    EXPECT_EQ(EdgeOf(model, 2).m_Desc, -1);
}

// Unit squares: the side one period away along x or y; a period that matches no edge gives -1.
TEST(Cell2DNeighbours, PeriodicPartnerEdge)
{
    CMekonData model;
    BuildTwoSquares(model);
    const Cell2D& c1 = CellOf(model, 1);
    struct Case {
        int edge;
        double lx, ly;
        int partner;
    };
    const Case cases[] = {{4, 1.0, 5.0, 2}, {2, 1.0, 5.0, 4}, {1, 5.0, 1.0, 3}, {1, 1.1, 5.0, -1},
                          {4, 1.0 + 1e-7, 5.0, 2}, {4, 1.0 + 1e-5, 5.0, -1}, {8, 1.0, 1.0, -1}};
    for (const Case& k : cases) EXPECT_EQ(c1.FindPeriodicPartnerEdge(k.edge, k.lx, k.ly), k.partner) << k.edge;
}

// In the XYZ mode the loop turns positively about the direction from the centre of the
// model's box to the cell: a square at z = 1 above a box centred at z = 0 is walked
// counter-clockwise seen from above, one below it (z = -1) clockwise seen from above.
TEST(Cell2DLoops, OrientationInSpaceFollowsTheOutwardDirection)
{
    for (double z : {1.0, -1.0}) {
        CMekonData model;
        PrepareModel(model);
        model.m_Dimension = 5;
        model.m_BoxMinX = -5, model.m_BoxMaxX = 5, model.m_BoxMinY = -5, model.m_BoxMaxY = 5;
        model.m_BoxMinZ = -3, model.m_BoxMaxZ = 3;
        const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) model.AddNodeXYZ(i + 1, xy[i][0], xy[i][1], z);
        for (int i = 0; i < 4; ++i) AddEdge(model, i + 1, i + 1, (i + 1) % 4 + 1, 1, kOutside);
        Cell2D& c = AddCell(model, 1, {1, 4, 3, 2});   // clockwise seen from above
        ASSERT_EQ(c.OrderEdgesAndOrient(), 1) << z;
        // Signed area of the node loop seen from above.
        const double area = c.GetPolygonArea();
        EXPECT_EQ(area > 0, z > 0) << z;
        EXPECT_EQ(std::abs(area), 1.0) << z;
    }
}
