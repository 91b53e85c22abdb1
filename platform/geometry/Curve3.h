#pragma once

#include "platform/Vector3.h"
#include "platform/geometry/Curve.h"

// A parametric curve in space.
using Curve3 = Curve<Vector3>;
extern template class Curve<Vector3>;
