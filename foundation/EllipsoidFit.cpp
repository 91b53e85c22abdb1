#include "foundation/EllipsoidFit.h"

#include "platform/geometry/BoxFit.h"
#include "platform/geometry/DistVector3Ellipsoid3.h"
#include "platform/geometry/Minimizer.h"
#include "platform/geometry/SymmetricEigen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <tuple>
#include <cmath>
#include <cstring>
#include <limits>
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


// x = A⁺ b for a symmetric A of size n (row-major): through its eigen-decomposition, with the
// directions whose eigenvalues lie below `cut` of the largest left out (a flat direction of the
// energy, as a sphere's turns, moves nothing). False when the decomposition fails.
bool SymmetricPseudoSolve(int n, const std::vector<double>& a, const std::vector<double>& b, std::vector<double>& x,
                          double cut) {
    std::vector<double> values, vectors;
    if (!SymmetricEigenN(n, a, EigenOrder::Decreasing, values, vectors)) return false;
    double largest = 0.0;
    for (double v : values) largest = std::max(largest, std::fabs(v));
    x.assign(static_cast<std::size_t>(n), 0.0);
    if (!(largest > 0.0)) return true;
    for (int k = 0; k < n; ++k) {
        if (std::fabs(values[k]) <= cut * largest) continue;
        double c = 0.0;
        for (int i = 0; i < n; ++i) c += vectors[static_cast<std::size_t>(i) * n + k] * b[static_cast<std::size_t>(i)];
        c /= values[k];
        for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] += c * vectors[static_cast<std::size_t>(i) * n + k];
    }
    return true;
}

