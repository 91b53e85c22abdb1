#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "images/Image.h"

// How an Image looks on screen and in movie frames, without any window system: the grey
// palette with its warmth, the reduction of 16-bit and low-bit values to display bytes, and
// the display bitmap of at most the image's size. The drawing layer (images/draw/) only
// copies these bitmaps onto a paint device.
//
// Colours are 32-bit values with red in the low byte (0x00BBGGRR), as the settings store them;
// palettes are 0x00RRGGBB, as frame writers and painters take them.

// The warmth factor limited to 0..255.
int ClampWarmth(int warmth);

// Entry i: red = green = i, blue = i - w for i above w, else 0, with w = ClampWarmth(warmth).
// 0 gives plain grey; larger values a yellow cast. As 0x00RRGGBB.
std::array<std::uint32_t, 256> WarmthPalette(int warmth);

// The display byte of a single-sample value of an image with `significantBits` bits: shifted
// right by (bits - 8) from 8 bits up, shifted left by (8 - bits) below 8, saturated at 255
// (values above the significant bits show white instead of wrapping round).
inline std::uint8_t DisplayByte(unsigned value, int significantBits) {
    unsigned v = significantBits >= 8 ? value >> (significantBits - 8)
                                      : value << (8 - (significantBits < 0 ? 0 : significantBits));
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

// The source index of bitmap index j when `size` source pixels are shown by `cells` bitmap
// pixels (cells <= size): trunc(j * size / cells + 0.5), the nearest pixel, halves rounded up.
int NearestSource(int j, int size, int cells);

// A device-independent bitmap of an image, rows from the top, each row a multiple of four
// bytes long. 8 bits per pixel (palette indices for WarmthPalette) for single-sample images,
// 24 (blue, green, red) for ImageRGB8. `bits` points either into `rows` or, for an 8-bit image
// shown at full size whose width is a multiple of 4, straight into the image's own buffer (the
// bitmap then borrows it and must not outlive the image).
struct DisplayBitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 8;
    std::size_t stride = 0;              // bytes per row
    const std::uint8_t* bits = nullptr;
    bool borrowsImage = false;
    std::vector<std::uint8_t> rows;      // the rows when not borrowed
};

// Fills `out` with the bitmap of `image` for a destination of destWidth x destHeight (below
// 1: the image's size): at most the image's size, smaller sizes sampled at the nearest pixel.
// False (out empty) when the image or its pixels are missing.
bool BuildDisplayBitmap(const Image* image, int destWidth, int destHeight, DisplayBitmap& out);

// Two crosshair marks and a box drawn over an image, in image pixels.
struct ImageMarker {
    struct Crosshair {
        bool show = false;
        double x = 0, y = 0;             // centre, image pixels
        bool selected = false;           // drawn in the selected colour
    };
    Crosshair cross[2];
    std::uint32_t crossColour = 0x0000FF;          // red
    std::uint32_t selectedColour = 0x00FF00;       // green
    int crossWidth = 1;                            // pen width, pixels; 0 draws nothing
    int crossRadius = 10;                          // destination pixels, not scaled
    bool showBox = false;
    double boxX = 0, boxY = 0;                     // centre, image pixels
    double boxHalfWidth = 0, boxHalfHeight = 0;    // image pixels
    std::uint32_t boxColour = 0xFF0000;            // blue
    int boxWidth = 1;
};

// A marker moved into destination pixels: centres and box half sizes divided by the ratios
// image width / destWidth and image height / destHeight (destination sizes below 1 stand for
// the image's); the crosshair radius stays as it is.
ImageMarker MarkerInDestination(const ImageMarker& marker, int imageWidth, int imageHeight, int destWidth,
                                int destHeight);
