#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// korvo-voronoi3d grows a 3-D tissue from a point file; mekon-run runs it. A point file it
// cannot use writes nothing and exits 1 saying why.

namespace {

namespace fs = std::filesystem;

fs::path GridPoints(const fs::path& path)
{
    std::ofstream out(path);
    int k = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int l = 0; l < 3; ++l, ++k)
                out << i * 100 + (k * 7 % 11) << ' ' << j * 100 - (k * 5 % 9) << ' ' << l * 100 + (k * 3 % 13) << " ID "
                    << k + 1 << '\n';
    return path;
}

}  // namespace

TEST(KorvoVoronoi3D, WritesATissueThatRuns)
{
    enginetest::TempDir folder;
    const fs::path points = GridPoints(folder / "points.txt");
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " +
                                                                         tooltest::Quoted(folder / "tissue.model.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path written = folder / "tissue.txt";
    EXPECT_NE(r.out.find(written.string()), std::string::npos) << r.out;
    const std::string text = enginetest::ReadAll(written);
    int cells = 0;
    for (std::size_t at = text.find("\tCell3D\t"); at != std::string::npos; at = text.find("\tCell3D\t", at + 1)) ++cells;
    EXPECT_EQ(cells, 27);
    EXPECT_NE(text.find("\n27\tCell3D"), std::string::npos);   // the IDs of the file
    const auto run = tooltest::RunMekon(folder, tooltest::Quoted(written) + " --steps 2");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("step 2 of 2"), std::string::npos) << run.err;
}

TEST(KorvoVoronoi3D, UnusablePointsWriteNothing)
{
    enginetest::TempDir folder;
    std::ofstream(folder / "one.txt") << "1 2 3\n";
    for (const char* input : {"none.txt", "one.txt"}) {
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH,
                                            tooltest::Quoted(folder / input) + " " + tooltest::Quoted(folder / "out.txt"));
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_NE(r.err.find(input), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder / "out.txt")) << input;
    }
    EXPECT_EQ(tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, "").status, 2);
}

// A point file with a line that cannot be used is refused naming the file and its line, and
// nothing is written: coordinates so large that the cells' extent is infinite, a coordinate
// that is no finite number, a word where a point belongs, a point listed twice, an ID or a
// volume that is no number, and words after the point other than "ID n [volume v]" (they were
// dropped without a word: "1 2 3 4 5 6" was read as the point 1 2 3).
TEST(KorvoVoronoi3D, RefusesUnusableLinesNamingFileAndLine)
{
    struct Case {
        const char* line;   // written as the third line, after two good points
        const char* said;
    };
    const Case cases[] = {
        {"1e308 0 0", "line 3: the coordinate 1e308 is not a finite number"},
        {"-1e308 -1e308 -1e308", "line 3: the coordinate -1e308"},
        {"nan 1 2", "line 3: the coordinate nan"},
        {"1 inf 2", "line 3: the coordinate inf"},
        {"word", "line 3: \"word\" is not a number"},
        {"1 2", "line 3: expected three coordinates"},
        {"0 0 0", "line 3: the point repeats the point of line 1"},
        {"5 6 7 ID x", "line 3: \"ID\" must be followed by a whole number"},
        {"5 6 7 ID 3 volume nan", "line 3: \"volume\" must be followed by a finite number"},
        {"1 2 3 4 5 6", "line 3: \"4\" follows the point, where only \"ID n\" and then \"volume v\" may"},
        {"5 6 7 ID 3.5", "line 3: \"ID\" must be followed by a whole number"},
        {"5 6 7 ID 3 8", "line 3: \"8\" follows the point"},
        {"5 6 7 ID 3 volume 9 10", "line 3: \"10\" follows the point"},
        {"5 6 7 volume 9x", "line 3: \"volume\" must be followed by a finite number"},
        {"5 6 7 volume 9 ID 3", "line 3: \"ID\" follows the point"},
    };
    for (const Case& c : cases) {
        enginetest::TempDir folder;
        const fs::path points = folder / "points.txt", out = folder / "out.txt";
        std::ofstream(points) << "0 0 0\n100 0 0\n" << c.line << "\n0 100 0\n0 0 100\n100 100 100\n";
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " + tooltest::Quoted(out),
                                            "timeout 60");
        EXPECT_EQ(r.status, 1) << c.line << "\n" << r.err;
        EXPECT_NE(r.err.find(points.string() + " " + c.said), std::string::npos) << c.line << "\n" << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.line;
    }

    // A point followed by a million numbers is refused as soon as the first of them is read.
    enginetest::TempDir folder;
    const fs::path points = folder / "points.txt", out = folder / "out.txt";
    {
        std::ofstream file(points);
        file << "0 0 0\n100 0 0\n5 6 7";
        for (int k = 0; k < 1000000; ++k) file << " 1";
        file << "\n0 100 0\n0 0 100\n";
    }
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " + tooltest::Quoted(out),
                                        "timeout 60");
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 500);
    EXPECT_NE(r.err.find(points.string() + " line 3: \"1\" follows the point"), std::string::npos) << r.err.substr(0, 500);
    EXPECT_FALSE(fs::exists(out));
}

