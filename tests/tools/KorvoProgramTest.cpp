#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "images/CImageLoader.h"
#include "tests/images/GreyTiff.h"
#include "tests/platform/Ffprobe.h"
#include "tests/tools/KorvoProgram.h"

// The program as a user starts it: what it leaves, its exit status, its messages and the picture
// of its window.

namespace {

using namespace korvoprogram;

TEST(KorvoProgram, OpensAnImageNamedOnTheCommandLineAndPicturesItsWindow) {
    const Folder folder("image");
    const fs::path picture = folder / "window.png";
    const std::string image = TestData("app/tissue.tif").string();
    ASSERT_EQ(RunKorvo(folder.Path(), "'" + image + "' --screenshot '" + picture.string() + "'"), 0);
    ASSERT_TRUE(fs::exists(picture));
    std::ifstream in(picture, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_GT(fs::file_size(picture), 1000u);
    // The opened file went into the profile's recent files.
    const std::string profile = ReadAll(folder / "Korvo.ini");
    EXPECT_NE(profile.find("tissue.tif"), std::string::npos);

    EXPECT_EQ(RunKorvo(folder.Path(), "--no-such-option"), 2);
}

// A name relative to the folder korvo starts in opens that file, although the open makes the
// file's own folder current: `korvo dir/a.tif` opens dir/a.tif even when dir/dir/a.tif
// exists, and a model named from the project folder opens the model. Opening files writes
// no engine log, neither in the folder korvo started in nor beside the files.
TEST(KorvoProgram, RelativeNamesOpenTheFileTheyNameFromTheStartingFolder) {
    const Folder folder("relative");
    fs::create_directories(folder / "dir/dir");
    fs::copy_file(TestData("app/tissue.tif"), folder / "dir/a.tif");
    fs::copy_file(TestData("app/tissue.tif"), folder / "dir/dir/a.tif");
    fs::create_directories(folder / "examples");
    fs::copy_file(Example("pulled-patch.txt"), folder / "examples/pulled-patch.txt");

    struct Case {
        std::string argument, opened;
    };
    const Case cases[] = {
        {"dir/a.tif", (folder / "dir/a.tif").string()},
        {"examples/pulled-patch.txt", (folder / "examples/pulled-patch.txt").string()},
        {"./dir/../examples/pulled-patch.txt", (folder / "examples/pulled-patch.txt").string()},
    };
    for (const Case& c : cases) {
        fs::remove(folder / "Korvo.ini");
        // The picture's name is relative too: it lands in the starting folder.
        fs::remove(folder / "w.png");
        const KorvoRun run = RunKorvoIn(folder.Path(), c.argument + " --screenshot w.png");
        EXPECT_EQ(run.status, 0) << c.argument << "\n" << run.err;
        EXPECT_TRUE(fs::exists(folder / "w.png")) << c.argument;
        // The recent files hold the file the document opened, by its full name.
        const std::string profile = ReadAll(folder / "Korvo.ini");
        EXPECT_NE(profile.find("=" + c.opened + "\n"), std::string::npos) << c.argument << "\n" << profile;
        EXPECT_EQ(profile.find("dir/dir/a.tif"), std::string::npos) << c.argument;
    }
    for (const char* log : {"Log.txt", "dir/Log.txt", "examples/Log.txt", "examples/pulled-patchLog.txt"})
        EXPECT_FALSE(fs::exists(folder / log)) << log;
}

// With --screenshot nobody can answer a message box: a file that cannot be opened is told on
// standard error, saying what is wrong and naming the file, and the program ends with exit 3
// at once, opening no document for it.
TEST(KorvoProgram, ScreenshotOfAFileThatCannotBeOpenedEndsWithItsMessageOnStandardError) {
    const Folder folder("bad");
    fs::create_directories(folder / "a folder.tif");
    std::ofstream(folder / "empty.tif").close();
    const std::string tiff = ReadAll(TestData("app/tissue.tif"));
    std::ofstream(folder / "truncated.tif", std::ios::binary) << tiff.substr(0, tiff.size() / 2);
    std::ofstream(folder / "refused.txt", std::ios::binary)
        << ReadAll(TestData("fuzz/model/edge-names-a-missing-node.txt"));
    std::ofstream(folder / "empty.txt").close();
    // An image whose digitisation has a polygon with a corner that is no point.
    fs::create_directories(folder / "mesh/ObjectData");
    fs::copy_file(TestData("app/tissue.tif"), folder / "mesh/tissue.tif");
    std::ofstream(folder / "mesh/ObjectData/tissue.O", std::ios::binary)
        << WithoutFirstLine(ReadAll(TestData("fuzz/mesh/polygon-names-a-missing-point.O")));

    struct Case {
        std::string file;
        std::string named;   // the file the message names ("" for `file` itself)
        std::string says;    // what standard error must say after that file's name
    };
    const Case cases[] = {
        {"missing.tif", "", ": no such file"},
        {"a folder.tif", "", ": it is a folder, not a file"},
        {"empty.tif", "", ": cannot be opened as a TIFF file"},
        {"truncated.tif", "", ": cannot be opened as a TIFF file"},
        {"refused.txt", "", ": line 15: edge 2 names node 9, which the model does not have"},
        {"empty.txt", "", ": line 1: "},
        // The image opens; its digitisation is read with a warning naming file, line, polygon
        // and point.
        {"mesh/tissue.tif", "mesh/ObjectData/tissue.O",
         " does not fit together; it was read as it stands:\nline 24: polygon 2 names point 66, which the points "
         "list does not have"},
    };
    for (const Case& c : cases) {
        const fs::path picture = folder / "w.png";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(c.file) + " --screenshot " + Quoted(picture));
        EXPECT_EQ(run.status, 3) << c.file << "\n" << run.err;
        EXPECT_LT(run.seconds, 5.0) << c.file;
        const std::string named = (folder / (c.named.empty() ? c.file : c.named)).string();
        EXPECT_NE(run.err.find(named + c.says), std::string::npos) << c.file << "\n" << run.err;
        // Nothing of a refused file became a document.
        const bool opens = c.file == "mesh/tissue.tif";
        EXPECT_EQ(ReadAll(folder / "Korvo.ini").find(c.file) != std::string::npos, opens) << c.file;
        fs::remove(folder / "Korvo.ini");
    }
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
    const KorvoRun bad =
        RunKorvoIn(folder, "'" + (folder / "run-001.tif").string() + "' --script '" + (folder / "bad.txt").string() + "'");
    EXPECT_EQ(bad.status, 4);
    const std::string& said = bad.err;
    EXPECT_NE(said.find("bad.txt line 2: there is no menu item \"No Such Command\""), std::string::npos) << said;
    fs::remove_all(folder);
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

// "Track All Points to Next Image" with a search window and a template that fit the blobs of
// the tracking fixture.
const char* const kBlobTracking = "dialog set Search Region (um): X half size = 8\n"
                                  "dialog set Search Region (um): Y half size = 8\n"
                                  "dialog set Source Template (um): X half size = 6\n"
                                  "dialog set Source Template (um): Y half size = 6\n"
                                  "dialog ok\ncommand Track All Points to Next Image\n";

// A point whose template lies wholly outside the next image cannot be tracked: it was written
// into the next image's file at its source position with the value -1 and the work beeped
// success, without a word. It is named as not tracked (still written with the value -1 that
// marks it), and nothing beeps; the points inside are tracked as before.
TEST(KorvoProgram, APointWhoseTemplateLiesOutsideTheNextImageIsSaidNotTracked) {
    const Folder folder("track_outside");
    fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder.Path(), fs::copy_options::recursive);
    std::string points = ReadAll(folder / "ObjectData" / "blob.0001.O");
    points.replace(points.find("9    # number"), 1, "10");
    points.insert(points.find("\r\n\r\n## Structure Polygons"), "\r\n600  600  1  10  1   # x, y, value, iden, home");
    std::ofstream(folder / "ObjectData" / "blob.0001.O") << points;
    const fs::path target = folder / "ObjectData" / "blob.0002.O";
    std::ofstream(folder / "steps.txt") << kBlobTracking << "expect message 1 point(s) were not tracked (10)\n"
                                        << "expect file " << target.string() << "\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("beep\n"), std::string::npos) << run.out;
    const std::string written = ReadAll(target);
    EXPECT_NE(written.find("10    # number polygon points"), std::string::npos) << written;
    EXPECT_NE(written.find("\n91  90  1  1  1"), std::string::npos) << written;
    EXPECT_NE(written.find("\n600  600  -1  10  1"), std::string::npos) << written;
}

// A point between pixels tracked into the very image it came from stays where it is. Its
// template was placed by offsets truncated towards zero, folding its two halves onto each other
// unevenly, and such points moved by up to 0.75 pixel; tracked points lie between pixels, so
// every step after the first through a set added an error of a pixel or more.
TEST(KorvoProgram, APointBetweenPixelsTrackedIntoItsOwnImageStaysWhereItIs) {
    const Folder folder("track_between_pixels");
    fs::create_directories(folder / "ObjectData");
    fs::copy_file(TestData("app/track/blob.0001.tif"), folder / "blob.0001.tif");
    fs::copy_file(TestData("app/track/blob.0001.tif"), folder / "blob.0002.tif");
    const char* const positions[] = {"88.25  88.75", "128.75  128.25", "168.375  88.625", "88.5  168.125", "127.875  167.5"};
    {
        std::ofstream mesh(folder / "ObjectData" / "blob.0001.O");
        mesh << "## Structure Points List\n5    # number polygon points\n\n";
        for (int k = 0; k < 5; ++k) mesh << positions[k] << "  1  " << k + 1 << "  1   # x, y, value, iden, home\n";
        mesh << "\n## Structure Polygons List\n0    # number polygons\n\n## StructureEdgesList\n0    # number edges\n";
    }
    const fs::path target = folder / "ObjectData" / "blob.0002.O";
    std::ofstream(folder / "steps.txt") << kBlobTracking << "expect file " << target.string() << "\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string written = ReadAll(target);
    for (int k = 0; k < 5; ++k)
        EXPECT_NE(written.find("\n" + std::string(positions[k]) + "  1  " + std::to_string(k + 1) + "  1"), std::string::npos)
            << "point " << k + 1 << " at " << positions[k] << "\n" << written;
}

// A search region typed far larger than the image is walked only where it meets the image:
// half sizes of a million micrometres track the set at once (they were walked through the
// empty space around the image for hours); half sizes beyond that are refused by the dialog.
TEST(KorvoProgram, ASearchRegionFarLargerThanTheImageTracksAtOnce) {
    const Folder folder("track_large_window");
    fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder.Path(), fs::copy_options::recursive);
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Search Region (um): X half size = 100000000\n"
                 "dialog try\n"
                 "command Track All Points to Next Image\n"
                 "dialog set Search Region (um): X half size = 1000000\n"
                 "dialog set Search Region (um): Y half size = 1000000\n"
                 "dialog ok\n"
                 "command Track All Points to Next Image\n"
                 "wait file " << (folder / "ObjectData" / "blob.0002.O").string() << "\n";
    }
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("refused: Tracking Parameters: The half sizes must be at most 1000000."), std::string::npos)
        << run.out;
    EXPECT_NE(ReadAll(folder / "ObjectData" / "blob.0002.O").find("# x, y, value, iden, home"), std::string::npos);
}

