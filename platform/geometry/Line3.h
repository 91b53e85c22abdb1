#pragma once

#include "platform/Vector3.h"

// An infinite line in space: Origin + t Direction for every real t, Direction a unit vector.
struct Line3 {
    Vector3 Origin;
    Vector3 Direction;

    constexpr Line3() = default;
    constexpr Line3(const Vector3& origin, const Vector3& direction) : Origin(origin), Direction(direction) {}

    Vector3 At(double t) const { return Origin + Direction * t; }
};
