/*
 * Derives two levels, m1 and m2, from lightness and saturation, then samples one hue ramp three
 * times, 120 degrees apart, for red, green and blue.
 */
#include "foundation/HLSToRGB.h"

#include <algorithm>

int HueToRGB(float m1, float m2, float h) {
    // One wrap is enough for HLSToRGB, whose hues run from -120 to 478.5.
    if (h > 360.0f) h -= 360.0f;
    else if (h < 0.0f) h += 360.0f;
    float value;
    if (h < 60.0f) value = m1 + (m2 - m1) * h / 60.0f;
    else if (h < 180.0f) value = m2;
    else if (h < 240.0f) value = m1 + (m2 - m1) * (240.0f - h) / 60.0f;
    else value = m1;
    return int(value * 255.0f + 0.5f);
}

void HLSToRGB(int& red, int& green, int& blue, int& hue, int& saturation, int& lightness) {
    hue = std::clamp(hue, 0, 239);
    saturation = std::clamp(saturation, 0, 240);
    lightness = std::clamp(lightness, 0, 240);

    const float h = float(hue) * 360.0f / 240.0f;   // degrees
    const float s = float(saturation) / 240.0f;
    const float l = float(lightness) / 240.0f;
    if (s == 0.0f) {   // grey
        red = green = blue = int(l * 255.0f + 0.5f);
        return;
    }
    // Both forms agree at 120 and keep m2 within 1; lightness 120 with saturation 240 gives m2 =
    // 1, m1 = 0.
    const float m2 = lightness <= 120 ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    red = HueToRGB(m1, m2, h + 120.0f);
    green = HueToRGB(m1, m2, h);
    blue = HueToRGB(m1, m2, h - 120.0f);
}

void HLSToRGB(int& red, int& green, int& blue, const int& hue, const int& saturation,
              const int& lightness) {
    // Modifiable copies select the clamping overload; passing the const references on would
    // recurse endlessly.
    int h = hue, s = saturation, l = lightness;
    HLSToRGB(red, green, blue, h, s, l);
}
