#include "foundation/AreaCoord3D.h"

#include "platform/matrixT.h"

#include <algorithm>
#include <cmath>

void AreaCoord3D::ProjectPoint(Vector3& p, Vector3 v0, Vector3 v1, Vector3 v2) {
    Vector3 n = (v1 - v0).Cross(v2 - v0);
    n.Normalize();
    const Vector3 d = p - v0;
    p = p - n * d.Dot(n);
}

void AreaCoord3D::ComputeCoordinates(Vector3 p, Vector3 v0, Vector3 v1, Vector3 v2, double& s, double& t) {
    const Vector3 e1 = v1 - v0, e2 = v2 - v0;
    double w[3];
    for (int k = 0; k < 3; ++k) w[k] = std::max(std::fabs(e1[k]), std::fabs(e2[k]));
    int a, b;   // the two kept axes, in the order x, y, z
    if (w[2] <= w[0] && w[2] <= w[1]) {
        a = 0; b = 1;
    } else if (w[1] <= w[0] && w[1] <= w[2]) {
        a = 0; b = 2;
    } else if (w[0] <= w[1] && w[0] <= w[2]) {
        a = 1; b = 2;
    } else {
        return;   // only non-finite extents get here
    }
    // The thinnest extent is a proxy for the plane the triangle lies nearest to, and it can
    // miss: an upright triangle on a diagonal, (0, 0, 0), (2, 2, 0), (1, 1, 1), is thinnest
    // in z yet stands edge-on in the xy plane, where the solve would find it singular (or,
    // tilted by a rounding, nearly so, with coordinates of no use). The projected area in the
    // plane that drops axis k is the k-th component of e1 x e2; when the chosen plane keeps
    // less than a thousandth of the largest of them, the plane of the largest is taken. A
    // triangle of zero area has no such plane and still throws.
    const Vector3 n = e1.Cross(e2);
    const int dropped = 3 - a - b;
    int best = 2;
    for (int k : {1, 0})
        if (std::fabs(n[k]) > std::fabs(n[best])) best = k;
    if (std::fabs(n[dropped]) < 1e-3 * std::fabs(n[best])) {
        a = best == 0 ? 1 : 0;
        b = best == 2 ? 1 : 2;
    }
    matrixT<double> m(2, 2), rhs(2, 1);
    m(0, 0) = e1[a];
    m(0, 1) = e2[a];
    m(1, 0) = e1[b];
    m(1, 1) = e2[b];
    rhs(0, 0) = p[a] - v0[a];
    rhs(1, 0) = p[b] - v0[b];
    const matrixT<double> st = m.Solve(rhs);
    s = st(0, 0);
    t = st(1, 0);
}

bool AreaCoord3D::IsInside(double s, double t, double tol) {
    if (-tol < s && s < tol) s = 0.0;
    if (-tol < t && t < tol) t = 0.0;
    return s >= 0.0 && t >= 0.0 && s + t <= 1.0;
}
