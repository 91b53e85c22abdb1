/*
 * Checks the geometry that objectdata derives from its mesh, on shapes small enough to work out by
 * hand. Polygons hold lists of point ids, so a calculation looks its corners up first, and an id
 * without a point is reported through the prompts object attached to the mesh. The AreaAdjustment
 * tests build quadrilaterals whose home marks separate an apical from a basal side, give them a
 * reference area in area0, and check how far the basal points move.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MeshFixtures.h"
#include "digitizing/objectdata.h"
#include "platform/Prompts.h"

TEST(MeshGeometry, CentresTruncateTowardZeroAndAreasIgnoreOrientation) {
    struct Case {
        std::vector<std::pair<float, float>> points;
        int cx, cy;
        double area;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {0, 10}}, 3, 3, 50.0},          // 10 / 3 truncated
        {{{0, 0}, {0, 10}, {10, 0}}, 3, 3, 50.0},          // the same, clockwise
        {{{-1, -1}, {-2, -2}}, -1, -1, 0.0},               // -1.5 truncated toward zero
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 5, 5, 100.0},
        {{{2.5f, 3.5f}}, 2, 3, 0.0},                       // one point: area 0
        {{}, 0, 0, 0.0},                                   // no points
    };
    for (const Case& c : cases) {
        objectdata mesh;
        ZPoly& poly = PutPolygon(mesh, 1, {});
        int id = 1;
        for (const auto& [x, y] : c.points) {
            PutPoint(mesh, id, x, y);
            poly.pointIds.push_back(id++);
        }
        mesh.CalculatePolyCenters();
        mesh.CalculatePolyAreas();
        EXPECT_EQ(mesh.m_polygons[0].centreX, c.cx) << c.points.size();
        EXPECT_EQ(mesh.m_polygons[0].centreY, c.cy) << c.points.size();
        EXPECT_DOUBLE_EQ(mesh.m_polygons[0].area, c.area) << c.points.size();
        // The 99 stands for a stale centre: the single-polygon call takes an index and has to
        // compute the value again, not keep what the pass over all polygons left.
        mesh.m_polygons[0].centreX = 99;
        mesh.CalculatePolyCenter(0);
        EXPECT_EQ(mesh.m_polygons[0].centreX, c.cx);
    }
}

TEST(MeshGeometry, BoundingRectTruncatesEachSide) {
    objectdata mesh;
    PutPoint(mesh, 1, 1.7f, 2.2f);
    PutPoint(mesh, 2, -3.5f, 8.9f);
    PutPoint(mesh, 3, 0.5f, 4.0f);
    PutPolygon(mesh, 1, {1, 2, 3});
    PutPolygon(mesh, 2, {});
    // Each side is cut toward zero on its own: the smallest x, -3.5, gives left -3, and the
    // largest, 1.7, gives right 1. The rectangle can therefore be narrower than its points.
    const MeshRect r = mesh.GetPolyBoundingRect(0);
    EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom), std::make_tuple(-3, 2, 1, 8));
    const MeshRect none = mesh.GetPolyBoundingRect(1);
    EXPECT_EQ(std::make_tuple(none.left, none.top, none.right, none.bottom), std::make_tuple(0, 0, 0, 0));
}

TEST(MeshGeometry, MissingPointsAreReportedByTheOperationThatMeetsThem) {
    objectdata mesh;
    korvo::ScriptedPrompts prompts;
    mesh.m_prompts = &prompts;
    PutPoint(mesh, 1, 0, 0);
    PutPoint(mesh, 2, 10, 0);
    PutPoint(mesh, 3, 0, 10);
    PutPolygon(mesh, 1, {1, 2, 8, 3, 9});   // 8 and 9 are not in the mesh

    struct Case {
        void (*run)(objectdata&);
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {[](objectdata& m) { m.CalculatePolyCenters(); },
         {"Inconsistant Mesh CalculatePolyCenters: polygon 1 names point 8, which the mesh does not have\n",
          "Inconsistant Mesh CalculatePolyCenters: polygon 1 names point 9, which the mesh does not have\n"}},
        {[](objectdata& m) { m.CalculatePolyCenter(0); },
         {"Inconsistant Mesh CalculatePolyCenter: polygon 1 names point 8, which the mesh does not have\n",
          "Inconsistant Mesh CalculatePolyCenter: polygon 1 names point 9, which the mesh does not have\n"}},
        {[](objectdata& m) { m.CalculatePolyArea(0); },
         {"Inconsistant Mesh CalculatePolyArea\n", "Inconsistant Mesh CalculatePolyArea\n"}},
        {[](objectdata& m) { m.GetPolyBoundingRect(0); },
         {"Inconsistant Mesh GetPolyBoundingRect\n", "Inconsistant Mesh GetPolyBoundingRect\n"}},
    };
    for (const Case& c : cases) {
        prompts.ClearHistory();
        c.run(mesh);
        // Comparing the whole list fixes number and order: one message per missing id, with 8
        // before 9 as the polygon names them. The cleared history keeps earlier cases out.
        EXPECT_EQ(prompts.Messages(), c.messages) << c.messages.front();
    }
    // The points that exist are used; none was added by the lookups.
    EXPECT_EQ(mesh.m_points.size(), 3u);
    // Without 8 and 9 the corners are (0, 0), (10, 0) and (0, 10), so the area is 10 * 10 / 2 =
    // 50. The centre divides by the three points found, 10 / 3 cut to 3; dividing by the five ids
    // would give 2.
    EXPECT_DOUBLE_EQ(mesh.CalculatePolyArea(0), 50.0);
    EXPECT_EQ(mesh.m_polygons[0].centreX, 3);
}

TEST(MeshGeometry, GetPointsAndPolygonsCopiesPositionsAndIds) {
    objectdata mesh = TwoSquares();
    MeshPointsAndPolygons plain;
    mesh.GetPointsAndPolygons(plain);
    ASSERT_EQ(plain.points.size(), 6u);
    // Points stay keyed by id in the plain copy, so at(6) means point 6, not a seventh element.
    EXPECT_EQ(plain.points.at(6), Vector2(20.0, 10.0));
    EXPECT_EQ(plain.polygons, (std::vector<std::vector<int>>{{1, 2, 5, 4}, {2, 3, 6, 5}}));
}

namespace {

// A quadrilateral 1, 2 (apical, home 5) then 3, 4 (basal, home 6), in that order around it.
objectdata Quad(Vector2 a1, Vector2 a2, Vector2 b2, Vector2 b1, double area0) {
    // The parameters follow the outline: b2 becomes point 3, next to a2, and b1 becomes point 4,
    // next to a1. Swapping them would cross the lateral sides.
    objectdata mesh;
    PutPoint(mesh, 1, static_cast<float>(a1.x), static_cast<float>(a1.y), 5);
    PutPoint(mesh, 2, static_cast<float>(a2.x), static_cast<float>(a2.y), 5);
    PutPoint(mesh, 3, static_cast<float>(b2.x), static_cast<float>(b2.y), 6);
    PutPoint(mesh, 4, static_cast<float>(b1.x), static_cast<float>(b1.y), 6);
    PutPolygon(mesh, 1, {1, 2, 3, 4}).area0 = area0;
    return mesh;
}

Vector2 At(const objectdata& mesh, int id) { return Vector2(mesh.m_points.at(id).x, mesh.m_points.at(id).y); }

}  // namespace

TEST(AreaAdjustment, TrapezoidBasalSideMovesAlongTheLateralSides) {
    // a = 10, b = 14, h = 20, L = -50, J = sqrt(720): s = N = 17.0820393, so each basal
    // point moves h - s = 2.9179607 toward its apical neighbour.
    objectdata mesh = Quad({0, 0}, {10, 0}, {12, 20}, {-2, 20}, 200.0);
    mesh.AdjustAreasToArea0();
    // The width grows from 10 to 14 over 20, so the lateral lines meet at 10 * 20 / (10 - 14) =
    // -50, beyond the apical side. A cut at height s is 10 * (1 + s / 50) wide; for area 200 that
    // is 13.4164, half of sqrt(720), which gives s = 17.0820.
    const double move = 20.0 - (20.0 - std::sqrt(720.0)) / (20.0 / -50.0);
    EXPECT_NEAR(move, 2.9179607, 1e-6);
    // The move is a length along the slanted side, not a drop in y, so the direction is first
    // divided by the side's length, sqrt(404). Both basal points end near y = 17.0965.
    const Vector2 d4 = Vector2(2, -20) / std::sqrt(404.0) * move;   // from (-2, 20) toward (0, 0)
    const Vector2 d3 = Vector2(-2, -20) / std::sqrt(404.0) * move;  // from (12, 20) toward (10, 0)
    EXPECT_NEAR(At(mesh, 4).x, -2 + d4.x, 1e-5);
    EXPECT_NEAR(At(mesh, 4).y, 20 + d4.y, 1e-5);
    EXPECT_NEAR(At(mesh, 3).x, 12 + d3.x, 1e-5);
    EXPECT_NEAR(At(mesh, 3).y, 20 + d3.y, 1e-5);
    EXPECT_EQ(At(mesh, 1), Vector2(0, 0));
    EXPECT_EQ(At(mesh, 2), Vector2(10, 0));
}

TEST(AreaAdjustment, ReferenceAreasJustSetMoveNothing) {
    // Rotations and reflections of the order around the polygon.
    const std::vector<std::vector<int>> orders = {{1, 2, 3, 4}, {3, 4, 1, 2}, {4, 3, 2, 1}, {2, 1, 4, 3}};
    for (const auto& order : orders) {
        objectdata mesh = Quad({0, 0}, {10, 0}, {12, 20}, {-2, 20}, 0.0);
        mesh.m_polygons[0].pointIds = order;
        // The current area, (10 + 14) / 2 * 20 = 240, replaces the 0 passed to Quad. The height
        // solved from it is the present 20, so the move comes out as zero in each of the four
        // orders.
        mesh.SetPolygonReferenceAreas();
        EXPECT_DOUBLE_EQ(mesh.m_polygons[0].area0, 240.0);
        mesh.AdjustAreasToArea0();
        EXPECT_NEAR(At(mesh, 3).x, 12.0, 1e-4);
        EXPECT_NEAR(At(mesh, 3).y, 20.0, 1e-4);
        EXPECT_NEAR(At(mesh, 4).x, -2.0, 1e-4);
        EXPECT_NEAR(At(mesh, 4).y, 20.0, 1e-4);
    }
}

TEST(AreaAdjustment, ParallelSidesUseTheRectangleHeight) {
    // Apical and basal widths equal: the lateral sides never meet; the rectangle of
    // area 150 and width 10 has height 15, so the basal side moves up by 5.
    objectdata mesh = Quad({0, 0}, {10, 0}, {10, 20}, {0, 20}, 150.0);
    // With equal widths the meeting distance 10 * 20 / (10 - 10) does not exist, so the height has
    // to come from area0 / width instead.
    mesh.AdjustAreasToArea0();
    EXPECT_NEAR(At(mesh, 3).y, 15.0, 1e-5);
    EXPECT_NEAR(At(mesh, 4).y, 15.0, 1e-5);
    EXPECT_NEAR(At(mesh, 3).x, 10.0, 1e-5);
}

TEST(AreaAdjustment, NoRealHeightLeavesThePointsAlone) {
    // Narrowing toward the basal side: the lateral sides meet 10 below the apical side,
    // so no trapezoid cut from this one has more than 10 x 10 / 2 = 50; 500 is out of reach.
    objectdata mesh = Quad({0, 0}, {10, 0}, {6, 8}, {4, 8}, 500.0);
    // A cut at height s is 10 - s wide and has area 10s - s * s / 2. Setting that to 500 needs the
    // square root of 100 - 1000, so the points must come out exactly as they went in, not as NaN.
    mesh.AdjustAreasToArea0();
    EXPECT_EQ(At(mesh, 3), Vector2(6, 8));
    EXPECT_EQ(At(mesh, 4), Vector2(4, 8));
}

TEST(AreaAdjustment, SharedBasalPointMovesByTheMean) {
    //  1 ---- 2 ---- 5      apical row (home 5)
    //  |      |      |
    //  4 ---- 3 ---- 6      basal row; 3 is shared
    objectdata mesh;
    PutPoint(mesh, 1, 0, 0, 5);
    PutPoint(mesh, 2, 10, 0, 5);
    PutPoint(mesh, 5, 20, 0, 5);
    PutPoint(mesh, 4, 0, 20, 6);
    PutPoint(mesh, 3, 10, 20, 6);
    PutPoint(mesh, 6, 20, 20, 6);
    PutPolygon(mesh, 1, {1, 2, 3, 4}).area0 = 150.0;   // wants height 15: moves up 5
    PutPolygon(mesh, 2, {2, 5, 6, 3}).area0 = 100.0;   // wants height 10: moves up 10
    mesh.AdjustAreasToArea0();
    EXPECT_NEAR(At(mesh, 4).y, 15.0, 1e-5);
    EXPECT_NEAR(At(mesh, 6).y, 10.0, 1e-5);
    // Point 3 is asked to move by 5 and by 10 and takes the mean, 20 - 7.5 = 12.5. Both requests
    // are measured from the starting positions; moving 3 for the first polygon before measuring
    // the second would change the second one's shape.
    EXPECT_NEAR(At(mesh, 3).y, 12.5, 1e-5);
}

TEST(AreaAdjustment, BadlyMarkedQuadrilateralStopsEverything) {
    // The first list marks three corners alike; the second has two of each, but alternating.
    // Neither gives one apical side opposite one basal side.
    for (const std::vector<int>& homes : {std::vector<int>{5, 5, 5, 6}, std::vector<int>{5, 6, 5, 6}}) {
        korvo::ScriptedPrompts prompts;
        objectdata mesh = Quad({0, 0}, {10, 0}, {12, 20}, {-2, 20}, 200.0);   // would move
        mesh.m_prompts = &prompts;
        PutPoint(mesh, 11, 0, 0, homes[0]);
        PutPoint(mesh, 12, 10, 0, homes[1]);
        PutPoint(mesh, 13, 10, 10, homes[2]);
        PutPoint(mesh, 14, 0, 10, homes[3]);
        PutPolygon(mesh, 2, {11, 12, 13, 14});
        // Polygon 1 is well marked and comes first, yet its basal points must stay put, so the
        // marks of both polygons have to be checked before a point is moved.
        mesh.AdjustAreasToArea0();
        EXPECT_EQ(prompts.Messages(),
                  std::vector<std::string>{"Apical Basal not properly defined in objectdata...Exiting Adjust Areas"});
        EXPECT_EQ(At(mesh, 3), Vector2(12, 20));
        EXPECT_EQ(At(mesh, 4), Vector2(-2, 20));
    }
}

TEST(MeshGeometry, OneWalkGivesTheCentresAndAreasOfTheTwoPasses) {
    // Dense ids use the table by id, far-apart ids the map; both must match the passes.
    for (const int spread : {1, 100000}) {
        objectdata mesh;
        PutPoint(mesh, 1 * spread, 0.5f, 0.25f);
        PutPoint(mesh, 2 * spread, 10.75f, 0.5f);
        PutPoint(mesh, 3 * spread, 11.0f, 9.5f);
        PutPoint(mesh, 4 * spread, -0.5f, 10.25f);
        PutPolygon(mesh, 1, {1 * spread, 2 * spread, 3 * spread, 4 * spread});
        PutPolygon(mesh, 2, {2 * spread, 3 * spread, 4 * spread});
        objectdata twoPasses = mesh;
        twoPasses.CalculatePolyCenters();
        twoPasses.CalculatePolyAreas();
        mesh.CalculatePolyCentersAndAreas();
        for (size_t i = 0; i < mesh.m_polygons.size(); ++i) {
            EXPECT_EQ(mesh.m_polygons[i].centreX, twoPasses.m_polygons[i].centreX);
            EXPECT_EQ(mesh.m_polygons[i].centreY, twoPasses.m_polygons[i].centreY);
            // EXPECT_EQ on a double asks for the identical value, so the single walk must round
            // just as the two passes do.
            EXPECT_EQ(mesh.m_polygons[i].area, twoPasses.m_polygons[i].area);
        }
        // Polygon 1 has area 103.21875; the bound keeps the comparisons above from passing on
        // areas that were merely left at zero.
        EXPECT_GT(mesh.m_polygons[0].area, 100.0);
    }
}
