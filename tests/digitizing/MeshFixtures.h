#pragma once

#include <initializer_list>
#include <utility>

#include "digitizing/objectdata.h"

// Adds a point with the given id and position (value 1, home 1).
inline ZPoint& PutPoint(objectdata& mesh, int id, float x, float y, int home = 1) {
    ZPoint p;
    p.iden = id;
    p.x = x;
    p.y = y;
    p.home = home;
    return mesh.m_points[id] = p;
}

inline ZPoly& PutPolygon(objectdata& mesh, int id, std::initializer_list<int> ids) {
    ZPoly poly(id);
    poly.pointIds = ids;
    mesh.m_polygons.push_back(poly);
    return mesh.m_polygons.back();
}

//  4 ---- 5 ---- 6
//  |  p1  |  p2  |      two 10 x 10 squares sharing the side 2-5
//  1 ---- 2 ---- 3
inline objectdata TwoSquares() {
    objectdata mesh;
    PutPoint(mesh, 1, 0, 0);
    PutPoint(mesh, 2, 10, 0);
    PutPoint(mesh, 3, 20, 0);
    PutPoint(mesh, 4, 0, 10);
    PutPoint(mesh, 5, 10, 10);
    PutPoint(mesh, 6, 20, 10);
    PutPolygon(mesh, 1, {1, 2, 5, 4});
    PutPolygon(mesh, 2, {2, 3, 6, 5});
    return mesh;
}
