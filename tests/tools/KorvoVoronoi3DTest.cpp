#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSFace.h"
#include "engine/model/Node.h"
#include "platform/CrtRandom.h"
#include "platform/Vector3.h"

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
    EXPECT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(run)) << run.status << ": " << run.err;
    EXPECT_NE(run.err.find("step 2 of 2"), std::string::npos) << run.err;
}

// The cell control's exchange length and new-edge length are 0.03 and 0.3 times the tissue's
// mean edge length (36.682 on the 3 x 3 x 3 grid, computed outside our code from the written
// nodes and edges), so that the same points in metres get the same exchanges: fixed lengths of
// 10 and 11 made a surface junction of cells 100 across flip every fourth step, and cells a
// thousandth of that size would never exchange at all. The tool says the lengths it wrote.
TEST(KorvoVoronoi3D, TheCellControlsLengthsFollowTheTissuesMeanEdge)
{
    struct Case {
        double unit;   // the points' coordinates are the grid's times this
        double exchange, newEdge;
        const char* said;
    };
    const Case cases[] = {
        {1.0, 1.100466563984882, 5.50233281992441,
         "korvo-voronoi3d: the cell control \"ECCell3D1\" exchanges an edge shorter than 1.10047 and gives new edges "
         "5.50233: 0.03 and 0.15 of the tissue's mean edge length 36.6822, in place of the fixed 10 and 11"},
        {0.001, 1.100466563984882e-3, 5.50233281992441e-3,
         "exchanges an edge shorter than 0.00110047 and gives new edges 0.00550233: 0.03 and 0.15 of the tissue's "
         "mean edge length 0.0366822,"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        enginetest::TempDir folder;
        const fs::path grid = GridPoints(folder / "grid.txt"), points = folder / "points.txt";
        {
            std::ifstream in(grid);
            std::ofstream out(points);
            out.precision(17);
            double x = 0.0, y = 0.0, z = 0.0;
            std::string id;
            int n = 0;
            while (in >> x >> y >> z >> id >> n) out << x * c.unit << ' ' << y * c.unit << ' ' << z * c.unit << " ID " << n << '\n';
        }
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " +
                                                                             tooltest::Quoted(folder / "tissue.txt"));
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream text(enginetest::ReadAll(folder / "tissue.txt"));
        std::string line;
        double exchange = 0.0, newEdge = 0.0;
        while (std::getline(text, line))
            if (line.rfind("ECCell3D1\t", 0) == 0) std::istringstream(line.substr(10)) >> exchange >> newEdge;
        EXPECT_NEAR(exchange, c.exchange, 1e-9 * c.exchange);
        EXPECT_NEAR(newEdge, c.newEdge, 1e-9 * c.newEdge);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.out, (folder / "tissue.txt").string() + "\n");
    }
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
        {"5 6 7 ID 3.5", "line 3: \"ID\" must be followed by a whole number"},
        {"5 6 7 volume 9x", "line 3: \"volume\" must be followed by a finite number"},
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
}