// "Export to CSV (All Images)" on a document opened from one file: a row for every file of
// the set (the second has no digitisation yet), into the first file's ObjectData folder.
TEST(KorvoProgram, ExportsTheDigitisationsOfEveryImageToCsv) {
    Folder folder("export_csv");
    fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder.Path(), fs::copy_options::recursive);
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Export to CSV (All Images)\n"
                 "expect file " << (folder / "ObjectData" / "Edges.csv").string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    const std::string points = ReadAll(folder / "ObjectData" / "Points.csv");
    EXPECT_EQ(points.rfind("Time,1X,1Y,2X,2Y,", 0), 0u) << points;
    EXPECT_NE(points.find("\r\n1,"), std::string::npos) << points;
    EXPECT_NE(points.find("\r\n2, , , , "), std::string::npos) << points;
    std::size_t lines = 0;
    for (std::size_t at = points.find("\r\n"); at != std::string::npos; at = points.find("\r\n", at + 2)) ++lines;
    EXPECT_EQ(lines, 3u) << points;
    for (const char* table : {"Polygons.csv", "ApicalNodes.csv", "BasalNodes.csv"})
        EXPECT_TRUE(fs::exists(folder / "ObjectData" / table)) << table;
}

// A series number beyond an int does not wrap to a negative time: the file's row gets the time
// 0, and the export and the opening of the file say why.
TEST(KorvoProgram, ASeriesNumberBeyondAnIntIsReadAs0AndSaid) {
    Folder folder("export_csv_large_key");
    fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder.Path(), fs::copy_options::recursive);
    fs::rename(folder / "blob.0002.tif", folder / "blob.2147483648.tif");
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Export to CSV (All Images)\n"
                 "expect file " << (folder / "ObjectData" / "Points.csv").string() << "\n"
                 "key .\nexpect title blob.2147483648.tif\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    const std::string points = ReadAll(folder / "ObjectData" / "Points.csv");
    EXPECT_NE(points.find("\r\n1,"), std::string::npos) << points;
    EXPECT_NE(points.find("\r\n0, , , , "), std::string::npos) << points;
    EXPECT_EQ(points.find("e+09"), std::string::npos) << points;
    const std::string note = "blob.2147483648.tif: the series number 2147483648 in the file name lies beyond the keys of "
                             "a file set (-2147483648 to 2147483647); it is read as 0";
    const std::string out = ReadAll(folder / "stdout.txt");
    EXPECT_NE(out.find("output: Export to CSV (All Images): " + note), std::string::npos) << out;
    EXPECT_NE(out.find("output: " + note), std::string::npos) << out;
}

// "Open File Set" through its picker: five files, every second one opened into one document
// (no navigation). The picture of the picker is kept.
TEST(KorvoProgram, OpensAFileSetAsOneDocument) {
    Folder folder("file_set");
    for (int k = 1; k <= 5; ++k)
        fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif",
                      folder / ("blob.000" + std::to_string(k) + ".tif"));
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Files = blob.0001.tif ; blob.0002.tif ; blob.0003.tif ; blob.0004.tif ; blob.0005.tif\n"
                 "dialog set Open Every = 2\n"
                 "dialog screenshot " << (folder / "picker.png").string() << "\n"
                 "dialog ok\n"
                 "command Open File Set\n"
                 "expect entries 3\n"
                 "expect title blob.0001.tif\n"
                 "key .\nexpect title blob.0003.tif\n"
                 "screenshot " << (folder / "set.png").string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), "--script " + Quoted(folder / "steps.txt")), 0) << Said(folder.Path());
    for (const char* picture : {"picker.png", "set.png"}) {
        EXPECT_TRUE(fs::exists(folder / picture)) << picture;
        if (fs::exists(folder / picture)) EXPECT_GT(fs::file_size(folder / picture), 1000u) << picture;
    }
}

