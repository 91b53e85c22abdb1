/*
 * Drives the mesh through the operations a user performs with the mouse: creating grids, dividing
 * edges, drawing polygons, picking, moving, deleting and repainting. Each test builds a small mesh
 * with known coordinates, sets highlights or view settings directly, calls the operation, and
 * checks the containers and areas that result. View settings, prompts, triplet services and the
 * feature grid are objects of the test that the mesh reaches through pointers. Positions are image
 * units in some calls and view units in others, so a zoom of 2 is used where the difference
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "digitizing/FGrid.h"
#include "digitizing/objectdata.h"
#include "meshgen/DistancePointToSegment.h"
#include "platform/Prompts.h"
#include "platform/Profile.h"
#include "tests/digitizing/MeshFixtures.h"
#include "tests/digitizing/TempDir.h"

namespace {

// Lists the end points in the order of the edge ids, keeping the direction in which each edge is
// stored. A test that compares with this list therefore checks the order and direction of new
// edges too.
std::vector<std::pair<int, int>> EdgeEnds(const objectdata& mesh) {
    std::vector<std::pair<int, int>> ends;
    for (const auto& [id, e] : mesh.m_edges) ends.emplace_back(e.first, e.second);
    return ends;
}

}  // namespace

TEST(MeshEditing, CreateStructureGridOnAnEmptyMesh) {
    objectdata mesh;
    // Two bays across and one down need 3 x 2 points. Ids run down each column before going to the
    // next one, so the point in column c and row r is 1 + 2c + r; column 1, row 1 is point 4.
    EXPECT_EQ(mesh.CreateStructureGrid(2, 1, 0, 0, 20, 10), 1);
    struct Expected {
        int id;
        float x, y;
    };
    const Expected points[] = {{1, 0, 0}, {2, 0, 10}, {3, 10, 0}, {4, 10, 10}, {5, 20, 0}, {6, 20, 10}};
    ASSERT_EQ(mesh.m_points.size(), 6u);
    for (const Expected& e : points) {
        const ZPoint& p = mesh.m_points.at(e.id);
        EXPECT_EQ(p.x, e.x) << e.id;
        EXPECT_EQ(p.y, e.y) << e.id;
        EXPECT_EQ(p.value, 2.0) << e.id;
        EXPECT_EQ(p.home, 1) << e.id;
    }
    ASSERT_EQ(mesh.m_polygons.size(), 2u);
    EXPECT_EQ(mesh.m_polygons[0].id, 1);
    // The corners go round the square: (0,0), (0,10), (10,10), (10,0). Listing them in id order,
    // 1, 2, 3, 4, would make the outline cross itself.
    EXPECT_EQ(mesh.m_polygons[0].pointIds, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(mesh.m_polygons[1].id, 2);
    EXPECT_EQ(mesh.m_polygons[1].pointIds, (std::vector<int>{3, 4, 6, 5}));
    EXPECT_EQ(mesh.m_polygons[0].area, 100.0);
    EXPECT_EQ(mesh.m_polygons[0].area0, 1.0);   // the reference areas are left to the user
    EXPECT_EQ(mesh.m_polygons[1].centreX, 15);
    ASSERT_EQ(mesh.m_structureGrid.Rows(), 2u);
    ASSERT_EQ(mesh.m_structureGrid.Cols(), 3u);
    const int rows[2][3] = {{1, 3, 5}, {2, 4, 6}};
    for (size_t r = 0; r < 2; ++r)
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(mesh.m_structureGrid(r, c), rows[r][c]) << r << "," << c;
    // The grid brings points and polygons but no edges; those have to be added separately, as with
    // AddAllPolygonEdges() in other tests.
    EXPECT_TRUE(mesh.m_edges.empty());
}

TEST(MeshEditing, CreateStructureGridKeepsWhatIsThereAndTakesTheNextIds) {
    objectdata mesh = TwoSquares();
    mesh.AddAllPolygonEdges();
    const size_t edges = mesh.m_edges.size();
    // The ids continue after the six points and two polygons that exist, so the new square uses
    // points 7 to 10 and becomes polygon 3.
    EXPECT_EQ(mesh.CreateStructureGrid(1, 1, 100, 100, 110, 110), 1);
    EXPECT_EQ(mesh.m_points.size(), 10u);
    EXPECT_EQ(mesh.m_polygons.size(), 3u);
    EXPECT_EQ(mesh.m_polygons[2].id, 3);
    EXPECT_EQ(mesh.m_polygons[2].pointIds, (std::vector<int>{7, 8, 10, 9}));
    EXPECT_EQ(mesh.m_edges.size(), edges);
}

TEST(MeshEditing, CreateStructureGridWithoutBaysOrBeyondTheIdsChangesNothing) {
    // The last size would need 2000000001 x 3 points, about 6 billion, which is more than a 32-bit
    // int can number. It has to be refused before the first point is added, since the mesh must
    // stay as it was.
    const int sizes[][2] = {{0, 1}, {2, 0}, {0, 0}, {-1, 3}, {2000000000, 2}};
    for (const auto& s : sizes) {
        objectdata mesh = TwoSquares();
        EXPECT_EQ(mesh.CreateStructureGrid(s[0], s[1], 0, 0, 20, 10), 0) << s[0] << " x " << s[1];
        EXPECT_EQ(mesh.m_points.size(), 6u);
        EXPECT_EQ(mesh.m_polygons.size(), 2u);
        EXPECT_EQ(mesh.m_structureGrid.Rows(), 0u);
    }
}

//  5 (0,0) ---- 9 (10,0), largest id 20; polygons 5, 9, 30 and 9, 5, 31
TEST(MeshEditing, DivideHighlightedEdgeSplitsEdgePolygonsAndMakesAMultiEdge) {
    objectdata mesh;
    PutPoint(mesh, 5, 0, 0);
    PutPoint(mesh, 9, 10, 0);
    PutPoint(mesh, 20, 50, 50);
    PutPolygon(mesh, 1, {5, 9, 30});
    PutPolygon(mesh, 2, {9, 5, 31});
    mesh.m_edges[1] = ZEdge{1, 5, 9};
    mesh.m_highlightedEdge = 1;
    mesh.m_previousHighlightedEdge = 4;

    // The new point takes 21, one above the largest point id. The polygons also name 30 and 31,
    // but these are not points of the mesh and do not count.
    mesh.DivideHighlightedEdge(1);

    ASSERT_TRUE(mesh.PointExists(21));
    EXPECT_EQ(mesh.m_points.at(21).x, 5.0f);
    EXPECT_EQ(mesh.m_points.at(21).y, 0.0f);
    EXPECT_EQ(mesh.m_points.at(21).value, 1.0);
    EXPECT_EQ(EdgeEnds(mesh), (std::vector<std::pair<int, int>>{{5, 21}, {21, 9}}));
    ASSERT_EQ(mesh.m_multiEdges.size(), 1u);
    EXPECT_EQ(mesh.m_multiEdges.at(1).pointIds, (std::vector<int>{5, 21, 9}));
    EXPECT_EQ(mesh.m_polygons[0].pointIds, (std::vector<int>{5, 21, 9, 30}));
    // This polygon runs along the edge from 9 to 5, the other way round, so the new point has to
    // be placed between the two for either direction.
    EXPECT_EQ(mesh.m_polygons[1].pointIds, (std::vector<int>{9, 21, 5, 31}));
    // The divided edge no longer exists, so neither highlight may keep an old edge id.
    EXPECT_EQ(mesh.m_highlightedEdge, -1);
    EXPECT_EQ(mesh.m_previousHighlightedEdge, -1);
}

TEST(MeshEditing, DivideHighlightedEdgeIntoFourEqualParts) {
    struct Case {
        int homeA, homeB, expectedHome;
    };
    // New points take over the home of the two ends when these agree; with 5 and 6 they fall back
    // to 1.
    const Case cases[] = {{5, 5, 5}, {5, 6, 1}};
    for (const Case& c : cases) {
        objectdata mesh;
        PutPoint(mesh, 1, 0, 0, c.homeA);
        PutPoint(mesh, 2, 0, 40, c.homeB);
        mesh.m_edges[7] = ZEdge{7, 1, 2};
        mesh.m_highlightedEdge = 7;
        mesh.DivideHighlightedEdge(3);
        ASSERT_EQ(mesh.m_points.size(), 5u);
        for (int k = 1; k <= 3; ++k) {
            // Three new points make four parts of 40 / 4 = 10, so points 3, 4 and 5 lie at y = 10,
            // 20 and 30.
            EXPECT_FLOAT_EQ(mesh.m_points.at(2 + k).y, 10.0f * k);
            EXPECT_EQ(mesh.m_points.at(2 + k).home, c.expectedHome);
        }
        EXPECT_EQ(mesh.m_multiEdges.at(1).pointIds, (std::vector<int>{1, 3, 4, 5, 2}));
        EXPECT_EQ(mesh.m_edges.size(), 4u);
        EXPECT_EQ(mesh.m_edges.count(7), 0u);
    }
}

TEST(MeshEditing, DivideWithoutAHighlightedEdgeChangesNothing) {
    objectdata mesh = TwoSquares();
    mesh.AddAllPolygonEdges();
    mesh.m_highlightedEdge = 99;   // deleted meanwhile
    mesh.DivideHighlightedEdge(1);
    EXPECT_EQ(mesh.m_points.size(), 6u);
    // Two squares have eight sides, and the shared one is stored once, which gives seven edges.
    EXPECT_EQ(mesh.m_edges.size(), 7u);
    EXPECT_TRUE(mesh.m_multiEdges.empty());
}

//  edge 1: (0, 0.1) - (10, 0.1)     edge 2: (0, 0) - (10, 0) far to the right at x + 100
TEST(MeshEditing, EdgeClicksUseFiveUnitsAndTheHighlightThePickDistance) {
    MeshViewSettings view;
    view.m_nVertexRadius = 3;   // pick distance 7
    struct Case {
        const char* what;
        float edgeY;
        bool selected, highlighted;
    };
    // The click is at (5, 5), so the distance is 5 - edgeY. Both limits exclude the exact value:
    // 5.0 no longer selects, and 7.0 no longer highlights.
    const Case cases[] = {
        {"4.9 away", 0.1f, true, true},
        {"5.0 away", 0.0f, false, true},
        {"6.9 away", -1.9f, false, true},
        {"7.0 away", -2.0f, false, false},
    };
    for (const Case& c : cases) {
        objectdata mesh;
        mesh.m_displaySettings = &view;
        PutPoint(mesh, 1, 0, c.edgeY);
        PutPoint(mesh, 2, 10, c.edgeY);
        mesh.m_edges[1] = ZEdge{1, 1, 2};
        mesh.SelectCloseEdge(5, 5);
        EXPECT_EQ(mesh.m_edges.at(1).selected, c.selected) << c.what;
        EXPECT_EQ(mesh.HighlightNearestEdge(5, 5), c.highlighted) << c.what;
        // A miss also sets the highlight to -1, and the info text is then empty.
        EXPECT_EQ(mesh.m_highlightedEdge, c.highlighted ? 1 : -1) << c.what;
        EXPECT_EQ(mesh.CloseEdgeInfo(5, 5), c.highlighted ? "Edge 1  (1,2)" : "") << c.what;
        EXPECT_EQ(mesh.HighlightedEdgeInfo(), mesh.CloseEdgeInfo(5, 5)) << c.what;
    }
}

TEST(MeshEditing, NearestEdgeIsFoundByItsSegmentNotItsEnds) {
    // A long edge passing close by beats a short edge whose end is nearer than the long
    // edge's ends.
    objectdata mesh;
    // Edge 2 passes the origin at distance 10, though its ends are about 100.5 away. Edge 1 comes
    // no nearer than its end at 30, so a search by end points would pick the wrong edge.
    PutPoint(mesh, 1, -100, 10);
    PutPoint(mesh, 2, 100, 10);
    PutPoint(mesh, 3, 0, -30);
    PutPoint(mesh, 4, 0, -60);
    mesh.m_edges[1] = ZEdge{1, 3, 4};
    mesh.m_edges[2] = ZEdge{2, 1, 2};
    double distance = 0.0;
    EXPECT_EQ(mesh.FindNearestEdges(0, 0, &distance), 2);
    EXPECT_FLOAT_EQ(distance, 10.0);
    objectdata empty;
    // Without edges the result is kNotFound, which a caller must test before using it as an id.
    EXPECT_EQ(empty.FindNearestEdges(0, 0, &distance), kNotFound);
}

TEST(MeshEditing, DeleteCloseEdgesTakesEdgesWhoseMiddleIsInside) {
    //  1 (0,0) ---- 2 (20,0)
    objectdata mesh;
    PutPoint(mesh, 1, 0, 0);
    PutPoint(mesh, 2, 20, 0);
    mesh.m_edges[1] = ZEdge{1, 1, 2};
    // The copy is taken before the deletion, so both rectangles are tried on the same edge.
    objectdata aroundEnd = mesh;
    mesh.DeleteCloseEdges(8, -2, 12, 2);   // the middle (10, 0), neither end
    EXPECT_TRUE(mesh.m_edges.empty());
    aroundEnd.DeleteCloseEdges(-2, -2, 5, 2);   // point 1 only
    EXPECT_EQ(aroundEnd.m_edges.size(), 1u);
}

TEST(MeshEditing, PolygonDrawnPointByPoint) {
    objectdata mesh;
    PutPoint(mesh, 1, 0, 0);
    PutPoint(mesh, 2, 20, 0);
    PutPoint(mesh, 3, 0, 20);
    mesh.AddPolygonPoint(0, 0);
    mesh.AddPolygonPoint(20, 0);
    EXPECT_EQ(mesh.m_pendingEdgePoint, 2);
    mesh.AddPolygonPoint(0, 20);
    // The click need not hit the point exactly: (1, 1) is near enough to point 1 at (0, 0), and
    // meeting the first point again ends the drawing.
    mesh.AddPolygonPoint(1, 1);   // the first point again closes it
    ASSERT_EQ(mesh.m_polygons.size(), 1u);
    EXPECT_EQ(mesh.m_polygons[0].pointIds, (std::vector<int>{1, 2, 3}));
    // Half of 20 x 20. A drawn polygon gets its reference area at once, unlike the polygons of
    // CreateStructureGrid, which keep 1.
    EXPECT_EQ(mesh.m_polygons[0].area0, 200.0);
    EXPECT_EQ(mesh.m_edges.size(), 3u);
    EXPECT_EQ(mesh.m_highlightedPolygon, 0);
    EXPECT_TRUE(mesh.m_polygonInProgress.empty());
    EXPECT_EQ(mesh.m_pendingEdgePoint, -1);

    mesh.AddPolygonPoint(0, 0);
    mesh.AddPolygonPoint(0, 0);   // one point is no polygon
    EXPECT_EQ(mesh.m_polygons.size(), 1u);
    EXPECT_TRUE(mesh.m_polygonInProgress.empty());

    mesh.AddPolygonPoint(60, 60);   // nothing there: a point is added and taken
    // The added point takes the next id, 4, and starts a new outline, because the one before was
    // dropped.
    EXPECT_EQ(mesh.m_polygonInProgress, (std::vector<int>{4}));
    EXPECT_EQ(mesh.m_points.at(4).value, 3.0);
}

TEST(MeshEditing, MovingTheHighlightedPointUpdatesTheAreasOfItsPolygons) {
    MeshViewSettings view;
    view.m_dZoomX = view.m_dZoomY = 2.0;
    objectdata mesh;
    mesh.m_displaySettings = &view;
    EXPECT_FALSE(mesh.MoveHighlightedPoint(4, 4));   // nothing highlighted
    mesh.CreateStructureGrid(1, 1, 0, 0, 10, 10);     // built after any read: the index follows
    mesh.m_highlightedPoint = 4;                      // (10, 10)
    // The offset is in view units: (20, 3) / 2 = (10, 1.5), and here the fraction is kept, whereas
    // MoveSelectedPoints cuts it off. Point 4 goes from (10, 10) to (20, 11.5).
    EXPECT_TRUE(mesh.MoveHighlightedPoint(20, 3));
    EXPECT_FLOAT_EQ(mesh.m_points.at(4).x, 20.0f);
    EXPECT_FLOAT_EQ(mesh.m_points.at(4).y, 11.5f);
    // (0,0) (0,10) (20,11.5) (10,0)
    EXPECT_DOUBLE_EQ(mesh.m_polygons[0].area, 157.5);
}

TEST(MeshEditing, DeletingTheHighlightedPointOrEdge) {
    objectdata mesh = TwoSquares();
    mesh.AddAllPolygonEdges();
    mesh.m_highlightedPoint = 3;
    mesh.DeleteHighlightedPoint();
    EXPECT_FALSE(mesh.PointExists(3));
    // A polygon cannot stay without one of its corners, so the second square goes with point 3 and
    // the first one remains.
    EXPECT_EQ(mesh.m_polygons.size(), 1u);
    EXPECT_EQ(mesh.m_edges.size(), 5u);   // 2-3 and 3-6 went with the point
    EXPECT_EQ(mesh.m_highlightedPoint, -1);

    mesh.m_highlightedEdge = mesh.m_edges.begin()->first;
    mesh.DeleteHighlightedEdge();
    EXPECT_EQ(mesh.m_edges.size(), 4u);
}

TEST(MeshEditing, SetTrackedPointReplacesThePoint) {
    objectdata mesh = TwoSquares();
    ZPoint& old = mesh.m_points.at(2);
    old.home = 5;
    old.misc = {0.1, 0.2};
    old.selected = true;
    // The whole point is replaced, not just moved: the home returns to 1, and the extra values and
    // the selection are lost.
    mesh.SetTrackedPoint(Point(2, 11.25, -3.5, 0.875));
    const ZPoint& p = mesh.m_points.at(2);
    EXPECT_EQ(p.x, 11.25f);
    EXPECT_EQ(p.y, -3.5f);
    EXPECT_EQ(p.value, 0.875);
    EXPECT_EQ(p.home, 1);
    EXPECT_TRUE(p.misc.empty());
    EXPECT_FALSE(p.selected);
    mesh.SetTrackedPoint(Point(40, 1, 1, 0.5));   // a new id is simply added
    EXPECT_TRUE(mesh.PointExists(40));
}

TEST(MeshEditing, PointInfoAndDistanceBetweenSelectedPoints) {
    objectdata mesh = TwoSquares();
    EXPECT_EQ(mesh.CloseVertexInfo(11, 1), "Vertex 2  (10.0,0.0)  value = 1.000000");
    EXPECT_EQ(mesh.CloseVertexInfo(50, 50), "");
    mesh.SelectCloseVertex(11, 1);
    mesh.SelectCloseVertex(21, 11);
    double distance = -1.0;
    // The two clicks selected points 2 and 5's neighbour 6, at (10, 0) and (20, 10), so both
    // differences are 10 and the distance is the root of 200.
    EXPECT_EQ(mesh.DistanceBetweenSelectedPoints(&distance), 1);
    EXPECT_DOUBLE_EQ(distance, std::sqrt(200.0));
}

TEST(MeshEditing, ClicksAndRectanglesGoByTheSelectionKind) {
    struct Case {
        int kind;
        size_t points, edges, triplets;
        int editOperation;
    };
    // Two clicks at (40, 40) then (0, 0) and a third at (20, 0).
    const Case cases[] = {
        {1, 9, 7, 0, 3},    // each click adds a point
        {5, 6, 8, 0, 3},    // 1 -> 3 only: the click at (40, 40) has no point
        {7, 6 + 12, 7, 3, 4},
        {3, 6, 7, 0, 3},    // the image: nothing
    };
    // For kind 7 each click makes one triplet with four points of its own, hence 12 more points
    // after three clicks, and the edit operation changes from 3 to 4. The other kinds leave the
    // operation alone.
    for (const Case& c : cases) {
        korvo::ScriptedPrompts prompts;
        MeshViewSettings view;
        view.m_nSelectionKind = c.kind;
        view.m_nEditOperation = 3;
        objectdata mesh = TwoSquares();
        mesh.AddAllPolygonEdges();
        mesh.m_displaySettings = &view;
        mesh.m_prompts = &prompts;
        TempDir dir;
        // Triplets take their numbers from a counter in this profile. A fresh folder in each round
        // keeps the counter from carrying over.
        korvo::Profile profile(dir.File("korvo.ini"));
        TripletServices services;
        services.profile = &profile;
        mesh.m_tripletServices = &services;
        mesh.AddItemAt(40, 40);
        mesh.AddItemAt(0, 0);
        mesh.AddItemAt(20, 0);
        EXPECT_EQ(mesh.m_points.size(), c.points) << c.kind;
        EXPECT_EQ(mesh.m_edges.size(), c.edges) << c.kind;
        EXPECT_EQ(mesh.m_triplets.size(), c.triplets) << c.kind;
        EXPECT_EQ(view.m_nEditOperation, c.editOperation) << c.kind;
        EXPECT_EQ(mesh.GetCloseItemInfo(500, 500), "") << c.kind;
    }
}

TEST(MeshEditing, DeleteAndToggleByKind) {
    MeshViewSettings view;
    objectdata mesh = TwoSquares();
    mesh.AddAllPolygonEdges();
    mesh.m_displaySettings = &view;
    view.m_nSelectionKind = 5;
    // The click lies on x = 10, the line of side 2-5, so that edge is at distance 0.
    mesh.DeleteClose(10, 6);   // the shared side 2-5
    EXPECT_EQ(mesh.m_edges.size(), 6u);
    EXPECT_EQ(mesh.m_polygons.size(), 2u);   // its points are still there
    view.m_nSelectionKind = 1;
    mesh.ToggleSelectionInRect(-1, -1, 11, 1);
    EXPECT_TRUE(mesh.m_points.at(1).selected && mesh.m_points.at(2).selected);
    mesh.MoveSelected(5, 0);
    EXPECT_EQ(mesh.m_points.at(2).x, 15.0f);
    // The exact mean is 7.5; the centre is held as 7. It is checked because moving points must
    // also refresh the polygons that use them.
    EXPECT_EQ(mesh.m_polygons[0].centreX, 7);   // (5 + 15 + 10 + 0) / 4, recomputed
    mesh.DeleteInRect(-1, 9, 1, 11);   // point 4
    EXPECT_FALSE(mesh.PointExists(4));
    // Point 4 was a corner of the first square, so deleting it takes that polygon away and leaves
    // the second.
    EXPECT_EQ(mesh.m_polygons.size(), 1u);
}

TEST(MeshEditing, AreasToRepaintFollowTheHighlights) {
    MeshViewSettings view;
    view.m_dZoomX = view.m_dZoomY = 2.0;
    view.m_nHighlightRadius = 5;
    objectdata mesh = TwoSquares();
    mesh.AddAllPolygonEdges();
    mesh.m_displaySettings = &view;
    mesh.m_highlightedPoint = 5;          // (10, 10)
    mesh.m_previousHighlightedPoint = 77; // deleted meanwhile: nothing to repaint
    const std::vector<MeshRect> points = mesh.InvalidatePoints();
    ASSERT_EQ(points.size(), 1u);
    // At zoom 2 the point is drawn at (20, 20). The rectangle reaches 6 back and 5 forward, giving
    // 14 to 25 on both axes.
    EXPECT_EQ(points[0].left, 14);
    EXPECT_EQ(points[0].top, 14);
    EXPECT_EQ(points[0].right, 25);
    EXPECT_EQ(points[0].bottom, 25);

    mesh.m_highlightedEdge = mesh.m_edges.begin()->first;   // 1-2: (0,0)-(10,0)
    const std::vector<MeshRect> edges = mesh.InvalidateEdges();
    ASSERT_EQ(edges.size(), 1u);
    // The edge runs from 0 to 20 in view units, and the rectangle adds 10 on each side: -10 to 30.
    EXPECT_EQ(edges[0].left, -10);
    EXPECT_EQ(edges[0].right, 30);
    EXPECT_EQ(edges[0].bottom, 10);

    // Polygon highlights are positions in m_polygons, so 1 means the second square. Its x range 10
    // to 20 becomes 20 to 40 in view units and, with 10 added on each side, 10 to 50. Position 5
    // is out of range and yields no rectangle.
    mesh.m_highlightedPolygon = 1;
    mesh.m_previousHighlightedPolygon = 5;   // no such polygon
    const std::vector<MeshRect> polygons = mesh.InvalidateHighlightedPolygon();
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].left, 10);
    EXPECT_EQ(polygons[0].right, 50);

    // The highlights are still set, but with both points and lines hidden there is nothing drawn
    // that would need repainting.
    view.m_bShowPoints = false;
    view.m_bShowLines = false;
    EXPECT_TRUE(mesh.InvalidatePoints().empty());
    EXPECT_TRUE(mesh.InvalidateEdges().empty());
    EXPECT_TRUE(mesh.InvalidateHighlightedPolygon().empty());
}

//  1 (0,0) -- 2 (20,0)
//   \        /
//    3 (0,20)       one triangle
TEST(MeshEditing, FeaturePointsAreAddedOnlyInsideATriangle) {
    korvo::ScriptedPrompts prompts;
    FGrid grid;
    objectdata mesh;
    mesh.m_prompts = &prompts;
    mesh.m_featureGrid = &grid;
    PutPoint(mesh, 1, 0, 0);
    PutPoint(mesh, 2, 20, 0);
    PutPoint(mesh, 3, 0, 20);
    PutPolygon(mesh, 1, {1, 2, 3});
    mesh.AddFeaturePoint(5, 5);
    ASSERT_EQ(grid.m_points.size(), 1u);
    EXPECT_EQ(grid.m_points[0].m_vertex1, 2u);
    // The triangle's legs are 20 long, so a point 5 along the first leg has s = 5 / 20 = 0.25.
    EXPECT_DOUBLE_EQ(grid.m_points[0].s, 0.25);
    mesh.AddFeaturePoint(30, 30);
    EXPECT_EQ(grid.m_points.size(), 1u);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], "Feature Points Must be inside a triangle\n");

    grid.m_points[0].selected = true;
    mesh.MoveSelectedFeaturePoints(2, 3);
    EXPECT_FLOAT_EQ(grid.m_points[0].x, 7.0f);
    // Moving by (2, 3) brings the point to (7, 8), and t must be worked out anew from that
    // position: 8 / 20 = 0.4.
    EXPECT_DOUBLE_EQ(grid.m_points[0].t, 0.4);
}

TEST(MeshEditing, NearestEdgeSearchAgreesWithAPlainWalkOverEveryEdge) {
    // Jittered grids with sub-pixel corners, where the rounded foot of the perpendicular
    // matters; point ids dense (1, 2, 3, ...) and sparse (1, 1001, 2001, ...).
    for (const int spacing : {1, 1000}) {
        objectdata mesh;
        unsigned state = 7;
        // A fixed seed and unsigned arithmetic, which wraps in a defined way, give the same
        // sequence in each run, so a failure can be repeated. Values are 0 to 999, which makes the
        // jitter below at most 3.33, well under the grid step of 9.
        const auto next = [&state]() {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % 1000;
        };
        const auto id = [spacing](int r, int c) { return 1 + (r * 12 + c) * spacing; };
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c) PutPoint(mesh, id(r, c), 9.0f * c + next() / 300.0f, 9.0f * r + next() / 300.0f);
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 12; ++c) {
                if (c < 11) mesh.AddEdge(id(r, c), id(r, c + 1));
                if (r < 11) mesh.AddEdge(id(r, c), id(r + 1, c));
                if (r < 11 && c < 11 && next() % 3 == 0) mesh.AddEdge(id(r, c), id(r + 1, c + 1));
            }
        // The queries start at -5 and run past the last corners near 102, so positions outside the
        // grid are tried as well as those within.
        for (int y = -5; y < 110; y += 3)
            for (int x = -5; x < 110; x += 2) {
                double best = kFarAway;
                int expected = kNotFound;
                for (const auto& [edgeId, e] : mesh.m_edges) {
                    const double d =
                        DistancePointToSegment(x, y, mesh.m_points.at(e.first), mesh.m_points.at(e.second));
                    // The strict comparison keeps the first edge found when distances tie. The
                    // search under test must settle ties the same way, or the ids below would
                    // differ.
                    if (d < best) {
                        best = d;
                        expected = edgeId;
                    }
                }
                double distance = 0.0;
                ASSERT_EQ(mesh.FindNearestEdges(x, y, &distance), expected) << spacing << ": " << x << "," << y;
                // The distances are compared exactly, without a tolerance, so the search has to
                // end in the same calculation as this walk.
                ASSERT_EQ(distance, best) << spacing << ": " << x << "," << y;
            }
    }
}

TEST(MeshEditing, MovingAPointAfterPolygonsWereDeletedUpdatesTheRightAreas) {
    objectdata mesh = TwoSquares();
    mesh.RebuildPointPolygonIndex();   // point 5 -> polygons 0 and 1
    // The index was built for two polygons and is now out of date. If it were still used, point 6
    // would lead to position 1, which no longer exists.
    mesh.DeletePolygon(0);             // polygon 2 is now at index 0
    mesh.m_highlightedPoint = 6;       // (20, 10), only in polygon 2
    ASSERT_TRUE(mesh.MoveHighlightedPoint(10, 0));
    // The second square now has the corners (10,0), (20,0), (30,10), (10,10): parallel sides of 10
    // and 20 at height 10 give 150.
    EXPECT_DOUBLE_EQ(mesh.m_polygons[0].area, 150.0);
}

TEST(MeshEditing, AMissingPointIsReportedOnceWhileTheMouseMoves) {
    korvo::ScriptedPrompts prompts;
    objectdata mesh = TwoSquares();
    mesh.m_prompts = &prompts;
    mesh.AddAllPolygonEdges();
    mesh.m_edges[50] = ZEdge{50, 1, 99};   // point 99 is not in the mesh
    // Each of the 20 moves meets the broken edge again, yet a message box per mouse move would
    // make the program unusable, so one message is expected in total.
    for (int x = 0; x < 20; ++x) mesh.HighlightNearestEdge(x, 3);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], "Inconsistant Mesh FindNearestEdges\n");
    EXPECT_NE(mesh.m_highlightedEdge, -1);   // the edges that can be measured still are
    // Adding a point ends the silence, so the next search over the same broken edge brings the
    // second message.
    mesh.AddPoint(40, 40);   // the mesh changed: the fault is told again
    mesh.HighlightNearestEdge(0, 3);
    EXPECT_EQ(prompts.Messages().size(), 2u);
}
