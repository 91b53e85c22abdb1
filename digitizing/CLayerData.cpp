#include "digitizing/CLayerData.h"

#include <cmath>

double CLayerData::FindNearestPoint(double x, double y, double xScale, double yScale) const {
    const double px = x / xScale, py = y / yScale;
    double best = 9999999999.0;
    for (const Vector2& p : m_points) {
        const double d = std::hypot(p.X() - px, p.Y() - py);
        if (d < best) best = d;
    }
    return best;
}

bool CLayerData::SampleCurve(int&, double*&) const { return false; }
