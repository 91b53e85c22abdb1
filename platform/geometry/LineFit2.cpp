/*
 * Fits a line through the mean of the points along the main eigenvector of their 2 by 2 scatter
 * matrix, which Eigen's symmetric solver supplies.
 */
#include "platform/geometry/LineFit2.h"

#include <Eigen/Dense>

Line2 OrthogonalLineFit2(int count, const Vector2* points) {
    Line2 line;
    if (count <= 0 || points == nullptr) return line;
    Vector2 mean;
    for (int i = 0; i < count; ++i) mean += points[i];
    mean /= double(count);
    line.Origin = mean;
    if (count < 2) return line;

    // The sums stay undivided by count: that scales the eigenvalues but not the eigenvectors.
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (int i = 0; i < count; ++i) {
        const Vector2 d = points[i] - mean;
        sxx += d.x * d.x;
        sxy += d.x * d.y;
        syy += d.y * d.y;
    }
    if (sxx == 0.0 && syy == 0.0) return line;  // every point at the mean
    Eigen::Matrix2d c;
    c << sxx, sxy, sxy, syy;
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> eig(c);
    const Eigen::Vector2d v = eig.eigenvectors().col(1);  // largest eigenvalue last
    Vector2 dir(v(0), v(1));
    if (dir.Normalize() == 0.0) return line;
    // An eigenvector's sign is arbitrary, so the run from first to last point decides it.
    if (dir.Dot(points[count - 1] - points[0]) < 0.0) dir = -dir;
    line.Direction = dir;
    return line;
}
