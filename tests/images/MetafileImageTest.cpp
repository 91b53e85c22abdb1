/*
 * Checks two conversions: a picture frame to its size in screen pixels, and raw bitmap rows to an
 * Image. The bitmap tests write their bytes by hand, so the expected samples are known, and vary
 * depth, stride and row order. The last test covers depths and layouts that give black or are
 * refused.
 */
#include "images/MetafileImage.h"

#include <gtest/gtest.h>

#include <vector>

#include "images/CImageLoader.h"

namespace {

TEST(MetafilePixelSize, FrameInHundredthsOfMillimetresBecomesScreenPixels) {
    struct Case { MetafileFrame frame; ScreenMetrics screen; int width, height; };
    const ScreenMetrics dpi96{960, 960, 254, 254};   // 96 pixels per 25.4 mm
    const Case cases[] = {
        {{0, 0, 5000, 2000}, dpi96, 189, 76},           // 50 mm: 188.98 pixels
        {{5000, 2000, 0, 0}, dpi96, 189, 76},           // corners in either order
        {{-1000, -1000, 1000, 1000}, dpi96, 76, 76},    // each corner rounded on its own
        {{0, 0, 2540, 2540}, {1920, 1080, 508, 286}, 96, 96},   // 95.92 rounds up
        {{0, 0, 5000, 5000}, {100, 100, 0, 10}, 0, 0},  // a screen without millimetres
    };
    for (const Case& c : cases) {
        // No case expects -1, so an output left unwritten fails, even where the answer is 0 x 0.
        int w = -1, h = -1;
        MetafilePixelSize(c.frame, c.screen, w, h);
        EXPECT_EQ(w, c.width) << c.frame.right;
        EXPECT_EQ(h, c.height) << c.frame.bottom;
    }
}

TEST(ImageFromBitmapBits, RowsOfAnyStrideGiveAnUnshearedColourImage) {
    // 5 x 3 pixels of 24 bits in rows of 16 bytes (padded to four), bottom row first; pixel
    // (c, r) of the picture is red 10 c, green 100 + r, blue 200.
    struct Case { int bitsPerPixel; std::size_t stride; bool bottomUp; };
    // Five pixels need 15 bytes at 24 bits and 20 at 32, so strides 16 and 24 leave 1 and 4 spare
    // bytes a row, the others none.
    const Case cases[] = {{24, 16, true}, {24, 15, false}, {32, 20, true}, {32, 24, false}};
    for (const Case& c : cases) {
        const int w = 5, h = 3, bytes = c.bitsPerPixel / 8;
        // 0xAB (171) remains in the padding and the fourth byte of 32-bit pixels; no expected
        // sample has that value.
        std::vector<std::uint8_t> bits(c.stride * h, 0xAB);
        for (int r = 0; r < h; ++r) {
            const int row = c.bottomUp ? h - 1 - r : r;
            for (int col = 0; col < w; ++col) {
                std::uint8_t* p = &bits[row * c.stride + col * bytes];
                p[0] = 200, p[1] = static_cast<std::uint8_t>(100 + r), p[2] = static_cast<std::uint8_t>(10 * col);
            }
        }
        std::unique_ptr<Image> image;
        ASSERT_TRUE(ImageFromBitmapBits(bits.data(), w, h, c.stride, c.bitsPerPixel, c.bottomUp, image));
        EXPECT_EQ(image->GetType(), kImageRGB8);
        EXPECT_EQ(image->GetFileFormat(), kFormatTiff);
        for (int r = 0; r < h; ++r)
            for (int col = 0; col < w; ++col) {
                ASSERT_EQ(image->GetSample(col, r, kSampleRed), 10 * col) << c.stride;
                ASSERT_EQ(image->GetSample(col, r, kSampleGreen), 100 + r);
                ASSERT_EQ(image->GetSample(col, r, kSampleBlue), 200);
            }
    }
}

TEST(ImageFromBitmapBits, LowDepthsGiveBlackAndBadLayoutsNothing) {
    std::vector<std::uint8_t> bits(64, 0xFF);
    std::unique_ptr<Image> image;
    ASSERT_TRUE(ImageFromBitmapBits(bits.data(), 4, 2, 4, 1, true, image));
    // All bits are set, yet the pixel is 0: one-bit data is accepted but not turned into grey.
    EXPECT_EQ(image->GetRaw(3, 1), 0u);

    struct Case { const std::uint8_t* bits; int w, h; std::size_t stride; int bpp; };
    // Four 24-bit pixels need 12 bytes, so stride 11 is one short. Stride 16 is ample for 8 and 16
    // bits: there the depth is refused.
    const Case bad[] = {{nullptr, 4, 2, 12, 24}, {bits.data(), 0, 2, 12, 24}, {bits.data(), 4, 2, 11, 24},
                        {bits.data(), 4, 2, 16, 8}, {bits.data(), 4, 2, 16, 16}};
    for (const Case& c : bad) {
        std::unique_ptr<Image> kept;
        CImageLoader::CreateImage(kept, kImageMono8);
        const Image* before = kept.get();
        EXPECT_FALSE(ImageFromBitmapBits(c.bits, c.w, c.h, c.stride, c.bpp, false, kept));
        // A refusal must leave the caller's image neither reset nor replaced.
        EXPECT_EQ(kept.get(), before);
    }
}

}  // namespace
