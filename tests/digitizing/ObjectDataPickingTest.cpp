/*
 * Exercises the editing side of objectdata: copying, finding items near a click or inside a
 * rectangle, selecting, and deleting. Clicks and rectangles arrive in device units and are divided
 * by the zoom of the attached view settings before they are compared with points, and the
 * selection kind in those settings decides what the generic item calls act on. The deletion tests
 * follow what goes along with an item, since polygons and edges refer to points by id. Many of
 * them start from TwoSquares, two squares of side 10 that share the side 2-5.
 */
#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "digitizing/objectdata.h"

TEST(MeshContainer, CopySharesTheGridUntilOneSideWrites) {
    objectdata a;
    a.m_structureGrid.Null(2, 3);
    a.m_structureGrid(1, 2) = 7;
    objectdata b(a);
    EXPECT_TRUE(b.m_structureGrid.IsShared());
    b.m_structureGrid(1, 2) = 9;
    // Reading through std::as_const picks the const accessor, so the read itself cannot be what
    // separates the grids. The write through b did that, which is why a is no longer shared
    // either.
    EXPECT_EQ(std::as_const(a).m_structureGrid(1, 2), 7);
    EXPECT_EQ(std::as_const(b).m_structureGrid(1, 2), 9);
    EXPECT_FALSE(a.m_structureGrid.IsShared());
}

TEST(MeshContainer, DeletingPolygons) {
    objectdata mesh = TwoSquares();
    PutPolygon(mesh, 3, {1, 2, 77});   // names a missing point
    PutPolygon(mesh, 4, {78, 5});      // and the next one too
    PutPolygon(mesh, 5, {4, 5, 6});
    // The return value is the number of polygons left, not the number removed: five less two is 3.
    // The two bad ones are neighbours because a loop that steps on after erasing would skip the
    // second.
    EXPECT_EQ(mesh.DeletePolygonsWithMissingPoints(), 3);
    std::vector<int> ids;
    for (const ZPoly& p : mesh.m_polygons) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 5}));

    mesh.DeletePolygon(3);   // equal to the number of polygons: nothing
    EXPECT_EQ(mesh.m_polygons.size(), 3u);
    // The argument is a position, not an id: position 1 holds polygon 2, and polygon 5 then slides
    // into its place.
    mesh.DeletePolygon(1);
    EXPECT_EQ(mesh.m_polygons[1].id, 5);
}

TEST(MeshContainer, AddAllPolygonEdgesKeepsEdgesInEitherDirection) {
    objectdata mesh = TwoSquares();
    mesh.m_edges[10] = ZEdge{10, 5, 2};   // the shared side, drawn the other way
    mesh.AddAllPolygonEdges();
    // Two squares have eight sides, and the shared one counts once, which leaves seven. Edge 10
    // already covers it as 5-2, so six new edges take ids 11 to 16, and a second call finds
    // nothing to add.
    ASSERT_EQ(mesh.m_edges.size(), 7u);
    // New edges continue from the largest id, in the order their sides are met.
    EXPECT_EQ(mesh.m_edges.at(11).first, 1);
    EXPECT_EQ(mesh.m_edges.at(11).second, 2);
    EXPECT_EQ(mesh.m_edges.at(16).first, 6);
    EXPECT_EQ(mesh.m_edges.at(16).second, 5);
    mesh.AddAllPolygonEdges();
    EXPECT_EQ(mesh.m_edges.size(), 7u);
}

TEST(Picking, EmptyMeshFindsNothing) {
    objectdata mesh;
    double d = 0;
    EXPECT_EQ(mesh.FindNearestPoint(5, 5, &d), 999888777);
    EXPECT_EQ(d, 9999999999.0);
    EXPECT_EQ(mesh.FindNearestPolygon(5, 5, &d), 999888777);
    EXPECT_FALSE(mesh.HighlightNearestPoint(5, 5));
    // The return value says whether the highlight changed, not whether a point was found. Clearing
    // the old highlight 4 is a change, so the call returns true although the mesh is empty.
    mesh.m_highlightedPoint = 4;
    EXPECT_TRUE(mesh.HighlightNearestPoint(5, 5));
    EXPECT_EQ(mesh.m_highlightedPoint, -1);
    EXPECT_EQ(mesh.m_previousHighlightedPoint, 4);
}

