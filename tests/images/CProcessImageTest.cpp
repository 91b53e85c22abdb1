/*
 * Tests balance adjustment and range replacement on small images with known pixel values. The
 * processor is built on a target image; the balance calls read a separate source and write the
 * result to that target, while range replacement changes the target in place. Both are tried on
 * the whole image, on rectangles and inside polygons, where pixels outside the region must keep
 * their values. Brightness, contrast and gamma run from 0 to 100 with 50 as neutral.
 */
#include "images/CProcessImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "images/CImageLoader.h"
#include "images/Image.h"

namespace {

// w x h image whose pixel (c, r) is (c + r * w) * step % modulus.
std::unique_ptr<Image> Ramp(int type, int w, int h, int step = 1, int modulus = 256) {
    std::unique_ptr<Image> image;
    // EXPECT_EQ is used because ASSERT_EQ cannot appear in a function that returns a value.
    EXPECT_EQ(CImageLoader::CreateImage(image, type, kFormatTiff, w, h, 0), 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) image->Set(c, r, static_cast<std::uint16_t>((c + r * w) * step % modulus));
    return image;
}

// Pixels row by row, the order in which Ramp numbers them, so element c + r * w is pixel (c, r).
std::vector<int> Values(const Image& image) {
    std::vector<int> v;
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int c = 0; c < image.GetWidth(); ++c) v.push_back(image.Get(c, r));
    return v;
}

TEST(CProcessImage, NeutralBalanceLeavesEveryValueOfAnEightBitImage) {
    auto image = Ramp(kImageMono8, 16, 16);   // every value 0..255 once
    const std::vector<int> before = Values(*image);
    CProcessImage process(image.get());
    // Source and target are the same image here, so this also covers adjusting in place.
    process.AdjustBalance(image.get(), 50, 50, 50);
    EXPECT_EQ(Values(*image), before);
}

TEST(CProcessImage, GammaEndsUseExponentsTenAndOneSeventh) {
    struct Case { int gamma; double exponent; };
    for (const Case c : {Case{0, 10.0}, Case{100, 1.0 / 7.0}}) {
        auto source = Ramp(kImageMono8, 16, 16);
        auto target = Ramp(kImageMono8, 16, 16);
        CProcessImage process(target.get());
        process.AdjustBalance(source.get(), 50, 50, c.gamma);
        for (int v = 0; v < 256; ++v) {
            // Results are rounded down; the 1e-9 keeps a product that should be whole from falling
            // to the integer below through floating-point error. For value 1 at gamma 100, 255 *
            // (1/255)^(1/7) is about 115.5, so 115 is expected.
            const int expected = static_cast<int>(std::floor(255.0 * std::pow(v / 255.0, c.exponent) + 1e-9));
            ASSERT_EQ(target->Get(v % 16, v / 16), expected) << "gamma " << c.gamma << " value " << v;
        }
    }
}

TEST(CProcessImage, ContrastZeroMapsEverythingToHalfAndBrightnessShiftsByHalfTheScale) {
    auto image = Ramp(kImageMono16, 8, 8, 1000, 65536);
    // The expected numbers rest on a 16-bit scale: full scale 65535 and half 32767. The ramp
    // itself reaches 63 * 1000 = 63000.
    image->SetSignificantBits(16);
    CProcessImage process(image.get());
    auto source = Ramp(kImageMono16, 8, 8, 1000, 65536);
    process.AdjustBalance(source.get(), 50, 0, 50);
    for (int v : Values(*image)) ASSERT_EQ(v, 32767);
    // Brightness 100: offset = half; values clamp at full scale.
    process.AdjustBalance(source.get(), 100, 50, 50);
    // The second adjustment starts from the untouched source, not from the flat 32767 left by the
    // first. Pixel (1, 0) gives 1000 + 32767 = 33767, while (7, 7) would reach 95767 and is
    // clamped.
    EXPECT_EQ(image->Get(1, 0), std::min(1000 + 32767, 65535));
    EXPECT_EQ(image->Get(7, 7), 65535);
}

