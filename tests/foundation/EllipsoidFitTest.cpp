#include "foundation/EllipsoidFit.h"

#include <gtest/gtest.h>

#include <cmath>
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
    Vector3 c;
    Matrix3 r;
    double axes[3];
    EllipsoidInitialGuess(n, pts.data(), c, r, axes);
    double guess[3] = {axes[0], axes[1], axes[2]};
    double energy = 0.0;
    for (int run = 0; run < 3; ++run) energy = EllipsoidFitRun(n, pts.data(), c, r, axes);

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
    // Reference: the fit runs over every listed point.
    Vector3 refCentre;
    Matrix3 refRot;
    double refAxes[3];
    EllipsoidInitialGuess(int(pts.size()), pts.data(), refCentre, refRot, refAxes);
    for (int run = 0; run < 3; ++run) EllipsoidFitRun(int(pts.size()), pts.data(), refCentre, refRot, refAxes);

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
