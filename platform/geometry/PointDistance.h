#pragma once

#include "platform/Vector2.h"
#include "platform/Vector3.h"
#include "platform/geometry/Line2.h"
#include "platform/geometry/Line3.h"
#include "platform/geometry/Segment2.h"
#include "platform/geometry/Segment3.h"
#include "platform/geometry/Triangle3.h"

// Euclidean distances from a point to lines, segments and triangles, with the nearest point.
// Directions need not be unit vectors (they are normalised here); a line with a zero
// direction is the point Origin, and a segment that stands for a point (IsPoint) the point
// Center. Parameter is the nearest point's t along the unit direction (0 for a point).

struct PointDistance2 {
    double Distance = 0.0;
    Vector2 Closest;
    double Parameter = 0.0;
};

struct PointDistance3 {
    double Distance = 0.0;
    Vector3 Closest;
    double Parameter = 0.0;
    // For a triangle: Closest = Bary[0] V0 + Bary[1] V1 + Bary[2] V2, each in [0, 1].
    double Bary[3] = {0.0, 0.0, 0.0};
};

PointDistance2 DistancePointLine(const Vector2& p, const Line2& line);
PointDistance2 DistancePointSegment(const Vector2& p, const Segment2& segment);
PointDistance3 DistancePointLine(const Vector3& p, const Line3& line);
PointDistance3 DistancePointSegment(const Vector3& p, const Segment3& segment);
// A triangle of zero area (corners collinear or coincident) is measured as its three edges.
PointDistance3 DistancePointTriangle(const Vector3& p, const Triangle3& triangle);

// The nearest points of two segments of space: Closest0 on a, Closest1 on b.
struct SegmentDistance3 {
    double Distance = 0.0;
    Vector3 Closest0, Closest1;
};
SegmentDistance3 DistanceSegmentSegment(const Segment3& a, const Segment3& b);
