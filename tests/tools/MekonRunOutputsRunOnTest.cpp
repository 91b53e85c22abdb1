// What a run of mekon-run writes for later runs, run again as a user does: every snapshot of a
// run whose neighbour exchange parted a SuperCell's sub-cells, and the chain of restart models
// of "RestartEvery" whatever its folder, each loads and runs on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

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
using tooltest::RunMekon;

using korvo_test::Replaced;

std::string Example() { return ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt"); }

// mekon-run started in `where` on `model` (named as the user names it from there).
Result RunFrom(const Folder& log, const fs::path& where, const std::string& model, const std::string& more = "")
{
    return RunMekon(log, Quoted(model) + more, "cd " + Quoted(where) + " &&");
}

}  // namespace

// The example with a SuperCell of cells 8 and 9, whose shared edge 38 a neighbour exchange
// takes away at step 5: the sub-cells are then no longer one patch. Every later snapshot was
// refused ("its sub-cells are not one patch joined by shared edges") by mekon-run and the
// window. Now the run says so once, as a warning naming the cell, and every snapshot it wrote
// loads and runs on.
TEST(MekonRunOutputsRunOn, SnapshotsAfterASuperCellIsPartedLoadAndRunOn)
{
    const Folder folder;
    std::string text = Example();
    text = Replaced(text, "38\tEdge2D\t12\t30\t8\t9\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 38",
                    "38\tEdge2D\t12\t30\t8\t9\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 38\tDesc\t10000004");
    text = Replaced(text, "CellControl\tPlaneStress\t0\t0\t0", "CellControl\tPlaneStress\t0\t3\t4");
    text = Replaced(text, "\nBEGIN_MATERIALS", "40\tSuperCell\tSubCells\t8\t9\n\nBEGIN_MATERIALS");
    text = Replaced(text, "NumberSteps\t40", "NumberSteps\t11");
    text = Replaced(text, "OutputEvery\t10", "OutputEvery\t1");
    WriteAll(folder / "patch.txt", text);

    const Result run = RunFrom(folder, folder.Path(), "patch.txt");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(tooltest::CountOf(run.out, "WARNING SuperCell 40: its sub-cells are not one patch"), 1u) << run.out;

    std::vector<fs::path> snapshots;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (name.rfind("patch.0", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            snapshots.push_back(entry.path());
    }
    ASSERT_GE(snapshots.size(), 11u);
    bool parted = false;
    for (const fs::path& snapshot : snapshots) {
        SCOPED_TRACE(snapshot.filename().string());
        // Each in a folder of its own, so that its outputs meet no other snapshot.
        const fs::path again = folder / ("again_" + snapshot.stem().string());
        fs::create_directories(again);
        fs::copy_file(snapshot, again / "again.txt");
        const Result more = RunFrom(folder, again, "again.txt", " --steps 1");
        EXPECT_EQ(more.status, 0) << more.out << more.err;
        parted = parted || more.out.find("WARNING") != std::string::npos;
    }
    EXPECT_TRUE(parted) << "the later snapshots hold the parted SuperCell";
}

// "RestartEvery 2" with the folder relative ("rs"), empty and absolute: the model, started
// from another folder, writes its restart model; that restart model, run where it lies,
// continues and writes the next one beside itself; and that one runs on again. A relative
// folder was resolved again from the restart model's folder ("rs/rs/pp.txt" could not be
// written, exit 4).
TEST(MekonRunOutputsRunOn, RestartModelsRunOnWhereTheyLieWhateverTheirFolder)
{
    struct Case {
        const char* name;
        std::string folder;          // as written in RestartEvery; "ABS" for <run1>/abs
        std::vector<const char*> chain;   // the models run in turn, relative to run1
    };
    const Case cases[] = {
        {"relative", "rs", {"pp.txt", "rs/pp.txt", "rs/pp.restart.txt"}},
        {"empty", "", {"pp.txt", "pp.restart.txt", "pp.restart.txt"}},
        {"absolute", "ABS", {"pp.txt", "abs/pp.txt", "abs/pp.restart.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const fs::path run1 = folder / "run1";
        fs::create_directories(run1 / "rs");
        fs::create_directories(run1 / "abs");
        const std::string restartFolder = c.folder == "ABS" ? (run1 / "abs").string() : c.folder;
        std::string text = Replaced(Example(), "NumberSteps\t40", "NumberSteps\t6");
        text += "RestartEvery\t2 " + restartFolder + "\n";
        WriteAll(run1 / "pp.txt", text);

        int step = 0;
        for (std::size_t k = 0; k < c.chain.size(); ++k) {
            const fs::path model = run1 / c.chain[k];
            SCOPED_TRACE(model.string());
            ASSERT_TRUE(fs::exists(model));
            // The first run is started from the folder above, the restart models where they lie.
            const fs::path where = k == 0 ? folder.Path() : model.parent_path();
            const std::string named = k == 0 ? "run1/pp.txt" : model.filename().string();
            const Result run = RunFrom(folder, where, named);
            step += 2;
            if (step < 6) {
                ASSERT_EQ(run.status, 1) << run.out << run.err;
                const fs::path next = run1 / c.chain[k + 1];
                EXPECT_NE(run.out.find("Restart model written to"), std::string::npos) << run.out;
                const std::string restart = ReadAll(next);
                EXPECT_NE(restart.find("ActiveStep\t" + std::to_string(step) + "\n"), std::string::npos) << restart;
            } else {
                // The third run reaches the end step (6) and writes its last restart there.
                EXPECT_TRUE(run.status == 0 || run.status == 1) << run.out << run.err;
                EXPECT_EQ(run.out.find("ERROR"), std::string::npos) << run.out;
            }
        }
    }
}

// A run that goes on from a snapshot goes on as the run that wrote it: the truss lattice held at
// its left end, its right end moved and its top chord loaded, run four steps at once and run two
// steps and then two more from the snapshot of the second, ends with the same nodes. (The run
// that went on took its first step as if the strained trusses pulled on nothing: node 27 ended
// hundredths away.)
TEST(MekonRunOutputsRunOn, AStrainedLatticeRunsOnFromItsSnapshotAsItWouldHaveGoneOn)
{
    const Folder folder;
    const std::string bars = ReadAll(enginetest::DataFile("solve/bars.txt"));
    WriteAll(folder / "whole.txt", bars);
    WriteAll(folder / "half.txt", bars);
    ASSERT_EQ(RunMekon(folder, Quoted(folder / "whole.txt") + " --steps 4").status, 0);
    ASSERT_EQ(RunMekon(folder, Quoted(folder / "half.txt") + " --steps 2").status, 0);
    ASSERT_TRUE(fs::exists(folder / "half.000002.0000.txt"));
    fs::copy_file(folder / "half.000002.0000.txt", folder / "on.txt");
    const Result on = RunMekon(folder, Quoted(folder / "on.txt") + " --steps 2");
    ASSERT_EQ(on.status, 0) << on.out << on.err;

    CMekonData whole((folder / "whole.000004.0000.txt").string());
    CMekonData onward((folder / "on.000004.0000.txt").string());
    for (CMekonData* m : {&whole, &onward}) {
        m->m_HistoryRow = false;
        ASSERT_EQ(m->LoadModel(false), 3) << m->LastError();
    }
    ASSERT_EQ(onward.m_Nodes.size(), whole.m_Nodes.size());
    for (const auto& [id, node] : whole.m_Nodes) {
        const Node* other = onward.FindNode(id);
        ASSERT_NE(other, nullptr) << id;
        for (int a = 0; a < 2; ++a) EXPECT_NEAR(other->m_Current[a], node->m_Current[a], 1e-9) << "node " << id;
    }
}

// In a file older than version 2.0 a Cell's neighbour 1001 is the medium. The honeycomb of
// node-based cells as such a file, its last cell numbered 782: its sub-triangles take the ids
// up to 1000, so the first cell its division makes is cell 1001, beside other cells. Every
// snapshot of the run, loaded again, holds the cells as the run had them: the neighbour 1001
// was read back as the medium while the snapshots kept the old version. A snapshot with no
// cell 1001 beside a Cell keeps the model's own version.
TEST(MekonRunOutputsRunOn, SnapshotsOfAnOlderVersionModelKeepACell1001)
{
    const Folder folder;
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "cell-honeycomb.txt");
    text = Replaced(text, "\tVersion\t2\n", "\tVersion\t1.5\n");
    text = Replaced(text, "RandomSeed\t777\n",
                    "RandomSeed\t5\nMitosis\t10\t0\t0\t0\t0\t0\t1\tRateNumber\tNextDivide Largest\n");
    text = Replaced(text, "NumberSteps\t10\n", "NumberSteps\t3\n");
    text = Replaced(text, "OutputEvery\t10\n", "OutputEvery\t1\n");
    // Cell 36 becomes cell 782, in its record and in its neighbours' lists.
    std::string renumbered;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.rfind("36\tCell\t", 0) == 0) line = "782" + line.substr(2);
        if (line.rfind("\tNeighbours\t", 0) == 0)
            for (std::size_t at = line.find("\t36\t"); at != std::string::npos; at = line.find("\t36\t", at + 1))
                line.replace(at, 4, "\t782\t");
        renumbered += line + (end < text.size() ? "\n" : "");
        start = end + 1;
    }
    WriteAll(folder / "old.txt", renumbered);

    const Result run = RunFrom(folder, folder.Path(), "old.txt");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string first = ReadAll(folder / "old.000000.0000.txt");
    EXPECT_NE(first.find("\tVersion\t1.5\n"), std::string::npos) << "no cell 1001 yet: the model's own version";
    const std::string last = ReadAll(folder / "old.000000.3000.txt");
    ASSERT_NE(last.find("\n1001\tCell\t"), std::string::npos) << "a division made cell 1001";
    ASSERT_NE(last.find("\tNeighbours\t1001\t"), std::string::npos) << "cell 1001 is some cell's neighbour";

    // The snapshot run on: its first output, at the snapshot's own time, is the snapshot again.
    const fs::path again = folder / "again";
    fs::create_directories(again);
    fs::copy_file(folder / "old.000000.3000.txt", again / "again.txt");
    const Result more = RunFrom(folder, again, "again.txt", " --steps 1");
    ASSERT_EQ(more.status, 0) << more.out << more.err;
    const std::string back = ReadAll(again / "again.000000.3000.txt");
    const auto elements = [](const std::string& model) {
        const std::size_t from = model.find("BEGIN_ELEMENTS");
        return model.substr(from, model.find("BEGIN_MATERIALS") - from);
    };
    EXPECT_EQ(elements(back), elements(last));
}

