#include "images/ImageFunc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/imaging/Convolve.h"
#include "platform/imaging/Histogram.h"
#include "platform/imaging/Parallel.h"

namespace {

std::unique_ptr<Image> Make(int type, int w, int h, const std::vector<int>& values) {
    std::unique_ptr<Image> image;
    EXPECT_EQ(CImageLoader::CreateImage(image, type, kFormatTiff, w, h, 0), 0);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) image->Set(c, r, static_cast<std::uint16_t>(values[r * w + c]));
    return image;
}

std::unique_ptr<Image> Flat(int type, int w, int h, int value) {
    return Make(type, w, h, std::vector<int>(static_cast<std::size_t>(w) * h, value));
}

std::vector<int> Values(const Image& image) {
    std::vector<int> v;
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int c = 0; c < image.GetWidth(); ++c) v.push_back(image.Get(c, r));
    return v;
}

// Grey ramp with a little structure, for comparing against slow versions.
std::unique_ptr<Image> Pattern(int type, int w, int h, int modulus) {
    std::vector<int> v;
    for (int i = 0; i < w * h; ++i) v.push_back((i * 37 + (i / w) * 11) % modulus);
    return Make(type, w, h, v);
}

}  // namespace

TEST(ImageFunc, RectangleOutsideTheImageChangesNothing) {
    ImageFunc f;
    auto image = Pattern(kImageMono8, 6, 4, 256);
    const auto before = Values(*image);
    struct Case { int w, h, x0, y0; };
    const Case cases[] = {{3, 3, -1, 0}, {3, 3, 0, -1}, {4, 2, 3, 0}, {2, 5, 0, 0}, {-2, 2, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.Median(image.get(), 3, c.w, c.h, c.x0, c.y0), -1);
        EXPECT_EQ(f.Filter(image.get(), ImageFunc::kBlur, 1.0, c.w, c.h, c.x0, c.y0), -1);
        EXPECT_EQ(f.HistogramEqualization(image.get(), 0, 0, 1, 1, c.w, c.h, c.x0, c.y0), -1);
        EXPECT_EQ(f.AdjustBrightnessContrast(image.get(), 80, 50, 50, c.w, c.h, c.x0, c.y0), -1);
        EXPECT_EQ(f.MedianSpecial(image.get(), 3, c.w, c.h, c.x0, c.y0), -1);
        EXPECT_EQ(f.Entropy(image.get(), c.w, c.h, c.x0, c.y0), -1.0);
        double fraction = 42;
        EXPECT_FALSE(f.FractionAbove(image.get(), fraction, c.w, c.h, c.x0, c.y0, 0.0, 0.5));
        EXPECT_EQ(fraction, 42);
    }
    EXPECT_EQ(Values(*image), before);
    EXPECT_EQ(f.Median(nullptr, 3), -1);
}

