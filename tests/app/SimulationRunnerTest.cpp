#include "app/SimulationRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "tests/app/ExampleModel.h"

namespace {

// Collects what the runner reports from its worker.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    int lastStep = 0;
    int finishedCount = 0;
    SimulationOutcome outcome;

    SimulationRunner::ProgressFn Progress() {
        return [this](int step, int, double) {
            std::lock_guard<std::mutex> lock(mutex);
            lastStep = step;
            changed.notify_all();
        };
    }
    SimulationRunner::FinishedFn Finished() {
        return [this](const SimulationOutcome& o) {
            std::lock_guard<std::mutex> lock(mutex);
            outcome = o;
            ++finishedCount;
            changed.notify_all();
        };
    }
    bool WaitForStep(int step) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(120), [&] { return lastStep >= step || finishedCount; });
    }
};

TEST(SimulationRunner, MissingModelEndsAtOnceAndLeavesTheRunnerIdle) {
    SimulationRunner runner;
    Reports reports;
    ASSERT_TRUE(runner.Start("/no/such/folder/model.txt", reports.Progress(), reports.Finished()));
    runner.Wait();
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(reports.finishedCount, 1);
    EXPECT_FALSE(reports.outcome.Loaded());
    EXPECT_TRUE(reports.outcome.Failed());
    EXPECT_EQ(reports.lastStep, 0);
    EXPECT_FALSE(runner.Stop());   // nothing to stop
    // A new run can start.
    ASSERT_TRUE(runner.Start("/no/such/folder/other.txt", nullptr, reports.Finished()));
    runner.Wait();
    EXPECT_EQ(reports.finishedCount, 2);
}

TEST(SimulationRunner, ASecondStartDuringARunIsRefusedAndStopEndsTheRunAfterItsStep) {
    const ExampleModel example("runner_long", 100000, "0.001");   // whole through the run
    SimulationRunner runner;
    Reports reports;
    ASSERT_TRUE(runner.Start(example.Path(), reports.Progress(), reports.Finished()));
    ASSERT_TRUE(reports.WaitForStep(2));
    EXPECT_TRUE(runner.IsRunning());
    EXPECT_FALSE(runner.Start(example.Path(), nullptr, nullptr));
    EXPECT_EQ(runner.ModelPath(), example.Path());

    EXPECT_TRUE(runner.Stop());
    runner.Wait();
    EXPECT_FALSE(runner.IsRunning());
    ASSERT_EQ(reports.finishedCount, 1);
    EXPECT_TRUE(reports.outcome.Loaded());
    EXPECT_TRUE(reports.outcome.m_aborted);
    EXPECT_FALSE(reports.outcome.Failed());
    EXPECT_EQ(reports.outcome.m_stopReason, "\nAborting Simulation\n");
    EXPECT_GE(reports.outcome.m_step, 2);
    EXPECT_LT(reports.outcome.m_step, 100000);
    EXPECT_EQ(reports.outcome.m_step, reports.lastStep);   // stopped right after the step it reported
}

// Stop pressed at once, before the worker has made its driver: the request is kept and the
// run stops after its first step instead of running on.
TEST(SimulationRunner, StopRightAfterStartIsNotLost) {
    const ExampleModel example("runner_early_stop", 100000, "0.001");   // whole through the run
    SimulationRunner runner;
    Reports reports;
    ASSERT_TRUE(runner.Start(example.Path(), reports.Progress(), reports.Finished()));
    EXPECT_TRUE(runner.Stop());
    runner.Wait();
    EXPECT_TRUE(reports.outcome.m_aborted);
    EXPECT_EQ(reports.outcome.m_step, 1);
}

// The runner goes away during a run: it stops the run and waits for it, so nothing of the
// run outlives it.
TEST(SimulationRunner, DestroyingTheRunnerStopsItsRun) {
    const ExampleModel example("runner_destroyed", 100000, "0.001");   // whole through the run
    Reports reports;
    {
        SimulationRunner runner;
        ASSERT_TRUE(runner.Start(example.Path(), reports.Progress(), reports.Finished()));
        ASSERT_TRUE(reports.WaitForStep(1));
    }
    EXPECT_EQ(reports.finishedCount, 1);
    EXPECT_TRUE(reports.outcome.m_aborted);
}

}  // namespace
