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
