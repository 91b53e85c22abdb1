// Runs that diverge: the stop says where the steps began to grow and what damps them, and the
// damage it names is that of the state the stop keeps, not of the pass it threw away.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;

fs::path Fixture(const std::string& name) { return fs::path(KORVO_TEST_DATA) / "engine" / "diverge" / name; }

// The model text with its StepSize replaced.
std::string WithStepSize(std::string text, const std::string& step)
{
    const std::size_t at = text.find("\nStepSize\t");
    EXPECT_NE(at, std::string::npos);
    const std::size_t end = text.find('\n', at + 1);
    return text.replace(at, end - at, "\nStepSize\t" + step);
}

}  // namespace

// A patch of 3 x 2 squares 10 units wide under a tonus of 1000, step 1, as "Convert XY + Face
// Files to Cell2D" wrote it with its defaults: at rest, but the tonus, applied where the edges
// stand at the start of a step, overshoots against the drag some fifty times a step, and the
// rounding of the first solve grows until the mesh is wrecked (the run stopped at step 12 or 19,
// by BlowUp or on a singular solve, naming only that step). The stop says where the growth began
// and which steps damp it; run with the step it names, the patch stays whole for its 1000 steps.
// A run that blows up in its second step shows no such growth: its step is weighed against the
// tonus of its edges instead (Batch Processing's run_00, a tonus of 7460 on edges down to 2
// units with steps of 0.1).
TEST(MekonRunDivergence, AStopSaysWhereTheStepsBeganToDivergeAndWhichStepsDampThem)
{
    struct Case {
        const char* fixture;
        bool diverged;
    };
    const Case cases[] = {
        {"squares-3x2-step-1.txt", true},
        {"batch-run_00-tonus-7460.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Folder folder;
        const fs::path model = folder / "model.txt";
        fs::copy_file(Fixture(c.fixture), model);
        const Result run = RunMekon(folder, Quoted(model));
        ASSERT_EQ(run.status, 3) << run.err;
        const std::string last = run.err.substr(run.err.rfind("mekon-run: the run stopped at step"));
        const std::string log = ReadAll(folder / "modelLog.txt");
        const std::string began = "The run began to diverge at step ";
        if (!c.diverged) {
            EXPECT_EQ(last.find(began), std::string::npos) << last;
            const std::string weighed = "The step of 0.1 is ";
            const std::size_t w = last.find(weighed);
            ASSERT_NE(w, std::string::npos) << last;
            EXPECT_GT(std::atof(last.c_str() + w + weighed.size()), 50.0) << last;
            EXPECT_NE(last.find("times what the tonus of the tissue's edges lets the drag of its cells hold steady", w),
                      std::string::npos)
                << last;
            continue;
        }
        const std::size_t at = last.find(began);
        ASSERT_NE(at, std::string::npos) << last;
        EXPECT_NE(log.find(began), std::string::npos) << log;
        // The first steps hold only rounding, which the mode multiplies from the first solve on.
        EXPECT_LE(std::atoi(last.c_str() + at + began.size()), 3) << last;
        EXPECT_NE(last.find("grew tenfold or more at every step", at), std::string::npos) << last;
        EXPECT_NE(last.find("turning back at every step", at), std::string::npos) << last;
        const std::string damp = "Steps of ";
        const std::size_t s = last.find(damp, at);
        ASSERT_NE(s, std::string::npos) << last;
        const std::string step = last.substr(s + damp.size(), last.find(' ', s + damp.size()) - s - damp.size());
        EXPECT_NE(last.find("or shorter damp it (this run's were 1)", s), std::string::npos) << last;
        // Half the step at which the mode stops growing, within a factor of two of the bound
        // found by halving the step (0.02 holds, 0.04 does not).
        EXPECT_GE(std::atof(step.c_str()), 0.005) << step;
        EXPECT_LE(std::atof(step.c_str()), 0.02) << step;

        Folder rerun;
        WriteAll(rerun / "model.txt", WithStepSize(ReadAll(Fixture(c.fixture)), step));
        const Result steady = RunMekon(rerun, Quoted(rerun / "model.txt"));
        EXPECT_EQ(steady.status, 0) << steady.err;
        EXPECT_NE(steady.err.find("run ended at step 1000"), std::string::npos) << steady.err;
    }
}

// Batch Processing's run_00 (a Voronoi tissue of 200 cells under a tonus of 7460) blows up in
// its second step. The nodes of that pass, thrown up to a thousand units, crossed 155 cells, and
// the stop named them all; the state the stop keeps, the first step's (its snapshot written),
// holds 6 cells turned inside out and 7 or 8 more whose outlines cross (counted in the snapshot
// outside the engine, in Python: sides that cross, in cells whose signed area kept its sign;
// cells 1, 7, 48, 99, 124, 167, 200, and 155 under some of the kernels' last bits: the first
// step's state has its straight sides put back on their lines). Cell 89, whose node 172 passed its edge 283 within
// MinLength of the edge's end, is stopped on that edge in the first step's pass.
TEST(MekonRunDivergence, ABlowUpStopJudgesTheDamageOfTheStateItKeeps)
{
    Folder folder;
    const fs::path model = folder / "run_00.txt";
    fs::copy_file(Fixture("batch-run_00-tonus-7460.txt"), model);
    const Result run = RunMekon(folder, Quoted(model));
    ASSERT_EQ(run.status, 3) << run.err;
    const std::string last = run.err.substr(run.err.rfind("mekon-run: the run stopped at step 1: Blowup Detected"));
    EXPECT_NE(last.find("6 cells turned inside out (a negative area): 3 (since step 1), 58 (since step 1), 152 "
                        "(since step 1), 168 (since step 1), 169 (since step 1) and 1 more"),
              std::string::npos)
        << last;
    // Whether cell 155 folds as well is decided in the last bits of the first step's solve: the
    // stop names 7 or 8 crossed cells, the first five of them these.
    const std::string crossed = " cells whose edges cross each other: 1 (first at step 1; edge 5 folded), 7 (first at "
                                "step 1; edge 30 folded), 48 (first at step 1; edge 157 folded), 99 (first at step 1; "
                                "edge 312 folded), 124 (first at step 1; edge 388 folded) and ";
    const bool seven = last.find("; 7" + crossed + "2 more") != std::string::npos;
    const bool eight = last.find("; 8" + crossed + "3 more") != std::string::npos;
    EXPECT_TRUE(seven || eight) << last;
    EXPECT_EQ(last.find("155 cells"), std::string::npos) << last;
    // The snapshot of that state is the last one the run wrote.
    EXPECT_TRUE(fs::exists(folder / "run_00.000000.1000.txt"));
}

// One brick strained by some 60 % in steps of 1: its steps grow tenfold a step from the second,
// and by the fourth its free corners lie a billion units away. Run to 8 steps, the fifth solve
// fails and the stop says where the growth began; run to its 5 steps, it reached its end with
// no solve failing and ended with 0, its snapshot holding those corners as a result. It now
// ends as a damaged run does (status 6), saying that it diverged and from which step.
TEST(MekonRunDivergence, ARunThatReachesItsEndDivergedEndsAsDamaged)
{
    struct Case {
        const char* steps;
        int status;
        const char* said;   // in the run's last lines
    };
    const Case cases[] = {
        // (after the brick turned inside out at its fourth step, which the last line names first)
        {"5", 6, "The run diverged: a step moved a node by "},
        {"8", 3, "mekon-run: the run stopped at step "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("steps ") + c.steps);
        Folder folder;
        const fs::path model = folder / "brick.txt";
        fs::copy_file(Fixture("brick-runs-away.txt"), model);
        const Result run = RunMekon(folder, Quoted(model) + " --steps " + c.steps);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::size_t at = run.err.rfind(c.said);
        ASSERT_NE(at, std::string::npos) << run.err;
        EXPECT_NE(run.err.find("The run began to diverge at step 2", at), std::string::npos) << run.err;
    }
}
