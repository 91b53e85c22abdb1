#pragma once

#include "platform/Vector3.h"

// A half line in space: Origin + t Direction for t >= 0, Direction a unit vector.
struct Ray3 {
    Vector3 Origin;
    Vector3 Direction;

    constexpr Ray3() = default;
    constexpr Ray3(const Vector3& origin, const Vector3& direction) : Origin(origin), Direction(direction) {}

    Vector3 At(double t) const { return Origin + Direction * t; }
};
