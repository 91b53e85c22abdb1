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
// The points are read on a grid of 2^-24 of the cloud's size (see EllipsoidFitGrid).
constexpr int kGridBits = 24;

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
    // The signed terms for the minimiser: a point inside the ellipsoid counts negative.
    auto term = [&](int i, double distance) {
        const Vector3& q = d->m_transformed[i];
        const double a = q.x / extent[0], b = q.y / extent[1], c = q.z / extent[2];
        const double signedDistance = a * a + b * b + c * c < 1.0 ? -distance : distance;
        d->m_residuals[i] = d->m_counts ? d->m_counts[i] * signedDistance : signedDistance;
    };
    double energy = 0.0;
    if (d->m_pointDistances) {
        // All the points' distances first, in one batch, then summed in the same order.
        for (int i = 0; i < d->m_numPoints; ++i) d->m_transformed[i] = ((d->m_points[i] - u) * r) / m;
        distanceTo.Distances(d->m_numPoints, d->m_transformed, d->m_pointDistances, d->m_closest);
        for (int i = 0; i < d->m_numPoints; ++i) {
            const double distance = m * d->m_pointDistances[i];
            if (d->m_residuals) term(i, distance);
            if (d->m_slots) d->m_distances[i] = distance;
            else energy += distance;
        }
    } else {
        for (int i = 0; i < d->m_numPoints; ++i) {
            // Row vector times R: the coordinates along the rotation's columns, in units of m.
            const Vector3 q = ((d->m_points[i] - u) * r) / m;
            d->m_transformed[i] = q;
            const double distance = m * distanceTo(q, d->m_closest ? &d->m_closest[i] : nullptr);
            if (d->m_residuals) term(i, distance);
            if (d->m_slots) d->m_distances[i] = distance;
            else energy += distance;
        }
    }
    if (d->m_slots)   // in the order of the listed points, so the sum is the point-by-point sum
        for (int k = 0; k < d->m_numListed; ++k) energy += d->m_distances[d->m_slots[k]];
    return energy;
}

namespace {

// The distinct points of a cloud in order of first occurrence, each with how many times it is
// listed, and for every listed point the distinct point it is.
struct DistinctPoints {
    std::vector<Vector3> points;
    std::vector<double> counts;
    std::vector<int> slots;
    bool repeated = false;
};

DistinctPoints Distinct(int count, const Vector3* points) {
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
    // Ordered by bit pattern: a strict order for any values, and equal exactly when == says so.
    auto key = [&](int i) {
        return std::make_tuple(std::bit_cast<std::uint64_t>(points[i].x), std::bit_cast<std::uint64_t>(points[i].y),
                               std::bit_cast<std::uint64_t>(points[i].z), i);
    };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    std::vector<int> firstOf(static_cast<std::size_t>(count), -1);   // point -> first equal point
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        const bool same = k > 0 && points[order[k - 1]] == points[i];
        firstOf[static_cast<std::size_t>(i)] = same ? firstOf[static_cast<std::size_t>(order[k - 1])] : i;
    }
    DistinctPoints d;
    d.slots.assign(static_cast<std::size_t>(count), -1);
    for (int i = 0; i < count; ++i) {
        const std::size_t f = static_cast<std::size_t>(firstOf[static_cast<std::size_t>(i)]);
        if (f == static_cast<std::size_t>(i)) {
            d.slots[f] = static_cast<int>(d.points.size());
            d.points.push_back(points[i]);
            d.counts.push_back(1.0);
        } else {
            d.slots[static_cast<std::size_t>(i)] = d.slots[f];
            d.counts[static_cast<std::size_t>(d.slots[f])] += 1.0;
        }
    }
    d.repeated = d.points.size() < static_cast<std::size_t>(count);
    return d;
}

// A turn by the rotation vector ω (axis ω / |ω|, angle |ω|), by Rodrigues' formula, smooth
// through ω = 0.
Matrix3 TurnBy(const double omega[3]) {
    const double theta2 = omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2];
    const double theta = std::sqrt(theta2);
    // sin θ / θ and (1 − cos θ) / θ², by their series where the quotients lose digits
    const double a = theta < 1e-4 ? 1.0 - theta2 / 6.0 : std::sin(theta) / theta;
    const double b = theta < 1e-4 ? 0.5 - theta2 / 24.0 : (1.0 - std::cos(theta)) / theta2;
    const double x = omega[0], y = omega[1], z = omega[2];
    Matrix3 r;
    r[0][0] = 1.0 - b * (y * y + z * z);
    r[1][1] = 1.0 - b * (x * x + z * z);
    r[2][2] = 1.0 - b * (x * x + y * y);
    r[0][1] = -a * z + b * x * y;
    r[1][0] = a * z + b * x * y;
    r[0][2] = a * y + b * x * z;
    r[2][0] = -a * y + b * x * z;
    r[1][2] = -a * x + b * y * z;
    r[2][1] = a * x + b * y * z;
    return r;
}

