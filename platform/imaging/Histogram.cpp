/*
 * Counts the samples of a plane into equal cells over a value range and remaps planes in place so
 * that their values spread evenly between two output limits. Float planes are visited sample by
 * sample, while integer planes are first reduced to one count per possible sample value, so cells
 * and output values are computed per value rather than per pixel. CellOf places values in cells
 * for both the plain histograms and the equalisation, and EqualizingMap turns cell counts into
 * output values. Equalisation must finish counting before it writes, because it overwrites the
 * samples it counted. Only the integer counting is split into bands of rows; nothing is kept
 * between calls.
 */
#include "platform/imaging/Histogram.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/imaging/Parallel.h"

namespace korvo::imaging {
namespace {

// Truncation acts as floor because t is positive by then. With low 0 and 256 cells, 128 / 255
// gives t of about 128.5 and so cell 128, while 1.0 gives 256 and is pulled back to the last cell,
// 255.
inline int CellOf(float v, float low, float scale, int cells) {
    const float t = (v - low) * scale;
    if (!(t > 0.0f)) return 0;  // also catches NaN
    const int c = static_cast<int>(t);
    return c < cells ? c : cells - 1;
}

// Output values of the cells: lowOut + (highOut - lowOut) * C / N.
std::vector<float> EqualizingMap(const std::vector<std::int64_t>& perCell, std::int64_t inRange, float lowOut,
                                 float highOut) {
    // Needs inRange above zero, being the divisor, and equal to the sum of perCell, so that the
    // last cell reaches highOut. Counts {2, 0, 6} with limits 0 and 1 give 0.25, 0.25 and 1: an
    // empty cell repeats its predecessor's value.
    std::vector<float> map(perCell.size());
    std::int64_t running = 0;
    const double span = static_cast<double>(highOut) - lowOut;
    for (std::size_t c = 0; c < perCell.size(); ++c) {
        running += perCell[c];
        map[c] = static_cast<float>(lowOut + span * static_cast<double>(running) / static_cast<double>(inRange));
    }
    return map;
}

template <class T>
std::vector<std::uint64_t> Count(PlaneView<const T> src) {
    constexpr std::size_t kValues = std::size_t(1) << (8 * sizeof(T));
    std::vector<std::uint64_t> counts(kValues, 0);
    // Has to come before the band size is worked out, which divides by src.width.
    if (src.Empty()) return counts;
    std::mutex merge;
    // Bands of at least a million samples (more for 16-bit samples, whose tables are larger),
    // each counted into four tables of its own and then added to the total.
    const int bandRows = std::max(32, static_cast<int>((std::int64_t(1) << (sizeof(T) == 1 ? 20 : 22)) / src.width));
    // Counts are all or nothing: a request to cancel does not stop them halfway.
    ScopedWorkControl uncancellable(nullptr);
    ForEachBand(src.height, bandRows, src.width, [&](int first, int last) {
        std::vector<std::uint32_t> tables(4 * kValues, 0);
        std::uint32_t* t0 = tables.data();
        std::uint32_t* t1 = t0 + kValues;
        std::uint32_t* t2 = t1 + kValues;
        std::uint32_t* t3 = t2 + kValues;
        std::vector<std::uint64_t> local(kValues, 0);
        auto flush = [&] {
            for (std::size_t v = 0; v < kValues; ++v) local[v] += std::uint64_t(t0[v]) + t1[v] + t2[v] + t3[v];
            std::fill(tables.begin(), tables.end(), 0);
        };
        std::int64_t pending = 0;
        for (int y = first; y < last; ++y) {
            const T* row = src.Row(y);
            int x = 0;
            for (; x + 4 <= src.width; x += 4) {
                ++t0[row[x]];
                ++t1[row[x + 1]];
                ++t2[row[x + 2]];
                ++t3[row[x + 3]];
            }
            for (; x < src.width; ++x) ++t0[row[x]];
            pending += src.width;
            // Tested once per row, so pending can pass 2^30 by at most one row. A width is an int,
            // below 2^31, which keeps the total under 2^32 even if every sample had the same
            // value.
            if (pending > (std::int64_t(1) << 30)) {  // far from the 32-bit counters' end
                flush();
                pending = 0;
            }
        }
        // Collects what was counted since the last flush inside the loop, which for most band
        // sizes is the whole band.
        flush();
        // Bands may finish at the same time, so the shared totals are added under the lock; it is
        // taken once per band, not per row.
        std::lock_guard<std::mutex> lock(merge);
        for (std::size_t v = 0; v < kValues; ++v) counts[v] += local[v];
    });
    return counts;
}

template <class T>
void EqualizeSamples(PlaneView<T> plane, int fullScale, int cells, float lowIn, float lowOut, float highIn,
                     float highOut) {
    // The negated comparison also turns away a NaN limit, which highIn <= lowIn would let through.
    if (cells < 1 || plane.Empty() || !(highIn > lowIn) || fullScale < 1) return;
    constexpr int kValues = 1 << (8 * sizeof(T));
    // The conversion is spelled out because template deduction would not match a PlaneView<T> to
    // Count's PlaneView<const T> parameter.
    const std::vector<std::uint64_t> counts = Count(PlaneView<const T>(plane));
    const float fscale = static_cast<float>(fullScale);
    const float scale = static_cast<float>(cells) / (highIn - lowIn);
    std::vector<int> cellOf(kValues, -1);  // -1: outside [lowIn, highIn]
    std::vector<std::int64_t> perCell(static_cast<std::size_t>(cells), 0);
    std::int64_t inRange = 0;
    for (int v = 0; v < kValues; ++v) {
        // Divided in float, not double, so that a value on a cell or range border falls on the
        // same side as in the float version.
        const float f = static_cast<float>(v) / fscale;
        if (f < lowIn || f > highIn) continue;
        cellOf[v] = CellOf(f, lowIn, scale, cells);
        perCell[cellOf[v]] += counts[v];
        inRange += counts[v];
    }
    // Without this, EqualizingMap would divide by zero.
    if (inRange == 0) return;
    const std::vector<float> map = EqualizingMap(perCell, inRange, lowOut, highOut);
    std::vector<T> table(kValues);
    for (int v = 0; v < kValues; ++v) {
        if (cellOf[v] < 0) {
            table[v] = static_cast<T>(v);
            continue;
        }
        const double r = std::floor(map[cellOf[v]] * static_cast<double>(fullScale) + 0.5);
        // Converting a non-finite or too large double to an integer is undefined, so such results
        // become 0.
        const long long n = std::isfinite(r) && std::fabs(r) < 9e18 ? static_cast<long long>(r) : 0;
        // Cuts to the low bits and does not clamp: with fullScale 255 an output of 1.2 becomes 306
        // and is stored in 8 bits as 50.
        table[v] = static_cast<T>(static_cast<std::uint16_t>(n));
    }
    for (int y = 0; y < plane.height; ++y) {
        T* row = plane.Row(y);
        // The table has an entry for every value T can hold, so the lookup needs no bounds test.
        for (int x = 0; x < plane.width; ++x) row[x] = table[row[x]];
    }
}

}  // namespace

std::vector<std::uint64_t> CountSamples(PlaneView<const std::uint8_t> src) { return Count(src); }
std::vector<std::uint64_t> CountSamples(PlaneView<const std::uint16_t> src) { return Count(src); }

void HistogramEqualize(PlaneView<std::uint8_t> plane, int fullScale, int cells, float lowIn, float lowOut,
                       float highIn, float highOut) {
    EqualizeSamples(plane, fullScale, cells, lowIn, lowOut, highIn, highOut);
}

void HistogramEqualize(PlaneView<std::uint16_t> plane, int fullScale, int cells, float lowIn, float lowOut,
                       float highIn, float highOut) {
    EqualizeSamples(plane, fullScale, cells, lowIn, lowOut, highIn, highOut);
}

std::vector<std::int64_t> Histogram1D(PlaneView<const float> src, int cells, float low, float high) {
    // A cell count below 1 gives an empty vector; with valid cells but an empty plane or range the
    // result is all zeros.
    std::vector<std::int64_t> counts(cells > 0 ? static_cast<std::size_t>(cells) : 0, 0);
    if (cells < 1 || src.Empty() || !(high > low)) return counts;
    const float scale = static_cast<float>(cells) / (high - low);
    for (int y = 0; y < src.height; ++y) {
        const float* row = src.Row(y);
        // Nothing is skipped here, unlike in equalisation: values outside the range go to the end
        // cells, so the counts add up to width x height.
        for (int x = 0; x < src.width; ++x) ++counts[CellOf(row[x], low, scale, cells)];
    }
    return counts;
}

namespace {

template <class T>
std::vector<std::int64_t> CellsOfSamples(PlaneView<const T> src, int fullScale, int cells, float low, float high) {
    std::vector<std::int64_t> perCell(cells > 0 ? static_cast<std::size_t>(cells) : 0, 0);
    if (cells < 1 || src.Empty() || !(high > low) || fullScale < 1) return perCell;
    const std::vector<std::uint64_t> counts = Count(src);
    const float fscale = static_cast<float>(fullScale);
    const float scale = static_cast<float>(cells) / (high - low);
    // Samples above fullScale stand for fractions over 1 and, with high at 1, are counted in the
    // last cell.
    for (std::size_t v = 0; v < counts.size(); ++v)
        if (counts[v] != 0) perCell[CellOf(static_cast<float>(v) / fscale, low, scale, cells)] += static_cast<std::int64_t>(counts[v]);
    return perCell;
}

}  // namespace

std::vector<std::int64_t> Histogram1D(PlaneView<const std::uint8_t> src, int fullScale, int cells, float low, float high) {
    return CellsOfSamples(src, fullScale, cells, low, high);
}
std::vector<std::int64_t> Histogram1D(PlaneView<const std::uint16_t> src, int fullScale, int cells, float low,
                                      float high) {
    return CellsOfSamples(src, fullScale, cells, low, high);
}

void HistogramEqualize(PlaneView<float> plane, int cells, float lowIn, float lowOut, float highIn,
                       float highOut) {
    if (cells < 1 || plane.Empty() || !(highIn > lowIn)) return;
    const float scale = static_cast<float>(cells) / (highIn - lowIn);
    // Holds plain counts per cell; the running sum is formed in EqualizingMap.
    std::vector<std::int64_t> cumulative(static_cast<std::size_t>(cells), 0);
    std::int64_t inRange = 0;
    for (int y = 0; y < plane.height; ++y) {
        const float* row = plane.Row(y);
        for (int x = 0; x < plane.width; ++x) {
            const float v = row[x];
            if (v < lowIn || v > highIn) continue;
            ++cumulative[CellOf(v, lowIn, scale, cells)];
            ++inRange;
        }
    }
    if (inRange == 0) return;
    const std::vector<float> map = EqualizingMap(cumulative, inRange, lowOut, highOut);
    for (int y = 0; y < plane.height; ++y) {
        float* row = plane.Row(y);
        for (int x = 0; x < plane.width; ++x) {
            const float v = row[x];
            // The range test and the CellOf arguments must match those of the counting pass, or a
            // sample would be mapped through a cell it was not counted in.
            if (v < lowIn || v > highIn) continue;
            row[x] = map[CellOf(v, lowIn, scale, cells)];
        }
    }
}

}  // namespace korvo::imaging
