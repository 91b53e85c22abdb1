/*
 * Fits a sphere to points in two independent ways, both built around the points' mean. One refines
 * a centre step by step, summing distances and unit vectors over the points and leaving the move
 * and the stopping test to SphereFitUpdate. The other solves one linear system and needs no
 * starting guess.
 */
#include "platform/geometry/SphereFit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace {

Vector3 MeanOf(int count, const Vector3* points) {
    Vector3 m;
    for (int i = 0; i < count; ++i) m += points[i];
    return m / double(count);
}

}  // namespace

bool SphereFit3(int count, const Vector3* points, int maxIterations, Sphere3& sphere,
                bool initialCenterIsAverage) {
    if (count <= 0 || points == nullptr) return false;
    const Vector3 mean = MeanOf(count, points);
    double size = 0.0;
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) size = std::max(size, std::fabs(points[i][k] - mean[k]));
    const double tol = 1e-8 * std::max(size, 1e-300);

    Vector3 centre = initialCenterIsAverage ? mean : sphere.Center;
    double radius = sphere.Radius;
    for (int it = 0; it < maxIterations; ++it) {
        double lsum = 0.0;
        Vector3 g;
        for (int i = 0; i < count; ++i) {
            const Vector3 d = points[i] - centre;
            const double r = d.Length();
            // A point exactly at the centre has no direction, so it adds nothing to either sum,
            // yet it still counts in the divisor.
            if (r > 0.0) {
                lsum += r;
                g -= d / r;
            }
        }
        if (SphereFitUpdate(mean, double(count), lsum, g, tol, centre, radius)) {
            sphere.Center = centre;
            sphere.Radius = radius;
            return true;
        }
    }
    // With maxIterations of 0 or less the loop never runs, and this stores the starting centre
    // with the radius unchanged.
    sphere.Center = centre;
    sphere.Radius = radius;
    return false;
}

bool QuadraticSphereFit3(int count, const Vector3* points, Sphere3& sphere) {
    if (count < 4 || points == nullptr) return false;
    // Work relative to the mean and in units of the points' size, so the normal
    // equations stay well conditioned far from the origin.
    const Vector3 mean = MeanOf(count, points);
    double scale = 0.0;
    for (int i = 0; i < count; ++i) scale = std::max(scale, (points[i] - mean).Length());
    if (scale == 0.0) return false;
    Eigen::MatrixXd a(count, 4);
    Eigen::VectorXd b(count);
    for (int i = 0; i < count; ++i) {
        const Vector3 q = (points[i] - mean) / scale;
        a(i, 0) = q.x;
        a(i, 1) = q.y;
        a(i, 2) = q.z;
        a(i, 3) = 1.0;
        b(i) = -q.SquaredLength();
    }
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(a);
    qr.setThreshold(1e-10);
    if (qr.rank() < 4) return false;
    const Eigen::Vector4d s = qr.solve(b);
    // Completing the square gives centre and squared radius: points on the unit sphere about the
    // mean solve to s = (0, 0, 0, -1), hence c = 0 and r2 = 1.
    const Vector3 c(-0.5 * s(0), -0.5 * s(1), -0.5 * s(2));
    const double r2 = c.SquaredLength() - s(3);
    // The negated comparison also refuses a NaN.
    if (!(r2 > 0.0) || !std::isfinite(r2)) return false;
    sphere.Center = mean + c * scale;
    sphere.Radius = std::sqrt(r2) * scale;
    return true;
}
