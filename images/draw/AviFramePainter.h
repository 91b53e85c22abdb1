#pragma once

#include "images/CAviCreator.h"

// Paints movie titles and digitisations with QPainter: the title in an Arial (or the nearest
// sans-serif) font of the paint's pixel height with its top-left corner at the title
// position, a transparent background; circles and shortened polygon sides with a solid pen of
// the line width and colour. Titles need a running QGuiApplication (fonts); without one
// they are left out.
class AviFramePainter : public CAviFrameOverlay {
public:
    void Paint(std::uint8_t* rgb, int width, int height, std::size_t stride, const AviFramePaint& paint) override;
};
