#include "foundation/EllipsoidFit.h"

#include "platform/geometry/BoxFit.h"
#include "platform/geometry/DistVector3Ellipsoid3.h"
#include "platform/geometry/Minimizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

}  // namespace

Matrix3 RotationFromAngles(double u, double v, double w) {
    const Vector3 axis(std::cos(u) * std::sin(v), std::sin(u) * std::sin(v), std::cos(v));
    return Matrix3::FromAxisAngle(axis, w);
}

void AnglesFromRotation(const Matrix3& rotation, double& u, double& v, double& w) {
    Vector3 axis;
    rotation.ToAxisAngle(axis, w);
    if (axis.z > -1.0 && axis.z < 1.0) {
        u = std::atan2(axis.y, axis.x);
        v = std::acos(axis.z);
    } else if (axis.z >= 1.0) {
        u = 0.0;
        v = 0.0;
    } else {
        u = 0.0;
        v = kPi;
    }
}

double EllipsoidEnergy(const double* parameters, void* data) {
    const auto* d = static_cast<EllipsoidFitData*>(data);
    const Matrix3 r = RotationFromAngles(parameters[6], parameters[7], parameters[8]);
    double m = parameters[0];
    if (m < parameters[1]) m = parameters[1];
    if (m < parameters[2]) m = parameters[2];
    const double extent[3] = {parameters[0] / m, parameters[1] / m, parameters[2] / m};
    const Vector3 u(parameters[3], parameters[4], parameters[5]);
    double energy = 0.0;
    for (int i = 0; i < d->m_numPoints; ++i) {
        // Row vector times R: the coordinates along the rotation's columns, in units of m.
        const Vector3 q = ((d->m_points[i] - u) * r) / m;
        d->m_transformed[i] = q;
        energy += m * DistanceToAxisAlignedEllipsoid(q, extent);
    }
    return energy;
}

void EllipsoidInitialGuess(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3]) {
    const Box3 box = GaussPointsFit3(count, points);
    centre = box.Center;
    // Columns, not rows: the energy reads a point's coordinates along the columns, so
    // this starts the fit on the box's own axes.
    for (int i = 0; i < 3; ++i) rotation.SetColumn(i, box.Axis[i]);
    const double largest = std::max({box.Extent[0], box.Extent[1], box.Extent[2]});
    for (int i = 0; i < 3; ++i) semiAxes[i] = std::max(box.Extent[i], 1e-3 * largest);
}

double EllipsoidFitRun(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3]) {
    double u, v, w;
    AnglesFromRotation(rotation, u, v, w);
    double e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = semiAxes[0] * std::fabs(rotation[i][0]) + semiAxes[1] * std::fabs(rotation[i][1]) +
               semiAxes[2] * std::fabs(rotation[i][2]);
    const double lo[9] = {semiAxes[0] / 2, semiAxes[1] / 2, semiAxes[2] / 2,
                          centre.x - e[0], centre.y - e[1], centre.z - e[2], -kPi, 0.0, 0.0};
    const double hi[9] = {2 * semiAxes[0], 2 * semiAxes[1], 2 * semiAxes[2],
                          centre.x + e[0], centre.y + e[1], centre.z + e[2], kPi, kPi, kPi};
    const double start[9] = {semiAxes[0], semiAxes[1], semiAxes[2], centre.x, centre.y, centre.z, u, v, w};

    std::vector<Vector3> scratch(count);   // once per run, reused by every evaluation
    EllipsoidFitData data{count, points, scratch.data()};
    MinimizeN minimizer(9, EllipsoidEnergy, 8, 8, 128, &data);
    double best[9], energy;
    minimizer.GetMinimum(lo, hi, start, best, energy);

    for (int i = 0; i < 3; ++i) semiAxes[i] = best[i];
    centre = Vector3(best[3], best[4], best[5]);
    rotation = RotationFromAngles(best[6], best[7], best[8]);
    return energy;
}

double FitEllipsoid(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3],
                    double& angleX, double& angleY, double& angleZ) {
    centre = Vector3::ZERO;
    rotation = Matrix3::Identity();
    semiAxes[0] = semiAxes[1] = semiAxes[2] = 0.0;
    angleX = angleY = angleZ = 0.0;
    if (count <= 0 || points == nullptr) return 0.0;

    EllipsoidInitialGuess(count, points, centre, rotation, semiAxes);
    if (!(semiAxes[0] > 0.0)) {   // every point at the same place
        rotation = Matrix3::Identity();
        semiAxes[0] = semiAxes[1] = semiAxes[2] = 0.0;
        return 0.0;
    }
    double energy = 0.0;
    for (int run = 0; run < 3; ++run) energy = EllipsoidFitRun(count, points, centre, rotation, semiAxes);

    rotation.ToEulerXYZ(angleX, angleY, angleZ);
    const double toDegrees = 180.0 / kPi;
    angleX *= toDegrees;
    angleY *= toDegrees;
    angleZ *= toDegrees;
    return energy;
}
