#include "engine/driver/ColumnSweep.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/model/TunedPaths.h"

namespace {

// A difference no larger than this fraction of the worst one times its scale has a smaller
// quotient whatever the rounding of the product (which errs by a few parts in 1e16).
constexpr double kBelowWorst = 1.0 - 1.0 / 1099511627776.0;   // 1 - 2^-40

// One entry above the diagonal against its mirror (`difference` = |v - w|). Most pairs differ
// by rounding, or not at all, and fall well below the worst difference found so far: a product
// shows it without the division, first against the column's own scale (`bound`; no larger than
// the pair's, so what it lets pass the full test lets pass too). The margin (far beyond the
// product's rounding) keeps every pair whose quotient could reach `worst`, so the result is the
// one every pair's quotient gives, in any order.
inline __attribute__((always_inline)) void CompareWithMirror(double difference, double largest, double otherScale,
                                                            double& worst, double& bound)
{
    if (difference <= bound) return;
    const double scale = std::max(largest, otherScale);
    if (difference <= worst * scale * kBelowWorst) return;
    const double d = difference / scale;
    if (!(d <= worst)) {
        worst = d;
        bound = worst * largest * kBelowWorst;
    }
}

}  // namespace

SweepResult SweepColumnsPlain(const EntrySweep& c)
{
    const double* const ax = c.ax;
    double* lower = c.lower;
    double notFinite = 0.0;   // stays zero while every entry is finite: v * 0 is not a number for the others
    double worst = 0.0;
    using Mask = std::uint64_t __attribute__((vector_size(16)));
    using Pair = double __attribute__((vector_size(16)));
    const Pair zero = {0.0, 0.0};
    const Pair magnitude = {std::bit_cast<double>(~(1ull << 63)), std::bit_cast<double>(~(1ull << 63))};
    Pair notFinitePairs = zero;
    for (std::size_t j = 0; j < c.n; ++j) {
        const int begin = c.ap[j], diagonal = c.diagonalStart[j], end = c.ap[j + 1];
        // Four chains of two sums and maxima instead of one: the column's entries are
        // independent, and the result is the same in any order (the maximum is exact, and the
        // sum of the zeros stays zero unless an entry is not finite, which makes it not a number
        // whatever the order).
        Pair nf0 = zero, nf1 = zero, big0 = zero, big1 = zero;
        int p = begin;
        for (; p + 4 <= end; p += 4) {
            Pair a, b;
            std::memcpy(&a, ax + p, sizeof a);
            std::memcpy(&b, ax + p + 2, sizeof b);
            nf0 += a * zero;
            nf1 += b * zero;
            const Pair fa = std::bit_cast<Pair>(std::bit_cast<Mask>(a) & std::bit_cast<Mask>(magnitude));
            const Pair fb = std::bit_cast<Pair>(std::bit_cast<Mask>(b) & std::bit_cast<Mask>(magnitude));
            big0 = big0 < fa ? fa : big0;
            big1 = big1 < fb ? fb : big1;
        }
        double nfTail = 0.0, bigTail = 0.0;
        for (; p < end; ++p) {
            nfTail += ax[p] * 0.0;
            bigTail = std::max(bigTail, std::fabs(ax[p]));
        }
        notFinitePairs += nf0 + nf1;
        notFinite += nfTail;
        const Pair big = big0 < big1 ? big1 : big0;
        const double largest = std::max(std::max(big[0], big[1]), bigTail);
        c.columnScale[j] = largest;
        lower = std::copy(ax + diagonal, ax + end, lower);
        // Each entry above the diagonal against its mirror, which lies in an earlier column.
        double bound = worst * largest * kBelowWorst;
        for (int q = begin; q < diagonal; ++q)
            CompareWithMirror(std::fabs(ax[q] - ax[c.mirror[q]]), largest, c.columnScale[c.ai[q]], worst, bound);
    }
    notFinite += notFinitePairs[0] + notFinitePairs[1];
    return {notFinite, worst};
}

namespace {

// Lane masks of the first k of four entries.
alignas(32) constexpr long long kFirstLanes64[4][4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}};
alignas(16) constexpr int kFirstLanes32[4][4] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}};

// SweepColumns with four entries per instruction: the same maxima, the same zero sum (or not a
// number), and every pair the product test lets pass compared as there, lane by lane. Two
// columns with the same rows whose mirrors lie next to each other (a node's x and y) go
// together: one walk for their maxima, one index load for both mirror gathers.
struct WideSweep {
    const EntrySweep& c;
    const double* ax;
    double* lower;
    double worst = 0.0;
    __m256d zero, magnitude, allLanes, notFinite;

