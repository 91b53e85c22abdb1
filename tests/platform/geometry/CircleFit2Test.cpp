/*
 * Checks the circle fits by feeding them points whose circle is known, noisy points, and points
 * that have no circle. Arc makes the samples, and GeometricCost measures independently how well a
 * circle matches them. The iterative fit takes a cap on its steps and a flag that says whether to
 * start from the mean of the points or from the centre passed in; the quadratic fit needs neither.
 * A false return does not always mean the output was left alone, so the tests check both.
 */
#include "platform/geometry/CircleFit2.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Both end angles are included, so n must be at least 2: the step divides by n - 1.
std::vector<Vector2> Arc(Vector2 c, double r, double from, double to, int n)
{
    std::vector<Vector2> pts;
    for (int i = 0; i < n; ++i) {
        const double a = from + (to - from) * i / (n - 1);
        pts.emplace_back(c.x + r * std::cos(a), c.y + r * std::sin(a));
    }
    return pts;
}

TEST(CircleFit2, PointsOnKnownCircles)
{
    struct Case { const char* what; Vector2 c; double r, from, to; int n; };
    // The full circle stops at 6 radians, short of a whole turn, so its first and last points do
    // not coincide.
    const Case cases[] = {
        {"full circle", {3, -2}, 5, 0, 6, 12},
        {"half circle", {100, 200}, 40, 0, 3.14159, 9},
        {"quarter arc", {-7, 1}, 2.5, 0.3, 1.87, 6},
        {"three points", {0, 0}, 1, 0, 2, 3},
        {"short arc", {20, 30}, 50, 1.0, 1.2, 15},
    };
    for (const auto& c : cases) {
        const auto pts = Arc(c.c, c.r, c.from, c.to, c.n);
        Circle2 iter;
        // Tolerances scale with the radius, so one factor serves circles of radius 1 and 50. The
        // iterative fit stops when it has converged closely enough and gets 1e-5; the direct
        // quadratic fit gets 1e-9.
        EXPECT_TRUE(CircleFit2(c.n, pts.data(), 10000, iter, true)) << c.what;
        EXPECT_NEAR(iter.Center.x, c.c.x, 1e-5 * c.r) << c.what;
        EXPECT_NEAR(iter.Center.y, c.c.y, 1e-5 * c.r) << c.what;
        EXPECT_NEAR(iter.Radius, c.r, 1e-5 * c.r) << c.what;
        Circle2 quad;
        EXPECT_TRUE(QuadraticCircleFit2(c.n, pts.data(), quad)) << c.what;
        EXPECT_NEAR(quad.Center.x, c.c.x, 1e-9 * c.r) << c.what;
        EXPECT_NEAR(quad.Center.y, c.c.y, 1e-9 * c.r) << c.what;
        EXPECT_NEAR(quad.Radius, c.r, 1e-9 * c.r) << c.what;
    }
}

// Sum of squared gaps between each point's distance to the centre and the radius.
double GeometricCost(const std::vector<Vector2>& pts, const Vector2& c, double r)
{
    double sum = 0;
    for (const auto& p : pts) sum += ((p - c).Length() - r) * ((p - c).Length() - r);
    return sum;
}

TEST(CircleFit2, NoisyArcReachesTheGeometricMinimum)
{
    // Points of a 40 degree arc pushed off the circle by +-0.3.
    std::vector<Vector2> pts = Arc({10, -5}, 30, 0.2, 0.9, 12);
    // The vector from the centre has length 30, so dividing by 30 turns the factor into a
    // distance: every third point moves out by 0.3, the others in by 0.15. Over 12 points the
    // shifts cancel, 4 * 0.3 = 8 * 0.15.
    for (size_t i = 0; i < pts.size(); ++i) pts[i] += (pts[i] - Vector2(10, -5)) * ((i % 3 == 0 ? 0.3 : -0.15) / 30);
    Circle2 c;
    ASSERT_TRUE(CircleFit2(12, pts.data(), 10000, c, true));
    const double best = GeometricCost(pts, c.Center, c.Radius);
    // At a minimum, a small step in any direction must cost more, so the centre is nudged both
    // ways along each axis and then the radius is enlarged.
    for (const Vector2 d : {Vector2(1e-3, 0), Vector2(-1e-3, 0), Vector2(0, 1e-3), Vector2(0, -1e-3)})
        EXPECT_LT(best, GeometricCost(pts, c.Center + d, c.Radius)) << d.x << "," << d.y;
    EXPECT_LT(best, GeometricCost(pts, c.Center, c.Radius * 1.0001));
    Circle2 q;
    ASSERT_TRUE(QuadraticCircleFit2(12, pts.data(), q));
    // The quadratic fit may settle on a different circle for noisy points, but it cannot have a
    // lower geometric cost than the minimum.
    EXPECT_LE(best, GeometricCost(pts, q.Center, q.Radius));
}

