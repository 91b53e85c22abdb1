/*
 * Checks convex polygons through their areas: splitting by a line, clipping to its left side, and
 * overlapping two polygons by clipping one against every edge of the other. Counter-clockwise
 * corners give a positive area and put the inside on the left of each edge, which the clipping
 * depends on.
 */
#include "platform/geometry/ConvexPolygon2.h"

#include <gtest/gtest.h>

namespace {

// Takes a by value because each cut shrinks it. The second polygon must run counter-clockwise, or
// its edges would keep the outside.
double OverlapArea(ConvexPolygon2 a, const ConvexPolygon2& b)
{
    for (const Line2& edge : b.EdgeLines())
        if (!a.Clip(edge)) return 0.0;
    return a.Area();
}

TEST(ConvexPolygon2, AreaMeanAndEdgeLines)
{
    ConvexPolygon2 sq({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    EXPECT_EQ(sq.SignedArea(), 4.0);
    EXPECT_EQ(sq.VertexMean(), Vector2(1, 1));
    const auto lines = sq.EdgeLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].Origin, Vector2(2, 0));
    // Edge 1 runs from (2,0) to (2,2), and its direction is scaled to unit length.
    EXPECT_EQ(lines[1].Direction, Vector2(0, 1));
    for (const auto& l : lines) EXPECT_GT(l.SignedDistance(Vector2(1, 1)), 0.0);   // inside on the left
    sq.Reverse();
    EXPECT_EQ(sq.SignedArea(), -4.0);
    EXPECT_EQ(ConvexPolygon2().VertexMean(), Vector2::ZERO);
    EXPECT_EQ(ConvexPolygon2({{0, 0}, {1, 1}}).SignedArea(), 0.0);
}

TEST(ConvexPolygon2, SplitByLine)
{
    const ConvexPolygon2 sq({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    struct Case { const char* what; Line2 line; double left, right; };
    const Case cases[] = {
        {"vertical x = 1 upwards", Line2({1, 0}, {0, 1}), 4.0, 12.0},
        {"diagonal through corners", Line2({0, 0}, {1, 1}), 8.0, 8.0},
        {"outside on the right", Line2({-1, 0}, {0, 1}), 0.0, 16.0},
        {"along an edge", Line2({0, 0}, {1, 0}), 16.0, 0.0},
    };
    // For the line x = 1 pointing up, left is x < 1: a 1 by 4 strip of area 4, leaving 12.
    for (const auto& c : cases) {
        ConvexPolygon2 l, r;
        sq.Split(c.line, l, r);
        EXPECT_DOUBLE_EQ(l.Area(), c.left) << c.what;
        EXPECT_DOUBLE_EQ(r.Area(), c.right) << c.what;
        if (!l.IsEmpty()) {
            EXPECT_GT(l.SignedArea(), 0.0) << c.what;   // orientation kept
        }
    }
    ConvexPolygon2 p = sq;
    EXPECT_FALSE(p.Clip(Line2({-1, 0}, {0, 1})));   // everything on the right
    EXPECT_TRUE(p.IsEmpty());
}

TEST(ConvexPolygon2, OverlapOfHullsByClipping)
{
    const ConvexPolygon2 a({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    struct Case { const char* what; ConvexPolygon2 b; double area; };
    const Case cases[] = {
        {"shifted square", ConvexPolygon2({{2, 2}, {6, 2}, {6, 6}, {2, 6}}), 4.0},
        {"inside", ConvexPolygon2({{1, 1}, {2, 1}, {2, 2}}), 0.5},
        {"same", a, 16.0},
        {"touching along an edge", ConvexPolygon2({{4, 0}, {8, 0}, {8, 4}, {4, 4}}), 0.0},
        {"apart", ConvexPolygon2({{10, 10}, {11, 10}, {11, 11}}), 0.0},
    };
    // Overlap is symmetric, but swapping the arguments cuts with different edges, so both orders
    // are tried.
    for (const auto& c : cases) {
        EXPECT_NEAR(OverlapArea(a, c.b), c.area, 1e-12) << c.what;
        EXPECT_NEAR(OverlapArea(c.b, a), c.area, 1e-12) << c.what << " reversed";
    }
}

}  // namespace
