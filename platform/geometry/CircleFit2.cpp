#include "platform/geometry/CircleFit2.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

    // The least-squares circle for a fixed centre has the mean distance L̄ as its radius, so
    // the fit minimises G(c) = sum (L_i(c) - L̄(c))² over the centre alone. Levenberg-Marquardt
    // on the residuals g_i = L_i - L̄, whose gradients are u_i - ū (u_i the unit vector from
    // point i to the centre), goes downhill from the start as the plain fixed-point iteration
    // would, to the same minimum, but needs tens of steps where that needs thousands or more
    // on a short arc.
    Vector2 center = initialCenterIsAverage ? mean : circle.Center;
    const double step = 1e-8 * size;
    std::vector<Vector2> unit(static_cast<size_t>(count));
    auto evaluate = [&](const Vector2& c, double& meanL, Vector2& meanU) {
        meanL = 0.0;
        meanU = Vector2::ZERO;
        for (int i = 0; i < count; ++i) {
            const Vector2 d = c - points[i];
            const double len = d.Length();
            meanL += len;
            unit[static_cast<size_t>(i)] = len > 0.0 ? d / len : Vector2::ZERO;
            meanU += unit[static_cast<size_t>(i)];
        }
        meanL /= count;
        meanU /= static_cast<double>(count);
        double cost = 0.0;
        for (int i = 0; i < count; ++i) {
            const double g = (c - points[i]).Length() - meanL;
            cost += g * g;
        }
        return cost;
    };
    double meanL, lambda = 1e-3;
    Vector2 meanU;
    double cost = evaluate(center, meanL, meanU);
    bool converged = false;
    for (int iter = 0; iter < maxIterations && !converged; ++iter) {
        // Normal equations (A^T A + lambda diag) delta = -A^T g, rows of A = u_i - ū.
        double n00 = 0.0, n01 = 0.0, n11 = 0.0, b0 = 0.0, b1 = 0.0;
        for (int i = 0; i < count; ++i) {
            const Vector2 a = unit[static_cast<size_t>(i)] - meanU;
            const double g = (center - points[i]).Length() - meanL;
            n00 += a.x * a.x; n01 += a.x * a.y; n11 += a.y * a.y;
            b0 -= a.x * g; b1 -= a.y * g;
        }
        if (!(std::fabs(b0) + std::fabs(b1) > 0.0)) {   // a stationary point
            converged = true;
            break;
        }
        for (;;) {
            const double m00 = n00 + lambda * (n00 + 1e-300), m11 = n11 + lambda * (n11 + 1e-300);
            const double det = m00 * m11 - n01 * n01;
            Vector2 delta;
            if (det > 0.0 && std::isfinite(det))
                delta = Vector2((b0 * m11 - n01 * b1) / det, (m00 * b1 - n01 * b0) / det);
            const Vector2 trial = center + delta;
            double trialL;
            Vector2 trialU;
            const std::vector<Vector2> keep = unit;
            const double trialCost = evaluate(trial, trialL, trialU);
            const bool small = std::fabs(delta.x) <= step && std::fabs(delta.y) <= step;
            if (trialCost <= cost && std::isfinite(trialCost)) {
                center = trial;
                cost = trialCost;
                meanL = trialL;
                meanU = trialU;
                lambda = std::max(lambda * 0.1, 1e-12);
                converged = small;
                break;
            }
            unit = keep;
            if (small || lambda > 1e20) {   // no better centre within rounding
                converged = true;
                break;
            }
            lambda *= 10.0;
            if (++iter >= maxIterations) break;
        }
    }
    double l = 0.0;   // the radius of the final centre
    for (int i = 0; i < count; ++i) l += (center - points[i]).Length();
    circle.Center = center;
    circle.Radius = l / count;
    return converged;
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

double CircleFitSquares(int count, const Vector2* points, const Vector2& centre)
{
    if (count <= 0 || points == nullptr || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return INFINITY;
    Vector2 mean;
    for (int i = 0; i < count; ++i) mean += points[i];
    mean /= static_cast<double>(count);
    // |p - c| - |m - c| = (|q|² - 2 (c - m)·q) / (|p - c| + |m - c|) with q = p - m: the plain
    // |p - c| - r of a far centre is rounding of the size of the radius' last digit.
    const Vector2 v = centre - mean;
    const double d = v.Length();
    std::vector<double> offsets(static_cast<std::size_t>(count));
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const Vector2 q = points[i] - mean;
        const double far = (points[i] - centre).Length() + d;
        const double offset = far > 0.0 ? (q.SquaredLength() - 2.0 * v.Dot(q)) / far : 0.0;
        offsets[static_cast<std::size_t>(i)] = offset;
        sum += offset;
    }
    const double mid = sum / count;
    double squares = 0.0;
    for (double offset : offsets) squares += (offset - mid) * (offset - mid);
    return std::isfinite(squares) ? squares : INFINITY;
}

bool RobustCircleFit2(int count, const Vector2* points, int maxIterations, Circle2& circle)
{
    bool converged = CircleFit2(count, points, maxIterations, circle, true);
    Circle2 algebraic;
    if (QuadraticCircleFit2(count, points, algebraic)) {
        const bool fromAlgebraic = CircleFit2(count, points, maxIterations, algebraic, false);
        if (std::isfinite(algebraic.Radius) &&
            CircleFitSquares(count, points, algebraic.Center) < CircleFitSquares(count, points, circle.Center)) {
            circle = algebraic;
            converged = fromAlgebraic;
        }
    }
    return converged;
}
