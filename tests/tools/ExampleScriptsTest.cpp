// The example generators run as a user runs them, through python3: a tissue whose cells start
// crossed over themselves is refused with nothing written, and the bundled examples come out
// as they are bundled.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;

Result RunScript(const Folder& folder, const char* script, const std::string& args)
{
    // No compiled copy of their shared module left among the examples.
    return tooltest::RunProgram(folder, "python3", Quoted(fs::path(KORVO_EXAMPLES) / script) + " " + args,
                                "PYTHONDONTWRITEBYTECODE=1");
}

}  // namespace

// A jitter large enough to pull a corner across its cell's far side left that cell's outline
// running through itself (honeycomb cell 44; the cap's cells 1 and 4, seen in their own
// planes), and the scripts wrote it: a tissue damaged before its first step. They refuse it,
// naming the cells and the cure, and write nothing.
TEST(ExampleScripts, AJitterThatCrossesCellsIsRefusedWithNothingWritten)
{
    struct Case {
        const char* script;
        const char* args;
        const char* said;
    };
    const Case cases[] = {
        {"make_cell_honeycomb.py", "--rows 12 --cols 12 --jitter 0.5 --seed 3",
         "make_cell_honeycomb.py: --jitter 0.5 (seed 3) leaves 1 cell whose outline crosses itself: 44;"},
        {"make_spherical_cap.py", "--cells 30 --jitter 0.6 --seed 2",
         "make_spherical_cap.py: --jitter 0.6 (seed 2) leaves 2 cells whose outline crosses itself in its own "
         "plane: 1, 4;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Folder folder;
        const fs::path out = folder / "tissue.txt";
        const Result run = RunScript(folder, c.script, std::string(c.args) + " " + Quoted(out));
        EXPECT_NE(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing written to " + out.string() + "; try a smaller --jitter"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// Their defaults write the bundled examples byte for byte: the check changes nothing it passes.
TEST(ExampleScripts, TheDefaultsWriteTheBundledExamples)
{
    for (const auto& [script, example] : {std::pair{"make_cell_honeycomb.py", "cell-honeycomb.txt"},
                                          std::pair{"make_spherical_cap.py", "spherical-cap.txt"}}) {
        SCOPED_TRACE(script);
        Folder folder;
        const fs::path out = folder / example;
        const Result run = RunScript(folder, script, Quoted(out));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadAll(out), ReadAll(fs::path(KORVO_EXAMPLES) / example));
    }
}
