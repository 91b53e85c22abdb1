#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// The built mekon-run program knows the element types of its table: a built type runs, and a
// word the model file may hold but this build has no class for is refused by name, with a
// failing exit, before any step.

namespace {

namespace fs = std::filesystem;
using Folder = enginetest::TempDir;

std::string BarsModel(const std::string& word)
{
    return "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
           "1\t0\t0\t0\t0\n2\t10\t0\t10\t0\n3\t20\t0\t20\t0\n\nBEGIN_ELEMENTS\n"
           "1\tTruss\tTRBar\t1\t2\t0.5\t0\tColor (1,2,3)\tAge 0\n"
           "2\t" + word + "\tTRBar\t2\t3\t0.5\t0\tColor (4,5,6)\tAge 0\n\n"
           "BEGIN_MATERIALS\nTRBar\t0\t0\t100\t10\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t1\tDX\t0\tDY\t0\nMid\tNode\t2\tNX\tDY\t0\n"
           "Pull\tNode\t3\tFX\t2\tDY\t0\n\n"
           "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t2\n";
}

}  // namespace

TEST(MekonRunElementTypes, BuiltTypesRunAndWordsWithoutAClassAreRefusedByName)
{
    struct Case {
        const char* word;
        bool runs;
    };
    const Case cases[] = {{"Truss", true}, {"Beam", false}, {"AnisoQuad", false}, {"ContactLine", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Folder folder;
        const fs::path model = folder / "bars.txt";
        enginetest::WriteAll(model, BarsModel(c.word));
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps 2");
        if (c.runs) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            continue;
        }
        EXPECT_NE(r.status, 0) << r.out << r.err;
        const std::string said = r.out + r.err;
        EXPECT_NE(said.find("element type '" + std::string(c.word) + "' is not supported"), std::string::npos) << said;
        EXPECT_NE(said.find("bars.txt"), std::string::npos) << said;
        EXPECT_EQ(enginetest::ReadAll(model), BarsModel(c.word)) << "the model file is left as it was";
    }
}
