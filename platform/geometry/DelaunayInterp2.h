#pragma once

#include "platform/Vector2.h"
#include "platform/geometry/Delaunay2.h"

#include <vector>

// Linear interpolation of values given at the vertices of a 2D Delaunay triangulation:
// inside a triangle the value is the barycentric blend of its three vertex values, so
// a linear field is reproduced exactly (to rounding).
class IntpLinearNonuniform2 {
public:
    // values: one per vertex of the triangulation, copied. The triangulation is
    // borrowed and must outlive this object.
    IntpLinearNonuniform2(const Delaunay2& triangulation, const double* values);

    // False (and value untouched) when p lies in no triangle (outside the hull beyond
    // the triangulation's tolerance, or an invalid triangulation).
    bool Evaluate(const Vector2& p, double& value) const;

private:
    const Delaunay2& m_triangulation;
    std::vector<double> m_values;
};
