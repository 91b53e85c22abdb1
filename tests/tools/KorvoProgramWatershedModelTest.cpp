#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "images/CImageLoader.h"
#include "tests/images/GreyTiff.h"
#include "tests/images/MembraneImage.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

// From a segmented image to a model that runs, on the user's path: the digitizing tool's
// watershed, the conversions into a Cell2D model, and the run of the written model from the
// Mekon menu.

namespace {

using namespace korvoprogram;

// The synthetic membrane image as a grey TIFF.
void WriteMembraneImage(const fs::path& path, int side, unsigned seed) {
    greytiff::Write8(path, side, side, membranes::MembranePixels(side, seed));
}

// A label image of `rows` x `columns` square cells of 20 pixels (labels 2, 3, ...) inside a
// 10-pixel frame of the outside (label 1).
void WriteLabelImage(const fs::path& path, int rows, int columns) {
    const int width = columns * 20 + 20, height = rows * 20 + 20;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 1);
    for (int y = 10; y < height - 10; ++y)
        for (int x = 10; x < width - 10; ++x)
            pixels[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint8_t>(2 + (y - 10) / 20 * columns + (x - 10) / 20);
    greytiff::Write8(path, width, height, pixels);
}

// The number of nodes of a model file, and whether it holds the rectangle conditions.
struct ModelCounts {
    int nodes = 0;
    bool conditions = false;
};
ModelCounts CountModel(const fs::path& path) {
    std::istringstream in(ReadAll(path));
    ModelCounts counts;
    bool inNodes = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("BEGIN_", 0) == 0) inNodes = line.rfind("BEGIN_NODES", 0) == 0;
        else if (inNodes && !line.empty()) ++counts.nodes;
        if (line.find("Corner1") != std::string::npos) counts.conditions = true;
    }
    return counts;
}

// mekon-run on a copy of a model in a folder of its own, for `steps` steps: its exit status.
int RunCopy(const fs::path& model, int steps) {
    const enginetest::TempDir folder;
    fs::copy_file(model, folder / "model.txt");
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(folder / "model.txt") + " --steps " +
                                                              std::to_string(steps));
    return r.status;
}

// The tool's seeds and flood on the image opened first.
const char* const kSeedsAndFlood =
    "command Create Watershed Incr\nexpect window Digitizing Tool\n"
    "edit Cell Diameter 20\nbutton Create Seeds\nbutton Watershed\n";

// The whole road on a membrane image: seeds, the flood, "Convert Watershed To Cell2D" and
// "Run Mekon File..." on the model it wrote. The run goes to its end, the drawing ends on the
// run's last snapshot, and the model runs on for 20 steps. The watershed of a plain image says
// nothing of multi-channel images.
TEST(KorvoProgramWatershedModel, MembraneImageBecomesAModelThatRuns) {
    const Folder folder("watershed_model_chain");
    WriteMembraneImage(folder / "cells.001.tif", 240, 240);
    const fs::path model = folder / "MekonSlices" / "cells.001.txt";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << kSeedsAndFlood << "expect file " << (folder / "cells.001W.tif").string()
              << "\nanswer yes\ndialog set Enter Maximum Segment Length (pixels) = 10\ndialog ok\ncommand Convert Watershed To Cell2D\nexpect file " << model.string()
              << "\ndialog set File = " << model.string()
              << "\ndialog ok\ncommand Run Mekon File...\nwait runs 1\n"
                 // The series key 1 is the model's start time; ten steps of 0.1 end at 2.
                 "expect title cells.000002.0000.txt\n";
    }
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
    const std::string said = Said(folder.Path());
    ASSERT_EQ(run.status, 0) << said;
    EXPECT_EQ(said.find("multichannel"), std::string::npos) << said;
    EXPECT_EQ(said.find("stopped"), std::string::npos) << said;
    // The flood's outside is ragged: a single node on each side of the patch's box, where the
    // rectangle's ties would tie a node to itself.
    EXPECT_NE(said.find("is not a rectangle"), std::string::npos) << said;
    // Named by the file the model is in: a name beside the image named no file.
    EXPECT_NE(said.find(model.string() + ": the patch's outline is not a rectangle"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(folder / "MekonSlices" / "cells.000001.5000.txt"));
    EXPECT_EQ(RunCopy(model, 20), 0);
}

// A label image opened as a document converts itself. The menu command holds the model as a
// deformable rectangle, so it runs; "(All Images)" leaves the boundary unclassified and says
// the model cannot run, which a run confirms.
TEST(KorvoProgramWatershedModel, LabelImageOpenedAsADocumentConverts) {
    struct Case {
        const char* command;
        bool runs;
    };
    for (const Case& c : {Case{"Convert Watershed To Cell2D", true}, Case{"Convert Watershed To Cell2D (All Images)", false}}) {
        SCOPED_TRACE(c.command);
        const Folder folder("watershed_model_labels");
        WriteLabelImage(folder / "labelsW.tif", 2, 3);
        const fs::path model = folder / "MekonSlices" / "labelsW.txt";
        {
            std::ofstream steps(folder / "steps.txt");
            // The menu's prompt offers the last number entered at any number prompt: 10 is given.
            if (c.runs) steps << "dialog set Enter Maximum Segment Length (pixels) = 10\n";
            steps << "dialog ok\ncommand " << c.command << "\nexpect file " << model.string() << "\n";
            if (c.runs) steps << "expect cells 6\n";
            else steps << "expect message without boundary conditions\n";
        }
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "labelsW.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_EQ(CountModel(model).conditions, c.runs);
        EXPECT_EQ(RunCopy(model, 10) == 0, c.runs);
    }
}

