/*
 * Compares 2x2 matrix products, inverses, solving and rotation with small cases worked by hand.
 * Exact equality is used where the arithmetic on small numbers leaves no rounding, and tolerances
 * elsewhere. A determinant of 1e-8 or less counts as singular: Inverse then gives the zero matrix,
 * and Solve returns false.
 */
#include "platform/geometry/Matrix2.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

TEST(Matrix2, ProductsDeterminantAndInverse)
{
    const Matrix2 a(1, 2, 3, 4), b(0, 1, -1, 2);
    EXPECT_EQ(a * b, Matrix2(-2, 5, -4, 11));
    EXPECT_EQ(a.Transpose(), Matrix2(1, 3, 2, 4));
    EXPECT_EQ(a.TransposeTimes(b), a.Transpose() * b);
    EXPECT_EQ(a.TimesTranspose(b), a * b.Transpose());
    EXPECT_EQ(a * Vector2(1, -1), Vector2(-1, -1));
    EXPECT_EQ(Vector2(1, -1) * a, Vector2(-2, -2));
    EXPECT_EQ(a.Determinant(), -2.0);
    EXPECT_EQ(a.Inverse(), Matrix2(-2, 1, 1.5, -0.5));
    EXPECT_EQ(Matrix2(1, 2, 2, 4).Inverse(), Matrix2::Zero());
    EXPECT_EQ(Matrix2::Diagonal(1e-4, 1e-4).Inverse(), Matrix2::Zero());   // determinant 1e-8
    EXPECT_EQ(Matrix2(Vector2(1, 2), Vector2(3, 4), true), Matrix2(1, 3, 2, 4));
}

TEST(Matrix2, SolveByCramerWithTolerance)
{
    struct Case { Matrix2 m; Vector2 b; bool ok; Vector2 x; };
    const Case cases[] = {
        {Matrix2(2, 1, 1, 3), Vector2(3, 5), true, Vector2(0.8, 1.4)},
        {Matrix2(0, 1, 1, 0), Vector2(7, -2), true, Vector2(-2, 7)},
        {Matrix2(1, 2, 2, 4), Vector2(1, 2), false, Vector2()},          // singular
        {Matrix2(1e-5, 0, 0, 1e-4), Vector2(1, 1), false, Vector2()},   // determinant 1e-9
    };
    for (const auto& c : cases) {
        // The sentinel (9, 9) shows that a failed Solve leaves its output alone.
        Vector2 x(9, 9);
        EXPECT_EQ(c.m.Solve(c.b, x), c.ok);
        if (c.ok) {
            EXPECT_NEAR(x.x, c.x.x, 1e-15);
            EXPECT_NEAR(x.y, c.x.y, 1e-15);
        } else {
            EXPECT_EQ(x, Vector2(9, 9));
        }
    }
}

TEST(Matrix2, RotationFromAngle)
{
    const Matrix2 r = Matrix2::FromAngle(std::numbers::pi / 2);
    const Vector2 y = r * Vector2(1, 0);
    // The cosine of the double nearest π/2 is about 6e-17, not 0, so an exact comparison would
    // fail.
    EXPECT_NEAR(y.x, 0.0, 1e-16);
    EXPECT_NEAR(y.y, 1.0, 1e-16);
    // The angles lie between -π and π; one outside that range would come back shifted by a full
    // turn.
    for (double a : {0.0, 0.5, -2.0, 3.0}) EXPECT_NEAR(Matrix2::FromAngle(a).ToAngle(), a, 1e-15);
}

}  // namespace
