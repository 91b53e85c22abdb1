// The conversions between an image's digitisation and its model, and the commands over every
// file of a set, driven through the workbench's menu commands the way a user does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "engine/io/ModelFileWriter.h"
#include "tests/engine/Cell2DFixtures.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/PathUtil.h"
#include "tests/conversion/SliceModels.h"
#include "tests/images/GreyTiff.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

namespace {

using namespace korvoprogram;

// The number of polygons a digitisation file lists.
int PolygonCount(const std::string& text) {
    const std::string heading = "## Structure Polygons List";
    const auto at = text.find(heading);
    // atoi passes over the line end, whether "\n" or "\r\n".
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + heading.size());
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(KorvoProgramSeries, ConvertsADigitisationToAModelAndBack) {
    const Folder folder("series_convert");
    fs::copy_file(TestData("app/membranes.tif"), folder / "cell.tif");
    fs::create_directories(folder / "ObjectData");
    // Two 10 x 10 squares sharing a side, away from the image's axes.
    fs::copy_file(TestData("app/series/two_squares.O"), folder / "ObjectData" / "cell.O");
    const fs::path snapshot = folder / "ObjectData" / "cell.000000.0000.txt";
    const fs::path back = folder / "ObjectData" / "ObjectData" / "cell.O";
    {
        // The third sides of two squares side by side close no outline: no yolk cell.
        std::ofstream steps(folder / "steps.txt");
        steps << "expect points 6\n"
                 "command Convert ObjectData to Cell2D\nexpect cells 2\nexpect nocell 10000\n"
                 "expect message the yolk cell 10000 was not made\n"
                 "command Export to MekonData (This Image)\nexpect cells 2\nexpect nocell 10000\n"
                 "expect file " << snapshot.string() << "\n"
                 "command Convert Cell2D to ObjectData\nexpect points 6\n"
                 "expect file " << back.string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cell.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    const std::string model = ReadAll(snapshot);
    EXPECT_EQ(2, Count(model, "\tCell2D\t")) << model;
    EXPECT_EQ(2, PolygonCount(ReadAll(back)));
}

// The files under the folder, with what each holds.
std::map<fs::path, std::string> FilesUnder(const fs::path& folder) {
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path()] = ReadAll(e.path());
    return files;
}

// Each conversion run again over the result it wrote before (which the user was told to edit,
// and did) replaced it unasked; the digitisation converted from a model document replaced the
// model's digitisation file, which such a document never reads, although "Save ObjectData" asks
// before replacing it. Now each asks: No keeps the earlier file as it was (the digitisation
// going beside it as "<name>.saved.O", and a second No beside that as "<name>.saved2.O"), Yes
// replaces it. So do the export of all the images and the conversion of a label image, whose
// repaired model goes into "MekonSlices".
TEST(KorvoProgramSeries, AConversionRunAgainAsksBeforeReplacingWhatItWroteBefore) {
    const struct {
        const char* name;
        bool modelDocument;
        const char* command;
        const char* extension;   // of the file the command writes
        const char* saidOnNo;
        const char* dialog = "";   // the steps answering the command's own dialog
        bool labelImage = false;   // the document is a label image
    } cases[] = {
        {"cell2d", false, "Convert ObjectData to Cell2D", ".txt", "is kept as it was, and the image's model stays"},
        {"export", false, "Export to MekonData (This Image)", ".txt", "is kept as it was, and the image's model stays"},
        {"objectdata", true, "Convert Cell2D to ObjectData", ".O", "was not read when the model opened"},
        {"exportall", false, "Export to MekonData (All Images)", ".txt",
         "Export to MekonData (All Images): 1 earlier model kept as it was, no model written in its place:"},
        {"watershed", false, "Convert Watershed To Cell2D", ".txt", "is kept as it was.", "dialog ok\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("series_again_") + c.name);
        const std::string document = c.modelDocument ? "cells.txt" : c.labelImage ? "labels.tif" : "cell.tif";
        if (c.modelDocument) {
            fs::copy_file(Example("pulled-patch.txt"), folder / document);
        } else if (c.labelImage) {
            fs::copy_file(TestData("app/series/labels.tif"), folder / document);
        } else {
            fs::copy_file(TestData("app/membranes.tif"), folder / document);
            fs::create_directories(folder / "ObjectData");
            fs::copy_file(TestData("app/series/two_squares.O"), folder / "ObjectData" / "cell.O");
        }
        std::ofstream(folder / "first.txt") << c.dialog << "command " << c.command << "\n";
        const auto before = FilesUnder(folder.Path());
        const KorvoRun first = RunKorvoIn(folder.Path(), Quoted(folder / document) + " --script " + Quoted(folder / "first.txt"));
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        fs::path written;
        for (const auto& [path, text] : FilesUnder(folder.Path()))
            if (!before.count(path) && path.extension() == c.extension && path.parent_path() != folder.Path()) {
                EXPECT_TRUE(written.empty()) << written << " and " << path;
                written = path;
            }
        ASSERT_FALSE(written.empty()) << first.out;
        // The user's edit of the file written.
        const std::string edited = ReadAll(written) + (c.modelDocument ? "\n" : "// the boundary conditions added\n");
        std::ofstream(written, std::ios::binary | std::ios::trunc) << edited;
        const fs::path inFolder = fs::relative(written, folder.Path());
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(replace ? "yes" : "no");
            const Folder again(std::string("series_again_") + c.name + (replace ? "_yes" : "_no"));
            fs::copy(folder.Path(), again.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            std::ofstream(again / "again.txt") << (replace ? "answer yes\n" : "answer no\n") << c.dialog << "command "
                                               << c.command << "\nexpect message Replace it?\n";
            const KorvoRun run = RunKorvoIn(again.Path(), Quoted(again / document) + " --script " + Quoted(again / "again.txt"));
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            if (!replace) EXPECT_NE(run.out.find(c.saidOnNo), std::string::npos) << run.out;
            const fs::path file = again / inFolder.string();
            if (replace) EXPECT_NE(ReadAll(file), edited);
            else EXPECT_EQ(ReadAll(file), edited);
            // The digitisation made now is not lost either.
            const fs::path beside = file.parent_path() / (file.stem().string() + ".saved.O");
            EXPECT_EQ(fs::exists(beside), c.modelDocument && !replace) << beside;
            if (!c.modelDocument || replace) continue;
            // A second No keeps the copy the first one saved beside it, and saves beside that.
            const std::string keptBeside = ReadAll(beside);
            const KorvoRun second = RunKorvoIn(again.Path(), Quoted(again / document) + " --script " + Quoted(again / "again.txt"));
            ASSERT_EQ(second.status, 0) << second.out << second.err;
            EXPECT_EQ(ReadAll(file), edited);
            EXPECT_EQ(ReadAll(beside), keptBeside);
            EXPECT_TRUE(fs::exists(file.parent_path() / (file.stem().string() + ".saved2.O"))) << second.out;
        }
    }
}

// "Load  Batch Processing File..." on the model of two squares (centroids (15, -15) and (25, -15)):
// a rectangle deletes the cell strictly inside it, and a file whose commands never start
// (no "BEGIN_FILE", or the word in other letters) says so instead of doing nothing unseen.
TEST(KorvoProgramSeries, ABatchFileDeletesWhatItsRectanglesHoldAndSaysWhenItHoldsNoCommand) {
    const struct {
        const char* name;
        const char* text;
        int cells;
        const char* said;   // "" when nothing is said
    } cases[] = {
        {"deletes", "BEGIN_FILE\nDeleteElements 0 17 -17 0\n", 1, ""},
        {"centroid-on-border", "BEGIN_FILE\nDeleteElements 0 15 -15 0\n", 2, ""},
        {"lower-case", "begin_file\nDeleteElements 0 17 -17 0\n", 2, "no \"BEGIN_FILE\""},
        {"missing", "DeleteElements 0 100 -100 0\n", 2, "no \"BEGIN_FILE\""},
        {"word-for-number", "BEGIN_FILE\nDeleteElements 0 ten -17 0\n", 2, "\"ten\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("series_batch_") + c.name);
        fs::create_directories(folder / "ObjectData");
        fs::copy_file(TestData("app/membranes.tif"), folder / "cell.tif");
        fs::copy_file(TestData("app/series/two_squares.O"), folder / "ObjectData" / "cell.O");
        const fs::path batch = folder / "batch.txt";
        std::ofstream(batch) << c.text;
        std::ofstream steps(folder / "steps.txt");
        steps << "command Export to MekonData (This Image)\nexpect cells 2\n"
                 "dialog set File = " << batch.string() << "\ndialog ok\n"
                 "command Load  Batch Processing File...\nexpect cells " << c.cells << "\n";
        if (*c.said) steps << "expect message " << c.said << "\n";
        steps.close();
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cell.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << Said(folder.Path());
    }
}

// A digitisation whose polygons cannot all bound cells: "Export to MekonData (This Image)" and
// "Convert ObjectData to Cell2D" (with its yolk cell) leave out and name each polygon that
// cannot, make the yolk cell only when its sides close, and say "written" only of a model the
// model reader takes; with no cell left nothing is written.
TEST(KorvoProgramSeries, ModelsMadeFromADigitisationReadBack) {
    const struct {
        const char* file;      // under tests/data/app
        const char* command;
        int cells;             // of the written model; 0: nothing written
        const char* said;
    } cases[] = {
        {"series/two_squares.O", "Convert ObjectData to Cell2D", 2, "the yolk cell 10000 was not made"},
        {"objectdata-to-cell2d/point-on-image-edge.O", "Export to MekonData (This Image)", 1,
         "polygon 1 left out: its point 1 lies on the image edge"},
        {"objectdata-to-cell2d/polygon-names-a-missing-point.O", "Export to MekonData (This Image)", 0,
         "polygon 1 left out: it names point 99, which the point list lacks"},
        {"objectdata-to-cell2d/polygon-names-a-point-twice.O", "Convert ObjectData to Cell2D", 0,
         "polygon 1 left out: it names point 2 twice"},
        {"objectdata-to-cell2d/polygon-of-two-points.O", "Export to MekonData (This Image)", 1,
         "polygon 2 left out: a cell needs at least three points, it has 2"},
        {"objectdata-to-cell2d/polygon-id-negative.O", "Export to MekonData (This Image)", 0,
         "polygon -5 left out: its id is below 0"},
        {"objectdata-to-cell2d/polygon-id-of-the-outside.O", "Convert ObjectData to Cell2D", 0,
         "polygon 10000001 left out: its id lies in the range the model keeps for the outside"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.command);
        const Folder folder("series_readback_" + std::to_string(++k));
        fs::copy_file(TestData("app/membranes.tif"), folder / "cell.tif");
        fs::create_directories(folder / "ObjectData");
        fs::copy_file(TestData(std::string("app/") + c.file), folder / "ObjectData" / "cell.O");
        const fs::path snapshot = folder / "ObjectData" / "cell.000000.0000.txt";
        std::ofstream(folder / "steps.txt") << "command " << c.command << "\nexpect message " << c.said << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cell.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        if (c.cells == 0) {
            EXPECT_FALSE(fs::exists(snapshot));
            EXPECT_NE(run.out.find("nothing was written"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("0000.txt written"), std::string::npos) << run.out;
            continue;
        }
        EXPECT_NE(run.out.find(snapshot.string() + " written"), std::string::npos) << run.out;
        CMekonData model(snapshot.string());
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        EXPECT_EQ(model.m_Elements.size(), static_cast<std::size_t>(c.cells));
    }
}

// A model made from a digitisation has no boundary condition, so its run stops at its first
// step: each command that writes one says so in the output window with the file it wrote, and
// a run confirms it.
TEST(KorvoProgramSeries, ModelsMadeFromADigitisationSayTheyHoldNoConditions) {
    const std::string commands[] = {"Convert ObjectData to Cell2D", "Export to MekonData (This Image)",
                                    "Export to MekonData (All Images)"};
    int k = 0;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const Folder folder("series_unheld_" + std::to_string(++k));
        fs::copy_file(TestData("app/membranes.tif"), folder / "cell.tif");
        fs::create_directories(folder / "ObjectData");
        fs::copy_file(TestData("app/series/two_squares.O"), folder / "ObjectData" / "cell.O");
        const fs::path snapshot = folder / "ObjectData" / "cell.000000.0000.txt";
        std::ofstream(folder / "steps.txt") << "command " << command << "\nexpect file " << snapshot.string() << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cell.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(run.out.find("output: " + command + ": " + snapshot.string() +
                               " was written without boundary conditions, as a model made from a digitisation is"),
                  std::string::npos)
            << run.out;
        const enginetest::TempDir runFolder;
        fs::copy_file(snapshot, runFolder / "model.txt");
        const tooltest::Result r = tooltest::RunMekon(runFolder, tooltest::Quoted(runFolder / "model.txt") + " --steps 2");
        EXPECT_NE(r.status, 0) << r.out << r.err;
    }
}

// A model made from a digitisation holds only the nodes of its cells: the points of a polygon
// it leaves out, and a point of no polygon, make no node (they were nodes that nothing held,
// so the model given its conditions still stopped singular at step 0), and it says which.
// Held at node 1 and in y at node 2, the model runs.
TEST(KorvoProgramSeries, AModelMadeFromADigitisationHasNoNodeOutsideItsCells) {
    int k = 0;
    for (const std::string command : {"Convert ObjectData to Cell2D", "Export to MekonData (This Image)"}) {
        SCOPED_TRACE(command);
        const Folder folder("series_nodes_of_cells_" + std::to_string(++k));
        fs::copy_file(TestData("app/membranes.tif"), folder / "cell.tif");
        fs::create_directories(folder / "ObjectData");
        fs::copy_file(TestData("app/objectdata-to-cell2d/polygon-left-out-with-points-of-its-own.O"),
                      folder / "ObjectData" / "cell.O");
        const fs::path snapshot = folder / "ObjectData" / "cell.000000.0000.txt";
        std::ofstream(folder / "steps.txt") << "command " << command << "\nexpect cells 2\n"
                                            << "expect message polygon 3 left out: its point 7 lies on the image edge\n"
                                            << "expect message 3 points no cell uses made no node: 8, 9, 10\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cell.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        std::string model = ReadAll(snapshot);
        CMekonData written(snapshot.string());
        ASSERT_EQ(written.LoadModel(false), 3) << written.LastError();
        std::set<int> nodes;
        for (const auto& [id, node] : written.m_Nodes) nodes.insert(id);
        EXPECT_EQ(nodes, (std::set<int>{1, 2, 3, 4, 5, 6}));

        const std::string block = "BEGIN_BOUNDARY_CONDITIONS\n";
        const auto at = model.find(block);
        ASSERT_NE(at, std::string::npos) << model;
        model.insert(at + block.size(), "Hold\tNode\t1\tDX\t0\tDY\t0\nSlide\tNode\t2\tNX\tDY\t0\n");
        const enginetest::TempDir runFolder;
        enginetest::WriteAll(runFolder / "held.txt", model);
        const tooltest::Result r = tooltest::RunMekon(runFolder, tooltest::Quoted(runFolder / "held.txt") + " --steps 2");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.err.find("step 2 of 2"), std::string::npos) << r.err;
    }
}

// Three generated tissues that keep the generator's conditions "1" to "6": nodes 1 to 6 can
// take no displacement condition of their own name. The command names them in its message (it
// said only "2 models written") and does not beep as for a whole success.
TEST(KorvoProgramSeries, MeshToTractionNamesTheNodesLeftWithoutADisplacement) {
    const Folder folder("series_traction_taken");
    for (int k = 1; k <= 3; ++k) {
        const std::string name = "run.000" + std::to_string(k) + ".txt";
        fs::copy_file(TestData("app/traction-taken/" + name), folder / name);
    }
    std::ofstream(folder / "steps.script") << "command Mesh to Traction (All Files)\n"
                                              "expect message node 1 gets no displacement, as the condition name \"1\" is "
                                              "taken by another condition.\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.script"));
    EXPECT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_EQ(run.out.find("beep"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(folder / "Tractions" / "run.0001.txt"));
}

// Seven tables of a set of three models beside the first, and the closing beep.
TEST(KorvoProgramSeries, ExportsCsvOfEveryModelOfASet) {
    const Folder folder("series_csv");
    for (int k = 1; k <= 3; ++k) fs::copy_file(Example("pulled-patch.txt"), folder / ("run.000" + std::to_string(k) + ".txt"));
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Export to CSV (All Files)\n";
        for (const char* table : {"Points.csv", "Polygons.csv", "ApicalNodes.csv", "BasalNodes.csv", "Edges.csv",
                                  "Net_TensionMoment.csv", "CellLengths.csv"})
            steps << "expect file " << (folder / table).string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_NE(run.out.find("beep"), std::string::npos) << run.out;
    EXPECT_EQ(4, Count(ReadAll(folder / "Polygons.csv"), "\n"));
}

// A six-sided cell with apical top and basal bottom edges: its lateral sides run from (60, 20)
// to (60, 60) and from (20, 60) to (20, 20) through a kink, so each chord is 40 and each side
// 2 hypot(4, 20) long, whichever way the cell's edge list runs (a clockwise digitisation
// converted lists it clockwise).
TEST(KorvoProgramSeries, CellLengthsMeasureEachSideEndToEndWhicheverWayTheCellIsListed) {
    const std::string head =
        "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
        "1\t20\t-20\t20\t-20\tEdge\t-1\t-1\t-1\t-1\n2\t60\t-20\t60\t-20\tEdge\t-1\t-1\t-1\t-1\n"
        "3\t64\t-40\t64\t-40\tEdge\t-1\t-1\t-1\t-1\n4\t60\t-60\t60\t-60\tEdge\t-1\t-1\t-1\t-1\n"
        "5\t20\t-60\t20\t-60\tEdge\t-1\t-1\t-1\t-1\n6\t16\t-40\t16\t-40\tEdge\t-1\t-1\t-1\t-1\n\n"
        "BEGIN_ALLEDGES\n"
        "1\tEdge2D\t2\t1\t1\t10000001\tOrientation\t0\tDesc\t10000003\n2\tEdge2D\t3\t2\t1\t10000001\tOrientation\t0\n"
        "3\tEdge2D\t4\t3\t1\t10000001\tOrientation\t0\n4\tEdge2D\t5\t4\t1\t10000001\tOrientation\t0\tDesc\t10000002\n"
        "5\tEdge2D\t6\t5\t1\t10000001\tOrientation\t0\n6\tEdge2D\t1\t6\t1\t10000001\tOrientation\t0\n\n"
        "BEGIN_ELEMENTS\n1\tCell2D\tVI1\tECCell1\t(177,241,0)\tNormal\t1\t0\n\tEdges\t";
    const std::string tail =
        "\n\nBEGIN_MATERIALS\nVI1\t1\t0\n\nBEGIN_ELEMENT_CONTROLS\nECCell1\tPlaneStress\t0\t0\t0\tVolumeConstraint\t-1\n"
        "\tNormal\tMedium\n\t0\t0\n\t\t0\n\nBEGIN_BOUNDARY_CONDITIONS\n\nBEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t1\n";
    const double side = 2 * std::hypot(4.0, 20.0);
    for (const char* edges : {"1\t2\t3\t4\t5\t6", "6\t5\t4\t3\t2\t1", "3\t4\t5\t6\t1\t2"}) {
        const Folder folder("series_celllengths");
        enginetest::WriteAll(folder / "ep.0001.txt", head + edges + tail);
        std::ofstream(folder / "steps.script") << "command Export to CSV (All Files)\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "ep.0001.txt") + " --script " + Quoted(folder / "steps.script"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        std::istringstream table(ReadAll(folder / "CellLengths.csv"));
        std::string header, row;
        std::getline(table, header);
        std::getline(table, row);
        std::vector<double> v;
        std::istringstream cells(row);
        for (std::string cell; std::getline(cells, cell, ',');) v.push_back(std::atof(cell.c_str()));
        ASSERT_EQ(v.size(), 7u) << header << "\n" << row;   // the time, then the cell's six lengths
        const double expected[6] = {side, 40, side, 40, 40, 40};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[static_cast<std::size_t>(i + 1)], expected[i], 1e-4) << edges << ": " << header << "\n" << row;
    }
}

