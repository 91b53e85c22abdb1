/*
 * Checks that acquisition settings survive being written as a line of keywords and values and read
 * back, and that an image turns them into coordinates about the right centre. The text tests push
 * a filled record through FormatText and ParseText, then feed ParseText reordered, damaged and
 * foreign input. The map tests try the linear map by itself and then through an Image, where the
 * fields are set directly and UpdateCoordinateMap has to run before the centre and limits are
 * read. The sample record is built afresh at each call, so the tests do not depend on their order.
 */
#include <gtest/gtest.h>

#include <locale>
#include <memory>
#include <string>

#include "images/AcquisitionInfo.h"
#include "images/CImageDistort.h"
#include "images/CImageLoader.h"

namespace {

// Each field set here differs from its default, so one that the writer or the reader drops shows
// up in a comparison. The fractions 645.5, 0.25 and -12.5 are exact in binary and fit in six
// decimals, so the text loses nothing and exact equality is fair.
AcquisitionInfo Sample() {
    AcquisitionInfo a;
    a.m_nCamera = 1;
    a.m_nExpose = 120;
    a.m_nGain = 3;
    a.m_nOffset = -7;
    a.m_nBin = 2;
    a.m_nCool = 65535;
    a.m_nShutter = 4;
    a.m_fXScale = 645.5f;
    a.m_fYScale = 0.25f;
    a.m_nXPos = 100;
    a.m_nYPos = 12;
    a.m_nXFull = 1392;
    a.m_nYFull = 1040;
    a.m_nLight = 0;
    a.m_nLight1 = 5;
    a.m_nLight2 = -3;
    a.m_fTemp = -12.5f;
    return a;
}

TEST(AcquisitionInfo, DefaultTextIsExactAndParsesBack) {
    const AcquisitionInfo defaults;
    const std::string text = defaults.FormatText();
    EXPECT_EQ(text,
              "EXPOSE 0 GAIN 0 OFFSET 0 SHUTTER 0 BIN 0 COOL 0 XSCALE 0.000000 YSCALE 0.000000 XPOS 0 YPOS 0 "
              "XFULL 0 YFULL 0 CAMERA ? LIGHT ? -1 -1 TEMP 0.000000");
    // The target starts from the sample, because with defaults a parser that read nothing would
    // pass. It also means that "?" has to set the camera back to none, not just leave it alone.
    AcquisitionInfo back = Sample();
    EXPECT_TRUE(back.ParseText(text));
    // The text has no word for m_nNoMap, so it is fixed by hand and the comparison rests on the
    // fields that were written.
    back.m_nNoMap = 0;
    EXPECT_EQ(back, defaults);
}

TEST(AcquisitionInfo, TextRoundTripKeepsEveryStoredField) {
    const AcquisitionInfo a = Sample();
    const std::string text = a.FormatText();
    EXPECT_EQ(text,
              "EXPOSE 120 GAIN 3 OFFSET -7 SHUTTER 4 BIN 2 COOL 65535 XSCALE 645.500000 YSCALE 0.250000 XPOS 100 "
              "YPOS 12 XFULL 1392 YFULL 1040 CAMERA Retiga1300C LIGHT Fostec8375 5 -3 TEMP -12.500000");
    // Here the target starts from defaults, so each sample value must come from the text.
    AcquisitionInfo b;
    EXPECT_TRUE(b.ParseText(text));
    EXPECT_EQ(b, a);
    char buffer[1024];
    a.FormatText(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), text);
}

