#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace membranes {

// The 8-bit pixels, row by row, of a synthetic membrane image `side` pixels square: bright
// membranes with a soft ridge between the cells of a jittered grid (cells of about 30 pixels)
// on a dark background, as a microscope shows an epithelium. The same seed gives the same image.
inline std::vector<std::uint8_t> MembranePixels(int side, unsigned seed)
{
    constexpr int kCell = 30;
    const int n = side / kCell + 1;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.2, 0.8);
    std::vector<double> sx(static_cast<std::size_t>(n * n)), sy(sx.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            sx[static_cast<std::size_t>(j * n + i)] = (i + jitter(random)) * kCell;
            sy[static_cast<std::size_t>(j * n + i)] = (j + jitter(random)) * kCell;
        }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int ci = x / kCell, cj = y / kCell;
            double d1 = 1e18, d2 = 1e18;
            for (int j = std::max(0, cj - 2); j <= std::min(n - 1, cj + 2); ++j)
                for (int i = std::max(0, ci - 2); i <= std::min(n - 1, ci + 2); ++i) {
                    const double d = std::hypot(x - sx[static_cast<std::size_t>(j * n + i)],
                                                y - sy[static_cast<std::size_t>(j * n + i)]);
                    if (d < d1) d2 = d1, d1 = d;
                    else if (d < d2) d2 = d;
                }
            const double gap = (d2 - d1) / 2;   // the distance to the boundary of the two nearest cells
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(30 + 200 * std::exp(-gap * gap / 4.5));
        }
    return pixels;
}

}  // namespace membranes
