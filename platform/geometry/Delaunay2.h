#pragma once

#include "platform/Vector2.h"

#include <vector>

// Delaunay triangulation of points in the plane (built with qhull), with a point
// locator for queries.
//
// epsilon is a length relative to the points' extent (the larger side of their
// bounding box): input whose points all lie within it of one line (or of one point)
// has no triangulation, and a query point within it outside a triangle's edge still
// counts as in that triangle, so points on the hull's edges are found despite rounding.
// Coincident input points are used once (one of them becomes the vertex).
class Delaunay2 {
public:
    Delaunay2(int count, const Vector2* vertices, double epsilon);

    // False for fewer than three points, collinear or coincident points, or a failure
    // of the triangulation; there are then no triangles and every query finds none.
    bool IsValid() const { return !m_indices.empty(); }

    int GetVertexCount() const { return int(m_vertices.size()); }
    const Vector2& GetVertex(int i) const { return m_vertices[i]; }
    int GetSimplexCount() const { return int(m_indices.size() / 3); }
    // Three vertex indices per triangle, counter-clockwise.
    const std::vector<int>& GetIndices() const { return m_indices; }

    // The triangle containing p (within epsilon), the one p lies deepest in where
    // several do; −1 when there is none.
    int GetContainingTriangle(const Vector2& p) const;

    // Barycentric coordinates of p in triangle i (they sum to 1; negative outside).
    void GetBarycentricSet(int i, const Vector2& p, double bary[3]) const;

private:
    void BuildLocator();

    std::vector<Vector2> m_vertices;
    std::vector<int> m_indices;
    double m_epsilon;     // relative, as given
    double m_tolerance;   // absolute: epsilon times the extent
    Vector2 m_min;
    double m_cellSize = 1.0;
    int m_nx = 0, m_ny = 0;
    std::vector<int> m_cellStart, m_cellTriangles;   // CSR: triangles touching each cell
};