// The minimum of a sum of distances sits where some of them vanish (the active points) and the
// others' sum cannot fall any more along the surface those leave free. The search ends within a
// few parts in 10^9 of that energy, which leaves the semi-axes a few parts in 10^5 apart from
// one start to another, from one node order to another. From where the search ended this takes
// the active points as those within a millionth of the mean distance and solves for the point
// where they vanish and the others' sum is level along them (Newton's method on that system; the
// second derivatives by differences of the exact first ones), so that every search ending in the
// valley ends at the same point, to rounding. A parameter the search left on a face of its box
// stays there. The point is taken only where the steps converge, stay inside the box, and the
// energy there is no higher than where the search ended; elsewhere the search's end is kept.
bool PolishToFloor(RunTerms& run, const double lo[9], const double hi[9], double t[9], double& energy) {
    const int n = run.fit.m_numPoints;
    if (n == 0) return false;
    std::vector<double> r(static_cast<std::size_t>(n)), jac(static_cast<std::size_t>(n) * 9);
    std::vector<double> rProbe(r.size()), jacProbe(jac.size());
    double u[9];
    std::memcpy(u, t, sizeof u);
    bool filled = false;
    double f = FitTerms(u, &run, r.data(), jac.data(), filled);
    if (!filled || !std::isfinite(f)) return false;
    double mean = 0.0;
    for (double x : r) mean += std::fabs(x);
    mean /= n;
    if (!(mean > 0.0)) return false;
    // Scales that make the parameters alike: lengths by the largest semi-axis, turns as they are.
    const double size = std::max({u[0], u[1], u[2]});
    const double scale[9] = {size, size, size, size, size, size, 1.0, 1.0, 1.0};
    std::vector<int> active;
    std::vector<double> sign(r.size(), 0.0);
    for (int k = 0; k < n; ++k) {
        if (std::fabs(r[static_cast<std::size_t>(k)]) <= 1e-6 * mean) active.push_back(k);
        else sign[static_cast<std::size_t>(k)] = r[static_cast<std::size_t>(k)] > 0.0 ? 1.0 : -1.0;
    }
    // A parameter the search left on a face of its box stays there.
    bool held[9];
    for (int j = 0; j < 9; ++j)
        held[j] = u[j] <= lo[j] || u[j] >= hi[j];
    // The active points' gradients (scaled), thinned to independent ones, largest first.
    auto gradientsOf = [&](const std::vector<double>& J, int k, double* out) {
        for (int j = 0; j < 9; ++j) out[j] = held[j] ? 0.0 : J[static_cast<std::size_t>(k) * 9 + j] * scale[j];
    };
    std::vector<int> rows;
    {
        std::vector<std::array<double, 9>> basis;
        std::vector<int> left = active;
        while (!left.empty() && basis.size() < 9) {
            int bestAt = -1;
            double bestNorm = 0.0;
            std::array<double, 9> bestRest{};
            for (std::size_t c = 0; c < left.size(); ++c) {
                std::array<double, 9> g;
                gradientsOf(jac, left[c], g.data());
                double norm0 = 0.0;
                for (double x : g) norm0 += x * x;
                for (const auto& b : basis) {
                    double dot = 0.0;
                    for (int j = 0; j < 9; ++j) dot += g[j] * b[j];
                    for (int j = 0; j < 9; ++j) g[j] -= dot * b[j];
                }
                double norm = 0.0;
                for (double x : g) norm += x * x;
                if (norm > 1e-16 * norm0 && norm > bestNorm) {
                    bestNorm = norm;
                    bestAt = static_cast<int>(c);
                    bestRest = g;
                }
            }
            if (bestAt < 0) break;
            const double length = std::sqrt(bestNorm);
            for (double& x : bestRest) x /= length;
            basis.push_back(bestRest);
            rows.push_back(left[static_cast<std::size_t>(bestAt)]);
            left.erase(left.begin() + bestAt);
        }
    }
    const int a = static_cast<int>(rows.size());
    const int unknowns = 9 + a;
    std::vector<double> mu(static_cast<std::size_t>(a), 0.0);
    // The gradient of the Lagrangian, Σ sign·∇r over the others plus Σ μ·∇r over the active
    // rows, in scaled parameters.
    auto lagrangianGradient = [&](const std::vector<double>& J, double* out) {
        for (int j = 0; j < 9; ++j) out[j] = 0.0;
        for (int k = 0; k < n; ++k) {
            const double s = sign[static_cast<std::size_t>(k)];
            if (s == 0.0) continue;
            for (int j = 0; j < 9; ++j) out[j] += s * J[static_cast<std::size_t>(k) * 9 + j] * scale[j];
        }
        for (int i = 0; i < a; ++i)
            for (int j = 0; j < 9; ++j)
                out[j] += mu[static_cast<std::size_t>(i)] * J[static_cast<std::size_t>(rows[i]) * 9 + j] * scale[j];
    };
    // First multipliers: the least-squares balance of the others' gradient by the active ones.
    if (a > 0) {
        double g[9];
        lagrangianGradient(jac, g);
        std::vector<double> normal(static_cast<std::size_t>(a) * a, 0.0), rhs(static_cast<std::size_t>(a), 0.0);
        for (int i = 0; i < a; ++i) {
            double gi[9];
            gradientsOf(jac, rows[i], gi);
            for (int j = 0; j < 9; ++j) rhs[static_cast<std::size_t>(i)] -= gi[j] * g[j];
            for (int l = 0; l <= i; ++l) {
                double gl[9], dot = 0.0;
                gradientsOf(jac, rows[l], gl);
                for (int j = 0; j < 9; ++j) dot += gi[j] * gl[j];
                normal[static_cast<std::size_t>(i) * a + l] = normal[static_cast<std::size_t>(l) * a + i] = dot;
            }
        }
        if (!SymmetricPseudoSolve(a, normal, rhs, mu, 1e-12)) return false;
    }
    bool converged = false;
    for (int iteration = 0; iteration < 12 && !converged; ++iteration) {
        double g[9];
        lagrangianGradient(jac, g);
        // The Lagrangian's Hessian by central differences of its gradient.
        std::vector<double> kkt(static_cast<std::size_t>(unknowns) * unknowns, 0.0), rhs(static_cast<std::size_t>(unknowns), 0.0);
        for (int j = 0; j < 9; ++j) {
            const double h = 1e-5;
            double plus[9], minus[9], gPlus[9], gMinus[9];
            std::memcpy(plus, u, sizeof plus);
            std::memcpy(minus, u, sizeof minus);
            plus[j] += h * scale[j];
            minus[j] -= h * scale[j];
            bool ok = false;
            FitTerms(plus, &run, rProbe.data(), jacProbe.data(), ok);
            if (!ok) return false;
            lagrangianGradient(jacProbe, gPlus);
            ok = false;
            FitTerms(minus, &run, rProbe.data(), jacProbe.data(), ok);
            if (!ok) return false;
            lagrangianGradient(jacProbe, gMinus);
            for (int i = 0; i < 9; ++i) kkt[static_cast<std::size_t>(i) * unknowns + j] = (gPlus[i] - gMinus[i]) / (2.0 * h);
        }
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < i; ++j) {
                const double m = 0.5 * (kkt[static_cast<std::size_t>(i) * unknowns + j] + kkt[static_cast<std::size_t>(j) * unknowns + i]);
                kkt[static_cast<std::size_t>(i) * unknowns + j] = kkt[static_cast<std::size_t>(j) * unknowns + i] = m;
            }
        for (int i = 0; i < a; ++i) {
            double gi[9];
            gradientsOf(jac, rows[i], gi);
            for (int j = 0; j < 9; ++j)
                kkt[static_cast<std::size_t>(9 + i) * unknowns + j] = kkt[static_cast<std::size_t>(j) * unknowns + 9 + i] = gi[j];
            rhs[static_cast<std::size_t>(9 + i)] = -r[static_cast<std::size_t>(rows[i])];
        }
        for (int j = 0; j < 9; ++j) rhs[static_cast<std::size_t>(j)] = -g[j];
        for (int j = 0; j < 9; ++j)
            if (held[j]) {
                for (int i = 0; i < unknowns; ++i)
                    kkt[static_cast<std::size_t>(i) * unknowns + j] = kkt[static_cast<std::size_t>(j) * unknowns + i] = 0.0;
                kkt[static_cast<std::size_t>(j) * unknowns + j] = 1.0;
                rhs[static_cast<std::size_t>(j)] = 0.0;
            }
        std::vector<double> step;
        if (!SymmetricPseudoSolve(unknowns, kkt, rhs, step, 1e-9)) return false;
        // How far the step moves the surface under any point: a turn of a sphere moves nothing.
        double largest = 0.0;
        for (int k = 0; k < n; ++k) {
            double change = 0.0;
            for (int j = 0; j < 9; ++j)
                change += jac[static_cast<std::size_t>(k) * 9 + j] * step[static_cast<std::size_t>(j)] * scale[j];
            largest = std::max(largest, std::fabs(change));
        }
        for (int j = 0; j < 9; ++j) {
            if (held[j]) continue;
            u[j] += step[static_cast<std::size_t>(j)] * scale[j];
            if (!(u[j] > lo[j] && u[j] < hi[j])) return false;
        }
        for (int i = 0; i < a; ++i) mu[static_cast<std::size_t>(i)] += step[static_cast<std::size_t>(9 + i)];
        filled = false;
        f = FitTerms(u, &run, r.data(), jac.data(), filled);
        if (!filled || !std::isfinite(f)) return false;
        if (largest <= 1e-11 * size) converged = true;
    }
    if (!converged || !(f <= energy * (1.0 + 1e-12))) return false;
    std::memcpy(t, u, sizeof u);
    energy = f;
    return true;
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

