/*
 * Checks the three image types through their shared Image interface: how pixels are stored, read
 * back, added, inverted, measured and resized. CImageLoader::CreateImage puts each picture into
 * the caller's unique_ptr, often by way of Make. Several tests run one table of cases over
 * different types, because a 16-bit argument is narrowed to its low byte in the 8-bit images and
 * kept whole in the 16-bit one. Colour pixels are written by sample code and read back singly, as
 * a grey or as one packed value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>

#include "images/CImageLoader.h"
#include "images/ImageMono16.h"
#include "images/ImageMono8.h"
#include "images/ImageRGB8.h"

namespace {

// EXPECT and not ASSERT, since ASSERT can only leave a void function; after a failed creation the
// test goes on with whatever img holds. CreateImage returns 0 when given a size and 1 without one.
std::unique_ptr<Image> Make(int type, int w, int h, std::uint16_t fill = 0) {
    std::unique_ptr<Image> img;
    EXPECT_EQ(CImageLoader::CreateImage(img, type, kFormatTiff, w, h, fill), 0);
    return img;
}

TEST(Image, NewImagesCarryTheirTypeDepthsAndDefaults) {
    struct Case { int type; int bits; int samples; int storage; int fullScale; };
    // fullScale needs an int: for colour it covers the packed 24 bits, 2^24 - 1 = 16777215,
    // although each sample has only 8.
    const Case cases[] = {{kImageMono8, 8, 1, 8, 255}, {kImageMono16, 16, 1, 16, 65535}, {kImageRGB8, 8, 3, 8, 16777215}};
    for (const auto& c : cases) {
        std::unique_ptr<Image> img;
        EXPECT_EQ(CImageLoader::CreateImage(img, c.type), 1);
        ASSERT_TRUE(img) << c.type;
        EXPECT_EQ(img->GetType(), c.type);
        EXPECT_EQ(img->GetFileFormat(), kFormatNone);
        EXPECT_EQ(img->GetSignificantBits(), c.bits);
        EXPECT_EQ(img->GetBitsPerSample(), c.bits);
        EXPECT_EQ(img->GetSamplesPerPixel(), c.samples);
        EXPECT_EQ(img->GetStorageBits(), c.storage);
        EXPECT_EQ(img->GetFullScaleValue(), c.fullScale);
        EXPECT_EQ(img->GetWidth(), 0);
        EXPECT_EQ(img->GetBuffer(), nullptr);
        EXPECT_EQ(img->GetCoordinateMap(), nullptr);
        EXPECT_EQ(img->GetAcquisition(), AcquisitionInfo{});
    }
    std::unique_ptr<Image> img = Make(kImageMono8, 2, 2);
    // An unknown type must also drop the image that img already holds.
    CImageLoader::CreateImage(img, 7);
    EXPECT_EQ(img, nullptr);
}

TEST(Image, CreateWithScalesBuildsTheMapAndFills) {
    std::unique_ptr<Image> img;
    ASSERT_EQ(CImageLoader::CreateImage(img, kImageMono16, kFormatPng, 6, 4, 500.0f, 250.0f, 77), 0);
    ASSERT_NE(img->GetCoordinateMap(), nullptr);
    EXPECT_DOUBLE_EQ(img->GetCoordinateMap()->GetScaleX(), 2.0);
    EXPECT_DOUBLE_EQ(img->GetCoordinateMap()->GetScaleY(), 4.0);
    EXPECT_EQ(img->GetFileFormat(), kFormatPng);
    EXPECT_EQ(img->GetExtension(), "png");
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(img->Get(c, r), 77);
    EXPECT_EQ(img->GetBufferSize(), 6u * 4u * 2u);
}

TEST(Image, FillSetsEveryPixelLikeSet) {
    struct Case { int type; std::uint16_t sample; };
    const Case cases[] = {{kImageMono8, 0x34}, {kImageMono16, 0x1234}, {kImageRGB8, 0x34}};
    for (const auto& c : cases) {
        auto img = Make(c.type, 7, 5, 0);
        img->Fill(0x1234);
        for (int r = 0; r < 5; ++r)
            for (int x = 0; x < 7; ++x)
                for (int k = 0; k < img->GetSamplesPerPixel(); ++k)
                    ASSERT_EQ(img->GetSample(x, r, k), c.sample) << c.type;
    }
}

TEST(Image, LinearIndexIsRowMajor) {
    auto img = Make(kImageMono16, 5, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) img->Set(c, r, static_cast<std::uint16_t>(1000 + 10 * r + c));
    // Index i stands for row i / 5 and column i % 5: i = 14 is row 2, column 4, value 1024.
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(img->GetAt(i), 1000 + 10 * (i / 5) + i % 5);
    EXPECT_EQ(img->GetIndex(4, 2), 14u);
}

TEST(ImageRGB8, SamplesGreyRawAndInvert) {
    auto img = Make(kImageRGB8, 3, 2);
    for (int k = 0; k < 3; ++k) img->SetSample(1, 1, k, static_cast<std::uint16_t>(0x100 * (k + 1) + 10 * (k + 1)));
    EXPECT_EQ(img->GetSample(1, 1, 0), 10);
    EXPECT_EQ(img->GetSample(1, 1, 1), 20);
    EXPECT_EQ(img->GetSample(1, 1, 2), 30);
    img->Invert(1, 1);
    EXPECT_EQ(img->GetSample(1, 1, 0), 245);
    EXPECT_EQ(img->GetSample(1, 1, 1), 235);
    EXPECT_EQ(img->GetSample(1, 1, 2), 225);

    struct Grey { std::uint8_t r, g, b; std::uint16_t grey; };
    // The primaries' greys 76, 150 and 28 add up to 254 while white must give 255, so rounding
    // each share before summing would fail the white row. Code 9 names no sample and still reads
    // as the grey, like code 3.
    const Grey greys[] = {{255, 0, 0, 76}, {0, 255, 0, 150}, {0, 0, 255, 28}, {255, 255, 255, 255}, {1, 1, 1, 1}};
    for (const auto& g : greys) {
        img->SetSample(0, 0, 0, g.r);
        img->SetSample(0, 0, 1, g.g);
        img->SetSample(0, 0, 2, g.b);
        EXPECT_EQ(img->GetSample(0, 0, 3), g.grey);
        EXPECT_EQ(img->GetSample(0, 0, 9), g.grey);
        EXPECT_EQ(img->Get(0, 0), g.grey);
        EXPECT_EQ(img->GetAt(0), g.grey);
    }
    img->SetSample(2, 0, 0, 1);
    img->SetSample(2, 0, 1, 2);
    img->SetSample(2, 0, 2, 3);
    EXPECT_EQ(img->GetRaw(2, 0), 1u + 2u * 256u + 3u * 65536u);
}

TEST(ImageRGB8, SampleCodesNameTheirBytes) {
    struct Case { int code; std::uint8_t r, g, b; };
    // Codes 0 to 2 name one byte, 3 all of them, 4 to 6 the pairs red-green, red-blue and
    // green-blue, and 7 none, so writing with 7 must change nothing.
    const Case cases[] = {{0, 9, 0, 0}, {1, 0, 9, 0}, {2, 0, 0, 9}, {3, 9, 9, 9},
                          {4, 9, 9, 0}, {5, 9, 0, 9}, {6, 0, 9, 9}, {7, 0, 0, 0}};
    for (const auto& c : cases) {
        auto img = Make(kImageRGB8, 1, 1, 0);
        img->SetSample(0, 0, c.code, 0x309);   // only the low byte is written
        EXPECT_EQ(img->GetSample(0, 0, 0), c.r) << c.code;
        EXPECT_EQ(img->GetSample(0, 0, 1), c.g) << c.code;
        EXPECT_EQ(img->GetSample(0, 0, 2), c.b) << c.code;
        auto sum = Make(kImageRGB8, 1, 1, 250);
        sum->AddSample(0, 0, c.code, 10);      // saturates where it adds
        EXPECT_EQ(sum->GetSample(0, 0, 0), c.r ? 255 : 250) << c.code;
        EXPECT_EQ(sum->GetSample(0, 0, 1), c.g ? 255 : 250) << c.code;
        EXPECT_EQ(sum->GetSample(0, 0, 2), c.b ? 255 : 250) << c.code;
    }
}

TEST(Image, AddSampleSaturatesAndAddWraps) {
    struct Case { int type; std::uint16_t start, v, addSample, add; };
    // AddSample clamps the sum and Add keeps it modulo the pixel's range: 200 + 100 = 300 gives
    // 255 or 300 - 256 = 44, and 65000 + 1000 = 66000 gives 65535 or 464.
    const Case cases[] = {
        {kImageMono8, 200, 100, 255, 44},   {kImageMono8, 200, 300, 244, 244},  // 300 reduced to 44 first
        {kImageMono16, 65000, 1000, 65535, 464}, {kImageMono16, 10, 5, 15, 15},
        {kImageRGB8, 200, 100, 255, 44},
    };
    for (const auto& c : cases) {
        auto a = Make(c.type, 2, 2, c.start);
        a->AddSample(1, 1, kSampleAll, c.v);
        EXPECT_EQ(a->Get(1, 1), c.addSample) << c.type << " " << c.v;
        auto b = Make(c.type, 2, 2, c.start);
        b->Add(1, 1, c.v);
        EXPECT_EQ(b->Get(1, 1), c.add) << c.type << " " << c.v;
        EXPECT_EQ(b->Get(0, 0), c.start);
    }
}

TEST(Image, GetBitsKeepsTheTopSignificantBits) {
    struct Case { int type; int significant; std::uint16_t v; int bits; std::uint16_t out; };
    // The value is shifted right by the significant bits minus the wanted bits: 4095 >> 4 = 255,
    // 0xABCD >> 8 = 0xAB, 200 >> 4 = 12. Asking for more bits than are significant shifts nothing,
    // so 200 stays 200 for 12 bits.
    const Case cases[] = {{kImageMono16, 12, 4095, 8, 255}, {kImageMono16, 16, 0xABCD, 8, 0xAB},
                          {kImageMono16, 16, 0xABCD, 16, 0xABCD}, {kImageMono8, 8, 200, 8, 200},
                          {kImageMono8, 8, 200, 12, 200}, {kImageMono8, 8, 200, 4, 12}};
    for (const auto& c : cases) {
        auto img = Make(c.type, 1, 1, c.v);
        img->SetSignificantBits(static_cast<std::uint16_t>(c.significant));
        EXPECT_EQ(img->GetBits(0, 0, c.bits), c.out) << c.type << " " << c.v;
        EXPECT_EQ(img->GetAtBits(0, c.bits), c.out);
    }
}

TEST(Image, InvertUsesTheFullScale) {
    auto m16 = Make(kImageMono16, 1, 1, 1000);
    // The full scale follows the significant bits, 2^12 - 1 = 4095. With the 16 bits of a new
    // image the inverse of 1000 would be 64535, outside the 12-bit range.
    m16->SetSignificantBits(12);
    EXPECT_EQ(m16->GetFullScaleValue(), 4095);
    m16->Invert(0, 0);
    EXPECT_EQ(m16->Get(0, 0), 3095);
    auto m8 = Make(kImageMono8, 1, 1, 55);
    m8->Invert(0, 0);
    EXPECT_EQ(m8->Get(0, 0), 200);
}

TEST(Image, BitDepthAndMaxValue) {
    struct Case { std::uint16_t max; int depth; };
    // The depth is the number of bits the largest stored value needs: 255 fits in 8, 256 needs a
    // ninth, and an all-zero picture has depth 0.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {65535, 16}};
    for (const auto& c : cases) {
        auto img = Make(kImageMono16, 3, 3, 0);
        img->Set(2, 1, c.max);
        EXPECT_EQ(img->GetMaxValue(), c.max);
        EXPECT_EQ(img->GetBitDepth(), c.depth) << c.max;
    }
    std::unique_ptr<Image> empty;
    CImageLoader::CreateImage(empty, kImageMono8);
    EXPECT_EQ(empty->GetMaxValue(), 0);
}

TEST(Image, MaxValueIsFoundAnywhereInAPicture) {
    // 37 x 3 pixels: whole runs of the vector code and a tail after them; the largest value
    // at the first and last pixel of a run, inside one and in the tail.
    struct Case { int type; std::uint16_t peak; };
    // Index 110 is the last of the 111 pixels. The peaks 200 and 40000 lie above 127 and 32767, so
    // a comparison of signed lanes would take them for negative and miss them.
    for (const Case c : {Case{kImageMono8, 200}, Case{kImageMono16, 40000}, Case{kImageRGB8, 200}})
        for (const int at : {0, 15, 31, 32, 63, 64, 96, 100, 110}) {
            auto img = Make(c.type, 37, 3, 7);
            img->Set(at % 37, at / 37, c.peak);
            EXPECT_EQ(img->GetMaxValue(), c.peak) << "type " << c.type << " at " << at;
        }
}

TEST(Image, ResizeKeepsPixelsOnlyForTheSameSize) {
    auto img = Make(kImageMono8, 4, 3, 9);
    // Resizing to the present size must leave both the buffer's address and its pixels alone.
    // After a real change of size this pointer may dangle, so it isn't used again.
    const std::uint8_t* before = img->GetBuffer();
    EXPECT_TRUE(img->Resize(4, 3));
    EXPECT_EQ(img->GetBuffer(), before);
    EXPECT_EQ(img->Get(3, 2), 9);
    EXPECT_TRUE(img->Resize(5, 3));
    EXPECT_EQ(img->GetWidth(), 5);
    EXPECT_EQ(img->GetBufferSize(), 15u);
}

TEST(Image, NormalizedRectRoundTripsAndRefusesOutsideRects) {
    auto img = Make(kImageMono16, 4, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) img->Set(c, r, static_cast<std::uint16_t>(r * 20000 + c * 1111));
    auto part = img->GetNormalizedRect(2, 2, 1, 1);
    ASSERT_TRUE(part);
    EXPECT_FLOAT_EQ(part[0], (20000 + 1111) / 65535.0f);
    EXPECT_FLOAT_EQ(part[3], (40000 + 2222) / 65535.0f);   // (i=1, j=1) at 1 + 1 * 2

    // Width and height 0 ask for the whole picture, 12 floats here. The round trip is compared
    // exactly, so losing one grey level on the way back from float fails.
    auto whole = img->GetNormalizedRect(0, 0, 0, 0);
    ASSERT_TRUE(whole);
    auto copy = Make(kImageMono16, 4, 3, 0);
    EXPECT_EQ(copy->SetNormalizedRect(whole.get(), 0, 0, 0, 0), 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(copy->Get(c, r), img->Get(c, r));

    struct Rect { int w, h, x0, y0; };
    // In order: a negative column, a negative row, 3 + 2 = 5 columns in a width of 4, 4 rows in a
    // height of 3, and 5 columns. Such rectangles are refused, not cut: null on reading, -1 on
    // writing.
    const Rect outside[] = {{2, 2, -1, 0}, {2, 2, 0, -1}, {2, 2, 3, 0}, {4, 4, 0, 0}, {5, 1, 0, 0}};
    for (const auto& r : outside) {
        EXPECT_EQ(img->GetNormalizedRect(r.w, r.h, r.x0, r.y0), nullptr) << r.w << r.h << r.x0 << r.y0;
        EXPECT_EQ(copy->SetNormalizedRect(whole.get(), r.w, r.h, r.x0, r.y0), -1);
    }
}

TEST(Image, ValueHistogramCountsOnlyValuesPresent) {
    auto img = Make(kImageMono8, 3, 2, 4);
    img->Set(0, 0, 9);
    img->Set(2, 1, 9);
    // The entry for 123 is a leftover that must be gone afterwards: the map is rebuilt, not added
    // to.
    std::map<std::uint16_t, int> hist{{123, 5}};
    img->GetValueHistogram(hist);
    EXPECT_EQ(hist, (std::map<std::uint16_t, int>{{4, 4}, {9, 2}}));
}

TEST(Image, ExtensionFollowsTheFileFormat) {
    struct Case { int format; const char* ext; };
    const Case cases[] = {{kFormatTiff, "tif"}, {kFormatJpeg, "jpg"}, {kFormatPng, "png"}, {kFormatNone, ""}, {7, ""}};
    auto img = Make(kImageMono8, 1, 1);
    for (const auto& c : cases) {
        img->SetFileFormat(c.format);
        EXPECT_EQ(img->GetExtension(), c.ext);
    }
}

}  // namespace
