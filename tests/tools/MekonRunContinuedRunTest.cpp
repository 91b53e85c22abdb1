// A run going on from one of its snapshots, by the built mekon-run, as the whole run: every
// output it writes is the whole run's, bit for bit, whether it goes on in another folder or
// where the run it goes on from stopped; a run stopped and taken up again keeps every file of
// the whole run, and no two outputs of a run end in one file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>
#include <string>

#include "tests/tools/RunOnCompare.h"
#include "tests/tools/SmallModels.h"
#include "tests/tools/ToolRun.h"
#include "tests/TextEdits.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;

std::string Example(const char* name) { return ReadAll(fs::path(KORVO_EXAMPLES) / name); }
std::string Data(const char* name) { return ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / name); }

using korvo_test::Replaced;

// The dividing patch of Cell2D cells with every per-step output a run can write.
std::string DividingPatchWithEveryOutput(int steps)
{
    return runon::WithRun(Data("cell2d/pulled-patch-mitosis.txt"), steps, 1,
                          "OutputMitosisFiles\nOutputOFF\nOutputPropertyFiles\nOutputBetaThetaFiles\n"
                          "OutputNeighbourChange\nOutputTractionForces\t0 100 0 100\t20 20\nOutputQuiver\n");
}

// The truss lattice held at its left end, its right end moved and its top chord loaded, its
// chords of a material with a Maxwell branch (modulus 50, viscosity 20).
std::string ViscoElasticLattice()
{
    std::string text = Replaced(Data("solve/bars.txt"), "\nELChord\t200\t0.3\n", "\nVEChord\t200\t10\t50\t20\t0.3\n");
    for (std::size_t at = text.find("\tELChord\t"); at != std::string::npos; at = text.find("\tELChord\t", at))
        text.replace(at, 9, "\tVEChord\t");
    return text;
}

// The periodic Voronoi tissue korvo-voronoi makes with seed 3.
std::string PeriodicVoronoi()
{
    const Folder folder;
    const tooltest::Result made = tooltest::RunProgram(folder, KORVO_VORONOI_PATH,
                                                       Quoted(folder / "v.txt") + " --seed 3 --periodic", "timeout 60");
    EXPECT_EQ(made.status, 0) << made.err;
    return ReadAll(folder / "v.txt");
}

// The foam korvo-voronoi3d makes of 30 random points in a cube 300 wide (the C runtime's
// sequence from seed 1): its new edges, 0.15 of a mean edge, are often the shortest edge of a
// slender surface face beside them, which such a face does not give up.
std::string RandomFoam()
{
    const Folder folder;
    tooltest::WriteRandomPoints(folder / "points.txt", 30, 300.0, 1);
    const tooltest::Result made = tooltest::RunProgram(
        folder, KORVO_VORONOI3D_PATH, Quoted(folder / "points.txt") + " " + Quoted(folder / "foam.txt"), "timeout 60");
    EXPECT_EQ(made.status, 0) << made.err;
    return ReadAll(folder / "foam.txt");
}

// examples/voronoi-default.txt putting out lamellipodia, with the step table's pseudopod counts
// and lamellipod work.
std::string LamellipodTissue()
{
    return Replaced(Example("voronoi-default.txt"), "OutputVariables NumCells\n",
                    "Lamellipodia\t0.5\t3\t1.5\t2\t4\tConstantLiving 10\nOutputVariables NumCells NumPseudopods\n");
}

// The row of four foam cells whose faces' tonus varies, each face drawing a new variation at a
// step with probability 0.5; without the "CellShape" output, whose fits start where the last
// one ended, which no file keeps.
std::string FoamWithVaryingTonus()
{
    const std::string text = Replaced(Data("foam/cube-row.txt"), "\t5\t10\n\t0\n",
                                      "\t5\t10\n\t0\nVariation\n\t5\t5\n\t0\nChangeProbabilityPerStep 42\n"
                                      "\t0.5\t0.5\n\t0\n");
    return Replaced(text, "OutputVariables AvgPressureByType CellShape CellHeight 2\n",
                    "OutputVariables AvgPressureByType CellHeight 2\n");
}

// The row of four foam cells putting out lamellipodia that pull along their edges, with the
// step table's pseudopod counts (and without the "CellShape" output, as above).
std::string FoamPuttingOutLamellipodia()
{
    return Replaced(Data("foam/cube-row.txt"), "OutputVariables AvgPressureByType CellShape CellHeight 2\n",
                    "Lamellipodia\t0.5\t3\t1.5\t2\t1.2\tConstantLiving 2\n"
                    "OutputVariables AvgPressureByType CellHeight 2 NumPseudopods\n");
}

// The column of two bricks with a Tetra under its volume condition whose stored InitialVolume is
// below 0.
std::string ColumnWithTetraOfNegativeVolume()
{
    std::string text = Replaced(Data("solids/brick-column.txt"), "\nBEGIN_MATERIALS\n",
                                "3\tTetra\tVI1\tET\t2\t1\t4\t5\t0\tInitialVolume\t-0.3\n\nBEGIN_MATERIALS\n");
    return Replaced(text, "\nBEGIN_BOUNDARY_CONDITIONS\n", "ET\tVolumeConstraint\t5\n\nBEGIN_BOUNDARY_CONDITIONS\n");
}

// The CellPE3D cell of partial faces pulled at its node 1.
std::string PulledCellPE3D()
{
    return Replaced(Data("groups/cellpe3d.txt"), "\nBEGIN_CONTROLS\n",
                    "\nBEGIN_BOUNDARY_CONDITIONS\nPull1\tNode\t1\tFX\t1\tFY\t0.5\tFZ\t0.25\n\nBEGIN_CONTROLS\n");
}

