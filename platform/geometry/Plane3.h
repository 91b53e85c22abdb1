#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Line3.h"

// The plane Normal . p = Constant. Normal is a unit vector for a plane built from points; a
// plane built from three collinear or coincident points has the zero normal (IsDegenerate)
// and every point then lies at signed distance -Constant = 0 from it.
class Plane3 {
public:
    Vector3 Normal;
    double Constant = 0.0;

    constexpr Plane3() = default;
    constexpr Plane3(const Vector3& normal, double constant) : Normal(normal), Constant(constant) {}
    // The plane with the given normal through point: Constant = normal . point.
    Plane3(const Vector3& normal, const Vector3& point) : Normal(normal), Constant(normal.Dot(point)) {}
    // The plane through three points: Normal = unit((p1 - p0) x (p2 - p0)) (the zero vector for
    // a cross product of length at most 1e-8), Constant = Normal . p0. Seen from the side the
    // normal points to, p0, p1, p2 run counter-clockwise.
    Plane3(const Vector3& p0, const Vector3& p1, const Vector3& p2);

    // Normal . p - Constant: positive on the side the normal points to; a true distance for a
    // unit normal.
    double DistanceTo(const Vector3& p) const { return Normal.Dot(p) - Constant; }
    // -1, 0 or 1 by the sign of DistanceTo(p).
    int WhichSide(const Vector3& p) const;
    // The foot point p - DistanceTo(p) Normal (for a unit normal).
    Vector3 Project(const Vector3& p) const { return p - Normal * DistanceTo(p); }
    bool IsDegenerate() const { return Normal == Vector3::ZERO; }

    // The line where two planes meet, with a unit direction along a.Normal x b.Normal and the
    // origin the point of the line nearest to the coordinate origin. Returns false, leaving
    // line unchanged, when either normal is zero or the normals are parallel (the sine of
    // their angle at most 1e-8): parallel planes never meet in a line.
    static bool Intersect(const Plane3& a, const Plane3& b, Line3& line);
};
