/*
 * Exercises the curve layer: fitting a spline, sampling and dividing it, picking and editing
 * points, and turning the curve into short pieces and pixels. Points and ids are two parallel
 * lists that have to stay equal in length. Points are held in image coordinates, while clicks
 * arrive in zoomed ones and are divided by the two zoom factors. m_selected and m_previousSelected
 * are indices into the points, with -1 for none, so edits that shorten the list have to keep them
 * in range.
 */
#include "digitizing/CLayerData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

namespace {

// Ids are numbered from 1, so index and id differ by one and a mix-up shows; points the layer adds
// itself carry -1.
CLayerData Layer(std::vector<Vector2> points, bool closed = false) {
    CLayerData layer;
    layer.m_points = std::move(points);
    layer.m_pointIds.assign(layer.m_points.size(), 0);
    for (std::size_t i = 0; i < layer.m_pointIds.size(); ++i) layer.m_pointIds[i] = static_cast<int>(i) + 1;
    layer.m_closed = closed;
    return layer;
}

void ExpectNear(const Vector2& a, const Vector2& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.X(), b.X(), tolerance);
    EXPECT_NEAR(a.Y(), b.Y(), tolerance);
}

}  // namespace

TEST(CLayerData, StartsEmptyWithItsDefaults) {
    const CLayerData layer;
    EXPECT_EQ(layer.m_colour, 255u);
    EXPECT_EQ(layer.m_lineWidth, 2);
    EXPECT_EQ(layer.m_vertexSize, 6);
    EXPECT_FALSE(layer.m_active);
    EXPECT_FALSE(layer.m_closed);
    EXPECT_EQ(layer.m_selected, -1);
    EXPECT_EQ(layer.m_previousSelected, -1);
}

TEST(CLayerData, ClosedTwoPointLayerFitsAPeriodicCurveBackToItsStart) {
    const CLayerData layer = Layer({{0, 0}, {10, 0}}, true);
    const auto curve = layer.FitSpline();
    ASSERT_TRUE(curve);
    // The curve's parameter counts points: whole values hit the control points, and a closed layer
    // has one more segment that leads back to the start. Two points thus give segments 0 to 1 and
    // 1 to 2, with position 2 equal to position 0; left open, the same points give one straight
    // segment.
    EXPECT_EQ(curve->GetSegments(), 2);
    EXPECT_EQ(curve->GetEndType(), NaturalSpline2::EndType::Closed);
    ExpectNear(curve->GetPosition(0), {0, 0});
    ExpectNear(curve->GetPosition(1), {10, 0});
    ExpectNear(curve->GetPosition(2), {0, 0});

    const auto open = Layer({{0, 0}, {10, 0}}).FitSpline();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->GetSegments(), 1);
    ExpectNear(open->GetPosition(0.5), {5, 0});
    EXPECT_NEAR(open->GetTotalLength(), 10.0, 1e-9);
}

TEST(CLayerData, FewerThanTwoPointsFitAndChangeNothing) {
    CLayerData layer = Layer({{4, 4}});
    EXPECT_FALSE(layer.FitSpline());
    // An odd start value shows whether a refused call writes to its output: count has to come back
    // as -7, not as 0.
    int count = -7;
    std::vector<Vector2> samples;
    EXPECT_FALSE(layer.SampleCurve(count, samples));
    EXPECT_EQ(count, -7);
    EXPECT_FALSE(layer.DivideIntoSegments(3));
    EXPECT_FALSE(layer.AddPointsBetween(2));
    layer.InsertPoint(10, 10, 1, 1);
    EXPECT_EQ(layer.m_points.size(), 1u);
    std::vector<std::pair<int, int>> starts, ends;
    EXPECT_EQ(layer.BuildCurveSegments(starts, ends), 0);
}

TEST(CLayerData, DivideIntoSegmentsLeavesEvenlySpacedProgramPointsFromStartToEnd) {
    CLayerData layer = Layer({{0, 0}, {20, 15}, {40, 0}, {60, 30}});
    const auto curve = layer.FitSpline();
    const double total = curve->GetTotalLength();
    // Index 3 is the last of four points. Dividing into 3 pieces gives 3 + 1 = 4 points again, so
    // it stays valid; dividing into 1 leaves 2 points, so it has to go to -1 and a later move is
    // refused.
    layer.m_selected = 3;
    ASSERT_TRUE(layer.DivideIntoSegments(3));
    ASSERT_EQ(layer.m_points.size(), 4u);
    EXPECT_EQ(layer.m_pointIds, std::vector<int>(4, -1));
    ExpectNear(layer.m_points.front(), {0, 0}, 1e-6);
    ExpectNear(layer.m_points.back(), {60, 30}, 1e-4);
    // The pieces between the new points are equal in arc length along the old curve.
    const double third = total / 3;
    for (int i = 0; i < 4; ++i) ExpectNear(layer.m_points[static_cast<std::size_t>(i)], curve->GetPosition(curve->GetTime(i * third)), 1e-4);
    // The selection still names a point; one past the end is cleared.
    EXPECT_EQ(layer.m_selected, 3);
    ASSERT_TRUE(layer.DivideIntoSegments(1));
    EXPECT_EQ(layer.m_selected, -1);
    EXPECT_FALSE(layer.MoveSelectedPoint(1, 1, 1, 1));
}