// The ActiveTime line of a snapshot's text.
std::string ActiveTimeLine(const std::string& text)
{
    const std::size_t at = text.find("\nActiveTime\t");
    return at == std::string::npos ? std::string() : text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// The dividing patch at time 1e6 with steps of 1, a snapshot and a row of the step table every
// `every` steps: the table's six digits give steps 0 to 5 one time, "1e+06".
std::string DividingPatchAtAMillion(int steps, int every)
{
    return runon::WithRun(Replaced(Data("cell2d/pulled-patch-mitosis.txt"), "StepSize\t1\n",
                                   "StepSize\t1\nActiveTime\t1e6\n"),
                          steps, every, "OutputEveryData\t" + std::to_string(every) + "\nOutputMitosisFiles\n");
}

// `text` without its line that begins with `key` and a tab, and with `line` in its place.
std::string LineReplaced(const std::string& text, const std::string& key, const std::string& line)
{
    const std::size_t at = text.find("\n" + key + "\t");
    EXPECT_NE(at, std::string::npos) << key;
    if (at == std::string::npos) return text;
    return text.substr(0, at + 1) + line + text.substr(text.find('\n', at + 1) + 1);
}

// The first `n` lines of `text`, each with its line end.
std::string FirstLines(const std::string& text, std::size_t n)
{
    std::size_t at = 0;
    for (std::size_t k = 0; k < n && at != std::string::npos; ++k) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

// Every output in `folder` (but the run's log and the test's own files): its name, and the
// text of a regular file or the kind of what else stands there (never opened: a pipe is not
// waited on).
std::map<std::string, std::string> OutputsAsTheyStand(const fs::path& folder)
{
    std::map<std::string, std::string> seen;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        if (file == "mLog.txt" || file == "stdout.txt" || file == "stderr.txt") continue;
        const fs::file_status status = fs::symlink_status(entry.path());
        seen[file] = fs::is_regular_file(status) ? ReadAll(entry.path())
                                                 : "kind " + std::to_string(static_cast<int>(status.type()));
    }
    return seen;
}

}  // namespace

// A snapshot kept the active time in single precision at six digits and no record kept the
// step law's reference time, which a node-based cell's short edges move: the honeycomb under
// "NonLinearStep 0.3 0.2" took other steps from its step-40 snapshot than the whole run took,
// and ended at another time. Every number a run reads back now reads back as it was, and the
// reference time is kept ("StepReferenceTime"): the run going on writes the whole run's outputs
// bit for bit, in another folder and where it stopped.
TEST(MekonRunContinuedRun, ARunGoingOnUnderNonLinearStepTakesTheWholeRunsSteps)
{
    const Folder folder;
    const fs::path whole = folder / "whole", other = folder / "other";
    fs::create_directories(whole);
    fs::create_directories(other);
    WriteAll(whole / "m.txt", runon::WithRun(Example("cell-honeycomb.txt"), 100, 10, "NonLinearStep\t0.3\t0.2\n"));
    ASSERT_EQ(runon::Run(folder, whole / "m.txt").status, 0);
    const fs::path snapshot = runon::SnapshotOfStep(whole, "m", 40);
    ASSERT_FALSE(snapshot.empty());
    EXPECT_NE(ReadAll(snapshot).find("\nStepReferenceTime\t"), std::string::npos);
    fs::copy_file(snapshot, other / snapshot.filename());
    ASSERT_EQ(runon::Run(folder, other / snapshot.filename(), " --steps 60").status, 0);
    for (const auto& entry : fs::directory_iterator(other)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("m.0", 0) != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(whole / name)) << "a step the whole run did not take";
        EXPECT_EQ(ActiveTimeLine(ReadAll(entry.path())), ActiveTimeLine(ReadAll(whole / name)));
    }
}

// A run going on from a snapshot ends on the whole run's last snapshot, bit for bit, where
// nothing random is drawn. It went elsewhere in the last bits from its first step: records
// kept 15 digits of the numbers a step reads back (a node-based cell's initial area and edge
// ages, a Cell2D's initial area, the ages of edges and trusses), a node coordinate below 1e-8
// was written as 0, a slack string kept the elastic force of its last taut step in the whole
// run only, the nodes' edge lists (in whose order the forces are summed) and the edges' groups
// were made anew at the run's start, where the whole run's exchanges had changed them, and the
// Maxwell branches of visco-elastic elements started again at zero (the lattice went 0.1 away
// in its first step). The wounded Voronoi tissue stood 1e-13 from the whole run at
// its second step and 0.43 at its end; the honeycomb under "NonLinearStep" ended at another
// time. The patch at time 100 goes on where the whole run lies, among its later snapshots.
// No record kept an edge's length when its lamellipod or its division began (the step table's
// lamellipod and division work, 12171.6 for 240.748), a 3-D edge's lamellipod, the run's tallies (created pseudopods,
// exchanges, division edge length: NumFinishedPseudopods -10), a face's tonus variation, a
// Cell's edge lengths FlipOnShrinking judges by, a Tetra's InitialVolume below 0, or a partial
// face's points but at three decimals; a Cell's exchange memory naming the medium was dropped
// with a warning that named a missing cell. Each run on now ends on the whole run's snapshot; a
// foam's too, whose edges an exchange made (which its slender surface faces keep) are marked.
TEST(MekonRunContinuedRun, ARunGoingOnFromASnapshotEndsOnTheWholeRunsLastSnapshot)
{
    const runon::FinalSnapshotCase cases[] = {
        {"the wounded Voronoi tissue", runon::WithRun(Data("cell2d/voronoi-wounded.txt"), 130, 10), 130, 100, false},
        {"the honeycomb under NonLinearStep",
         runon::WithRun(Example("cell-honeycomb.txt"), 100, 10, "NonLinearStep\t0.3\t0.2\n"), 100, 90, false},
        {"the pulled patch at time 100, on where the whole run lies",
         runon::WithRun(Replaced(Example("pulled-patch.txt"), "StepSize\t1\n", "StepSize\t1e-4\nActiveTime\t100\n"), 30, 1),
         30, 15, true},
        {"a periodic Voronoi tissue whose edges are exchanged", runon::WithRun(PeriodicVoronoi(), 60, 30), 60, 30, false},
        {"the dividing patch of Cell2D cells", runon::WithRun(Data("cell2d/pulled-patch-mitosis.txt"), 12, 4), 12, 4, false},
        {"a strained lattice whose chords are visco-elastic", runon::WithRun(ViscoElasticLattice(), 10, 5), 10, 5, false},
        {"a Voronoi tissue putting out lamellipodia, with its pseudopod counts and work",
         runon::WithRun(LamellipodTissue(), 3, 1), 3, 1, false},
        {"the dividing patch with its division edges' length and work",
         runon::WithRun(Data("cell2d/pulled-patch-mitosis.txt"), 12, 4, "OutputVariables NumCells MitosisLength\n"), 12,
         4, false},
        {"a foam whose faces' tonus varies", runon::WithRun(FoamWithVaryingTonus(), 4, 2), 4, 2, false},
        {"a foam whose cells put out lamellipodia", runon::WithRun(FoamPuttingOutLamellipodia(), 4, 2), 4, 2, false},
        {"Cells exchanging a side at the medium, with the exchange counts",
         runon::WithRun(Data("cell/short-side-at-medium.txt"), 3, 1, "OutputVariables NumNeighbourChange\n"), 3, 1, false},
        {"Cells exchanging an edge under FlipOnShrinking",
         runon::WithRun(Data("cell/short-edge-flip-on-shrinking.txt"), 6, 2), 6, 2, false},
        {"a Tetra whose InitialVolume is below 0", runon::WithRun(ColumnWithTetraOfNegativeVolume(), 4, 2), 4, 2, false},
        {"a pulled CellPE3D cell", runon::WithRun(PulledCellPE3D(), 2, 1), 2, 1, false},
        {"a random foam whose exchanges made edges its slender faces keep", runon::WithRun(RandomFoam(), 20, 10), 20, 10,
         false},
    };
    for (const runon::FinalSnapshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        runon::ExpectRunOnEndsOnTheWholeRunsSnapshot(c);
    }
}

