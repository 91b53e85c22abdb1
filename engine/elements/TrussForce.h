#pragma once

#include <cmath>
#include <cstddef>

#include "engine/model/Node.h"

// A force of `magnitude` along the line from a to b, added to a's rows of F and taken from b's,
// in a plane model (two rows per node): what Truss::AddForceAlongLine does for two components,
// here for the loops that call it for every edge of a tissue at every step. Each row receives
// a's part before b's. Rows outside F, and nodes without a row, are left out.
inline void AddPlaneForceAlongLine(double* f, std::size_t n, double magnitude, const Node& na, const Node& nb)
{
    const int ka = na.GetNodeIndex(), kb = nb.GetNodeIndex();
    double delta[2];
    double length2 = 0.0;
    for (int p = 0; p < 2; ++p) {
        delta[p] = nb.m_Current[p] - na.m_Current[p];
        length2 += delta[p] * delta[p];
    }
    const double length = std::sqrt(length2);
    for (int p = 0; p < 2; ++p) {
        const double force = magnitude * delta[p] / length;
        const auto ia = static_cast<std::size_t>(ka) * 2 + static_cast<std::size_t>(p);
        const auto ib = static_cast<std::size_t>(kb) * 2 + static_cast<std::size_t>(p);
        if (ka >= 0 && ia < n) f[ia] += force;
        if (kb >= 0 && ib < n) f[ib] -= force;
    }
}