// A short, noisy arc of seven points: the fit from their mean runs off towards a line (a radius
// of 1e11 and more); the guarded fit keeps the arc's own circle, radius 673.630 and centre
// (583.119, 1427.405) by an independent least-squares fit. Degenerate input as the plain fit.
TEST(CircleFit2, GuardedFitKeepsAShortNoisyArcsOwnCircle)
{
    const std::vector<Vector2> arc = {{888.86075949367103, 827.72151898734205}, {1000, 898.62068965517199},
                                      {908.74040873789545, 837.59501525226028}, {927.41315991523982, 846.06178629907538},
                                      {944.65045580655442, 860.85836900389563}, {963.82759133162426, 872.95702694192528},
                                      {984.25321546361261, 884.63227897128547}};
    Circle2 plain, guarded;
    // The result is ignored here because only the runaway radius matters; it is the contrast that
    // gives the guarded check its meaning.
    CircleFit2(7, arc.data(), 10000, plain, true);
    RobustCircleFit2(7, arc.data(), 10000, guarded);
    EXPECT_GT(plain.Radius, 1e9) << "the plain fit no longer runs off: this test shows nothing";
    EXPECT_NEAR(guarded.Radius, 673.630, 0.01);
    EXPECT_NEAR(guarded.Center.x, 583.119, 0.01);
    EXPECT_NEAR(guarded.Center.y, 1427.405, 0.01);
    EXPECT_LT(CircleFitSquares(7, arc.data(), guarded.Center), CircleFitSquares(7, arc.data(), plain.Center));

    const std::vector<Vector2> line = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_FALSE(RobustCircleFit2(3, line.data(), 10000, guarded));
    EXPECT_TRUE(std::isinf(guarded.Radius));
    EXPECT_EQ(CircleFitSquares(0, arc.data(), Vector2(0, 0)), INFINITY);
}

TEST(CircleFit2, StartsFromGivenCentreAndStopsAtIterationCap)
{
    const auto pts = Arc({0, 0}, 10, 0, 1.2, 8);
    Circle2 c;
    c.Center = Vector2(0.5, -0.5);
    // With false, the centre set above is the starting point.
    EXPECT_TRUE(CircleFit2(8, pts.data(), 10000, c, false));
    EXPECT_NEAR(c.Radius, 10.0, 1e-5);
    Circle2 capped;
    EXPECT_FALSE(CircleFit2(8, pts.data(), 1, capped, true));   // one step is not enough
    EXPECT_TRUE(std::isfinite(capped.Radius));
}

TEST(CircleFit2, DegenerateInput)
{
    const std::vector<Vector2> line = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    const std::vector<Vector2> same = {{4, 5}, {4, 5}, {4, 5}};
    Circle2 c;
    EXPECT_FALSE(CircleFit2(4, line.data(), 10000, c, true));
    EXPECT_TRUE(std::isinf(c.Radius));
    // For collinear points the centre is their mean, (0 + 1 + 2 + 3) / 4 = 1.5 on each axis.
    EXPECT_EQ(c.Center, Vector2(1.5, 1.5));
    EXPECT_EQ(1.0 / c.Radius, 0.0);   // a straight edge has curvature 0
    // Collinear points whose coordinates carry rounding.
    const std::vector<Vector2> rounded = {{0.1, 0.3}, {0.7, 2.1}, {0.2, 0.6}, {1.3, 3.9}};
    EXPECT_FALSE(CircleFit2(4, rounded.data(), 10000, c, true));
    EXPECT_TRUE(std::isinf(c.Radius));
    EXPECT_FALSE(CircleFit2(2, line.data(), 10000, c, true));
    EXPECT_TRUE(std::isinf(c.Radius));
    EXPECT_FALSE(CircleFit2(3, same.data(), 10000, c, true));
    // Coincident points give a circle of radius 0 at that point, still with a false return.
    EXPECT_EQ(c.Radius, 0.0);
    EXPECT_EQ(c.Center, Vector2(4, 5));

    // These failures must leave the caller's circle as it was, unlike the iterative fit on a line,
    // which writes an infinite radius.
    Circle2 untouched{{7, 7}, 7};
    EXPECT_FALSE(CircleFit2(0, line.data(), 10000, untouched, true));
    EXPECT_FALSE(QuadraticCircleFit2(4, line.data(), untouched));
    EXPECT_FALSE(QuadraticCircleFit2(3, same.data(), untouched));
    EXPECT_FALSE(QuadraticCircleFit2(2, line.data(), untouched));
    EXPECT_EQ(untouched.Radius, 7.0);
    EXPECT_EQ(untouched.Center, Vector2(7, 7));
}

}  // namespace
