/*
 * Computes arc lengths in space by Gauss quadrature over the curve's smooth pieces, and finds the
 * parameter at a given length by bracketed Newton steps. GetTime relies on GetLength for each
 * trial, which in turn hands the stretches between breaks to PieceLength.
 */
#include "platform/geometry/Curve3.h"

#include <algorithm>
#include <cmath>

namespace {

// 8-point Gauss-Legendre nodes and weights on [-1, 1].
constexpr double kNode[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
// Each weight serves two mirrored nodes, so these four sum to 1 rather than 2.
constexpr double kWeight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
constexpr int kSubIntervals = 4;   // per piece: speed is smooth within a piece

}  // namespace

Vector3 Curve3::GetTangent(double t) const {
    Vector3 d = GetFirstDerivative(t);
    d.Normalize();
    return d;
}

double Curve3::PieceLength(double a, double b) const {
    double sum = 0.0;
    // Four sub-intervals of eight nodes cost 32 speed evaluations a call, whatever the width.
    const double h = (b - a) / kSubIntervals;
    for (int s = 0; s < kSubIntervals; ++s) {
        const double mid = a + (s + 0.5) * h, half = 0.5 * h;
        for (int k = 0; k < 4; ++k)
            sum += kWeight[k] * half * (GetSpeed(mid - half * kNode[k]) + GetSpeed(mid + half * kNode[k]));
    }
    return sum;
}

double Curve3::GetLength(double t0, double t1) const {
    t0 = Clamp(t0);
    t1 = Clamp(t1);
    if (!(t1 > t0)) return 0.0;
    double sum = 0.0, a = t0;
    const int n = GetBreakCount();
    for (int i = 1; i < n && a < t1; ++i) {
        const double b = std::min(GetBreak(i), t1);
        if (b > a) {
            sum += PieceLength(a, b);
            a = b;
        }
    }
    return sum;
}

double Curve3::GetTime(double length, int iterations, double tolerance) const {
    if (!(length > 0.0)) return m_tMin;
    const double total = GetTotalLength();
    if (length >= total) return m_tMax;
    double lo = m_tMin, hi = m_tMax;
    // The first guess assumes constant speed; the steps below correct it.
    double t = m_tMin + (m_tMax - m_tMin) * length / total;
    for (int i = 0; i < iterations; ++i) {
        const double diff = GetLength(m_tMin, t) - length;
        if (std::fabs(diff) <= tolerance) return t;
        if (diff > 0.0) hi = t; else lo = t;
        const double speed = GetSpeed(t);
        // The derivative of length by parameter is the speed, hence diff / speed. On a curve over
        // 0 to 1, if t = 0.4 measures 1 too long at speed 10, the next trial is 0.3. Where the
        // curve almost stops the quotient would explode, so the bracket is halved instead.
        double next = speed > 1e-12 ? t - diff / speed : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);   // keep Newton inside the bracket
        t = next;
    }
    // Reached when the iterations run out; t is then the latest trial, not yet checked against the
    // tolerance.
    return t;
}
