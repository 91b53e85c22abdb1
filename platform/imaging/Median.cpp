#include "platform/imaging/Median.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace korvo::imaging {
namespace {

// One step of a selection network on wire buffers: kind 0 stores min in a and max in b,
// kind 1 only the min in a, kind 2 only the max in b (the other result is never read again).
struct CompareOp {
    int a, b, kind;
};

struct MedianNetwork {
    std::vector<CompareOp> ops;
    int output = 0;  // wire that holds the median at the end
};

// Batcher's odd-even merge sort on the next power of two above `count` wires, the extra
// wires standing for +infinity, reduced to the comparators that decide the value at sorted
// position `rank`.
MedianNetwork BuildMedianNetwork(int count, int rank) {
    int n = 1;
    while (n < count) n <<= 1;
    std::vector<int> slotAt(n);
    std::vector<char> infinite(n);
    for (int i = 0; i < n; ++i) {
        slotAt[i] = i;
        infinite[i] = i >= count;
    }
    std::vector<CompareOp> forward;
    for (int p = 1; p < n; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < n; j += 2 * k)
                for (int i = 0; i < std::min(k, n - j - k); ++i) {
                    if ((i + j) / (2 * p) != (i + j + k) / (2 * p)) continue;
                    const int lo = i + j, hi = i + j + k;
                    const int sa = slotAt[lo], sb = slotAt[hi];
                    if (infinite[sb]) continue;           // already in order
                    if (infinite[sa]) {                   // a plain exchange: relabel only
                        std::swap(slotAt[lo], slotAt[hi]);
                        continue;
                    }
                    forward.push_back({sa, sb, 0});
                }
    MedianNetwork net;
    net.output = slotAt[rank];
    std::vector<char> needed(n);
    needed[net.output] = 1;
    for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
        const bool needMin = needed[it->a], needMax = needed[it->b];
        if (!needMin && !needMax) continue;
        net.ops.push_back({it->a, it->b, needMin && needMax ? 0 : (needMin ? 1 : 2)});
        needed[it->a] = needed[it->b] = 1;
    }
    std::reverse(net.ops.begin(), net.ops.end());
    return net;
}

constexpr int kChunk = 256;  // pixels of a row processed together; fixed so loops vectorise

// Compare-exchange across a whole chunk, 16 bytes of samples at a time (GCC vector
// extensions: the comparisons become packed min/max or compare-and-blend instructions).
// Compare-exchange across a whole chunk, 16 bytes of samples at a time (GCC vector
// extensions: the comparisons become packed min/max or compare-and-blend instructions).
template <class T, int kKind>
void RunOpKind(T* pa, T* pb) {
    typedef T V __attribute__((vector_size(16)));
    constexpr int kLanes = 16 / sizeof(T);
    for (int t = 0; t < kChunk; t += kLanes) {
        V x, y;
        std::memcpy(&x, pa + t, sizeof(V));
        std::memcpy(&y, pb + t, sizeof(V));
        const auto less = y < x;
        if constexpr (kKind != 2) {
            const V lo = less ? y : x;
            std::memcpy(pa + t, &lo, sizeof(V));
        }
        if constexpr (kKind != 1) {
            const V hi = less ? x : y;
            std::memcpy(pb + t, &hi, sizeof(V));
        }
    }
}

template <class T>
void RunOp(T* wires, const CompareOp& op) {
    T* pa = wires + static_cast<std::ptrdiff_t>(op.a) * kChunk;
    T* pb = wires + static_cast<std::ptrdiff_t>(op.b) * kChunk;
    switch (op.kind) {
    case 0: RunOpKind<T, 0>(pa, pb); break;
    case 1: RunOpKind<T, 1>(pa, pb); break;
    default: RunOpKind<T, 2>(pa, pb); break;
    }
}

template <class T>
void MedianByNetwork(const Plane<T>& padded, PlaneView<T> dst, int k) {
    const int count = k * k;
    const MedianNetwork net = BuildMedianNetwork(count, count / 2);
    std::vector<T> wires(static_cast<std::size_t>(count) * kChunk, T());
    for (int y = 0; y < dst.height; ++y) {
        T* out = dst.Row(y);
        for (int x0 = 0; x0 < dst.width; x0 += kChunk) {
            const int len = std::min(kChunk, dst.width - x0);
            for (int dy = 0; dy < k; ++dy) {
                const T* in = padded.Row(y + dy) + x0;
                for (int dx = 0; dx < k; ++dx)
                    std::memcpy(wires.data() + static_cast<std::ptrdiff_t>(dy * k + dx) * kChunk, in + dx,
                                sizeof(T) * static_cast<std::size_t>(len));
            }
            for (const CompareOp& op : net.ops) RunOp(wires.data(), op);
            std::memcpy(out + x0, wires.data() + static_cast<std::ptrdiff_t>(net.output) * kChunk,
                        sizeof(T) * static_cast<std::size_t>(len));
        }
    }
}