// Tables that a full disk (here a file-size limit) cuts short are named with the cause, the
// count is of the tables written, and a script that did not expect the fault ends non-zero;
// one that checks for it ends well.
TEST(KorvoProgramSeries, ExportToCsvOnAFullDiskNamesTheCauseAndCountsTheTables) {
    const Folder folder("series_csv_full");
    // Tables of these models run to tens of kilobytes; the node lists are a few bytes.
    for (int k = 1; k <= 3; ++k) fs::copy_file(Example("voronoi-default.txt"), folder / ("run.000" + std::to_string(k) + ".txt"));
    std::ofstream(folder / "steps.txt") << "command Export to CSV (All Files)\n";
    std::ofstream(folder / "expecting.txt") << "command Export to CSV (All Files)\nexpect message File too large\n";
    // Writes past 8 blocks of 512 bytes fail with "File too large" (the signal ignored).
    const std::string limit = "trap '' XFSZ; ulimit -f 8;";
    KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt"), limit);
    EXPECT_EQ(run.status, 5) << Said(folder.Path());
    EXPECT_NE(run.err.find("fault"), std::string::npos) << run.err;
    int tables = 0;
    for (const char* table : {"Points.csv", "Polygons.csv", "ApicalNodes.csv", "BasalNodes.csv", "Edges.csv",
                              "Net_TensionMoment.csv", "CellLengths.csv"})
        tables += fs::exists(folder / table) ? 1 : 0;
    ASSERT_GT(tables, 0);
    ASSERT_LT(tables, 7);
    EXPECT_NE(run.out.find(std::to_string(tables) + " of 7 tables (of 3 models) written"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Cannot write output file: " + (folder / "Points.csv").string() + " (File too large)"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Cannot open output file"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("beep"), std::string::npos) << run.out;
    for (const auto& f : fs::directory_iterator(folder.Path()))
        EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();

    run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "expecting.txt"), limit);
    EXPECT_EQ(run.status, 0) << Said(folder.Path());
}

