#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// The names of what a run writes: no output of a run lands on another of the same run, however
// short its steps, and none lands on the model file it runs, through whatever name; a run whose
// times cannot be told apart is refused before its first step.

namespace {

namespace fs = std::filesystem;

using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;

// The example patch as "m.txt" in `folder`, its "StepSize 1" line replaced by `controls` (the
// step size and whatever else the case sets) and its snapshots written every `every` steps.
fs::path Example(const Folder& folder, const std::string& controls, int every = 1, const std::string& name = "m.txt")
{
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
    EXPECT_TRUE(tooltest::ReplaceEach(text, {
             {"StepSize\t1\n", controls}, {"OutputEvery\t10\n", "OutputEvery\t" + std::to_string(every) + "\n"}}));
    WriteAll(folder / name, text);
    return folder / name;
}

// The files of `folder` whose names begin with "m." and end with `suffix`, "m.txt" left out:
// the time part of each name.
std::vector<std::string> TimesNamed(const Folder& folder, const std::string& suffix)
{
    std::vector<std::string> times;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name == "m.txt" || name.rfind("m.", 0) != 0 || name.size() < 2 + suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string time = name.substr(2, name.size() - 2 - suffix.size());
        if (!time.empty() && time.find_first_not_of("0123456789.") == std::string::npos) times.push_back(time);
    }
    std::sort(times.begin(), times.end());
    return times;
}

}  // namespace

