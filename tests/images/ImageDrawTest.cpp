/*
 * Checks how an image becomes the pixel rows and marker coordinates used for drawing. The bitmap
 * tests create an image through the loader, write chosen samples, let BuildDisplayBitmap fill a
 * DisplayBitmap and then read single bytes at row * stride + column. Rows are padded to a multiple
 * of four bytes, so the stride can exceed the width. A bitmap may point straight into its image's
 * buffer, so the image has to outlive it. The palette and marker tests are plain arithmetic and
 * need no image.
 */
#include "images/ImageDraw.h"

#include <gtest/gtest.h>

#include <memory>

#include "images/CImageLoader.h"

namespace {

std::unique_ptr<Image> Make(int type, int w, int h) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, type, kFormatTiff, w, h, 0);
    return image;
}

// Red and green keep the entry's value while the low byte, blue, becomes the entry minus the
// warmth and stops at 0: entry 100 at warmth 30 gives 100, 100, 70, and entry 20 gives 20, 20, 0.
TEST(WarmthPalette, BlueIsReducedByTheClampedWarmth) {
    struct Case { int warmth; int entry; std::uint32_t rgb; };
    const Case cases[] = {
        {0, 0, 0x000000},   {0, 137, 0x898989},  {0, 255, 0xFFFFFF},
        {30, 20, 0x141400}, {30, 30, 0x1E1E00},  {30, 100, 0x646446},
        {255, 255, 0xFFFF00},                    // no blue at all
        {300, 200, 0xC8C800}, {300, 255, 0xFFFF00},   // acts as 255
        {-5, 77, 0x4D4D4D},                      // acts as 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(WarmthPalette(c.warmth)[c.entry], c.rgb) << "warmth " << c.warmth << " entry " << c.entry;
}

TEST(DisplayBitmap, SixteenAndLowBitValuesBecomeDisplayBytes) {
    struct Case { int type; int significant; std::uint16_t value; int shown; };
    // The significant bits set the scale, and results stop at 255: with 12 bits 2048 / 16 = 128,
    // while 6000 / 16 = 375 is shown as 255. With 6 bits 63 * 4 = 252, so full scale stays below
    // white.
    const Case cases[] = {
        {kImageMono16, 12, 4095, 255}, {kImageMono16, 12, 2048, 128}, {kImageMono16, 8, 200, 200},
        {kImageMono16, 6, 63, 252},    {kImageMono16, 16, 65535, 255}, {kImageMono16, 12, 6000, 255},
        {kImageMono8, 8, 77, 77},      {kImageMono8, 6, 63, 252},      {kImageMono8, 4, 15, 240},
    };
    for (const Case& c : cases) {
        auto image = Make(c.type, 3, 2);
        image->SetSignificantBits(static_cast<std::uint16_t>(c.significant));
        image->Set(2, 1, c.value);
        DisplayBitmap b;
        ASSERT_TRUE(BuildDisplayBitmap(image.get(), 0, 0, b));
        EXPECT_EQ(b.bitsPerPixel, 8);
        EXPECT_EQ(b.stride, 4u);
        EXPECT_EQ(b.bits[1 * 4 + 2], c.shown) << c.significant << " bits, value " << c.value;
        EXPECT_EQ(b.bits[0], 0);
    }
}

TEST(DisplayBitmap, NeverLargerThanTheImageAndNearestWhenSmaller) {
    auto image = Make(kImageMono8, 640, 480);
    // Neighbours differ by 7 across and 3 down, modulo 256, so reading one pixel off changes the
    // value.
    for (int r = 0; r < 480; ++r)
        for (int c = 0; c < 640; ++c) image->Set(c, r, static_cast<std::uint16_t>((c * 7 + r * 3) & 255));
    struct Case { int dw, dh; int w, h; bool borrows; };
    // A larger request is capped at the image's size and 0 x 0 means that size; shrinking even one
    // side needs a copy.
    const Case cases[] = {{320, 240, 320, 240, false}, {1280, 960, 640, 480, true}, {0, 0, 640, 480, true},
                          {640, 100, 640, 100, false}};
    for (const Case& c : cases) {
        DisplayBitmap b;
        ASSERT_TRUE(BuildDisplayBitmap(image.get(), c.dw, c.dh, b));
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, c.h);
        EXPECT_EQ(b.borrowsImage, c.borrows);
        if (c.borrows) {
            EXPECT_EQ(b.bits, image->GetBuffer());
        }
        for (int i : {0, 1, c.h / 2, c.h - 1})
            for (int j : {0, 1, c.w - 1}) {
                // Expected source pixel, rounded to the nearest: for height 100, row 1 maps to 4.8
                // and reads row 5.
                const int sc = static_cast<int>(j * 640.0 / c.w + 0.5), sr = static_cast<int>(i * 480.0 / c.h + 0.5);
                EXPECT_EQ(b.bits[i * b.stride + j], image->Get(sc, sr)) << c.dw << " at " << j << "," << i;
            }
    }
    // Drawn at half size: every second pixel.
    DisplayBitmap half;
    BuildDisplayBitmap(image.get(), 320, 240, half);
    EXPECT_EQ(half.bits[5 * half.stride + 7], image->Get(14, 10));

    // 642 wide: copied into rows of 644 bytes; 640 wide: drawn from its own buffer (above).
    auto wide = Make(kImageMono8, 642, 3);
    wide->Set(641, 2, 99);
    DisplayBitmap w;
    ASSERT_TRUE(BuildDisplayBitmap(wide.get(), 0, 0, w));
    EXPECT_FALSE(w.borrowsImage);
    EXPECT_EQ(w.stride, 644u);
    EXPECT_EQ(w.bits[2 * 644 + 641], 99);
}