TEST(ImageFunc, MedianAtBordersAndOnARectangle) {
    ImageFunc f;
    //  1 2 3        2 3 3
    //  4 5 6   ->   4 5 6   (borders mirrored: corner (0,0) sees 1 1 2 / 1 1 2 / 4 4 5)
    //  7 8 9        7 7 8
    for (int type : {kImageMono8, kImageMono16, kImageRGB8}) {
        auto image = Make(type, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
        ASSERT_EQ(f.Median(image.get(), 3), 1);
        EXPECT_EQ(Values(*image), (std::vector<int>{2, 3, 3, 4, 5, 6, 7, 7, 8})) << type;
    }
    // Corners (3,2) and (1,0) name the 2x2 rectangle at (1,0); it is mirrored at its own edges,
    // so the 90s beside it never enter.
    auto image = Make(kImageMono8, 4, 3, {90, 1, 5, 90, 90, 3, 7, 90, 90, 90, 90, 90});
    ASSERT_EQ(f.MedianRect(image.get(), 3, 3, 2, 1, 0), 1);
    EXPECT_EQ(Values(*image), (std::vector<int>{90, 3, 5, 90, 90, 3, 5, 90, 90, 90, 90, 90}));
}

TEST(ImageFunc, MedianOfSixteenBitSamplesMatchesTheNormalisedRoute) {
    // The kit filters samples directly; going through normalised fractions and back must
    // give the same numbers, also with 12 significant bits.
    ImageFunc f;
    for (int k : {3, 5, 11}) {
        auto image = Pattern(kImageMono16, 19, 13, 4096);
        image->SetSignificantBits(12);
        std::unique_ptr<float[]> fractions = image->GetNormalizedRect(0, 0, 0, 0);
        std::vector<int> expected;
        for (int r = 0; r < 13; ++r)
            for (int c = 0; c < 19; ++c) {
                std::vector<float> window;
                for (int dy = -(k / 2); dy <= k / 2; ++dy)
                    for (int dx = -(k / 2); dx <= k / 2; ++dx)
                        window.push_back(fractions[korvo::imaging::MirrorIndex(r + dy, 13) * 19 +
                                                   korvo::imaging::MirrorIndex(c + dx, 19)]);
                std::sort(window.begin(), window.end());
                expected.push_back(static_cast<int>(std::floor(window[window.size() / 2] * 4095.0 + 0.5)));
            }
        ASSERT_EQ(f.Median(image.get(), k), 1);
        EXPECT_EQ(Values(*image), expected) << "kernel " << k;
    }
}

TEST(ImageFunc, HistogramEqualizationOfAKnownHistogram) {
    ImageFunc f;
    // counts 1, 2, 1 -> cumulative 1/4, 3/4, 1 of full scale
    struct Case { int type; int significantBits; std::vector<int> in, out; };
    const Case cases[] = {
        {kImageMono8, 8, {0, 100, 100, 200}, {64, 191, 191, 255}},
        {kImageMono16, 12, {0, 1000, 1000, 4000}, {1024, 3071, 3071, 4095}},
        // colour pictures are equalised on their grey values (not on 24-bit fractions, which
        // would all fall in the first cell and turn the picture white)
        {kImageRGB8, 8, {0, 100, 100, 200}, {64, 191, 191, 255}},
    };
    for (const Case& c : cases) {
        auto image = Make(c.type, 2, 2, c.in);
        image->SetSignificantBits(static_cast<std::uint16_t>(c.significantBits));
        ASSERT_EQ(f.HistogramEqualization(image.get(), 0, 0, 1, 1), 1);
        EXPECT_EQ(Values(*image), c.out) << c.type;
    }
}

TEST(ImageFunc, AdaptiveEqualizationByHand) {
    ImageFunc f;
    // Strength 0 keeps every value of whole tiles.
    auto image = Pattern(kImageMono8, 37, 29, 256);
    const auto before = Values(*image);
    ASSERT_EQ(f.AdaptiveEqualization(image, 0, 255, 8, 8), 0);
    EXPECT_EQ(Values(*image), before);

    // One 4x4 tile: plain equalisation 255 * rank / 16; zero stays zero.
    std::vector<int> ramp;
    for (int i = 0; i < 16; ++i) ramp.push_back(i);
    image = Make(kImageMono8, 4, 4, ramp);
    ASSERT_EQ(f.AdaptiveEqualization(image, 255, 255, 4, 4), 0);
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i) expected.push_back(i == 0 ? 0 : 255 * (i + 1) / 16);
    EXPECT_EQ(Values(*image), expected);

    // Two 2x2 tiles side by side. Left map: 10 -> 255; right map: 10 -> 255 * 1/4 = 63,
    // 20 -> 255. Column 2 lies halfway between the tile centres: (63 + 255) / 2 = 159.
    image = Make(kImageMono8, 4, 2, {10, 10, 10, 20, 10, 10, 20, 20});
    ASSERT_EQ(f.AdaptiveEqualization(image, 255, 255, 2, 2), 0);
    EXPECT_EQ(Values(*image), (std::vector<int>{255, 255, 159, 255, 255, 255, 255, 255}));

    // A 16-bit picture is converted to 8 bits first.
    image = Flat(kImageMono16, 4, 4, 0x4000);
    ASSERT_EQ(f.AdaptiveEqualization(image, 0, 255, 2, 2), 0);
    EXPECT_EQ(image->GetType(), kImageMono8);
    EXPECT_EQ(image->Get(3, 3), 0x40);
}