TEST(CLayerData, SampleCurveTakesAPointAboutEveryTwoPixels) {
    const CLayerData line = Layer({{0, 0}, {9, 0}});
    int count = 0;
    std::vector<Vector2> samples;
    ASSERT_TRUE(line.SampleCurve(count, samples));
    EXPECT_EQ(count, 5);   // trunc(9 / 2 + 1)
    ASSERT_EQ(samples.size(), 5u);
    // Five samples leave four gaps, so the spacing is 9 / 4 = 2.25 and the last sample sits on the
    // curve's end.
    for (int i = 0; i < 5; ++i) ExpectNear(samples[static_cast<std::size_t>(i)], {i * 2.25, 0}, 1e-5);

    // Shorter than two pixels: one sample, the curve's first point.
    const CLayerData tiny = Layer({{3, 4}, {4, 4}});
    ASSERT_TRUE(tiny.SampleCurve(count, samples));
    EXPECT_EQ(count, 1);
    ASSERT_EQ(samples.size(), 1u);
    ExpectNear(samples[0], {3, 4});
}

TEST(CLayerData, NearestPointUsesWholeImagePixelsAndTheLowerIndexOnTies) {
    CLayerData layer = Layer({{0, 0}, {10, 0}, {4, 0}, {6, 0}});
    double distance = 0;
    // The click (10, 0) at zoom 2 is image pixel (5, 0): 4 and 6 tie, the lower index wins.
    EXPECT_EQ(layer.FindNearestPoint(10, 1, distance, 2.0, 2.0), 2);
    // The click's y of 1 at zoom 2 would be 0.5, but the fraction is dropped before measuring, so
    // the distance is exactly 1; with 0.5 kept it would be about 1.118.
    EXPECT_DOUBLE_EQ(distance, 1.0);

    CLayerData empty;
    EXPECT_EQ(empty.FindNearestPoint(1, 1, distance, 1, 1), -1);
    EXPECT_EQ(distance, 9999999999.0);
}

TEST(CLayerData, SelectionNeedsAPointCloserThanTenPixels) {
    struct Case {
        int x;
        int selected;
        bool changed;
    };
    // The limit is strict: 19 is 9 pixels from the first point and selects it, 20 is exactly 10
    // away and does not. The result reports a change of selection, so it is false when nothing was
    // selected before and nothing is now.
    for (const Case c : {Case{19, 0, true}, Case{20, -1, false}, Case{25, -1, false}}) {
        CLayerData layer = Layer({{10, 0}, {100, 0}});
        EXPECT_EQ(layer.SelectNearestPoint(c.x, 0, 1, 1), c.changed) << c.x;
        EXPECT_EQ(layer.m_selected, c.selected) << c.x;
    }
    // A selected point and a click exactly 10 pixels from every point: cleared, old one kept.
    CLayerData layer = Layer({{10, 0}, {100, 0}});
    layer.m_selected = 1;
    EXPECT_TRUE(layer.SelectNearestPoint(20, 0, 1, 1));
    EXPECT_EQ(layer.m_selected, -1);
    EXPECT_EQ(layer.m_previousSelected, 1);
}

TEST(CLayerData, EditingTheSelectedPoint) {
    CLayerData layer = Layer({{0, 0}, {10, 0}, {20, 0}});
    EXPECT_FALSE(layer.DeleteSelectedPoint());
    EXPECT_FALSE(layer.SetSelectedPointID(4));
    EXPECT_EQ(layer.GetSelectedPointText(), "");

    layer.m_selected = 1;
    ASSERT_TRUE(layer.MoveSelectedPoint(3, -4, 2.0, 2.0));
    // The arguments are a shift in zoomed pixels: 3 / 2 and -4 / 2 are added to (10, 0). The text
    // below shows 11.5 rounded to 12.
    ExpectNear(layer.m_points[1], {11.5, -2});
    ASSERT_TRUE(layer.SetSelectedPointID(42));
    EXPECT_EQ(layer.GetSelectedPointText(), "Point 42  (12,-2)");

    // The point that followed becomes the selected one.
    ASSERT_TRUE(layer.DeleteSelectedPoint());
    EXPECT_EQ(layer.m_points.size(), 2u);
    EXPECT_EQ(layer.m_pointIds, (std::vector<int>{1, 3}));
    // Index 1 stays put while the list closes up, so it now names the former third point. The next
    // delete leaves one point, index 1 is past the end, and both indices are cleared.
    EXPECT_EQ(layer.m_selected, 1);
    // Deleting the last point leaves no selection that names nothing.
    layer.m_previousSelected = 1;
    ASSERT_TRUE(layer.DeleteSelectedPoint());
    EXPECT_EQ(layer.m_selected, -1);
    EXPECT_EQ(layer.m_previousSelected, -1);
    EXPECT_EQ(layer.GetSelectedPointText(), "");
}

