/*
 * Checks B-spline and natural spline curves through the interface they share: position,
 * derivatives, arc length and the time at a given length. Expected values come from independent
 * sources, such as the Bernstein form, a circle, a fine polyline or central differences. The
 * B-spline is built from a point count, points and a degree, and runs over times 0 to 1; the
 * natural spline takes a segment count and one more time and point than that.
 */
#include "platform/geometry/BSplineCurve3.h"
#include "platform/geometry/NaturalSpline3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

void ExpectNear(const Vector3& a, const Vector3& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Central differences of a curve's position and first derivative.
void ExpectDerivativesMatchDifferences(const Curve3& c, double t) {
    // The error of a central difference shrinks with h squared, while rounding grows as h gets
    // smaller; 1e-5 keeps both well below the tolerances. Callers pick times where t - h and t + h
    // stay inside the curve's range, since positions beyond it are clamped.
    const double h = 1e-5;
    ExpectNear(c.GetFirstDerivative(t), (c.GetPosition(t + h) - c.GetPosition(t - h)) / (2 * h), 1e-6);
    ExpectNear(c.GetSecondDerivative(t), (c.GetFirstDerivative(t + h) - c.GetFirstDerivative(t - h)) / (2 * h), 1e-5);
}

}  // namespace

TEST(BSplineCurve3, StraightSegmentOfDegreeOne) {
    const Vector3 p[] = {{0, 0, 0}, {1, 0, 0}};
    const BSplineCurve3 c(2, p, 1);
    EXPECT_EQ(c.GetMinTime(), 0.0);
    EXPECT_EQ(c.GetMaxTime(), 1.0);
    EXPECT_NEAR(c.GetTotalLength(), 1.0, 1e-14);
    ExpectNear(c.GetPosition(0.5), {0.5, 0, 0}, 1e-15);
    ExpectNear(c.GetTangent(0.5), {1, 0, 0}, 1e-15);
    ExpectNear(c.GetPosition(2.0), {1, 0, 0}, 0.0);   // clamped to the range
}

TEST(BSplineCurve3, FullDegreeIsTheBezierCurve) {
    const Vector3 p[] = {{0, 0, 0}, {1, 2, 0}, {3, 1, 1}, {4, 0, -1}};
    const BSplineCurve3 c(4, p, 3);
    for (double t : {0.0, 0.2, 0.5, 0.9, 1.0}) {
        const double s = 1 - t;
        // Four control points of degree 3 leave no interior knots, so the Bernstein weights must
        // give the same point. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
        const Vector3 bez = p[0] * (s * s * s) + p[1] * (3 * s * s * t) + p[2] * (3 * s * t * t) + p[3] * (t * t * t);
        ExpectNear(c.GetPosition(t), bez, 1e-14);
        const Vector3 d = (p[1] - p[0]) * (3 * s * s) + (p[2] - p[1]) * (6 * s * t) + (p[3] - p[2]) * (3 * t * t);
        ExpectNear(c.GetFirstDerivative(t), d, 1e-13);
    }
}

TEST(BSplineCurve3, CubicWithInteriorKnotsIsSmoothAndInterpolatesItsEnds) {
    std::vector<Vector3> p;
    for (int i = 0; i < 7; ++i) p.push_back({double(i), std::sin(double(i)), 0.1 * i * i});
    const BSplineCurve3 c(7, p.data(), 3);
    ExpectNear(c.GetPosition(0.0), p.front(), 1e-15);
    ExpectNear(c.GetPosition(1.0), p.back(), 1e-14);
    for (double t : {0.1, 0.3, 0.55, 0.6, 0.77}) ExpectDerivativesMatchDifferences(c, t);   // off the knots
    // Arc length against a fine polyline.
    double poly = 0.0;
    // Chords are never longer than the arc they span, so the sum approaches the length from below;
    // 100000 pieces bring it within the tolerance.
    for (int i = 0; i < 100000; ++i) poly += (c.GetPosition((i + 1) / 1e5) - c.GetPosition(i / 1e5)).Length();
    EXPECT_NEAR(c.GetTotalLength(), poly, 1e-7);
}

