// The repair of a model converted from a watershed label image, driven through the workbench's
// menu command the way a user does.

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
