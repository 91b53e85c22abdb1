#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

namespace {

constexpr double kDeg = 57.29577951307855;

// A cross-section cell: apical side on top, basal side at the bottom, the right lateral side
// in three edges (d, a, b, bottom to top, with a kink at (2.5, 1)), the left one in one edge
// (c). The edge list starts inside the right side: [a, b, apical, c, basal, d].
//
//  4 ---apical(3)--- 3
//  |                 | b(2)
//  c(4)              2
//  |                  \ a(1)
//  |                   1      (2.5, 1)
//  |                  / d(6)
//  5 ---basal(5)---- 6
void BuildCrossSection(CMekonData& model)
{
    PrepareModel(model);
    const double xy[6][2] = {{2.5, 1}, {2, 2}, {2, 3}, {0, 3}, {0, 0}, {2, 0}};
    for (int i = 0; i < 6; ++i) AddNode(model, i + 1, xy[i][0], xy[i][1]);
    for (int i = 0; i < 6; ++i) AddEdge(model, i + 1, i + 1, (i + 1) % 6 + 1, 1, kOutside);
    EdgeOf(model, 3).m_Desc = Cell2D::kApicalSide;
    EdgeOf(model, 5).m_Desc = Cell2D::kBasalSide;
    AddCell(model, 1, {1, 2, 3, 4, 5, 6});
    model.RebuildNodeEdgeLookup();
}

// A cell C (1) with a wound W (4) above it and the cells T1 (2) and T2 (3) on its sides.
// C's lateral sides open downwards by `spread` per 4 units of height:
//
//  10 --------------------------------- 9
//  |                 W                  |
//  6 ---------- 4 (1,2) -- 3 (3,2) ---- 8
//  |   T1      /     C      \    T2     |
//  5 ------- 1 (1-s,-2) -- 2 (3+s,-2) - 7
void BuildWoundEdge(CMekonData& model, double spread)
{
    PrepareModel(model);
    const double xy[10][2] = {{1 - spread, -2}, {3 + spread, -2}, {3, 2}, {1, 2}, {-3, -2},
                              {-3, 2},          {7, -2},          {7, 2}, {7, 4}, {-3, 4}};
    for (int i = 0; i < 10; ++i) AddNode(model, i + 1, xy[i][0], xy[i][1]);
    AddEdge(model, 1, 1, 2, 1, kOutside);
    AddEdge(model, 2, 2, 3, 1, 3);
    AddEdge(model, 3, 3, 4, 1, 4);
    AddEdge(model, 4, 4, 1, 1, 2);
    AddEdge(model, 5, 5, 1, 2, kOutside);
    AddEdge(model, 6, 4, 6, 2, 4);
    AddEdge(model, 7, 6, 5, 2, kOutside);
    AddEdge(model, 8, 2, 7, 3, kOutside);
    AddEdge(model, 9, 7, 8, 3, kOutside);
    AddEdge(model, 10, 8, 3, 3, 4);
    AddEdge(model, 11, 8, 9, 4, kOutside);
    AddEdge(model, 12, 9, 10, 4, kOutside);
    AddEdge(model, 13, 10, 6, 4, kOutside);
    AddCell(model, 1, {1, 2, 3, 4});
    AddCell(model, 2, {5, 4, 6, 7});
    AddCell(model, 3, {8, 9, 10, 2});
    AddCell(model, 4, {6, 3, 10, 11, 12, 13}).m_CellType = "Wound";
    model.RebuildNodeEdgeLookup();
}

// Two cells sharing three edges along an arc of radius 5 about the origin, at 60, 80, 100
// and 120 degrees (nodes 1 to 4): cell 1 outside the arc (with node 5 at (0, 9)), cell 2
// inside it (with node 6 at the origin). With `straight` the four shared nodes lie on y = 5.
void BuildArc(CMekonData& model, bool straight)
{
    PrepareModel(model);
    const double angles[4] = {60, 80, 100, 120};
    for (int i = 0; i < 4; ++i) {
        const double a = angles[i] / kDeg;
        AddNode(model, i + 1, 5 * std::cos(a), straight ? 5.0 : 5 * std::sin(a));
    }
    AddNode(model, 5, 0, 9);
    AddNode(model, 6, 0, 0);
    AddEdge(model, 1, 4, 3, 1, 2);
    AddEdge(model, 2, 3, 2, 1, 2);
    AddEdge(model, 3, 2, 1, 1, 2);
    AddEdge(model, 4, 1, 5, 1, kOutside);
    AddEdge(model, 5, 5, 4, 1, kOutside);
    AddEdge(model, 6, 4, 6, 2, kOutside);
    AddEdge(model, 7, 6, 1, 2, kOutside);
    AddCell(model, 1, {1, 2, 3, 4, 5});
    AddCell(model, 2, {3, 2, 1, 6, 7});
    model.RebuildNodeEdgeLookup();
}

}  // namespace

