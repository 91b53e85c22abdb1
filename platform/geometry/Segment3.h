#pragma once

#include <cmath>

#include "platform/Vector3.h"

// A segment in space in centre form: Center + t Direction for -Extent <= t <= Extent,
// Direction a unit vector and Extent half the length. As for Segment2, an Extent of 0 or a
// direction that is zero or not finite makes it the single point Center.
struct Segment3 {
    Vector3 Center;
    Vector3 Direction;
    double Extent = 0.0;

    constexpr Segment3() = default;
    constexpr Segment3(const Vector3& center, const Vector3& direction, double extent)
        : Center(center), Direction(direction), Extent(extent) {}

    // The segment from p0 to p1: Direction = unit(p1 - p0) (the zero vector for a length of
    // at most 1e-8), Extent = half the length.
    static Segment3 FromEndpoints(const Vector3& p0, const Vector3& p1) {
        Vector3 d = p1 - p0;
        const double len = d.Normalize();
        return {(p0 + p1) * 0.5, d, len == 0.0 ? (p1 - p0).Length() * 0.5 : len * 0.5};
    }

    bool IsPoint() const {
        return !(Extent > 0.0) || !std::isfinite(Extent) || !std::isfinite(Direction.x) ||
               !std::isfinite(Direction.y) || !std::isfinite(Direction.z) ||
               Direction.SquaredLength() == 0.0 || !std::isfinite(Direction.x * Extent) ||
               !std::isfinite(Direction.y * Extent) || !std::isfinite(Direction.z * Extent);
    }
    Vector3 NegativeEnd() const { return IsPoint() ? Center : Center - Direction * Extent; }
    Vector3 PositiveEnd() const { return IsPoint() ? Center : Center + Direction * Extent; }
};
