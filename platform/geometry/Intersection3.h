#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/IntersectionType.h"
#include "platform/geometry/Line3.h"
#include "platform/geometry/Ray3.h"
#include "platform/geometry/Segment3.h"
#include "platform/geometry/Triangle3.h"

// What a line, ray or segment has in common with a triangle of space.
struct Intersection3 {
    IntersectionType Type = IntersectionType::Empty;
    // Point: Point[0]; Segment (the component lies in the triangle's plane and crosses it):
    // Point[0] to Point[1], in the order of the component's direction.
    Vector3 Point[2];
    // The parameters of the points along the component's unit direction (from Origin, or from
    // Center for a segment).
    double Parameter[2] = {0.0, 0.0};

    bool IsEmpty() const { return Type == IntersectionType::Empty; }
};

// Tolerances, in the length unit of the coordinates: the component is parallel to the
// triangle when the sine of its angle with the plane is at most 1e-8, and lies in the plane
// when it is within 1e-8 of it; a point within 1e-8 of the triangle (or of the component's
// ends) counts as on it. A triangle of zero area (collinear or coincident corners) is met
// where its longest edge is met within 1e-8. Directions need not be unit vectors; a zero
// direction makes a line or ray the point Origin.
Intersection3 IntersectLineTriangle(const Line3& line, const Triangle3& triangle);
Intersection3 IntersectRayTriangle(const Ray3& ray, const Triangle3& triangle);
Intersection3 IntersectSegmentTriangle(const Segment3& segment, const Triangle3& triangle);

// True when two triangles of space share at least one point (touching counts), coplanar or
// not; zero-area triangles take part as their edges.
bool TestTriangles(const Triangle3& a, const Triangle3& b);
