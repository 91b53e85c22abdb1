// The repair of a model converted from a watershed label image, driven through the workbench's
// menu command the way a user does.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/images/GreyTiff.h"
#include "tests/tools/KorvoProgram.h"

namespace {

using namespace korvoprogram;

// "Convert Watershed To Cell2D" converts the current image's label image and repairs the model:
// its shape points become nodes and the patch is held as a deformable rectangle, and the model is
// written into "MekonSlices" beside the image. Cancelling the
// length prompt converts nothing.
TEST(KorvoProgram, ConvertWatershedToCell2DRepairsAndWritesTheModel) {
    const Folder folder("mesh_repair");
    fs::copy_file(TestData("app/membranes.tif"), folder / "cells.001.tif");
    const fs::path written = folder / "MekonSlices" / "cells.001.txt";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Create Watershed Incr\nexpect window Digitizing Tool\n"
                 "edit Cell Diameter 20\nbutton Create Seeds\nexpect points 25\n"
                 "button Watershed\nexpect file " << (folder / "cells.001W.tif").string() << "\n"
                 "answer yes\ndialog cancel\ncommand Convert Watershed To Cell2D\nexpect points 25\n"
                 "answer yes\ndialog ok\ncommand Convert Watershed To Cell2D\nexpect cells 9\nexpect points 0\n"
                 "expect file " << written.string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    const std::string model = ReadAll(written);
    for (const char* condition : {"EdgeLeft", "EdgeRight", "EdgeTop", "EdgeBottom", "Corner1", "Corner4"})
        EXPECT_NE(model.find(condition), std::string::npos) << condition;
}

// "Prepare For Conversion" asks the minimum area after the ids are made unique; its report gives
// the area the merge took, whole, whatever the user typed: a text that is no number is refused
// and merges nothing, and an area past the int range is shown at that range's end.
TEST(KorvoProgram, PrepareForConversionReportsTheMinimumAreaTyped) {
    struct Case {
        const char* typed;
        const char* said;
    };
    const Case cases[] = {
        {"2.7", "(area less than 2)."},
        {"0", "(area less than 0)."},
        {"-1", "(area less than -1)."},
        {"1e308", "(area less than 2147483647)."},
        {"-1e308", "(area less than -2147483648)."},
        {"abc", "3. No cells were merged (no minimum area was given)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const Folder folder("prepare_area");
        fs::copy_file(TestData("app/series/labels.tif"), folder / "labels.tif");
        std::ofstream(folder / "steps.txt")
            << "dialog set \"Enter minimum area for a single cell (pixels): Small cells will be merged.\" = " << c.typed
            << "\ndialog try\ncommand Prepare For Conversion\nexpect message were converted to triples.\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "labels.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
}

// An 8-bit label image of `width` x `height` whose pixel (x, y) is label(x, y).
template <typename Label>
void WriteLabels(const fs::path& path, int width, int height, Label label) {
    std::string pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(static_cast<char>(label(x, y)));
    ASSERT_TRUE(greytiff::Write(path, width, height, 8, pixels));
}

// "Prepare For Conversion" frames a label image whose cells touch its edge with two pixels on
// every side: the window then draws the framed image at its own size, and a click lands on
// the pixel under it. (The 34 x 24 image was drawn squeezed into the 30 x 20 of the image
// before until it was opened again, and a click at (20, 15) made a point at (22.7, 18).)
TEST(KorvoProgram, PrepareForConversionDrawsTheFramedImageAtItsOwnSize) {
    const Folder folder("prepare_framed");
    WriteLabels(folder / "labels.tif", 30, 20, [](int x, int) { return x < 15 ? 10 : 20; });
    std::ofstream(folder / "steps.txt")
        << "expect size 30 x 20\n"
           "dialog set \"Enter minimum area for a single cell (pixels): Small cells will be merged.\" = 0\n"
           "dialog ok\ncommand Prepare For Conversion\nexpect message Two pixel wide border was added\n"
           "expect size 34 x 24\nexpect modified yes\n"
           "command Node\ncommand Add\nclick 20 15\nexpect points 1\ncommand Save ObjectData\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "labels.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The point's line of the digitisation: "x y value id home # x, y, value, iden, home".
    std::istringstream in(ReadAll(folder / "ObjectData/labels.O"));
    std::string line;
    double x = -1, y = -1;
    while (std::getline(in, line))
        if (line.find("# x, y, value, iden, home") != std::string::npos) {
            std::istringstream(line) >> x >> y;
            break;
        }
    EXPECT_NEAR(x, 20.0, 0.5);
    EXPECT_NEAR(y, 15.0, 0.5);
}

// The report of "Prepare For Conversion" tells what was done with a label found in two
// separate regions: changed to a new label when one fits the image, else left as it was with
// the reason (label 255 of an 8-bit image has no larger label). It said the 255 "have been
// changed" above the message that the image was not relabelled.
TEST(KorvoProgram, PrepareForConversionReportsWhetherSplitLabelsWereChanged) {
    const struct {
        int split;   // the label of the two regions
        const char* said;
        bool refused;
    } cases[] = {
        {200, "2. Following non-unique Cell ID's have been changed:\n200\n", false},
        {255, "2. Following non-unique Cell ID's were found but not changed (see below):\n255\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.split);
        const Folder folder("prepare_split");
        // A frame of 0 two pixels wide; inside, the label, a band of 100, and the label again.
        const int split = c.split;
        WriteLabels(folder / "split.tif", 20, 12, [split](int x, int y) {
            if (x < 2 || y < 2 || x >= 18 || y >= 10) return 0;
            return x >= 8 && x < 12 ? 100 : split;
        });
        std::ofstream(folder / "steps.txt")
            << "dialog set \"Enter minimum area for a single cell (pixels): Small cells will be merged.\" = 0\n"
               "dialog ok\ncommand Prepare For Conversion\nexpect message Quad junctions were converted\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "split.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("the image was not relabelled") != std::string::npos, c.refused) << run.out;
    }
}

}  // namespace
