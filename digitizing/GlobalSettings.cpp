/*
 * Moves the image pre-processing options between one profile section and the fields of the record,
 * and tells whether a processing step is switched on. Load and Save meet only through the key
 * texts, so a key changed in one must change in the other, or the saved value is no longer found.
 * Reals travel as text and come back through ReadReal; whole numbers, unsigned ones included,
 * travel as int. Values are not checked against a range here: a size or region reaches its field
 * as the profile gives it.
 */
#include "digitizing/GlobalSettings.h"

#include <cctype>
#include <charconv>
#include <string>

#include "platform/Format.h"
#include "platform/Profile.h"

namespace {

constexpr const char* kSection = ImageProcSettings::kSection;

// The leading number of a text as the C library's atof reads it in the C locale: leading
// blanks skipped, an optional sign, 0.0 when no number starts the text.
float ReadReal(const korvo::Profile& profile, const char* key, const char* def) {
    // The default is text too, so it takes the same path through the parser as a stored value.
    const std::string text = profile.GetString(kSection, key, def);
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // The sign is taken here because from_chars refuses a leading '+'. For "-0.5" the index moves
    // past the '-', 0.5 is parsed and the last line negates it.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // One sign only: from_chars takes a '-' of its own, so "+-5" or "--5" (no number to atof)
    // would read as -5 or 5.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) return 0.0f;
    double value = 0.0;
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // Text without a number, or one beyond double's range, gives 0.0 and not the key's default.
    // Trailing text is no error: "1.5x" reads as 1.5.
    if (result.ec != std::errc()) return 0.0f;
    return static_cast<float>(negative ? -value : value);
}

// The cast back does not clamp: -1 from GetInt becomes 4294967295.
unsigned ReadUnsigned(const korvo::Profile& profile, const char* key, unsigned def) {
    return static_cast<unsigned>(profile.GetInt(kSection, key, static_cast<int>(def)));
}

}  // namespace

// Every field is overwritten. The defaults repeat the header's initialisers, so change both
// together.
void ImageProcSettings::Load(const korvo::Profile& p) {
    AutoBalance = p.GetInt(kSection, "AutoBalance", 0);
    BrightnessFactor = ReadReal(p, "BrightnessFactor", "1.0");
    ContrastFactor = ReadReal(p, "ContrastFactor", "1.0");
    Sharpen = p.GetInt(kSection, "Sharpen", 0);
    SharpStrength = ReadReal(p, "SharpStrength", "0.5");
    Smooth = p.GetInt(kSection, "Smooth", 0);
    Unsharp = p.GetInt(kSection, "Unsharp", 0);
    Median = p.GetInt(kSection, "Median", 0);
    MedianSize = ReadUnsigned(p, "MedianSize", 3);
    HistEq = p.GetInt(kSection, "HistEq", 0);
    HistInMin = ReadReal(p, "HistInMin", "0.0");
    HistInMax = ReadReal(p, "HistInMax", "1.0");
    HistOutMin = ReadReal(p, "HistOutMin", "0.0");
    HistOutMax = ReadReal(p, "HistOutMax", "1.0");
    Rotate = p.GetInt(kSection, "Rotate", 0);
    RotateDegrees = ReadReal(p, "RotateDegrees", "0.0");
    ApplyRegion = p.GetInt(kSection, "ApplyRegion", 0);
    RegionLeft = ReadUnsigned(p, "RegionLeft", 0);
    RegionRight = ReadUnsigned(p, "RegionRight", 0);
    RegionTop = ReadUnsigned(p, "RegionTop", 0);
    RegionBottom = ReadUnsigned(p, "RegionBottom", 0);
    WindowHistEq = p.GetInt(kSection, "WindowHistEq", 0);
    WindowHistEqStrength = ReadUnsigned(p, "WindowHistEqStrength", 100);
    WindowHistEqIntensity = ReadUnsigned(p, "WindowHistEqIntensity", 255);
    WindowHistEqX = ReadUnsigned(p, "WindowHistEqX", 64);
    WindowHistEqY = ReadUnsigned(p, "WindowHistEqY", 64);
    ResizeX = ReadReal(p, "ResizeX", "1.0");
    ResizeY = ReadReal(p, "ResizeY", "1.0");
}

bool ImageProcSettings::Save(korvo::Profile& p) const {
    bool ok = true;
    // The &= still makes the call after an earlier failure, so one failed key does not keep the
    // later ones from being written.
    auto integer = [&](const char* key, long long v) { ok &= p.WriteInt(kSection, key, static_cast<int>(v)); };
    auto real = [&](const char* key, float v) {
        // "%f" keeps six decimals: 0.1234567 is stored as 0.123457.
        ok &= p.WriteString(kSection, key, korvo::Format("%f", static_cast<double>(v)));
    };
    integer("AutoBalance", AutoBalance);
    real("BrightnessFactor", BrightnessFactor);
    real("ContrastFactor", ContrastFactor);
    integer("Sharpen", Sharpen);
    real("SharpStrength", SharpStrength);
    integer("Smooth", Smooth);
    integer("Unsharp", Unsharp);
    integer("Median", Median);
    integer("MedianSize", MedianSize);
    integer("HistEq", HistEq);
    real("HistInMin", HistInMin);
    real("HistInMax", HistInMax);
    real("HistOutMin", HistOutMin);
    real("HistOutMax", HistOutMax);
    integer("Rotate", Rotate);
    real("RotateDegrees", RotateDegrees);
    integer("ApplyRegion", ApplyRegion);
    integer("RegionLeft", RegionLeft);
    integer("RegionTop", RegionTop);
    integer("RegionRight", RegionRight);
    integer("RegionBottom", RegionBottom);
    integer("WindowHistEq", WindowHistEq);
    integer("WindowHistEqStrength", WindowHistEqStrength);
    integer("WindowHistEqIntensity", WindowHistEqIntensity);
    integer("WindowHistEqX", WindowHistEqX);
    integer("WindowHistEqY", WindowHistEqY);
    real("ResizeX", ResizeX);
    real("ResizeY", ResizeY);
    return ok;
}

// Strengths, sizes, brightness, contrast and the region do not count by themselves. The exact
// comparison with 1 holds after a reload, since "1.000000" parses to exactly 1.
bool ImageProcSettings::AnyStepOn() const {
    return AutoBalance || Sharpen || Smooth || Unsharp || Median || HistEq || Rotate || WindowHistEq ||
           ResizeX != 1.0f || ResizeY != 1.0f;
}
