// The mesh tool's jobs: where the tool is found, how it is started, its end on the window's
// thread, and Cancel.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "batch/PeltraJobs.h"
#include "tests/digitizing/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A stand-in tool: it notes how many arguments it got and its control file's text in `log`
// and in the control file's name + ".seen", then ends with `code` (after `sleep` seconds).
fs::path FakeTool(const fs::path& folder, const std::string& name, const fs::path& log, int code = 3, int sleep = 0) {
    fs::create_directories(folder);
    const fs::path tool = folder / name;
    std::ofstream(tool) << "#!/bin/sh\n"
                        << (sleep ? "sleep " + std::to_string(sleep) + "\n" : "")
                        << "{ echo \"args $#\"; cat \"$1\"; } >> '" << log.string() << "'\n"
                        << "{ echo \"args $#\"; cat \"$1\"; } > \"$1.seen\"\nexit " << code << "\n";
    fs::permissions(tool, fs::perms::owner_all);
    return tool;
}

struct Jobs {
    PeltraJobs jobs;
    int beeps = 0;
    std::vector<std::string> messages;
    Jobs() {
        jobs.m_beep = [this] { ++beeps; };
        jobs.m_message = [this](const std::string& m) { messages.push_back(m); };
    }
    std::shared_ptr<PeltraJobs::Job> Run(const std::string& control, PeltraJobs::Kind kind = PeltraJobs::Kind::Run) {
        auto job = std::make_shared<PeltraJobs::Job>();
        job->controlPath = control;
        job->kind = kind;
        return jobs.Start(job);
    }
};

TEST(PeltraJobs, TheToolIsLookedForInItsPlacesInOrderNeverInTheCurrentFolder) {
    PeltraJobs::Places places;
    places.programFolder = "/opt/korvo/bin";
    places.searchPath = "/usr/local/bin::.:bin:/usr/bin";
    EXPECT_EQ(PeltraJobs::Candidates("peltra", "/home/u/peltra-2", places),
              (std::vector<std::string>{"/opt/korvo/bin/peltra", "/home/u/peltra-2", "/usr/local/bin/peltra", "/usr/bin/peltra"}));
    places.programFolder = "relative";
    EXPECT_EQ(PeltraJobs::Candidates("peltra", "peltra", places),
              (std::vector<std::string>{"/usr/local/bin/peltra", "/usr/bin/peltra"}));
}

