// The control files of the mesh tool's jobs, as the tool reads them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "batch/PeltraIO.h"
#include "digitizing/CTemplate.h"
#include "tests/digitizing/TempDir.h"

namespace {

// Binary mode keeps the line ends as they were written, so the comparisons hold byte for byte. The
// extra parentheses around the first iterator keep the line from being parsed as a function
// declaration.
std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Blank lines stay as empty strings, so an index equals the line's position in the file. The
// newline at the very end adds no entry.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The start shared by all the Post files: seven lines, two of them blank.
const char* kHeader = "BEGIN_FILE\n\tVersion\t1\n\tProcess\tPost\n\nBEGIN_BLOCK\n\nBEGIN_CONTROLS\n";

TEST(PeltraIO, PostFilesHoldTheirControlLinesInOrder) {
    TempDir dir;
    const std::string c = (dir.Path() / "job.txt").string();
    PeltraIO io;
    struct Case {
        const char* name;
        std::function<int()> write;
        std::string body;
    };
    // The writers run later, in the loop, and use `c` and `io` by reference; each overwrites the
    // same file. Lists of numbers are paired by position: {1, 3, 5} with {2, 4, 6} gives the edges
    // 1 2, 3 4 and 5 6.
    const std::vector<Case> cases = {
        {"remove close nodes", [&] { return io.WriteRemoveCloseNodesFile(c, "/m/emb.3D", 12.0, "/m/emb.LessNodes.off", "/m/emb.LessNodes.3D"); },
         "Input\t/m/emb.3D\nRemoveCloseNodes\t12\nOutputOFF\t/m/emb.LessNodes.off\nOutput3D\t/m/emb.LessNodes.3D\n\n"},
        {"generate mesh", [&] { return io.WriteGenerateMeshFile(c, "/m/a.3D", "/m/a.WithTri.off", "/m/a.WithTri.3D"); },
         "Input\t/m/a.3D\nGenerateMesh\t\nOutputOFF\t/m/a.WithTri.off\nOutput3D\t/m/a.WithTri.3D\n\n"},
        {"vrml", [&] { return io.WriteVRMLFile(c, "/m/a.3D", "/m/a.fgd", "/m/a.FGrid.wrl"); },
         "Input\t/m/a.3D\nOutputVRML\t/m/a.FGrid.wrl\nShowFeatureGrid\t/m/a.fgd\nShowSelectedVertices\t/m/a.fgd\n\n"},
        {"interpolate", [&] { return io.WriteInterpolateFeatureGridFile(c, "/m/a.3D", "/m/a.fgd"); },
         "Input\t/m/a.3D\nInterpolateFeatureGrid\t/m/a.fgd\n\n"},
        {"refine three edges", [&] { return io.WriteRefineEdgesFile(c, "/m/a.3D", "/img", "/img/ObjectData", {1, 3, 5}, {2, 4, 6}); },
         "Input\t/m/a.3D\nObjectDirectory\t/img/ObjectData\nImageDirectory\t/img\n"
         "RefineSelectedEdges  Edge 1 2  Edge 3 4  Edge 5 6\nOutput3D\t/m/a.3D\n\n"},
        {"reconstruct", [&] { return io.WriteReconstructPointsFile(c, "/m/a.3D", "/m/a.new.off", "/img", "/img/O", {7, 9}); },
         "Input\t/m/a.3D\nObjectDirectory\t/img/O\nImageDirectory\t/img\nReconstructPoints  ID 7  ID 9\n"
         "Output3D\t/m/a.3D\nOutputOFF\t/m/a.new.off\n\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(k.write(), 1);
        // The whole file is compared, so an extra, missing or reordered line fails, as does a
        // changed tab or space.
        EXPECT_EQ(Read(c), kHeader + k.body);
    }
}

// Six significant digits are kept, so a large value loses its tail: 1234567 is written as
// 1.23457e+06, which reads back as 1234570.
TEST(PeltraIO, RealsAreWrittenWithoutTrailingZeros) {
    const std::pair<double, const char*> cases[] = {{12.0, "12"}, {0.85, "0.85"}, {1.0, "1"}, {1234567.0, "1.23457e+06"}, {-2.5, "-2.5"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(PeltraIO::Real(value), text);
}

TEST(PeltraIO, TrackingFileCarriesImagesPointsRegionsAndOptions) {
    TempDir dir;
    const std::string c = (dir.Path() / "track.txt").string();
    CSearchParam search;
    search.m_source.m_u = {50, 0};
    search.m_source.m_v = {0, 50};
    search.m_search.m_u = {70, 0};
    search.m_search.m_v = {0, 50};
    // An uneven matrix, so that writing it transposed would show: the F line must read 1, 0.5, 0,
    // 1.
    search.SetMatrix(Matrix2(1, 0.5, 0, 1));
    TrackerOpts options;
    // The two flags differ so that their order in the file can be told apart.
    options.m_flagA = 1;
    options.m_flagB = 0;
    options.m_threshold = 0.85;
    options.m_size = 5;
    PeltraIO io;
    ASSERT_EQ(io.WriteTrackingFile(c, {"/i/a.tif", "/i/b.tif"}, {"/i/O/a.O", "/i/O/b.O"}, {3, 10}, search, options, true,
                                   false, "/i"),
              1);
    const std::vector<std::string> lines = Lines(Read(c));
    // Seven header lines come first, so the control lines start at index 7. Two images, the
    // points, two regions, the matrix, the options, two switches and the output make ten more.
    ASSERT_EQ(lines.size(), 17u);
    EXPECT_EQ(lines[0], "BEGIN_FILE");
    EXPECT_EQ(lines[1], "\tVersion\t1");
    EXPECT_EQ(lines[2], "\tProcess\tTracking");
    // Images and object files are paired by their position in the two lists.
    EXPECT_EQ(lines[7], "ImageObjectList\t/i/a.tif\t/i/O/a.O");
    EXPECT_EQ(lines[8], "ImageObjectList\t/i/b.tif\t/i/O/b.O");
    EXPECT_EQ(lines[9], "Points 3 10");
    EXPECT_EQ(lines[10], "SearchRegion\t70\t0\t0\t50\t1");
    EXPECT_EQ(lines[11], "SourceRegion\t50\t0\t0\t50\t1");
    EXPECT_EQ(lines[12], "F\t1\t0.5\t0\t1");
    // Flag B comes before flag A.
    EXPECT_EQ(lines[13], "TrackerOpts\t0\t1\t0.85\t5");
    EXPECT_EQ(lines[14], "TrackRelativeToFirst\t1");
    EXPECT_EQ(lines[15], "NotUseExistingLocs\t0");
    // The last ten characters are checked in the raw text, because splitting into lines would hide
    // whether the final newline is there.
    EXPECT_EQ(Read(c).substr(Read(c).size() - 10), "Output\t/i\n");

    // Empty lists are accepted. With no image lines "Points" moves up to index 7, and with no
    // numbers it stands without a trailing space.
    ASSERT_EQ(io.WriteTrackingFile(c, {}, {}, {}, search, options, false, true, "/i"), 1);
    EXPECT_EQ(Lines(Read(c))[7], "Points");
}

// A control file that cannot be written says which, and leaves nothing half written.
TEST(PeltraIO, AnUnwritableControlFileIsRefusedNamingIt) {
    TempDir dir;
    // The folder "missing" is not created, so the file cannot be opened. The writer must return 0
    // and must not make the folder itself.
    const std::string c = (dir.Path() / "missing" / "job.txt").string();
    PeltraIO io;
    EXPECT_EQ(io.WriteInterpolateFeatureGridFile(c, "/m/a.3D", "/m/a.fgd"), 0);
    EXPECT_NE(io.LastError().find(c), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

}  // namespace