// Measured from the -y direction about the centre of the kept bounding box, counter-clockwise
// positive. The ring's box is x in [-6, 6], y in [-5, 5], centred on the origin, and each
// hexagon's node mean is its centre.
TEST(Cell2DMeasures, PolarAngleAroundTheBoxCentre)
{
    CMekonData model;
    BuildHexRing(model);
    model.CalculateBoundingBox();
    const double a = std::atan2(3.0, 2.0) * kDeg;   // direction of (2, 3)
    struct Case {
        int cell;
        double angle;
    };
    // Cell 4 at (-2, 3): atan2 gives 180 - a, plus 90 is above 180, so 270 - a - 360.
    // Cell 6 at (-2, -3): atan2 gives a - 180, plus 90.
    const Case cases[] = {{2, 90.0}, {3, 90.0 + a}, {4, -(90.0 + a)}, {5, -90.0}, {6, a - 90.0}, {7, 90.0 - a}};
    for (const Case& c : cases) EXPECT_NEAR(CellOf(model, c.cell).GetPolarAngle(), c.angle, 1e-9) << c.cell;

    // Straight below the centre 0, straight above 180: cell 2 alone with a box around it.
    model.m_BoxMinX = 0.0;
    model.m_BoxMaxX = 8.0;
    model.m_BoxMinY = 0.0;
    model.m_BoxMaxY = 4.0;
    EXPECT_NEAR(CellOf(model, 2).GetPolarAngle(), 0.0, 1e-9);
    model.m_BoxMinY = -4.0;
    model.m_BoxMaxY = -2.0;
    EXPECT_NEAR(CellOf(model, 2).GetPolarAngle(), 180.0, 1e-9);
}

// Ring cell 2 has corners (6, -1), (6, 1), (4, 2), (2, 1), (2, -1), (4, -2); a cell without
// edges has no extent.
TEST(Cell2DMeasures, WidthAndMinimumX)
{
    CMekonData model;
    BuildHexRing(model);
    EXPECT_EQ(CellOf(model, 2).GetWidthX(), 4.0);
    EXPECT_EQ(CellOf(model, 2).GetMinX(), 2.0);
    EXPECT_EQ(CellOf(model, 5).GetMinX(), -6.0);
    AddCell(model, 20, {});
    EXPECT_EQ(CellOf(model, 20).GetWidthX(), 0.0);
    EXPECT_EQ(CellOf(model, 20).GetMinX(), 0.0);
}

// Lateral side A is the run that wraps around the end of the edge list (d, then a, b), side B
// the run between apical and basal (c). |a| = |d| = sqrt(1.25), |b| = 1; the chord of A runs
// from node 6 (2, 0) to node 3 (2, 3).
TEST(Cell2DMeasures, SideLengthsOfACrossSectionCell)
{
    const double kink = std::sqrt(1.25);
    struct Case {
        const char* name;
        int apicalEdge, basalEdge;   // a further edge given that mark (0: none)
        int result;
        double polyA, chordA, polyB, chordB, apical, basal;
    };
    const Case cases[] = {
        {"as drawn", 0, 0, 1, 2 * kink + 1, 3, 3, 3, 2, 2},
        // c basal too: the basal length is 2 + 3, and d (after two marked runs) joins side B.
        {"c basal", 0, 4, 1, kink + 1, std::sqrt(0.25 + 4), kink, kink, 2, 5},
        // c apical and d basal: the only lateral run is a, b.
        {"one lateral side", 4, 6, -1, kink + 1, 0, 0, 0, 5, 2 + kink},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildCrossSection(model);
        if (c.apicalEdge) EdgeOf(model, c.apicalEdge).m_Desc = Cell2D::kApicalSide;
        if (c.basalEdge) EdgeOf(model, c.basalEdge).m_Desc = Cell2D::kBasalSide;
        double v[6] = {-1, -1, -1, -1, -1, -1};
        EXPECT_EQ(CellOf(model, 1).GetSideLengths(v[0], v[1], v[2], v[3], v[4], v[5]), c.result) << c.name;
        const double expected[6] = {c.polyA, c.chordA, c.polyB, c.chordB, c.apical, c.basal};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], expected[i], 1e-12) << c.name << " value " << i;
    }
}

