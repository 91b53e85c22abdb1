/*
 * Pins the results of a utility class's number, random, sorting, vector and matrix helpers to
 * hand-worked values, edge cases included. Each test makes its own EngineUtil, and many helpers
 * answer through arguments the caller supplies, so several tests fill those with junk first to
 * prove they are overwritten. The random helpers draw from one generator that lives outside the
 * object: korvo::CrtSrand has to run before the draws it governs, and an extra draw anywhere
 * shifts all later ones. Exact comparison is used where the last bit matters, a tolerance where
 * rounding is expected.
 */
#include "foundation/EngineUtil.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CrtRandom.h"

namespace {
using Mat = EngineUtil::NestedMatrix;
}

TEST(EngineUtil, IntegerHelpers) {
    EngineUtil u;
    struct Case { int a; int mod2; };
    // The remainder takes the sign of the first operand: -7 = 2 * (-3) - 1 gives -1. A test for
    // odd numbers must therefore compare with 0, not with 1.
    const Case cases[] = {{4, 0}, {7, 1}, {-7, -1}, {-4, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(u.Mod2(c.a), c.mod2) << c.a;
    EXPECT_TRUE(u.IsMultipleOf(12, 4));
    EXPECT_FALSE(u.IsMultipleOf(12, 5));
    EXPECT_TRUE(u.IsMultipleOf(-9, 3));
    EXPECT_FALSE(u.IsMultipleOf(5, 0));   // no division by zero
    EXPECT_EQ(u.MaxInt(-3, 2), 2);
    EXPECT_EQ(u.MinInt(-3, 2), -3);
    EXPECT_EQ(u.Det2(1, 2, 3, 4), -2.0);
}

// The cases fit half of atan2(2c, b - a), turned into degrees: for (1, 3, 1) that is atan2(2, 2) /
// 2 = 22.5. With a > b and c = 0 the second argument is negative, which gives 90 and not 0.
TEST(EngineUtil, PrincipalAngleInDegrees) {
    EngineUtil u;
    struct Case { double a, b, c, angle, tol; };
    const Case cases[] = {
        {1, 1, 0.5, 45.00000000000001, 0},    // equal moments, positive product moment
        {1, 1, -0.5, -45.00000000000001, 0},
        {1, 1, 0, 0, 0},
        {2, 1, 0, 90, 1e-9},                  // atan2(+0, negative) is pi
        {2, 1, -0.0, 90, 1e-9},               // sums that cancel to -0.0: still 90, never -90
        {1, 2, 0, 0, 0},
        {1, 3, 1, 22.5, 1e-9},                // 0.5 * atan2(1, 1)
    };
    // A tolerance of 0 selects exact equality, so even the last digit of 45.00000000000001 is
    // fixed; reordering the conversion to degrees could change it.
    for (const auto& c : cases) {
        if (c.tol == 0)
            EXPECT_EQ(u.PrincipalAngle(c.a, c.b, c.c), c.angle) << c.a << " " << c.b << " " << c.c;
        else
            EXPECT_NEAR(u.PrincipalAngle(c.a, c.b, c.c), c.angle, c.tol) << c.a << " " << c.b;
    }
}

TEST(EngineUtil, EllipseAxesKeepTheAreaAndGiveTheAxisRatio) {
    EngineUtil u;
    // An axis-aligned ellipse of semi-axes 3 and 1: area pi*3, second moments
    // Ixx-like a = A * 9 / 4 along the long axis and b = A * 1 / 4 along the short one.
    const double area = std::numbers::pi * 3.0;
    const double a = area * 9.0 / 4.0, b = area / 4.0;
    double minor = 0, major = 0;
    // The ratio is long over short, the root of the moment ratio: sqrt((9/4) / (1/4)) = 3. The
    // axes are then sized so that pi * minor * major gives the area back, here about 1 and 3.
    const double ratio = u.EllipseAxes(a, b, 0.0, area, minor, major);
    EXPECT_NEAR(ratio, 3.0, 1e-12);
    EXPECT_NEAR(major / minor, 3.0, 1e-12);
    EXPECT_NEAR(3.14159265359 * minor * major, area, 1e-9);
    EXPECT_DOUBLE_EQ(u.EllipseAspectRatio(a, b, 0.0, area), ratio);
    // Rotating the ellipse (non-zero product moment) keeps the ratio.
    const double th = 0.3, cs = std::cos(th), sn = std::sin(th);
    // Turning keeps both ar + br = a + b and ar * br - cr * cr = a * b, so the principal moments,
    // and with them the ratio, stay as they were.
    const double ar = a * cs * cs + b * sn * sn, br = a * sn * sn + b * cs * cs,
                 cr = (a - b) * sn * cs;
    EXPECT_NEAR(u.EllipseAspectRatio(ar, br, cr, area), 3.0, 1e-9);
    // A zero area raises no error but yields a non-finite ratio, which the caller has to test for.
    EXPECT_FALSE(std::isfinite(u.EllipseAspectRatio(a, b, 0.0, 0.0)));
}

TEST(EngineUtil, RandomUniformMapsTheDrawOntoBothEnds) {
    EngineUtil u;
    // Seed 1 gives the draws 41, 18467, 6334 of the C runtime's sequence.
    korvo::CrtSrand(1);
    // The value is low + draw * (high - low) / 32767, so the first draw, 41, gives about 0.319
    // here and the next, 18467, gives about 0.127 on [-1, 1].
    EXPECT_DOUBLE_EQ(u.RandomUniform(0, 255), 41.0 * 255.0 / 32767.0);
    EXPECT_DOUBLE_EQ(u.RandomUniform(-1, 1), -1 + 18467.0 * 2.0 / 32767.0);
    bool sawLow = false, sawHigh = false;
    korvo::CrtSrand(7);
    // One given draw out of 32768 turns up about six times in 200000, enough to meet both ends.
    // Since the upper end can be returned, code that truncates the result to an index must allow
    // for it.
    for (int i = 0; i < 200000; ++i) {
        const double v = u.RandomUniform(0, 255);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 255.0);
        sawLow |= v == 0.0;
        sawHigh |= v == 255.0;   // the draw 32767 gives exactly b
    }
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
}

// The third argument reseeds the generator from the clock's whole seconds, so asking for it on
// every call in a quick loop returns one value over and over.
TEST(EngineUtil, ReseedingInTheSameSecondRepeatsTheDraw) {
    EngineUtil u;
    // Retry across a second boundary: two calls must share one clock second.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        const double first = u.RandomUniform(0, 1000, true);
        const double second = u.RandomUniform(0, 1000, true);
        // If the second changed between the two readings, the calls may have had different seeds;
        // the attempt proves nothing and is repeated.
        if (std::time(nullptr) != before) continue;
        EXPECT_EQ(first, second);
        return;
    }
    FAIL() << "the clock kept crossing a second boundary";
}

