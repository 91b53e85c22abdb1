// What a run keeps in its snapshots, run by the built mekon-run: a run that writes a snapshot at
// every step ends bit for bit where one that writes rarely ends, and a run going on from a
// snapshot ends where the whole run ends, also where it holds edges at their junctions, draws
// random growth rates, divides node-based cells or slides under friction.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/elements/Cell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"
#include "tests/TextEdits.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;

// mekon-run on `model` with `more` arguments, started in the model's folder.
Result RunModel(const Folder& log, const fs::path& model, const std::string& more = "")
{
    return tooltest::RunMekon(log, Quoted(model.filename().string()) + more, "cd " + Quoted(model.parent_path()) + " &&");
}

// The snapshot a run of `model` wrote at `time` (StepSize x steps).
fs::path SnapshotAt(const fs::path& model, double time)
{
    char name[64];
    std::snprintf(name, sizeof name, ".%011.4f.txt", time);
    return model.parent_path() / (model.stem().string() + name);
}

using korvo_test::Replaced;

// `text` with the run control `key` set to `value` (its line replaced, or added at the top of
// the controls).
std::string WithControl(std::string text, const std::string& key, const std::string& value)
{
    const std::size_t at = text.find("\n" + key + "\t");
    if (at == std::string::npos) return Replaced(text, "BEGIN_CONTROLS\n", "BEGIN_CONTROLS\n" + key + "\t" + value + "\n");
    const std::size_t end = text.find('\n', at + 1);
    text.replace(at + 1, end - at - 1, key + "\t" + value);
    return text;
}

std::string Example(const char* name) { return ReadAll(fs::path(KORVO_EXAMPLES) / name); }

// The records of a model file: everything before its run controls (which name the output
// interval) and its output section (which holds the run's timings).
std::string Records(const fs::path& file)
{
    const std::string text = ReadAll(file);
    return text.substr(0, text.find("\nBEGIN_CONTROLS\n"));
}

struct Positions {
    std::map<int, std::vector<double>> nodes;
    std::vector<int> elements;
};

Positions Load(const fs::path& file)
{
    Positions p;
    CMekonData model(file.string());
    EXPECT_EQ(model.LoadModel(false), 3) << file << ": " << model.LastError();
    for (const auto& [id, node] : model.m_Nodes) p.nodes[id] = {node->m_Current[0], node->m_Current[1], node->m_Current[2]};
    for (const auto& [id, element] : model.m_Elements) p.elements.push_back(id);
    return p;
}

// The honeycomb of node-based cells with `control` added to its cell control's line and `rules`
// to its run controls.
std::string Honeycomb(const std::string& control, const std::string& rules)
{
    const std::string line = "CellControl\tPlaneStress\t0\t0.45\t0.6\tVolumeConstraint\t1";
    return Replaced(Replaced(Example("cell-honeycomb.txt"), line + "\n", line + control + "\n"), "RandomSeed\t777\n",
                    "RandomSeed\t777\n" + rules);
}

// The pulled patch of Cell2D cells, its cells drawing a random growth rate every 2 to 6 steps.
std::string RandomlyGrowingPatch()
{
    const std::string line = "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1";
    return Replaced(Example("pulled-patch.txt"), line + "\n", line + "\tRandom\t2\t6\t0.05\n");
}

// The pulled patch of Cell2D cells growing lamellipodia at random, the rule seeding its own
// draws in the model's first step.
std::string PatchWithLamellipodia()
{
    return Replaced(Example("pulled-patch.txt"), "RandomSeed\t777\n",
                    "RandomSeed\t777\nLamellipodia\t0.5\t3\t1.5\t2\t4 StdDev 0.25\tConstantLiving 5\n");
}

// The brick column (two unit bricks, held at the bottom, pulled up at the top) with its four
// top nodes held under a fixed triangle by point contacts, each with a friction partner, and
// pushed along x: the top slides under the triangle against the friction.
std::string FrictionColumn()
{
    std::string nodes = "20\t-1\t-1\t2.5\t-1\t-1\t2.5\n21\t-1\t7\t2.5\t-1\t7\t2.5\n22\t7\t-1\t2.5\t7\t-1\t2.5\n";
    std::string conditions;
    for (int node = 9; node <= 12; ++node) {
        const std::string n = std::to_string(node), contact = "PointContact_" + n + "_1";
        conditions += contact + "\tPointTriN\t" + n + "\t20\t21\t22\t1\tFr_" + contact + "\n";
        conditions += "Fr_" + contact + "\tFriction\t" + n + "\t1\t" + contact + "\t2.5\t1\t0\t0\n";
        conditions += "Side" + n + "\tNode\t" + n + "\tFX\t0.01\tNY\tNZ\n";
    }
    for (int node = 20; node <= 22; ++node)
        conditions += "Fix" + std::to_string(node) + "\tNode\t" + std::to_string(node) + "\tDX\t0\tDY\t0\tDZ\t0\n";
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / "brick-column.txt");
    text = Replaced(text, "BEGIN_NODES\n", "BEGIN_NODES\n" + nodes);
    text = Replaced(text, "BEGIN_BOUNDARY_CONDITIONS\n", "ECContact1\tPlate\n\t\t(1, 0, 0)\n\nBEGIN_BOUNDARY_CONDITIONS\n" + conditions);
    return text + "\nBEGIN_CONTACTS\n1\tTri\tECContact1\tPlate\t20\t21\t22\n";
}