TEST(DisplayBitmap, ColourImagesGiveBlueGreenRedRows) {
    auto image = Make(kImageRGB8, 3, 2);
    image->SetSample(1, 1, kSampleRed, 10);
    image->SetSample(1, 1, kSampleGreen, 20);
    image->SetSample(1, 1, kSampleBlue, 30);
    DisplayBitmap b;
    ASSERT_TRUE(BuildDisplayBitmap(image.get(), 0, 0, b));
    EXPECT_EQ(b.bitsPerPixel, 24);
    // Three pixels of three bytes make 9, padded to 12, so pixel (1, 1) starts at byte 12 + 3.
    EXPECT_EQ(b.stride, 12u);
    EXPECT_EQ(b.bits[12 + 3], 30);
    EXPECT_EQ(b.bits[12 + 4], 20);
    EXPECT_EQ(b.bits[12 + 5], 10);

    DisplayBitmap none;
    EXPECT_FALSE(BuildDisplayBitmap(nullptr, 0, 0, none));
    std::unique_ptr<Image> empty;
    CImageLoader::CreateImage(empty, kImageMono8);
    EXPECT_FALSE(BuildDisplayBitmap(empty.get(), 0, 0, none));
    // Neither refused call, for a null image or one created without a size, has set the pointer.
    EXPECT_EQ(none.bits, nullptr);
}

TEST(ImageMarker, CentresAndBoxScaleWithTheZoomAndTheRadiusDoesNot) {
    ImageMarker m;
    m.cross[0] = {true, 100, 50, false};
    m.cross[1] = {true, 10, 20, true};
    m.crossRadius = 12;
    m.showBox = true;
    m.boxX = 200, m.boxY = 100, m.boxHalfWidth = 20, m.boxHalfHeight = 10;
    struct Case { int dw, dh; double scaleX, scaleY; };
    // Scale is destination over image size per axis, 320 / 640 = 0.5 and 480 / 480 = 1; unlike the
    // bitmap size, it may exceed 1.
    const Case cases[] = {{1280, 960, 2, 2}, {320, 480, 0.5, 1}, {0, 0, 1, 1}};
    for (const Case& c : cases) {
        const ImageMarker d = MarkerInDestination(m, 640, 480, c.dw, c.dh);
        EXPECT_DOUBLE_EQ(d.cross[0].x, 100 * c.scaleX);
        EXPECT_DOUBLE_EQ(d.cross[0].y, 50 * c.scaleY);
        EXPECT_DOUBLE_EQ(d.cross[1].x, 10 * c.scaleX);
        EXPECT_DOUBLE_EQ(d.boxHalfWidth, 20 * c.scaleX);
        EXPECT_DOUBLE_EQ(d.boxY, 100 * c.scaleY);
        EXPECT_EQ(d.crossRadius, 12);
    }
}

}  // namespace
