#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

using enginetest::DataFile;
using enginetest::LogCapture;
using enginetest::TempDir;
namespace fs = std::filesystem;

// The quadrilateral strip of the test data (4 long, 1 high, thickness 0.5, plane strain, E 1000,
// nu 0.3), held at its left end and pulled at its right end by F = 1e-6 in all, copied into a
// fresh folder so that the run's outputs land there.
struct StripRun {
    TempDir dir;
    std::string path;
    CMekonData model;
    Model run;

    StripRun() : path((dir / "strip.txt").string()), model(path)
    {
        fs::copy_file(DataFile("quad/strip.txt"), path);
        EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
        model.m_Controls.m_StepSize = 1.0;
        model.m_Controls.m_NumberSteps = 3;
        run.SetModel(&model);
    }
    const Node& NodeAt(int id) const { return *model.m_Nodes.at(id); }
};

//  6 -- 7 -- 8 -- 9 -- 10     a linear elastic field: every step after the first finds the
//  |    |    |    |    |      internal forces balancing the pull and moves nothing further,
//  1 -- 2 -- 3 -- 4 -- 5      so after any number of steps u = ex x, v = ey y exactly.
TEST(ModelRun, StripUnderTensionReachesTheExactFieldAndStaysThere)
{
    const double E = 1000.0, nu = 0.3, t = 0.5, H = 1.0, F = 1e-6;
    const double sigma = F / (H * t);
    const double ex = (1 - nu * nu) * sigma / E, ey = -nu * (1 + nu) * sigma / E;
    for (int steps : {1, 4}) {
        SCOPED_TRACE("steps " + std::to_string(steps));
        StripRun s;
        s.model.m_Controls.m_NumberSteps = steps;
        ASSERT_EQ(s.run.Run(), 1) << s.run.StopReason();
        EXPECT_EQ(s.model.m_Controls.m_ActiveStep, steps);
        EXPECT_NEAR(s.model.m_Controls.m_ActiveTime, steps * 1.0, 1e-12);
        for (const auto& [id, node] : s.model.m_Nodes) {
            const double x0 = node->m_Initial[0], y0 = node->m_Initial[1];
            EXPECT_NEAR(node->m_Current[0] - x0, ex * x0, 1e-4 * ex) << "node " << id;
            EXPECT_NEAR(node->m_Current[1] - y0, ey * y0, 1e-4 * std::fabs(ey)) << "node " << id;
        }
    }
}

TEST(ModelRun, ModelAlreadyAtItsEndStepWritesTheInitialOutputOnly)
{
    StripRun s;
    LogCapture log;
    s.model.m_Controls.m_ActiveStep = 5;
    s.model.m_Controls.m_NumberSteps = 5;   // end step 5: nothing to do
    EXPECT_EQ(s.run.Run(), 1);
    EXPECT_EQ(s.model.m_Controls.m_ActiveStep, 5);
    EXPECT_NE(log.Captured().find("\nEnd of Simulation\n"), std::string::npos);
    EXPECT_EQ(s.NodeAt(5).m_Current[0], 4.0);
}

// Full outputs (snapshots named by time) after the first step, every OutputEvery-th step and
// the last step, besides the initial one; the other steps add one history row each.
TEST(ModelRun, OutputDecisionWritesSnapshotsOnTheIntervalAndRowsBetween)
{
    StripRun s;
    s.model.m_Controls.m_NumberSteps = 12;
    s.model.m_Controls.m_OutputEvery = 5;
    ASSERT_EQ(s.run.Run(), 1) << s.run.StopReason();
    std::vector<std::string> snapshots;
    for (const auto& entry : fs::directory_iterator(s.dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("strip.0", 0) == 0) snapshots.push_back(name);
    }
    std::sort(snapshots.begin(), snapshots.end());
    const std::vector<std::string> expected = {"strip.000000.0000.txt", "strip.000001.0000.txt", "strip.000005.0000.txt",
                                               "strip.000010.0000.txt", "strip.000012.0000.txt"};
    EXPECT_EQ(snapshots, expected);
    // One header line, one row per snapshot and one per other step: 1 + 5 + 8.
    const std::string table = enginetest::ReadAll(s.dir / "strip.xls");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 14) << table;
}

