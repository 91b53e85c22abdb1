#include "platform/geometry/DistVector3Ellipsoid3.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace {

// The multiplier t of the nearest point x_i = e_i² y_i / (t + e_i²) is sought as s = t + e_min²,
// s > 0, with the offsets d_i = e_i² − e_min² (d_min = 0): x_i = e_i² y_i / (s + d_i). For a point
// inside, near the plane of the two longer axes (near the longest axis, say), t lies within
// rounding of −e_min², and t + e_min² formed from it would be rounding noise (a point 1e-17 off
// the axis got a nearest point off the surface); s itself keeps its full relative precision
// there, so the distance is continuous in the point.
template <int N>
void MultiplierOffsets(const double* e, double* d) {
    const double last = e[N - 1] * e[N - 1];
    for (int i = 0; i < N; ++i) d[i] = e[i] * e[i] - last;
}

// Root s of F(s) = Σ (e_i y_i / (s + d_i))² − 1 on s > 0, for e_i y_i > 0. F is convex and
// decreasing there; sLow = e_min y_min (F ≥ 0) and sHigh = |(e_i y_i)| (F ≤ 0) bracket the root.
// Newton from the left side converges monotonically; bisection guards rounding.
// N is the number of terms (2 or 3), fixed at compile time so that the loop over the terms
// unrolls; the offsets and e_i y_i are formed once, as the same values every iteration formed.
template <int N>
double RootOfMultiplier(const double* e, const double* y, double sLow, double sHigh) {
    double d[N], ey[N];
    MultiplierOffsets<N>(e, d);
    for (int i = 0; i < N; ++i) ey[i] = e[i] * y[i];
    double s = sLow;
    for (int it = 0; it < 200; ++it) {
        double f = -1.0, df = 0.0;
        for (int i = 0; i < N; ++i) {
            const double sd = s + d[i];
            const double q = ey[i] / sd;
            f += q * q;
            df -= 2.0 * q * q / sd;
        }
        if (f == 0.0) return s;
        if (f > 0.0) sLow = s; else sHigh = s;
        double next = (df < 0.0) ? s - f / df : 0.5 * (sLow + sHigh);
        if (!(next > sLow && next < sHigh)) next = 0.5 * (sLow + sHigh);
        if (next == s || sHigh - sLow <= 1e-15 * std::max(std::fabs(sLow), std::fabs(sHigh))) return next;
        s = next;
    }
    return s;
}

// Whether a point's coordinate y (≥ 0) along an axis of extent e is off that axis's symmetry
// plane as the root sees it: a coordinate so small that e·y vanishes counts as on the plane.
inline bool OffPlane(double e, double y) { return e * y > 0.0; }

