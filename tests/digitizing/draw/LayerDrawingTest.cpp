/*
 * Runs the layer drawing code on a recording device and checks the primitives it leaves behind.
 * Record hands a painter to the caller's lambda and returns the log once that painter has ended.
 * The first three tests take curves, point markers and auxiliary shapes one at a time; the last
 * draws a whole layer map and checks the order of these parts.
 */
#include "digitizing/draw/LayerDrawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "tests/app/draw/RecordingPaintDevice.h"
#include "tests/images/draw/GuiApplication.h"

namespace {

CLayerData Line(Vector2 a, Vector2 b) {
    CLayerData layer;
    layer.m_points = {a, b};
    layer.m_pointIds = {1, 2};
    return layer;
}

template <class Draw>
std::vector<Primitive> Record(Draw draw) {
    EnsureGuiApplication();
    RecordingPaintDevice device;
    {
        QPainter painter(&device);
        draw(painter);
    }
    return device.log;
}

}  // namespace

TEST(LayerDrawing, CurveIsShortPiecesInTheLayersPenAtTheZoom) {
    CLayerData layer = Line({0, 5}, {30, 5});
    layer.m_colour = 0xFF8000;   // blue 255, green 128
    layer.m_lineWidth = 3;
    int result = 0;
    const auto log = Record([&](QPainter& p) { result = LayerDrawing::DrawCurve(p, layer, 2.0, 1.5); });
    EXPECT_EQ(result, 1);
    // The curve spans 30 units in ten pieces of 3, which zoom 2 makes 6 pixels each.
    ASSERT_EQ(log.size(), 10u);
    for (const Primitive& p : log) {
        EXPECT_EQ(p.kind, "line");
        EXPECT_EQ(p.pen.color(), QColor(0, 128, 255));
        EXPECT_EQ(p.pen.width(), 3);
        EXPECT_EQ(p.pen.style(), Qt::SolidLine);
    }
    EXPECT_EQ(log[0].line, QLineF(0, 7, 6, 7));   // 5 × 1.5 truncated
    EXPECT_EQ(log[9].line.p2(), QPointF(60, 7));

    const CLayerData single = [] {
        CLayerData l;
        l.m_points = {{1, 1}};
        l.m_pointIds = {1};
        return l;
    }();
    // result still holds 1 from the first draw, so the 0 checked next must come from this call.
    EXPECT_TRUE(Record([&](QPainter& p) { result = LayerDrawing::DrawCurve(p, single, 1, 1); }).empty());
    EXPECT_EQ(result, 0);
}

TEST(LayerDrawing, PointMarkersOnlyForTheActiveLayerWithTheSelectedOneInverted) {
    CLayerData layer = Line({10.7, 20.2}, {30, 40});
    EXPECT_TRUE(Record([&](QPainter& p) { LayerDrawing::DrawPoints(p, layer, 2, 2); }).empty());
    layer.m_active = true;
    // This is a position in m_points, not an id: 1 picks the second point, whose id is 2.
    layer.m_selected = 1;
    const auto log = Record([&](QPainter& p) { LayerDrawing::DrawPoints(p, layer, 2, 2); });
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, "rect");
    // The fraction is cut before the zoom: 10.7 becomes 10 and then 20, whereas 10.7 × 2 would
    // give 21.
    EXPECT_EQ(log[0].box, QRectF(20 - 6, 40 - 6, 12, 12));
    EXPECT_EQ(log[0].brush.color(), QColor(255, 0, 0));
    EXPECT_EQ(log[0].pen.width(), 1);
    EXPECT_EQ(log[1].brush.color(), QColor(0, 255, 255));   // 0xFFFFFF - red
    EXPECT_EQ(log[1].pen.color(), QColor(0, 255, 255));
}

TEST(LayerDrawing, AuxiliaryLinesAndCircles) {
    CLayerData layer;
    // Each line is a start and an offset: {5, 5, 5, 5} ends at (10, 10), drawn at (20, 30). The
    // horizontal and vertical ones come out yellow, the oblique one green.
    layer.m_lines = {{1.9, 2.9, 10, 0}, {0, 0, 0, 5}, {5, 5, 5, 5}};
    layer.m_circles = {{10.9, 20.5, 4.8}};
    const auto log = Record([&](QPainter& p) { LayerDrawing::DrawLinesAndCircles(p, layer, 2, 3); });
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].line, QLineF(2, 6, 22, 6));
    EXPECT_EQ(log[0].pen.color(), QColor(255, 255, 0));
    EXPECT_EQ(log[0].pen.width(), 1);
    EXPECT_EQ(log[1].pen.color(), QColor(255, 255, 0));
    EXPECT_EQ(log[2].pen.color(), QColor(0, 255, 0));
    EXPECT_EQ(log[2].pen.width(), 2);
    EXPECT_EQ(log[2].line, QLineF(10, 15, 20, 30));
    // The radius follows the horizontal zoom only.
    EXPECT_EQ(log[3].kind, "ellipse");
    EXPECT_EQ(log[3].box, QRectF(20 - 8, 60 - 8, 16, 16));
    EXPECT_EQ(log[3].pen.color(), QColor(0, 255, 0));
    EXPECT_EQ(log[3].brush.style(), Qt::NoBrush);
}

TEST(LayerDrawing, EveryLayerInIdOrderCurveThenPointsThenExtras) {
    LayerMap layers;
    auto second = std::make_unique<CLayerData>(Line({0, 0}, {6, 0}));
    second->m_colour = 0x00FF00;
    second->m_active = true;
    second->m_circles = {{1, 1, 1}};
    auto first = std::make_unique<CLayerData>(Line({0, 9}, {3, 9}));
    // Layer 7 goes in before layer 2, so drawing in order of insertion would fail the checks
    // below.
    layers[7] = std::move(second);
    layers[2] = std::move(first);
    const auto log = Record([&](QPainter& p) { LayerDrawing::DrawLayers(p, layers, 1, 1); });
    std::vector<std::string> kinds;
    for (const Primitive& p : log) kinds.push_back(p.kind);
    // Layer 2 is 3 units long and inactive, giving one line; layer 7 gives two lines over 6 units,
    // then two markers and its circle.
    EXPECT_EQ(kinds, (std::vector<std::string>{"line", "line", "line", "rect", "rect", "ellipse"}));
    EXPECT_EQ(log[0].pen.color(), QColor(255, 0, 0));
    EXPECT_EQ(log[1].pen.color(), QColor(0, 255, 0));
}
