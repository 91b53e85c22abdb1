#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "digitizing/FGrid.h"

namespace {

AreaCoord2D Feature(int id, double s, double t, unsigned a, unsigned b, unsigned c) {
    AreaCoord2D p;
    p.iden = id;
    p.s = s;
    p.t = t;
    p.m_vertex0 = a;
    p.m_vertex1 = b;
    p.m_vertex2 = c;
    return p;
}

// Feature points 1 at (5, 0) and 2 at (0, 5) in the triangle 1, 2, 4 of the two squares; 3 in a
// triangle with a point (99) the mesh lacks.
struct FeatureMesh : ::testing::Test {
    FeatureMesh() {
        mesh = TwoSquares();
        mesh.m_featureGrid = &grid;
        mesh.m_featureRadius = &radius;
        grid.m_points = {Feature(1, 0.5, 0, 1, 2, 4), Feature(2, 0, 0.5, 1, 2, 4), Feature(3, 0.2, 0.2, 1, 2, 99)};
    }
    FGrid grid;
    int radius = 3;
    objectdata mesh;
};

}  // namespace

TEST_F(FeatureMesh, OnlyFeaturePointsWhoseTriangleTheMeshHasArePlacedAndPicked) {
    const auto placed = mesh.PlacedFeaturePoints();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_FLOAT_EQ(placed[0].x, 5);
    EXPECT_FLOAT_EQ(placed[1].y, 5);

    double distance = 0;
    EXPECT_EQ(mesh.FindNearestFeaturePoint(5, 1, &distance), 0);
    EXPECT_DOUBLE_EQ(distance, 1.0);
    EXPECT_EQ(grid.m_points[2].x, -1.0f);   // absent here: stored at (-1, -1)

    // The pick distance is radius + 4, strictly.
    int id = 0;
    EXPECT_TRUE(mesh.GetNearestFeaturePointID(5, 2, &id));
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(mesh.GetNearestFeaturePointID(12, 0, &id));   // exactly 7 from (5, 0)
    EXPECT_EQ(mesh.FindNearestFeaturePointInfo(5, 2), "Feature ZPoint 1  s=0.500000, t=0.000000   (1,2,4)");
    EXPECT_EQ(mesh.FindNearestFeaturePointInfo(15, 9), "");

    objectdata empty = TwoSquares();
    EXPECT_EQ(empty.FindNearestFeaturePoint(5, 1, &distance), 999888777);
    EXPECT_FALSE(empty.GetNearestFeaturePointID(5, 1, &id));
    EXPECT_EQ(id, 99887766);
}

TEST_F(FeatureMesh, ToggleAndDeleteByPositionRectangleAndSelection) {
    mesh.ToggleNearestFeaturePoint(0, 4);
    EXPECT_TRUE(grid.m_points[1].selected);
    // Rectangles take the points where this mesh places them, whatever position a search on
    // another mesh stored: point 3, absent here, is never inside (nor deleted when selected).
    for (AreaCoord2D& p : grid.m_points) p.x = p.y = 50;
    grid.m_points[2].selected = true;
    EXPECT_EQ(mesh.ToggleFeaturePointsInRect(4, -1, 6, 1), 3);
    EXPECT_TRUE(grid.m_points[0].selected);
    EXPECT_EQ(mesh.ToggleFeaturePointsInRect(45, 45, 55, 55), 3);
    EXPECT_TRUE(grid.m_points[2].selected);

    // The mesh's delete of the selected objects, feature-point kind.
    MeshViewSettings view;
    view.m_nSelectionKind = 4;
    mesh.m_displaySettings = &view;
    mesh.DeleteSelected();
    ASSERT_EQ(grid.m_points.size(), 1u);
    EXPECT_EQ(grid.m_points[0].iden, 3);
    EXPECT_TRUE(grid.m_points[0].selected);

    grid.m_points = {Feature(1, 0.5, 0, 1, 2, 4), Feature(2, 0, 0.5, 1, 2, 4)};
    mesh.DeleteNearestFeaturePoint(1, 5);
    ASSERT_EQ(grid.m_points.size(), 1u);
    mesh.DeleteFeaturePointsInRect(0, 0, 4, 10);   // point 1 lies at (5, 0)
    ASSERT_EQ(grid.m_points.size(), 1u);
    mesh.DeleteFeaturePointsInRect(0, 0, 10, 10);
    EXPECT_TRUE(grid.m_points.empty());

    EXPECT_EQ(objectdata::GetFeaturePointByID({Feature(4, 0, 0, 1, 2, 3)}, 4).iden, 4);
    EXPECT_EQ(objectdata::GetFeaturePointByID({}, 4).s, -1.0);
}
