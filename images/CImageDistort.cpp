#include "images/CImageDistort.h"

#include <cmath>

CImageDistortLinear::CImageDistortLinear(double sx, double sy, double cx, double cy) : m_cx(cx), m_cy(cy) {
    m_fx = sx > 0.0 ? 1.0 / sx : 1.0;
    m_fy = sy > 0.0 ? 1.0 / sy : 1.0;
    m_bIdentity = (m_fx == 1.0 && m_fy == 1.0);
    // Square pixels map to pixel units; the identity flag keeps the scales' first verdict.
    if (std::fabs(m_fx - m_fy) < 0.001) m_fx = m_fy = 1.0;
}

void CImageDistortLinear::SetScales(const std::vector<double>& scales) {
    if (scales.size() < 2) return;
    m_fx = scales[0];
    m_fy = scales[1];
    m_bIdentity = (m_fx == 1.0 && m_fy == 1.0);
}
