/*
 * Pins CrtRand() to the sequence the Windows C runtime gives after seed 1, then checks that
 * seeding again replays the same 100 draws within 0 to kCrtRandMax.
 */
#include "platform/CrtRandom.h"

#include <gtest/gtest.h>

TEST(CrtRandom, SeedOneGivesTheWindowsSequence) {
    korvo::CrtSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int e : expected) EXPECT_EQ(korvo::CrtRand(), e);
}

TEST(CrtRandom, ReseedingRepeatsTheSequenceAndDrawsStayInRange) {
    korvo::CrtSrand(12345);
    int first[100];
    for (int& v : first) {
        v = korvo::CrtRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, korvo::kCrtRandMax);
    }
    korvo::CrtSrand(12345);
    for (int v : first) EXPECT_EQ(korvo::CrtRand(), v);
}
