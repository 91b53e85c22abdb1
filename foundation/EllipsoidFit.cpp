#include "foundation/EllipsoidFit.h"

#include "platform/geometry/BoxFit.h"
#include "platform/geometry/DistVector3Ellipsoid3.h"
#include "platform/geometry/Minimizer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <tuple>
#include <cmath>
#include <cstring>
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
    auto* d = static_cast<EllipsoidFitData*>(data);
    // Compared bit by bit: equal bits give the same rotation.
    if (!d->m_rotationKnown || std::memcmp(d->m_rotationAngles, parameters + 6, sizeof d->m_rotationAngles) != 0) {
        d->m_rotation = RotationFromAngles(parameters[6], parameters[7], parameters[8]);
        std::memcpy(d->m_rotationAngles, parameters + 6, sizeof d->m_rotationAngles);
        d->m_rotationKnown = true;
    }
    const Matrix3& r = d->m_rotation;
    double m = parameters[0];
    if (m < parameters[1]) m = parameters[1];
    if (m < parameters[2]) m = parameters[2];
    const double extent[3] = {parameters[0] / m, parameters[1] / m, parameters[2] / m};
    const Vector3 u(parameters[3], parameters[4], parameters[5]);
    const AxisAlignedEllipsoidDistance distanceTo(extent);
    double energy = 0.0;
    if (d->m_pointDistances) {
        // All the points' distances first, in one batch, then summed in the same order.
        for (int i = 0; i < d->m_numPoints; ++i) d->m_transformed[i] = ((d->m_points[i] - u) * r) / m;
        distanceTo.Distances(d->m_numPoints, d->m_transformed, d->m_pointDistances);
        for (int i = 0; i < d->m_numPoints; ++i) {
            const double distance = m * d->m_pointDistances[i];
            if (d->m_slots) d->m_distances[i] = distance;
            else energy += distance;
        }
    } else {
        for (int i = 0; i < d->m_numPoints; ++i) {
            // Row vector times R: the coordinates along the rotation's columns, in units of m.
            const Vector3 q = ((d->m_points[i] - u) * r) / m;
            d->m_transformed[i] = q;
            const double distance = m * distanceTo(q);
            if (d->m_slots) d->m_distances[i] = distance;
            else energy += distance;
        }
    }
    if (d->m_slots)   // in the order of the listed points, so the sum is the point-by-point sum
        for (int k = 0; k < d->m_numListed; ++k) energy += d->m_distances[d->m_slots[k]];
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

double EllipsoidFitRun(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3],
                       int listed, const int* slots) {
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
    std::vector<double> distances(slots ? static_cast<std::size_t>(count) : 0);
    std::vector<double> pointDistances(static_cast<std::size_t>(count));
    EllipsoidFitData data;
    data.m_numPoints = count;
    data.m_points = points;
    data.m_transformed = scratch.data();
    data.m_numListed = listed;
    data.m_slots = slots;
    data.m_distances = slots ? distances.data() : nullptr;
    data.m_pointDistances = pointDistances.data();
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
    // The distinct points in order of first occurrence, each with its count.
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    // Ordered by bit pattern: a strict order for any values, and equal exactly when == says so.
    auto key = [&](int i) {
        return std::make_tuple(std::bit_cast<std::uint64_t>(points[i].x), std::bit_cast<std::uint64_t>(points[i].y),
                               std::bit_cast<std::uint64_t>(points[i].z), i);
    };
    auto less = [&](int a, int b) { return key(a) < key(b); };
    std::sort(order.begin(), order.end(), less);
    std::vector<int> firstOf(static_cast<std::size_t>(count), -1);   // point -> first equal point
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        const bool same = k > 0 && points[order[k - 1]] == points[i];
        firstOf[static_cast<std::size_t>(i)] = same ? firstOf[static_cast<std::size_t>(order[k - 1])] : i;
    }
    std::vector<Vector3> distinct;
    std::vector<int> slots(static_cast<std::size_t>(count), -1);   // listed point -> distinct point
    for (int i = 0; i < count; ++i) {
        const int f = firstOf[static_cast<std::size_t>(i)];
        if (f == i) {
            slots[static_cast<std::size_t>(i)] = static_cast<int>(distinct.size());
            distinct.push_back(points[i]);
        } else {
            slots[static_cast<std::size_t>(i)] = slots[static_cast<std::size_t>(f)];
        }
    }
    const bool repeated = distinct.size() < static_cast<std::size_t>(count);

    double energy = 0.0;
    for (int run = 0; run < 3; ++run)
        energy = repeated ? EllipsoidFitRun(static_cast<int>(distinct.size()), distinct.data(), centre, rotation, semiAxes,
                                            count, slots.data())
                          : EllipsoidFitRun(count, points, centre, rotation, semiAxes);

    rotation.ToEulerXYZ(angleX, angleY, angleZ);
    const double toDegrees = 180.0 / kPi;
    angleX *= toDegrees;
    angleY *= toDegrees;
    angleZ *= toDegrees;
    return energy;
}
