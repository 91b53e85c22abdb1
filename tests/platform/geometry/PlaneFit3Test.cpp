/*
 * Fits a plane to points by OrthogonalPlaneFit3 and compares it with one known beforehand. The
 * result says whether a unique plane exists, and on failure the output plane is left degenerate.
 * Tolerances absorb rounding, and comparisons allow for either direction of the normal.
 */
#include "platform/geometry/PlaneFit3.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(PlaneFit3, PointsOnAndAroundAKnownPlane)
{
    // Points of the plane 2x - y + 2z = 6 (unit normal (2, -1, 2) / 3, constant 2).
    std::vector<Vector3> pts;
    for (double u : {-1.0, 0.0, 2.0})
        for (double v : {-2.0, 1.0, 3.0}) pts.emplace_back(u, v, (6 - 2 * u + v) / 2);
    Plane3 p;
    ASSERT_TRUE(OrthogonalPlaneFit3(static_cast<int>(pts.size()), pts.data(), p));
    // Negating both normal and constant describes the same plane, so both are brought to a common
    // sign before comparing.
    const double sign = p.Normal.x > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(p.Normal.x * sign, 2.0 / 3, 1e-14);
    EXPECT_NEAR(p.Normal.y * sign, -1.0 / 3, 1e-14);
    EXPECT_NEAR(p.Normal.z * sign, 2.0 / 3, 1e-14);
    EXPECT_NEAR(p.Constant * sign, 2.0, 1e-13);

    // Symmetric offsets +-h along the normal cancel: the fit is the middle plane z = 1.
    const std::vector<Vector3> slab = {{0, 0, 0.9}, {1, 0, 1.1}, {0, 1, 1.1}, {1, 1, 0.9}};
    ASSERT_TRUE(OrthogonalPlaneFit3(4, slab.data(), p));
    EXPECT_NEAR(std::fabs(p.Normal.z), 1.0, 1e-14);
    EXPECT_NEAR(p.DistanceTo(Vector3(0.5, 0.5, 1.0)), 0.0, 1e-14);
}

TEST(PlaneFit3, NoUniquePlane)
{
    const std::vector<Vector3> line = {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}};
    const std::vector<Vector3> same = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    // Starts as a valid plane, so that finding it degenerate afterwards proves that the failed fit
    // overwrote it.
    Plane3 p(Vector3(1, 0, 0), 5.0);
    EXPECT_FALSE(OrthogonalPlaneFit3(4, line.data(), p));
    EXPECT_TRUE(p.IsDegenerate());
    // Multiples 1, 7 and 3 of (0.1, 0.2, 0.3): binary rounding can move them slightly off a common
    // line, yet they still must not define a plane.
    const std::vector<Vector3> rounded = {{0.1, 0.2, 0.3}, {0.7, 1.4, 2.1}, {0.3, 0.6, 0.9}};
    EXPECT_FALSE(OrthogonalPlaneFit3(3, rounded.data(), p));
    EXPECT_FALSE(OrthogonalPlaneFit3(3, same.data(), p));
    EXPECT_FALSE(OrthogonalPlaneFit3(2, line.data(), p));
    EXPECT_FALSE(OrthogonalPlaneFit3(0, nullptr, p));
    EXPECT_EQ(p.Constant, 0.0);
}

}  // namespace