// What the minimiser of one run works on. Its nine parameters are the semi-axes, the centre and
// a rotation vector ω that turns the run's start rotation: R = start · TurnBy(ω). The angles
// u, v, w of the energy describe the same rotations (together their ranges hold every
// rotation), but near w = 0 (a cell that lies along the coordinate axes) u and v hardly turn
// anything and are set by rounding; ω turns alike in every direction, everywhere.
struct RunTerms {
    EllipsoidFitData fit;
    Matrix3 start;
    // The last few readings of the terms. The minimiser reads the terms at a point it has read
    // already (where its last step ended), this time with their derivatives; those come from the
    // nearest surface points of that reading, so nothing is computed twice.
    struct Reading {
        double t[9];
        double energy = 0.0;
        double parameters[9];
        Matrix3 rotation;
        std::vector<double> residuals;
        std::vector<Vector3> closest;
        bool known = false;
    };
    static constexpr int kReadings = 4;
    Reading readings[kReadings];
    int newest = 0;

    Reading* Find(const double* t) {
        for (int k = 0; k < kReadings; ++k) {
            Reading& r = readings[(newest + kReadings - k) % kReadings];
            if (r.known && std::memcmp(r.t, t, sizeof r.t) == 0) return &r;
        }
        return nullptr;
    }
};

Matrix3 RunRotation(const RunTerms& run, const double omega[3]) { return run.start * TurnBy(omega); }

// The energy's parameter vector (semi-axes, centre, angles u, v, w) of the run's parameters.
void EnergyParameters(const RunTerms& run, const double* t, double parameters[9]) {
    for (int i = 0; i < 6; ++i) parameters[i] = t[i];
    AnglesFromRotation(RunRotation(run, t + 6), parameters[6], parameters[7], parameters[8]);
}

// The terms of the fit for the minimiser: the signed distances of the distinct points (each
// times its count), and the energy; with their derivatives when asked.
//
// The derivatives come from the nearest surface point X of each point y (both in the
// ellipsoid's frame, y = Rᵀ(P − U)) and the outward unit normal n there: the signed distance
// is n·(y − X), and moving the surface under X by δ changes it by −n·δ while moving y by δ
// changes it by n·δ. So ∂d/∂D_i = −n_i X_i / D_i (the surface point scales with its axis),
// ∂d/∂U = −R n, and ∂d/∂ω_j = n · (∂R/∂ω_j)ᵀ (P − U), ∂R/∂ω_j by central differences.
double FitTerms(const double* t, void* data, double* r, double* jacobian, bool& filled) {
    auto* run = static_cast<RunTerms*>(data);
    EllipsoidFitData* d = &run->fit;
    const std::size_t n = static_cast<std::size_t>(d->m_numPoints);
    RunTerms::Reading* reading = run->Find(t);
    if (!reading) {
        run->newest = (run->newest + 1) % RunTerms::kReadings;
        reading = &run->readings[run->newest];
        reading->residuals.resize(n);
        reading->closest.resize(n);
        std::memcpy(reading->t, t, sizeof reading->t);
        EnergyParameters(*run, t, reading->parameters);
        d->m_residuals = reading->residuals.data();
        d->m_closest = reading->closest.data();
        reading->energy = EllipsoidEnergy(reading->parameters, d);
        d->m_residuals = nullptr;
        d->m_closest = nullptr;
        reading->rotation = d->m_rotation;
        reading->known = true;
    }
    std::copy(reading->residuals.begin(), reading->residuals.end(), r);
    const double energy = reading->energy;
    if (!jacobian) return energy;
    const double* parameters = reading->parameters;
    double m = parameters[0];
    if (m < parameters[1]) m = parameters[1];
    if (m < parameters[2]) m = parameters[2];
    const double extent[3] = {parameters[0] / m, parameters[1] / m, parameters[2] / m};
    const Matrix3& rotation = reading->rotation;
    Matrix3 turn[3];                           // ∂R/∂ω_j
    for (int j = 0; j < 3; ++j) {
        constexpr double h = 1e-6;
        double plus[3] = {t[6], t[7], t[8]}, minus[3] = {t[6], t[7], t[8]};
        plus[j] += h;
        minus[j] -= h;
        const Matrix3 a = RunRotation(*run, plus), b = RunRotation(*run, minus);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) turn[j][row][col] = (a[row][col] - b[row][col]) / (2.0 * h);
    }
    const Vector3 centre(t[3], t[4], t[5]);
    for (int i = 0; i < d->m_numPoints; ++i) {
        double* row = jacobian + static_cast<std::size_t>(i) * 9;
        const Vector3& x = reading->closest[static_cast<std::size_t>(i)];
        // Outward normal at x: the gradient of Σ (x_k / extent_k)².
        Vector3 normal(x.x / (extent[0] * extent[0]), x.y / (extent[1] * extent[1]), x.z / (extent[2] * extent[2]));
        const double length = normal.Length();
        const double count = d->m_counts ? d->m_counts[i] : 1.0;
        if (!(length > 0.0)) {
            for (int j = 0; j < 9; ++j) row[j] = 0.0;
            continue;
        }
        normal /= length;
        for (int k = 0; k < 3; ++k) row[k] = -count * normal[k] * x[k] / extent[k];
        const Vector3 world = rotation * normal;
        for (int k = 0; k < 3; ++k) row[3 + k] = -count * world[k];
        const Vector3 offset = d->m_points[i] - centre;
        for (int j = 0; j < 3; ++j) row[6 + j] = count * (offset * turn[j]).Dot(normal);
    }
    filled = true;
    return energy;
}

