/*
 * Checks 3x3 matrix algebra and the conversions between rotations, axis-angle pairs and Euler
 * angles. Conversions are tested by a round trip: build a matrix, extract the angles, then rebuild
 * and compare matrices, which holds even where the angles are not unique. Singular input has its
 * own cases, where Inverse gives the zero matrix and Solve returns false without touching its
 * output.
 */
#include "platform/geometry/Matrix3.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

constexpr double kPi = std::numbers::pi;

void ExpectNear(const Matrix3& a, const Matrix3& b, double tol, const char* what)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << what << " at " << i << "," << j;
}

void ExpectNear(const Vector3& a, const Vector3& b, double tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST(Matrix3, ProductsTransposeAndDeterminant)
{
    // The last entry is 10 because with 9 the third row would be twice the second minus the first,
    // and the matrix would be singular. With 10 the determinant is 2 + 4 - 9 = -3.
    const Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    const Matrix3 b(2, 0, 1, 1, 3, 0, 0, 1, 4);
    // Worked by hand.
    EXPECT_EQ(a * b, Matrix3(4, 9, 13, 13, 21, 28, 22, 34, 47));
    EXPECT_EQ(a.Transpose(), Matrix3(1, 4, 7, 2, 5, 8, 3, 6, 10));
    EXPECT_EQ(a.TransposeTimes(b), a.Transpose() * b);
    EXPECT_EQ(a.TimesTranspose(b), a * b.Transpose());
    EXPECT_DOUBLE_EQ(a.Determinant(), -3.0);
    const Vector3 v(1, -1, 2);
    EXPECT_EQ(a * v, Vector3(5, 11, 19));
    EXPECT_EQ(v * a, Vector3(11, 13, 17));   // row vector times matrix
    EXPECT_EQ(Matrix3(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9), true),
              Matrix3(1, 4, 7, 2, 5, 8, 3, 6, 9));
    EXPECT_EQ(Matrix3(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9), false),
              Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9));
}

TEST(Matrix3, InverseAndZeroMatrixBelowDeterminantTolerance)
{
    const Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 10);
    ExpectNear(a * a.Inverse(), Matrix3::Identity(), 1e-13, "a a^-1");
    struct Case { Matrix3 m; const char* what; };
    const Case singular[] = {
        {Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), "rank 2"},
        {Matrix3::Zero(), "zero"},
        {Matrix3::Diagonal(1e-3, 1e-3, 1e-3), "determinant 1e-9"},
        {Matrix3::Diagonal(1e-4, 1e-4, 1.0), "determinant exactly 1e-8"},
    };
    // The zero matrix is the sign of failure, so it is compared exactly; a determinant equal to
    // the tolerance already counts as singular.
    for (const auto& c : singular) EXPECT_EQ(c.m.Inverse(), Matrix3::Zero()) << c.what;
    // Just above the tolerance the inverse exists.
    ExpectNear(Matrix3::Diagonal(1e-4, 1e-4, 1.1).Inverse(), Matrix3::Diagonal(1e4, 1e4, 1.0 / 1.1), 1e-6,
               "determinant 1.1e-8");
}

TEST(Matrix3, SolveReportsSingularMatrix)
{
    // The top left entry is 0, so elimination without a row swap would divide by zero. The
    // determinant is -4.
    const Matrix3 a(0, 2, 1, 1, 1, 1, 2, 0, 3);   // needs a row swap
    const Vector3 x(1.5, -2, 0.25);
    Vector3 got(9, 9, 9);
    ASSERT_TRUE(a.Solve(a * x, got));
    ExpectNear(got, x, 1e-14, "solve");

    Vector3 untouched(7, 7, 7);
    // The second row is twice the first and the right side matches, so infinitely many solutions
    // exist; that too must be reported as failure.
    EXPECT_FALSE(Matrix3(1, 2, 3, 2, 4, 6, 0, 0, 1).Solve(Vector3(1, 2, 3), untouched));
    EXPECT_EQ(untouched, Vector3(7, 7, 7));
}