// "MFLength" counts a border edge with half its length whichever of its two cells is the
// outside. A row of three 10 x 10 cells has 8 border edges and 2 inner ones: 0.5 x 80 + 20 = 60,
// also when the top edges name the outside first (they counted whole, 75).
TEST(MekonRunOutputs, EdgeLengthTotalDoesNotDependOnWhichSideNamesTheOutside)
{
    const std::string plain = enginetest::RowOfCellsModel({0, 10, 20, 30}, false) + "OutputVariables\tMFLength\n";
    std::string flipped = plain;
    for (int c = 1; c <= 3; ++c) {
        const std::string a = std::to_string(4 + c + 1), b = std::to_string(4 + c), id = std::to_string(3 * c);
        flipped = Replaced(flipped, "\n" + id + "\tEdge2D\t" + a + "\t" + b + "\t" + std::to_string(c) + "\t10000001\t",
                           "\n" + id + "\tEdge2D\t" + b + "\t" + a + "\t10000001\t" + std::to_string(c) + "\t");
    }
    ASSERT_NE(flipped, plain);
    for (const std::string& text : {plain, flipped}) {
        Folder folder;
        WriteAll(folder / "row.txt", text);
        const Result run = RunMekon(folder, Quoted(folder / "row.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // The step table: a header row naming MFLength, then a row per output step.
        std::vector<std::vector<std::string>> rows;
        std::istringstream table(ReadAll(folder / "row.xls"));
        for (std::string line; std::getline(table, line);) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string f; std::getline(cells, f, '\t');) fields.push_back(f);
            rows.push_back(fields);
        }
        ASSERT_GE(rows.size(), 2u);
        const auto column = std::find(rows[0].begin(), rows[0].end(), "MFLength");
        ASSERT_NE(column, rows[0].end());
        const std::size_t k = static_cast<std::size_t>(column - rows[0].begin());
        ASSERT_LT(k, rows.back().size());
        EXPECT_NEAR(std::stod(rows.back()[k]), 60.0, 1e-9);
    }
}

