// Work the window holds and has not saved yet, through the user's steps: an image changed by a
// filter, the digitisations of a file set written by a command over all its images, and the
// free text at the top of a model file.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {


// Three points on a straight multi-edge 1 -> 2 -> 3, the middle one far from the middle.
std::string ChainFile(int points)
{
    std::string text = "## Structure Points List\n" + std::to_string(points) + "    # number polygon points\n\n"
                       "10  10  1  1  1   # x, y, value, iden, home\n"
                       "20  10  1  2  1   # x, y, value, iden, home\n";
    if (points == 3) text += "100  10  1  3  1   # x, y, value, iden, home\n";
    text += "\n## Structure Polygons List\n0    # number polygons\n";
    if (points == 3) text += "\n## MultiEdgeList\n1\n1\t3 1 2 3\n";
    return text;
}

}  // namespace

// A filter changes the image shown; stepping to the next image asks first, as a changed model
// does: Cancel stays, No lets the change go, Yes saves the changed image under a name the user
// picks. The image's own file is never written. (The step dropped the change without a word.)
TEST(KorvoProgramUnsavedWork, SteppingAwayFromAFilteredImageAsks)
{
    struct Case {
        const char* name;
        const char* steps;   // after the filter
        const char* shown;   // the title afterwards
        bool saved;          // filtered.tif written
    };
    const Case cases[] = {
        {"cancel", "answer cancel\nkey .\n", "cells.001.tif", false},
        {"no", "answer no\nkey .\n", "cells.002.tif", false},
        {"yes", "answer yes\ndialog set File = @filtered.tif\ndialog ok\nkey .\n", "cells.002.tif", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("unsaved_filter_") + c.name);
        for (const char* name : {"cells.001.tif", "cells.002.tif"}) fs::copy_file(TestData("app/membranes.tif"), folder / name);
        const std::string original = ReadAll(folder / "cells.001.tif");
        std::string steps = c.steps;
        if (const std::size_t at = steps.find('@'); at != std::string::npos)
            steps.replace(at, 1, folder.Path().string() + "/");
        std::ofstream(folder / "steps.txt") << "command Sobel Horizontal\n"
                                            << steps << "expect title " << c.shown
                                            << "\nexpect message The image cells.001.tif was changed\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(ReadAll(folder / "cells.001.tif"), original);
        EXPECT_EQ(fs::exists(folder / "filtered.tif"), c.saved);
        if (c.saved && fs::exists(folder / "filtered.tif")) {
            EXPECT_NE(ReadAll(folder / "filtered.tif"), original);
        }
    }
}

// In a document opened with "Open File Set", "Sync to this ObjectData (All Images)" and
// "Equi-Space MultiEdges (All Images)" write the other images' digitisations, and the
// document's own entries of them show what was written: the next image shows it, and stepping
// back (which saves the image left) keeps it on disk. Equi-spacing takes the current image's
// digitisation as it is shown, a point added and not saved among it. (The entries kept their
// old meshes, which "." showed and "," saved back over the files; the added point was lost.)
TEST(KorvoProgramUnsavedWork, CommandsOverAFileSetLeaveTheSetShowingWhatTheyWrote)
{
    struct Case {
        const char* name;
        int firstPoints, secondPoints;   // in the files before the command
        const char* command;
        std::size_t firstAfter, secondAfter;   // points in the files at the end
        double secondMiddleX;                  // x of point 2 of the second file at the end
    };
    const Case cases[] = {
        {"sync", 3, 2, "Sync to this ObjectData (All Images)", 4, 4, 55},
        {"equi-space", 3, 3, "Equi-Space MultiEdges (All Images)", 4, 3, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("unsaved_set_") + c.name);
        fs::create_directories(folder / "ObjectData");
        for (const char* name : {"s.0001.tif", "s.0002.tif"}) fs::copy_file(TestData("app/membranes.tif"), folder / name);
        std::ofstream(folder / "ObjectData" / "s.0001.O") << ChainFile(c.firstPoints);
        std::ofstream(folder / "ObjectData" / "s.0002.O") << ChainFile(c.secondPoints);
        std::ofstream(folder / "steps.txt")
            << "dialog set Files = s.0001.tif ; s.0002.tif\ndialog ok\ncommand Open File Set\nexpect entries 2\n"
               "expect title s.0001.tif\nexpect points 3\n"
               // A point added and not saved.
               "command Node\ncommand Add\nclick 150 150\nexpect points 4\n"
            << "command " << c.command << "\nexpect points 4\n"
            << "key .\nexpect title s.0002.tif\nexpect points " << c.secondAfter << "\nkey ,\nexpect title s.0001.tif\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const auto first = DigitisedPoints(folder / "ObjectData" / "s.0001.O");
        const auto second = DigitisedPoints(folder / "ObjectData" / "s.0002.O");
        EXPECT_EQ(first.size(), c.firstAfter);
        ASSERT_EQ(second.size(), c.secondAfter);
        ASSERT_TRUE(second.count(2));
        // Off its place at x 20 to near the middle of the chain (the spacing follows the
        // chain's curve, the sync's straight line).
        EXPECT_NEAR(second.at(2).first, c.secondMiddleX, 3.0);
    }
}

