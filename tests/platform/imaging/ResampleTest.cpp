/*
 * Checks bilinear scaling and rotation of image planes in two ways: against small results worked
 * out by hand, and against slow but simple computations over many sizes, angles and factors. The
 * float routes are held to a small tolerance where trigonometry is involved, while the 8-bit and
 * 16-bit routes must equal the library's plain references exactly. Both sides of those typed
 * comparisons are brought to 16 bits first. Thread count and vector width are settings outside the
 * calls they affect, so they are set just before a fast call and put back before the reference
 * runs.
 */
#include "platform/imaging/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/imaging/Parallel.h"

using namespace korvo::imaging;

namespace {

// Counts from 1, so no source sample can be mistaken for the 0 that a rotation gives outside the
// picture.
FloatPlane Numbered(int w, int h) {
    FloatPlane p(w, h);
    for (int i = 0; i < w * h; ++i) p.Samples()[i] = static_cast<float>(i + 1);
    return p;
}

// Plain bilinear sample with a per-pixel area test, for comparison with the fast rotation.
float SlowSample(const FloatPlane& src, double x, double y) {
    // Sample centres lie at whole coordinates and each pixel reaches half a unit around its
    // centre. For a width of 23 the area runs from -0.5 up to, but not including, 22.5.
    if (x < -0.5 || x >= src.Width() - 0.5 || y < -0.5 || y >= src.Height() - 0.5) return 0.0f;
    // Floor, not a plain cast, keeps the weights within 0 to 1 left of the first centre: x = -0.25
    // gives x0 = -1 and fx = 0.75, where truncation would give 0 and -0.25. As x0 can be -1 and x0
    // + 1 can equal the width, indices pass through ClampIndex before At.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int i, int j) {
        return static_cast<double>(src.At(ClampIndex(i, src.Width()), ClampIndex(j, src.Height())));
    };
    const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
    const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
    return static_cast<float>(top * (1 - fy) + bottom * fy);
}

}  // namespace

TEST(ScaleBilinear, SizesAndSamplesByHand) {
    // Output column i reads source position (i + 0.5) / 2 - 0.5, that is -0.25, 0.25, 0.75 and
    // 1.25. The outer two are held at the end samples. All these values are exact in binary, so
    // plain equality works.
    FloatPlane src(2, 1);
    src.Samples() = {0.0f, 1.0f};
    const FloatPlane twice = ScaleBilinear(src.View(), 2.0, 1.0);
    ASSERT_EQ(twice.Width(), 4);
    ASSERT_EQ(twice.Height(), 1);
    EXPECT_EQ(twice.Samples(), (std::vector<float>{0.0f, 0.25f, 0.75f, 1.0f}));

    struct Case { int w, h; double sx, sy; int outW, outH; };
    // 3 by 0.5 is 1.5 and becomes 2; 4 by 0.1 is 0.4 and still leaves one column. A negative
    // factor in one direction empties both.
    const Case cases[] = {{3, 3, 0.5, 0.5, 2, 2}, {5, 4, 1.0, 2.5, 5, 10}, {4, 4, 0.1, 1.0, 1, 4},
                          {4, 4, -1.0, 1.0, 0, 0}};
    for (const Case& c : cases) {
        const FloatPlane r = ScaleBilinear(Numbered(c.w, c.h).View(), c.sx, c.sy);
        EXPECT_EQ(r.Width(), c.outW) << c.sx;
        EXPECT_EQ(r.Height(), c.outH) << c.sy;
    }
}

TEST(ScaleBilinear, FactorOneKeepsThatDirection) {
    const FloatPlane src = Numbered(3, 4);
    const FloatPlane r = ScaleBilinear(src.View(), 1.0, 1.0);
    EXPECT_EQ(r.Samples(), src.Samples());
}

TEST(Rotate, QuarterTurnsPermuteSamples) {
    const FloatPlane src = Numbered(3, 2);  // 1 2 3 / 4 5 6
    struct Case {
        double degrees;
        int w, h;
        std::vector<float> out;
    };
    // Counter-clockwise on screen: a quarter turn brings the right column to the top row.
    const Case cases[] = {{90, 2, 3, {3, 6, 2, 5, 1, 4}},
                          {180, 3, 2, {6, 5, 4, 3, 2, 1}},
                          {-90, 2, 3, {4, 1, 5, 2, 6, 3}},
                          {0, 3, 2, {1, 2, 3, 4, 5, 6}}};
    for (const Case& c : cases) {
        const FloatPlane r = Rotate(src.View(), c.degrees * 0.017453292519943295, 1, 1, false);
        // The sizes must stop the test on failure, because the loop below indexes the result by
        // the expected count.
        ASSERT_EQ(r.Width(), c.w) << c.degrees;
        ASSERT_EQ(r.Height(), c.h) << c.degrees;
        for (std::size_t i = 0; i < c.out.size(); ++i)
            EXPECT_NEAR(r.Samples()[i], c.out[i], 1e-5) << c.degrees << " at " << i;
    }
}

