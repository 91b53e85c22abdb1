#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/NoTemporaryFiles.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// korvo-triangle refuses, with the vertex, segment or bound at fault, every outline its
// refinement cannot mesh, and never leaves a node file and an element file of two meshes.

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A square of side `side` with the given hole lines.
std::string Square(const std::string& side, const std::string& holes = "0\n")
{
    return "4 2 0 0\n1 0 0\n2 " + side + " 0\n3 " + side + " " + side + "\n4 0 " + side +
           "\n4 0\n1 1 2\n2 2 3\n3 3 4\n4 4 1\n" + holes;
}

const std::string kSegments4 = "4 0\n1 1 2\n2 2 3\n3 3 4\n4 4 1\n0\n";

}  // namespace

TEST(KorvoTriangle, RefusesOutlinesItCannotMeshNamingTheFault)
{
    struct Case {
        const char* name;
        std::string poly, switches;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"three collinear", "3 2 0 0\n1 0 0\n2 1 0\n3 2 0\n3 0\n1 1 2\n2 2 3\n3 3 1\n0\n", "-q20", 1,
         "segment 1 (line 6) and segment 3 (line 8) overlap"},
        {"collinear, no segments", "3 2 0 0\n1 0 0\n2 1 0\n3 2 0\n0 0\n0\n", "-q20", 1, "all 3 vertices lie on one line"},
        {"four at one point", "4 2 0 0\n1 5 5\n2 5 5\n3 5 5\n4 5 5\n" + kSegments4, "-q20", 1,
         "vertex 1 (line 2) and vertex 2 (line 3) lie at one point (5, 5)"},
        {"vertex at y = 1e308", "4 2 0 0\n1 0 0\n2 100 0\n3 100 1e308\n4 0 100\n" + kSegments4, "-a1000q24", 1,
         "line 4: vertex 3 at (100, 1e+308) lies beyond 1e+15"},
        {"vertex at nan", "4 2 0 0\n1 0 0\n2 100 0\n3 nan 100\n4 0 100\n" + kSegments4, "-q20", 1,
         "line 4: vertex 3 is not a finite point"},
        {"hole crossing the outline",
         "8 2 0 0\n1 0 0\n2 100 0\n3 100 100\n4 0 100\n5 50 50\n6 150 50\n7 150 60\n8 50 60\n"
         "8 0\n1 1 2\n2 2 3\n3 3 4\n4 4 1\n5 5 6\n6 6 7\n7 7 8\n8 8 5\n1\n1 100 55\n",
         "-a1000q24", 1, "segment 2 (line 12) and segment 5 (line 15) cross"},
        {"segment through a vertex",
         "5 2 0 0\n1 0 0\n2 100 0\n3 100 100\n4 0 100\n5 50 0\n5 0\n1 1 2\n2 2 3\n3 3 4\n4 4 1\n5 5 3\n0\n", "-q20", 1,
         "segment 1 (line 8) passes through vertex 5 (line 6)"},
        {"segment twice", "3 2 0 0\n1 0 0\n2 1 0\n3 0 1\n4 0\n1 1 2\n2 2 3\n3 3 1\n4 2 1\n0\n", "-q20", 1,
         "segment 1 (line 6) and segment 4 (line 9) both join vertices 1 and 2"},
        {"hole point at nan", Square("100", "1\n1 nan nan\n"), "-a1000q24", 1,
         "line 12: the point of hole 1 is not a finite point (nan, nan)"},
        {"hole point on a segment", Square("100", "1\n1 50 0\n"), "-q20", 1,
         "the point of hole 1 (50, 0) lies on segment 1 (line 7)"},
        {"vertex numbered twice", "4 2 0 0\n1 0 0\n2 100 0\n2 100 100\n4 0 100\n" + kSegments4, "-q20", 1,
         "line 4: vertex 2 is numbered again (first on line 3)"},
        {"open outline", "4 2 0 0\n1 0 0\n2 100 0\n3 100 100\n4 0 100\n3 0\n1 1 2\n2 2 3\n3 3 4\n0\n", "-q20", 1,
         "the segments enclose no area to mesh"},
        {"huge count", "2147483648 2 0 0\n1 0 0\n", "-q20", 1, "the file announces 2147483648 vertexs but holds only 1"},
        {"area bound of a large square", Square("1e5"), "-a1q20", 1,
         "the maximum area a1 cannot be met: the outline's area of 10000000000 would take about"},
        {"tiny area bound", Square("100"), "-a1e-7q20", 1, "give a maximum area of at least 0.01"},
        // Triangle's own rule: an area bound is above 0 (a0 was taken as no bound at all).
        {"area bound of 0", Square("100"), "-a0q20", 2,
         "the maximum area must be a number above 0 (a0 was given); leave the switch a out for no area bound"},
        {"area bound of 0 in six decimals", Square("100"), "-a0.000000q24.000000P", 2,
         "the maximum area must be a number above 0"},
        {"vertex far away", "5 2 0 0\n1 0 0\n2 100 0\n3 1e5 50\n4 100 100\n5 0 100\n5 0\n1 1 2\n2 2 3\n3 3 4\n4 4 5\n5 5 1\n0\n",
         "-a1q24", 1, "the maximum area a1 cannot be met: the outline's area of 5005000 would take about"},
        {"parts too close for the size", "5 2 0 0\n1 0 0\n2 100 0\n3 1e13 50\n4 100 100\n5 0 100\n5 0\n1 1 2\n2 2 3\n3 3 4\n4 4 5\n5 5 1\n0\n",
         "-q20", 1, "under 1e-10 of the outline's size of 10000000000000"},
        {"vertices too close", "4 2 0 0\n1 0 0\n2 100 0\n3 100 1e-320\n4 0 100\n" + kSegments4, "-q20", 1,
         "e-321 from segment 3 (line 9), under 1e-10 of the outline's size of 100"},
        {"angle beyond reach", Square("100"), "-q59.9", 2, "the minimum angle q59.9 cannot be guaranteed"},
        {"thin sliver", "3 2 0 0\n1 0 0\n2 1000 1\n3 1000 1.001\n3 0\n1 1 2\n2 2 3\n3 3 1\n0\n", "-q33", 1,
         "segment 1 (line 6) and segment 3 (line 8) meet at vertex 1 (line 2) at an angle of 5.7"},
        {"spike far below", "3 2 0 0\n1 0 -2147483648\n2 1 0\n3 2 0\n3 0\n1 1 2\n2 2 3\n3 3 1\n0\n", "-q20", 1,
         "meet at vertex 1 (line 2) at an angle of"},
        {"more vertices than allowed", Square("100"), "-a1q20S100", 1,
         "the mesh passed 104 vertices before meeting the minimum angle q20 and the maximum area a1"},
    };
    for (const Case& c : cases) {
        enginetest::TempDir folder;
        const fs::path poly = folder / "outline.poly";
        WriteText(poly, c.poly);
        const auto r = tooltest::RunProgram(folder, KORVO_TRIANGLE_PATH, c.switches + " " + tooltest::Quoted(poly));
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(folder / "outline.1.node")) << c.name;
        EXPECT_FALSE(fs::exists(folder / "outline.1.ele")) << c.name;
    }
    // A folder is not a file that ends early.
    enginetest::TempDir folder;
    fs::create_directories(folder / "outline.poly");
    const auto r = tooltest::RunProgram(folder, KORVO_TRIANGLE_PATH, "-q20 " + tooltest::Quoted(folder / "outline.poly"));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("outline.poly is a folder, not a .poly file"), std::string::npos) << r.err;
}

