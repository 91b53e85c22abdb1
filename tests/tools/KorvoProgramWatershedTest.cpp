#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

// The digitizing tool's watershed on the user's path, with the multi-channel mode in play.

namespace {

using namespace korvoprogram;

// A plain image opened first, then a file of a channel set, which turns the multi-channel mode
// on. The watershed of the plain image still writes its label image beside it and opens it as
// a document of its own, a plain image like its source, not refused as outside a channel set.
TEST(KorvoProgramWatershed, LabelImageOfAPlainImageOpensInMultiChannelMode) {
    const Folder folder("watershed_plain");
    const fs::path membranes = TestData("app/membranes.tif");
    fs::copy_file(membranes, folder / "cells.001.tif");
    fs::copy_file(membranes, folder / "emb_C1.001.tif");
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "activate cells.001.tif\n"
                 "command Create Watershed Incr\nexpect window Digitizing Tool\n"
                 "edit Cell Diameter 20\nbutton Create Seeds\nexpect points 25\n"
                 "button Watershed\nexpect file "
              << (folder / "cells.001W.tif").string()
              << "\n"
                 // The tool's image comes back to the front; the label image has a window too.
                 "expect title cells.001.tif\n"
                 "activate cells.001W.tif\nexpect title cells.001W.tif\nexpect entries 1\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "cells.001.tif") + " " +
                                                       Quoted(folder / "emb_C1.001.tif") + " --script " +
                                                       Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(Said(folder.Path()).find("Not a file of a multi-channel set"), std::string::npos) << Said(folder.Path());
}

}  // namespace
