#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "tests/NoTemporaryFiles.h"
#include "tests/images/GreyTiff.h"
#include "tests/tools/KorvoPicture.h"
#include "tests/tools/DigitisationFiles.h"
#include "tests/tools/KorvoProgram.h"

// Digitising as a user does it, played by the program from a file of steps: the edit modes of
// the view on a small image, and saves that must never cost the points of a digitisation file.

namespace {

using namespace korvoprogram;

// A 96 x 64 image with the square of cells.O (points 1..4 at (8,44), (28,44), (28,60),
// (8,60), one polygon, four edges) as its digitisation; the view shows it at zoom 1.
void CopySquare(const Folder& folder, const std::string& image = "square.tif") {
    const fs::path view = TestData("app/view");
    fs::create_directories(folder / "ObjectData");
    fs::copy_file(view / "cells.tif", folder / image);
    fs::copy_file(view / "ObjectData" / "cells.O", folder / "ObjectData" / (fs::path(image).stem().string() + ".O"));
}

KorvoRun Play(const Folder& folder, const std::string& image, const std::string& steps) {
    {
        std::ofstream out(folder / "steps.txt");
        out << steps;
    }
    return RunKorvoIn(folder.Path(), Quoted(folder / image) + " --script " + Quoted(folder / "steps.txt"));
}

// The view's edit modes with points chosen ("Node"): each case's steps end with the number of
// points left. Delete by a click and by a rubber band, Select then the Delete key, Add, and
// Move (the moved point is deleted at its new place, not at its old one).
TEST(KorvoProgramDigitising, EditModesOfTheViewChangeThePoints) {
    struct Case {
        const char* name;
        const char* steps;
        int points;
    };
    const Case cases[] = {
        {"add", "command Add\nclick 60 20\n", 5},
        {"delete by click", "command Delete\nclick 8 44\n", 3},
        {"delete by band", "command Delete\ndrag 0 38 34 50\n", 2},
        {"delete by click in empty space", "command Delete\nclick 70 10\n", 4},
        {"select and Del", "command Select\nclick 28 60\nkey Delete\n", 3},
        {"move", "command Select\nclick 8 60\ncommand Move\ndrag 8 60 60 20\ncommand Delete\nclick 8 60\nexpect points 4\n"
                 "click 60 20\n", 3},
    };
    for (const Case& c : cases) {
        const Folder folder("view_modes");
        CopySquare(folder);
        const std::string steps = std::string("command Node\nexpect points 4\n") + c.steps + "expect points " +
                                  std::to_string(c.points) + "\n";
        const KorvoRun run = Play(folder, "square.tif", steps);
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.out << run.err;
    }
}

// "Grid": its bounds are image positions; a bound typed past the largest int (it came back as
// a negative position, the grid far off the image) is refused, naming it, and adds nothing.
TEST(KorvoProgramDigitising, GridBoundsBeyondTheLargestPositionAreRefused) {
    const struct {
        const char* left;
        const char* right;
        const char* bottom;
        const char* refused;   // the message, or nullptr when the grid is made
    } cases[] = {
        {"2147483648", "2147483647", "40", "Left must be at most 2147483647"},
        {"0", "4294967295", "40", "Right must be at most 2147483647"},
        {"0", "60", "4294967295", "Bottom must be at most 2147483647"},
        {"0", "2147483647", "40", nullptr},
        {"10", "60", "40", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.right + " " + c.bottom);
        const Folder folder("grid_bounds");
        CopySquare(folder);
        std::string steps = std::string("dialog set Left = ") + c.left + "\ndialog set Right = " + c.right +
                            "\ndialog set Top = 0\ndialog set Bottom = " + c.bottom +
                            "\ndialog set Number of X Bays = 1\ndialog set Number of Y Bays = 1\ndialog try\ncommand Grid\n";
        steps += c.refused ? "expect points 4\n" : "expect points 8\n";
        const KorvoRun run = Play(folder, "square.tif", steps);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        if (c.refused) EXPECT_NE(run.out.find(std::string("refused: Create ObjectData Grid: ") + c.refused), std::string::npos) << run.out;
        EXPECT_EQ(ReadAll(folder / "ObjectData" / "square.O").find("-2.14748e+09"), std::string::npos);
    }
}

// Every left press is a click, also one that turns into a rubber band: it is kept as the last
// click ("Data" "PointX" and "PointY" of the profile) and adds its feature point to the
// feature line being built. Feature points 1 and 2 lie on the mesh points (8,44) and (28,44):
// in each band operation a click on the first, then a band from beside the second, build the
// line "1 2".
TEST(KorvoProgramDigitising, APressThatStartsABandIsAClickForTheFeatureLineAndTheProfile) {
    struct Case {
        const char* kind;
        const char* operation;
    };
    const Case cases[] = {{"Feature Point", "Select"},     {"Feature Point", "Zoom Rubberband"},
                          {"Feature Point", "Do Nothing (Esc)"}, {"Edge", "Delete"},
                          {"Node", "SetHomeView"}};
    for (const Case& c : cases) {
        const Folder folder("band_press");
        CopySquare(folder);
        // The feature grid of square.tif's digitisation ObjectData/square.O.
        const fs::path grid = folder / "ObjectData" / "square.O.fgd";
        std::ofstream(grid, std::ios::binary) << "##Points\r\n1\t0\t0\t1\t2\t4\r\n2\t1\t0\t1\t2\t4\r\n\r\n##Lines\r\n"
                                                 "\r\n##Buttons\r\n";
        const std::string operation = std::string("command ") + c.operation + "\n";
        const KorvoRun run = Play(folder, "square.tif",
                                  std::string("command Load Feature Grid\ncommand ") + c.kind +
                                      "\ncommand Add Feature Line\n" + operation + "click 8 44\n" + operation +
                                      "drag 29 45 60 62\ncommand Save Feature Grid\n");
        ASSERT_EQ(run.status, 0) << c.operation << "\n" << run.out << run.err;
        EXPECT_EQ(FirstFeatureIds(grid), " 1 2") << c.operation << "\n" << ReadAll(grid);
        const korvo::Profile profile(folder / "Korvo.ini");
        EXPECT_EQ(profile.GetInt("Data", "PointX", -1), 29) << c.operation;
        EXPECT_EQ(profile.GetInt("Data", "PointY", -1), 45) << c.operation;
    }
}


// square.tif's digitisation made two triangles of whole-pixel corners: (1, 2, 3) and (2, 1, 4)
// with the points 1 (13, 60), 2 (43, 2), 3 (38, 59) and 4 (6, 55); they share the edge 1-2.
void CopyTwoTriangles(const Folder& folder) {
    CopySquare(folder);
    std::ofstream(folder / "ObjectData" / "square.O")
        << "## Structure Points List\n4    # number polygon points\n\n"
           "13  60  1  1  1   # x, y, value, iden, home\n43  2  1  2  1   # x, y, value, iden, home\n"
           "38  59  1  3  1   # x, y, value, iden, home\n6  55  1  4  1   # x, y, value, iden, home\n\n"
           "## Structure Polygons List\n2    # number polygons\n\n"
           "1  100 Poly ID\n0  # Polygon selected for texture mapping\n177 241 0  # Poly color\n"
           "3  # number lines\n1 2 3 1\n\n"
           "2  100 Poly ID\n0  # Polygon selected for texture mapping\n177 241 0  # Poly color\n"
           "3  # number lines\n2 1 4 2\n";
}

// The two triangles share the edge from (13, 60) to (43, 2). A feature point clicked at its
// middle, (28, 31), lies on the mesh; the solve gives it a coordinate of about -1e-16 in both
// triangles, and it was refused as outside every triangle. It goes to the first triangle; a
// click beside the mesh is still refused.
TEST(KorvoProgramDigitising, AFeaturePointClickedOnAnEdgeTwoTrianglesShareIsPlaced) {
    const Folder folder("feature_on_edge");
    CopyTwoTriangles(folder);
    const KorvoRun run = Play(folder, "square.tif",
                              "command Feature Point\ncommand Add\nclick 28 31\nclick 80 10\n"
                              "expect message Feature Points Must be inside a triangle\ncommand Save Feature Grid\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string grid = ReadAll(folder / "ObjectData" / "square.O.fgd");
    const std::size_t head = grid.find("##Points\r\n");
    ASSERT_NE(head, std::string::npos) << grid;
    std::istringstream points(grid.substr(head + 10, grid.find("##Lines") - head - 10));
    int id = 0;
    double s = 0, t = 0;
    unsigned v0 = 0, v1 = 0, v2 = 0;
    ASSERT_TRUE(points >> id >> s >> t >> v0 >> v1 >> v2) << grid;
    EXPECT_EQ(id, 1);
    EXPECT_NEAR(s, 0.5, 1e-6) << grid;
    EXPECT_NEAR(t, 0.0, 1e-6) << grid;
    EXPECT_EQ(std::vector<unsigned>({v0, v1, v2}), std::vector<unsigned>({1, 2, 3})) << grid;
    EXPECT_FALSE(points >> id) << "the click beside the mesh added a point:\n" << grid;
}

// Moving feature points, by a drag and by the arrow keys. Feature point 1 (s 0.25, t 0.25) sits
// at (26.75, 45.25) and 2 (s 0.5, t 0.25) at (34.25, 30.75), both in the triangle (1, 2, 3). A
// point that lands in a triangle takes that triangle and the area coordinates of where it
// landed (numbers from numpy's solve of the two edge vectors). A point that would land outside
// every triangle stays where it was, and the user is told, naming it: it kept the coordinates
// of the last triangle tried with its own old vertex ids, and a point dropped at (79.75, 10.25)
// was saved as s 4.05, t -4.28 of (1, 2, 3), silently landing at (27.6, -170.7), off the
// image. Each selected point is placed on its own, as a drag of points is: of two dragged, the
// one that lands inside a triangle moves. Keys move one pixel a press: the seventh Right press
// would take point 2 past the edge 2-3, so it stops at (40.25, 30.75).
TEST(KorvoProgramDigitising, AFeaturePointMovedOffEveryTriangleStaysWhereItWas) {
    const FeatureRecord first{0.25, 0.25, {1, 2, 3}}, second{0.5, 0.25, {1, 2, 3}};
    const struct {
        const char* name;
        const char* steps;        // after choosing feature points
        const char* notMoved;     // the message, or nullptr for none
        FeatureRecord one, two;   // feature points 1 and 2 as saved
    } cases[] = {
        {"dragged into the other triangle", "command Select\nclick 27 45\ncommand Move\ndrag 27 45 17 45\n", nullptr,
         {0.37589928, 0.40467626, {2, 1, 4}}, second},
        {"dragged off the mesh", "command Select\nclick 27 45\ncommand Move\ndrag 27 45 80 10\n",
         "Feature point 1 was not moved off the triangles of the mesh", first, second},
        {"two dragged, one off the mesh",
         "command Select\nclick 27 45\nclick 34 31\ncommand Move\ndrag 27 45 37 45\n",
         "Feature point 2 was not moved off the triangles of the mesh", {0.24295775, 0.6584507, {1, 2, 3}}, second},
        {"moved by keys up to the edge",
         "command Select\nclick 34 31\ncommand Move\nkey Right\nkey Right\nkey Right\nkey Right\nkey Right\n"
         "key Right\nkey Right\n",
         "Feature point 2 was not moved off the triangles of the mesh", first, {0.49577465, 0.49507042, {1, 2, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("feature_move");
        CopyTwoTriangles(folder);
        const fs::path grid = folder / "ObjectData" / "square.O.fgd";
        std::ofstream(grid, std::ios::binary) << "##Points\r\n1\t0.25\t0.25\t1\t2\t3\r\n2\t0.5\t0.25\t1\t2\t3\r\n\r\n"
                                                 "##Lines\r\n\r\n##Buttons\r\n";
        std::string steps = std::string("command Load Feature Grid\ncommand Feature Point\n") + c.steps;
        if (c.notMoved) steps += std::string("expect message ") + c.notMoved + ": Feature Points Must be inside a triangle\n";
        const KorvoRun run = Play(folder, "square.tif", steps + "command Save Feature Grid\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // Told once, and only when a point stayed.
        std::size_t told = 0;
        for (std::size_t at = run.out.find("not moved off"); at != std::string::npos; at = run.out.find("not moved off", at + 1))
            ++told;
        EXPECT_EQ(told, c.notMoved ? 1u : 0u) << run.out;
        const std::map<int, FeatureRecord> saved = FeatureRecords(grid);
        ASSERT_EQ(saved.size(), 2u) << ReadAll(grid);
        const FeatureRecord* want[] = {&c.one, &c.two};
        for (int id : {1, 2}) {
            const FeatureRecord& got = saved.at(id);
            EXPECT_NEAR(got.s, want[id - 1]->s, 1e-5) << "point " << id << "\n" << ReadAll(grid);
            EXPECT_NEAR(got.t, want[id - 1]->t, 1e-5) << "point " << id << "\n" << ReadAll(grid);
            EXPECT_EQ(got.vertices, want[id - 1]->vertices) << "point " << id;
        }
    }
}

// The number of points a digitisation file declares (its second line), -1 without the file.
int DeclaredPoints(const fs::path& file) {
    std::ifstream in(file);
    std::string head, count;
    if (!in || !std::getline(in, head) || !std::getline(in, count)) return -1;
    return std::atoi(count.c_str());
}

// Six points under a count that is no number: the file is refused when its image opens.
const char* const kDamaged =
    "## Structure Points List\nsix    # number polygon points\n\n"
    "8  44  1  1  1   # x, y, value, iden, home\n28  44  1  2  1   # x, y, value, iden, home\n"
    "28  60  1  3  1   # x, y, value, iden, home\n8  60  1  4  1   # x, y, value, iden, home\n"
    "18  50  1  5  1   # x, y, value, iden, home\nnan  50  1  6  1   # x, y, value, iden, home\n\n"
    "## Structure Polygons List\n0    # number polygons\n";

// Every save of the window on a digitisation that could not be read, or that the user
// emptied: the damaged file keeps its points (the work in hand goes beside it, the user having
// said No to replacing it), and an emptied digitisation is saved empty, so its deleted points
// do not come back.
TEST(KorvoProgramDigitising, SavesNeverLoseADamagedOrEmptiedDigitisation) {
    struct Case {
        const char* name;
        bool damaged;        // run-001.O is kDamaged, else the square of four points (emptied)
        bool addPoint;       // a point is added to the damaged file's empty digitisation
        const char* steps;   // the save; none: the next image (".")
        int pointsInFile;    // what run-001.O then declares; -1: its bytes are as they were
        int pointsBeside;    // what run-001.saved.O declares; -1: there is none
    };
    const char* const addOne = "command Node\ncommand Add\nclick 60 20\nexpect points 1\n";
    const char* const emptyIt = "command Node\ncommand Delete\ndrag 0 0 95 63\nexpect points 0\n";
    const std::string step = "key .\nexpect title run-002.tif\n";
    const Case cases[] = {
        {"damaged, a point added, then the next image", true, true, "", -1, 1},
        {"damaged, a point added, then Save ObjectData", true, true, "command Save ObjectData\n", -1, 1},
        {"damaged, a point added, then Save ALL ObjectData", true, true, "command Save ALL ObjectData\n", -1, 1},
        {"damaged and untouched, Save ObjectData", true, false, "command Save ObjectData\nexpect message never loaded\n",
         -1, -1},
        {"emptied, then the next image", false, false, "key .\nexpect title run-002.tif\n", 0, -1},
        {"emptied, Save ObjectData", false, false, "command Save ObjectData\n", 0, -1},
        {"emptied, Save ALL ObjectData", false, false, "command Save ALL ObjectData\n", 0, -1},
    };
    for (const Case& c : cases) {
        const Folder folder("saves");
        CopySquare(folder, "run-001.tif");
        fs::copy_file(TestData("app/view/cells.tif"), folder / "run-002.tif");
        const fs::path file = folder / "ObjectData" / "run-001.O";
        if (c.damaged) std::ofstream(file, std::ios::binary) << kDamaged;
        const std::string before = ReadAll(file);
        std::string steps;
        if (c.damaged) {
            steps = "expect message " + file.string() + "\nexpect points 0\n";
            if (c.addPoint) steps += addOne;
        } else {
            steps = emptyIt;
        }
        steps += c.steps;
        if (std::string(c.steps).empty()) steps += step + "expect message Saving would replace it\n";
        const KorvoRun run = Play(folder, "run-001.tif", steps);
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.out << run.err;
        if (c.pointsInFile < 0) EXPECT_EQ(ReadAll(file), before) << c.name;
        else EXPECT_EQ(DeclaredPoints(file), c.pointsInFile) << c.name;
        EXPECT_EQ(DeclaredPoints(folder / "ObjectData" / "run-001.saved.O"), c.pointsBeside) << c.name;
    }
}

// A digitisation file kept elsewhere and linked into the image's folder: the save writes
// through the link (the link stays a link), and removes the temporary file that a save killed
// while writing left beside the file; that of a writer still running stays.
TEST(KorvoProgramDigitising, ASaveWritesThroughALinkAndClearsADeadWritersTemporaryFile) {
    const Folder folder("save_through_link");
    CopySquare(folder, "run-001.tif");
    fs::create_directories(folder / "kept");
    const fs::path file = folder / "kept" / "run-001.O", link = folder / "ObjectData" / "run-001.O";
    fs::rename(link, file);
    fs::create_symlink("../kept/run-001.O", link);
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const fs::path dead = folder / "kept" / ("run-001.O.tmp" + std::to_string(ended) + ".0");
    const fs::path alive = folder / "kept" / ("run-001.O.tmp" + std::to_string(::getpid()) + ".0");
    std::ofstream(dead) << "half a digitisation";
    std::ofstream(alive) << "a digitisation being written";
    const KorvoRun run =
        Play(folder, "run-001.tif", "expect points 4\ncommand Node\ncommand Add\nclick 60 20\ncommand Save ObjectData\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(DeclaredPoints(file), 5);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
}

// A digitisation file that is there but cannot be opened (no read permission) is told when
// its image opens, and the save of the points added asks before replacing it: unanswered, the
// file keeps its points and the work goes beside it. Run as another user when the tests run
// as root, whom no permission stops.
TEST(KorvoProgramDigitising, AFileThatCannotBeOpenedIsToldAndNotReplacedUnasked) {
    const Folder folder("unopenable");
    CopySquare(folder, "run-001.tif");
    const fs::path file = folder / "ObjectData" / "run-001.O";
    const std::string before = ReadAll(file);
    fs::permissions(file, fs::perms::none);
    std::string as;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is needed to run as another user";
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
            if (entry.path() != file) fs::permissions(entry.path(), fs::perms::all);
        fs::permissions(folder.Path(), fs::perms::all);
        as = "HOME='" + folder.Path().string() + "' setpriv --reuid=65534 --regid=65534 --clear-groups env";
    }
    {
        std::ofstream out(folder / "steps.txt");
        out << "expect message " << file.string() << " cannot be read: Permission denied\nexpect points 0\n"
            << "command Node\ncommand Add\nclick 60 20\nexpect points 1\ncommand Save ObjectData\n"
            << "expect message Saving would replace it\n";
    }
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "run-001.tif") + " --script " + Quoted(folder / "steps.txt"), as);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_EQ(DeclaredPoints(folder / "ObjectData" / "run-001.saved.O"), 1);
}

// A digitisation file the user may not write (mode 444, root's when the tests run as root,
// who may write anything: the window then runs as another user) is not replaced unasked: the
// save asks as for a file it could not read. Unanswered (No), the file keeps its points and the
// work goes beside it; Yes replaces it, and it stays read-only.
TEST(KorvoProgramDigitising, AReadOnlyFileIsReplacedOnlyWhenTheUserSaysYes) {
    for (const bool yes : {false, true}) {
        const Folder folder(yes ? "readonly_yes" : "readonly_no");
        CopySquare(folder, "run-001.tif");
        const fs::path file = folder / "ObjectData" / "run-001.O";
        const std::string before = ReadAll(file);
        std::string as;
        if (::geteuid() == 0) {
            if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "setpriv is needed to run as another user";
            for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) fs::permissions(entry.path(), fs::perms::all);
            fs::permissions(folder.Path(), fs::perms::all);
            as = "HOME='" + folder.Path().string() + "' setpriv --reuid=65534 --regid=65534 --clear-groups env";
        }
        const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        fs::permissions(file, readOnly);
        {
            std::ofstream out(folder / "steps.txt");
            out << "expect points 4\ncommand Node\ncommand Add\nclick 60 20\nexpect points 5\n"
                << (yes ? "answer yes\n" : "") << "command Save ObjectData\n"
                << "expect message is read-only: this user may not write it\n";
        }
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "run-001.tif") + " --script " + Quoted(folder / "steps.txt"), as);
        EXPECT_EQ(run.status, 0) << yes << run.out << run.err;
        if (yes) {
            EXPECT_EQ(DeclaredPoints(file), 5);
            EXPECT_FALSE(fs::exists(folder / "ObjectData" / "run-001.saved.O"));
        } else {
            EXPECT_EQ(ReadAll(file), before);
            EXPECT_EQ(DeclaredPoints(folder / "ObjectData" / "run-001.saved.O"), 5);
        }
        EXPECT_EQ(fs::status(file).permissions(), readOnly) << yes;
    }
}

// A save cut short by a full disk (here a file size limit) names the cause, not a file that
// did not open; the file keeps its points, no temporary file is left, and the script ends
// with status 5.
TEST(KorvoProgramDigitising, ASaveOnAFullDiskNamesTheCause) {
    const Folder folder("save_full");
    CopySquare(folder, "run-001.tif");
    const fs::path file = folder / "ObjectData" / "run-001.O";
    // Two hundred points more than the limit lets through.
    std::string text = "## Structure Points List\n200    # number polygon points\n\n";
    for (int k = 1; k <= 200; ++k)
        text += std::to_string(k % 90) + "  " + std::to_string(k % 60) + "  1  " + std::to_string(k) +
                "  1   # x, y, value, iden, home\n";
    text += "\n## Structure Polygons List\n0    # number polygons\n";
    std::ofstream(file, std::ios::binary) << text;
    std::ofstream(folder / "steps.txt") << "expect points 200\ncommand Save ObjectData\n";
    // Writes past 8 blocks of 512 bytes fail with "File too large" (the signal ignored).
    const KorvoRun run = RunKorvoIn(
        folder.Path(), Quoted(folder / "run-001.tif") + " --script " + Quoted(folder / "steps.txt"), "trap '' XFSZ; ulimit -f 8;");
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    EXPECT_NE(run.out.find("message: Cannot write output file: " + file.string() + " (File too large)"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Cannot open output file"), std::string::npos) << run.out;
    EXPECT_EQ(ReadAll(file), text);
    ExpectNoTemporaryFileIn(folder / "ObjectData");
}

// A file with a point id listed twice, a polygon naming a point that is not listed and a
// multi-edge naming a deleted point opens with one warning naming the file and each of them.
// "Delete Point" then takes the point out of the multi-edge that runs through it. The save asks
// before it replaces the file (the second point 4 would be lost): Yes replaces it.
TEST(KorvoProgramDigitising, AnInconsistentFileOpensWithOneWarningAndDeletePointMendsItsMultiEdges) {
    const Folder folder("inconsistent");
    CopySquare(folder);
    const fs::path file = folder / "ObjectData" / "square.O";
    std::ofstream(file, std::ios::binary)
        << "## Structure Points List\n5    # number polygon points\n\n"
           "8  44  1  1  1   # x, y, value, iden, home\n28  44  1  2  1   # x, y, value, iden, home\n"
           "28  60  1  3  1   # x, y, value, iden, home\n8  60  1  4  1   # x, y, value, iden, home\n"
           "70  10  1  4  1   # x, y, value, iden, home\n\n"
           "## Structure Polygons List\n1    # number polygons\n\n"
           "1  100 Poly ID\n0  # Polygon selected for texture mapping\n177 241 0  # Poly color\n"
           "4  # number lines\n1 2 3 9 1\n\n"
           "## MultiEdgeList\n1\n1\t4 1 7 2 3\n";
    const std::string steps =
        "expect message " + file.string() + " does not fit together\n"
        "expect points 4\n"
        "command Node\ncommand Information\nmove 28 44\nrightclick 28 44\nmenu Delete Point\nexpect points 3\n"
        "answer yes\ncommand Save ObjectData\nexpect message Saving would replace it\n";
    const KorvoRun run = Play(folder, "square.tif", steps);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // One message at the opening, naming every inconsistency, and the save's question; none
    // while the mouse moved.
    std::size_t messages = 0;
    for (std::size_t at = run.out.find("message: "); at != std::string::npos; at = run.out.find("message: ", at + 1))
        ++messages;
    EXPECT_EQ(messages, 2u) << run.out;
    for (const char* said : {"point 4 is listed twice; the first is kept",
                             "polygon 1 names point 9, which the points list does not have",
                             "multi-edge 1 names point 7, which the points list does not have"})
        EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
    // Point 2 left the multi-edge with the missing point 7; the first point 4 (at 8, 60) stayed.
    const std::string saved = ReadAll(file);
    EXPECT_NE(saved.find("## MultiEdgeList\r\n1\r\n1\t2 1 3\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("8  60  1  4  1"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("70  10"), std::string::npos) << saved;
}

// A file read as it stands, passing over the second of two points with one id: adding a point
// and "Save ObjectData" replaced it without a word, and the point passed over was gone from
// disk. The save asks first, as for a file that could not be read: unanswered (No) the file
// keeps what it held and the digitisation goes beside it as ".saved.O"; Yes replaces it.
TEST(KorvoProgramDigitising, AFileReadAsItStandsIsReplacedOnlyWhenTheUserSaysYes) {
    const std::string twice = "## Structure Points List\n5    # number polygon points\n\n"
                              "8  44  1  1  1   # x, y, value, iden, home\n28  44  1  2  1   # x, y, value, iden, home\n"
                              "28  60  1  3  1   # x, y, value, iden, home\n8  60  1  4  1   # x, y, value, iden, home\n"
                              "70  10  1  1  1   # x, y, value, iden, home\n\n"
                              "## Structure Polygons List\n0    # number polygons\n";
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "unanswered");
        const Folder folder(yes ? "as_it_stands_yes" : "as_it_stands_no");
        CopySquare(folder, "run-001.tif");
        const fs::path file = folder / "ObjectData" / "run-001.O";
        std::ofstream(file, std::ios::binary) << twice;
        const std::string steps = "expect message point 1 is listed twice; the first is kept\nexpect points 4\n"
                                  "command Node\ncommand Add\nclick 60 20\nexpect points 5\n" +
                                  std::string(yes ? "answer yes\n" : "") +
                                  "command Save ObjectData\nexpect message Saving would replace it\n";
        const KorvoRun run = Play(folder, "run-001.tif", steps);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(file.string() + " was read as it stands when it was opened"), std::string::npos) << run.out;
        if (yes) {
            EXPECT_EQ(DeclaredPoints(file), 5);
            EXPECT_FALSE(fs::exists(folder / "ObjectData" / "run-001.saved.O"));
        } else {
            EXPECT_EQ(ReadAll(file), twice);
            EXPECT_EQ(DeclaredPoints(folder / "ObjectData" / "run-001.saved.O"), 5);
        }
    }
}

// Opening a file of a multi-channel set switches the mode on; a plain image opened after it
// opens as a plain image beside the set, and a set still opens as a set. (Each set has two
// channels: a lone file named like channel 1 is a plain image.)
TEST(KorvoProgramDigitising, APlainImageOpensAfterAMultiChannelSet) {
    const Folder folder("channels_then_plain");
    for (const char* name : {"Stack_C1.tif", "Stack_C2.tif", "Other_C1.tif", "Other_C2.tif", "plain.tif"})
        fs::copy_file(TestData("app/tissue.tif"), folder / name);
    const std::string steps = "expect title Stack_C1.tif\n"
                              "dialog set File = " + (folder / "plain.tif").string() + "\ndialog ok\n"
                              "command Open New Files\nexpect title plain.tif\n"
                              "dialog set File = " + (folder / "Other_C1.tif").string() + "\ndialog ok\n"
                              "command Open New Files\nexpect title Other_C1.tif\nexpect window Image Channels\n";
    const KorvoRun run = Play(folder, "Stack_C1.tif", steps);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Opened as a plain image: " + (folder / "plain.tif").string()), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Not a file of a multi-channel set"), std::string::npos) << run.out;
}

