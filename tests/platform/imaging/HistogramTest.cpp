/*
 * Checks histogram counting and in-place equalization. Equalization replaces each value inside an
 * input range by the share of in-range values up to and including its cell, scaled to an output
 * range, and leaves values outside the input range as they were. Pictures are held either as
 * fractions of full scale or as whole-number samples, and the last test runs both routes on the
 * same random data and demands equal results.
 */
#include "platform/imaging/Histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace korvo::imaging;

namespace {

// The list must not hold more than w * h values, since each one is written without a check.
FloatPlane FromBytes(int w, int h, const std::vector<int>& values) {
    FloatPlane p(w, h);
    for (std::size_t i = 0; i < values.size(); ++i) p.Samples()[i] = values[i] / 255.0f;
    return p;
}

std::vector<int> ToBytes(const FloatPlane& p) {
    std::vector<int> out;
    // Adding 0.5 before floor rounds to the nearest byte: a quarter of full scale is 63.75 and
    // becomes 64.
    for (float v : p.Samples()) out.push_back(static_cast<int>(std::floor(v * 255.0f + 0.5f)));
    return out;
}

}  // namespace

TEST(Histogram1D, EveryByteValueHasItsOwnCell) {
    FloatPlane p(256, 1);
    // Byte 255 becomes exactly 1.0, the upper edge of the range, and still has to land in the last
    // cell, 255, not in one beyond it.
    for (int v = 0; v < 256; ++v) p.At(v, 0) = v / 255.0f;
    const auto counts = Histogram1D(p.View(), 256);
    ASSERT_EQ(counts.size(), 256u);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(counts[c], 1) << c;
}

TEST(Histogram1D, OutOfRangeValuesGoToTheEndCells) {
    FloatPlane p(4, 1);
    p.Samples() = {-0.5f, 0.0f, 1.0f, 7.0f};
    const auto counts = Histogram1D(p.View(), 4);
    // -0.5 joins 0.0 in the first cell, and 7.0 joins 1.0 in the last.
    EXPECT_EQ(counts, (std::vector<std::int64_t>{2, 0, 0, 2}));
}

TEST(HistogramEqualize, KnownHistogramsByHand) {
    struct Case {
        const char* what;
        std::vector<int> in;
        // Input and output limits alternate, in the same order as the arguments of
        // HistogramEqualize, so mixing them up would still compile.
        float lowIn, lowOut, highIn, highOut;
        std::vector<int> out;
    };
    // Output range by hand: a quarter of the values gives 51 + 25.5 = 76.5, so 77. In the input
    // range case only two values are counted, so 100 gets 1/2 (127.5, so 128) and 150 gets 2/2.
    const Case cases[] = {
        // counts 1, 2, 1: cumulative 1/4, 3/4, 4/4 of 255
        {"three levels", {0, 100, 100, 200}, 0, 0, 1, 1, {64, 191, 191, 255}},
        // a flat picture maps to the top of the output range
        {"single level", {40, 40, 40, 40}, 0, 0, 1, 1, {255, 255, 255, 255}},
        // output range [0.2, 0.6] of full scale: 51 + 102 * C/N
        {"output range", {10, 20, 30, 40}, 0, 0.2f, 1, 0.6f, {77, 102, 128, 153}},
        // only 100 and 150 lie in [0.3, 0.7] of full scale (76.5 .. 178.5); the rest stays
        {"input range", {10, 100, 150, 250}, 0.3f, 0, 0.7f, 1, {10, 128, 255, 250}},
    };
    for (const Case& c : cases) {
        FloatPlane p = FromBytes(2, 2, c.in);
        HistogramEqualize(p.View(), 256, c.lowIn, c.lowOut, c.highIn, c.highOut);
        EXPECT_EQ(ToBytes(p), c.out) << c.what;
    }
}

TEST(HistogramEqualize, EmptyOrReversedRangeChangesNothing) {
    FloatPlane p = FromBytes(2, 1, {10, 200});
    const auto before = p.Samples();
    HistogramEqualize(p.View(), 256, 0.9f, 0, 0.1f, 1);
    EXPECT_EQ(p.Samples(), before);
    // The range covers bytes 242.25 to 252.45, so the count is zero and there is no total to
    // divide by.
    HistogramEqualize(p.View(), 256, 0.95f, 0, 0.99f, 1);  // no value inside
    EXPECT_EQ(p.Samples(), before);
}

TEST(HistogramEqualize, SampleTableMatchesTheFractionRoute) {
    std::mt19937 gen(99);
    struct Range { float lowIn, lowOut, highIn, highOut; };
    // The third range has its output limits swapped, so larger inputs get smaller outputs.
    const Range ranges[] = {{0, 0, 1, 1}, {0.1f, 0.2f, 0.9f, 0.8f}, {0.3f, 1, 0.7f, 0}};
    for (const Range& r : ranges)
        for (int fullScale : {255, 4095, 65535}) {
            // With full scale 4095 a sample of 65535 becomes a fraction of about 16, which tests
            // values far above the input range.
            std::uniform_int_distribution<int> d(0, fullScale == 255 ? 255 : 65535);  // 16-bit data may pass 4095
            Plane<std::uint16_t> samples(31, 7);
            for (auto& v : samples.Samples()) v = static_cast<std::uint16_t>(d(gen));
            if (fullScale == 255) {
                Plane<std::uint8_t> bytes(31, 7);
                for (std::size_t i = 0; i < bytes.Samples().size(); ++i)
                    bytes.Samples()[i] = static_cast<std::uint8_t>(samples.Samples()[i]);
                FloatPlane f(31, 7);
                // The fractions must be taken before the bytes are equalized, because that call
                // overwrites them.
                for (std::size_t i = 0; i < f.Samples().size(); ++i) f.Samples()[i] = bytes.Samples()[i] / 255.0f;
                HistogramEqualize(f.View(), 256, r.lowIn, r.lowOut, r.highIn, r.highOut);
                HistogramEqualize(bytes.View(), 255, 256, r.lowIn, r.lowOut, r.highIn, r.highOut);
                for (std::size_t i = 0; i < f.Samples().size(); ++i)
                    ASSERT_EQ(bytes.Samples()[i],
                              static_cast<std::uint8_t>(static_cast<long long>(std::floor(f.Samples()[i] * 255.0 + 0.5))));
                continue;
            }
            FloatPlane f(31, 7);
            const float scale = static_cast<float>(fullScale);
            for (std::size_t i = 0; i < f.Samples().size(); ++i) f.Samples()[i] = samples.Samples()[i] / scale;
            HistogramEqualize(f.View(), 256, r.lowIn, r.lowOut, r.highIn, r.highOut);
            HistogramEqualize(samples.View(), fullScale, 256, r.lowIn, r.lowOut, r.highIn, r.highOut);
            // The fraction is scaled back and rounded in double precision. It passes through long
            // long because converting a floating value straight to a type too narrow for it is
            // undefined.
            for (std::size_t i = 0; i < f.Samples().size(); ++i)
                ASSERT_EQ(samples.Samples()[i], static_cast<std::uint16_t>(static_cast<long long>(
                                                    std::floor(f.Samples()[i] * static_cast<double>(fullScale) + 0.5))))
                    << fullScale << " at " << i;
        }
}
