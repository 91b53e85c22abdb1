#include "images/CylinderUnwrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "images/CImageLoader.h"

namespace {

// A 16-bit source whose row r holds 10 r in every column, so a result value tells which
// source row it came from (in tenths).
std::unique_ptr<Image> RowRamp(int w, int h) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, w, h, 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) image->Set(c, r, static_cast<std::uint16_t>(10 * r));
    return image;
}

TEST(UnwrapCylinder, RowsFollowTheArcLengthFromTheMiddle) {
    const auto source = RowRamp(5, 400);
    std::unique_ptr<Image> result;
    ASSERT_EQ(UnwrapCylinder(source.get(), result, 200, 100.0), 0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetWidth(), 5);
    EXPECT_EQ(result->GetHeight(), 314);   // trunc(pi * 100)
    EXPECT_EQ(result->GetType(), kImageMono16);
    EXPECT_EQ(result->GetFileFormat(), kFormatTiff);
    // Row 157 lies half a pixel past the middle (156.5): the source near row 200.5.
    EXPECT_EQ(result->Get(2, 157), 2005);
    EXPECT_EQ(result->Get(2, 156), 1995);
    // Every row against the formula, interpolated and rounded.
    for (int i = 0; i < 314; ++i) {
        const double y = 200 + 100 * std::sin((i - 156.5) / 100);
        ASSERT_EQ(result->Get(4, i), static_cast<int>(std::floor(10 * y + 0.5))) << "row " << i;
    }
    // Near the ends the rows crowd towards the cylinder's edges at 100 and 300.
    EXPECT_LT(result->Get(0, 0), 1001);
    EXPECT_GT(result->Get(0, 313), 2999);
}

TEST(UnwrapCylinder, RowsOutsideTheSourceAreZero) {
    struct Case { int axisRow; int height; int zeroRows; };
    // Axis 50 with radius 100: the top of the cylinder lies above the image.
    const Case cases[] = {{50, 400, 1}, {350, 400, -1}};
    for (const Case& c : cases) {
        const auto source = RowRamp(3, c.height);
        source->Fill(500);
        std::unique_ptr<Image> result;
        ASSERT_EQ(UnwrapCylinder(source.get(), result, c.axisRow, 100.0), 0);
        const int H = result->GetHeight();
        int zeros = 0;
        for (int i = 0; i < H; ++i) {
            const double y = c.axisRow + 100 * std::sin((i - (H - 1) / 2.0) / 100);
            const bool outside = std::floor(y) < 0 || std::ceil(y) > c.height - 1;
            EXPECT_EQ(result->Get(1, i), outside ? 0 : 500) << "row " << i;
            zeros += outside;
        }
        EXPECT_GT(zeros, 0);
        EXPECT_EQ(result->Get(0, c.zeroRows > 0 ? 0 : H - 1), 0);   // the top or the bottom rows
    }
}

TEST(UnwrapCylinder, ColourKeepsItsSamplesAndExactRowsAreCopied) {
    std::unique_ptr<Image> source;
    CImageLoader::CreateImage(source, kImageRGB8, kFormatJpeg, 2, 5, 0);
    for (int r = 0; r < 5; ++r) {
        source->SetSample(0, r, kSampleRed, static_cast<std::uint16_t>(40 * r));
        source->SetSample(0, r, kSampleBlue, static_cast<std::uint16_t>(200 - 40 * r));
    }
    std::unique_ptr<Image> result;
    ASSERT_EQ(UnwrapCylinder(source.get(), result, 2, 1.0), 0);   // 3 rows; the middle is row 2 exactly
    ASSERT_EQ(result->GetHeight(), 3);
    EXPECT_EQ(result->GetType(), kImageRGB8);
    EXPECT_EQ(result->GetFileFormat(), kFormatJpeg);
    EXPECT_EQ(result->GetSample(0, 1, kSampleRed), 80);
    EXPECT_EQ(result->GetSample(0, 1, kSampleBlue), 120);
    EXPECT_EQ(result->GetSample(0, 1, kSampleGreen), 0);
    // Row 0: y = 2 + sin(-1) = 1.1585: red 40 + 0.1585 * 40, blue 160 - 0.1585 * 40.
    EXPECT_EQ(result->GetSample(0, 0, kSampleRed), 46);
    EXPECT_EQ(result->GetSample(0, 0, kSampleBlue), 154);
}

TEST(UnwrapCylinder, BadRadiusOrNoSourceChangesNothing) {
    const auto source = RowRamp(4, 10);
    for (double radius : {0.0, -3.0, std::nan(""), static_cast<double>(INFINITY)}) {
        std::unique_ptr<Image> result = RowRamp(1, 1);
        const Image* before = result.get();
        EXPECT_EQ(UnwrapCylinder(source.get(), result, 5, radius), -1) << radius;
        EXPECT_EQ(result.get(), before);
    }
    std::unique_ptr<Image> result;
    EXPECT_EQ(UnwrapCylinder(nullptr, result, 5, 10.0), 0);
    EXPECT_FALSE(result);
}

}  // namespace