// A channel set and a plain image opened together: the mode stays on for the set. Opening the
// plain image switched the mode off for the whole program, and the set's window drew black
// (its image is built from its channels, which were no longer composed) with no "Image
// Channels" window. The set's window shows its channels (channel 1 bright, the others dark:
// green), and the plain image opens as itself.
TEST(KorvoProgramDigitising, AChannelSetStaysInMultiChannelModeBesideAPlainImage) {
    const Folder folder("channels_beside_plain");
    const int width = 120, height = 90;
    for (int c = 1; c <= 4; ++c)
        greytiff::Write8(folder / ("e_T001_Z001_C" + std::to_string(c) + ".tif"), width, height,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), c == 1 ? 220 : 0));
    greytiff::Write8(folder / "small.tif", 40, 30, std::vector<std::uint8_t>(40 * 30, 90));
    const fs::path set = folder / "set.png";
    std::ofstream(folder / "steps.txt") << "expect title small.tif\nexpect size 40 x 30\n"
                                           "activate e_T001_Z001_C1.tif\nexpect title e_T001_Z001_C1.tif\n"
                                           "screenshot " << set.string() << "\nexpect window Image Channels\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "e_T001_Z001_C1.tif") + " " + Quoted(folder / "small.tif") +
                                                       " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Picture shown(set.string());
    ASSERT_GT(shown.Width(), 0);
    int green = 0;
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x) {
            const Rgb c = shown.At(x, y);
            green += c.g > 150 && c.r < 60 && c.b < 60;
        }
    // The whole of the set's image, at zoom 1.
    EXPECT_GE(green, width * height * 9 / 10) << set;
    EXPECT_EQ(run.out.find("Not a file of a multi-channel set"), std::string::npos) << run.out;
}