TEST(Picking, PickDistanceIsStrictInImageUnits) {
    struct Case {
        double zoom;
        float px, py;   // the point, image units
        int x, y;       // the click, device units
        bool picked;
    };
    const Case cases[] = {
        {1.0, 10.1f, 10.0f, 17, 10, true},    // 6.9 away
        {1.0, 10.0f, 10.0f, 17, 10, false},   // 7 away
        {2.0, 10.0f, 10.0f, 33, 20, true},    // image (16, 10): 6 away
        {2.0, 10.0f, 10.0f, 34, 20, false},   // image (17, 10): 7 away
        {2.0, -17.0f, 10.0f, -21, 20, false}, // -10.5 truncates toward zero to -10: 7 away
        {2.0, -16.0f, 10.0f, -21, 20, true},  // 6 away
    };
    for (const Case& c : cases) {
        MeshViewSettings view;
        view.m_dZoomX = view.m_dZoomY = c.zoom;
        // A fresh mesh for each case starts with highlight -1, so here a changed highlight and a
        // picked point mean the same thing.
        objectdata mesh;
        mesh.m_displaySettings = &view;
        PutPoint(mesh, 3, c.px, c.py);
        EXPECT_EQ(mesh.GetPointAt(c.x, c.y), c.picked ? std::vector<int>{3} : std::vector<int>{}) << c.x;
        EXPECT_EQ(mesh.GetPointIDAt(c.x, c.y), c.picked ? 3 : -1) << c.x;
        EXPECT_EQ(mesh.HighlightNearestPoint(c.x, c.y), c.picked) << c.x;
        EXPECT_EQ(mesh.m_highlightedPoint, c.picked ? 3 : -1);
    }
}

TEST(Picking, EqualDistancesGiveTheLowerId) {
    objectdata mesh;
    PutPoint(mesh, 9, 0, 5);
    PutPoint(mesh, 4, 10, 5);
    double d = 0;
    // Both points are exactly 5 away. Point 9 was added first, so the winner is decided by id and
    // not by insertion order.
    EXPECT_EQ(mesh.FindNearestPoint(5, 5, &d), 4);
    EXPECT_EQ(d, 5.0);
}

TEST(Picking, PolygonsByCentreWithinTen) {
    objectdata mesh = TwoSquares();
    mesh.CalculatePolyCenters();   // (5, 5) and (15, 5)
    PutPoint(mesh, 7, 30, 0);
    PutPolygon(mesh, 3, {3, 7, 6});
    PutPolygon(mesh, 4, {1, 2, 3, 6, 4});
    // These two polygons were added after the centres were calculated, so theirs are set by hand,
    // well away from the first two.
    mesh.m_polygons[2].centreX = 50;
    mesh.m_polygons[3].centreX = 80;
    double d = 0;
    EXPECT_EQ(mesh.FindNearestPolygon(14, 5, &d), 1);
    EXPECT_EQ(d, 1.0);
    EXPECT_TRUE(mesh.HighlightNearestPolygon(14, 5));
    EXPECT_EQ(mesh.m_highlightedPolygon, 1);
    // Polygon index 1 is still the nearest, so nothing changes and the result is false. The next
    // click loses it, which is a change again.
    EXPECT_FALSE(mesh.HighlightNearestPolygon(15, 5));
    EXPECT_TRUE(mesh.HighlightNearestPolygon(15, 15));   // exactly 10: not picked
    EXPECT_EQ(mesh.m_highlightedPolygon, -1);

    // The text gives the polygon's id, not its index, and lists the corners for three or four of
    // them; the five-cornered polygon 4 shows its id alone.
    EXPECT_EQ(mesh.ClosePolygonInfo(6, 5), "Polygon 1  (1,2,5,4)");
    EXPECT_EQ(mesh.ClosePolygonInfo(50, 0), "Polygon 3  (3,7,6)");
    EXPECT_EQ(mesh.ClosePolygonInfo(80, 0), "Polygon 4");
    EXPECT_EQ(mesh.ClosePolygonInfo(200, 200), "");
}

