#pragma once

#include "platform/Vector2.h"
#include "platform/geometry/Curve.h"

// A parametric curve in the plane.
using Curve2 = Curve<Vector2>;
extern template class Curve<Vector2>;