// A file of the set that is no model is named; the others are converted, and there is no
// success beep.
TEST(KorvoProgramSeries, ANonModelFileInASetIsNamedAndTheRestConverted) {
    const Folder folder("series_bad");
    for (int k : {1, 3}) fs::copy_file(Example("pulled-patch.txt"), folder / ("run.000" + std::to_string(k) + ".txt"));
    std::ofstream(folder / "run.0002.txt") << "these are notes, not a model\n";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Convert Cell2D to ObjectData (All Images)\n"
                 "expect message run.0002.txt\n"
                 "expect file " << (folder / "ObjectData" / "run.0001.O").string() << "\n"
                 "expect file " << (folder / "ObjectData" / "run.0003.O").string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_EQ(run.out.find("beep"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(folder / "ObjectData" / "run.0002.O"));
}

// A series command that could not write its files has failed: the script ends with status 5,
// as after an error message, unless a step expected the failure.
TEST(KorvoProgramSeries, FilesACommandCouldNotWriteEndTheScriptWithStatus5) {
    const Folder folder("series_unwritable");
    for (int k = 1; k <= 3; ++k) fs::copy_file(Example("pulled-patch.txt"), folder / ("run.000" + std::to_string(k) + ".txt"));
    std::ofstream(folder / "ObjectData") << "a file where the digitisations' folder would be\n";
    std::ofstream(folder / "steps.txt") << "command Convert Cell2D to ObjectData (All Images)\n";
    std::ofstream(folder / "expecting.txt") << "command Convert Cell2D to ObjectData (All Images)\n"
                                               "expect message could not be written\n";
    KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 5) << Said(folder.Path());
    EXPECT_NE(run.out.find("0 of 3 files done; not done:"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("fault"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("beep"), std::string::npos) << run.out;

    run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "expecting.txt"));
    EXPECT_EQ(run.status, 0) << Said(folder.Path());
}

