// What a model that cannot do what it seems to says, through mekon-run and a load: contacts
// never tested as a pair, elements that carry no stiffness, materials created without a
// viscosity, edge length bounds that churn the topology.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/elements/ECCell.h"
#include "engine/elements/Element.h"
#include "engine/elements/SMaterial.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::CountOf;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;

// The example with `extra` appended (blocks a model file may carry after its controls).
fs::path ExampleWith(const Folder& folder, const std::string& extra)
{
    const fs::path model = folder / "patch.txt";
    WriteAll(model, ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt") + extra);
    return model;
}

}  // namespace

// A line contact and a triangle contact that their control lets touch are never tested
// against each other: the run says so once per control at its start, naming both. Controls
// whose mixed pairs may not touch, or that hold one kind only, say nothing.
TEST(MekonRunWarnings, LineAndTriangleContactsOfOneControlAreNamedOnceAtRunStart)
{
    Folder folder;
    const std::string extra = R"(
BEGIN_ELEMENT_CONTROLS
ECContactMixed	Skin
		(1, 0, 0)
ECContactApart	Lines	Tris
		(1, 0, 0)	(0, 0, 0)
		(1, 0, 0)
ECContactLines	Skin
		(1, 0, 0)

BEGIN_CONTACTS
1	Line	ECContactMixed	Skin	2	3
2	Line	ECContactMixed	Skin	3	4
3	Tri	ECContactMixed	Skin	7	8	9
4	Tri	ECContactMixed	Skin	8	9	10
5	Line	ECContactApart	Lines	4	5
6	Tri	ECContactApart	Tris	11	7	10
7	Line	ECContactLines	Skin	5	6
8	Line	ECContactLines	Skin	1	6
)";
    const Result r = RunMekon(folder, Quoted(ExampleWith(folder, extra)) + " --steps 2");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(CountOf(r.out, "Undefined Contact"), 1u) << r.out;
    EXPECT_NE(r.out.find("WARNING Undefined Contact: the contact control \"ECContactMixed\" lets the line contact 1 "
                         "and the triangle contact 3 touch"),
              std::string::npos)
        << r.out;
}

// A model of Tetra elements says at load, once, that they carry no stiffness; its run stops at
// the first step as singular and says so again with the zero pivots.
TEST(MekonRunWarnings, TetraElementsAreSaidToCarryNoStiffness)
{
    Folder folder;
    const fs::path model = folder / "tetra-pair.txt";
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "engine/solids/tetra-pair.txt", model);
    const Result r = RunMekon(folder, Quoted(model));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(CountOf(r.out, "WARNING the model has 2 Tetra elements: Tetra elements carry no stiffness"), 1u) << r.out;
    EXPECT_NE(r.err.find("The model's 2 Tetra elements carry no stiffness."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Zero pivots at: node 4"), std::string::npos) << r.err;
}

// An extruded model whose "VI1" the extrusion created is said to have viscosity 0, and its run
// stops as singular naming the material; with a viscosity set it is not named.
TEST(MekonRunWarnings, ExtrusionThatCreatesAViscouslessMaterialSaysSoAndTheSingularStepNamesIt)
{
    Folder folder;
    const fs::path model = folder / "layer.txt";
    enginetest::LogCapture log;
    {
        CMekonData m;
        cell2dtest::BuildHoneycomb(m, 3, 2);
        m.m_Materials.clear();
        for (auto& [id, element] : m.m_Elements) element->m_MaterialName = "VICell";
        ASSERT_EQ(m.ExtrudeToCell3D(2.0), 1);
        m.m_Controls.m_StepSize = 0.1;
        m.m_Controls.m_NumberSteps = 2;
        ASSERT_EQ(m.SaveModel(model.string()), 3) << m.LastError();
    }
    EXPECT_EQ(log.Count("The material \"VI1\" of the extruded cells was created with viscosity 0"), 1)
        << log.Captured();
    const Result r = RunMekon(folder, Quoted(model));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("Materials of zero viscosity (their elements add nothing to the system): \"VI1\"."),
              std::string::npos)
        << r.err;

    // A model that had its "VI1" keeps it, and nothing is said.
    enginetest::LogCapture kept;
    CMekonData m;
    cell2dtest::BuildHoneycomb(m, 3, 2);
    m.AddMaterial(3, "VI1", 1.0, 0.0);
    ASSERT_EQ(m.ExtrudeToCell3D(2.0), 1);
    EXPECT_EQ(kept.Count("created with viscosity 0"), 0) << kept.Captured();
}

