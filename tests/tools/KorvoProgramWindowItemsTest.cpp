// Menu items and prompts of the window that a script names exactly as they stand (leading
// blanks, doubled or trailing blanks, two prompts of one command), driven through the built
// korvo program the way a user does.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "images/CImageLoader.h"
#include "tests/images/GreyTiff.h"
#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// Two open file sets of 4 and 8 images; the second steps three times ("." as the user types
// it). Not linked, only it moves; linked by the same step, both move three; linked by relative
// position, the first goes to the image at the same place in its list (4 of 8: half way, the
// second of 4).
TEST(KorvoProgramWindowItems, LinkedViewsMoveTheOtherDocumentByTheChosenRule) {
    const struct {
        const char* steps;   // the menu items chosen before stepping
        const char* left;    // where the other document is then
    } cases[] = {
        {"", "left-001.tif"},
        {"command Views Linked\n", "left-004.tif"},
        {"command Views Linked\ncommand \"       By Relative Position\"\n", "left-002.tif"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        const Folder folder("linked_views_" + std::to_string(++k));
        fs::create_directories(folder / "a");
        fs::create_directories(folder / "b");
        for (int i = 1; i <= 4; ++i)
            fs::copy_file(TestData("app/tissue.tif"), folder / ("a/left-00" + std::to_string(i) + ".tif"));
        for (int i = 1; i <= 8; ++i)
            fs::copy_file(TestData("app/tissue.tif"), folder / ("b/right-00" + std::to_string(i) + ".tif"));
        std::ofstream(folder / "steps.txt") << c.steps << "key .\nkey .\nkey .\nexpect title right-004.tif\n"
                                            << "activate " << c.left << "\nexpect title " << c.left << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "a/left-001.tif") + " " +
                                                           Quoted(folder / "b/right-001.tif") + " --script " +
                                                           Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

// Linked by relative position, two sets of as many images stay on the same image at every
// step: 15 of 22 is the place where (15 / 22) * 22 comes to 14.999... in floating point.
TEST(KorvoProgramWindowItems, RelativePositionKeepsSetsOfEqualLengthOnTheSameImage) {
    const Folder folder("relative_equal_sets");
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    auto name = [](const char* stem, int i) { return std::string(stem) + (i < 10 ? "-00" : "-0") + std::to_string(i) + ".tif"; };
    for (int i = 1; i <= 22; ++i) {
        fs::copy_file(TestData("app/tissue.tif"), folder / "a" / name("left", i));
        fs::copy_file(TestData("app/tissue.tif"), folder / "b" / name("right", i));
    }
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Views Linked\ncommand \"       By Relative Position\"\n";
        for (int i = 2; i <= 22; ++i)
            steps << "key .\nexpect title " << name("right", i) << "\nactivate " << name("left", i) << "\nactivate "
                  << name("right", i) << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "a" / name("left", 1)) + " " +
                                                       Quoted(folder / "b" / name("right", 1)) + " --script " +
                                                       Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// "By Relative Position" is greyed while the views are not linked.
TEST(KorvoProgramWindowItems, ByRelativePositionIsGreyedWhileTheViewsAreNotLinked) {
    const Folder folder("relative_greyed");
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    std::ofstream(folder / "steps.txt") << "command \"       By Relative Position\"\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "tissue.tif --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("the menu item \"       By Relative Position\" is greyed"), std::string::npos) << run.err;
}

// "     Close Curve" (five leading blanks) closes the curve of the layer being edited, and
// "     Open Curve", as the item then reads, opens it again; the layer file keeps the flag last
// on its layer line. "Save ALL LayerData" in between hides the layer's points but leaves it the
// edited layer, so the curve still opens (it did nothing once the save had let go of the layer).
TEST(KorvoProgramWindowItems, CloseCurveOpensAndClosesTheEditedLayersCurve) {
    const std::string close = "command \"     Close Curve\"\n", open = "command \"     Open Curve\"\n";
    const struct {
        const char* name;
        std::string toggles;
        char closed;
    } cases[] = {{"none", "", '0'},
                 {"closed", close, '1'},
                 {"closed_opened", close + open, '0'},
                 {"saved_all_between", close + "command Save ALL LayerData\n" + open, '0'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("close_curve_") + c.name);
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        std::ofstream(folder / "steps.txt") << "command Create Layer\nclick 10 10\nclick 60 10\nclick 60 60\ncommand Edit Layer\n"
                                            << c.toggles << "command Save LayerData\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "tissue.tif --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string layers = ReadAll(folder / "ObjectData" / "tissue.lay");
        const std::size_t begin = layers.find("BEGIN_LAYER");
        ASSERT_NE(begin, std::string::npos) << layers;
        const std::string line = layers.substr(begin, layers.find_first_of("\r\n", begin) - begin);
        EXPECT_EQ(line.back(), c.closed) << layers;
    }
}

// "list commands" printed the command table's text ("     Close Curve") whatever the item showed,
// and "expect enabled" knew the item only by that text. With the curve closed the item reads
// "     Open Curve": the list prints that, and "expect" finds the item by it.
TEST(KorvoProgramWindowItems, ListAndExpectTakeTheTextTheItemShows) {
    const Folder folder("close_curve_listed");
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    std::ofstream(folder / "steps.txt") << "command Create Layer\nclick 10 10\nclick 60 10\nclick 60 60\ncommand Edit Layer\n"
                                           "command \"     Close Curve\"\nlist commands\n"
                                           "expect enabled \"     Open Curve\"\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "tissue.tif --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("command: 32838\tLayers\t     Open Curve\tenabled\n"), std::string::npos) << run.out;
}

// Outside layer editing the item is greyed.
TEST(KorvoProgramWindowItems, CloseCurveIsGreyedOutsideLayerEditing) {
    const Folder folder("close_curve_greyed");
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    std::ofstream(folder / "steps.txt") << "command Create Layer\nclick 10 10\ncommand \"     Close Curve\"\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "tissue.tif --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("is greyed"), std::string::npos) << run.err;
}

