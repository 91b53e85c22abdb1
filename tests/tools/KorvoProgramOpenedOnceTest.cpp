// A file the window already shows is not opened as a second document, and a digitisation is
// read and saved where its image is, whichever folder another open made current: a save
// never lands over what another document (or another folder) holds.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/tools/KorvoProgram.h"

using namespace korvoprogram;

namespace {

// A digitisation file holding one point at (x, y).
std::string OnePoint(int x, int y) {
    std::ostringstream out;
    out << "## Structure Points List\n1    # number polygon points\n\n" << x << "  " << y
        << "  3  9  1   # x, y, value, iden, home\n\n## Structure Polygons List\n0    # number polygons\n";
    return out.str();
}

// The number of points a digitisation file says it holds (-1 when there is no such file).
int PointCount(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return -1;
    std::string line;
    while (std::getline(in, line))
        if (line.find("number polygon points") != std::string::npos) return std::stoi(line);
    return -1;
}

std::string OpenNew(const fs::path& path) {
    return "dialog set File = " + path.string() + "\ndialog ok\ncommand Open New Files\n";
}

TEST(KorvoProgramOpenedOnce, AFileAlreadyShownIsBroughtForwardNotOpenedAgain) {
    struct Case {
        const char* what;
        const char* commandLine;   // files korvo starts with, in the folder
        std::string steps;         // before the check of the document count
        int documents;             // documents open afterwards
    };
    Folder folder("opened_once");
    fs::create_directories(folder / "set");
    fs::copy_file(TestData("app/tissue.tif"), folder / "set/cell.0003.tif");
    fs::copy_file(TestData("app/tissue.tif"), folder / "set/cell.0004.tif");
    fs::copy_file(Example("pulled-patch.txt"), folder / "m.txt");
    const fs::path cell = folder / "set/cell.0003.tif";
    // The same file by another name: through a link to its folder.
    fs::create_directory_symlink(folder / "set", folder / "link");
    const fs::path sameCell = folder / "link/cell.0003.tif";
    const Case cases[] = {
        {"Open New Files twice, the second by another name", "",
         OpenNew(cell) + "command Node\ncommand Add\nclick 10 10\nexpect points 1\n" + OpenNew(sameCell) +
             "expect points 1\n",
         1},
        {"the command line naming one file twice", "set/cell.0003.tif set/cell.0003.tif", "", 1},
        {"a model opened again", "m.txt", OpenNew(folder / "m.txt"), 1},
        // A document of the set that has stepped on shows another file: the file opens.
        {"a file of a set no longer shown", "set/cell.0003.tif", "key .\nexpect title cell.0004.tif\n" + OpenNew(cell),
         2},
    };
    for (const Case& c : cases) {
        std::ofstream(folder / "steps.txt") << c.steps << "expect documents " << c.documents << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), std::string(c.commandLine) + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.out << run.err;
    }
}

// The scene a second copy made possible: the copy saved its points, the first document saved
// over them. Now both opens are one document, so its save holds every point.
TEST(KorvoProgramOpenedOnce, ASaveAfterOpeningTheFileAgainKeepsEveryPoint) {
    Folder folder("opened_once_save");
    fs::create_directories(folder / "set");
    fs::copy_file(TestData("app/tissue.tif"), folder / "set/cell.0003.tif");
    fs::copy_file(TestData("app/tissue.tif"), folder / "set/cell.0004.tif");
    const fs::path cell = folder / "set/cell.0003.tif";
    std::ofstream(folder / "steps.txt") << OpenNew(cell) << "command Node\ncommand Add\nclick 10 10\n"
                                        << OpenNew(cell) << "click 20 20\nclick 25 5\n"
                                        << "command Save ObjectData\nactivate cell.0003.tif\ncommand Save ObjectData\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(PointCount(folder / "set/ObjectData/cell.0003.O"), 3) << run.out << run.err;
}

// With "Use Image Path" off, the "ObjectData Directory" empty or relative is taken in the
// image's folder, an absolute one as it is: g.tif's digitisation is read and saved there after
// h.tif of another folder was opened, and the other folder's files stay as they were.
TEST(KorvoProgramOpenedOnce, TheObjectDataFolderIsTheImagesWhateverFolderIsCurrent) {
    struct Case {
        const char* directory;   // the dialog's value; "ABS" for an absolute folder of the test
        const char* where;       // g.O's folder below the test's folder
    };
    const Case cases[] = {{"", "A"}, {"od", "A/od"}, {"ABS", "abs"}};
    for (const Case& c : cases) {
        Folder folder("objectdata_folder");
        for (const char* sub : {"A", "B", "A/od", "B/od", "abs"}) fs::create_directories(folder / sub);
        fs::copy_file(TestData("app/tissue.tif"), folder / "A/g.tif");
        fs::copy_file(TestData("app/tissue.tif"), folder / "B/h.tif");
        // g.tif's digitisation, where it belongs; files of that name in B are another's.
        const fs::path mine = folder / c.where / "g.O";
        std::ofstream(mine) << OnePoint(5, 6);
        for (const char* other : {"B/g.O", "B/od/g.O"}) std::ofstream(folder / other) << OnePoint(77, 66);
        const std::string directory = std::string(c.directory) == "ABS" ? (folder / "abs").string() : c.directory;
        std::ofstream(folder / "steps.txt") << "dialog set Use Image Path = 0\ndialog set ObjectData Directory = "
                                            << directory << "\ndialog ok\ncommand ObjectData\n"
                                            << OpenNew(folder / "A/g.tif") << "expect points 1\n"
                                            << OpenNew(folder / "B/h.tif") << "activate g.tif\nexpect points 1\n"
                                            << "command Node\ncommand Add\nclick 20 22\ncommand Save ObjectData\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << c.directory << "\n" << run.out << run.err;
        EXPECT_EQ(PointCount(mine), 2) << c.directory << "\n" << run.out << run.err;
        for (const char* other : {"B/g.O", "B/od/g.O"})
            EXPECT_EQ(ReadAll(folder / other), OnePoint(77, 66)) << c.directory << ": " << other;
    }
}

}  // namespace