// An answer the script cannot give the prompt as a user would (a label the prompt does not
// have, a button it does not have, a picture that cannot be written) cancels the prompt: the
// step fails naming what went wrong, and the command does nothing, so no model is written and
// the next script meets no file to ask about. (The step failed, but the prompt was confirmed
// with its own value and the model written.)
TEST(KorvoProgramWatershedModel, AnAnswerThePromptCannotTakeCancelsIt) {
    struct Case {
        const char* name;
        const char* command;
        const char* answer;   // "@" stands for the folder
        const char* said;
    };
    const Case cases[] = {
        {"a label not on the prompt", "Convert Watershed To Cell2D",
         "dialog set Maximum Segment Length = 10\ndialog ok\n", "has no field \"Maximum Segment Length\""},
        {"a label not on the prompt of the set", "Convert Watershed To Cell2D (All Images)",
         "dialog set Maximum Segment Length = 10\ndialog ok\n", "has no field \"Maximum Segment Length\""},
        {"a button not on the prompt", "Convert Watershed To Cell2D",
         "dialog set Enter Maximum Segment Length (pixels) = 10\ndialog click Apply\ndialog ok\n", "has no button \"Apply\""},
        {"a picture that cannot be written", "Convert Watershed To Cell2D",
         "dialog set Enter Maximum Segment Length (pixels) = 10\ndialog screenshot @/no such folder/prompt.png\ndialog ok\n",
         "could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("watershed_answer_refused_" + std::to_string(&c - cases));
        WriteLabelImage(folder / "labelsW.tif", 2, 3);
        std::string answer = c.answer;
        if (const std::size_t at = answer.find('@'); at != std::string::npos) answer.replace(at, 1, folder.Path().string());
        std::ofstream(folder / "steps.txt") << answer << "command " << c.command << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "labelsW.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 4) << Said(folder.Path());
        EXPECT_NE(Said(folder.Path()).find(c.said), std::string::npos) << Said(folder.Path());
        EXPECT_FALSE(fs::exists(folder / "MekonSlices" / "labelsW.txt"));
    }
}

// A label image 60 high on frame 1: a 40 x 40 cell (labels[0]) holding a 12 x 12 cell
// (labels[1]) in its middle, and, when `width` leaves room, cells labels[2] (above) and
// labels[3] (below) beside it.
void WriteRingLabels(const fs::path& path, int width, const std::array<int, 4>& labels) {
    const int height = 60;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 1);
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < width - 10; ++x) {
            const bool inner = x >= 24 && x < 36 && y >= 24 && y < 36;
            pixels[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint8_t>(x < 50 ? labels[inner ? 1 : 0] : labels[y < 30 ? 2 : 3]);
        }
    greytiff::Write8(path, width, height, pixels);
}

// A cell with a hole cannot be written (its edges close into two outlines), so the repair
// leaves it out; the cell inside its hole meets nothing else and is left out with it, both
// named, and the repaired model runs. Held by nothing, the inner cell stopped the run at its
// first step on a singular system, and only the cell with the hole was named. When no cell is
// left, the model is written without conditions, saying so (they came out as no number, and
// the model was refused with the reader's words alone).
TEST(KorvoProgramWatershedModel, ACellInsideALeftOutCellIsLeftOutWithItAndTheModelRuns) {
    struct Case {
        const char* what;
        int width;          // 100: cells 4 and 5 beside the cell with the hole; 60: it alone
        int cells;          // left in the model
    };
    for (const Case& c : {Case{"cells beside it", 100, 2}, Case{"it alone", 60, 0}}) {
        SCOPED_TRACE(c.what);
        const Folder folder("watershed_ring");
        WriteRingLabels(folder / "labelsW.tif", c.width, {2, 3, 4, 5});
        const fs::path model = folder / "MekonSlices" / "labelsW.txt";
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Enter Maximum Segment Length (pixels) = 10\ndialog ok\ncommand Convert Watershed To Cell2D\n"
                 "expect message Cell2D 2 is not one closed outline\n"
                 "expect message Cell2D 3 lies inside Cell2D 2, which is left out\nexpect file "
              << model.string() << "\nexpect cells " << c.cells << "\n";
        if (c.cells == 0) steps << "expect message no cell is left, so no boundary conditions were added\n";
        steps.close();
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "labelsW.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_EQ(CountModel(model).conditions, c.cells > 0);
        if (c.cells == 0) continue;
        EXPECT_EQ(RunCopy(model, 10), 0);
    }
}

// A label image 100 x 60 on frame 1: label 2 in two separate pieces (columns 10 to 29 and 70
// to 89) with label 3 between them, and one pixel of label 3 alone inside the first piece.
void WriteSplitLabels(const fs::path& path) {
    const int width = 100, height = 60;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 1);
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 90; ++x) pixels[static_cast<std::size_t>(y * width + x)] = x >= 30 && x < 70 ? 3 : 2;
    pixels[20 * width + 15] = 3;
    greytiff::Write8(path, width, height, pixels);
}

