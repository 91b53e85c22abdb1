/*
 * Checks a plane stored as a normal and a constant, where the signed distance of a point is Normal
 * . point - Constant. Planes come either from three points, whose order decides which side is
 * positive, or directly from a normal and constant. The tests also settle what happens when no
 * plane or no line of intersection exists.
 */
#include "platform/geometry/Plane3.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(Plane3, ThroughThreePointsWithSignedDistance)
{
    // z = 5 plane, corners counter-clockwise seen from +z.
    const Plane3 p(Vector3(0, 0, 5), Vector3(2, 0, 5), Vector3(0, 3, 5));
    // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), which normalizes to +z;
    // a point at z = 7 is then 7 - 5 = 2 in front.
    EXPECT_EQ(p.Normal, Vector3::UNIT_Z);
    EXPECT_EQ(p.Constant, 5.0);
    struct Case { Vector3 point; double distance; int side; };
    const Case cases[] = {{{1, 1, 7}, 2.0, 1}, {{-4, 9, 5}, 0.0, 0}, {{0, 0, 1}, -4.0, -1}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(p.DistanceTo(c.point), c.distance);
        EXPECT_EQ(p.WhichSide(c.point), c.side);
    }
    EXPECT_EQ(p.Project(Vector3(1, 2, 9)), Vector3(1, 2, 5));
}

TEST(Plane3, CollinearOrCoincidentPointsGiveZeroNormal)
{
    const Plane3 line(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2));
    EXPECT_TRUE(line.IsDegenerate());
    EXPECT_EQ(line.Constant, 0.0);
    EXPECT_EQ(line.DistanceTo(Vector3(4, 5, 6)), 0.0);
    // These points are not collinear, but so small a cross product still counts as zero.
    const Plane3 tiny(Vector3(0, 0, 0), Vector3(1e-5, 0, 0), Vector3(0, 1e-4, 0));   // |cross| = 1e-9
    EXPECT_TRUE(tiny.IsDegenerate());
}

TEST(Plane3, PlanePlaneIntersection)
{
    const Plane3 x1(Vector3::UNIT_X, 1.0), y2(Vector3::UNIT_Y, 2.0);
    Line3 line;
    ASSERT_TRUE(Plane3::Intersect(x1, y2, line));
    EXPECT_EQ(line.Origin, Vector3(1, 2, 0));
    EXPECT_EQ(line.Direction, Vector3::UNIT_Z);

    // Oblique planes: every point of the line lies on both.
    const Plane3 a(Vector3(0, 0, 0), Vector3(1, 0, 1), Vector3(0, 1, 2));
    // 0.36 + 0.64 = 1, so this normal is already unit and DistanceTo gives true distances.
    const Plane3 b(Vector3(0.6, 0, 0.8), 3.0);
    ASSERT_TRUE(Plane3::Intersect(a, b, line));
    for (double t : {-2.0, 0.0, 5.0}) {
        EXPECT_NEAR(a.DistanceTo(line.At(t)), 0.0, 1e-14);
        EXPECT_NEAR(b.DistanceTo(line.At(t)), 0.0, 1e-14);
    }
    EXPECT_NEAR(line.Direction.Length(), 1.0, 1e-15);

    Line3 untouched(Vector3(9, 9, 9), Vector3(9, 9, 9));
    // In turn: parallel planes, the same plane with opposite normals, a degenerate plane, and a
    // tilt of 1e-9 that counts as parallel.
    const Plane3 noMeet[][2] = {
        {Plane3(Vector3::UNIT_Z, 0.0), Plane3(Vector3::UNIT_Z, 1.0)},
        {Plane3(Vector3::UNIT_Z, 0.0), Plane3(-Vector3::UNIT_Z, 0.0)},
        {Plane3(Vector3::ZERO, 0.0), Plane3(Vector3::UNIT_X, 0.0)},
        {Plane3(Vector3::UNIT_Z, 0.0), Plane3(Vector3(1e-9, 0, 1), 0.0)},
    };
    for (const auto& pair : noMeet) {
        EXPECT_FALSE(Plane3::Intersect(pair[0], pair[1], untouched));
        EXPECT_EQ(untouched.Origin, Vector3(9, 9, 9));
    }
}

}  // namespace
