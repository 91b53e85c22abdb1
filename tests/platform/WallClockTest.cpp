#include "platform/WallClock.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace korvo;

// A sleeping thread uses no processor time, so only a wall clock sees the wait.
TEST(WallClock, CountsTimeSpentWaiting) {
    const std::int64_t before = WallClockMs();
    WallTimer timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(timer.ElapsedMs(), 30);
    EXPECT_GE(timer.ElapsedSeconds(), 0.030);
    EXPECT_GE(WallClockMs() - before, 29);   // both readings are truncated to whole ms
    EXPECT_GE(before, 0);

    timer.Restart();
    EXPECT_LT(timer.ElapsedMs(), 1000);
}
