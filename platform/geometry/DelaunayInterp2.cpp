/*
 * Finds the triangle holding a query point, then blends the values its three vertex indices
 * select.
 */
#include "platform/geometry/DelaunayInterp2.h"

IntpLinearNonuniform2::IntpLinearNonuniform2(const Delaunay2& triangulation, const double* values)
    : m_triangulation(triangulation) {
    // Null values give a field of zeros.
    if (values != nullptr) m_values.assign(values, values + triangulation.GetVertexCount());
    else m_values.assign(triangulation.GetVertexCount(), 0.0);
}

bool IntpLinearNonuniform2::Evaluate(const Vector2& p, double& value) const {
    const int t = m_triangulation.GetContainingTriangle(p);
    if (t < 0) return false;
    double b[3];
    m_triangulation.GetBarycentricSet(t, p, b);
    const int* idx = &m_triangulation.GetIndices()[3 * t];
    // Within tolerance outside an edge one weight is negative, so this extrapolates slightly:
    // weights 0.6, 0.5, −0.1 on values 1, 2, 3 give 1.3.
    value = b[0] * m_values[idx[0]] + b[1] * m_values[idx[1]] + b[2] * m_values[idx[2]];
    return true;
}
