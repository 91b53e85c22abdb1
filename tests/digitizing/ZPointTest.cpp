/*
 * Checks ZPoint's distance, dot product and length against worked values, then that copy
 * construction and assignment both carry the fields set here, and finally the defaults of a fresh
 * point.
 */
#include <gtest/gtest.h>

#include "foundation/ZPoint.h"

TEST(ZPoint, DistancesInSinglePrecision) {
    ZPoint a, b;
    a.x = 1.0f;
    a.y = 2.0f;
    b.x = 4.0f;
    b.y = 6.0f;
    // The offset is (3, 4), so the float root of 9 + 16 is exactly 5 and exact equality holds.
    EXPECT_EQ(a.DistanceTo(b), 5.0f);
    EXPECT_EQ(b.DistanceToPosition(1, 2), 5.0f);
    EXPECT_EQ(a.Dot(b), 16.0);
    EXPECT_EQ(b.Length(), std::sqrt(52.0f));
    // 0.1 is not exact in float: the distance is the float root of the float sum.
    ZPoint c;
    c.x = 0.1f;
    EXPECT_EQ(c.DistanceToPosition(0, 0), std::sqrt(static_cast<float>(static_cast<double>(0.1f) * 0.1f)));
}

TEST(ZPoint, CopiesCarryEveryField) {
    ZPoint p;
    p.flag = true;
    p.iden = 7;
    p.home = 5;
    p.value = 0.25;
    p.misc = {1.0, 2.0};
    p.selected = true;
    p.x = 3.5f;
    p.y = -1.5f;
    ZPoint q(p);
    ZPoint r;
    r = p;
    // home, value and both flags differ from the defaults checked below, so a copy that dropped
    // one would show.
    for (const ZPoint* c : {&q, &r}) {
        EXPECT_TRUE(c->flag);
        EXPECT_EQ(c->iden, 7);
        EXPECT_EQ(c->home, 5);
        EXPECT_EQ(c->value, 0.25);
        EXPECT_EQ(c->misc, (std::vector<double>{1.0, 2.0}));
        EXPECT_TRUE(c->selected);
        EXPECT_EQ(c->x, 3.5f);
        EXPECT_EQ(c->y, -1.5f);
    }
    const ZPoint fresh;
    EXPECT_EQ(fresh.home, 1);
    EXPECT_EQ(fresh.value, 1.0);
    EXPECT_FALSE(fresh.flag || fresh.selected);
}