// "Open All Recursive" steps through the images of a folder and its sub-folders; a folder
// named like an image ("scan.tif") is no image and is not stepped onto (the step stopped on it
// with "is a folder, not a regular file").
TEST(KorvoProgram, OpenAllRecursivePassesOverAFolderNamedLikeAnImage) {
    Folder folder("recursive");
    const fs::path root = folder / "root";
    fs::create_directories(root / "scan.tif");
    const fs::path blob = fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif";
    for (const fs::path& image : {root / "A.tif", root / "b.tif", root / "scan.tif" / "x.tif", root / "c.tif"})
        fs::copy_file(blob, image);
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set File = " << root.string() << "\ndialog ok\ncommand Open All Recursive\n"
              << "expect title A.tif\nkey .\nexpect title b.tif\nkey .\nexpect title c.tif\nkey .\n"
                 "expect title x.tif\nkey ,\nexpect title c.tif\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), "--script " + Quoted(folder / "steps.txt")), 0) << Said(folder.Path());
}

// A file shown in a window already is not opened into a second document, whose save would
// replace what the first saved: "Open All Recursive" brings that window forward, as opening the
// file alone does, and "Open File Set" leaves the file out of the set (bringing its window
// forward when nothing else is left).
TEST(KorvoProgram, OpeningASetDoesNotOpenAFileShownAlreadyASecondTime) {
    const struct {
        const char* name;
        const char* steps;
        int documents;
        const char* said;
    } cases[] = {
        {"recursive", "dialog set File = {root}\ndialog ok\ncommand Open All Recursive\nexpect title A.tif\n", 1,
         "A.tif is open in a window already; that window is brought forward"},
        {"set", "dialog set Files = A.tif ; b.tif\ndialog ok\ncommand Open File Set\nexpect entries 1\nexpect title b.tif\n",
         2, "Open File Set: 1 file is open in a window already and is left out of the set:"},
        {"set-of-one", "dialog set Files = A.tif\ndialog ok\ncommand Open File Set\nexpect title A.tif\n", 1,
         "Open File Set: 1 file is open in a window already"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("open_shown_") + c.name);
        const fs::path root = folder / "root";
        fs::create_directories(root);
        const fs::path blob = fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif";
        for (const char* name : {"A.tif", "b.tif"}) fs::copy_file(blob, root / name);
        std::string steps = c.steps;
        if (const std::size_t at = steps.find("{root}"); at != std::string::npos) steps.replace(at, 6, root.string());
        std::ofstream(folder / "steps.txt") << "expect documents 1\n" << steps << "expect documents " << c.documents << "\n";
        const KorvoRun run = RunKorvoIn(root, Quoted(root / "A.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
}

// "Save As" a movie of a file set of three models, each the example moved by its own offset:
// one frame per model in the order of the set, the frame fitted to the first and the last
// model (output width 400, a tenth margin: 400 x 336 for their span of 124.6 x 100 units) and
// each model drawn where its offset puts it.
TEST(KorvoProgram, AMovieOfAFileSetOfModelsHasOneFramePerModelInItsOrderAndPlace) {
    const Folder folder("model_movie");
    const double offsets[3][2] = {{0, 0}, {30, -7}, {12, 20}};
    for (int k = 0; k < 3; ++k) {
        std::istringstream in(ReadAll(Example("pulled-patch.txt")));
        std::ofstream out(folder / ("run.000" + std::to_string(k + 1) + ".txt"));
        bool nodes = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("BEGIN_", 0) == 0 || line.rfind("END", 0) == 0) nodes = line == "BEGIN_NODES";
            else if (nodes && !line.empty()) {
                // id, current x and y, initial x and y: all moved.
                std::istringstream fields(line);
                int id;
                double v[4];
                fields >> id >> v[0] >> v[1] >> v[2] >> v[3];
                std::ostringstream moved;
                moved.precision(17);
                moved << id << '\t' << v[0] + offsets[k][0] << '\t' << v[1] + offsets[k][1] << '\t'
                      << v[2] + offsets[k][0] << '\t' << v[3] + offsets[k][1];
                line = moved.str();
            }
            out << line << '\n';
        }
    }
    const fs::path movie = folder / "models.avi";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Compression type = NONE\ndialog set Output Width (pixels) = 400\n"
                 "dialog set Frame Rate (fps) = 3\ndialog ok\ncommand AVI Settings\n"
                 "dialog set Files = run.0001.txt ; run.0002.txt ; run.0003.txt\ndialog ok\ncommand Open File Set\n"
                 "expect entries 3\n"
                 "dialog set File = " << movie.string() << "\ndialog ok\ncommand Save &As...\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), "--script " + Quoted(folder / "steps.txt")), 0) << Said(folder.Path());
    const int w = 400, h = 336;
    korvo::testing::ExpectVideo(movie, "rawvideo", w, h, 3, 3);
    const std::vector<unsigned char> rgb = korvo::testing::DecodeRgb(movie);
    ASSERT_EQ(rgb.size(), 3u * w * h * 3);
    // The drawn box of each frame: every pixel that is not the grey background.
    struct Box { int left = w, top = h, right = -1, bottom = -1; };
    Box boxes[3];
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &rgb[((static_cast<std::size_t>(f) * h + y) * w + x) * 3];
                if (p[0] == 128 && p[1] == 128 && p[2] == 128) continue;
                Box& b = boxes[f];
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
    ASSERT_GE(boxes[0].right, 0);
    // 320 pixels over the 124.6 units from x -8.66 (the first model) to 115.92 (the last).
    const double scale = 320.0 / (115.92304845413264 + 8.6602540378443873);
    for (int f = 1; f < 3; ++f) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(boxes[f].left - boxes[0].left, offsets[f][0] * scale, 1.0);
        EXPECT_NEAR(boxes[f].right - boxes[0].right, offsets[f][0] * scale, 1.0);
        EXPECT_NEAR(boxes[f].top - boxes[0].top, -offsets[f][1] * scale, 1.0);   // y up in the model
        EXPECT_NEAR(boxes[f].bottom - boxes[0].bottom, -offsets[f][1] * scale, 1.0);
    }
}

// "Save As" a movie of a set opened from one of its files (a document that holds one image at
// a time) makes a frame of every file of the set, not only of the image shown; a file of the
// set that cannot be read is named and left out.
TEST(KorvoProgram, AMovieOfASetOpenedFromAFileHasAFrameForEveryFile) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged);
        Folder folder(damaged ? "navigation_movie_damaged" : "navigation_movie");
        fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder.Path(), fs::copy_options::recursive);
        if (damaged) std::ofstream(folder / "blob.0003.tif") << "not an image";
        const fs::path movie = folder / "set.avi";
        std::ofstream(folder / "steps.txt") << "dialog set Compression type = NONE\ndialog set Frame Rate (fps) = 2\n"
                                               "dialog ok\ncommand AVI Settings\n"
                                               "key .\nexpect title blob.0002.tif\n"
                                               "dialog set File = "
                                            << movie.string() << "\ndialog ok\ncommand Save &As...\n"
                                            << (damaged ? "expect message was made without these files of the set\n" : "");
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        auto info = korvo::testing::ProbeVideo(movie);
        EXPECT_EQ(info["nb_read_frames"], "2") << run.out;
        EXPECT_EQ(info["errors"], "");
        if (damaged) EXPECT_NE(run.out.find((folder / "blob.0003.tif").string()), std::string::npos) << run.out;
    }
}