TEST(ImageFunc, MedianSpecialWeighsNeighboursByDistance) {
    ImageFunc f;
    struct Case { const char* what; std::vector<int> in; int centre; };
    const Case cases[] = {
        // axes 10 (4 x 1/2 = 2) beat diagonals 20 (4 / (1 + sqrt 2) = 1.66)
        {"axes win", {20, 10, 20, 10, 99, 10, 20, 10, 20}, 10},
        // two 10s and two 20s on each: equal totals, the larger value wins
        {"tie", {10, 10, 20, 20, 99, 10, 10, 20, 20}, 20},
    };
    for (const Case& c : cases) {
        auto image = Make(kImageMono8, 3, 3, c.in);
        ASSERT_EQ(f.MedianSpecial(image.get(), 3), 1);
        std::vector<int> expected = c.in;
        expected[4] = c.centre;  // the border keeps its values
        EXPECT_EQ(Values(*image), expected) << c.what;
    }
    auto image = Make(kImageMono8, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(f.MedianSpecial(image.get(), 1), 1);  // no neighbours vote
    EXPECT_EQ(Values(*image), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ImageFunc, FiltersLeaveUniformAreas) {
    ImageFunc f;
    struct Case { int type; double strength; };
    for (const Case c : {Case{ImageFunc::kSharpen, 1.0}, Case{ImageFunc::kSharpen, 0.5},
                         Case{ImageFunc::kBlur, 1.0}, Case{ImageFunc::kUnsharpMask, 1.0}}) {
        auto image = Flat(kImageMono8, 7, 6, 123);
        ASSERT_EQ(f.Filter(image.get(), c.type, c.strength), 1);
        EXPECT_EQ(Values(*image), std::vector<int>(42, 123)) << c.type << " " << c.strength;
    }
    auto image = Flat(kImageMono8, 3, 3, 0);
    EXPECT_EQ(f.Filter(image.get(), 9, 1.0), -1);
}

TEST(ImageFunc, SobelAndSharpenClampNegativeResponsesInsteadOfWrapping) {
    // Sobel Horizontal gives 4 (below - above) on uniform rows; Sobel Vertical 4 (right - left).
    // Negative responses become 0 and responses above the sample range its top; wrapped, the
    // dark side of every edge would turn white (65535 - |g| on 16 bits).
    ImageFunc f;
    struct Case { int type, filter, w, h; std::vector<int> in, out; };
    const Case cases[] = {
        {kImageMono8, ImageFunc::kSobelHorizontal, 3, 3, {0, 0, 0, 50, 50, 50, 100, 100, 100},
         {200, 200, 200, 255, 255, 255, 200, 200, 200}},
        {kImageMono8, ImageFunc::kSobelHorizontal, 3, 3, {100, 100, 100, 100, 100, 100, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {kImageMono16, ImageFunc::kSobelVertical, 3, 1, {20, 10, 0}, {0, 0, 0}},
        {kImageMono16, ImageFunc::kSobelVertical, 3, 1, {0, 10, 20}, {40, 80, 40}},
        // Sharpen 0.5: (16.5 centre - 8 neighbours) / 8.5; a dark dot in grey undershoots below 0.
        {kImageMono16, ImageFunc::kSharpen, 3, 3, {60000, 60000, 60000, 60000, 0, 60000, 60000, 60000, 60000},
         {65535, 65535, 65535, 65535, 0, 65535, 65535, 65535, 65535}},
        {kImageMono8, ImageFunc::kSharpen, 3, 1, {100, 10, 100}, {132, 0, 132}},
    };
    for (const Case& c : cases) {
        auto image = Make(c.type, c.w, c.h, c.in);
        ASSERT_EQ(f.Filter(image.get(), c.filter, 0.5), 1);
        EXPECT_EQ(Values(*image), c.out) << c.filter << " " << c.in[0];
    }
}

TEST(ImageFunc, FiltersClampToTheImagesOwnRange) {
    // Rows 0, a, b through Sobel Horizontal give 4a, 4b and 4(b - a) (edge rows repeated),
    // clamped to the image's range: the full scale of its significant bits, or its largest
    // value where samples lie above that, never past the samples' top. An 8-bit image whose
    // values stay below 128 has 7 significant bits once its depth is found from its largest
    // value; colour images are always 255. Sharpen 0.31 takes the float route to the same top.
    ImageFunc f;
    struct Case { int type, bits, filter, w, h; std::vector<int> in, out; };
    auto rows = [](int a, int b) { return std::vector<int>{0, 0, 0, a, a, a, b, b, b}; };
    auto rowsOut = [](int first, int middle, int last) {
        return std::vector<int>{first, first, first, middle, middle, middle, last, last, last};
    };
    const int sobel = ImageFunc::kSobelHorizontal, sharpen = ImageFunc::kSharpen;
    const Case cases[] = {
        {kImageMono8, 8, sobel, 3, 3, rows(50, 100), rowsOut(200, 255, 200)},
        {kImageMono8, 7, sobel, 3, 3, rows(20, 40), rowsOut(80, 127, 80)},
        {kImageMono8, 7, sobel, 3, 3, rows(20, 150), rowsOut(80, 150, 150)},
        {kImageMono16, 12, sobel, 3, 3, rows(600, 1200), rowsOut(2400, 4095, 2400)},
        {kImageMono16, 12, sobel, 3, 3, rows(600, 5000), rowsOut(2400, 5000, 5000)},
        {kImageMono16, 16, sobel, 3, 3, rows(10000, 20000), rowsOut(40000, 65535, 40000)},
        {kImageRGB8, 8, sobel, 3, 3, rows(50, 100), rowsOut(200, 255, 200)},
        {kImageMono8, 8, sharpen, 3, 1, {120, 10, 120}, {149, 0, 149}},
        {kImageMono8, 7, sharpen, 3, 1, {120, 10, 120}, {127, 0, 127}},
        {kImageMono16, 12, sharpen, 3, 1, {4000, 400, 4000}, {4095, 0, 4095}},
        {kImageRGB8, 8, sharpen, 3, 1, {120, 10, 120}, {149, 0, 149}},
    };
    for (const Case& c : cases) {
        auto image = Make(c.type, c.w, c.h, c.in);
        image->SetSignificantBits(static_cast<std::uint16_t>(c.bits));
        ASSERT_EQ(f.Filter(image.get(), c.filter, c.filter == sharpen ? 0.31 : 0.5), 1);
        EXPECT_EQ(Values(*image), c.out) << "type " << c.type << " bits " << c.bits << " filter " << c.filter
                                         << " top input " << c.in.back();
    }
}

TEST(ImageFunc, KernelsSumToTheirNorm) {
    for (int type = 0; type <= 4; ++type) {
        double norm = 0;
        const auto k = ImageFunc::BuildKernel(type, 0.5, norm);
        double sum = 0;
        for (float w : k.weights) sum += w;
        EXPECT_DOUBLE_EQ(sum, type == 2 || type == 3 ? 0.0 : norm) << type;
    }
    double norm = 0;
    const auto sharpen = ImageFunc::BuildKernel(ImageFunc::kSharpen, 1.0, norm);
    EXPECT_EQ(sharpen.At(0, 0), 9.0f);
    EXPECT_EQ(sharpen.At(1, -1), -1.0f);
    EXPECT_EQ(norm, 1.0);
}

TEST(ImageFunc, BrightnessContrastGamma) {
    ImageFunc f;
    struct Case { unsigned b, c, g; std::vector<int> in, out; };
    const Case cases[] = {
        {50, 50, 50, {0, 1, 127, 200, 255}, {0, 1, 127, 200, 255}},
        // brightness 100 adds floor(50 * 0.02 * 127) = 127, clamped at 255
        {100, 50, 50, {0, 1, 127, 200, 255}, {127, 128, 254, 255, 255}},
        {0, 50, 50, {0, 1, 127, 200, 255}, {0, 0, 0, 73, 128}},
        // contrast 100 doubles the distance from H = 127
        {50, 100, 50, {0, 100, 127, 150, 255}, {0, 73, 127, 173, 255}},
        // gamma 100: exponent 1/7; 255 (64/255)^(1/7) = 209.3
        {50, 50, 100, {0, 64, 255}, {0, 209, 255}},
    };
    for (const Case& c : cases) {
        auto image = Make(kImageMono8, static_cast<int>(c.in.size()), 1, c.in);
        ASSERT_EQ(f.AdjustBrightnessContrast(image.get(), c.b, c.c, c.g), 1);
        EXPECT_EQ(Values(*image), c.out) << c.b << " " << c.c << " " << c.g;
    }
    // Neutral settings keep 16-bit values, also above the significant bits' full scale.
    auto deep = Make(kImageMono16, 4, 1, {0, 17, 4095, 65535});
    deep->SetSignificantBits(12);
    ASSERT_EQ(f.AdjustBrightnessContrast(deep.get(), 50, 50, 50), 1);
    EXPECT_EQ(Values(*deep), (std::vector<int>{0, 17, 4095, 4095}));
}

TEST(ImageFunc, ApplyBrightnessContrastKeepsZeroAndCoversColour) {
    ImageFunc f;
    auto source = Make(kImageMono8, 3, 1, {0, 1, 200});
    auto target = Flat(kImageMono8, 3, 1, 9);
    f.ApplyBrightnessContrast(source.get(), 100, 50, target.get());
    EXPECT_EQ(Values(*target), (std::vector<int>{0, 128, 255}));

    auto colour = Make(kImageRGB8, 3, 1, {0, 1, 200});
    auto colourTarget = Flat(kImageRGB8, 3, 1, 9);
    f.ApplyBrightnessContrast(colour.get(), 100, 50, colourTarget.get());
    EXPECT_EQ(Values(*colourTarget), (std::vector<int>{0, 128, 255}));

    auto other = Flat(kImageMono8, 2, 1, 9);  // different size: nothing happens
    f.ApplyBrightnessContrast(source.get(), 100, 50, other.get());
    EXPECT_EQ(Values(*other), (std::vector<int>{9, 9}));
}

TEST(ImageFunc, StatisticsByHand) {
    struct Case { std::vector<float> v; float mean, variance, min, max, median; };
    const Case cases[] = {{{5}, 5, 0, 5, 5, 5}, {{1, 2, 3, 4}, 2.5f, 1.25f, 1, 4, 3}, {{4, 1, 3}, 8 / 3.0f, 14 / 9.0f, 1, 4, 3}};
    for (const Case& c : cases) {
        float mean, variance, min, max, median;
        ASSERT_TRUE(ImageFunc::Statistics(c.v.data(), static_cast<int>(c.v.size()), mean, variance, min, max, median));
        EXPECT_FLOAT_EQ(mean, c.mean);
        EXPECT_NEAR(variance, c.variance, 1e-6);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(median, c.median);
    }
    float mean = 7, variance, min, max, median;
    EXPECT_FALSE(ImageFunc::Statistics(nullptr, 0, mean, variance, min, max, median));
    EXPECT_EQ(mean, 7);
}

TEST(ImageFunc, RegionStatisticsAndAutoBalance) {
    ImageFunc f;
    auto image = Make(kImageMono8, 4, 1, {51, 102, 153, 204});
    float mean, variance, min, max, median;
    ASSERT_EQ(f.RegionStatistics(image.get(), mean, variance, min, max, median, 0, 0, 0, 0, true), 1);
    EXPECT_NEAR(mean, 0.5f, 1e-6);
    EXPECT_NEAR(median, 0.6f, 1e-6);
    ASSERT_EQ(f.RegionStatistics(image.get(), mean, variance, min, max, median, 0, 0, 0, 0, false), 1);
    EXPECT_NEAR(mean, 127.5f, 1e-4);
    EXPECT_NEAR(variance, 3251.25f, 1e-2);  // 255^2 * 0.05
    EXPECT_NEAR(min, 51.0f, 1e-4);
    EXPECT_NEAR(median, 153.0f, 1e-4);

    unsigned b = 0, c = 0, g = 0;
    ASSERT_EQ(f.AutoBalance(image.get(), b, c, g), 1);
    EXPECT_EQ(b, 39u);   // (127 - 153) / 127 / 0.02 + 50 = 39.76, truncated
    EXPECT_EQ(c, 124u);  // 50 * 127 / min(102, 51)
    EXPECT_EQ(g, 50u);

    auto flat = Flat(kImageMono8, 3, 3, 80);  // no spread: neutral contrast instead of a division by 0
    ASSERT_EQ(f.AutoBalance(flat.get(), b, c, g), 1);
    EXPECT_EQ(c, 50u);

    // The middle half of an 8 x 4 picture is the 4 x 2 block at (2, 1).
    std::vector<int> v(32, 0);
    for (int r = 1; r < 3; ++r)
        for (int col = 2; col < 6; ++col) v[r * 8 + col] = 100;
    auto framed = Make(kImageMono8, 8, 4, v);
    ASSERT_EQ(f.RegionStatisticsFraction(framed.get(), mean, variance, min, max, median, 0.5, false), 1);
    EXPECT_NEAR(min, 100.0f, 1e-4);
    EXPECT_NEAR(max, 100.0f, 1e-4);
}

TEST(ImageFunc, EntropyAndSaturatedFractions) {
    ImageFunc f;
    struct Case { std::vector<int> v; double entropy; };
    const Case cases[] = {{{7, 7, 7, 7}, 0.0}, {{0, 255, 0, 255}, std::log(2.0)}, {{0, 1, 2, 3}, std::log(4.0)}};
    for (const Case& c : cases) {
        auto image = Make(kImageMono8, 2, 2, c.v);
        EXPECT_NEAR(f.Entropy(image.get()), c.entropy, 1e-12);
    }
    auto white = Flat(kImageMono8, 3, 3, 255);
    double fraction = 0;
    EXPECT_TRUE(f.FractionAbove(white.get(), fraction, 0, 0, 0, 0, 0.18, 0.95));
    EXPECT_EQ(fraction, 1.0);
    EXPECT_FALSE(f.FractionBelow(white.get(), fraction, 0, 0, 0, 0, 0.3, 0.15));
    EXPECT_EQ(fraction, 0.0);
    // threshold (int)(255 * 0.5) = 127: strictly above and strictly below
    auto mixed = Make(kImageMono8, 4, 1, {126, 127, 128, 255});
    EXPECT_TRUE(f.FractionAbove(mixed.get(), fraction, 0, 0, 0, 0, 0.25, 0.5));
    EXPECT_EQ(fraction, 0.5);
    EXPECT_FALSE(f.FractionBelow(mixed.get(), fraction, 0, 0, 0, 0, 0.25, 0.5));
    EXPECT_EQ(fraction, 0.25);
}

TEST(ImageFunc, ScaleAndRotateWholeImages) {
    ImageFunc f;
    auto image = Make(kImageMono8, 3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(f.Scale(image.get(), 1.0, 1.0), 0);
    EXPECT_EQ(Values(*image), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(f.Scale(image.get(), 0.0, 1.0), -1);
    ASSERT_EQ(f.Scale(image.get(), 2.0, 1.0), 1);
    EXPECT_EQ(image->GetWidth(), 6);
    EXPECT_EQ(image->GetHeight(), 2);
    // 1 2 3 doubled: samples at -0.25 (edge), 0.25, 0.75, 1.25, 1.75, 2.25 (edge)
    EXPECT_EQ(Values(*image), (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));

    struct Case { double degrees; bool keep; int w, h; std::vector<int> out; };
    const Case cases[] = {
        {90, false, 2, 3, {3, 6, 2, 5, 1, 4}},
        {-90, false, 2, 3, {4, 1, 5, 2, 6, 3}},
        {180, false, 3, 2, {6, 5, 4, 3, 2, 1}},
        // about (1, 1) in place: result (x, y) reads source (2 - y, x); x = 2 reads row 2: 0
        {90, true, 3, 2, {3, 6, 0, 2, 5, 0}},
    };
    for (const Case& c : cases) {
        for (int type : {kImageMono8, kImageMono16, kImageRGB8}) {
            auto turned = Make(type, 3, 2, {1, 2, 3, 4, 5, 6});
            ASSERT_EQ(f.Rotate(turned.get(), c.degrees, c.keep), 1);
            ASSERT_EQ(turned->GetWidth(), c.w);
            ASSERT_EQ(turned->GetHeight(), c.h);
            EXPECT_EQ(Values(*turned), c.out) << c.degrees << " keep " << c.keep << " type " << type;
        }
    }
}

TEST(ImageFunc, PixelListsSetToMaxOrClear) {
    ImageFunc f;
    struct Case { int type; int significantBits; int max; };
    for (const Case c : {Case{kImageMono8, 8, 255}, Case{kImageMono16, 12, 4095}, Case{kImageRGB8, 8, 255}}) {
        auto image = Flat(c.type, 3, 2, 5);
        image->SetSignificantBits(static_cast<std::uint16_t>(c.significantBits));
        f.SetPixelsToMax(image.get(), {{0, 0}, {2, 1}, {3, 0}, {-1, 1}});
        EXPECT_EQ(Values(*image), (std::vector<int>{c.max, 5, 5, 5, 5, c.max})) << c.type;
        f.ClearPixels(image.get(), {{0, 0}, {1, 1}});
        EXPECT_EQ(Values(*image), (std::vector<int>{0, 5, 5, 5, 0, c.max})) << c.type;
    }
}

TEST(ImageFunc, FabricOfAlignedIsotropicAndFlatSquares) {
    ImageFunc f;
    double kappa = -1, alpha = -1, area = -1;
    // A flat square has no preferred direction.
    auto flat = Flat(kImageMono8, 6, 6, 9);
    EXPECT_EQ(f.Fabric(flat.get(), 0, 0, 0, 0, kappa, alpha, area), 1);
    EXPECT_EQ(kappa, 0.0);
    EXPECT_EQ(alpha, 0.0);
    EXPECT_EQ(area, 36.0);
    // Stripes of constant c - r run right and down the screen: 135 degrees (the gradient
    // points right and up, at 45).
    std::vector<int> diagonal;
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 12; ++c) diagonal.push_back(((c - r + 24) % 6) < 3 ? 0 : 200);
    auto stripes = Make(kImageMono8, 12, 12, diagonal);
    EXPECT_EQ(f.Fabric(stripes.get(), 10, 10, 1, 1, kappa, alpha, area), 1);
    EXPECT_NEAR(kappa, 1.0, 1e-12);
    EXPECT_NEAR(alpha, 135.0, 1e-9);
    EXPECT_EQ(area, 100.0);
    // A ring pattern has gradients every way: a low kappa.
    std::vector<int> rings;
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 21; ++c) rings.push_back(static_cast<int>(std::hypot(c - 10, r - 10) * 20) % 200);
    auto ring = Make(kImageMono8, 21, 21, rings);
    EXPECT_EQ(f.Fabric(ring.get(), 0, 0, 0, 0, kappa, alpha, area), 1);
    EXPECT_LT(kappa, 0.2);
    // Outside the image: -1 and the outputs untouched.
    kappa = 5;
    EXPECT_EQ(f.Fabric(ring.get(), 10, 10, 15, 15, kappa, alpha, area), -1);
    EXPECT_EQ(kappa, 5);
}

TEST(ImageFunc, BufferRoutesMatchTheNormalisedRectangles) {
    // Equalisation reads and writes grey buffers directly; the result must equal the route
    // through GetNormalizedRect, the kit and SetNormalizedRect.
    ImageFunc f;
    struct Case { int type; int significantBits; int modulus; };
    for (const Case c : {Case{kImageMono8, 8, 256}, Case{kImageMono16, 12, 4096}, Case{kImageMono16, 16, 65536}}) {
        auto fast = Pattern(c.type, 23, 17, c.modulus);
        fast->SetSignificantBits(static_cast<std::uint16_t>(c.significantBits));
        std::unique_ptr<Image> slow;
        ASSERT_EQ(CImageLoader::CopyImage(slow, fast.get()), 0);
        const int w = 11, h = 9, x0 = 5, y0 = 3;
        std::unique_ptr<float[]> values = slow->GetNormalizedRect(w, h, x0, y0);
        korvo::imaging::PlaneView<float> view{values.get(), w, h, w};
        ASSERT_EQ(f.HistogramEqualization(fast.get(), 0.1f, 0.2f, 0.9f, 0.8f, w, h, x0, y0), 1);
        korvo::imaging::HistogramEqualize(view, 256, 0.1f, 0.2f, 0.9f, 0.8f);
        ASSERT_EQ(slow->SetNormalizedRect(values.get(), w, h, x0, y0), 1);
        EXPECT_EQ(Values(*fast), Values(*slow)) << "type " << c.type << " bits " << c.significantBits;
    }
}

TEST(ImageFunc, FiltersOnARectangleEqualTheExactReference) {
    // Every filter type on a rectangle inside the image, grey and colour images: the rectangle
    // equals the plain per-pixel reference (edges of the rectangle repeated), the rest stays.
    ImageFunc f;
    struct Case { int type; int modulus; };
    for (const Case c : {Case{kImageMono8, 256}, Case{kImageMono16, 65536}, Case{kImageRGB8, 256}})
        for (int filter = 0; filter <= 4; ++filter) {
            auto image = Pattern(c.type, 23, 17, c.modulus);
            const auto before = Values(*image);
            const int w = 11, h = 9, x0 = 5, y0 = 3;
            ASSERT_EQ(f.Filter(image.get(), filter, 0.5, w, h, x0, y0), 1);
            double norm = 0;
            korvo::imaging::IntKernel kernel;
            const korvo::imaging::Kernel2D weights = ImageFunc::BuildKernel(filter, 0.5, norm);
            ASSERT_TRUE(korvo::imaging::MakeIntKernel(weights, norm, kernel));
            korvo::imaging::Plane<std::uint16_t> rect(w, h), expected(w, h);
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) rect.At(i, j) = static_cast<std::uint16_t>(before[(y0 + j) * 23 + x0 + i]);
            korvo::imaging::ConvolveRoundedReference(std::as_const(rect).View(), expected.View(), kernel,
                                                     c.type == kImageMono16 ? 65535 : 255);
            std::vector<int> want = before;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i) want[(y0 + j) * 23 + x0 + i] = expected.At(i, j);
            EXPECT_EQ(Values(*image), want) << "type " << c.type << " filter " << filter;
        }
}

TEST(ImageFunc, SobelAsRowsOfColumnSumsEqualsThePlainSums) {
    // The Sobel kernels are of rank one and are summed as rows of column sums; switched off,
    // they go through the plain sums over the whole kernel. Both give the same samples, the
    // clamp to the image's range included: 8-bit, 7-bit (with and without samples above its
    // range), 12-bit (likewise) and 16-bit grey, and colour; the whole picture (across the
    // 256-pixel chunks and 32-row bands) and a rectangle; one and four threads; wide vectors
    // on and off. The noise swings hard enough that both ends of the range are reached.
    ImageFunc f;
    struct Case { int type, bits, modulus, top; };
    const Case cases[] = {{kImageMono8, 8, 256, 255},   {kImageMono8, 7, 128, 127},    {kImageMono8, 7, 200, 199},
                          {kImageMono16, 12, 4096, 4095}, {kImageMono16, 12, 5000, 4999}, {kImageMono16, 16, 65536, 65535},
                          {kImageRGB8, 8, 256, 255}};
    struct Rect { int w, h, x0, y0; };
    const int width = 300, height = 70;
    for (const Case& c : cases)
        for (const int filter : {ImageFunc::kSobelHorizontal, ImageFunc::kSobelVertical})
            for (const Rect r : {Rect{0, 0, 0, 0}, Rect{261, 40, 17, 9}})
                for (const int threads : {1, 4}) {
                    const bool wide = threads == 1;
                    std::mt19937 gen(5);
                    std::vector<int> noise(width * height);
                    for (int& v : noise) v = static_cast<int>(gen() % static_cast<unsigned>(c.modulus));
                    auto separable = Make(c.type, width, height, noise);
                    separable->SetSignificantBits(static_cast<std::uint16_t>(c.bits));
                    std::unique_ptr<Image> plain;
                    ASSERT_EQ(CImageLoader::CopyImage(plain, separable.get()), 0);
                    korvo::imaging::SetThreadCount(threads);
                    korvo::imaging::SetWideVectors(wide);
                    EXPECT_EQ(f.Filter(separable.get(), filter, 0.5, r.w, r.h, r.x0, r.y0), 1);
                    korvo::imaging::SetSeparableKernels(false);
                    EXPECT_EQ(f.Filter(plain.get(), filter, 0.5, r.w, r.h, r.x0, r.y0), 1);
                    korvo::imaging::SetSeparableKernels(true);
                    korvo::imaging::SetWideVectors(true);
                    korvo::imaging::SetThreadCount(0);
                    const std::vector<int> got = Values(*separable);
                    EXPECT_EQ(got, Values(*plain)) << "type " << c.type << " bits " << c.bits << " modulus " << c.modulus
                                                   << " filter " << filter << " rectangle " << r.w << " threads " << threads;
                    EXPECT_EQ(*std::max_element(got.begin(), got.end()), c.top) << "type " << c.type << " bits " << c.bits;
                    EXPECT_EQ(*std::min_element(got.begin(), got.end()), 0);
                }
}

TEST(ImageFunc, ImpossibleScaleOrRotationLeavesTheImage) {
    ImageFunc f;
    auto image = Make(kImageMono8, 3, 2, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(f.Scale(image.get(), 1e5, 1e5), -1);
    EXPECT_EQ(f.Rotate(image.get(), std::nan(""), false), -1);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(Values(*image), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(ImageFunc, DegenerateSizesKeepTheirValues) {
    ImageFunc f;
    struct Size { int w, h; };
    for (const Size s : {Size{0, 0}, Size{1, 1}, Size{1, 5}, Size{4, 1}}) {
        for (int type : {kImageMono8, kImageMono16, kImageRGB8}) {
            auto image = Flat(type, s.w, s.h, 77);
            const auto before = Values(*image);
            const int expected = s.w * s.h == 0 ? -1 : 1;
            EXPECT_EQ(f.Median(image.get(), 3), 1);
            EXPECT_EQ(f.Median(image.get(), 12), 1);
            EXPECT_EQ(f.MedianSpecial(image.get(), 3), 1);
            for (int t : {ImageFunc::kSharpen, ImageFunc::kBlur, ImageFunc::kUnsharpMask})
                EXPECT_EQ(f.Filter(image.get(), t, 1.0), 1);
            EXPECT_EQ(f.AdjustBrightnessContrast(image.get(), 50, 50, 50), 1);
            EXPECT_EQ(Values(*image), before) << s.w << "x" << s.h << " type " << type;
            std::unique_ptr<Image> turned;
            ASSERT_EQ(CImageLoader::CopyImage(turned, image.get()), 0);
            EXPECT_EQ(f.Rotate(turned.get(), 90, false), 1);
            EXPECT_EQ(turned->GetWidth(), s.h);
            EXPECT_EQ(turned->GetHeight(), s.w);
            EXPECT_EQ(Values(*turned), before);
            float mean = 0, variance, min, max, median;
            EXPECT_EQ(f.RegionStatistics(image.get(), mean, variance, min, max, median, 0, 0, 0, 0, false), expected);
            EXPECT_EQ(f.Entropy(image.get()), 0.0);
            EXPECT_EQ(f.HistogramEqualization(image.get(), 0, 0, 1, 1), 1);
            EXPECT_EQ(f.Scale(image.get(), 0.5, 2.0), expected);
            f.AdaptiveEqualization(image, 100, 255, 128, 128);
            ASSERT_TRUE(image);
        }
    }
}

TEST(ImageFunc, SharpenOfAnyStrengthEqualsTheWholePictureFloatRoute) {
    // A strength without a whole-number kernel (0.31) goes through float band by band; it must
    // equal the float route over the whole normalised rectangle: Convolve2D, times 1 / norm,
    // clamped to the sample range, rounded back. Across row bands, on one and on four threads.
    ImageFunc f;
    struct Case { int type, modulus, w, h; };
    for (const Case c : {Case{kImageMono8, 256, 23, 17}, Case{kImageMono16, 65536, 9, 70}, Case{kImageRGB8, 256, 40, 35}})
        for (const int threads : {1, 4}) {
            auto image = Pattern(c.type, c.w, c.h, c.modulus);
            const auto before = Values(*image);
            korvo::imaging::SetThreadCount(threads);
            ASSERT_EQ(f.Filter(image.get(), ImageFunc::kSharpen, 0.31), 1);
            korvo::imaging::SetThreadCount(0);
            double norm = 0;
            const korvo::imaging::Kernel2D kernel = ImageFunc::BuildKernel(ImageFunc::kSharpen, 0.31, norm);
            korvo::imaging::IntKernel unused;
            ASSERT_FALSE(korvo::imaging::MakeIntKernel(kernel, norm, unused));
            const float fullScale = c.type == kImageMono16 ? 65535.0f : 255.0f;
            korvo::imaging::FloatPlane values(c.w, c.h), out(c.w, c.h);
            for (std::size_t i = 0; i < before.size(); ++i) values.Samples()[i] = before[i] / fullScale;
            korvo::imaging::Convolve2D(std::as_const(values).View(), out.View(), kernel);
            const float highest = (c.type == kImageMono16 ? 65535.0f : 255.0f) / fullScale;
            std::vector<int> expected;
            for (float v : out.Samples()) {
                const float clamped = std::clamp(v * static_cast<float>(1.0 / norm), 0.0f, highest);
                expected.push_back(static_cast<int>(std::floor(clamped * static_cast<double>(fullScale) + 0.5)));
            }
            EXPECT_EQ(Values(*image), expected) << "type " << c.type << " threads " << threads;
        }
}

TEST(ImageFunc, EntropyFromSampleCountsEqualsTheFloatHistogram) {
    // Grey images count their samples once per value; the cells must be those of the float
    // histogram of the normalised rectangle, for 8 bits, 12 significant bits and 16 bits.
    struct Case { int type, bits, modulus; };
    for (const Case c : {Case{kImageMono8, 8, 256}, Case{kImageMono16, 12, 4096}, Case{kImageMono16, 16, 65536}}) {
        auto image = Pattern(c.type, 37, 29, c.modulus);
        image->SetSignificantBits(static_cast<std::uint16_t>(c.bits));
        const int w = 20, h = 15, x0 = 7, y0 = 4;
        std::unique_ptr<float[]> values = image->GetNormalizedRect(w, h, x0, y0);
        const auto counts =
            korvo::imaging::Histogram1D(korvo::imaging::PlaneView<const float>{values.get(), w, h, w}, 256);
        double expected = 0.0;
        for (const std::int64_t n : counts)
            if (n > 0) expected -= n / double(w * h) * std::log(n / double(w * h));
        EXPECT_EQ(ImageFunc().Entropy(image.get(), w, h, x0, y0), expected) << c.bits;
    }
}