// Axes of the Gaussian box whose spreads are equal (within a relative 1e-6 of the largest
// variance) span a plane or the whole space in which any axes would do; which ones the
// eigen-solver returns there is decided by rounding. They are replaced by a stated choice: the
// coordinate axes x, y, z projected onto that space, the longest projection first (ties in the
// order x, y, z), each made perpendicular to the ones before.
void ChooseTiedAxes(Vector3 axis[3], const double extent[3]) {
    const double largest = extent[0] * extent[0];
    int first = 0;
    while (first < 3) {
        int last = first;
        while (last + 1 < 3 && extent[last] * extent[last] - extent[last + 1] * extent[last + 1] <= 1e-6 * largest)
            ++last;
        if (last > first) {
            const Vector3 span[3] = {axis[0], axis[1], axis[2]};
            for (int slot = first; slot <= last; ++slot) {
                Vector3 best;
                double bestLength = -1.0;
                for (int c = 0; c < 3; ++c) {
                    Vector3 unit;
                    unit[c] = 1.0;
                    Vector3 p;
                    for (int s = first; s <= last; ++s) p += span[s] * unit.Dot(span[s]);
                    for (int s = first; s < slot; ++s) p -= axis[s] * p.Dot(axis[s]);
                    const double length = p.Length();
                    if (length > bestLength + 1e-12) {
                        best = p;
                        bestLength = length;
                    }
                }
                axis[slot] = best / bestLength;
            }
        }
        first = last + 1;
    }
    // A right-handed frame, as the box's own.
    if (axis[0].Cross(axis[1]).Dot(axis[2]) < 0.0) axis[2] = -axis[2];
}

// Equal semi-axes make the start a point of symmetry of the energy, from which the fit would
// leave in whichever direction rounding tips it (a cube's points fit several elongated
// ellipsoids equally well, one along each of its symmetry axes). Semi-axes within a relative
// 1e-3 of each other are therefore set 1e-3 apart, the first axis the longest: the fit then
// leaves along the first chosen axis, on every machine.
void SpreadTiedSemiAxes(double semiAxes[3]) {
    constexpr double kSpread = 1e-3;
    for (int i = 1; i < 3; ++i)
        if (semiAxes[i] > semiAxes[i - 1] * (1.0 - kSpread)) semiAxes[i] = semiAxes[i - 1] * (1.0 - kSpread);
}

}  // namespace

void EllipsoidInitialGuess(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3]) {
    const Box3 box = GaussPointsFit3(count, points);
    centre = box.Center;
    Vector3 axis[3] = {box.Axis[0], box.Axis[1], box.Axis[2]};
    if (box.Extent[0] > 0.0) ChooseTiedAxes(axis, box.Extent);
    // Columns, not rows: the energy reads a point's coordinates along the columns, so
    // this starts the fit on the box's own axes.
    for (int i = 0; i < 3; ++i) rotation.SetColumn(i, axis[i]);
    const double largest = std::max({box.Extent[0], box.Extent[1], box.Extent[2]});
    for (int i = 0; i < 3; ++i) semiAxes[i] = std::max(box.Extent[i], 1e-3 * largest);
    SpreadTiedSemiAxes(semiAxes);
}