// "Create AVI Summaries" and "Open Time Set From MultiView" on a recording of three time
// folders: the view's movie with three frames, then the view opened as one document.
TEST(KorvoProgram, SummarisesAndOpensAViewOfAMultiViewRecording) {
    Folder folder("multi_view");
    const fs::path root = folder / "Embryo";
    for (const char* t : {"T01", "T02", "T03"}) {
        fs::create_directories(root / t);
        fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif",
                      root / t / (std::string("Embryo_T000_P090.") + t + ".tif"));
    }
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Data Root Directory = " << root.string() << "\n"
                 "dialog screenshot " << (folder / "summaries.png").string() << "\n"
                 "dialog ok\n"
                 "command Create AVI Summaries\n"
                 "dialog set First Folder = " << (root / "T01").string() << "\n"
                 "dialog set Last Folder = " << (root / "T03").string() << "\n"
                 "dialog set MultiView Angle = Embryo_T000_P090\n"
                 "dialog screenshot " << (folder / "tree.png").string() << "\n"
                 "dialog ok\n"
                 "command Open Time Set From MultiView\n"
                 "expect entries 3\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), "--script " + Quoted(folder / "steps.txt")), 0) << Said(folder.Path());
    const auto movie = korvo::testing::ProbeVideo(root / "Embryo_T000_P090.avi");
    EXPECT_EQ(movie.count("nb_read_frames") ? movie.at("nb_read_frames") : "", "3");
    for (const char* picture : {"summaries.png", "tree.png"}) {
        EXPECT_TRUE(fs::exists(folder / picture)) << picture;
        if (fs::exists(folder / picture)) EXPECT_GT(fs::file_size(folder / picture), 1000u) << picture;
    }
}

// The time-set picker keeps what the user typed and takes the folder highlighted in the tree: a
// step typed in "Open Every" before a button is pressed opens every second folder, and on the
// picker's second opening "--> First Folder" copies the highlighted folder (T003, where the
// first set ended), not the view name remembered from the first. (The button put the old step back, and the folder buttons copied
// the view name "View2" as a folder.)
TEST(KorvoProgram, TheTimeSetPickerKeepsTheStepTypedAndCopiesTheHighlightedFolder) {
    struct Case {
        const char* name;
        std::string steps;   // "@" is the recording's folder
    };
    const Case cases[] = {
        {"step typed, then a button",
         "dialog set First Folder = @/T001\ndialog set Last Folder = @/T005\ndialog set Open Every = 2\n"
         "dialog click --> MultiView Angle\ndialog ok\ncommand Open Time Set From MultiView\nexpect entries 3\n"
         "expect title View2.tif\n"},
        {"second opening",
         "dialog set First Folder = @/T001\ndialog set Last Folder = @/T003\ndialog set MultiView Angle = View2\n"
         "dialog ok\ncommand Open Time Set From MultiView\nexpect entries 3\n"
         "dialog click --> First Folder\ndialog set Last Folder = @/T005\ndialog set Open Every = 2\ndialog ok\n"
         "command Open Time Set From MultiView\nexpect entries 2\nexpect title View2.tif\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder(std::string("time_set_picker_") + (c.name[0] == 's' && c.name[1] == 't' ? "step" : "twice"));
        const fs::path root = folder / "rec";
        for (int t = 1; t <= 5; ++t)
            for (const char* view : {"View1.tif", "View2.tif"}) {
                fs::create_directories(root / ("T00" + std::to_string(t)));
                fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif",
                              root / ("T00" + std::to_string(t)) / view);
            }
        // The tree opens on the view file of the last time folder, as a user picks the view.
        std::ofstream(folder / "Korvo.ini") << "[Settings]\nCurrentDir=" << (root / "T005" / "View2.tif").string() << "\n";
        std::string steps = c.steps;
        for (std::size_t at = steps.find('@'); at != std::string::npos; at = steps.find('@', at))
            steps.replace(at, 1, root.string());
        std::ofstream(folder / "steps.txt") << steps;
        const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

// The time set asked for when a window shows it already (stepped on to its second image, its
// first image digitised and saved) brings that window forward: a second document of the same
// files let a save from either replace what the other had saved, unasked.
TEST(KorvoProgram, TheTimeSetOpenAlreadyIsBroughtForwardNotOpenedAgain) {
    Folder folder("time_set_open_again");
    const fs::path root = folder / "rec";
    for (const char* t : {"T000", "T010", "T020", "T030"})
        for (const char* view : {"E_P030_", "E_P045_"}) {
            fs::create_directories(root / t);
            fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif",
                          root / t / (std::string(view) + t + ".tif"));
        }
    const std::string ask = "dialog set First Folder = " + (root / "T000").string() + "\ndialog set Last Folder = " +
                            (root / "T030").string() + "\ndialog set MultiView Angle = E_P045\ndialog set Open Every = 2\n"
                            "dialog ok\ncommand Open Time Set From MultiView\n";
    std::ofstream(folder / "steps.txt") << ask << "expect entries 2\ncommand Node\ncommand Add\nclick 10 10\n"
                                           "expect points 1\nkey .\nexpect title E_P045_T020.tif\n"
                                        << ask
                                        << "expect documents 1\nexpect title E_P045_T020.tif\nkey .\n"
                                           "expect title E_P045_T000.tif\nexpect points 1\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("this set is open in a window already; that window is brought forward"), std::string::npos)
        << run.out;
    const std::string saved = ReadAll(root / "T000" / "ObjectData" / "E_P045_T000.O");
    EXPECT_NE(saved.find("1    # number polygon points"), std::string::npos) << saved;
}

// A model file chosen with "&Open..." in an image document is added to its list, and the
// document stays an image document of its image's size: the image is drawn at its pixels and
// a click on a digitised point picks it. (The document became a model document of 1000 x 800:
// the image stretched over it, its points drawn and picked through the model's transform.)
TEST(KorvoProgram, AModelOpenedIntoAnImageDocumentKeepsTheImageSizeAndItsClicks) {
    Folder folder("model_into_image");
    fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder.Path(), fs::copy_options::recursive);
    fs::copy_file(Example("pulled-patch.txt"), folder / "patch.txt");
    const fs::path table = folder / "selected.xls";
    std::ofstream(folder / "steps.txt") << "expect size 256 x 256\ndialog set File = " << (folder / "patch.txt").string()
                                        << "\ndialog ok\ncommand &Open...\nexpect entries 2\nexpect title blob.0001.tif\n"
                                           "expect size 256 x 256\nexpect points 9\ncommand Node\ncommand Select\n"
                                           "click 88 88\nclick 168 168\ndialog set File = "
                                        << table.string() << "\ndialog ok\ncommand Export Selected Points to Excel\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string selected = ReadAll(table);
    EXPECT_EQ(selected.rfind("FileName\tTime\tX1\tY1\tX9\tY9\t", 0), 0u) << selected;
    EXPECT_NE(selected.find("\nblob.0001.tif\t1\t88\t88\t168\t168\t"), std::string::npos) << selected;
}