TEST(Picking, RectanglesInDeviceUnits) {
    MeshViewSettings view;
    view.m_dZoomX = view.m_dZoomY = 2.0;
    objectdata mesh = TwoSquares();
    mesh.m_displaySettings = &view;
    PutPoint(mesh, 7, 10.9f, 4.5f);
    // Device (19, -1)..(41, 21) is image (9, 0)..(20, 10); the point 7 at 10.9 counts as 10.
    EXPECT_EQ(mesh.GetPointsInRect(19, -1, 41, 21), (std::vector<int>{2, 3, 5, 6, 7}));
    EXPECT_EQ(mesh.GetPointsInRect(41, -1, 19, 21), std::vector<int>{});   // reversed: nothing
    EXPECT_EQ(mesh.GetItemsInRect(19, -1, 41, 21).size(), 5u);
    // Kind 1 stands for points in the item calls; with kind 2 they return nothing, even where
    // points lie.
    view.m_nSelectionKind = 2;
    EXPECT_TRUE(mesh.GetItemsInRect(19, -1, 41, 21).empty());
    EXPECT_TRUE(mesh.GetItemsAt(20, 0).empty());
    view.m_nSelectionKind = 1;
    EXPECT_EQ(mesh.GetItemsAt(20, 0), std::vector<int>{2});

    mesh.m_points.at(2).selected = true;
    // Point 2 was selected by hand, so the toggle switches it off. The 99 put in the list
    // beforehand shows that GetSelectedPoints replaces the contents and does not append.
    mesh.TogglePointsInRect(19, -1, 21, 1);   // image (9, 0)..(10, 0): point 2 only
    std::vector<int> selected{99};
    mesh.GetSelectedPoints(selected);
    EXPECT_TRUE(selected.empty());
    // Image (0, 0)..(10, 0) has no height but still takes points 1 and 2, because the borders
    // belong to the rectangle.
    mesh.TogglePointsInRect(0, 0, 20, 0);
    mesh.GetSelectedPoints(selected);
    EXPECT_EQ(selected, (std::vector<int>{1, 2}));
    std::vector<int> all;
    mesh.GetAllPoints(all);
    EXPECT_EQ(all.size(), 7u);
}

TEST(Selection, ByValueAndByMiscValue) {
    objectdata mesh;
    const double values[] = {0.5, 0.8, 0.9};
    for (int i = 0; i < 3; ++i) {
        ZPoint& p = PutPoint(mesh, i + 1, 0, 0);
        p.value = values[i];
        // All points start selected, so the calls below have to clear the flag on those that fail
        // the test as well as set it on the others.
        p.selected = true;
    }
    mesh.m_points.at(1).misc = {1.0, 5.0};
    mesh.m_points.at(2).misc = {2.0};
    mesh.m_points.at(3).misc = {3.0, 2.0, 7.0};
    // The count is that of the longest list: the points hold 2, 1 and 3 values.
    EXPECT_EQ(mesh.GetMiscValueCount(), 3);

    std::vector<int> ids;
    mesh.SelectPointsBelowValue(0.8);   // 0.8 itself is not below
    mesh.GetSelectedPoints(ids);
    EXPECT_EQ(ids, std::vector<int>{1});

    struct Case {
        double threshold;
        bool below;
        int index;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {2.0, true, 0, {1}},
        {2.0, false, 0, {3}},      // strictly above
        {3.0, false, 1, {1}},      // point 2 has no value at index 1: not selected
        {3.0, true, 1, {3}},
        {0.0, false, 2, {3}},
    };
    for (const Case& c : cases) {
        mesh.SelectPointsByMiscValue(c.threshold, c.below, c.index);
        mesh.GetSelectedPoints(ids);
        EXPECT_EQ(ids, c.selected) << c.threshold << " " << c.below << " " << c.index;
    }
}

TEST(Selection, HomeMarksAndSelectedEdges) {
    objectdata mesh = TwoSquares();
    mesh.SetPointsHome({2, 5, 42}, false);   // 42 is not a point: passed over
    EXPECT_EQ(mesh.m_points.at(2).home, 0);
    EXPECT_EQ(mesh.m_points.at(1).home, 1);
    EXPECT_EQ(mesh.m_points.count(42), 0u);
    mesh.SetPointsHome({2}, true);
    EXPECT_EQ(mesh.m_points.at(2).home, 1);

    mesh.AddAllPolygonEdges();
    // Edge ids start at 1 here, so 2 is the side 2-5 and 6 is the side 3-6. The results come in id
    // order, not in the order of marking, and pair up by position across the two lists.
    mesh.m_edges.at(6).selected = true;
    mesh.m_edges.at(2).selected = true;
    std::vector<int> first{9}, second;
    mesh.GetSelectedEdges(first, second);
    EXPECT_EQ(first, (std::vector<int>{2, 3}));
    EXPECT_EQ(second, (std::vector<int>{5, 6}));
}

