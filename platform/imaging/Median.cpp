#include "platform/imaging/Median.h"

#include <algorithm>
#include <array>
#include <immintrin.h>
#include <utility>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/imaging/Parallel.h"

namespace korvo::imaging {
namespace {

// One step of a selection network on wire buffers: kind 0 stores min in a and max in b,
// kind 1 only the min in a, kind 2 only the max in b (the other result is never read again).
struct CompareOp {
    int a, b, kind;
};

struct Network {
    std::vector<CompareOp> ops;
    std::vector<int> outputs;  // outputs[i]: the wire that ends up holding requested rank i
};

// Batcher's odd-even merge sort on n wires (n a power of two), reduced with what is known of
// the order of the inputs and to the comparators that decide the requested sorted ranks.
// know[a * n + b] != 0 states that wire a holds a value <= wire b's; wires standing for +inf
// are known to be >= every wire. A comparator whose outcome is known is dropped (or, when
// it would exchange, replaced by relabelling the wires); after each kept comparator the
// knowledge is carried over to its min and max.
constexpr Network BuildNetwork(int n, std::vector<char> know, const std::vector<int>& ranks) {
    std::vector<int> slotAt(n);
    for (int i = 0; i < n; ++i) slotAt[i] = i;
    auto le = [&know, n](int a, int b) -> char& { return know[static_cast<std::size_t>(a) * n + b]; };
    std::vector<CompareOp> forward;
    for (int p = 1; p < n; p <<= 1)
        for (int k = p; k >= 1; k >>= 1)
            for (int j = k % p; j + k < n; j += 2 * k)
                for (int i = 0; i < std::min(k, n - j - k); ++i) {
                    if ((i + j) / (2 * p) != (i + j + k) / (2 * p)) continue;
                    const int lo = i + j, hi = i + j + k;
                    const int sa = slotAt[lo], sb = slotAt[hi];
                    if (le(sa, sb)) continue;  // already in order
                    if (le(sb, sa)) {          // certainly exchanged: relabel only
                        std::swap(slotAt[lo], slotAt[hi]);
                        continue;
                    }
                    forward.push_back({sa, sb, 0});
                    for (int c = 0; c < n; ++c) {
                        if (c == sa || c == sb) continue;
                        const char minLe = le(sa, c) || le(sb, c), leMin = le(c, sa) && le(c, sb);
                        const char maxLe = le(sa, c) && le(sb, c), leMax = le(c, sa) || le(c, sb);
                        le(sa, c) = minLe;
                        le(c, sa) = leMin;
                        le(sb, c) = maxLe;
                        le(c, sb) = leMax;
                    }
                    le(sa, sb) = 1;
                }
    Network net;
    std::vector<char> needed(n);
    for (int r : ranks) {
        net.outputs.push_back(slotAt[r]);
        needed[slotAt[r]] = 1;
    }
    for (auto it = forward.rbegin(); it != forward.rend(); ++it) {
        const bool needMin = needed[it->a], needMax = needed[it->b];
        if (!needMin && !needMax) continue;
        net.ops.push_back({it->a, it->b, needMin && needMax ? 0 : (needMin ? 1 : 2)});
        needed[it->a] = needed[it->b] = 1;
    }
    std::reverse(net.ops.begin(), net.ops.end());
    return net;
}

constexpr int PowerOfTwoAtLeast(int v) {
    int n = 1;
    while (n < v) n <<= 1;
    return n;
}

// Full sort of k wires (k real, the rest +inf): outputs[i] holds the i-th smallest.
constexpr Network BuildColumnSort(int k) {
    const int n = PowerOfTwoAtLeast(k);
    std::vector<char> know(static_cast<std::size_t>(n) * n, 0);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) know[static_cast<std::size_t>(a) * n + b] = a == b || b >= k;
    std::vector<int> ranks(k);
    for (int r = 0; r < k; ++r) ranks[r] = r;
    return BuildNetwork(n, std::move(know), ranks);
}

// Median of a k x k window whose k columns arrive sorted: column c, i-th smallest, on wire
// c * P + i with P the power of two >= k (the other wires +inf), so Batcher's first stages,
// which sort groups of P wires, are known and vanish.
constexpr Network BuildWindowMedian(int k, int& groupSize) {
    groupSize = PowerOfTwoAtLeast(k);
    const int used = k * groupSize;
    const int n = PowerOfTwoAtLeast(used);
    auto real = [&](int s) { return s < used && s % groupSize < k; };
    std::vector<char> know(static_cast<std::size_t>(n) * n, 0);
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            const bool sameColumn = real(a) && real(b) && a / groupSize == b / groupSize && a <= b;
            know[static_cast<std::size_t>(a) * n + b] = a == b || !real(b) || sameColumn;
        }
    return BuildNetwork(n, std::move(know), {k * k / 2});
}

