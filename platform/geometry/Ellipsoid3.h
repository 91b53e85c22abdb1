#pragma once

#include "platform/Vector3.h"

// An ellipsoid in space: the points Center + Σ t_i·Axis[i] with Σ (t_i / Extent[i])² = 1.
// Axis holds three perpendicular unit vectors, Extent the semi-axis lengths (> 0).
struct Ellipsoid3 {
    Vector3 Center;
    Vector3 Axis[3] = {Vector3::UNIT_X, Vector3::UNIT_Y, Vector3::UNIT_Z};
    double Extent[3] = {1.0, 1.0, 1.0};
};