// A label covering two separate regions: its edges were ordered by walking the first outline
// twice, the second outline was lost, and the written model was refused ("Cell2D 2 names edge
// 2 twice"), so no model came out. The cell's outlines are kept, each edge once; the model is
// written, can be read and runs. The isolated pixel the conversion cleans on its copy is said
// to stay in the label image shown.
TEST(KorvoProgramWatershedModel, ALabelInTwoPiecesStillGivesAModel) {
    const Folder folder("watershed_split_label");
    WriteSplitLabels(folder / "labelsW.tif");
    const fs::path model = folder / "MekonSlices" / "labelsW.txt";
    std::ofstream(folder / "steps.txt")
        << "dialog set Enter Maximum Segment Length (pixels) = 10\ndialog ok\ncommand Convert Watershed To Cell2D\n"
           "expect message Cell2D 2 is not one closed outline\nexpect file "
        << model.string() << "\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "labelsW.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_EQ(run.out.find("twice"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("1 isolated pixel(s) of the label image were merged into their neighbours for the model; "
                           "the label image shown and saved keeps them."),
              std::string::npos)
        << run.out;
    auto written = std::make_unique<CMekonData>(model.string());
    ASSERT_EQ(written->LoadModel(false), 3) << written->LastError();
    EXPECT_EQ(RunCopy(model, 10), 0);
}

// Two slices converted one by one with the rectangle's conditions, then "Check And Fix Meshes"
// over their models: the second slice is rebuilt with the first one's nodes (the first has
// one cell more, split off its last cell, so the ids differ). The second's ties "4" and "5"
// and Corner4's reference nodes kept its old node ids, which then named other nodes: the
// repaired slice stopped at step 0 on a singular system while the command said "2 repaired
// models written". Its conditions follow its nodes, and both repaired slices run.
TEST(KorvoProgramWatershedModel, CheckAndFixMeshesKeepsTheConditionsOnTheirNodes) {
    const Folder folder("check_fix_conditions");
    WriteLabelImage(folder / "cells.002.tif", 2, 3);
    {
        // The first slice: the same cells, the last one (label 7) cut in two, its lower half 8.
        const int width = 80, height = 60;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height), 1);
        for (int y = 10; y < height - 10; ++y)
            for (int x = 10; x < width - 10; ++x) {
                const int label = 2 + (y - 10) / 20 * 3 + (x - 10) / 20;
                pixels[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(label == 7 && y >= 40 ? 8 : label);
            }
        greytiff::Write8(folder / "cells.001.tif", width, height, pixels);
    }
    const fs::path slices = folder / "MekonSlices";
    std::ofstream(folder / "convert.txt")
        << "dialog set Enter Maximum Segment Length (pixels) = 10\ndialog ok\ncommand Convert Watershed To Cell2D\n"
           "expect file " << (slices / "cells.001.txt").string() << "\nanswer no\nkey .\nexpect title cells.002.tif\n"
           "dialog ok\ncommand Convert Watershed To Cell2D\nexpect file " << (slices / "cells.002.txt").string() << "\n";
    const KorvoRun converted =
        RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "convert.txt"));
    ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    ASSERT_TRUE(CountModel(slices / "cells.002.txt").conditions);
    ASSERT_EQ(RunCopy(slices / "cells.002.txt", 10), 0);

    const fs::path repaired = slices / "MekonSlices";
    std::ofstream(folder / "repair.txt") << "dialog ok\ncommand Check And Fix Meshes\n"
                                            "expect file " << (repaired / "cells.002.txt").string() << "\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(slices / "cells.001.txt") + " --script " + Quoted(folder / "repair.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Check And Fix Meshes: 2 repaired models written"), std::string::npos) << run.out;
    EXPECT_TRUE(CountModel(repaired / "cells.002.txt").conditions);
    EXPECT_EQ(RunCopy(repaired / "cells.001.txt", 10), 0);
    EXPECT_EQ(RunCopy(repaired / "cells.002.txt", 10), 0);
}