constexpr int kChunk = 256;             // pixels of a row processed together; fixed so loops vectorise
constexpr int kColumns = kChunk + 16;   // column-sorted samples per chunk: kChunk + k - 1 for k <= 17

// Compare-exchange across kWidth samples, 16 bytes at a time (GCC vector extensions: the
// comparisons become packed min/max or compare-and-blend instructions). Inputs and outputs
// may be the same buffers.
template <class T, int kKind, int kWidth>
[[gnu::always_inline]] inline void RunOpKind(const T* ia, const T* ib, T* oa, T* ob) {
    typedef T V __attribute__((vector_size(16)));
    constexpr int kLanes = 16 / sizeof(T);
    static_assert(kWidth % kLanes == 0);
    for (int t = 0; t < kWidth; t += kLanes) {
        V x, y;
        std::memcpy(&x, ia + t, sizeof(V));
        std::memcpy(&y, ib + t, sizeof(V));
        const auto less = y < x;
        if constexpr (kKind != 2) {
            const V lo = less ? y : x;
            std::memcpy(oa + t, &lo, sizeof(V));
        }
        if constexpr (kKind != 1) {
            const V hi = less ? x : y;
            std::memcpy(ob + t, &hi, sizeof(V));
        }
    }
}

// A network step bound to buffers: where it reads each wire and where it writes it.
template <class T>
struct BoundOp {
    const T* inA;
    const T* inB;
    T* outA;
    T* outB;
    int kind;
};

// Binds a network to wire buffers of kWidth samples: wire w lives in wires[w * kWidth ...]
// once written; before that it is read from source[w] (null: from its own buffer).
template <class T, int kWidth>
std::vector<BoundOp<T>> Bind(const Network& net, T* wires, const std::vector<const T*>& source) {
    std::vector<const T*> current(source);
    for (std::size_t w = 0; w < current.size(); ++w)
        if (!current[w]) current[w] = wires + static_cast<std::ptrdiff_t>(w) * kWidth;
    std::vector<BoundOp<T>> bound;
    for (const CompareOp& op : net.ops) {
        T* a = wires + static_cast<std::ptrdiff_t>(op.a) * kWidth;
        T* b = wires + static_cast<std::ptrdiff_t>(op.b) * kWidth;
        bound.push_back({current[op.a], current[op.b], a, b, op.kind});
        if (op.kind != 2) current[op.a] = a;
        if (op.kind != 1) current[op.b] = b;
    }
    return bound;
}

template <class T, int kWidth>
[[gnu::always_inline]] inline void RunNetwork(const std::vector<BoundOp<T>>& ops) {
    for (const BoundOp<T>& op : ops) {
        switch (op.kind) {
        case 0: RunOpKind<T, 0, kWidth>(op.inA, op.inB, op.outA, op.outB); break;
        case 1: RunOpKind<T, 1, kWidth>(op.inA, op.inB, op.outA, op.outB); break;
        default: RunOpKind<T, 2, kWidth>(op.inA, op.inB, op.outA, op.outB); break;
        }
    }
}

// Per chunk of a row: sort the k samples of every column of the padded rows once, then let
// each output pixel's window network read the k sorted columns around it (the first step on
// a window wire reads the sorted column shifted by the wire's column offset, no copies).
struct MedianNetworks {
    explicit MedianNetworks(int k) : columnSort(BuildColumnSort(k)), window(BuildWindowMedian(k, group)) {}
    int group = 0;
    Network columnSort, window;
};

