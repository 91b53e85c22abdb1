/*
 * Turns numbers into colours by mapping a value linearly to a wavelength and that wavelength to an
 * approximate spectral RGB. ScaleColor takes the edge or element limits from the options and,
 * depending on the variant, splits the range around a dead zone before calling SpectrumColor.
 * WriteSpectrumFile samples the edge scale through the same path, so its rows match what
 * ScaleColor returns. Tint works apart from the scales, recolouring a given colour by way of its
 * hue.
 */
#include "app/MekonColourScale.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "digitizing/CDrawMekon2DOptions.h"
#include "foundation/HLSToRGB.h"
#include "platform/ReplaceFile.h"

namespace MekonColour {

std::uint32_t SpectrumColor(double value, double rangeMin, double rangeMax, int waveMin, int waveMax) {
    int w = waveMin;
    // Equal ends would divide by zero: such a scale shows its lowest wavelength.
    if (rangeMax != rangeMin) {
        // With values 0 to 10 on wavelengths 400 to 700, value 5 gives 550, which ends as RGB(163,
        // 255, 0).
        const double wave = waveMin + (waveMax - waveMin) * (value - rangeMin) / (rangeMax - rangeMin);
        // Casting a NaN or an out-of-range double to int is undefined, so such results go to an
        // end of the scale; NaN fails the comparison and takes waveMin.
        if (std::isfinite(wave) && std::fabs(wave) < 1e9) w = static_cast<int>(wave);
        else w = wave > 0 ? waveMax : waveMin;
    }
    if (w < waveMin) w = waveMin;
    // The upper end is exclusive: a value at rangeMax shows waveMax - 1. This clamp runs last, so
    // equal wave limits also give waveMax - 1.
    if (w >= waveMax) w = waveMax - 1;

    double r = 0, g = 0, b = 0;
    if (w >= 380 && w < 440) { r = (440.0 - w) / 60.0; b = 1; }
    else if (w >= 440 && w < 490) { g = (w - 440.0) / 50.0; b = 1; }
    else if (w >= 490 && w < 510) { g = 1; b = (510.0 - w) / 20.0; }
    else if (w >= 510 && w < 580) { r = (w - 510.0) / 70.0; g = 1; }
    else if (w >= 580 && w < 645) { r = 1; g = (645.0 - w) / 65.0; }
    else if (w >= 645 && w <= 780) { r = 1; }

    // Brightness fades to 0.3 at 380 and 780. Wavelengths outside those bounds matched no band
    // above and stay black.
    double f = 0;
    if (w >= 380 && w < 420) f = 0.3 + 0.7 * (w - 380) / 40.0;
    else if (w >= 420 && w <= 700) f = 1;
    else if (w > 700 && w <= 780) f = 0.3 + 0.7 * (780 - w) / 80.0;

    const double gamma = static_cast<double>(0.8f);
    auto level = [&](double c) {
        if (c == 0) return 0;
        return static_cast<int>(std::floor(255.0 * std::pow(c * f, gamma) + 0.5));
    };
    return RGB(level(r), level(g), level(b));
}

std::uint32_t ScaleColor(double v, const CDrawMekon2DOptions& o, Scale scale, Variant variant) {
    const bool edge = scale == Scale::Edge;
    const double mn = edge ? o.m_edgeSpecial1Min : o.m_ElemSpecial1Min;
    const double mx = edge ? o.m_edgeSpecial1Max : o.m_ElemSpecial1Max;
    const double deadMin = edge ? o.m_specialDeadMin : o.m_ElSpecialDeadMin;
    const double deadMax = edge ? o.m_specialDeadMax : o.m_ElSpecialDeadMax;
    const int w1 = edge ? o.m_specialWaveMin1 : o.m_ElSpecialWaveMin1;
    const int w2 = edge ? o.m_specialWaveMax1 : o.m_ElspecialWaveMax1;
    const int w3 = edge ? o.m_specialWaveMin2 : o.m_ElspecialWaveMin2;
    const int w4 = edge ? o.m_specialWaveMax2 : o.m_ElspecialWaveMax2;
    const std::uint32_t dead = edge ? o.m_Special1DeadColor : o.m_ElColorSpecialDead;
    switch (variant) {
    case Variant::WithoutDeadZone: return SpectrumColor(v, mn, mx, w1, w2);
    case Variant::WithDeadZone:
        // Both ends of the dead zone count as dead.
        if (v >= deadMin && v <= deadMax) return dead;
        if (v < deadMin) return SpectrumColor(v, mn, deadMin, w1, w2);
        return SpectrumColor(v, deadMax, mx, w3, w4);
    case Variant::SplitNoDeadColour:
        // Values inside the zone fall to the upper part, where they lie below its start and clamp
        // to w3: with a zone of 4 to 6 and a maximum of 10, value 5 shows the same colour as 6.
        if (v < deadMin) return SpectrumColor(v, mn, deadMin, w1, w2);
        return SpectrumColor(v, deadMax, mx, w3, w4);
    }
    return 0;
}

void RGBToHLS(int r, int g, int b, int& hue, int& lightness, int& saturation) {
    auto clamp = [](int c) { return c < 0 ? 0 : (c > 255 ? 255 : c); };
    r = clamp(r); g = clamp(g); b = clamp(b);
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    lightness = static_cast<int>((mx + mn) * 240.0 / 510.0 + 0.5);
    // Greys have no hue and would divide by zero below; they get 160, the hue pure blue also has.
    if (mx == mn) {
        saturation = 0;
        hue = 160;
        return;
    }
    const double d = mx - mn;
    const double s = (mx + mn <= 255) ? (mx + mn) : (510 - (mx + mn));
    saturation = static_cast<int>(d / s * 240.0 + 0.5);
    double h;
    if (r == mx) h = (g - b) / d * 40.0;
    else if (g == mx) h = ((b - r) / d + 2.0) * 40.0;
    else h = ((r - g) / d + 4.0) * 40.0;
    // Reds leaning to blue come out negative and wrap round: (255, 0, 128) gives about -20, stored
    // as 220.
    if (h < 0) h += 240.0;
    hue = static_cast<int>(h + 0.5);
}

std::uint32_t Tint(std::uint32_t colour, int saturation, int lightness) {
    int hue, l, s;
    // Only the hue survives; the colour's own lightness and saturation are discarded.
    RGBToHLS(Red(colour), Green(colour), Blue(colour), hue, l, s);
    int r, g, b;
    HLSToRGB(r, g, b, hue, saturation, lightness);
    return RGB(r, g, b);
}

int WriteSpectrumFile(const CDrawMekon2DOptions& o, const std::string& path) {
    // Each line ends in a line feed alone: the file is the colour scale's own listing, read
    // by spreadsheet programs, which take that ending as they take CR LF.
    std::ostringstream out;
    out << "Spectrum RGB colors\n";
    out << "Min Max," << o.m_edgeSpecial1Min << "," << o.m_edgeSpecial1Max << "\n";
    out << "Dead," << o.m_specialDeadMin << "," << o.m_specialDeadMax << "\n";
    out << "Color Range," << o.m_specialWaveMin1 << "," << o.m_specialWaveMax1 << "," << o.m_specialWaveMin2
        << "," << o.m_specialWaveMax2 << "\n";
    out << "\n";
    out << "Value,Red,Green,Blue\n";
    const double mn = o.m_edgeSpecial1Min, mx = o.m_edgeSpecial1Max;
    const double span = std::trunc(mx) - mn;
    // A span beyond any sensible row count is a mistyped scale, not a request for a huge file.
    long n = (std::isfinite(span) && span < 1e7) ? static_cast<long>(span) : 10000000L;
    // About one row per unit of value, but at least 100, which also covers a reversed range: 0 to
    // 5 is listed in steps of 0.05.
    if (n < 100) n = 100;
    for (long i = 0; i < n; ++i) {
        // The last row stops one step short of the maximum.
        const double v = mn + (mx - mn) * static_cast<double>(i) / static_cast<double>(n);
        const std::uint32_t c = ScaleColor(v, o, Scale::Edge, Variant::WithDeadZone);
        out << v << "," << Red(c) << "," << Green(c) << "," << Blue(c) << "\n";
    }

    // Written beside the old file and renamed over it, so a failed write loses nothing.
    return korvo::WriteFileReplacing(path, out.str()).ok ? 1 : 0;
}

}  // namespace MekonColour
