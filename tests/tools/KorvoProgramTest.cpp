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

// The digitizing tool on the user's path: "Create Watershed Incr" opens it; Watershed without
// seeds says "First Create Seeds"; Create Seeds, Watershed and Convert turn a membrane image
// into a drawn Cell2D model of its nine inner cells (the outer ring touches the border and
// becomes the outside) and empty the image's points; seeds made again are carried to the
// next image by "Use Last Generated Seeds" then "Next".
TEST(KorvoProgram, SegmentsAMembraneImageWithTheDigitizingTool) {
    const fs::path folder = fs::temp_directory_path() / ("korvo_watershed_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path membranes = fs::path(KORVO_TEST_DATA) / "app" / "membranes.tif";
    fs::copy_file(membranes, folder / "cells.001.tif");
    fs::copy_file(membranes, folder / "cells.002.tif");
    const fs::path window = folder / "window.png", tool = folder / "tool.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Create Watershed Incr\nexpect window Digitizing Tool\n"
                 "button Watershed\nexpect message First Create Seeds\nexpect points 0\n"
                 "edit Cell Diameter 20\nbutton Create Seeds\nexpect points 25\n"
                 "button Watershed\nexpect file " << (folder / "cells.001W.tif").string() << "\n"
                 "button Convert Watershed to Cell 2D\nexpect cells 9\nexpect points 0\n"
                 "screenshot " << window.string() << "\nscreenshot tool " << tool.string() << "\n"
                 "button Create Seeds\n"
                 "button Use Last Generated Seeds (Ajusted)\nbutton Next\nexpect title cells.002.tif\nexpect points 25\n";
    }
    ASSERT_EQ(RunKorvo(folder, "'" + (folder / "cells.001.tif").string() + "' --script '" + (folder / "steps.txt").string() + "'"),
              0)
        << [&] {
               std::ifstream out(folder / "out.txt");
               return std::string((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
           }();
    for (const fs::path& picture : {window, tool}) {
        ASSERT_TRUE(fs::exists(picture)) << picture;
        EXPECT_GT(fs::file_size(picture), 1000u);
    }
    // The seeds carried to the second image were written to its digitisation file.
    EXPECT_TRUE(fs::exists(folder / "ObjectData" / "cells.002.O"));

    // A model document recoloured by its cells' numbers of sides.
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "view" / "models" / "cells.txt", folder / "model.txt");
    {
        std::ofstream steps(folder / "colour.txt");
        steps << "command Color By Number of Sides\nexpect cells 2\n";
    }
    EXPECT_EQ(RunKorvo(folder, "'" + (folder / "model.txt").string() + "' --script '" + (folder / "colour.txt").string() + "'"), 0);
    fs::remove_all(folder);
}

}  // namespace