// "Surface Tension Shapes" on an outline symmetric about its centre line x = 100: two of its
// samples lie right on the line, where it crosses (it was refused as crossing fewer than twice).
// The centre line runs between them and the side circles lie as far either side.
TEST(KorvoProgramWindowItems, ShapeEstimationTakesAnOutlineWhoseSamplesLieOnItsCentreLine) {
    const Folder folder("shape_symmetric");
    ASSERT_TRUE(greytiff::Write8(folder / "a.tif", 200, 100, std::vector<std::uint8_t>(200 * 100, 0)));
    std::ofstream(folder / "steps.txt") << "command Create Layer\n"
                                           "click 160 50\nclick 142 71\nclick 100 80\nclick 58 71\n"
                                           "click 40 50\nclick 58 29\nclick 100 20\nclick 142 29\n"
                                           "command Edit Layer\ncommand \"     Close Curve\"\ncommand Do Nothing (Esc)\n"
                                           "command Surface Tension Shapes\ncommand Save LayerData\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "a.tif --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::istringstream layers(ReadAll(folder / "ObjectData" / "a.lay"));
    std::vector<std::vector<double>> lines, circles;
    for (std::string line; std::getline(layers, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::vector<double> v;
        for (double x; words >> x;) v.push_back(x);
        if (kind == "BEGIN_LINE") lines.push_back(v);
        if (kind == "BEGIN_CIRCLE") circles.push_back(v);
    }
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(circles.size(), 2u);
    // The centre line: id, x, y, dx, dy from (100, 80) to (100, 20).
    EXPECT_NEAR(lines[0][1], 100, 1e-9);
    EXPECT_NEAR(std::min(lines[0][2], lines[0][2] + lines[0][4]), 20, 1e-9);
    EXPECT_NEAR(std::max(lines[0][2], lines[0][2] + lines[0][4]), 80, 1e-9);
    EXPECT_NEAR(100 - circles[0][1], circles[1][1] - 100, 0.5);
    EXPECT_NEAR(circles[0][3], circles[1][3], 0.5);
}

// "Combine Layer Into Image" writes the image file itself: with no layer it changes nothing,
// with one it replaces the file; either way closing the window finds nothing left unsaved.
TEST(KorvoProgramWindowItems, CombineLayerIntoImageLeavesNothingUnsaved) {
    for (bool layer : {false, true}) {
        SCOPED_TRACE(layer);
        const Folder folder(std::string("combine_saved_") + (layer ? "layer" : "none"));
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        const std::string before = ReadAll(folder / "tissue.tif");
        std::ofstream(folder / "steps.txt")
            << (layer ? "command Create Layer\nclick 10 10\nclick 60 10\nclick 60 60\nanswer yes\n" : "")
            // Without a layer there is nothing to burn in: the item is greyed.
            << (layer ? "command Combine Layer Into Image\n" : "expect greyed Combine Layer Into Image\n");
        const KorvoRun run = RunKorvoIn(folder.Path(), "tissue.tif --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("changes that are not saved"), std::string::npos) << run.out;
        EXPECT_EQ(ReadAll(folder / "tissue.tif") == before, !layer);
    }
}

// With the image pre-processing on, the image shown is not the file's: the layers are burnt
// into the file's own pixels (a smoothing leaves the file unsmoothed, only the curve added),
// and where the steps moved the pixels (a resize of 2) nothing is written, saying why. The
// resized, interpolated image was written over the 50 x 40 original, lost for good.
TEST(KorvoProgramWindowItems, CombineLayerIntoImageKeepsThePreProcessingOutOfTheFile) {
    const struct {
        const char* settings;
        const char* clicks;    // in the pixels shown
        bool written;
    } cases[] = {
        {"ResizeX=2.0\nResizeY=2.0\n", "click 20 20\nclick 80 20\nclick 80 60\n", false},
        {"Smooth=1\n", "click 10 10\nclick 40 10\nclick 40 30\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const Folder folder("combine_preprocessed");
        // 60 everywhere but one full-scale pixel, so the file is read as 8 bits deep.
        std::vector<std::uint8_t> pixels(50 * 40, 60);
        pixels[0] = 255;
        ASSERT_TRUE(greytiff::Write8(folder / "c.tif", 50, 40, pixels));
        const std::string before = ReadAll(folder / "c.tif");
        std::ofstream(folder / "Korvo.ini") << "[ImageSettings]\n" << c.settings;
        std::ofstream(folder / "steps.txt") << "command Create Layer\n" << c.clicks
                                            << "command Do Nothing (Esc)\nanswer yes\ncommand Combine Layer Into Image\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "c.tif --script " + Quoted(folder / "steps.txt"));
        if (!c.written) {
            EXPECT_EQ(ReadAll(folder / "c.tif"), before);
            EXPECT_NE(run.out.find("the image shown is pre-processed (Resize 2 x 2)"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("Nothing was written; the layers are kept."), std::string::npos) << run.out;
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::unique_ptr<Image> back;
        ASSERT_EQ(CImageLoader().LoadImage(back, (folder / "c.tif").string()), CImageLoader::kLoaded);
        ASSERT_EQ(back->GetWidth(), 50);
        ASSERT_EQ(back->GetHeight(), 40);
        // Every pixel is the file's own or the curve's full scale: no smoothed value.
        int curve = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x) {
                const unsigned v = back->Get(x, y);
                EXPECT_TRUE(v == pixels[static_cast<std::size_t>(y * 50 + x)] || v == 255) << x << ", " << y << ": " << v;
                curve += v == 255 && pixels[static_cast<std::size_t>(y * 50 + x)] == 60;
            }
        EXPECT_GE(curve, 50);   // the two sides of 30 and 20 pixels
    }
}

// A model set zoomed in steps to its next model at the zoom chosen: the drawing stays twice
// the size of zoom 1, as every zoom step keeps it.
TEST(KorvoProgramWindowItems, TheNextModelOfASetOpensAtTheZoomChosen) {
    const Folder folder("model_set_zoom");
    for (const char* name : {"run.0001.txt", "run.0002.txt"}) fs::copy_file(Example("pulled-patch.txt"), folder / name);
    std::ofstream(folder / "steps.txt") << "expect size 1000 x 800\ncommand Zoom In\nexpect size 2000 x 1600\n"
                                           "key .\nexpect title run.0002.txt\nexpect size 2000 x 1600\n"
                                           "command Original Size\nexpect size 1000 x 800\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "run.0001.txt --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Rubber-band zooms into a small band, again and again, stop the drawing at the largest size
// it can have (it wrapped to a negative size and the picture vanished); "Original Size" then
// gives it its own size back.
TEST(KorvoProgramWindowItems, DeepRubberBandZoomsStopTheDrawingAtItsLargestSize) {
    const struct {
        const char* file;
        const char* original;
    } cases[] = {{"tissue.tif", ""}, {"run.0001.txt", "1000 x 800"}};
    for (const auto& c : cases) {
        const Folder folder("band_zoom");
        if (std::string(c.file) == "tissue.tif") fs::copy_file(TestData("app/tissue.tif"), folder / c.file);
        else fs::copy_file(Example("pulled-patch.txt"), folder / c.file);
        std::string steps;
        for (int k = 0; k < 6; ++k) steps += "command Zoom Rubberband\ndrag 10 10 20 20\n";
        steps += "expect size 2147483647 x 2147483647\ncommand Original Size\n";
        if (*c.original) steps += std::string("expect size ") + c.original + "\n";
        std::ofstream(folder / "steps.txt") << steps;
        const KorvoRun run = RunKorvoIn(folder.Path(), std::string(c.file) + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << c.file << "\n" << run.out << run.err;
    }
}

// "Get Edge Pixel Intensities" asks two prompts, each answered in turn. A span wider than the
// image measures the strip along each edge across the whole image: 1e308 gives what 1e6 does
// (and no box without pixels, -1).
TEST(KorvoProgramWindowItems, EdgePixelIntensitiesTakeBothPromptsAndAnyWidthABoxCanHave) {
    const struct {
        const char* span;
        const char* reduction;
    } cases[] = {{"3", "0"}, {"1e6", "1"}, {"1e308", "1"}, {"-3", "0"}};
    std::string tables[4];
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        const Folder folder("edge_pixels_" + std::to_string(k));
        fs::create_directories(folder / "ObjectData");
        for (const char* name : {"cells.001", "cells.002"}) {
            fs::copy_file(TestData("app/membranes.tif"), folder / (std::string(name) + ".tif"));
            fs::copy_file(TestData("app/series/two_squares.O"), folder / "ObjectData" / (std::string(name) + ".O"));
        }
        std::ofstream(folder / "steps.txt") << "dialog set Enter Span Distance (1/2 height) (pixels) = " << c.span
                                            << "\ndialog ok\n"
                                               "dialog set \"Enter Width Reduction (on each side) (pixels)\" = "
                                            << c.reduction << "\ndialog ok\ncommand Get Edge Pixel Intensities\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "cells.001.tif --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        tables[k] = WithoutFirstLine(ReadAll(folder / "cells.001_PixIntensityAll.csv"));
        EXPECT_EQ(tables[k].find(",-1"), std::string::npos) << tables[k];
        ++k;
    }
    EXPECT_EQ(tables[2], tables[1]);
    EXPECT_EQ(tables[3], tables[0]);   // a box is as wide on either side
}

// A script naming a second prompt that the command does not ask fails on its line.
TEST(KorvoProgramWindowItems, AnswersForMorePromptsThanTheCommandAsksFailTheStep) {
    const Folder folder("prompts_left_over");
    fs::copy_file(Example("pulled-patch.txt"), folder / "cells.txt");
    std::ofstream(folder / "steps.txt")
        << "dialog set \"Thickness  (Note: File will be saved with _3D appended to name) \" = 2\ndialog ok\n"
           "dialog ok\ncommand Convert Cell2D to Cell3D (Extrude)\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "cells.txt --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("opened 1 dialogs, not the 2 answered"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(folder / "cells_3D.txt"));
}

// "Convert Cell2D to Cell3D (Extrude)" beside an extruded model written before (and edited
// since): the user is asked, and answered no, the file stays as it was and nothing is
// extruded; answered yes, it is replaced (it was replaced unasked).
TEST(KorvoProgramWindowItems, ExtrudingAgainAsksBeforeReplacingTheEarlierExtrudedModel) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        const Folder folder(replace ? "extrude_again_yes" : "extrude_again_no");
        fs::copy_file(Example("pulled-patch.txt"), folder / "cells.txt");
        const std::string earlier = "an extruded model the user edited\n";
        std::ofstream(folder / "cells_3D.txt", std::ios::binary) << earlier;
        std::ofstream(folder / "steps.txt")
            << "dialog set \"Thickness  (Note: File will be saved with _3D appended to name) \" = 2\ndialog ok\n"
            << (replace ? "answer yes\n" : "answer no\n") << "command Convert Cell2D to Cell3D (Extrude)\n"
            << (replace ? "expect message the extruded model was written to\n"
                        : "expect message is kept as it was\nexpect cells 30\n");
        const KorvoRun run = RunKorvoIn(folder.Path(), "cells.txt --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string now = ReadAll(folder / "cells_3D.txt");
        if (replace) EXPECT_NE(now.find("Cell3D"), std::string::npos) << now.substr(0, 300);
        else EXPECT_EQ(now, earlier);
    }
}

// "Convert XY + Face Files to Cell2D" on files written by other programs: a coordinate file
// closed by "END" and a face line ending in a comment convert, and the message names both with
// their lines (they were refused). Run again beside the model written then (and edited since),
// the user is asked: answered no, the model stays as it was; answered yes, it is written anew
// (it was replaced unasked).
TEST(KorvoProgramWindowItems, ConvertingCoordinateAndFaceFilesAgainAsksBeforeReplacingTheEarlierModel) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        const Folder folder(replace ? "xyface_again_yes" : "xyface_again_no");
        fs::copy_file(Example("pulled-patch.txt"), folder / "cells.txt");
        fs::create_directories(folder / "in");
        std::ofstream(folder / "in" / "sheet.xyz") << "0 0\n0.01 0\n0.01 0.01\n0 0.01\nEND\n";
        std::ofstream(folder / "in" / "sheet.fac") << "1 2 3 4 # the square\n";
        const std::string convert = "dialog set Select Input Folder = " + (folder / "in").string() +
                                    "\ndialog set Tonus = 10\ndialog ok\n";
        std::ofstream(folder / "first.txt")
            << convert << "command Convert XY + Face Files to Cell2D\nexpect message 1 of 1 pairs\n"
            << "expect message sheet.xyz: line 5: 'END' is not a number: the node list ends there, with 4 nodes\n"
            << "expect message sheet.fac: line 1: '#' is not a node id: the polygon ends before it\n";
        const KorvoRun first = RunKorvoIn(folder.Path(), "cells.txt --script " + Quoted(folder / "first.txt"));
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        const fs::path model = folder / "in" / "sheet_Mekon.txt";
        ASSERT_NE(ReadAll(model).find("Cell2D"), std::string::npos);

        const std::string earlier = "a converted model the user edited\n";
        std::ofstream(model, std::ios::binary) << earlier;
        std::ofstream(folder / "again.txt")
            << convert << (replace ? "answer yes\n" : "answer no\n") << "command Convert XY + Face Files to Cell2D\n"
            << (replace ? "expect message 1 of 1 pairs\n" : "expect message Kept as they were\n");
        const KorvoRun again = RunKorvoIn(folder.Path(), "cells.txt --script " + Quoted(folder / "again.txt"));
        ASSERT_EQ(again.status, 0) << again.out << again.err;
        const std::string now = ReadAll(model);
        if (replace) EXPECT_NE(now.find("Cell2D"), std::string::npos) << now.substr(0, 300);
        else EXPECT_EQ(now, earlier);
    }
}

// "Convert Cell2D To CompuCell Potts" beside a project written before (and perhaps run or
// edited since): the user is asked; answered no, its files stay as they were; answered yes,
// they are written anew (they were replaced unasked).
TEST(KorvoProgramWindowItems, PottsExportAgainAsksBeforeReplacingTheEarlierProject) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        const Folder folder(replace ? "potts_again_yes" : "potts_again_no");
        fs::copy_file(TestData("app/view/models/cells.txt"), folder / "model.txt");
        fs::create_directories(folder / "Potts10");
        const std::string earlier = "a cell layout the user edited\n";
        std::ofstream(folder / "Potts10" / "model.piff", std::ios::binary) << earlier;
        std::ofstream(folder / "steps.txt")
            << "dialog ok\n" << (replace ? "answer yes\n" : "answer no\n")
            << "command Convert Cell2D To CompuCell Potts\n"
            << (replace ? "expect message model written in\n" : "expect message is kept as it was\n");
        const KorvoRun run = RunKorvoIn(folder.Path(), "model.txt --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string now = ReadAll(folder / "Potts10" / "model.piff");
        if (replace) EXPECT_NE(now, earlier);
        else EXPECT_EQ(now, earlier);
        EXPECT_EQ(fs::exists(folder / "Potts10" / "Simulation" / "model.xml"), replace);
    }
}

// "Convert Cell2D To CompuCell Potts" of a second model of the folder at the same pixels per
// diameter: the first model's project in "Potts10" is no file of this export, which writes its
// own without a question and leaves the other as it was; a file of its own project there
// already is asked about by its name, No writing none of the three, Yes all of them. (It asked
// "Potts10 exists already" for the folder, and the dismissed question left the export undone.)
TEST(KorvoProgramWindowItems, PottsExportAsksOnlyAboutItsOwnFilesThere) {
    struct Case {
        const char* name;
        const char* there;    // below Potts10, besides the first model's project; "": nothing
        const char* answer;   // "": no answer (a question would be dismissed)
        const char* said;
        bool written;         // the second model's three files written now
    };
    const Case cases[] = {
        {"another model's project", "", "", "other written in", true},
        {"its own description, no", "Simulation/other.xml", "answer no\n",
         "Potts10/Simulation/other.xml is kept as it was", false},
        {"its own description, yes", "Simulation/other.xml", "answer yes\n", "other written in", true},
    };
    const std::vector<std::string> first = {"model.piff", "model.cc3d", "Simulation/model.xml"};
    const std::vector<std::string> second = {"other.piff", "other.cc3d", "Simulation/other.xml"};
    const std::string earlier = "written before\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("potts_second_") + std::to_string(&c - cases));
        fs::copy_file(TestData("app/view/models/cells.txt"), folder / "other.txt");
        fs::create_directories(folder / "Potts10" / "Simulation");
        for (const std::string& file : first) std::ofstream(folder / "Potts10" / file, std::ios::binary) << earlier;
        if (*c.there) std::ofstream(folder / "Potts10" / c.there, std::ios::binary) << earlier;
        std::ofstream(folder / "steps.txt") << "dialog ok\n" << c.answer << "command Convert Cell2D To CompuCell Potts\n"
                                            << "expect message " << c.said << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "other.txt --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (const std::string& file : first) EXPECT_EQ(ReadAll(folder / "Potts10" / file), earlier) << file;
        for (const std::string& file : second) {
            const fs::path path = folder / "Potts10" / file;
            if (c.written) EXPECT_TRUE(fs::exists(path) && ReadAll(path) != earlier) << file;
            else if (file == c.there) EXPECT_EQ(ReadAll(path), earlier) << file;
            else EXPECT_FALSE(fs::exists(path)) << file;
        }
        // Only a file of its own that is there is asked about, by its name.
        const std::size_t asked = run.out.find("exists already");
        EXPECT_EQ(asked != std::string::npos, *c.there != 0) << run.out;
        if (*c.there) EXPECT_NE(run.out.find("Potts10/Simulation/other.xml exists already"), std::string::npos) << run.out;
    }
}

