// How mekon-run reads the records of the boundary-condition block: every kind of condition takes
// "CONT" to go on on the next line, the kinds read word by word take their options across line
// breaks, a node word that is no number is read as node id 0 and named, and a drag along an axis
// the model does not have drags nothing and says so.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;

// Bare nodes held by a unit drag on every axis, so that any condition's step solves.
std::string Model(bool xyz, const std::string& conditions)
{
    std::string text = std::string("BEGIN_FILE\n\tVersion\t2\n\tDimension\t") + (xyz ? "XYZ" : "XY") +
                       "\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
    if (xyz) {
        text += "1\t0\t0\t0\t0\t0\t0\n2\t10\t0\t0\t10\t0\t0\n3\t10\t10\t0\t10\t10\t0\n4\t0\t10\t0\t0\t10\t0\n"
                "5\t0\t0\t10\t0\t0\t10\n6\t10\t0\t10\t10\t0\t10\n7\t12\t11\t13\t12\t11\t13\n8\t0\t10\t10\t0\t10\t10\n";
    } else {
        text += "1\t0\t0\t0\t0\n2\t10\t0\t10\t0\n3\t10\t10\t10\t10\n4\t0\t10\t0\t10\n5\t5\t5\t5\t5\n";
    }
    text += "\nBEGIN_BOUNDARY_CONDITIONS\n" + conditions + "\nDX\tNodeDrag\tX\t1\tAll\nDY\tNodeDrag\tY\t1\tAll\n";
    if (xyz) text += "DZ\tNodeDrag\tZ\t1\tAll\n";
    text += "F5\tNode\t5\tFX\t0.5\tFY\t-0.25\n";
    text += "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t1\nOutputEvery\t1\n";
    return text;
}

struct StepRun {
    Result result;
    std::string snapshot;
};

// One step of the model `text`, run as "m.txt" in `folder`.
StepRun RunOneStep(const fs::path& folder, const std::string& text)
{
    fs::create_directories(folder);
    const fs::path model = folder / "m.txt";
    WriteAll(model, text);
    StepRun run{tooltest::RunProgram(folder, MEKON_RUN_PATH, Quoted(model) + " --steps 1"), ""};
    // The model as the step left it; the output variables after it carry the run's clock.
    run.snapshot = ReadAll(folder / "m.000001.0000.txt");
    run.snapshot = run.snapshot.substr(0, run.snapshot.find("BEGIN_OUTPUT_VARIABLES"));
    return run;
}

StepRun RunOneStep(const std::string& text)
{
    Folder folder;
    return RunOneStep(folder.Path(), text);
}

}  // namespace

