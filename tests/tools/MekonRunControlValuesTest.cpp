#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/SmallModels.h"
#include "tests/tools/ToolRun.h"

// Run-control values a model file may hold although no run can go ahead with them: the file
// loads (so the window can open it and the value be corrected), the load names the file, the
// line, the key and the value, and the run is refused before its first step.

namespace {

namespace fs = std::filesystem;

using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::RunMekon;


int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

bool AnySnapshot(const Folder& folder)
{
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (entry.path().filename().string().rfind("m.0", 0) == 0) return true;
    return false;
}

}  // namespace

TEST(MekonRunControlValues, ValuesNoRunCanTakeLoadAndTheRunIsRefused)
{
    struct Case {
        std::string line;     // the last line of the controls block
        std::string warning;  // after "<file>: line <n>: "
        std::string refusal;  // after "The run is refused: " ("" when the run goes ahead)
        std::string args = "";   // after the model's name
    };
    const Case cases[] = {
        {"StepSize\t-1", "StepSize -1 is not a positive number", "StepSize -1 is not a positive number"},
        {"NumberSteps\t-5", "NumberSteps -5 is out of range (0 to 1000000000 steps)",
         "the steps cannot be counted: ActiveStep 0, NumberSteps -5"},
        {"NumberSteps\t2000000000", "NumberSteps 2000000000 is out of range (0 to 1000000000 steps)",
         "the steps cannot be counted: ActiveStep 0, NumberSteps 2000000000"},
        {"ActiveStep\t-1", "ActiveStep -1 is out of range (0 to 1000000000 steps)",
         "the steps cannot be counted: ActiveStep -1"},
        {"ActiveStep\t-2", "ActiveStep -2 is out of range (0 to 1000000000 steps)",
         "the steps cannot be counted: ActiveStep -2"},
        // The steps asked for were added to it before the refusal, past the largest int.
        {"ActiveStep\t2147483647", "ActiveStep 2147483647 is out of range (0 to 1000000000 steps)",
         "the steps cannot be counted: ActiveStep 2147483647", " --steps 5"},
        {"NonLinearStep\t0.01\t0", "The NonLinearStep maximum 0 is not a positive number",
         "the NonLinearStep maximum 0 is not a positive number"},
        {"NonLinearStep\t-0.1\t0", "The NonLinearStep maximum 0 is not a positive number",
         "the NonLinearStep maximum 0 is not a positive number"},
        {"NonLinearStep\t0\t-1", "The NonLinearStep maximum -1 is not a positive number",
         "the NonLinearStep maximum -1 is not a positive number"},
        {"OutputVariables\tNumCells\tPressure",
         "the output variable \"Pressure\" takes an argument and has none; it is left out of the step table", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Folder folder;
        const fs::path model = folder / "m.txt";
        const std::string text = std::string(tooltest::kViscousSquareQuad) + c.line + "\n";
        WriteAll(model, text);
        const tooltest::Result r = RunMekon(folder, Quoted(model) + c.args);
        const std::string said = r.out + r.err;
        // Under the sanitizers: no overflow or other undefined behaviour on the way.
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_NE(said.find(model.string() + ": line " + std::to_string(Lines(text)) + ": " + c.warning),
                  std::string::npos)
            << said;
        if (c.refusal.empty()) {
            EXPECT_EQ(r.status, 0) << said;
            EXPECT_TRUE(AnySnapshot(folder));
        } else {
            EXPECT_EQ(r.status, 3) << said;
            EXPECT_NE(said.find("The run is refused: " + c.refusal), std::string::npos) << said;
            EXPECT_FALSE(AnySnapshot(folder));
        }
    }
}

// A restart model after every step (0) or after every n-th step (-n as n) keeps its setting,
// so a run going on from it writes the next restart model in turn.
TEST(MekonRunControlValues, TheRestartSettingIsKeptInTheRestartModel)
{
    for (const std::string every : {"0", "-2", "2"}) {
        SCOPED_TRACE(every);
        Folder folder;
        fs::create_directories(folder / "rst");
        const fs::path model = folder / "m.txt";
        WriteAll(model, std::string(tooltest::kViscousSquareQuad) + "NumberSteps\t6\nRestartEvery\t" + every + " rst\n");
        const tooltest::Result r = RunMekon(folder, Quoted(model));
        ASSERT_EQ(r.status, 1) << r.out << r.err;
        const fs::path restart = folder / "rst" / "m.txt";
        EXPECT_NE(ReadAll(restart).find("\nRestartEvery\t" + every + " \n"), std::string::npos) << ReadAll(restart);
        const tooltest::Result on = RunMekon(folder, Quoted(restart));
        EXPECT_EQ(on.status, 1) << on.out << on.err;
        EXPECT_TRUE(fs::exists(folder / "rst" / "m.restart.txt")) << on.out << on.err;
    }
}

// "CONT" at the end of an OutputVariables line goes on in the next line, but never into the
// next block: the materials after it are read as materials and the model runs.
TEST(MekonRunControlValues, AContinuedOutputListStopsAtTheNextBlock)
{
    std::string text = tooltest::kViscousSquareQuad;
    const std::size_t controls = text.find("BEGIN_CONTROLS");
    text.erase(controls);
    const std::size_t materials = text.find("BEGIN_MATERIALS");
    text.insert(materials, "BEGIN_CONTROLS\nStepSize\t0.5\nNumberSteps\t2\nOutputEvery\t1\nOutputVariables\tNumCells CONT\n");
    Folder folder;
    const fs::path model = folder / "m.txt";
    WriteAll(model, text);
    const tooltest::Result r = RunMekon(folder, Quoted(model));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("\"BEGIN_MATERIALS\" is not an output variable"), std::string::npos);
    // The snapshot at time 1, the run's end.
    EXPECT_NE(ReadAll(folder / "m.000001.0000.txt").find("BEGIN_MATERIALS\nVI1\t"), std::string::npos);
}

// An edge or face record of a type the program does not know makes no edge or face; the rest of
// the file is read and run, and the load names the record's file, line and type word.
TEST(MekonRunControlValues, AnEdgeOrFaceOfAnUnknownTypeIsSkipped)
{
    struct Case {
        std::string block;  // put before BEGIN_ELEMENTS
        std::string said;
    };
    const Case cases[] = {
        {"BEGIN_ALLEDGES\n9\tEdgeFoo\t1\t3\t1\t2\n\n", "Unrecognized Edge Type in Data File: 'EdgeFoo'"},
        {"BEGIN_ALLFACES\n3\tFaceFoo\t1\t2\n\n", "Unrecognized Face Type in Data File: 'FaceFoo'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        std::string text = tooltest::kViscousSquareQuad;
        const std::size_t elements = text.find("BEGIN_ELEMENTS");
        text.insert(elements, c.block);
        Folder folder;
        const fs::path model = folder / "m.txt";
        WriteAll(model, text);
        const tooltest::Result r = RunMekon(folder, Quoted(model));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const int line = Lines(text.substr(0, elements)) + 2;
        EXPECT_NE((r.out + r.err).find(c.said + " (" + model.string() + ": line " + std::to_string(line) +
                                       ": record skipped)"),
                  std::string::npos)
            << r.out << r.err;
        EXPECT_TRUE(fs::exists(folder / "m.000001.0000.txt"));
    }
}