namespace {

// A run as EllipsoidFitRun makes it, from its start alone (starts 1) or also from the six turned
// ones (7); each start's end energy is added to `ends` when given. With `polish` the end is taken
// to the floor of its valley (PolishToFloor).
double RunFromStartsAsGiven(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3],
                            int starts, bool polish, std::vector<EllipsoidFitEnd>* ends, bool* onFace) {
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
    for (int k = 0; k < starts; ++k) {
        double from[9], end[9], value = 0.0;
        std::memcpy(from, start, sizeof from);
        for (int j = 0; j < 3; ++j) from[6 + j] = start[6 + j] + turns[k][j];
        MinimizeAbsSum minimizer(9, n, FitTerms, 128, &run);
        minimizer.GetMinimum(lo, hi, from, end, value);
        if (ends) {
            EllipsoidFitEnd fitEnd;
            double parameters[9];
            EnergyParameters(run, end, parameters);
            for (int i = 0; i < 3; ++i) fitEnd.semiAxes[i] = parameters[i];
            fitEnd.centre = Vector3(parameters[3], parameters[4], parameters[5]);
            fitEnd.rotation = RotationFromAngles(parameters[6], parameters[7], parameters[8]);
            fitEnd.energy = value;
            ends->push_back(fitEnd);
        }
        if (k == 0 || value < energy) {
            energy = value;
            std::memcpy(best, end, sizeof best);
        }
    }

    if (polish) PolishToFloor(run, lo, hi, best, energy);
    // A semi-axis on a face of its box: the energy still fell there, so the end depends on where
    // the box was put.
    if (onFace) {
        *onFace = false;
        for (int i = 0; i < 3; ++i) *onFace = *onFace || best[i] <= lo[i] || best[i] >= hi[i];
    }
    double parameters[9];
    EnergyParameters(run, best, parameters);
    for (int i = 0; i < 3; ++i) semiAxes[i] = parameters[i];
    centre = Vector3(parameters[3], parameters[4], parameters[5]);
    rotation = RotationFromAngles(parameters[6], parameters[7], parameters[8]);
    return energy;
}

