#pragma once

// Colours given as hue, lightness and saturation on the 0..240 scale of the Windows colour
// dialog (hue 0 red, 80 green, 160 blue), turned into red, green and blue on 0..255.
// Arithmetic is in single precision and every channel is rounded as (int)(value * 255 + 0.5).

// Clamps the caller's hue to 0..239 and saturation and lightness to 0..240 in place, then
// stores the colour in red, green and blue (each 0..255).
void HLSToRGB(int& red, int& green, int& blue, int& hue, int& saturation, int& lightness);

// The same for values that cannot be clamped in place (constants, const variables): chosen
// whenever one of the three inputs is not a modifiable int.
void HLSToRGB(int& red, int& green, int& blue, const int& hue, const int& saturation,
              const int& lightness);

// One channel from the two levels m1 <= m2 and a hue h in degrees (one wrap into 0..360 is
// applied): 0..255.
int HueToRGB(float m1, float m2, float h);