// "Export to CSV (All Images)" writes its five tables under fixed names beside the
// digitisations: a table there already (an earlier export, or the user's own) is replaced only
// when the user says so, asked once; No writes no table and says so.
TEST(KorvoProgram, ExportToCsvAsksOnceBeforeReplacingItsTables) {
    const char* tables[] = {"Points.csv", "Polygons.csv", "ApicalNodes.csv", "BasalNodes.csv", "Edges.csv"};
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        Folder folder(yes ? "csv_replace_yes" : "csv_replace_no");
        fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder.Path(), fs::copy_options::recursive);
        const std::string own = "my own table\n";
        std::ofstream(folder / "ObjectData" / "Points.csv") << own;
        std::ofstream(folder / "steps.txt") << (yes ? "answer yes\n" : "answer no\n")
                                            << "command Export to CSV (All Images)\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find((folder / "ObjectData" / "Points.csv").string() + " exists already and would be replaced"),
                  std::string::npos)
            << run.out;
        const std::string points = ReadAll(folder / "ObjectData" / "Points.csv");
        if (yes) {
            EXPECT_NE(points, own);
            for (const char* t : tables) EXPECT_TRUE(fs::exists(folder / "ObjectData" / t)) << t;
        } else {
            EXPECT_EQ(points, own);
            for (const char* t : tables)
                if (std::string(t) != "Points.csv") EXPECT_FALSE(fs::exists(folder / "ObjectData" / t)) << t;
            EXPECT_NE(run.out.find("no table was written"), std::string::npos) << run.out;
        }
    }
}

// A chain naming a point the digitisation does not have is told, but the file is written all
// the same (its other chains done): it counts as written, with its warning, and the run ends
// well. It was told as "not done" (an error, status 5) after the file had been written.
TEST(KorvoProgram, AFileWrittenWithAWarningCountsAsWritten) {
    struct Case {
        const char* name;
        const char* command;
        const char* current;   // the image the document is opened on
        std::vector<std::pair<std::string, std::string>> files;   // .O name, text
        const char* written;   // the .O written with the warning
        const char* said;
    };
    const std::string chained =
        "## Structure Points List\n5    # number polygon points\n\n"
        "10  10  1  1  1   # x, y, value, iden, home\n30  40  1  2  1   # x, y, value, iden, home\n"
        "60  50  1  3  1   # x, y, value, iden, home\n100  20  1  4  1   # x, y, value, iden, home\n"
        "120  60  1  5  1   # x, y, value, iden, home\n\n## Structure Polygons List\n0    # number polygons\n\n"
        "## MultiEdgeList\n2\n1\t5 1 2 3 4 5\n2\t3 1 99 5\n";
    const std::string plain =
        "## Structure Points List\n2    # number polygon points\n\n"
        "20  40  1  1  1   # x, y, value, iden, home\n120  80  1  2  1   # x, y, value, iden, home\n\n"
        "## Structure Polygons List\n0    # number polygons\n";
    const std::string templ =
        "## Structure Points List\n6    # number polygon points\n\n"
        "10  10  1  1  1   # x, y, value, iden, home\n100  10  1  2  5   # x, y, value, iden, home\n"
        "50  80  1  3  6   # x, y, value, iden, home\n30  11  1  7  1   # x, y, value, iden, home\n"
        "40  12  1  8  1   # x, y, value, iden, home\n90  13  1  9  1   # x, y, value, iden, home\n\n"
        "## Structure Polygons List\n1    # number polygons\n\n1  1 Poly ID\n0  # Polygon selected for texture mapping\n"
        "177 241 0  # Poly color\n3  # number lines\n1 2 3 1\n\n## MultiEdgeList\n1\n1\t5 1 7 99 9 2\n";
    const Case cases[] = {
        {"equi-space", "Equi-Space MultiEdges (All Images)", "a.0001.tif", {{"a.0001.O", chained}, {"a.0002.O", plain}},
         "a.0001.O", "a.0001.tif (written): Inconsistant Mesh"},
        {"sync", "Sync to this ObjectData (All Images)", "a.0001.tif", {{"a.0001.O", templ}, {"a.0002.O", plain}},
         "a.0002.O", "a.0002.tif (written): Inconsistant Mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder(std::string("written_with_warning_") + (c.name[0] == 'e' ? "equi" : "sync"));
        fs::create_directories(folder / "ObjectData");
        for (const char* image : {"a.0001.tif", "a.0002.tif"})
            fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif", folder / image);
        for (const auto& [name, text] : c.files) std::ofstream(folder / "ObjectData" / name) << text;
        const std::string before = ReadAll(folder / "ObjectData" / c.written);
        std::ofstream(folder / "steps.txt") << "command " << c.command << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / c.current) + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("not done"), std::string::npos) << run.out;
        EXPECT_NE(ReadAll(folder / "ObjectData" / c.written), before) << "the file was written";
    }
}

// The multi-view commands over folders that hold nothing of their list say so in a message
// (not only a line per view in the output window), and "Auto Compute Strain Rates" refuses
// time folders that are not there or not side by side before it looks at any view.
TEST(KorvoProgram, MultiViewCommandsSayWhenNothingOfTheirListWasFound) {
    struct Case {
        const char* name;
        const char* command;
        std::vector<std::pair<std::string, std::string>> fields;   // label, folder below the root
        const char* said;
    };
    const Case cases[] = {
        {"no_views_strain", "Auto Compute Strain Rates", {{"Time Directory 1", "T01"}, {"Time Directory2", "T02"}},
         "holds an image of a view of the strain-rate list (a name beginning with Embryo_T000_P013, ...): no strain "
         "rates were computed"},
        {"missing_first", "Auto Compute Strain Rates", {{"Time Directory 1", "T07"}, {"Time Directory2", "T02"}},
         "T07 is not a folder: no strain rates were computed"},
        {"missing_last", "Auto Compute Strain Rates", {{"Time Directory 1", "T01"}, {"Time Directory2", "T2"}},
         "T2 is not a folder: no strain rates were computed"},
        {"last_elsewhere", "Auto Compute Strain Rates", {{"Time Directory 1", "T01"}, {"Time Directory2", "T02/inner"}},
         "does not lie beside the first"},
        {"no_views_avi", "Create AVI Summaries", {{"Data Root Directory", ""}}, "no movie was written"},
    };
    for (const Case& c : cases) {
        Folder folder(c.name);
        const fs::path root = folder / "Embryo";
        for (const char* t : {"T01", "T02"}) {
            fs::create_directories(root / t);
            // An image of a view of neither list.
            fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif",
                          root / t / (std::string("Embryo_T999_P999.") + t + ".tif"));
        }
        fs::create_directories(root / "T02" / "inner");
        std::string steps;
        for (const auto& [label, below] : c.fields)
            steps += "dialog set " + label + " = " + (below.empty() ? root : root / below).string() + "\n";
        steps += "dialog ok\ncommand " + std::string(c.command) + "\nexpect message " + c.said + "\n";
        { std::ofstream(folder / "steps.txt") << steps; }
        const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.out << run.err;
        EXPECT_FALSE(fs::exists(root / "T01" / "ObjectDataStrain2")) << c.name;
    }
}

// "Auto Compute Strain Rates" on images without acquisition settings (XSCALE and YSCALE 0)
// says so, naming the image and the scale, in the message that names the view: the grid whose
// half sizes are a quarter of the scales has all its points on one spot. It said that the
// reference points lay on one line (or coincided), and the message sent the user to the
// output window for even that.
TEST(KorvoProgram, StrainRatesOfImagesWithoutAScaleNameTheScale) {
    Folder folder("strain_no_scale");
    const fs::path root = folder / "Embryo";
    int k = 0;
    for (const char* t : {"T01", "T02"}) {
        fs::create_directories(root / t);
        fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "track" / "blob.0001.tif",
                      root / t / ("Embryo_T000_P013.000" + std::to_string(++k) + ".tif"));
    }
    std::ofstream(folder / "steps.txt")
        << "dialog set Time Directory 1 = " << (root / "T01").string() << "\ndialog set Time Directory2 = "
        << (root / "T02").string()
        << "\ndialog ok\ncommand Auto Compute Strain Rates\nexpect message _T000_P013: Embryo_T000_P013.0001.tif has "
           "no acquisition scale (XSCALE 0: the image holds no acquisition settings)\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("lie on one line"), std::string::npos) << run.out;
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
                 "answer yes\nbutton Convert Watershed to Cell 2D\nexpect cells 9\nexpect points 0\n"
                 "screenshot " << window.string() << "\nscreenshot tool " << tool.string() << "\n"
                 "button Create Seeds\n"
                 "button Use Last Generated Seeds (Ajusted)\nbutton Next\nexpect title cells.002.tif\nexpect points 25\n";
    }
    ASSERT_EQ(RunKorvo(folder, "'" + (folder / "cells.001.tif").string() + "' --script '" + (folder / "steps.txt").string() + "'"),
              0)
        << Said(folder);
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

