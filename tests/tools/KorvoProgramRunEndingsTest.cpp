#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/model/CMekonData.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/SmallModels.h"

// How a run started from the Mekon menu ends, as the window tells it.

namespace {

using namespace korvoprogram;

// A model with "RestartEvery" run from the Mekon menu stops at its checkpoint, short of its
// end step. The window told it as a run "finished at step 5", named the restart model only in
// the log and left the view on the model of step 0: a message names the step and the restart
// model to run on from, and the view shows that model. A relative folder lies beside the model;
// "." puts the restart model beside it under a name of its own.
TEST(KorvoProgramRunEndings, ACheckpointNamesTheRestartModelToRunOnFrom)
{
    struct Case {
        const char* folder;    // the "RestartEvery" folder
        const char* restart;   // the restart model, in the test's folder
    } const cases[] = {{"rdir", "rdir/pp.txt"}, {".", "pp.restart.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const Folder folder(std::string("run_checkpoint_") + (c.folder[0] == '.' ? "here" : c.folder));
        fs::create_directories(folder / "rdir");
        std::string text = ReadAll(Example("pulled-patch.txt"));
        const std::string steps = "\nNumberSteps\t40\n";
        const std::size_t at = text.find(steps);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, steps.size(), std::string("\nNumberSteps\t12\nRestartEvery\t5 ") + c.folder + "\n");
        std::ofstream(folder / "pp.txt") << text;
        const fs::path restart = folder / c.restart;
        std::ofstream(folder / "steps.txt")
            << "dialog set File = " << (folder / "pp.txt").string() << "\ndialog ok\ncommand Run Mekon File...\n"
            << "wait runs 1\nexpect message The simulation of pp.txt stopped at its checkpoint (\"RestartEvery\") at "
               "step 5, time 5, before its end step: the restart model "
            << restart.string() << " holds that state; run it to go on.\n"
            << "expect title " << restart.filename().string() << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"), {}, 60);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("finished"), std::string::npos) << run.out;
        // The model named is the state of step 5, and the model first run is left as it was.
        CMekonData model(restart.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        EXPECT_EQ(model.m_Controls.m_ActiveStep, 5);
        EXPECT_EQ(ReadAll(folder / "pp.txt"), text);
    }
}

// "Run Mekon File..." on a square of triangles that its run turns inside out, its pulled node
// thrown thousands of units away: the window says the run ended with a damaged tissue, naming
// the triangles and the node. It said the simulation "finished at step 10", and nothing else.
TEST(KorvoProgramRunEndings, ARunThatTurnsItsMeshInsideOutSaysSo)
{
    const Folder folder("run_inside_out");
    std::ofstream(folder / "tri.txt") << tooltest::TriangleSquare(false, -8, 10);
    std::ofstream(folder / "steps.txt")
        << "dialog set File = " << (folder / "tri.txt").string() << "\ndialog ok\ncommand Run Mekon File...\n"
        << "wait runs 1\nexpect message The simulation of tri.txt finished at step 10. The tissue the run ended with "
           "is damaged: \n"
        << "expect message Tri elements turned inside out (their area changed sign against the run's start): 30 (since "
           "step 1), 41 (since step 1)\n"
        << "expect message The run diverged: the model has measured over 100 times its size of 6 at the run's start\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"), {}, 60);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// "Run Mekon File..." on a middle snapshot of a whole run, in the folder where that run lies,
// would replace the run's later snapshots and add a second series of rows to its step table:
// the window asks first. No runs nothing and leaves every file as it was; Yes removes the
// later outputs and runs on from the snapshot, so the table holds each step once.
TEST(KorvoProgramRunEndings, GoingOnFromAMiddleSnapshotAsksBeforeReplacingTheLaterRun)
{
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        const Folder folder(std::string("run_middle_") + (replace ? "yes" : "no"));
        std::string text = ReadAll(Example("pulled-patch.txt"));
        const std::string steps = "\nNumberSteps\t40\n";
        const std::size_t at = text.find(steps);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, steps.size(), "\nNumberSteps\t12\n");
        std::ofstream(folder / "pp.txt") << text;
        std::ofstream(folder / "whole.txt")
            << "dialog set File = " << (folder / "pp.txt").string() << "\ndialog ok\ncommand Run Mekon File...\n"
            << "wait runs 1\n";
        const KorvoRun whole = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "whole.txt"), {}, 120);
        ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
        const fs::path middle = folder / "pp.000010.0000.txt", last = folder / "pp.000012.0000.txt";
        ASSERT_TRUE(fs::exists(middle) && fs::exists(last));
        const std::string lastBefore = ReadAll(last), tableBefore = ReadAll(folder / "pp.xls");

        std::ofstream(folder / "on.txt") << "dialog set File = " << middle.string() << "\ndialog ok\n"
                                         << "answer " << (replace ? "yes" : "no") << "\ncommand Run Mekon File...\n"
                                         << "wait runs " << (replace ? 2 : 1) << "\n";
        const KorvoRun on = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "on.txt"), {}, 120);
        ASSERT_EQ(on.status, 0) << on.out << on.err;
        EXPECT_NE(on.out.find("Replace them?"), std::string::npos) << on.out;
        const std::string table = ReadAll(folder / "pp.xls");
        if (!replace) {
            EXPECT_EQ(ReadAll(last), lastBefore);
            EXPECT_EQ(table, tableBefore);
        } else {
            EXPECT_TRUE(fs::exists(last));
            // Each step once: as many rows as the whole run wrote.
            EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), std::count(tableBefore.begin(), tableBefore.end(), '\n'))
                << table;
        }
    }
}

