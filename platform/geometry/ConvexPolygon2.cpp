/*
 * Measures a polygon held as a vertex loop and cuts it by directed lines. Clipping and splitting
 * share one half-plane routine, whose sign argument selects the side to keep, and replace whole
 * vertex lists rather than editing them in place. Edges wrap from the last vertex to the first by
 * an index taken modulo the count.
 */
#include "platform/geometry/ConvexPolygon2.h"

#include <algorithm>
#include <cmath>

namespace {

// Sutherland-Hodgman against one half-plane: keeps the vertices with sign * distance >= 0 and
// adds the crossing points of the edges that change side.
std::vector<Vector2> ClipHalfPlane(const std::vector<Vector2>& in, const Line2& line, double sign)
{
    std::vector<Vector2> out;
    const size_t n = in.size();
    if (n == 0) return out;
    // A line cuts at most two edges of a convex polygon and then drops at least one vertex, so the
    // result grows by one at most.
    out.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) {
        const Vector2& p = in[i];
        const Vector2& q = in[(i + 1) % n];
        // With dp = 1 and dq = -3 the crossing lies 1 / (1 + 3) = 0.25 of the way from p to q. A
        // vertex exactly on the line is kept by the >= test and, the crossing test being strict,
        // is not added twice.
        const double dp = sign * line.SignedDistance(p), dq = sign * line.SignedDistance(q);
        if (dp >= 0.0) out.push_back(p);
        if ((dp > 0.0 && dq < 0.0) || (dp < 0.0 && dq > 0.0)) out.push_back(p + (q - p) * (dp / (dp - dq)));
    }
    if (out.size() < 3) out.clear();
    return out;
}

}  // namespace

double ConvexPolygon2::SignedArea() const
{
    const size_t n = m_vertices.size();
    if (n < 3) return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += m_vertices[i].DotPerp(m_vertices[(i + 1) % n]);
    return 0.5 * sum;
}

double ConvexPolygon2::Area() const
{
    return std::fabs(SignedArea());
}

Vector2 ConvexPolygon2::VertexMean() const
{
    if (m_vertices.empty()) return Vector2::ZERO;
    Vector2 sum;
    for (const Vector2& v : m_vertices) sum += v;
    // Each vertex weighs the same, so this is not the centroid of the area in general.
    return sum / static_cast<double>(m_vertices.size());
}

std::vector<Line2> ConvexPolygon2::EdgeLines() const
{
    std::vector<Line2> lines;
    const size_t n = m_vertices.size();
    lines.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        Vector2 d = m_vertices[(i + 1) % n] - m_vertices[i];
        const double len = d.Length();
        // A repeated vertex still gets an entry, which keeps line i matched to vertex i.
        lines.emplace_back(m_vertices[i], len > 0.0 ? d / len : Vector2::ZERO);
    }
    return lines;
}

void ConvexPolygon2::Reverse()
{
    std::reverse(m_vertices.begin(), m_vertices.end());
}

bool ConvexPolygon2::Clip(const Line2& line)
{
    m_vertices = ClipHalfPlane(m_vertices, line, 1.0);
    return !m_vertices.empty();
}

void ConvexPolygon2::Split(const Line2& line, ConvexPolygon2& left, ConvexPolygon2& right) const
{
    // Both parts are computed before either output is written, so an output may be this polygon
    // itself.
    std::vector<Vector2> l = ClipHalfPlane(m_vertices, line, 1.0);
    std::vector<Vector2> r = ClipHalfPlane(m_vertices, line, -1.0);
    left.m_vertices = std::move(l);
    right.m_vertices = std::move(r);
}