// A model run again appends its rows to the step table it wrote before. Run again with the same
// items, its rows go on under the first header; with an item added since, the table gets the new
// header first (the rows of about 40 columns went under a 3-column header), so every row has as
// many fields as the header above it.
TEST(MekonRunOutputs, ARunWithOtherItemsAppendsItsOwnHeaderToTheStepTable)
{
    const std::string row = enginetest::RowOfCellsModel({0, 10, 20, 30}, false);
    Folder folder;
    const fs::path model = folder / "row.txt";
    const std::string runs[] = {row + "OutputVariables\tMFLength\n", row + "OutputVariables\tMFLength\n",
                                row + "OutputVariables\tMFLength NumCells PatchX\n"};
    for (const std::string& text : runs) {
        WriteAll(model, text);
        const Result run = RunMekon(folder, Quoted(model));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
    }
    std::istringstream table(ReadAll(folder / "row.xls"));
    int headers = 0;
    std::size_t columns = 0, rows = 0;
    for (std::string line; std::getline(table, line);) {
        const std::size_t fields = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
        if (line.rfind("Time\t", 0) == 0) {
            ++headers;
            columns = fields;
            continue;
        }
        ++rows;
        EXPECT_EQ(fields, columns) << "row " << rows << ": " << line;
    }
    EXPECT_EQ(headers, 2);
    EXPECT_GE(rows, 3u);
}

