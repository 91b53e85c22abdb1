#pragma once

#include <vector>

#include "platform/Vector2.h"
#include "platform/geometry/NaturalSpline2.h"

// The natural cubic spline (second derivative zero at both free ends) through points
// p0 .. p(n-1) at the parameters 0, 1, .., n - 1: one cubic segment per pair of
// neighbouring points. Two points give the straight segment between them; precondition:
// at least two points (fewer throw std::invalid_argument).
class ChainSpline : public NaturalSpline2 {
public:
    explicit ChainSpline(const std::vector<Vector2>& points);
};
