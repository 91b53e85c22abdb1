#pragma once

#include <cmath>
#include <cstddef>

#include "engine/model/Node.h"

// A force of `magnitude` along the line from a to b, added to a's rows of F and taken from b's,
// in a plane model (two rows per node): what Truss::AddForceAlongLine does for two components,
// here for the loops that call it for every edge of a tissue at every step. The operations
// and their order are those of the loop for any number of components (x*x is never -0, so the
// loop's 0 + x*x is x*x). Rows outside F, and nodes without a row, are left out.
inline void AddPlaneForceAlongLine(double* f, std::size_t n, double magnitude, const Node& na, const Node& nb)
{
    const int ka = na.GetNodeIndex(), kb = nb.GetNodeIndex();
    const double dx = nb.m_Current[0] - na.m_Current[0];
    const double dy = nb.m_Current[1] - na.m_Current[1];
    const double length = std::sqrt(dx * dx + dy * dy);
    const double fx = magnitude * dx / length;
    const double fy = magnitude * dy / length;
    const auto ia = static_cast<std::size_t>(ka) * 2, ib = static_cast<std::size_t>(kb) * 2;
    if (ka >= 0 && ia < n) f[ia] += fx;
    if (kb >= 0 && ib < n) f[ib] -= fx;
    if (ka >= 0 && ia + 1 < n) f[ia + 1] += fy;
    if (kb >= 0 && ib + 1 < n) f[ib + 1] -= fy;
}