// The outputs that measure the tonus ("Energy", "DetailedMFStress", "AngleStats2D") read
// it and draw nothing: a run with a random tonus variation and random growth goes the same way
// with them as without them. They drew every group's random factor at the output before the
// first step, ahead of that step's growth draws, so the factors and the growth rates took other
// numbers and asking for an output moved every node.
TEST(MekonRunOutputs, OutputsOfTheTonusLeaveTheRunAsItIs)
{
    std::string model = Replaced(Example(), "VolumeConstraint\t1\n",
                                 "VolumeConstraint\t1\tRandom\t2\t5\t0.1\tTonusRandomVariation\t0.2\t0.5\n");
    model = Replaced(model, "NumberSteps\t40\n", "NumberSteps\t3\n");
    std::string nodes[2];
    for (int measured = 0; measured < 2; ++measured) {
        SCOPED_TRACE(measured ? "with the outputs of the tonus" : "without them");
        Folder folder;
        WriteAll(folder / "patch.txt",
                 measured ? Replaced(model, "RandomSeed\t777\n",
                                     "RandomSeed\t777\nOutputVariables Energy DetailedMFStress AngleStats2D\n")
                          : model);
        const Result run = RunMekon(folder, Quoted(folder / "patch.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string last = ReadAll(folder / "patch.000003.0000.txt");
        const std::size_t from = last.find("BEGIN_NODES"), to = last.find("BEGIN_ALLEDGES");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        nodes[measured] = last.substr(from, to - from);
    }
    EXPECT_EQ(nodes[0], nodes[1]);
}