TEST(Rotate, KeepSizeCutsCornersAndZeroesOutside) {
    // 4x4 about (2, 2): result (X, Y) reads source (2 + (2 - Y) ... ) = (4 - Y, X); row 0 reads
    // column 4, which is outside, so it is 0.
    const FloatPlane src = Numbered(4, 4);
    const FloatPlane r = Rotate(src.View(), 90 * 0.017453292519943295, 2, 2, true);
    ASSERT_EQ(r.Width(), 4);
    ASSERT_EQ(r.Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The condition also keeps At from being asked for column 4 when y is 0. Row 1 reads
            // column 3 from top to bottom: 4, 8, 12, 16.
            const float expected = (4 - y) < 4 ? src.At(4 - y, x) : 0.0f;
            EXPECT_NEAR(r.At(x, y), expected, 1e-5) << x << "," << y;
        }
}

TEST(Rotate, MatchesPlainSamplingAtAnyAngle) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    FloatPlane src(23, 17);
    for (float& v : src.Samples()) v = d(gen);
    for (double degrees : {30.0, -47.0, 135.0, 1e-3}) {
        for (bool keep : {true, false}) {
            const double a = degrees * 0.017453292519943295;
            const double cx = 11, cy = 8;
            const FloatPlane r = Rotate(src.View(), a, cx, cy, keep);
            const double c = std::cos(a), s = std::sin(a);
            // u0 and v0 are the offset of result pixel (0, 0) from the rotation centre. With the
            // size kept, the centre stays on its own pixel, so the offset is just -cx, -cy.
            double u0 = -cx, v0 = -cy;
            if (!keep) {  // result centred on the rotated picture
                u0 = -(r.Width() - 1) / 2.0;
                v0 = -(r.Height() - 1) / 2.0;
                // rotated pixel centres span symmetric about the rotated source's middle
                const double mx = (src.Width() - 1) / 2.0 - cx, my = (src.Height() - 1) / 2.0 - cy;
                // The sampling below turns result offsets into source offsets, so the source's
                // middle has to be turned the opposite way, hence the swapped signs of s. Here
                // (11, 8) is the middle of 23 x 17, so mx and my are 0; another centre makes the
                // shift count.
                u0 += mx * c + my * s;
                v0 += -mx * s + my * c;
            }
            for (int y = 0; y < r.Height(); ++y)
                for (int x = 0; x < r.Width(); ++x) {
                    const double du = u0 + x, dv = v0 + y;
                    const float expected = SlowSample(src, cx + du * c - dv * s, cy + du * s + dv * c);
                    ASSERT_NEAR(r.At(x, y), expected, 1e-4) << degrees << " keep " << keep << " at " << x << "," << y;
                }
        }
    }
}

