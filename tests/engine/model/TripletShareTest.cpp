#include <gtest/gtest.h>

#include <string>

#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"

// Three objects share a system sized for 2 + 3 + 2 entries; the middle one offers a varying
// number. Whatever it does, the neighbours' entries stay theirs, nothing lands past the
// arrays, and every slot of the middle share holds either its entry or a zero at (0, 0).
TEST(TripletShare, MiddleObjectThatBreaksItsWordHarmsNoNeighbour)
{
    struct Case {
        int offered;
        const char* message;   // "" when none
    };
    const Case cases[] = {
        {3, ""},
        {1, "ERROR: Truss 12 announced 3 matrix entries but added 1\n"},
        {0, "ERROR: Truss 12 announced 3 matrix entries but added 0\n"},
        {5, "ERROR: Truss 12 announced 3 matrix entries but added 5\n"},
    };
    for (const auto& c : cases) {
        enginetest::LogCapture log;
        CMekonData m;
        m.BeginTriplets(7);
        m.BeginTripletShare(2, "Tri", 4);
        EXPECT_TRUE(m.AddTriplet(1, 1, 10.0));
        EXPECT_TRUE(m.AddTriplet(1, 2, 11.0));
        EXPECT_EQ(m.EndTripletShare(), 0);

        m.BeginTripletShare(3, "Truss", 12);
        for (int k = 0; k < c.offered; ++k) EXPECT_EQ(m.AddTriplet(5, 5, 1.0 + k), k < 3) << c.offered;
        EXPECT_EQ(m.EndTripletShare(), c.offered - 3);

        m.BeginTripletShare(2, "Function", -1, "Volume12");
        EXPECT_TRUE(m.AddTriplet(3, 3, 30.0));
        EXPECT_TRUE(m.AddTriplet(3, 4, 31.0));
        EXPECT_EQ(m.EndTripletShare(), 0);

        EXPECT_EQ(log.Captured(), c.message) << c.offered;
        EXPECT_EQ(m.TripletCount(), 7);
        EXPECT_EQ(m.m_TripletValues[1], 11.0);
        EXPECT_EQ(m.m_TripletValues[5], 30.0);
        EXPECT_EQ(m.m_TripletValues[6], 31.0);
        for (int k = 0; k < 3; ++k) {
            const auto at = static_cast<std::size_t>(2 + k);
            if (k < c.offered) {
                EXPECT_EQ(m.m_TripletValues[at], 1.0 + k);
                EXPECT_EQ(m.m_TripletRows[at], 5);
            } else {
                EXPECT_EQ(m.m_TripletValues[at], 0.0);
                EXPECT_EQ(m.m_TripletRows[at], 0);
                EXPECT_EQ(m.m_TripletCols[at], 0);
            }
        }
    }
}

// A share announced beyond the capacity, and appends with no share open, stop at the arrays'
// end; a condition is named in the message by its name.
TEST(TripletShare, NothingIsWrittenPastTheArrays)
{
    enginetest::LogCapture log;
    CMekonData m;
    m.BeginTriplets(2);
    m.BeginTripletShare(4, "Function", -1, "Length3-7");
    int accepted = 0;
    for (int k = 0; k < 4; ++k) accepted += m.AddTriplet(0, 0, 1.0) ? 1 : 0;
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(m.EndTripletShare(), 0) << "it offered what it announced; the arrays were short";
    EXPECT_EQ(log.Captured(), "ERROR: Function Length3-7 announced 4 matrix entries but only 2 are left in the step's matrix\n");
    EXPECT_EQ(m.TripletCount(), 2);
    EXPECT_FALSE(m.AddTriplet(0, 0, 1.0));
    EXPECT_EQ(m.m_TripletValues.size(), 2u);

    m.BeginTriplets(1);
    m.BeginTripletShare(0, "Function", -1, "Length3-7");
    EXPECT_FALSE(m.AddTriplet(0, 0, 1.0));
    m.EndTripletShare();
    EXPECT_NE(log.Captured().find("ERROR: Function Length3-7 announced 0 matrix entries but added 1\n"), std::string::npos);
    EXPECT_EQ(m.TripletCount(), 0);
}

// The arrays are kept from step to step without being cleared; a step that adds fewer entries
// than the one before must still hand the solve zeros, not the last step's entries, after its
// own (and only there: its own entries stay).
TEST(TripletShare, ShorterStepLeavesNoEntryOfTheLastStep)
{
    CMekonData m;
    m.BeginTriplets(6);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(m.AddTriplet(k, k, 1.0 + k));
    m.ZeroTripletsAfterCursor();

    m.BeginTriplets(6);   // the next step, same capacity
    EXPECT_TRUE(m.AddTriplet(2, 3, 7.0));
    EXPECT_TRUE(m.AddTriplet(3, 2, 7.0));
    m.ZeroTripletsAfterCursor();
    EXPECT_EQ(m.TripletCount(), 2);
    EXPECT_EQ(m.m_TripletValues[0], 7.0);
    EXPECT_EQ(m.m_TripletRows[1], 3);
    for (std::size_t at = 2; at < 6; ++at) {
        EXPECT_EQ(m.m_TripletValues[at], 0.0) << at;
        EXPECT_EQ(m.m_TripletRows[at], 0) << at;
        EXPECT_EQ(m.m_TripletCols[at], 0) << at;
    }

    // A step that did not reach the solve (no clearing) is covered by the next one's.
    m.BeginTriplets(6);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(m.AddTriplet(1, 1, 5.0));
    m.BeginTriplets(6);
    EXPECT_TRUE(m.AddTriplet(0, 0, 1.0));
    m.ZeroTripletsAfterCursor();
    for (std::size_t at = 1; at < 6; ++at) EXPECT_EQ(m.m_TripletValues[at], 0.0) << at;
}