// Nearest point of the ellipse (x/e0)² + (y/e1)² = 1, e0 ≥ e1 > 0, to (y0, y1) with
// y0, y1 ≥ 0; returns the squared distance.
double Ellipse(const double e[2], const double y[2], double x[2]) {
    if (OffPlane(e[1], y[1])) {
        if (OffPlane(e[0], y[0])) {
            const double sLow = e[1] * y[1];
            const double sHigh = std::hypot(e[0] * y[0], e[1] * y[1]);
            const double s = RootOfMultiplier<2>(e, y, sLow, sHigh);
            double d[2];
            MultiplierOffsets<2>(e, d);
            for (int i = 0; i < 2; ++i) x[i] = e[i] * e[i] * y[i] / (s + d[i]);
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
    if (OffPlane(e[2], y[2])) {
        if (OffPlane(e[1], y[1])) {
            if (OffPlane(e[0], y[0])) {
                const double sLow = e[2] * y[2];
                const double sHigh = std::sqrt((e[0] * y[0]) * (e[0] * y[0]) + (e[1] * y[1]) * (e[1] * y[1]) +
                                               (e[2] * y[2]) * (e[2] * y[2]));
                const double s = RootOfMultiplier<3>(e, y, sLow, sHigh);
                double d[3];
                MultiplierOffsets<3>(e, d);
                for (int i = 0; i < 3; ++i) x[i] = e[i] * e[i] * y[i] / (s + d[i]);
            } else {
                x[0] = 0.0;
                const double e2[2] = {e[1], e[2]}, y2[2] = {y[1], y[2]};
                Ellipse(e2, y2, x + 1);
            }
        } else {
            x[1] = 0.0;
            if (OffPlane(e[0], y[0])) {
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
// for one after the other. `done` iterations have been made already (the lanes stand at t with
// their brackets).
struct RootLane {
    double ee[3], ey[3];   // the offsets d_i of MultiplierOffsets and e_i y_i
    double t, tLow, tHigh, root;   // s of MultiplierOffsets: where it stands, its bracket, its root
    bool active;
};

void RootsOfMultiplier3(RootLane* lanes, int count, int done = 0) {
    for (int l = 0; l < count; ++l) lanes[l].active = true;
    bool any = count > 0;
    for (int it = done; it < 200 && any; ++it) {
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

// Up to kLanes points off every symmetry plane, with their distances to one ellipsoid.
struct PointBlock {
    static constexpr int kLanes = 32;   // a multiple of 4
    int count = 0;
    double y[3][kLanes];          // coordinates, ≥ 0, along the axes by decreasing extent
    double distance[kLanes];
    double x[3][kLanes];          // the nearest points, in the same frame
};

// The same iteration on whole vectors of points, four to a vector. Every lane runs the very
// operations of its point's scalar iteration (the vector divisions, products and sums round as
// the scalar ones do, and no product is fused with a sum, because the target has no fused
// multiply-add), so each root is the scalar root to the last bit; the root of a lane that stops
// is set aside, and a vector whose lanes have all stopped is skipped. The processor divides four
// points in the time it divides one, which is what the scalar iteration waits for.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KORVO_ROOTS_AVX 1
#pragma GCC push_options
#pragma GCC target("avx")

// mask ? a : b lane by lane, for masks of comparisons (all bits set or none). Bitwise, so the
// compiler keeps it in the vector registers.
inline __m256d Select(__m256d mask, __m256d a, __m256d b) {
    return _mm256_or_pd(_mm256_and_pd(mask, a), _mm256_andnot_pd(mask, b));
}

// The iteration of four points: their e_i·y_i, where they stand (t and the bracket), the
// root of each lane that has stopped, and which lanes are still going (all bits set).
struct RootLanes {
    __m256d ey[3], t, tLow, tHigh, root, active;
};

struct RootConstants {
    __m256d offset[3];   // the offsets d_i of MultiplierOffsets in every lane
    __m256d minusOne, zero, two, half, tolerance, sign;
};

// One iteration of RootOfMultiplier<3> in every lane still going; returns the lanes still going
// after it, one bit each.
__attribute__((always_inline)) inline int RootStep(RootLanes& r, const RootConstants& c) {
    const __m256d tv = r.t;
    // The three terms side by side; df starts as the negated first term, which is 0 − term
    // except for the sign of a zero, and a zero df, of either sign, sends the step to the
    // bracket's middle.
    const __m256d s0 = _mm256_add_pd(tv, c.offset[0]), s1 = _mm256_add_pd(tv, c.offset[1]),
                  s2 = _mm256_add_pd(tv, c.offset[2]);
    const __m256d q0 = _mm256_div_pd(r.ey[0], s0), q1 = _mm256_div_pd(r.ey[1], s1), q2 = _mm256_div_pd(r.ey[2], s2);
    const __m256d d0 = _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(c.two, q0), q0), s0),
                  d1 = _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(c.two, q1), q1), s1),
                  d2 = _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(c.two, q2), q2), s2);
    const __m256d f =
        _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(c.minusOne, _mm256_mul_pd(q0, q0)), _mm256_mul_pd(q1, q1)),
                      _mm256_mul_pd(q2, q2));
    const __m256d df = _mm256_sub_pd(_mm256_sub_pd(_mm256_xor_pd(c.sign, d0), d1), d2);
    const __m256d act = r.active;
    const __m256d isZero = _mm256_cmp_pd(f, c.zero, _CMP_EQ_OQ);
    const __m256d moving = _mm256_andnot_pd(isZero, act);
    const __m256d above = _mm256_cmp_pd(f, c.zero, _CMP_GT_OQ);
    const __m256d lo = Select(_mm256_and_pd(moving, above), tv, r.tLow);
    const __m256d hi = Select(_mm256_andnot_pd(above, moving), tv, r.tHigh);
    // The scalar step is Newton's when df < 0 and it lands strictly inside the bracket, the
    // bracket's middle otherwise. Almost always every lane takes Newton's step; saying so with a
    // branch lets the processor start the next iteration before the checks are done.
    const __m256d newton = _mm256_sub_pd(tv, _mm256_div_pd(f, df));
    const __m256d accept = _mm256_and_pd(
        _mm256_cmp_pd(df, c.zero, _CMP_LT_OQ),
        _mm256_and_pd(_mm256_cmp_pd(newton, lo, _CMP_GT_OQ), _mm256_cmp_pd(newton, hi, _CMP_LT_OQ)));
    __m256d next = newton;
    if (_mm256_movemask_pd(_mm256_andnot_pd(accept, moving)) != 0)
        next = Select(accept, newton, _mm256_mul_pd(c.half, _mm256_add_pd(lo, hi)));
    const __m256d absLo = _mm256_andnot_pd(c.sign, lo), absHi = _mm256_andnot_pd(c.sign, hi);
    // std::max(|tLow|, |tHigh|): |tHigh| when |tLow| < |tHigh|, else |tLow|
    const __m256d largest = Select(_mm256_cmp_pd(absLo, absHi, _CMP_LT_OQ), absHi, absLo);
    const __m256d stop =
        _mm256_or_pd(_mm256_cmp_pd(next, tv, _CMP_EQ_OQ),
                     _mm256_cmp_pd(_mm256_sub_pd(hi, lo), _mm256_mul_pd(c.tolerance, largest), _CMP_LE_OQ));
    r.root = Select(_mm256_and_pd(act, isZero), tv, Select(_mm256_and_pd(moving, stop), next, r.root));
    const __m256d go = _mm256_andnot_pd(stop, moving);
    // Every lane moves on to next: a lane going on takes it as the scalar loop does, and what a
    // lane that has stopped computes is never looked at.
    r.t = next;
    r.tLow = lo;
    r.tHigh = hi;
    r.active = go;
    return _mm256_movemask_pd(go);
}