// On a full disk (here: a file size limit) the old node and element files stay as they were,
// and no temporary file is left.
TEST(KorvoTriangle, AFailedWriteKeepsBothOldFiles)
{
    enginetest::TempDir folder;
    const fs::path poly = folder / "outline.poly";
    WriteText(poly, Square("100"));
    const auto first = tooltest::RunProgram(folder, KORVO_TRIANGLE_PATH, "-a100q24 " + tooltest::Quoted(poly));
    ASSERT_EQ(first.status, 0) << first.err;
    const auto nodeSize = fs::file_size(folder / "outline.1.node"), eleSize = fs::file_size(folder / "outline.1.ele");
    // A limit the node file fits under and the element file does not.
    const auto blocks = nodeSize / 512 + 1;
    ASSERT_GT(eleSize, blocks * 512) << "the fixture needs an element file larger than its node file";
    WriteText(folder / "outline.1.node", "old node file\n");
    WriteText(folder / "outline.1.ele", "old element file\n");
    const std::string limit = "sh -c 'trap \"\" XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"'";
    const auto full = tooltest::RunProgram(folder, KORVO_TRIANGLE_PATH, "-a100q24 " + tooltest::Quoted(poly), limit);
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("cannot write " + (folder / "outline.1.ele").string()), std::string::npos) << full.err;
    EXPECT_EQ(enginetest::ReadAll(folder / "outline.1.node"), "old node file\n");
    EXPECT_EQ(enginetest::ReadAll(folder / "outline.1.ele"), "old element file\n");
    ExpectNoTemporaryFileIn(folder.Path());
}

