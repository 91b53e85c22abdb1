/*
 * Checks the edge rules of the 2D and 3D vectors: how short a vector may be and still be
 * normalised, what a zero divisor gives, and how vectors compare. Each test builds its own
 * vectors, so they share no state and can run in any order.
 */
#include "platform/Vector2.h"
#include "platform/Vector3.h"

#include <set>

#include <gtest/gtest.h>

TEST(Vector, NormalizeGivesZeroAtOrBelowTheTolerance) {
    struct Case { Vector3 v; double len; Vector3 unit; };
    // The cutoff lies between the second and third rows: a length of 1e-8 is flattened to zero and
    // reported as 0, while 2e-8 still becomes a unit vector.
    const Case cases[] = {
        {{3, 4, 0}, 5.0, {0.6, 0.8, 0.0}},
        {{1e-8, 0, 0}, 0.0, {0, 0, 0}},
        {{2e-8, 0, 0}, 2e-8, {1, 0, 0}},
        {{0, 0, 0}, 0.0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Vector3 v = c.v;
        EXPECT_DOUBLE_EQ(v.Normalize(), c.len);
        EXPECT_NEAR(v.x, c.unit.x, 1e-15);
        EXPECT_NEAR(v.y, c.unit.y, 1e-15);
        EXPECT_NEAR(v.z, c.unit.z, 1e-15);
    }
}

TEST(Vector, DivisionByZeroGivesTheLargestDouble) {
    // The sign is lost: -2 / 0.0 gives the positive limit, not minus infinity.
    const Vector2 a = Vector2(1, -2) / 0.0;
    EXPECT_EQ(a.x, 1.7976931348623157e308);
    EXPECT_EQ(a.y, 1.7976931348623157e308);
    Vector3 b(0, 0, 0);
    b /= 0.0;
    EXPECT_EQ(b, Vector3(1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308));
    EXPECT_EQ(Vector3(2, 4, 6) / 2.0, Vector3(1, 2, 3));
}

TEST(Vector, ComparisonIsExactAndOrdersByStoredBytes) {
    // Bit-for-bit: -0.0 and 0.0 are different vectors, so "unset" means exactly zero.
    EXPECT_NE(Vector3(-0.0, 0, 0), Vector3::ZERO);
    EXPECT_EQ(Vector3(0, 0, 0), Vector3::ZERO);
    // The byte order is not the numeric order. Little-endian bytes of x:
    //   1.0          00 00 00 00 00 00 F0 3F
    //   2.0          00 00 00 00 00 00 00 40
    //   1.0 + 2^-52  01 00 00 00 00 00 F0 3F
    // so 2.0 < 1.0 < 1.0 + 2^-52 in this order.
    const Vector2 one(1.0, 0.0), onePlus(1.0 + 0x1p-52, 0.0), two(2.0, 0.0);
    EXPECT_TRUE(two < one);
    EXPECT_TRUE(one < onePlus);
    // The repeated vector is dropped, which leaves three.
    std::set<Vector2> s{onePlus, one, two, one};
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(*s.begin(), two);
    EXPECT_EQ(*s.rbegin(), onePlus);
}
