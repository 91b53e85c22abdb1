#include "platform/geometry/PointInPolygon2.h"

bool PointInPolygon(std::span<const Vector2> polygon, const Vector2& p)
{
    const size_t n = polygon.size();
    if (n < 3) return false;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vector2& a = polygon[i];
        const Vector2& b = polygon[j];
        // The edge straddles the horizontal through p (one end strictly above, the other not);
        // this half-open rule counts a vertex on the ray once.
        if ((a.y > p.y) != (b.y > p.y)) {
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < x) inside = !inside;
        }
    }
    return inside;
}
