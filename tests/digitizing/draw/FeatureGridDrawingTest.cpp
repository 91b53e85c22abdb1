/*
 * Draws a small feature grid on a one-triangle mesh and checks the recorded primitives. Each
 * feature names three mesh points and two weights, s and t, from which its position follows. The
 * same three draws run first with the show flags at their defaults, where nothing may be recorded,
 * then with the flags on. One feature refers to a mesh point that does not exist, so it must drop
 * out of the points, the lines and the buttons alike.
 */
#include "digitizing/draw/FeatureGridDrawing.h"

#include <gtest/gtest.h>

#include "digitizing/Settings.h"
#include "digitizing/FGrid.h"
#include "digitizing/objectdata.h"
#include "tests/app/draw/RecordingPaintDevice.h"
#include "tests/images/draw/GuiApplication.h"

namespace {

ZPoint MeshPoint(int id, float x, float y) {
    ZPoint p;
    p.iden = id;
    p.x = x;
    p.y = y;
    return p;
}

AreaCoord2D Feature(int id, double s, double t) {
    AreaCoord2D p;
    p.iden = id;
    p.s = s;
    p.t = t;
    p.m_vertex0 = 1;
    p.m_vertex1 = 2;
    p.m_vertex2 = 3;
    return p;
}

}  // namespace

TEST(FeatureGridDrawing, PointsLinesAndButtonsPlacedOnTheMesh) {
    EnsureGuiApplication();
    objectdata mesh;
    mesh.m_points[1] = MeshPoint(1, 0, 0);
    mesh.m_points[2] = MeshPoint(2, 100, 0);
    mesh.m_points[3] = MeshPoint(3, 0, 100);
    FGrid grid;
    grid.m_points = {Feature(1, 0.1, 0), Feature(2, 0.5, 0), Feature(3, 0, 0.5)};
    grid.m_points[1].selected = true;
    AreaCoord2D absent = Feature(4, 0.2, 0.2);
    absent.m_vertex2 = 99;   // not on this mesh
    grid.m_points.push_back(absent);
    FGridLine line;
    line.ids = {1, 2, 4, 3};
    line.width = 2.7f;
    line.red = 0;
    line.blue = 200;
    grid.m_lines = {line};
    FGridButton dots;
    dots.ids = {3, 4};
    dots.size = 9;
    grid.m_buttons = {dots};
    // The mesh gets the address of the local grid, so grid has to stay alive through both rounds
    // of drawing.
    mesh.m_featureGrid = &grid;

    Settings settings;
    settings.m_dZoomX = settings.m_dZoomY = 2;
    const FeatureGridDrawing::Style style;
    RecordingPaintDevice device;
    {
        // The inner block ends this painter before the second one opens, since Qt lets only one
        // painter be active on a device at a time.
        QPainter painter(&device);
        FeatureGridDrawing::DrawFeaturePoints(painter, mesh, settings, style);   // flags off: nothing
        FeatureGridDrawing::DrawFeatureLines(painter, mesh, settings, style);
        FeatureGridDrawing::DrawFeatureButtons(painter, mesh, settings);
    }
    EXPECT_TRUE(device.log.empty());

    settings.m_bShowFeaturePoints = settings.m_bShowFeatureLines = settings.m_bShowFeatureButtons = true;
    {
        QPainter painter(&device);
        FeatureGridDrawing::DrawFeaturePoints(painter, mesh, settings, style);
        FeatureGridDrawing::DrawFeatureLines(painter, mesh, settings, style);
        FeatureGridDrawing::DrawFeatureButtons(painter, mesh, settings);
    }
    const auto& log = device.log;
    ASSERT_EQ(log.size(), 3u + 1u + 1u);
    // Weights (0.1, 0) on the triangle (0, 0), (100, 0), (0, 100) give (10, 0), which zoom 2 takes
    // to (20, 0).
    EXPECT_EQ(log[0].box.center(), QPointF(20, 0));
    EXPECT_EQ(log[0].box.width(), 6);
    EXPECT_EQ(log[0].pen.color(), QColor(255, 255, 0));
    EXPECT_EQ(log[1].pen.color(), QColor(0, 255, 0));   // selected
    // Only the piece 1-2 has both ends here, shortened by the radius at both ends.
    EXPECT_EQ(log[3].kind, "line");
    EXPECT_EQ(log[3].line, QLineF(23, 0, 97, 0));
    EXPECT_EQ(log[3].pen.width(), 2);
    EXPECT_EQ(log[3].pen.color(), QColor(0, 0, 200));
    // One dot of radius 4 with a pen as wide.
    EXPECT_EQ(log[4].kind, "ellipse");
    EXPECT_EQ(log[4].box.center(), QPointF(0, 100));
    // Size 9 halves to 4 in whole numbers, hence width 8.
    EXPECT_EQ(log[4].box.width(), 8);
    EXPECT_EQ(log[4].pen.width(), 4);
}
