#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Curve3.h"
#include "platform/geometry/NaturalSpline.h"

// The natural cubic spline in space; the engine's curves through point clouds use free ends.
using NaturalSpline3 = NaturalSpline<Vector3>;
extern template class NaturalSpline<Vector3>;
