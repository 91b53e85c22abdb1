#pragma once

#include <cstdint>
#include <string>

class CDrawMekon2DOptions;

// The colour scales of a model's special values: a value is mapped linearly onto a band of
// wavelengths and the wavelength turned into a colour of the visible spectrum. Colours are
// 0x00BBGGRR.
namespace MekonColour {

// The colour of value in rangeMin..rangeMax over the wavelengths waveMin..waveMax - 1 (nm).
// Equal range ends give the colour of waveMin.
std::uint32_t SpectrumColor(double value, double rangeMin, double rangeMax, int waveMin, int waveMax);

enum class Scale { Edge, Element };
enum class Variant {
    WithDeadZone,      // the dead zone in its colour, band 1 below it, band 2 above
    WithoutDeadZone,   // band 1 over the whole range
    SplitNoDeadColour  // band 1 below the dead zone, band 2 from its lower end upwards
};
std::uint32_t ScaleColor(double value, const CDrawMekon2DOptions& options, Scale scale, Variant variant);

// Hue, lightness and saturation on the 0..240 scale.
void RGBToHLS(int r, int g, int b, int& hue, int& lightness, int& saturation);
// Keeps the hue and sets saturation and lightness.
std::uint32_t Tint(std::uint32_t colour, int saturation, int lightness);
inline std::uint32_t TintMedium(std::uint32_t c) { return Tint(c, 150, 150); }
inline std::uint32_t TintPale(std::uint32_t c) { return Tint(c, 100, 200); }

inline std::uint32_t RGB(int r, int g, int b) {
    return static_cast<std::uint32_t>(r & 255) | (static_cast<std::uint32_t>(g & 255) << 8) |
           (static_cast<std::uint32_t>(b & 255) << 16);
}
inline int Red(std::uint32_t c) { return c & 255; }
inline int Green(std::uint32_t c) { return (c >> 8) & 255; }
inline int Blue(std::uint32_t c) { return (c >> 16) & 255; }

// Lists the edge scale (with its dead zone, untinted) as text rows "value,red,green,blue"
// under a six-line header. 1 when written, 0 when the file could not be created.
int WriteSpectrumFile(const CDrawMekon2DOptions& options, const std::string& path);

}  // namespace MekonColour
