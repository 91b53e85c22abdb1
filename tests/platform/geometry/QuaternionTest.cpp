/*
 * Checks quaternions as rotations against the matrix type, which serves as the independent
 * reference. An axis and angle are turned into a quaternion, then into a matrix, and back again,
 * with vectors rotated along both routes. The remaining tests cover composition, degenerate axes
 * and the normalization of very short quaternions.
 */
#include "platform/geometry/Quaternion.h"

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

TEST(Quaternion, AxisAngleMatchesMatrixRotation)
{
    struct Case { Vector3 axis; double angle; };
    const double r2 = 1.0 / std::sqrt(2.0);
    const Case cases[] = {
        {Vector3::UNIT_Z, kPi / 2}, {Vector3(r2, r2, 0), 0.7}, {Vector3(0, 0.6, -0.8), 3.0}, {Vector3::UNIT_Y, 0.0},
    };
    for (const auto& c : cases) {
        const Quaternion q = Quaternion::FromAxisAngle(c.axis, c.angle);
        EXPECT_NEAR(q.Length(), 1.0, 1e-15);
        const Matrix3 r = q.ToRotationMatrix();
        ExpectNear(r, Matrix3::FromAxisAngle(c.axis, c.angle), 1e-15, "matrix");
        const Vector3 v(0.3, -1.2, 2.0);
        const Vector3 a = q.Rotate(v), b = r * v;
        EXPECT_NEAR(a.x, b.x, 1e-14);
        EXPECT_NEAR(a.y, b.y, 1e-14);
        EXPECT_NEAR(a.z, b.z, 1e-14);
        const Quaternion back = Quaternion::FromRotationMatrix(r);
        // q and -q describe the same rotation, so the way back may return either, and only the
        // size of the dot product is compared.
        EXPECT_NEAR(std::fabs(back.Dot(q)), 1.0, 1e-14);
        Vector3 axis;
        double angle;
        q.ToAxisAngle(axis, angle);
        EXPECT_NEAR(angle, c.angle, 1e-14);
        // A zero rotation has no axis of its own: the UNIT_Y that went in is lost and UNIT_X is
        // returned by convention.
        if (c.angle != 0.0) EXPECT_NEAR(axis.Dot(c.axis), 1.0, 1e-14);
        else EXPECT_EQ(axis, Vector3::UNIT_X);
    }
}

TEST(Quaternion, ZeroAxisGivesIdentityMatrix)
{
    // A degenerate normal gives a zero rotation axis; its matrix must be the identity.
    EXPECT_EQ(Quaternion::FromAxisAngle(Vector3::ZERO, kPi / 2).ToRotationMatrix(), Matrix3::Identity());
}

TEST(Quaternion, TakesNormalOntoZ)
{
    // The frame of a tilted polygon: rotate about n x z by acos(n . z).
    Vector3 n(0.3, -0.4, 0.5);
    n.Normalize();
    // The order matters: n has length sqrt(0.5) before scaling, so n . z = 0.707 and the angle is
    // 45 degrees. With z x n the turn would go the other way and end 90 degrees from z.
    Vector3 axis = n.Cross(Vector3::UNIT_Z);
    axis.Normalize();
    const Matrix3 m = Quaternion::FromAxisAngle(axis, std::acos(n.Dot(Vector3::UNIT_Z))).ToRotationMatrix();
    const Vector3 t = m * n;
    EXPECT_NEAR(t.x, 0.0, 1e-15);
    EXPECT_NEAR(t.y, 0.0, 1e-15);
    EXPECT_NEAR(t.z, 1.0, 1e-15);
}

TEST(Quaternion, ProductComposesRotationsAndFromMatrixCoversAllBranches)
{
    const Quaternion a = Quaternion::FromAxisAngle(Vector3::UNIT_X, 0.4);
    const Quaternion b = Quaternion::FromAxisAngle(Vector3::UNIT_Y, -1.1);
    // As with the matrices, a * b applies b first and then a.
    ExpectNear((a * b).ToRotationMatrix(), a.ToRotationMatrix() * b.ToRotationMatrix(), 1e-15, "composition");
    // Half turns about each axis reach each branch of the matrix conversion.
    const Vector3 axes[] = {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z, Vector3(0, 0.6, 0.8)};
    for (const auto& ax : axes) {
        // At a half turn the trace is 1 + 2 cos(pi) = -1 and the scalar part vanishes, so the
        // conversion has to start from a vector component instead.
        const Matrix3 r = Matrix3::FromAxisAngle(ax, kPi);
        ExpectNear(Quaternion::FromRotationMatrix(r).ToRotationMatrix(), r, 1e-15, "half turn");
    }
}

TEST(Quaternion, NormalizeOfTinyQuaternionGivesZero)
{
    Quaternion q(1e-9, 0, 0, 0);
    // A length of 1e-9 counts as zero: the quaternion is cleared rather than scaled up, and 0 is
    // returned.
    EXPECT_EQ(q.Normalize(), 0.0);
    EXPECT_EQ(q, Quaternion(0, 0, 0, 0));
    Quaternion p(0, 3, 0, 4);
    // The return value is the length before scaling, sqrt(9 + 16) = 5, which gives the components
    // 3/5 and 4/5.
    EXPECT_EQ(p.Normalize(), 5.0);
    EXPECT_EQ(p, Quaternion(0, 0.6, 0, 0.8));
}

}  // namespace
