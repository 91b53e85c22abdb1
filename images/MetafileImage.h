#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "images/Image.h"

// The pixel side of turning a recorded vector picture (a metafile) into an image: its size on
// the screen and the copy of the rendered bitmap into an ImageRGB8. The rendering itself
// belongs to the drawing layer (images/draw/Metafile.h).

// The screen a picture is rendered for: pixels and millimetres across and down.
struct ScreenMetrics {
    int pixelsX = 1920, pixelsY = 1080;
    int millimetresX = 508, millimetresY = 286;   // 96 pixels per inch across
};

// A metafile's frame rectangle in hundredths of a millimetre.
struct MetafileFrame {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The frame in screen pixels: each coordinate * pixels / (millimetres * 100), plus 0.5,
// floored; width = |left - right|, height = |top - bottom|. Zero sizes for a screen with no
// millimetres.
void MetafilePixelSize(const MetafileFrame& frame, const ScreenMetrics& screen, int& width, int& height);

// A new ImageRGB8 (file format TIFF) of width x height from the rows of a bitmap: each row
// `stride` bytes from the previous, bottom row first when `bottomUp`; in each pixel byte 0 is
// blue, 1 green, 2 red, further bytes ignored. Bitmaps of fewer than 8 bits per pixel leave
// the image black. False (result untouched) for missing bits, sizes below 1, 8 to 23 bits
// per pixel (palette or packed pixels, which carry no blue-green-red bytes), a stride
// shorter than a row, or no memory.
bool ImageFromBitmapBits(const std::uint8_t* bits, int width, int height, std::size_t stride, int bitsPerPixel,
                         bool bottomUp, std::unique_ptr<Image>& result);