// Coordinate and face files converted through the menu of a model document: the dialog answered
// by the script, the model written beside the files, a face file holding a word named with its
// line while the other pair converts.
TEST(KorvoProgram, ConvertsCoordinateAndFaceFilesFromTheMenu) {
    const Folder folder("xyface");
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "view" / "models" / "cells.txt", folder / "model.txt");
    fs::create_directories(folder / "in");
    std::ofstream(folder / "in" / "sheet.xyz") << "0 0\n1 0\n1 1\n0 1\n";
    std::ofstream(folder / "in" / "sheet.fac") << "1 2 3 4\n";
    std::ofstream(folder / "in" / "bad.xyz") << "0 0\n1 0\n0 1\n";
    std::ofstream(folder / "in" / "bad.fac") << "1 2 3\n3 x 1\n";
    const fs::path picture = folder / "convert.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Select Input Folder = " << (folder / "in").string() << "\n"
              << "dialog screenshot " << picture.string() << "\ndialog ok\n"
              << "command Convert XY + Face Files to Cell2D\n"
              << "expect file " << (folder / "in" / "sheet_Mekon.txt").string() << "\n"
              << "expect message 1 of 2 pairs\n"
              << "expect message bad.fac: line 2: polygon 2: a cell needs at least three nodes\n";
    }
    EXPECT_EQ(RunKorvo(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    EXPECT_FALSE(fs::exists(folder / "in" / "bad_Mekon.txt"));
    ASSERT_TRUE(fs::exists(picture));
    if (const char* keep = std::getenv("KORVO_SCREENSHOT_DIR")) fs::copy_file(picture, fs::path(keep) / "convert.png", fs::copy_options::overwrite_existing);
}

}  // namespace

// "Generate Voronoi2D" from the menu puts the default tissue into the image's entry and
// draws it; the picture of the window is kept in the folder while the test runs.
TEST(KorvoProgram, GeneratesAVoronoiTissueIntoTheCurrentImage) {
    Folder folder("voronoi");
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "view" / "cells.tif", folder / "cells.tif");
    const fs::path picture = folder / "voronoi.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "expect cells 0\ndialog set Number of Cells To Generate = 150.7\ndialog screenshot " << (folder / "dialog.png").string()
              << "\ndialog ok\ncommand Generate Voronoi2D\nexpect cells 150\nscreenshot " << picture.string() << "\n";
    }
    const KorvoRun r = RunKorvoIn(folder.Path(), Quoted(folder / "cells.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_TRUE(fs::exists(folder / "dialog.png"));
}

// "Replace Cell IDs" on the user's path: ids that are no whole number of 0 or more are refused
// and nothing changes; "Repalce All" then renumbers cell 5 as 77 in every model of a navigated
// set of three, each written beside its own file.
TEST(KorvoProgram, ReplacesACellIdInEveryModelOfASet) {
    Folder folder("replace_ids");
    for (int k = 1; k <= 3; ++k) fs::copy_file(Example("pulled-patch.txt"), folder / ("run.000" + std::to_string(k) + ".txt"));
    const fs::path picture = folder / "replace.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Replace Cell IDs\nexpect window Dialog\ncommand Replace Cell IDs\n"
                 "edit From -5\nedit To 77\nbutton Repalce All\n"
                 "edit From five\nbutton Repalce All\n"
                 "edit From 5\nbutton Repalce All\n"
                 "screenshot tool " << picture.string() << "\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    EXPECT_GT(fs::file_size(picture), 1000u);
    int written = 0;
    for (const auto& file : fs::directory_iterator(folder.Path())) {
        const std::string name = file.path().filename().string();
        if (name.size() <= 13 || name.rfind("run.000", 0) != 0 || file.path().extension() != ".txt") continue;
        const std::string model = ReadAll(file.path());
        EXPECT_NE(model.find("\n77\tCell2D"), std::string::npos) << name;
        EXPECT_EQ(model.find("\n5\tCell2D"), std::string::npos) << name;
        ++written;
    }
    EXPECT_EQ(written, 3);
    // The originals are as they were.
    EXPECT_NE(ReadAll(folder / "run.0002.txt").find("\n5\tCell2D"), std::string::npos);
}

// "Replace" writes the renumbered model as its snapshot at the model's time: beside a run of the
// model that is the run's own snapshot of that time, which the window replaced unasked. Now it
// asks: No renumbers nothing and leaves the file as it was; Yes writes over it, and the message
// names the file. "Repalce All" asks the same for the model whose snapshot lands there.
TEST(KorvoProgram, ReplacingACellIdAsksBeforeWritingOverARunsSnapshot) {
    const struct {
        const char* button;
        bool replace;
        const char* said;
    } cases[] = {
        {"Replace", false, "output: Replace cell id: cell 5 keeps its id and nothing was written."},
        {"Replace", true, "output: Replace cell id: cell 5 became 77; written to "},
        {"Repalce All", false, "its snapshot would replace "},
        {"Repalce All", true, "(from "},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.replace ? " yes" : " no"));
        const Folder folder("replace_over_run_" + std::to_string(k++));
        fs::copy_file(Example("pulled-patch.txt"), folder / "p.txt");
        // The run's snapshot of time 0, as the run wrote it (here: the model itself).
        const fs::path snapshot = folder / "p.000000.0000.txt";
        fs::copy_file(folder / "p.txt", snapshot);
        const std::string before = ReadAll(snapshot);
        // The script lies apart: the set of p.txt takes the model files of its folder.
        fs::create_directories(folder / "script");
        std::ofstream(folder / "script" / "steps.txt") << "answer " << (c.replace ? "yes" : "no")
                                            << "\ncommand Replace Cell IDs\nedit From 5\nedit To 77\nbutton " << c.button
                                            << "\nexpect message exists already and would be replaced\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "p.txt") + " --script " + Quoted(folder / "script" / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_EQ(ReadAll(folder / "p.txt").find("\n77\tCell2D"), std::string::npos);
        // The model of p.txt, renumbered, went over the run's snapshot only on Yes.
        if (c.replace) {
            EXPECT_NE(ReadAll(snapshot).find("\n77\tCell2D"), std::string::npos);
            EXPECT_NE(run.out.find(snapshot.string() + (std::string(c.button) == "Replace" ? "." : " (from ")),
                      std::string::npos)
                << run.out;
        } else if (std::string(c.button) == "Replace") {
            EXPECT_EQ(ReadAll(snapshot), before);
        } else {
            // The snapshot's own model is renumbered where it lies; p.txt's model is not written.
            EXPECT_EQ(run.out.find("(from " + (folder / "p.txt").string()), std::string::npos) << run.out;
        }
    }
}

