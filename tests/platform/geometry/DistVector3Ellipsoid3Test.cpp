#include "platform/geometry/DistVector3Ellipsoid3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Brute force: the smallest distance to a fine (u, v) sampling of the surface,
// refined around the best sample.
double SampledDistance(const Vector3& y, const double e[3]) {
    const double pi = 3.14159265358979323846;
    double best = 1e300, bu = 0, bv = 0;
    auto at = [&](double u, double v) {
        return Vector3(e[0] * std::sin(v) * std::cos(u), e[1] * std::sin(v) * std::sin(u), e[2] * std::cos(v));
    };
    const int n = 400;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            const double u = 2 * pi * i / n, v = pi * j / n;
            const double d = (at(u, v) - y).Length();
            if (d < best) { best = d; bu = u; bv = v; }
        }
    double h = 2 * pi / n;
    for (int round = 0; round < 40; ++round, h *= 0.5)
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j) {
                const double u = bu + i * h, v = bv + j * h;
                const double d = (at(u, v) - y).Length();
                if (d < best) { best = d; bu = u; bv = v; }
            }
    return best;
}

}  // namespace

TEST(DistVector3Ellipsoid3, ClosedFormCases) {
    const double e[3] = {3.0, 2.0, 1.0};
    struct Case { Vector3 p; double d; };
    const Case cases[] = {
        {{0, 0, 0}, 1.0},     // centre: nearest along the shortest axis
        {{5, 0, 0}, 2.0},     // on an axis, outside
        {{0, 0, 4}, 3.0},
        {{0, 1.5, 0}, 0.5},   // on an axis, inside but near the surface
        {{3, 0, 0}, 0.0},     // on the surface
    };
    for (const auto& c : cases) {
        Vector3 x;
        EXPECT_NEAR(DistanceToAxisAlignedEllipsoid(c.p, e, &x), c.d, 1e-12) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_NEAR(x.x * x.x / 9 + x.y * x.y / 4 + x.z * x.z, 1.0, 1e-12);
    }
    // A sphere: distance | |p| − r |.
    const double r[3] = {2.0, 2.0, 2.0};
    EXPECT_NEAR(DistanceToAxisAlignedEllipsoid({1, 2, 3}, r, nullptr), std::sqrt(14.0) - 2.0, 1e-12);
    EXPECT_NEAR(DistanceToAxisAlignedEllipsoid({0.3, -0.2, 0.1}, r, nullptr), 2.0 - std::sqrt(0.14), 1e-12);
}

