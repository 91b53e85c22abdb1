#include "platform/geometry/DistVector3Ellipsoid3.h"

#include <algorithm>
#include <cmath>

namespace {

// Root t of F(t) = Σ (e_i y_i / (t + e_i²))² − 1 on t > −e_min², for y_i > 0. F is
// convex and decreasing there; tLow (F ≥ 0) and tHigh (F ≤ 0) bracket the root.
// Newton from the left side converges monotonically; bisection guards rounding.
// N is the number of terms (2 or 3), fixed at compile time so that the loop over the terms
// unrolls; e_i² and e_i y_i are formed once, as the same products every iteration formed.
template <int N>
double RootOfMultiplier(const double* e, const double* y, double tLow, double tHigh) {
    double ee[N], ey[N];
    for (int i = 0; i < N; ++i) {
        ee[i] = e[i] * e[i];
        ey[i] = e[i] * y[i];
    }
    double t = tLow;
    for (int it = 0; it < 200; ++it) {
        double f = -1.0, df = 0.0;
        for (int i = 0; i < N; ++i) {
            const double s = t + ee[i];
            const double q = ey[i] / s;
            f += q * q;
            df -= 2.0 * q * q / s;
        }
        if (f == 0.0) return t;
        if (f > 0.0) tLow = t; else tHigh = t;
        double next = (df < 0.0) ? t - f / df : 0.5 * (tLow + tHigh);
        if (!(next > tLow && next < tHigh)) next = 0.5 * (tLow + tHigh);
        if (next == t || tHigh - tLow <= 1e-15 * std::max(std::fabs(tLow), std::fabs(tHigh))) return next;
        t = next;
    }
    return t;
}

// Nearest point of the ellipse (x/e0)² + (y/e1)² = 1, e0 ≥ e1 > 0, to (y0, y1) with
// y0, y1 ≥ 0; returns the squared distance.
double Ellipse(const double e[2], const double y[2], double x[2]) {
    if (y[1] > 0.0) {
        if (y[0] > 0.0) {
            const double tLow = -e[1] * e[1] + e[1] * y[1];
            const double tHigh = -e[1] * e[1] + std::hypot(e[0] * y[0], e[1] * y[1]);
            const double t = RootOfMultiplier<2>(e, y, tLow, tHigh);
            for (int i = 0; i < 2; ++i) x[i] = e[i] * e[i] * y[i] / (t + e[i] * e[i]);
        } else {
            x[0] = 0.0;
            x[1] = e[1];
        }
    } else {
        const double denom = e[0] * e[0] - e[1] * e[1];
        if (e[0] * y[0] < denom) {
            x[0] = e[0] * e[0] * y[0] / denom;
            const double r = x[0] / e[0];
            x[1] = e[1] * std::sqrt(std::max(0.0, 1.0 - r * r));
        } else {
            x[0] = e[0];
            x[1] = 0.0;
        }
    }
    const double d0 = x[0] - y[0], d1 = x[1] - y[1];
    return d0 * d0 + d1 * d1;
}

// e sorted descending and positive, y ≥ 0 componentwise; returns the squared distance.
double Sorted(const double e[3], const double y[3], double x[3]) {
    if (y[2] > 0.0) {
        if (y[1] > 0.0) {
            if (y[0] > 0.0) {
                const double tLow = -e[2] * e[2] + e[2] * y[2];
                const double tHigh = -e[2] * e[2] + std::sqrt((e[0] * y[0]) * (e[0] * y[0]) +
                                                              (e[1] * y[1]) * (e[1] * y[1]) +
                                                              (e[2] * y[2]) * (e[2] * y[2]));
                const double t = RootOfMultiplier<3>(e, y, tLow, tHigh);
                for (int i = 0; i < 3; ++i) x[i] = e[i] * e[i] * y[i] / (t + e[i] * e[i]);
            } else {
                x[0] = 0.0;
                const double e2[2] = {e[1], e[2]}, y2[2] = {y[1], y[2]};
                Ellipse(e2, y2, x + 1);
            }
        } else {
            x[1] = 0.0;
            if (y[0] > 0.0) {
                const double e2[2] = {e[0], e[2]}, y2[2] = {y[0], y[2]};
                double x2[2];
                Ellipse(e2, y2, x2);
                x[0] = x2[0];
                x[2] = x2[1];
            } else {
                x[0] = 0.0;
                x[2] = e[2];
            }
        }
    } else {
        // In the plane of the two largest axes: the nearest point leaves the plane when
        // the point lies deep enough inside.
        const double d0 = e[0] * e[0] - e[2] * e[2], d1 = e[1] * e[1] - e[2] * e[2];
        const double n0 = e[0] * y[0], n1 = e[1] * y[1];
        bool done = false;
        if (n0 < d0 && n1 < d1 && d0 > 0.0 && d1 > 0.0) {
            const double r0 = n0 / d0, r1 = n1 / d1;
            const double discr = 1.0 - r0 * r0 - r1 * r1;
            if (discr > 0.0) {
                x[0] = e[0] * r0;
                x[1] = e[1] * r1;
                x[2] = e[2] * std::sqrt(discr);
                done = true;
            }
        }
        if (!done) {
            x[2] = 0.0;
            Ellipse(e, y, x);
        }
    }
    double s = 0.0;
    for (int i = 0; i < 3; ++i) s += (x[i] - y[i]) * (x[i] - y[i]);
    return s;
}

}  // namespace

