/*
 * Builds parametric splines in the plane from knot times and points, then checks them against
 * curves whose shape is known in advance. A spline of n segments takes n + 1 times and n + 1
 * points, and with closed ends the last point repeats the first. Position, derivatives, arc length
 * and the time for a length are queried on the finished spline, while unusable knots have to fail
 * in the constructor.
 */
#include "platform/geometry/NaturalSpline2.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(NaturalSpline2, FreeEndsInterpolateAndKeepStraightLinesStraight)
{
    const double times[] = {0, 1, 2, 3};
    // Neighbouring points are 5 apart (3-4-5 triangles) at unit time steps, so the total is 15,
    // and length 7.5 = 5 + 2.5 leads back to time 1.5.
    const Vector2 line[] = {{0, 0}, {3, 4}, {6, 8}, {9, 12}};
    const NaturalSpline2 s(NaturalSpline2::EndType::Free, 3, times, line);
    EXPECT_EQ(s.GetSegments(), 3);
    EXPECT_EQ(s.GetMaxTime(), 3.0);
    EXPECT_NEAR(s.GetTotalLength(), 15.0, 1e-12);
    EXPECT_NEAR(s.GetLength(1, 2), 5.0, 1e-12);
    const Vector2 mid = s.GetPosition(1.5);
    EXPECT_NEAR(mid.x, 4.5, 1e-14);
    EXPECT_NEAR(mid.y, 6.0, 1e-14);
    EXPECT_NEAR(s.GetTime(7.5), 1.5, 1e-9);

    const Vector2 bent[] = {{0, 0}, {1, 2}, {3, 1}, {4, 4}};
    const NaturalSpline2 b(NaturalSpline2::EndType::Free, 3, times, bent);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((b.GetPosition(times[i]) - bent[i]).Length(), 0.0, 1e-14);
    EXPECT_NEAR(b.GetSecondDerivative(0).Length(), 0.0, 1e-13);   // free ends
    EXPECT_NEAR(b.GetSecondDerivative(3).Length(), 0.0, 1e-13);
    for (double knot : {1.0, 2.0}) {   // smooth across the knots
        // The two probes are 2e-9 apart in time, so a continuous derivative differs by far less
        // than 1e-7, while a jump at the knot would show.
        EXPECT_NEAR((b.GetFirstDerivative(knot - 1e-9) - b.GetFirstDerivative(knot + 1e-9)).Length(), 0.0, 1e-7);
        EXPECT_NEAR((b.GetSecondDerivative(knot - 1e-9) - b.GetSecondDerivative(knot + 1e-9)).Length(), 0.0, 1e-7);
    }
    // Arc length and its inverse agree along the curve.
    for (double t : {0.3, 1.0, 2.7}) EXPECT_NEAR(b.GetTime(b.GetLength(0, t), 32, 1e-10), t, 1e-8);
    // Lengths outside the curve are clamped to its end times, hence the exact comparison.
    EXPECT_EQ(b.GetTime(-1), 0.0);
    EXPECT_EQ(b.GetTime(1e9), 3.0);
}

TEST(NaturalSpline2, ClosedEndsArePeriodic)
{
    // Twelve points of a circle of radius 10, the first repeated at the end.
    const int n = 12;
    std::vector<double> times(n + 1);
    std::vector<Vector2> pts(n + 1);
    for (int i = 0; i <= n; ++i) {
        times[i] = i;
        // For i = n the sine is about -2.4e-16 instead of 0, so the last point matches the first
        // only up to rounding.
        pts[i] = Vector2(10 * std::cos(2 * kPi * i / n), 10 * std::sin(2 * kPi * i / n));
    }
    const NaturalSpline2 s(NaturalSpline2::EndType::Closed, n, times.data(), pts.data());
    EXPECT_NEAR((s.GetFirstDerivative(0) - s.GetFirstDerivative(n)).Length(), 0.0, 1e-12);
    EXPECT_NEAR((s.GetSecondDerivative(0) - s.GetSecondDerivative(n)).Length(), 0.0, 1e-12);
    // The circle measures 62.83, while twelve straight chords would give only 62.12, so the
    // tolerance accepts the spline but not a polygon.
    EXPECT_NEAR(s.GetTotalLength(), 2 * kPi * 10, 0.02);
    for (int i = 0; i <= n; ++i) EXPECT_NEAR((s.GetPosition(i) - pts[i]).Length(), 0.0, 1e-12);
    // By symmetry the tangent at the first point is vertical.
    EXPECT_NEAR(s.GetTangent(0).x, 0.0, 1e-12);

    // The smallest case of the cyclic solve: a triangle with uneven knot spacing.
    const double t3[] = {0, 1, 3, 4};
    const Vector2 p3[] = {{0, 0}, {5, 1}, {2, 6}, {0, 0}};
    const NaturalSpline2 tri(NaturalSpline2::EndType::Closed, 3, t3, p3);
    EXPECT_NEAR((tri.GetFirstDerivative(0) - tri.GetFirstDerivative(4)).Length(), 0.0, 1e-12);
    EXPECT_NEAR((tri.GetSecondDerivative(0) - tri.GetSecondDerivative(4)).Length(), 0.0, 1e-12);
    for (double knot : {1.0, 3.0})
        EXPECT_NEAR((tri.GetSecondDerivative(knot - 1e-9) - tri.GetSecondDerivative(knot + 1e-9)).Length(), 0.0, 1e-6);

    // A closed layer of two points runs through p0, p1, p0.
    const double t2[] = {0, 1, 2};
    const Vector2 p2[] = {{0, 0}, {4, 0}, {0, 0}};
    const NaturalSpline2 two(NaturalSpline2::EndType::Closed, 2, t2, p2);
    EXPECT_NEAR((two.GetPosition(1) - Vector2(4, 0)).Length(), 0.0, 1e-14);
    EXPECT_NEAR((two.GetPosition(2) - Vector2(0, 0)).Length(), 0.0, 1e-14);
    // Out and back in a straight line is 4 + 4 = 8, and no curve through these points can be
    // shorter.
    EXPECT_GT(two.GetTotalLength(), 8.0 - 1e-12);
}

TEST(NaturalSpline2, RejectsBadKnots)
{
    const double same[] = {0, 0};
    const Vector2 p[] = {{0, 0}, {1, 1}};
    // The two equal times leave a segment of zero duration; the next call asks for no segments at
    // all.
    EXPECT_THROW(NaturalSpline2(NaturalSpline2::EndType::Free, 1, same, p), std::invalid_argument);
    EXPECT_THROW(NaturalSpline2(NaturalSpline2::EndType::Free, 0, same, p), std::invalid_argument);
}

}  // namespace
