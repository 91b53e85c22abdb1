#include "foundation/EllipsoidFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

// Points spread over the surface of an ellipsoid: a Fibonacci lattice on the unit
// sphere, stretched by the semi-axes, turned by R (columns = axes) and moved to c.
std::vector<Vector3> EllipsoidPoints(const Vector3& c, const Matrix3& r, const double e[3], int n) {
    std::vector<Vector3> pts;
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / n, rho = std::sqrt(1.0 - z * z), a = golden * i;
        const Vector3 local(e[0] * rho * std::cos(a), e[1] * rho * std::sin(a), e[2] * z);
        pts.push_back(c + r * local);
    }
    return pts;
}

}  // namespace

TEST(EllipsoidFit, AnglesAndRotationsRoundTrip) {
    double u, v, w;
    AnglesFromRotation(Matrix3::Identity(), u, v, w);
    EXPECT_EQ(w, 0.0);
    EXPECT_EQ(u, 0.0);
    EXPECT_DOUBLE_EQ(v, kPi / 2);

    struct Case { double u, v, w; };
    const Case cases[] = {{0.3, 1.1, 0.7}, {-2.5, 0.4, 2.9}, {1.0, 2.8, 1.5}};
    for (const auto& c : cases) {
        AnglesFromRotation(RotationFromAngles(c.u, c.v, c.w), u, v, w);
        EXPECT_NEAR(u, c.u, 1e-9);
        EXPECT_NEAR(v, c.v, 1e-9);
        EXPECT_NEAR(w, c.w, 1e-9);
    }
    // The axis along z: u = v = 0.
    AnglesFromRotation(RotationFromAngles(0.0, 0.0, 1.0), u, v, w);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 0.0);
    EXPECT_NEAR(w, 1.0, 1e-12);
}

TEST(EllipsoidFit, RecoversAKnownTurnedEllipsoid) {
    const double e[3] = {3.0, 2.0, 1.0};
    const Matrix3 r = RotationFromAngles(0.4, 1.0, 0.6);
    const Vector3 c(1.0, -2.0, 0.5);
    const auto pts = EllipsoidPoints(c, r, e, 300);

    Vector3 centre;
    Matrix3 rot;
    double axes[3], ax, ay, az;
    const double energy = FitEllipsoid(int(pts.size()), pts.data(), centre, rot, axes, ax, ay, az);
    EXPECT_LT(energy / pts.size(), 1e-3);   // mean distance to the surface
    EXPECT_NEAR((centre - c).Length(), 0.0, 1e-3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(axes[i], e[i], 2e-3) << i;
        // Column i is axis i, up to its sign.
        EXPECT_NEAR(std::fabs(rot.GetColumn(i).Dot(r.GetColumn(i))), 1.0, 1e-4) << i;
    }
    // The Euler angles (degrees) rebuild the fitted rotation.
    const double toRad = kPi / 180.0;
    const Matrix3 back = Matrix3::FromEulerXYZ(ax * toRad, ay * toRad, az * toRad);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(back(i, j), rot(i, j), 1e-9);
}

TEST(EllipsoidFit, AxisAlignedEllipsoidKeepsTheCoordinateAxes) {
    const double e[3] = {2.0, 1.5, 1.0};
    const auto pts = EllipsoidPoints({0, 0, 0}, Matrix3::Identity(), e, 200);
    Vector3 centre;
    Matrix3 rot;
    double axes[3], ax, ay, az;
    FitEllipsoid(int(pts.size()), pts.data(), centre, rot, axes, ax, ay, az);
    // Each axis may come out reversed (a half turn maps the ellipsoid onto itself), so
    // each Euler angle is 0 or a half turn.
    for (double a : {ax, ay, az}) EXPECT_NEAR(std::remainder(a, 180.0), 0.0, 0.05);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(axes[i], e[i], 2e-3);
        EXPECT_NEAR(std::fabs(rot(i, i)), 1.0, 1e-6);
    }
}

TEST(EllipsoidFit, IsTheInitialGuessFollowedByThreeRuns) {
    // A sphere's points: the first run already fits; the later runs still happen and
    // the third run's energy is returned.
    const double e[3] = {1.0, 1.0, 1.0};
    const auto pts = EllipsoidPoints({0.5, 0, 0}, Matrix3::Identity(), e, 60);
    const int n = int(pts.size());
    const auto grid = EllipsoidFitGrid(n, pts.data());   // the points as the fit reads them
    Vector3 c;
    Matrix3 r;
    double axes[3];
    EllipsoidInitialGuess(n, grid.data(), c, r, axes);
    double guess[3] = {axes[0], axes[1], axes[2]};
    double energy = 0.0;
    for (int run = 0; run < 3; ++run) energy = EllipsoidFitRun(n, grid.data(), c, r, axes);

    Vector3 fc;
    Matrix3 fr;
    double fa[3], ax, ay, az;
    EXPECT_EQ(FitEllipsoid(n, pts.data(), fc, fr, fa, ax, ay, az), energy);
    EXPECT_EQ(fc, c);
    EXPECT_EQ(fr, r);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fa[i], axes[i]);
        EXPECT_GE(fa[i], guess[i] / 8);
        EXPECT_LE(fa[i], guess[i] * 8);
    }
    EXPECT_LT(energy / n, 1e-3);
}

