#include "platform/imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace korvo::imaging {
namespace {

// Source positions of one axis of a rescale: lower index, upper index and weight of the upper.
struct Taps {
    std::vector<int> lo, hi;
    std::vector<float> t;
};

Taps MakeTaps(int from, int to) {
    Taps taps;
    taps.lo.resize(static_cast<std::size_t>(to));
    taps.hi.resize(static_cast<std::size_t>(to));
    taps.t.resize(static_cast<std::size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        double s = (i + 0.5) * ratio - 0.5;
        s = std::clamp(s, 0.0, static_cast<double>(from - 1));
        const int lo = static_cast<int>(s);
        taps.lo[i] = lo;
        taps.hi[i] = std::min(lo + 1, from - 1);
        taps.t[i] = static_cast<float>(s - lo);
    }
    return taps;
}

// Largest result the resamplers make (4 GB of floats); larger requests give an empty plane.
constexpr double kMaxPixels = 1073741824.0;

long RoundedSize(int n, double factor) {
    if (!(factor > 0.0) || !std::isfinite(factor)) return 0;
    const double s = std::round(n * factor);
    if (s > 1e9) return 0;
    return s < 1.0 ? 1 : static_cast<long>(s);
}

// The range [first, last] of X in [first, last] for which lo <= a + X * b < hi.
void Restrict(double a, double b, double lo, double hi, int& first, int& last) {
    auto inside = [&](int x) {
        const double p = a + x * b;
        return p >= lo && p < hi;
    };
    if (std::fabs(b) < 1e-12) {
        if (!inside(first)) last = first - 1;
        return;
    }
    double e1 = (lo - a) / b, e2 = (hi - a) / b;
    if (e1 > e2) std::swap(e1, e2);
    const double f = std::max<double>(first, std::ceil(e1) - 1.0);
    const double l = std::min<double>(last, std::floor(e2) + 1.0);
    if (f > l) {
        last = first - 1;
        return;
    }
    int nf = static_cast<int>(f), nl = static_cast<int>(l);
    while (nf <= nl && !inside(nf)) ++nf;
    while (nl >= nf && !inside(nl)) --nl;
    first = nf;
    last = nl;
}

}  // namespace

FloatPlane ScaleBilinear(PlaneView<const float> src, double sx, double sy) {
    if (src.Empty()) return {};
    const long w = RoundedSize(src.width, sx), h = RoundedSize(src.height, sy);
    if (w <= 0 || h <= 0 || static_cast<double>(w) * static_cast<double>(h) > kMaxPixels) return {};
    FloatPlane out(static_cast<int>(w), static_cast<int>(h));
    const Taps tx = MakeTaps(src.width, out.Width());
    const Taps ty = MakeTaps(src.height, out.Height());
    std::vector<float> row(static_cast<std::size_t>(src.width));
    for (int y = 0; y < out.Height(); ++y) {
        const float* r0 = src.Row(ty.lo[y]);
        const float* r1 = src.Row(ty.hi[y]);
        const float t = ty.t[y];
        for (int x = 0; x < src.width; ++x) row[x] = r0[x] + t * (r1[x] - r0[x]);
        float* o = out.Row(y);
        for (int x = 0; x < out.Width(); ++x) {
            const float a = row[tx.lo[x]], b = row[tx.hi[x]];
            o[x] = a + tx.t[x] * (b - a);
        }
    }
    return out;
}

FloatPlane Rotate(PlaneView<const float> src, double radians, double cx, double cy, bool keepSize) {
    if (src.Empty() || !std::isfinite(radians) || !std::isfinite(cx) || !std::isfinite(cy)) return {};
    const double c = std::cos(radians), s = std::sin(radians);
    int outW = src.width, outH = src.height;
    // (u0, v0): the offset from the centre of the result's pixel (0, 0), in rotated coordinates.
    double u0 = -cx, v0 = -cy;
    if (!keepSize) {
        double minU = 1e300, maxU = -1e300, minV = 1e300, maxV = -1e300;
        const double xs[2] = {-cx, src.width - 1 - cx}, ys[2] = {-cy, src.height - 1 - cy};
        for (double dx : xs)
            for (double dy : ys) {
                const double u = dx * c + dy * s, v = -dx * s + dy * c;
                minU = std::min(minU, u);
                maxU = std::max(maxU, u);
                minV = std::min(minV, v);
                maxV = std::max(maxV, v);
            }
        const double spanU = std::ceil(maxU - minU - 1e-6) + 1.0;
        const double spanV = std::ceil(maxV - minV - 1e-6) + 1.0;
        if (spanU * spanV > kMaxPixels) return {};
        outW = static_cast<int>(spanU);
        outH = static_cast<int>(spanV);
        u0 = 0.5 * (minU + maxU) - 0.5 * (outW - 1);
        v0 = 0.5 * (minV + maxV) - 0.5 * (outH - 1);
    }
    FloatPlane out(outW, outH, 0.0f);
    // One repeated border pixel lets every in-area point read its four neighbours directly.
    const FloatPlane padded = PadPlane(src, 1, 1, 1, 1, false);
    const double loX = -0.5, hiX = src.width - 0.5, loY = -0.5, hiY = src.height - 0.5;
    for (int y = 0; y < outH; ++y) {
        // Source point of result pixel (X, y): (ax + X c, ay + X s).
        const double dv = v0 + y;
        const double ax = cx + u0 * c - dv * s;
        const double ay = cy + u0 * s + dv * c;
        int first = 0, last = outW - 1;
        Restrict(ax, c, loX, hiX, first, last);
        if (first > last) continue;
        Restrict(ay, s, loY, hiY, first, last);
        float* o = out.Row(y);
        for (int x = first; x <= last; ++x) {
            const double px = ax + x * c + 1.0, py = ay + x * s + 1.0;  // padded coordinates, > 0
            const int ix = static_cast<int>(px), iy = static_cast<int>(py);
            const float fx = static_cast<float>(px - ix), fy = static_cast<float>(py - iy);
            const float* r0 = padded.Row(iy) + ix;
            const float* r1 = r0 + padded.Width();
            const float top = r0[0] + fx * (r0[1] - r0[0]);
            const float bottom = r1[0] + fx * (r1[1] - r1[0]);
            o[x] = top + fy * (bottom - top);
        }
    }
    return out;
}

}  // namespace korvo::imaging
