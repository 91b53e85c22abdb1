#pragma once

#include <cstdint>

#include "platform/imaging/Plane.h"

namespace korvo::imaging {

// Sample positions: pixel (x, y) is the point at the centre of its square; a raster covers
// [-0.5, width - 0.5) x [-0.5, height - 0.5).

// Bilinear rescaling by sx horizontally and sy vertically. The result is
// round(width * sx) x round(height * sy) pixels, at least 1 x 1 (empty when a factor is not
// positive and finite, or the size would pass 10^9); its pixel X samples the source at (X + 0.5) * width / newWidth - 0.5, edge
// samples repeated outside. A factor of exactly 1 keeps that direction's samples unchanged.
FloatPlane ScaleBilinear(PlaneView<const float> src, double sx, double sy);

// Rotation by `radians` about the point (cx, cy) of the source, counter-clockwise as seen on
// the screen (rows running downwards) for a positive angle, with bilinear interpolation.
// Result pixels whose source point lies outside the source's area are 0.
// keepSize: the result has the source's size and the same centre, corners that leave it are
// cut off. Otherwise the result is the smallest raster that holds every rotated pixel centre
// (ceil of the rotated extent + 1 in each direction, the rotated picture centred in it), so a
// quarter turn of a w x h source gives an h x w result holding exactly the source's samples.
// A non-finite angle or centre gives an empty plane.
FloatPlane Rotate(PlaneView<const float> src, double radians, double cx, double cy, bool keepSize);

// --- The same geometry on integer samples, into a result the caller provides ---
// Samples are interpolated in float in sample units and rounded to the nearest (halves up);
// nothing beyond src and dst is allocated, and bands of rows run on the processor's cores.
// The routines return false when the current WorkControl asked to cancel (dst then partly
// written).

// The size of ScaleBilinear's result; false (and 0 x 0) when there is none.
bool ScaledSize(int width, int height, double sx, double sy, int& outWidth, int& outHeight);
// Bilinear rescaling of src to dst's size, sampled as ScaleBilinear does.
bool ScaleBilinearInto(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst);
bool ScaleBilinearInto(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst);

// Where a rotation's result lies: its size, and (u0, v0), the offset of its pixel (0, 0) from
// the centre of rotation in rotated coordinates. False for a non-finite angle or centre, or a
// result too large for memory.
struct RotationFrame {
    int width = 0;
    int height = 0;
    double u0 = 0.0;
    double v0 = 0.0;
};
bool FrameRotation(int width, int height, double radians, double cx, double cy, bool keepSize, RotationFrame& frame);
// Rotate's sampling into dst, whose size is the frame's.
bool RotateInto(PlaneView<const std::uint8_t> src, PlaneView<std::uint8_t> dst, double radians, double cx, double cy,
                const RotationFrame& frame);
bool RotateInto(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, double radians, double cx,
                double cy, const RotationFrame& frame);
// Plain per-pixel versions of the two (each sample's source point tested and its four
// neighbours read through ClampIndex), the references the fast routines are checked against.
void ScaleBilinearReference(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst);
void RotateReference(PlaneView<const std::uint16_t> src, PlaneView<std::uint16_t> dst, double radians, double cx,
                     double cy, const RotationFrame& frame);

}  // namespace korvo::imaging
