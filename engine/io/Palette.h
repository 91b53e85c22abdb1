#pragma once

#include "engine/io/ColorRGB.h"

// The fixed palette of sixteen distinguishable colours that model objects take from an
// integer (an element id, a generated cell's number). Stateless: callable from anywhere.
//
//   0 black          4 red            8 dark grey      12 light red
//   1 blue           5 magenta        9 sky blue       13 light magenta
//   2 green          6 orange        10 light green    14 yellow
//   3 cyan           7 grey          11 light cyan     15 white

// The non-negative remainder of index divided by 16: -1 gives 15, 16 gives 0, 37 gives 5.
int PaletteIndex(int index);

// The palette entry at PaletteIndex(index).
ColorRGB GetPaletteColor(int index);
