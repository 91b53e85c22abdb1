#pragma once

#include "foundation/ZPoint.h"

// Distance (image units) from the whole-number position (px, py) to the segment from a to b.
// The foot of the perpendicular is rounded to whole units along the segment; a position
// behind a is measured to a, one beyond b (or any position when a and b coincide) to b.
double DistancePointToSegment(int px, int py, ZPoint a, ZPoint b);
// The same on the coordinates alone (no point records copied): for searches over many edges.
double DistancePointToSegment(int px, int py, float ax, float ay, float bx, float by);
