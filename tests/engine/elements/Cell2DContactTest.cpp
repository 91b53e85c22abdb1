#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

namespace {

int NodeAt(const CMekonData& model, double x, double y)
{
    for (const auto& [id, node] : model.m_Nodes)
        if (node->GetXY() == Vector2(x, y)) return id;
    return -1;
}

// The radial edge at corner (x, y) of the ring's centre cell: it runs on to (2x, 2y).
int Radial(const CMekonData& model, double x, double y)
{
    return model.FindEdgeBetweenNodes(NodeAt(model, x, y), NodeAt(model, 2 * x, 2 * y));
}

}  // namespace

// The centre cell of the ring walks its corners from (2, -1) counter-clockwise; the radial
// edge at each corner points straight away from the centre. The first of equal candidates
// in edge order wins.
TEST(Cell2DContact, RadialEdgeAlongDirection)
{
    struct Case {
        const char* name;
        Vector2 direction;
        bool useSign, ectoOnly, snap;
        double cornerX, cornerY;   // the corner of the expected radial edge
    };
    const Case cases[] = {
        {"+x: (2, -1) and (2, 1) tie", {1, 0}, true, false, false, 2, -1},
        {"-x signed", {-1, 0}, true, false, false, -2, 1},
        {"-x unsigned: four tie", {-1, 0}, false, false, false, 2, -1},
        {"-y, any length", {0, -3}, true, false, false, 0, -2},
        {"snap keeps a direction far from y", {0.8, 0.2}, true, false, true, 2, 1},
        {"snap to y", {0.3, 0.9}, true, false, true, 0, 2},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildHexRing(model);
        EXPECT_EQ(CellOf(model, 1).ChooseRadialEdgeAlongDirection(c.direction, c.useSign, c.ectoOnly, c.snap),
                  Radial(model, c.cornerX, c.cornerY))
            << c.name;
    }
}

// With the far end of the radial edge at (0, 2) moved to (-0.35, 4) (about 100 degrees), a
// direction at 62 degrees is nearer to the edge at (2, 1) (27 degrees); snapped to the y
// axis it picks the edge at (0, 2).
TEST(Cell2DContact, SnapToAxisChangesTheChoice)
{
    CMekonData model;
    BuildHexRing(model);
    model.FindNode(NodeAt(model, 0, 4))->SetXY(-0.35, 4);
    const int top = model.FindEdgeBetweenNodes(NodeAt(model, 0, 2), NodeAt(model, -0.35, 4));
    const Vector2 direction(std::cos(62.0 / 57.29577951307855), std::sin(62.0 / 57.29577951307855));
    Cell2D& cell = CellOf(model, 1);
    EXPECT_EQ(cell.ChooseRadialEdgeAlongDirection(direction, true, false, false), Radial(model, 2, 1));
    EXPECT_EQ(cell.ChooseRadialEdgeAlongDirection(direction, true, false, true), top);
}

// Only edges with "Ecto" cells on both sides count; the edge at (2, -1) between cells 2 and 7
// is chosen even though it points away from the direction. Outside XY: -1.
TEST(Cell2DContact, RadialEdgeEctoOnlyAndMode)
{
    CMekonData model;
    BuildHexRing(model);
    Cell2D& cell = CellOf(model, 1);
    EXPECT_EQ(cell.ChooseRadialEdgeAlongDirection({0, 1}, true, true, false), Cell2D::kNone);
    CellOf(model, 2).m_CellType = "Ecto";
    EXPECT_EQ(cell.ChooseRadialEdgeAlongDirection({0, 1}, true, true, false), Cell2D::kNone);
    CellOf(model, 7).m_CellType = "Ecto";
    EXPECT_EQ(cell.ChooseRadialEdgeAlongDirection({0, 1}, true, true, false), Radial(model, 2, -1));
    EXPECT_EQ(cell.ChooseRadialEdgeAlongDirection({0, 1}, true, false, false), Radial(model, 0, 2));
    model.m_Dimension = 5;
    EXPECT_EQ(cell.ChooseRadialEdgeAlongDirection({0, 1}, true, false, false), -1);
}

