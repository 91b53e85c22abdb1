#include "platform/imaging/Convolve.h"
#include "platform/imaging/Parallel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>

using namespace korvo::imaging;

TEST(Convolve2D, MatchesDirectSumWithRepeatedEdges) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    // An off-centre 2x3 kernel shows both the mirroring of the kernel and the edge padding.
    Kernel2D k;
    k.rows = 2;
    k.cols = 3;
    k.centreRow = 1;
    k.centreCol = 0;
    k.weights = {1.0f, -2.0f, 0.5f, 0.0f, 3.0f, -1.0f};
    FloatPlane src(6, 5);
    for (float& v : src.Samples()) v = d(gen);
    FloatPlane out(6, 5);
    Convolve2D(src.View(), out.View(), k);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            double sum = 0;
            for (int r = -1; r <= 0; ++r)
                for (int c = 0; c <= 2; ++c)
                    sum += k.At(r, c) * src.At(ClampIndex(x - c, 6), ClampIndex(y - r, 5));
            EXPECT_NEAR(out.At(x, y), sum, 1e-5) << x << "," << y;
        }
}

TEST(Convolve2D, KernelIsMirroredAgainstCorrelation) {
    // weight +1 at row offset -1 and -1 at +1: dst(y) = src(y + 1) - src(y - 1), positive where
    // values grow downwards. Rows 0 0 1 1 give 0 1 1 0 (edges repeated).
    Kernel2D k = Kernel2D::Square(1);
    k.At(-1, 0) = 1.0f;
    k.At(1, 0) = -1.0f;
    FloatPlane src(1, 4);
    src.Samples() = {0, 0, 1, 1};
    FloatPlane out(1, 4);
    Convolve2D(src.View(), out.View(), k);
    EXPECT_EQ(out.Samples(), (std::vector<float>{0, 1, 1, 0}));
}

namespace {

// The five filter kernels of the image menu in whole numbers (Sharpen at strength 0.5 doubled),
// a lopsided one whose centre is off the middle, and kernels of rank one (which ConvolveRounded
// sums as rows of column sums) beside one that only nearly is.
std::vector<IntKernel> FilterKernels() {
    auto square = [](int radius, std::vector<std::int32_t> w, std::int64_t norm) {
        IntKernel k;
        k.rows = k.cols = 2 * radius + 1;
        k.centreRow = k.centreCol = radius;
        k.weights = std::move(w);
        k.norm = norm;
        return k;
    };
    IntKernel lopsided;
    lopsided.rows = 2;
    lopsided.cols = 4;
    lopsided.centreRow = 0;
    lopsided.centreCol = 3;
    lopsided.weights = {3, -7, 0, 11, -2, 5, 1, -4};
    lopsided.norm = 6;
    // (-1, 3) down times (2, 0, -5) across, centred on its first column and second row.
    IntKernel lopsidedRankOne{2, 3, 1, 0, {-2, 0, 5, 6, 0, -15}, 7};
    const std::vector<std::int32_t> binomial5 = {1, 4, 6, 4, 1};
    std::vector<std::int32_t> outer5;
    for (const std::int32_t a : binomial5)
        for (const std::int32_t b : binomial5) outer5.push_back(a * b);
    return {
        square(1, {-2, -2, -2, -2, 33, -2, -2, -2, -2}, 17),
        square(2, {0, 0, -1, 0, 0, 0, -8, -21, -8, 0, -1, -21, 299, -21, -1, 0, -8, -21, -8, 0, 0, 0, -1, 0, 0}, 179),
        square(1, {1, 2, 1, 0, 0, 0, -1, -2, -1}, 1),
        square(1, {1, 0, -1, 2, 0, -2, 1, 0, -1}, 1),
        square(2, {0, 0, 1, 0, 0, 0, 8, 21, 8, 0, 1, 21, 59, 21, 1, 0, 8, 21, 8, 0, 0, 0, 1, 0, 0}, 179),
        lopsided,
        // Rank one: an even norm (rounded exactly), an odd one (rounded through the reciprocal),
        // sums up to 65,280 on 8 bits (unsigned 16-bit sums) and beyond on 16, a zero first row
        // with a common factor 2 in the others, and negative factors both ways.
        square(1, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16),
        square(1, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 15),
        square(2, outer5, 256),
        square(1, {0, 0, 0, 2, 4, 2, -4, -8, -4}, 3),
        lopsidedRankOne,
        // Every row a multiple of the first at its first column, but not at its last.
        square(1, {1, 2, 1, 2, 4, 2, 1, 2, 2}, 17),
    };
}

template <class T>
void CompareRoundedWithReference(int maxValue) {
    std::mt19937 gen(99);
    std::uniform_int_distribution<int> d(0, maxValue);
    struct Size { int w, h; };
    // Widths across the 256-pixel row chunks, heights across the 32-row bands, single rows
    // and columns where every neighbour is a repeated edge.
    const Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {3, 3}, {255, 5}, {256, 2}, {257, 3}, {515, 7}, {17, 70}};
    const std::vector<IntKernel> kernels = FilterKernels();
    // Threads 1 and 4; the wide (AVX2) loops and the plain ones; kernels of rank one as rows of
    // column sums and through the plain sums.
    for (const bool separable : {true, false})
        for (const int threads : {1, 4})
            for (const Size& s : sizes)
                for (std::size_t k = 0; k < kernels.size(); ++k) {
                    SetWideVectors(threads == 1);
                    SetSeparableKernels(separable);
                    Plane<T> src(s.w, s.h);
                    for (T& v : src.Samples()) v = static_cast<T>(d(gen));
                    Plane<T> fast(s.w, s.h), slow(s.w, s.h);
                    SetThreadCount(threads);
                    EXPECT_TRUE(ConvolveRounded(std::as_const(src).View(), fast.View(), kernels[k], maxValue));
                    SetThreadCount(0);
                    SetWideVectors(true);
                    ConvolveRoundedReference(std::as_const(src).View(), slow.View(), kernels[k], maxValue);
                    const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " kernel " +
                                             std::to_string(k) + " threads " + std::to_string(threads) +
                                             (separable ? "" : " plain sums");
                    EXPECT_EQ(fast.Samples(), slow.Samples()) << what;
                    // In place gives the same.
                    EXPECT_TRUE(ConvolveRounded(std::as_const(src).View(), src.View(), kernels[k], maxValue));
                    EXPECT_EQ(src.Samples(), slow.Samples()) << "in place " << what;
                    SetSeparableKernels(true);
                    if (::testing::Test::HasFailure()) return;
                }
}

}  // namespace

