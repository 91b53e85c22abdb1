#include "platform/imaging/Convolve.h"

#include <algorithm>

namespace korvo::imaging {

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
    // Output (x, y) reads src(x - c, y - r) for every offset; with rMin..rMax the row offsets,
    // that spans rows y - rMax .. y - rMin, so the padded copy needs rMax rows above and
    // -rMin below (likewise for columns).
    const int rMin = -kernel.centreRow, rMax = kernel.rows - 1 - kernel.centreRow;
    const int cMin = -kernel.centreCol, cMax = kernel.cols - 1 - kernel.centreCol;
    const int top = std::max(rMax, 0), bottom = std::max(-rMin, 0);
    const int left = std::max(cMax, 0), right = std::max(-cMin, 0);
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

#include <cmath>
#include <cstdint>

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

// acc[i] += w * in[i] over n samples; n is kChunk for all but a row's last chunk.
template <class T, int kN>
inline void AddTapFixed(std::int32_t* __restrict acc, const T* __restrict in, std::int32_t w) {
    for (int i = 0; i < kN; ++i) acc[i] += w * static_cast<std::int32_t>(in[i]);
}
template <class T>
inline void AddTap(std::int32_t* __restrict acc, const T* __restrict in, std::int32_t w, int n) {
    for (int i = 0; i < n; ++i) acc[i] += w * static_cast<std::int32_t>(in[i]);
}

// floor(S / norm + 1/2) = floor((2 S + norm) / (2 norm)), clamped to [0, maxValue]. The
// quotient is estimated in double and corrected by one either way, so it is exact: numerator
// and denominator are whole numbers far below 2^53.
template <class T>
inline void StoreRounded(const std::int32_t* __restrict acc, T* __restrict out, int n, std::int64_t norm,
                         int maxValue) {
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

template <class T>
bool Convolve(PlaneView<const T> src, PlaneView<T> dst, const IntKernel& kernel, int maxValue) {
    if (src.Empty() || dst.width != src.width || dst.height != src.height || kernel.rows < 1 || kernel.cols < 1 ||
        kernel.weights.size() != static_cast<std::size_t>(kernel.rows) * kernel.cols || kernel.norm < 1)
        return !CancelRequested();
    if (Overlaps(src, PlaneView<const T>(dst))) {
        Plane<T> result(src.width, src.height);
        if (!Convolve(src, result.View(), kernel, maxValue)) return false;
        for (int y = 0; y < src.height; ++y) std::copy_n(result.Row(y), src.width, dst.Row(y));
        return true;
    }
    // Output (x, y) reads src(x - c, y - r): rows y - rMax .. y - rMin, columns x - cMax .. x - cMin.
    const int rMin = -kernel.centreRow, rMax = kernel.rows - 1 - kernel.centreRow;
    const int cMin = -kernel.centreCol, cMax = kernel.cols - 1 - kernel.centreCol;
    const int top = std::max(rMax, 0), bottom = std::max(-rMin, 0);
    const int left = std::max(cMax, 0), right = std::max(-cMin, 0);
    std::vector<Tap> taps;
    for (int r = rMin; r <= rMax; ++r)
        for (int c = cMin; c <= cMax; ++c)
            if (const std::int32_t w = kernel.At(r, c); w != 0) taps.push_back({top - r, left - c, w});
    const int width = src.width;
    const int reach = top + bottom;  // padded rows beyond the band's own
    return ForEachBand(src.height, kBandRows, static_cast<std::int64_t>(width) * std::max<std::size_t>(taps.size(), 1),
                       [&](int first, int last) {
        const Plane<T> padded = PadBand(src, first - top, last - first + reach, left, right, false);
        std::vector<std::int32_t> acc(kChunk);
        for (int y = first; y < last; ++y) {
            T* out = dst.Row(y);
            const int py = y - first;  // padded row of offset r = top: py + top - r
            int x0 = 0;
            for (; x0 + kChunk <= width; x0 += kChunk) {
                std::fill(acc.begin(), acc.end(), 0);
                for (const Tap& t : taps)
                    AddTapFixed<T, kChunk>(acc.data(), padded.Row(py + t.row) + t.column + x0, t.weight);
                StoreRounded(acc.data(), out + x0, kChunk, kernel.norm, maxValue);
            }
            if (const int n = width - x0; n > 0) {
                std::fill(acc.begin(), acc.end(), 0);
                for (const Tap& t : taps) AddTap(acc.data(), padded.Row(py + t.row) + t.column + x0, t.weight, n);
                StoreRounded(acc.data(), out + x0, n, kernel.norm, maxValue);
            }
        }
    });
}

template <class T>
void ConvolveReference(PlaneView<const T> src, PlaneView<T> dst, const IntKernel& kernel, int maxValue) {
    if (src.Empty() || dst.width != src.width || dst.height != src.height) return;
    const int rMin = -kernel.centreRow, rMax = kernel.rows - 1 - kernel.centreRow;
    const int cMin = -kernel.centreCol, cMax = kernel.cols - 1 - kernel.centreCol;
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
