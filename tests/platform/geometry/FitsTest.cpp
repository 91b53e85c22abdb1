/*
 * Builds point sets from shapes whose parameters are known and asserts that the line, box and
 * sphere fits give those parameters back. SpherePoints feeds the sphere fits and one Gaussian box
 * test, while the line and block tests place their points so that the expected answer is exact.
 * Separate tests pass empty, coincident or coplanar points and pin down what comes back: zero
 * directions and extents, or a false return. The tests share no mutable state, so their order does
 * not matter.
 */
#include "platform/geometry/BoxFit.h"
#include "platform/geometry/LineFit2.h"
#include "platform/geometry/SphereFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Points spread evenly over a sphere (a Fibonacci lattice), optionally only the cap
// with z above zMin.
std::vector<Vector3> SpherePoints(const Vector3& c, double r, int n, double zMin = -1.0) {
    std::vector<Vector3> pts;
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        // The half-step offset keeps z within ±(1 - 1/n), so the poles are never hit and the
        // square root below has a positive argument. With n = 400 and zMin = 0.3, i runs from 0 to
        // 139 before points are skipped, which leaves a cap of 140 points.
        const double z = 1.0 - 2.0 * (i + 0.5) / n;
        if (z < zMin) continue;
        const double rho = std::sqrt(1.0 - z * z), a = golden * i;
        pts.push_back(c + Vector3(rho * std::cos(a), rho * std::sin(a), z) * r);
    }
    return pts;
}

// The tolerance applies to each component separately, not to the distance between the points.
void ExpectNear(const Vector3& a, const Vector3& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

}  // namespace

TEST(OrthogonalLineFit2, RecoversALineAndPointsFromFirstToLast) {
    // Pairs of points on either side of y = 2x + 1, listed right to left: the line
    // is the exact orthogonal fit.
    const Vector2 n = Vector2(-2.0, 1.0) / std::sqrt(5.0);
    std::vector<Vector2> pts;
    for (int i = 0; i < 8; ++i) {
        // Integer division gives both points of a pair the same x: 5, 5, 4, 4, down to 2, 2. The
        // offsets of ±0.1 along the unit normal then cancel within the pair and cannot tilt the
        // fit.
        const double x = 5.0 - i / 2;
        pts.push_back(Vector2(x, 2.0 * x + 1.0) + n * (i % 2 ? 0.1 : -0.1));
    }
    const Line2 line = OrthogonalLineFit2(int(pts.size()), pts.data());
    // Both components are negative because the list starts at x = 5 and ends at x = 2; a fit that
    // ignored the order of the points could return the opposite sign.
    EXPECT_NEAR(line.Direction.x, -1.0 / std::sqrt(5.0), 1e-12);
    EXPECT_NEAR(line.Direction.y, -2.0 / std::sqrt(5.0), 1e-12);
    // The origin lies on the line.
    EXPECT_NEAR(line.Origin.y - (2.0 * line.Origin.x + 1.0), 0.0, 1e-12);
}

TEST(OrthogonalLineFit2, DegenerateInputGivesZeroDirection) {
    const Vector2 same[] = {{1, 2}, {1, 2}, {1, 2}};
    struct Case { int count; const Vector2* pts; Vector2 origin; };
    // The count decides, not the pointer: with count 0 the array is still passed, yet the origin
    // must be zero rather than (1, 2).
    const Case cases[] = {{0, same, {0, 0}}, {1, same, {1, 2}}, {3, same, {1, 2}}};
    for (const auto& c : cases) {
        const Line2 line = OrthogonalLineFit2(c.count, c.pts);
        EXPECT_EQ(line.Direction, Vector2::ZERO) << c.count;
        EXPECT_EQ(line.Origin, c.origin) << c.count;
    }
}

TEST(BoxFit, AlignedOrientedAndGaussianBoxesOfAKnownBlock) {
    // The corners of a 4 x 2 x 1 block centred at (1, 2, 3), turned 30 degrees about z.
    const double c = std::cos(kPi / 6), s = std::sin(kPi / 6);
    const Vector3 u(c, s, 0), v(-s, c, 0), w(0, 0, 1), centre(1, 2, 3);
    std::vector<Vector3> pts;
    // The three low bits of i choose the signs along u, v and w. For example i = 5 (binary 101)
    // gives +2u - 1v + 0.5w.
    for (int i = 0; i < 8; ++i)
        pts.push_back(centre + u * (i & 1 ? 2.0 : -2.0) + v * (i & 2 ? 1.0 : -1.0) + w * (i & 4 ? 0.5 : -0.5));

    const Box3 oriented = ContOrientedBox(8, pts.data());
    ExpectNear(oriented.Center, centre, 1e-12);
    // Half-lengths of the block, longest first; the checks below also require the box axes to come
    // in this order.
    const double want[3] = {2.0, 1.0, 0.5};
    const Vector3 axes[3] = {u, v, w};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(oriented.Extent[k], want[k], 1e-12) << k;
        // An axis may point either way along its edge, so the absolute dot product is compared
        // with 1.
        EXPECT_NEAR(std::fabs(oriented.Axis[k].Dot(axes[k])), 1.0, 1e-12) << k;
    }
    // Right-handed frame.
    ExpectNear(oriented.Axis[0].Cross(oriented.Axis[1]), oriented.Axis[2], 1e-12);

    const Box3 aligned = ContAlignedBox(8, pts.data());
    ExpectNear(aligned.Center, centre, 1e-12);
    // The half-width along x is the sum of the projected half-edges, 2·cos 30° + 1·sin 30° ≈
    // 2.232; along y it is 2·sin 30° + cos 30° ≈ 1.866.
    EXPECT_NEAR(aligned.Extent[0], 2 * c + s, 1e-12);
    EXPECT_NEAR(aligned.Extent[1], 2 * s + c, 1e-12);
    EXPECT_NEAR(aligned.Extent[2], 0.5, 1e-12);

    // Corners at ±a along an axis have variance a², so the Gaussian extent is a·√3.
    const Box3 gauss = GaussPointsFit3(8, pts.data());
    ExpectNear(gauss.Center, centre, 1e-12);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(gauss.Extent[k], want[k] * std::sqrt(3.0), 1e-12) << k;
}