// Rules that this build does not carry out refuse the run before its first step, by name; the
// model is left as it was read.
TEST(ModelRun, RulesThisBuildLacksRefuseTheRunBeforeTheFirstStep)
{
    struct Case {
        const char* rule;
        void (*set)(CMekonData&);
    };
    const Case cases[] = {
        {"protrusion directions \"Stress\"",
         [](CMekonData& m) {
             m.m_Controls.m_Protrusions.m_Rate = 1.0;
             m.m_Controls.m_Protrusions.m_Direction = 3;
         }},
        {"solver \"Direct\"", [](CMekonData& m) { m.m_Controls.m_Solver = 0; }},
        // Not a missing rule: the detaching strip's trusses would have no material.
        {"\"VarnDetach\" makes its trusses of the materials \"TRTop\", \"TRBot\", \"TRSide\" and \"TRInt\": the "
         "model has no material \"TRTop\", \"TRBot\", \"TRSide\", \"TRInt\".",
         [](CMekonData& m) { m.m_Controls.m_Detach = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        StripRun s;
        LogCapture log;
        c.set(s.model);
        EXPECT_EQ(s.run.Run(), 0);
        EXPECT_NE(s.run.StopReason().find(c.rule), std::string::npos) << s.run.StopReason();
        EXPECT_EQ(s.run.StopReason().rfind("The run is refused", 0), 0u) << s.run.StopReason();
        EXPECT_NE(log.Captured().find("The run is refused"), std::string::npos);
        EXPECT_EQ(s.model.m_Controls.m_ActiveStep, 0);
        EXPECT_EQ(s.model.m_Controls.m_EndStep, 0);
        EXPECT_FALSE(s.run.IsRunning());
        // Refused before the start-up outputs: nothing but the model lies in its folder.
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(s.dir.Path())) files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"strip.txt"});
    }
}

// "AvgStiffness" reports the mean |value| of the stored entries in the node columns of the
// matrix the step solved, read where the driver keeps it; -1 before the first solve.
TEST(ModelRun, AverageStiffnessComesFromTheSolvedMatrix)
{
    StripRun s;
    s.model.m_Controls.m_NumberSteps = 1;
    s.model.m_Controls.m_OutputTypes = {29};
    s.model.m_Controls.m_OutputArguments = {""};
    ASSERT_EQ(s.run.Run(), 1) << s.run.StopReason();

    const StepSystem::AssembledMatrix K = s.run.GetStepSystem().Assembled();
    ASSERT_GT(K.n, s.model.m_TotalDofs);
    const int k = K.columnStarts[static_cast<std::size_t>(s.model.m_TotalDofs)];
    ASSERT_GT(k, 0);
    double sum = 0.0;
    for (int i = 0; i < k; ++i) sum += std::fabs(K.values[static_cast<std::size_t>(i)]);
    const double expected = sum / k;
    EXPECT_EQ(s.model.m_pOutputVariables->GetAverageStiffness(), expected);

    const std::string table = enginetest::ReadAll(s.dir / "strip.xls");
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string f; std::getline(cells, f, '\t');) fields.push_back(f);
        rows.push_back(fields);
    }
    ASSERT_EQ(rows.size(), 3u) << table;   // the header, the start-up output, step 1
    ASSERT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][2], "AvgStiffness");
    EXPECT_EQ(rows[1][2], "-1") << "nothing solved yet";
    EXPECT_NEAR(std::stod(rows[2][2]), expected, 1e-5 * expected) << table;

    // The model forgets the step system with its driver.
    {
        Model other(&s.model);
    }
    EXPECT_EQ(s.model.m_pOutputVariables->GetAverageStiffness(), expected) << "still the first driver's";
    s.run.SetModel(nullptr);
    EXPECT_EQ(s.model.m_pOutputVariables->GetAverageStiffness(), -1.0);
}

