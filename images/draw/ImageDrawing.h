#pragma once

#include <cstdint>

#include "images/Image.h"
#include "images/ImageDraw.h"

class QPainter;
class QColor;

// Drawing of images and their markers on any Qt paint device (a window, a QImage, an SVG
// generator). Colours are 32-bit values with red in the low byte, as the settings keep them.

// The colour of a 0x00BBGGRR value.
QColor ColourOf(std::uint32_t colour);

// Draws `image` stretched onto the rectangle (0, 0, destWidth, destHeight) of the painter
// (sizes below 1: the image's size) through its display bitmap (BuildDisplayBitmap) and the
// warmth palette; with `show` false the rectangle is painted black instead. The marker, when
// given, is drawn over the image at the zoom (MarkerInDestination). Returns the number of
// scan lines of the bitmap, 0 (nothing drawn) when the image or its pixels are missing.
int DrawImage(const Image* image, QPainter& painter, bool show, int destWidth, int destHeight, int warmth,
              const ImageMarker* marker = nullptr);

// Outlines with a solid pen of `width` pixels; each draws nothing and returns false when the
// width is 0, and leaves the painter's pen and brush as it found them.
// Circle of `radius` around (x, y), not filled.
bool DrawCircle(QPainter& painter, double x, double y, double radius, std::uint32_t colour, int width);
bool DrawLine(QPainter& painter, double x1, double y1, double x2, double y2, std::uint32_t colour, int width);
// Rectangle from (x - halfWidth, y - halfHeight) to (x + halfWidth, y + halfHeight), not filled.
bool DrawBox(QPainter& painter, double x, double y, double halfWidth, double halfHeight, std::uint32_t colour,
             int width);
// The circle, then four arms from 4 pixels beside the centre to radius + 2 pixels from it:
// right, left, down and up.
bool DrawCrosshair(QPainter& painter, double x, double y, double radius, std::uint32_t colour, int width);