// Sliding histogram along each row (Huang), split into coarse and fine cells so that a
// median query walks at most two short arrays even for 16-bit samples.
template <class T, int kBits>
void MedianByHistogram(const Plane<T>& padded, PlaneView<T> dst, int k) {
    constexpr int kBins = 1 << kBits;
    constexpr int kShift = kBits / 2;
    std::vector<int> fine(kBins, 0), coarse(kBins >> kShift, 0);
    const int rank = k * k / 2;
    auto add = [&](T v, int d) {
        fine[v] += d;
        coarse[v >> kShift] += d;
    };
    for (int y = 0; y < dst.height; ++y) {
        for (int dy = 0; dy < k; ++dy) {
            const T* in = padded.Row(y + dy);
            for (int dx = 0; dx < k; ++dx) add(in[dx], 1);
        }
        T* out = dst.Row(y);
        for (int x = 0;; ++x) {
            int acc = 0, c = 0;
            while (acc + coarse[c] <= rank) acc += coarse[c++];
            int f = c << kShift;
            while (acc + fine[f] <= rank) acc += fine[f++];
            out[x] = static_cast<T>(f);
            if (x + 1 == dst.width) break;
            for (int dy = 0; dy < k; ++dy) {
                const T* in = padded.Row(y + dy);
                add(in[x], -1);
                add(in[x + k], 1);
            }
        }
        const int last = dst.width - 1;
        for (int dy = 0; dy < k; ++dy) {
            const T* in = padded.Row(y + dy);
            for (int dx = 0; dx < k; ++dx) add(in[last + dx], -1);
        }
    }
}

template <class T>
void MedianBySelection(const Plane<T>& padded, PlaneView<T> dst, int k) {
    std::vector<T> window(static_cast<std::size_t>(k) * k);
    const auto mid = window.begin() + (k * k) / 2;
    for (int y = 0; y < dst.height; ++y) {
        T* out = dst.Row(y);
        for (int x = 0; x < dst.width; ++x) {
            auto w = window.begin();
            for (int dy = 0; dy < k; ++dy) w = std::copy_n(padded.Row(y + dy) + x, k, w);
            std::nth_element(window.begin(), mid, window.end());
            out[x] = *mid;
        }
    }
}

constexpr int kLargestNetworkKernel = 9;

template <class T>
bool Prepare(PlaneView<const T> src, PlaneView<T> dst, int k, Plane<T>& padded) {
    if (src.Empty() || dst.width != src.width || dst.height != src.height) return false;
    if (k <= 1) {
        if (dst.data != src.data)
            for (int y = 0; y < src.height; ++y) std::copy_n(src.Row(y), src.width, dst.Row(y));
        return false;
    }
    const int before = k / 2, after = k - 1 - k / 2;
    padded = PadPlane(src, before, before, after, after, true);
    return true;
}

}  // namespace

void MedianFilter(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, int kernelSize) {
    Plane<std::uint8_t> padded;
    if (!Prepare(src, dst, kernelSize, padded)) return;
    if (kernelSize <= kLargestNetworkKernel)
        MedianByNetwork(padded, dst, kernelSize);
    else
        MedianByHistogram<std::uint8_t, 8>(padded, dst, kernelSize);
}

void MedianFilter(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, int kernelSize) {
    Plane<std::uint16_t> padded;
    if (!Prepare(src, dst, kernelSize, padded)) return;
    if (kernelSize <= kLargestNetworkKernel)
        MedianByNetwork(padded, dst, kernelSize);
    else
        MedianByHistogram<std::uint16_t, 16>(padded, dst, kernelSize);
}

void MedianFilter(PlaneView<const float> src, PlaneView<float> dst, int kernelSize) {
    Plane<float> padded;
    if (!Prepare(src, dst, kernelSize, padded)) return;
    if (kernelSize <= kLargestNetworkKernel)
        MedianByNetwork(padded, dst, kernelSize);
    else
        MedianBySelection(padded, dst, kernelSize);
}

}  // namespace korvo::imaging