// Over a series, the cells the repair leaves out (a cell with a hole, the island in it) are told
// in a message box, not only in the output window, and the run does not beep as a success.
TEST(KorvoProgramWatershedModel, AllImagesTellsTheCellsItLeftOut) {
    const Folder folder("watershed_all_left_out");
    WriteRingLabels(folder / "labelsW.tif", 100, {50, 250, 60, 70});
    const fs::path model = folder / "MekonSlices" / "labelsW.txt";
    std::ofstream(folder / "steps.txt")
        << "dialog ok\ncommand Convert Watershed To Cell2D (All Images)\n"
           "expect message Cell2D 50 is not one closed outline\n"
           "expect message Cell2D 250 lies inside Cell2D 50, which is left out\nexpect file "
        << model.string() << "\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "labelsW.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    // The message box's own line, not the output window's.
    EXPECT_NE(run.out.find("message: Convert Watershed To Cell2D (All Images): 1 models written"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("beep\n"), std::string::npos) << run.out;
}

// The tool's "Convert Watershed to Cell 2D" is the menu's conversion without the rectangle
// conditions: the same repaired mesh, written where the menu's is, and the output window says
// it holds no conditions. "Export to MekonData (This Image)" then has no point to make a model
// of: it says so and the converted model stays.
TEST(KorvoProgramWatershedModel, ToolConvertsAsTheMenuDoes) {
    const Folder both("watershed_model_tool");
    ModelCounts counts[2];
    for (int tool = 0; tool < 2; ++tool) {
        const fs::path folder = both / (tool ? "tool" : "menu");
        fs::create_directories(folder);
        fs::copy_file(TestData("app/membranes.tif"), folder / "cells.001.tif");
        const fs::path model = folder / "MekonSlices" / "cells.001.txt";
        {
            std::ofstream steps(folder / "steps.txt");
            steps << kSeedsAndFlood << "answer yes\n";
            if (tool)
                steps << "button Convert Watershed to Cell 2D\nexpect cells 9\n"
                         "command Export to MekonData (This Image)\nexpect message holds no point\nexpect cells 9\n";
            else
                steps << "dialog set Enter Maximum Segment Length (pixels) = 10\ndialog ok\ncommand Convert Watershed To Cell2D\n";
            steps << "expect file " << model.string() << "\n";
        }
        const KorvoRun run =
            RunKorvoIn(folder, Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder);
        if (tool) {
            EXPECT_NE(run.out.find("without boundary conditions"), std::string::npos) << run.out;
        }
        counts[tool] = CountModel(model);
    }
    EXPECT_GT(counts[0].nodes, 12);
    EXPECT_EQ(counts[1].nodes, counts[0].nodes);
    EXPECT_TRUE(counts[0].conditions);
    EXPECT_FALSE(counts[1].conditions);
}

// A 122 x 122 image of 5 x 5 dark cells 24 apart behind walls 2 wide, with a seed at the
// middle of each cell in its digitisation: the tool's flood keeps the 3 x 3 inner cells.
void WriteWalledGridWithSeeds(const fs::path& folder) {
    constexpr int kSide = 5 * 24 + 2;
    std::vector<std::uint8_t> pixels(kSide * kSide, 40);
    for (int k = 0; k <= 5; ++k)
        for (int a = k * 24; a < k * 24 + 2; ++a)
            for (int b = 0; b < kSide; ++b) pixels[static_cast<std::size_t>(a * kSide + b)] =
                pixels[static_cast<std::size_t>(b * kSide + a)] = 255;
    greytiff::Write8(folder / "g.005.tif", kSide, kSide, pixels);
    fs::create_directories(folder / "ObjectData");
    std::ofstream seeds(folder / "ObjectData" / "g.005.O");
    seeds << "## Structure Points List\n25    # number polygon points\n\n";
    for (int k = 0; k < 25; ++k)
        seeds << 13 + 24 * (k % 5) << "  " << 13 + 24 * (k / 5) << "  1  " << k + 1 << "  1   # x, y, value, iden, home\n";
    seeds << "\n## Structure Polygons List\n0    # number polygons\n";
}

// The "Area" written with each cell of a converted model is its outline's. Without the
// boundary classified (the tool's conversion, "(All Images)"), a cell whose outline turned a
// corner of the patch was written with the area of its polygon through the outline's nodes
// before the repair made its shape points nodes: 200 for 377.8, 288 for 544.
TEST(KorvoProgramWatershedModel, TheAreaWrittenWithACellIsItsOutlines) {
    constexpr double kCut = 3400.0 / 9.0;   // a corner cell of the label grid, its corner cut by the resampling
    const struct {
        const char* how;
        bool walled;              // the walled grid and the tool's flood; else the label grid
        const char* steps;
        std::map<int, double> areas;   // numpy's shoelace of each cell's outline through the file's nodes
    } cases[] = {
        {"all images", false,
         "dialog set Enter Maximum Segment Length (pixels) = 10\ndialog ok\n"
         "command Convert Watershed To Cell2D (All Images)\n",
         {{2, kCut}, {3, 400}, {4, kCut}, {5, kCut}, {6, 400}, {7, kCut}}},
        {"the tool", true, "command Create Watershed Incr\nbutton Watershed\nanswer yes\nbutton Convert Watershed to Cell 2D\n",
         {{7, 544}, {8, 576}, {9, 544}, {12, 576}, {13, 576}, {14, 576}, {17, 544}, {18, 576}, {19, 544}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const Folder folder("watershed_model_areas");
        if (c.walled) WriteWalledGridWithSeeds(folder.Path());
        else WriteLabelImage(folder / "labelsW.tif", 2, 3);
        const std::string name = c.walled ? "g.005" : "labelsW";
        std::ofstream(folder / "steps.txt") << c.steps;
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / (name + ".tif")) + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        // Each cell's "Area" as the file gives it.
        std::istringstream in(ReadAll(folder / "MekonSlices" / (name + ".txt")));
        std::map<int, double> areas;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string kind, word;
            int id = 0;
            if (!(words >> id >> kind) || kind != "Cell2D") continue;
            while (words >> word)
                if (word == "Area") words >> areas[id];
        }
        ASSERT_EQ(areas.size(), c.areas.size());
        for (const auto& [id, area] : c.areas) EXPECT_NEAR(std::abs(areas[id]), area, 1e-9) << "cell " << id;
    }
}

// "Mesh to Traction (All Files)" keeps the conditions its models have. Models held as a
// deformable rectangle (the menu's conversion) become runs whose edge and corner conditions
// hold nodes the runs also move: the engine refuses them, and the command said only that they
// were written. It now says so, naming a condition and its node; models without conditions
// ("(All Images)") give runs that run, and nothing of the kind is said.
TEST(KorvoProgramWatershedModel, MeshToTractionSaysWhenItsRunsKeepConditionsOnMovedNodes) {
    const struct {
        const char* how;
        const char* convert;
        bool held;
    } cases[] = {
        {"held as a rectangle", "command Convert Watershed To Cell2D\n", true},
        {"held by nothing", "command Convert Watershed To Cell2D (All Images)\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const Folder folder("mesh_to_traction_held");
        for (const char* frame : {"g.0000.tif", "g.0005.tif"}) {
            WriteLabelImage(folder / frame, 2, 3);
            std::ofstream(folder / "steps.txt")
                << "dialog set Enter Maximum Segment Length (pixels) = 10\ndialog ok\n" << c.convert;
            const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / frame) + " --script " + Quoted(folder / "steps.txt"));
            ASSERT_EQ(run.status, 0) << Said(folder.Path());
        }
        std::ofstream(folder / "steps.txt") << "command Mesh to Traction (All Files)\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "MekonSlices" / "g.0000.txt") + " --script " +
                                                           Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        const fs::path written = folder / "MekonSlices" / "Tractions" / "g.0000.txt";
        ASSERT_TRUE(fs::exists(written)) << run.out;
        const std::size_t said = run.out.find("which conflict with the displacements: mekon-run refuses such a run");
        EXPECT_EQ(said != std::string::npos, c.held) << run.out;
        if (c.held) {
            EXPECT_NE(run.out.find(written.string() + ": the condition \""), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("which the run moves by its displacement"), std::string::npos) << run.out;
        }
        // What the engine does with the run written.
        EXPECT_EQ(RunCopy(written, 1) == 0, !c.held);
    }
}

