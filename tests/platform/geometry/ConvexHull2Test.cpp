/*
 * Checks that the hull reports its corners as indices into the input array, and how it classifies
 * sets too flat to have an area. Dimension is 2 for a real hull, 1 for a segment, 0 for a point
 * and -1 when no usable point remains.
 */
#include "platform/geometry/ConvexHull2.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(ConvexHull2, KnownSetGivesCounterClockwiseCornersInFixedOrder)
{
    // Square corners with interior points, a point on an edge and a repeated corner.
    const std::vector<Vector2> pts = {{1, 1}, {2, 0}, {0, 0}, {2, 2}, {1, 0}, {0, 2}, {0.5, 1.5}, {2, 0}};
    const ConvexHull2 hull(pts, 1e-4);
    ASSERT_EQ(hull.Dimension(), 2);
    // The order starts at the smallest x, then the smallest y. Corner (2,0) occurs at indices 1
    // and 7, and the first is kept.
    EXPECT_EQ(hull.Indices(), (std::vector<int>{2, 1, 3, 5}));   // (0,0) (2,0) (2,2) (0,2)

    // A regular-ish octagon given in scrambled order with its centre.
    const std::vector<Vector2> oct = {{3, 1}, {1, 3}, {0, 0}, {-1, 3}, {-3, 1}, {-3, -1}, {-1, -3}, {1, -3}, {3, -1}};
    const ConvexHull2 h2(oct, 1e-4);
    ASSERT_EQ(h2.Dimension(), 2);
    EXPECT_EQ(h2.Indices(), (std::vector<int>{5, 6, 7, 8, 0, 1, 3, 4}));
    const auto v = h2.Vertices(oct);
    double area = 0;
    // Shoelace sum, twice the area: the 6 by 6 box less four corner triangles of area 2 gives 28.
    for (size_t i = 0; i < v.size(); ++i) area += v[i].DotPerp(v[(i + 1) % v.size()]);
    EXPECT_DOUBLE_EQ(area * 0.5, 28.0);
}

TEST(ConvexHull2, DegenerateSets)
{
    struct Case { const char* what; std::vector<Vector2> pts; int dim; std::vector<int> idx; };
    // Epsilon is relative: points 0.01 apart near (300, 400) still count as one, although 0.01
    // exceeds 1e-4.
    const Case cases[] = {
        {"empty", {}, -1, {}},
        {"one point", {{3, 4}}, 0, {0}},
        {"coincident", {{3, 4}, {3, 4}, {3, 4}}, 0, {0}},
        {"coincident within epsilon", {{300, 400}, {300.01, 400}, {300, 399.995}}, 0, {0}},
        {"collinear", {{1, 1}, {3, 3}, {0, 0}, {2, 2}}, 1, {2, 1}},
        {"vertical collinear", {{5, 2}, {5, -7}, {5, 0}}, 1, {1, 0}},
        {"nearly collinear", {{0, 0}, {5, 1e-5}, {10, 0}}, 1, {0, 2}},
        {"two points", {{0, 0}, {1, 2}}, 1, {0, 1}},
        {"only NaN", {{NAN, 0}}, -1, {}},
        {"NaN left out", {{NAN, 0}, {1, 1}, {INFINITY, 2}, {3, 3}}, 1, {1, 3}},
    };
    for (const auto& c : cases) {
        const ConvexHull2 hull(c.pts, 1e-4);
        EXPECT_EQ(hull.Dimension(), c.dim) << c.what;
        EXPECT_EQ(hull.Indices(), c.idx) << c.what;
        EXPECT_FALSE(hull.HasHull()) << c.what;
    }
    // A thin triangle beyond epsilon is a hull.
    EXPECT_EQ(ConvexHull2(std::vector<Vector2>{{0, 0}, {5, 0.01}, {10, 0}}, 1e-4).Dimension(), 2);
}

}  // namespace