TEST(AcquisitionInfo, ParsingIgnoresOrderForeignWordsAndKeepsAbsentFields) {
    struct Case { const char* text; int expose; int shutter; int camera; float xscale; bool ok; };
    // A repeated keyword takes its last value, so EXPOSE 1 EXPOSE 2 leaves 2. Keywords and names
    // match by exact case: expose 5 is skipped as foreign words while EXPOSE 6 counts. An unknown
    // camera name gives -1 and is no error, unlike a value that is missing, not a number or too
    // large.
    const Case cases[] = {
        {"SHUTTER 9 EXPOSE 8", 8, 9, -1, 0.0f, true},
        {"written by another program", 0, 0, -1, 0.0f, true},
        {"", 0, 0, -1, 0.0f, true},
        {"CAMERA Retiga1300C", 0, 0, 1, 0.0f, true},
        {"CAMERA retiga1300c", 0, 0, -1, 0.0f, true},
        {"EXPOSE 1 EXPOSE 2 XSCALE 12.5", 2, 0, -1, 12.5f, true},
        {"expose 5 EXPOSE\t6\nSHUTTER  7", 6, 7, -1, 0.0f, true},
        // A value that is not a number is passed over (its field keeps its value) and the
        // reading goes on; so is one its field cannot hold, and a keyword in a value's place is
        // read as a keyword.
        {"EXPOSE 3 GAIN many SHUTTER 4", 3, 4, -1, 0.0f, false},
        {"EXPOSE", 0, 0, -1, 0.0f, false},
        {"BIN 70000 SHUTTER 5 XSCALE 500", 0, 5, -1, 500.0f, false},
        {"EXPOSE SHUTTER 6 CAMERA XSCALE 2.5", 0, 6, -1, 2.5f, false},
    };
    for (const auto& c : cases) {
        AcquisitionInfo a;
        std::string problems;
        EXPECT_EQ(a.ParseText(c.text, &problems), c.ok) << c.text;
        // Problem text must appear exactly when the result is false, so a caller can rely on
        // either.
        EXPECT_EQ(problems.empty(), c.ok) << c.text << ": " << problems;
        EXPECT_EQ(a.m_nExpose, c.expose) << c.text;
        EXPECT_EQ(a.m_nShutter, c.shutter) << c.text;
        EXPECT_EQ(a.m_nCamera, c.camera) << c.text;
        EXPECT_EQ(a.m_fXScale, c.xscale) << c.text;
        EXPECT_EQ(a.m_nGain, 0) << c.text;
    }
}

TEST(AcquisitionInfo, NameTables) {
    struct Case { int index; const char* camera; const char* light; };
    // Index 4 is a gap between named cameras and gives "?", just as -1 does.
    const Case cases[] = {{0, "Dage", "Fostec8375"}, {1, "Retiga1300C", "Volpi"}, {2, "SonyX700", "?"},
                          {3, "SonyXS910", "?"},     {4, "?", "?"},               {5, "DMK", "?"},
                          {-1, "?", "?"}};
    for (const auto& c : cases) {
        EXPECT_EQ(AcquisitionInfo::CameraName(c.index), c.camera);
        EXPECT_EQ(AcquisitionInfo::LightName(c.index), c.light);
        // Several indices share "?", so it cannot lead back to one of them.
        if (std::string(c.camera) != "?") {
            EXPECT_EQ(AcquisitionInfo::CameraFromName(c.camera), c.index);
        }
    }
    EXPECT_EQ(AcquisitionInfo::CameraFromName("?"), -1);
    EXPECT_EQ(AcquisitionInfo::LightFromName("Volpi"), 1);
    EXPECT_EQ(AcquisitionInfo::LightFromName("volpi"), -1);

    AcquisitionInfo a;
    a.m_nCamera = 4;   // a camera without a name is written as "?" and read back as none
    AcquisitionInfo b;
    b.ParseText(a.FormatText());
    EXPECT_EQ(b.m_nCamera, -1);
}

// The text is always in the C number format, whatever locale the program runs in.
struct CommaDecimal : std::numpunct<char> {
    // With this facet a stream takes the point in 645.500000 as a thousands separator, so a parser
    // that followed the global locale would misread the scale.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with value 3, not the digit, asks for groups of three: 1392 would be written
    // 1.392.
    std::string do_grouping() const override { return "\3"; }
};

TEST(AcquisitionInfo, ParsingIgnoresTheGlobalLocale) {
    // The new locale owns the facet and deletes it with the last reference, so no delete is needed
    // here.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    AcquisitionInfo a;
    const bool ok = a.ParseText("XSCALE 645.500000 XFULL 1392 TEMP -1.250000");
    // Put back before the expectations, so that neither their messages nor later tests run under
    // the comma locale.
    std::locale::global(old);
    EXPECT_TRUE(ok);
    EXPECT_EQ(a.m_fXScale, 645.5f);
    EXPECT_EQ(a.m_nXFull, 1392);
    EXPECT_EQ(a.m_fTemp, -1.25f);
}