// Every point listed twice: refused at the first repeat, not a tissue that stops at step 0.
TEST(KorvoVoronoi3D, RefusesAFileListingEveryPointTwice)
{
    enginetest::TempDir folder;
    const fs::path once = GridPoints(folder / "once.txt"), twice = folder / "twice.txt";
    const std::string text = enginetest::ReadAll(once);
    std::ofstream(twice) << text << text;
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(twice) + " " +
                                                                         tooltest::Quoted(folder / "out.txt"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(twice.string() + " line 28: the point repeats the point of line 1"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(folder / "out.txt"));
}

// A tissue that cannot be written is said once, on standard error.
TEST(KorvoVoronoi3D, AnUnwritableTissueIsSaidOnce)
{
    enginetest::TempDir folder;
    const fs::path points = GridPoints(folder / "points.txt"), out = folder / "missing" / "tissue.txt";
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " + tooltest::Quoted(out));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(tooltest::CountOf(r.out + r.err, out.string()), 1u) << r.out << r.err;
}

// An output that is a folder, or a name with nothing before its first ".", is refused and
// nothing is written ("." used to write the hidden file ".txt" and exit 0).
TEST(KorvoVoronoi3D, RefusesAFolderOrANameWithoutABaseAsTheOutput)
{
    struct Case {
        const char* output;   // as typed in the folder
        const char* said;
    };
    const Case cases[] = {
        {".", ". is a folder; name the model file to write in it"},
        {"..", ".. is a folder"},
        {"sub", "sub is a folder"},
        {"new/", "new/ is a folder"},
        {".tissue.txt", "the output name .tissue.txt has nothing before its first \".\""},
        {"sub/.txt", "the output name sub/.txt has nothing before its first \".\""},
    };
    for (const Case& c : cases) {
        enginetest::TempDir folder;
        fs::create_directories(folder / "sub");
        const fs::path points = GridPoints(folder / "points.txt");
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " '" + c.output + "'",
                                            "cd " + tooltest::Quoted(folder.Path()) + " &&");
        EXPECT_EQ(r.status, 2) << c.output << "\n" << r.err;
        EXPECT_NE(r.err.find(std::string("korvo-voronoi3d: ") + c.said), std::string::npos) << c.output << "\n" << r.err;
        EXPECT_FALSE(fs::exists(folder / ".txt")) << c.output;
        EXPECT_FALSE(fs::exists(folder / "sub" / ".txt")) << c.output;
        EXPECT_FALSE(fs::exists(folder / "sub.txt")) << c.output;
    }
}

// The model goes to the output name cut at its first "." plus ".txt": when that is the points
// file itself, the output is refused and the points stay as they were (they were written over).
TEST(KorvoVoronoi3D, RefusesAnOutputWhoseModelWouldReplaceThePointsFile)
{
    for (const char* output : {"points.model.txt", "points", "points.txt", "./points.v3.txt"}) {
        enginetest::TempDir folder;
        const fs::path points = GridPoints(folder / "points.txt");
        const std::string before = enginetest::ReadAll(points);
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " '" + output + "'",
                                            "cd " + tooltest::Quoted(folder.Path()) + " &&");
        EXPECT_EQ(r.status, 2) << output << "\n" << r.err;
        EXPECT_NE(r.err.find("which is the points file " + points.string() + " itself"), std::string::npos)
            << output << "\n" << r.err;
        EXPECT_EQ(enginetest::ReadAll(points), before) << output;
    }
}

// The model is written to the output name cut at its first "." plus ".txt"; when that is not
// the name given, the program says where it went (an "OUT" became "OUT.txt" without a word).
TEST(KorvoVoronoi3D, SaysTheNameWrittenWhenItIsNotTheOneGiven)
{
    struct Case {
        const char* output;
        const char* written;
        bool said;
    };
    for (const Case& c : {Case{"tissue", "tissue.txt", true}, Case{"tissue.model.txt", "tissue.txt", true},
                          Case{"tissue.txt", "tissue.txt", false}}) {
        enginetest::TempDir folder;
        const fs::path points = GridPoints(folder / "points.txt");
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " +
                                                                             tooltest::Quoted(folder / c.output));
        ASSERT_EQ(r.status, 0) << c.output << "\n" << r.err;
        const fs::path written = folder / c.written;
        EXPECT_TRUE(fs::exists(written)) << c.output;
        EXPECT_EQ(r.out, written.string() + "\n") << c.output;
        EXPECT_EQ(r.err.find("korvo-voronoi3d: the model was written to " + written.string() + " (the output name cut"),
                  c.said ? 0u : std::string::npos)
            << c.output << "\n" << r.err;
    }
}