template <class T>
[[gnu::always_inline]] inline void MedianByNetwork(const Plane<T>& padded, PlaneView<T> dst, int k,
                                                   const MedianNetworks& networks) {
    const Network& columnSort = networks.columnSort;
    const int group = networks.group;
    const Network& window = networks.window;
    std::vector<T> columns(static_cast<std::size_t>(k) * kColumns, T());
    std::vector<T> wires(static_cast<std::size_t>(k) * group * kChunk + kChunk, T());
    const auto sortOps = Bind<T, kColumns>(columnSort, columns.data(), std::vector<const T*>(k, nullptr));
    std::vector<const T*> windowSource(static_cast<std::size_t>(k) * group, nullptr);
    for (int i = 0; i < k; ++i)
        for (int dx = 0; dx < k; ++dx)
            windowSource[dx * group + i] =
                columns.data() + static_cast<std::ptrdiff_t>(columnSort.outputs[i]) * kColumns + dx;
    const auto windowOps = Bind<T, kChunk>(window, wires.data(), windowSource);
    // Where the median is found at the end (its wire, or a sorted column if no step wrote it).
    const T* median = windowSource[window.outputs[0]];
    for (const auto& op : windowOps) {
        if (op.kind != 2 && op.outA == wires.data() + static_cast<std::ptrdiff_t>(window.outputs[0]) * kChunk)
            median = op.outA;
        if (op.kind != 1 && op.outB == wires.data() + static_cast<std::ptrdiff_t>(window.outputs[0]) * kChunk)
            median = op.outB;
    }
    for (int y = 0; y < dst.height; ++y) {
        T* out = dst.Row(y);
        for (int x0 = 0; x0 < dst.width; x0 += kChunk) {
            const int len = std::min(kChunk, dst.width - x0);
            const std::size_t span = sizeof(T) * static_cast<std::size_t>(len + k - 1);
            for (int r = 0; r < k; ++r)
                std::memcpy(columns.data() + static_cast<std::ptrdiff_t>(r) * kColumns, padded.Row(y + r) + x0, span);
            RunNetwork<T, kColumns>(sortOps);
            RunNetwork<T, kChunk>(windowOps);
            std::memcpy(out + x0, median, sizeof(T) * static_cast<std::size_t>(len));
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

// 3 x 3 windows: sort the three samples of every column once (shared by the three windows
// that hold the column), then the median of the window is the median of (the largest of the
// three column minima, the median of the three column medians, the smallest of the three
// column maxima). Plain loops over a chunk of a row, which the compiler vectorises.
template <class T>
inline T Min(T a, T b) { return b < a ? b : a; }
template <class T>
inline T Max(T a, T b) { return a < b ? b : a; }
template <class T>
inline T Median3(T a, T b, T c) { return Max(Min(a, b), Min(Max(a, b), c)); }

template <class T, int kLen>
[[gnu::always_inline]] inline void Median3x3Chunk(const T* __restrict a, const T* __restrict b, const T* __restrict c, T* __restrict out,
                           T* __restrict lo, T* __restrict mid, T* __restrict hi, int len) {
    const int n = kLen > 0 ? kLen : len;
    for (int i = 0; i < n + 2; ++i) {
        const T p = a[i], q = b[i], r = c[i];
        const T t = Min(p, q), u = Max(p, q);
        lo[i] = Min(t, r);
        const T v = Max(t, r);
        mid[i] = Min(u, v);
        hi[i] = Max(u, v);
    }
    for (int i = 0; i < n; ++i) {
        const T maxLo = Max(lo[i], Max(lo[i + 1], lo[i + 2]));
        const T minHi = Min(hi[i], Min(hi[i + 1], hi[i + 2]));
        const T medMid = Median3(mid[i], mid[i + 1], mid[i + 2]);
        out[i] = Median3(maxLo, medMid, minHi);
    }
}

template <class T>
[[gnu::always_inline]] inline void MedianOf3x3(const Plane<T>& padded, PlaneView<T> dst) {
    constexpr int kLen = 256;
    T lo[kLen + 2], mid[kLen + 2], hi[kLen + 2];
    for (int y = 0; y < dst.height; ++y) {
        const T* a = padded.Row(y);
        const T* b = padded.Row(y + 1);
        const T* c = padded.Row(y + 2);
        T* out = dst.Row(y);
        int x = 0;
        for (; x + kLen <= dst.width; x += kLen) Median3x3Chunk<T, kLen>(a + x, b + x, c + x, out + x, lo, mid, hi, kLen);
        if (x < dst.width) Median3x3Chunk<T, 0>(a + x, b + x, c + x, out + x, lo, mid, hi, dst.width - x);
    }
}

// Small windows with the window network fixed when the program is built: the network's wires
// become local vectors the compiler keeps in registers, instead of buffers in memory that each
// step loads and stores. One block of 32 bytes of output pixels at a time.
template <int K>
struct StaticWindowNetwork {
    static constexpr int kGroup = PowerOfTwoAtLeast(K);
    static constexpr int kWires = PowerOfTwoAtLeast(K * kGroup);
    static constexpr std::size_t kCount = [] {
        int group = 0;
        return BuildWindowMedian(K, group).ops.size();
    }();
    static constexpr std::array<CompareOp, kCount> kOps = [] {
        int group = 0;
        const Network net = BuildWindowMedian(K, group);
        std::array<CompareOp, kCount> ops{};
        for (std::size_t i = 0; i < kCount; ++i) ops[i] = net.ops[i];
        return ops;
    }();
    static constexpr int kOutput = [] {
        int group = 0;
        return BuildWindowMedian(K, group).outputs[0];
    }();
};

template <int K>
struct StaticColumnSort {
    static constexpr int kWires = PowerOfTwoAtLeast(K);
    static constexpr std::size_t kCount = BuildColumnSort(K).ops.size();
    static constexpr std::array<CompareOp, kCount> kOps = [] {
        const Network net = BuildColumnSort(K);
        std::array<CompareOp, kCount> ops{};
        for (std::size_t i = 0; i < kCount; ++i) ops[i] = net.ops[i];
        return ops;
    }();
    static constexpr std::array<int, K> kOutputs = [] {
        const Network net = BuildColumnSort(K);
        std::array<int, K> outputs{};
        for (int i = 0; i < K; ++i) outputs[i] = net.outputs[i];
        return outputs;
    }();
};

// Vectors of unsigned samples with their min and max: 16 bytes with SSE2 (which has no
// unsigned 16-bit min: a - (a -sat b) is the min, b + (a -sat b) the max), 32 bytes with AVX2.
namespace plain {
struct Bytes {
    using T = std::uint8_t;
    using V = __m128i;
    static inline V Load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static inline void Store(T* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static inline V Min(V a, V b) { return _mm_min_epu8(a, b); }
    static inline V Max(V a, V b) { return _mm_max_epu8(a, b); }
};
struct Words {
    using T = std::uint16_t;
    using V = __m128i;
    static inline V Load(const T* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static inline void Store(T* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static inline V Min(V a, V b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }
    static inline V Max(V a, V b) { return _mm_add_epi16(b, _mm_subs_epu16(a, b)); }
};
#include "platform/imaging/MedianStaticNetwork.inl"
}  // namespace plain

#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {
struct Bytes {
    using T = std::uint8_t;
    using V = __m256i;
    static inline V Load(const T* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static inline void Store(T* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static inline V Min(V a, V b) { return _mm256_min_epu8(a, b); }
    static inline V Max(V a, V b) { return _mm256_max_epu8(a, b); }
};
struct Words {
    using T = std::uint16_t;
    using V = __m256i;
    static inline V Load(const T* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static inline void Store(T* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static inline V Min(V a, V b) { return _mm256_min_epu16(a, b); }
    static inline V Max(V a, V b) { return _mm256_max_epu16(a, b); }
};
#include "platform/imaging/MedianStaticNetwork.inl"

template <int K, class T>
void MedianByStaticNetworkOf(const Plane<T>& padded, PlaneView<T> dst) {
    if constexpr (sizeof(T) == 1)
        MedianByStaticNetwork<Bytes, K>(padded, dst);
    else
        MedianByStaticNetwork<Words, K>(padded, dst);
}
}  // namespace wide
#pragma GCC pop_options

template <int K, class T>
void MedianByStaticNetworkPlainOf(const Plane<T>& padded, PlaneView<T> dst) {
    if constexpr (sizeof(T) == 1)
        plain::MedianByStaticNetwork<plain::Bytes, K>(padded, dst);
    else
        plain::MedianByStaticNetwork<plain::Words, K>(padded, dst);
}

// The same two routines compiled for processors with AVX2 (32-byte vectors), chosen at run time.
template <class T>
[[gnu::target("avx2")]] void MedianOf3x3Wide(const Plane<T>& padded, PlaneView<T> dst) {
    MedianOf3x3(padded, dst);
}
template <class T>
void MedianOf3x3Plain(const Plane<T>& padded, PlaneView<T> dst) {
    MedianOf3x3(padded, dst);
}
template <class T>
[[gnu::target("avx2")]] void MedianByNetworkWide(const Plane<T>& padded, PlaneView<T> dst, int k,
                                                 const MedianNetworks& networks) {
    MedianByNetwork(padded, dst, k, networks);
}
template <class T>
void MedianByNetworkPlain(const Plane<T>& padded, PlaneView<T> dst, int k, const MedianNetworks& networks) {
    MedianByNetwork(padded, dst, k, networks);
}

constexpr int kLargestNetworkKernel = 9;
constexpr int kBandRows = 32;

// Small kernels through the sorting network; larger ones through a running histogram of the
// integer samples, or by selection for floats. Bands of rows run on the cores side by side,
// each from its own mirrored copy of the rows it reads.
template <class T>
bool Median(PlaneView<const T> src, PlaneView<T> dst, int k) {
    if (src.Empty() || dst.width != src.width || dst.height != src.height) return !CancelRequested();
    if (const auto done = ThroughFreshPlaneIfOverlapping(src, dst, [&](PlaneView<T> out) { return Median(src, out, k); }))
        return *done;
    if (k <= 1) {
        for (int y = 0; y < src.height; ++y) std::copy_n(src.Row(y), src.width, dst.Row(y));
        return !CancelRequested();
    }
    const int before = k / 2, after = k - 1 - k / 2;
    const bool wide = WideVectors();
    std::unique_ptr<MedianNetworks> networks;
    if (k != 3 && k <= kLargestNetworkKernel) networks = std::make_unique<MedianNetworks>(k);
    // The blocks of the fixed 5 x 5 and 7 x 7 networks read up to 32 bytes past a row's last column.
    const int slack = k == 5 || k == 7 ? 32 : 0;
    return ForEachBand(src.height, kBandRows, static_cast<std::int64_t>(src.width) * k * k, [&](int first, int last) {
        Plane<T>& padded = BandScratch<T>();
        PadBandInto(padded, src, first - before, last - first + k - 1, before, after + slack, true);
        const PlaneView<T> band{dst.Row(first), dst.width, last - first, dst.stride};
        if (k == 3 && wide)
            MedianOf3x3Wide(padded, band);
        else if (k == 3)
            MedianOf3x3Plain(padded, band);
        else if ((k == 5 || k == 7) && !std::is_floating_point_v<T>) {
            if constexpr (!std::is_floating_point_v<T>) {
                if (k == 5 && wide)
                    wide::MedianByStaticNetworkOf<5>(padded, band);
                else if (k == 5)
                    MedianByStaticNetworkPlainOf<5>(padded, band);
                else if (wide)
                    wide::MedianByStaticNetworkOf<7>(padded, band);
                else
                    MedianByStaticNetworkPlainOf<7>(padded, band);
            }
        }
        else if (k <= kLargestNetworkKernel && wide)
            MedianByNetworkWide(padded, band, k, *networks);
        else if (k <= kLargestNetworkKernel)
            MedianByNetworkPlain(padded, band, k, *networks);
        else if constexpr (std::is_floating_point_v<T>)
            MedianBySelection(padded, band, k);
        else
            MedianByHistogram<T, 8 * sizeof(T)>(padded, band, k);
    });
}

}  // namespace

bool MedianFilter(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, int kernelSize) {
    return Median(src, dst, kernelSize);
}

bool MedianFilter(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, int kernelSize) {
    return Median(src, dst, kernelSize);
}

bool MedianFilter(PlaneView<const float> src, PlaneView<float> dst, int kernelSize) {
    return Median(src, dst, kernelSize);
}

}  // namespace korvo::imaging
