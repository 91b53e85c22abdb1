#pragma once

#include <cstdint>

#include "platform/imaging/Parallel.h"
#include "platform/imaging/Plane.h"

namespace korvo::imaging {

// Median filter: every pixel of dst becomes the median of the kernelSize x kernelSize window
// of src around it, src mirrored outside its edges (MirrorIndex). The window spans offsets
// -(k/2) .. k-1-k/2 in both directions, so an even k reaches one pixel further up and left;
// the median of the k*k values is the one at index k*k/2 of the sorted window (the upper
// median when k*k is even). kernelSize <= 1 copies src. dst must have src's size; it may be
// src itself (then a whole result is held aside). Bands of rows run on the processor's cores
// (ForEachBand); the result does not depend on how many. False when the current WorkControl
// asked to cancel (dst then partly written).
//
// Small windows (k <= 9) sort each column of k samples once per row and then run a selection
// network over the k sorted columns of each window, pruned to the median and vectorised
// across the row; larger windows on integer samples keep a sliding two-level histogram along
// each row (float samples: a selection per pixel).
bool MedianFilter(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, int kernelSize);
bool MedianFilter(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, int kernelSize);
bool MedianFilter(PlaneView<const float> src, PlaneView<float> dst, int kernelSize);

}  // namespace korvo::imaging