// RunFromStartsAsGiven, on the cloud and its start scaled by a power of two into the sizes the
// search is made for when its largest semi-axis lies outside them, the ends scaled back. The
// minimiser weighs a turn (in radians) against the semi-axes and the centre (in the points'
// unit), so a cloud a million units wide and more stopped near its start, and the same cell gave
// another shape in metres than in micrometres. Scaled so, which changes no digit of the points,
// a cloud of any size fits as it does at the sizes between 2^-10 and 2^10 (within the few parts
// in 10^3 by which the search's ends differ with the size there); clouds within them fit as
// they always did.
constexpr int kSmallestExponent = -10, kLargestExponent = 10;

double RunFromStarts(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3],
                     int starts, bool polish, std::vector<EllipsoidFitEnd>* ends, bool* onFace = nullptr) {
    const double largest = std::max({semiAxes[0], semiAxes[1], semiAxes[2]});
    const int exponent = largest > 0.0 && std::isfinite(largest) ? std::ilogb(largest) : 0;
    if (exponent >= kSmallestExponent && exponent < kLargestExponent)
        return RunFromStartsAsGiven(count, points, centre, rotation, semiAxes, starts, polish, ends, onFace);
    const int shift = exponent < kSmallestExponent ? kSmallestExponent - exponent : kLargestExponent - 1 - exponent;
    const auto scaled = [](const Vector3& v, int by) {
        return Vector3(std::ldexp(v.x, by), std::ldexp(v.y, by), std::ldexp(v.z, by));
    };
    std::vector<Vector3> cloud(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) cloud[static_cast<std::size_t>(i)] = scaled(points[i], shift);
    centre = scaled(centre, shift);
    for (int i = 0; i < 3; ++i) semiAxes[i] = std::ldexp(semiAxes[i], shift);
    const std::size_t before = ends ? ends->size() : 0;
    const double energy = RunFromStartsAsGiven(count, cloud.data(), centre, rotation, semiAxes, starts, polish, ends, onFace);
    centre = scaled(centre, -shift);
    for (int i = 0; i < 3; ++i) semiAxes[i] = std::ldexp(semiAxes[i], -shift);
    if (ends)
        for (std::size_t k = before; k < ends->size(); ++k) {
            EllipsoidFitEnd& end = (*ends)[k];
            end.centre = scaled(end.centre, -shift);
            for (int i = 0; i < 3; ++i) end.semiAxes[i] = std::ldexp(end.semiAxes[i], -shift);
            end.energy = std::ldexp(end.energy, -shift);
        }
    return std::ldexp(energy, -shift);
}

constexpr int kStarts = 7;   // the start and its six turns

}  // namespace

double EllipsoidFitRun(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3]) {
    return RunFromStarts(count, points, centre, rotation, semiAxes, kStarts, false, nullptr);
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

namespace {

// Ends whose energies lie within this relative amount of each other, with semi-axes as near,
// are one valley (or valleys alike by the cloud's symmetry, which give one shape).
constexpr double kSameValley = 1e-6;
// The valleys are followed while the points, summed over them, have moved from those of the last
// full search by at most this part of its energy: a valley the search did not see may open as
// the cloud changes shape, and a full search now and then looks for it.
constexpr double kWarmReach = 0.2;
// At most this many valleys are followed besides the least.
constexpr std::size_t kFollowed = 4;

// The sum over the listed points of how far each moved: no energy, at any parameters, changes by
// more (a distance to a fixed surface changes by at most as much as the point moves).
double Moved(int count, const Vector3* points, const std::vector<Vector3>& before) {
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += (points[i] - before[static_cast<std::size_t>(i)]).Length();
    return sum;
}

bool SameValley(const EllipsoidFitEnd& a, const EllipsoidFitEnd& b) {
    if (std::fabs(a.energy - b.energy) > kSameValley * std::fabs(b.energy)) return false;
    double x[3] = {a.semiAxes[0], a.semiAxes[1], a.semiAxes[2]}, y[3] = {b.semiAxes[0], b.semiAxes[1], b.semiAxes[2]};
    std::sort(x, x + 3);
    std::sort(y, y + 3);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(x[i] - y[i]) > 1e-4 * y[2]) return false;
    return true;
}

}  // namespace