TEST(BoxFit, GaussianExtentsOfASphereAreItsRadius) {
    // Points spread over a sphere of radius r have variance r²/3 along an axis, so √3 standard
    // deviations give r, here 2. The lattice is finite, hence the loose tolerance of 0.01.
    const auto pts = SpherePoints({0, 0, 0}, 2.0, 2000);
    const Box3 gauss = GaussPointsFit3(int(pts.size()), pts.data());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(gauss.Extent[k], 2.0, 0.01) << k;
}

TEST(BoxFit, DegenerateSets) {
    const Vector3 p(1, 2, 3);
    const Vector3 same[] = {p, p, p};
    for (const Box3& b : {ContAlignedBox(3, same), ContOrientedBox(3, same), GaussPointsFit3(3, same)}) {
        EXPECT_EQ(b.Center, p);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(b.Extent[k], 0.0);
    }
    // An empty set may come with a null pointer and must still yield a usable box: zero centre and
    // extents, with the first axis along x.
    for (const Box3& b : {ContAlignedBox(0, nullptr), ContOrientedBox(0, nullptr), GaussPointsFit3(0, nullptr)}) {
        EXPECT_EQ(b.Center, Vector3::ZERO);
        EXPECT_EQ(b.Axis[0], Vector3::UNIT_X);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(b.Extent[k], 0.0);
    }
}

TEST(SphereFit, RecoversKnownSpheres) {
    struct Case { Vector3 centre; double radius; double zMin; };
    const Case cases[] = {
        {{0, 0, 0}, 1.0, -1.0},       // unit sphere
        {{100, -50, 7}, 3.0, -1.0},   // far from the origin
        {{1, 2, 3}, 2.0, 0.3},        // a cap only
    };
    for (const auto& c : cases) {
        const auto pts = SpherePoints(c.centre, c.radius, 400, c.zMin);
        Sphere3 quad;
        // ASSERT rather than EXPECT, because the iterative fit below starts from this result.
        ASSERT_TRUE(QuadraticSphereFit3(int(pts.size()), pts.data(), quad));
        ExpectNear(quad.Center, c.centre, 1e-9);
        EXPECT_NEAR(quad.Radius, c.radius, 1e-9);

        Sphere3 iter;
        // Moves the start 0.15 away from the quadratic answer, so the iteration has to find its
        // way back.
        iter.Center = quad.Center + Vector3(0.1, -0.1, 0.05);
        EXPECT_TRUE(SphereFit3(int(pts.size()), pts.data(), 100000, iter, false));
        ExpectNear(iter.Center, c.centre, 1e-6);
        EXPECT_NEAR(iter.Radius, c.radius, 1e-6);
    }
    const auto full = SpherePoints({0, 0, 0}, 1.0, 300);
    Sphere3 fromMean;
    EXPECT_TRUE(SphereFit3(int(full.size()), full.data(), 1000, fromMean, true));
    EXPECT_NEAR(fromMean.Radius, 1.0, 1e-9);
}

TEST(SphereFit, DegenerateInputIsReported) {
    // Sentinel values that none of the inputs below would produce, so a write to the output on
    // failure shows up.
    const Sphere3 untouched{{9, 9, 9}, 9.0};
    // Points on a circle lie in a plane: no unique sphere.
    std::vector<Vector3> circle;
    for (int i = 0; i < 12; ++i) circle.push_back({std::cos(i * kPi / 6), std::sin(i * kPi / 6), 0.0});
    const Vector3 same[] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    struct Case { int count; const Vector3* pts; };
    const Case cases[] = {{0, nullptr}, {3, circle.data()}, {12, circle.data()}, {4, same}};
    for (const auto& c : cases) {
        Sphere3 s = untouched;
        EXPECT_FALSE(QuadraticSphereFit3(c.count, c.pts, s)) << c.count;
        EXPECT_EQ(s.Center, untouched.Center);
    }
    Sphere3 s = untouched;
    EXPECT_FALSE(SphereFit3(0, nullptr, 100, s, true));
    EXPECT_EQ(s.Radius, 9.0);
    // Coincident points: a centre at the point and radius 0, without NaN.
    EXPECT_TRUE(SphereFit3(4, same, 100, s, true));
    // s came in with the sentinel centre (9, 9, 9), so this also shows that the incoming centre
    // does not survive into the result.
    EXPECT_EQ(s.Center, Vector3(1, 1, 1));
    EXPECT_EQ(s.Radius, 0.0);
}
