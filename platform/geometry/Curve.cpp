#include "platform/geometry/Curve.h"

#include <algorithm>
#include <cmath>

#include "platform/Vector2.h"
#include "platform/Vector3.h"

namespace {

// 8-point Gauss-Legendre rule on [-1, 1], the nodes +-kNode[k] sharing kWeight[k]: exact for
// polynomials up to degree 15.
constexpr double kNode[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double kWeight[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};
// Sub-intervals per piece: the speed of a cubic piece is smooth but not polynomial.
constexpr int kSubIntervals = 4;

}  // namespace

template <class Vector>
Vector Curve<Vector>::GetTangent(double t) const
{
    Vector d = GetFirstDerivative(t);
    d.Normalize();
    return d;
}

template <class Vector>
double Curve<Vector>::PieceLength(double a, double b) const
{
    const double h = (b - a) / kSubIntervals, half = 0.5 * h;
    double sum = 0.0;
    for (int s = 0; s < kSubIntervals; ++s) {
        const double mid = a + (s + 0.5) * h;
        for (int k = 0; k < 4; ++k)
            sum += kWeight[k] * half * (GetSpeed(mid - half * kNode[k]) + GetSpeed(mid + half * kNode[k]));
    }
    return sum;
}

template <class Vector>
double Curve<Vector>::GetLength(double t0, double t1) const
{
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

template <class Vector>
double Curve<Vector>::GetTime(double length, int iterations, double tolerance) const
{
    if (!(length > 0.0)) return m_tMin;
    // Whole pieces are summed in the order GetLength() sums them, so a length below the
    // total always lands in a piece.
    double before = 0.0;
    const int n = GetBreakCount();
    for (int i = 1; i < n; ++i) {
        const double a = GetBreak(i - 1), b = GetBreak(i);
        const double piece = PieceLength(a, b);
        if (!(before + piece > length)) {
            before += piece;
            continue;
        }
        const double target = length - before;
        double lo = a, hi = b;
        double t = a + (b - a) * (target / piece);
        for (int k = 0; k < iterations; ++k) {
            const double diff = PieceLength(a, t) - target;
            if (std::fabs(diff) <= tolerance) break;
            if (diff > 0.0) hi = t; else lo = t;
            const double speed = GetSpeed(t);
            double next = speed > 0.0 ? t - diff / speed : 0.5 * (lo + hi);
            if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
            t = next;
        }
        return t;
    }
    return m_tMax;
}

template class Curve<Vector2>;
template class Curve<Vector3>;
