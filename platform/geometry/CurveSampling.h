#pragma once

#include <vector>

#include "platform/Vector2.h"
#include "platform/geometry/Curve2.h"

// Samples the curve at count points equally spaced in arc length, the first at the
// curve's start and the last at its end (count - 1 equal steps). Each parameter is found
// with 32 iterations and tolerance 1e-6 and kept in single precision. Fewer than two
// points asked give an empty result.
std::vector<Vector2> SampleCurveEqualArcLength(const Curve2& curve, int count);