TEST(CProcessImage, RangeReplacement) {
    auto image = Ramp(kImageMono16, 10, 10, 700, 65536);
    CProcessImage process(image.get());
    const std::vector<int> before = Values(*image);
    process.ReplaceRange(10, 5, 0);   // an empty range
    EXPECT_EQ(Values(*image), before);
    // Both ends belong to the range: 700 and 1400 are replaced, and 2100 at pixel 3 stays.
    process.ReplaceRange(700, 1400, 3);
    EXPECT_EQ(image->Get(1, 0), 3);
    EXPECT_EQ(image->Get(2, 0), 3);
    EXPECT_EQ(image->Get(3, 0), 2100);
    process.ReplaceRange(0, 65535, 7);
    for (int v : Values(*image)) ASSERT_EQ(v, 7);
}

TEST(CProcessImage, RectanglesAreClippedToTheImage) {
    auto image = Ramp(kImageMono8, 4, 3);
    CProcessImage process(image.get());
    // The last four arguments are left, top, right and bottom. Clipping leaves columns 2 to 3 and
    // rows 1 to 2, which are elements 6, 7, 10 and 11.
    process.ReplaceRangeRect(0, 255, 200, 2, 1, 40, 40);   // reaches past the right and bottom
    EXPECT_EQ(Values(*image), (std::vector<int>{0, 1, 2, 3, 4, 5, 200, 200, 8, 9, 200, 200}));
    process.ReplaceRangeRect(0, 255, 100, 5, 0, 9, 3);     // wholly outside
    // Right and bottom are exclusive, so a rectangle ending at (0, 0) does not touch that pixel.
    process.ReplaceRangeRect(0, 255, 100, -5, -5, 0, 0);
    EXPECT_EQ(image->Get(0, 0), 0);
    auto source = Ramp(kImageMono8, 4, 3);
    process.AdjustBalanceRect(source.get(), 50, 0, 50, -3, -3, 1, 1);   // only (0, 0) is inside
    EXPECT_EQ(Values(*image), (std::vector<int>{127, 1, 2, 3, 4, 5, 200, 200, 8, 9, 200, 200}));
}

TEST(CProcessImage, PolygonRegionAndItsBoundingRectangle) {
    auto image = Ramp(kImageMono8, 10, 10, 0);   // all 0
    CProcessImage process(image.get());
    // A diamond around (5, 5); its bounding box reaches past the image on the left.
    const double diamond[] = {5.0, 1.5, 8.5, 5.0, 5.0, 8.5, -1.5, 5.0};
    int rect[4];
    // Coordinates lose their fraction and are clipped to the image: left -1.5 becomes 0, top 1.5
    // becomes 1, right and bottom 8.5 become 8.
    process.GetPointsBoundingRect(4, diamond, rect);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 1);
    EXPECT_EQ(rect[2], 8);
    EXPECT_EQ(rect[3], 8);
    process.ReplaceRangeInPolygon(0, 0, 9, 4, diamond);
    EXPECT_EQ(image->Get(5, 5), 9);
    EXPECT_EQ(image->Get(5, 2), 9);
    EXPECT_EQ(image->Get(1, 1), 0);   // outside the diamond, inside its box
    EXPECT_EQ(image->Get(9, 9), 0);
    auto source = Ramp(kImageMono8, 10, 10, 0);
    // Contrast 0 turns the source's 0 into half scale, 127, but only inside the diamond; the box
    // corner (1, 1) stays 0.
    process.AdjustBalanceInPolygon(source.get(), 50, 0, 50, 4, diamond);
    EXPECT_EQ(image->Get(5, 5), 127);
    EXPECT_EQ(image->Get(1, 1), 0);
}

TEST(CProcessImage, ColourImagesBalanceTheirGreyOnEightBits) {
    auto image = Ramp(kImageRGB8, 4, 4, 10);
    auto source = Ramp(kImageRGB8, 4, 4, 10);
    CProcessImage process(image.get());
    process.AdjustBalance(source.get(), 60, 50, 50);   // offset floor(0.2 x 127) = 25
    // Pixel (1, 0) starts at 10, and 10 + 25 = 35 in both the grey value and the red sample.
    EXPECT_EQ(image->Get(1, 0), 35);
    EXPECT_EQ(image->GetSample(1, 0, kSampleRed), 35);
}

}  // namespace