// A conversion that was ended while it wrote left its temporary digitisation behind: the
// next run removes it, and leaves the file of a writer that still runs.
TEST(KorvoProgramSeries, ConversionClearsTheTemporaryFileOfAnEndedOne) {
    const Folder folder("series_stale");
    fs::copy_file(Example("pulled-patch.txt"), folder / "run.0001.txt");
    fs::create_directories(folder / "ObjectData");
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const fs::path stale = folder / "ObjectData" / ("run.0001.O.tmp." + std::to_string(ended) + ".0");
    const fs::path live = folder / "ObjectData" / ("run.0001.O.tmp." + std::to_string(::getpid()) + ".0");
    std::ofstream(stale) << "half a digitisation";
    std::ofstream(live) << "a digitisation being written";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Convert Cell2D to ObjectData (All Images)\n"
                 "expect file " << (folder / "ObjectData" / "run.0001.O").string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
}

// "Replace" of the cell-id window renumbers the cell of the model shown and writes its
// snapshot; a new id that is taken is refused and nothing is written.
TEST(KorvoProgramSeries, ReplaceRenumbersACellOfTheShownModel) {
    const Folder folder("series_replace");
    for (int k = 1; k <= 2; ++k) fs::copy_file(Example("pulled-patch.txt"), folder / ("run.000" + std::to_string(k) + ".txt"));
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Replace Cell IDs\nexpect window Dialog\n"
                 "edit From 5\nedit To 6\nbutton Replace\nexpect cell 5\n"
                 "edit To 77\nbutton Replace\nexpect cell 77\nexpect nocell 5\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    int renumbered = 0;
    for (const auto& file : fs::directory_iterator(folder.Path()))
        if (file.path().extension() == ".txt" && ReadAll(file.path()).find("\n77\tCell2D") != std::string::npos) ++renumbered;
    EXPECT_EQ(1, renumbered);   // the snapshot of the model shown, and no other file
    EXPECT_NE(ReadAll(folder / "run.0002.txt").find("\n5\tCell2D"), std::string::npos);
}

// The set of a model p.txt is p.txt and the files named p.<something>.txt beside it (its
// snapshots): "Replace", which reads the set for the new id's colour, read xp.txt, rep.txt and
// pq.txt as well (a name holding "p" and ending in "txt") and reported each that is no model as
// an error. Stepping goes round the set alone (its snapshot written by Replace among them; the
// plain p.txt stays out of the ring).
TEST(KorvoProgramSeries, TheSetOfAModelIsItsOwnNamesNotEveryNameHoldingIt) {
    const Folder folder("series_set_names");
    fs::copy_file(Example("pulled-patch.txt"), folder / "p.txt");
    fs::copy_file(Example("pulled-patch.txt"), folder / "p.000002.0000.txt");
    for (const char* other : {"xp.txt", "rep.txt", "pq.txt"}) std::ofstream(folder / other) << "not a model\nat all\n";
    std::ofstream(folder / "steps.txt") << "command Replace Cell IDs\nexpect window Dialog\n"
                                           "edit From 5\nedit To 77\nbutton Replace\nexpect cell 77\n"
                                           "key .\nexpect title p.000000.0000.txt\nkey .\nexpect title p.000002.0000.txt\n"
                                           "key .\nexpect title p.000000.0000.txt\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "p.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << Said(folder.Path());
    const std::string said = Said(folder.Path());
    for (const char* other : {"xp.txt", "rep.txt", "pq.txt"}) EXPECT_EQ(said.find(other), std::string::npos) << said;
}

// "Replace" takes the new id's colour from the first model of the set that holds it: a file of
// the set that cannot be read (here the one that holds cell 500 in (11,22,33), its edges still
// naming cell 30) is named in an error, with where the colour came from; it was passed over
// with only a line on the console, and cell 500 got a random colour unsaid.
TEST(KorvoProgramSeries, ReplaceNamesASetFileItCouldNotRead) {
    const std::string patch = ReadAll(Example("pulled-patch.txt"));
    const std::string cell30 = "\n30\tCell2D\tVICell\tCellControl\t(120,200,120)";
    ASSERT_NE(patch.find(cell30), std::string::npos);
    std::string broken = patch;
    broken.replace(broken.find(cell30), cell30.size(), "\n500\tCell2D\tVICell\tCellControl\t(11,22,33)");
    const Folder folder("series_replace_unreadable");
    for (const char* name : {"cells.0000.txt", "cells.0001.txt"}) std::ofstream(folder / name) << patch;
    std::ofstream(folder / "cells.0002.txt") << broken;
    std::ofstream(folder / "steps.txt") << "command Replace Cell IDs\nexpect window Dialog\nedit From 5\nedit To 500\n"
                                           "button Replace\nexpect cell 500\nexpect nocell 5\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cells.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    const std::string said = Said(folder.Path());
    EXPECT_EQ(run.status, 5) << said;   // every step done, but an error was told
    const std::size_t named = said.find("message: Replace cell id: cell 5 became 500");
    ASSERT_NE(named, std::string::npos) << said;
    EXPECT_NE(said.find("could not be read", named), std::string::npos) << said;
    EXPECT_NE(said.find((folder / "cells.0002.txt").string() + ": line 178", named), std::string::npos) << said;
    EXPECT_NE(said.find("its colour (", named), std::string::npos) << said;
    EXPECT_NE(said.find("drawn at random", named), std::string::npos) << said;
    EXPECT_EQ(ReadAll(folder / "cells.0002.txt"), broken);
}

// "Apply Radial Division Factor (All Files)" run again: the snapshots the first run wrote beside
// the models are passed over (they were taken in as more models, the first of them giving its
// factors to the rest, and snapshots of snapshots were added), and the snapshots there are
// replaced only when the user says so: No keeps every file as it was. A model that is its own
// snapshot (a run's snapshot of its time) is not written over unasked either.
TEST(KorvoProgramSeries, RadialDivisionFactorsRunAgainAsksAndLeavesItsSnapshotsOut) {
    const std::string patch = ReadAll(Example("pulled-patch.txt"));
    const auto contents = [](const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& f : fs::directory_iterator(folder))
            if (f.path().extension() == ".txt" && (f.path().filename().string().rfind("m.", 0) == 0 ||
                                                   f.path().filename().string().rfind("p.", 0) == 0))
                files[f.path().filename().string()] = ReadAll(f.path());
        return files;
    };
    const auto run = [](const Folder& folder, const std::string& open, const std::string& steps) {
        std::ofstream(folder / "steps.txt") << steps << "command Apply Radial Division Factor (All Files)\n";
        return RunKorvoIn(folder.Path(), Quoted(folder / open) + " --script " + Quoted(folder / "steps.txt"));
    };
    {
        const Folder folder("series_radial_again");
        for (const char* name : {"m.0001.txt", "m.0002.txt", "m.0003.txt"}) std::ofstream(folder / name) << patch;
        KorvoRun first = run(folder, "m.0001.txt", "");   // nothing there yet: no question
        ASSERT_EQ(first.status, 0) << Said(folder.Path());
        EXPECT_NE(first.out.find("3 model snapshots written"), std::string::npos) << Said(folder.Path());
        const auto written = contents(folder.Path());
        ASSERT_EQ(written.size(), 6u);
        ASSERT_EQ(written.count("m.000000.0000.txt"), 1u);

        const KorvoRun no = run(folder, "m.0001.txt", "answer no\n");
        EXPECT_EQ(no.status, 0) << Said(folder.Path());
        EXPECT_NE(Said(folder.Path()).find("3 files exist already"), std::string::npos) << Said(folder.Path());
        EXPECT_NE(Said(folder.Path()).find("nothing was written"), std::string::npos) << Said(folder.Path());
        EXPECT_TRUE(contents(folder.Path()) == written);

        const KorvoRun yes = run(folder, "m.0001.txt", "answer yes\n");
        EXPECT_EQ(yes.status, 0) << Said(folder.Path());
        EXPECT_NE(yes.out.find("3 model snapshots written"), std::string::npos) << Said(folder.Path());
        EXPECT_NE(yes.out.find("passed over"), std::string::npos) << Said(folder.Path());
        const auto again = contents(folder.Path());
        EXPECT_EQ(again.size(), 6u);   // no snapshot of a snapshot
        for (const auto& [name, text] : again) EXPECT_EQ(written.count(name), 1u) << name;
    }
    {
        const Folder folder("series_radial_inplace");
        std::ofstream(folder / "p.000000.0000.txt") << patch;   // a run's snapshot at its own time
        const KorvoRun no = run(folder, "p.000000.0000.txt", "answer no\n");
        EXPECT_EQ(no.status, 0) << Said(folder.Path());
        EXPECT_NE(Said(folder.Path()).find("p.000000.0000.txt exists already"), std::string::npos) << Said(folder.Path());
        EXPECT_EQ(ReadAll(folder / "p.000000.0000.txt"), patch);
        EXPECT_EQ(contents(folder.Path()).size(), 1u);
    }
}

