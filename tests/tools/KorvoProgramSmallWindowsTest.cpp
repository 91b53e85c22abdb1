// The small tool windows on the user's path: the image channel panel and the fabric window,
// driven through the built korvo program's commands.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// The two time points of a four-channel recording, each channel a copy of one image.
void WriteChannelSet(const Folder& folder) {
    for (int f = 1; f <= 2; ++f)
        for (int c = 1; c <= 4; ++c) {
            const std::string frame = "00000" + std::to_string(f);
            fs::create_directories(folder / ("set/" + frame));
            fs::copy_file(TestData("app/track/blob.0001.tif"),
                          folder / ("set/" + frame + "/Stack_Z001_C" + std::to_string(c) + "." + frame + ".tif"));
        }
}

// "Open Multi Channel Files" through its file picker: the panel comes up for the recording,
// and a key step moves to the next time point with the panel open.
TEST(KorvoProgramSmallWindows, OpenMultiChannelFilesShowsTheChannelPanel) {
    Folder folder("channel_panel");
    WriteChannelSet(folder);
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


// The channel panel's steps: open the recording, close the panel as its close button does,
// step on; the view draws the next time point in multi-channel mode and the panel is back.
std::string ClosedPanelComesBackSteps(const Folder& folder, const std::string& waitForFrame) {
    return "dialog set File = " + (folder / "set/000001/Stack_Z001_C1.000001.tif").string() +
           "\n"
           "dialog ok\n"
           "command Open Multi Channel Files\n"
           "expect window Image Channels\n" +
           waitForFrame + "expect onscreen Image Channels\nclose window Image Channels\nkey .\n"
           "expect title Stack_Z001_C1.000002.tif\n"
           "expect window Image Channels\n" +
           waitForFrame + "expect onscreen Image Channels\n";
}

// Once closed, the panel comes back whenever the view draws an image of the recording.
TEST(KorvoProgramSmallWindows, AClosedChannelPanelComesBackWhenTheViewDraws) {
    Folder folder("channel_panel_back");
    WriteChannelSet(folder);
    std::ofstream(folder / "steps.txt") << ClosedPanelComesBackSteps(folder, "");
    ASSERT_EQ(RunKorvo(folder.Path(), "--script " + Quoted(folder / "steps.txt")), 0) << Said(folder.Path());
}

// Under a window manager (on a virtual X display) the panel's title bar is on the screen: the
// panel is placed again once the window manager has framed it. Needs Xvfb and openbox.
TEST(KorvoProgramSmallWindows, TheChannelPanelIsWhollyOnTheScreenUnderAWindowManager) {
    if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or openbox is not installed (scripts/install-deps installs them)";
    Folder folder("channel_panel_framed");
    WriteChannelSet(folder);
    std::ofstream(folder / "steps.txt") << ClosedPanelComesBackSteps(folder, "wait ms 600\n");
    const fs::path shown = folder / "display.txt";
    // A display number of the server's own choosing, so that tests running side by side never meet.
    const std::string start = "cd '" + folder.Path().string() +
                              "' && { Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>display.txt "
                              ">/dev/null 2>&1 & echo $! > xvfb.pid; }";
    ASSERT_EQ(std::system(start.c_str()), 0);
    std::string display;
    for (int k = 0; k < 100 && display.empty(); ++k) {
        usleep(50000);
        display = ReadAll(shown);
        if (!display.empty() && display.back() != '\n') display.clear();
    }
    const std::string xvfb = ReadAll(folder / "xvfb.pid");
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    display.pop_back();
    const std::string wm = "cd '" + folder.Path().string() + "' && { DISPLAY=:" + display +
                           " openbox >/dev/null 2>&1 & echo $! > wm.pid; }";
    EXPECT_EQ(std::system(wm.c_str()), 0);
    usleep(700000);   // openbox takes the screen
    // "-platform xcb" wins over the offscreen platform the tests' start of korvo sets.
    const KorvoRun r = RunKorvoIn(folder.Path(), "-platform xcb --script " + Quoted(folder / "steps.txt"),
                                  "DISPLAY=:" + display);
    for (const std::string& pid : {ReadAll(folder / "wm.pid"), xvfb})
        if (std::atoi(pid.c_str()) > 0) kill(std::atoi(pid.c_str()), SIGTERM);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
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

// The fabric values are kept in single precision: a value beyond it (it was stored as "inf")
// is refused like text that is no number, and OK leaves the window open; one within it closes.
TEST(KorvoProgramSmallWindows, FabricValuesBeyondSinglePrecisionAreRefused) {
    const struct {
        const char* field;
        const char* value;
        bool refused;
    } cases[] = {
        {"Kappa", "1e308", true}, {"Area (um^2)", "-1e39", true}, {"Kappa", "abc", true},
        {"Kappa", "nan", true},   {"Kappa", "-3e38", false},      {"Kappa", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        Folder folder("fabric_precision");
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        {
            std::ofstream steps(folder / "steps.txt");
            steps << "key Escape\ndrag 5 5 40 40\ncommand Fabric\nexpect window Cell Fabric\n"
                  << "edit " << c.field << " " << c.value << "\nbutton OK\n"
                  << (c.refused ? "expect window Cell Fabric\n" : "");
        }
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "tissue.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

// The image pre-processing reals stored in the profile read as the C library's atof reads
// them: a text that starts no number, such as one with two signs, is 0; "Set As Default"
// writes back what was read.
TEST(KorvoProgramSmallWindows, StoredPreProcessingRealsThatAreNoNumberReadAsZero) {
    const struct {
        const char* stored;
        const char* written;
    } cases[] = {{"--5", "0.000000"}, {"+-5", "0.000000"}, {"strong", "0.000000"}, {" -2.5x", "-2.500000"}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const Folder folder("stored_reals_" + std::to_string(++k));
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        std::ofstream(folder / "Korvo.ini") << "[ImageSettings]\nBrightnessFactor=" << c.stored << "\n";
        std::ofstream(folder / "steps.txt") << "dialog click Set As Default\ndialog ok\ncommand Image PreProcessing\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "tissue.tif --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(ReadAll(folder / "Korvo.ini").find(std::string("BrightnessFactor=") + c.written), std::string::npos)
            << ReadAll(folder / "Korvo.ini");
    }
}

// "Image Properties" converting the image to another type changes the window: closing asks
// about it. The type it has already changes nothing.
TEST(KorvoProgramSmallWindows, ImagePropertiesConversionMarksTheWindowChanged) {
    const struct {
        const char* type;
        bool changed;
    } cases[] = {{"16 Bit Grayscale", true}, {"24 Bit RGB Color", true}, {"8 Bit Grayscale", false}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const Folder folder("image_properties_changed_" + std::to_string(++k));
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        std::ofstream(folder / "steps.txt") << "dialog click " << c.type << "\ndialog ok\ncommand Image Properties\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "tissue.tif --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("tissue.tif has changes that are not saved") != std::string::npos, c.changed) << run.out;
    }
}

}  // namespace
