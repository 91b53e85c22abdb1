#include "engine/driver/ColumnSweep.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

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

SweepResult SweepColumns(const EntrySweep& c)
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