// The periodic Voronoi tissue korvo-voronoi makes with `arguments`, written to `model`.
bool MakeVoronoi(const Folder& folder, const fs::path& model, const std::string& arguments)
{
    const Result made = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, Quoted(model) + " " + arguments, "timeout 60");
    EXPECT_EQ(made.status, 0) << made.err;
    return made.status == 0;
}

struct ModelRun {
    const char* name;
    std::string text;            // the model; empty: made by korvo-voronoi with `voronoi`
    int steps;
    double stepSize;
    const char* voronoi = nullptr;
};

// Writes the model of `run` to `model` with its step count and output interval; false when it
// could not be made.
bool WriteModel(const Folder& folder, const ModelRun& run, const fs::path& model, int every)
{
    fs::create_directories(model.parent_path());
    std::string text = run.text;
    if (text.empty()) {
        if (!MakeVoronoi(folder, model, run.voronoi)) return false;
        text = ReadAll(model);
    }
    WriteAll(model, WithControl(WithControl(text, "NumberSteps", std::to_string(run.steps)), "OutputEvery",
                                std::to_string(every)));
    return true;
}

}  // namespace

// Writing a snapshot changed the run: a straight side's condition (EdgeN) put its nodes back
// on its line as it wrote its record, and the next step's elements were assembled from the
// moved nodes, so the wounded Voronoi tissue of Batch Processing's "Browse and Apply" written
// at every step stood 1e-13 from the same run written rarely after five steps, 1.7e-12 after
// 200, and went elsewhere from step 500, where its wound cell's area swings round zero.
TEST(MekonRunSnapshotState, ARunWritingEveryStepEndsAsOneWritingRarely)
{
    const ModelRun runs[] = {
        {"the wounded Voronoi tissue with straight sides",
         ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "cell2d" / "voronoi-wounded.txt"), 20, 0.1},
        {"the spherical cap of surface cells", Example("spherical-cap.txt"), 30, 0.1},
        {"the wound healing in a honeycomb, with its many step outputs", Example("wound-healing.txt"), 14, 1.0},
    };
    for (const ModelRun& run : runs) {
        SCOPED_TRACE(run.name);
        const Folder folder;
        const fs::path rarely = folder / "rarely" / "m.txt", always = folder / "always" / "m.txt";
        ASSERT_TRUE(WriteModel(folder, run, rarely, run.steps));
        ASSERT_TRUE(WriteModel(folder, run, always, 1));
        const Result a = RunModel(folder, rarely), b = RunModel(folder, always);
        ASSERT_TRUE(a.status == 0 || a.status == 6) << a.out << a.err;
        EXPECT_EQ(b.status, a.status) << b.out << b.err;
        EXPECT_FALSE(fs::exists(SnapshotAt(rarely, 2 * run.stepSize)));
        ASSERT_TRUE(fs::exists(SnapshotAt(always, 2 * run.stepSize)));
        const double end = run.steps * run.stepSize;
        EXPECT_TRUE(Records(SnapshotAt(rarely, end)) == Records(SnapshotAt(always, end)))
            << "the records of the last snapshots differ";
    }
}

namespace {

struct RunOnCase {
    ModelRun run;
    int from;   // the step whose snapshot is run on
    // The elements made after the snapshot take the ids of the whole run. Not so for node-based
    // cells that divide: their sub-triangles, which no file keeps, take ids of their own in a
    // run on, and the daughters are numbered after them.
    bool sameIds = true;
};

// Runs the model whole, then on from the snapshot of step `from`, and compares the two ends.
void ExpectRunOnEndsAsWholeRun(const RunOnCase& c)
{
    const Folder folder;
    const fs::path whole = folder / "whole" / "m.txt", again = folder / "again" / "m.txt";
    ASSERT_TRUE(WriteModel(folder, c.run, whole, 1));
    const Result run = RunModel(folder, whole);
    ASSERT_TRUE(run.status == 0 || run.status == 6) << run.out << run.err;
    fs::create_directories(again.parent_path());
    fs::copy_file(SnapshotAt(whole, c.from * c.run.stepSize), again);
    const Result more = RunModel(folder, again, " --steps " + std::to_string(c.run.steps - c.from));
    ASSERT_EQ(more.status, run.status) << more.out << more.err;

    const double end = c.run.steps * c.run.stepSize;
    const Positions a = Load(SnapshotAt(whole, end)), b = Load(SnapshotAt(again, end));
    EXPECT_EQ(b.elements.size(), a.elements.size());
    if (c.sameIds) EXPECT_EQ(b.elements, a.elements);
    ASSERT_EQ(b.nodes.size(), a.nodes.size());
    int differ = 0;
    for (const auto& [id, at] : a.nodes) {
        const auto other = b.nodes.find(id);
        ASSERT_NE(other, b.nodes.end()) << "node " << id;
        for (int axis = 0; axis < 3; ++axis)
            if (!(std::fabs(other->second[axis] - at[axis]) <= 1e-9) && differ++ < 5)
                ADD_FAILURE() << "node " << id << " axis " << axis << ": " << other->second[axis] << " against "
                              << at[axis];
    }
    EXPECT_EQ(differ, 0);
}

}  // namespace

