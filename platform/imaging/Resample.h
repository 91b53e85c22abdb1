#pragma once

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

}  // namespace korvo::imaging
