#include "platform/imaging/Convolve.h"

#include <algorithm>

namespace korvo::imaging {
namespace {

// The offsets a kernel reads around an output pixel and the margins a padded copy of the
// source needs: output (x, y) reads src(x − c, y − r) for r in rMin..rMax and c in cMin..cMax,
// which spans rows y − rMax .. y − rMin, so the copy needs rMax rows above and −rMin below
// (likewise for columns).
struct Reach {
    int rMin, rMax, cMin, cMax;
    int top, bottom, left, right;
};

template <class K>
Reach ReachOf(const K& kernel) {
    Reach r;
    r.rMin = -kernel.centreRow;
    r.rMax = kernel.rows - 1 - kernel.centreRow;
    r.cMin = -kernel.centreCol;
    r.cMax = kernel.cols - 1 - kernel.centreCol;
    r.top = std::max(r.rMax, 0);
    r.bottom = std::max(-r.rMin, 0);
    r.left = std::max(r.cMax, 0);
    r.right = std::max(-r.cMin, 0);
    return r;
}

}  // namespace

Kernel2D Kernel2D::Square(int radius) {
    Kernel2D k;
    k.rows = k.cols = 2 * radius + 1;
    k.centreRow = k.centreCol = radius;
    k.weights.assign(static_cast<std::size_t>(k.rows) * k.cols, 0.0f);
    return k;
}

void Convolve2D(PlaneView<const float> src, PlaneView<float> dst, const Kernel2D& kernel) {
    if (src.Empty() || dst.width != src.width || dst.height != src.height) return;
    if (kernel.rows < 1 || kernel.cols < 1 ||
        kernel.weights.size() != static_cast<std::size_t>(kernel.rows) * kernel.cols)
        return;
    const auto [rMin, rMax, cMin, cMax, top, bottom, left, right] = ReachOf(kernel);
    const FloatPlane padded = PadPlane(src, left, top, right, bottom, false);
    std::vector<float> acc(static_cast<std::size_t>(src.width));
    for (int y = 0; y < src.height; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int r = rMin; r <= rMax; ++r) {
            const float* in = padded.Row(y - r + top);
            for (int c = cMin; c <= cMax; ++c) {
                const float w = kernel.At(r, c);
                if (w == 0.0f) continue;
                const float* __restrict p = in + (left - c);
                float* __restrict a = acc.data();
                for (int x = 0; x < src.width; ++x) a[x] += w * p[x];
            }
        }
        std::copy(acc.begin(), acc.end(), dst.Row(y));
    }
}

}  // namespace korvo::imaging

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <type_traits>

#include "platform/imaging/Parallel.h"

