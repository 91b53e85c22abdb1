#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Starts the built korvo program (offscreen, with a profile of its own) the way a user does,
// and checks what it leaves: its exit status and the picture of its window.

namespace {

namespace fs = std::filesystem;

int RunKorvo(const fs::path& folder, const std::string& args) {
    const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen KORVO_CONFIG_DIR='" +
                                folder.string() + "' '" + KORVO_PATH + "' " + args + " >'" +
                                (folder / "out.txt").string() + "' 2>&1 </dev/null";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(KorvoProgram, OpensAnImageNamedOnTheCommandLineAndPicturesItsWindow) {
    const fs::path folder = fs::temp_directory_path() / ("korvo_program_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path picture = folder / "window.png";
    const std::string image = std::string(KORVO_TEST_DATA) + "/app/tissue.tif";
    ASSERT_EQ(RunKorvo(folder, "'" + image + "' --screenshot '" + picture.string() + "'"), 0);
    ASSERT_TRUE(fs::exists(picture));
    std::ifstream in(picture, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_GT(fs::file_size(picture), 1000u);
    // The opened file went into the profile's recent files.
    std::ifstream ini(folder / "Korvo.ini");
    const std::string profile((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    EXPECT_NE(profile.find("tissue.tif"), std::string::npos);

    EXPECT_EQ(RunKorvo(folder, "--no-such-option"), 2);
    fs::remove_all(folder);
}

// The user's path of digitising, played by the program from a file of steps: a point added
// with the mouse in the "Node" and "Add" modes, "." saving the digitisation and showing the
// next file, and the right click's "Divide Edge" splitting the edge under the mouse.
TEST(KorvoProgram, PlaysTheDigitisingStepsOfAScript) {
    const fs::path folder = fs::temp_directory_path() / ("korvo_script_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "ObjectData");
    const fs::path view = fs::path(KORVO_TEST_DATA) / "app" / "view";
    fs::copy_file(view / "cells.tif", folder / "run-001.tif");
    fs::copy_file(view / "cells.tif", folder / "run-002.tif");
    // The second image's mesh: the square of cells.O, its first edge from (8,44) to (28,44).
    fs::copy_file(view / "ObjectData" / "cells.O", folder / "ObjectData" / "run-002.O");
    {
        std::ofstream mesh(folder / "ObjectData" / "run-001.O");
        mesh << "## Structure Points List\n3    # number polygon points\n\n"
                "8  44  1  1  1   # x, y, value, iden, home\n28  44  1  2  1   # x, y, value, iden, home\n"
                "28  60  1  3  1   # x, y, value, iden, home\n\n## Structure Polygons List\n0    # number polygons\n\n"
                "## StructureEdgesList\n0    # number edges\n";
    }
    const fs::path picture = folder / "menu.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "# digitising by hand\n"
                 "command Node\ncommand Add\nclick 50 60\nexpect points 4\n"
                 "key .\nexpect title run-002.tif\n"
                 "command Information\nmove 18 45\nrightclick 18 45\n"
                 "screenshot " << picture.string() << "\n"
                 "menu Divide Edge\nexpect points 5\n";
    }
    ASSERT_EQ(RunKorvo(folder, "'" + (folder / "run-001.tif").string() + "' --script '" + (folder / "steps.txt").string() + "'"),
              0);
    // "." wrote the first image's digitisation with the point added.
    std::ifstream written(folder / "ObjectData" / "run-001.O");
    std::string first;
    std::getline(written, first);
    std::string count;
    std::getline(written, count);
    EXPECT_EQ(count.rfind("4", 0), 0u) << count;
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_GT(fs::file_size(picture), 1000u);

    // A step that cannot be done ends the program with status 4, naming the line.
    {
        std::ofstream steps(folder / "bad.txt");
        steps << "command Node\ncommand No Such Command\n";
    }
    EXPECT_EQ(RunKorvo(folder, "'" + (folder / "run-001.tif").string() + "' --script '" + (folder / "bad.txt").string() + "'"),
              4);
    std::ifstream out(folder / "out.txt");
    const std::string said((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("bad.txt line 2: there is no menu item \"No Such Command\""), std::string::npos) << said;
    fs::remove_all(folder);
}

std::string Said(const fs::path& folder) {
    std::ifstream out(folder / "out.txt");
    return {std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
}

// The user's path of tracking, played by the program: "Track All Points to Next Image" on the
// fixture set answers the "Tracking Parameters" dialog, tracks under the progress window and
// writes the next image's digitisation; "." shows the next image with the tracked points.
// Pictures of the dialog, the progress window and the view are kept in the folder.
TEST(KorvoProgram, TracksAllPointsToTheNextImage) {
    const fs::path folder = fs::temp_directory_path() / ("korvo_track_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder, fs::copy_options::recursive);
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Search Region (um): X half size = 8\n"
                 "dialog set Search Region (um): Y half size = 8\n"
                 "dialog set Source Template (um): X half size = 6\n"
                 "dialog set Source Template (um): Y half size = 6\n"
                 "dialog screenshot " << (folder / "dialog.png").string() << "\n"
                 "dialog ok\n"
                 "progress screenshot " << (folder / "progress.png").string() << "\n"
                 "command Track All Points to Next Image\n"
                 "expect file " << (folder / "ObjectData" / "blob.0002.O").string() << "\n"
                 "key .\nexpect title blob.0002.tif\nexpect points 9\n"
                 "screenshot " << (folder / "tracked.png").string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder, "'" + (folder / "blob.0001.tif").string() + "' --script '" +
                                   (folder / "steps.txt").string() + "'"),
              0)
        << Said(folder);
    // Every blob moved by (3, 2): the first point's line of the next image's file.
    std::ifstream written(folder / "ObjectData" / "blob.0002.O");
    std::string line;
    for (int k = 0; k < 4; ++k) std::getline(written, line);
    EXPECT_EQ(line.rfind("91  90  1  1  1", 0), 0u) << line;
    for (const char* picture : {"dialog.png", "progress.png", "tracked.png"}) {
        EXPECT_TRUE(fs::exists(folder / picture)) << picture;
        if (fs::exists(folder / picture)) EXPECT_GT(fs::file_size(folder / picture), 1000u) << picture;
    }

    // A refine size of 1 is refused by the dialog with its message; nothing is tracked.
    fs::remove(folder / "ObjectData" / "blob.0002.O");
    {
        std::ofstream steps(folder / "bad.txt");
        steps << "dialog set Refine Size = 1\ndialog ok\ncommand Track All Points to Next Image\n";
    }
    EXPECT_EQ(RunKorvo(folder, "'" + (folder / "blob.0001.tif").string() + "' --script '" +
                                   (folder / "bad.txt").string() + "'"),
              4);
    EXPECT_NE(Said(folder).find("refused its values: Refine Size must be at least 2."), std::string::npos) << Said(folder);
    EXPECT_FALSE(fs::exists(folder / "ObjectData" / "blob.0002.O"));
    fs::remove_all(folder);
}

// "Miscellaneous" draws the strain-rate glyphs of a digitisation whose centre point carries
// rates and a direction, as "StrainTensor" chosen in the display settings.
TEST(KorvoProgram, DrawsTheStrainGlyphsOfADigitisation) {
    const fs::path folder = fs::temp_directory_path() / ("korvo_glyphs_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track" / "glyphs", folder, fs::copy_options::recursive);
    const fs::path before = folder / "plain.png", after = folder / "glyphs.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "screenshot " << before.string() << "\n"
                 "dialog set Misc Type = StrainTensor\ndialog ok\ncommand Display\n"
                 "command Miscellaneous\nexpect points 9\n"
                 "screenshot " << after.string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder, "'" + (folder / "strain.0001.tif").string() + "' --script '" +
                                   (folder / "steps.txt").string() + "'"),
              0)
        << Said(folder);
    ASSERT_TRUE(fs::exists(before));
    ASSERT_TRUE(fs::exists(after));
    // The glyphs changed the picture.
    std::ifstream a(before, std::ios::binary), b(after, std::ios::binary);
    const std::string pa((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string pb((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_NE(pa, pb);
    fs::remove_all(folder);
}

}  // namespace
