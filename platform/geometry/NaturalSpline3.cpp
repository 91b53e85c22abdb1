/*
 * Builds a cubic spline through points in space with zero second derivative at both ends, and
 * evaluates it. The constructor solves once for the second derivatives at the points and turns
 * them into per-segment coefficients. The getters then let Segment find the segment and local time
 * dt, and evaluate that segment's cubic.
 */
#include "platform/geometry/NaturalSpline3.h"

#include <algorithm>
#include <stdexcept>

NaturalSpline3::NaturalSpline3(int numSegments, const double* times, const Vector3* points)
    : Curve3(0.0, 0.0) {
    if (numSegments < 1 || times == nullptr || points == nullptr)
        throw std::invalid_argument("NaturalSpline3: needs at least one segment");
    const int n = numSegments;   // segments; n + 1 points
    // The negated test also rejects NaN times; strict increase keeps h[i] above zero for the
    // divisions below.
    for (int i = 0; i < n; ++i)
        if (!(times[i + 1] > times[i]))
            throw std::invalid_argument("NaturalSpline3: times must increase strictly");
    m_times.assign(times, times + n + 1);
    m_tMin = m_times.front();
    m_tMax = m_times.back();
    m_a.assign(points, points + n + 1);

    // Second derivatives M_i at the points, M_0 = M_n = 0, from the tridiagonal system
    // h_{i-1} M_{i-1} + 2 (h_{i-1} + h_i) M_i + h_i M_{i+1} = 6 (slope_i − slope_{i-1}).
    std::vector<double> h(n);
    for (int i = 0; i < n; ++i) h[i] = m_times[i + 1] - m_times[i];
    std::vector<Vector3> m(n + 1);
    // One segment has no interior unknowns: m stays zero, so b is the slope and c and d vanish.
    if (n >= 2) {
        const int k = n - 1;   // unknowns M_1 .. M_{n-1}
        std::vector<double> diag(k), upper(k);
        std::vector<Vector3> rhs(k);
        for (int i = 1; i <= k; ++i) {
            diag[i - 1] = 2.0 * (h[i - 1] + h[i]);
            upper[i - 1] = h[i];
            rhs[i - 1] = ((m_a[i + 1] - m_a[i]) / h[i] - (m_a[i] - m_a[i - 1]) / h[i - 1]) * 6.0;
        }
        // Thomas algorithm; the matrix is diagonally dominant, so no pivoting.
        for (int i = 1; i < k; ++i) {
            const double f = h[i] / diag[i - 1];   // sub-diagonal entry of row i is h_i
            diag[i] -= f * upper[i - 1];
            rhs[i] -= rhs[i - 1] * f;
        }
        m[k] = rhs[k - 1] / diag[k - 1];
        for (int i = k - 1; i >= 1; --i) m[i] = (rhs[i - 1] - m[i + 1] * upper[i - 1]) / diag[i - 1];
    }
    m_b.resize(n);
    m_c.resize(n);
    m_d.resize(n);
    for (int i = 0; i < n; ++i) {
        // Example in one coordinate: times 0, 1, 2 and values 0, 1, 0 give M_1 = -12 / 4 = -3, so
        // b_0 = 1 + 3 / 6 = 1.5 and d_0 = -0.5; at dt = 1 that yields 1.5 - 0.5 = 1, the middle
        // value.
        m_b[i] = (m_a[i + 1] - m_a[i]) / h[i] - (m[i] * 2.0 + m[i + 1]) * (h[i] / 6.0);
        m_c[i] = m[i] * 0.5;
        m_d[i] = (m[i + 1] - m[i]) / (6.0 * h[i]);
    }
}

int NaturalSpline3::Segment(double t, double& dt) const {
    t = Clamp(t);
    const int n = GetSegments();
    int i = int(std::upper_bound(m_times.begin(), m_times.end(), t) - m_times.begin()) - 1;
    // At the last time upper_bound returns the end and i would be n, which has no coefficients;
    // the clamp gives that time to the last segment.
    i = std::clamp(i, 0, n - 1);
    dt = t - m_times[i];
    return i;
}

Vector3 NaturalSpline3::GetPosition(double t) const {
    double dt;
    const int i = Segment(t, dt);
    return m_a[i] + (m_b[i] + (m_c[i] + m_d[i] * dt) * dt) * dt;
}

Vector3 NaturalSpline3::GetFirstDerivative(double t) const {
    double dt;
    const int i = Segment(t, dt);
    return m_b[i] + (m_c[i] * 2.0 + m_d[i] * (3.0 * dt)) * dt;
}

Vector3 NaturalSpline3::GetSecondDerivative(double t) const {
    double dt;
    const int i = Segment(t, dt);
    return m_c[i] * 2.0 + m_d[i] * (6.0 * dt);
}
