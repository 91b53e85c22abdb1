/*
 * Runs CImageLoader's operations on whole pictures and compares the pixels with values worked out
 * by hand or by a plain loop. Many sources come from Numbered and Colourful, whose pixels encode
 * their own position, so a shifted or swapped pixel shows up as a wrong value. Copying, cropping,
 * padding and binning put a new picture into the caller's unique_ptr and take the source as a
 * plain pointer, while ComposeChannels, OverlayChannel and SubtractImages write into an image that
 * already exists. Success is mostly a return of 0, but SubtractImages returns a bool.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "images/CImageLoader.h"
#include "images/ImageRGB8.h"

namespace {

std::unique_ptr<Image> Make(int type, int w, int h, std::uint16_t fill = 0) {
    std::unique_ptr<Image> image;
    EXPECT_EQ(CImageLoader::CreateImage(image, type, kFormatTiff, w, h, fill), 0);
    return image;
}

// Grey image whose pixel (c, r) holds 10 * r + c.
std::unique_ptr<Image> Numbered(int type, int w, int h) {
    auto image = Make(type, w, h);
    // The values are distinct only up to a width of 10: at 11, pixels (10, 0) and (0, 1) would
    // both hold 10. An 8-bit image holds them while 10 * (h - 1) + w - 1 is at most 255.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) image->Set(c, r, static_cast<std::uint16_t>(10 * r + c));
    return image;
}

// Colour image with distinct samples: (c, r) = (c, 100 + r, 200 + c + r).
std::unique_ptr<Image> Colourful(int w, int h) {
    auto image = Make(kImageRGB8, w, h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            image->SetSample(c, r, 0, static_cast<std::uint16_t>(c));
            image->SetSample(c, r, 1, static_cast<std::uint16_t>(100 + r));
            image->SetSample(c, r, 2, static_cast<std::uint16_t>(200 + c + r));
        }
    return image;
}

std::vector<int> Values(const Image& image) {
    // Get turns a colour pixel into its grey, so tests of colour images compare GetRaw or
    // GetSample instead of this list.
    std::vector<int> v;
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int c = 0; c < image.GetWidth(); ++c) v.push_back(image.Get(c, r));
    return v;
}

}  // namespace

TEST(CopyImage, KeepsEverythingAndSurvivesCopyOntoItself) {
    auto source = Numbered(kImageMono16, 4, 3);
    source->SetSignificantBits(12);
    source->GetAcquisition().m_nGain = 7;
    source->GetAcquisition().m_fXScale = 500;
    source->GetAcquisition().m_fYScale = 250;
    std::unique_ptr<Image> copy;
    ASSERT_EQ(CImageLoader::CopyImage(copy, source.get()), 0);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetType(), kImageMono16);
    EXPECT_EQ(copy->GetFileFormat(), kFormatTiff);
    EXPECT_EQ(copy->GetSignificantBits(), 12);
    EXPECT_EQ(copy->GetAcquisition(), source->GetAcquisition());
    ASSERT_NE(copy->GetCoordinateMap(), nullptr);
    // The map agrees with the scale set on the source after its creation: 1000 / 250 = 4.0.
    EXPECT_DOUBLE_EQ(copy->GetCoordinateMap()->GetScaleY(), 4.0);
    EXPECT_EQ(Values(*copy), Values(*source));

    // The source is the very image that copy owns, so it has to be read before it is released.
    ASSERT_EQ(CImageLoader::CopyImage(copy, copy.get()), 0);
    EXPECT_EQ(Values(*copy), Values(*source));

    // A null source is no error: it empties the pointer and returns 0.
    ASSERT_EQ(CImageLoader::CopyImage(copy, nullptr), 0);
    EXPECT_FALSE(copy);
}

TEST(CropImage, CornersInAnyOrderGiveTheSameCrop) {
    auto source = Numbered(kImageMono8, 6, 5);
    source->GetAcquisition().m_nXPos = 33;
    struct Case { int rect[4]; };
    const Case cases[] = {{{1, 2, 4, 4}}, {{4, 4, 1, 2}}, {{4, 2, 1, 4}}};
    // c is a copy because CropImage puts the corners in order in the caller's array. Right and
    // bottom are exclusive: columns 1 to 3 and rows 2 to 3 give 3 x 2 pixels, the first being 10 *
    // 2 + 1 = 21.
    for (Case c : cases) {
        std::unique_ptr<Image> crop;
        ASSERT_EQ(CImageLoader::CropImage(crop, source.get(), c.rect), 0);
        EXPECT_EQ(c.rect[0], 1);
        EXPECT_EQ(c.rect[1], 2);
        EXPECT_EQ(c.rect[2], 4);
        EXPECT_EQ(c.rect[3], 4);
        ASSERT_EQ(crop->GetWidth(), 3);
        ASSERT_EQ(crop->GetHeight(), 2);
        EXPECT_EQ(Values(*crop), (std::vector<int>{21, 22, 23, 31, 32, 33}));
        EXPECT_EQ(crop->GetAcquisition().m_nXPos, 33);
        EXPECT_NE(crop->GetCoordinateMap(), nullptr);
    }
}

TEST(CropImage, ColourSamplesKeptExactly) {
    auto source = Colourful(5, 4);
    int rect[4] = {1, 1, 4, 3};
    std::unique_ptr<Image> crop;
    ASSERT_EQ(CImageLoader::CropImage(crop, source.get(), rect), 0);
    ASSERT_EQ(crop->GetType(), kImageRGB8);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(crop->GetRaw(c, r), source->GetRaw(c + 1, r + 1)) << c << "," << r;
}

TEST(CropImage, RectangleReachingPastTheSourceIsCutToIt) {
    auto source = Numbered(kImageMono16, 4, 3);
    // The columns are cut to 2 and 3 and the rows to 0 and 1, leaving 2, 3, 12 and 13. Reaching
    // outside is no error here, unlike in GetNormalizedRect.
    int rect[4] = {2, -5, 9, 2};
    std::unique_ptr<Image> crop;
    ASSERT_EQ(CImageLoader::CropImage(crop, source.get(), rect), 0);
    ASSERT_EQ(crop->GetWidth(), 2);
    ASSERT_EQ(crop->GetHeight(), 2);
    EXPECT_EQ(Values(*crop), (std::vector<int>{2, 3, 12, 13}));
}

TEST(PadImage, MarginsFilledAndSourcePlaced) {
    auto source = Numbered(kImageMono8, 10, 10);
    // The order is left, top, right, bottom: the width becomes 1 + 10 + 3 = 14, the height 2 + 10
    // + 4 = 16, and source pixel (0, 0) lands at (1, 2).
    const int margins[4] = {1, 2, 3, 4};
    std::unique_ptr<Image> pad;
    ASSERT_EQ(CImageLoader::PadImage(pad, source.get(), margins, 7), 0);
    ASSERT_EQ(pad->GetWidth(), 14);
    ASSERT_EQ(pad->GetHeight(), 16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 14; ++c) {
            const bool inside = c >= 1 && c < 11 && r >= 2 && r < 12;
            EXPECT_EQ(pad->Get(c, r), inside ? source->Get(c - 1, r - 2) : 7) << c << "," << r;
        }
}

TEST(PadImage, ColourSourceBecomesGrey) {
    auto source = Make(kImageRGB8, 1, 1);
    source->SetSample(0, 0, 0, 255);  // pure red: grey 76
    source->SetSample(0, 0, 1, 0);
    source->SetSample(0, 0, 2, 0);
    const int margins[4] = {1, 0, 0, 0};
    std::unique_ptr<Image> pad;
    ASSERT_EQ(CImageLoader::PadImage(pad, source.get(), margins, 9), 0);
    // The result still has three bytes per pixel, each holding the same grey.
    EXPECT_EQ(pad->GetRaw(1, 0), 76u | (76u << 8) | (76u << 16));
    EXPECT_EQ(pad->GetRaw(0, 0), 9u | (9u << 8) | (9u << 16));
}

TEST(BinImage, BlocksCutAtTheEdges) {
    auto source = Numbered(kImageMono16, 5, 5);
    source->SetSignificantBits(12);
    source->GetAcquisition().m_fXScale = 500;
    struct Case { bool average; std::vector<int> out; };
    // Averages: block (0,0) = (0+1+10+11)/4 = 5; last column 1x2 blocks (4+14)/2 = 9, last
    // row 2x1 blocks (40+41)/2 = 40 truncated;
    // the corner block is the single pixel 44.
    const Case cases[] = {{true, {5, 7, 9, 25, 27, 29, 40, 42, 44}}, {false, {0, 2, 4, 20, 22, 24, 40, 42, 44}}};
    for (const Case& c : cases) {
        std::unique_ptr<Image> bin;
        // 5 / 2 is rounded up to 3 blocks. Without averaging a block is represented by its top
        // left pixel: block (1, 1) covers 22, 23, 32 and 33 and gives 22, while the mean 110 / 4 =
        // 27.5 is truncated to 27.
        ASSERT_EQ(CImageLoader::BinImage(source.get(), bin, 2, false, c.average), 0);
        ASSERT_EQ(bin->GetWidth(), 3);
        ASSERT_EQ(bin->GetHeight(), 3);
        EXPECT_EQ(bin->GetSignificantBits(), 12);
        EXPECT_EQ(bin->GetAcquisition().m_fXScale, 0.0f);  // defaults unless asked
        EXPECT_EQ(bin->GetCoordinateMap(), nullptr);
        EXPECT_EQ(Values(*bin), c.out) << c.average;
    }
    std::unique_ptr<Image> scaled;
    // With the fourth argument true the scale is carried over as it stands, 500 and not multiplied
    // by the factor, and the result has a map.
    ASSERT_EQ(CImageLoader::BinImage(source.get(), scaled, 2, true, true), 0);
    EXPECT_EQ(scaled->GetAcquisition().m_fXScale, 500.0f);
    EXPECT_NE(scaled->GetCoordinateMap(), nullptr);
}

TEST(BinImage, GreyRowsEqualThePlainBlockSums) {
    // The grey images' row-wise binning against block sums taken pixel by pixel through Get,
    // for both grey types, odd sizes, every factor up to 4, averaged or not.
    std::mt19937 gen(11);
    // The sizes include a picture smaller than one block (1 x 1 by 4) and ones that leave a
    // remainder, such as 7 by 2.
    for (const int type : {kImageMono8, kImageMono16})
        for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {7, 5}, {13, 2}, {16, 9}})
            for (int factor = 1; factor <= 4; ++factor)
                for (const bool average : {true, false}) {
                    std::unique_ptr<Image> source;
                    ASSERT_EQ(CImageLoader::CreateImage(source, type, kFormatTiff, width, height, 0), 0);
                    std::uniform_int_distribution<int> d(0, type == kImageMono8 ? 255 : 65535);
                    for (int r = 0; r < height; ++r)
                        for (int c = 0; c < width; ++c) source->Set(c, r, static_cast<std::uint16_t>(d(gen)));
                    std::unique_ptr<Image> bin;
                    ASSERT_EQ(CImageLoader::BinImage(source.get(), bin, factor, false, average), 0);
                    // Rounded up so that a cut block at the edge still counts: 7 pixels by 4 give
                    // (7 + 3) / 4 = 2 blocks.
                    const int w = (width + factor - 1) / factor, h = (height + factor - 1) / factor;
                    ASSERT_EQ(bin->GetWidth(), w);
                    ASSERT_EQ(bin->GetHeight(), h);
                    for (int l = 0; l < h; ++l)
                        for (int k = 0; k < w; ++k) {
                            // count takes in only pixels inside the picture, so edge blocks are
                            // divided by their own size, which is at least 1. A full 4 x 4 block
                            // of 16-bit pixels can add up to 16 * 65535 = 1048560, far past the
                            // pixel type.
                            long long sum = 0, count = 0;
                            for (int y = l * factor; y < std::min((l + 1) * factor, height); ++y)
                                for (int x = k * factor; x < std::min((k + 1) * factor, width); ++x, ++count)
                                    sum += source->Get(x, y);
                            const int expected = average ? static_cast<int>(sum / count) : source->Get(k * factor, l * factor);
                            ASSERT_EQ(bin->Get(k, l), expected) << type << " " << width << "x" << height << " by " << factor;
                        }
                }
}

TEST(BinImage, ColourAveragedPerSample) {
    auto source = Colourful(3, 1);  // red 0 1 2, green 100, blue 200 201 202
    std::unique_ptr<Image> bin;
    // Each sample is averaged apart, not through the grey; the second block is cut to one pixel
    // and keeps its blue 202.
    ASSERT_EQ(CImageLoader::BinImage(source.get(), bin, 2, false, true), 0);
    ASSERT_EQ(bin->GetWidth(), 2);
    EXPECT_EQ(bin->GetSample(0, 0, 0), 0);   // (0 + 1) / 2
    EXPECT_EQ(bin->GetSample(0, 0, 1), 100);
    EXPECT_EQ(bin->GetSample(0, 0, 2), 200); // (200 + 201) / 2
    EXPECT_EQ(bin->GetSample(1, 0, 2), 202);
}

TEST(ConvertImage, TypesAndValues) {
    struct Case {
        int from;
        int significantBits;
        std::uint16_t value;
        int (*convert)(std::unique_ptr<Image>&);
        int to;
        std::uint16_t out;
    };
    // Values are scaled by whole bits: 255 * 256 = 65280 and not 65535, 4095 >> 4 = 255, 0x1234 >>
    // 8 = 0x12. Converting to the type an image already has must leave the same object in place.
    const Case cases[] = {
        {kImageMono8, 8, 255, &CImageLoader::ConvertToMono16, kImageMono16, 65280},
        {kImageMono16, 12, 4095, &CImageLoader::ConvertToMono8, kImageMono8, 255},
        {kImageMono16, 16, 0x1234, &CImageLoader::ConvertToMono8, kImageMono8, 0x12},
        {kImageMono16, 16, 0x1234, &CImageLoader::ConvertToRGB8, kImageRGB8, 0x12},
        {kImageMono8, 8, 77, &CImageLoader::ConvertToMono8, kImageMono8, 77},
    };
    for (const Case& c : cases) {
        auto image = Make(c.from, 2, 1, c.value);
        // Has to come before the conversion, which shifts by it: with 16 significant bits 4095
        // would become 4095 >> 8 = 15.
        image->SetSignificantBits(static_cast<std::uint16_t>(c.significantBits));
        image->GetAcquisition().m_fXScale = 500;
        image->GetAcquisition().m_nGain = 3;
        // Kept only to compare addresses: once the type has changed, image owns another object and
        // this pointer must not be dereferenced.
        const Image* before = image.get();
        ASSERT_EQ(c.convert(image), 0);
        EXPECT_EQ(image->GetType(), c.to);
        EXPECT_EQ(image->GetFileFormat(), kFormatTiff);
        EXPECT_EQ(image->Get(1, 0), c.out) << c.from << "->" << c.to;
        if (c.to == c.from) {
            EXPECT_EQ(image.get(), before);
        } else {
            EXPECT_EQ(image->GetAcquisition().m_nGain, 0);  // settings back to defaults
            EXPECT_EQ(image->GetSignificantBits(), c.to == kImageMono16 ? 16 : 8);
            // only the 8-bit conversion keeps the scales and a map
            EXPECT_EQ(image->GetAcquisition().m_fXScale, c.to == kImageMono8 ? 500.0f : 0.0f);
            EXPECT_EQ(image->GetCoordinateMap() != nullptr, c.to == kImageMono8);
        }
    }
    auto colour = Make(kImageRGB8, 1, 1);
    colour->SetSample(0, 0, 1, 255);  // pure green: grey 150
    // Colour is reduced to grey first and scaled afterwards: 150 * 256 = 38400.
    ASSERT_EQ(CImageLoader::ConvertToMono16(colour), 0);
    EXPECT_EQ(colour->Get(0, 0), 150 * 256);
}

TEST(ComposeChannels, OverlappingCodesSaturate) {
    auto target = Make(kImageRGB8, 1, 1, 99);
    auto channel = Make(kImageMono8, 1, 1, 200);
    // The last three arguments are the channels' sample codes: the first goes to red (0), the
    // third to all (3), and the null second is skipped. Green ends at 200 and not 299, so the
    // target's old 99 doesn't count.
    EXPECT_EQ(CImageLoader::ComposeChannels(target.get(), channel.get(), nullptr, channel.get(), 0, 1, 3), 0);
    EXPECT_EQ(target->GetSample(0, 0, 0), 255);  // 200 + 200 saturated
    EXPECT_EQ(target->GetSample(0, 0, 1), 200);
    EXPECT_EQ(target->GetSample(0, 0, 2), 200);

    auto deep = Make(kImageMono16, 1, 1, 300);  // reduced modulo 256 to 44
    CImageLoader::ComposeChannels(target.get(), deep.get(), nullptr, nullptr, 2, 0, 0);
    EXPECT_EQ(target->GetRaw(0, 0), 44u << 16);
}

TEST(OverlayChannel, OnlyDarkPixelsWithEnoughSignal) {
    auto target = Make(kImageRGB8, 3, 1, 0);
    target->Set(2, 0, 200);  // bright: left alone
    auto source = Make(kImageMono8, 3, 1, 0);
    source->Set(0, 0, 1);    // below minValue 2
    source->Set(1, 0, 5);
    source->Set(2, 0, 7);    // bit depth 3: values scale by 2^(8 - 3) = 32
    // Code 1 paints green, 50 separates dark target pixels from bright ones, and 2 is the least
    // source value used. Pixel 1 gets 5 * 32 = 160; pixel 0 is left out instead of getting 32.
    EXPECT_EQ(CImageLoader::OverlayChannel(target.get(), source.get(), 1, 50, 2), 0);
    EXPECT_EQ(target->GetRaw(0, 0), 0u);
    EXPECT_EQ(target->GetRaw(1, 0), 160u << 8);
    EXPECT_EQ(target->GetRaw(2, 0), 200u | (200u << 8) | (200u << 16));
    EXPECT_EQ(CImageLoader::OverlayChannel(target.get(), nullptr, 1, 50, 2), 2);
}

TEST(CommonImageSize, SharedSizeOrFive) {
    auto a = Make(kImageMono8, 4, 3), b = Make(kImageMono16, 4, 3), c = Make(kImageMono8, 3, 4);
    int w = 0, h = 0;
    EXPECT_EQ(CImageLoader::CommonImageSize(nullptr, a.get(), b.get(), w, h), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    // 4 x 3 and 3 x 4 have the same number of pixels and still don't match. Null images are passed
    // over, but with no image at all there is no size to share either.
    EXPECT_EQ(CImageLoader::CommonImageSize(a.get(), nullptr, c.get(), w, h), 5);
    EXPECT_EQ(CImageLoader::CommonImageSize(nullptr, nullptr, nullptr, w, h), 5);
}

TEST(SubtractImages, ClippedOrAbsolute) {
    auto first = Make(kImageMono8, 2, 1, 10), second = Make(kImageMono8, 2, 1, 30);
    first->Set(1, 0, 50);
    auto result = Make(kImageMono8, 2, 1, 99);
    // 10 - 30 is clipped to 0 without the flag and becomes 20 with it; 50 - 30 is 20 both ways.
    ASSERT_TRUE(CImageLoader::SubtractImages(result.get(), first.get(), second.get(), false));
    EXPECT_EQ(Values(*result), (std::vector<int>{0, 20}));
    ASSERT_TRUE(CImageLoader::SubtractImages(result.get(), first.get(), second.get(), true));
    EXPECT_EQ(Values(*result), (std::vector<int>{20, 20}));
    // Two pixels like the others, but 1 x 2 against 2 x 1, so comparing pixel counts alone would
    // let it through.
    auto other = Make(kImageMono8, 1, 2, 0);
    EXPECT_FALSE(CImageLoader::SubtractImages(result.get(), first.get(), other.get(), true));
    auto small = Make(kImageMono8, 1, 1, 0);  // too small to hold the difference
    EXPECT_FALSE(CImageLoader::SubtractImages(small.get(), first.get(), second.get(), true));
}