// "--steps N" short of the model's end ran N steps, but its snapshots carried NumberSteps N, so
// a run going on from the last of them ended at once. The snapshots keep the model's
// NumberSteps (the last step of the run is written whatever OutputEvery says), and a run on
// from the last goes on to the model's end, ending on the whole run's last snapshot. A run past
// the model's end takes that end as its NumberSteps, as before.
TEST(MekonRunContinuedRun, ARunOfFewerStepsKeepsTheModelsEndSoThatARunOnGoesOn)
{
    const struct {
        int numberSteps, every, steps;
        int written;   // NumberSteps in the run's last snapshot
    } cases[] = {{4, 1, 1, 4}, {6, 2, 3, 6}, {2, 1, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " of " + std::to_string(c.numberSteps));
        const Folder folder;
        const fs::path whole = folder / "whole", part = folder / "part";
        fs::create_directories(whole);
        fs::create_directories(part);
        const std::string model = runon::WithRun(tooltest::kViscousSquareQuad, c.numberSteps, c.every);
        WriteAll(part / "m.txt", model);
        const tooltest::Result first = runon::Run(folder, part / "m.txt", " --steps " + std::to_string(c.steps));
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        const fs::path last = runon::SnapshotOfStep(part, "m", c.steps);
        ASSERT_FALSE(last.empty());
        EXPECT_NE(ReadAll(last).find("\nNumberSteps\t" + std::to_string(c.written) + "\n"), std::string::npos);
        if (c.written <= c.steps) continue;

        WriteAll(whole / "m.txt", model);
        ASSERT_EQ(runon::Run(folder, whole / "m.txt").status, 0);
        const fs::path end = runon::SnapshotOfStep(whole, "m", c.numberSteps);
        ASSERT_FALSE(end.empty());
        const tooltest::Result on = runon::Run(folder, last);
        ASSERT_EQ(on.status, 0) << on.out << on.err;
        ASSERT_TRUE(fs::exists(part / end.filename())) << on.out << on.err;
        EXPECT_EQ(runon::Comparable(part / end.filename()), runon::Comparable(end));
    }
}

// A snapshot of an earlier version keeps no Maxwell force history: it loads and runs on, its
// branches started again at zero, and the run says so once.
TEST(MekonRunContinuedRun, ASnapshotWithoutMaxwellHistoriesRunsOnAndSaysSo)
{
    const Folder folder;
    const fs::path whole = folder / "whole", on = folder / "on";
    fs::create_directories(whole);
    fs::create_directories(on);
    WriteAll(whole / "m.txt", runon::WithRun(ViscoElasticLattice(), 4, 2));
    ASSERT_EQ(runon::Run(folder, whole / "m.txt").status, 0);
    const fs::path snapshot = runon::SnapshotOfStep(whole, "m", 2);
    ASSERT_FALSE(snapshot.empty());
    std::string text = ReadAll(snapshot);
    ASSERT_NE(text.find("\tMaxwellForce\t"), std::string::npos) << "the snapshot keeps the histories";
    // The histories taken out, as an earlier version wrote the records.
    for (std::size_t at = text.find("\tMaxwellForce\t"); at != std::string::npos; at = text.find("\tMaxwellForce\t", at))
        text.erase(at, text.find('\n', at) - at);
    WriteAll(on / "m.txt", text);
    const tooltest::Result r = runon::Run(folder, on / "m.txt", " --steps 2");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(tooltest::CountOf(r.out, "keeps no Maxwell force history for its"), 1u) << r.out;
}

// The patch at time 100 and StepSize 1e-4 went on from its step-15 snapshot ("ActiveTime
// 100.002") to end at 100.004 (the whole run at 100.003), its snapshots named a step late.
// The run going on now ends at the whole run's time, under the whole run's names.
TEST(MekonRunContinuedRun, ARunGoingOnFromASnapshotKeepsTheWholeRunsTimes)
{
    const Folder folder;
    const fs::path whole = folder / "whole", other = folder / "other";
    fs::create_directories(whole);
    fs::create_directories(other);
    WriteAll(whole / "m.txt", runon::WithRun(Replaced(Example("pulled-patch.txt"), "StepSize\t1\n",
                                                      "StepSize\t1e-4\nActiveTime\t100\n"),
                                             30, 1));
    ASSERT_EQ(runon::Run(folder, whole / "m.txt").status, 0);
    fs::copy_file(whole / "m.000100.0015.txt", other / "m.000100.0015.txt");
    const tooltest::Result on = runon::Run(folder, other / "m.000100.0015.txt", " --steps 15");
    ASSERT_EQ(on.status, 0) << on.err;
    for (int step = 15; step <= 30; ++step) {
        char name[64];
        std::snprintf(name, sizeof name, "m.%011.4f.txt", 100.0 + step * 1e-4);
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(other / name));
        EXPECT_EQ(ActiveTimeLine(ReadAll(other / name)), ActiveTimeLine(ReadAll(whole / name)));
    }
    EXPECT_FALSE(fs::exists(other / "m.000100.0031.txt"));
}