// The image pre-processing of the profile acts once, when the image loads: the seeds are made
// on the image as it is shown (resized 2 x 2: 412 x 412), the flood's label image has its size,
// and the tool's conversion and that of the label image opened as a document both find the
// nine cells of the image, none of them open.
TEST(KorvoProgramWatershedModel, LabelImageHasTheSizeOfTheImageTheSeedsWereMadeOn) {
    const Folder folder("watershed_preprocessed");
    fs::copy_file(TestData("app/membranes.tif"), folder / "cells.001.tif");   // 206 x 206
    std::ofstream(folder / "Korvo.ini") << "[ImageSettings]\nResizeX=2.000000\nResizeY=2.000000\n";
    const fs::path labels = folder / "cells.001W.tif";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << kSeedsAndFlood << "expect file " << labels.string()
              << "\nanswer yes\nbutton Convert Watershed to Cell 2D\nexpect cells 9\n"
                 "activate cells.001W.tif\ndialog ok\ncommand Convert Watershed To Cell2D\nexpect cells 9\n";
    }
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
    const std::string said = Said(folder.Path());
    EXPECT_EQ(run.status, 0) << said;
    EXPECT_EQ(said.find("not closed"), std::string::npos) << said;
    std::unique_ptr<Image> label;
    CImageLoader loader;
    ASSERT_EQ(loader.LoadImage(label, labels.string()), CImageLoader::kLoaded);
    EXPECT_EQ(label->GetWidth(), 412);
    EXPECT_EQ(label->GetHeight(), 412);
}

// The note of the conversions that write a model without boundary conditions names the file
// as written, in "MekonSlices", and the menu that holds the conversion that writes it held.
TEST(KorvoProgramWatershedModel, UnheldModelNoteNamesTheMekonMenuAndTheFileWritten) {
    struct Case {
        const char* what;
        const char* steps;   // after the seeds and the flood on cells.001.tif
    };
    const Case cases[] = {
        {"the tool's button", "answer yes\nbutton Convert Watershed to Cell 2D\n"},
        {"all images", "dialog ok\ncommand Convert Watershed To Cell2D (All Images)\n"
                       "expect message of the Mekon menu\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Folder folder("watershed_unheld_note");
        fs::copy_file(TestData("app/membranes.tif"), folder / "cells.001.tif");
        const fs::path model = folder / "MekonSlices" / "cells.001.txt";
        std::ofstream(folder / "steps.txt") << kSeedsAndFlood << c.steps << "expect file " << model.string() << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        // The output window's line of the note: the path written, then the menu.
        const std::size_t note = run.out.find("without boundary conditions");
        ASSERT_NE(note, std::string::npos) << run.out;
        const std::size_t start = run.out.rfind("\noutput: ", note);
        ASSERT_NE(start, std::string::npos) << run.out;
        const std::string line = run.out.substr(start + 1, run.out.find('\n', note) - start - 1);
        EXPECT_NE(line.find(": " + model.string() + " was written without boundary conditions"), std::string::npos)
            << line;
        EXPECT_NE(line.find("\"Convert Watershed To Cell2D\" of the Mekon menu"), std::string::npos) << line;
        EXPECT_EQ(run.out.find("Operation menu"), std::string::npos) << run.out;
    }
}

// A model named after an export beside the digitisation ("ObjectData/cells.001", without an
// extension) does not name the converted model: it is written as "MekonSlices/cells.001.txt"
// beside the image, where the Run dialog lists it.
TEST(KorvoProgramWatershedModel, ConvertedModelIsWrittenAsAModelFile) {
    const Folder folder("watershed_model_name");
    fs::copy_file(TestData("app/membranes.tif"), folder / "cells.001.tif");
    const fs::path model = folder / "MekonSlices" / "cells.001.txt";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << kSeedsAndFlood
              << "command Export to MekonData (This Image)\n"
                 "answer yes\ndialog ok\ncommand Convert Watershed To Cell2D\nexpect cells 9\nexpect file "
              << model.string() << "\n";
    }
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_FALSE(fs::exists(folder / "ObjectData" / "MekonSlices"));
}

