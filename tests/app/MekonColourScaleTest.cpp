/*
 * Checks the colour scale that paints values as spectrum colours, and the drawing options that
 * feed it. The first two tests write the scale to a temporary file and read it back as lines,
 * comparing the header and chosen rows. The next two call the colour functions directly. The last
 * loads options from a profile in a folder of its own, before and after values are stored there.
 */
#include "app/MekonColourScale.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "digitizing/CDrawMekon2DOptions.h"
#include "platform/Profile.h"

namespace {

// A file that cannot be opened gives an empty list, so callers assert the line count before they
// index into it.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    // Every line ends in a line feed alone.
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        lines.push_back(line);
    }
    return lines;
}

// The process id in the name keeps test programs running at the same time from writing over each
// other's files.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()))).string();
}

}  // namespace

TEST(MekonColourScale, SpectrumFileOfTheDefaultScale) {
    CDrawMekon2DOptions options;
    const std::string path = TempPath("spectrum_");
    ASSERT_EQ(MekonColour::WriteSpectrumFile(options, path), 1);
    const auto lines = Lines(path);
    // Removed before the size assertion, which would leave the test early and the file behind.
    std::filesystem::remove(path);
    // Six header lines, then one row per whole value: 326 - (-37) = 363.
    ASSERT_EQ(lines.size(), 6u + 363u);
    EXPECT_EQ(lines[0], "Spectrum RGB colors");
    EXPECT_EQ(lines[1], "Min Max,-37,326");
    EXPECT_EQ(lines[2], "Dead,50,50");
    EXPECT_EQ(lines[3], "Color Range,530,590,600,640");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "Value,Red,Green,Blue");
    EXPECT_EQ(lines[6 + 0], "-37,94,255,0");
    // A value's row is its distance from the minimum: 49 + 37 = 86.
    EXPECT_EQ(lines[6 + 86], "49,255,226,0");
    // The dead band runs from 50 to 50, so this row alone is grey and both neighbours keep their
    // colours.
    EXPECT_EQ(lines[6 + 87], "50,191,191,191");
    EXPECT_EQ(lines[6 + 88], "51,255,190,0");
    // The maximum is left out: the last row is -37 + 362 = 325.
    EXPECT_EQ(lines[6 + 362], "325,255,38,0");
}

TEST(MekonColourScale, SpectrumFileOfANarrowScaleHas100Rows) {
    CDrawMekon2DOptions options;
    options.m_edgeSpecial1Min = 0;
    options.m_edgeSpecial1Max = 50;
    const std::string path = TempPath("spectrum50_");
    ASSERT_EQ(MekonColour::WriteSpectrumFile(options, path), 1);
    const auto lines = Lines(path);
    std::filesystem::remove(path);
    // A width of 50 is cut into 100 steps of 0.5, so the rows run from 0 to 49.5.
    ASSERT_EQ(lines.size(), 106u);
    EXPECT_EQ(lines[6].substr(0, 2), "0,");
    EXPECT_EQ(lines[7].substr(0, 4), "0.5,");
    EXPECT_EQ(lines[105].substr(0, 5), "49.5,");
    // The folder does not exist, so the write fails and returns 0 instead of 1.
    EXPECT_EQ(MekonColour::WriteSpectrumFile(options, "/nonexistent-folder/x/Spectrum.csv"), 0);
}

TEST(MekonColourScale, SpectrumEnds) {
    // rangeMax maps to waveMax - 1, values outside clamp, equal ends give waveMin's colour.
    EXPECT_EQ(MekonColour::SpectrumColor(10, 0, 10, 600, 640), MekonColour::SpectrumColor(639, 0, 1000, 0, 1000));
    EXPECT_EQ(MekonColour::SpectrumColor(-5, 0, 10, 600, 640), MekonColour::SpectrumColor(0, 0, 10, 600, 640));
    EXPECT_EQ(MekonColour::SpectrumColor(50, 0, 10, 600, 640), MekonColour::SpectrumColor(10, 0, 10, 600, 640));
    // Equal ends leave no width to scale by, so even 7, above the range, gets the low end's
    // colour.
    EXPECT_EQ(MekonColour::SpectrumColor(7, 3, 3, 530, 590), MekonColour::SpectrumColor(0, 0, 10, 530, 590));
}

TEST(MekonColourScale, TintsKeepTheHue) {
    int h, l, s;
    MekonColour::RGBToHLS(255, 0, 255, h, l, s);
    // Magenta lies at 300 of 360 degrees, which is 200 on a hue scale of 240.
    EXPECT_EQ(h, 200);
    const std::uint32_t magenta = MekonColour::TintMedium(MekonColour::RGB(255, 0, 255));
    MekonColour::RGBToHLS(MekonColour::Red(magenta), MekonColour::Green(magenta), MekonColour::Blue(magenta), h, l, s);
    EXPECT_EQ(h, 200);
    const std::uint32_t red = MekonColour::TintMedium(MekonColour::RGB(255, 0, 0));
    MekonColour::RGBToHLS(MekonColour::Red(red), MekonColour::Green(red), MekonColour::Blue(red), h, l, s);
    EXPECT_EQ(h, 0);
}

TEST(CDrawMekon2DOptions, ProfileDefaultsAndStoredValues) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvo_mekonsettings_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    korvo::Profile profile((dir / "profile.ini").string());
    CDrawMekon2DOptions fresh;
    // Nothing is stored yet, so the values checked below are defaults.
    fresh.LoadFromProfile(profile);
    EXPECT_EQ(fresh.m_NodeSize, 3);
    EXPECT_EQ(fresh.m_ColorElement, 65280u);
    EXPECT_EQ(fresh.m_ElemSpecial1Min, -37);
    EXPECT_TRUE(fresh.m_drawElementAsRaggedSubPatch);

    profile.WriteString("MekonSettings", "m_specialDeadMin", "20");
    // Text that is no number loads as 0, not as the default.
    profile.WriteString("MekonSettings", "m_edgeSpecial1Max", "lots");
    profile.WriteInt("MekonSettings", "m_EdgeSpecialPerLength", 2);
    CDrawMekon2DOptions stored;
    stored.LoadFromProfile(profile);
    EXPECT_EQ(stored.m_specialDeadMin, 20);
    // The similarly named dead minimum is a separate setting and does not pick up the stored 20.
    EXPECT_EQ(stored.m_ElSpecialDeadMin, 0);
    EXPECT_EQ(stored.m_edgeSpecial1Max, 0);
    // A stored 2 counts as true: a nonzero number switches the flag on.
    EXPECT_TRUE(stored.m_EdgeSpecialPerLength);

    CDrawMekon2DOptions overlay;
    overlay.SetOverlayDefaults();
    EXPECT_EQ(overlay.m_NodeSize, 10);
    EXPECT_EQ(overlay.m_ElementLineThickness, 10);
    EXPECT_TRUE(overlay.m_showElementEdgesOnly);
    std::filesystem::remove_all(dir);
}
