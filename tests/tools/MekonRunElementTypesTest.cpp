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

// A Cell whose short edge at the medium merges its nodes holds the node that leaves it in place.
// When a condition of the model holds that node already, the hold adds no second equation in
// the directions that condition holds (the step's system would be singular), and the run goes
// on with the node held where it was let go.
TEST(MekonRunElementTypes, ANodeACellLetsGoKeepsTheConditionThatHeldIt)
{
    const char* const holds[] = {"DX\t0\tDY\t0", "DX\t0\tNY"};
    for (const char* hold : holds) {
        SCOPED_TRACE(hold);
        Folder folder;
        const fs::path model = folder / "pentagon.txt";
        enginetest::WriteAll(model,
                             std::string("BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                                         "1\t0\t0\t0\t0\n2\t2\t0\t2\t0\n3\t2\t0.1\t2\t0.1\n4\t1\t2\t1\t2\n5\t0\t1\t0\t1\n\n"
                                         "BEGIN_ELEMENTS\n1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tInitialArea\t0\n"
                                         "\tNodes\t1\t2\t3\t4\t5\n\tNeighbours\t100001\t100001\t100001\t100001\t100001\n\n"
                                         "BEGIN_MATERIALS\nVICell\t1\t0.3\n\n"
                                         "BEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0.2\t0.3\nVICell\tMedium\n0\t1\n\t0\n\n"
                                         "BEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\nHold3\tNode\t3\t") +
                                 hold + "\n\nBEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t3\nOutputEvery\t1\n");
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(enginetest::ReadAll(folder / "pentagonLog.txt").find("mergeing node 2 and 3"), std::string::npos);
        // Node 3 stays where the merge of the first step left it.
        auto nodeThree = [&](const char* snapshot) {
            const std::string text = enginetest::ReadAll(folder / snapshot);
            const std::size_t at = text.find("\n3\t");
            return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at + 1) - at);
        };
        EXPECT_FALSE(nodeThree("pentagon.000000.1000.txt").empty());
        EXPECT_EQ(nodeThree("pentagon.000000.3000.txt"), nodeThree("pentagon.000000.1000.txt"));
    }
}

// A Cell whose outline has no area has no ellipse, and its matrix is not finite: the step is
// refused, naming the cell, instead of a solve that fails on an entry no one can place.
TEST(MekonRunElementTypes, ACellWithoutAnAreaStopsTheRunNamingTheCell)
{
    Folder folder;
    const fs::path model = folder / "flat.txt";
    enginetest::WriteAll(model,
                         "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                         "1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n3\t2\t0\t2\t0\n4\t3\t0\t3\t0\n\n"
                         "BEGIN_ELEMENTS\n1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tInitialArea\t0\n"
                         "\tNodes\t1\t2\t3\t4\n\tNeighbours\t100001\t100001\t100001\t100001\n\n"
                         "BEGIN_MATERIALS\nVICell\t1\t0.3\n\n"
                         "BEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0.2\t0.3\nVICell\tMedium\n0\t1\n\t0\n\n"
                         "BEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\n\n"
                         "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t3\n");
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.out.find("ERROR Cell 1 has invalid stiffness Matrix"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Step 0 is refused: an element matrix holds a value that is not a finite number"),
              std::string::npos)
        << r.err;
}