TEST(EngineUtil, RandomGaussianHasTheRequestedSpread) {
    EngineUtil u;
    korvo::CrtSrand(12345);
    const int n = 20000;
    double sum = 0, sumSq = 0;
    for (int i = 0; i < n; ++i) {
        const double g = u.RandomGaussian(2.5);
        // One infinite or NaN sample would spoil both running sums, so each is checked before it
        // is added.
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        sumSq += g * g;
    }
    const double mean = sum / n, sd = std::sqrt(sumSq / n - mean * mean);
    // With 20000 samples the mean strays by about 2.5 / sqrt(20000) = 0.018 and the spread by
    // about 0.0125, so 0.1 leaves ample room.
    EXPECT_NEAR(mean, 0.0, 0.1);
    EXPECT_NEAR(sd, 2.5, 0.1);
}

TEST(EngineUtil, RandomWeightedIndexNeverPicksAnEarlierZeroWeight) {
    EngineUtil u;
    korvo::CrtSrand(3);
    for (int i = 0; i < 70000; ++i) {
        // The draw is k/32767 of the total; it reaches the total only for k = 32767.
        const int idx = u.RandomWeightedIndex({0, 1, 0});
        ASSERT_TRUE(idx == 1 || idx == 2) << idx;
    }
    // Replaying the sequence: index 2 comes exactly when the draw is 32767.
    korvo::CrtSrand(3);
    // The draws are recorded, then the same seed is replayed through the method. This works only
    // while each call takes exactly one draw. For 32767 the target equals the total 1, no running
    // sum exceeds it, and the last index is returned although its weight is 0.
    std::vector<int> draws;
    for (int i = 0; i < 70000; ++i) draws.push_back(korvo::CrtRand());
    korvo::CrtSrand(3);
    for (int d : draws) ASSERT_EQ(u.RandomWeightedIndex({0, 1, 0}), d == 32767 ? 2 : 1);

    EXPECT_EQ(u.RandomWeightedIndex({5.0}), 0);
    EXPECT_EQ(u.RandomWeightedIndex({}), -1);

    // Frequencies follow the weights.
    korvo::CrtSrand(11);
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 30000; ++i) ++counts[u.RandomWeightedIndex({1, 2, 3})];
    EXPECT_NEAR(counts[0] / 30000.0, 1.0 / 6, 0.015);
    EXPECT_NEAR(counts[1] / 30000.0, 2.0 / 6, 0.015);
    EXPECT_NEAR(counts[2] / 30000.0, 3.0 / 6, 0.015);
}