// Each kind's record, written on one line and written over several, loads to the same model:
// the run's step and its snapshot (which writes every condition back) are the same.
TEST(MekonRunConditionRecords, RecordsOverSeveralLinesLoadAsOnOneLine)
{
    struct Case {
        bool xyz;
        const char* oneLine;
        const char* split;
    } const cases[] = {
        {false, "C\tNode\t1\tFX\t0.5\tFY\t0.25", "C\tNode\t1\tFX\t0.5\tCONT\n\t\t\tFY\t0.25"},
        {false, "C\tCorner\t2\tFX\t0.5\tFY\t0.25", "C\tCorner\t2\tFX\t0.5\tCONT\n\t\t\tFY\t0.25"},
        {false, "C\tFunction\t1\t0\t2\t-1\t0\t3\t0.1", "C\tFunction\t1\t0\t2\tCONT\n\t\t\t-1\t0\t3\t0.1"},
        {false, "C\tBodyForce\t0.1\t0.2\t1 2 3", "C\tBodyForce\t0.1\t0.2\t1 CONT\n\t\t\t2 3"},
        {false, "C\tEdgeN\t1\t5 \t3", "C\tEdgeN\t1\t5 CONT\n\t\t\t3"},
        {false, "C\tEdgeTN\t1\t5 \t3", "C\tEdgeTN\t1\t5 CONT\n\t\t\t3"},
        {false, "C\tEdgeF\t1\t5 3", "C\tEdgeF\t1\t5 CONT\n\t\t\t3"},
        {false, "C\tNodeDrag\tY\tTimeStiffness [(0,2),(10,4)]\tAll", "C\tNodeDrag\tY\tTimeStiffness [(0,2), CONT\n\t\t\t(10,4)]\tAll"},
        {false, "C\tRigidBoundary\tRadius 8 Center 5 5 Nodes 1 2 3", "C\tRigidBoundary\tRadius 8 CONT\n\t\t\tCenter 5 5 Nodes 1 CONT\n\t\t\t2 3"},
        {false, "C\tPressure\t0.5\tNodes\t1 2 3 4", "C\tPressure\t0.5\tNodes\t1 2 CONT\n\t\t\t3 4"},
        {false, "C\tStress\t1\t2\t0.5\tReferenceDimensionX\t8", "C\tStress\t1\t2\t0.5\tCONT\n\t\t\tReferenceDimensionX\t8"},
        {false, "C\tStress\t1\t2\t0.5\tReferenceDimensionX\t8", "C\tStress\t1\n2\t0.5\n\tReferenceDimensionX\n\t8"},
        {false, "C\tCustom\t2\tCenter 5\tMultiplyByDistFromCenter", "C\tCustom\t2\tCONT\n\t\t\tCenter 5\tMultiplyByDistFromCenter"},
        {false, "C\tCustom\t2\tCenter 5\tMultiplyByDistFromCenter", "C\tCustom\t2\n\tCenter 5\n\tMultiplyByDistFromCenter"},
        {false, "C\tContactControl\tNormal\tNeck\tCreateContacts", "C\tContactControl\tNormal\tCONT\n\t\t\tNeck\tCreateContacts"},
        {true, "C\tFace3D\tY\t1 2", "C\tFace3D\tY\t1 CONT\n\t\t\t2"},
        {true, "C\tPointTriN\t7\t1\t2\t3\t0", "C\tPointTriN\t7\t1\tCONT\n\t\t\t2\t3\t0"},
        {true, "C\tVolume\tGrowthFactor\t1\t1500\t2\t1 2 3  1 3 4", "C\tVolume\tGrowthFactor\t1\t1500\t2\t1 2 3  CONT\n\t\t\t1 3 4"},
        {true, "C\tFriction\t7\t9\tFN\t500\t900\t0\t0", "C\tFriction\t7\t9\n\t\t\tFN\t500\n\t900\t0\t0"},
        {true, "C\tEllipsoid\t20\t10\t10\t1\tmytag", "C\tEllipsoid\t20\t10\tCONT\n\t\t\t10\t1\tmytag"},
    };
    for (const Case& c : cases) {
        // The two runs of a case are apart from each other: run them side by side.
        Folder folder;
        auto later = std::async(std::launch::async, [&] { return RunOneStep(folder / "split", Model(c.xyz, c.split)); });
        const StepRun one = RunOneStep(folder / "one", Model(c.xyz, c.oneLine));
        const StepRun split = later.get();
        EXPECT_EQ(one.result.status, 0) << c.oneLine << "\n" << one.result.out;
        EXPECT_EQ(split.result.status, 0) << c.split << "\n" << split.result.out;
        EXPECT_FALSE(one.snapshot.empty()) << c.oneLine;
        EXPECT_EQ(split.snapshot, one.snapshot) << c.split;
    }
}