// Words after a point other than "ID n" and then "volume v" are passed over and the point kept,
// with a warning naming the file, the line and the word (the whole file was refused): a fourth
// number, a lower-case "id", a trailing comment, words after the volume, and a million numbers
// after a point (read at once, not word by word into a refusal).
TEST(KorvoVoronoi3D, KeepsAPointWhoseLineCarriesWordsAfterItAndSaysSo)
{
    struct Case {
        std::string line;   // written as the third line, after two good points
        const char* word;
    };
    std::string million = "5 6 7";
    for (int k = 0; k < 1000000; ++k) million += " 1";
    const Case cases[] = {
        {"1 2 3 4", "4"},
        {"1 2 3 4 5 6", "4"},
        {"5 6 7 id 3", "id"},
        {"5 6 7 ID 3 # cell", "#"},
        {"5 6 7 ID 3 8", "8"},
        {"5 6 7 ID 3 volume 9 10", "10"},
        {"5 6 7 volume 9 ID 3", "ID"},
        {million, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        enginetest::TempDir folder;
        const fs::path points = folder / "points.txt", out = folder / "out.txt";
        std::ofstream(points) << "0 0 0\n100 0 0\n" << c.line << "\n0 100 0\n0 0 100\n100 100 100\n";
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " + tooltest::Quoted(out),
                                            "timeout 60");
        EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
        EXPECT_NE(r.err.find("korvo-voronoi3d: warning: " + points.string() + " line 3: \"" + c.word +
                             "\" follows the point, where only \"ID n\" and then \"volume v\" are read (x y z [ID n "
                             "[volume v]]): it and the rest of the line are passed over, the point is kept\n"),
                  std::string::npos)
            << r.err.substr(0, 1000);
        ASSERT_TRUE(fs::exists(out));
        // Six forming points, six cells: the point of line 3 is one of them.
        CMekonData tissue(out.string());
        ASSERT_EQ(tissue.LoadModel(false), 3) << tissue.LastError();
        int cells = 0;
        for (const auto& [id, element] : tissue.m_Elements) cells += dynamic_cast<const Cell3D*>(element.get()) != nullptr;
        EXPECT_EQ(cells, 6);
    }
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

// A file there already under the cut name, which the user did not name, is never replaced:
// "keep.run1.txt" would have written over "keep.txt". OUT named itself is written as before.
TEST(KorvoVoronoi3D, RefusesToReplaceAFileUnderTheCutNameThatWasNotNamed)
{
    enginetest::TempDir folder;
    const fs::path points = GridPoints(folder / "points.txt");
    enginetest::WriteAll(folder / "keep.txt", "the user's own notes\n");
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH,
                                        tooltest::Quoted(points) + " " + tooltest::Quoted(folder / "keep.run1.txt"));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("the model would be written to " + (folder / "keep.txt").string()), std::string::npos) << r.err;
    EXPECT_EQ(enginetest::ReadAll(folder / "keep.txt"), "the user's own notes\n");
    const auto named = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH,
                                            tooltest::Quoted(points) + " " + tooltest::Quoted(folder / "keep.txt"));
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(enginetest::ReadAll(folder / "keep.txt").find("BEGIN_FILE"), std::string::npos);
}

namespace {

// Thirty points drawn uniformly in a 300 cube (the C runtime's sequence from seed 3), each
// coordinate times `scale`, plus the far points given.
fs::path ScaledCloud(const fs::path& path, double scale, const std::vector<Vector3>& far = {})
{
    tooltest::WriteRandomPoints(path, 30, scale * 300.0, 3);
    std::ofstream out(path, std::ios::app);
    out.precision(17);
    for (const Vector3& p : far) out << p.x << ' ' << p.y << ' ' << p.z << '\n';
    return path;
}

// The nodes of a model file by id.
std::map<int, Vector3> NodesOf(const std::string& text)
{
    std::map<int, Vector3> nodes;
    std::istringstream block(enginetest::BlockText(text, "BEGIN_NODES"));
    for (std::string line; std::getline(block, line);) {
        std::istringstream fields(line);
        int id = 0;
        Vector3 p;
        if (fields >> id >> p.x >> p.y >> p.z) nodes[id] = p;
    }
    return nodes;
}

}  // namespace