// "Auto Compute Strain Rates" cancelled keeps its settings, as the command leaves them: the
// next image opens without its earlier points (automatic loading off), and its digitisation is
// saved in "ObjectDataStrain2", the earlier one kept as it was (both were put back on exit).
TEST(KorvoProgramDigitising, CancelledStrainRatesKeepTheStrainFolderAndTheEarlierDigitisation) {
    const Folder folder("strain_cancelled");
    CopySquare(folder, "run-001.tif");
    CopySquare(folder, "run-002.tif");
    const std::string earlier = ReadAll(folder / "ObjectData" / "run-002.O");
    const std::string steps = "dialog cancel\ncommand Auto Compute Strain Rates\n"
                              "key .\nexpect title run-002.tif\nexpect points 0\n"
                              "command Node\ncommand Add\nclick 60 20\ncommand Save ObjectData\n";
    const KorvoRun run = Play(folder, "run-001.tif", steps);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(DeclaredPoints(folder / "ObjectDataStrain2" / "run-002.O"), 1);
    EXPECT_EQ(ReadAll(folder / "ObjectData" / "run-002.O"), earlier);
}

// A document opened from the menu and the Digitizing Tool show whole in a main window of the
// screen's size (the program started without a file, as from the desktop).
TEST(KorvoProgramDigitising, DocumentAndToolWindowsShowWhole) {
    const Folder folder("windows_whole");
    fs::copy_file(TestData("app/membranes.tif"), folder / "cells.001.tif");
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set File = " << (folder / "cells.001.tif").string() << "\ndialog ok\n"
              << "command Open New Files\nexpect title cells.001.tif\nexpect onscreen cells.001.tif\n"
              << "command Create Watershed Incr\nexpect window Digitizing Tool\nexpect onscreen Digitizing Tool\n"
              << "screenshot " << (folder / "window.png").string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    if (const char* keep = std::getenv("KORVO_SCREENSHOT_DIR"))
        fs::copy_file(folder / "window.png", fs::path(keep) / "windows_whole.png", fs::copy_options::overwrite_existing);
}

