#pragma once

#include "platform/Vector3.h"

// A sphere in space, centre and radius (same length unit as the centre).
struct Sphere3 {
    Vector3 Center;
    double Radius = 0.0;
};