// The series edits hand each model back as a step of a run writes it: its snapshot and the
// files its run controls switch on, here the OFF mesh beside it. "Apply Radial Division Factor
// (All Files)" wrote the snapshots alone.
TEST(KorvoProgramSeries, SeriesEditsWriteWhatAStepWrites) {
    const struct {
        const char* command;
        const char* steps;                 // after the command
        std::vector<const char*> written;  // snapshot and OFF mesh, in the folder
    } cases[] = {
        {"Apply Radial Division Factor (All Files)", "",
         {"run.000001.0000.txt", "run.001.000000.off", "run.000002.0000.txt", "run.002.000000.off"}},
        {"Replace Cell IDs", "expect window Dialog\nedit From 5\nedit To 77\nbutton Replace\n",
         {"run.000001.0000.txt", "run.001.000000.off"}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Folder folder("series_step_files_" + std::to_string(++k));
        // Two models of a run at times 1 and 2 whose run controls ask for the OFF mesh.
        const std::string model = ReadAll(Example("pulled-patch.txt"));
        for (int t = 1; t <= 2; ++t) {
            std::string text = model;
            text.insert(text.find("BEGIN_CONTROLS\n") + 15, "ActiveTime\t" + std::to_string(t) + "\nOutputOFF\n");
            enginetest::WriteAll(folder / ("run.000" + std::to_string(t) + ".txt"), text);
        }
        std::ofstream(folder / "steps.txt") << "command " << c.command << "\n" << c.steps;
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        for (std::size_t f = 0; f < c.written.size(); f += 2) {
            const fs::path snapshot = folder / c.written[f], off = folder / c.written[f + 1];
            CMekonData written(snapshot.string());
            ASSERT_EQ(written.LoadModel(false), 3) << snapshot << ": " << written.LastError();
            // "OFF", then the vertex count: one per node of the model.
            const std::string mesh = ReadAll(off);
            EXPECT_EQ(mesh.rfind("OFF\n" + std::to_string(written.m_Nodes.size()) + "\t", 0), 0u) << off << "\n"
                                                                                                    << mesh.substr(0, 40);
        }
    }
}

}  // namespace

namespace {

// Two label images of a set give two repaired models in "MekonSlices".
TEST(KorvoProgramSeries, LabelImagesOfASetBecomeRepairedModels) {
    const Folder folder("series_watershed");
    for (int k = 1; k <= 2; ++k)
        fs::copy_file(TestData("app/series/labels.tif"), folder / ("cells.00" + std::to_string(k) + ".tif"));
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog ok\ncommand Convert Watershed To Cell2D (All Images)\n"
                 "expect file " << (folder / "MekonSlices" / "cells.001.txt").string() << "\n"
                 "expect file " << (folder / "MekonSlices" / "cells.002.txt").string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_NE(run.out.find("beep"), std::string::npos) << run.out;
}

}  // namespace

