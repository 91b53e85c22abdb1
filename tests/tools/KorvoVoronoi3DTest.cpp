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