// An ECCell control with MaxLength below twice its MinLength is named at load with both
// lengths. Its run splits edges whose halves are then collapsed, again and again: the scan
// stops within its first pass and names the control and the MaxLength that avoids it (on the
// Voronoi example it churned for more than a minute, to a bound of 100,000 changes, before a
// message that named no control).
TEST(MekonRunWarnings, MaxLengthBelowTwiceMinLengthIsNamedAtLoadAndTheRunStopsAtOnceNamingTheControl)
{
    struct Case {
        const char* example;
        const char* control;
        const char* lengths;
        const char* name;
        const char* said;
        const char* advice;
    };
    const Case cases[] = {
        {"pulled-patch.txt", "CellControl\tPlaneStress\t0\t0\t0", "CellControl\tPlaneStress\t0\t3\t4\tMaxLength\t5",
         "CellControl", "has MaxLength 5 below twice its MinLength 3",
         "Its MaxLength 5 is below twice its MinLength 3; a MaxLength of at least 6 avoids that."},
        {"voronoi-default.txt", "ECCell1\tPlaneStrain\t0\t5\t5.1", "ECCell1\tPlaneStrain\t0\t5\t5.1\tMaxLength\t8",
         "ECCell1", "has MaxLength 8 below twice its MinLength 5",
         "Its MaxLength 8 is below twice its MinLength 5; a MaxLength of at least 10 avoids that."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / c.example);
        const std::size_t at = text.find(c.control);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.control).size(), c.lengths);
        const fs::path model = folder / "churn.txt";
        WriteAll(model, text);
        const Result r = RunMekon(folder, Quoted(model) + " --steps 3");
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_EQ(CountOf(r.out, "WARNING the cell control \"" + std::string(c.name) + "\" " + c.said), 1u)
            << r.out.substr(0, 2000);
        EXPECT_NE(r.err.find("the run stopped at step 0"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("split edges of the cell control \"" + std::string(c.name) +
                             "\" at its MaxLength and then exchanged or collapsed their halves at its MinLength"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.advice), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("100001"), std::string::npos) << r.err;
    }

    // Twice the MinLength or more: nothing is said at load, and the run goes on.
    Folder folder;
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
    const std::string control = "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1";
    const std::size_t at = text.find(control);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, control.size(), "CellControl\tPlaneStress\t0\t3\t4\tMaxLength\t6\tVolumeConstraint\t1");
    const fs::path model = folder / "churn.txt";
    WriteAll(model, text);
    CMekonData loaded(model.string());
    enginetest::LogCapture log;
    ASSERT_EQ(loaded.LoadModel(false), 3) << loaded.LastError();
    EXPECT_EQ(log.Count("MaxLength"), 0) << log.Captured();
    const Result r = RunMekon(folder, Quoted(model) + " --steps 3");
    EXPECT_EQ(r.status, 0) << r.err;
}