// The mitosis history and clone files were created anew by every run: a run going on from the
// step-4 snapshot of a dividing patch emptied the history of the divisions before and began the
// clone file again, while the step table kept its rows (and took the row of the step it went
// on from twice). A run stopped and taken up again where it lies now keeps both files whole,
// each division once, under one clone header, and the step table one row per step; one taken up
// in another folder writes the clone file there under the whole run's header, with the whole
// run's counts.
TEST(MekonRunContinuedRun, AStoppedRunTakenUpAgainKeepsTheMitosisFilesAndTheStepTable)
{
    const Folder folder;
    const fs::path whole = folder / "whole", stopped = folder / "stopped", other = folder / "other";
    for (const fs::path& f : {whole, stopped, other}) fs::create_directories(f);
    const std::string model = DividingPatchWithEveryOutput(12);
    WriteAll(whole / "m.txt", model);
    WriteAll(stopped / "m.txt", model);
    ASSERT_EQ(runon::Run(folder, whole / "m.txt").status, 0);
    ASSERT_EQ(runon::Run(folder, stopped / "m.txt", " --steps 4").status, 0);
    const std::string historyBefore = ReadAll(stopped / "mMitosisHistory.txt");
    const std::string cloneBefore = ReadAll(stopped / "mMitosisClone.txt");
    ASSERT_FALSE(historyBefore.empty()) << "no cell divided in the first steps";
    fs::copy_file(stopped / "m.000004.0000.txt", other / "m.000004.0000.txt");
    const tooltest::Result again = runon::Run(folder, stopped / "m.000004.0000.txt", " --steps 8");
    ASSERT_EQ(again.status, 0) << again.err;
    const tooltest::Result elsewhere = runon::Run(folder, other / "m.000004.0000.txt", " --steps 8");
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.err;

    const std::string history = ReadAll(stopped / "mMitosisHistory.txt");
    EXPECT_EQ(history.rfind(historyBefore, 0), 0u) << "the divisions before the stop are kept";
    EXPECT_EQ(runon::Lines(history).size(), runon::Lines(ReadAll(whole / "mMitosisHistory.txt")).size());
    EXPECT_EQ(ReadAll(other / "mMitosisHistory.txt").size() + historyBefore.size(), history.size());
    const std::vector<std::string> clone = runon::Lines(ReadAll(stopped / "mMitosisClone.txt"));
    const std::vector<std::string> wholeClone = runon::Lines(ReadAll(whole / "mMitosisClone.txt"));
    EXPECT_EQ(ReadAll(stopped / "mMitosisClone.txt").rfind(cloneBefore, 0), 0u);
    EXPECT_EQ(clone.size(), wholeClone.size());
    EXPECT_EQ(tooltest::CountOf(ReadAll(stopped / "mMitosisClone.txt"), "CloneID"), 1u);
    const std::vector<std::string> otherClone = runon::Lines(ReadAll(other / "mMitosisClone.txt"));
    ASSERT_GE(otherClone.size(), 3u);
    EXPECT_EQ(otherClone[0], wholeClone[0]);
    EXPECT_EQ(otherClone[1], wholeClone[1]);
    EXPECT_EQ(otherClone.size(), 2 + clone.size() - runon::Lines(cloneBefore).size())
        << "the clone file elsewhere holds the header and the later lines";
    EXPECT_EQ(otherClone.back(), clone.back()) << "the counts go on from the whole run's";

    // One row per reported step, each step's row once.
    const auto times = [](const fs::path& table) {
        std::vector<std::string> column;
        for (const std::string& line : runon::Lines(ReadAll(table))) column.push_back(line.substr(0, line.find('\t')));
        return column;
    };
    EXPECT_EQ(times(stopped / "m.xls"), times(whole / "m.xls"));
}

// A run going on where older snapshots lie took the name of a snapshot of another time: one
// from a snapshot that kept its time at six digits (an earlier version's, "ActiveTime
// 100.002" for 100.0015) ended each of its steps a hair from the whole run's and wrote them
// over the whole run's snapshots of those steps. A name whose file holds another time is now
// passed over for one with a further decimal, so no snapshot is replaced by another time's.
// (The run is told to replace the whole run's outputs of steps after its own start, which it
// refuses otherwise: those it removes and writes again; the others keep their times.)
TEST(MekonRunContinuedRun, ARunGoingOnTakesNoNameOfAnotherTimesSnapshot)
{
    const Folder folder;
    const fs::path model = folder / "m.txt";
    WriteAll(model, runon::WithRun(Replaced(Example("pulled-patch.txt"), "StepSize\t1\n",
                                            "StepSize\t1e-4\nActiveTime\t100\n"),
                                   30, 1));
    const tooltest::Result whole = runon::Run(folder, model);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const fs::path start = folder / "m.000100.0015.txt";
    ASSERT_TRUE(fs::exists(start));
    std::string text = ReadAll(start);
    const std::string line = ActiveTimeLine(text);
    ASSERT_FALSE(line.empty());
    text.replace(text.find(line), line.size(), "ActiveTime\t100.002");
    WriteAll(start, text);
    std::map<std::string, std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (const std::string name = entry.path().filename().string(); name.rfind("m.0", 0) == 0)
            kept[name] = ReadAll(entry.path());
    const tooltest::Result on = runon::Run(folder, start, " --steps 15 --replace");
    ASSERT_EQ(on.status, 0) << on.err;
    int added = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("m.0", 0) != 0) continue;
        const auto before = kept.find(name);
        if (before == kept.end()) {
            ++added;
            continue;
        }
        // Removed as asked, and written again by the run: not another time's name taken.
        if (on.out.find("Removed the earlier run's later output " + name + "\n") != std::string::npos) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(ActiveTimeLine(ReadAll(entry.path())), ActiveTimeLine(before->second))
            << "a snapshot of one time was replaced by another time's";
    }
    EXPECT_GT(added, 0) << "the run on wrote its steps under names of their own";
}