double FitEllipsoid(int count, const Vector3* points, Vector3& centre, Matrix3& rotation, double semiAxes[3],
                    double& angleX, double& angleY, double& angleZ, EllipsoidFitMemory* memory) {
    centre = Vector3::ZERO;
    rotation = Matrix3::Identity();
    semiAxes[0] = semiAxes[1] = semiAxes[2] = 0.0;
    angleX = angleY = angleZ = 0.0;
    if (count <= 0 || points == nullptr) {
        if (memory) memory->known = false;
        return 0.0;
    }
    const std::vector<Vector3> grid = EllipsoidFitGrid(count, points);
    points = grid.data();

    auto finish = [&](double energy) {
        rotation.ToEulerXYZ(angleX, angleY, angleZ);
        const double toDegrees = 180.0 / kPi;
        angleX *= toDegrees;
        angleY *= toDegrees;
        angleZ *= toDegrees;
        return energy;
    };

    // The cloud a little moved from the one last searched: each valley followed from where it
    // was, taken to its floor, and the least kept.
    if (memory && memory->known && memory->searched.size() == static_cast<std::size_t>(count) &&
        !memory->valleys.empty() && Moved(count, points, memory->searched) <= kWarmReach * memory->searchedEnergy) {
        bool lost = false;
        std::vector<EllipsoidFitEnd> found;
        for (const EllipsoidFitEnd& valley : memory->valleys) {
            EllipsoidFitEnd end = valley;
            bool onFace = false;
            end.energy = RunFromStarts(count, points, end.centre, end.rotation, end.semiAxes, 1, true, nullptr, &onFace);
            if (onFace || !std::isfinite(end.energy) || !(end.semiAxes[0] > 0.0)) lost = true;
            // Two valleys followed into one are one now.
            bool seen = false;
            for (EllipsoidFitEnd& other : found)
                if (SameValley(end, other)) {
                    seen = true;
                    if (end.energy < other.energy) other = end;
                }
            if (!seen) found.push_back(end);
        }
        if (!lost) {
            std::size_t least = 0;
            for (std::size_t k = 1; k < found.size(); ++k)
                if (found[k].energy < found[least].energy) least = k;
            std::swap(found[0], found[least]);
            memory->valleys = found;
            centre = found[0].centre;
            rotation = found[0].rotation;
            for (int i = 0; i < 3; ++i) semiAxes[i] = found[0].semiAxes[i];
            ++memory->warmFits;
            return finish(found[0].energy);
        }
    }

    EllipsoidInitialGuess(count, points, centre, rotation, semiAxes);
    if (!(semiAxes[0] > 0.0)) {   // every point at the same place
        rotation = Matrix3::Identity();
        semiAxes[0] = semiAxes[1] = semiAxes[2] = 0.0;
        if (memory) memory->known = false;
        return 0.0;
    }
    double energy = 0.0;
    bool onFace = false;
    std::vector<EllipsoidFitEnd> ends;
    for (int run = 0; run < 3; ++run)
        energy = RunFromStarts(count, points, centre, rotation, semiAxes, kStarts, run == 2, memory ? &ends : nullptr,
                               &onFace);
    if (memory) {
        // A fit that ended on a face of its box is where the box put it, and a search from
        // anywhere else would end elsewhere: such a cloud is searched in full the next time.
        memory->known = std::isfinite(energy) && !onFace;
        memory->searched = grid;
        memory->searchedEnergy = energy;
        // The fit's own valley first, then the others that could become the least before the
        // next full search, the lower first, one end of each.
        EllipsoidFitEnd kept;
        kept.centre = centre;
        kept.rotation = rotation;
        for (int i = 0; i < 3; ++i) kept.semiAxes[i] = semiAxes[i];
        kept.energy = energy;
        memory->valleys.assign(1, kept);
        std::stable_sort(ends.begin(), ends.end(),
                         [](const EllipsoidFitEnd& a, const EllipsoidFitEnd& b) { return a.energy < b.energy; });
        for (const EllipsoidFitEnd& end : ends) {
            if (!(end.energy <= energy + 2.0 * kWarmReach * energy) || memory->valleys.size() > kFollowed) break;
            bool seen = false;
            for (const EllipsoidFitEnd& valley : memory->valleys) seen = seen || SameValley(end, valley);
            if (!seen) memory->valleys.push_back(end);
        }
        ++memory->fullSearches;
    }
    return finish(energy);
}