namespace {

// "Batch Processing" asked for 0 models writes nothing and says so, without blaming the save
// folder that is not given (it said "Not written: Save Directory: choose the folder", an error).
TEST(KorvoProgramSeries, BatchProcessingOfNoModelsBlamesNoFolder) {
    const Folder folder("series_batch_none");
    fs::copy_file(Example("pulled-patch.txt"), folder / "start.txt");
    std::ofstream(folder / "steps.txt") << "dialog set Name Base for File Naming  = z\n"
                                           "dialog set Generate and Save Meshes = 0\n"
                                           "dialog click Apply\ndialog ok\ncommand Batch Processing\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "start.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_NE(run.out.find("0 models written"), std::string::npos) << Said(folder.Path());
    EXPECT_EQ(Said(folder.Path()).find("Save Directory"), std::string::npos) << Said(folder.Path());
}

// "Batch Processing": twelve Voronoi models named after the name base, run_00 to run_11, in
// the save folder; a save folder that is not given is refused and nothing is written.
TEST(KorvoProgramSeries, BatchProcessingGeneratesANumberedVoronoiSeries) {
    const Folder folder("series_batch");
    fs::copy_file(Example("pulled-patch.txt"), folder / "start.txt");
    fs::create_directories(folder / "out");
    const fs::path picture = folder / "batch.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Name Base for File Naming  = run\n"
                 "dialog click Apply\n"
                 "dialog ok\ncommand Batch Processing\n"
                 "expect message Save Directory\n"
                 "dialog set Name Base for File Naming  = run\n"
                 "dialog set Save Directory:  = " << (folder / "out").string() << "\n"
                 "dialog set Generate and Save Meshes = 12\n"
                 "dialog click Apply\n"
                 "dialog screenshot " << picture.string() << "\n"
                 "dialog ok\ncommand Batch Processing\n"
                 "expect file " << (folder / "out" / "run_00.txt").string() << "\n"
                 "expect file " << (folder / "out" / "run_09.txt").string() << "\n"
                 "expect file " << (folder / "out" / "run_11.txt").string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "start.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_FALSE(fs::exists(folder / "out" / "run_12.txt"));
    EXPECT_FALSE(fs::exists(folder / "out" / "run_1.txt"));
    EXPECT_GT(fs::file_size(picture), 1000u);
    EXPECT_NE(run.out.find("beep"), std::string::npos) << run.out;
}

// "Batch Processing" with generator settings whose tissues cannot be made: no file is written,
// each model is named with the reason, and the command neither counts them written nor beeps
// (it used to say "2 models written." over two empty models). A periodic patch too small for
// the cells asked for writes the tissues of the points placed, saying how many.
TEST(KorvoProgramSeries, BatchProcessingSaysNoSuccessForTissuesItCouldNotMake) {
    struct Case {
        const char* name;
        const char* settings;   // answers of the "Voronoi Interface"
        const char* said;
        bool written;
    };
    const Case cases[] = {
        {"too wide a spacing", "dialog set Minimum spacing between forming points = 400\ndialog click Forming Points\n",
         "Error: Number of forming points too great for mesh with seed 2020", false},
        {"periodic, crowded",
         "dialog set Number of Cells To Generate = 2000\ndialog click Boundaries\ndialog click Periodic Mesh\n",
         "run_00.txt: cannot find next valid forming point; points found = 278 of the 2000 cells asked for", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("series_batch_fails");
        fs::copy_file(Example("pulled-patch.txt"), folder / "start.txt");
        fs::create_directories(folder / "out");
        {
            std::ofstream steps(folder / "steps.txt");
            steps << c.settings << "dialog cancel\ncommand Generate Voronoi2D\n"
                  << "dialog set Name Base for File Naming  = run\n"
                     "dialog set Save Directory:  = " << (folder / "out").string() << "\n"
                     "dialog set Generate and Save Meshes = 2\n"
                     "dialog click Apply\n"
                     "dialog ok\ncommand Batch Processing\n"
                     "expect message " << c.said << "\n";
        }
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "start.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_EQ(fs::exists(folder / "out" / "run_00.txt"), c.written) << run.out;
        EXPECT_EQ(fs::exists(folder / "out" / "run_01.txt"), c.written) << run.out;
        if (c.written) continue;
        EXPECT_NE(run.out.find("Batch Processing (Voronoi series): 0 models written.\nNot written:"), std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("2 models written"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("beep"), std::string::npos) << run.out;
    }
}

}  // namespace

namespace {

// A series edit from the menu: "Import Kalman Matlab Result" gives each model of the set its
// line of "Kalman.txt" and saves it into "KalmanResult"; a line of the wrong length is named
// and its model saved unchanged, without the success beep.
TEST(KorvoProgramSeries, ImportsAKalmanResultIntoEveryModelOfASet) {
    const Folder folder("series_kalman");
    for (int k = 1; k <= 2; ++k) fs::copy_file(Example("pulled-patch.txt"), folder / ("run.000" + std::to_string(k) + ".txt"));
    const std::string model = ReadAll(folder / "run.0001.txt");
    const auto edgesAt = model.find("BEGIN_ALLEDGES\n");
    const auto edgesEnd = model.find("\n\n", edgesAt);
    ASSERT_NE(edgesAt, std::string::npos);
    const int edges = Count(model.substr(edgesAt, edgesEnd - edgesAt), "\tEdge2D\t");
    const int cells = Count(model, "\tCell2D\t");
    ASSERT_GT(edges, 0);
    {
        std::ofstream result(folder / "Kalman.txt");
        for (int k = 0; k < edges + cells; ++k) result << (k + 1) * 10 << ' ';
        result << "\n1 2 3\n";
    }
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Import Kalman Matlab Result\n"
                 "expect message line 2 holds 3 values\n"
                 "expect file " << (folder / "KalmanResult" / "run.0001.txt").string() << "\n"
                 "expect file " << (folder / "KalmanResult" / "run.0002.txt").string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_EQ(run.out.find("beep"), std::string::npos) << run.out;
    EXPECT_NE(ReadAll(folder / "KalmanResult" / "run.0001.txt"), ReadAll(folder / "KalmanResult" / "run.0002.txt"));
}

}  // namespace

namespace {

// Slice models <name>.0001.txt ... of a 3 x 3 brick whose inner junctions wander 2 pixels from
// slice to slice; true when every slice was written.
bool WriteSliceStack(const Folder& folder, const std::string& name, int count) {
    for (int k = 1; k <= count; ++k) {
        const fs::path path = folder / (name + ".000" + std::to_string(k) + ".txt");
        auto model = slicemodels::BrickModel(3, 3, 40, 30, Vector2(100, 100), [k](int line, int i, Vector2 p) {
            if (line == 1 && i > 0 && i < 6) p.x += 2.0 * k;
            return p;
        });
        model->m_FileName = path.string();
        if (WriteModelFile(*model, path.string(), false) != 1) return false;
    }
    return true;
}

// A stack of three slice models through the menu: "Group Cells Across Slices" writes the
// grouping log and each grouped slice, "Create Triplets" (reading the grouped slices) the
// triplets and the inference table.
TEST(KorvoProgramSeries, ASliceStackIsGroupedAndGivesTriplets) {
    const Folder folder("series_stack");
    ASSERT_TRUE(WriteSliceStack(folder, "slice", 3));
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog ok\ncommand Group Cells Across Slices\n"
                 "expect file " << (folder / "CellGroupingLog.txt").string() << "\n"
                 "dialog ok\ncommand Create Triplets\n"
                 "expect file " << (folder / "Equilibra_OutputNew.csv").string() << "\n"
                 "expect file " << (folder / "ObjectData" / "slice.0003.000000.0000.O").string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "slice.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_EQ(2, Count(run.out, "beep\n")) << run.out;
}

// Five slices of one time, stack.0001 to stack.0005: each grouped slice is written to a
// snapshot of its own (none over another), and each holds its own slice.
TEST(KorvoProgramSeries, GroupingAStackKeepsEverySlice) {
    const Folder folder("series_group_five");
    ASSERT_TRUE(WriteSliceStack(folder, "stack", 5));
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog ok\ncommand Group Cells Across Slices\n";
        for (int k = 1; k <= 5; ++k)
            steps << "expect file " << (folder / ("stack.000" + std::to_string(k) + ".000000.0000.txt")).string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_NE(run.out.find("5 slices grouped and written"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(folder / "stack.000000.0000.txt"));
    for (int k = 1; k <= 5; ++k) {
        const fs::path written = folder / ("stack.000" + std::to_string(k) + ".000000.0000.txt");
        CMekonData slice(written.string());
        ASSERT_EQ(slice.LoadModel(false), 3) << written << slice.LastError();
        EXPECT_EQ(slice.m_Elements.size(), 9u) << written;
        ASSERT_NE(slice.FindNode(102), nullptr) << written;
        EXPECT_DOUBLE_EQ(slice.FindNode(102)->m_Current[0], 120.0 + 2.0 * k) << written;
    }
}

// A later session lists the folder afresh, and snapshots of the slices share the stack's name:
// a stack command asks whether those it does not read in place of their slices (here of
// another time than the slices') are slices, and without a yes leaves them out, naming them,
// so the stack keeps its three slices.
TEST(KorvoProgramSeries, SnapshotsOfTheSlicesAreNoSlicesUnlessTheUserSaysSo) {
    const struct {
        const char* name;
        const char* answer;
        const char* said;
    } cases[] = {
        {"no answer", "", "3 slices converted"},
        {"yes", "answer yes\n", "6 slices converted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("series_snapshots_") + (c.answer[0] ? "yes" : "none"));
        ASSERT_TRUE(WriteSliceStack(folder, "stack", 3));
        {
            std::ofstream steps(folder / "group.txt");
            steps << "dialog ok\ncommand Group Cells Across Slices\n"
                     "expect file " << (folder / "stack.0003.000000.0000.txt").string() << "\n";
        }
        const KorvoRun grouped =
            RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "group.txt"));
        ASSERT_EQ(grouped.status, 0) << Said(folder.Path());
        // The grouping's forming points and views are set aside: the conversion, which writes
        // them too, would first ask before replacing them, and the script answers one question.
        for (const char* side : {"formpts.txt", "SlicesView3D.txt", "SlicesExplodeView3D.txt"})
            fs::rename(folder / side, folder / (std::string(side) + ".grouped"));
        // Snapshots of the slices at another time than the slices' own: not the grouped slices
        // (which the stack commands read in place of their slices), yet of the stack's name.
        for (int k = 1; k <= 3; ++k)
            fs::rename(folder / ("stack.000" + std::to_string(k) + ".000000.0000.txt"),
                       folder / ("stack.000" + std::to_string(k) + ".000002.5000.txt"));
        {
            std::ofstream steps(folder / "convert.txt");
            steps << c.answer << "dialog ok\ncommand Convert to CellPE3D Model\n";
        }
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "convert.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        if (!c.answer[0]) {
            EXPECT_NE(run.out.find("3 snapshots of the slices left out of the stack"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("stack.0002.000002.5000.txt"), std::string::npos) << run.out;
        }
    }
}

// "Convert to CellPE3D Model" run again replaced the 3-D model it wrote before (which the user
// may have edited since) unasked: it asks now, No writing nothing, Yes replacing it.
TEST(KorvoProgramSeries, ConvertToCellPE3DRunAgainAsksBeforeReplacingThe3DModel) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        const Folder folder(std::string("series_cellpe3d_again_") + (replace ? "yes" : "no"));
        ASSERT_TRUE(WriteSliceStack(folder, "stack", 3));
        std::ofstream(folder / "convert.txt") << "dialog ok\ncommand Convert to CellPE3D Model\n";
        const KorvoRun first =
            RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "convert.txt"));
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        const fs::path model = folder / "voronoi3D.txt";
        const std::string edited = ReadAll(model) + "\n";
        std::ofstream(model, std::ios::binary | std::ios::trunc) << edited;
        std::ofstream(folder / "again.txt") << "answer " << (replace ? "yes" : "no")
                                            << "\ndialog ok\ncommand Convert to CellPE3D Model\n"
                                               "expect message results of an earlier run. Replace them?\n";
        const KorvoRun again =
            RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "again.txt"));
        ASSERT_EQ(again.status, 0) << again.out << again.err;
        if (replace) EXPECT_NE(ReadAll(model), edited);
        else EXPECT_EQ(ReadAll(model), edited);
    }
}