TEST(NaturalSpline3, ThroughPointsOfACircle) {
    // 65 points on a circle of radius 2, parameter = angle.
    const int n = 64;
    // The angle runs from 0 to pi, so the points cover half the circle and the expected length is
    // 2 * pi.
    std::vector<double> times;
    std::vector<Vector3> pts;
    for (int i = 0; i <= n; ++i) {
        const double a = kPi * i / n;
        times.push_back(a);
        pts.push_back({2 * std::cos(a), 2 * std::sin(a), 1.0});
    }
    const NaturalSpline3 s(n, times.data(), pts.data());
    for (int i = 0; i <= n; ++i) ExpectNear(s.GetPosition(times[i]), pts[i], 1e-13);
    // A natural spline has zero second derivative at its ends, where the circle's has length 2.
    // The misfit fades inwards, so the middle is held to 1e-6 but the total length only to 1e-4.
    for (double a : {0.7, 1.3, 2.0}) {   // away from the free ends
        ExpectNear(s.GetPosition(a), {2 * std::cos(a), 2 * std::sin(a), 1.0}, 1e-6);
        ExpectDerivativesMatchDifferences(s, a);
    }
    EXPECT_NEAR(s.GetTotalLength(), 2 * kPi, 1e-4);
    EXPECT_NEAR(s.GetLength(0.7, 2.0), 2 * 1.3, 1e-6);
    // Free ends.
    ExpectNear(s.GetSecondDerivative(0.0), Vector3::ZERO, 1e-12);
    ExpectNear(s.GetSecondDerivative(kPi), Vector3::ZERO, 1e-12);
}

TEST(NaturalSpline3, EvenlySpacedPointsOnALineGiveTheLine) {
    const double t[] = {0, 1, 2};
    const Vector3 p[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
    const NaturalSpline3 s(2, t, p);
    EXPECT_EQ(s.GetMaxTime(), 2.0);
    EXPECT_NEAR(s.GetLength(0, 1), std::sqrt(2.0), 1e-14);   // the first segment only
    ExpectNear(s.GetPosition(0.5), {0.5, 0.5, 0}, 1e-15);
}

TEST(Curve3, TimeAtArcLengthInvertsTheLength) {
    std::vector<Vector3> p;
    // The y values run 0, 1, 4, 4, 1, 0, so speed changes along the curve and time is not simply
    // proportional to length.
    for (int i = 0; i < 6; ++i) p.push_back({double(i), double(i * i % 5), 0.0});
    const BSplineCurve3 c(6, p.data(), 3);
    const double total = c.GetTotalLength();
    for (double f : {0.0, 0.1, 0.5, 0.93, 1.0}) {
        const double t = c.GetTime(f * total, 32, 1e-10);
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 1.0);
        // Feeding the time back into GetLength must return the requested length.
        EXPECT_NEAR(c.GetLength(0.0, t), f * total, 1e-9) << f;
    }
    // Lengths below zero or beyond the total are clamped to the ends of the time range.
    EXPECT_EQ(c.GetTime(-1.0), 0.0);
    EXPECT_EQ(c.GetTime(2 * total), 1.0);
}

TEST(Curve3, BadConstructionIsRefused) {
    const Vector3 p[] = {{0, 0, 0}, {1, 0, 0}};
    const double same[] = {0.0, 0.0};
    // The degree must be lower than the number of points: two points allow degree 1 at most.
    EXPECT_THROW(BSplineCurve3(2, p, 2), std::invalid_argument);
    EXPECT_THROW(BSplineCurve3(0, p, 0), std::invalid_argument);
    EXPECT_THROW(NaturalSpline3(0, same, p), std::invalid_argument);
    // Equal times would make a segment of zero duration.
    EXPECT_THROW(NaturalSpline3(1, same, p), std::invalid_argument);
    // A single point is a constant curve of degree 0 with length 0.
    const BSplineCurve3 dot(1, p, 0);
    EXPECT_EQ(dot.GetTotalLength(), 0.0);
    // The derivative is zero here, so there is no direction to normalise and the tangent is zero.
    EXPECT_EQ(dot.GetTangent(0.5), Vector3::ZERO);
    EXPECT_EQ(dot.GetTime(1.0), 1.0);
}
