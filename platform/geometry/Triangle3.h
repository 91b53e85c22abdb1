#pragma once

#include "platform/Vector3.h"

// A triangle in space by its three corners.
struct Triangle3 {
    Vector3 V[3];

    constexpr Triangle3() = default;
    constexpr Triangle3(const Vector3& v0, const Vector3& v1, const Vector3& v2) : V{v0, v1, v2} {}

    // (V1 - V0) x (V2 - V0): twice the area in length, along the normal of the corners'
    // counter-clockwise order.
    Vector3 AreaNormal() const { return (V[1] - V[0]).Cross(V[2] - V[0]); }
};