// Runs of short steps wrote their snapshots over each other (status 0): the names took their
// decimals from StepSize x OutputEvery, up to 12, though two outputs may be a single step apart
// (the start and the first step), and the tables kept six decimals whatever the step. Each row
// is one way to a step shorter than the names told apart. Now every output has a name of its
// own, all of a run's names alike (they sort in time order), each snapshot holding the time its
// name gives, the time-0 snapshot among them.
TEST(OutputNames, NoOutputOfARunTakesTheNameOfAnother)
{
    struct Case {
        const char* name;
        std::string controls;   // in place of "StepSize 1"
        int every;              // OutputEvery
        int steps;
        int snapshots;          // written by the run
    };
    const std::string tables = "OutputOFF\t1\nOutputMitosisFiles\nOutputPropertyFiles\nOutputBetaThetaFiles\n";
    const Case cases[] = {
        {"a step held at the NonLinearStep maximum, 1e-6", "StepSize\t1\nNonLinearStep\t0 1e-6\n", 1, 5, 6},
        {"a step that shrinks (NonLinearStep -5000)", "StepSize\t1e-4\nNonLinearStep\t-5000 1\n", 1, 5, 6},
        {"StepSize 3e-13", "StepSize\t3e-13\n", 1, 5, 6},
        {"StepSize 1e-13", "StepSize\t1e-13\n", 1, 5, 6},
        // 2e-4 between the outputs of OutputEvery, but the first step's output 2e-5 after the
        // start's.
        {"StepSize 2e-5, OutputEvery 10", "StepSize\t2e-5\n", 10, 10, 3},
        {"StepSize 1e-7 with every per-step table", "StepSize\t1e-7\n" + tables, 1, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path model = Example(folder, c.controls, c.every);
        const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps " + std::to_string(c.steps));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<std::string> times = TimesNamed(folder, ".txt");
        EXPECT_EQ(static_cast<int>(times.size()), c.snapshots) << ::testing::PrintToString(times);
        if (times.empty()) continue;
        for (const std::string& time : times) {
            SCOPED_TRACE(time);
            EXPECT_EQ(time.size(), times.front().size()) << "every name of the run has the same decimals";
            CMekonData snapshot((folder / ("m." + time + ".txt")).string());
            ASSERT_EQ(snapshot.LoadModel(false), 3) << snapshot.LastError();
            // The name gives the time to its last decimal; the file keeps it in single precision.
            const double named = std::stod(time), held = snapshot.m_Controls.m_ActiveTime;
            const double lastDecimal = std::pow(10.0, -static_cast<double>(time.size() - time.find('.') - 1));
            EXPECT_LE(std::fabs(named - held), 0.5 * lastDecimal + 1e-6 * std::fabs(held)) << held;
        }
        EXPECT_EQ(std::stod(times.front()), 0.0) << "the snapshot of the start";
        if (c.controls.find("OutputOFF") == std::string::npos) continue;
        for (const char* table : {".off", "DivisionKernel.log", "XY.log", "Connectivity.log", "CellPressure.log",
                                  "BetaTheta.csv"})
            EXPECT_EQ(static_cast<int>(TimesNamed(folder, table).size()), c.snapshots) << table;
        // One file each by design, replaced at every output.
        for (const char* table : {"EdgeTonus.log", "CellViscosity.log"})
            EXPECT_EQ(TimesNamed(folder, table), std::vector<std::string>{"000.000000"}) << table;
    }
}

// A run whose times its steps cannot tell apart went on with status 0, every snapshot under one
// name or its time not moving at all. It is refused before its first step (status 3), saying
// why, and nothing is written.
TEST(OutputNames, ARunWhoseTimesCannotBeToldApartIsRefusedBeforeItsFirstStep)
{
    struct Case {
        const char* name;
        const char* controls;
        const char* said;
    };
    const Case cases[] = {
        {"a time of 1e30 and steps of 1e-5", "StepSize\t1e-5\nActiveTime\t1e30\n",
         "its times reach 1e+30, which a double holds only to 1.40737e+14, and its shortest step is 1e-05"},
        {"steps of 1e-17", "StepSize\t1e-17\n", "its shortest step, 1e-17, is shorter than the last of the 16 decimals"},
        {"a step law that gives steps of no length", "StepSize\t1\nActiveTime\t1\nNonLinearStep\t-1000 1\n",
         "the step law gives steps of no length from ActiveTime 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path model = Example(folder, c.controls);
        const std::string before = ReadAll(model);
        const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 5");
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        EXPECT_NE(r.err.find("The run is refused: " + std::string(c.said)), std::string::npos) << r.err;
        EXPECT_TRUE(TimesNamed(folder, ".txt").empty()) << "no snapshot";
        EXPECT_EQ(ReadAll(model), before);
    }
}

// A name an output of a run takes that leads to the model file (a link named like a snapshot, a
// table, the log; a model named like its own step table or lock) had the output written over or
// added to the model, status 0: the model then held step 2, or the log's lines. Each is refused
// as a name that is no regular file is (status 4, naming the name and the model), and the model
// is as it was. The same for the tables and the log of the inference.
TEST(OutputNames, NoOutputLandsOnTheModelFileItIsMadeFrom)
{
    struct Case {
        const char* name;
        std::string controls;             // in place of "StepSize 1"
        const char* link;                 // made a link to the model file ("" for none)
        const char* modelName = "m.txt";  // the model file's name
        const char* program = MEKON_RUN_PATH;
        std::string args = " --steps 2";
        int status = 4;
        std::string said = "";            // besides the name and the model
    };
    const std::string division = "Mitosis\t1\t0\t0\t0\t0\t0\t1\tRateNumber\tNextDivide ExponentSided 1.25\n"
                                 "OutputMitosisFiles\n";
    const Case cases[] = {
        {"a snapshot of the run", "StepSize\t1\n", "m.000002.0000.txt"},
        {"the snapshot of the start", "StepSize\t1\n", "m.000000.0000.txt"},
        {"the OFF mesh", "StepSize\t1\nOutputOFF\t1\n", "m.001.000000.off"},
        {"a per-step table", "StepSize\t1\nOutputMitosisFiles\n", "m.001.000000XY.log"},
        {"the log", "StepSize\t1\n", "mLog.txt", "m.txt", MEKON_RUN_PATH, " --steps 2", 4,
         "the run's log cannot be written"},
        {"the step history", "StepSize\t1\n", "m.xls"},
        {"the mitosis history", "StepSize\t1\n" + division, "mMitosisHistory.txt"},
        {"the restart model", "StepSize\t1\nRestartEvery\t1 .\n", "m.restart.txt", "m.txt", MEKON_RUN_PATH,
         " --steps 2", 3, "The restart model was not written"},
        {"a traction grid", "StepSize\t1\nOutputTractionForces\t0 100 0 100\t50 50\n", "Wound_0001.000.csv", "m.txt",
         MEKON_RUN_PATH, " --steps 2", 3, "The traction grids of step 0 could not be written"},
        {"a model named as its step history", "StepSize\t1\n", "", "m.xls"},
        {"a model named as its lock", "StepSize\t1\n", "", "m.lock", MEKON_RUN_PATH, " --steps 2", 4,
         "is the model file itself"},
        {"the inference's result table", "StepSize\t1\n", "m_Output.csv", "m.txt", MEKON_INFER_PATH, "", 3},
        {"the inference's residuals", "StepSize\t1\n", "m_Residuals.csv", "m.txt", MEKON_INFER_PATH, "", 3},
        {"the inference's log", "StepSize\t1\n", "mLog.txt", "m.txt", MEKON_INFER_PATH, "", 4,
         "the log cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path model = Example(folder, c.controls, 1, c.modelName);
        if (*c.link) fs::create_symlink(c.modelName, folder / c.link);
        const std::string before = ReadAll(model);
        const Result r = tooltest::RunProgram(folder, c.program, Quoted(model) + c.args, "timeout 120");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const std::string named = *c.link ? (folder / c.link).string() + " leads to " + model.string()
                                          : model.string();
        EXPECT_NE((r.out + r.err).find(named), std::string::npos) << r.out << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(model), before) << "the model file is as it was";
        if (*c.link) EXPECT_TRUE(fs::is_symlink(folder / c.link));
    }
}