// The mean of the summed apical and basal lengths; a cell lacking either keeps its value.
TEST(Cell2DMeasures, MeanSideLength)
{
    CMekonData model;
    BuildCrossSection(model);
    Cell2D& cell = CellOf(model, 1);
    EdgeOf(model, 4).m_Desc = Cell2D::kBasalSide;   // basal 2 + 3, apical 2
    EXPECT_EQ(cell.UpdateMeanSideLength(), 1);
    EXPECT_EQ(cell.m_MeanSideLength, 3.5);
    EdgeOf(model, 4).m_Desc = -1;
    EdgeOf(model, 5).m_Desc = -1;
    cell.m_MeanSideLength = 7.0;
    EXPECT_EQ(cell.UpdateMeanSideLength(), 0);
    EXPECT_EQ(cell.m_MeanSideLength, 7.0);
}

// Junction angles of the ring's hexagons: acos(-1/sqrt 5) at the corners (+-2, +-1) of the
// centre, acos(-3/5) at (0, +-2). Ring cell 2 turns by atan(2) at each of its two outer
// corners (6, -1) and (6, 1), the only ones that are not junctions.
TEST(Cell2DMeasures, EdgeTurningAndJunctionAngles)
{
    CMekonData model;
    BuildHexRing(model);
    const double corner = std::acos(-1.0 / std::sqrt(5.0)) * kDeg;
    EXPECT_NEAR(CellOf(model, 1).GetMinJunctionAngle(), corner, 1e-9);
    EXPECT_EQ(CellOf(model, 1).GetEdgeTurning(), 0.0);
    EXPECT_NEAR(CellOf(model, 2).GetMinJunctionAngle(), corner, 1e-9);
    EXPECT_NEAR(CellOf(model, 2).GetEdgeTurning(), 2 * std::atan(2.0) * kDeg / 360.0, 1e-12);

    AddCell(model, 20, {});
    EXPECT_EQ(CellOf(model, 20).GetEdgeTurning(), 0.0);
    EXPECT_EQ(CellOf(model, 20).GetMinJunctionAngle(), 1000000.0);
}

// Every node counts, the last of the list included, so the measures do not depend on where
// the edge list starts. Cell 1 of the two squares with node 3 moved to (1.5, 1): junctions
// at nodes 2 (116.6 degrees) and 3 (atan 2 = 63.4 degrees), quarter turns at nodes 1 and 4.
TEST(Cell2DMeasures, TurningAndJunctionAnglesVisitTheLastNode)
{
    const std::vector<int> rotations[] = {{1, 2, 3, 4}, {2, 3, 4, 1}, {3, 4, 1, 2}, {4, 1, 2, 3}};
    for (const auto& edges : rotations) {
        CMekonData model;
        BuildTwoSquares(model);
        model.FindNode(3)->SetXY(1.5, 1);
        Cell2D& cell = CellOf(model, 1);
        cell.m_Edges = edges;
        EXPECT_NEAR(cell.GetEdgeTurning(), 0.5, 1e-12) << edges[0];
        EXPECT_NEAR(cell.GetMinJunctionAngle(), std::atan(2.0) * kDeg, 1e-9) << edges[0];
    }
}

// Cell C of the wound fixture: d = 2 at the wound side, lateral sides opening by t = 1/2 on
// each side, area 16, so the trapezoid's height is h = 4 and the measure
// (1 - 2 / (2 + 2 * 0.5 * 4)) (1 - 2 / 4) = 1/3. Parallel sides (a rectangle) give 0; a
// cell that meets the wound at one junction, or a type no cell has, gives -1.
TEST(Cell2DMeasures, WedgeMeasure)
{
    struct Case {
        double spread;
        int cell;
        const char* type;
        double measure;
    };
    const Case cases[] = {
        {2.0, 1, "Wound", 1.0 / 3.0}, {0.0, 1, "Wound", 0.0}, {2.0, 2, "Wound", -1.0}, {2.0, 1, "Ecto", -1.0}};
    for (const Case& c : cases) {
        CMekonData model;
        BuildWoundEdge(model, c.spread);
        EXPECT_NEAR(CellOf(model, c.cell).GetWedgeMeasure(c.type), c.measure, 1e-12)
            << c.spread << " " << c.cell << " " << c.type;
    }
}

