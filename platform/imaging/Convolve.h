#pragma once

#include <vector>

#include "platform/imaging/Plane.h"

namespace korvo::imaging {

// A rectangular filter kernel: weight(r, c) is the weight at row offset r and column offset c
// from the centre, r in [-centreRow, rows - 1 - centreRow], likewise c. Weights are stored
// row-major from the top-left entry.
struct Kernel2D {
    int rows = 0;
    int cols = 0;
    int centreRow = 0;
    int centreCol = 0;
    std::vector<float> weights;

    // A square kernel of odd size 2 * radius + 1 centred in the middle, all weights 0.
    static Kernel2D Square(int radius);
    float& At(int r, int c) { return weights[(r + centreRow) * cols + (c + centreCol)]; }
    float At(int r, int c) const { return weights[(r + centreRow) * cols + (c + centreCol)]; }
};

// Two-dimensional convolution in the mathematical sense:
//     dst(x, y) = sum over (r, c) of weight(r, c) * src(x - c, y - r),
// the kernel mirrored against a correlation, with src's edge samples repeated outside it.
// No normalisation is applied. dst must have src's size and may be src itself.
void Convolve2D(PlaneView<const float> src, PlaneView<float> dst, const Kernel2D& kernel);

}  // namespace korvo::imaging