// The draw k = int(r 5 / 32767) picks the centre's edge k; the C runtime's sequence after
// seed 1 starts 41, 18467, 6334, giving edges 0, 2, 0: the radial edges at (2, -1), (0, 2)
// and (2, -1).
TEST(Cell2DContact, RandomRadialEdgeFollowsTheDraw)
{
    CMekonData model;
    BuildHexRing(model);
    Cell2D& cell = CellOf(model, 1);
    korvo::CrtSrand(1);
    EXPECT_EQ(cell.ChooseRandomRadialEdge(), Radial(model, 2, -1));
    EXPECT_EQ(cell.ChooseRandomRadialEdge(), Radial(model, 0, 2));
    EXPECT_EQ(cell.ChooseRandomRadialEdge(), Radial(model, 2, -1));
    model.m_Dimension = 5;
    EXPECT_EQ(cell.ChooseRandomRadialEdge(), -1);
}

// Cell 1 of the two squares borders a cell only across edge 2: whatever edge is drawn, the
// walk reaches edge 2 and answers cell 2's other edge at node 2, edge 5. A cell bordering no
// cell at all stops after one round with a message.
TEST(Cell2DContact, RandomRadialEdgeWalksPastTheOutside)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        CMekonData model;
        BuildTwoSquares(model);
        korvo::CrtSrand(seed);
        EXPECT_EQ(CellOf(model, 1).ChooseRandomRadialEdge(), 5) << seed;
    }
    CMekonData model;
    BuildTwoSquares(model);
    EdgeOf(model, 2).m_Cell2 = CSEdge2DA::kPeriodicSide;
    enginetest::LogCapture log;
    EXPECT_EQ(CellOf(model, 1).ChooseRandomRadialEdge(), -1);
    EXPECT_EQ(log.Captured(), "Cell2D 1 borders no other cell: no radial edge to choose\n");
}

// The lamellipod edge is the radial edge at (2, 1); its far end is (4, 2).
TEST(Cell2DContact, LamellipodDirection)
{
    struct Case {
        const char* name;
        int source;
        unsigned sourceCell;
        Vector2 from;
        bool result;
        Vector2 direction;
    };
    const Case cases[] = {
        {"from the centre", 1, 1, {0, 0}, true, Vector2(2, 1) / std::sqrt(5.0)},
        {"from above", 2, 1, {4, 5}, true, {0, -1}},
        {"from the far end", 1, 1, {4, 2}, true, {0, 0}},
        {"not a source", 0, 1, {0, 0}, false, {9, 9}},
        {"another cell's lamellipod", 1, 7, {0, 0}, false, {9, 9}},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildHexRing(model);
        CSEdge2DA& edge = EdgeOf(model, Radial(model, 2, 1));
        edge.m_Lamellipod = true;
        edge.m_LamellipodSourceCell = c.sourceCell;
        Cell2D& cell = CellOf(model, 1);
        cell.m_LamellipodSource = c.source;
        Vector2 direction(9, 9);
        EXPECT_EQ(cell.GetLamellipodDirection(c.from.x, c.from.y, direction), c.result) << c.name;
        EXPECT_NEAR(direction.x, c.direction.x, 1e-15) << c.name;
        EXPECT_NEAR(direction.y, c.direction.y, 1e-15) << c.name;
    }
}