// A table name that is a link to the .poly file wrote the node table over the outline (status
// 0); a link from one table's name to the other's left the element table alone under both
// names, and so did a link to the other's name through a folder link ("sub" -> "."), which the
// names, compared as written, did not show, also with the outline named relatively, where the
// one name stayed relative and the other was made absolute (status 0, both tables in one file).
// Each is refused (status 1) naming the names, and nothing is written.
TEST(KorvoTriangle, NoTableLandsOnTheOutlineOrOnTheOtherTable)
{
    const struct {
        const char* link;
        const char* target;
        const char* said;
        bool folderLink = false;   // "sub" -> "." beside the tables
        bool relative = false;     // the outline named from its own folder
    } cases[] = {
        {"outline.1.node", "outline.poly", "outline.1.node leads to "},
        {"outline.1.ele", "outline.poly", "outline.1.ele leads to "},
        {"outline.1.node", "outline.1.ele", " lead to one file ("},
        {"outline.1.ele", "outline.1.node", " lead to one file ("},
        {"outline.1.ele", "sub/outline.1.node", " lead to one file (", true},
        {"outline.1.node", "sub/outline.1.ele", " lead to one file (", true},
        {"outline.1.node", "sub/outline.poly", "outline.1.node leads to ", true},
        {"outline.1.ele", "sub/outline.1.node", " lead to one file (", true, true},
        {"outline.1.node", "sub/outline.1.ele", " lead to one file (", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target + (c.relative ? ", named relatively" : ""));
        enginetest::TempDir folder;
        const fs::path poly = folder / "outline.poly";
        WriteText(poly, Square("100"));
        if (c.folderLink) fs::create_directory_symlink(".", folder / "sub");
        fs::create_symlink(c.target, folder / c.link);
        const auto r = c.relative ? tooltest::RunProgram(folder, KORVO_TRIANGLE_PATH, "-a100q24 outline.poly",
                                                         "cd " + tooltest::Quoted(folder.Path()) + " &&")
                                  : tooltest::RunProgram(folder, KORVO_TRIANGLE_PATH, "-a100q24 " + tooltest::Quoted(poly));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(enginetest::ReadAll(poly), Square("100"));
        EXPECT_TRUE(fs::is_symlink(folder / c.link));
        for (const char* table : {"outline.1.node", "outline.1.ele"})
            if (table != std::string(c.link)) EXPECT_FALSE(fs::exists(folder / table)) << table;
        ExpectNoTemporaryFileIn(folder.Path());
    }
}

// A hole point in no region of the outline cuts nothing: said on standard error, and the mesh
// is still written (it was passed over without a word). A hole point inside its hole says
// nothing and cuts the hole.
TEST(KorvoTriangle, AHolePointInNoRegionIsSaidUnused)
{
    // A square with a square hole outline inside, its hole point far outside both.
    const std::string outline = "8 2 0 0\n1 0 0\n2 100 0\n3 100 100\n4 0 100\n5 40 40\n6 60 40\n7 60 60\n8 40 60\n"
                                "8 0\n1 1 2\n2 2 3\n3 3 4\n4 4 1\n5 5 6\n6 6 7\n7 7 8\n8 8 5\n1\n";
    struct Case {
        const char* hole;
        bool unused;
    };
    for (const Case c : {Case{"1 500 500\n", true}, Case{"1 50 50\n", false}}) {
        enginetest::TempDir folder;
        const fs::path poly = folder / "outline.poly";
        WriteText(poly, outline + c.hole);
        const auto r = tooltest::RunProgram(folder, KORVO_TRIANGLE_PATH, "-q20 " + tooltest::Quoted(poly));
        ASSERT_EQ(r.status, 0) << c.hole << r.err;
        const std::string said = "korvo-triangle: " + poly.string() +
                                 " line 20: the point of hole 1 (500, 500) lies in no region the outline encloses: it "
                                 "is unused and cuts no hole";
        EXPECT_EQ(r.err.find(said) != std::string::npos, c.unused) << c.hole << r.err;
        if (!c.unused) {
            EXPECT_EQ(r.err.find("unused"), std::string::npos) << r.err;
        }
        EXPECT_TRUE(fs::exists(folder / "outline.1.ele")) << c.hole;
    }
}