// The same cloud of forming points in any unit gives the same tissue, in that unit: qhull's
// merging tolerance was absolute, so cells a hundred-thousandth of a unit across were lost
// without a word (an empty model at 1e-8). A set whose points lie too close together for its spread (one point a billion units
// away) is refused, naming the points that got no cell, and nothing is written.
TEST(KorvoVoronoi3D, EveryScaleOfACloudGivesAllItsCellsOrNamesTheLostOnes)
{
    struct Case {
        const char* name;
        double scale;
        bool far;   // one more point at (1e9, 1e9, 1e9)
    };
    const Case cases[] = {{"unit", 1.0, false}, {"milli", 1e-3, false}, {"micro", 1e-6, false},
                          {"ten nano", 1e-8, false}, {"a far point", 1.0, true}};
    enginetest::TempDir reference;
    const auto made = tooltest::RunProgram(reference, KORVO_VORONOI3D_PATH,
                                           tooltest::Quoted(ScaledCloud(reference / "points.txt", 1.0)) + " " +
                                               tooltest::Quoted(reference / "tissue.txt"));
    ASSERT_EQ(made.status, 0) << made.err;
    const std::map<int, Vector3> unit = NodesOf(enginetest::ReadAll(reference / "tissue.txt"));
    ASSERT_GT(unit.size(), 30u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir folder;
        const fs::path points = ScaledCloud(folder / "points.txt", c.scale,
                                            c.far ? std::vector<Vector3>{{1e9, 1e9, 1e9}} : std::vector<Vector3>{});
        const fs::path tissue = folder / "tissue.txt";
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH,
                                            tooltest::Quoted(points) + " " + tooltest::Quoted(tissue));
        if (c.far) {
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(" of 31 forming points got no cell: line "), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(tissue));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = enginetest::ReadAll(tissue);
        EXPECT_EQ(tooltest::CountOf(text, "\tCell3D\t"), 30u);
        // Node for node the unit tissue, scaled: the same Voronoi vertices in the points' unit
        // (qhull may number them in another order). The model file keeps a coordinate below
        // 1e-8 as it is (it wrote it as 0, and a ten-nano tissue lost its shape).
        std::vector<Vector3> nodes;
        for (const auto& [id, p] : NodesOf(text)) nodes.push_back(p);
        ASSERT_EQ(nodes.size(), unit.size());
        double worst = 0.0;
        for (const auto& [id, p] : unit) {
            const Vector3 expected = p * c.scale;
            double nearest = 1e300;
            for (const Vector3& q : nodes) nearest = std::min(nearest, (q - expected).Length());
            worst = std::max(worst, nearest / c.scale);
        }
        EXPECT_LT(worst, 1e-6) << "largest distance from a node of the unit tissue, in unit lengths";
        // The tissue runs in every unit; the cell control keeps its lengths and tensions in the
        // unit of the points, out of scale with cells smaller than a unit (the generator warns),
        // and its first step swells them far off their volumes: the run ends saying so.
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(tissue) + " --steps 1");
        if (c.scale == 1.0)
            EXPECT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(run)) << run.status << ": " << run.err;
        else
            EXPECT_EQ(run.status, 6) << run.out << run.err;
        if (c.scale != 1.0)
            EXPECT_NE(run.err.find("Cell3D cells whose volume lies over 2 times off its target: "), std::string::npos)
                << run.err;
    }
}

// The cell control's tensions (10), the material's viscosity (1) and the step (0.1) are in the
// points' own unit, so a tension moves a node about 1 in a step whatever the cells' size. A
// cloud a few micrometres across written in metres had its cells swollen from 1e-16 to
// thousands of cubic units in ten steps (the first step alone took them to about 0.1), the run
// ending with 0 and its log saying only, for each cell, "Volume in Error by 1e16 Percent";
// nothing had said the control did not suit the tissue. The generator now says so as it writes
// the tissue, naming the step's reach and the cells'; a cloud of the control's own size says
// nothing.
TEST(KorvoVoronoi3D, SaysWhenTheControlsTensionsAreOutOfScaleWithTheCells)
{
    for (const double scale : {1.0, 1e-3, 1e-6}) {
        SCOPED_TRACE(scale);
        enginetest::TempDir folder;
        const fs::path points = ScaledCloud(folder / "points.txt", scale);
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH,
                                            tooltest::Quoted(points) + " " + tooltest::Quoted(folder / "tissue.txt"));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string said = "korvo-voronoi3d: warning: the cell control \"ECCell3D1\" pulls with face tensions up "
                                 "to 10, which move a node about 1 in one step of 0.1 (on viscosity 1), while the cells "
                                 "reach only about ";
        if (scale == 1.0) {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
            continue;
        }
        const std::size_t at = r.err.find(said);
        ASSERT_NE(at, std::string::npos) << r.err;
        // The reach said is of the cells as written: of the order of the scale.
        const double reach = std::atof(r.err.c_str() + at + said.size());
        EXPECT_GT(reach, 10.0 * scale) << r.err;
        EXPECT_LT(reach, 100.0 * scale) << r.err;
        EXPECT_NE(r.err.find("scale the tensions or the StepSize to the cells before running)"), std::string::npos)
            << r.err;
    }
}

// 400 forming points in a unit cube (the C runtime's sequence from seed 1, so on a grid of 1/32767
// with corners close to one another) and the same cloud in units a thousand times smaller: both
// give the same corners. A merge radius of a millionth of the half-extent merged corners of the
// unit cloud that the larger one keeps (scipy's qhull without merging gives 2439 Voronoi
// vertices for it, with a radius of a millionth of the half-extent 2437, with a hundred-millionth
// 2439).
TEST(KorvoVoronoi3D, ACloudAUnitAcrossKeepsTheCornersItHasInSmallerUnits)
{
    std::vector<std::size_t> counts;
    for (double scale : {1.0, 1000.0}) {
        SCOPED_TRACE(scale);
        enginetest::TempDir folder;
        tooltest::WriteRandomPoints(folder / "points.txt", 400, scale, 1);
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH,
                                            tooltest::Quoted(folder / "points.txt") + " " +
                                                tooltest::Quoted(folder / "tissue.txt"));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = enginetest::ReadAll(folder / "tissue.txt");
        EXPECT_EQ(tooltest::CountOf(text, "\tCell3D\t"), 400u);
        counts.push_back(NodesOf(text).size());
    }
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], counts[1]);
}