TEST(CImageDistortLinear, ScalesCentreAndIdentity) {
    struct Case { double sx, sy; double fx, fy; bool identity; };
    // The factor is the inverse of the scale: 0.25 gives 4. Equal scales of 0.5 give factors of 1
    // and yet do not count as the identity.
    const Case cases[] = {
        {0.0, 0.0, 1.0, 1.0, true},     // no scale
        {0.5, 0.5, 1.0, 1.0, false},    // 2 and 2: equal scales map to pixel units
        {0.5, 0.25, 2.0, 4.0, false},
        {-3.0, 0.25, 1.0, 4.0, false},  // a non-positive scale counts as 1
        {1.0, 1.0, 1.0, 1.0, true},
    };
    for (const auto& c : cases) {
        const CImageDistortLinear map(c.sx, c.sy, 10.0, 20.0);
        EXPECT_DOUBLE_EQ(map.GetScaleX(), c.fx) << c.sx << " " << c.sy;
        EXPECT_DOUBLE_EQ(map.GetScaleY(), c.fy) << c.sx << " " << c.sy;
        EXPECT_EQ(map.IsIdentity(), c.identity) << c.sx << " " << c.sy;
        // The centre is (10, 20), so pixels 13 and 18 lie 3 and -2 from it; factors 2 and 4 make
        // that 6 and -8.
        EXPECT_DOUBLE_EQ(map.ToPhysicalX(13.0), 3.0 * c.fx);
        EXPECT_DOUBLE_EQ(map.ToPhysicalY(18.0), -2.0 * c.fy);
        EXPECT_DOUBLE_EQ(map.ToPixelX(map.ToPhysicalX(7.25)), 7.25);
        EXPECT_DOUBLE_EQ(map.ToPixelY(map.ToPhysicalY(-4.5)), -4.5);
    }
    CImageDistortLinear map(0.5, 0.25, 0.0, 0.0);
    map.SetScales({1.0, 1.0});
    EXPECT_TRUE(map.IsIdentity());
    EXPECT_EQ(map.GetScales(), (std::vector<double>{1.0, 1.0}));
}

TEST(Image, CoordinateMapFromTheSensorWindow) {
    struct Case { int width, height; int xfull, xpos, yfull, ypos; int cx, cy; };
    // For a sensor larger than the picture the centre is half the sensor less the window's
    // position: 1392 / 2 - 100 = 596 and 1040 / 2 - 20 = 500. Otherwise the position is ignored
    // and half the picture is taken in whole numbers, so 641 gives 320.
    const Case cases[] = {
        {640, 480, 0, 0, 0, 0, 320, 240},          // default settings: the picture's middle
        {640, 480, 1392, 100, 1040, 20, 596, 500},  // sensor larger than the picture
        {640, 480, 640, 100, 480, 5, 320, 240},     // sensor no larger: the picture's middle
        {641, 481, 0, 0, 0, 0, 320, 240},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Image> img;
        ASSERT_EQ(CImageLoader::CreateImage(img, kImageMono8, kFormatTiff, c.width, c.height, 0), 0);
        img->GetAcquisition().m_nXFull = c.xfull;
        img->GetAcquisition().m_nXPos = c.xpos;
        img->GetAcquisition().m_nYFull = c.yfull;
        img->GetAcquisition().m_nYPos = c.ypos;
        img->UpdateCoordinateMap();
        ASSERT_NE(img->GetCoordinateMap(), nullptr);
        EXPECT_EQ(img->GetCentreX(), c.cx) << c.width << " " << c.xfull;
        EXPECT_EQ(img->GetCentreY(), c.cy) << c.height << " " << c.yfull;
        EXPECT_EQ(img->GetMinX(), -c.cx);
        EXPECT_EQ(img->GetMaxX(), c.width - c.cx);
        EXPECT_EQ(img->GetMinY(), -c.cy);
        // The centre may lie outside the picture: 500 in a height of 480 makes the upper limit
        // -20.
        EXPECT_EQ(img->GetMaxY(), c.height - c.cy);
    }
    std::unique_ptr<Image> img;
    // Scales 250 and 500 give 4 and 2 units a pixel, which is 1000 divided by the scale.
    CImageLoader::CreateImage(img, kImageMono8, kFormatTiff, 8, 8, 250.0f, 500.0f, 0);
    EXPECT_EQ(img->GetMinX(), -16);   // 4 pixels of 4 units left of the middle
    EXPECT_EQ(img->GetMaxY(), 8);
    img->GetAcquisition().m_nNoMap = 1;
    img->UpdateCoordinateMap();
    EXPECT_EQ(img->GetCoordinateMap(), nullptr);
}

}  // namespace