    __attribute__((always_inline, target("avx2"))) explicit WideSweep(const EntrySweep& sweep) : c(sweep), ax(sweep.ax), lower(sweep.lower)
    {
        zero = _mm256_setzero_pd();
        magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
        allLanes = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        notFinite = zero;
    }
    static __attribute__((always_inline, target("avx2"))) __m256i FirstLanes(int k)
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(kFirstLanes64[k]));
    }
    __attribute__((always_inline, target("avx2"))) void Take(__m256d a, __m256d& big)
    {
        notFinite = _mm256_add_pd(notFinite, _mm256_mul_pd(a, zero));
        big = _mm256_max_pd(big, _mm256_and_pd(a, magnitude));
    }
    // Entries [from, end) after the ones already copied. A last vector that runs past the column
    // (into the next column's entries, written over by the next column's copy or into the three
    // spare entries) saves the masked store; at the matrix's end the store is masked.
    __attribute__((always_inline, target("avx2"))) void CopyLower(int from, int end)
    {
        int k = from;
        for (; k + 4 <= end; k += 4, lower += 4) _mm256_storeu_pd(lower, _mm256_loadu_pd(ax + k));
        if (k == end) return;
        if (static_cast<std::size_t>(k) + 4 <= c.entries) {
            _mm256_storeu_pd(lower, _mm256_loadu_pd(ax + k));
        } else {
            const __m256i lanes = FirstLanes(end - k);
            _mm256_maskstore_pd(lower, lanes, _mm256_maskload_pd(ax + k, lanes));
        }
        lower += end - k;
    }
    __attribute__((always_inline, target("avx2"))) void Column(std::size_t j)
    {
        const int begin = c.ap[j], diagonal = c.diagonalStart[j], end = c.ap[j + 1];
        __m256d big0 = zero, big1 = zero;
        int p = begin;
        for (; p + 8 <= end; p += 8) {
            Take(_mm256_loadu_pd(ax + p), big0);
            Take(_mm256_loadu_pd(ax + p + 4), big1);
        }
        if (p + 4 <= end) {
            Take(_mm256_loadu_pd(ax + p), big0);
            p += 4;
        }
        if (p < end) Take(_mm256_maskload_pd(ax + p, FirstLanes(end - p)), big1);   // zeros beyond the column
        const __m256d big4 = _mm256_max_pd(big0, big1);
        const __m128d big2 = _mm_max_pd(_mm256_castpd256_pd128(big4), _mm256_extractf128_pd(big4, 1));
        const double largest = _mm_cvtsd_f64(_mm_max_sd(big2, _mm_unpackhi_pd(big2, big2)));
        c.columnScale[j] = largest;
        CopyLower(diagonal, end);
        double bound = worst * largest * kBelowWorst;
        __m256d bounds = _mm256_set1_pd(bound);
        for (int q = begin; q < diagonal; q += 4) {
            __m256d v, w;
            int lanesIn = 0xf;
            if (q + 4 <= diagonal) {
                const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.mirror + q));
                w = _mm256_mask_i32gather_pd(zero, ax, at, allLanes, 8);
                v = _mm256_loadu_pd(ax + q);
            } else {
                const int left = diagonal - q;
                const __m256i lanes = FirstLanes(left);
                const __m128i at = _mm_maskload_epi32(c.mirror + q,
                                                      _mm_load_si128(reinterpret_cast<const __m128i*>(kFirstLanes32[left])));
                w = _mm256_mask_i32gather_pd(zero, ax, at, _mm256_castsi256_pd(lanes), 8);
                v = _mm256_maskload_pd(ax + q, lanes);
                lanesIn = (1 << left) - 1;
            }
            const __m256d difference = _mm256_and_pd(_mm256_sub_pd(v, w), magnitude);
            int pass = _mm256_movemask_pd(_mm256_cmp_pd(difference, bounds, _CMP_NLE_UQ)) & lanesIn;
            if (pass == 0) continue;
            for (; pass != 0; pass &= pass - 1) {
                const int e = q + __builtin_ctz(static_cast<unsigned>(pass));
                CompareWithMirror(std::fabs(ax[e] - ax[c.mirror[e]]), largest, c.columnScale[c.ai[e]], worst, bound);
            }
            bounds = _mm256_set1_pd(bound);
        }
    }
    // Columns j and j + 1: the same rows, `width` of them; the mirror of column j + 1's entry
    // above the diagonal lies right after the mirror of column j's entry in the same row.
    __attribute__((always_inline, target("avx2"))) void ColumnPair(std::size_t j)
    {
        const int begin = c.ap[j], second = c.ap[j + 1], width = second - begin;
        __m256d bigA = zero, bigB = zero;
        int k = 0;
        for (; k + 4 <= width; k += 4) {
            Take(_mm256_loadu_pd(ax + begin + k), bigA);
            Take(_mm256_loadu_pd(ax + second + k), bigB);
        }
        if (k < width) {
            const __m256i lanes = FirstLanes(width - k);   // zeros beyond the columns
            Take(_mm256_maskload_pd(ax + begin + k, lanes), bigA);
            Take(_mm256_maskload_pd(ax + second + k, lanes), bigB);
        }
        // (A0 A1 B0 B1) against (A2 A3 B2 B3), then each against its neighbour.
        __m256d big = _mm256_max_pd(_mm256_permute2f128_pd(bigA, bigB, 0x20), _mm256_permute2f128_pd(bigA, bigB, 0x31));
        big = _mm256_max_pd(big, _mm256_permute_pd(big, 0x5));
        const double largestA = _mm_cvtsd_f64(_mm256_castpd256_pd128(big));
        const double largestB = _mm_cvtsd_f64(_mm256_extractf128_pd(big, 1));
        c.columnScale[j] = largestA;
        c.columnScale[j + 1] = largestB;
        CopyLower(c.diagonalStart[j], second);
        CopyLower(c.diagonalStart[j + 1], second + width);
        double boundA = worst * largestA * kBelowWorst, boundB = worst * largestB * kBelowWorst;
        __m256d bounds = _mm256_set1_pd(std::min(boundA, boundB));
        const int above = c.diagonalStart[j] - begin;
        const __m128i next = _mm_set1_epi32(1);
        for (k = 0; k < above; k += 4) {
            __m256d vA, vB, wA, wB;
            int lanesIn = 0xf;
            if (k + 4 <= above) {
                const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.mirror + begin + k));
                wA = _mm256_mask_i32gather_pd(zero, ax, at, allLanes, 8);
                wB = _mm256_mask_i32gather_pd(zero, ax, _mm_add_epi32(at, next), allLanes, 8);
                vA = _mm256_loadu_pd(ax + begin + k);
                vB = _mm256_loadu_pd(ax + second + k);
            } else {
                const int left = above - k;
                const __m256i lanes = FirstLanes(left);
                const __m256d lanesD = _mm256_castsi256_pd(lanes);
                const __m128i at = _mm_maskload_epi32(c.mirror + begin + k,
                                                      _mm_load_si128(reinterpret_cast<const __m128i*>(kFirstLanes32[left])));
                wA = _mm256_mask_i32gather_pd(zero, ax, at, lanesD, 8);
                wB = _mm256_mask_i32gather_pd(zero, ax, _mm_add_epi32(at, next), lanesD, 8);
                vA = _mm256_maskload_pd(ax + begin + k, lanes);
                vB = _mm256_maskload_pd(ax + second + k, lanes);
                lanesIn = (1 << left) - 1;
            }
            const __m256d dA = _mm256_and_pd(_mm256_sub_pd(vA, wA), magnitude);
            const __m256d dB = _mm256_and_pd(_mm256_sub_pd(vB, wB), magnitude);
            int pass = _mm256_movemask_pd(
                           _mm256_or_pd(_mm256_cmp_pd(dA, bounds, _CMP_NLE_UQ), _mm256_cmp_pd(dB, bounds, _CMP_NLE_UQ))) &
                       lanesIn;
            if (pass == 0) continue;
            for (; pass != 0; pass &= pass - 1) {
                const int lane = __builtin_ctz(static_cast<unsigned>(pass));
                const int a = begin + k + lane, b = second + k + lane;
                const double otherScale = c.columnScale[c.ai[a]];
                CompareWithMirror(std::fabs(ax[a] - ax[c.mirror[a]]), largestA, otherScale, worst, boundA);
                CompareWithMirror(std::fabs(ax[b] - ax[c.mirror[b]]), largestB, otherScale, worst, boundB);
            }
            boundA = worst * largestA * kBelowWorst;
            boundB = worst * largestB * kBelowWorst;
            bounds = _mm256_set1_pd(std::min(boundA, boundB));
        }
        // Column j + 1's entry in row j, whose mirror lies in column j.
        for (int q = second + above; q < c.diagonalStart[j + 1]; ++q)
            CompareWithMirror(std::fabs(ax[q] - ax[c.mirror[q]]), largestB, c.columnScale[c.ai[q]], worst, boundB);
    }
};

}  // namespace

__attribute__((target("avx2"))) SweepResult SweepColumnsWide(const EntrySweep& c)
{
    WideSweep sweep(c);
    for (std::size_t j = 0; j < c.n;) {
        if (c.paired[j] != 0) {
            sweep.ColumnPair(j);
            j += 2;
        } else {
            sweep.Column(j);
            ++j;
        }
    }
    const __m128d nf2 =
        _mm_add_pd(_mm256_castpd256_pd128(sweep.notFinite), _mm256_extractf128_pd(sweep.notFinite, 1));
    return {_mm_cvtsd_f64(_mm_add_sd(nf2, _mm_unpackhi_pd(nf2, nf2))), sweep.worst};
}

bool ProcessorHasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

SweepResult SweepColumns(const EntrySweep& c)
{
    return korvo::Tuned(korvo::TunedPath::WideSweep) && ProcessorHasAvx2() ? SweepColumnsWide(c) : SweepColumnsPlain(c);
}
