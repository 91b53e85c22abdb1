#pragma once

#include <cmath>

#include "platform/Vector2.h"

// A segment in the plane in centre form: Center + t Direction for -Extent <= t <= Extent,
// Direction a unit vector and Extent half the length. A segment whose Extent is 0 (or whose
// Direction or Extent is not finite, as when a caller marks a zero-length segment with
// huge direction components) is the single point Center for every routine of the kit.
struct Segment2 {
    Vector2 Center;
    Vector2 Direction;
    double Extent = 0.0;

    constexpr Segment2() = default;
    constexpr Segment2(const Vector2& center, const Vector2& direction, double extent)
        : Center(center), Direction(direction), Extent(extent) {}

    // The segment from p0 to p1: Direction = unit(p1 - p0) (the zero vector for a length of
    // at most 1e-8), Extent = half the length.
    static Segment2 FromEndpoints(const Vector2& p0, const Vector2& p1) {
        Vector2 d = p1 - p0;
        const double len = d.Normalize();
        return {(p0 + p1) * 0.5, d, len == 0.0 ? (p1 - p0).Length() * 0.5 : len * 0.5};
    }

    // True when the segment stands for the single point Center (see above).
    bool IsPoint() const {
        return !(Extent > 0.0) || !std::isfinite(Extent) || !std::isfinite(Direction.x) ||
               !std::isfinite(Direction.y) || Direction.SquaredLength() == 0.0 ||
               !std::isfinite(Direction.x * Extent) || !std::isfinite(Direction.y * Extent);
    }
    Vector2 NegativeEnd() const { return IsPoint() ? Center : Center - Direction * Extent; }
    Vector2 PositiveEnd() const { return IsPoint() ? Center : Center + Direction * Extent; }
};
