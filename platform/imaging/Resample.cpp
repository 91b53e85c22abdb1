#include "platform/imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/imaging/Parallel.h"

namespace korvo::imaging {
namespace {

// Source positions of one axis of a rescale: lower index, upper index and weight of the upper.
struct Taps {
    std::vector<int> lo, hi;
    std::vector<float> t;
    bool halving = false;  // lo = 2 i and hi = 2 i + 1 for every i
    bool exactHalf = false;  // halving, and every weight exactly 1/2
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
    taps.halving = true;
    for (int i = 0; i < to && taps.halving; ++i) taps.halving = taps.lo[i] == 2 * i && taps.hi[i] == 2 * i + 1;
    taps.exactHalf = taps.halving;
    for (int i = 0; i < to && taps.exactHalf; ++i) taps.exactHalf = taps.t[i] == 0.5f;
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

bool FrameRotation(int width, int height, double radians, double cx, double cy, bool keepSize, RotationFrame& frame) {
    if (width < 1 || height < 1 || !std::isfinite(radians) || !std::isfinite(cx) || !std::isfinite(cy)) return false;
    const double c = std::cos(radians), s = std::sin(radians);
    frame = RotationFrame{width, height, -cx, -cy};
    if (keepSize) return true;
    double minU = 1e300, maxU = -1e300, minV = 1e300, maxV = -1e300;
    const double xs[2] = {-cx, width - 1 - cx}, ys[2] = {-cy, height - 1 - cy};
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
    if (spanU * spanV > kMaxPixels) return false;
    frame.width = static_cast<int>(spanU);
    frame.height = static_cast<int>(spanV);
    frame.u0 = 0.5 * (minU + maxU) - 0.5 * (frame.width - 1);
    frame.v0 = 0.5 * (minV + maxV) - 0.5 * (frame.height - 1);
    return true;
}

FloatPlane Rotate(PlaneView<const float> src, double radians, double cx, double cy, bool keepSize) {
    RotationFrame frame;
    if (src.Empty() || !FrameRotation(src.width, src.height, radians, cx, cy, keepSize, frame)) return {};
    const double c = std::cos(radians), s = std::sin(radians);
    const int outW = frame.width, outH = frame.height;
    const double u0 = frame.u0, v0 = frame.v0;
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

namespace {

template <class T>
inline T RoundSample(float v) {
    return static_cast<T>(static_cast<std::int32_t>(v + 0.5f));
}

// Which pass comes first: growing in height, each source row is resampled across once and
// the result rows blend two of those (fewer gathers); otherwise each result row blends two
// source rows and is then resampled across. The plain reference follows the same rule, so
// both round alike.
inline bool AcrossFirst(int srcHeight, int dstHeight) { return dstHeight > srcHeight; }

template <class T>
[[gnu::always_inline]] inline void ScaleRows(PlaneView<const T> src, PlaneView<T> dst, const Taps& tx, const Taps& ty,
                                             int first, int last) {
    if (AcrossFirst(src.height, dst.height)) {
        // Tiles of kTile result columns, so the two resampled rows and the source columns a
        // tile needs stay in the nearest cache however wide the picture.
        constexpr int kTile = 2048;
        std::vector<float> upper(static_cast<std::size_t>(std::min(kTile, dst.width))), lower(upper.size());
        std::vector<float> source(static_cast<std::size_t>(src.width));
        for (int tile = 0; tile < dst.width; tile += kTile) {
            const int n = std::min(kTile, dst.width - tile);
            const int firstColumn = tx.lo[tile], lastColumn = tx.hi[tile + n - 1];
            int upperRow = -1, lowerRow = -1;
            // The source row as floats first, so the taps gather floats (vector gathers where
            // the processor has them); the values are the same as reading the samples directly.
            auto across = [&](int sy, float* __restrict out) {
                const T* __restrict r = src.Row(sy);
                float* __restrict f = source.data();
                for (int x = firstColumn; x <= lastColumn; ++x) f[x] = r[x];
                const int* __restrict lo = tx.lo.data() + tile;
                const int* __restrict hi = tx.hi.data() + tile;
                const float* __restrict weight = tx.t.data() + tile;
                for (int x = 0; x < n; ++x) {
                    const float a = f[lo[x]], b = f[hi[x]];
                    out[x] = a + weight[x] * (b - a);
                }
            };
            for (int y = first; y < last; ++y) {
                if (upperRow != ty.lo[y]) {
                    if (lowerRow == ty.lo[y]) {
                        std::swap(upper, lower);
                        std::swap(upperRow, lowerRow);
                    } else {
                        across(ty.lo[y], upper.data());
                        upperRow = ty.lo[y];
                    }
                }
                if (lowerRow != ty.hi[y]) {
                    across(ty.hi[y], lower.data());
                    lowerRow = ty.hi[y];
                }
                const float t = ty.t[y];
                const float* __restrict a = upper.data();
                const float* __restrict b = lower.data();
                T* __restrict o = dst.Row(y) + tile;
                for (int x = 0; x < n; ++x) o[x] = RoundSample<T>(a[x] + t * (b[x] - a[x]));
            }
        }
        return;
    }
    if (tx.exactHalf && ty.exactHalf) {
        // Halving both ways with weights of exactly 1/2: the float steps above give
        // (a + b) / 2, then (a + b + c + d) / 4, all exact, rounded half up, which is
        // (a + b + c + d + 2) / 4 in integers.
        for (int y = first; y < last; ++y) {
            const T* __restrict r0 = src.Row(2 * y);
            const T* __restrict r1 = src.Row(2 * y + 1);
            T* __restrict o = dst.Row(y);
            for (int x = 0; x < dst.width; ++x) {
                const std::uint32_t sum = std::uint32_t(r0[2 * x]) + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1] + 2;
                o[x] = static_cast<T>(sum >> 2);
            }
        }
        return;
    }
    std::vector<float> row(static_cast<std::size_t>(src.width));
    for (int y = first; y < last; ++y) {
        const T* __restrict r0 = src.Row(ty.lo[y]);
        const T* __restrict r1 = src.Row(ty.hi[y]);
        const float t = ty.t[y];
        float* __restrict m = row.data();
        for (int x = 0; x < src.width; ++x) {
            const float a = r0[x], b = r1[x];
            m[x] = a + t * (b - a);
        }
        T* __restrict o = dst.Row(y);
        const int* __restrict lo = tx.lo.data();
        const int* __restrict hi = tx.hi.data();
        const float* __restrict weight = tx.t.data();
        if (tx.halving) {
            // Taps 2x and 2x + 1 (halving an even width): pairs read in order, no gathers.
            for (int x = 0; x < dst.width; ++x) {
                const float a = m[2 * x], b = m[2 * x + 1];
                o[x] = RoundSample<T>(a + weight[x] * (b - a));
            }
            continue;
        }
        for (int x = 0; x < dst.width; ++x) {
            const float a = m[lo[x]], b = m[hi[x]];
            o[x] = RoundSample<T>(a + weight[x] * (b - a));
        }
    }
}

template <class T>
[[gnu::target("avx2")]] void ScaleRowsWide(PlaneView<const T> src, PlaneView<T> dst, const Taps& tx, const Taps& ty,
                                           int first, int last) {
    ScaleRows(src, dst, tx, ty, first, last);
}
template <class T>
void ScaleRowsPlain(PlaneView<const T> src, PlaneView<T> dst, const Taps& tx, const Taps& ty, int first, int last) {
    ScaleRows(src, dst, tx, ty, first, last);
}

template <class T>
bool ScaleTyped(PlaneView<const T> src, PlaneView<T> dst) {
    if (src.Empty() || dst.Empty()) return !CancelRequested();
    const Taps tx = MakeTaps(src.width, dst.width);
    const Taps ty = MakeTaps(src.height, dst.height);
    const bool wide = WideVectors();
    return ForEachBand(dst.height, 16, static_cast<std::int64_t>(src.width) + dst.width, [&](int first, int last) {
        if (wide)
            ScaleRowsWide(src, dst, tx, ty, first, last);
        else
            ScaleRowsPlain(src, dst, tx, ty, first, last);
    });
}

// The source point of result pixel (x, y) is (ax + x c, ay + x s), with ax and ay fixed per
// row. Whether it lies on the source is decided in double (Restrict); where it lies is then
// followed in fixed point, 32 fractional bits, in padded coordinates (one pixel added, so
// inside points are positive): P(x) = P0 + x dP exactly, P0 and dP rounded once per row. The
// bilinear weights are the top 16 fractional bits, the blend is done in integers and rounded
// to the nearest sample. The fast and the plain routine share these steps, so they agree to
// the last bit.
struct RowStart {
    double ax, ay;
};
inline RowStart StartOfRow(int y, double c, double s, double cx, double cy, const RotationFrame& frame) {
    const double dv = frame.v0 + y;
    return {cx + frame.u0 * c - dv * s, cy + frame.u0 * s + dv * c};
}

constexpr double kFixedOne = 4294967296.0;  // 2^32
inline std::int64_t ToFixed(double v) { return static_cast<std::int64_t>(std::floor(v * kFixedOne + 0.5)); }

struct FixedRow {
    std::int64_t x0, dx, y0, dy;  // P(x) = (x0 + x dx, y0 + x dy), padded coordinates
};
inline FixedRow FixRow(const RowStart& start, double c, double s) {
    return {ToFixed(start.ax + 1.0), ToFixed(c), ToFixed(start.ay + 1.0), ToFixed(s)};
}

// The blend of the four samples around fixed point (px, py); fetch(col, row) reads a sample
// (direct, or with indices clamped to the source).
template <class T, class Fetch>
[[gnu::always_inline]] inline T BilinearFixed(std::int64_t px, std::int64_t py, Fetch fetch) {
    const int ix = static_cast<int>(px >> 32) - 1, iy = static_cast<int>(py >> 32) - 1;
    const std::int64_t wx = (px >> 16) & 0xFFFF, wy = (py >> 16) & 0xFFFF;
    const std::int64_t a = fetch(ix, iy), b = fetch(ix + 1, iy);
    const std::int64_t d = fetch(ix, iy + 1), e = fetch(ix + 1, iy + 1);
    const std::int64_t top = (a << 16) + (b - a) * wx;      // sample x 2^16
    const std::int64_t bottom = (d << 16) + (e - d) * wx;
    const std::int64_t v = (top << 16) + (bottom - top) * wy;  // sample x 2^32
    return static_cast<T>((v + (std::int64_t(1) << 31)) >> 32);
}

template <class T>
[[gnu::always_inline]] inline void RotateRows(PlaneView<const T> src, PlaneView<T> dst, double c, double s,
                                              double cx, double cy, const RotationFrame& frame, int first, int last) {
    const double loX = -0.5, hiX = src.width - 0.5, loY = -0.5, hiY = src.height - 0.5;
    const int w = src.width, h = src.height;
    auto clamped = [&](int x, int y) -> std::int64_t { return src.Row(ClampIndex(y, h))[ClampIndex(x, w)]; };
    const T* base = src.data;
    const std::ptrdiff_t stride = src.stride;
    auto direct = [&](int x, int y) -> std::int64_t { return base[y * stride + x]; };
    // Each row's runs first; then the band is walked in tiles of kTile columns, so that the
    // source pixels a tile reads (a slanted strip) stay in the nearest cache from row to row.
    struct Runs {
        int from, to, split1, split2;
        FixedRow f;
    };
    constexpr int kTile = 64;
    Runs runs[16];
    for (int band = first; band < last; band += 16) {
        const int bandLast = std::min(band + 16, last);
        for (int y = band; y < bandLast; ++y) {
            Runs& run = runs[y - band];
            run = Runs{0, -1, 0, -1, FixedRow{}};
            std::fill_n(dst.Row(y), dst.width, T(0));
            const RowStart start = StartOfRow(y, c, s, cx, cy, frame);
            int from = 0, to = dst.width - 1;
            Restrict(start.ax, c, loX, hiX, from, to);
            if (from > to) continue;
            Restrict(start.ay, s, loY, hiY, from, to);
            if (from > to) continue;
            // Pixels whose four neighbours lie well inside read them directly (one pixel of
            // margin keeps the fixed-point rounding away from the edges); the rest reads
            // through clamped indices, the source's edge samples repeated.
            int innerFrom = from, innerTo = from - 1;
            int a = from, b = to;
            Restrict(start.ax, c, 0.0, w - 1.0, a, b);
            if (a <= b) Restrict(start.ay, s, 0.0, h - 1.0, a, b);
            if (a + 1 <= b - 1) {
                innerFrom = a + 1;
                innerTo = b - 1;
            }
            run = Runs{from, to, std::max(innerFrom, from), std::min(innerTo, to), FixRow(start, c, s)};
        }
        for (int tile = 0; tile < dst.width; tile += kTile) {
            const int tileEnd = std::min(tile + kTile, dst.width) - 1;
            for (int y = band; y < bandLast; ++y) {
                const Runs& run = runs[y - band];
                const int from = std::max(run.from, tile), to = std::min(run.to, tileEnd);
                if (from > to) continue;
                T* o = dst.Row(y);
                const FixedRow& f = run.f;
                for (int x = from; x <= to && x < run.split1; ++x)
                    o[x] = BilinearFixed<T>(f.x0 + x * f.dx, f.y0 + x * f.dy, clamped);
                for (int x = std::max(run.split1, from); x <= std::min(run.split2, to); ++x)
                    o[x] = BilinearFixed<T>(f.x0 + x * f.dx, f.y0 + x * f.dy, direct);
                for (int x = std::max({run.split2 + 1, run.split1, from}); x <= to; ++x)
                    o[x] = BilinearFixed<T>(f.x0 + x * f.dx, f.y0 + x * f.dy, clamped);
            }
        }
    }
}

template <class T>
bool RotateTyped(PlaneView<const T> src, PlaneView<T> dst, double radians, double cx, double cy,
                 const RotationFrame& frame) {
    if (src.Empty() || dst.Empty() || dst.width != frame.width || dst.height != frame.height)
        return !CancelRequested();
    const double c = std::cos(radians), s = std::sin(radians);
    return ForEachBand(dst.height, 16, 4 * static_cast<std::int64_t>(dst.width), [&](int first, int last) {
        RotateRows(src, dst, c, s, cx, cy, frame, first, last);
    });
}

}  // namespace

bool ScaledSize(int width, int height, double sx, double sy, int& outWidth, int& outHeight) {
    outWidth = outHeight = 0;
    if (width < 1 || height < 1) return false;
    const long w = RoundedSize(width, sx), h = RoundedSize(height, sy);
    if (w <= 0 || h <= 0 || static_cast<double>(w) * static_cast<double>(h) > kMaxPixels) return false;
    outWidth = static_cast<int>(w);
    outHeight = static_cast<int>(h);
    return true;
}

bool ScaleBilinearInto(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst) { return ScaleTyped(src, dst); }
bool ScaleBilinearInto(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst) {
    return ScaleTyped(src, dst);
}

bool RotateInto(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, double radians, double cx, double cy,
                const RotationFrame& frame) {
    return RotateTyped(src, dst, radians, cx, cy, frame);
}
bool RotateInto(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, double radians, double cx,
                double cy, const RotationFrame& frame) {
    return RotateTyped(src, dst, radians, cx, cy, frame);
}

void ScaleBilinearReference(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst) {
    if (src.Empty() || dst.Empty()) return;
    const Taps tx = MakeTaps(src.width, dst.width);
    const Taps ty = MakeTaps(src.height, dst.height);
    auto sample = [&](int x, int y) -> float { return src.Row(y)[x]; };
    auto lerp = [](float a, float b, float t) { return a + t * (b - a); };
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) {
            float v;
            if (AcrossFirst(src.height, dst.height)) {
                const float a = lerp(sample(tx.lo[x], ty.lo[y]), sample(tx.hi[x], ty.lo[y]), tx.t[x]);
                const float b = lerp(sample(tx.lo[x], ty.hi[y]), sample(tx.hi[x], ty.hi[y]), tx.t[x]);
                v = lerp(a, b, ty.t[y]);
            } else {
                const float a = lerp(sample(tx.lo[x], ty.lo[y]), sample(tx.lo[x], ty.hi[y]), ty.t[y]);
                const float b = lerp(sample(tx.hi[x], ty.lo[y]), sample(tx.hi[x], ty.hi[y]), ty.t[y]);
                v = lerp(a, b, tx.t[x]);
            }
            dst.Row(y)[x] = RoundSample<std::uint16_t>(v);
        }
}

void RotateReference(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, double radians, double cx,
                     double cy, const RotationFrame& frame) {
    if (src.Empty() || dst.width != frame.width || dst.height != frame.height) return;
    const double c = std::cos(radians), s = std::sin(radians);
    auto clamped = [&](int x, int y) -> std::int64_t {
        return src.Row(ClampIndex(y, src.height))[ClampIndex(x, src.width)];
    };
    for (int y = 0; y < dst.height; ++y) {
        const RowStart start = StartOfRow(y, c, s, cx, cy, frame);
        const FixedRow f = FixRow(start, c, s);
        for (int x = 0; x < dst.width; ++x) {
            const double sx = start.ax + x * c, sy = start.ay + x * s;
            const bool inside = sx >= -0.5 && sx < src.width - 0.5 && sy >= -0.5 && sy < src.height - 0.5;
            dst.Row(y)[x] = inside ? BilinearFixed<std::uint16_t>(f.x0 + x * f.dx, f.y0 + x * f.dy, clamped)
                                   : std::uint16_t(0);
        }
    }
}

}  // namespace korvo::imaging
