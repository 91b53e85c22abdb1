#include "platform/imaging/Convolve.h"

#include <gtest/gtest.h>

#include <random>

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
