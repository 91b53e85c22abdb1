#include <gtest/gtest.h>

#include "digitizing/ZPoly.h"

TEST(ZPoly, GetPointIdWrapsOnceEachWay) {
    ZPoly p;
    p.pointIds = {5, 6, 7, 8};
    EXPECT_EQ(p.GetPointId(0), 5);
    EXPECT_EQ(p.GetPointId(4), 5);
    EXPECT_EQ(p.GetPointId(5), 6);
    EXPECT_EQ(p.GetPointId(-1), 8);
    EXPECT_EQ(p.GetPointId(-4), 5);
}

TEST(ZPoly, InsertBetweenKeepsGeometricOrder) {
    struct Case { std::vector<int> before; int a, b; std::vector<int> after; };
    const Case cases[] = {
        {{9, 7, 4}, 4, 9, {9, 7, 4, 20, 21}},    // b follows a across the closing side
        {{9, 4, 7}, 4, 9, {9, 21, 20, 4, 7}},    // a follows b: reversed after b
        {{7, 9, 4}, 4, 9, {7, 9, 21, 20, 4}},
        {{1, 4, 9}, 4, 9, {1, 4, 20, 21, 9}},    // b directly after a
        {{1, 2, 3}, 4, 9, {1, 2, 3}},            // a absent: unchanged
        {{4, 2, 3}, 4, 9, {4, 2, 3}},            // b absent: unchanged
    };
    for (const Case& c : cases) {
        ZPoly p;
        p.pointIds = c.before;
        p.InsertBetween(c.a, c.b, {20, 21});
        EXPECT_EQ(p.pointIds, c.after) << ::testing::PrintToString(c.before);
    }
}

TEST(ZPoly, FindPointIndexAndDistanceToCentre) {
    ZPoly p;
    p.pointIds = {3, 5, 3};
    EXPECT_EQ(p.FindPointIndex(3), 0);
    EXPECT_EQ(p.FindPointIndex(5), 1);
    EXPECT_EQ(p.FindPointIndex(4), -1);
    p.centreX = 10;
    p.centreY = -2;
    EXPECT_DOUBLE_EQ(p.DistanceToCentre(13, 2), 5.0);
    // Large coordinates: the integer sum of squares must not overflow.
    p.centreX = 2000000000;
    p.centreY = 0;
    EXPECT_DOUBLE_EQ(p.DistanceToCentre(-2000000000, 0), 4e9);
}
