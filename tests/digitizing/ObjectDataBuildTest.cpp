/*
 * Exercises the basic building steps of a mesh: handing out ids, adding points and edges, moving a
 * selection, and indexing polygons by point. Most tests fill the public containers directly and
 * then call one method, so the expected ids follow from what was put in. Positions given in view
 * units are divided by the zoom of the display settings the mesh points to. The last test works on
 * a profile file, since triplet numbers must go on from one program run to the next.
 */
#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "TempDir.h"
#include "digitizing/objectdata.h"
#include "platform/Profile.h"

// The next id is the largest one in use plus one, whatever the gaps: points 3 and 7 give 8.
// Polygons are stored unsorted, here 12, 4, 12, so the last entry alone would not tell the
// largest.
TEST(MeshBuilding, NextIds) {
    objectdata mesh;
    EXPECT_EQ(mesh.GetNextPointID(), 1);
    EXPECT_EQ(mesh.GetNextPolygonID(), 1);
    EXPECT_EQ(mesh.GetNextMultiEdgeID(), 1);
    PutPoint(mesh, 7, 0, 0);
    PutPoint(mesh, 3, 0, 0);
    PutPolygon(mesh, 12, {3, 7});
    PutPolygon(mesh, 4, {3, 7});
    PutPolygon(mesh, 12, {7, 3});
    mesh.m_multiEdges[5] = MultiEdge{5, {3, 7}};
    EXPECT_EQ(mesh.GetNextPointID(), 8);
    EXPECT_EQ(mesh.GetNextPolygonID(), 13);
    EXPECT_EQ(mesh.GetNextMultiEdgeID(), 6);
    EXPECT_EQ(mesh.FindPolygonIndex(12), 0);   // the first of the two
    EXPECT_EQ(mesh.FindPolygonIndex(4), 1);
    // An id that is not there gives this large positive number, so a test for a negative index
    // would not catch it.
    EXPECT_EQ(mesh.FindPolygonIndex(5), 999888777);
}

TEST(MeshBuilding, AddingPointsByImageAndByViewPosition) {
    MeshViewSettings view;
    view.m_dZoomX = 2.0;
    view.m_dZoomY = 4.0;
    objectdata a, b;
    a.m_displaySettings = b.m_displaySettings = &view;
    a.m_highlightedPoint = 5;
    a.AddPoint(3, 4);
    EXPECT_EQ(a.m_points.begin()->first, 1);
    EXPECT_EQ(a.m_points.at(1).value, 3.0);
    EXPECT_EQ(a.m_points.at(1).home, 1);
    // Adding by image position clears the highlight, while adding by view position below leaves it
    // at 5.
    EXPECT_EQ(a.m_highlightedPoint, -1);

    b.m_highlightedPoint = 5;
    // The zoom differs by axis and the quotient is cut to a whole number: 7 / 2 = 3.5 gives 3, and
    // 9 / 4 = 2.25 gives 2.
    b.AddPointAtView(7, 9);   // image (3, 2); an empty mesh starts at id 2
    ASSERT_EQ(b.m_points.count(2), 1u);
    EXPECT_EQ(b.m_points.at(2).x, 3.0f);
    EXPECT_EQ(b.m_points.at(2).y, 2.0f);
    EXPECT_EQ(b.m_points.at(2).iden, 2);
    EXPECT_EQ(b.m_highlightedPoint, 5);
    b.AddPointAtView(0, 0);
    EXPECT_EQ(b.m_points.count(3), 1u);
}

TEST(MeshBuilding, EdgesAreUndirected) {
    objectdata mesh;
    EXPECT_EQ(mesh.AddEdge(7, 4), 1);
    EXPECT_EQ(mesh.AddEdge(4, 7), -1);
    EXPECT_EQ(mesh.AddEdge(7, 4), -1);
    EXPECT_EQ(mesh.AddEdge(4, 8), 2);   // the points need not exist
    mesh.DeleteEdge(1);
    // Edge 2 is still there, so the new edge gets 3 and the freed id 1 is not used again.
    EXPECT_EQ(mesh.AddEdge(4, 7), 3);

    PutPoint(mesh, 1, 0, 0);
    PutPoint(mesh, 2, 0, 0);
    PutPoint(mesh, 3, 0, 0);
    PutPolygon(mesh, 1, {1, 2, 3});
    // Emptying the edges restarts their ids at 1, so the closing side from 3 back to 1 is edge 3.
    mesh.m_edges.clear();
    mesh.AddPolygonEdges(0);
    ASSERT_EQ(mesh.m_edges.size(), 3u);
    EXPECT_EQ(std::make_pair(mesh.m_edges.at(3).first, mesh.m_edges.at(3).second), std::make_pair(3, 1));
    mesh.AddPolygonEdges(1);   // no such polygon
    EXPECT_EQ(mesh.m_edges.size(), 3u);

    mesh.AddEdge(3, 9);
    mesh.DeletePoint(2);
    // Edges 1-2 and 2-3 have lost point 2, and 3-9 names a point that never existed, so 3-1 alone
    // remains.
    mesh.RemoveDanglingEdges();
    std::vector<std::pair<int, int>> left;
    for (const auto& [id, e] : mesh.m_edges) left.emplace_back(e.first, e.second);
    EXPECT_EQ(left, (std::vector<std::pair<int, int>>{{3, 1}}));
}