// Tissues made by the converters run without a warning: a run retypes the "Normal" cells on
// the tissue's boundary "Border2", and the cell control the converters write lists that type
// with the rows of "Normal", so those cells keep pulling.
TEST(KorvoProgramWatershedModel, ConvertedTissuesKeepTheTensionOfTheirBorderCells) {
    struct Case {
        const char* what;
        std::string script;    // after the label image "labelsW.tif" is opened
        const char* written;   // the model the conversion writes, in the test's folder
    };
    const Case cases[] = {
        {"label image to Cell2D", "dialog ok\ncommand Convert Watershed To Cell2D\n", "MekonSlices/labelsW.txt"},
        // Three cells in a row of squares of side 0.01 (the coordinates are taken times 1000).
        {"coordinate and face files to Cell2D",
         "dialog set Select Input Folder = {folder}/xy\ndialog set XY Coordinate File Extension = xy\n"
         "dialog set Face File Extension = face\ndialog set Tonus = 10\ndialog ok\n"
         "command Convert XY + Face Files to Cell2D\n",
         "xy/cells_Mekon.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Folder folder("border_cells");
        WriteLabelImage(folder / "labelsW.tif", 2, 3);
        fs::create_directories(folder / "xy");
        std::ofstream(folder / "xy" / "cells.xy") << "0 0\n0.01 0\n0.02 0\n0.03 0\n0 0.01\n0.01 0.01\n0.02 0.01\n0.03 0.01\n";
        std::ofstream(folder / "xy" / "cells.face") << "1 2 6 5\n2 3 7 6\n3 4 8 7\n";
        std::string script = c.script;
        for (std::size_t at; (at = script.find("{folder}")) != std::string::npos;)
            script.replace(at, 8, folder.Path().string());
        const fs::path model = folder / c.written;
        std::ofstream(folder / "steps.txt") << script << "expect file " << model.string() << "\n";
        const KorvoRun made =
            RunKorvoIn(folder.Path(), Quoted(folder / "labelsW.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(made.status, 0) << Said(folder.Path());

        const enginetest::TempDir run;
        fs::copy_file(model, run / "model.txt");
        const tooltest::Result r = tooltest::RunMekon(run, tooltest::Quoted(run / "model.txt") + " --steps 3");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("taken as 0"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
    }
}

// The extrusion into Cell3D cells is a command of model documents: an image whose watershed
// was converted into its Cell2D model keeps that model, the menu item greyed. Before, the
// image's model was extruded in place and written beside the image as "cells_3D.txt".
TEST(KorvoProgramWatershedModel, AnImagesConvertedModelIsNotExtruded) {
    const Folder folder("watershed_model_extrude");
    fs::copy_file(TestData("app/membranes.tif"), folder / "cells.001.tif");
    std::ofstream(folder / "steps.txt")
        << kSeedsAndFlood << "answer yes\nbutton Convert Watershed to Cell 2D\nexpect cells 9\n"
        << "dialog set \"Thickness  (Note: File will be saved with _3D appended to name) \" = 2\ndialog ok\n"
           "command Convert Cell2D to Cell3D (Extrude)\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_NE((run.out + run.err).find("the menu item \"Convert Cell2D to Cell3D (Extrude)\" is greyed"),
              std::string::npos)
        << run.out << run.err;
    EXPECT_FALSE(fs::exists(folder / "cells_3D.txt"));
}

}  // namespace

namespace {

// A face file may list its cells either way round, but a run takes the way round of most of
// the tissue as the cells' outside: a file mixing the two once started with those of the other
// way inside out (mekon-run ended 6, "8 cells turned inside out ... since step 0"). They are
// turned to match the rest, the closing message says how many and which, and the model runs
// clean with every cell's area that of its polygon. Files all one way are left as they are.
TEST(KorvoProgramWatershedModel, FaceFilesMixingBothWaysRoundMakeNoCellInsideOut) {
    // A 5 x 4 grid of squares of side 0.01 (taken times 1000), its inner corners moved so no
    // two cells have the same area.
    constexpr int nx = 5, ny = 4;
    std::vector<std::array<double, 2>> points;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const bool inner = i > 0 && i < nx && j > 0 && j < ny;
            points.push_back({0.01 * i + (inner ? 0.0007 * ((i * 3 + j) % 5 - 2) : 0.0),
                              0.01 * j + (inner ? 0.0006 * ((i + 2 * j) % 5 - 2) : 0.0)});
        }
    auto node = [](int i, int j) { return j * (nx + 1) + i + 1; };
    struct Case {
        const char* what;
        std::vector<int> clockwise;   // cells (from 1) listed clockwise, the others counter-clockwise
        const char* told;             // in the message ("" for nothing turned)
    };
    const Case cases[] = {
        {"8 of 20 clockwise", {2, 4, 7, 9, 12, 15, 18, 20}, "8 of 20 cells went round the other way from the rest and "
                                                            "were turned to match, so that none starts a run inside "
                                                            "out (cells 2, 4, 7, 9, 12 and 3 more"},
        {"12 of 20 clockwise", {1, 3, 5, 6, 8, 10, 11, 13, 14, 16, 17, 19}, "8 of 20 cells went round the other way"},
        {"all counter-clockwise", {}, ""},
        {"all clockwise", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Folder folder("face_ways_round");
        fs::create_directories(folder / "xy");
        std::ofstream xy(folder / "xy" / "cells.xyz");
        for (const auto& p : points) xy << p[0] << " " << p[1] << "\n";
        xy.close();
        std::ofstream faces(folder / "xy" / "cells.fac");
        std::vector<double> areas;   // of each cell, from the coordinates as the model scales them
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                std::vector<int> ids = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
                const int cell = j * nx + i + 1;
                if (std::find(c.clockwise.begin(), c.clockwise.end(), cell) != c.clockwise.end())
                    std::reverse(ids.begin(), ids.end());
                double twice = 0.0;
                for (std::size_t k = 0; k < ids.size(); ++k) {
                    const auto& a = points[static_cast<std::size_t>(ids[k] - 1)];
                    const auto& b = points[static_cast<std::size_t>(ids[(k + 1) % ids.size()] - 1)];
                    twice += 1e6 * (a[0] * b[1] - b[0] * a[1]);
                }
                areas.push_back(std::fabs(twice) / 2.0);
                for (int id : ids) faces << id << " ";
                faces << "\n";
            }
        faces.close();
        fs::copy_file(TestData("app/view/models/cells.txt"), folder / "model.txt");
        const fs::path model = folder / "xy" / "cells_Mekon.txt";
        std::ofstream(folder / "steps.txt") << "dialog set Select Input Folder = " << (folder / "xy").string()
                                            << "\ndialog set Tonus = 10\ndialog ok\ncommand Convert XY + Face Files to Cell2D\nexpect file "
                                            << model.string() << "\n";
        const KorvoRun made =
            RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(made.status, 0) << Said(folder.Path());
        const std::size_t message = made.out.find("message: Convert XY + Face Files to Cell2D: 1 of 1 pairs");
        ASSERT_NE(message, std::string::npos) << made.out;
        if (*c.told) EXPECT_NE(made.out.find((folder / "xy" / "cells.fac").string() + ": " + c.told, message), std::string::npos) << made.out;
        else EXPECT_EQ(made.out.find("turned", message), std::string::npos) << made.out;

        CMekonData written(model.string());
        ASSERT_EQ(written.LoadModel(false), 3) << written.LastError();
        ASSERT_EQ(written.m_Elements.size(), areas.size());
        int sense = 0;
        for (const auto& [id, element] : written.m_Elements) {
            auto* cell = dynamic_cast<Cell2D*>(element.get());
            ASSERT_NE(cell, nullptr);
            cell->SetNodesFromEdges();
            const double area = cell->GetPolygonArea();
            if (sense == 0) sense = area > 0.0 ? 1 : -1;
            EXPECT_GT(area * sense, 0.0) << "cell " << id;
            EXPECT_NEAR(std::fabs(area), areas[static_cast<std::size_t>(id - 1)], 1e-6 * areas[static_cast<std::size_t>(id - 1)])
                << "cell " << id;
        }
        const enginetest::TempDir run;
        fs::copy_file(model, run / "model.txt");
        const tooltest::Result r = tooltest::RunMekon(run, tooltest::Quoted(run / "model.txt") + " --steps 2");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find("inside out"), std::string::npos) << r.out << r.err;
    }
}

}  // namespace