// A forming point far from all others (beyond 4.1 ghost spacings in every direction) is closed
// by its own ghosts: its cell touches no other cell, and the tool says so.
TEST(KorvoVoronoi3D, SaysWhichCellTouchesNoOtherCell)
{
    struct Case {
        const char* extra;   // a 28th point line, or none
        const char* said;    // "" for nothing
    };
    const Case cases[] = {{"", ""}, {"2300 100 100 ID 28\n", "korvo-voronoi3d: cell 28 touches no other cell"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        enginetest::TempDir folder;
        const fs::path points = GridPoints(folder / "points.txt");
        std::ofstream(points, std::ios::app) << c.extra;
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " +
                                                                             tooltest::Quoted(folder / "tissue.txt"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(folder / "tissue.txt"));
        if (*c.said) EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        else EXPECT_EQ(r.err.find("touches no other cell"), std::string::npos) << r.err;
    }
}

// Each cell takes the volume of its own point's line: a line without one no longer shifts the
// volumes of the lines after it onto the cells before them.
TEST(KorvoVoronoi3D, EachCellTakesTheVolumeOfItsOwnLine)
{
    enginetest::TempDir folder;
    const fs::path points = folder / "points.txt";
    {
        const std::string grid = enginetest::ReadAll(GridPoints(folder / "grid.txt"));
        std::istringstream lines(grid);
        std::ofstream out(points);
        int id = 0;
        for (std::string line; std::getline(lines, line);) {
            ++id;
            out << line;
            if (id != 2) out << " volume " << 1000 * id;
            out << '\n';
        }
    }
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " +
                                                                         tooltest::Quoted(folder / "tissue.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    CMekonData model((folder / "tissue.txt").string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    for (int id = 1; id <= 27; ++id) {
        const auto* cell = dynamic_cast<const Cell3D*>(model.FindElement(id));
        ASSERT_NE(cell, nullptr) << id;
        if (id == 2) EXPECT_NE(cell->m_InitialVolume, 4000.0) << "cell 2 has no volume of its own";
        else EXPECT_DOUBLE_EQ(cell->m_InitialVolume, 1000.0 * id) << "cell " << id;
    }
}

// Points on a common sphere meet in Voronoi vertices where more than four edges end (and, in
// a regular grid, along edges of four faces). The model's look-up lists hold four edges per
// node and three faces per edge, so the tissue is written and runs, and the tool warns which
// nodes and edges are crowded; IDs that cannot name the cells are a warning too. Standard
// output holds the file written and nothing else: the engine's look-up lines (76 for the
// grid) were printed there ahead of it, and the warnings only there.
TEST(KorvoVoronoi3D, WarnsOnStandardErrorAndPrintsOnlyTheFileWritten)
{
    struct Case {
        const char* name;
        std::string points;   // "" for the jittered grid
        std::vector<std::string> said;   // on standard error; none for nothing
    };
    std::string grid;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int l = 0; l < 3; ++l) grid += std::to_string(i * 100) + " " + std::to_string(j * 100) + " " + std::to_string(l * 100) + "\n";
    const std::string cube = "100 0 0\n-100 0 0\n0 100 0\n0 -100 0\n0 0 100\n0 0 -100\n";
    const Case cases[] = {
        {"grid", grid,
         {"korvo-voronoi3d: warning: the tissue has 32 nodes where more than four edges meet (nodes ",
          " and 27 more) and 36 edges shared by more than three faces (edges ", "a run's neighbour exchanges do not see"}},
        {"cube", cube, {"korvo-voronoi3d: warning: the tissue has 3 nodes where more than four edges meet (nodes 237, 239, 240): "}},
        {"jittered", "", {}},
        {"one line without its ID", "", {"korvo-voronoi3d: warning: 26 IDs read for 27 cells: the cells keep their point numbers"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir folder;
        fs::path points = folder / "points.txt";
        if (!c.points.empty()) {
            std::ofstream(points) << c.points;
        } else {
            GridPoints(points);
            if (!c.said.empty()) {
                std::string text = enginetest::ReadAll(points);
                text = text.substr(0, text.rfind(" ID ")) + "\n";
                std::ofstream(points) << text;
            }
        }
        const fs::path tissue = folder / "tissue.txt";
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " + tooltest::Quoted(tissue));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(tissue));
        EXPECT_EQ(r.out, tissue.string() + "\n");
        for (const std::string& said : c.said) EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        if (c.said.empty()) EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("AddeasyLookupEdge"), std::string::npos) << r.err;
    }
}

// Four hundred points drawn uniformly in a 1000 cube lie in general position: every Voronoi
// corner is met by four cells and lies as far from the points of the two cells on either side
// of each face it bounds. qhull was given the points scaled to unit size with the merge radius
// meant for their own units, 500 times too loose for this cloud: it merged nearby corners (a
// face's corner 0.017 nearer one point than the other) and the tool warned of five crowded
// nodes. The same holds in a larger unit and far from the origin.
TEST(KorvoVoronoi3D, CornersOfRandomPointsAreNotMerged)
{
    struct Case {
        const char* name;
        double scale;
        double shift;
    };
    const Case cases[] = {{"a 1000 cube", 1.0, 0.0}, {"a thousand times larger", 1e3, 0.0}, {"moved by 1e4", 1.0, 1e4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir folder;
        const fs::path points = folder / "points.txt";
        {
            korvo::CrtSrand(11);
            std::ofstream out(points);
            out.precision(17);
            // Two draws a coordinate, so that the points lie on no coarse lattice.
            for (int i = 0; i < 400; ++i) {
                for (int k = 0; k < 3; ++k) {
                    const double u = (korvo::CrtRand() * (korvo::kCrtRandMax + 1.0) + korvo::CrtRand()) / 1073741824.0;
                    out << (k ? " " : "") << c.shift + c.scale * 1000.0 * u;
                }
                out << '\n';
            }
        }
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " +
                                                                             tooltest::Quoted(folder / "tissue.txt"));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("more than four edges meet"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("more than three faces"), std::string::npos) << r.err;
        CMekonData model((folder / "tissue.txt").string());
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        ASSERT_EQ(model.m_Elements.size(), 400u);
        double worst = 0.0;
        int inner = 0;
        for (const auto& [id, face] : model.m_Faces) {
            const auto* a = dynamic_cast<const Cell3D*>(model.FindElement(face->m_Cell1));
            const auto* b = dynamic_cast<const Cell3D*>(model.FindElement(face->m_Cell2));
            if (!a || !b) continue;   // the outer surface, towards a ghost
            ++inner;
            const Vector3 pa = model.FindNode(a->m_CentroidNode)->GetXYZ(), pb = model.FindNode(b->m_CentroidNode)->GetXYZ();
            for (int eid : face->m_Edges) {
                const CSEdge* edge = model.FindEdge(eid);
                for (unsigned nid : {edge->m_Node1, edge->m_Node2}) {
                    const Vector3 v = model.FindNode(static_cast<int>(nid))->GetXYZ();
                    worst = std::max(worst, std::fabs((v - pa).Length() - (v - pb).Length()));
                }
            }
        }
        EXPECT_GT(inner, 1000);
        EXPECT_LT(worst / (1000.0 * c.scale), 1e-9) << "largest difference of a face corner's distances to its two points";
    }
}

namespace {

// `n` forming points spread at random (a fixed seed) through a cube 100 units a side per point
// along each axis, one a line.
fs::path RandomCloud(const fs::path& path, int n)
{
    std::mt19937 draw(12345);
    const double side = 100.0 * std::cbrt(static_cast<double>(n));
    std::uniform_real_distribution<double> at(0.0, side);
    std::ofstream out(path);
    out.precision(17);
    for (int k = 0; k < n; ++k) out << at(draw) << ' ' << at(draw) << ' ' << at(draw) << '\n';
    return path;
}

}  // namespace

// A large tissue tells each stage of its making on standard error as it begins (a million
// points ran 150 s without a line), and standard output still holds only the file written.
TEST(KorvoVoronoi3D, ALargeTissueTellsItsProgress)
{
    enginetest::TempDir folder;
    const fs::path points = RandomCloud(folder / "points.txt", 5000), out = folder / "tissue.txt";
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " + tooltest::Quoted(out),
                                        "timeout 300");
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(r.out, out.string() + "\n");
    std::size_t at = 0;
    for (const std::string& stage :
         {"] 5000 forming points read from " + points.string(), std::string("] adding ghost points round the 5000 forming points"),
          std::string("] qhull: the Voronoi diagram of "), std::string("] qhull done: the "),
          std::string("] faces of the cells built for 10% of the "),
          std::string("] faces of the cells built for 90% of the "), std::string("] finishing the tissue"),
          "] writing the tissue to " + out.string()}) {
        const std::size_t found = r.err.find(stage, at);
        ASSERT_NE(found, std::string::npos) << stage << "\n" << r.err.substr(0, 2000);
        EXPECT_EQ(r.err.rfind("korvo-voronoi3d: [", found), r.err.rfind('\n', found) + 1) << stage;
        at = found;
    }
    // A small tissue says nothing of its progress.
    const fs::path few = RandomCloud(folder / "few.txt", 200);
    const auto small = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(few) + " " +
                                                                              tooltest::Quoted(folder / "small.txt"));
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(small.err.find("korvo-voronoi3d: ["), std::string::npos) << small.err;
}

