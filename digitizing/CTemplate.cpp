#include "digitizing/CTemplate.h"

#include <cmath>

void CTemplate::GetBoundingBox(int& xMin, int& xMax, int& yMin, int& yMax) const {
    const float ex = static_cast<float>(std::fabs(m_u.X()) + std::fabs(m_v.X()));
    const float ey = static_cast<float>(std::fabs(m_u.Y()) + std::fabs(m_v.Y()));
    xMin = static_cast<int>(std::floor(m_centre.X() - ex));
    xMax = static_cast<int>(std::ceil(m_centre.X() + ex));
    yMin = static_cast<int>(std::floor(m_centre.Y() - ey));
    yMax = static_cast<int>(std::ceil(m_centre.Y() + ey));
}

bool CTemplate::IsInside(double x, double y) const {
    if (m_u.X() == 0.0) return true;
    const double px = m_centre.X() - m_u.X() - m_v.X(), py = m_centre.Y() - m_u.Y() - m_v.Y();
    const double ux = 2.0 * m_u.X(), uy = 2.0 * m_u.Y(), vx = 2.0 * m_v.X(), vy = 2.0 * m_v.Y();
    const double denominator = vy - uy * vx / ux;
    if (denominator == 0.0) return true;   // a flat parallelogram: no solvable test either
    const double t = ((y - py) - uy * (x - px) / ux) / denominator;
    if (t < 0.0 || t > 1.0) return false;
    const double s = ((x - px) - vx * t) / ux;
    return s >= 0.0 && s <= 1.0;
}

bool CTemplate::RowSpan(int y, int xMin, int xMax, int& l, int& r) const {
    l = xMin;
    r = xMax;
    while (l < r && !IsInside(l, y)) ++l;
    while (r > l && !IsInside(r, y)) --r;
    return !(l == r && !IsInside(l, y));
}

void CTemplate::GetPixelLocations(std::vector<CnPixelLoc>* out) const {
    out->clear();
    int xMin, xMax, yMin, yMax;
    GetBoundingBox(xMin, xMax, yMin, yMax);
    for (int y = yMin; y <= yMax; ++y) {
        int l, r;
        if (!RowSpan(y, xMin, xMax, l, r)) continue;
        for (int x = l; x <= r; ++x) out->emplace_back(x, y);
    }
}