// A new id that a model holds already leaves that model as it was, and the user is told which
// models and why: here every model of the set holds cell 7, so none is renumbered or written.
TEST(KorvoProgram, ReplacingACellIdByOneTakenAlreadyNamesTheModelsLeftAlone) {
    Folder folder("replace_ids_taken");
    for (int k = 1; k <= 2; ++k) fs::copy_file(Example("pulled-patch.txt"), folder / ("run.000" + std::to_string(k) + ".txt"));
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Replace Cell IDs\n"
                 "edit From 5\nedit To 7\nbutton Repalce All\n"
                 "expect message Replace cell id: 2 of the models were left as they were:\n";
    }
    ASSERT_EQ(RunKorvo(folder.Path(), Quoted(folder / "run.0001.txt") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    const std::string said = Said(folder.Path());
    for (const char* name : {"run.0001.txt: The id 7 is taken already; cell 5 keeps its id.",
                             "run.0002.txt: The id 7 is taken already; cell 5 keeps its id."})
        EXPECT_NE(said.find(name), std::string::npos) << said;
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(folder.Path()))
        if (file.path().filename().string().rfind("run.", 0) == 0) names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"run.0001.txt", "run.0002.txt"}));
}

// "Image Difference" from the menu on two open images opens their difference as a new window
// named after both; the file it was read from is gone, and the images' folder holds what it
// held before.
TEST(KorvoProgram, ImageDifferenceOpensANewWindowAndLeavesNoFile) {
    const Folder folder("difference");
    fs::create_directories(folder / "img");
    fs::copy_file(TestData("app/track/blob.0001.tif"), folder / "img" / "a.tif");
    fs::copy_file(TestData("app/track/blob.0002.tif"), folder / "img" / "b.tif");
    const fs::path picture = folder / "difference.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "expect title a.tif\n"
              << "command Image Difference\n"
              << "expect title a.tif-b.tif_Difference.tif\n"
              << "screenshot " << picture.string() << "\n";
    }
    EXPECT_EQ(RunKorvo(folder.Path(), Quoted(folder / "img" / "b.tif") + " " + Quoted(folder / "img" / "a.tif") +
                                          " --script " + Quoted(folder / "steps.txt")),
              0)
        << Said(folder.Path());
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder / "img")) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.tif", "b.tif"}));
    EXPECT_TRUE(fs::exists(picture));
}

// "&Save" writes where the user can find the file, or says where it went. The difference
// window's image was read from a temporary folder that is gone: opening it made that folder
// the current one (kept in the profile too), so a name typed without a folder was saved
// nowhere. An image given a name of another kind ("r55.txt") is written as a TIFF image under
// its own name, and a Windows metafile as an SVG picture: said (they were written without a
// word).
TEST(KorvoProgram, SaveWritesWhereTheUserFindsItOrSaysWhere) {
    struct Case {
        const char* name;
        const char* before;     // steps before the save
        const char* chosen;     // the name given to the picker
        const char* written;    // the file written, below the folder
        const char* said;       // "" nothing told; FOLDER stands for the folder
    };
    const Case cases[] = {
        {"difference window", "command Image Difference\nexpect title a.tif-b.tif_Difference.tif\n", "d.tif",
         "img/d.tif", ""},
        {"an image under a text name", "", "FOLDER/r55.txt", "r55.tif",
         "Save As: written to FOLDER/r55.tif, not to FOLDER/r55.txt: an image is saved as a TIFF image"},
        {"a metafile", "", "FOLDER/view.wmf", "view.svg",
         "Save As: written to FOLDER/view.svg, not to FOLDER/view.wmf: Windows metafiles are not written here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("save_where");
        fs::create_directories(folder / "img");
        fs::copy_file(TestData("app/track/blob.0001.tif"), folder / "img" / "a.tif");
        fs::copy_file(TestData("app/track/blob.0002.tif"), folder / "img" / "b.tif");
        auto filled = [&](std::string text) {
            for (std::size_t at; (at = text.find("FOLDER")) != std::string::npos;) text.replace(at, 6, folder.Path().string());
            return text;
        };
        std::ofstream(folder / "steps.txt") << c.before << "dialog set File = " << filled(c.chosen)
                                            << "\ndialog ok\ncommand &Save\n"
                                            << (*c.said ? "expect message " + filled(c.said) + "\n" : "");
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "img" / "b.tif") + " " +
                                                           Quoted(folder / "img" / "a.tif") + " --script " +
                                                           Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_TRUE(fs::is_regular_file(folder / c.written)) << run.out;
        // The profile keeps the folder the user worked in, not a removed temporary one.
        EXPECT_NE(ReadAll(folder / "Korvo.ini").find("CurrentDir=" + (folder / "img").string() + "\n"), std::string::npos)
            << ReadAll(folder / "Korvo.ini");
    }
}

// "Image Difference" of two images of one depth holds |a - b| at every pixel (12 x 8, the
// second image's values both below and above the first's). An 8-bit image less a 16-bit one is
// refused, naming both depths: the difference wrapped in the 8-bit copy (255 less 56949 came
// out 13) and opened as if it were one.
TEST(KorvoProgram, ImageDifferenceHoldsTheAbsoluteDifferenceOfImagesOfOneDepth) {
    constexpr int W = 12, H = 8;
    std::vector<std::uint8_t> a(W * H), b(W * H);
    std::vector<std::uint16_t> deep(W * H);
    for (int i = 0; i < W * H; ++i) {
        a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 37 % 256);
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i * 11 % 256);
        deep[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i * 683);
    }
    for (const bool sixteen : {false, true}) {
        SCOPED_TRACE(sixteen ? "8-bit less 16-bit" : "8-bit less 8-bit");
        const Folder folder("difference_depths");
        ASSERT_TRUE(greytiff::Write8(folder / "a.tif", W, H, a));
        ASSERT_TRUE(sixteen ? greytiff::Write16(folder / "b.tif", W, H, deep) : greytiff::Write8(folder / "b.tif", W, H, b));
        const fs::path out = folder / "out.tif";
        {
            std::ofstream steps(folder / "steps.txt");
            steps << "expect title a.tif\ncommand Image Difference\n";
            if (sixteen)
                steps << "expect message a.tif has 8-bit samples and b.tif 16-bit ones\nexpect title a.tif\n";
            else
                steps << "expect title a.tif-b.tif_Difference.tif\ndialog set File = " << out.string()
                      << "\ndialog ok\ncommand Save &As...\n";
        }
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "b.tif") + " " + Quoted(folder / "a.tif") +
                                                           " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        if (sixteen) {
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        std::unique_ptr<Image> difference;
        CImageLoader loader;
        ASSERT_EQ(loader.LoadImage(difference, out.string()), CImageLoader::kLoaded);
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * W + x);
                wrong += difference->Get(x, y) != std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
            }
        EXPECT_EQ(wrong, 0);
    }
}