AxisAlignedEllipsoidDistance::AxisAlignedEllipsoidDistance(const double e[3]) {
    // Reflect into the first octant and order the axes by decreasing extent.
    std::sort(m_order, m_order + 3, [&](int a, int b) { return e[a] > e[b]; });
    for (int i = 0; i < 3; ++i) m_sorted[i] = e[m_order[i]];
}

double AxisAlignedEllipsoidDistance::operator()(const Vector3& y, Vector3* closest) const {
    double ys[3], xs[3];
    for (int i = 0; i < 3; ++i) ys[i] = std::fabs(y[m_order[i]]);
    const double d2 = Sorted(m_sorted, ys, xs);
    if (closest != nullptr)
        for (int i = 0; i < 3; ++i) (*closest)[m_order[i]] = std::copysign(xs[i], y[m_order[i]]);
    return std::sqrt(d2);
}

namespace {

// RootOfMultiplier<3> for several points at once: every lane runs the very iteration of its
// point (same operations in the same order, so the same root to the last bit), but the lanes
// are independent, so the processor overlaps their divisions, which one point alone must wait
// for one after the other.
struct RootLane {
    double ee[3], ey[3];
    double t, tLow, tHigh, root;
    bool active;
};

void RootsOfMultiplier3(RootLane* lanes, int count) {
    for (int l = 0; l < count; ++l) lanes[l].active = true;
    bool any = count > 0;
    for (int it = 0; it < 200 && any; ++it) {
        any = false;
        for (int l = 0; l < count; ++l) {
            RootLane& r = lanes[l];
            if (!r.active) continue;
            const double t = r.t;
            double f = -1.0, df = 0.0;
            for (int i = 0; i < 3; ++i) {
                const double s = t + r.ee[i];
                const double q = r.ey[i] / s;
                f += q * q;
                df -= 2.0 * q * q / s;
            }
            if (f == 0.0) {
                r.root = t;
                r.active = false;
                continue;
            }
            if (f > 0.0) r.tLow = t; else r.tHigh = t;
            double next = (df < 0.0) ? t - f / df : 0.5 * (r.tLow + r.tHigh);
            if (!(next > r.tLow && next < r.tHigh)) next = 0.5 * (r.tLow + r.tHigh);
            if (next == t || r.tHigh - r.tLow <= 1e-15 * std::max(std::fabs(r.tLow), std::fabs(r.tHigh))) {
                r.root = next;
                r.active = false;
                continue;
            }
            r.t = next;
            any = true;
        }
    }
    for (int l = 0; l < count; ++l)
        if (lanes[l].active) lanes[l].root = lanes[l].t;
}

}  // namespace

void AxisAlignedEllipsoidDistance::Distances(int count, const Vector3* points, double* distances) const {
    constexpr int kLanes = 8;
    RootLane lanes[kLanes];
    int index[kLanes];
    double ys[kLanes][3];
    int pending = 0;
    const double* e = m_sorted;
    // The tail of Sorted's case of a point off every symmetry plane, after the root.
    auto finish = [&] {
        RootsOfMultiplier3(lanes, pending);
        for (int l = 0; l < pending; ++l) {
            const double t = lanes[l].root;
            const double* y = ys[l];
            double x[3];
            for (int i = 0; i < 3; ++i) x[i] = e[i] * e[i] * y[i] / (t + e[i] * e[i]);
            double d2 = 0.0;
            for (int i = 0; i < 3; ++i) d2 += (x[i] - y[i]) * (x[i] - y[i]);
            distances[index[l]] = std::sqrt(d2);
        }
        pending = 0;
    };
    for (int k = 0; k < count; ++k) {
        double* y = ys[pending];
        for (int i = 0; i < 3; ++i) y[i] = std::fabs(points[k][m_order[i]]);
        if (!(y[2] > 0.0 && y[1] > 0.0 && y[0] > 0.0)) {
            double x[3];
            distances[k] = std::sqrt(Sorted(e, y, x));
            continue;
        }
        RootLane& r = lanes[pending];
        for (int i = 0; i < 3; ++i) {
            r.ee[i] = e[i] * e[i];
            r.ey[i] = e[i] * y[i];
        }
        r.tLow = -e[2] * e[2] + e[2] * y[2];
        r.tHigh = -e[2] * e[2] + std::sqrt((e[0] * y[0]) * (e[0] * y[0]) + (e[1] * y[1]) * (e[1] * y[1]) +
                                           (e[2] * y[2]) * (e[2] * y[2]));
        r.t = r.tLow;
        index[pending++] = k;
        if (pending == kLanes) finish();
    }
    finish();
}

double DistanceToAxisAlignedEllipsoid(const Vector3& y, const double e[3], Vector3* closest) {
    return AxisAlignedEllipsoidDistance(e)(y, closest);
}

DistVector3Ellipsoid3::DistVector3Ellipsoid3(const Vector3& point, const Ellipsoid3& ellipsoid) : m_point(point) {
    const Vector3 d = point - ellipsoid.Center;
    const Vector3 local(d.Dot(ellipsoid.Axis[0]), d.Dot(ellipsoid.Axis[1]), d.Dot(ellipsoid.Axis[2]));
    Vector3 x;
    m_distance = DistanceToAxisAlignedEllipsoid(local, ellipsoid.Extent, &x);
    m_closest = ellipsoid.Center + ellipsoid.Axis[0] * x.x + ellipsoid.Axis[1] * x.y + ellipsoid.Axis[2] * x.z;
}
