#pragma once

#include <cmath>

#include "platform/Vector3.h"
#include "platform/geometry/Sphere3.h"

// Least-squares sphere of points by fixed-point iteration on the geometric distance:
// with L̄ the mean distance of the points from the current centre and Ḡ the mean of
// the unit vectors from the points towards it, the next centre is mean + L̄·Ḡ and
// the radius L̄. Starts from the points' mean when initialCenterIsAverage is set,
// else from sphere.Center as given. Stops when no coordinate of the centre moves by
// more than 1e-8 times the points' size (returns true) or after maxIterations
// (returns false, the sphere holds the last iterate). No points: false, sphere unchanged.
bool SphereFit3(int count, const Vector3* points, int maxIterations, Sphere3& sphere,
                bool initialCenterIsAverage);

// Algebraic sphere: least squares on |p|² + a·p + d = 0, a linear problem whose
// solution gives centre −a/2 and radius √(|a|²/4 − d). Returns false and leaves the
// sphere unchanged for fewer than four points, for points that lie in a plane or on a
// line (no unique sphere), or for a non-positive squared radius.
bool QuadraticSphereFit3(int count, const Vector3* points, Sphere3& sphere);

// One update of the fixed-point sphere fit of n points about their `mean`, from the sum of
// their distances from the current centre (`distances`) and the sum of the unit vectors from
// them towards it (`towardsCentre`): the new radius and centre. True when the centre moved by
// no more than `tol` along every axis.
inline bool SphereFitUpdate(const Vector3& mean, double n, double distances, const Vector3& towardsCentre, double tol,
                            Vector3& centre, double& radius)
{
    const Vector3 previous = centre;
    radius = distances / n;
    centre = mean + (towardsCentre / n) * radius;
    const Vector3 step = centre - previous;
    return std::fabs(step.x) <= tol && std::fabs(step.y) <= tol && std::fabs(step.z) <= tol;
}
