#pragma once

#include <span>
#include <vector>

#include "platform/Vector2.h"

// Point-in-polygon by the even-odd rule: a point is inside when a ray from it towards +x
// crosses the polygon's edges an odd number of times. The polygon is closed (the last vertex
// joins the first), may be non-convex or self-intersecting and either orientation. Points on
// the boundary may count either way. Fewer than three vertices contain nothing.
bool PointInPolygon(std::span<const Vector2> polygon, const Vector2& p);

// The same test over a vertex list the object keeps (a copy).
class PointInPolygon2 {
public:
    explicit PointInPolygon2(std::vector<Vector2> vertices) : m_vertices(std::move(vertices)) {}
    bool Contains(const Vector2& p) const { return PointInPolygon(m_vertices, p); }
    bool Contains(double x, double y) const { return Contains(Vector2(x, y)); }
    const std::vector<Vector2>& Vertices() const { return m_vertices; }

private:
    std::vector<Vector2> m_vertices;
};
