/*
 * Checks the conversion from hue, lightness and saturation to 0-255 colour channels, and the
 * clamping of its inputs. Hue counts 240 steps to the circle, 1.5 degrees each; the other two run
 * from 0 to 240.
 */
#include "foundation/HLSToRGB.h"

#include <gtest/gtest.h>

TEST(HLSToRGB, KnownColours) {
    struct Case { int h, s, l; int r, g, b; };
    // Orange: 20 * 1.5 = 30 degrees, half of the 60 degree ramp, so green is 127.5, rounded to
    // 128. Hue 239 leaves blue 1.5 / 60 * 255 = 6.4, hence 6.
    const Case cases[] = {
        {0, 240, 120, 255, 0, 0},      // red
        {80, 240, 120, 0, 255, 0},     // green
        {160, 240, 120, 0, 0, 255},    // blue
        {40, 240, 120, 255, 255, 0},   // yellow: hue 60 degrees
        {20, 240, 120, 255, 128, 0},   // orange: hue 30 degrees, green half way
        {0, 240, 60, 128, 0, 0},       // dark red: L <= 120 branch
        {0, 240, 180, 255, 128, 128},  // pale red: L > 120 branch
        {239, 240, 120, 255, 0, 6},    // the last hue, 358.5 degrees
        {0, 0, 240, 255, 255, 255},    // grey scale
        {100, 0, 0, 0, 0, 0},
        {7, 0, 120, 128, 128, 128},
    };
    for (const Case& c : cases) {
        int r = -1, g = -1, b = -1;
        int h = c.h, s = c.s, l = c.l;
        HLSToRGB(r, g, b, h, s, l);
        EXPECT_EQ(r, c.r) << c.h << "," << c.s << "," << c.l;
        EXPECT_EQ(g, c.g) << c.h << "," << c.s << "," << c.l;
        EXPECT_EQ(b, c.b) << c.h << "," << c.s << "," << c.l;
    }
}

// Variables passed as inputs are changed, so callers who need the originals must copy them.
TEST(HLSToRGB, ClampsTheCallersValuesInPlace) {
    int r, g, b;
    int h = 300, s = 999, l = -5;
    HLSToRGB(r, g, b, h, s, l);
    EXPECT_EQ(h, 239);
    EXPECT_EQ(s, 240);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r + g + b, 0);

    h = -3, s = 240, l = 120;
    HLSToRGB(r, g, b, h, s, l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(r, 255);

    // Constants are clamped on a copy.
    const int hue = 160;
    HLSToRGB(r, g, b, hue, 240, 999);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
}

TEST(HLSToRGB, HueToRGBWrapsOnce) {
    struct Case { float h; int want; };
    // -150 becomes 210, where the falling ramp gives (240 - 210) / 60 = 0.5.
    const Case cases[] = {{0.f, 0}, {30.f, 128}, {60.f, 255}, {179.f, 255}, {210.f, 128},
                          {240.f, 0}, {360.f, 0}, {420.f, 255}, {-150.f, 128}, {-1.f, 0}};
    for (const Case& c : cases) EXPECT_EQ(HueToRGB(0.0f, 1.0f, c.h), c.want) << c.h;
}
