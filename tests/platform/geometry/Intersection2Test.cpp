/*
 * Runs tables of segment and line pairs through the 2D intersection functions and compares the
 * reported type, and where it applies the points, with answers worked out by hand. Touching counts
 * as meeting throughout, and a zero-length segment is treated as a point. The type is asserted
 * before any point is read, since the points to expect depend on it. The yes-or-no test is checked
 * against the same table as the full intersection, so the two cannot drift apart unnoticed.
 */
#include "platform/geometry/Intersection2.h"

#include <cfloat>

#include <gtest/gtest.h>

namespace {

using T = IntersectionType;

Segment2 Seg(double x0, double y0, double x1, double y1)
{
    return Segment2::FromEndpoints(Vector2(x0, y0), Vector2(x1, y1));
}

TEST(Intersection2, SegmentPairs)
{
    // p0 is the expected point, or one end of the overlap with p1 as the other; for an empty
    // result both are ignored.
    struct Case { const char* what; Segment2 a, b; T type; Vector2 p0, p1; };
    const Case cases[] = {
        {"crossing X", Seg(0, 0, 2, 2), Seg(0, 2, 2, 0), T::Point, {1, 1}, {}},
        {"T touching at an end", Seg(0, 0, 4, 0), Seg(1, 0, 1, 3), T::Point, {1, 0}, {}},
        {"shared end", Seg(0, 0, 1, 1), Seg(1, 1, 3, 0), T::Point, {1, 1}, {}},
        {"miss beyond end", Seg(0, 0, 1, 0), Seg(2, -1, 2, 1), T::Empty, {}, {}},
        {"parallel apart", Seg(0, 0, 4, 0), Seg(0, 1, 4, 1), T::Empty, {}, {}},
        {"collinear overlap", Seg(0, 0, 4, 0), Seg(6, 0, 2, 0), T::Segment, {2, 0}, {4, 0}},
        {"collinear touching", Seg(0, 0, 2, 0), Seg(2, 0, 5, 0), T::Point, {2, 0}, {}},
        {"collinear apart", Seg(0, 0, 2, 0), Seg(3, 0, 5, 0), T::Empty, {}, {}},
        {"contained", Seg(0, 0, 0, 10), Seg(0, 3, 0, 4), T::Segment, {0, 3}, {0, 4}},
        {"point on segment", Seg(1, 1, 1, 1), Seg(0, 0, 2, 2), T::Point, {1, 1}, {}},
        {"point off segment", Seg(1, 1.5, 1, 1.5), Seg(0, 0, 2, 2), T::Empty, {}, {}},
        {"two equal points", Seg(3, 3, 3, 3), Seg(3, 3, 3, 3), T::Point, {3, 3}, {}},
    };
    for (const auto& c : cases) {
        // Swapping the arguments must not change the type or the points, which matters most where
        // one segment is a point or lies inside the other.
        for (bool swap : {false, true}) {
            const Intersection2 r = swap ? IntersectSegments(c.b, c.a) : IntersectSegments(c.a, c.b);
            ASSERT_EQ(r.Type, c.type) << c.what << (swap ? " swapped" : "");
            EXPECT_EQ(TestSegments(c.a, c.b), c.type != T::Empty) << c.what;
            if (c.type == T::Point) {
                EXPECT_NEAR(r.Point[0].x, c.p0.x, 1e-12) << c.what;
                EXPECT_NEAR(r.Point[0].y, c.p0.y, 1e-12) << c.what;
            }
            if (c.type == T::Segment) {
                // The overlap's ends in either order.
                const bool direct = (r.Point[0] - c.p0).Length() < 1e-12;
                // Whichever returned end matches p0 is compared with it, and the remaining one
                // with p1. If neither matches, direct is false and the checks fail as they should.
                EXPECT_NEAR((r.Point[direct ? 0 : 1] - c.p0).Length(), 0.0, 1e-12) << c.what;
                EXPECT_NEAR((r.Point[direct ? 1 : 0] - c.p1).Length(), 0.0, 1e-12) << c.what;
            }
        }
    }
}

TEST(Intersection2, ZeroLengthSegmentMarkedWithHugeDirectionIsAPoint)
{
    // Centre form with both direction components set to the largest double.
    const Segment2 marked(Vector2(1, 0), Vector2(DBL_MAX, DBL_MAX), 0.0);
    EXPECT_TRUE(marked.IsPoint());
    EXPECT_TRUE(TestSegments(marked, Seg(0, 0, 2, 0)));
    // The same point against a segment raised to y = 1, to show that the huge direction does not
    // make everything look like a hit.
    EXPECT_FALSE(TestSegments(marked, Seg(0, 1, 2, 1)));
    const Intersection2 r = IntersectSegments(Seg(0, 0, 2, 0), marked);
    EXPECT_EQ(r.Point[0], Vector2(1, 0));
}

TEST(Intersection2, LinesAndLineSegment)
{
    struct Case { const char* what; Line2 a, b; T type; Vector2 p; };
    const Case lines[] = {
        {"perpendicular", Line2({0, 0}, {1, 0}), Line2({3, 5}, {0, -1}), T::Point, {3, 0}},
        {"oblique, unnormalised", Line2({0, 0}, {2, 2}), Line2({0, 4}, {1, -1}), T::Point, {2, 2}},
        {"parallel", Line2({0, 0}, {1, 0}), Line2({0, 1}, {-1, 0}), T::Empty, {}},
        {"same line", Line2({0, 0}, {1, 1}), Line2({5, 5}, {-1, -1}), T::Line, {}},
        {"zero direction", Line2({0, 0}, {0, 0}), Line2({0, 1}, {1, 0}), T::Empty, {}},
    };
    for (const auto& c : lines) {
        const Intersection2 r = IntersectLines(c.a, c.b);
        ASSERT_EQ(r.Type, c.type) << c.what;
        if (c.type == T::Point) {
            EXPECT_NEAR((r.Point[0] - c.p).Length(), 0.0, 1e-14) << c.what;
            // The parameter is a distance along the normalised direction of the first line. In the
            // oblique case the direction (2, 2) has length 2√2, so the parameter must be about
            // 2.828 to reach (2, 2), not 1.
            EXPECT_NEAR((c.a.Origin + c.a.Direction / c.a.Direction.Length() * r.Parameter[0] - c.p).Length(), 0.0,
                        1e-14) << c.what;
        }
    }

    // A horizontal scan line against edges.
    const Line2 scan({0, 2}, {1, 0});
    struct SegCase { const char* what; Segment2 s; T type; Vector2 p; };
    const SegCase segs[] = {
        {"crossing edge", Seg(1, 0, 3, 4), T::Point, {2, 2}},
        {"edge ending on the line", Seg(5, 2, 5, 7), T::Point, {5, 2}},
        {"edge below", Seg(0, 0, 9, 1), T::Empty, {}},
        {"edge lying on the line", Seg(1, 2, 4, 2), T::Segment, {}},
        {"zero-length edge on the line", Seg(7, 2, 7, 2), T::Point, {7, 2}},
    };
    for (const auto& c : segs) {
        const Intersection2 r = IntersectLineSegment(scan, c.s);
        ASSERT_EQ(r.Type, c.type) << c.what;
        if (c.type == T::Point) {
            EXPECT_NEAR((r.Point[0] - c.p).Length(), 0.0, 1e-14) << c.what;
        }
    }
}

}  // namespace
