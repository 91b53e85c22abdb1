#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// korvo-voronoi writes a ready-to-run tissue; mekon-run runs it.

namespace {

namespace fs = std::filesystem;

// The written model without the processor time of the writing process.
std::string Model(const fs::path& file)
{
    std::string text = enginetest::ReadAll(file);
    const std::string key = "CPU_Time_S\t";
    if (const std::size_t at = text.find(key); at != std::string::npos)
        text.erase(at + key.size(), text.find('\n', at) - at - key.size());
    return text;
}

}  // namespace

TEST(KorvoVoronoi, WritesTheSameTissueTwiceAndItRuns)
{
    struct Case {
        const char* name;
        const char* options;
    };
    for (const Case c : {Case{"default", ""}, Case{"hex", "--hex 5"}}) {
        enginetest::TempDir folder;
        const fs::path a = folder / "a.txt", b = folder / "b.txt";
        const auto ra = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(a) + " " + c.options);
        const auto rb = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(b) + " " + c.options);
        ASSERT_EQ(ra.status, 0) << c.name << ra.err;
        ASSERT_EQ(rb.status, 0) << c.name << rb.err;
        EXPECT_NE(Model(a).find("BEGIN_NODES"), std::string::npos) << c.name;
        EXPECT_TRUE(Model(a) == Model(b)) << c.name;
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(a) + " --steps 20");
        EXPECT_EQ(run.status, 0) << c.name << run.err;
        EXPECT_NE(run.err.find("step 20 of 20"), std::string::npos) << c.name << run.err;
    }
}

TEST(KorvoVoronoi, RefusesWhatItCannotPlace)
{
    enginetest::TempDir folder;
    const fs::path out = folder / "tissue.txt";
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " --spacing 400");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: Number of forming points too great for mesh with seed 2020"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    const auto bad = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " --cells x");
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(fs::exists(out));
}
