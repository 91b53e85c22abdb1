/*
 * Maps an integer, negatives included, to one of sixteen fixed colours by first wrapping it into
 * the table's range.
 */
#include "engine/io/Palette.h"

namespace {

const ColorRGB kPalette[16] = {
    {0, 0, 0},       {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {255, 0, 255},   {255, 127, 0},   {153, 153, 153},
    {76, 76, 76},    {76, 204, 255},  {127, 255, 127}, {127, 255, 255},
    {255, 127, 127}, {255, 127, 255}, {255, 255, 0},   {255, 255, 255},
};

}  // namespace

int PaletteIndex(int index)
{
    const int r = index % 16;   // C++ keeps the sign of the dividend
    // r lies between -15 and 15, so one addition is enough: -20 gives -4, then 12.
    return r < 0 ? r + 16 : r;
}

ColorRGB GetPaletteColor(int index) { return kPalette[PaletteIndex(index)]; }