TEST(EngineUtil, InterpolationAndRounding) {
    EngineUtil u;
    struct Case { double x, x0, x1, y0, y1; bool extrapolate; double want; };
    // Between the ends, and beyond them with the flag set, the line is followed: x = 5 gives 10 +
    // 5 * 10 / 2 = 35. Without the flag the nearer end's y is returned, here 20.
    const Case cases[] = {
        {5, 0, 2, 10, 20, false, 20}, {5, 0, 2, 10, 20, true, 35}, {-1, 0, 2, 10, 20, false, 10},
        {-1, 0, 2, 10, 20, true, 5},  {1, 0, 2, 10, 20, false, 15},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(u.LinearInterpolate(c.x, c.x0, c.x1, c.y0, c.y1, c.extrapolate), c.want)
            << c.x << " " << c.extrapolate;

    struct Round { double x; int n; double want; };
    // Halves go up, towards plus infinity: -2.5 becomes -2, where std::round would give -3.
    const Round rounds[] = {{3.14159, 2, 3.14}, {2.5, 0, 3.0}, {-2.5, 0, -2.0}, {1.23456789, 5, 1.23457},
                            {0.125, 2, 0.13}};
    for (const auto& r : rounds) EXPECT_DOUBLE_EQ(u.RoundToDigits(r.x, r.n), r.want) << r.x << " " << r.n;
}

TEST(EngineUtil, VectorStatistics) {
    EngineUtil u;
    double mean = 9, sd = 9, mn = 9, mx = 9, rms = 9;
    // A single value leaves all five outputs at 0, even the minimum and maximum, which are not 7.
    u.VectorStatistics({7.0}, mean, sd, mn, mx, rms);
    EXPECT_EQ(std::vector<double>({mean, sd, mn, mx, rms}), std::vector<double>(5, 0.0));
    u.VectorStatistics({1.0, 3.0}, mean, sd, mn, mx, rms);
    EXPECT_DOUBLE_EQ(mean, 2.0);
    EXPECT_DOUBLE_EQ(sd, std::sqrt(2.0));
    EXPECT_EQ(mn, 1.0);
    EXPECT_EQ(mx, 3.0);
    EXPECT_DOUBLE_EQ(rms, std::sqrt(5.0));

    // This deviation divides by n, the one above by n - 1: for {1, 3} the squared deviations sum
    // to 2, giving sqrt(2 / 2) = 1 here and sqrt(2 / 1) there. The two are not interchangeable.
    u.MeanStdDev({1.0, 3.0}, mean, sd);
    EXPECT_DOUBLE_EQ(mean, 2.0);
    EXPECT_DOUBLE_EQ(sd, 1.0);
    u.MeanStdDev({4.0}, mean, sd);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(sd, 0.0);
}

TEST(EngineUtil, VectorHelpers) {
    EngineUtil u;
    const std::vector<double> v = {10, 20, 30};
    struct Case { int i; double want; };
    const Case cases[] = {{-1, 30}, {-3, 10}, {0, 10}, {2, 30}, {3, 10}, {5, 30}};
    for (const auto& c : cases) EXPECT_EQ(u.CyclicAt(v, c.i), c.want) << c.i;

    // On equal magnitudes the first index wins.
    EXPECT_EQ(u.IndexOfMaxAbs({-5, 5}), 0);
    EXPECT_EQ(u.IndexOfMaxAbs({1, -7, 3}), 1);
    EXPECT_EQ(u.IndexOfMaxAbs({-9}), 0);
    EXPECT_EQ(u.MinValue({3, -2, 5}), -2);
    EXPECT_EQ(u.MinValue({4}), 4);
    EXPECT_EQ(u.FindIndex({4, 8, 8}, 8), 1);
    EXPECT_EQ(u.FindIndex({4, 8}, 5), -1);

    std::vector<double> s = {1, -2};
    u.ScaleVector(s, 3);
    EXPECT_EQ(s, std::vector<double>({3, -6}));
    EXPECT_EQ(u.DotProduct({1, 2, 3}, {4, 5, 6}), 32);
    EXPECT_EQ(u.VectorNorm({3, 4}), 5);
    // x cross y = z; (1,2,3) x (4,5,6) = (-3, 6, -3)
    const std::vector<double> a = {1, 2, 3}, b = {4, 5, 6};
    EXPECT_EQ(u.CrossX(a, b), -3);
    EXPECT_EQ(u.CrossY(a, b), 6);
    EXPECT_EQ(u.CrossZ(a, b), -3);

    std::vector<double> m = {4, 1, 3, 2};
    double median = 0;
    // The caller's vector is left sorted, and an even count takes the upper middle value, element
    // 4 / 2 = 2, not the average 2.5.
    u.Median(m, median);
    EXPECT_EQ(median, 3);
    EXPECT_EQ(m, std::vector<double>({1, 2, 3, 4}));
}

TEST(EngineUtil, ResizeKeepsAMatrixOfTheRightShapeAndZeroesOtherwise) {
    EngineUtil u;
    Mat m = {{1, 2, 3}, {4, 5, 6}};
    u.ResizeMatrix(m, 2, 3);
    EXPECT_EQ(m, Mat({{1, 2, 3}, {4, 5, 6}}));
    u.ResizeMatrix(m, 3, 2);
    EXPECT_EQ(m, Mat({{0, 0}, {0, 0}, {0, 0}}));
    // A non-zero entry makes the next check meaningful: a change of shape clears everything, even
    // entries that would still fit.
    m[1][1] = 7;
    u.ResizeMatrix(m, 3, 3);
    EXPECT_EQ(m, Mat(3, std::vector<double>(3, 0.0)));
    Mat empty;
    u.ResizeMatrix(empty, 0, 4);
    EXPECT_TRUE(empty.empty());
    u.ZeroMatrix(m);
    u.ClearMatrix(m);
    EXPECT_TRUE(m.empty());
}

TEST(EngineUtil, MatrixArithmeticInPlace) {
    EngineUtil u;
    const Mat A = {{1, 2, 3}, {4, 5, 6}};
    const Mat B = {{7, 8}, {9, 10}, {11, 12}};
    // The output already has its final shape, and the 99s show that results replace old contents
    // instead of adding to them.
    Mat C = {{99, 99}, {99, 99}};
    u.MultiplyMatrices(A, B, C);
    EXPECT_EQ(C, Mat({{58, 64}, {139, 154}}));

    std::vector<double> y = {5, 5};
    u.MultiplyMatrixVector(A, {1, 0, -1}, y);
    EXPECT_EQ(y, std::vector<double>({-2, -2}));

    Mat T(3, std::vector<double>(2));
    u.TransposeMatrix(A, T);
    EXPECT_EQ(T, Mat({{1, 4}, {2, 5}, {3, 6}}));

    Mat S = A;
    u.AddMatrix(S, A);
    EXPECT_EQ(S, Mat({{2, 4, 6}, {8, 10, 12}}));
    u.SubtractMatrix(S, A);
    EXPECT_EQ(S, A);
    u.ScaleMatrix(S, -1);
    EXPECT_EQ(S, Mat({{-1, -2, -3}, {-4, -5, -6}}));

    Mat D(2, std::vector<double>(2));
    u.CopySubMatrix(B, D, 1, 0);
    EXPECT_EQ(D, Mat({{9, 10}, {11, 12}}));

    Mat inv(2, std::vector<double>(2));
    u.Invert2x2({{4, 7}, {2, 6}}, inv);
    EXPECT_DOUBLE_EQ(inv[0][0], 0.6);
    EXPECT_DOUBLE_EQ(inv[0][1], -0.7);
    EXPECT_DOUBLE_EQ(inv[1][0], -0.2);
    EXPECT_DOUBLE_EQ(inv[1][1], 0.4);
    u.Invert2x2({{1, 2}, {2, 4}}, inv);
    EXPECT_FALSE(std::isfinite(inv[0][0]));

    struct Case { Mat m; double det; };
    // Only the 2x2 and 3x3 cases are worked out; the 4x4 and 1x1 ones return -1, though their
    // determinants are 0 and 5. As -1 can also be a real determinant, callers should check the
    // size beforehand.
    const Case cases[] = {
        {{{4, 7}, {2, 6}}, 10},
        {{{2, 0, 1}, {1, 3, 2}, {1, 1, 2}}, 6},
        {Mat(4, std::vector<double>(4, 1.0)), -1},
        {{{5}}, -1},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(u.Determinant(c.m), c.det) << c.m.size();
}

TEST(EngineUtil, SortsAreStableInBothDirections) {
    EngineUtil u;
    std::vector<double> v = {3, 1, 2, 1};
    u.SortValues(v, false);
    EXPECT_EQ(v, std::vector<double>({3, 2, 1, 1}));

    struct IntCase { std::vector<int> in; bool asc; std::vector<int> out; };
    const IntCase ints[] = {
        {{5, -1, 0, 3}, true, {0, 3, 5, -1}},   // -1 is 0xFFFFFFFF unsigned
        {{5, -1, 0, 3}, false, {-1, 5, 3, 0}},
    };
    for (const auto& c : ints) {
        std::vector<int> s = c.in;
        u.SortInts(s, c.asc);
        EXPECT_EQ(s, c.out) << c.asc;
    }

    // Equal keys keep the ids in their input order, ascending and descending.
    struct PairCase {
        bool asc;
        std::vector<int> a, b;
        std::vector<double> keys;
        std::vector<int> aOut, bOut;
        std::vector<double> keysOut;
    };
    // Descending order is not the ascending result reversed: that would give ids 3, 1, 4, 2 and
    // swap equal keys.
    const PairCase pairs[] = {
        {true, {1, 2, 3, 4}, {10, 20, 30, 40}, {0.5, 0.1, 0.5, 0.1},
         {2, 4, 1, 3}, {20, 40, 10, 30}, {0.1, 0.1, 0.5, 0.5}},
        {false, {1, 2, 3, 4}, {10, 20, 30, 40}, {0.5, 0.1, 0.5, 0.1},
         {1, 3, 2, 4}, {10, 30, 20, 40}, {0.5, 0.5, 0.1, 0.1}},
        // The count comes from the first list: the trailing key stays where it is.
        {true, {1, 2}, {10, 20}, {0.9, 0.2, 0.0}, {2, 1}, {20, 10}, {0.2, 0.9, 0.0}},
    };
    for (const auto& c : pairs) {
        std::vector<int> a = c.a, b = c.b;
        std::vector<double> keys = c.keys;
        u.SortIdPairsByValue(a, b, keys, c.asc);
        EXPECT_EQ(a, c.aOut) << c.asc;
        EXPECT_EQ(b, c.bOut) << c.asc;
        EXPECT_EQ(keys, c.keysOut) << c.asc;
    }

    std::vector<Vector2> pts = {{1, 1}, {2, 2}, {3, 3}};
    std::vector<int> pkeys = {7, -2, 7};
    u.SortPointsByKey(pts, pkeys, true);
    EXPECT_EQ(pkeys, std::vector<int>({7, 7, -2}));
    EXPECT_EQ(pts[0].x, 1);
    EXPECT_EQ(pts[1].x, 3);
    EXPECT_EQ(pts[2].x, 2);
}

TEST(EngineUtil, IdAndNameLookups) {
    EngineUtil u;
    struct Case { std::vector<int> a, b, common; };
    // A repeated id appears as often as both lists hold it, so 3 comes out twice; the result is
    // sorted.
    const Case cases[] = {
        {{3, 1, 3}, {3, 3, 2}, {3, 3}},
        {{-1, 4, 2}, {2, -1}, {2, -1}},   // unsigned order: -1 last
        {{1, 2}, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(u.IntersectIds(c.a, c.b), c.common);

    const std::vector<std::string> names = {"Cell", "cell", "Wound", "cell"};
    EXPECT_EQ(u.FindName(names, "cell"), 1);
    EXPECT_EQ(u.FindName(names, "WOUND"), -1);
    EXPECT_TRUE(u.ContainsName(names, "Wound"));
    EXPECT_FALSE(u.ContainsName(names, "Yolk"));
}
