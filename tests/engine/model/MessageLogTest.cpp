/*
 * Checks how the log derives its file name from the model path, appends to an existing file,
 * passes lines to a callback and carries on when the file cannot be opened. Create replaces the
 * log that Instance returns, so the tests share that state.
 */
#include "engine/model/MessageLog.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/ModelTestSupport.h"

namespace fs = std::filesystem;

namespace {
// Global because the callback is a plain function pointer; tests that collect lines clear it
// first.
std::vector<std::string> g_lines;
void Collect(std::string message, std::int32_t) { g_lines.push_back(message); }

using enginetest::ReadAll;
using enginetest::TempDir;
}  // namespace

TEST(MessageLog, LogFileIsNamedAfterTheModelFilesStem) {
    struct Case { const char* path; const char* log; };
    const Case cases[] = {
        {"/tmp/a.b/run/m.txt", "/tmp/a.b/run/mLog.txt"},
        {"/tmp/run/sorting.txt", "/tmp/run/sortingLog.txt"},
        {"/tmp/run/model.v2.txt", "/tmp/run/modelLog.txt"},
        {"/tmp/run/noext", "/tmp/run/noextLog.txt"},
        {"C:\\x.y\\m.txt", "C:\\x.y\\mLog.txt"},
        {"", "Log.txt"},
    };
    // The name is cut at its first dot, so model.v2.txt gives modelLog.txt, while dots in folders
    // do not count.
    for (const auto& c : cases) EXPECT_EQ(MessageLog::LogFileNameFor(c.path), c.log) << c.path;
}

TEST(MessageLog, CreateAppendsAndSendsEveryLineToTheCallbackFirst) {
    TempDir dir;
    const fs::path folder = dir / "a.b" / "run";
    fs::create_directories(folder);
    const fs::path model = folder / "m.txt";
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Create opens the file.
        std::ofstream(folder / "mLog.txt") << "old text\n";
    }
    g_lines.clear();
    MessageLog* log = MessageLog::Create(model.string(), &Collect, 7);
    ASSERT_EQ(log, MessageLog::Instance());
    log->Write("step 1\n");
    // Read while the log is still open, so Write must have flushed.
    EXPECT_EQ(ReadAll(folder / "mLog.txt"), "old text\nNew Log File \nstep 1\n");
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "New Log File \n");

    // A second Create closes the first file: later text goes to the new log only.
    const fs::path other = dir / "n.txt";
    MessageLog::Create(other.string(), nullptr, 0)->Write("after\n");
    EXPECT_EQ(ReadAll(folder / "mLog.txt"), "old text\nNew Log File \nstep 1\n");
    EXPECT_EQ(ReadAll(dir / "nLog.txt"), "New Log File \nafter\n");
    EXPECT_EQ(g_lines.size(), 2u);
}

TEST(MessageLog, UnopenableFileLeavesAUsableLog) {
    g_lines.clear();
    MessageLog* log = MessageLog::Create("/nonexistent-folder/x/m.txt", &Collect, 0);
    log->Write("still here\n");
    // One line only: without a file the header line is not sent either.
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "still here\n");
}