// The 3-D view that "Convert to CellPE3D Model" writes beside the slices belongs to what it
// says it wrote: a view that cannot be written is named, and the script ends with status 5.
TEST(KorvoProgramSeries, ConvertToCellPE3DNamesTheSliceViewItCouldNotWrite) {
    const Folder folder("series_cellpe3d_view");
    ASSERT_TRUE(WriteSliceStack(folder, "stack", 3));
    fs::create_directories(folder / "SlicesView3D.txt");
    {
        std::ofstream steps(folder / "convert.txt");
        steps << "dialog ok\ncommand Convert to CellPE3D Model\n";
    }
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "convert.txt"));
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("SlicesView3D.txt"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("3 slices converted; the 3-D model"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_directory(folder / "SlicesView3D.txt"));
}

// Slices whose node lines carry no edge slots (a model never run: generated, converted) give
// their junctions to "Create Triplets" as run ones do: three identical slices, every junction
// followed through all three.
TEST(KorvoProgramSeries, CreateTripletsFindsTheJunctionsOfModelsNeverRun) {
    const Folder folder("series_triplets_unrun");
    for (int k = 1; k <= 3; ++k) {
        const fs::path path = folder / ("slice.000" + std::to_string(k) + ".txt");
        auto model = slicemodels::BrickModel(3, 3, 40, 30, Vector2(100, 100));
        for (auto& [id, node] : model->m_Nodes) std::fill(std::begin(node->m_EdgeSlots), std::end(node->m_EdgeSlots), -1);
        model->m_FileName = path.string();
        ASSERT_EQ(1, WriteModelFile(*model, path.string(), false));
        ASSERT_NE(ReadAll(path).find("\tEdge\t-1\t-1\t-1\t-1"), std::string::npos);
    }
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog ok\ncommand Create Triplets\n"
                 "expect file " << (folder / "Equilibra_OutputNew.csv").string() << "\n"
                 "expect file " << (folder / "ObjectData" / "slice.0002.O").string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "slice.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    EXPECT_EQ(run.out.find("no junction"), std::string::npos) << run.out;
    EXPECT_GT(Count(ReadAll(folder / "ObjectData" / "slice.0002.O"), "## StructureTripletsList"), 0);
}

// "Get Edge Pixel Intensities" measures each image as the window shows it, the pre-processing
// of the settings applied, as the edges were digitised on it. The images are dark (50) left of
// x = 20 and bright (200) from there; the two squares' edges lie between x = 10 and 30. Resized
// 2 x 2 when they load, the images show dark pixels under every edge; on disk the edge at
// x = 30 lies on bright ones and that at x = 10 on dark ones. Before, the set was measured on
// the files as they are on disk whatever the settings.
TEST(KorvoProgramSeries, EdgePixelIntensitiesAreMeasuredOnTheImagesAsShown) {
    struct Case {
        const char* name;
        const char* settings;   // the profile's image pre-processing
        std::vector<double> edges;   // the table's values of edges 1 to 7; -1: not checked
    };
    const Case cases[] = {
        {"no pre-processing", "", {-1, -1, -1, 50, -1, 200, -1}},
        {"resized 2 x 2", "[ImageSettings]\nResizeX=2.000000\nResizeY=2.000000\n", {50, 50, 50, 50, 50, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("edge_pixels_shown");
        constexpr int W = 60, H = 40;
        std::vector<std::uint8_t> pixels(W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) pixels[static_cast<std::size_t>(y * W + x)] = x < 20 ? 50 : 200;
        fs::create_directories(folder / "ObjectData");
        for (const char* name : {"cells.001", "cells.002"}) {
            ASSERT_TRUE(greytiff::Write8(folder / (std::string(name) + ".tif"), W, H, pixels));
            fs::copy_file(TestData("app/series/two_squares.O"), folder / "ObjectData" / (std::string(name) + ".O"));
        }
        std::ofstream(folder / "Korvo.ini") << c.settings;
        std::ofstream(folder / "steps.txt") << "dialog set Enter Span Distance (1/2 height) (pixels) = 1\ndialog ok\n"
                                               "dialog set \"Enter Width Reduction (on each side) (pixels)\" = 0\n"
                                               "dialog ok\ncommand Get Edge Pixel Intensities\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "cells.001.tif --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string table = ReadAll(folder / "cells.001_PixIntensityAll.csv");
        const auto row = table.find("\n1,");
        ASSERT_NE(row, std::string::npos) << table;
        std::vector<double> values;
        for (std::size_t at = row + 3; at != std::string::npos && at < table.size() && table[at] != '\n';) {
            values.push_back(std::atof(table.c_str() + at));
            at = table.find_first_of(",\n", at);
            if (at != std::string::npos && table[at] == ',') ++at;
        }
        ASSERT_EQ(values.size(), c.edges.size()) << table;
        for (std::size_t k = 0; k < values.size(); ++k)
            if (c.edges[k] >= 0) EXPECT_DOUBLE_EQ(values[k], c.edges[k]) << "edge " << k + 1 << "\n" << table;
    }
}

// The lines of a pairing table "Time,Edge,PixIntensity,VFM": edge id -> its VFM value.
std::map<int, double> PairedValues(const std::string& table) {
    std::map<int, double> values;
    std::istringstream in(table);
    std::string line;
    std::getline(in, line);   // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
        if (fields.size() == 4) values[std::atoi(fields[1].c_str())] = std::atof(fields[3].c_str());
    }
    return values;
}

// The Special1 value of each Edge2D record of a model file ("Special1" followed by the value;
// an edge without one has 0).
std::map<int, double> EdgeSpecial1(const std::string& model) {
    std::map<int, double> values;
    std::istringstream in(model);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int id = 0;
        std::string kind;
        if (!(words >> id >> kind) || kind != "Edge2D") continue;
        values[id] = 0.0;
        for (std::string w; words >> w;)
            if (w == "Special1") words >> values[id];
    }
    return values;
}