TEST(EllipsoidFit, OneRunKeepsEachSemiAxisWithinAFactorTwo) {
    const double e[3] = {3.0, 2.0, 1.0};
    const auto pts = EllipsoidPoints({0, 0, 0}, Matrix3::Identity(), e, 150);
    Vector3 centre;
    Matrix3 rot = Matrix3::Identity();
    double axes[3] = {1.0, 0.5, 2.0};   // far from the truth on purpose
    EllipsoidFitRun(int(pts.size()), pts.data(), centre, rot, axes);
    const double start[3] = {1.0, 0.5, 2.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(axes[i], start[i] / 2) << i;
        EXPECT_LE(axes[i], start[i] * 2) << i;
    }
}

TEST(EllipsoidFit, DegenerateCloudsGiveFiniteResults) {
    Vector3 centre;
    Matrix3 rot;
    double axes[3], ax, ay, az;
    EXPECT_EQ(FitEllipsoid(0, nullptr, centre, rot, axes, ax, ay, az), 0.0);
    EXPECT_EQ(rot, Matrix3::Identity());
    EXPECT_EQ(axes[0], 0.0);

    const std::vector<Vector3> same(5, Vector3(1, 2, 3));
    EXPECT_EQ(FitEllipsoid(5, same.data(), centre, rot, axes, ax, ay, az), 0.0);
    EXPECT_EQ(centre, Vector3(1, 2, 3));

    // A flat cloud: points on a circle of radius 2 in the plane z = 1.
    std::vector<Vector3> flat;
    for (int i = 0; i < 24; ++i) flat.push_back({2 * std::cos(i * kPi / 12), 2 * std::sin(i * kPi / 12), 1.0});
    const double energy = FitEllipsoid(int(flat.size()), flat.data(), centre, rot, axes, ax, ay, az);
    EXPECT_TRUE(std::isfinite(energy));
    EXPECT_LT(energy / flat.size(), 0.05);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(axes[i]) && axes[i] > 0.0);
    EXPECT_TRUE(std::isfinite(ax) && std::isfinite(ay) && std::isfinite(az));
}

// A cloud that lists its points many times over (a record with repeated point lines) fits exactly as
// it does point by point, and costs what its distinct points cost.
TEST(EllipsoidFit, RepeatedPointsFitAsTheWholeListDoes) {
    const double e[3] = {3.0, 2.0, 1.0};
    const auto base = EllipsoidPoints(Vector3(0.5, 0.0, -1.0), RotationFromAngles(0.4, 1.0, 0.6), e, 40);
    std::vector<Vector3> pts = base;
    for (int k = 0; k < 25; ++k) {   // two points repeated in turn, as a repeated line of two points
        pts.push_back(base[7]);
        pts.push_back(base[21]);
    }
    // Reference: the fit runs over every listed point (on the fit's grid).
    const std::vector<Vector3> grid = EllipsoidFitGrid(int(pts.size()), pts.data());
    Vector3 refCentre;
    Matrix3 refRot;
    double refAxes[3];
    EllipsoidInitialGuess(int(grid.size()), grid.data(), refCentre, refRot, refAxes);
    for (int run = 0; run < 3; ++run) EllipsoidFitRun(int(grid.size()), grid.data(), refCentre, refRot, refAxes);

    Vector3 centre;
    Matrix3 rot;
    double axes[3], ax, ay, az;
    FitEllipsoid(int(pts.size()), pts.data(), centre, rot, axes, ax, ay, az);
    // The same sums in the same order: the same numbers, bit for bit.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(axes[i], refAxes[i]) << i;
    EXPECT_TRUE(centre == refCentre);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(rot[r][c], refRot[r][c]);
}

