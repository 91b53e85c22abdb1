#pragma once

#include "platform/Vector2.h"
#include "platform/geometry/Curve2.h"
#include "platform/geometry/NaturalSpline.h"

// The natural cubic spline of the plane, with free or closed ends.
using NaturalSpline2 = NaturalSpline<Vector2>;
extern template class NaturalSpline<Vector2>;
