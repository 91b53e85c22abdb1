/*
 * Checks segments, lines, rays and triangles against one fixed triangle in the plane z = 0, so
 * that expected hits can be read off by eye. The tables cover crossings, touches at edges and
 * corners, coplanar pairs and shapes collapsed to a point or a line. Boundary contact counts as a
 * hit. Triangle pairs are tested for a yes or no only, in both argument orders.
 */
#include "platform/geometry/Intersection3.h"

#include <gtest/gtest.h>

namespace {

using T = IntersectionType;

// A point of the plane z = 0 lies inside when x ≥ 0, y ≥ 0 and x + y ≤ 4. So (1, 1) is on the
// face, (2, 0) on an edge, and (3, 3), with sum 6, is outside.
const Triangle3 kTri(Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 4, 0));

TEST(Intersection3, SegmentAgainstTriangle)
{
    struct Case { const char* what; Vector3 p0, p1; T type; Vector3 point; };
    const Case cases[] = {
        {"through the face", {1, 1, -1}, {1, 1, 3}, T::Point, {1, 1, 0}},
        {"oblique through the face", {0, 0, -2}, {2, 2, 2}, T::Point, {1, 1, 0}},
        {"ends on the face", {1, 1, 5}, {1, 1, 0}, T::Point, {1, 1, 0}},
        {"stops short", {1, 1, 5}, {1, 1, 0.5}, T::Empty, {}},
        {"passes beside", {3, 3, -1}, {3, 3, 1}, T::Empty, {}},
        {"through an edge", {2, 0, -1}, {2, 0, 1}, T::Point, {2, 0, 0}},
        {"through a corner", {0, 4, -1}, {0, 4, 1}, T::Point, {0, 4, 0}},
        {"parallel above", {0, 0, 1}, {4, 4, 1}, T::Empty, {}},
        {"in the plane, crossing", {-1, 1, 0}, {5, 1, 0}, T::Segment, {}},
        {"in the plane, outside", {-1, 5, 0}, {5, 5, 0}, T::Empty, {}},
        {"point on the face", {1, 2, 0}, {1, 2, 0}, T::Point, {1, 2, 0}},
        {"point off the face", {1, 2, 1}, {1, 2, 1}, T::Empty, {}},
    };
    for (const auto& c : cases) {
        const Intersection3 r = IntersectSegmentTriangle(Segment3::FromEndpoints(c.p0, c.p1), kTri);
        ASSERT_EQ(r.Type, c.type) << c.what;
        if (c.type == T::Point) {
            EXPECT_NEAR((r.Point[0] - c.point).Length(), 0.0, 1e-14) << c.what;
        }
    }
    // The in-plane crossing runs from x = 0 to x = 3 along y = 1.
    const Intersection3 r = IntersectSegmentTriangle(Segment3::FromEndpoints({-1, 1, 0}, {5, 1, 0}), kTri);
    // The ends are expected in the segment's own direction, x = 0 before x = 3, so an
    // implementation that returns them reversed fails here.
    EXPECT_NEAR((r.Point[0] - Vector3(0, 1, 0)).Length(), 0.0, 1e-14);
    EXPECT_NEAR((r.Point[1] - Vector3(3, 1, 0)).Length(), 0.0, 1e-14);
}

TEST(Intersection3, LineAndRayAgainstTriangle)
{
    const Line3 line(Vector3(1, 1, 5), Vector3(0, 0, 1));
    const Intersection3 l = IntersectLineTriangle(line, kTri);
    ASSERT_EQ(l.Type, T::Point);
    // The line starts at z = 5 and points upwards, so the hit lies behind its origin and the
    // parameter is negative. A line accepts that; the ray with the same origin and direction must
    // not.
    EXPECT_DOUBLE_EQ(l.Parameter[0], -5.0);
    EXPECT_EQ(l.Point[0], Vector3(1, 1, 0));
    // The ray pointing away misses, the ray pointing towards hits.
    EXPECT_TRUE(IntersectRayTriangle(Ray3(Vector3(1, 1, 5), Vector3(0, 0, 1)), kTri).IsEmpty());
    const Intersection3 r = IntersectRayTriangle(Ray3(Vector3(1, 1, 5), Vector3(0, 0, -2)), kTri);
    ASSERT_EQ(r.Type, T::Point);
    // The direction has length 2, yet the parameter is 5, the distance travelled, and not 2.5, the
    // multiple of the given vector.
    EXPECT_DOUBLE_EQ(r.Parameter[0], 5.0);
    EXPECT_TRUE(IntersectLineTriangle(Line3(Vector3(1, 1, 5), Vector3()), kTri).IsEmpty());   // zero direction, off
}

TEST(Intersection3, ZeroAreaTriangleMeetsAsItsLongestEdge)
{
    // The corners are collinear, and the longest edge runs from x = 0 to x = 3. The first segment
    // crosses it at x = 2; the second passes one unit above.
    const Triangle3 flat(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(3, 0, 0));
    EXPECT_EQ(IntersectSegmentTriangle(Segment3::FromEndpoints({2, -1, 0}, {2, 1, 0}), flat).Type, T::Point);
    EXPECT_TRUE(IntersectSegmentTriangle(Segment3::FromEndpoints({2, -1, 1}, {2, 1, 1}), flat).IsEmpty());
}

TEST(Intersection3, TriangleTriangle)
{
    struct Case { const char* what; Triangle3 other; bool meet; };
    const Case cases[] = {
        {"piercing", Triangle3({1, 1, -1}, {1, 1, 1}, {5, 5, 0}), true},
        {"above", Triangle3({0, 0, 1}, {4, 0, 1}, {0, 4, 1}), false},
        {"crossing plane outside", Triangle3({5, 5, -1}, {5, 5, 1}, {6, 5, 0}), false},
        {"touching at a corner", Triangle3({4, 0, 0}, {5, 0, 1}, {5, 0, -1}), true},
        {"coplanar overlapping", Triangle3({1, 1, 0}, {5, 1, 0}, {1, 5, 0}), true},
        {"coplanar inside", Triangle3({0.5, 0.5, 0}, {1, 0.5, 0}, {0.5, 1, 0}), true},
        {"coplanar apart", Triangle3({5, 5, 0}, {6, 5, 0}, {5, 6, 0}), false},
        {"coplanar sharing an edge", Triangle3({4, 0, 0}, {0, 4, 0}, {4, 4, 0}), true},
        {"degenerate through the face", Triangle3({1, 1, -1}, {1, 1, 0}, {1, 1, 1}), true},
        {"degenerate beside", Triangle3({9, 9, -1}, {9, 9, 0}, {9, 9, 1}), false},
    };
    // The roles of the two triangles differ inside such a test, so each pair is tried both ways,
    // including those where one triangle has no area.
    for (const auto& c : cases) {
        EXPECT_EQ(TestTriangles(kTri, c.other), c.meet) << c.what;
        EXPECT_EQ(TestTriangles(c.other, kTri), c.meet) << c.what << " swapped";
    }
}

}  // namespace
