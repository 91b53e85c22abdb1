/*
 * Checks what the mesh drawing code paints for points, edges and per-point values by reading back
 * the primitives logged by a recording device. Small meshes are built in memory, drawn inside an
 * inner block so that the painter ends first, and compared with positions worked out by hand. The
 * later tests go through DrawGlyphs, where m_nMiscType selects the glyph and the length of a
 * point's misc vector decides whether it gets one.
 */
#include "digitizing/draw/MeshDrawing.h"

#include <gtest/gtest.h>

#include "digitizing/Settings.h"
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
    // Here the fraction is cut after the zoom: 10.7 × 2 = 21.4 gives 21 and 20.2 × 2 = 40.4 gives
    // 40.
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
    // Point 9 does not exist, so this edge must produce the fault text while edge 1 is still
    // drawn.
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
    // Looking up the absent point 9 must not add an entry to the map, as indexing it would.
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
    // An empty mesh is not inconsistent, so the fault text stays empty although a place for it was
    // passed.
    EXPECT_TRUE(fault.empty());
}

namespace {

std::vector<Primitive> DrawGlyphs(const objectdata& mesh, const Settings& settings) {
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        MeshDrawing::DrawPointStrains({painter, mesh, settings});
    }
    return device.log;
}

ZPoint WithMisc(int id, float x, float y, std::vector<double> misc) {
    ZPoint p = MeshPoint(id, x, y);
    p.misc = std::move(misc);
    return p;
}

}  // namespace

TEST(MeshDrawing, TemplateGlyphNeedsFourValuesWithTheDefaultIndices) {
    EnsureGuiApplication();
    objectdata mesh;
    // Three values are one short of the two vectors u and v, which take values 0 and 1 and values
    // 2 and 3.
    mesh.m_points[1] = WithMisc(1, 50, 50, {3, 0, 0});
    Settings settings;
    settings.m_bShowPointValues = true;
    settings.m_nMiscType = 0;
    EXPECT_TRUE(DrawGlyphs(mesh, settings).empty());
    mesh.m_points[1].misc = {3, 0, 1, 2};
    const auto lines = DrawGlyphs(mesh, settings);
    ASSERT_EQ(lines.size(), 4u);
    // Corners P + u + v, P + u - v, P - u - v, P - u + v with u = (3, 0), v = (1, 2).
    EXPECT_EQ(lines[0].line, QLineF(54, 52, 52, 48));
    EXPECT_EQ(lines[1].line, QLineF(52, 48, 46, 48));
    EXPECT_EQ(lines[2].line, QLineF(46, 48, 48, 52));
    EXPECT_EQ(lines[3].line, QLineF(48, 52, 54, 52));
    // Off: nothing.
    settings.m_bShowPointValues = false;
    EXPECT_TRUE(DrawGlyphs(mesh, settings).empty());
}

TEST(MeshDrawing, StrainTensorWithZeroFirstValueDrawsABlueAxisOfNoLength) {
    EnsureGuiApplication();
    objectdata mesh;
    // The first two values are the rates along the two axes, the last two the direction of axis 1,
    // here (1, 0).
    mesh.m_points[5] = WithMisc(5, 100, 100, {0.0, 2.0, 1.0, 0.0});
    Settings settings;
    settings.m_bShowPointValues = true;
    settings.m_nMiscType = 2;
    const auto log = DrawGlyphs(mesh, settings);
    std::vector<Primitive> lines, texts;
    // Lines and texts are split by kind, so the checks do not depend on how they interleave.
    for (const Primitive& p : log) (p.kind == "line" ? lines : texts).push_back(p);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].line, QLineF(100, 100, 100, 100));
    // Zero does not count as a stretch, so the pen is blue rather than red.
    EXPECT_EQ(lines[0].pen.color(), QColor(0, 0, 255));
    EXPECT_EQ(lines[0].pen.width(), 5);
    // Axis 2 along e2 = (0, 1), 15 * 2 each way, red for a stretch.
    EXPECT_EQ(lines[1].line, QLineF(100, 130, 100, 70));
    EXPECT_EQ(lines[1].pen.color(), QColor(255, 0, 0));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, QString("0.0 %/hr"));
    EXPECT_EQ(texts[1].text, QString("2.0 %/hr"));
}

TEST(MeshDrawing, StrainRateGlyphIsACrossWithTwoRates) {
    EnsureGuiApplication();
    objectdata mesh;
    mesh.m_points[5] = WithMisc(5, 300, 300, {12.34, -5.0});
    mesh.m_points[6] = WithMisc(6, 10, 10, {1.0});   // one value: no glyph
    Settings settings;
    settings.m_bShowPointValues = true;
    settings.m_nMiscType = 1;
    const auto log = DrawGlyphs(mesh, settings);
    ASSERT_EQ(log.size(), 4u);
    // Both arms reach 200 pixels each way from (300, 300), though the rates are 12.34 and -5: the
    // size of the cross does not follow them, and the numbers stand in the labels.
    EXPECT_EQ(log[0].line, QLineF(100, 300, 500, 300));
    EXPECT_EQ(log[1].line, QLineF(300, 100, 300, 500));
    EXPECT_EQ(log[2].text, QString("12.3 %/hr"));
    EXPECT_EQ(log[3].text, QString("-5.0 %/hr"));
}
