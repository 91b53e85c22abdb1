#pragma once

#include "platform/Vector2.h"

// An infinite line in the plane: Origin + t·Direction. Direction is a unit vector
// wherever it comes from a fit; the zero vector marks a line that could not be found.
struct Line2 {
    Vector2 Origin;
    Vector2 Direction;
};
