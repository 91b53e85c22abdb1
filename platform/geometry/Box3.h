#pragma once

#include "platform/Vector3.h"

// A box in space: Center + Σ t_i·Axis[i] with |t_i| ≤ Extent[i]. The axes are unit
// vectors and mutually perpendicular; extents are half the box's side lengths (the
// Gaussian fit uses them as the semi-axes of the points' spread instead, see BoxFit.h).
struct Box3 {
    Vector3 Center;
    Vector3 Axis[3] = {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z};
    double Extent[3] = {0.0, 0.0, 0.0};
};
