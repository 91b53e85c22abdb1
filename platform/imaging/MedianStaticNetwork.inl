// The fixed-network median of small windows, on vectors of unsigned samples given by Ops
// (Load, Store, Min, Max). Included twice by Median.cpp: once as it is, once with AVX2 on.
// Not a header of its own: it relies on the definitions around its inclusion.

template <class Ops, int kA, int kB, int kKind>
[[gnu::always_inline]] inline void ApplyOp(typename Ops::V* w) {
    const typename Ops::V x = w[kA], y = w[kB];
    if constexpr (kKind != 2) w[kA] = Ops::Min(x, y);
    if constexpr (kKind != 1) w[kB] = Ops::Max(x, y);
}

template <class Ops, class Net, std::size_t... I>
[[gnu::always_inline]] inline void RunStaticOps(typename Ops::V* w, std::index_sequence<I...>) {
    (ApplyOp<Ops, Net::kOps[I].a, Net::kOps[I].b, Net::kOps[I].kind>(w), ...);
}

template <class Ops, int K>
[[gnu::always_inline]] inline void MedianByStaticNetwork(const Plane<typename Ops::T>& padded,
                                                         PlaneView<typename Ops::T> dst) {
    using T = typename Ops::T;
    using V = typename Ops::V;
    using Net = StaticWindowNetwork<K>;
    using Sort = StaticColumnSort<K>;
    constexpr int kLanes = sizeof(V) / sizeof(T);
    // sorted[i * kStride + c]: the i-th smallest of column c of the chunk's K rows; blocks may
    // run a block past the chunk's columns, hence the room. The padded rows have that room too.
    constexpr int kStride = kChunk + 2 * kLanes;
    std::vector<T> sorted(static_cast<std::size_t>(K) * kStride, T());
    T block[kLanes];
    for (int y = 0; y < dst.height; ++y) {
        T* out = dst.Row(y);
        for (int x0 = 0; x0 < dst.width; x0 += kChunk) {
            const int len = std::min(kChunk, dst.width - x0);
            // Columns x0 .. x0 + len + K - 2 of the padded rows, sorted a block at a time.
            for (int c = 0; c < len + K - 1; c += kLanes) {
                V w[Sort::kWires];
                for (int r = 0; r < K; ++r) w[r] = Ops::Load(padded.Row(y + r) + x0 + c);
                RunStaticOps<Ops, Sort>(w, std::make_index_sequence<Sort::kCount>());
                for (int i = 0; i < K; ++i)
                    Ops::Store(sorted.data() + static_cast<std::ptrdiff_t>(i) * kStride + c, w[Sort::kOutputs[i]]);
            }
            for (int x = 0; x < len; x += kLanes) {
                V w[Net::kWires];
                for (int dx = 0; dx < K; ++dx)
                    for (int i = 0; i < K; ++i)
                        w[dx * Net::kGroup + i] = Ops::Load(sorted.data() + static_cast<std::ptrdiff_t>(i) * kStride + x + dx);
                RunStaticOps<Ops, Net>(w, std::make_index_sequence<Net::kCount>());
                if (x + kLanes <= len) {
                    Ops::Store(out + x0 + x, w[Net::kOutput]);
                } else {
                    Ops::Store(block, w[Net::kOutput]);
                    std::memcpy(out + x0 + x, block, sizeof(T) * static_cast<std::size_t>(len - x));
                }
            }
        }
    }
}

