#include "meshgen/DistancePointToSegment.h"

#include <cmath>

double DistancePointToSegment(int px, int py, ZPoint a, ZPoint b) {
    return DistancePointToSegment(px, py, a.x, a.y, b.x, b.y);
}

double DistancePointToSegment(int px, int py, float ax, float ay, float bx, float by) {
    const float x = static_cast<float>(px), y = static_cast<float>(py);
    // v = P - A and w = B - A in single precision, as the points hold them.
    const float vx = x - ax, vy = y - ay;
    const float wx = bx - ax, wy = by - ay;
    const double vw = static_cast<double>(vx) * wx + static_cast<double>(vy) * wy;
    const double wLength = std::sqrt(static_cast<double>(wx) * wx + static_cast<double>(wy) * wy);

    float nx = ax, ny = ay;   // behind A: A itself
    if (vw >= 0.0) {
        if (wLength == 0.0) {
            nx = bx, ny = by;   // a segment of no length: its one position
        } else {
            const double t = vw / wLength / wLength;
            // The foot of the perpendicular, rounded to whole units (truncation of value + 0.5).
            const double qx = std::trunc(t * wx + 0.5);
            const double qy = std::trunc(t * wy + 0.5);
            if (std::sqrt(qx * qx + qy * qy) / wLength > 1.0) {
                nx = bx, ny = by;   // beyond B
            } else {
                nx = static_cast<float>(ax + qx);
                ny = static_cast<float>(ay + qy);
            }
        }
    }
    // As ZPoint::DistanceTo: differences, their sum of squares and its root in single precision.
    const float dx = x - nx, dy = y - ny;
    const float sum = static_cast<float>(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    return std::sqrt(sum);
}
