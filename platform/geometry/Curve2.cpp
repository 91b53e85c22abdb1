/*
 * Integrates speed to get arc length and inverts that map to find the parameter for a given
 * length. Lengths are summed piece by piece so that a quadrature interval does not cross a break,
 * and the inversion repeatedly measures the length from the start of the curve.
 */
#include "platform/geometry/Curve2.h"

#include <algorithm>
#include <cmath>

namespace {

// 5-point Gauss-Legendre rule on [-1, 1]: exact for polynomials up to degree 9.
constexpr double kNode[5] = {0.0, 0.5384693101056831, -0.5384693101056831, 0.9061798459386640, -0.9061798459386640};
// Matched to kNode by index. The weights sum to 2, the width of [-1, 1], so constant speed
// integrates exactly up to rounding.
constexpr double kWeight[5] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891,
                               0.2369268850561891};
// Sub-intervals per piece: the speed of a cubic piece is smooth but not polynomial.
constexpr int kSubIntervals = 8;

}  // namespace

Vector2 Curve2::GetTangent(double t) const
{
    Vector2 d = GetFirstDerivative(t);
    d.Normalize();
    return d;
}

double Curve2::PieceLength(double a, double b) const
{
    const double h = (b - a) / kSubIntervals;
    double sum = 0.0;
    for (int s = 0; s < kSubIntervals; ++s) {
        const double mid = a + (s + 0.5) * h, half = 0.5 * h;
        for (int k = 0; k < 5; ++k) sum += kWeight[k] * half * GetSpeed(mid + half * kNode[k]);
    }
    return sum;
}

double Curve2::GetLength(double t0, double t1) const
{
    t0 = Clamp(t0);
    t1 = Clamp(t1);
    // Written as a negation so that a NaN parameter, which passes through Clamp, also gives 0.
    if (!(t1 > t0)) return 0.0;
    double sum = 0.0, a = t0;
    const int n = GetBreakCount();
    for (int i = 1; i < n && a < t1; ++i) {
        const double b = std::min(GetBreak(i), t1);
        // Breaks at or before the start are skipped: with breaks 0, 1, 2, the range 0.5 to 1.5 is
        // summed as 0.5 to 1 and 1 to 1.5.
        if (b > a) {
            sum += PieceLength(a, b);
            a = b;
        }
    }
    return sum;
}

double Curve2::GetTime(double length, int iterations, double tolerance) const
{
    if (!(length > 0.0)) return m_tMin;
    const double total = GetTotalLength();
    // This also catches a curve of zero length before the division by total.
    if (length >= total) return m_tMax;
    double lo = m_tMin, hi = m_tMax;
    double t = m_tMin + (m_tMax - m_tMin) * (length / total);
    for (int i = 0; i < iterations; ++i) {
        const double diff = GetLength(m_tMin, t) - length;
        if (std::fabs(diff) <= tolerance) break;
        if (diff > 0.0) hi = t; else lo = t;
        const double speed = GetSpeed(t);
        double next = speed > 0.0 ? t - diff / speed : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        t = next;
    }
    return t;
}
