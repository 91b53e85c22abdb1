/*
 * Tests whether a point is inside a polygon by the even-odd rule, where a point is inside if a ray
 * from it crosses the outline an odd number of times. The cases run through the free function, and
 * a few also through a PointInPolygon2 object built once and asked repeatedly.
 */
#include "platform/geometry/PointInPolygon2.h"

#include <gtest/gtest.h>

namespace {

TEST(PointInPolygon2, EvenOddRuleOnConcaveAndSelfCrossingPolygons)
{
    //  (0,4) +-------+ (4,4)
    //        |   +---+ (4,3)      a U-shape open to the right:
    //        |   |(1,3)            the notch 1 < x < 4, 1 < y < 3 is outside
    //        |   +---+ (4,1)
    //  (0,0) +-------+ (4,0)
    const std::vector<Vector2> u = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 3}, {4, 3}, {4, 4}, {0, 4}};
    // A bow tie crossing itself at (1, 1): both lobes are inside.
    const std::vector<Vector2> bow = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    struct Case { const std::vector<Vector2>* poly; Vector2 p; bool inside; };
    // From (2, 2) in the U a ray to the right meets no edge, so it is outside; from (0.5, 2) it
    // meets only x = 1.
    const Case cases[] = {
        {&u, {0.5, 2}, true},  {&u, {2, 2}, false},   {&u, {2, 0.5}, true}, {&u, {3, 3.5}, true},
        {&u, {5, 2}, false},   {&u, {-1, 0.5}, false}, {&u, {0.5, 1}, true},  // ray through vertex (1,1)'s row
        {&bow, {0.2, 1}, true}, {&bow, {1.8, 1}, true}, {&bow, {1, 0.2}, false}, {&bow, {1, 1.8}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointInPolygon(*c.poly, c.p), c.inside) << c.p.x << "," << c.p.y;
        // Reversing the vertices flips the winding but not the number of crossings.
        std::vector<Vector2> reversed(c.poly->rbegin(), c.poly->rend());
        EXPECT_EQ(PointInPolygon(reversed, c.p), c.inside) << "reversed " << c.p.x << "," << c.p.y;
    }
    const PointInPolygon2 test(u);
    EXPECT_TRUE(test.Contains(0.5, 2));
    EXPECT_FALSE(test.Contains(2, 2));
}

TEST(PointInPolygon2, TooFewVerticesContainNothing)
{
    EXPECT_FALSE(PointInPolygon(std::vector<Vector2>{}, Vector2(0, 0)));
    // The point is the middle of the only edge and still counts as outside.
    EXPECT_FALSE(PointInPolygon(std::vector<Vector2>{{0, 0}, {1, 1}}, Vector2(0.5, 0.5)));
}

}  // namespace