namespace {

// The corners and face centres of a box of half-sizes h around c, as a 3D cell's fit reads them.
std::vector<Vector3> BoxCellPoints(const Vector3& c, const Vector3& h) {
    std::vector<Vector3> pts;
    for (int i = 0; i < 8; ++i)
        pts.push_back(c + Vector3(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z));
    for (int k = 0; k < 3; ++k)
        for (int s = -1; s <= 1; s += 2) {
            Vector3 v;
            v[k] = s * h[k];
            pts.push_back(c + v);
        }
    return pts;
}

// The corners and face centres of a 12 x 10 x 8 box turned and moved off the axes.
std::vector<Vector3> TurnedBoxPoints() {
    std::vector<Vector3> pts;
    const Matrix3 turn = RotationFromAngles(0.4, 1.0, 0.6);
    for (const Vector3& p : BoxCellPoints(Vector3::ZERO, Vector3(6, 5, 4))) pts.push_back(Vector3(1, 2, 3) + turn * p);
    return pts;
}

// 40 points of a 3 x 2 x 1 ellipsoid, turned and moved off the axes.
std::vector<Vector3> TurnedEllipsoidPoints() {
    const double e[3] = {3.0, 2.0, 1.0};
    return EllipsoidPoints(Vector3(1.0, -2.0, 0.5), RotationFromAngles(0.4, 1.0, 0.6), e, 40);
}

// The semi-axes of the fit, longest first.
std::vector<double> SortedSemiAxes(const std::vector<Vector3>& pts) {
    Vector3 centre;
    Matrix3 rot;
    double axes[3], ax, ay, az;
    FitEllipsoid(int(pts.size()), pts.data(), centre, rot, axes, ax, ay, az);
    std::vector<double> sorted(axes, axes + 3);
    std::sort(sorted.begin(), sorted.end(), std::greater<double>());
    return sorted;
}

}  // namespace

// A cube's corners and face centres fit no ellipsoid exactly and several equally well; the fit
// starts on the coordinate axes with its semi-axes set a little apart (the first the longest)
// and ends at the sphere through the corners.
TEST(EllipsoidFit, ACubeFitsTheSphereThroughItsCorners) {
    const auto pts = BoxCellPoints(Vector3(15, 5, 5), Vector3(5, 5, 5));
    Vector3 centre;
    Matrix3 rot;
    double guess[3];
    EllipsoidInitialGuess(int(pts.size()), pts.data(), centre, rot, guess);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rot[r][c], r == c ? 1.0 : 0.0, 1e-12) << r << c;
    EXPECT_GT(guess[0], guess[1]);
    EXPECT_GT(guess[1], guess[2]);
    EXPECT_NEAR(guess[2] / guess[0], 0.999 * 0.999, 1e-12);

    for (double a : SortedSemiAxes(pts)) EXPECT_NEAR(a, 5.0 * std::sqrt(3.0), 1e-4);
}

// Points that differ in their last bits (as a cell's nodes do from one processor's solver to
// another's) give the same semi-axes to well within six digits: on an ellipsoid's own points,
// on a cube, on boxes a little and very little off a cube, on a turned box.
TEST(EllipsoidFit, PointsChangedInTheirLastBitsGiveTheSameSemiAxes) {
    const std::vector<std::vector<Vector3>> clouds = {
        TurnedEllipsoidPoints(),
        BoxCellPoints(Vector3(5, 5, 5), Vector3(5, 5, 5)),
        BoxCellPoints(Vector3(25, 5, 5), Vector3(5.1, 5, 4.85)),
        BoxCellPoints(Vector3(25, 5, 5), Vector3(5 + 1e-7, 5, 5 - 1e-7)),
        TurnedBoxPoints(),
    };
    std::mt19937 random(7);
    for (std::size_t c = 0; c < clouds.size(); ++c) {
        const std::vector<double> reference = SortedSemiAxes(clouds[c]);
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<Vector3> pts = clouds[c];
            for (Vector3& p : pts)
                for (int k = 0; k < 3; ++k)
                    for (int steps = int(random() % 4); steps > 0; --steps)
                        p[k] = std::nextafter(p[k], random() % 2 ? 1e300 : -1e300);
            const std::vector<double> axes = SortedSemiAxes(pts);
            for (int i = 0; i < 3; ++i)
                ASSERT_NEAR(axes[i] / reference[i], 1.0, 1e-6) << "cloud " << c << ", trial " << trial << ", axis " << i;
        }
    }
}

