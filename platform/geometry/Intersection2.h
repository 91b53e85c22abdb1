#pragma once

#include "platform/Vector2.h"
#include "platform/geometry/IntersectionType.h"
#include "platform/geometry/Line2.h"
#include "platform/geometry/Segment2.h"

// What two linear components of the plane have in common (see IntersectionType).

struct Intersection2 {
    IntersectionType Type = IntersectionType::Empty;
    Vector2 Point[2];
    // For a Point: the parameter of the point on the first and on the second component
    // (t in Origin + t Direction, or in Center + t Direction for a segment, with the
    // direction made unit).
    double Parameter[2] = {0.0, 0.0};

    bool IsPoint() const { return Type == IntersectionType::Point; }
};

// Tolerances, in the length unit of the coordinates: two directions are parallel when the
// sine of their angle is at most 1e-8; parallel components lie on one line when their
// distance is at most 1e-8; a point counts as on a segment when its parameter lies within
// the extent plus 1e-8. Directions need not be unit vectors: they are normalised here. A
// segment that stands for a point (Segment2::IsPoint) meets what passes within 1e-8 of it.

// Two infinite lines: Point, Line (the same line) or Empty (parallel, or a zero direction).
Intersection2 IntersectLines(const Line2& a, const Line2& b);
// A line and a segment: Point, Segment (the segment lies on the line) or Empty.
Intersection2 IntersectLineSegment(const Line2& line, const Segment2& segment);
// Two segments: Point, Segment (collinear overlap longer than 1e-8) or Empty.
Intersection2 IntersectSegments(const Segment2& a, const Segment2& b);
// True when the two segments share at least one point.
inline bool TestSegments(const Segment2& a, const Segment2& b)
{
    return IntersectSegments(a, b).Type != IntersectionType::Empty;
}