// A run going on from a snapshot lost what the run held in memory only, and went elsewhere:
// which edges the "short again" rule held at their junctions, and why (the periodic tissue of
// korvo-voronoi --seed 3 stood 4.8 from the whole run 30 steps on; the cap handed back an edge
// whose flip the hold stops; the node-based honeycomb, whose cells keep their own exchanges,
// 0.38 apart); where a node-based cell stands in its division cycle (other cells divided); the
// random growth rates of a "Random" control, the steps until the next draw, and where the
// generator's draws stood (the draws started again from "RandomSeed"; and a snapshot of the
// start kept the state before the lamellipodia rule seeds its draws, so a run on from it skipped
// that seeding and grew other lamellipodia); and the last solve's
// increments a friction condition predicts its slide from (the run on slid 0 in its first step
// and the force halved).
TEST(MekonRunSnapshotState, ARunGoingOnFromASnapshotEndsAsTheWholeRun)
{
    const RunOnCase cases[] = {
        {{"a periodic Voronoi tissue whose junctions are held", "", 60, 0.1, "--seed 3 --periodic"}, 30},
        // Held at the snapshot, let go 100 steps after the hold began, in the run on as in the whole run.
        {{"a periodic Voronoi tissue whose holds end after the snapshot", "", 160, 0.1, "--seed 3 --periodic"}, 60},
        {{"the spherical cap of surface cells", Example("spherical-cap.txt"), 60, 0.1}, 30},
        {{"the honeycomb of node-based cells", Example("cell-honeycomb.txt"), 60, 0.1}, 10},
        {{"the honeycomb of node-based cells dividing",
          Honeycomb("", "Mitosis\t5\t0\t0\t0\t0\t3\t0.05\tGrowth\t5\tRateNumber\tNextDivide Largest\n"), 30, 0.1},
         10, false},
        {{"the honeycomb of node-based cells with random growth", Honeycomb("\tRandom\t2\t6\t0.1", ""), 30, 0.1}, 10},
        {{"the pulled patch of Cell2D cells with random growth", RandomlyGrowingPatch(), 40, 1.0}, 13},
        {{"the pulled patch with lamellipodia, on from its start", PatchWithLamellipodia(), 10, 1.0}, 0},
        {{"the pulled patch with lamellipodia", PatchWithLamellipodia(), 10, 1.0}, 4},
        {{"a column whose top slides under a triangle against friction", FrictionColumn(), 10, 1.0}, 5},
    };
    for (const RunOnCase& c : cases) {
        SCOPED_TRACE(c.run.name);
        ExpectRunOnEndsAsWholeRun(c);
    }
}

// Cells of a node-based honeycomb shrinking at random became triangles, and a triangle that
// gave a short side up to its neighbours was left with two nodes, then none: the run went on,
// but every snapshot from then on held a cell without nodes, which the model reader refuses, so
// no run could go on from it. A triangle now keeps its sides.
TEST(MekonRunSnapshotState, EverySnapshotOfShrinkingNodeBasedCellsLoads)
{
    const Folder folder;
    const ModelRun shrinking{"", Honeycomb("\tRandom\t2\t6\t0.5", ""), 30, 0.1};
    const fs::path model = folder / "run" / "m.txt";
    ASSERT_TRUE(WriteModel(folder, shrinking, model, 1));
    const Result run = RunModel(folder, model);
    ASSERT_TRUE(run.status == 0 || run.status == 6) << run.out << run.err;
    for (int step = 1; step <= shrinking.steps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        CMekonData snapshot(SnapshotAt(model, step * shrinking.stepSize).string());
        ASSERT_EQ(snapshot.LoadModel(false), 3) << snapshot.LastError();
        for (const auto& [id, element] : snapshot.m_Elements)
            if (const auto* cell = dynamic_cast<const Cell*>(element.get())) EXPECT_GE(cell->m_NodeIDs.size(), 3u) << "cell " << id;
    }
}