// Boundary-node means of the ring's outer cells: cell 2 (5, 0), cell 3 (2.5, 3.75), cell 7
// (2.5, -3.75), and so on by symmetry. From the centre (0, 0) cell 3 is the first nearest;
// from cell 2's node mean (4, 0) cells 3 and 7 tie and the lower id wins.
TEST(Cell2DContact, NearestBoundaryCellOffset)
{
    CMekonData model;
    BuildHexRing(model);
    struct Case {
        int cell;
        Vector2 offset;
    };
    const Case cases[] = {{1, {2.5, 3.75}}, {2, {-1.5, 3.75}}, {5, {1.5, 3.75}}};
    for (const Case& c : cases) {
        Vector2 offset(9, 9);
        EXPECT_TRUE(CellOf(model, c.cell).GetNearestBoundaryCellOffset(offset)) << c.cell;
        EXPECT_EQ(offset, c.offset) << c.cell;
    }
    CMekonData lone;
    BuildTwoSquares(lone);
    lone.DeleteElement(2);
    Vector2 offset(9, 9);
    EXPECT_FALSE(CellOf(lone, 1).GetNearestBoundaryCellOffset(offset));
    EXPECT_EQ(offset, Vector2(9, 9));
}

// Cell 1 of the two squares: nodes 1 (0, 0), 2 (1, 0), 3 (1, 1), 4 (0, 1). The earliest of
// equally near nodes wins; `skip` is never chosen while another node exists.
TEST(Cell2DContact, NearestNode)
{
    CMekonData model;
    BuildTwoSquares(model);
    Cell2D& cell = CellOf(model, 1);
    struct Case {
        double x, y;
        int skip;   // 0: GetNearestNodeToPoint
        int node;
    };
    const Case cases[] = {
        {-1, -1, 0, 1}, {-1, -1, 1, 2}, {0.5, 0.5, 0, 1}, {0.5, 0.5, 1, 2}, {1.2, 0.9, 0, 3}, {1.2, 0.9, 3, 2},
        {0.1, 0.9, 2, 4},
    };
    for (const Case& c : cases) {
        const int got = c.skip ? cell.GetNearestNode(c.x, c.y, c.skip) : cell.GetNearestNodeToPoint(c.x, c.y);
        EXPECT_EQ(got, c.node) << c.x << " " << c.y << " skip " << c.skip;
    }
    AddCell(model, 20, {});
    EXPECT_EQ(CellOf(model, 20).GetNearestNodeToPoint(0, 0), Cell2D::kNone);
}

// The ring's centre hexagon: its right side is x = 2, its upper right side y = 2 - x / 2.
TEST(Cell2DContact, ContainsPoint)
{
    CMekonData model;
    BuildHexRing(model);
    struct Case {
        Vector2 p;
        bool inside;
    };
    const Case cases[] = {{{0, 0}, true},    {{1.9, 0}, true},    {{2.1, 0}, false},
                          {{0, 1.9}, true},  {{1.5, 1.2}, true},  {{1.5, 1.3}, false},
                          {{-1.9, -1}, true}, {{0, -2.1}, false}};
    for (const Case& c : cases) EXPECT_EQ(CellOf(model, 1).ContainsPoint(c.p), c.inside) << c.p.x << " " << c.p.y;
}

// Nodes 5 and 6 of cell 2 pushed into cell 1 are found in cell 2's node order; the shared
// nodes 2 and 3, on cell 1's boundary, never count. A cell id the model lacks gives 0.
TEST(Cell2DContact, OtherCellNodesInside)
{
    CMekonData model;
    BuildTwoSquares(model);
    Cell2D& cell = CellOf(model, 1);
    std::vector<int> inside = {42};
    EXPECT_EQ(cell.GetOtherCellNodesInside(2, inside), 0);
    EXPECT_TRUE(inside.empty());
    model.FindNode(6)->SetXY(0.5, 0.75);
    model.FindNode(5)->SetXY(0.5, 0.25);
    EXPECT_EQ(cell.GetOtherCellNodesInside(2, inside), 2);
    EXPECT_EQ(inside, (std::vector<int>{5, 6}));
    inside = {42};
    EXPECT_EQ(cell.GetOtherCellNodesInside(99, inside), 0);
    EXPECT_TRUE(inside.empty());
    EXPECT_EQ(model.m_Elements.count(99), 0u);
}
