#pragma once

#include "platform/Vector2.h"
#include "platform/geometry/Line2.h"

// Orthogonal least-squares line of 2D points: the line through the points' mean along
// the direction of their largest spread, which minimises the sum of squared
// perpendicular distances. The direction is a unit vector, turned so that it points
// from the first point towards the last (as the direction of two points would).
// Fewer than two points, or points that all coincide, give the mean (the zero vector
// for no points) with the zero direction: test Direction for zero.
Line2 OrthogonalLineFit2(int count, const Vector2* points);
