#pragma once

// A colour of three ints, red, green and blue, each 0..255: the same three ints an element
// keeps as its colour (Element::m_Color).
struct ColorRGB {
    int red = 0;
    int green = 0;
    int blue = 0;

    ColorRGB() = default;
    ColorRGB(int r, int g, int b) : red(r), green(g), blue(b) {}

    bool operator==(const ColorRGB&) const = default;
};