// "Convert Cell2D To CompuCell Potts" where a name of its project is a link to another file of
// the project: the pixel file a link to the project file, not made yet, and the description a
// link to the pixel file there (asked about, and answered Yes). The export said it wrote the
// project, and left one file where two belong: the pixel file was gone. The names are compared
// by the files they lead to before the question: the export is refused naming both, and
// nothing is written.
TEST(KorvoProgramWindowItems, PottsExportNeverWritesTwoOfItsFilesIntoOne) {
    struct Case {
        const char* name;
        const char* link;     // below Potts10
        const char* target;   // what it leads to
        const char* said;
    };
    const Case cases[] = {
        {"the pixel file a link to the project file", "other.piff", "other.cc3d",
         "Potts10/other.piff leads to the file of "},
        {"the description a link to the pixel file", "Simulation/other.xml", "../other.piff",
         "Potts10/Simulation/other.xml leads to the file of "},
    };
    const std::string earlier = "written before\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("potts_one_file_") + std::to_string(&c - cases));
        fs::copy_file(TestData("app/view/models/cells.txt"), folder / "other.txt");
        const fs::path project = folder / "Potts10";
        fs::create_directories(project / "Simulation");
        std::ofstream(project / "other.piff", std::ios::binary) << earlier;
        if (std::string(c.link) == "other.piff") fs::remove(project / "other.piff");
        fs::create_symlink(c.target, project / c.link);
        std::ofstream(folder / "steps.txt") << "dialog ok\nanswer yes\ncommand Convert Cell2D To CompuCell Potts\n"
                                            << "expect message " << c.said << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "other.txt --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("two outputs would share one file"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Nothing was written"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("exists already"), std::string::npos) << "asked about a project it cannot write";
        EXPECT_TRUE(fs::is_symlink(project / c.link));
        EXPECT_FALSE(fs::exists(project / "other.cc3d"));
        if (std::string(c.link) == "other.piff") EXPECT_FALSE(fs::exists(project / "Simulation" / "other.xml"));
        else EXPECT_EQ(ReadAll(project / "other.piff"), earlier);
    }
}