namespace {

// Patches of squares through "Convert XY + Face Files to Cell2D" with its defaults (Tonus 1000,
// Step Size 1, 1000 steps): 3 x 2 squares 0.01 apart and 6 x 4 squares 0.02 apart, 10 and 20
// units once the coordinates are taken times 1000. The tonus, applied where the edges stand at
// the start of a step, overshot against the cells' drag at that step and the runs diverged from
// their first step (stopped at steps 12 and 16). The conversion writes a step that keeps them
// steady and says so; the patches, at rest, run their 1000 steps and end where they began.
TEST(KorvoProgramWatershedModel, PatchesOfSmallSquaresRunTheirThousandStepsWhole) {
    struct Case {
        int columns, rows;
        double side;
    };
    const Case cases[] = {{3, 2, 0.01}, {6, 4, 0.02}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        const Folder folder("square_patch");
        fs::create_directories(folder / "xy");
        std::ofstream xy(folder / "xy" / "grid.xyz");
        std::vector<std::array<double, 2>> points;
        for (int j = 0; j <= c.rows; ++j)
            for (int i = 0; i <= c.columns; ++i) {
                points.push_back({1000.0 * c.side * i, 1000.0 * c.side * j});
                xy << c.side * i << " " << c.side * j << "\n";
            }
        xy.close();
        std::ofstream faces(folder / "xy" / "grid.fac");
        for (int j = 0; j < c.rows; ++j)
            for (int i = 0; i < c.columns; ++i) {
                const int a = j * (c.columns + 1) + i + 1;
                faces << a << " " << a + 1 << " " << a + c.columns + 2 << " " << a + c.columns + 1 << "\n";
            }
        faces.close();
        const fs::path model = folder / "xy" / "grid_Mekon.txt";
        std::ofstream(folder / "steps.txt") << "dialog set Select Input Folder = " << (folder / "xy").string()
                                            << "\ndialog ok\ncommand Convert XY + Face Files to Cell2D\n";
        const KorvoRun made = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(made.status, 0) << Said(folder.Path());
        EXPECT_NE(made.out.find((folder / "xy" / "grid.fac").string() + ": Step Size 1 is too long for a Tonus of 1000"),
                  std::string::npos)
            << made.out;
        // The step count is kept, and the message says the run now ends sooner than asked.
        EXPECT_NE(made.out.find("and its 1000 steps end at time "), std::string::npos) << made.out;
        EXPECT_NE(made.out.find(", not 1000 (Number of Steps "), std::string::npos) << made.out;

        const enginetest::TempDir run;
        fs::copy_file(model, run / "grid.txt");
        const tooltest::Result r = tooltest::RunMekon(run, tooltest::Quoted(run / "grid.txt"));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("run ended at step 1000,"), std::string::npos) << r.err;
        // The last snapshot (named by its time, so last by name): every node where it began.
        fs::path last;
        for (const auto& entry : fs::directory_iterator(run.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("grid.0", 0) == 0 && name.size() == 20 && (last.empty() || name > last.filename().string()))
                last = entry.path();
        }
        ASSERT_FALSE(last.empty());
        std::istringstream in(ReadAll(last));
        std::string line;
        while (std::getline(in, line) && line != "BEGIN_NODES") {
        }
        std::size_t n = 0;
        for (; std::getline(in, line) && !line.empty(); ++n) {
            std::istringstream fields(line);
            int id = 0;
            double x = 0.0, y = 0.0;
            fields >> id >> x >> y;
            ASSERT_GE(id, 1);
            ASSERT_LE(static_cast<std::size_t>(id), points.size());
            EXPECT_NEAR(x, points[static_cast<std::size_t>(id - 1)][0], 1e-6) << "node " << id;
            EXPECT_NEAR(y, points[static_cast<std::size_t>(id - 1)][1], 1e-6) << "node " << id;
        }
        EXPECT_EQ(n, points.size());
    }
}

}  // namespace

