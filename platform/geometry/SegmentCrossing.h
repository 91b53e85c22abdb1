#pragma once

#include <cstddef>
#include <vector>

#include "platform/Vector2.h"

namespace korvo {

// Whether the segments a-b and c-d cross at one point inside both. Segments that only touch
// (an end on the other segment, a shared end) or lie along one line do not count: rounding
// puts corners on the sides of sound polygons.
inline bool SegmentsCross(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d)
{
    const auto side = [](const Vector2& o, const Vector2& p, const Vector2& q) {
        const double v = (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
        return (v > 0.0) - (v < 0.0);
    };
    return side(c, d, a) * side(c, d, b) < 0 && side(a, b, c) * side(a, b, d) < 0;
}

// Whether two sides of the closed polygon through `corners` that share no corner cross each
// other (a cell's outline pulled through itself). Sides that merely touch are not counted.
inline bool PolygonCrossesItself(const std::vector<Vector2>& corners)
{
    const std::size_t n = corners.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if ((j + 1) % n == i) continue;   // the side before i shares its corner
            if (SegmentsCross(corners[i], corners[(i + 1) % n], corners[j], corners[(j + 1) % n])) return true;
        }
    return false;
}

}  // namespace korvo