// The pairing tables of "Get Edge Pixel Intensities" give each edge the value of the edge of
// the same id in the image's model, the model the window loads with the image: the channel-2
// model of a channel set, and the image's mesh from the inference window's mesh set (the
// window turns on the loading of the images' models when it opens). The set's files were
// reloaded without either model, and every edge was paired with -1.
TEST(KorvoProgramSeries, EdgePixelPairingTablesTakeTheModelTheWindowShows) {
    const std::string prompts = "dialog set Enter Span Distance (1/2 height) (pixels) = 1\ndialog ok\n"
                                "dialog set \"Enter Width Reduction (on each side) (pixels)\" = 0\ndialog ok\n"
                                "command Get Edge Pixel Intensities\n";
    struct Case {
        const char* name;
        const char* image;   // the file opened
        const char* steps;   // before the command
        const char* model;   // the model the table pairs with, below the folder
    };
    const Case cases[] = {
        {"channel set", "e_C1.tif", "expect cells 2\n", "e_C2.txt"},
        {"inference mesh", "seg/img01.tif",
         "command Skeleton\nexpect window Image Based Force Inference\nbutton Create\nbutton Solve\n"
         "expect status Equilibra2D Solver...\n",
         "Meshes/Mesh001/img01.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("edge_pixels_models");
        constexpr int W = 60, H = 40;
        for (int k = 1; k <= 4; ++k)
            ASSERT_TRUE(greytiff::Write8(folder / ("e_C" + std::to_string(k) + ".tif"), W, H,
                                         std::vector<std::uint8_t>(W * H, static_cast<std::uint8_t>(40 * k))));
        CMekonData model((folder / "e_C2.txt").string());
        cell2dtest::BuildTwoSquares(model);
        for (int id = 1; id <= 7; ++id) cell2dtest::EdgeOf(model, id).m_Special1 = 0.25 * id;
        std::string error;
        ASSERT_EQ(WriteModelFile(model, (folder / "e_C2.txt").string(), false, &error), 1) << error;
        fs::create_directories(folder / "ObjectData");
        fs::copy_file(TestData("app/series/two_squares.O"), folder / "ObjectData/e_C1.O");
        fs::create_directories(folder / "seg/ObjectData");
        fs::copy_file(TestData("inference/voronoi50.tif"), folder / "seg/img01.tif");
        fs::copy_file(TestData("app/series/two_squares.O"), folder / "seg/ObjectData/img01.O");
        std::ofstream(folder / "steps.txt") << c.steps << prompts;
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / c.image) + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::map<int, double> expected = EdgeSpecial1(ReadAll(folder / c.model));
        ASSERT_FALSE(expected.empty()) << c.model;
        const std::map<int, double> paired =
            PairedValues(ReadAll(folder / (korvo::PathBeforeLastDot(c.image) + "_PixVFMAll.csv")));
        ASSERT_EQ(paired.size(), 7u) << run.out;
        // An edge the model lacks is paired with -1.
        int fromModel = 0;
        for (const auto& [edge, vfm] : paired) {
            const double want = expected.count(edge) ? expected.at(edge) : -1.0;
            EXPECT_NEAR(vfm, want, 1e-5 * std::max(1.0, std::fabs(want))) << edge;
            fromModel += expected.count(edge) && want != 0.0;
        }
        EXPECT_GT(fromModel, 2);
    }
}

}  // namespace

namespace {

// "Group Cells Across Slices" on slices that hold, besides their cells (ids 101 to 109, one
// column of cells through the eight slices), a truss of id 5: the groups take ids that no
// other element of a slice holds (group 5 gave slices two elements 5, refused when read back),
// and the count is of the slices written (a slice whose snapshot could not be written made
// "0 of 8 files done" of seven written ones).
TEST(KorvoProgramSeries, GroupIdsAvoidTheIdsOfOtherElementsAndTheCountIsOfTheSlicesWritten) {
    struct Case {
        const char* name;
        int blocked;        // the slice whose snapshot cannot be written (a folder in its place), 0 none
        const char* said;
    };
    const Case cases[] = {
        {"every slice written", 0, "Group Cells Across Slices: 8 slices grouped and written."},
        {"one slice not written", 3, "Group Cells Across Slices: 7 of 8 files done; not done:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("series_group_truss");
        std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
        auto snapshot = [&](int k) { return folder / ("stack.000" + std::to_string(k) + ".000000.0000.txt"); };
        for (int k = 1; k <= 8; ++k) {
            const fs::path path = folder / ("stack.000" + std::to_string(k) + ".txt");
            auto model = slicemodels::GridModel(3, 3, 40, Vector2(100 + k, 100), {}, 101, path.string());
            model->AddMaterial(0, "TR1", 1.0, 0.0);
            ASSERT_EQ(model->AddElement(0, 5), 1);
            model->FindElement(5)->m_NodeIDs = {1, 2};
            model->FindElement(5)->m_MaterialName = "TR1";
            std::string error;
            ASSERT_EQ(WriteModelFile(*model, path.string(), false, &error), 1) << error;
        }
        if (c.blocked) fs::create_directories(snapshot(c.blocked));
        std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Group Cells Across Slices\n"
                                            << (c.blocked ? std::string("expect message ") + c.said + "\n" : "");
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        std::set<int> cellIds;
        for (int k = 1; k <= 8; ++k) {
            if (k == c.blocked) continue;
            CMekonData slice(snapshot(k).string());
            ASSERT_EQ(slice.LoadModel(false), 3) << snapshot(k) << ": " << slice.LastError();
            ASSERT_NE(slice.FindElement(5), nullptr) << k;
            EXPECT_EQ(slice.FindElement(5)->m_ElementType, 0) << k;
            std::set<int> own;
            for (const auto& [id, element] : slice.m_Elements)
                if (dynamic_cast<const Cell2D*>(element.get())) own.insert(id);
            EXPECT_EQ(own.size(), 9u) << k;
            EXPECT_EQ(own.count(5), 0u) << k;
            if (cellIds.empty()) cellIds = own;
            EXPECT_EQ(own, cellIds) << "slice " << k << ": the columns keep their ids through the stack";
        }
    }
}

}  // namespace

namespace {

// The Special1 values of the records of one kind ("Edge2D", "Cell2D") of a model file, in
// ascending id order (0 for a record without one).
std::vector<double> Special1Values(const std::string& model, const std::string& kind) {
    std::map<int, double> values;
    std::istringstream in(model);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int id = 0;
        std::string k;
        if (!(words >> id >> k) || k != kind) continue;
        values[id] = 0.0;
        for (std::string w; words >> w;)
            if (w == "Special1") words >> values[id];
    }
    std::vector<double> ordered;
    for (const auto& [id, v] : values) ordered.push_back(v);
    return ordered;
}

// "Kalman.txt" itself, whose name holds a set's name "m" or "man", and a note named after the set
// that holds no model and is listed ahead of the models ("m-notes.txt") are no models of the set:
// line 1 of the result still goes to the first model and line 2 to the second, each value to its
// own edge or cell, and the note is named as left out.
TEST(KorvoProgramSeries, AKalmanResultGoesLineByLineToTheModelsWhateverTheSetIsNamed) {
    for (const std::string base : {"m", "man"}) {
        SCOPED_TRACE(base);
        const Folder folder("series_kalman_" + base);
        for (int k = 1; k <= 2; ++k)
            fs::copy_file(Example("pulled-patch.txt"), folder / (base + ".000" + std::to_string(k) + ".txt"));
        {
            std::ofstream note(folder / (base + "-notes.txt"));
            note << "measured by hand, not a model\n";
        }
        const std::string model = ReadAll(folder / (base + ".0001.txt"));
        const std::size_t edges = Special1Values(model, "Edge2D").size(), cells = Special1Values(model, "Cell2D").size();
        ASSERT_GT(edges, 0u);
        ASSERT_GT(cells, 0u);
        {
            // Line L holds 1000 L + 1, 1000 L + 2, ... over the edges and then the cells.
            std::ofstream result(folder / "Kalman.txt");
            for (int line = 1; line <= 2; ++line) {
                for (std::size_t k = 0; k < edges + cells; ++k) result << 1000 * line + static_cast<int>(k) + 1 << ' ';
                result << '\n';
            }
        }
        {
            std::ofstream steps(folder / "steps.txt");
            steps << "command Import Kalman Matlab Result\n";
        }
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / (base + ".0001.txt")) + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path()) << run.out;
        EXPECT_NE(run.out.find("2 models written"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(base + "-notes.txt: holds no model"), std::string::npos) << run.out;
        for (int line = 1; line <= 2; ++line) {
            const std::string written = ReadAll(folder / "KalmanResult" / (base + ".000" + std::to_string(line) + ".txt"));
            const std::vector<double> edgeValues = Special1Values(written, "Edge2D");
            const std::vector<double> cellValues = Special1Values(written, "Cell2D");
            ASSERT_EQ(edgeValues.size(), edges);
            ASSERT_EQ(cellValues.size(), cells);
            for (std::size_t k = 0; k < edges; ++k) EXPECT_EQ(edgeValues[k], 1000.0 * line + k + 1) << "edge " << k;
            for (std::size_t k = 0; k < cells; ++k) EXPECT_EQ(cellValues[k], 1000.0 * line + edges + k + 1) << "cell " << k;
        }
        EXPECT_FALSE(fs::exists(folder / "KalmanResult" / "Kalman.txt"));
        EXPECT_FALSE(fs::exists(folder / "KalmanResult" / (base + "-notes.txt")));
    }
}

}  // namespace