// A StepSize above the largest step ("NonLinearStep" maximum, 10000 unless set) is not the step
// the run takes: the load says so, naming the value, where the time used to advance by 10000
// a step without a word.
TEST(MekonRunWarnings, StepSizeAboveTheLargestStepIsNamedAtLoadWithTheStepTaken)
{
    struct Case {
        const char* controls;   // in place of the example's "StepSize\t1"
        const char* warning;    // empty: no warning about the step
        const char* time;       // the time after one step
        int status;             // a step thousands of times the cells' time scale turns them inside out: 6
    };
    const Case cases[] = {
        {"StepSize\t1e308",
         "WARNING StepSize 1e+308 is above the largest step, 10000 (the maximum of \"NonLinearStep\"): every step "
         "advances the time by 10000, not by the StepSize.",
         "time 10000", 6},
        {"StepSize\t50000\nNonLinearStep\t0\t20000",
         "WARNING StepSize 50000 is above the largest step, 20000 (the maximum of \"NonLinearStep\")", "time 20000", 6},
        {"StepSize\t10000", "", "time 10000", 6},
        {"StepSize\t2", "", "time 2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controls);
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
        const std::size_t at = text.find("\nStepSize\t1\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at + 1, std::string("StepSize\t1").size(), c.controls);
        const fs::path model = folder / "step.txt";
        WriteAll(model, text);
        const Result r = RunMekon(folder, Quoted(model) + " --steps 1");
        EXPECT_EQ(r.status, c.status) << r.err;
        if (*c.warning) {
            EXPECT_EQ(CountOf(r.out, c.warning), 1u) << r.out.substr(0, 2000);
        }
        EXPECT_EQ(CountOf(r.out, "WARNING StepSize"), *c.warning ? 1u : 0u) << r.out.substr(0, 2000);
        EXPECT_NE(r.err.find(std::string("run ended at step 1, ") + c.time + ";"), std::string::npos) << r.err;
    }
}

// Only a positive MaxLength splits edges. A saved control leaves out a MaxLength of 0 or less,
// so a negative one runs as its saved model does: no edge is split, where every edge longer
// than MinLength was split again and again until the scan's bound stopped the run.
TEST(MekonRunWarnings, NegativeMaxLengthSplitsNoEdgeJustAsTheSavedModel)
{
    const std::string control = "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1";
    auto run = [&](const Folder& folder, const std::string& lengths) {
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
        const std::size_t at = text.find(control);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            text.replace(at, control.size(), "CellControl\tPlaneStress\t0\t" + lengths + "\tVolumeConstraint\t1");
        WriteAll(folder / "patch.txt", text);
        const Result r = RunMekon(folder, Quoted(folder / "patch.txt") + " --steps 3");
        EXPECT_EQ(r.status, 0) << lengths << r.err;
        // Nodes, edges and elements of the last snapshot (its outputs block holds the run's time).
        const std::string last = ReadAll(folder / "patch.000003.0000.txt");
        const std::size_t from = last.find("BEGIN_NODES"), to = last.find("BEGIN_MATERIALS");
        return from == std::string::npos || to == std::string::npos ? last : last.substr(from, to - from);
    };
    Folder negative, none;
    const std::string split = run(negative, "3\t4\tMaxLength\t-5");
    EXPECT_NE(split.find("BEGIN_ELEMENTS"), std::string::npos);
    EXPECT_EQ(split, run(none, "3\t4"));
}

// Node-based Cells converted to Cell2D keep their tension: the control's table, which a Cell
// reads by material names, is carried over to the cell types (the border types that the run
// gives "Normal" cells included), and the converted tissue runs with no "lists no cell type"
// warning and the same tonus on its edges.
TEST(MekonRunWarnings, CellsConvertedToCell2DKeepTheirEdgeTension)
{
    Folder folder;
    const fs::path converted = folder / "converted.txt";
    {
        CMekonData m((fs::path(KORVO_EXAMPLES) / "cell-honeycomb.txt").string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        m.ConvertCellsToCell2D();
        ASSERT_EQ(m.SaveModel(converted.string()), 3) << m.LastError();
    }
    CMekonData reread(converted.string());
    ASSERT_EQ(reread.LoadModel(false), 3) << reread.LastError();
    const auto* control = dynamic_cast<const ECCell*>(reread.m_ElementControls.at("CellControl").get());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetEdgeProperty("Normal", "Normal"), 0.5);
    EXPECT_EQ(control->GetEdgeProperty("Normal", "Medium"), 1.0);
    EXPECT_EQ(control->GetEdgeProperty("Medium", "Medium"), 0.0);
    // Border cells of the run pull as they did.
    EXPECT_EQ(control->GetEdgeProperty("Border2", "Medium"), 1.0);
    EXPECT_EQ(control->GetEdgeProperty("Border", "Normal"), 0.5);

    const Result r = RunMekon(folder, Quoted(converted) + " --steps 3");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("lists no cell type"), std::string::npos) << r.out;
}

// Every bundled example runs its whole run without a warning: the cell types its rules give
// (the border cells' "Border2" and "Border" among them) are all in its tables.
TEST(MekonRunWarnings, EveryBundledExampleRunsItsWholeRunWithoutAWarning)
{
    for (const char* name : {"pulled-patch", "wound-healing", "cell-honeycomb", "spherical-cap", "voronoi-default"}) {
        SCOPED_TRACE(name);
        Folder folder;
        const fs::path model = folder / (std::string(name) + ".txt");
        fs::copy_file(fs::path(KORVO_EXAMPLES) / (std::string(name) + ".txt"), model);
        const Result r = RunMekon(folder, Quoted(model));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nEnd of Simulation\n"), std::string::npos);
    }
}

// A run-controls record whose line ends before its label words takes the next line's key as the
// label, as the record is read: the run says which word stood where, with its line. Records
// written whole say nothing.
TEST(MekonRunWarnings, ControlsLabelWordsInPlaceOfTheWrittenOnesAreSaidWithTheirLine)
{
    struct Case {
        const char* controls;  // appended to the example's controls
        const char* warning;   // empty: no warning
    };
    const Case cases[] = {
        {"CellSpecialAction Index 3 TimingSteps 50 SetTypeTo Wound\nRandomSeed 4242\n",
         "line 309: CellSpecialAction: \"RandomSeed\" stands where the word \"Cells\" is written"},
        {"CellSpecialAction Index 3 TimingSteps 50 SetTypeTo Wound MaxAge 7.5 Old\nRandomSeed 4242\n",
         "line 309: CellSpecialAction: \"RandomSeed\" stands where the word \"Cells\" is written"},
        {"CellSpecialAction Index 3 TimingSteps 50 SetTypeTo Wound Cells 7 8\nRandomSeed 4242\n", ""},
        {"CellSpecialAction Index 3 TimingSteps 50 SetTypeTo Wound MaxAge 7.5 Old Cells\n", ""},
        {"UseEdgeTonusFromCMMFile Tonus (1,0,1) AreaChange (0)\n",
         "line 308: UseEdgeTonusFromCMMFile: \"Tonus\" stands where the word \"TonusABR\" is written"},
        {"UseEdgeTonusFromCMMFile TonusABR (1,0,1) AreaChange (0)\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controls);
        Folder folder;
        const Result r = RunMekon(folder, Quoted(ExampleWith(folder, c.controls)) + " --steps 1");
        EXPECT_EQ(r.status, 0) << r.err;
        if (*c.warning) EXPECT_EQ(CountOf(r.out, c.warning), 1u) << r.out.substr(0, 2000);
        EXPECT_EQ(CountOf(r.out, "stands where the word"), *c.warning ? 1u : 0u) << r.out.substr(0, 2000);
    }
}

// A rigid wall of negative radius throws every listed node across its centre, to the point
// opposite it: the load says so, naming the wall and the distance the nodes land at; the run
// goes on as the file asks. A wall of positive radius says nothing.
TEST(MekonRunWarnings, RigidWallOfNegativeRadiusIsSaidAtLoad)
{
    const struct {
        const char* radius;
        const char* warning;   // empty: no warning
        double x1;             // node 1 after the step (on the wall's ray through it, or opposite)
    } cases[] = {
        {"-8", "WARNING: boundary condition Wall: its radius -8 is below 0: every listed node is put on the far "
               "side of the centre, 8 from it, opposite where it was",
         -8.0 * std::sqrt(3.0) / 2.0},
        {"8", "", 8.0 * std::sqrt(3.0) / 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        Folder folder;
        std::string text = ReadAll(enginetest::DataFile("boundary/rigid_wall.txt"));
        const std::string from = "Radius 8 Center";
        text.replace(text.find(from), from.size(), std::string("Radius ") + c.radius + " Center");
        const fs::path model = folder / "wall.txt";
        WriteAll(model, text);
        const Result r = RunMekon(folder, Quoted(model) + " --steps 1");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(CountOf(r.out, "is below 0: every listed node"), *c.warning ? 1u : 0u) << r.out.substr(0, 2000);
        if (*c.warning) {
            EXPECT_EQ(CountOf(r.out, c.warning), 1u) << r.out.substr(0, 2000);
        }
        // The snapshot after the step: node 1 started at (8.66, 5).
        const std::string snapshot = ReadAll(folder / "wall.000000.1000.txt");
        const std::size_t at = snapshot.find("\n1\t", snapshot.find("BEGIN_NODES"));
        ASSERT_NE(at, std::string::npos) << snapshot.substr(0, 500);
        EXPECT_NEAR(std::stod(snapshot.substr(at + 3)), c.x1, 1e-9);
    }
}

// Run controls that load as stored but cannot do what they seem to are said at load with their
// line, and the run goes on: a negative first-edge weight is a rule never taken that takes its
// size from the rules after it ("-1 2 0 0 0" made the principal-axis cut certain), and
// contraction values written in another order than rate, amplitude mean, amplitude spread,
// duration mean, duration spread gave pulses of duration 0. Sound values say nothing.
TEST(MekonRunWarnings, NegativeFirstEdgeWeightsAndContractionPulsesWithoutDurationAreSaidAtLoad)
{
    struct Case {
        const char* controls;  // appended to the example's controls
        const char* warning;   // empty: no warning
        std::size_t count;     // of the warning
    };
    const Case cases[] = {
        {"MitosisFirstEdge -1 2 0 0 0\n",
         "patch.txt: line 308: MitosisFirstEdge: weight 1 is -1, below 0: the weights are shares of the "
         "divisions, so that rule is never taken",
         1},
        {"MitosisFirstEdge 0.5 -0.25 0 -1 2 SideWeights 1 2\n", "line 308: MitosisFirstEdge: weight ", 2},
        {"MitosisFirstEdge 0.1 0.2 0.3 0.2 0.2\n", "", 0},
        {"Contraction 0.01 2 5 0 0\n",
         "patch.txt: line 308: Contraction: the duration mean 0 (fourth value) with the duration spread 0 "
         "(fifth value) gives all pulses a duration of 0 or less",
         1},
        {"Contraction 0.01 1 0.5 3 4\n",
         "line 308: Contraction: the duration mean 3 (fourth value) with the duration spread 4 (fifth value) gives "
         "some pulses",
         1},
        {"Contraction 0.5 1 2 3 3 SpecifyOnlyForCellType Normal\n", "", 0},
        {"Contraction 0 1 2 0 0\n", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controls);
        Folder folder;
        const Result r = RunMekon(folder, Quoted(ExampleWith(folder, c.controls)) + " --steps 2");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\nEnd of Simulation\n"), std::string::npos) << r.out.substr(0, 2000);
        if (*c.warning) EXPECT_EQ(CountOf(r.out, c.warning), c.count) << r.out.substr(0, 2000);
        EXPECT_EQ(CountOf(r.out, ": MitosisFirstEdge: weight ") + CountOf(r.out, ": Contraction: the duration mean"),
                  c.count)
            << r.out.substr(0, 2000);
    }
}

// An output that names a cell the model does not hold (a cell renumbered, elsewhere, after the
// output list was made) writes placeholders under its columns at every step: the run says so at
// its start, once for each such output, naming the output and the cell. Outputs naming cells the
// model holds, and outputs whose argument is no element (an edge condition), say nothing.
TEST(MekonRunWarnings, AnOutputNamingACellTheModelLacksIsSaidAtRunStart)
{
    Folder folder;
    const fs::path model = ExampleWith(folder, "\nBEGIN_CONTROLS\nNumberSteps\t1\n"
                                               "OutputVariables MultiCellInfo 99 CellInfo 1 Area 77 EdgeLength 77\n");
    const Result r = RunMekon(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(CountOf(r.out, "WARNING the output \"MultiCellInfo 99\" names element 99, which the model does not "
                             "hold: its columns hold placeholders while the element is missing"),
              1u)
        << r.out;
    EXPECT_EQ(CountOf(r.out, "WARNING the output \"Area 77\" names element 77"), 1u) << r.out;
    EXPECT_EQ(CountOf(r.out, "WARNING the output \""), 2u) << r.out;
}

// "MaintainWoundTrusses" makes trusses of the truss materials "TR2" and "TR1": a model that
// defines neither has them pull with no stiffness, and the run says so at its start, once for
// each name it lacks (it said nothing). A model that defines them is not told.
TEST(MekonRunWarnings, WoundTrussesOfMaterialsTheModelLacksAreSaidAtRunStart)
{
    for (const bool defined : {false, true}) {
        SCOPED_TRACE(defined ? "TR1 and TR2 defined" : "neither defined");
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
        text.replace(text.find("NumberSteps\t40"), 14, "NumberSteps\t1\nMaintainWoundTrusses\t0.5");
        if (defined)
            text.replace(text.find("VICell\t1\t0.3\n"), 13,
                         "VICell\t1\t0.3\nTR1\t0.5\t0\t1\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n"
                         "TR2\t0\t0\t1\t1\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\n");
        WriteAll(folder / "patch.txt", text);
        const Result r = RunMekon(folder, Quoted(folder / "patch.txt"));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const char* name : {"TR2", "TR1"})
            EXPECT_EQ(CountOf(r.out, std::string("the wound trusses it makes take the truss material \"") + name +
                                         "\", which the model does not define"),
                      defined ? 0u : 1u)
                << r.out;
    }
}

// The wound example's six wound edges under "MaintainWoundTrusses": a value of 1.5 asks for nine
// "TR1" trusses, more than the wound has edges. The rule turns all six and, from its first step
// on, finds none left to turn; the run said nothing of it. It now says so once, naming the step
// and the value, and the trusses it turned stay; a value the wound holds says nothing.
TEST(MekonRunWarnings, WoundTrussesAskedBeyondTheWoundsEdgesAreSaidOnce)
{
    struct Case {
        const char* value;
        std::size_t tr1;   // "TR1" trusses after the two steps
        bool said;
    };
    const Case cases[] = {{"0.5", 3, false}, {"1", 6, false}, {"1.5", 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("MaintainWoundTrusses ") + c.value);
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
        ASSERT_TRUE(tooltest::ReplaceEach(text, {{"\nNumberSteps\t14\n",
                                                                          std::string("\nNumberSteps\t2\nMaintainWoundTrusses\t") +
                                                                              c.value + "\n"},
                                      {"\nOutputEvery\t10\n", "\nOutputEvery\t2\n"}}));
        WriteAll(folder / "wound.txt", text);
        const Result run = RunMekon(folder, Quoted(folder / "wound.txt"));
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string warning = std::string("WARNING at step 0, \"MaintainWoundTrusses\" ") + c.value +
                                    " asks for more \"TR1\" trusses than the wound has edges";
        EXPECT_EQ(CountOf(run.out + run.err, warning), c.said ? 1u : 0u) << run.out;
        EXPECT_EQ(CountOf(ReadAll(folder / "woundLog.txt"), warning), c.said ? 1u : 0u);
        EXPECT_EQ(CountOf(ReadAll(folder / "wound.000002.0000.txt"), "\tTruss\tTR1\t"), c.tr1);
    }
}

// A condition whose kind the program does not know (a misspelt "Node") is left out and the model
// runs without it, as a file holding such a kind must still open; the log names the file, the
// line, the condition and the word, where it named only the line.
TEST(MekonRunWarnings, ConditionOfUnknownKindIsNamedWithItsWord)
{
    Folder folder;
    const Result r =
        RunMekon(folder, Quoted(ExampleWith(folder, "\nBEGIN_BOUNDARY_CONDITIONS\nFix6\tNodde\t6\tDX\t0\n")) + " --steps 1");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(CountOf(r.out, "Unknown BC Type in Data File"), 1u) << r.out;
    const std::size_t at = r.out.find("patch.txt: line ");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Unknown BC Type in Data File: 'Nodde': the condition \"Fix6\" is not made ("), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(": record skipped)", at), std::string::npos) << r.out;
}

// A model whose cell names a material and a control it does not define (a wound made where the
// model had no "VI1" or "ECCell1" to copy) runs, and the run says so once at its start, naming
// the element and the names (nothing was said of the material). The example as it is is not told.
TEST(MekonRunWarnings, ElementsNamingMaterialsOrControlsTheModelLacksAreSaidAtRunStart)
{
    for (const bool lacking : {true, false}) {
        SCOPED_TRACE(lacking ? "cell 24 names VI2 and ECCell2" : "the example");
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
        text.replace(text.find("NumberSteps\t14"), 14, "NumberSteps\t1");
        if (lacking) {
            const std::string cell = "\n24\tCell2D\tVICell\tCellControl\t";
            text.replace(text.find(cell), cell.size(), "\n24\tCell2D\tVI2\tECCell2\t");
        }
        WriteAll(folder / "wound.txt", text);
        const Result r = RunMekon(folder, Quoted(folder / "wound.txt"));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(CountOf(r.out, "WARNING Element 24 names the material \"VI2\", which the model does not define"),
                  lacking ? 1u : 0u)
            << r.out;
        EXPECT_EQ(CountOf(r.out, "WARNING Element 24 names the element control \"ECCell2\", which the model does not "
                                 "define"),
                  lacking ? 1u : 0u)
            << r.out;
    }
}