namespace {

// Draws as int because the standard distribution is not defined for 8-bit types. maxValue must fit
// in T, or the cast changes the value.
template <class T>
Plane<T> RandomSamples(int w, int h, int maxValue, std::mt19937& gen) {
    std::uniform_int_distribution<int> d(0, maxValue);
    Plane<T> p(w, h);
    for (T& v : p.Samples()) v = static_cast<T>(d(gen));
    return p;
}

// Copies values without rescaling, so 255 stays 255 and results of either sample type compare
// directly with the 16-bit reference.
template <class T>
Plane<std::uint16_t> Widened(const Plane<T>& p) {
    Plane<std::uint16_t> out(p.Width(), p.Height());
    for (std::size_t i = 0; i < p.Samples().size(); ++i) out.Samples()[i] = p.Samples()[i];
    return out;
}

// Fast typed rotation and scaling against their plain references, for both sample types,
// odd sizes, 1-pixel sides, angles that cut corners or turn exactly, and 1 or 4 threads.
template <class T>
void CompareResamplingWithReference(int maxValue) {
    // One generator runs through all sizes and both thread counts, so adding or reordering a size
    // changes the pictures of those after it.
    std::mt19937 gen(5);
    struct Size { int w, h; };
    // 700 columns grown by 3.3 pass the 2048-column tiles of the growing scale.
    const Size sizes[] = {{1, 1}, {1, 7}, {9, 1}, {2, 2}, {23, 17}, {64, 70}, {700, 3}};
    for (const int threads : {1, 4})
        for (const Size& z : sizes) {
            const Plane<T> src = RandomSamples<T>(z.w, z.h, maxValue, gen);
            const Plane<std::uint16_t> wide = Widened(src);
            for (double degrees : {0.0, 10.0, -47.0, 90.0, 135.0, 180.0, 1e-3})
                for (bool keep : {true, false}) {
                    const double a = degrees * 0.017453292519943295;
                    RotationFrame frame;
                    // The frame belongs to this angle and centre, so the same ones go to both
                    // rotations below. The centre is halved in integers: 23 gives 11 and 1 gives
                    // 0.
                    ASSERT_TRUE(FrameRotation(z.w, z.h, a, z.w / 2, z.h / 2, keep, frame));
                    // Prefilled with 77 so that a pixel left unwritten outside the source does not
                    // pass as 0.
                    Plane<T> fast(frame.width, frame.height, T(77));
                    Plane<std::uint16_t> slow(frame.width, frame.height);
                    SetThreadCount(threads);
                    EXPECT_TRUE(RotateInto(src.View(), fast.View(), a, z.w / 2, z.h / 2, frame));
                    // Put back before the assertion, which leaves the function on failure and
                    // would otherwise carry this thread count into later tests.
                    SetThreadCount(0);
                    RotateReference(wide.View(), slow.View(), a, z.w / 2, z.h / 2, frame);
                    ASSERT_EQ(Widened(fast).Samples(), slow.Samples())
                        << z.w << "x" << z.h << " " << degrees << " keep " << keep << " threads " << threads;
                }
            for (const double f : {0.37, 1.0, 2.0, 3.3})
                for (const double g : {0.5, 1.0, 1.7}) {
                    int w = 0, h = 0;
                    // The factors only choose the result's size. The scaling calls get no factors
                    // and have just the two planes to work from: 700 by 3.3 gives 2310 columns.
                    ASSERT_TRUE(ScaledSize(z.w, z.h, f, g, w, h));
                    Plane<T> fast(w, h);
                    Plane<std::uint16_t> slow(w, h);
                    SetThreadCount(threads);
                    // Tied to the thread count: one thread runs with wide vectors on, four threads
                    // with them off.
                    SetWideVectors(threads == 1);   // the wide (AVX2) loops and the plain ones
                    EXPECT_TRUE(ScaleBilinearInto(src.View(), fast.View()));
                    SetThreadCount(0);
                    SetWideVectors(true);
                    ScaleBilinearReference(wide.View(), slow.View());
                    ASSERT_EQ(Widened(fast).Samples(), slow.Samples()) << z.w << "x" << z.h << " by " << f << ", " << g;
                }
        }
}

}  // namespace

TEST(ResampleSamples, FastRoutesEqualThePlainReferencesBitForBit) {
    CompareResamplingWithReference<std::uint8_t>(255);
    CompareResamplingWithReference<std::uint16_t>(65535);
}

TEST(ResampleSamples, QuarterTurnAndDoublingByHand) {
    Plane<std::uint8_t> src(3, 2);
    src.Samples() = {1, 2, 3, 4, 5, 6};
    RotationFrame frame;
    ASSERT_TRUE(FrameRotation(3, 2, 90 * 0.017453292519943295, 1, 1, false, frame));
    Plane<std::uint8_t> turned(frame.width, frame.height);
    // Equality is exact here although the cosine of this angle is not quite 0 in double precision:
    // the integer samples must absorb that error.
    ASSERT_TRUE(RotateInto(std::as_const(src).View(), turned.View(), 90 * 0.017453292519943295, 1, 1, frame));
    EXPECT_EQ(turned.Samples(), (std::vector<std::uint8_t>{3, 6, 2, 5, 1, 4}));
    Plane<std::uint8_t> row(2, 1);
    row.Samples() = {0, 100};
    Plane<std::uint8_t> twice(4, 1);
    ASSERT_TRUE(ScaleBilinearInto(std::as_const(row).View(), twice.View()));
    // The same positions as in the float doubling, a quarter and three quarters of the way from 0
    // to 100.
    EXPECT_EQ(twice.Samples(), (std::vector<std::uint8_t>{0, 25, 75, 100}));
}