// The circle through the nodes of the wound side has radius 5: kappa is -1/5 for the cell
// outside the arc (its side bends in towards it) and +1/5 for the cell inside it.
TEST(Cell2DMeasures, Ring1Curvature)
{
    struct Case {
        const char* name;
        bool straight;
        int ring1, wound;   // cells given those types (0: none)
        bool result;
        double kappa;
    };
    const Case cases[] = {
        {"outside the arc", false, 1, 2, true, -0.2},
        {"inside the arc", false, 2, 1, true, 0.2},
        {"straight side", true, 1, 2, true, 0.0},
        {"not Ring1", false, 0, 2, false, 99.0},
        {"no wound", false, 1, 0, false, 99.0},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildArc(model, c.straight);
        if (c.ring1) CellOf(model, c.ring1).m_CellType = "Ring1";
        if (c.wound) CellOf(model, c.wound).m_CellType = "Wound";
        double kappa = 99.0;
        EXPECT_EQ(CellOf(model, 1).GetRing1Curvature(kappa) || CellOf(model, 2).GetRing1Curvature(kappa), c.result)
            << c.name;
        EXPECT_NEAR(kappa, c.kappa, 1e-7) << c.name;
    }
    // A single wound edge: its two nodes give no circle, the curvature is 0.
    CMekonData model;
    BuildTwoSquares(model);
    CellOf(model, 1).m_CellType = "Ring1";
    CellOf(model, 2).m_CellType = "Wound";
    double kappa = 99.0;
    EXPECT_TRUE(CellOf(model, 1).GetRing1Curvature(kappa));
    EXPECT_EQ(kappa, 0.0);
}

// Node shares of the trapezoid C (node mean (2, 0)): the corners (-1, -2) and (5, -2) take
// (12/2 + 8/2) / 2 = 5, the corners (3, 2) and (1, 2) take (4/2 + 8/2) / 2 = 3; together the
// area 16. A node of another cell takes nothing.
TEST(Cell2DMeasures, NodeAreaShare)
{
    CMekonData model;
    BuildWoundEdge(model, 2.0);
    Cell2D& cell = CellOf(model, 1);
    struct Case {
        int node;
        double share;
    };
    const Case cases[] = {{1, 5.0}, {2, 5.0}, {3, 3.0}, {4, 3.0}, {7, 0.0}, {999, 0.0}};
    for (const Case& c : cases) EXPECT_NEAR(cell.GetNodeAreaShare(c.node), c.share, 1e-12) << c.node;
}

TEST(Cell2DMeasures, BordersWound)
{
    CMekonData wound;
    BuildWoundEdge(wound, 2.0);
    for (int id : {1, 2, 3, 4}) EXPECT_TRUE(CellOf(wound, id).BordersWound()) << id;
    CMekonData squares;
    BuildTwoSquares(squares);
    EXPECT_FALSE(CellOf(squares, 1).BordersWound());
    CellOf(squares, 2).m_CellType = "Wound";
    EXPECT_TRUE(CellOf(squares, 1).BordersWound());
}

// The centre of the ring touches no boundary; ring cell 2 has four boundary nodes (6, +-1)
// and (4, +-2), cell 3 the nodes (4, 2), (4, 4), (2, 5), (0, 4).
TEST(Cell2DMeasures, BoundaryNodes)
{
    CMekonData model;
    BuildHexRing(model);
    struct Case {
        int cell;
        bool boundary;
        Vector2 centroid;
    };
    const Case cases[] = {{1, false, {Vector2::kMaxReal, Vector2::kMaxReal}},
                          {2, true, {5.0, 0.0}},
                          {3, true, {2.5, 3.75}}};
    for (const Case& c : cases) {
        EXPECT_EQ(CellOf(model, c.cell).HasBoundaryNode(), c.boundary) << c.cell;
        EXPECT_EQ(CellOf(model, c.cell).GetBoundaryNodeCentroid(), c.centroid) << c.cell;
    }
}

// Offsets to the six neighbours of the ring's centre in ascending id order, appended to the
// ids already in the list.
TEST(Cell2DMeasures, NeighbourCentroidOffsets)
{
    CMekonData model;
    BuildHexRing(model);
    std::vector<int> ids = {99};
    const std::vector<Vector2> offsets = CellOf(model, 1).GetNeighbourCentroidOffsets(ids);
    EXPECT_EQ(ids, (std::vector<int>{99, 2, 3, 4, 5, 6, 7}));
    const Vector2 expected[] = {{4, 0}, {2, 3}, {-2, 3}, {-4, 0}, {-2, -3}, {2, -3}};
    ASSERT_EQ(offsets.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(offsets[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(offsets[i].y, expected[i].y, 1e-12) << i;
    }
}

// A neighbour id that names no cell of the model is reported and skipped; the look-up does
// not add an entry for it.
TEST(Cell2DMeasures, MissingNeighbourIsReportedNotInserted)
{
    CMekonData model;
    BuildTwoSquares(model);
    EdgeOf(model, 1).m_Cell2 = 77;
    std::vector<int> ids;
    enginetest::LogCapture log;
    const std::vector<Vector2> offsets = CellOf(model, 1).GetNeighbourCentroidOffsets(ids);
    EXPECT_EQ(ids, std::vector<int>{2});
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_NEAR(offsets[0].x, 1.0, 1e-12);
    EXPECT_EQ(log.Captured(), "Cell2D 1: neighbouring cell 77 is not a Cell2D of the model\n");
    EXPECT_EQ(model.m_Elements.count(77), 0u);
}
