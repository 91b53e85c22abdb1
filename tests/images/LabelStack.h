#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/images/GreyTiff.h"

namespace labelstack {

// The 16-bit labels, row by row, of slice `slice` (0, 1, ...) of a stack of label images of one
// epithelium, `side` pixels square, as a segmentation gives them: the Voronoi cells of a
// jittered grid of points `spacing` pixels apart, labelled 2, 3, ... inside a frame `margin`
// pixels wide of the outside (label 1). Each slice stretches the points by `stretch` more
// along x and half that less along y about the image's centre, as a tissue pulled sideways
// through its depth. Without `scanOrder` a cell keeps its label in every slice; with it the
// labels follow the order of the points row by row in each slice (as a watershed numbers the
// seeds it finds), so cells whose points change places in that order change labels. The same
// seed gives the same stack.
inline std::vector<std::uint16_t> LabelSlice(int side, int spacing, int margin, int slice, double stretch,
                                             unsigned seed, bool scanOrder = false)
{
    const int n = (side - 2 * margin) / spacing;
    const double offset = (side - n * spacing) / 2.0;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.2, 0.8);
    const double centre = side / 2.0;
    const double sx = 1.0 + stretch * slice, sy = 1.0 - stretch * slice / 2.0;
    std::vector<double> px(static_cast<std::size_t>(n * n)), py(px.size());
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = offset + (i + jitter(random)) * spacing, y = offset + (j + jitter(random)) * spacing;
            px[static_cast<std::size_t>(j * n + i)] = centre + (x - centre) * sx;
            py[static_cast<std::size_t>(j * n + i)] = centre + (y - centre) * sy;
        }
    std::vector<int> labelOf(px.size());
    for (std::size_t k = 0; k < px.size(); ++k) labelOf[k] = 2 + static_cast<int>(k);
    if (scanOrder) {
        std::vector<std::size_t> order(px.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const long ya = std::lround(py[a]), yb = std::lround(py[b]);
            return ya != yb ? ya < yb : px[a] < px[b];
        });
        for (std::size_t r = 0; r < order.size(); ++r) labelOf[order[r]] = 2 + static_cast<int>(r);
    }
    std::vector<std::uint16_t> labels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 1);
    for (int y = margin; y < side - margin; ++y)
        for (int x = margin; x < side - margin; ++x) {
            // The grid cell the pixel falls in before the stretch; its neighbours hold the nearest point.
            const int ci = static_cast<int>(std::floor((centre + (x - centre) / sx - offset) / spacing));
            const int cj = static_cast<int>(std::floor((centre + (y - centre) / sy - offset) / spacing));
            double best = 1e300;
            int label = 1;
            for (int j = std::max(0, cj - 2); j <= std::min(n - 1, cj + 2); ++j)
                for (int i = std::max(0, ci - 2); i <= std::min(n - 1, ci + 2); ++i) {
                    const std::size_t k = static_cast<std::size_t>(j * n + i);
                    const double d = (x - px[k]) * (x - px[k]) + (y - py[k]) * (y - py[k]);
                    if (d < best) best = d, label = labelOf[k];
                }
            labels[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>(label);
        }
    return labels;
}

// Slice `slice` of a stack of label images of a tissue of equal membranes, `side` pixels square:
// the Voronoi cells of a hexagonal lattice of points `spacing` pixels apart (rows spacing x
// sqrt(3) / 2 apart, every other row shifted by half a spacing), each point moved by up to
// `jitter` x spacing along x and y. Every slice stretches the points by `stretch` more along x
// and half that less along y about the image's centre. The tissue is the whole cells of the
// points that lie at least `margin` pixels inside the image in that slice (so cells leave and
// enter it at its edge from slice to slice, as in a field of view); the cells of the points
// around it are the outside (label 1), so the tissue's edge runs along cell boundaries and
// meets its inner boundaries at the angles of equal tensions, as a tissue in a medium of the
// same surface tension. The labels `first`, `first` + 1, ... follow the order of the tissue's
// points row by row in each slice, as a watershed numbers the seeds it finds, so a label names
// different cells in different slices. The same seed gives the same stack.
inline std::vector<std::uint16_t> HexLabelSlice(int side, double spacing, int margin, int slice, double stretch,
                                                double jitter, unsigned seed, int first = 2)
{
    const double rowStep = spacing * std::sqrt(3.0) / 2.0;
    // The lattice reaches two rows and columns past the image on every side.
    const int rows = static_cast<int>(side / rowStep) + 5, columns = static_cast<int>(side / spacing) + 5;
    const double x0 = -2.0 * spacing, y0 = -2.0 * rowStep;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> shift(-jitter, jitter);
    const double centre = side / 2.0;
    const double sx = 1.0 + stretch * slice, sy = 1.0 - stretch * slice / 2.0;
    const std::size_t count = static_cast<std::size_t>(rows * columns);
    std::vector<double> px(count), py(count);
    std::vector<bool> tissue(count);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const std::size_t k = static_cast<std::size_t>(j * columns + i);
            const double lx = x0 + (i + (j % 2) * 0.5) * spacing, ly = y0 + j * rowStep;
            const double x = lx + shift(random) * spacing, y = ly + shift(random) * spacing;
            px[k] = centre + (x - centre) * sx;
            py[k] = centre + (y - centre) * sy;
            tissue[k] = px[k] >= margin && px[k] <= side - margin && py[k] >= margin && py[k] <= side - margin;
        }
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < count; ++k)
        if (tissue[k]) order.push_back(k);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const long ya = std::lround(py[a]), yb = std::lround(py[b]);
        return ya != yb ? ya < yb : px[a] < px[b];
    });
    std::vector<int> labelOf(count, 1);
    for (std::size_t r = 0; r < order.size(); ++r) labelOf[order[r]] = first + static_cast<int>(r);
    std::vector<std::uint16_t> labels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // The lattice row and column the pixel falls in before the stretch; the rows and
            // columns around them hold the nearest point.
            const double ux = centre + (x - centre) / sx, uy = centre + (y - centre) / sy;
            const int cj = static_cast<int>(std::floor((uy - y0) / rowStep + 0.5));
            const int ci = static_cast<int>(std::floor((ux - x0) / spacing));
            double best = 1e300;
            int label = 1;
            for (int j = std::max(0, cj - 2); j <= std::min(rows - 1, cj + 2); ++j)
                for (int i = std::max(0, ci - 2); i <= std::min(columns - 1, ci + 2); ++i) {
                    const std::size_t k = static_cast<std::size_t>(j * columns + i);
                    const double d = (x - px[k]) * (x - px[k]) + (y - py[k]) * (y - py[k]);
                    if (d < best) best = d, label = labelOf[k];
                }
            labels[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)] =
                static_cast<std::uint16_t>(label);
        }
    return labels;
}

}  // namespace labelstack