// "Total Time (s)" of a snapshot's log lines is the processor time from the run's start to its
// latest accepted step (0 at the start-up output).
TEST(ModelRun, SnapshotLogGivesTheTimeFromTheRunStartToTheLatestStep)
{
    StripRun s;
    s.model.m_Controls.m_NumberSteps = 2;
    // About 60 ms of processor time between the two steps.
    s.run.SetProgressCallback(
        [](int step, int, double, void*) {
            if (step != 1) return;
            const std::clock_t start = std::clock();
            volatile double x = 0.0;
            while (std::clock() - start < CLOCKS_PER_SEC * 6 / 100) x = x + 1.0;
        },
        nullptr);
    LogCapture log;
    ASSERT_EQ(s.run.Run(), 1) << s.run.StopReason();
    std::vector<double> totals;
    const std::string& text = log.Captured();
    for (std::size_t at = text.find("Total Time (s): "); at != std::string::npos;
         at = text.find("Total Time (s): ", at + 1))
        totals.push_back(std::stod(text.substr(at + 16)));
    ASSERT_EQ(totals.size(), 3u) << text;   // the start-up output and after both steps
    EXPECT_EQ(totals[0], 0.0);
    EXPECT_GE(totals[2], 0.055) << text;
    EXPECT_LE(totals[1], totals[2]);
}

struct Probe {
    Model* run = nullptr;
    int abortAtStep = -1;
    int secondRunResult = -2;
    bool runningSeen = false;
};

void OnStep(int step, int, double, void* user)
{
    auto& p = *static_cast<Probe*>(user);
    p.runningSeen = p.run->IsRunning();
    if (p.secondRunResult == -2) p.secondRunResult = p.run->Run();   // while the first is going on
    if (step == p.abortAtStep) p.run->RequestAbort();
}

TEST(ModelRun, AbortEndsTheRunAfterTheStepAndASecondRunIsRefused)
{
    StripRun s;
    LogCapture log;
    s.model.m_Controls.m_NumberSteps = 10;
    Probe probe{&s.run, 2};
    s.run.SetProgressCallback(&OnStep, &probe);
    EXPECT_EQ(s.run.Run(), 0);
    EXPECT_EQ(s.model.m_Controls.m_ActiveStep, 2);   // the step in progress was completed
    EXPECT_EQ(probe.secondRunResult, 0);
    EXPECT_TRUE(probe.runningSeen);
    EXPECT_FALSE(s.run.IsRunning());
    EXPECT_NE(log.Captured().find("second run is refused"), std::string::npos);
    EXPECT_NE(log.Captured().find("\nAborting Simulation\n"), std::string::npos);
    EXPECT_EQ(log.Count("\nEnd of Simulation\n"), 0);

    // A second driver on the same model is refused as well while the first runs.
    StripRun t;
    Model other(&t.model);
    Probe second{&t.run, -1, 0};
    std::pair<Probe*, Model*> both{&second, &other};
    t.run.SetProgressCallback(
        [](int, int, double, void* user) {
            auto& pair = *static_cast<std::pair<Probe*, Model*>*>(user);
            if (pair.first->secondRunResult == 0) pair.first->secondRunResult = pair.second->Run() == 0 ? 1 : 2;
        },
        &both);
    EXPECT_EQ(t.run.Run(), 1);
    EXPECT_EQ(second.secondRunResult, 1);   // refused
    EXPECT_EQ(t.model.m_Controls.m_ActiveStep, 3);
}

