#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

#include "engine/model/Node.h"
#include "engine/model/TunedPaths.h"

// A force of `magnitude` along the line from a to b, added to a's rows of F and taken from b's,
// in a plane model (two rows per node): what Truss::AddForceAlongLine does for two components,
// here for the loops that call it for every edge of a tissue at every step. The operations
// are those of the loop for any number of components, x in one lane and y in the other (x*x is
// never -0, so the loop's 0 + x*x is x*x); each row receives a's part before b's, as there.
// Rows outside F, and nodes without a row, are left out.
inline void AddPlaneForceAlongLineTwoLanes(double* f, std::size_t n, double magnitude, const Node& na,
                                           const Node& nb)
{
    const int ka = na.GetNodeIndex(), kb = nb.GetNodeIndex();
    const __m128d delta = _mm_sub_pd(_mm_loadu_pd(nb.m_Current), _mm_loadu_pd(na.m_Current));
    const __m128d squares = _mm_mul_pd(delta, delta);
    const double length = std::sqrt(_mm_cvtsd_f64(squares) + _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares)));
    const __m128d force = _mm_div_pd(_mm_mul_pd(_mm_set1_pd(magnitude), delta), _mm_set1_pd(length));
    const auto ia = static_cast<std::size_t>(ka) * 2, ib = static_cast<std::size_t>(kb) * 2;
    if (ka >= 0 && ia + 1 < n) {
        _mm_storeu_pd(f + ia, _mm_add_pd(_mm_loadu_pd(f + ia), force));
    } else if (ka >= 0 && ia < n) {
        f[ia] += _mm_cvtsd_f64(force);
    }
    if (kb >= 0 && ib + 1 < n) {
        _mm_storeu_pd(f + ib, _mm_sub_pd(_mm_loadu_pd(f + ib), force));
    } else if (kb >= 0 && ib < n) {
        f[ib] -= _mm_cvtsd_f64(force);
    }
}

// The same, one component after the other, as the loop for any number of components does it.
inline void AddPlaneForceAlongLinePlain(double* f, std::size_t n, double magnitude, const Node& na, const Node& nb)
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

inline void AddPlaneForceAlongLine(double* f, std::size_t n, double magnitude, const Node& na, const Node& nb)
{
    if (korvo::Tuned(korvo::TunedPath::PlaneTrussForce))
        AddPlaneForceAlongLineTwoLanes(f, n, magnitude, na, nb);
    else
        AddPlaneForceAlongLinePlain(f, n, magnitude, na, nb);
}
