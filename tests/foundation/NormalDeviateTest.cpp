/*
 * Checks NormalDeviate at three levels: the raw 64-bit draws against fixed values, the
 * repeatability of seeded sequences, and the statistics of the normal and uniform draws. The
 * statistical tests use fixed seeds, so a given generator passes or fails them the same way on
 * each run.
 */
#include "foundation/NormalDeviate.h"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

// Raw draws worked out from the generator's definition with exact 64-bit integer arithmetic
// in an independent program.
TEST(NormalDeviate, SeedingGivesTheCombinedGeneratorsSequence) {
    struct Case { std::uint64_t seed; std::uint64_t draws[3]; };
    const Case cases[] = {
        {0, {1454121425012434822ULL, 1060667887419232322ULL, 9308986122101090684ULL}},
        {1, {17925598777506749664ULL, 7585103483612287758ULL, 11728924528140059023ULL}},
        {12345, {16199849379344951119ULL, 17329134056577114601ULL, 15547011825899341289ULL}},
    };
    for (const Case& c : cases) {
        NormalDeviate g;
        g.Seed(c.seed);
        for (std::uint64_t want : c.draws) EXPECT_EQ(g.NextUInt64(), want) << "seed " << c.seed;
    }
}

TEST(NormalDeviate, EqualSeedsRepeatAndOtherSeedsDiffer) {
    NormalDeviate a(0.0, 1.0, 0), b(0.0, 1.0, 0), c(0.0, 1.0, 1);
    bool anyDifferent = false;
    for (int i = 0; i < 20; ++i) {
        const double x = a.Next();
        EXPECT_EQ(x, b.Next());
        // Once a difference is found the short circuit stops drawing from c, which is harmless
        // because one difference is enough.
        anyDifferent = anyDifferent || x != c.Next();
    }
    EXPECT_TRUE(anyDifferent);

    // Re-seeding restarts the sequence.
    NormalDeviate d(5.0, 2.0, 77);
    const double first = d.Next();
    d.Next();
    // The second draw has moved the state on, so matching the first needs a full restart that also
    // keeps mean 5 and deviation 2.
    d.Seed(77);
    EXPECT_EQ(d.Next(), first);
}

TEST(NormalDeviate, DrawsFollowTheNormalDistribution) {
    NormalDeviate g(0.0, 1.0, 2024);
    const int n = 200000;
    double sum = 0, sumSq = 0;
    int within1 = 0, within2 = 0;
    for (int i = 0; i < n; ++i) {
        const double x = g.Next();
        sum += x;
        sumSq += x * x;
        within1 += std::fabs(x) < 1.0;
        within2 += std::fabs(x) < 2.0;
    }
    const double mean = sum / n;
    const double var = sumSq / n - mean * mean;
    // Bounds of about five standard errors of each estimate.
    EXPECT_NEAR(mean, 0.0, 0.012);
    // The variance of n normal draws has standard error sqrt(2/n), here 0.0032, and five of them
    // give 0.016.
    EXPECT_NEAR(var, 1.0, 0.016);
    EXPECT_NEAR(double(within1) / n, 0.682689, 0.006);
    EXPECT_NEAR(double(within2) / n, 0.954500, 0.003);

    NormalDeviate shifted(10.0, 3.0, 2024);
    NormalDeviate standard(0.0, 1.0, 2024);
    // Equal seeds give both generators the same underlying draws, so only rounding may separate
    // the two sides.
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(shifted.Next(), 10.0 + 3.0 * standard.Next(), 1e-12);

    // A zero deviation is valid input and must return the mean exactly.
    NormalDeviate flat(4.5, 0.0, 3);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(flat.Next(), 4.5);
}

TEST(NormalDeviate, UniformDrawsFillTheUnitInterval) {
    NormalDeviate g(0.0, 1.0, 9);
    const int n = 100000;
    double sum = 0;
    int low = 0;
    for (int i = 0; i < n; ++i) {
        const double u = g.NextUniform();
        // ASSERT ends the test at the first draw out of range, and both ends of the interval are
        // accepted.
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 1.0);
        sum += u;
        low += u < 0.1;
    }
    EXPECT_NEAR(sum / n, 0.5, 0.005);
    EXPECT_NEAR(double(low) / n, 0.1, 0.005);
}