namespace korvo::imaging {
namespace {

constexpr int kChunk = 256;      // pixels of a row summed together; fixed so the loops vectorise
constexpr int kBandRows = 32;

struct Tap {
    int row;      // index of the padded row (0 .. kernel rows - 1)
    int column;   // offset into the padded row of the chunk's first pixel
    std::int32_t weight;
};

// acc[i] += w * in[i] over kN samples (a row's last chunk: n), in the accumulator's own
// arithmetic: 16-bit sums wrap, which is harmless when the final sum fits (checked when the
// accumulator is chosen). Weights of +-1 need no multiplication.
template <class Acc, class T>
[[gnu::always_inline]] inline void AddTap(Acc* __restrict acc, const T* __restrict in, std::int32_t w, int n) {
    using U = std::conditional_t<sizeof(Acc) == 2, std::uint16_t, std::uint32_t>;
    U* __restrict a = reinterpret_cast<U*>(acc);
    const U m = static_cast<U>(w);
    if (w == 1)
        for (int i = 0; i < n; ++i) a[i] = static_cast<U>(a[i] + static_cast<U>(in[i]));
    else if (w == -1)
        for (int i = 0; i < n; ++i) a[i] = static_cast<U>(a[i] - static_cast<U>(in[i]));
    else
        for (int i = 0; i < n; ++i) a[i] = static_cast<U>(a[i] + static_cast<U>(m * static_cast<U>(in[i])));
}

// How S becomes floor(S / norm + 1/2), clamped to [0, maxValue]:
//  kClampOnly: norm 1.
//  kFloat / kDouble: S times the reciprocal of norm, plus 1/2, truncated. Exact when norm is
//   odd (2 S + norm is then odd, so S / norm + 1/2 stays at least 1 / (2 norm) from every
//   whole number) and the rounding error of the product is below that distance: float for
//   |S / norm| x norm below 2^20, double (error near 2^-50 of the value) otherwise.
//  kExact: an estimate in double corrected by one either way; any norm.
enum RoundMode { kClampOnly, kFloat, kDouble, kExact };

template <int kMode, class Acc, class T>
[[gnu::always_inline]] inline void StoreRounded(const Acc* __restrict acc, T* __restrict out, int n, std::int64_t norm, int maxValue) {
    if constexpr (kMode == kClampOnly) {
        for (int i = 0; i < n; ++i) {
            const std::int32_t v = acc[i];
            out[i] = static_cast<T>(v < 0 ? 0 : (v > maxValue ? maxValue : v));
        }
    } else if constexpr (kMode == kFloat || kMode == kDouble) {
        using F = std::conditional_t<kMode == kFloat, float, double>;
        const F inv = F(1) / static_cast<F>(norm), top = static_cast<F>(maxValue);
        for (int i = 0; i < n; ++i) {
            F x = static_cast<F>(acc[i]) * inv + F(0.5);
            x = x < F(0) ? F(0) : (x > top ? top : x);
            out[i] = static_cast<T>(static_cast<std::int32_t>(x));
        }
    } else {
        const double den = 2.0 * static_cast<double>(norm), inv = 1.0 / den, nrm = static_cast<double>(norm);
        const double top = static_cast<double>(maxValue);
        for (int i = 0; i < n; ++i) {
            const double num = 2.0 * acc[i] + nrm;
            double q = static_cast<double>(static_cast<std::int32_t>(std::min(std::max(num * inv, 0.0), 1e9)));
            q = (q + 1.0) * den <= num ? q + 1.0 : q;
            q = q * den > num ? q - 1.0 : q;
            q = q < 0.0 ? 0.0 : (q > top ? top : q);
            out[i] = static_cast<T>(static_cast<std::int32_t>(q));
        }
    }
}

template <class T, class Acc, int kMode>
[[gnu::always_inline]] inline void ConvolveBand(const Plane<T>& padded, PlaneView<T> dst, int first, int last, const std::vector<Tap>& taps,
                  std::int64_t norm, int maxValue) {
    Acc acc[kChunk];
    const int width = dst.width;
    for (int y = first; y < last; ++y) {
        T* out = dst.Row(y);
        const int py = y - first;  // padded row of offset r: py + top - r
        for (int x0 = 0; x0 < width; x0 += kChunk) {
            const int n = std::min(kChunk, width - x0);
            std::fill_n(acc, kChunk, Acc(0));
            if (n == kChunk) {
                for (const Tap& t : taps) AddTap(acc, padded.Row(py + t.row) + t.column + x0, t.weight, kChunk);
                StoreRounded<kMode>(acc, out + x0, kChunk, norm, maxValue);
            } else {
                for (const Tap& t : taps) AddTap(acc, padded.Row(py + t.row) + t.column + x0, t.weight, n);
                StoreRounded<kMode>(acc, out + x0, n, norm, maxValue);
            }
        }
    }
}

// The same band compiled for processors with AVX2 (32-byte vectors), chosen at run time.
template <class T, class Acc, int kMode>
[[gnu::target("avx2")]] void ConvolveBandWide(const Plane<T>& padded, PlaneView<T> dst, int first, int last,
                                              const std::vector<Tap>& taps, std::int64_t norm, int maxValue) {
    ConvolveBand<T, Acc, kMode>(padded, dst, first, last, taps, norm, maxValue);
}
template <class T, class Acc, int kMode>
void ConvolveBandPlain(const Plane<T>& padded, PlaneView<T> dst, int first, int last, const std::vector<Tap>& taps,
                       std::int64_t norm, int maxValue) {
    ConvolveBand<T, Acc, kMode>(padded, dst, first, last, taps, norm, maxValue);
}

// A kernel of rank one, weight(r, c) = down(r) x across(c) in whole numbers, by its nonzero
// factors. Its sum is a sum across the row of sums down the columns,
//     S(x, y) = sum over c of across(c) x V(x - c, y),  V(x, y) = sum over r of down(r) x src(x, y - r),
// taken in the same ring of 16- or 32-bit whole numbers as the plain sums: where those hold S
// exactly, so does this, and the rounding and clamp that follow see the very same S.
struct SeparableTaps {
    std::vector<int> rows;        // r of each nonzero down(r)
    std::vector<std::int32_t> down;
    std::vector<int> columns;     // c of each nonzero across(c)
    std::vector<std::int32_t> across;
};

// Splits a kernel of whole numbers into whole-number factors: the first nonzero row divided
// by the greatest common divisor of its weights is `across`, and every row must be a whole
// multiple of it. A rank-one matrix of whole numbers always splits so, its across being a
// row with no common divisor; any other kernel gives false.
bool Separate(const IntKernel& kernel, SeparableTaps& taps) {
    const Reach reach = ReachOf(kernel);
    std::vector<std::int64_t> across;
    for (int r = reach.rMin; r <= reach.rMax && across.empty(); ++r) {
        std::int64_t divisor = 0;
        for (int c = reach.cMin; c <= reach.cMax; ++c) divisor = std::gcd(divisor, std::int64_t(kernel.At(r, c)));
        if (divisor == 0) continue;
        for (int c = reach.cMin; c <= reach.cMax; ++c) across.push_back(kernel.At(r, c) / divisor);
    }
    if (across.empty()) return false;
    const auto lead = std::find_if(across.begin(), across.end(), [](std::int64_t w) { return w != 0; });
    const int leadColumn = reach.cMin + static_cast<int>(lead - across.begin());
    taps = {};
    for (int r = reach.rMin; r <= reach.rMax; ++r) {
        const std::int64_t w = kernel.At(r, leadColumn);
        if (w % *lead != 0) return false;
        const std::int64_t down = w / *lead;
        for (int c = reach.cMin; c <= reach.cMax; ++c)
            if (std::int64_t(kernel.At(r, c)) != down * across[c - reach.cMin]) return false;
        if (down != 0) {
            taps.rows.push_back(r);
            taps.down.push_back(static_cast<std::int32_t>(down));
        }
    }
    for (int c = reach.cMin; c <= reach.cMax; ++c)
        if (across[c - reach.cMin] != 0) {
            taps.columns.push_back(c);
            taps.across.push_back(static_cast<std::int32_t>(across[c - reach.cMin]));
        }
    return true;
}

// out[i] (= or +=) sum over k < N of w[k] x in[k][i], over n samples, in the accumulator's
// wrapping arithmetic (see AddTap): N taps in one pass, the sum kept in a register.
template <int N, bool kAdd, class Acc, class T>
[[gnu::always_inline]] inline void SumTaps(Acc* __restrict out, const T* const* in, const std::int32_t* w, int n) {
    using U = std::conditional_t<sizeof(Acc) == 2, std::uint16_t, std::uint32_t>;
    U* __restrict o = reinterpret_cast<U*>(out);
    U m[N];
    const T* __restrict p[N];
    for (int k = 0; k < N; ++k) {
        m[k] = static_cast<U>(w[k]);
        p[k] = in[k];
    }
    for (int i = 0; i < n; ++i) {
        U sum = kAdd ? o[i] : U(0);
        for (int k = 0; k < N; ++k) sum = static_cast<U>(sum + static_cast<U>(m[k] * static_cast<U>(p[k][i])));
        o[i] = sum;
    }
}

// out = sum of every tap, taken three at a time.
template <class Acc, class T>
[[gnu::always_inline]] inline void SumAllTaps(Acc* out, const T* const* in, const std::int32_t* w, int taps, int n) {
    for (int k = 0; k < taps; k += 3) {
        const int left = taps - k;
        if (k == 0) {
            if (left == 1) SumTaps<1, false>(out, in, w, n);
            else if (left == 2) SumTaps<2, false>(out, in, w, n);
            else SumTaps<3, false>(out, in, w, n);
        } else {
            if (left == 1) SumTaps<1, true>(out, in + k, w + k, n);
            else if (left == 2) SumTaps<2, true>(out, in + k, w + k, n);
            else SumTaps<3, true>(out, in + k, w + k, n);
        }
    }
}

// StoreRounded, with norm 1 and 16-bit sums clamped in their own lanes (twice as many per
// instruction as in 32 bits): the same values.
template <int kMode, class Acc, class T>
[[gnu::always_inline]] inline void StoreSums(const Acc* __restrict acc, T* __restrict out, int n, std::int64_t norm, int maxValue) {
    if constexpr (kMode == kClampOnly && sizeof(Acc) == 2) {
        const Acc top = static_cast<Acc>(std::min<int>(maxValue, std::numeric_limits<Acc>::max()));
        for (int i = 0; i < n; ++i) {
            Acc v = acc[i];
            v = v < Acc(0) ? Acc(0) : v;
            out[i] = static_cast<T>(v > top ? top : v);
        }
    } else {
        StoreRounded<kMode>(acc, out, n, norm, maxValue);
    }
}

// Rows first..last-1 of a separable filter: per row the sums down (V) over the whole row, its
// edge samples repeated `left` and `right` times beside it, then the sums across in chunks.
template <class T, class Acc, int kMode>
[[gnu::always_inline]] inline void SeparableBand(PlaneView<const T> src, PlaneView<T> dst, int first, int last,
                                                 const SeparableTaps& taps, int left, int right, std::int64_t norm,
                                                 int maxValue) {
    const int width = src.width;
    Plane<Acc>& column = BandScratch<Acc>();  // the sums down one row, kept from band to band
    column.Reshape(left + width + right, 1);
    Acc acc[kChunk];
    std::vector<const T*> rows(taps.rows.size());
    std::vector<const Acc*> across(taps.columns.size());
    for (int y = first; y < last; ++y) {
        for (std::size_t k = 0; k < rows.size(); ++k) rows[k] = src.Row(ClampIndex(y - taps.rows[k], src.height));
        Acc* v = column.Row(0) + left;
        SumAllTaps(v, rows.data(), taps.down.data(), static_cast<int>(rows.size()), width);
        std::fill_n(column.Row(0), left, v[0]);
        std::fill_n(v + width, right, v[width - 1]);
        T* out = dst.Row(y);
        for (int x0 = 0; x0 < width; x0 += kChunk) {
            const int n = std::min(kChunk, width - x0);
            for (std::size_t k = 0; k < across.size(); ++k) across[k] = v + x0 - taps.columns[k];
            SumAllTaps(acc, across.data(), taps.across.data(), static_cast<int>(across.size()), n);
            StoreSums<kMode>(acc, out + x0, n, norm, maxValue);
        }
    }
}

template <class T, class Acc, int kMode>
[[gnu::target("avx2")]] void SeparableBandWide(PlaneView<const T> src, PlaneView<T> dst, int first, int last,
                                               const SeparableTaps& taps, int left, int right, std::int64_t norm,
                                               int maxValue) {
    SeparableBand<T, Acc, kMode>(src, dst, first, last, taps, left, right, norm, maxValue);
}
template <class T, class Acc, int kMode>
void SeparableBandPlain(PlaneView<const T> src, PlaneView<T> dst, int first, int last, const SeparableTaps& taps,
                        int left, int right, std::int64_t norm, int maxValue) {
    SeparableBand<T, Acc, kMode>(src, dst, first, last, taps, left, right, norm, maxValue);
}

std::atomic<bool> g_separableAllowed{true};

template <class T>
bool Convolve(PlaneView<const T> src, PlaneView<T> dst, const IntKernel& kernel, int maxValue) {
    if (src.Empty() || dst.width != src.width || dst.height != src.height || kernel.rows < 1 || kernel.cols < 1 ||
        kernel.weights.size() != static_cast<std::size_t>(kernel.rows) * kernel.cols || kernel.norm < 1)
        return !CancelRequested();
    if (const auto done =
            ThroughFreshPlaneIfOverlapping(src, dst, [&](PlaneView<T> out) { return Convolve(src, out, kernel, maxValue); }))
        return *done;
    const auto [rMin, rMax, cMin, cMax, top, bottom, left, right] = ReachOf(kernel);
    std::vector<Tap> taps;
    double magnitude = 0.0;
    bool negative = false;
    for (int r = rMin; r <= rMax; ++r)
        for (int c = cMin; c <= cMax; ++c)
            if (const std::int32_t w = kernel.At(r, c); w != 0) {
                taps.push_back({top - r, left - c, w});
                magnitude += std::fabs(static_cast<double>(w));
                negative = negative || w < 0;
            }
    // The largest sample the sums can meet, and the largest |S| and |S / norm|.
    const double largestSample = sizeof(T) == 1 ? 255.0 : 65535.0;
    const double largestSum = magnitude * largestSample;
    const bool odd = kernel.norm % 2 == 1;
    RoundMode mode = kExact;
    if (kernel.norm == 1)
        mode = kClampOnly;
    else if (odd && largestSum < 1048576.0)
        mode = kFloat;
    else if (odd)
        mode = kDouble;
    // 16-bit sums where they cannot overflow: twice the samples per instruction.
    const int accBits = largestSum < 32768.0 ? 16 : (!negative && largestSum < 65536.0 ? 17 : 32);
    const int reach = top + bottom;  // padded rows beyond the band's own
    const bool wide = WideVectors();
    SeparableTaps separable;
    const bool separate = SeparableKernels() && Separate(kernel, separable);
    auto run = [&](auto accTag, auto modeTag) {
        using Acc = typename decltype(accTag)::type;
        constexpr int kMode = decltype(modeTag)::value;
        if (separate)
            return ForEachBand(src.height, kBandRows,
                               static_cast<std::int64_t>(src.width) * (separable.rows.size() + separable.columns.size()),
                               [&](int first, int last) {
                                   if (wide)
                                       SeparableBandWide<T, Acc, kMode>(src, dst, first, last, separable, left, right,
                                                                        kernel.norm, maxValue);
                                   else
                                       SeparableBandPlain<T, Acc, kMode>(src, dst, first, last, separable, left, right,
                                                                         kernel.norm, maxValue);
                               });
        return ForEachBand(src.height, kBandRows,
                           static_cast<std::int64_t>(src.width) * std::max<std::size_t>(taps.size(), 1),
                           [&](int first, int last) {
                               Plane<T>& padded = BandScratch<T>();
                               PadBandInto(padded, src, first - top, last - first + reach, left, right, false);
                               if (wide)
                                   ConvolveBandWide<T, Acc, kMode>(padded, dst, first, last, taps, kernel.norm, maxValue);
                               else
                                   ConvolveBandPlain<T, Acc, kMode>(padded, dst, first, last, taps, kernel.norm, maxValue);
                           });
    };
    auto withMode = [&](auto accTag) {
        switch (mode) {
        case kClampOnly: return run(accTag, std::integral_constant<int, kClampOnly>());
        case kFloat: return run(accTag, std::integral_constant<int, kFloat>());
        case kDouble: return run(accTag, std::integral_constant<int, kDouble>());
        default: return run(accTag, std::integral_constant<int, kExact>());
        }
    };
    if (accBits == 16) return withMode(std::type_identity<std::int16_t>());
    if (accBits == 17) return withMode(std::type_identity<std::uint16_t>());
    return withMode(std::type_identity<std::int32_t>());
}

template <class T>
void ConvolveReference(PlaneView<const T> src, PlaneView<T> dst, const IntKernel& kernel, int maxValue) {
    if (src.Empty() || dst.width != src.width || dst.height != src.height) return;
    const Reach reach = ReachOf(kernel);
    const int rMin = reach.rMin, rMax = reach.rMax, cMin = reach.cMin, cMax = reach.cMax;
    Plane<T> out(src.width, src.height);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x) {
            std::int64_t sum = 0;
            for (int r = rMin; r <= rMax; ++r)
                for (int c = cMin; c <= cMax; ++c)
                    sum += static_cast<std::int64_t>(kernel.At(r, c)) *
                           src.Row(ClampIndex(y - r, src.height))[ClampIndex(x - c, src.width)];
            const std::int64_t num = 2 * sum + kernel.norm, den = 2 * kernel.norm;
            std::int64_t q = num >= 0 ? num / den : -((-num + den - 1) / den);
            q = std::clamp<std::int64_t>(q, 0, maxValue);
            out.At(x, y) = static_cast<T>(q);
        }
    for (int y = 0; y < src.height; ++y) std::copy_n(out.Row(y), src.width, dst.Row(y));
}

}  // namespace