// The free text above "BEGIN_FILE" of a model (its title, how it was made) stays at the top of
// the file through "Save" and through the save of the question when the user steps away from
// the changed model. (Both wrote the file from "BEGIN_FILE" on.)
TEST(KorvoProgramUnsavedWork, ASavedModelKeepsTheTextAboveItsRecords)
{
    const std::string lead = "Honeycomb of 36 cells, made for the neighbour exchanges\n"
                             "\n"
                             "  second paragraph, indented\tand tabbed\n";
    const std::string example = ReadAll(Example("cell-honeycomb.txt"));
    const std::string body = example.substr(example.find("BEGIN_FILE"));
    struct Case {
        const char* name;
        const char* steps;   // after the edit
        const char* written;
    };
    const Case cases[] = {
        {"save", "dialog set File = @saved.txt\ndialog ok\ncommand &Save\n", "saved.txt"},
        {"stepping away", "answer yes\nkey .\nexpect title run.0002.txt\n", "run.0001.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("unsaved_lead_") + c.name);
        for (const char* name : {"run.0001.txt", "run.0002.txt"}) std::ofstream(folder / name) << lead << body;
        std::string steps = c.steps;
        if (const std::size_t at = steps.find('@'); at != std::string::npos)
            steps.replace(at, 1, folder.Path().string() + "/");
        std::ofstream(folder / "steps.txt") << "dialog set Enter Value = 0.25\ndialog ok\ncommand Set Elements Thickness\n"
                                            << steps;
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const std::string written = ReadAll(folder / c.written);
        EXPECT_EQ(written.substr(0, lead.size() + 10), lead + "BEGIN_FILE") << written.substr(0, 300);
        // The edit was written too.
        EXPECT_NE(written.find("0.25"), std::string::npos);
    }
}

// "Save As" of a filtered image writes what the document shows: the document is no longer
// marked as changed, and closing it or stepping away asks nothing. It keeps its own file's
// name, and that file stays as it was. (It stayed marked, and closing asked whether to lose
// changes that were in the file just written.)
TEST(KorvoProgramUnsavedWork, AFilteredImageSavedAsAnotherFileHoldsNoUnsavedChange)
{
    const Folder folder("unsaved_filter_saved_as");
    for (const char* name : {"cells.001.tif", "cells.002.tif"}) fs::copy_file(TestData("app/membranes.tif"), folder / name);
    const std::string original = ReadAll(folder / "cells.001.tif");
    // No answer is queued for the step: a question there would fail the script.
    std::ofstream(folder / "steps.txt") << "command Sobel Horizontal\nexpect modified yes\n"
                                        << "dialog set File = " << (folder / "copy.tif").string()
                                        << "\ndialog ok\ncommand Save &As...\n"
                                           "expect modified no\nexpect title cells.001.tif\nkey .\nexpect title cells.002.tif\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ReadAll(folder / "cells.001.tif"), original);
    ASSERT_TRUE(fs::exists(folder / "copy.tif"));
    EXPECT_NE(ReadAll(folder / "copy.tif"), original);
}

// "Create Equilibra Meshes" writes each mesh in "Meshes" and beside its image, where the
// channel set's model lies (the one the set opens with). A model already there is replaced
// only when the user says Yes; No keeps it, writes the copy in "Meshes" and says what was
// kept. With no file there, nothing is asked. (The set's model was replaced without a word.)
TEST(KorvoProgramUnsavedWork, EquilibraMeshesAskBeforeReplacingTheSetsModel)
{
    struct Case {
        const char* name;
        bool modelThere;
        const char* answer;   // "" when no question may come
        bool replaced;
    };
    const Case cases[] = {
        {"kept", true, "no", false},
        {"replaced", true, "yes", true},
        {"none there", false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("equilibra_beside_") + std::to_string(&c - cases));
        fs::copy_file(TestData("app/series/labels.tif"), folder / "cells_C6.tif");
        fs::copy_file(TestData("app/membranes.tif"), folder / "cells_C2.tif");
        const fs::path beside = folder / "cells_C2.txt";
        const std::string earlier = ReadAll(Example("pulled-patch.txt"));
        if (c.modelThere) fs::copy_file(Example("pulled-patch.txt"), beside);
        std::string steps = "dialog ok\n";
        if (*c.answer) steps += std::string("answer ") + c.answer + "\n";
        steps += "command Create Equilibra Meshes\nexpect message segmented images meshed\n";
        if (!c.replaced) steps += "expect message Kept as they were\n";
        std::ofstream(folder / "steps.txt") << steps;
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "cells_C2.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const std::string mesh = ReadAll(folder / "Meshes" / "cells_C2.txt");
        EXPECT_NE(mesh.find("Cell2D"), std::string::npos) << "no mesh in Meshes";
        ASSERT_TRUE(fs::exists(beside));
        if (c.replaced) EXPECT_NE(ReadAll(beside), earlier);
        else EXPECT_EQ(ReadAll(beside), earlier);
    }
}

namespace {

// The files a run wrote, each by its path under the folder, without the polygons' colours (the
// grouping colours each group at random).
std::map<std::string, std::string> FileTexts(const fs::path& folder, const std::vector<std::string>& names)
{
    std::map<std::string, std::string> texts;
    for (const std::string& name : names) {
        if (!fs::exists(folder / name)) {
            texts[name] = "(none)";
            continue;
        }
        std::istringstream in(ReadAll(folder / name));
        std::string line;
        while (std::getline(in, line))
            if (line.find("# Poly color") == std::string::npos) texts[name] += line + "\n";
    }
    return texts;
}

// Three slices of one tissue, the two squares of the set's example with their polygons
// numbered 7 and 9 on every slice.
void GroupingSlices(const Folder& folder)
{
    fs::create_directories(folder / "ObjectData");
    std::string squares = ReadAll(TestData("app/series/two_squares.O"));
    squares.replace(squares.find("1  100 Poly ID"), 1, "7");
    squares.replace(squares.find("2  98.5 Poly ID"), 1, "9");
    for (const char* stem : {"s.001", "s.002", "s.003"}) {
        fs::copy_file(TestData("app/membranes.tif"), folder / (std::string(stem) + ".tif"));
        std::ofstream(folder / "ObjectData" / (std::string(stem) + ".O")) << squares;
    }
}

// A one-slice stack whose model has a junction at (100.4, -100.4), drawn at (100.4, 100.4), and
// a triplet there whose arms do not follow the junction's edges.
void TangentStack(const Folder& folder)
{
    const fs::path frame = folder / "stack" / "000001";
    fs::create_directories(frame / "ObjectData");
    for (int c = 1; c <= 4; ++c)
        fs::copy_file(TestData("app/membranes.tif"), frame / ("Stack_Z000_C" + std::to_string(c) + ".000001.tif"));
    std::ofstream(frame / "Stack_Z000_C2.000001.txt")
        << "Slice model\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
           "1\t100.4\t-100.4\t100.4\t-100.4\n2\t81.206148\t-93.159597\t81.206148\t-93.159597\n"
           "3\t115.320889\t-87.144248\t115.320889\t-87.144248\n4\t103.472964\t-119.696155\t103.472964\t-119.696155\n"
           "\nBEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t1\t2\n2\tEdge2D\t1\t3\t2\t3\n3\tEdge2D\t1\t4\t1\t3\n"
           "\nBEGIN_EDGEGROUPS\n\nBEGIN_ALLFACES\n\nBEGIN_ELEMENTS\n\nBEGIN_MATERIALS\n\nBEGIN_ELEMENT_CONTROLS\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\n\nBEGIN_CONTROLS\nStartingTime\t0\nNumberSteps\t1\nStepSize\t1\n";
    std::ofstream(frame / "ObjectData" / "Stack_Z000_C1.000001.O")
        << "## Structure Points List\n4    # number polygon points\n\n"
           "100  100  3  10  1   # x, y, value, iden, home\n"
           "103.473  119.696  3  11  1003   # x, y, value, iden, home\n"
           "115.109  87.3223  3  12  2003   # x, y, value, iden, home\n"
           "80.6505  92.9574  3  13  1002   # x, y, value, iden, home\n"
           "\n## Structure Polygons List\n0    # number polygons\n\n"
           "## StructureTripletsList\n1    # number triplets\n10 11 12 13 -1 -1 -1 1 \n";
}

// The Voronoi example with a triplet on its junction drawn at (510.6, 462.0), its arms all to the
// right, in the model's digitisation file.
void VoronoiModel(const Folder& folder)
{
    fs::copy_file(Example("voronoi-default.txt"), folder / "vor.txt");
    fs::create_directories(folder / "ObjectData");
    std::ofstream(folder / "ObjectData" / "vor.O")
        << "## Structure Points List\n4    # number polygon points\n\n"
           "684.302  -396.69  3  10  1   # x, y, value, iden, home\n"
           "704.3  -396.69  3  11  130147   # x, y, value, iden, home\n"
           "704.3  -394.69  3  12  130144   # x, y, value, iden, home\n"
           "704.3  -392.69  3  13  144147   # x, y, value, iden, home\n"
           "\n## Structure Polygons List\n0    # number polygons\n\n"
           "## StructureTripletsList\n1    # number triplets\n10 11 12 13 -1 -1 -1 1 \n";
}

}  // namespace

// A command over every image that writes digitisation files leaves the document showing what
// it wrote, and takes the shown image's digitisation as it is shown: a save after it (".",
// which saves before stepping, or "Save ObjectData"), or a point or triplet added before it and
// not saved, gives the same files as the command alone on the saved files. Each row's files
// are compared with those of its reference run, which differ from the files before. (The
// entries kept their old digitisations, which the save wrote back over the command's result;
// work added and not saved was left out of it.)
TEST(KorvoProgramUnsavedWork, CommandsWritingDigitisationsKeepTheirResultThroughTheNextSave)
{
    const std::string group = "dialog set Enter Spacing Between Slices (pixels) = 1\ndialog ok\n"
                              "command Group Cells Across Slices (All Images)\n";
    const std::string set = "dialog set Files = s.001.tif ; s.002.tif ; s.003.tif\ndialog ok\ncommand Open File Set\n"
                            "expect entries 3\n";
    const std::string point = "command Node\ncommand Add\nclick 150 150\n";
    const std::string adjust = "command Adjust All Tangents\n", save = "command Save ObjectData\n";
    const std::string reload = "command ReLoad Object Data\n";
    const std::vector<std::string> slices = {"ObjectData/s.001.O", "ObjectData/s.002.O", "ObjectData/s.003.O"};
    const std::vector<std::string> stackFile = {"stack/000001/ObjectData/Stack_Z000_C1.000001.O"};
    const std::vector<std::string> modelFile = {"ObjectData/vor.O"};
    struct Case {
        const char* name;
        void (*fixture)(const Folder&);
        std::string open;                       // the file opened, under the folder ("" for none)
        std::string before, reference, steps;   // the files before the command; the reference run; the run tried
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"group cells, then step", GroupingSlices, "s.001.tif", "", group, group + "key .\nexpect title s.002.tif\n",
         slices},
        {"group cells in a file set, then step through it", GroupingSlices, "", set, set + group,
         set + group + "key .\nkey .\nexpect title s.003.tif\n", slices},
        {"group cells with a point added and not saved", GroupingSlices, "s.001.tif", point + "command Save ObjectData\n",
         point + "command Save ObjectData\n" + group, point + group + "key .\n", slices},
        {"adjust tangents, then save", TangentStack, "stack/000001/Stack_Z000_C1.000001.tif", "", adjust, adjust + save,
         stackFile},
        {"adjust tangents with a point added and not saved", TangentStack, "stack/000001/Stack_Z000_C1.000001.tif",
         point + save, point + save + adjust, point + adjust + save, stackFile},
        {"adjust tangents of a model document's digitisation, then save", VoronoiModel, "vor.txt", "", reload + adjust,
         reload + adjust + save, modelFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> results[3];   // before, reference, tried
        const std::string* steps[3] = {&c.before, &c.reference, &c.steps};
        for (int k = 0; k < 3; ++k) {
            const Folder folder("written_kept_" + std::to_string(&c - cases) + "_" + std::to_string(k));
            c.fixture(folder);
            std::ofstream(folder / "steps.txt") << *steps[k];
            const std::string open = c.open.empty() ? std::string() : Quoted(folder / c.open) + " ";
            const KorvoRun run = RunKorvoIn(folder.Path(), open + "--script " + Quoted(folder / "steps.txt"));
            ASSERT_EQ(run.status, 0) << k << "\n" << run.out << run.err;
            results[k] = FileTexts(folder.Path(), c.files);
        }
        for (const std::string& file : c.files) {
            SCOPED_TRACE(file);
            EXPECT_NE(results[1][file], results[0][file]);
            EXPECT_EQ(results[2][file], results[1][file]);
        }
    }
}

// Images of a file set without points, one never digitised and one the user emptied (every
// point deleted, saved by stepping on): "Sync to this ObjectData (All Images)" leaves both as
// they were and counts them so, while the image with points takes the shown image's mesh;
// "Adjust Polygons to Area0 ... (All Images)" has nothing to change in the one never
// digitised. (The sync gave both the template's mesh whole, refilling the emptied one unasked;
// the adjustment counted the empty one as not done and the script ended with status 5.)
TEST(KorvoProgramUnsavedWork, ImagesWithoutPointsAreLeftByTheSyncAndHaveNothingToAdjust)
{
    struct Case {
        const char* name;
        const char* command;
        bool emptied;               // s.0003.O held two points the user deleted; else there is none
        const char* said;
        std::size_t secondPoints;   // in s.0002.O at the end
    };
    const Case cases[] = {
        {"sync, never digitised", "Sync to this ObjectData (All Images)", false,
         "1 digitisations synchronised; 2 left as they were", 3},
        {"sync, emptied", "Sync to this ObjectData (All Images)", true,
         "1 digitisations synchronised; 2 left as they were", 3},
        {"area0", "Adjust Polygons to Area0 (Basal, Quads Only)  (All Images)", false, "1 had nothing to change", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("empty_in_set_") + std::to_string(&c - cases));
        fs::create_directories(folder / "ObjectData");
        for (const char* name : {"s.0001.tif", "s.0002.tif", "s.0003.tif"})
            fs::copy_file(TestData("app/membranes.tif"), folder / name);
        std::ofstream(folder / "ObjectData" / "s.0001.O") << ChainFile(3);
        std::ofstream(folder / "ObjectData" / "s.0002.O") << ChainFile(2);
        const fs::path third = folder / "ObjectData" / "s.0003.O";
        std::string steps = "dialog set Files = s.0001.tif ; s.0002.tif ; s.0003.tif\ndialog ok\ncommand Open File "
                            "Set\nexpect entries 3\nexpect title s.0001.tif\n";
        if (c.emptied) {
            std::ofstream(third) << ChainFile(2);
            // Emptied in the window and saved by stepping back to the first image.
            steps += "key .\nkey .\nexpect title s.0003.tif\nexpect points 2\n"
                     "command Node\ncommand Delete\ndrag 0 0 150 60\nexpect points 0\n"
                     "key ,\nkey ,\nexpect title s.0001.tif\n";
        }
        steps += "command " + std::string(c.command) + "\nkey .\nexpect title s.0002.tif\nexpect points " +
                 std::to_string(c.secondPoints) + "\nkey .\nexpect title s.0003.tif\nexpect points 0\n";
        std::ofstream(folder / "steps.txt") << steps;
        const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(DigitisedPoints(folder / "ObjectData" / "s.0002.O").size(), c.secondPoints);
        // The emptied file stays empty; none is made for the image never digitised.
        EXPECT_EQ(fs::exists(third), c.emptied);
        if (c.emptied) EXPECT_TRUE(DigitisedPoints(third).empty()) << ReadAll(third);
    }
}