// A tool that ends with a status other than 0 failed: a message names it and its status, and
// no beep says the job is done (it beeped without a word).
TEST(PeltraJobs, RunsFromTheFirstPlacePresentAndBeepsOnceOnTheWindowThread) {
    TempDir dir;
    const fs::path log = dir.Path() / "log.txt";
    struct Case {
        const char* name;
        bool inProgramFolder, inProfile;
        int code;   // the tool's exit status
        int beeps, result;
        std::string message;   // "" none
    };
    const Case cases[] = {
        {"only the second place", false, true, 0, 1, 0, ""},
        {"both places", true, true, 0, 1, 0, ""},
        {"only the second place, failing", false, true, 3, 0, 3,
         "the mesh tool " + (dir.Path() / "profile" / "tool").string() +
             " failed with exit status 3. Its outputs may be missing or incomplete."},
        {"both places, failing", true, true, 3, 0, 3,
         "the mesh tool " + (dir.Path() / "bin" / "peltra").string() +
             " failed with exit status 3. Its outputs may be missing or incomplete."},
        {"neither place", false, false, 0, 0, -1, "Problems Loading Peltra"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(dir.Path() / "bin");
        fs::remove_all(dir.Path() / "profile");
        fs::remove(log);
        Jobs j;
        j.jobs.m_places.programFolder = (dir.Path() / "bin").string();
        j.jobs.m_places.searchPath = (dir.Path() / "nowhere").string();
        if (k.inProgramFolder) FakeTool(dir.Path() / "bin", "peltra", log, k.code);
        if (k.inProfile) j.jobs.m_places.toolPath = FakeTool(dir.Path() / "profile", "tool", log, k.code).string();
        std::ofstream(dir.Path() / "c.txt") << "control\n";
        auto job = j.Run((dir.Path() / "c.txt").string());
        // Nothing reaches the window's thread before it delivers.
        while (!job->finished) {
            EXPECT_EQ(j.beeps, 0);
            j.jobs.WaitAll();
        }
        EXPECT_EQ(j.beeps, k.beeps);
        EXPECT_EQ(job->result, k.result);
        ASSERT_EQ(j.messages.size(), k.message.empty() ? 0u : 1u);
        if (!k.message.empty()) EXPECT_EQ(j.messages[0], k.message);
        if (k.inProgramFolder) EXPECT_EQ(job->toolUsed, (dir.Path() / "bin" / "peltra").string());
        EXPECT_EQ(fs::exists(log), k.inProfile || k.inProgramFolder);
    }
}

// A control path with blanks and quotes reaches the tool as its one argument; two jobs at
// once each run their own control file.
TEST(PeltraJobs, EachJobRunsItsOwnControlFileAsOneArgument) {
    TempDir dir;
    const fs::path log = dir.Path() / "log.txt";
    Jobs j;
    j.jobs.m_places.toolPath = FakeTool(dir.Path() / "bin", "peltra", log, 0, 1).string();
    const fs::path first = dir.Path() / "a b's \"job\".txt", second = dir.Path() / "second;$(touch x).txt";
    std::ofstream(first) << "first control\n";
    std::ofstream(second) << "second control\n";
    auto a = j.Run(first.string());
    auto b = j.Run(second.string());
    EXPECT_EQ(j.jobs.Running(), 2);
    j.jobs.WaitAll();
    EXPECT_EQ(j.beeps, 2);
    EXPECT_EQ(Read(first.string() + ".seen"), "args 1\nfirst control\n");
    EXPECT_EQ(Read(second.string() + ".seen"), "args 1\nsecond control\n");
    EXPECT_FALSE(fs::exists("x"));
}

TEST(PeltraJobs, CancelEndsTheToolWithoutBeepOrReload) {
    TempDir dir;
    Jobs j;
    j.jobs.m_places.toolPath = FakeTool(dir.Path() / "bin", "peltra", dir.Path() / "log.txt", 0, 30).string();
    int reloads = 0;
    auto job = std::make_shared<PeltraJobs::Job>();
    job->controlPath = (dir.Path() / "c.txt").string();
    job->kind = PeltraJobs::Kind::RunAndReload;
    job->reload = [&] { ++reloads; };
    job->privateFolder = PeltraJobs::MakePrivateFolder();
    ASSERT_FALSE(job->privateFolder.empty());
    j.jobs.Start(job);
    while (job->pid.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    j.jobs.Cancel(job);
    j.jobs.WaitAll();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(j.beeps, 0);
    EXPECT_EQ(reloads, 0);
    // The job's private folder goes with it.
    EXPECT_FALSE(fs::exists(job->privateFolder));
}

TEST(PeltraJobs, TheReloadRunsOnDeliveryAfterTheBeep) {
    TempDir dir;
    Jobs j;
    j.jobs.m_places.toolPath = FakeTool(dir.Path() / "bin", "peltra", dir.Path() / "log.txt", 0).string();
    std::vector<std::string> order;
    j.jobs.m_beep = [&] { order.push_back("beep"); };
    auto job = std::make_shared<PeltraJobs::Job>();
    job->controlPath = (dir.Path() / "c.txt").string();
    job->kind = PeltraJobs::Kind::RunAndReload;
    job->reload = [&] { order.push_back("reload"); };
    j.jobs.Start(job);
    j.jobs.WaitAll();
    EXPECT_EQ(order, (std::vector<std::string>{"beep", "reload"}));
}

// After the tool, the viewer is started on the job's viewer input, without waiting for it; a
// viewer that is nowhere is told in a message naming it, without the beep of a job done, and
// gives the job's result -1.
TEST(PeltraJobs, TheViewerIsStartedOnTheViewerInput) {
    TempDir dir;
    const fs::path log = dir.Path() / "log.txt";
    for (bool present : {true, false}) {
        SCOPED_TRACE(present ? "viewer present" : "no viewer");
        Jobs j;
        j.jobs.m_places.toolPath = FakeTool(dir.Path() / "bin", "peltra", log, 0).string();
        const fs::path seen = dir.Path() / "model FGrid.wrl";
        fs::remove(seen.string() + ".seen");
        if (present) j.jobs.m_places.viewerPath = FakeTool(dir.Path() / "viewer", "meshpeek", log, 0).string();
        std::ofstream(seen) << "vrml\n";
        std::ofstream(dir.Path() / "c.txt") << "control\n";
        auto job = std::make_shared<PeltraJobs::Job>();
        job->controlPath = (dir.Path() / "c.txt").string();
        job->kind = PeltraJobs::Kind::RunAndView;
        job->viewerInput = seen.string();
        j.jobs.Start(job);
        j.jobs.WaitAll();
        EXPECT_EQ(j.beeps, present ? 1 : 0);
        ASSERT_EQ(j.messages.size(), present ? 0u : 1u);
        if (!present)
            EXPECT_EQ(j.messages[0].rfind("the viewer meshpeek could not be started", 0), 0u) << j.messages[0];
        EXPECT_EQ(job->result, present ? 0 : -1);
        if (present) {
            // The viewer runs on its own: its note may take a moment.
            for (int k = 0; k < 300 && Read(seen.string() + ".seen") != "args 1\nvrml\n"; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_EQ(Read(seen.string() + ".seen"), "args 1\nvrml\n");
        }
    }
}

// The program ending while a job runs: the tool is ended (its work would reach no window)
// before it writes, and the job's private folder is removed.
TEST(PeltraJobs, AJobRunningWhenItsOwnerGoesIsEndedAndItsFolderRemoved) {
    TempDir dir;
    const fs::path log = dir.Path() / "log.txt";
    const fs::path folder = dir.Path() / "private";
    fs::create_directories(folder);
    std::ofstream(folder / "c.txt") << "control\n";
    {
        Jobs j;
        j.jobs.m_places.toolPath = FakeTool(dir.Path() / "bin", "peltra", log, 0, 1).string();
        auto job = std::make_shared<PeltraJobs::Job>();
        job->controlPath = (folder / "c.txt").string();
        job->privateFolder = folder.string();
        j.jobs.Start(job);
        for (int k = 0; k < 500 && job->pid.load() == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(fs::exists(folder));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_FALSE(fs::exists(log));
}

}  // namespace