// Sorted's case of a point off every symmetry plane for every point of the block: the bracket,
// the root and the nearest point, each lane with the very operations of its point.
void DistancesOfBlockAvx(const double e[3], PointBlock& block) {
    constexpr int kVectors = PointBlock::kLanes / 4;
    constexpr int kScalarLanes = 3;
    const int vectors = (block.count + 3) / 4;
    // Unused lanes get a harmless point of their own and are never read.
    for (int k = block.count; k < 4 * vectors; ++k)
        for (int i = 0; i < 3; ++i) block.y[i][k] = 1.0;
    RootConstants c;
    c.minusOne = _mm256_set1_pd(-1.0);
    c.zero = _mm256_setzero_pd();
    c.two = _mm256_set1_pd(2.0);
    c.half = _mm256_set1_pd(0.5);
    c.tolerance = _mm256_set1_pd(1e-15);
    c.sign = _mm256_set1_pd(-0.0);
    __m256d eAxis[3], eSq[3];
    double offsets[3];
    MultiplierOffsets<3>(e, offsets);
    for (int i = 0; i < 3; ++i) {
        c.offset[i] = _mm256_set1_pd(offsets[i]);
        eSq[i] = _mm256_set1_pd(e[i] * e[i]);
        eAxis[i] = _mm256_set1_pd(e[i]);
    }
    const __m256d zero = c.zero;
    const __m256d lane = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    RootLanes lanes[kVectors];
    int point[PointBlock::kLanes];   // the point in each lane, -1 for none or one whose root is taken
    double rootOf[PointBlock::kLanes];
    int live = 0;   // bit v: vector v has a lane still iterating
    for (int v = 0; v < vectors; ++v) {
        RootLanes& r = lanes[v];
        for (int i = 0; i < 3; ++i) r.ey[i] = _mm256_mul_pd(eAxis[i], _mm256_loadu_pd(block.y[i] + 4 * v));
        r.t = r.tLow = r.ey[2];
        const __m256d sum = _mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(r.ey[0], r.ey[0]), _mm256_mul_pd(r.ey[1], r.ey[1])),
            _mm256_mul_pd(r.ey[2], r.ey[2]));
        r.tHigh = _mm256_sqrt_pd(sum);
        r.root = zero;
        r.active = _mm256_cmp_pd(lane, _mm256_set1_pd(std::min(4, block.count - 4 * v)), _CMP_LT_OQ);
        for (int l = 0; l < 4; ++l) point[4 * v + l] = 4 * v + l < block.count ? 4 * v + l : -1;
        live |= 1 << v;
    }
    int vectorsInUse = vectors;
    // Takes the roots of the lanes that have stopped and packs the lanes still going into as
    // few vectors as they fill: a point that needs many iterations then costs one lane, not a
    // vector of mostly stopped lanes. Moving a lane's state moves bits, nothing is recomputed.
    auto compact = [&] {
        double eyS[3][PointBlock::kLanes], tS[PointBlock::kLanes], loS[PointBlock::kLanes],
            hiS[PointBlock::kLanes], rootS[PointBlock::kLanes];
        int going = 0;
        for (int v = 0; v < vectorsInUse; ++v) {
            const RootLanes& r = lanes[v];
            for (int i = 0; i < 3; ++i) _mm256_storeu_pd(eyS[i] + 4 * v, r.ey[i]);
            _mm256_storeu_pd(tS + 4 * v, r.t);
            _mm256_storeu_pd(loS + 4 * v, r.tLow);
            _mm256_storeu_pd(hiS + 4 * v, r.tHigh);
            _mm256_storeu_pd(rootS + 4 * v, r.root);
            const int mask = _mm256_movemask_pd(r.active);
            for (int l = 0; l < 4; ++l) {
                const int k = 4 * v + l;
                if (point[k] < 0) continue;
                if (!((mask >> l) & 1)) {
                    rootOf[point[k]] = rootS[k];
                    continue;
                }
                // Packed in place: a lane never moves up, so nothing is overwritten before it is read.
                for (int i = 0; i < 3; ++i) eyS[i][going] = eyS[i][k];
                tS[going] = tS[k];
                loS[going] = loS[k];
                hiS[going] = hiS[k];
                point[going] = point[k];
                ++going;
            }
        }
        const int packed = (going + 3) / 4;
        for (int k = going; k < 4 * packed; ++k) {
            for (int i = 0; i < 3; ++i) eyS[i][k] = 1.0;
            tS[k] = loS[k] = 1.0;
            hiS[k] = 2.0;
            point[k] = -1;
        }
        live = 0;
        for (int v = 0; v < packed; ++v) {
            RootLanes& r = lanes[v];
            for (int i = 0; i < 3; ++i) r.ey[i] = _mm256_loadu_pd(eyS[i] + 4 * v);
            r.t = _mm256_loadu_pd(tS + 4 * v);
            r.tLow = _mm256_loadu_pd(loS + 4 * v);
            r.tHigh = _mm256_loadu_pd(hiS + 4 * v);
            r.root = zero;
            r.active = _mm256_cmp_pd(lane, _mm256_set1_pd(std::min(4, going - 4 * v)), _CMP_LT_OQ);
            live |= 1 << v;
        }
        for (int k = 4 * packed; k < 4 * vectorsInUse; ++k) point[k] = -1;
        vectorsInUse = packed;
    };
    // As many iterations as the scalar loop allows, each lane counting its own.
    int it = 0;
    while (it < 200 && live) {
        if (vectorsInUse == 1) {
            // One vector left: its state stays in registers from one iteration to the next.
            RootLanes r = lanes[0];
            int going = _mm256_movemask_pd(r.active);
            while (going && it < 200) {
                if (__builtin_popcount(static_cast<unsigned>(going)) <= kScalarLanes) {
                    // A few lanes left: the scalar iteration goes on from where they stand, with
                    // the same operations; a lone vector waits longer for each of its results
                    // than a few scalar lanes side by side.
                    double eyS[3][4], tS[4], loS[4], hiS[4];
                    for (int i = 0; i < 3; ++i) _mm256_storeu_pd(eyS[i], r.ey[i]);
                    _mm256_storeu_pd(tS, r.t);
                    _mm256_storeu_pd(loS, r.tLow);
                    _mm256_storeu_pd(hiS, r.tHigh);
                    RootLane rest[4];
                    int where[4], n = 0;
                    for (int l = 0; l < 4; ++l) {
                        if (!((going >> l) & 1)) continue;
                        RootLane& one = rest[n];
                        for (int i = 0; i < 3; ++i) {
                            one.ee[i] = offsets[i];
                            one.ey[i] = eyS[i][l];
                        }
                        one.t = tS[l];
                        one.tLow = loS[l];
                        one.tHigh = hiS[l];
                        where[n++] = l;
                    }
                    // Plain code after 32-byte vectors: clear their upper halves first, as a call
                    // into plain code must, or every plain instruction waits on them.
                    _mm256_zeroupper();
                    RootsOfMultiplier3(rest, n, it);
                    for (int k = 0; k < n; ++k) {
                        rootOf[point[where[k]]] = rest[k].root;
                        point[where[k]] = -1;
                    }
                    break;
                }
                going = RootStep(r, c);
                ++it;
            }
            lanes[0] = r;
            break;
        }
        int going = 0;
        for (int v = 0; v < vectorsInUse; ++v) {
            if (!(live & (1 << v))) continue;
            const int mask = RootStep(lanes[v], c);
            if (mask == 0) live &= ~(1 << v);
            going += __builtin_popcount(static_cast<unsigned>(mask));
        }
        ++it;
        if (live && (going + 3) / 4 < __builtin_popcount(static_cast<unsigned>(live))) compact();
    }
    // Every lane's root: a lane still going after the last iteration takes its t.
    for (int v = 0; v < vectorsInUse; ++v) {
        double tS[4], rootS[4];
        _mm256_storeu_pd(tS, lanes[v].t);
        _mm256_storeu_pd(rootS, lanes[v].root);
        const int mask = _mm256_movemask_pd(lanes[v].active);
        for (int l = 0; l < 4; ++l)
            if (point[4 * v + l] >= 0) rootOf[point[4 * v + l]] = (mask >> l) & 1 ? tS[l] : rootS[l];
    }
    for (int k = block.count; k < 4 * vectors; ++k) rootOf[k] = 0.0;
    for (int v = 0; v < vectors; ++v) {
        const __m256d tv = _mm256_loadu_pd(rootOf + 4 * v);
        __m256d d2 = zero;
        for (int i = 0; i < 3; ++i) {
            const __m256d y = _mm256_loadu_pd(block.y[i] + 4 * v);
            const __m256d x = _mm256_div_pd(_mm256_mul_pd(eSq[i], y), _mm256_add_pd(tv, c.offset[i]));
            _mm256_storeu_pd(block.x[i] + 4 * v, x);
            const __m256d d = _mm256_sub_pd(x, y);
            d2 = _mm256_add_pd(d2, _mm256_mul_pd(d, d));
        }
        _mm256_storeu_pd(block.distance + 4 * v, _mm256_sqrt_pd(d2));
    }
}

