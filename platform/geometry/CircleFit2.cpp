#include "platform/geometry/CircleFit2.h"

#include <algorithm>
#include <cmath>

namespace {

enum class Spread { Coincident, Collinear, Planar };

// Mean, RMS size and shape of a point set from its covariance.
Spread Classify(int count, const Vector2* points, Vector2& mean, double& size)
{
    mean = Vector2::ZERO;
    double big = 0.0;
    for (int i = 0; i < count; ++i) {
        mean += points[i];
        big = std::max({big, std::fabs(points[i].x), std::fabs(points[i].y)});
    }
    mean /= static_cast<double>(count);
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (int i = 0; i < count; ++i) {
        const Vector2 d = points[i] - mean;
        sxx += d.x * d.x; syy += d.y * d.y; sxy += d.x * d.y;
    }
    sxx /= count; syy /= count; sxy /= count;
    size = std::sqrt(sxx + syy);
    if (!(size > 1e-12 * big) || size == 0.0) return Spread::Coincident;
    // Eigenvalues of the 2 x 2 covariance.
    const double half = 0.5 * (sxx + syy), root = std::hypot(0.5 * (sxx - syy), sxy);
    const double lmax = half + root, lmin = std::max(0.0, half - root);
    if (lmin <= 1e-12 * lmax) return Spread::Collinear;   // RMS ratio 1e-6, well above rounding
    return Spread::Planar;
}

bool Degenerate(Spread s, const Vector2& mean, Circle2& circle)
{
    if (s == Spread::Coincident) {
        circle.Center = mean;
        circle.Radius = 0.0;
    } else {
        circle.Center = mean;
        circle.Radius = INFINITY;
    }
    return false;
}

}  // namespace

bool CircleFit2(int count, const Vector2* points, int maxIterations, Circle2& circle, bool initialCenterIsAverage)
{
    if (count <= 0 || points == nullptr) return false;
    Vector2 mean;
    double size;
    const Spread s = Classify(count, points, mean, size);
    if (s != Spread::Planar) return Degenerate(s, mean, circle);

    Vector2 center = initialCenterIsAverage ? mean : circle.Center;
    const double step = 1e-8 * size;
    double radius = 0.0;
    for (int iter = 0; iter < maxIterations; ++iter) {
        double lsum = 0.0;
        Vector2 gsum;
        for (int i = 0; i < count; ++i) {
            const Vector2 d = center - points[i];
            const double len = d.Length();
            lsum += len;
            if (len > 0.0) gsum += d / len;
        }
        radius = lsum / count;
        const Vector2 next = mean + gsum * (radius / count);
        const Vector2 move = next - center;
        center = next;
        if (std::fabs(move.x) <= step && std::fabs(move.y) <= step) {
            double l = 0.0;   // the radius of the final centre
            for (int i = 0; i < count; ++i) l += (center - points[i]).Length();
            circle.Center = center;
            circle.Radius = l / count;
            return true;
        }
    }
    double l = 0.0;   // the radius of the last centre
    for (int i = 0; i < count; ++i) l += (center - points[i]).Length();
    radius = l / count;
    circle.Center = center;
    circle.Radius = radius;
    return false;
}

bool QuadraticCircleFit2(int count, const Vector2* points, Circle2& circle)
{
    if (count < 3 || points == nullptr) return false;
    Vector2 mean;
    double size;
    if (Classify(count, points, mean, size) != Spread::Planar) return false;
    // In coordinates q = (p - mean) / size the normal equations of
    //   minimise sum (|q|² + a.q + d)²
    // are [[Sxx, Sxy, 0], [Sxy, Syy, 0], [0, 0, n]] (a, d) = -(Sxxx + Sxyy, Sxxy + Syyy, Sxx + Syy),
    // the zeros because the q sum to zero.
    double sxx = 0, syy = 0, sxy = 0, rx = 0, ry = 0, rd = 0;
    for (int i = 0; i < count; ++i) {
        const Vector2 q = (points[i] - mean) / size;
        const double q2 = q.SquaredLength();
        sxx += q.x * q.x; syy += q.y * q.y; sxy += q.x * q.y;
        rx -= q2 * q.x; ry -= q2 * q.y; rd -= q2;
    }
    const double det = sxx * syy - sxy * sxy;   // > 0: not collinear
    const double ax = (rx * syy - sxy * ry) / det, ay = (sxx * ry - sxy * rx) / det;
    const double d = rd / count;
    const double r2 = 0.25 * (ax * ax + ay * ay) - d;
    if (!(r2 > 0.0) || !std::isfinite(r2)) return false;
    circle.Center = mean + Vector2(-0.5 * ax, -0.5 * ay) * size;
    circle.Radius = std::sqrt(r2) * size;
    return true;
}
