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