TEST(Matrix3, AxisAngleRoundTrip)
{
    struct Case { Vector3 axis; double angle; };
    const double r3 = 1.0 / std::sqrt(3.0);
    const Case cases[] = {
        {Vector3::UNIT_Z, kPi / 2}, {Vector3::UNIT_X, 0.3}, {Vector3(r3, r3, r3), 2.0},
        {Vector3(0, 0.6, 0.8), kPi - 1e-9}, {Vector3(0, 0.6, 0.8), kPi}, {Vector3(0.8, 0, -0.6), 1e-5},
    };
    for (const auto& c : cases) {
        const Matrix3 r = Matrix3::FromAxisAngle(c.axis, c.angle);
        EXPECT_NEAR(r.Determinant(), 1.0, 1e-14);
        Vector3 axis;
        // Starts outside the range of expected angles, so a call that left it unset would be
        // noticed.
        double angle = -1;
        r.ToAxisAngle(axis, angle);
        // The tolerance is wider than 1e-9 because cos(π - 1e-9) rounds to -1, so an angle taken
        // from the trace cannot tell that case from a half turn.
        EXPECT_NEAR(angle, c.angle, 1e-8) << c.angle;
        // A half turn about a and about -a are the same rotation.
        const double sign = (c.angle == kPi && axis.Dot(c.axis) < 0) ? -1.0 : 1.0;
        ExpectNear(axis * sign, c.axis, 1e-7, "axis");
        // Compares rotations rather than angles, so it holds whichever of the two half-turn axes
        // was returned.
        ExpectNear(Matrix3::FromAxisAngle(axis, angle), r, 1e-12, "rebuilt rotation");
    }
    // Right-handed: a quarter turn about z takes x to y.
    ExpectNear(Matrix3::FromAxisAngle(Vector3::UNIT_Z, kPi / 2) * Vector3::UNIT_X, Vector3::UNIT_Y, 1e-15, "x->y");
}

TEST(Matrix3, IdentityGivesZeroAngleAboutX)
{
    Vector3 axis;
    double angle = -1;
    Matrix3::Identity().ToAxisAngle(axis, angle);
    EXPECT_EQ(angle, 0.0);
    // Without a rotation, any axis would do; the x axis is the fixed choice, so callers still
    // receive a unit vector.
    EXPECT_EQ(axis, Vector3::UNIT_X);
}

TEST(Matrix3, EulerXYZRoundTripAndGimbalCases)
{
    // unique is false where y = ±π/2: there x and z turn about the same line, and only a
    // combination of them can be recovered.
    struct Case { double x, y, z; bool unique; };
    const Case cases[] = {
        {0, 0, 0, true}, {0.1, 0.2, 0.3, true}, {-2.5, 1.2, 3.0, true}, {1.0, -0.7, -1.4, true},
        {0.4, kPi / 2, 0, false}, {-0.4, -kPi / 2, 0, false},
    };
    for (const auto& c : cases) {
        const Matrix3 r = Matrix3::FromEulerXYZ(c.x, c.y, c.z);
        double x = 9, y = 9, z = 9;
        const bool unique = r.ToEulerXYZ(x, y, z);
        // For the two gimbal rows the flag and the single angles are not checked here, only the
        // rebuilt matrix; the exact matrices further down cover the flag.
        if (c.unique) {
            EXPECT_TRUE(unique);
            EXPECT_NEAR(x, c.x, 1e-12);
            EXPECT_NEAR(y, c.y, 1e-12);
            EXPECT_NEAR(z, c.z, 1e-12);
        }
        ExpectNear(Matrix3::FromEulerXYZ(x, y, z), r, 1e-12, "rebuilt from angles");
    }
    // R[0][2] exactly 1 and -1: the gimbal formulas.
    const Matrix3 up(0, 0, 1, 0.6, 0.8, 0, -0.8, 0.6, 0);
    double x, y, z;
    EXPECT_FALSE(up.ToEulerXYZ(x, y, z));
    EXPECT_DOUBLE_EQ(y, kPi / 2);
    EXPECT_DOUBLE_EQ(x, std::atan2(0.6, 0.8));
    EXPECT_EQ(z, 0.0);
    const Matrix3 down(0, 0, -1, 0.6, 0.8, 0, 0.8, -0.6, 0);
    EXPECT_FALSE(down.ToEulerXYZ(x, y, z));
    EXPECT_DOUBLE_EQ(y, -kPi / 2);
    EXPECT_DOUBLE_EQ(x, -std::atan2(0.6, 0.8));
    EXPECT_EQ(z, 0.0);
    ExpectNear(Matrix3::FromEulerXYZ(x, y, z), down, 1e-15, "down rebuilt");
}

TEST(Matrix3, OrthonormalizeKeepsFirstColumnDirection)
{
    // The columns are (2, 0, 0), (1, 1, 0) and (0, 1, 3). Scaling the first and removing earlier
    // directions from the others leaves the three unit axes.
    Matrix3 m(2, 1, 0, 0, 1, 1, 0, 0, 3);
    m.Orthonormalize();
    // Entry (i, j) of the transpose times the matrix is the dot product of columns i and j, so the
    // identity means unit columns at right angles.
    ExpectNear(m.TransposeTimes(m), Matrix3::Identity(), 1e-15, "orthonormal");
    // Zero tolerance is possible because 2 / 2 is exact.
    ExpectNear(m.GetColumn(0), Vector3::UNIT_X, 0, "first column");
}

}  // namespace