double EllipsoidFitRun(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3]) {
    double e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = semiAxes[0] * std::fabs(rotation[i][0]) + semiAxes[1] * std::fabs(rotation[i][1]) +
               semiAxes[2] * std::fabs(rotation[i][2]);
    // The semi-axes and the centre in their boxes; the rotation anywhere (as u in [−π, π] and
    // v, w in [0, π] reach every rotation), through a turn of at most π about each axis from
    // the start.
    const double lo[9] = {semiAxes[0] / 2, semiAxes[1] / 2, semiAxes[2] / 2,
                          centre.x - e[0], centre.y - e[1], centre.z - e[2], -kPi, -kPi, -kPi};
    const double hi[9] = {2 * semiAxes[0], 2 * semiAxes[1], 2 * semiAxes[2],
                          centre.x + e[0], centre.y + e[1], centre.z + e[2], kPi, kPi, kPi};
    const double start[9] = {semiAxes[0], semiAxes[1], semiAxes[2], centre.x, centre.y, centre.z, 0.0, 0.0, 0.0};

    // A repeated point's distance is computed once; the energy still sums over the listed points.
    const DistinctPoints distinct = Distinct(count, points);
    const int n = static_cast<int>(distinct.points.size());
    std::vector<Vector3> scratch(static_cast<std::size_t>(n));   // once per run, reused by every evaluation
    std::vector<double> distances(distinct.repeated ? static_cast<std::size_t>(n) : 0);
    std::vector<double> pointDistances(static_cast<std::size_t>(n));
    RunTerms run;
    run.start = rotation;
    EllipsoidFitData& data = run.fit;
    data.m_numPoints = n;
    data.m_points = distinct.points.data();
    data.m_transformed = scratch.data();
    data.m_numListed = count;
    data.m_slots = distinct.repeated ? distinct.slots.data() : nullptr;
    data.m_distances = distinct.repeated ? distances.data() : nullptr;
    data.m_pointDistances = pointDistances.data();
    data.m_counts = distinct.repeated ? distinct.counts.data() : nullptr;
    double best[9], energy = 0.0;
    // The energy has several valleys (a box's points fit a long ellipsoid and, nearly as well, a
    // flat one across its diagonal), and a search from one start ends in whichever its start lies
    // in: points moved by a hair would jump from one to the other. The run is searched from its
    // start and from the start turned by an eighth of a turn either way about each of its axes,
    // and keeps the least energy (the first found of equal ones), as the least energy within the
    // bounds is what a run returns.
    constexpr double kEighth = kPi / 4.0;
    const double turns[7][3] = {{0.0, 0.0, 0.0},     {kEighth, 0.0, 0.0}, {-kEighth, 0.0, 0.0}, {0.0, kEighth, 0.0},
                                {0.0, -kEighth, 0.0}, {0.0, 0.0, kEighth}, {0.0, 0.0, -kEighth}};
    for (int k = 0; k < 7; ++k) {
        double from[9], end[9], value = 0.0;
        std::memcpy(from, start, sizeof from);
        for (int j = 0; j < 3; ++j) from[6 + j] = start[6 + j] + turns[k][j];
        MinimizeAbsSum minimizer(9, n, FitTerms, 128, &run);
        minimizer.GetMinimum(lo, hi, from, end, value);
        if (k == 0 || value < energy) {
            energy = value;
            std::memcpy(best, end, sizeof best);
        }
    }

    double parameters[9];
    EnergyParameters(run, best, parameters);
    for (int i = 0; i < 3; ++i) semiAxes[i] = parameters[i];
    centre = Vector3(parameters[3], parameters[4], parameters[5]);
    rotation = RotationFromAngles(parameters[6], parameters[7], parameters[8]);
    return energy;
}

std::vector<Vector3> EllipsoidFitGrid(int count, const Vector3* points) {
    std::vector<Vector3> grid(points, points + std::max(count, 0));
    if (grid.empty()) return grid;
    Vector3 lo = grid[0], hi = grid[0];
    for (const Vector3& p : grid)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    const double size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    if (!(size > 0.0) || !std::isfinite(size)) return grid;
    // A power of two, so that the products below are exact and the step itself is not rounded.
    const double step = std::ldexp(1.0, std::ilogb(size) - kGridBits);
    for (Vector3& p : grid)
        for (int k = 0; k < 3; ++k) p[k] = std::nearbyint(p[k] / step) * step;
    return grid;
}

double FitEllipsoid(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3],
                    double& angleX, double& angleY, double& angleZ) {
    centre = Vector3::ZERO;
    rotation = Matrix3::Identity();
    semiAxes[0] = semiAxes[1] = semiAxes[2] = 0.0;
    angleX = angleY = angleZ = 0.0;
    if (count <= 0 || points == nullptr) return 0.0;
    const std::vector<Vector3> grid = EllipsoidFitGrid(count, points);
    points = grid.data();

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