// A node word that is not a whole number: its leading digits are the id, none is id 0 (which
// names no node); a drag's coefficient, curve point or width factor that is no number is read as
// atof reads it, 0 when it has no leading number. The model loads and runs, and the word is
// named with the file and line (a drag's word refused the whole model).
TEST(MekonRunConditionRecords, WordThatIsNoNumberLoadsAndIsNamed)
{
    struct Case {
        const char* record;
        const char* written;   // the condition as the snapshot writes it back
        const char* warning;
        bool xyz = false;
    } const cases[] = {
        {"C\tNode\tseven\tFX\t0.1", "C\tNode\t0\t", "m.txt: line 15: the node word 'seven' of the condition C is read as node id 0"},
        {"C\tNode\t3abc\tFX\t0.1", "C\tNode\t3\t", "m.txt: line 15: the node word '3abc' of the condition C is read as node id 3"},
        {"C\tRigidBoundary\tRadius 8 Center 5 5 Nodes 1 x3 2", "Nodes 1 0 2 ",
         "m.txt: line 15: the node word 'x3' of the condition C is read as node id 0"},
        {"Drag\tNodeDrag\tX\tstiff\tAll", "Drag\tNodeDrag\tX\t0\tAll\n",
         "m.txt: line 15: the drag coefficient 'stiff' begins with no number: it is read as 0"},
        {"Drag\tNodeDrag\tX\t1\tWoundEdge  WidthFactor  wide", "Drag\tNodeDrag\tX\t1\tWoundEdge  WidthFactor  0\n",
         "m.txt: line 15: the width factor 'wide' begins with no number: it is read as 0"},
        {"Drag\tNodeDrag\tY\tTimeStiffness [(0,1),(10,x3)]\tAll", "Drag\tNodeDrag\tY\tTimeStiffness [(0,1),(10,0)]\tAll\n",
         "m.txt: line 15: the value of a TimeStiffness point 'x3' begins with no number: it is read as 0"},
        // A model's own Volume condition is written only in an initial configuration.
        {"C\tVolume\tbig\t2\t1 2 3  1 3 4", "",
         "m.txt: line 18: the reference volume of a Volume condition 'big' begins with no number: it is read as 0", true},
    };
    for (const Case& c : cases) {
        const StepRun run = RunOneStep(Model(c.xyz, c.record));
        EXPECT_EQ(run.result.status, 0) << c.record << "\n" << run.result.out << run.result.err;
        EXPECT_NE(run.result.out.find(c.warning), std::string::npos) << c.record << "\n" << run.result.out;
        EXPECT_NE(run.snapshot.find(c.written), std::string::npos) << c.record << "\n" << run.snapshot;
    }
}

// A drag along z in an XY model, or along y in a model of x only, drags no node (it would be the
// next node's x) and says so, naming the drag; the rest of the run is as without it.
TEST(MekonRunConditionRecords, DragAlongAnAxisTheModelLacksAddsNothingAndIsNamed)
{
    const std::string base = Model(false, "");
    const StepRun without = RunOneStep(base);
    for (const char* drag : {"DZ\tNodeDrag\tZ\t100\tAll\n", "DZ\tNodeDrag\tZ\t100\tCell 1\n"}) {
        const StepRun with = RunOneStep(Model(false, drag));
        EXPECT_EQ(with.result.status, 0) << drag << with.result.out;
        EXPECT_NE(with.result.out.find("boundary condition DZ: its direction Z is not an axis of this model's nodes"),
                  std::string::npos)
            << with.result.out;
        const auto nodes = [](const std::string& s) { return s.substr(s.find("BEGIN_NODES"), s.find("BEGIN_BOUNDARY") - s.find("BEGIN_NODES")); };
        ASSERT_FALSE(with.snapshot.empty()) << drag;
        EXPECT_EQ(nodes(with.snapshot), nodes(without.snapshot)) << drag;
    }
    std::string x = base;
    x.replace(x.find("XY"), 2, "X");
    x = x.substr(0, x.find("BEGIN_NODES")) + "BEGIN_NODES\n1\t0\t0\n2\t10\t10\n\nBEGIN_BOUNDARY_CONDITIONS\n"
        "DX\tNodeDrag\tX\t1\tAll\nDY\tNodeDrag\tY\t100\tAll\nF1\tNode\t1\tFX\t0.5\n\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t1\n";
    const StepRun one = RunOneStep(x);
    EXPECT_EQ(one.result.status, 0) << one.result.out;
    EXPECT_NE(one.result.out.find("boundary condition DY: its direction Y is not an axis"), std::string::npos) << one.result.out;
    EXPECT_NE(one.snapshot.find("1\t0.5\t0"), std::string::npos) << one.snapshot;
    EXPECT_NE(one.snapshot.find("2\t10\t10"), std::string::npos) << one.snapshot;
}

// A kind this program does not build refuses the model, naming the file, the line, the condition
// and its kind, on lines of their own.
TEST(MekonRunConditionRecords, KindWithoutAClassIsRefusedNamingIt)
{
    for (const char* kind : {"DL", "Contact", "AngleRoller"}) {
        const StepRun run = RunOneStep(Model(false, std::string("C\t") + kind + "\t1 2"));
        EXPECT_EQ(run.result.status, 2) << kind;
        const std::string all = run.result.out + run.result.err;
        EXPECT_NE(all.find("BC type not yet defined in CMekonData::AddBoundaryCondition\n"), std::string::npos) << all;
        EXPECT_NE(all.find(std::string("m.txt: line 15: the condition \"C\" is of the kind '") + kind +
                           "', which this version of the engine does not build"),
                  std::string::npos)
            << all;
    }
}
