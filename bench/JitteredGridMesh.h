#pragma once

// The digitised mesh of the mesh benches: a grid of quadrilateral cells 10 pixels apart whose
// corners are moved by up to 2 pixels along a fixed pseudo-random sequence, so every run
// measures the same mesh.

#include <algorithm>

#include "digitizing/objectdata.h"

namespace benchsupport {

// (columns + 1) x (rows + 1) points with ids row by row from 1, each with `pointValue`, and
// the first `polygons` cells row by row (at most columns x rows), each with `area0`.
inline objectdata JitteredGridMesh(int columns, int rows, int polygons, double pointValue = ZPoint().value,
                                   double area0 = ZPoly().area0) {
    objectdata mesh;
    unsigned state = 12345;
    const auto jitter = [&state]() {
        state = state * 1103515245u + 12345u;
        return static_cast<float>((state >> 16) % 401) / 100.0f - 2.0f;
    };
    const auto id = [columns](int r, int c) { return r * (columns + 1) + c + 1; };
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            ZPoint p;
            p.iden = id(r, c);
            p.x = 10.0f * c + jitter();
            p.y = 10.0f * r + jitter();
            p.value = pointValue;
            mesh.m_points[p.iden] = p;
        }
    polygons = std::min(polygons, columns * rows);
    int made = 0;
    for (int r = 0; r < rows && made < polygons; ++r)
        for (int c = 0; c < columns && made < polygons; ++c) {
            ZPoly poly(++made);
            poly.pointIds = {id(r, c), id(r, c + 1), id(r + 1, c + 1), id(r + 1, c)};
            poly.area0 = area0;
            mesh.m_polygons.push_back(poly);
        }
    return mesh;
}

}  // namespace benchsupport