// The checkpoint writes the restart model and ends the run; the process (this test) goes on,
// and the restart model continues from the saved step.
TEST(ModelRun, CheckpointEndsTheRunNotTheProcess)
{
    StripRun s;
    const fs::path folder = s.dir / "restart";
    fs::create_directories(folder);
    s.model.m_Controls.m_NumberSteps = 10;
    s.model.m_Controls.m_RestartEvery = 3;
    s.model.m_Controls.m_RestartFile = folder.string();
    EXPECT_EQ(s.run.Run(), 1);
    EXPECT_TRUE(s.run.CheckpointWritten());
    EXPECT_EQ(s.model.m_Controls.m_ActiveStep, 3);
    const fs::path restart = folder / "strip.txt";
    ASSERT_TRUE(fs::exists(restart));
    CMekonData again(restart.string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    EXPECT_EQ(again.m_Controls.m_ActiveStep, 3);
}

// The restart model goes beside the model file when its folder is empty or relative, wherever
// the run was started, and never over the model being run.
TEST(ModelRun, RestartModelLiesBesideTheModelAndNeverOverIt)
{
    struct Case {
        const char* model;
        const char* folder;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/runs/m.txt", "", "/data/runs/m.restart.txt"},
        {"/data/runs/m.txt", ".", "/data/runs/m.restart.txt"},
        {"/data/runs/m.txt", "restart", "/data/runs/restart/m.txt"},
        {"/data/runs/m.txt", "restart\\sub", "/data/runs/restart/sub/m.txt"},
        {"/data/runs/m.txt", "../other", "/data/other/m.txt"},
        {"/data/runs/m.txt", "/elsewhere", "/elsewhere/m.txt"},
        {"/data/runs/m.txt", "/data/runs", "/data/runs/m.restart.txt"},
        {"/data/runs/run.old.txt", "", "/data/runs/run.restart.txt"},
        {"m.txt", "", "m.restart.txt"},
        {"m.txt", "out", "out/m.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestartModelPath(c.model, c.folder), c.expected) << c.model << " in '" << c.folder << "'";

    StripRun s;
    const std::string original = enginetest::ReadAll(s.path);
    s.model.m_Controls.m_NumberSteps = 10;
    s.model.m_Controls.m_RestartEvery = 3;
    s.model.m_Controls.m_RestartFile = "";
    EXPECT_EQ(s.run.Run(), 1) << s.run.StopReason();
    EXPECT_TRUE(s.run.CheckpointWritten());
    EXPECT_EQ(enginetest::ReadAll(s.path), original) << "the model being run is not overwritten";
    CMekonData again((s.dir / "strip.restart.txt").string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    EXPECT_EQ(again.m_Controls.m_ActiveStep, 3);
}

// An element without nodes or matrix entries whose post-step check and cell behaviour give
// fixed results: it drives the loop's answers to them.
class ScriptedElement : public enginetest::StubElement {
public:
    ScriptedElement(int check, int behaviour) : m_check(check), m_behaviour(behaviour) {}
    bool Read(ModelFileInput&, int, std::string&) override { return true; }
    int CheckAfterStep() override { return m_check; }
    int UpdateCellBehaviour() override { return m_behaviour; }

private:
    int m_check, m_behaviour;
};

// A check that asks for a back-up at every pass would repeat the step for ever: the passes of
// one step are bounded and the run stops with a message. -1 from the check or the behaviour
// stops the run in its first step; other results go on.
TEST(ModelRun, ElementAnswersAfterAPassStopOrRepeatTheStepAWhileOnly)
{
    struct Case {
        int check, behaviour;
        int result;
        const char* reason;
    };
    const Case cases[] = {{3, 1, 0, "more than 5 solve passes"},
                          {-1, 1, 0, "stopped the run at step 0"},
                          {1, -1, 0, "stopped the run at step 0"},
                          {13, 0, 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.check) + ", " + std::to_string(c.behaviour));
        StripRun s;
        auto element = std::make_unique<ScriptedElement>(c.check, c.behaviour);
        element->m_ID = 99;
        element->m_pOwner = &s.model;
        s.model.m_Elements[99] = std::move(element);
        s.run.SetMaxPassesPerStep(5);
        EXPECT_EQ(s.run.Run(), c.result);
        EXPECT_NE(s.run.StopReason().find(c.reason), std::string::npos) << s.run.StopReason();
        EXPECT_EQ(s.model.m_Controls.m_ActiveStep, c.result == 1 ? 3 : 0);
    }
}

struct ChecksModel {
    CMekonData model;
    Model run{&model};
    ChecksModel()
    {
        model.m_Dimension = 1;
        model.m_DofsPerNode = 2;
    }
};

TEST(ModelRun, BlowUpStopsOnALargeOrUndefinedIncrementOnlyWhenAskedFor)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        bool on;
        double increment;
        bool stops;
    };
    const Case cases[] = {{true, 10000.5, true}, {true, -10000.5, true}, {true, 10000.0, false},
                          {true, nan, true},     {false, nan, false},    {false, 1e9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.increment) + (c.on ? " on" : " off"));
        ChecksModel m;
        m.model.m_Controls.m_BlowUp = c.on;
        m.model.m_Controls.m_BlowUpLimit = 10000.0;
        m.model.m_TotalDofs = 4;
        m.model.m_StepDisplacements = {0.0, 1.0, c.increment, 0.0};
        EXPECT_EQ(m.run.CheckBlowup(), c.stops);
    }
}

