#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Plane3.h"

// Orthogonal least-squares plane of points: through the points' mean, with the unit normal
// along the direction of least spread (the eigenvector of the smallest eigenvalue of the
// points' covariance), which minimises the sum of squared distances from the plane.
// Returns false, with the zero normal and constant 0, for fewer than three points or when
// the points are coincident or collinear (the RMS spread across the line of the points at
// most 1e-6 times the spread along it): no unique plane.
bool OrthogonalPlaneFit3(int count, const Vector3* points, Plane3& plane);
