// The small tool windows on the user's path: the image channel panel and the fabric window,
// driven through the built korvo program's commands.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// "Open Multi Channel Files" through its file picker: the panel comes up for the recording,
// and a key step moves to the next time point with the panel open.
TEST(KorvoProgramSmallWindows, OpenMultiChannelFilesShowsTheChannelPanel) {
    Folder folder("channel_panel");
    for (int f = 1; f <= 2; ++f)
        for (int c = 1; c <= 4; ++c) {
            const std::string frame = "00000" + std::to_string(f);
            fs::create_directories(folder / ("set/" + frame));
            fs::copy_file(TestData("app/track/blob.0001.tif"),
                          folder / ("set/" + frame + "/Stack_Z001_C" + std::to_string(c) + "." + frame + ".tif"));
        }
    const fs::path panel = folder / "panel.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set File = " << (folder / "set/000001/Stack_Z001_C1.000001.tif").string() << "\n"
              << "dialog ok\n"
                 "command Open Multi Channel Files\n"
                 "expect window Image Channels\n"
                 "expect title Stack_Z001_C1.000001.tif\n"
                 "key .\n"
                 "expect title Stack_Z001_C1.000002.tif\n"
                 "expect entries 1\n"
                 "button Ch2\n"
                 "screenshot tool "
              << panel.string() << "\n"
              << "screenshot " << (folder / "composite.png").string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), "--script " + Quoted(folder / "steps.txt")), 0) << Said(folder.Path());
    EXPECT_GT(fs::file_size(panel), 1000u);
    EXPECT_GT(fs::file_size(folder / "composite.png"), 1000u);
    if (const char* keep = std::getenv("KORVO_SCREENSHOT_DIR")) {
        fs::copy_file(panel, fs::path(keep) / "image_channels.png", fs::copy_options::overwrite_existing);
        fs::copy_file(folder / "composite.png", fs::path(keep) / "composite.png", fs::copy_options::overwrite_existing);
    }
}

// "Fabric" on a rectangle of an image fills the fabric window; its values are stored and
// exported to the workbook the user names in the file picker.
TEST(KorvoProgramSmallWindows, FabricFillsTheFabricWindowAndExportsItsWorkbook) {
    Folder folder("fabric_window");
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    const fs::path picture = folder / "fabric.png";
    const fs::path book = folder / "Embryo fabric.xlsx";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "key Escape\ndrag 5 5 40 40\n"
                 "command Fabric\n"
                 "expect window Cell Fabric\n"
                 "button Store Kappa, Theta\n"
                 "button Store Area\n"
                 "dialog set File = "
              << book.string() << "\n"
              << "dialog ok\n"
                 "button Export Avg. To Excel\n"
                 "expect file "
              << book.string() << "\n"
              << "screenshot tool " << picture.string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    EXPECT_GT(fs::file_size(picture), 1000u);
    EXPECT_GT(fs::file_size(book), 1000u);
    EXPECT_EQ(Said(folder.Path()).find("Fabric: kappa"), std::string::npos);
    if (const char* keep = std::getenv("KORVO_SCREENSHOT_DIR"))
        fs::copy_file(picture, fs::path(keep) / "cell_fabric.png", fs::copy_options::overwrite_existing);
}

// An export into a folder that is not there is named in a message; nothing is written and the
// program goes on.
TEST(KorvoProgramSmallWindows, AnUnwritableFabricWorkbookIsNamed) {
    Folder folder("fabric_unwritable");
    fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
    const fs::path book = folder / "gone" / "Fabric.xlsx";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "key Escape\ndrag 5 5 40 40\n"
                 "command Fabric\n"
                 // Typed into the picker's name box: a folder that is not there.
                 "dialog set File = gone/Fabric.xlsx\n"
                 "dialog ok\n"
                 "button Export Avg. To Excel\n"
                 "expect message "
              << book.string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_FALSE(fs::exists(folder / "gone"));
}

}  // namespace