// "Convert Watershed To Cell2D" works under a progress window with Cancel, and weighs the
// segment length before it makes anything: a "Maximum Segment Length" whose model would not
// fit in memory is refused, naming the field and the smallest length that fits (0.00001 on a
// 60 x 50 image ran 5 minutes at 3.2 GB and wrote a model of 332 MB, with no progress and no
// Cancel). A Cancel leaves the image as it was and writes nothing.
TEST(KorvoProgramWatershedModel, ConversionShowsProgressTakesCancelAndRefusesWhatCannotFit) {
    struct Case {
        const char* name;
        const char* before;   // steps before the command
        const char* length;
        const char* after;    // steps after it
        bool written;
    };
    const Case cases[] = {
        {"too small", "", "1e-09",
         "expect message Maximum Segment Length 1e-09 would make a model that needs about\n"
         "expect message of memory, more than the\nexpect modified no\nexpect nocell 2\n",
         false},
        {"cancelled", "progress cancel\n", "0.01", "expect modified no\nexpect nocell 2\n", false},
        {"done", "progress screenshot PICTURE\n", "1", "expect modified yes\nexpect cells 6\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("watershed_model_progress");
        WriteLabelImage(folder / "labelsW.tif", 2, 3);
        const fs::path picture = folder / "progress.png";
        std::string before = c.before;
        if (const std::size_t at = before.find("PICTURE"); at != std::string::npos) before.replace(at, 7, picture.string());
        std::ofstream(folder / "steps.txt") << before << "dialog set Enter Maximum Segment Length (pixels) = " << c.length
                                            << "\ndialog ok\ncommand Convert Watershed To Cell2D\n" << c.after;
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "labelsW.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_EQ(fs::exists(folder / "MekonSlices" / "labelsW.txt"), c.written);
        if (c.written) {
            ASSERT_TRUE(fs::exists(picture));
            EXPECT_GT(fs::file_size(picture), 1000u);
            if (const char* keep = std::getenv("KORVO_KEEP_PICTURES"))
                fs::copy_file(picture, fs::path(keep) / "watershed-progress.png", fs::copy_options::overwrite_existing);
        }
    }
}

// A tool window's number field given what it cannot take fails the step, naming the field: a
// spin box kept its value, or clamped the number into its range, without a word.
TEST(KorvoProgramWatershedModel, ToolFieldsRefuseWhatTheyCannotTake) {
    struct Case {
        const char* value;
        const char* said;
    };
    const Case cases[] = {
        {"0.001", "the field \"Max Edge Length\" takes a number from 0.01 to 100000, not 0.001"},
        {"ten", "the field \"Max Edge Length\" takes a number, not \"ten\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const Folder folder("watershed_tool_fields");
        fs::copy_file(TestData("app/membranes.tif"), folder / "cells.001.tif");
        std::ofstream(folder / "steps.txt") << "command Create Watershed Incr\nexpect window Digitizing Tool\n"
                                            << "edit Max Edge Length " << c.value << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 4) << Said(folder.Path());
        EXPECT_NE(Said(folder.Path()).find(c.said), std::string::npos) << Said(folder.Path());
    }
}

namespace {

// A label image of 3 x 3 square cells of `side` pixels inside a 10-pixel frame of the
// outside (label 1); the middle cell is labelled 100, the others 101 to 108.
void WriteNineCells(const fs::path& path, int side) {
    const int size = 3 * side + 20;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size), 1);
    for (int y = 10; y < size - 10; ++y)
        for (int x = 10; x < size - 10; ++x) {
            const int k = (y - 10) / side * 3 + (x - 10) / side;
            pixels[static_cast<std::size_t>(y * size + x)] = static_cast<std::uint8_t>(k == 4 ? 100 : 101 + (k < 4 ? k : k - 1));
        }
    greytiff::Write8(path, size, size, pixels);
}

}  // namespace

// A label image converted in its own window carries its model, drawn over the image with the
// model's y turned: a click on a drawn cell selects that cell, at zoom 1 and zoomed in, and
// "Delete Selected Elements" deletes it (the click selected nothing, and the command said
// no element was selected).
TEST(KorvoProgramWatershedModel, AClickOnACellOfTheConvertedLabelImageSelectsIt) {
    const Folder folder("watershed_click");
    WriteNineCells(folder / "nine.tif", 60);
    std::ofstream(folder / "steps.txt")
        << "dialog set Enter Maximum Segment Length (pixels) = 20\ndialog ok\ncommand Convert Watershed To Cell2D\n"
           "expect cells 9\ncommand Polygon\ncommand Information\n"
           // Near the middle cell's centre, (99, 99) of the image.
           "click 100 100\ncommand Delete Selected Elements\nexpect nocell 100\nexpect cells 8\n"
           // Zoomed in twice, the centre of the cell below the middle one is drawn at (396, 636):
           // a cell is picked by the centre of its nodes, within the node size on the screen, and
           // the outlines run along the last pixels of each label, so the centre is (99, 159).
           "command Zoom In\ncommand Zoom In\nclick 396 636\ncommand Delete Selected Elements\nexpect cells 7\n"
           "expect nocell 107\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "nine.tif") + " --script " + Quoted(folder / "steps.txt"));
    const std::string said = Said(folder.Path());
    EXPECT_EQ(run.status, 0) << said;
    EXPECT_EQ(said.find("no element is selected"), std::string::npos) << said;
}