// "Divide Segments" resamples the layer drawn with the mouse into the segments asked for, up
// to a million of them; a hundred million, which held the window for minutes and gigabytes,
// are refused with the dialog's message, and the layer stays as it was.
TEST(KorvoProgramDigitising, DivideSegmentsTakesAtMostAMillionSegments) {
    const struct {
        const char* segments;
        int points;   // of the layer saved afterwards
        const char* refusal;
    } cases[] = {{"4", 5, nullptr}, {"100000000", 3, "The number of segments must be at most 1000000."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segments);
        const Folder folder("divide_segments");
        fs::copy_file(TestData("app/tissue.tif"), folder / "layer.tif");
        const KorvoRun run = Play(folder, "layer.tif",
                                  std::string("command Create Layer\nclick 10 20\nclick 40 22\nclick 70 20\n"
                                              "command Do Nothing (Esc)\n"
                                              "dialog set Divide Layer into Even Segments = ") +
                                      c.segments + "\ndialog click Divide\ndialog cancel\ncommand Divide Segments\n" +
                                      (c.refusal ? std::string("expect message ") + c.refusal + "\n" : std::string()) +
                                      "command Save LayerData\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string layers = ReadAll(folder / "ObjectData" / "layer.lay");
        int points = 0;
        for (std::size_t at = layers.find("\n-1\t"); at != std::string::npos; at = layers.find("\n-1\t", at + 1)) ++points;
        EXPECT_EQ(points, c.points) << layers;
    }
}

// Files that are not what a command reads: empty, and bytes of no text at all.
struct NotAFile {
    const char* name;
    std::string bytes;
};
const NotAFile kNotFiles[] = {{"empty", ""}, {"random", std::string("\x8f\x03\xd1PK\0\x7f\xee\n\x19\xa4\xc3 zq\xff\x02", 17)}};

// "Import LayerData" of a file that is not a layer file refuses it, naming it, and the image
// keeps its layers (an empty or random file emptied them without a word).
TEST(KorvoProgramDigitising, ImportingAFileThatIsNoLayerFileKeepsTheLayers) {
    for (const NotAFile& c : kNotFiles) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("import_no_layers_") + c.name);
        fs::copy_file(TestData("app/tissue.tif"), folder / "layer.tif");
        const fs::path bad = folder / "other.lay";
        std::ofstream(bad, std::ios::binary) << c.bytes;
        const KorvoRun run = Play(folder, "layer.tif",
                                  "command Create Layer\nclick 10 20\nclick 40 22\nclick 70 20\n"
                                  "command Do Nothing (Esc)\n"
                                  "dialog set File = " + bad.string() + "\ndialog ok\ncommand Import LayerData\n"
                                  "expect message " + bad.string() + ": not a layer file\n"
                                  "expect message The layers are unchanged.\n"
                                  "command Save LayerData\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string layers = ReadAll(folder / "ObjectData" / "layer.lay");
        int points = 0;
        for (std::size_t at = layers.find("\n-1\t"); at != std::string::npos; at = layers.find("\n-1\t", at + 1)) ++points;
        EXPECT_EQ(points, 3) << layers;
    }
}