TEST(CLayerData, AddAndInsertPointsInImageCoordinates) {
    CLayerData layer;
    layer.AddPoint(20, 30, 2.0, 2.0);
    layer.AddPoint(41, 30, 2.0, 2.0);
    ASSERT_EQ(layer.m_points.size(), 2u);
    // Added points keep the half pixel, 41 / 2 = 20.5, unlike the nearest-point search, which
    // works on whole pixels.
    ExpectNear(layer.m_points[1], {20.5, 15});
    EXPECT_EQ(layer.m_pointIds, (std::vector<int>{-1, -1}));

    struct Case {
        int x;
        std::size_t index;
    };
    // Beyond either end the new point goes outside its nearest end; between them, between.
    for (const Case c : {Case{60, 2}, Case{0, 0}, Case{36, 1}}) {
        CLayerData two = layer;
        two.InsertPoint(c.x, 30, 2.0, 2.0);
        ASSERT_EQ(two.m_points.size(), 3u);
        ExpectNear(two.m_points[c.index], {c.x / 2.0, 15});
        EXPECT_EQ(two.m_pointIds[c.index], -1);
    }
}

TEST(CLayerData, CurvePiecesAreAboutThreePixelsLong) {
    const CLayerData line = Layer({{0, 5}, {30, 5}});
    std::vector<std::pair<int, int>> starts, ends;
    ASSERT_EQ(line.BuildCurveSegments(starts, ends), 1);
    ASSERT_EQ(starts.size(), 10u);
    EXPECT_EQ(starts[0], std::make_pair(0, 5));
    EXPECT_EQ(ends[9], std::make_pair(30, 5));
    EXPECT_EQ(starts[4], std::make_pair(12, 5));

    // Every segment shorter than three pixels: fitted, yet no piece and no pixel.
    const CLayerData tiny = Layer({{0, 0}, {2, 0}, {4, 0}});
    ASSERT_EQ(tiny.BuildCurveSegments(starts, ends), 1);
    EXPECT_TRUE(starts.empty());
    std::vector<std::pair<int, int>> pixels;
    tiny.RasterizeCurve(pixels, 1);
    EXPECT_TRUE(pixels.empty());
}

TEST(CLayerData, RasterizingCoversTheCurveWithItsThickness) {
    const CLayerData line = Layer({{0, 5}, {6, 5}});
    std::vector<std::pair<int, int>> pixels = {{-1, -1}};   // kept: the list is appended to
    line.RasterizeCurve(pixels, 1);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels.front(), std::make_pair(-1, -1));
    std::set<std::pair<int, int>> covered(pixels.begin() + 1, pixels.end());
    for (int x = 0; x <= 6; ++x)
        for (int y = 4; y <= 6; ++y) EXPECT_TRUE(covered.count({x, y})) << x << "," << y;
    for (const auto& [x, y] : covered) {
        EXPECT_GE(y, 4);
        EXPECT_LE(y, 6);
    }
    // Two pieces share their joint column: it appears twice.
    EXPECT_GT(pixels.size() - 1, covered.size());
}

TEST(CLayerData, InvalidatesTheMarkersOfTheOldAndNewSelectionWhileActive) {
    CLayerData layer = Layer({{10.7, 20.2}, {30, 40}});
    layer.m_selected = 0;
    layer.m_previousSelected = 1;
    std::vector<std::array<int, 4>> squares;
    const auto collect = [&](int l, int t, int r, int b) { squares.push_back({l, t, r, b}); };
    layer.InvalidateSelection(collect, 2.0, 2.0);
    EXPECT_TRUE(squares.empty());
    layer.m_active = true;
    layer.InvalidateSelection(collect, 2.0, 2.0);
    ASSERT_EQ(squares.size(), 2u);
    // The coordinate is cut to a whole pixel before the zoom: 10.7 becomes 10, then 20, where
    // scaling first would give 21. The square then reaches 7 to the left and top and 6 to the
    // right and bottom.
    EXPECT_EQ(squares[0], (std::array<int, 4>{20 - 7, 40 - 7, 26, 46}));
    EXPECT_EQ(squares[1], (std::array<int, 4>{60 - 7, 80 - 7, 66, 86}));
}
