/*
 * Fits a plane by centring the points on their mean and taking the covariance's direction of least
 * spread as the normal.
 */
#include "platform/geometry/PlaneFit3.h"

#include "platform/geometry/Matrix3.h"
#include "platform/geometry/SymmetricEigen.h"

bool OrthogonalPlaneFit3(int count, const Vector3* points, Plane3& plane)
{
    // Reset first, so the failing returns leave the zero normal.
    plane = Plane3();
    if (count < 3 || points == nullptr) return false;
    Vector3 mean;
    for (int i = 0; i < count; ++i) mean += points[i];
    mean /= static_cast<double>(count);
    Matrix3 cov;
    for (int i = 0; i < count; ++i) {
        const Vector3 d = points[i] - mean;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) cov[r][c] += d[r] * d[c];
    }
    cov = cov * (1.0 / count);
    double values[3];
    Matrix3 vectors;
    if (!SymmetricEigen3(cov, EigenOrder::Increasing, values, vectors)) return false;
    // Eigenvalues are mean squares, hence the squared ratio; the negated test also rejects
    // coincident points, where both are 0.
    if (!(values[1] > 1e-12 * values[2])) return false;   // RMS ratio 1e-6, well above rounding
    plane.Normal = vectors.GetColumn(0);
    plane.Constant = plane.Normal.Dot(mean);
    return true;
}