// "Run Mekon File..." on a model that goes on from a saved step (its ActiveStep above 0) looked
// for an earlier run's later rows in the step table and opened it whatever it was: a named pipe
// there held the run, and the window, for ever. The run is refused, naming the pipe, as a run
// from the start refuses it, and the pipe is never opened.
TEST(KorvoProgramRunEndings, GoingOnWhereTheStepTableIsANamedPipeIsRefusedNamingIt)
{
    const Folder folder("run_table_pipe");
    std::string text = ReadAll(Example("pulled-patch.txt"));
    const std::size_t at = text.find("\nStepSize\t");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 1, "ActiveStep\t2\nActiveTime\t2\n");
    std::ofstream(folder / "pp.txt") << text;
    ASSERT_EQ(::mkfifo((folder / "pp.xls").c_str(), 0644), 0);
    std::ofstream(folder / "on.txt") << "dialog set File = " << (folder / "pp.txt").string()
                                     << "\ndialog ok\ncommand Run Mekon File...\nwait runs 1\n";
    const KorvoRun on = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "on.txt"), {}, 60);
    EXPECT_EQ(on.status, 0) << on.out << on.err;
    EXPECT_NE(on.out.find((folder / "pp.xls").string() + " is a named pipe, not a regular file"), std::string::npos)
        << on.out;
    EXPECT_TRUE(fs::is_fifo(folder / "pp.xls"));
    EXPECT_FALSE(fs::exists(folder / "pp.000003.0000.txt"));
}

// "Run Mekon File..." of a second model in the folder of a first would write its traction,
// velocity and wound tables, named by time alone, over the first's: the window asks first. No
// runs nothing and leaves the first's tables as they were; Yes removes them and runs.
TEST(KorvoProgramRunEndings, ASecondModelsRunAsksBeforeReplacingTheFirstsTractionTables)
{
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        const Folder folder(std::string("run_other_tables_") + (replace ? "yes" : "no"));
        std::string text = ReadAll(Example("pulled-patch.txt"));
        const std::string steps = "\nNumberSteps\t40\n";
        const std::size_t at = text.find(steps);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, steps.size(), "\nNumberSteps\t2\nOutputTractionForces\t-10 10 -10 10\t2 2\n");
        std::ofstream(folder / "a.txt") << text;
        std::ofstream(folder / "b.txt") << text;
        std::ofstream(folder / "first.txt") << "dialog set File = " << (folder / "a.txt").string()
                                            << "\ndialog ok\ncommand Run Mekon File...\nwait runs 1\n";
        const KorvoRun first = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "first.txt"), {}, 60);
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        const fs::path table = folder / "TracX_0002.000.csv";
        ASSERT_TRUE(fs::exists(table));
        const std::string before = ReadAll(table);
        const auto modified = fs::last_write_time(table);

        std::ofstream(folder / "second.txt") << "dialog set File = " << (folder / "b.txt").string() << "\ndialog ok\n"
                                             << "answer " << (replace ? "yes" : "no") << "\ncommand Run Mekon File...\n"
                                             << "wait runs " << (replace ? 2 : 1) << "\n";
        const KorvoRun second = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "second.txt"), {}, 60);
        ASSERT_EQ(second.status, 0) << second.out << second.err;
        EXPECT_NE(second.out.find("that no run of this model wrote"), std::string::npos) << second.out;
        EXPECT_NE(second.out.find("Replace them?"), std::string::npos) << second.out;
        EXPECT_EQ(fs::exists(folder / "b.000002.0000.txt"), replace);
        if (!replace) {
            EXPECT_EQ(ReadAll(table), before);
            EXPECT_EQ(fs::last_write_time(table), modified);
        }
    }
}

}  // namespace