#pragma GCC pop_options

bool HaveAvx() {
    static const bool have = __builtin_cpu_supports("avx");
    return have;
}
#endif

std::atomic<bool> g_wideAllowed{true};

void DistancesOfBlock(const double e[3], PointBlock& block) {
#ifdef KORVO_ROOTS_AVX
    if (AxisAlignedEllipsoidDistance::WideVectors()) {
        DistancesOfBlockAvx(e, block);
        return;
    }
#endif
    double offsets[3];
    MultiplierOffsets<3>(e, offsets);
    RootLane lanes[8];
    for (int first = 0; first < block.count; first += 8) {
        const int n = std::min(8, block.count - first);
        for (int l = 0; l < n; ++l) {
            RootLane& r = lanes[l];
            double y[3];
            for (int i = 0; i < 3; ++i) y[i] = block.y[i][first + l];
            for (int i = 0; i < 3; ++i) {
                r.ee[i] = offsets[i];
                r.ey[i] = e[i] * y[i];
            }
            r.tLow = e[2] * y[2];
            r.tHigh = std::sqrt((e[0] * y[0]) * (e[0] * y[0]) + (e[1] * y[1]) * (e[1] * y[1]) +
                                (e[2] * y[2]) * (e[2] * y[2]));
            r.t = r.tLow;
        }
        RootsOfMultiplier3(lanes, n);
        for (int l = 0; l < n; ++l) {
            const double s = lanes[l].root;
            double x[3], y[3];
            for (int i = 0; i < 3; ++i) y[i] = block.y[i][first + l];
            for (int i = 0; i < 3; ++i) x[i] = e[i] * e[i] * y[i] / (s + offsets[i]);
            double d2 = 0.0;
            for (int i = 0; i < 3; ++i) d2 += (x[i] - y[i]) * (x[i] - y[i]);
            block.distance[first + l] = std::sqrt(d2);
            for (int i = 0; i < 3; ++i) block.x[i][first + l] = x[i];
        }
    }
}

}  // namespace