namespace {

template <class T>
bool ConvolveScaledTyped(PlaneView<const T> src, PlaneView<T> dst, const Kernel2D& kernel, double norm, int fullScale,
                         int top) {
    if (src.Empty() || dst.width != src.width || dst.height != src.height || kernel.rows < 1 || kernel.cols < 1 ||
        kernel.weights.size() != static_cast<std::size_t>(kernel.rows) * kernel.cols || fullScale < 1)
        return !CancelRequested();
    if (const auto done = ThroughFreshPlaneIfOverlapping(
            src, dst, [&](PlaneView<T> out) { return ConvolveScaledTyped(src, out, kernel, norm, fullScale, top); }))
        return *done;
    const auto [rMin, rMax, cMin, cMax, top0, bottom, left, right] = ReachOf(kernel);
    const float scale = static_cast<float>(fullScale);
    const float inverse = static_cast<float>(1.0 / norm);
    const float highest = static_cast<float>(top) / scale;
    const double storeScale = fullScale;
    return ForEachBand(src.height, kBandRows, static_cast<std::int64_t>(src.width) * kernel.rows * kernel.cols,
                       [&](int first, int last) {
        Plane<T>& padded = BandScratch<T>();
        PadBandInto(padded, src, first - top0, last - first + top0 + bottom, left, right, false);
        Plane<float>& values = BandScratch<float>();
        values.Reshape(padded.Width(), padded.Height());
        for (int y = 0; y < padded.Height(); ++y) {
            const T* in = padded.Row(y);
            float* out = values.Row(y);
            for (int x = 0; x < padded.Width(); ++x) out[x] = in[x] / scale;
        }
        std::vector<float> acc(static_cast<std::size_t>(src.width));
        for (int y = first; y < last; ++y) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (int r = rMin; r <= rMax; ++r) {
                const float* in = values.Row(y - first - r + top0);
                for (int c = cMin; c <= cMax; ++c) {
                    const float w = kernel.At(r, c);
                    if (w == 0.0f) continue;
                    const float* __restrict p = in + (left - c);
                    float* __restrict a = acc.data();
                    for (int x = 0; x < src.width; ++x) a[x] += w * p[x];
                }
            }
            T* o = dst.Row(y);
            for (int x = 0; x < src.width; ++x) {
                const float v = std::clamp(acc[x] * inverse, 0.0f, highest);
                o[x] = static_cast<T>(static_cast<std::int64_t>(std::floor(v * storeScale + 0.5)));
            }
        }
    });
}

}  // namespace

