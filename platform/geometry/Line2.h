#pragma once

#include "platform/Vector2.h"

// An infinite line in the plane: Origin + t Direction for every real t. Direction is
// expected to be a unit vector; the routines of the kit that take a Line2 say what they do
// with a zero direction.
struct Line2 {
    Vector2 Origin;
    Vector2 Direction;

    constexpr Line2() = default;
    constexpr Line2(const Vector2& origin, const Vector2& direction) : Origin(origin), Direction(direction) {}

    Vector2 At(double t) const { return Origin + Direction * t; }
    // Positive on the left of Direction (counter-clockwise side), negative on the right;
    // a true distance for a unit Direction.
    double SignedDistance(const Vector2& p) const { return Direction.DotPerp(p - Origin); }
};
