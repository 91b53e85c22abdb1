#pragma once

#include <cmath>

// A segment in centre form: Center + t Direction for -Extent <= t <= Extent, Direction a
// unit vector and Extent half the length; Vector has Dimension components (Segment2 in the
// plane, Segment3 in space). A segment whose Extent is 0 (or whose Direction or Extent is
// not finite, as when a caller marks a zero-length segment with huge direction components)
// is the single point Center for every routine of the kit.
template <class Vector, int Dimension>
struct Segment {
    Vector Center;
    Vector Direction;
    double Extent = 0.0;

    constexpr Segment() = default;
    constexpr Segment(const Vector& center, const Vector& direction, double extent)
        : Center(center), Direction(direction), Extent(extent) {}

    // The segment from p0 to p1: Direction = unit(p1 - p0) (the zero vector for a length of
    // at most 1e-8), Extent = half the length.
    static Segment FromEndpoints(const Vector& p0, const Vector& p1) {
        Vector d = p1 - p0;
        const double len = d.Normalize();
        return {(p0 + p1) * 0.5, d, len == 0.0 ? (p1 - p0).Length() * 0.5 : len * 0.5};
    }

    // True when the segment stands for the single point Center (see above).
    bool IsPoint() const {
        if (!(Extent > 0.0) || !std::isfinite(Extent)) return true;
        for (int i = 0; i < Dimension; ++i)
            if (!std::isfinite(Direction[i])) return true;
        if (Direction.SquaredLength() == 0.0) return true;
        for (int i = 0; i < Dimension; ++i)
            if (!std::isfinite(Direction[i] * Extent)) return true;
        return false;
    }
    Vector NegativeEnd() const { return IsPoint() ? Center : Center - Direction * Extent; }
    Vector PositiveEnd() const { return IsPoint() ? Center : Center + Direction * Extent; }
};