// A cell's nodes come in whatever order its record lists them: every order of the same points
// (reversed, as a left-handed record lists a right-handed one's corners; turned round; shuffled)
// gives one fit: the same energy and semi-axes to rounding, but for valleys alike by symmetry.
// Clouds: an
// ellipsoid's own points, a long box cell, a box a little off a cube, a turned box.
TEST(EllipsoidFit, EveryOrderOfTheSamePointsGivesOneFit) {
    const std::vector<std::vector<Vector3>> clouds = {
        TurnedEllipsoidPoints(),
        BoxCellPoints(Vector3(15, 5, 5), Vector3(15, 5, 5)),
        BoxCellPoints(Vector3(25, 5, 5), Vector3(5.1, 5, 4.85)),
        TurnedBoxPoints(),
    };
    std::mt19937 random(11);
    for (std::size_t c = 0; c < clouds.size(); ++c) {
        const std::vector<Vector3>& listed = clouds[c];
        Vector3 centre;
        Matrix3 rot;
        double axes[3], ax, ay, az;
        const double energy = FitEllipsoid(int(listed.size()), listed.data(), centre, rot, axes, ax, ay, az);
        const std::vector<double> reference = SortedSemiAxes(listed);
        std::vector<std::vector<Vector3>> orders;
        orders.emplace_back(listed.rbegin(), listed.rend());
        for (std::size_t turnBy : {std::size_t(1), listed.size() / 2}) {
            std::vector<Vector3> turned = listed;
            std::rotate(turned.begin(), turned.begin() + static_cast<std::ptrdiff_t>(turnBy), turned.end());
            orders.push_back(turned);
        }
        for (int k = 0; k < 5; ++k) {
            std::vector<Vector3> shuffled = listed;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            orders.push_back(shuffled);
        }
        for (std::size_t o = 0; o < orders.size(); ++o) {
            SCOPED_TRACE("cloud " + std::to_string(c) + ", order " + std::to_string(o));
            const std::vector<Vector3>& pts = orders[o];
            Vector3 oc;
            Matrix3 orot;
            double oaxes[3], oax, oay, oaz;
            // Every fit ends at its valley's floor, to rounding. The turned box has valleys that
            // are images of each other under its symmetries, their floors 2e-8 apart (its corners
            // sit on the grid, which the symmetries do not keep), and the order of the sums decides
            // which one a search ends in: there the fits agree to that much; elsewhere to rounding.
            const double apart = c == 3 ? 5e-8 : 1e-12;
            EXPECT_NEAR(FitEllipsoid(int(pts.size()), pts.data(), oc, orot, oaxes, oax, oay, oaz), energy,
                        apart * energy + 1e-11);
            const std::vector<double> got = SortedSemiAxes(pts);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i] / reference[i], 1.0, c == 3 ? 1e-7 : 1e-10) << "axis " << i;
        }
    }
}

// A cell fitted step after step with its memory: while its nodes move a little the fit follows
// its valley with one search instead of 21, and gives what the full search gives (to well within
// the six digits the step table prints). The cloud: an ellipsoid's points moved off it, stretched
// along x by a thousandth a step, its points jiggled by a ten-thousandth.
TEST(EllipsoidFit, AFitFollowingItsValleyGivesTheFullSearchsFit) {
    // An ellipsoid's points each moved off it along their radius by up to a twentieth.
    std::vector<Vector3> rough = TurnedEllipsoidPoints();
    Vector3 middle;
    for (const Vector3& p : rough) middle += p / double(rough.size());
    for (std::size_t i = 0; i < rough.size(); ++i)
        rough[i] = middle + (rough[i] - middle) * (1.0 + 0.05 * std::sin(2.3 * double(i)));
    const std::vector<std::vector<Vector3>> clouds = {rough};
    for (std::size_t c = 0; c < clouds.size(); ++c) {
        EllipsoidFitMemory memory;
        for (int step = 0; step < 8; ++step) {
            SCOPED_TRACE("cloud " + std::to_string(c) + ", step " + std::to_string(step));
            std::vector<Vector3> pts = clouds[c];
            for (std::size_t i = 0; i < pts.size(); ++i) {
                pts[i].x *= 1.0 + 1e-3 * step;
                pts[i].y += 1e-4 * std::sin(1.7 * double(i) + step);
            }
            Vector3 centre, warmCentre;
            Matrix3 rot, warmRot;
            double axes[3], warmAxes[3], ax, ay, az;
            const double energy = FitEllipsoid(int(pts.size()), pts.data(), centre, rot, axes, ax, ay, az);
            const double warm = FitEllipsoid(int(pts.size()), pts.data(), warmCentre, warmRot, warmAxes, ax, ay, az, &memory);
            // Where the floor is not solved for exactly (many points nearly on the surface), the
            // searches stop within a few parts in 10^9 of it.
            EXPECT_NEAR(warm, energy, 1e-8 * energy);
            std::sort(axes, axes + 3);
            std::sort(warmAxes, warmAxes + 3);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(warmAxes[i] / axes[i], 1.0, 1e-7) << "axis " << i;
        }
        // A full search again once the points have moved past the reach of the last one.
        EXPECT_EQ(memory.fullSearches + memory.warmFits, 8) << c;
        EXPECT_GE(memory.warmFits, 4) << c;
    }
}