// "Browse and Apply" of "Batch Processing" on one model file `model` (copied as a.0001.txt),
// the dialog's fields set by `settings` ("dialog set" lines), `after` played after the
// command; the run, its result expected as out/a.000000.0000.txt.
KorvoRun BatchProcessOneFile(const Folder& folder, const fs::path& model, const std::string& settings,
                             const std::string& after = {}) {
    fs::create_directories(folder / "out");
    fs::copy_file(Example("pulled-patch.txt"), folder / "start.txt");
    fs::copy_file(model, folder / "a.0001.txt");
    std::ofstream(folder / "steps.txt") << "dialog set Save Directory:  = " << (folder / "out").string() << "\n"
                                        << settings << "dialog click Browse and Apply\ndialog try\ndialog set File = "
                                        << (folder / "a.0001.txt").string() << "\ndialog ok\ncommand Batch Processing\n"
                                        << after;
    return RunKorvoIn(folder.Path(), "start.txt --script " + Quoted(folder / "steps.txt"));
}

// "Browse and Apply" of "Batch Processing": its file picker takes the script's next answer.
// The active step is the value typed, truncated; one no step count holds is refused, naming
// the field, before any file is read.
TEST(KorvoProgramWindowItems, BatchFileProcessingSetsTheActiveStepTyped) {
    const struct {
        const char* typed;
        const char* written;   // the saved "ActiveStep" line, or null: refused
    } cases[] = {{"2.9", "ActiveStep\t2"}, {"3e9", nullptr}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const Folder folder("batch_active_step_" + std::to_string(++k));
        const KorvoRun run = BatchProcessOneFile(folder, Example("voronoi-default.txt"),
                                                 std::string("dialog set Active Step = ") + c.typed +
                                                     "\ndialog set Set Active Time To = 0\n"
                                                     "dialog set Apply Wound to Centre Edge = 0\n");
        const fs::path written = folder / "out" / "a.000000.0000.txt";
        if (c.written) {
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_NE(ReadAll(written).find(c.written), std::string::npos);
        } else {
            EXPECT_NE(run.out.find("refused: Mekon Batch Processing: Active Step: the step must lie between"),
                      std::string::npos)
                << run.out;
            EXPECT_FALSE(fs::exists(written));
        }
    }
}