bool ConvolveScaled(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, const Kernel2D& kernel, double norm,
                    int fullScale, int top) {
    return ConvolveScaledTyped(src, dst, kernel, norm, fullScale, top);
}
bool ConvolveScaled(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, const Kernel2D& kernel,
                    double norm, int fullScale, int top) {
    return ConvolveScaledTyped(src, dst, kernel, norm, fullScale, top);
}

bool MakeIntKernel(const Kernel2D& kernel, double norm, IntKernel& out) {
    if (!(norm > 0.0) || kernel.rows < 1 || kernel.cols < 1 ||
        kernel.weights.size() != static_cast<std::size_t>(kernel.rows) * kernel.cols)
        return false;
    for (int scale = 1; scale <= 1024; scale *= 2) {
        auto whole = [scale](double v) { return std::floor(v * scale) == v * scale && std::fabs(v * scale) < 1e9; };
        if (!whole(norm)) continue;
        bool ok = true;
        double magnitude = 0.0;
        for (float w : kernel.weights) {
            ok = ok && whole(w);
            magnitude += std::fabs(static_cast<double>(w) * scale);
        }
        if (!ok) continue;
        // 2 S + norm must stay inside 32 bits for the sums and the rounding step.
        if (2.0 * magnitude * 65535.0 + norm * scale >= 2147483647.0) return false;
        out.rows = kernel.rows;
        out.cols = kernel.cols;
        out.centreRow = kernel.centreRow;
        out.centreCol = kernel.centreCol;
        out.weights.resize(kernel.weights.size());
        for (std::size_t i = 0; i < kernel.weights.size(); ++i)
            out.weights[i] = static_cast<std::int32_t>(static_cast<double>(kernel.weights[i]) * scale);
        out.norm = static_cast<std::int64_t>(norm * scale);
        return true;
    }
    return false;
}

bool SeparableKernels() { return g_separableAllowed.load(std::memory_order_relaxed); }
void SetSeparableKernels(bool allowed) { g_separableAllowed = allowed; }

bool ConvolveRounded(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, const IntKernel& kernel,
                     int maxValue) {
    return Convolve(src, dst, kernel, maxValue);
}
bool ConvolveRounded(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, const IntKernel& kernel,
                     int maxValue) {
    return Convolve(src, dst, kernel, maxValue);
}
void ConvolveRoundedReference(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, const IntKernel& kernel,
                              int maxValue) {
    ConvolveReference(src, dst, kernel, maxValue);
}
void ConvolveRoundedReference(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst,
                              const IntKernel& kernel, int maxValue) {
    ConvolveReference(src, dst, kernel, maxValue);
}

}  // namespace korvo::imaging
