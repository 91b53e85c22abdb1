#include "meshgen/DistancePointToSegment.h"

#include <cmath>

double DistancePointToSegment(int px, int py, ZPoint a, ZPoint b) {
    ZPoint p;
    p.x = static_cast<float>(px);
    p.y = static_cast<float>(py);
    // v = P - A and w = B - A in single precision, as the points hold them.
    const float vx = p.x - a.x, vy = p.y - a.y;
    const float wx = b.x - a.x, wy = b.y - a.y;
    const double vw = static_cast<double>(vx) * wx + static_cast<double>(vy) * wy;
    const double wLength = std::sqrt(static_cast<double>(wx) * wx + static_cast<double>(wy) * wy);

    ZPoint nearest = a;
    if (vw < 0.0) {
        nearest = a;   // behind A
    } else if (wLength == 0.0) {
        nearest = b;   // a segment of no length: its one position
    } else {
        const double t = vw / wLength / wLength;
        // The foot of the perpendicular, rounded to whole units (truncation of value + 0.5).
        const double qx = std::trunc(t * wx + 0.5);
        const double qy = std::trunc(t * wy + 0.5);
        if (std::sqrt(qx * qx + qy * qy) / wLength > 1.0) {
            nearest = b;   // beyond B
        } else {
            nearest.x = static_cast<float>(a.x + qx);
            nearest.y = static_cast<float>(a.y + qy);
        }
    }
    return p.DistanceTo(nearest);
}