// A field of "Batch Processing" that the script cannot set as a user would cancels the dialog
// before its buttons are pressed: "Browse and Apply" does not run with what the dialog
// proposed, no model is written and the step fails, naming the field. (The step failed, but
// the button had run the batch with the wound the script meant to turn off.)
TEST(KorvoProgramWindowItems, BatchFileProcessingDoesNotRunOnAFieldTheScriptCouldNotSet) {
    const struct {
        const char* settings;
        const char* said;
    } cases[] = {
        {"dialog set Apply Wound to Centre Edge = maybe\n", "is a check box: \"maybe\" is none of 1, on, 0, off"},
        {"dialog set Apply Wound = 0\n", "has no field \"Apply Wound\""},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const Folder folder("batch_field_refused_" + std::to_string(++k));
        const KorvoRun run = BatchProcessOneFile(folder, Example("pulled-patch.txt"), c.settings);
        EXPECT_EQ(run.status, 4) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_FALSE(fs::exists(folder / "out" / "a.000000.0000.txt"));
        EXPECT_EQ(run.out.find("models written"), std::string::npos) << run.out;
    }
}

// A file picker given a file in a folder that is not there is cancelled and the step fails,
// naming the folder: "&Save" of a changed model writes nothing. (The picker stayed in its own
// folder and took the name there: the model was saved as a file nobody chose.)
TEST(KorvoProgramWindowItems, APickerGivenAFolderThatIsNotThereIsCancelled) {
    const Folder folder("picker_missing_folder");
    fs::copy_file(Example("pulled-patch.txt"), folder / "model.txt");
    const std::string before = ReadAll(folder / "model.txt");
    std::ofstream(folder / "steps.txt") << "dialog set Enter Value = 0.25\ndialog ok\ncommand Set Elements Thickness\n"
                                        << "dialog set File = " << (folder / "missing" / "saved.txt").string()
                                        << "\ndialog ok\ncommand &Save\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "model.txt --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 4) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find("its folder " + (folder / "missing").string() + " is not there"), std::string::npos)
        << run.out << run.err;
    EXPECT_FALSE(fs::exists(folder / "saved.txt"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_EQ(ReadAll(folder / "model.txt"), before);
}

// "Browse and Apply" with "Apply Wound to Centre Cell2D" or "... Edge": a model the wound is
// made in is written with its wound cells; one without the names the wound copies ("VI1",
// "ECCell1") is wounded and written all the same, and the window names, as a warning, what
// its wound cells name that it does not hold (it was refused, not written); one with no Cell2D
// to wound is not written, and the window says so as a failure, naming it.
TEST(KorvoProgramWindowItems, BatchFileProcessingWritesNoModelItCouldNotWound) {
    const char* const lacking = "the wound names the material \"VI2\" and the element control \"ECCell2\", which "
                                "the model does not hold";
    const struct {
        const char* model;
        bool written;
        const char* asked;
        const char* said;   // the message looked for, or null
    } cases[] = {{"voronoi-default.txt", true, "dialog set Apply Wound to Centre Cell2D = 1\n", nullptr},
                 {"pulled-patch.txt", true, "dialog set Apply Wound to Centre Cell2D = 1\n", lacking},
                 {"wound-healing.txt", true, "dialog set Apply Wound to Centre Edge = 1\n", lacking},
                 {"cell-honeycomb.txt", false, "dialog set Apply Wound to Centre Cell2D = 1\n",
                  "a.0001.txt: no wound was made in its centre Cell2D: the model has no Cell2D"}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const Folder folder("batch_wound_" + std::to_string(++k));
        const KorvoRun run = BatchProcessOneFile(
            folder, Example(c.model), std::string("dialog set Apply Wound to Centre Edge = 0\n") + c.asked,
            c.said ? std::string("wait message ") + c.said + "\n" : std::string());
        const fs::path written = folder / "out" / "a.000000.0000.txt";
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        if (c.written) {
            // A cell of the wound's own material and control.
            EXPECT_NE(ReadAll(written).find("\tCell2D\tVI2\tECCell2\t"), std::string::npos);
            EXPECT_NE(run.out.find("1 models written"), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.out.find("0 models written"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("Not written:"), std::string::npos) << run.out;
            EXPECT_FALSE(fs::exists(written));
        }
    }
}

// "Browse and Apply" with "Add Maxwell Truss Elements to All Edges", whose note says that
// neighbour changing is disabled: it is, for the controls "ECCell1" and "ECCell2" only. A model
// whose cells exchange under other controls is written all the same, and the window names
// those controls, as a warning (nothing was said).
TEST(KorvoProgramWindowItems, BatchMaxwellTrussesNameTheControlsThatStillExchange) {
    const struct {
        const char* model;
        const char* exchanging;   // the wound example's cell control given this exchange length, or null
        const char* said;         // null: no note
    } cases[] = {{"voronoi-default.txt", nullptr, nullptr},
                 {"wound-healing.txt", "5", "a.0001.txt: the cells of the control \"CellControl\" still change "
                                            "neighbours: only \"ECCell1\" and \"ECCell2\" have their exchange length "
                                            "set to 0"},
                 {"wound-healing.txt", "0", nullptr}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + (c.exchanging ? c.exchanging : ""));
        const Folder folder("batch_maxwell_" + std::to_string(++k));
        std::string text = ReadAll(Example(c.model));
        if (c.exchanging) {
            const std::string plain = "CellControl\tPlaneStress\t0\t0\t0";
            const std::size_t at = text.find(plain);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, plain.size(), "CellControl\tPlaneStress\t0\t" + std::string(c.exchanging) + "\t6");
        }
        std::ofstream(folder / "model.txt") << text;
        const KorvoRun run = BatchProcessOneFile(
            folder, folder / "model.txt",
            "dialog set Apply Wound to Centre Edge = 0\ndialog set Add Maxwell Truss Elements to All Edges = 1\n",
            c.said ? std::string("wait message ") + c.said + "\n" : std::string());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("1 models written"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("still change neighbours") != std::string::npos, c.said != nullptr) << run.out;
        EXPECT_NE(ReadAll(folder / "out" / "a.000000.0000.txt").find("\tTruss\tTR1\t"), std::string::npos);
    }
}

