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

#include <cstdint>

namespace korvo::imaging {

// A kernel of whole-number weights with a whole-number norm, for exact filtering of integer
// samples. Same layout as Kernel2D.
struct IntKernel {
    int rows = 0;
    int cols = 0;
    int centreRow = 0;
    int centreCol = 0;
    std::vector<std::int32_t> weights;
    std::int64_t norm = 1;
    std::int32_t At(int r, int c) const { return weights[(r + centreRow) * cols + (c + centreCol)]; }
};

// The kernel and norm scaled by the smallest power of two up to 1024 that makes every weight
// and the norm whole; false when there is none, when the norm is not positive, or when
// sum |weight| x 65535 would not fit the 32-bit sums of ConvolveRounded.
bool MakeIntKernel(const Kernel2D& kernel, double norm, IntKernel& out);

// Exact filtering of integer samples with rounding and clamping:
//     dst(x, y) = clamp(floor(S / norm + 1/2), 0, maxValue),
//     S = sum over (r, c) of weight(r, c) * src(x - c, y - r),
// a convolution (the kernel mirrored against a correlation) with src's edge samples repeated
// outside it. Runs row by row over bands of rows on the processor's cores; memory besides
// src and dst is a few padded rows per band. dst must have src's size; in place works but
// holds a whole result aside. False when the current WorkControl asked to cancel.
bool ConvolveRounded(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, const IntKernel& kernel,
                     int maxValue);
bool ConvolveRounded(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, const IntKernel& kernel,
                     int maxValue);

// Whether ConvolveRounded takes a kernel of rank one (weight(r, c) = down(r) x across(c) in
// whole numbers, such as the Sobel kernels) as a sum across each row of sums down the columns:
// a few taps per pixel instead of rows x columns, and the very same result. On unless switched
// off; tests switch it off to check it against the plain sums.
bool SeparableKernels();
void SetSeparableKernels(bool allowed);

// Filtering with any float kernel, the samples taken as fractions of fullScale: per pixel the
// float sum over the kernel (row by row, left to right) of weight x (sample / fullScale), as
// Convolve2D forms it, times the float 1 / norm, clamped to [0, top / fullScale], and stored
// as floor(value x fullScale + 1/2). Banded like ConvolveRounded, with a few float rows per
// band instead of float copies of the whole picture. False when cancelled.
bool ConvolveScaled(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, const Kernel2D& kernel, double norm,
                    int fullScale, int top);
bool ConvolveScaled(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, const Kernel2D& kernel,
                    double norm, int fullScale, int top);

// The same result computed pixel by pixel the plain way (bounds tested per sample, 64-bit sums,
// integer floor division): the reference the fast routine is checked against.
void ConvolveRoundedReference(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, const IntKernel& kernel,
                              int maxValue);
void ConvolveRoundedReference(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst,
                              const IntKernel& kernel, int maxValue);

}  // namespace korvo::imaging