TEST(ConvolveRounded, EqualsThePlainReferenceBitForBit) {
    CompareRoundedWithReference<std::uint8_t>(255);
    CompareRoundedWithReference<std::uint16_t>(65535);
    CompareRoundedWithReference<std::uint16_t>(4095);
}

TEST(ConvolveRounded, RoundsHalvesUpAndClampsByHand) {
    // One row, kernel [1 1] / 2 (a convolution: x and x - 1): (3 + 4) / 2 = 3.5 -> 4; the
    // Sobel-like [1 -1] gives x - (x - 1), negative -> 0.
    IntKernel mean{1, 2, 0, 0, {1, 1}, 2};
    Plane<std::uint8_t> src(3, 1);
    src.At(0, 0) = 3;
    src.At(1, 0) = 4;
    src.At(2, 0) = 1;
    Plane<std::uint8_t> out(3, 1);
    ASSERT_TRUE(ConvolveRounded(std::as_const(src).View(), out.View(), mean, 255));
    EXPECT_EQ(out.Samples(), (std::vector<std::uint8_t>{3, 4, 3}));
    IntKernel step{1, 2, 0, 0, {1, -1}, 1};
    ASSERT_TRUE(ConvolveRounded(std::as_const(src).View(), out.View(), step, 255));
    EXPECT_EQ(out.Samples(), (std::vector<std::uint8_t>{0, 1, 0}));
}

TEST(MakeIntKernel, ScalesHalvesAndRefusesOtherFractions) {
    Kernel2D k = Kernel2D::Square(1);
    std::fill(k.weights.begin(), k.weights.end(), -1.0f);
    k.At(0, 0) = 16.5f;
    IntKernel out;
    ASSERT_TRUE(MakeIntKernel(k, 8.5, out));
    EXPECT_EQ(out.At(0, 0), 33);
    EXPECT_EQ(out.At(1, 1), -2);
    EXPECT_EQ(out.norm, 17);
    k.At(0, 0) = 0.1f;
    EXPECT_FALSE(MakeIntKernel(k, 1.0, out));
}