// "Create CellPE2D Model" writes the cells whose edges the scan lines, 50 apart, cross twice
// or more; cells left with no partial edge (every cell of the pulled patch, 20 across; most of
// the Voronoi tissue's) are said as a warning with the file written (it was told as a plain
// success). A square 200 across keeps its two upright sides and is told as written.
TEST(KorvoProgramWindowItems, CreateCellPE2DModelSaysTheCellsItLeftWithoutEdges) {
    const std::string square =
        "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\n2\t200\t0\t200\t0\n"
        "3\t200\t200\t200\t200\n4\t0\t200\t0\t200\n\nBEGIN_ALLEDGES\n"
        "1\tEdge2D\t1\t2\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 1\n"
        "2\tEdge2D\t2\t3\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 2\n"
        "3\tEdge2D\t3\t4\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 3\n"
        "4\tEdge2D\t4\t1\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 4\n\nBEGIN_ELEMENTS\n"
        "1\tCell2D\tVI1\tECCell1\t(0,255,0)\tNormal\t1\t0\tInitialArea\t0\tArea\t40000\tAge\t0\n\tEdges\t1\t2\t3\t4\n"
        "\nBEGIN_CONTROLS\nStepSize\t1\n";
    const struct {
        const char* model;   // an example, or null: the square
        const char* said;
        bool bare;
        const char* cell;    // the first cell's partial edges as written
    } cases[] = {{"pulled-patch.txt", "But 30 of its 30 cells have no partial edge: no edge of theirs is crossed by "
                                      "two of the scan lines, which lie 50 apart from y = 0 upwards", true, nullptr},
                 {"voronoi-default.txt", "But 115 of its 200 cells have no partial edge", true, nullptr},
                 {nullptr, "the document's model is unchanged.", false, "\tEdges\t2\t4\n"}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model ? c.model : "square");
        const Folder folder("cellpe2d_bare_" + std::to_string(++k));
        if (c.model) fs::copy_file(Example(c.model), folder / "cells.txt");
        else std::ofstream(folder / "cells.txt") << square;
        std::ofstream(folder / "steps.txt") << "command Create CellPE2D Model\nexpect message " << c.said << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "cells.txt --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string written = ReadAll(folder / "cells_PE.000000.0000.txt");
        EXPECT_NE(written.find("CellPE2D"), std::string::npos);
        EXPECT_EQ(run.out.find("no partial edge") != std::string::npos, c.bare) << run.out;
        if (c.cell) EXPECT_NE(written.find(c.cell), std::string::npos) << written;
    }
}