// Under a memory limit the tissue that finds no memory says so, for the user's own count of
// forming points (qhull's count held the ghost points, its exit code 4 named no cause), and
// writes nothing.
TEST(KorvoVoronoi3D, NoMemoryIsSaidForTheFormingPointsGiven)
{
    enginetest::TempDir folder;
    const fs::path points = RandomCloud(folder / "points.txt", 5000), out = folder / "tissue.txt";
    // 100 MB of address space: the program starts and reads its points, but the cells (about
    // 190 MB) do not fit.
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, tooltest::Quoted(points) + " " + tooltest::Quoted(out),
                                        "ulimit -v 100000; timeout 300");
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("korvo-voronoi3d: no memory for the cells of 5000 forming points\n"), std::string::npos)
        << r.err.substr(0, 2000);
    EXPECT_EQ(r.err.find("qhull refused"), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_FALSE(fs::exists(out));
}

namespace {

// The face slots of the Edge3D records of a model file's text, by edge id.
std::map<int, std::vector<long long>> FaceSlotsOf(const std::string& text)
{
    std::map<int, std::vector<long long>> slots;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int id = 0;
        std::string type;
        if (!(words >> id >> type) || type != "Edge3D") continue;
        long long node = 0, slot = 0;
        words >> node >> node;
        for (int k = 0; k < 3 && words >> slot; ++k) slots[id].push_back(slot);
    }
    return slots;
}

}  // namespace

