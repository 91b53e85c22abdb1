/*
 * Measures distances from points to segments, lines and triangles, and between two segments, with
 * inputs chosen so that the answer can be worked out by hand, often from a 3-4-5 triangle. Besides
 * the distance, the point queries return the closest point, and the triangle query also the
 * barycentric weights that produce it. Shapes collapsed to a line or a point are covered too,
 * because they leave nothing to divide by.
 */
#include "platform/geometry/PointDistance.h"

#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

namespace {

TEST(PointDistance, PointToSegmentAndLineInThePlane)
{
    const Segment2 s = Segment2::FromEndpoints(Vector2(0, 0), Vector2(4, 0));
    // The segment and line distances differ once the foot of the perpendicular falls past an end:
    // (-3, 4) is 5 from the corner (0, 0) but 4 from the infinite line.
    struct Case { Vector2 p; double segment, line; Vector2 closest; };
    const Case cases[] = {
        {{2, 3}, 3.0, 3.0, {2, 0}},       // above the middle
        {{-3, 4}, 5.0, 4.0, {0, 0}},      // beyond the negative end
        {{7, -4}, 5.0, 4.0, {4, 0}},      // beyond the positive end
        {{1, 0}, 0.0, 0.0, {1, 0}},       // on it
    };
    const Line2 line(Vector2(0, 0), Vector2(2, 0));   // direction need not be unit
    for (const auto& c : cases) {
        const PointDistance2 d = DistancePointSegment(c.p, s);
        EXPECT_DOUBLE_EQ(d.Distance, c.segment);
        EXPECT_EQ(d.Closest, c.closest);
        EXPECT_DOUBLE_EQ(DistancePointLine(c.p, line).Distance, c.line);
    }
    // A zero-length segment marked by huge direction components is its centre.
    const Segment2 marked(Vector2(1, 1), Vector2(DBL_MAX, DBL_MAX), 0.0);
    EXPECT_DOUBLE_EQ(DistancePointSegment(Vector2(4, 5), marked).Distance, 5.0);
    EXPECT_DOUBLE_EQ(DistancePointLine(Vector2(4, 5), Line2(Vector2(1, 1), Vector2())).Distance, 5.0);
}

TEST(PointDistance, PointToSegmentAndLineInSpace)
{
    const Segment3 s = Segment3::FromEndpoints(Vector3(0, 0, 0), Vector3(0, 0, 2));
    EXPECT_DOUBLE_EQ(DistancePointSegment(Vector3(3, 4, 1), s).Distance, 5.0);
    // z = 6 lies 4 past the end at z = 2, giving sqrt(9 + 16) = 5; the unbounded line below has no
    // end, so only the 3 remains.
    EXPECT_DOUBLE_EQ(DistancePointSegment(Vector3(0, 3, 6), s).Distance, 5.0);
    EXPECT_DOUBLE_EQ(DistancePointLine(Vector3(0, 3, 6), Line3(Vector3(), Vector3(0, 0, 1))).Distance, 3.0);
}

TEST(PointDistance, PointToTriangleByRegion)
{
    const Triangle3 t(Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 4, 0));
    struct Case { const char* what; Vector3 p; double distance; Vector3 closest; };
    // One point for each region of the triangle: face, three corners and three edges, plus a point
    // on the face itself. For corner 1 the offset is (7, -4, 0) - (4, 0, 0) = (3, -4, 0), length
    // 5. Edge 12 is the line x + y = 4, where (3, 3) drops to (2, 2).
    const Case cases[] = {
        {"above the face", {1, 1, 3}, 3.0, {1, 1, 0}},
        {"beyond corner 0", {-3, -4, 0}, 5.0, {0, 0, 0}},
        {"beyond corner 1", {7, -4, 0}, 5.0, {4, 0, 0}},
        {"beyond corner 2", {0, 7, 4}, 5.0, {0, 4, 0}},
        {"beside edge 01", {2, -3, 4}, 5.0, {2, 0, 0}},
        {"beside edge 12", {3, 3, 0}, std::sqrt(2.0), {2, 2, 0}},
        {"beside edge 20", {-3, 2, -4}, 5.0, {0, 2, 0}},
        {"in the face", {1, 2, 0}, 0.0, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        const PointDistance3 d = DistancePointTriangle(c.p, t);
        EXPECT_NEAR(d.Distance, c.distance, 1e-14) << c.what;
        EXPECT_NEAR((d.Closest - c.closest).Length(), 0.0, 1e-14) << c.what;
        // The weights have to rebuild the reported closest point, so the two outputs cannot
        // disagree.
        const Vector3 fromBary = t.V[0] * d.Bary[0] + t.V[1] * d.Bary[1] + t.V[2] * d.Bary[2];
        EXPECT_NEAR((fromBary - d.Closest).Length(), 0.0, 1e-14) << c.what;
    }
}

TEST(PointDistance, ZeroAreaTriangleIsItsEdges)
{
    // The corners lie on one line, so the cross product of the edges is zero and there is no face
    // to project onto.
    const Triangle3 line(Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(4, 0, 0));
    const PointDistance3 d = DistancePointTriangle(Vector3(3, 4, 0), line);
    EXPECT_DOUBLE_EQ(d.Distance, 4.0);
    EXPECT_EQ(d.Closest, Vector3(3, 0, 0));
    const Triangle3 point(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1));
    EXPECT_DOUBLE_EQ(DistancePointTriangle(Vector3(1, 1, 3), point).Distance, 2.0);
    // A division of zero by zero would give NaN here.
    EXPECT_FALSE(std::isnan(DistancePointTriangle(Vector3(1, 1, 3), point).Closest.x));
}

TEST(PointDistance, SegmentToSegment)
{
    struct Case { const char* what; Segment3 a, b; double distance; };
    // The second case runs from the end (1, 0, 0) to the inner point (4, 0, 4), offset (3, 0, 4).
    // In the parallel case many pairs of points are equally close, so only the distance is
    // compared.
    const Case cases[] = {
        {"skew crossing", Segment3::FromEndpoints({-1, 0, 0}, {1, 0, 0}), Segment3::FromEndpoints({0, -1, 2}, {0, 1, 2}), 2.0},
        {"skew, nearest at ends", Segment3::FromEndpoints({0, 0, 0}, {1, 0, 0}), Segment3::FromEndpoints({4, -1, 4}, {4, 1, 4}), 5.0},
        {"parallel overlapping", Segment3::FromEndpoints({0, 0, 0}, {2, 0, 0}), Segment3::FromEndpoints({1, 3, 0}, {5, 3, 0}), 3.0},
        {"collinear apart", Segment3::FromEndpoints({0, 0, 0}, {1, 0, 0}), Segment3::FromEndpoints({4, 0, 0}, {6, 0, 0}), 3.0},
        {"point to segment", Segment3::FromEndpoints({1, 2, 0}, {1, 2, 0}), Segment3::FromEndpoints({0, 0, 0}, {4, 0, 0}), 2.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(DistanceSegmentSegment(c.a, c.b).Distance, c.distance, 1e-14) << c.what;
        // Swapping the segments must not change the distance, although each then takes the other's
        // role in the calculation.
        EXPECT_NEAR(DistanceSegmentSegment(c.b, c.a).Distance, c.distance, 1e-14) << c.what;
    }
}

}  // namespace
