#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Box3.h"

// Box fits of a set of points. Every fit accepts any count: no points give the default
// box (centre at the origin, coordinate axes, zero extents); coincident points give
// zero extents. Axes come as a right-handed frame (Axis[2] = Axis[0] × Axis[1]).

// Axis-aligned box: centre (min + max)/2, the coordinate axes, extents (max − min)/2.
Box3 ContAlignedBox(int count, const Vector3* points);

// Gaussian fit: centre at the points' mean, axes the eigenvectors of their covariance
// matrix, largest spread first, extents √(3·λ_i) with λ_i the covariance's eigenvalues
// (the population covariance). For points spread over a sphere of radius r this gives
// extents r, and in general an ellipsoid of the points' size, so the box serves as the
// first guess of an ellipsoid fit. The points need not lie inside the box.
Box3 GaussPointsFit3(int count, const Vector3* points);

// Oriented bounding box: the axes of the Gaussian fit, extents and centre from the
// smallest and largest projections of the points on each axis, so every point lies
// inside (up to rounding).
Box3 ContOrientedBox(int count, const Vector3* points);