// A surface edge of a foam (one its cells share with the Medium) has a face slot no face fills.
// korvo-voronoi3d, and the loading of a file, left -1 there, where the exchanges leave the
// Medium's 10000001, by which the exchange tells two surface triangles at a surface node ("Case
// 3 Medium"): in a generated foam that case was said as "Case 3 Not Medium or Case 4". The
// generated file and the snapshot of a foam file holding -1 hold the Medium in every free slot.
TEST(KorvoVoronoi3D, TheFreeFaceSlotsOfSurfaceEdgesHoldTheMedium)
{
    enginetest::TempDir folder;
    const fs::path points = GridPoints(folder / "points.txt");
    const auto made = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH,
                                           tooltest::Quoted(points) + " " + tooltest::Quoted(folder / "grid.txt"));
    ASSERT_EQ(made.status, 0) << made.err;
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "cube-row.txt", folder / "row.txt");
    ASSERT_NE(FaceSlotsOf(enginetest::ReadAll(folder / "row.txt")).size(), 0u);
    struct Case {
        const char* name;
        fs::path file;
    };
    const Case cases[] = {
        {"the foam korvo-voronoi3d wrote", folder / "grid.txt"},
        {"the snapshot of the generated foam", folder / "grid.000000.0000.txt"},
        {"the snapshot of a foam file holding -1 in its free slots", folder / "row.000000.0000.txt"},
    };
    for (const char* stem : {"grid", "row"}) {
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(folder / (std::string(stem) + ".txt")) + " --steps 1");
        EXPECT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(run)) << stem << ": " << run.status << ": " << run.err;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::exists(c.file));
        const auto slots = FaceSlotsOf(enginetest::ReadAll(c.file));
        ASSERT_FALSE(slots.empty());
        int medium = 0;
        for (const auto& [id, faces] : slots) {
            ASSERT_EQ(faces.size(), 3u) << "edge " << id;
            for (long long f : faces) {
                EXPECT_NE(f, -1) << "edge " << id;
                if (f == 10000001) ++medium;
            }
        }
        EXPECT_GT(medium, 0) << "no surface edge";
    }
}