// A link at one output's name to another output of the same run put two outputs in one file,
// and the run ended with status 0: the step table's name a link to the run's log, a snapshot's
// name a link to an earlier snapshot, the log's name a link to the clone table or a snapshot not
// made yet (the log made the file the other output then went into). Or it was refused only at
// the second write, after the first had replaced the user's older file the link leads to. The
// run is refused (status 4) before it writes anything, naming both: the link's target is not
// made, or keeps what the user had there.
TEST(MekonRunContinuedRun, ALinkAtAnOutputsNameToAnotherOutputOfTheRunIsRefused)
{
    struct LinkCase {
        const char* name;
        const char* link;     // made in the model's folder before the run
        const char* target;   // another output of the run
        const char* older;    // what the user has at the target before the run (nullptr: nothing)
    };
    const LinkCase cases[] = {
        {"the step table a link to the log", "m.xls", "mLog.txt", nullptr},
        {"a snapshot a link to the first", "m.000002.0000.txt", "m.000000.0000.txt", nullptr},
        {"a per-step table a link to a snapshot", "m.001.000000XY.log", "m.000000.0000.txt", nullptr},
        {"the log a link to the clone table not made yet", "mLog.txt", "mMitosisClone.txt", nullptr},
        {"the log a link to a snapshot not made yet", "mLog.txt", "m.000002.0000.txt", nullptr},
        {"the step table a link to the mitosis history", "m.xls", "mMitosisHistory.txt", nullptr},
        {"a snapshot a link to a later snapshot the user kept", "m.000001.0000.txt", "m.000002.0000.txt",
         "an older run's snapshot\n"},
        {"the log a link to a snapshot the user kept", "mLog.txt", "m.000003.0000.txt", "an older run's snapshot\n"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const fs::path model = folder / "m.txt";
        WriteAll(model, runon::WithRun(Data("cell2d/pulled-patch-mitosis.txt"), 3, 1, "OutputMitosisFiles\n"));
        fs::create_symlink(c.target, folder / c.link);
        if (c.older) WriteAll(folder / c.target, c.older);
        const auto names = [&] {
            std::vector<std::string> listed;
            for (const auto& entry : fs::directory_iterator(folder.Path()))
                if (entry.path().filename() != "stdout.txt" && entry.path().filename() != "stderr.txt")
                    listed.push_back(entry.path().filename().string());
            std::sort(listed.begin(), listed.end());
            return listed;
        };
        const std::vector<std::string> before = names();
        const tooltest::Result r = runon::Run(folder, model);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_NE(r.err.find(std::string(c.link) + " leads to the file of "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::string(c.target) + ", another output of this run"), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_symlink(folder / c.link));
        EXPECT_EQ(names(), before) << "nothing is written";
        if (c.older) EXPECT_EQ(ReadAll(folder / c.target), c.older);
    }
}

// A run going on from a middle snapshot of a whole run, where that run lies, wrote its
// snapshots and tables over the whole run's later ones and added the rows of those steps to the
// step table a second time, and ended with status 0. It is now refused before it writes
// anything (status 4), naming the first later output and how to go on; told to replace them
// (--replace) it removes them and ends as the whole run, each step's row once. From the last
// snapshot it goes on adding to the whole run's files, as before.
TEST(MekonRunContinuedRun, ARunGoingOnFromAMiddleSnapshotWhereTheWholeRunLiesReplacesNothingUnasked)
{
    struct Case {
        const char* name;
        int from;             // the step of the snapshot the run goes on from
        const char* more;     // its further arguments
        int status;
        const char* said;     // in the refusal
    };
    const Case cases[] = {
        {"from the last snapshot", 4, " --steps 2", 0, nullptr},
        {"from a middle snapshot", 2, "", 4, "m.000003.0000.txt and "},
        {"from a middle snapshot, told to replace the later outputs", 2, " --replace", 0, nullptr},
    };
    const std::string model = DividingPatchWithEveryOutput(4);
    const auto times = [](const fs::path& table) {
        std::vector<std::string> column;
        for (const std::string& line : runon::Lines(ReadAll(table))) column.push_back(line.substr(0, line.find('\t')));
        return column;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const fs::path whole = folder / "whole";
        fs::create_directories(whole);
        WriteAll(whole / "m.txt", model);
        ASSERT_EQ(runon::Run(folder, whole / "m.txt").status, 0);
        std::map<std::string, std::string> before;
        for (const std::string& name : runon::Outputs(whole, "m")) before[name] = ReadAll(whole / name);
        const std::vector<std::string> wholeTimes = times(whole / "m.xls");
        const fs::path start = runon::SnapshotOfStep(whole, "m", c.from), last = runon::SnapshotOfStep(whole, "m", 4);
        ASSERT_FALSE(start.empty());
        ASSERT_FALSE(last.empty());
        const std::string lastBefore = runon::Comparable(last);

        const tooltest::Result on = runon::Run(folder, start, c.more);
        EXPECT_EQ(on.status, c.status) << on.out << on.err;
        if (c.said) {
            EXPECT_NE(on.err.find(c.said), std::string::npos) << on.err;
            EXPECT_NE(on.err.find("rows of the step table m.xls (up to time 4)"), std::string::npos) << on.err;
            EXPECT_NE(on.err.find("--replace"), std::string::npos) << on.err;
            EXPECT_EQ(runon::Outputs(whole, "m").size(), before.size());
            for (const auto& [name, text] : before) {
                SCOPED_TRACE(name);
                EXPECT_TRUE(ReadAll(whole / name) == text) << "an output of the whole run was changed";
            }
            continue;
        }
        // Each step's row once, in time order.
        const std::vector<std::string> rows = times(whole / "m.xls");
        std::vector<std::string> expected = wholeTimes;
        if (c.from == 4)
            for (const char* t : {"5", "6"}) expected.push_back(t);
        EXPECT_EQ(rows, expected);
        if (c.from == 4) {
            for (const auto& [name, text] : before) {
                if (name.rfind("m.0", 0) != 0 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
                SCOPED_TRACE(name);
                EXPECT_TRUE(ReadAll(whole / name) == text) << "a snapshot of the whole run was written over";
            }
        } else {
            EXPECT_TRUE(runon::Comparable(last) == lastBefore)
                << "the run told to replace the later outputs does not end on the whole run's last snapshot";
            EXPECT_NE(on.out.find("Removed the earlier run's later output"), std::string::npos);
        }
    }
}

// The step table gives its times at six digits: at time 100 with steps of 1e-4 ten steps give
// one time ("100.002"), and a run going on from the step-15 snapshot where the whole run lies
// took the rows of steps 16 to 24 for rows of its start: the refusal counted 6 later rows, and
// told to replace them (--replace) the run left them in, so the table held those steps twice
// (40 rows). The mitosis history and clone files were not cut back at all: the dividing patch
// going on from its step-4 snapshot ended with the divisions of steps 5 to 12 twice. A snapshot
// now says which of the rows of its time is its own ("StepTableRowsAtTime"), its clone table
// how many divisions the mitosis files held: the refusal counts the later rows and divisions,
// and --replace leaves every file the run adds to as the whole run's.
TEST(MekonRunContinuedRun, ReplacingTheLaterRunLeavesEveryFileItAddsToAsTheWholeRuns)
{
    struct Case {
        const char* name;
        std::string model;
        int from;            // the step of the snapshot the run goes on from
        const char* later;   // in the refusal
    };
    const Case cases[] = {
        {"the patch at time 100",
         runon::WithRun(Replaced(Example("pulled-patch.txt"), "StepSize\t1\n",
                                 "StepSize\t1e-4\nStartingTime\t100\nActiveTime\t100\n"),
                        30, 5),
         15, "15 rows of the step table m.xls (up to time 100.003)"},
        {"the dividing patch", runon::WithRun(Data("cell2d/pulled-patch-mitosis.txt"), 12, 1, "OutputMitosisFiles\n"), 4,
         " later divisions in mMitosisClone.txt and mMitosisHistory.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        WriteAll(folder / "m.txt", c.model);
        ASSERT_EQ(runon::Run(folder, folder / "m.txt").status, 0);
        std::map<std::string, std::string> whole;
        for (const char* name : {"m.xls", "mMitosisHistory.txt", "mMitosisClone.txt"})
            if (fs::exists(folder / name)) whole[name] = runon::Comparable(folder / name);
        const fs::path start = runon::SnapshotOfStep(folder.Path(), "m", c.from);
        ASSERT_FALSE(start.empty());

        const tooltest::Result refused = runon::Run(folder, start);
        EXPECT_EQ(refused.status, 4) << refused.out << refused.err;
        EXPECT_NE(refused.err.find(c.later), std::string::npos) << refused.err;
        const tooltest::Result on = runon::Run(folder, start, " --replace");
        ASSERT_EQ(on.status, 0) << on.out << on.err;
        for (const auto& [name, text] : whole) {
            SCOPED_TRACE(name);
            const std::string now = runon::Comparable(folder / name);
            EXPECT_EQ(runon::Lines(now).size(), runon::Lines(text).size());
            EXPECT_TRUE(now == text) << runon::FirstDifference(now, text);
        }
    }
}

// A snapshot written before it said which of the step table's rows of its time is its own
// ("StepTableRowsAtTime") and how many divisions the mitosis files held ("CloneTable") was taken
// to stand at the first row and before any division: the dividing patch going on from its
// step-5 snapshot, six steps sharing the table's time "1e+06", cut the rows of steps 1 to 5 and
// the lines of all 48 divisions, those of steps 1 to 5 among them, and a count below its own
// row cut as much, the refusal counting those rows as later ones. Its row is now placed by its
// ActiveStep where the run wrote a row every step, its count line by the cells of its clones;
// what cannot be placed is kept and said, and a count the table does not bear out is said
// naming its line: no row or division of an earlier step is cut.
TEST(MekonRunContinuedRun, ASnapshotThatDoesNotSayWhereItStandsCutsNothingOfEarlierSteps)
{
    struct Case {
        const char* name;
        int every;              // the whole run's OutputEvery and OutputEveryData
        int from;               // the step of the snapshot the run goes on from
        const char* rows;       // its StepTableRowsAtTime line becomes this ("": none)
        bool cloneTable;        // it keeps its CloneTable line
        bool otherClones;       // the clone file's header names clones none of its cells are of
        const char* later;      // in the refusal without --replace
        const char* said;       // in that refusal and in the log of the run with --replace
        std::size_t keptRows;   // the step table's lines kept as the whole run's (0: the whole table)
        std::size_t rowsAfter;  // the step table's lines after the run with --replace
    };
    const Case cases[] = {
        {"written before either was kept", 1, 5, "", false, false, "3 rows of the step table m.xls", nullptr, 0, 10},
        {"a count below its own row", 1, 5, "StepTableRowsAtTime\t2\n", true, false, "3 rows of the step table m.xls",
         ": StepTableRowsAtTime 2 is not where the step table m.xls puts the row of step 5: its rows, one a step, "
         "put it at row 6 of the 6 of time 1e+06",
         0, 10},
        {"no row every step to place it by", 2, 2, "", true, false, "2 rows of the step table m.xls",
         "does not say which of the 4 rows of time 1e+06 in the step table m.xls is its own", 5, 8},
        {"clones its clone file does not name", 1, 5, "StepTableRowsAtTime\t6\n", false, true,
         "3 rows of the step table m.xls", "does not say how many of the 48 divisions in mMitosisClone.txt came "
         "before it", 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder log;
        const fs::path folder = log / "on", whole = log / "whole";
        for (const fs::path& f : {folder, whole}) {
            fs::create_directories(f);
            WriteAll(f / "m.txt", DividingPatchAtAMillion(8, c.every));
            ASSERT_EQ(runon::Run(log, f / "m.txt").status, 0);
        }
        const fs::path start = runon::SnapshotOfStep(folder, "m", c.from);
        ASSERT_FALSE(start.empty());
        std::string text = ReadAll(start);
        text = LineReplaced(text, "StepTableRowsAtTime", c.rows);
        if (!c.cloneTable) text = LineReplaced(text, "CloneTable", "");
        WriteAll(start, text);
        if (c.otherClones) {
            // Clone 1 becomes clone 1000, and so on.
            std::string clones = ReadAll(folder / "mMitosisClone.txt");
            std::string header;
            std::istringstream words(clones.substr(0, clones.find('\n')));
            for (std::string word; words >> word;) header += word == "CloneID" ? word : word + "000 ";
            WriteAll(folder / "mMitosisClone.txt", header + clones.substr(clones.find('\n')));
        }
        std::map<std::string, std::string> before;
        for (const char* name : {"m.xls", "mMitosisHistory.txt", "mMitosisClone.txt"})
            before[name] = runon::Comparable(folder / name);

        const tooltest::Result refused = runon::Run(log, start);
        EXPECT_EQ(refused.status, 4) << refused.out << refused.err;
        EXPECT_NE(refused.err.find(c.later), std::string::npos) << refused.err;
        const tooltest::Result on = runon::Run(log, start, " --replace");
        ASSERT_EQ(on.status, 0) << on.out << on.err;
        if (c.said) {
            EXPECT_NE(refused.err.find(c.said), std::string::npos) << refused.err;
            EXPECT_NE(on.out.find(c.said), std::string::npos) << on.out;
            if (*c.rows && !c.otherClones)
                EXPECT_NE(on.out.find(start.filename().string() + ": line "), std::string::npos) << on.out;
        }
        const std::string table = runon::Comparable(folder / "m.xls"), wholeTable = runon::Comparable(whole / "m.xls");
        EXPECT_EQ(runon::Lines(table).size(), c.rowsAfter);
        if (c.keptRows == 0) EXPECT_TRUE(table == wholeTable) << runon::FirstDifference(table, wholeTable);
        else EXPECT_EQ(FirstLines(table, c.keptRows), FirstLines(wholeTable, c.keptRows));
        for (const char* name : {"mMitosisHistory.txt", "mMitosisClone.txt"}) {
            SCOPED_TRACE(name);
            const std::string now = runon::Comparable(folder / name);
            if (c.otherClones) EXPECT_EQ(now.substr(0, before[name].size()), before[name]) << "a line was cut";
            else EXPECT_TRUE(now == runon::Comparable(whole / name)) << runon::FirstDifference(now, runon::Comparable(whole / name));
        }
    }
}

// Told to replace the later outputs (--replace), a run going on removed them first and found out
// after what it could not write: with a folder, a named pipe, a link to /dev/null or to the model
// at m.000003.0000.txt, going on from step 2 removed m.000004.0000.txt and cut back the step
// table and the clone file, then ended at step 3 (status 4, "the files written before are
// kept"); where the earlier run's files were read-only for the user going on, it removed the
// later snapshots and tables, then the mitosis history refused it; a later snapshot marked
// read-only was removed and written anew, where a run from the start refuses it. Every name is
// now looked at first: the run is refused (status 4) naming what stands there, and every output
// of the earlier run is as it was.
TEST(MekonRunContinuedRun, ReplacingTheLaterOutputsLooksAtEveryNameBeforeItRemovesAny)
{
    struct Case {
        const char* kind;
        const char* said;      // after "for what stands at the names the run would remove or write: "
        bool unprivileged;     // run as a user of no privilege, for whom permissions hold
    };
    const Case cases[] = {
        {"folder", "m.000003.0000.txt: a folder", false},
        {"pipe", "m.000003.0000.txt: a named pipe", false},
        {"device", "m.000003.0000.txt: a device (a link to /dev/null)", false},
        {"model", "m.000003.0000.txt: a link to the model file m.000002.0000.txt", false},
        {"read-only snapshot", "m.000003.0000.txt: read-only for this user", true},
        {"read-only mitosis history", "mMitosisHistory.txt: read-only for this user", true},
        {"read-only run",
         "TracX_0003.000.csv, TracX_0004.000.csv, TracY_0003.000.csv and 24 more (the last: mMitosisClone.txt): "
         "read-only for this user",
         true},
    };
    const std::string model = DividingPatchWithEveryOutput(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string prefix;
        if (c.unprivileged && ::geteuid() == 0) {
            // Root writes any file: the run is made by the user "nobody".
            if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "root without setpriv";
            prefix = " setpriv --reuid=65534 --regid=65534 --clear-groups";
        }
        const Folder folder;
        WriteAll(folder / "m.txt", model);
        ASSERT_EQ(runon::Run(folder, folder / "m.txt").status, 0);
        const fs::path start = folder / "m.000002.0000.txt", name = folder / "m.000003.0000.txt";
        ASSERT_TRUE(fs::exists(start) && fs::exists(name));
        // The folder and the log open to the user going on; every other file as the case has it.
        ::chmod(folder.Path().c_str(), 0777);
        ::chmod((folder / "mLog.txt").c_str(), 0666);
        const std::string kind = c.kind;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            const std::string file = entry.path().filename().string();
            if (file == "mLog.txt" || !entry.is_regular_file()) continue;
            const bool readOnly = kind == "read-only run" || (kind == "read-only snapshot" && entry.path() == name) ||
                                  (kind == "read-only mitosis history" && file == "mMitosisHistory.txt");
            ::chmod(entry.path().c_str(), readOnly ? 0444 : 0666);
        }
        if (kind != "read-only snapshot" && kind.rfind("read-only", 0) != 0) fs::remove(name);
        if (kind == "folder") fs::create_directory(name);
        if (kind == "pipe") ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
        if (kind == "device") fs::create_symlink("/dev/null", name);
        if (kind == "model") fs::create_symlink(start.filename(), name);
        const std::map<std::string, std::string> before = OutputsAsTheyStand(folder.Path());

        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(start.filename().string()) + " --replace",
                                                      "cd " + tooltest::Quoted(folder.Path()) + " && timeout 120" + prefix);
        EXPECT_EQ(r.status, 4) << r.out << r.err;
        EXPECT_NE(r.err.find("for what stands at the names the run would remove or write: " + std::string(c.said)),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("Nothing was removed"), std::string::npos) << r.err;
        const std::map<std::string, std::string> after = OutputsAsTheyStand(folder.Path());
        EXPECT_EQ(after.size(), before.size());
        for (const auto& [file, text] : before) {
            SCOPED_TRACE(file);
            const auto now = after.find(file);
            ASSERT_TRUE(now != after.end()) << "removed";
            EXPECT_TRUE(now->second == text) << "changed";
        }
    }
}

// A snapshot whose ActiveTime was set back below the time its name gives (m.000009.5507.txt
// holding 1.5) took itself for an earlier run's output of a later step: the run was refused
// naming the model file, and with --replace the model file was removed before the run began,
// as was a link to it named like a later snapshot. No name that leads to the model file is an
// output to remove: the run goes on from the model's time and the model is as it was.
TEST(MekonRunContinuedRun, TheModelFileIsNoLaterOutputOfARunGoingOnFromIt)
{
    const Folder whole;
    WriteAll(whole / "m.txt", runon::WithRun(Example("pulled-patch.txt"), 4, 2));
    ASSERT_EQ(runon::Run(whole, whole / "m.txt").status, 0);
    std::string text = ReadAll(whole / "m.000002.0000.txt");
    const std::string line = ActiveTimeLine(text);
    ASSERT_FALSE(line.empty());
    text.replace(text.find(line), line.size(), "ActiveTime\t1.5");
    for (const char* more : {"", " --replace"}) {
        SCOPED_TRACE(more);
        const Folder folder;
        const fs::path model = folder / "m.000009.5507.txt";
        WriteAll(model, text);
        fs::create_symlink(model.filename(), folder / "m.000007.0000.txt");
        const tooltest::Result r = runon::Run(folder, model, more);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err.find("an earlier run of the model has outputs"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Removed the earlier run's later output"), std::string::npos) << r.out;
        ASSERT_TRUE(fs::exists(model));
        EXPECT_EQ(ReadAll(model), text) << "the model file is as it was";
        EXPECT_TRUE(fs::is_symlink(folder / "m.000007.0000.txt"));
        EXPECT_TRUE(fs::exists(folder / "m.000003.5000.txt")) << "the run went on from the model's time";
    }
}

// What stands at the name of a snapshot a run going on writes, where a run from the start
// refuses it (a named pipe, a folder, a link to a device) or writes through it (a link to a
// missing file): a run going on took a pipe's name for a snapshot and waited on it for ever,
// and passed over a folder or a device for a name with a further decimal
// (m.000004.00000.txt), status 0, nothing said. It does as a run from the start does, and what
// stood there stays.
TEST(MekonRunContinuedRun, ARunGoingOnTreatsWhatStandsAtAnOutputsNameAsARunFromTheStartDoes)
{
    struct Case {
        const char* kind;
        int status;
        const char* said;   // after the name
    };
    const Case cases[] = {
        {"pipe", 4, " is a named pipe, not a regular file"},
        {"folder", 4, " is a folder, not a regular file"},
        {"device", 4, " (a link to /dev/null) is a device, not a regular file"},
        {"dangling", 0, ""},
    };
    const std::string patch = Replaced(Example("pulled-patch.txt"), "\nOutputEvery\t10\n", "\nOutputEvery\t1\n");
    for (const Case& c : cases) {
        for (const bool goingOn : {false, true}) {
            SCOPED_TRACE(std::string(c.kind) + (goingOn ? ", going on from step 2" : ", from the start"));
            const Folder folder;
            const fs::path model = folder / "m.txt", name = folder / "m.000004.0000.txt";
            WriteAll(model, goingOn ? Replaced(patch, "\nStepSize\t1\n", "\nActiveStep\t2\nActiveTime\t2\nStepSize\t1\n")
                                    : patch);
            const std::string kind = c.kind;
            if (kind == "pipe") ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
            if (kind == "folder") fs::create_directory(name);
            if (kind == "device") fs::create_symlink("/dev/null", name);
            if (kind == "dangling") fs::create_symlink("kept.txt", name);
            const tooltest::Result r = runon::Run(folder, model, goingOn ? " --steps 2" : " --steps 4");
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            if (c.status != 0) EXPECT_NE(r.err.find("m.000004.0000.txt" + std::string(c.said)), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(folder / "m.000004.00000.txt")) << "written under a name of its own";
            if (kind == "pipe") EXPECT_TRUE(fs::is_fifo(name));
            if (kind == "folder") EXPECT_TRUE(fs::is_directory(name));
            if (kind == "device" || kind == "dangling") EXPECT_TRUE(fs::is_symlink(name));
            if (kind == "dangling") EXPECT_NE(ReadAll(folder / "kept.txt").find("\nActiveStep\t4\n"), std::string::npos);
        }
    }
}

// The traction, velocity and wound tables are named by their time alone ("TracX_0002.000.csv"):
// a second model run in the folder of a first replaced the first's tables unasked. Such a run is
// now refused (status 4) naming the tables, unless told to replace them (--replace); a model run
// again over the tables of its own earlier run writes them as before.
TEST(MekonRunContinuedRun, ARunDoesNotReplaceAnotherModelsTractionTablesUnasked)
{
    const Folder folder;
    const fs::path dir = folder / "both";
    fs::create_directories(dir);
    const std::string tables = "OutputTractionForces\t-10 10 -10 10\t2 2\n";
    WriteAll(dir / "a.txt", runon::WithRun(Example("pulled-patch.txt"), 2, 1, tables));
    WriteAll(dir / "b.txt", runon::WithRun(Replaced(Example("pulled-patch.txt"), "\nVICell\t1\t0.3\n", "\nVICell\t2\t0.3\n"), 2, 1, tables));
    const fs::path table = dir / "TracX_0002.000.csv";
    const struct {
        const char* model;
        const char* more;
        int status;
        const char* said;   // in the log or the refusal
    } steps[] = {
        {"a.txt", "", 0, nullptr},
        {"a.txt", "", 0, nullptr},   // its own tables again
        {"b.txt", "", 4, "TracX_0001.000.csv and 9 more"},
        {"b.txt", " --replace", 0, "Removed another model's table"},
        {"a.txt", "", 4, "no run of this model wrote"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.model) + step.more);
        ASSERT_TRUE(step.status == 0 || fs::exists(table));
        const std::string before = fs::exists(table) ? ReadAll(table) : std::string();
        const tooltest::Result run = runon::Run(folder, dir / step.model, step.more);
        EXPECT_EQ(run.status, step.status) << run.out << run.err;
        if (step.said) EXPECT_NE((run.out + run.err).find(step.said), std::string::npos) << run.out << run.err;
        if (step.status != 0) {
            EXPECT_EQ(ReadAll(table), before) << "another model's table was replaced";
            EXPECT_NE(run.err.find("--replace"), std::string::npos) << run.err;
        }
        EXPECT_TRUE(fs::exists(table));
    }
}

// A junction whose edge has flipped back and would flip back again settles (its ends join where
// its cells meet). What the edge went through in the run's exchanges (the cell pairs it lay
// between, how often it flipped back) was the run's alone, as were the pairs of nodes exchanged
// that the unique count goes by: going on from its step-40 snapshot, the periodic tissue held
// the edge its whole run settled at step 64 and counted junctions again, and stood 5 apart from
// the whole run at step 70. The edge keeps them on its record, the run controls keep the pairs:
// every output of the run going on is the whole run's.
TEST(MekonRunContinuedRun, ARunGoingOnSettlesTheJunctionsTheWholeRunSettles)
{
    runon::ExpectRunOnAsWholeRun(
        {"a periodic tissue whose junctions flip back and settle",
         runon::WithRun(Data("cell2d/periodic-voronoi-flip-back.txt"), 70, 10), 70, 40});
}

// A cell's contraction pulse (its start, amplitude, duration and whether it runs) was not kept
// in a snapshot: a pulse running at the snapshot ended in a run going on from it, and every
// cell's last start, by which the rule weighs the cells for the next pulse, was forgotten, so
// the run going on contracted other cells (22, 14, 18 after step 10 in the whole run; 20, 9, 15
// in the run going on). The cell's record keeps the pulse: the run going on contracts the
// cells the whole run contracts, in the same steps, and ends on its last snapshot.
TEST(MekonRunContinuedRun, ARunGoingOnContractsTheCellsTheWholeRunContracts)
{
    const std::string model =
        runon::WithRun(Example("pulled-patch.txt"), 30, 5, "Contraction\t0.02\t0.5 0.1\t4 1\n");
    const Folder folder;
    const fs::path whole = folder / "whole", on = folder / "on";
    fs::create_directories(whole);
    fs::create_directories(on);
    WriteAll(whole / "m.txt", model);
    const tooltest::Result run = runon::Run(folder, whole / "m.txt");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const fs::path start = runon::SnapshotOfStep(whole, "m", 10), last = runon::SnapshotOfStep(whole, "m", 30);
    ASSERT_FALSE(start.empty() || last.empty());
    fs::copy_file(start, on / start.filename());
    const tooltest::Result more = runon::Run(folder, on / start.filename(), " --steps 20");
    ASSERT_EQ(more.status, 0) << more.out << more.err;

    // The "Cell N Contracting" lines of a log (the whole run's after the snapshot of step 10
    // was written), each with the snapshot it comes before.
    const auto contracting = [&](const fs::path& log, bool after) {
        std::istringstream in(ReadAll(log));
        std::vector<std::string> said;
        for (std::string line; std::getline(in, line);) {
            if (line == "outputting " + start.filename().string()) after = true;
            else if (after && line.rfind("outputting ", 0) == 0) said.push_back(line);
            else if (after && line.rfind("Cell ", 0) == 0 && line.find(" Contracting") != std::string::npos)
                said.push_back(line);
        }
        return said;
    };
    const std::vector<std::string> cells = contracting(whole / "mLog.txt", false);
    ASSERT_GT(std::count_if(cells.begin(), cells.end(), [](const std::string& s) { return s.rfind("Cell ", 0) == 0; }), 0)
        << "the whole run contracted no cell after step 10";
    EXPECT_EQ(contracting(on / "mLog.txt", true), cells);
    EXPECT_TRUE(runon::Comparable(on / last.filename()) == runon::Comparable(last))
        << runon::FirstDifference(runon::Comparable(on / last.filename()), runon::Comparable(last));
}