TEST(MeshBuilding, EdgeByTwoClicks) {
    objectdata mesh;
    PutPoint(mesh, 3, 10, 10);
    PutPoint(mesh, 8, 50, 10);
    mesh.ClickEdgePoint(11, 10);
    EXPECT_EQ(mesh.m_pendingEdgePoint, 3);
    mesh.ClickEdgePoint(200, 200);   // empty space: the pending point stays
    EXPECT_EQ(mesh.m_pendingEdgePoint, 3);
    mesh.ClickEdgePoint(10, 10);     // the pending point again: cleared, no edge
    EXPECT_EQ(mesh.m_pendingEdgePoint, -1);
    EXPECT_TRUE(mesh.m_edges.empty());
    mesh.ClickEdgePoint(10, 12);
    mesh.ClickEdgePoint(49, 9);
    EXPECT_EQ(mesh.m_pendingEdgePoint, -1);
    ASSERT_EQ(mesh.m_edges.size(), 1u);
    EXPECT_EQ(mesh.m_edges.at(1).first, 3);
    EXPECT_EQ(mesh.m_edges.at(1).second, 8);
}

TEST(MeshBuilding, MoveSelectedPointsInWholeImageUnits) {
    MeshViewSettings view;
    view.m_dZoomX = view.m_dZoomY = 2.0;
    objectdata mesh;
    mesh.m_displaySettings = &view;
    PutPoint(mesh, 1, 1.5f, 1.5f).selected = true;
    PutPoint(mesh, 2, 0, 0);
    // Truncation goes towards zero: rounding down would turn -1.5 into -2 and leave y at -0.5. The
    // point's own fraction is kept.
    mesh.MoveSelectedPoints(5, -3);   // (2.5, -1.5) truncates to (2, -1)
    EXPECT_EQ(mesh.m_points.at(1).x, 3.5f);
    EXPECT_EQ(mesh.m_points.at(1).y, 0.5f);
    EXPECT_EQ(mesh.m_points.at(2).x, 0.0f);
}

TEST(MeshBuilding, PointPolygonIndex) {
    objectdata mesh = TwoSquares();
    PutPolygon(mesh, 3, {1, 4, 1});   // lists point 1 twice
    mesh.m_pointPolygons[99] = {5};
    mesh.RebuildPointPolygonIndex();
    // The entries are positions in m_polygons, not polygon ids: ids 1 and 3 appear as 0 and 2. A
    // polygon that lists the point twice is entered twice, and the stale entry for 99 is gone
    // after the rebuild.
    EXPECT_EQ(mesh.m_pointPolygons.at(1), (std::vector<int>{0, 2, 2}));
    EXPECT_EQ(mesh.m_pointPolygons.at(5), (std::vector<int>{0, 1}));
    EXPECT_EQ(mesh.m_pointPolygons.count(99), 0u);
}

TEST(MeshBuilding, TripletBasesPerImageStack) {
    TempDir dir;
    korvo::Profile profile(dir.Path() / "profile.ini");
    // Images of one stack share a counter, stored under the path up to "_Z". It holds the last
    // base handed out and grows by 10, so slices 3 and 4 get 10 and 20.
    EXPECT_EQ(objectdata::GetNextTripletBase("D:\\exp\\run_Z003.tif", profile), 10);
    EXPECT_EQ(objectdata::GetNextTripletBase("D:\\exp\\run_Z004.tif", profile), 20);
    EXPECT_EQ(profile.GetInt("Triplets", "D:\\exp\\run", 0), 20);
    EXPECT_EQ(objectdata::GetNextTripletBase("/data/other_Z001_T002.tif", profile), 10);
    objectdata::StoreTripletCounter("D:\\exp\\run_Z009.tif", profile, 470);
    EXPECT_EQ(objectdata::GetNextTripletBase("D:\\exp\\run_Z001.tif", profile), 480);
    // Stored across program runs.
    korvo::Profile reopened(dir.Path() / "profile.ini");
    // The first profile object is still open, so the counter must have reached the file by now for
    // this one to continue from 480.
    EXPECT_EQ(objectdata::GetNextTripletBase("D:\\exp\\run_Z001.tif", reopened), 490);
}
