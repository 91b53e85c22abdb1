#include "conversion/CSliceTo3DModel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "digitizing/ZTri.h"

namespace {

// Unit tangents of the natural cubic spline (free ends, parameters 0, 1, ..., n - 1) through
// the points, at every knot.
std::vector<Vector3> NaturalSplineTangents(const std::vector<Vector3>& p) {
    const std::size_t n = p.size();
    std::vector<Vector3> m(n);   // second derivatives; 0 at both ends
    if (n > 2) {
        // Tridiagonal system m[i-1] + 4 m[i] + m[i+1] = 6 (p[i+1] - 2 p[i] + p[i-1]), i = 1..n-2.
        std::vector<double> c(n, 0.0);
        std::vector<Vector3> d(n);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const Vector3 r = (p[i + 1] - p[i] * 2.0 + p[i - 1]) * 6.0;
            const double denominator = 4.0 - (i > 1 ? c[i - 1] : 0.0);
            c[i] = 1.0 / denominator;
            d[i] = (r - (i > 1 ? d[i - 1] : Vector3())) / denominator;
        }
        for (std::size_t i = n - 2; i >= 1; --i) {
            m[i] = d[i] - (i + 2 < n ? m[i + 1] * c[i] : Vector3());
            if (i == 1) break;
        }
    }
    std::vector<Vector3> t(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 1 < n) t[i] = (p[i + 1] - p[i]) - (m[i] * 2.0 + m[i + 1]) / 6.0;
        else t[i] = (p[i] - p[i - 1]) + (m[i - 1] + m[i] * 2.0) / 6.0;
        t[i].Normalize();
    }
    return t;
}

// B-spline basis functions N_{i,deg}(u) on the knot vector (Cox-de Boor), u in [0, 1]; at
// u = 1 the last span counts as closed.
std::vector<double> Basis(const std::vector<double>& knots, int count, int deg, double u) {
    std::vector<double> N(knots.size() - 1, 0.0);
    for (std::size_t i = 0; i + 1 < knots.size(); ++i) {
        const bool inSpan = knots[i] <= u && u < knots[i + 1];
        const bool lastSpan = u >= 1.0 && knots[i] < knots[i + 1] && knots[i + 1] >= 1.0;
        N[i] = (inSpan || lastSpan) ? 1.0 : 0.0;
    }
    for (int d = 1; d <= deg; ++d)
        for (std::size_t i = 0; i + d + 1 < knots.size(); ++i) {
            double value = 0.0;
            const double a = knots[i + d] - knots[i], b = knots[i + d + 1] - knots[i + 1];
            if (a > 0.0) value += (u - knots[i]) / a * N[i];
            if (b > 0.0) value += (knots[i + d + 1] - u) / b * N[i + 1];
            N[i] = value;
        }
    N.resize(static_cast<std::size_t>(count));
    return N;
}

// The unit tangent of the open (clamped, uniform) B-spline of degree deg with the points
// as control points, at the parameter u (0 .. 1).
Vector3 BSplineTangent(const std::vector<Vector3>& p, int deg, double u) {
    const int n = static_cast<int>(p.size());
    std::vector<double> knots;
    for (int i = 0; i <= deg; ++i) knots.push_back(0.0);
    const int inner = n - deg - 1;
    for (int i = 1; i <= inner; ++i) knots.push_back(static_cast<double>(i) / (inner + 1));
    for (int i = 0; i <= deg; ++i) knots.push_back(1.0);
    // The derivative is a B-spline of degree deg - 1 over the inner knots with control points
    // deg (p[i + 1] - p[i]) / (knot[i + deg + 1] - knot[i + 1]).
    std::vector<Vector3> q;
    for (int i = 0; i + 1 < n; ++i) {
        const double span = knots[static_cast<std::size_t>(i + deg + 1)] - knots[static_cast<std::size_t>(i + 1)];
        q.push_back(span > 0.0 ? (p[static_cast<std::size_t>(i + 1)] - p[static_cast<std::size_t>(i)]) * (deg / span)
                               : Vector3());
    }
    const std::vector<double> inner2(knots.begin() + 1, knots.end() - 1);
    const std::vector<double> N = Basis(inner2, n - 1, deg - 1, u);
    Vector3 t;
    for (int i = 0; i + 1 < n; ++i) t += q[static_cast<std::size_t>(i)] * N[static_cast<std::size_t>(i)];
    t.Normalize();
    return t;
}

}  // namespace

int CSliceTo3DModel::FitEdgeSpline3D(std::map<int, ZTri>& slices, double zScale, bool bSpline) {
    const std::size_t n = slices.size();
    std::vector<Vector3> tangents(n);
    if (n > 1) {
        std::vector<Vector3> centres;
        for (auto& [z, t] : slices) {
            t.vectors[0].z = t.zStack * zScale;
            centres.push_back(t.vectors[0]);
        }
        if (bSpline) {
            const int degree = std::min(3, static_cast<int>(n) - 1);
            // Slice k sits at the curve's parameter k / (n - 1), so the middle slices take the
            // tangent where they are on the curve, not the end's.
            for (std::size_t k = 0; k < n; ++k)
                tangents[k] = BSplineTangent(centres, degree, static_cast<double>(k) / static_cast<double>(n - 1));
        } else {
            tangents = NaturalSplineTangents(centres);
        }
    }
    std::size_t k = 0;
    for (auto& [z, t] : slices) {
        Vector3 w[3];
        for (int a = 0; a < 3; ++a) {
            const Vector3& v = t.vectors[static_cast<std::size_t>(a + 1)];
            w[a] = n > 1 ? tangents[k].Cross(v.Cross(tangents[k])) : v;
            w[a].Normalize();
            t.vectors[static_cast<std::size_t>(a + 5)] = w[a];
        }
        // Force balance with the last row replaced so that the third unknown is fixed:
        // rows (w.x), (w.y), (w1.z, w2.z, 1e8) and right-hand side (0, 0, 1e8), by Cramer's rule.
        const double m[3][3] = {{w[0].x, w[1].x, w[2].x}, {w[0].y, w[1].y, w[2].y}, {w[0].z, w[1].z, 1e8}};
        const double b[3] = {0.0, 0.0, 1e8};
        auto det = [](const double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double d = det(m);
        if (std::fabs(d) > 1e-8) {
            double x[3];
            for (int c = 0; c < 3; ++c) {
                double mc[3][3];
                for (int r = 0; r < 3; ++r)
                    for (int cc = 0; cc < 3; ++cc) mc[r][cc] = cc == c ? b[r] : m[r][cc];
                x[c] = det(mc) / d;
            }
            t.vectors[4] = Vector3(1.0, x[1] / x[0], x[2] / x[0]);
        }
        ++k;
    }
    return 1;
}