TEST(ModelRun, CheckpointIntervalDecidesAfterWhichStepTheRestartModelIsWritten)
{
    struct Case {
        int every;
        int step;
        bool writes;
    };
    const Case cases[] = {{-1, 0, false}, {5, 4, true}, {5, 3, false}, {5, 9, true},
                          {0, 0, true},   {-2, 1, true}, {-2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.every) + " after step " + std::to_string(c.step));
        TempDir dir;
        CMekonData model((dir / "m.txt").string());
        model.m_Dimension = 1;
        model.m_Controls.m_RestartEvery = c.every;
        model.m_Controls.m_RestartFile = (dir / "out").string();
        fs::create_directories(dir / "out");
        Model run(&model);
        EXPECT_EQ(run.CheckpointAndExit(c.step), c.writes);
        EXPECT_EQ(fs::exists(dir / "out" / "m.txt"), c.writes);
    }
}

TEST(ModelRun, ResidualStopsFromOneOnwardOnlyWithCustomExit)
{
    struct Case {
        bool on;
        double residual;
        bool goesOn;
    };
    const Case cases[] = {{true, 1.0, false}, {true, 0.999, true}, {true, std::nan(""), true}, {false, 5.0, true}};
    for (const Case& c : cases) {
        ChecksModel m;
        m.model.m_Controls.m_CustomExit = c.on;
        m.model.m_ResidualLimit = c.residual;
        EXPECT_EQ(m.run.CheckResidual(), c.goesOn) << c.residual;
    }
}

TEST(ModelRun, BackUpPutsTheNodesWhereTheyWereBeforeThePass)
{
    StripRun s;
    ASSERT_EQ(s.run.NumberNodes(), 1);
    ASSERT_EQ(s.run.SetUFromNodeMap(), 1);
    const std::vector<double> before = s.model.m_Coordinates;
    std::vector<double>& U = s.model.m_Coordinates;
    s.model.m_StepDisplacements.assign(U.size(), 0.0);
    for (std::size_t i = 0; i < U.size(); ++i) {
        s.model.m_StepDisplacements[i] = 0.001 * static_cast<double>(i + 1);
        U[i] += s.model.m_StepDisplacements[i];
    }
    s.run.UpdateNodeCoordinates();
    double scale = 1.0;
    bool output = true;
    EXPECT_FALSE(s.run.CheckContacts(scale, output, true));
    for (const auto& [id, node] : s.model.m_Nodes) {
        const auto k = static_cast<std::size_t>(node->GetNodeIndex());
        EXPECT_DOUBLE_EQ(node->m_Current[0], before[2 * k]) << id;
        EXPECT_DOUBLE_EQ(node->m_Current[1], before[2 * k + 1]) << id;
    }
    EXPECT_TRUE(output);   // a back-up leaves the output flag alone
    EXPECT_EQ(scale, 1.0);
    // Without a back-up and without contacts the pass is accepted and the flag cleared.
    EXPECT_TRUE(s.run.CheckContacts(scale, output, false));
    EXPECT_FALSE(output);
}

}  // namespace
