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

}  // namespace
