#include "platform/imaging/Histogram.h"

namespace korvo::imaging {
namespace {

inline int CellOf(float v, float low, float scale, int cells) {
    const float t = (v - low) * scale;
    if (!(t > 0.0f)) return 0;  // also catches NaN
    const int c = static_cast<int>(t);
    return c < cells ? c : cells - 1;
}

}  // namespace

std::vector<std::int64_t> Histogram1D(PlaneView<const float> src, int cells, float low, float high) {
    std::vector<std::int64_t> counts(cells > 0 ? static_cast<std::size_t>(cells) : 0, 0);
    if (cells < 1 || src.Empty() || !(high > low)) return counts;
    const float scale = static_cast<float>(cells) / (high - low);
    for (int y = 0; y < src.height; ++y) {
        const float* row = src.Row(y);
        for (int x = 0; x < src.width; ++x) ++counts[CellOf(row[x], low, scale, cells)];
    }
    return counts;
}

void HistogramEqualize(PlaneView<float> plane, int cells, float lowIn, float lowOut, float highIn,
                       float highOut) {
    if (cells < 1 || plane.Empty() || !(highIn > lowIn)) return;
    const float scale = static_cast<float>(cells) / (highIn - lowIn);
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
    std::vector<float> map(static_cast<std::size_t>(cells));
    std::int64_t running = 0;
    const double span = static_cast<double>(highOut) - lowOut;
    for (int c = 0; c < cells; ++c) {
        running += cumulative[c];
        map[c] = static_cast<float>(lowOut + span * static_cast<double>(running) / static_cast<double>(inRange));
    }
    for (int y = 0; y < plane.height; ++y) {
        float* row = plane.Row(y);
        for (int x = 0; x < plane.width; ++x) {
            const float v = row[x];
            if (v < lowIn || v > highIn) continue;
            row[x] = map[CellOf(v, lowIn, scale, cells)];
        }
    }
}

}  // namespace korvo::imaging
