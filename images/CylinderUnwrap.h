#pragma once

#include <memory>

#include "images/Image.h"

// Flattens the surface of a cylindrical specimen seen from the side, its axis running
// horizontally across the source at row `axisRow`, radius `radius` pixels: result row i shows
// the source row axisRow + radius * sin(s / radius), s = i - (H - 1) / 2 the arc length from
// the middle of the result, so distances along the curved surface become distances in the
// result. The result has the source's width, H = trunc(pi * radius) rows, the source's type
// and file format and significant bits, no coordinate map and default acquisition settings; rows that fall outside
// the source are 0. Values are interpolated linearly between the two neighbouring rows and
// rounded (each colour sample of an ImageRGB8 on its own).
//
// Returns 0 when done and for a null source (nothing happens); -1, leaving `result` alone,
// for a radius that is not a positive finite number; 1 when the result's pixels cannot be
// allocated (result then null).
int UnwrapCylinder(const Image* source, std::unique_ptr<Image>& result, int axisRow, double radius);