TEST(Deletion, PointsTakeTheirPolygonsAndEdgesAlong) {
    MeshViewSettings view;
    objectdata mesh = TwoSquares();
    mesh.m_displaySettings = &view;
    mesh.AddAllPolygonEdges();
    // The click is sqrt(2) from point 3 at (20, 0). Polygon 2 names that point and goes too, but
    // its sides 2-5 and 6-5 stay, because both of their ends still exist.
    mesh.DeleteNearestPoint(21, 1);   // point 3
    EXPECT_EQ(mesh.m_points.count(3), 0u);
    ASSERT_EQ(mesh.m_polygons.size(), 1u);
    EXPECT_EQ(mesh.m_edges.size(), 5u);   // 2-3 and 3-6 went with the point

    mesh.DeleteNearestPoint(100, 100);    // nothing near: only the clean-up
    EXPECT_EQ(mesh.m_points.size(), 5u);

    mesh.DeletePointsInRect(-1, -1, 1, 11);   // points 1 and 4
    EXPECT_TRUE(mesh.m_polygons.empty());
    EXPECT_EQ(mesh.m_points.size(), 3u);
    EXPECT_EQ(mesh.m_edges.size(), 2u);       // 2-5 and 6-5 remain

    mesh.m_points.at(6).selected = true;
    view.m_nSelectionKind = 2;
    mesh.DeleteSelected();                    // polygons: nothing to delete here
    EXPECT_EQ(mesh.m_points.size(), 3u);
    // Neither kind 2 nor kind 7 removes the selected point 6; it goes only once the kind is 1, and
    // takes edge 6-5 along.
    view.m_nSelectionKind = 7;
    mesh.DeleteSelected();
    EXPECT_EQ(mesh.m_points.size(), 3u);
    view.m_nSelectionKind = 1;
    mesh.DeleteSelected();
    EXPECT_EQ(mesh.m_points.count(6), 0u);
    EXPECT_EQ(mesh.m_edges.size(), 1u);
}

TEST(Deletion, SelectedEdges) {
    MeshViewSettings view;
    view.m_nSelectionKind = 5;
    objectdata mesh = TwoSquares();
    mesh.m_displaySettings = &view;
    mesh.AddAllPolygonEdges();
    mesh.m_edges.at(2).selected = true;
    mesh.DeleteSelected();
    EXPECT_EQ(mesh.m_edges.count(2), 0u);
    EXPECT_EQ(mesh.m_edges.size(), 6u);
    EXPECT_EQ(mesh.m_polygons.size(), 2u);   // no point went, so every polygon stays
}

TEST(Deletion, PolygonRebuildsEdgesFromTheRemainingPolygons) {
    objectdata mesh = TwoSquares();
    mesh.CalculatePolyCenters();
    mesh.AddAllPolygonEdges();
    mesh.AddEdge(1, 6);                       // drawn by hand
    // A miss must leave the edges alone: the seven sides and the drawn edge 1-6 make 8. Only an
    // actual deletion rebuilds the list, from the four sides of polygon 1.
    mesh.DeleteNearestPolygon(100, 100);      // nothing within 10
    EXPECT_EQ(mesh.m_edges.size(), 8u);
    mesh.DeleteNearestPolygon(16, 6);
    ASSERT_EQ(mesh.m_polygons.size(), 1u);
    EXPECT_EQ(mesh.m_polygons[0].id, 1);
    EXPECT_EQ(mesh.m_edges.size(), 4u);       // the hand-drawn edge is gone too
    EXPECT_EQ(mesh.m_points.size(), 6u);
}

TEST(Deletion, TripletTakesItsFourPointsOnly) {
    objectdata mesh;
    for (int id : {10, 11, 12, 13, 20}) PutPoint(mesh, id, 0, 0);
    mesh.m_triplets.emplace_back(10, 11, 12, 13);
    mesh.m_triplets.emplace_back(30, 31, 32, 33);
    mesh.m_currentTriplet = 1;
    mesh.AddEdge(11, 20);
    mesh.DeleteTriplet(2);   // beyond the list: nothing
    EXPECT_EQ(mesh.m_triplets.size(), 2u);
    mesh.DeleteTriplet(0);
    ASSERT_EQ(mesh.m_triplets.size(), 1u);
    EXPECT_EQ(mesh.m_triplets[0].centre, 30);
    // The current triplet is kept as a position, so removing an entry before it lowers it from 1
    // to 0. Otherwise it would point past the end of the shortened list.
    EXPECT_EQ(mesh.m_currentTriplet, 0);   // still the triplet 30
    EXPECT_EQ(mesh.m_points.size(), 1u);
    EXPECT_EQ(mesh.m_edges.size(), 1u);      // left dangling, as drawn later
}