// "Convert Cell2D To CompuCell Potts" from the menu, its prompt answered with the proposed 10
// pixels per cell diameter, writes the project beside the model.
TEST(KorvoProgram, ExportsTheModelForThePottsSimulatorFromTheMenu) {
    const Folder folder("potts");
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "view" / "models" / "cells.txt", folder / "model.txt");
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog ok\n"
              << "command Convert Cell2D To CompuCell Potts\n"
              << "expect file " << (folder / "Potts10" / "model.piff").string() << "\n"
              << "expect file " << (folder / "Potts10" / "Simulation" / "model.xml").string() << "\n"
              << "expect message model written in\n";
    }
    EXPECT_EQ(RunKorvo(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
}

// "Get Cell Element Stats" prints every measure as a number or as "undefined": a model of 3-D
// cells has no edge of a two-dimensional cell and no plane area, so its mean edge length and
// its stresses are undefined (they printed "-nan") and a line says why; a tissue of Cell2D
// cells prints numbers, its mean edge length the hexagons' side; a curved sheet of Cell2DXYZ
// cells counts as no Cell2D in the flat-cell measures.
TEST(KorvoProgram, CellElementStatsPrintNoNotANumber) {
    // A tissue of no "Normal" cell has no Gamma: the measures taken with it are undefined (the
    // normalisation printed -17.3, from Gamma's -1 mark).
    const Folder source("cellstats_source");
    {
        std::string text = ReadAll(Example("pulled-patch.txt"));
        for (std::size_t at = text.find("\tNormal\t"); at != std::string::npos; at = text.find("\tNormal\t", at))
            text.replace(at, 8, "\tOther\t");
        std::ofstream(source / "other.txt", std::ios::binary) << text;
    }
    struct Case {
        const char* name;
        fs::path model;
        std::vector<std::string> lines;   // each printed
        bool everyMeasureANumber;
    };
    const Case cases[] = {
        {"cells3d",
         TestData("engine/foam/cube-row.txt"),
         {"Avg Edge Length = undefined\n", "The model has no edge of a two-dimensional cell",
          "Number of Cells = 3\n", "Constit MF Stress X = undefined\n", "Constit MF Stress T = undefined\n",
          "stress Normalization (2/Gamma/Rho) = undefined\n"},
         false},
        {"cells2d",
         Example("pulled-patch.txt"),
         {"Avg Edge Length = 10.000000\n", "Number of Cells = 30\n", "Constit MF Stress X = 0.0"},
         true},
        {"no Normal cell",
         source / "other.txt",
         {"R (as in Tau = Rt) = -1.000000\n", "stress Normalization (2/Gamma/Rho) = undefined\n",
          "Constit MF Stress X = undefined\n"},
         false},
        // Curved surface cells are no Cell2D: the perimeter ratio, a measure of flat cells, is 0
        // (it printed 4.560738, 3-D perimeters over flattened areas).
        {"cap",
         Example("spherical-cap.txt"),
         {"Perimeter / SquareRoot Area = 0.000000\n", "Number of Cells = 61\n"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("cellstats_") + c.name);
        fs::copy_file(c.model, folder / "model.txt");
        std::ofstream(folder / "steps.txt") << "command Get Cell Element Stats\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("nan"), std::string::npos) << run.out;
        for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << " in " << run.out;
        if (c.everyMeasureANumber) EXPECT_EQ(run.out.find("undefined"), std::string::npos) << run.out;
    }
}

// The Help menu's "Test" writes its B-spline samples into the user's data folder.
TEST(KorvoProgram, TheBSplineTestWritesToTheUsersDataFolder) {
    const Folder folder("bspline");
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "view" / "models" / "cells.txt", folder / "model.txt");
    const fs::path written = folder / "data" / "Tarrowmere" / "bspline2.xls";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Test\n"
              << "expect file " << written.string() << "\n"
              << "expect message the B-spline samples were written to\n";
    }
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string before = saved ? saved : "";
    setenv("XDG_DATA_HOME", (folder / "data").string().c_str(), 1);
    EXPECT_EQ(RunKorvo(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    if (saved) setenv("XDG_DATA_HOME", before.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_GT(fs::file_size(written), 2000u);
}

// "Transform Overlay" from the menu opens its window beside the main one, which stays open
// after "Update".
TEST(KorvoProgram, TransformOverlayOpensAModelessWindow) {
    const Folder folder("overlay");
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "view" / "models" / "cells.txt", folder / "model.txt");
    const fs::path picture = folder / "overlay.png";
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "command Transform Overlay\n"
              << "expect window Transform Overlay\n"
              << "edit X Factor 2\n"
              << "edit X 10\n"
              << "button Update\n"
              << "expect window Transform Overlay\n"
              << "screenshot tool " << picture.string() << "\n";
    }
    EXPECT_EQ(RunKorvo(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt")), 0)
        << Said(folder.Path());
    EXPECT_TRUE(fs::exists(picture));
}

// "Import Outlines" from the menu, its prompt answered with the proposed Z 0, adds the outline
// slice to the image's folder as its channel-2 file and names the missing Segments folder.
TEST(KorvoProgram, ImportsOutlinesFromTheMenu) {
    const Folder folder("outlines");
    fs::create_directories(folder / "frame" / "Outlines");
    fs::copy_file(TestData("app/track/blob.0001.tif"), folder / "frame" / "emb_Z000_C1.frame.tif");
    fs::copy_file(TestData("app/track/blob.0002.tif"), folder / "frame" / "Outlines" / "out_1.tif");
    {
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog ok\n"
              << "command Import Outlines\n"
              << "expect file " << (folder / "frame" / "emb_Z000_C2.frame.tif").string() << "\n"
              << "expect message Outlines: 1 written (channel 2).\n"
              << "expect message Segments: no such folder\n";
    }
    EXPECT_EQ(RunKorvo(folder.Path(), Quoted(folder / "frame" / "emb_Z000_C1.frame.tif") + " --script " +
                                          Quoted(folder / "steps.txt")),
              0)
        << Said(folder.Path());
}

// "Zoom" asks for its two factors in the dialog titled "Zoom": a factor below 0.01, or one that
// draws the 256 x 256 image 32768 pixels wide or more, is refused, naming the dialog and the
// range; the ends of the range are taken, and so are factors past 50 that Zoom In reaches on
// this image (the dialog refused them, also the factor Zoom In had reached, with OK unchanged).
TEST(KorvoProgram, ZoomFactorsOutsideTheirRangeAreRefusedByTheZoomDialog) {
    const Folder folder("zoom_dialog");
    fs::copy_file(TestData("app/track/blob.0001.tif"), folder / "blob.tif");
    struct Case {
        const char* x;
        bool refused;
    };
    const Case cases[] = {{"0", true},   {"60", false},   {"128", true},
                          {"0.01", false}, {"50", false}, {"127", false}};
    std::ostringstream steps;
    for (const Case& c : cases) steps << "dialog set X Zoom Factor = " << c.x << "\ndialog try\ncommand Zoom\n";
    std::ofstream(folder / "steps.txt") << steps.str();
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "blob.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::size_t refusals = 0;
    for (std::size_t at = 0; (at = run.out.find("refused: Zoom: Please enter a X zoom factor from 0.01 to below 128", at)) !=
                             std::string::npos;
         ++at)
        ++refusals;
    std::size_t expected = 0;
    for (const Case& c : cases) expected += c.refused ? 1 : 0;
    EXPECT_EQ(refusals, expected) << run.out;

    // The factors the zoom commands reach, past both ends, are taken with OK unchanged.
    const struct {
        const char* command;
        int times;
        const char* size;
    } reached[] = {{"Zoom In", 6, "16384 x 16384"}, {"Zoom Out", 7, "2 x 2"}};
    for (const auto& r : reached) {
        SCOPED_TRACE(r.command);
        std::ostringstream zoomed;
        for (int k = 0; k < r.times; ++k) zoomed << "command " << r.command << "\n";
        zoomed << "dialog ok\ncommand Zoom\nexpect size " << r.size << "\n";
        std::ofstream(folder / "reached.txt") << zoomed.str();
        const KorvoRun again =
            RunKorvoIn(folder.Path(), Quoted(folder / "blob.tif") + " --script " + Quoted(folder / "reached.txt"));
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_EQ(again.out.find("refused"), std::string::npos) << again.out;
    }
}
