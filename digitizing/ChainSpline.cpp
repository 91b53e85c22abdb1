#include "digitizing/ChainSpline.h"

#include <algorithm>
#include <cmath>

namespace {

// 8-point Gauss-Legendre nodes and weights on [-1, 1].
constexpr double kNodes[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                              -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                              0.7966664774136267,  0.9602898564975363};
constexpr double kWeights[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                0.2223810344533745, 0.1012285362903763};
constexpr int kPieces = 4;   // sub-intervals per integration, for speeds that vary strongly

}  // namespace

double ParametricCurve2::TimeAtLength(double s, int iterations, double tolerance) const {
    const double t0 = MinTime(), t1 = MaxTime();
    const double total = TotalLength();
    if (s <= 0.0) return t0;
    if (s >= total) return t1;
    double lo = t0, hi = t1;
    double t = t0 + (t1 - t0) * (s / total);
    for (int i = 0; i < iterations; ++i) {
        const double diff = Length(t0, t) - s;
        if (std::fabs(diff) < tolerance) return t;
        if (diff > 0.0) hi = t; else lo = t;
        const double speed = Speed(t);
        double next = speed > 0.0 ? t - diff / speed : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        t = next;
    }
    return t;
}

ChainSpline::ChainSpline(std::vector<Vector2> points) : m_points(std::move(points)) {
    const size_t n = m_points.size();
    m_second.assign(n, Vector2());
    if (n >= 3) {
        // M(i-1) + 4 M(i) + M(i+1) = 6 (p(i+1) - 2 p(i) + p(i-1)), M(0) = M(n-1) = 0:
        // a tridiagonal system solved by elimination.
        const size_t m = n - 2;
        std::vector<double> diag(m, 4.0);
        std::vector<Vector2> rhs(m);
        for (size_t i = 0; i < m; ++i)
            rhs[i] = (m_points[i + 2] - m_points[i + 1] * 2.0 + m_points[i]) * 6.0;
        for (size_t i = 1; i < m; ++i) {
            const double f = 1.0 / diag[i - 1];
            diag[i] -= f;
            rhs[i] -= rhs[i - 1] * f;
        }
        m_second[m] = rhs[m - 1] / diag[m - 1];
        for (size_t i = m - 1; i-- > 0;)
            m_second[i + 1] = (rhs[i] - m_second[i + 2]) / diag[i];
    }
    m_cumulative.assign(n, 0.0);
    for (size_t k = 0; k + 1 < n; ++k)
        m_cumulative[k + 1] = m_cumulative[k] + SegmentLength(static_cast<int>(k), 0.0, 1.0);
}

int ChainSpline::Segment(double t, double& u) const {
    const int last = static_cast<int>(m_points.size()) - 2;
    int k = static_cast<int>(std::floor(t));
    k = std::clamp(k, 0, std::max(last, 0));
    u = t - k;
    return k;
}

Vector2 ChainSpline::Position(double t) const {
    if (m_points.size() < 2) return m_points.empty() ? Vector2() : m_points[0];
    double u;
    const int k = Segment(t, u);
    const double v = 1.0 - u;
    const Vector2& p0 = m_points[k];
    const Vector2& p1 = m_points[k + 1];
    return p0 * v + p1 * u + m_second[k] * ((v * v * v - v) / 6.0) + m_second[k + 1] * ((u * u * u - u) / 6.0);
}

Vector2 ChainSpline::Derivative(int k, double u) const {
    const double v = 1.0 - u;
    return (m_points[k + 1] - m_points[k]) + m_second[k] * ((1.0 - 3.0 * v * v) / 6.0) +
           m_second[k + 1] * ((3.0 * u * u - 1.0) / 6.0);
}

Vector2 ChainSpline::FirstDerivative(double t) const {
    if (m_points.size() < 2) return Vector2();
    double u;
    const int k = Segment(t, u);
    return Derivative(k, u);
}

double ChainSpline::SegmentLength(int k, double u0, double u1) const {
    double sum = 0.0;
    const double h = (u1 - u0) / kPieces;
    for (int p = 0; p < kPieces; ++p) {
        const double a = u0 + p * h, mid = a + 0.5 * h;
        for (int q = 0; q < 8; ++q)
            sum += kWeights[q] * Derivative(k, mid + 0.5 * h * kNodes[q]).Length();
    }
    return sum * 0.5 * h;
}

double ChainSpline::Length(double t0, double t1) const {
    if (m_points.size() < 2 || t1 <= t0) return 0.0;
    // Arc length from the start to t, from the stored lengths of whole segments.
    auto from_start = [this](double t) {
        double u;
        const int k = Segment(t, u);
        return m_cumulative[k] + SegmentLength(k, 0.0, u);
    };
    return from_start(t1) - from_start(t0);
}

double ChainSpline::TimeAtLength(double s, int iterations, double tolerance) const {
    if (m_points.size() < 2 || s <= 0.0) return MinTime();
    if (s >= m_cumulative.back()) return MaxTime();
    // Newton's method inside the one segment that holds the length, bracketed.
    const auto it = std::upper_bound(m_cumulative.begin(), m_cumulative.end(), s);
    const int k = static_cast<int>(it - m_cumulative.begin()) - 1;
    const double target = s - m_cumulative[k];
    const double segment = m_cumulative[k + 1] - m_cumulative[k];
    double lo = 0.0, hi = 1.0;
    double u = segment > 0.0 ? target / segment : 0.0;
    for (int i = 0; i < iterations; ++i) {
        const double diff = SegmentLength(k, 0.0, u) - target;
        if (std::fabs(diff) < tolerance) break;
        if (diff > 0.0) hi = u; else lo = u;
        const double speed = Derivative(k, u).Length();
        double next = speed > 0.0 ? u - diff / speed : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        u = next;
    }
    return k + u;
}

std::vector<Vector2> SampleCurveEqualArcLength(const ParametricCurve2& curve, int count) {
    std::vector<Vector2> out;
    if (count < 2) return out;
    out.reserve(static_cast<size_t>(count));
    const double total = curve.TotalLength();
    const double step = total / (count - 1);
    for (int i = 0; i < count; ++i) {
        const double s = i * step;
        double tolerance = 1e-6;
        float t = static_cast<float>(curve.TimeAtLength(s, 32, tolerance));
        // A parameter far beyond the curve's end: retry with a looser tolerance, a
        // bounded number of times.
        for (int retry = 0; retry < 8 && t > curve.MaxTime() + 1.0; ++retry) {
            tolerance *= 10.0;
            t = static_cast<float>(curve.TimeAtLength(s, 32, tolerance));
        }
        out.push_back(curve.Position(t));
    }
    return out;
}
