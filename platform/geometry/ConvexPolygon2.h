#pragma once

#include <span>
#include <vector>

#include "platform/Vector2.h"
#include "platform/geometry/Line2.h"

// A polygon of the plane by its vertex list (closed: the last vertex joins the first).
// Area, vertex mean and edge lines hold for any simple polygon; clipping and splitting are
// exact only for convex ones (a non-convex polygon may come out with overlapping parts).
class ConvexPolygon2 {
public:
    ConvexPolygon2() = default;
    explicit ConvexPolygon2(std::vector<Vector2> vertices) : m_vertices(std::move(vertices)) {}

    const std::vector<Vector2>& Vertices() const { return m_vertices; }
    int VertexCount() const { return static_cast<int>(m_vertices.size()); }
    bool IsEmpty() const { return m_vertices.size() < 3; }

    // Half the shoelace sum: positive for counter-clockwise vertices; 0 for fewer than three.
    double SignedArea() const;
    double Area() const;
    // The mean of the vertices; the zero vector for no vertices.
    Vector2 VertexMean() const;
    // Edge i runs from vertex i to vertex i + 1: Origin = vertex i, Direction = the unit edge
    // vector (zero for a repeated vertex). For a counter-clockwise polygon the inside lies on
    // the left of every edge line (Line2::SignedDistance >= 0).
    std::vector<Line2> EdgeLines() const;
    // Reverses the vertex order (and so the sign of the area).
    void Reverse();

    // Keeps the part on the left of the line (SignedDistance >= 0; a line with a zero direction
    // keeps everything). Returns false, leaving an
    // empty polygon, when fewer than three vertices remain.
    bool Clip(const Line2& line);
    // The parts on the left and on the right of the line; either may be empty.
    void Split(const Line2& line, ConvexPolygon2& left, ConvexPolygon2& right) const;

private:
    std::vector<Vector2> m_vertices;
};