// Distances computed apart from this code (the nearest point of the surface parametrised by
// two angles, searched on a fine grid and refined), for points on, near and off every axis and
// symmetry plane, inside and outside, for distinct, tied and unordered extents. A point 1e-17 off
// an axis (rounding after a rotation) has the distance of the point on it: the nearest point of
// (1, 1e-17, 1e-17) to semi-axes (3, 1, 1) is (9/8, ...) on the surface at 0.935, where it was
// found at (1.125, 0.030, 0.030), inside, 0.132 away.
TEST(DistVector3Ellipsoid3, MatchesDistancesComputedApartOnAndNearEveryAxisAndPlane) {
    struct Case {
        double e[3];
        Vector3 p;
        double distance;
    };
    const Case cases[] = {
        {{3.0, 1.0, 1.0}, {1.0, 0.0, 0.0}, 0.935414346693},
        {{3.0, 1.0, 1.0}, {1.0, 1e-17, 1e-17}, 0.935414346693},
        {{3.0, 1.0, 1.0}, {1.0, 1e-09, 0.0}, 0.935414345702},
        {{3.0, 1.0, 1.0}, {-1.0, 0.0, -1e-300}, 0.935414346693},
        {{3.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, 1.000000000000},
        {{3.0, 1.0, 1.0}, {2.9, 1e-12, 0.0}, 0.100000000000},
        {{3.0, 1.0, 1.0}, {4.0, 1e-10, -1e-10}, 1.000000000000},
        {{3.0, 1.0, 1.0}, {0.5, 0.3, 1e-17}, 0.684833484709},
        {{3.0, 2.0, 1.0}, {1.0, 0.5, 0.0}, 0.889756521003},
        {{3.0, 2.0, 1.0}, {1.0, 0.5, 1e-16}, 0.889756521003},
        {{3.0, 2.0, 1.0}, {0.0, 1.9, 1e-17}, 0.100000000000},
        {{3.0, 2.0, 1.0}, {0.3, 0.0, 0.5}, 0.494693512728},
        {{3.0, 2.0, 1.0}, {2.0, 1.5, 0.5}, 0.214911179268},
        {{3.0, 2.0, 1.0}, {-1.0, 0.5, -0.2}, 0.694943373645},
        {{3.0, 2.0, 1.0}, {0.0, 3.0, 0.0}, 1.000000000000},
        {{3.0, 2.0, 1.0}, {1e-15, 1e-15, 0.2}, 0.800000000000},
        {{3.0, 2.0, 1.0}, {1e-17, 1e-17, 1e-17}, 1.000000000000},
        {{3.0, 2.0, 1.0}, {2.5, 1e-17, 1e-17}, 0.467707173347},
        {{1.0, 2.5, 0.7}, {0.5, 1e-17, 0.1}, 0.438631811004},
        {{1.0, 2.5, 0.7}, {0.2, 0.3, -0.1}, 0.569991229973},
        {{1.0, 2.5, 0.7}, {1e-17, 1.2, 1e-17}, 0.606217782649},
        {{2.0, 2.0, 1.0}, {1e-17, 1.0, 1e-17}, 0.816496580928},
        {{2.0, 2.0, 1.0}, {0.7, -0.7, 0.0}, 0.820568908339},
        {{1.5, 1.5, 1.5}, {1e-17, 0.0, 1e-17}, 1.500000000000},
    };
    for (const Case& c : cases) {
        Vector3 x;
        const double d = DistanceToAxisAlignedEllipsoid(c.p, c.e, &x);
        const std::string where = "extents " + std::to_string(c.e[0]) + " " + std::to_string(c.e[1]) + " " +
                                  std::to_string(c.e[2]) + ", point " + std::to_string(c.p.x) + " " +
                                  std::to_string(c.p.y) + " " + std::to_string(c.p.z);
        EXPECT_NEAR(d, c.distance, 1e-9) << where;
        double on = 0.0;
        for (int i = 0; i < 3; ++i) on += (x[i] / c.e[i]) * (x[i] / c.e[i]);
        EXPECT_NEAR(on, 1.0, 1e-12) << where << ": the nearest point is not on the surface";
        EXPECT_NEAR((x - c.p).Length(), d, 1e-12) << where;
        // The batch gives the same.
        double batch = -1.0;
        AxisAlignedEllipsoidDistance(c.e).Distances(1, &c.p, &batch);
        EXPECT_EQ(batch, d) << where;
    }
}

TEST(DistVector3Ellipsoid3, MatchesASampledSurfaceInsideAndOutside) {
    const double e[3] = {1.0, 2.5, 0.7};   // axes in no particular order
    const Vector3 pts[] = {{1.5, -2, 0.9}, {0.2, 0.3, -0.1}, {0.5, 0, 0.2}, {0, -1, 0}, {-0.1, 0.1, 0}, {4, 4, 4}};
    for (const auto& p : pts) {
        Vector3 x;
        const double d = DistanceToAxisAlignedEllipsoid(p, e, &x);
        EXPECT_NEAR(d, SampledDistance(p, e), 1e-9) << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR((x - p).Length(), d, 1e-12);
    }
}

TEST(DistVector3Ellipsoid3, RotatedAndMovedEllipsoid) {
    Ellipsoid3 el;
    el.Center = {1, 2, 3};
    const double s = std::sqrt(0.5);
    el.Axis[0] = {s, s, 0};
    el.Axis[1] = {-s, s, 0};
    el.Axis[2] = {0, 0, 1};
    el.Extent[0] = 3.0;
    el.Extent[1] = 1.0;
    el.Extent[2] = 1.0;
    const Vector3 p = el.Center + el.Axis[0] * 5.0;
    const DistVector3Ellipsoid3 d(p, el);
    EXPECT_NEAR(d.Get(), 2.0, 1e-12);
    EXPECT_NEAR(d.GetSquared(), 4.0, 1e-12);
    const Vector3 want = el.Center + el.Axis[0] * 3.0;
    EXPECT_NEAR((d.GetClosestPoint1() - want).Length(), 0.0, 1e-12);
}

// The batch gives every point's distance to the last bit as the point alone does: points off
// every symmetry plane (the batched root), on planes and axes, at the centre, of both signs,
// huge, infinite, subnormal and not a number,
// more of them than one batch holds, for extents in any order and with ties; with the wide
// vectors and without. Points a hair off a symmetry plane take dozens of iterations while their
// neighbours take a few, so lanes stop at different times, the lanes still going are packed
// together and the last few finish alone.
TEST(DistVector3Ellipsoid3, BatchOfPointsGivesEachPointsOwnDistance) {
    std::vector<Vector3> points;
    unsigned state = 2024u;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xffff) / 65536.0 * 6.0 - 3.0;
    };
    for (int k = 0; k < 37; ++k) points.emplace_back(next(), next(), next());
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, -0.5, 0), Vector3(0, 0, 4),
                             Vector3(1, 1, 0), Vector3(-1, 0, 0.2), Vector3(0, 0.3, -0.1), Vector3(-0.0, 1e-300, 1),
                             Vector3(1e300, -2e300, 3e300), Vector3(INFINITY, 1, 1), Vector3(1e-310, 0.5, -0.5),
                             Vector3(NAN, 1, 1)})
        points.push_back(p);
    // Near the planes, among ordinary points: blocks of every mix of slow and quick lanes.
    for (int k = 0; k < 40; ++k) {
        const double hair = k % 3 == 0 ? 1e-16 * (k + 1) : (k % 3 == 1 ? 1e-9 : 0.7);
        points.emplace_back(next() + 4.0, k % 2 ? hair : next(), k % 5 == 0 ? 1e-300 : hair * 0.5);
    }
    // A needle-thin ellipsoid: a point a hair off its long axis crawls from the pole for more
    // iterations than the limit allows.
    for (int k = 0; k < 6; ++k) points.emplace_back(0.5 + 0.1 * k, 1e-3, k % 2 ? 1e-40 : 1e-44);
    const double extents[][3] = {{3, 2, 1}, {1, 2, 3}, {2, 3, 0.5}, {2, 2, 1}, {1, 1, 1}, {0.25, 4, 4}, {1, 0.5, 1e-30}};
    const bool wasWide = AxisAlignedEllipsoidDistance::WideVectors();
    for (const bool wide : {true, false}) {
        AxisAlignedEllipsoidDistance::SetWideVectors(wide);
        for (const auto& e : extents) {
            const AxisAlignedEllipsoidDistance distance(e);
            for (const std::size_t count : {points.size(), std::size_t(1), std::size_t(5), std::size_t(16)}) {
                const std::size_t first = points.size() - count;   // the hard points are at the end
                std::vector<double> batch(count, -1.0);
                std::vector<Vector3> nearest(count);
                distance.Distances(static_cast<int>(count), points.data() + first, batch.data(), nearest.data());
                std::vector<double> without(count, -1.0);
                distance.Distances(static_cast<int>(count), points.data() + first, without.data());
                for (std::size_t k = 0; k < count; ++k) {
                    Vector3 aloneNearest;
                    const double alone = DistanceToAxisAlignedEllipsoid(points[first + k], e, &aloneNearest);
                    EXPECT_EQ(std::memcmp(&batch[k], &alone, sizeof(double)), 0)
                        << (wide ? "wide" : "plain") << ", extents " << e[0] << " " << e[1] << " " << e[2]
                        << ", point " << first + k << ": " << batch[k] << " against " << alone;
                    EXPECT_EQ(std::memcmp(&without[k], &alone, sizeof(double)), 0) << "point " << first + k;
                    EXPECT_EQ(std::memcmp(&nearest[k], &aloneNearest, sizeof(Vector3)), 0)
                        << (wide ? "wide" : "plain") << ", extents " << e[0] << " " << e[1] << " " << e[2]
                        << ", point " << first + k << ": nearest (" << nearest[k].x << ", " << nearest[k].y << ", "
                        << nearest[k].z << ") against (" << aloneNearest.x << ", " << aloneNearest.y << ", "
                        << aloneNearest.z << ")";
                }
            }
        }
    }
    AxisAlignedEllipsoidDistance::SetWideVectors(wasWide);
}
