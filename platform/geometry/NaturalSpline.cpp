#include "platform/geometry/NaturalSpline.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Vector2.h"
#include "platform/Vector3.h"

namespace {

// Solves the tridiagonal system sub[i] x[i-1] + diag[i] x[i] + sup[i] x[i+1] = rhs[i]
// (sub[0] and sup[n-1] unused) by the Thomas algorithm; the spline systems are diagonally
// dominant, so no pivoting is needed. T is a scalar or a vector of right-hand sides.
template <class T>
std::vector<T> SolveTridiagonal(std::vector<double> sub, std::vector<double> diag, std::vector<double> sup,
                                std::vector<T> rhs)
{
    const size_t n = diag.size();
    for (size_t i = 1; i < n; ++i) {
        const double f = sub[i] / diag[i - 1];
        diag[i] -= f * sup[i - 1];
        rhs[i] -= rhs[i - 1] * f;
    }
    std::vector<T> x(n);
    x[n - 1] = rhs[n - 1] / diag[n - 1];
    for (size_t i = n - 1; i-- > 0;) x[i] = (rhs[i] - x[i + 1] * sup[i]) / diag[i];
    return x;
}

// The same with the corners of a cyclic system: row 0 also has sub[0] x[n-1] and row n-1 also
// has sup[n-1] x[0] (Sherman-Morrison on the Thomas algorithm). n >= 3.
template <class Vector>
std::vector<Vector> SolveCyclic(const std::vector<double>& sub, std::vector<double> diag, const std::vector<double>& sup,
                                const std::vector<Vector>& rhs)
{
    const size_t n = diag.size();
    const double alpha = sup[n - 1], beta = sub[0];   // corner entries (row n-1, col 0) and (row 0, col n-1)
    const double gamma = -diag[0];
    diag[0] -= gamma;
    diag[n - 1] -= alpha * beta / gamma;
    const std::vector<Vector> x = SolveTridiagonal(sub, diag, sup, rhs);
    std::vector<double> u(n, 0.0);
    u[0] = gamma;
    u[n - 1] = alpha;
    const std::vector<double> z = SolveTridiagonal(sub, diag, sup, u);
    // x - z (v.x) / (1 + v.z), v = (1, 0, ..., 0, beta / gamma), per component.
    const double vz = z[0] + beta / gamma * z[n - 1];
    const Vector vx = x[0] + x[n - 1] * (beta / gamma);
    const Vector factor = vx / (1.0 + vz);
    std::vector<Vector> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = x[i] - factor * z[i];
    return out;
}

}  // namespace

template <class Vector>
NaturalSpline<Vector>::NaturalSpline(EndType type, int numSegments, const double* times, const Vector* points)
    : Curve<Vector>(0.0, 0.0), m_type(type)
{
    if (numSegments < 1 || times == nullptr || points == nullptr)
        throw std::invalid_argument("natural spline: needs at least one segment");
    const int n = numSegments;
    for (int i = 0; i < n; ++i)
        if (!(times[i + 1] > times[i])) throw std::invalid_argument("natural spline: times must increase strictly");
    m_times.assign(times, times + n + 1);
    this->m_tMin = m_times.front();
    this->m_tMax = m_times.back();
    m_a.assign(points, points + n + 1);
    if (type == EndType::Closed) m_a[n] = m_a[0];

    // Second derivatives M_i at the points from
    //   h_{i-1} M_{i-1} + 2 (h_{i-1} + h_i) M_i + h_i M_{i+1} = 6 (s_i - s_{i-1}),
    // s_i = (a_{i+1} - a_i) / h_i: free ends fix M_0 = M_n = 0; closed ends make the indices
    // cyclic (M_n = M_0, h_{-1} = h_{n-1}, s_{-1} = s_{n-1}).
    std::vector<double> h(n);
    std::vector<Vector> s(n);
    for (int i = 0; i < n; ++i) {
        h[i] = m_times[i + 1] - m_times[i];
        s[i] = (m_a[i + 1] - m_a[i]) / h[i];
    }
    std::vector<Vector> m(n + 1);
    if (type == EndType::Free) {
        if (n >= 2) {
            const int k = n - 1;   // unknowns M_1 .. M_{n-1}
            std::vector<double> sub(k), diag(k), sup(k);
            std::vector<Vector> rhs(k);
            for (int i = 1; i <= k; ++i) {
                sub[i - 1] = h[i - 1];
                diag[i - 1] = 2.0 * (h[i - 1] + h[i]);
                sup[i - 1] = h[i];
                rhs[i - 1] = (s[i] - s[i - 1]) * 6.0;
            }
            const std::vector<Vector> x = SolveTridiagonal(sub, diag, sup, rhs);
            for (int i = 1; i <= k; ++i) m[i] = x[i - 1];
        }
    } else {
        std::vector<double> sub(n), diag(n), sup(n);
        std::vector<Vector> rhs(n);
        for (int i = 0; i < n; ++i) {
            const int prev = (i + n - 1) % n;
            sub[i] = h[prev];
            diag[i] = 2.0 * (h[prev] + h[i]);
            sup[i] = h[i];
            rhs[i] = (s[i] - s[prev]) * 6.0;
        }
        std::vector<Vector> x;
        if (n >= 3) {
            x = SolveCyclic(sub, diag, sup, rhs);
        } else if (n == 2) {
            // Both neighbours of each unknown are the other one.
            const double a00 = diag[0], a01 = sub[0] + sup[0], a10 = sub[1] + sup[1], a11 = diag[1];
            const double det = a00 * a11 - a01 * a10;
            x = {(rhs[0] * a11 - rhs[1] * a01) / det, (rhs[1] * a00 - rhs[0] * a10) / det};
        } else {
            x = {rhs[0] / (diag[0] + sub[0] + sup[0])};
        }
        for (int i = 0; i < n; ++i) m[i] = x[i];
        m[n] = m[0];
    }
    m_b.resize(n);
    m_c.resize(n);
    m_d.resize(n);
    for (int i = 0; i < n; ++i) {
        m_b[i] = s[i] - (m[i] * 2.0 + m[i + 1]) * (h[i] / 6.0);
        m_c[i] = m[i] * 0.5;
        m_d[i] = (m[i + 1] - m[i]) / (6.0 * h[i]);
    }
}

template <class Vector>
int NaturalSpline<Vector>::Segment(double t, double& dt) const
{
    t = this->Clamp(t);
    const int n = GetSegments();
    int i = static_cast<int>(std::upper_bound(m_times.begin(), m_times.end(), t) - m_times.begin()) - 1;
    i = std::clamp(i, 0, n - 1);
    dt = t - m_times[i];
    return i;
}

template <class Vector>
Vector NaturalSpline<Vector>::GetPosition(double t) const
{
    double dt;
    const int i = Segment(t, dt);
    return m_a[i] + (m_b[i] + (m_c[i] + m_d[i] * dt) * dt) * dt;
}

template <class Vector>
Vector NaturalSpline<Vector>::GetFirstDerivative(double t) const
{
    double dt;
    const int i = Segment(t, dt);
    return m_b[i] + (m_c[i] * 2.0 + m_d[i] * (3.0 * dt)) * dt;
}

template <class Vector>
Vector NaturalSpline<Vector>::GetSecondDerivative(double t) const
{
    double dt;
    const int i = Segment(t, dt);
    return m_c[i] * 2.0 + m_d[i] * (6.0 * dt);
}

template class NaturalSpline<Vector2>;
template class NaturalSpline<Vector3>;
