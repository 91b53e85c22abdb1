#include "platform/geometry/BSplineCurve3.h"

#include <algorithm>
#include <stdexcept>

BSplineCurve3::BSplineCurve3(int count, const Vector3* controlPoints, int degree)
    : Curve3(0.0, 1.0), m_degree(degree) {
    if (count < 1 || controlPoints == nullptr || degree < 0 || degree >= count)
        throw std::invalid_argument("BSplineCurve3: needs 0 <= degree < number of control points");
    const int n = count, d = degree;
    m_knots.resize(n + d + 1);
    const int interior = n - d - 1;
    for (int i = 0; i <= d; ++i) {
        m_knots[i] = 0.0;
        m_knots[n + i] = 1.0;
    }
    for (int i = 1; i <= interior; ++i) m_knots[d + i] = double(i) / (interior + 1);
    m_points[0].assign(controlPoints, controlPoints + n);
    // Derivative control points: Q_i = p (P_{i+1} − P_i) / (u_{i+p+1} − u_{i+1}) at
    // degree p, on the knots shifted by one.
    for (int k = 1; k <= 2; ++k) {
        const std::vector<Vector3>& p = m_points[k - 1];
        const int deg = d - k + 1;   // degree of the curve being differentiated
        std::vector<Vector3>& q = m_points[k];
        if (deg < 1 || p.size() < 2) continue;   // the derivative is zero
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            const double du = m_knots[i + deg + k] - m_knots[i + k];
            q.push_back(du > 0.0 ? (p[i + 1] - p[i]) * (deg / du) : Vector3::ZERO);
        }
    }
    for (double u : m_knots)
        if (m_breaks.empty() || u > m_breaks.back()) m_breaks.push_back(u);
    if (m_breaks.size() < 2) m_breaks = {0.0, 1.0};
}

Vector3 BSplineCurve3::Evaluate(int k, double t) const {
    const int p = m_degree - k;
    const std::vector<Vector3>& pts = m_points[k];
    if (p < 0 || pts.empty()) return Vector3::ZERO;
    t = Clamp(t);
    // The derivative's knots are m_knots[k .. end − k); index them through an offset.
    const double* u = m_knots.data() + k;
    const int n = int(pts.size());
    // Span j with u[j] <= t < u[j + 1], p <= j <= n − 1 (the last span includes t = 1).
    int j = p;
    if (t >= u[n]) {
        j = n - 1;
    } else {
        j = int(std::upper_bound(u + p, u + n, t) - u) - 1;
        j = std::clamp(j, p, n - 1);
    }
    // de Boor's recursion on the p + 1 points that act on this span.
    Vector3 dpts[8];
    std::vector<Vector3> heap;
    Vector3* w = dpts;
    if (p + 1 > 8) {
        heap.resize(p + 1);
        w = heap.data();
    }
    for (int r = 0; r <= p; ++r) w[r] = pts[j - p + r];
    for (int r = 1; r <= p; ++r)
        for (int i = p; i >= r; --i) {
            const int idx = j - p + i;
            const double den = u[idx + p - r + 1] - u[idx];
            const double a = den > 0.0 ? (t - u[idx]) / den : 0.0;
            w[i] = w[i - 1] * (1.0 - a) + w[i] * a;
        }
    return w[p];
}