// An image whose layer file is damaged part way opens with the layers before the damage and
// says so, naming the file and line: a "Save LayerData" then would drop the rest of the file,
// which the opening did without a word.
TEST(KorvoProgramDigitising, OpeningAnImageWithADamagedLayerFileSaysWhatWasNotRead) {
    const struct {
        const char* name;
        const char* damage;   // the second point of layer 1
    } cases[] = {{"out_of_range", "-1\t1e400\t22"}, {"text", "-1\tabc\t22"}, {"word", "BEGIN_POINT\t40\t22"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("damaged_layers_") + c.name);
        fs::copy_file(TestData("app/tissue.tif"), folder / "layer.tif");
        fs::create_directories(folder / "ObjectData");
        const std::string file = std::string("BEGIN_FILE\tlayer.tif\r\nBEGIN_LAYER\t1\t(255,0,0)\t1\t3\t0\r\n-1\t10\t20\r\n") +
                                 c.damage + "\r\n-1\t70\t20\r\nBEGIN_LAYER\t2\t(0,255,0)\t1\t3\t0\r\n-1\t5\t5\r\n";
        std::ofstream(folder / "ObjectData" / "layer.lay", std::ios::binary) << file;
        const KorvoRun run = Play(folder, "layer.tif",
                                  "expect message Cannot read all of the layer file " +
                                      (folder / "ObjectData" / "layer.lay").string() + ", line 4\n");
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(ReadAll(folder / "ObjectData" / "layer.lay"), file);
    }
}

