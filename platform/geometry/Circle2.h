#pragma once

#include "platform/Vector2.h"

// A circle in the plane, centre and radius (same length unit as the centre).
struct Circle2 {
    Vector2 Center;
    double Radius = 0.0;
};
