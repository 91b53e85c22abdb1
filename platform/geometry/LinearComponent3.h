#pragma once

#include <cmath>

#include "platform/Vector3.h"
#include "platform/geometry/Line3.h"
#include "platform/geometry/Ray3.h"
#include "platform/geometry/Segment3.h"

// Lines, rays and segments of space in one form, for the kit's own routines:
// Origin + t Direction for TMin <= t <= TMax, Direction unit or zero (a point: TMin = TMax = 0).
struct LinearComponent3 {
    Vector3 Origin;
    Vector3 Direction;
    double TMin = 0.0, TMax = 0.0;

    Vector3 At(double t) const { return t == 0.0 ? Origin : Origin + Direction * t; }
    bool IsPoint() const { return Direction.SquaredLength() == 0.0; }

    static LinearComponent3 FromLine(const Line3& line) { return Make(line.Origin, line.Direction, -INFINITY, INFINITY); }
    static LinearComponent3 FromRay(const Ray3& ray) { return Make(ray.Origin, ray.Direction, 0.0, INFINITY); }
    static LinearComponent3 FromSegment(const Segment3& s);

private:
    static LinearComponent3 Make(const Vector3& origin, const Vector3& direction, double tmin, double tmax);
};

// Parameters s on a and t on b of a pair of nearest points of two linear components.
void ClosestParameters(const LinearComponent3& a, const LinearComponent3& b, double& s, double& t);