// "Load Feature Grid" of a file that is not a feature grid file refuses it, naming it, and the
// feature points and lines stay (an empty file or random bytes dropped them). The grid is
// loaded at the first image of two, whose second has the bad file; saved there after the
// refusal, it is the grid of the first.
TEST(KorvoProgramDigitising, LoadingAFileThatIsNoFeatureGridKeepsTheGrid) {
    for (const NotAFile& c : kNotFiles) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("load_no_grid_") + c.name);
        CopySquare(folder, "sq-001.tif");
        CopySquare(folder, "sq-002.tif");
        std::ofstream(folder / "ObjectData" / "sq-001.O.fgd", std::ios::binary)
            << "##Points\r\n1\t0\t0\t1\t2\t4\r\n2\t1\t0\t1\t2\t4\r\n\r\n##Lines\r\nGrid\t10\t(255,0,0)\t 1 2\r\n\r\n##Buttons\r\n";
        const fs::path bad = folder / "ObjectData" / "sq-002.O.fgd";
        std::ofstream(bad, std::ios::binary) << c.bytes;
        const KorvoRun run = Play(folder, "sq-001.tif",
                                  "command Load Feature Grid\nkey .\nexpect title sq-002.tif\ncommand Load Feature Grid\n"
                                  "expect message " + bad.string() + ": not a feature grid file\n"
                                  "expect message The feature grid is unchanged.\n" +
                                      // A file that holds bytes is replaced on Yes only (an empty one at once).
                                      std::string(c.bytes.empty() ? "" : "answer yes\n") +
                                      "command Save Feature Grid\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(FirstFeatureIds(bad), " 1 2") << ReadAll(bad);
        EXPECT_NE(ReadAll(bad).find("\n2\t1\t0\t1\t2\t4"), std::string::npos) << ReadAll(bad);
    }
}

