/*
 * Checks how a position within a range turns into a percentage, a caption and a remaining-time
 * text, and how work runs through a session on another thread. The plain tests drive a
 * ProgressState by hand: SetRange comes first, then SetPos or Step moves the position, and the
 * texts are read back. The session test looks at the state once Run has returned.
 */
#include <gtest/gtest.h>

#include "app/ProgressState.h"
#include "tests/app/AppFixtures.h"

namespace {

TEST(ProgressState, FormatTime) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "Less than a second"},
        {0.5, "Less than a second"},
        {1.0, "1 second remaining"},
        {2.9, "2 seconds remaining"},
        {59.5, "59 seconds remaining"},
        {60.0, "1 minute, 0 seconds remaining"},
        {61.0, "1 minute, 1 second remaining"},
        {125.0, "2 minutes, 5 seconds remaining"},
        {3601.0, "60 minutes, 1 second remaining"},
    };
    // Fractions of a second are cut, not rounded (59.5 gives 59), and minutes never roll over into
    // hours: 3601 = 60 * 60 + 1.
    for (const auto& c : cases) EXPECT_EQ(ProgressState::FormatTime(c.seconds), c.text) << c.seconds;
}

TEST(ProgressState, NoRemainingTimeUntilMoreThanTwoPercentIsDone) {
    ProgressState s;
    s.SetRange(0, 100, 1);
    s.SetPos(2);
    EXPECT_EQ(s.RemainingText(10.0), "");
    s.SetPos(3);
    // 3 % done in 10 s: 323.3 s to go.
    EXPECT_EQ(s.RemainingText(10.0), "5 minutes, 23 seconds remaining");
    s.SetPos(50);
    EXPECT_EQ(s.RemainingText(10.0), "10 seconds remaining");
}

TEST(ProgressState, PercentAndCaptionWithAnEmptyRangeShowZero) {
    ProgressState s;
    s.SetRange(5, 5, 1);
    s.SetPos(5);
    EXPECT_EQ(s.Percent(), 0);
    EXPECT_EQ(s.Fraction(), 0.0);
    EXPECT_EQ(s.Caption("Progress"), "Progress [0%]");
    EXPECT_EQ(s.RemainingText(3.0), "");
    s.SetRange(0, 3, 1);
    s.SetPos(0);
    // Percentages round to nearest: 1/3 gives 33, and 2/3, which is 66.7, gives 67.
    s.Step();
    EXPECT_EQ(s.Percent(), 33);
    s.Step();
    EXPECT_EQ(s.Caption("Progress"), "Progress [67%]");
}

TEST(ProgressState, CancelScriptedAtAPositionAndText) {
    ProgressState s;
    s.SetRange(0, 10, 2);
    // With a step of 2 the position goes 2, then 4, so the second step cancels.
    s.CancelAtPos(4);
    s.Step();
    EXPECT_FALSE(s.Cancelled());
    s.Step();
    EXPECT_TRUE(s.Cancelled());
    s.SetText("Tracking...");
    EXPECT_EQ(s.Text(), "Tracking...");
}

class Sessions : public AppTest {};

TEST_F(Sessions, WorkRunsOffTheCallingThreadAndItsFailureComesBack) {
    ProgressSession session(app, "Progress");
    session.State().SetRange(0, 3, 1);
    std::thread::id worker;
    session.Run([&](korvo::Progress& p) {
        // Written by reference from the other thread: the checks below rely on Run returning after
        // the work has ended.
        worker = std::this_thread::get_id();
        for (int i = 0; i < 3; ++i) p.Step();
    });
    EXPECT_TRUE(worker != std::this_thread::get_id());
    EXPECT_EQ(session.State().Percent(), 100);
    EXPECT_THROW(session.Run([](korvo::Progress&) { throw std::runtime_error("broken"); }), std::runtime_error);
}

}  // namespace
