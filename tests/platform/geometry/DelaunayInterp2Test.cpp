/*
 * Checks linear interpolation over a Delaunay triangulation of scattered points. A Delaunay2 is
 * built first from the points and a tolerance; the interpolator then combines it with one value
 * per point, in the same order, and Evaluate reports whether the query lies in some triangle.
 * Values are sampled from a linear field, so the right answer is known at every query, whichever
 * triangles are chosen.
 */
#include "platform/geometry/DelaunayInterp2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Linear interpolation within a triangle reproduces this field exactly apart from rounding; a
// curved field would add an error that depends on the mesh.
double Linear(const Vector2& p) { return 2.5 * p.x - 1.25 * p.y + 7.0; }

// Deterministic scattered points in [0, 1]² (a small LCG), with the four corners.
std::vector<Vector2> Scattered(int n) {
    std::vector<Vector2> pts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::uint64_t s = 12345;
    auto next = [&] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The shift keeps the top 53 bits, as many as a double holds exactly, so the quotient lies
        // in [0, 1).
        return double(s >> 11) / double(1ull << 53);
    };
    while (int(pts.size()) < n) {
        const double x = next();
        pts.push_back({x, next()});
    }
    return pts;
}

}  // namespace

TEST(DelaunayInterp2, ExactOnALinearFieldOverScatteredPoints) {
    const auto pts = Scattered(500);
    std::vector<double> values;
    for (const auto& p : pts) values.push_back(Linear(p));
    const Delaunay2 dt(int(pts.size()), pts.data(), 0.0001);
    ASSERT_TRUE(dt.IsValid());
    // Euler: a triangulation of n points with h on the hull has 2n − 2 − h triangles.
    EXPECT_EQ(dt.GetSimplexCount(), 2 * 500 - 2 - 4);
    const IntpLinearNonuniform2 interp(dt, values.data());
    // A grid that includes the square's edges and corners (on the hull).
    for (int j = 0; j <= 40; ++j)
        for (int i = 0; i <= 40; ++i) {
            const Vector2 p(i / 40.0, j / 40.0);
            double f = -1.0;
            ASSERT_TRUE(interp.Evaluate(p, f)) << p.x << "," << p.y;
            EXPECT_NEAR(f, Linear(p), 1e-12);
        }
}

TEST(DelaunayInterp2, RegularGridWithCoCircularPoints) {
    std::vector<Vector2> pts;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) pts.push_back({10.0 + 2.0 * i, -5.0 + 2.0 * j});
    std::vector<double> values;
    for (const auto& p : pts) values.push_back(Linear(p));
    const Delaunay2 dt(int(pts.size()), pts.data(), 0.0001);
    ASSERT_TRUE(dt.IsValid());
    // The corners of each cell lie on one circle, so either diagonal is a valid choice. Each of
    // the 5 * 5 cells still gives two triangles.
    EXPECT_EQ(dt.GetSimplexCount(), 2 * 25);
    const IntpLinearNonuniform2 interp(dt, values.data());
    for (const Vector2 p : {Vector2(10, -5), Vector2(11, -4), Vector2(20, 5), Vector2(15.3, 0.7), Vector2(20, 0)}) {
        double f;
        ASSERT_TRUE(interp.Evaluate(p, f));
        EXPECT_NEAR(f, Linear(p), 1e-12);
    }
}

TEST(DelaunayInterp2, OutsideTheHullFindsNothing) {
    const Vector2 tri[] = {{0, 0}, {1, 0}, {0, 1}};
    const double values[] = {1, 2, 3};
    const Delaunay2 dt(3, tri, 0.0001);
    const IntpLinearNonuniform2 interp(dt, values);
    struct Case { Vector2 p; bool inside; };
    // The tolerance of 0.0001 widens the hull slightly: 0.00005 below the bottom edge is accepted,
    // 0.001 below it is not.
    const Case cases[] = {
        {{0.25, 0.25}, true}, {{0.5, 0.5}, true},             // inside, on the hypotenuse
        {{0.5, -0.00005}, true},                              // within the tolerance
        {{0.5, -0.001}, false}, {{0.6, 0.6}, false}, {{-3, 7}, false}, {{1e30, 0}, false},
    };
    for (const auto& c : cases) {
        // A marker value, to show that a miss leaves the output untouched.
        double f = -99.0;
        EXPECT_EQ(interp.Evaluate(c.p, f), c.inside) << c.p.x << "," << c.p.y;
        if (!c.inside) {
            EXPECT_EQ(f, -99.0);
        }
    }
}

TEST(DelaunayInterp2, DegenerateInputHasNoTriangles) {
    // The last point is off the line by only 1e-8, far below the tolerance, so the set counts as
    // collinear.
    const Vector2 line[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3.00000001}};
    const Vector2 same[] = {{1, 1}, {1, 1}, {1, 1}};
    const Vector2 two[] = {{0, 0}, {1, 0}};
    struct Case { int n; const Vector2* pts; };
    // A null array is accepted when the count is 0.
    const Case cases[] = {{4, line}, {3, same}, {2, two}, {0, nullptr}};
    const double values[] = {1, 2, 3, 4};
    for (const auto& c : cases) {
        const Delaunay2 dt(c.n, c.pts, 0.0001);
        EXPECT_FALSE(dt.IsValid()) << c.n;
        // Queries on an invalid triangulation must still be answered, with -1 or false.
        EXPECT_EQ(dt.GetContainingTriangle({1, 1}), -1);
        double f;
        EXPECT_FALSE(IntpLinearNonuniform2(dt, values).Evaluate({1, 1}, f));
    }
}

TEST(DelaunayInterp2, DuplicatePointsAreUsedOnce) {
    const Vector2 pts[] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {2, 2}, {1, 1.2}};
    double values[6];
    for (int i = 0; i < 6; ++i) values[i] = Linear(pts[i]);
    const Delaunay2 dt(6, pts, 0.0001);
    ASSERT_TRUE(dt.IsValid());
    // Five distinct points with four on the hull give 2 * 5 - 2 - 4 = 4; counting the duplicate
    // would give 6. Both copies of (2,2) carry the same value, so it does not matter which one is
    // kept.
    EXPECT_EQ(dt.GetSimplexCount(), 4);
    double f;
    ASSERT_TRUE(IntpLinearNonuniform2(dt, values).Evaluate({1.9, 1.5}, f));
    EXPECT_NEAR(f, Linear({1.9, 1.5}), 1e-12);
}