// "Load Feature Grid" of a file damaged part way (a misspelt section head, a value that is no
// number, a point short of its third vertex id) loads what comes before the damage and says
// where it stopped; the whole file was refused, so the points it holds could not be had (and a
// save then wrote the empty grid over them). Saving over that file asks first: answered no, the
// file stays as it was; answered yes, it holds the points and the line read before the damage.
TEST(KorvoProgramDigitising, AFeatureGridFileDamagedPartWayGivesWhatComesBefore) {
    const struct {
        const char* name;
        const char* file;
        int line;                  // where reading stopped
        const char* points;        // the records of the grid saved afterwards
        const char* firstLine;     // the ids of its first feature line
    } cases[] = {
        {"misspelt head",
         "##Points\r\n1\t0.25\t0.25\t1\t2\t4\r\n2\t0.5\t0.25\t1\t2\t4\r\n\r\n##Lines\r\nL\t1\t(0,0,255)\t 1 2\r\n\r\n"
         "##Button\r\nB\t8\t5\t(255,0,255)\t 1\r\n",
         8, "1\t0.25\t0.25\t1\t2\t4\r\n2\t0.5\t0.25\t1\t2\t4\r\n", " 1 2"},
        {"no number", "##Points\r\n1\t0.25\t0.25\t1\t2\t4\r\n2\tx\t0.25\t1\t2\t4\r\n##Lines\r\nL\t1\t(0,0,255)\t 1 2\r\n", 3,
         "1\t0.25\t0.25\t1\t2\t4\r\n", ""},
        // read across the line end, the next record's id became its third vertex
        {"short point", "##Points\r\n1\t0.25\t0.25\t1\t2\t4\r\n2\t0.5\t0.25\t1\t2\r\n4\t0.5\t0.5\t1\t2\t4\r\n", 3,
         "1\t0.25\t0.25\t1\t2\t4\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("feature_grid_damaged");
        CopySquare(folder);
        const fs::path grid = folder / "ObjectData" / "square.O.fgd";
        std::ofstream(grid, std::ios::binary) << c.file;
        const std::string load = "command Load Feature Grid\nexpect message Cannot read all of the feature grid file " +
                                 grid.string() + ", line " + std::to_string(c.line) + "\n";
        const KorvoRun kept =
            Play(folder, "square.tif", load + "answer no\ncommand Save Feature Grid\nexpect message is kept as it was\n");
        ASSERT_EQ(kept.status, 0) << kept.out << kept.err;
        EXPECT_EQ(ReadAll(grid), c.file);
        const KorvoRun run = Play(folder, "square.tif", load + "answer yes\ncommand Save Feature Grid\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string saved = ReadAll(grid);
        EXPECT_EQ(saved.substr(0, saved.find("\r\n##Lines")), std::string("##Points\r\n") + c.points) << saved;
        EXPECT_EQ(FirstFeatureIds(grid), c.firstLine) << saved;
    }
}

// A point's line may end in a remark after its third vertex id: it is dropped and the file reads
// whole (the remark was taken for the next point's id, reading ended there, and the next save
// wrote every later point and line away).
TEST(KorvoProgramDigitising, AFeaturePointLineEndingInARemarkReadsWhole) {
    const Folder folder("feature_grid_remark");
    CopySquare(folder);
    const fs::path grid = folder / "ObjectData" / "square.O.fgd";
    std::ofstream(grid, std::ios::binary) << "##Points\r\n1\t0.25\t0.25\t1\t2\t4\r\n2\t0.5\t0.25\t1\t2\t4\tcorner of "
                                             "cell 3\r\n3\t0.25\t0.5\t1\t2\t4\r\n\r\n##Lines\r\nL\t1\t(0,0,255)\t 1 2 3\r\n";
    const KorvoRun run = Play(folder, "square.tif", "command Load Feature Grid\ncommand Save Feature Grid\n");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string saved = ReadAll(grid);
    EXPECT_EQ(saved.substr(0, saved.find("\r\n##Lines")),
              "##Points\r\n1\t0.25\t0.25\t1\t2\t4\r\n2\t0.5\t0.25\t1\t2\t4\r\n3\t0.25\t0.5\t1\t2\t4\r\n")
        << saved;
    EXPECT_EQ(FirstFeatureIds(grid), " 1 2 3") << saved;
}

// "FeatureGrids": a width or height typed as no number, or beyond single precision, is refused
// naming the field and the dialog stays open; the grid keeps its value (text was passed over
// without a word, and 1e308 became an infinite pen width saved as "inf"). So is a name that the
// file cannot read back (empty, or beginning with "##", which made the saved file unreadable from
// that line on). What is kept is written by the next save.
TEST(KorvoProgramDigitising, FeatureGridSettingsRefuseWhatTheGridCannotKeep) {
    const char* const kNumber = "please enter a number";
    const struct {
        const char* choose;    // the list and entry chosen
        const char* field;
        const char* typed;
        const char* saved;     // the line's record, or the button set's, as saved after
        const char* refusal;   // the start of the refusal, nullptr when kept
    } cases[] = {
        {"Select Spine = Spine0", "Width (Diameter)", "abc", "L\t1\t", kNumber},
        {"Select Spine = Spine0", "Width (Diameter)", "nan", "L\t1\t", kNumber},
        {"Select Spine = Spine0", "Width (Diameter)", "1e308", "L\t1\t", kNumber},
        {"Select Spine = Spine0", "Width (Diameter)", "", "L\t1\t", kNumber},
        {"Select Spine = Spine0", "Width (Diameter)", "3.5", "L\t3.5\t", nullptr},
        {"Select Spine = Spine0", "Width (Diameter)", "0", "L\t0\t", nullptr},
        {"Select Button Set = Buttons0", "Width (Diameter)", "inf", "B\t8\t5\t", kNumber},
        {"Select Button Set = Buttons0", "Height", "text", "B\t8\t5\t", kNumber},
        {"Select Button Set = Buttons0", "Height", "-2", "B\t8\t-2\t", nullptr},
        {"Select Spine = Spine0", "Name (no blanks)", "", "L\t1\t", "please enter a name"},
        {"Select Spine = Spine0", "Name (no blanks)", "##Top", "L\t1\t", "a name may not begin with ##"},
        {"Select Button Set = Buttons0", "Name (no blanks)", "two words", "B\t8\t5\t", "no blanks"},
        {"Select Spine = Spine0", "Name (no blanks)", "Top#1", "Top#1\t1\t", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.typed);
        const Folder folder("feature_settings_values");
        CopySquare(folder);
        const fs::path grid = folder / "ObjectData" / "square.O.fgd";
        std::ofstream(grid, std::ios::binary) << "##Points\r\n1\t0.25\t0.25\t1\t2\t4\r\n\r\n##Lines\r\nL\t1\t(0,0,255)\t 1\r\n"
                                                 "\r\n##Buttons\r\nB\t8\t5\t(255,0,255)\t 1\r\n";
        const KorvoRun run = Play(folder, "square.tif",
                                  std::string("command Load Feature Grid\ndialog set ") + c.choose + "\ndialog set \"" +
                                      c.field + "\" = \"" + c.typed + "\"\ndialog try\ncommand FeatureGrids\n"
                                      "command Save Feature Grid\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::size_t refused = run.out.find("refused: FeatureGrid Settings: ");
        if (c.refusal) {
            ASSERT_NE(refused, std::string::npos) << run.out;
            EXPECT_NE(run.out.find(c.refusal, refused), std::string::npos) << run.out;
        } else {
            EXPECT_EQ(refused, std::string::npos) << run.out;
        }
        EXPECT_NE(ReadAll(grid).find(std::string("\n") + c.saved), std::string::npos) << ReadAll(grid);
    }
}

// Without an open image the feature grid has no file: saving or loading it says so, instead of
// "Cannot open output file: " naming nothing.
TEST(KorvoProgramDigitising, TheFeatureGridWithoutAnImageSaysWhyItHasNoFile) {
    for (const char* command : {"Save Feature Grid", "Load Feature Grid"}) {
        SCOPED_TRACE(command);
        const Folder folder("feature_grid_no_image");
        std::ofstream(folder / "steps.txt") << "command " << command << "\nexpect message " << command
                                            << ": no image is open\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("Cannot open output file: \n"), std::string::npos) << run.out;
    }
}

// "Cropping" settings without the fixed aspect leave the operation chosen as it is (a click
// still adds a point); after the crop rectangle of a fixed aspect they bring it back.
TEST(KorvoProgramDigitising, CroppingSettingsKeepTheOperationChosen) {
    const struct {
        const char* name;
        const char* before;   // Cropping settings answered before the click
    } cases[] = {
        {"fixed aspect off", "dialog set Width = 5\ndialog ok\ncommand Cropping\n"},
        {"fixed aspect on, then off",
         "dialog set Use Fixed Aspect Ratio = 1\ndialog ok\ncommand Cropping\n"
         "dialog set Use Fixed Aspect Ratio = 0\ndialog ok\ncommand Cropping\n"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("cropping_operation_" + std::to_string(++k));
        fs::copy_file(TestData("app/tissue.tif"), folder / "tissue.tif");
        std::ofstream(folder / "steps.txt") << "command Node\ncommand Add\n" << c.before << "click 10 10\nexpect points 1\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), "tissue.tif --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

}  // namespace

// A "Vectors" glyph scaled far past the window keeps its direction: the segment from the point
// along (0.5, -1.25) runs up and to the right, whatever the scale factor typed.
TEST(KorvoProgramDigitising, AVectorGlyphScaledPastTheWindowKeepsItsDirection) {
    for (const char* scale : {"1e9", "1e308"}) {
        Folder folder("vector_glyph");
        fs::create_directories(folder / "ObjectData");
        fs::copy_file(TestData("app/tissue.tif"), folder / "glyph.tif");
        std::ofstream(folder / "ObjectData" / "glyph.O")
            << "## Structure Points List\n1    # number polygon points\n\n"
               "40  40  3  1  1  0.5  -1.25   # x, y, value, iden, home\n\n"
               "## Structure Polygons List\n0    # number polygons\n";
        const fs::path before = folder / "before.png", after = folder / "after.png";
        const KorvoRun run = Play(folder, "glyph.tif",
                                  "screenshot " + before.string() + "\ndialog set Vector1 Scale Factor = " + scale +
                                      "\ndialog set Misc Type = Vectors\ndialog ok\ncommand Display\n"
                                      "command Miscellaneous\nscreenshot " + after.string() + "\n");
        ASSERT_EQ(run.status, 0) << scale << "\n" << run.out << run.err;
        const Picture a(before.string()), b(after.string());
        ASSERT_GT(a.Width(), 0) << scale;
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        // The glyph is what changed: its highest pixel must lie right of its lowest one.
        int topX = -1, topY = -1, bottomX = -1, bottomY = -1;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) {
                if (a.At(x, y) == b.At(x, y)) continue;
                if (topY < 0) topX = x, topY = y;
                bottomX = x, bottomY = y;
            }
        ASSERT_GE(topY, 0) << scale << ": no glyph was drawn";
        EXPECT_GT(bottomY - topY, 20) << scale;
        EXPECT_GT(topX, bottomX) << scale << ": the glyph runs from (" << bottomX << ", " << bottomY << ") to (" << topX
                                 << ", " << topY << ")";
    }
}

// A feature line added before "Load Feature Grid" and saved over the grid file of the image:
// the file (points, a line, a button set) was replaced by a grid of one empty line unasked.
// Now the user is asked first: No keeps the file as it was, Yes replaces it; a grid read from
// the file is saved over it without a question.
TEST(KorvoProgramDigitising, SavingAFeatureGridOverAGridFileNotLoadedAsksFirst) {
    const std::string earlier = "##Points\r\n1\t0.25\t0.25\t1\t2\t4\r\n2\t0.5\t0.25\t1\t2\t4\r\n\r\n##Lines\r\n"
                                "L1\t3\t(0,255,0)\t 1 2\r\n\r\n##Buttons\r\nB1\t4\t2\t(0,0,255)\t 2\r\n";
    const struct {
        const char* name;
        const char* steps;
        bool kept;
    } cases[] = {
        {"not loaded, no", "command Add Feature Line\nanswer no\ncommand Save Feature Grid\n"
                           "expect message exists already and would be replaced\n", true},
        {"not loaded, yes", "command Add Feature Line\nanswer yes\ncommand Save Feature Grid\n"
                            "expect message exists already and would be replaced\n", false},
        {"loaded", "command Load Feature Grid\ncommand Add Feature Line\ncommand Save Feature Grid\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("feature_grid_not_loaded");
        CopySquare(folder);
        const fs::path grid = folder / "ObjectData" / "square.O.fgd";
        std::ofstream(grid, std::ios::binary) << earlier;
        const KorvoRun run = Play(folder, "square.tif", c.steps);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string now = ReadAll(grid);
        if (c.kept) {
            EXPECT_EQ(now, earlier);
            EXPECT_NE(run.out.find("is kept as it was; nothing was written"), std::string::npos) << run.out;
        } else {
            EXPECT_NE(now, earlier);
        }
        // Read from the file, the grid keeps the file's points as it adds its line.
        EXPECT_EQ(now.find("B1") != std::string::npos, std::string(c.name) != "not loaded, yes") << now;
    }
}

namespace {

// The square of cells.O with a misc value on point 2, then a multi-edge, a triplet and the
// edges, in the order they are written.
std::string SquareWithSections(const std::string& secondPointMisc, int fourthId = 4) {
    return "## Structure Points List\n4    # number polygon points\n\n"
           "8  44  1  1  1   # x, y, value, iden, home\n"
           "28  44  1  2  1  " + secondPointMisc + "   # x, y, value, iden, home\n"
           "28  60  1  3  1   # x, y, value, iden, home\n"
           "8  60  1  " + std::to_string(fourthId) + "  1   # x, y, value, iden, home\n\n"
           "## Structure Polygons List\n1    # number polygons\n\n"
           "1  320 Poly ID\n0  # Polygon selected for texture mapping\n177 241 0  # Poly color\n4  # number lines\n"
           "1 2 3 " + std::to_string(fourthId) + " 1\n\n"
           "## MultiEdgeList\n1\n1\t3 1 2 3\n\n"
           "## StructureTripletsList\n1    # number triplets\n1 2 3 " + std::to_string(fourthId) + " -1 -1 -1 1 \n\n"
           "## StructureEdgesList\n2    # number edges\n1 1 2\n2 2 3\n";
}

}  // namespace

// A digitisation file opens with what can be read of it. A misc value that is no number is read
// by its leading number (0 when it has none) and told with its file and line; "+2" is 2; an id
// beyond 999999999 that fits is taken. A file damaged part way, or holding a section out of
// the order of the writer or of a name it does not know, opens with what comes before, told;
// the save asks before it replaces the file (No: beside it). (Each of these files was refused
// whole, or the sections passed over silently and dropped by the next save.)
TEST(KorvoProgramDigitising, AFileIsReadAsFarAsItCanBeAndASaveOverWhatWasNotReadAsks) {
    const std::string good = SquareWithSections("0.5");
    std::string cut = good.substr(0, good.rfind("2 2 3"));
    std::string reordered = good;
    const std::size_t triplets = reordered.find("## StructureTripletsList"), edges = reordered.find("## StructureEdgesList");
    reordered = reordered.substr(0, triplets) + reordered.substr(edges) + "\n" + reordered.substr(triplets, edges - triplets);
    std::string unknown = good;
    unknown.insert(unknown.find("## StructureTripletsList"), "## Notes\n1\nmeasured on day 2\n\n");
    struct Case {
        const char* name;
        std::string file;
        const char* told;      // part of a message when it opens; "" for none
        int points;            // shown when it opens
        bool asks;             // the save asks before replacing the file (the script answers No)
        const char* written;   // what the file holds after the save ("" when it is kept as it was)
    };
    const Case cases[] = {
        {"misc word", SquareWithSections("n/a"), "line 5: a misc value of point 2 is 'n/a', not a number; it was read as 0",
         4, false, "28  44  1  2  1  0   #"},
        {"misc with a plus", SquareWithSections("+2"), "", 4, false, "28  44  1  2  1  2   #"},
        {"misc with a number before a word", SquareWithSections("3.5kPa"), "it was read as 3.5", 4, false,
         "28  44  1  2  1  3.5   #"},
        {"an id of 1000000000", SquareWithSections("0.5", 1000000000), "", 4, false, "8  60  1  1000000000  1"},
        {"cut inside the edges", cut, " was read in part:", 4, true, ""},
        {"sections out of order", reordered, "'## StructureTripletsList' and what follows it were not read", 4, true, ""},
        {"a section of another name", unknown, "'## Notes' and what follows it were not read", 4, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("read_as_far_as_it_can");
        CopySquare(folder);
        const fs::path file = folder / "ObjectData" / "square.O";
        std::ofstream(file, std::ios::binary) << c.file;
        std::string steps = std::string(*c.told ? "expect message " + std::string(c.told) + "\n" : "") + "expect points " +
                            std::to_string(c.points) + "\ncommand Node\ncommand Add\nclick 60 20\n" +
                            (c.asks ? "answer no\n" : "") + "command Save ObjectData\n";
        const KorvoRun run = Play(folder, "square.tif", steps);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        if (*c.told) EXPECT_NE(run.out.find(file.string()), std::string::npos) << run.out;
        const fs::path beside = folder / "ObjectData" / "square.saved.O";
        EXPECT_EQ(fs::exists(beside), c.asks);
        if (c.asks) {
            EXPECT_EQ(ReadAll(file), c.file);
            EXPECT_EQ(DeclaredPoints(beside), c.points + 1);
        } else {
            EXPECT_EQ(DeclaredPoints(file), c.points + 1);
            EXPECT_NE(ReadAll(file).find(c.written), std::string::npos) << ReadAll(file);
        }
    }
}
