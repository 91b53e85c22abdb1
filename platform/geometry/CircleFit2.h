#pragma once

#include "platform/Vector2.h"
#include "platform/geometry/Circle2.h"

// Least-squares circle of points: the centre c and radius r that minimise the sum of
// (|p_i - c| - r)² (geometric distances). For a given centre the best radius is the mean
// distance, so the fit searches the centre alone, by damped Gauss-Newton (Levenberg-Marquardt)
// steps that each lower the sum, from the points' mean when initialCenterIsAverage is set,
// else from circle.Center as given; a step counts as an iteration, so does a refused trial.
// Stops when neither coordinate of the centre moves by more than 1e-8 times the points' size
// (their RMS distance from their mean) and returns true; after maxIterations returns false
// with the last centre. The radius is the mean distance from the centre returned.
// Degenerate input, all returning false:
// - no points: circle unchanged;
// - coincident points (or one point): centre at the point, radius 0;
// - collinear points (or two points; RMS spread off the line at most 1e-6 of that along the
//   line): no finite circle, centre at the mean and radius +infinity (curvature 1/radius = 0).
bool CircleFit2(int count, const Vector2* points, int maxIterations, Circle2& circle, bool initialCenterIsAverage);

// Algebraic circle: least squares on |p|² + a·p + d = 0, a linear problem whose solution
// gives centre -a/2 and radius √(|a|²/4 - d). Returns false, leaving the circle unchanged,
// for fewer than three points or for coincident or collinear points (as above).
bool QuadraticCircleFit2(int count, const Vector2* points, Circle2& circle);

// Sum of squared distances of the points to the circle about `centre` whose radius is their
// mean distance (the radius the fit gives a centre); +infinity for no points or a centre that
// is no point. Each distance is taken relative to that of the points' mean, so that a centre far
// out (a nearly straight arc, 1e15 away) keeps the digits of the points' own spread.
double CircleFitSquares(int count, const Vector2* points, const Vector2& centre);

// The least-squares circle of the points, guarded against a run-away descent: from the points'
// mean the fit of CircleFit2 can set off to the convex side of a short, noisy arc and follow
// the line's asymptote out to a radius of 1e11 and more, far from the arc's own circle. The
// fit is therefore also run from the algebraic circle, which lies on the arc's side, and the
// circle nearer the points (CircleFitSquares) is kept. Result and degenerate cases as
// CircleFit2 started from the mean; the result is that of the fit kept.
bool RobustCircleFit2(int count, const Vector2* points, int maxIterations, Circle2& circle);