bool AxisAlignedEllipsoidDistance::WideVectors() {
#ifdef KORVO_ROOTS_AVX
    return HaveAvx() && g_wideAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void AxisAlignedEllipsoidDistance::SetWideVectors(bool allowed) { g_wideAllowed = allowed; }

void AxisAlignedEllipsoidDistance::Distances(int count, const Vector3* points, double* distances,
                                             Vector3* closest) const {
    PointBlock block;
    int index[PointBlock::kLanes];
    const double* e = m_sorted;
    // The nearest point back in the caller's frame, as operator() gives it.
    auto keep = [&](int k, const double* xs) {
        for (int i = 0; i < 3; ++i) closest[k][m_order[i]] = std::copysign(xs[i], points[k][m_order[i]]);
    };
    auto finish = [&] {
        DistancesOfBlock(e, block);
        for (int l = 0; l < block.count; ++l) {
            distances[index[l]] = block.distance[l];
            if (closest) {
                const double xs[3] = {block.x[0][l], block.x[1][l], block.x[2][l]};
                keep(index[l], xs);
            }
        }
        block.count = 0;
    };
    static_assert(sizeof(Vector3) == 3 * sizeof(double), "a point's coordinates read as three doubles");
    for (int k = 0; k < count; ++k) {
        const double* p = &points[k].x;
        double y[3];
        for (int i = 0; i < 3; ++i) y[i] = std::fabs(p[m_order[i]]);
        if (!(OffPlane(e[2], y[2]) && OffPlane(e[1], y[1]) && OffPlane(e[0], y[0]))) {
            double x[3];
            distances[k] = std::sqrt(Sorted(e, y, x));
            if (closest) keep(k, x);
            continue;
        }
        for (int i = 0; i < 3; ++i) block.y[i][block.count] = y[i];
        index[block.count++] = k;
        if (block.count == PointBlock::kLanes) finish();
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
