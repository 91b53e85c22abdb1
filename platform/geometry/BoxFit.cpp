/*
 * Fits boxes to point sets, either from the minimum and maximum of each coordinate or from the
 * mean and covariance of the points. Both covariance fits get their frame from GaussianFrame; one
 * then sizes the box from the eigenvalues alone, the other projects the points on the axes in a
 * second pass. The public functions return early on an empty or null set, which GaussianFrame
 * relies on because it divides by the count.
 */
#include "platform/geometry/BoxFit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace {

// Unit eigenvector sign made deterministic: its largest component (by magnitude) is positive.
Vector3 CanonicalSign(const Eigen::Vector3d& e) {
    Vector3 v(e(0), e(1), e(2));
    int k = 0;
    // On a tie the lower index wins: (-0.7, 0.7, 0.1) keeps k = 0 and becomes (0.7, -0.7, -0.1).
    for (int i = 1; i < 3; ++i)
        if (std::fabs(v[i]) > std::fabs(v[k])) k = i;
    if (v[k] < 0.0) v = -v;
    return v;
}

// Mean, covariance axes (largest spread first) and eigenvalues of the points.
void GaussianFrame(int count, const Vector3* points, Vector3& mean, Vector3 axis[3], double lambda[3]) {
    mean = Vector3::ZERO;
    for (int i = 0; i < count; ++i) mean += points[i];
    mean /= double(count);
    Eigen::Matrix3d c = Eigen::Matrix3d::Zero();
    for (int i = 0; i < count; ++i) {
        const Vector3 d = points[i] - mean;
        const Eigen::Vector3d e(d.x, d.y, d.z);
        c += e * e.transpose();
    }
    c /= double(count);
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(c);
    // Eigen sorts eigenvalues ascending; take them largest first.
    for (int i = 0; i < 3; ++i) lambda[i] = std::max(0.0, eig.eigenvalues()(2 - i));
    axis[0] = CanonicalSign(eig.eigenvectors().col(2));
    axis[1] = CanonicalSign(eig.eigenvectors().col(1));
    // Not taken from the solver: with each sign fixed on its own, three eigenvectors could form a
    // left-handed frame.
    axis[2] = axis[0].Cross(axis[1]);
    axis[2].Normalize();
}

}  // namespace

Box3 ContAlignedBox(int count, const Vector3* points) {
    Box3 box;
    if (count <= 0 || points == nullptr) return box;
    Vector3 lo = points[0], hi = points[0];
    for (int i = 1; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], points[i][k]);
            hi[k] = std::max(hi[k], points[i][k]);
        }
    box.Center = (lo + hi) * 0.5;
    for (int k = 0; k < 3; ++k) box.Extent[k] = (hi[k] - lo[k]) * 0.5;
    return box;
}

Box3 GaussPointsFit3(int count, const Vector3* points) {
    Box3 box;
    if (count <= 0 || points == nullptr) return box;
    double lambda[3];
    GaussianFrame(count, points, box.Center, box.Axis, lambda);
    // Points at x = -2 and x = 2 have variance 4, so the extent is √12 ≈ 3.46, beyond both points.
    for (int k = 0; k < 3; ++k) box.Extent[k] = std::sqrt(3.0 * lambda[k]);
    return box;
}

Box3 ContOrientedBox(int count, const Vector3* points) {
    Box3 box;
    if (count <= 0 || points == nullptr) return box;
    double lambda[3];
    Vector3 mean;
    GaussianFrame(count, points, mean, box.Axis, lambda);
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = (points[0] - mean).Dot(box.Axis[k]);
    for (int i = 1; i < count; ++i) {
        const Vector3 d = points[i] - mean;
        for (int k = 0; k < 3; ++k) {
            const double t = d.Dot(box.Axis[k]);
            lo[k] = std::min(lo[k], t);
            hi[k] = std::max(hi[k], t);
        }
    }
    box.Center = mean;
    // Projections are relative to the mean, so lo = -1 and hi = 3 shift the centre by 1 along the
    // axis and give extent 2.
    for (int k = 0; k < 3; ++k) {
        box.Center += box.Axis[k] * (0.5 * (lo[k] + hi[k]));
        box.Extent[k] = 0.5 * (hi[k] - lo[k]);
    }
    return box;
}
