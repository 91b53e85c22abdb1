#include "digitizing/draw/MeshDrawing.h"

#include <gtest/gtest.h>

#include "app/Settings.h"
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

}  // namespace

TEST(MeshDrawing, PointAtZoomTwoIsACircleOnTruncatedPosition) {
    EnsureGuiApplication();
    objectdata mesh;
    mesh.m_points[1] = MeshPoint(1, 10.7f, 20.2f);
    Settings settings;
    settings.m_dZoomX = settings.m_dZoomY = 2;
    settings.m_bShowPointLabels = true;
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        MeshDrawing::DrawMesh({painter, mesh, settings});
    }
    const auto circles = device.Of("ellipse");
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].box.center(), QPointF(21, 40));
    EXPECT_EQ(circles[0].box.width(), 6);
    const auto texts = device.Of("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NEAR(texts[0].topLeft.x(), 21 + 3 + 2, 0.01);
    EXPECT_NEAR(texts[0].topLeft.y(), 40 - 6, 0.01);
}

TEST(MeshDrawing, EdgeWithMissingPointIsReportedNotDrawn) {
    EnsureGuiApplication();
    objectdata mesh;
    mesh.m_points[1] = MeshPoint(1, 0, 0);
    mesh.m_points[2] = MeshPoint(2, 100, 0);
    mesh.m_edges[1] = ZEdge{1, 1, 2};
    mesh.m_edges[2] = ZEdge{2, 1, 9};
    Settings settings;
    std::string fault;
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        MeshDrawing::DrawLines({painter, mesh, settings, 3, &fault});
    }
    const auto lines = device.Of("line");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].line, QLineF(3, 0, 97, 0));   // stopped 3 pixels short at each end
    EXPECT_EQ(lines[0].pen.color(), QColor(255, 255, 0));
    EXPECT_EQ(fault, "Inconsistant Mesh DrawLines\n");
    EXPECT_EQ(mesh.m_points.size(), 2u);
}

TEST(MeshDrawing, EmptyMeshDrawsNothing) {
    EnsureGuiApplication();
    objectdata mesh;
    Settings settings;
    std::string fault;
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        MeshDrawing::DrawMesh({painter, mesh, settings, 3, &fault});
    }
    EXPECT_TRUE(device.log.empty());
    EXPECT_TRUE(fault.empty());
}