// "Convert Cell2D to Cell3D (Extrude)" gives the layer a control of the default cell types
// "Green", "Red" and "Medium"; cells of other types (the wound example's "Normal" and "Wound")
// are named with the file written, as a warning: their faces take no tension from its table.
TEST(KorvoProgramWindowItems, ExtrudingSaysTheCellTypesItsControlDoesNotList) {
    const Folder folder("extrude_types");
    fs::copy_file(Example("wound-healing.txt"), folder / "cells.txt");
    std::ofstream(folder / "steps.txt")
        << "dialog set \"Thickness  (Note: File will be saved with _3D appended to name) \" = 2\ndialog ok\n"
        << "command Convert Cell2D to Cell3D (Extrude)\n"
        << "expect message Its control \"EC_Cell3D1\" lists the cell types \"Green\", \"Red\", \"Medium\", not the "
           "cells' \"Normal\", \"Ring1\", \"Wound\": their faces take no tension from its table\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "cells.txt --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::exists(folder / "cells_3D.txt"));
}

// "Browse and Apply" over two model files whose names agree up to the first "." (a.0001.txt, a
// Voronoi tissue of 200 cells that asks for the OFF mesh and the property tables, and
// a.0002.txt, cells of another type), in either order, into the save folder or, with none
// given, beside the inputs: the first writes its time step (the snapshot a.000000.0000.txt and
// the tables, as a step of its run does), the second keeps its own snapshot name. Both used to
// take a.000000.0000.txt, the second written over the first ("2 models written"), no table
// was written, and without a save folder nothing was.
TEST(KorvoProgramWindowItems, BatchFileProcessingWritesEveryModelAsItsTimeStep) {
    const std::string voronoi = ReadAll(Example("voronoi-default.txt"));
    const std::size_t controls = voronoi.find("ScreenOutput\n");
    ASSERT_NE(controls, std::string::npos);
    const std::string withTables = voronoi.substr(0, controls) + "OutputOFF\nOutputPropertyFiles\n" + voronoi.substr(controls);
    const auto cells = [](const fs::path& file) {
        const std::string text = ReadAll(file);
        int n = 0;
        for (std::size_t at = 0; (at = text.find("\tCell2D\t", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    const struct {
        const char* order;      // the files as chosen in the picker
        bool saveFolder;        // "out" chosen, else none: beside the inputs
        const char* own;        // the snapshot of the second file
        int plainCells, ownCells;
        bool tables;            // the tables of the Voronoi tissue, written when it comes first
    } cases[] = {{"\"a.0001.txt\" \"a.0002.txt\"", true, "a.0002.000000.0000.txt", 200, 0, true},
                 {"\"a.0002.txt\" \"a.0001.txt\"", true, "a.0001.000000.0000.txt", 0, 200, false},
                 {"\"a.0001.txt\" \"a.0002.txt\"", false, "a.0002.000000.0000.txt", 200, 0, true}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.order) + (c.saveFolder ? " into out" : " beside the inputs"));
        const Folder folder("batch_time_step_" + std::to_string(++k));
        fs::create_directories(folder / "out");
        fs::copy_file(Example("pulled-patch.txt"), folder / "start.txt");
        std::ofstream(folder / "a.0001.txt") << withTables;
        fs::copy_file(Example("cell-honeycomb.txt"), folder / "a.0002.txt");
        const fs::path into = c.saveFolder ? folder / "out" : folder.Path();
        std::ofstream(folder / "steps.txt") << (c.saveFolder ? "dialog set Save Directory:  = " + into.string() + "\n" : "")
                                            << "dialog set Apply Wound to Centre Edge = 0\n"
                                               "dialog click Browse and Apply\ndialog try\ndialog set File = "
                                            << c.order << "\ndialog ok\ncommand Batch Processing\n"
                                            << "expect message shares the snapshot name\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "start.txt --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("2 models written"), std::string::npos) << run.out;
        EXPECT_EQ(cells(into / "a.000000.0000.txt"), c.plainCells);
        ASSERT_TRUE(fs::exists(into / c.own));
        EXPECT_EQ(cells(into / c.own), c.ownCells);
        EXPECT_EQ(fs::exists(into / "a.000.000000.off"), c.tables);
        EXPECT_EQ(fs::exists(into / "a.000.000000EdgeTonus.log"), c.tables);
        EXPECT_EQ(fs::exists(into / "a.000.000000CellPressure.log"), c.tables);
        EXPECT_EQ(ReadAll(folder / "a.0001.txt"), withTables);
    }
}

// "Browse and Apply" with no save folder over a run's snapshots s.000100.0000.txt (a Voronoi
// tissue) and s.000000.0000.txt (the honeycomb), both set to time 0, in either order: no
// result lands on a chosen file, each is under a name made of its whole input name, and both
// are counted. The first model's result was written over the time-0 snapshot before it was
// read ("2 models written", the first model gone); the other order refused a model, then
// wrote the second's result over it.
TEST(KorvoProgramWindowItems, BatchFileProcessingWritesNoResultOverAChosenFile) {
    const std::string voronoi = ReadAll(Example("voronoi-default.txt"));
    const std::string honeycomb = ReadAll(Example("cell-honeycomb.txt"));
    const auto cells = [](const fs::path& file) {
        const std::string text = ReadAll(file);
        int n = 0;
        for (std::size_t at = 0; (at = text.find("\tCell2D\t", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    int k = 0;
    for (const char* order : {"\"s.000100.0000.txt\" \"s.000000.0000.txt\"", "\"s.000000.0000.txt\" \"s.000100.0000.txt\""}) {
        SCOPED_TRACE(order);
        const Folder folder("batch_chosen_" + std::to_string(++k));
        fs::copy_file(Example("pulled-patch.txt"), folder / "start.txt");
        std::ofstream(folder / "s.000100.0000.txt") << voronoi;
        std::ofstream(folder / "s.000000.0000.txt") << honeycomb;
        std::ofstream(folder / "steps.txt") << "dialog set Apply Wound to Centre Edge = 0\n"
                                               "dialog click Browse and Apply\ndialog try\ndialog set File = "
                                            << order << "\ndialog ok\ncommand Batch Processing\n"
                                            << "expect message an input of this command\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "start.txt --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("2 models written"), std::string::npos) << run.out;
        EXPECT_EQ(ReadAll(folder / "s.000100.0000.txt"), voronoi);
        EXPECT_EQ(ReadAll(folder / "s.000000.0000.txt"), honeycomb);
        EXPECT_EQ(cells(folder / "s.000100.0000.000000.0000.txt"), 200);
        // The honeycomb's cells are of another type than Cell2D.
        ASSERT_TRUE(fs::exists(folder / "s.000000.0000.000000.0000.txt"));
        EXPECT_EQ(cells(folder / "s.000000.0000.000000.0000.txt"), 0);
    }
}

// The steps a script gives the questions of one command, through "Create Equilibra Meshes" on a
// channel set whose mesh lies in "Meshes" and beside its image already: the whole-number prompt
// is set by its question, which stands in its title (the step could not reach it); and the
// "answer" steps answer its two questions, whether to replace the mesh in "Meshes" and then the
// one beside the image, in turn (only the last answer counted, and for the first question).
TEST(KorvoProgramWindowItems, WholeNumberPromptsAndSeveralQuestionsOfOneCommand) {
    struct Case {
        const char* name;
        const char* steps;
        int status;
        const char* said;   // "" when nothing is looked for
        bool meshes, beside;   // the earlier mesh in "Meshes", beside the image, replaced
    };
    const Case cases[] = {
        {"prompt by its question", "dialog set Number Nodes Per Edge = 1\ndialog ok\ncommand Create Equilibra Meshes\n"
         "expect message 0 of 1 segmented images meshed\n", 0, "need at least 2 nodes per edge, not 1", false, false},
        {"prompt by its title as it stands", "dialog set \"Number Nodes Per Edge = \" = 1\ndialog ok\n"
         "command Create Equilibra Meshes\nexpect message 0 of 1 segmented images meshed\n", 0,
         "need at least 2 nodes per edge, not 1", false, false},
        {"prompt refusing a word", "dialog set Number Nodes Per Edge = two\ndialog try\ncommand Create Equilibra Meshes\n",
         0, "refused: Number Nodes Per Edge = : Please enter a whole number of 0 or more.", false, false},
        {"yes and yes", "answer yes\nanswer yes\ndialog ok\ncommand Create Equilibra Meshes\n", 0, "", true, true},
        {"yes and no", "answer yes\nanswer no\ndialog ok\ncommand Create Equilibra Meshes\n", 0, "", true, false},
        // No for "Meshes" leaves the image unmeshed: nothing else is asked.
        {"no and yes", "answer no\nanswer yes\ndialog ok\ncommand Create Equilibra Meshes\n", 0, "", false, false},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("questions_in_turn_" + std::to_string(++k));
        fs::copy_file(TestData("app/series/labels.tif"), folder / "cells_C6.tif");
        fs::copy_file(TestData("app/membranes.tif"), folder / "cells_C2.tif");
        fs::create_directories(folder / "Meshes");
        const std::string earlier = "earlier mesh\n";
        std::ofstream(folder / "Meshes" / "cells_C2.txt") << earlier;
        std::ofstream(folder / "cells_C2.txt") << earlier;
        std::ofstream(folder / "steps.txt") << c.steps;
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "cells_C2.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_EQ(ReadAll(folder / "Meshes" / "cells_C2.txt") != earlier, c.meshes);
        EXPECT_EQ(ReadAll(folder / "cells_C2.txt") != earlier, c.beside);
    }
}

// "Batch Processing" names an item of the Mekon menu (32924, the model batch) and one of the
// ObjectData menu (32879, the tracking batch, whose dialog has a "New Batch Sequence" button):
// the text alone still takes the first, and "MENU > TEXT", the menu's title as "list commands"
// prints it, chooses either (the tracking batch could not be chosen). A menu without the item,
// or a failing step on a shared text, names the items of that text.
TEST(KorvoProgramWindowItems, AMenuItemIsChosenByItsMenuWhereTwoShareItsText) {
    const struct {
        const char* steps;
        int status;
        const char* said;
    } cases[] = {
        {"dialog click New Batch Sequence\ndialog cancel\ncommand ObjectData > Batch Processing\n", 0, ""},
        {"dialog click New Batch Sequence\ndialog cancel\ncommand Batch Processing\n", 4,
         "the dialog \"Mekon Batch Processing\" has no button \"New Batch Sequence\""},
        {"dialog cancel\ncommand Mekon > Batch Processing\nexpect enabled ObjectData > Batch Processing\n", 0, ""},
        {"command Tools > Batch Processing\n", 4,
         "the menu \"Tools\" has no item \"Batch Processing\" (the items of that text: 32924 (Mekon), 32879 (ObjectData))"},
        {"expect greyed Batch Processing\n", 4,
         "share this text: name one as \"MENU > Batch Processing\""},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        const Folder folder("shared_menu_text_" + std::to_string(++k));
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        std::ofstream(folder / "steps.txt") << c.steps;
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
    }
}

}  // namespace
