#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/SmallModels.h"
#include "tests/tools/ToolRun.h"

// mekon-run on models whose records the program reads and runs although they name something
// that is not there, or that a user did not mean: each loads, and the load says what it took,
// naming the file and the record's line.

namespace {

namespace fs = std::filesystem;

using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::RunMekon;

int Count(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

std::string DataText(const std::string& name) { return ReadAll(fs::path(KORVO_TEST_DATA) / name); }

// The snapshot of the run's last step beside `model` ("" without one).
fs::path LastSnapshot(const Folder& folder, const fs::path& model)
{
    const std::string stem = model.stem().string() + ".";
    std::vector<fs::path> snapshots;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (entry.path() != model && name.rfind(stem, 0) == 0 && entry.path().extension() == ".txt" &&
            std::isdigit(static_cast<unsigned char>(name[stem.size()])))
            snapshots.push_back(entry.path());
    }
    if (snapshots.empty()) return {};
    return *std::max_element(snapshots.begin(), snapshots.end());
}

// Current node positions of a model file, by id.
std::vector<std::vector<double>> Positions(const fs::path& file)
{
    CMekonData model(file.string());
    EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
    std::vector<std::vector<double>> positions;
    for (const auto& [id, node] : model.m_Nodes)
        positions.push_back({static_cast<double>(id), node->m_Current[0], node->m_Current[1], node->m_Current[2]});
    return positions;
}

// A bar of four trusses held at both ends, two chain conditions listing the same inner nodes.
const char* const kSharedChains = R"(Two chains over the same nodes.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	10	0	10
5	0	0	0	0
2	0	2	0	2
3	0	8	0	8
4	0	5	0	5

BEGIN_ELEMENTS
1	Truss	ELA	1	3	1	0
2	Truss	ELA	3	4	1	0
3	Truss	ELA	4	2	1	0
4	Truss	ELA	2	5	1	0

BEGIN_MATERIALS
ELA	4	0.3

BEGIN_BOUNDARY_CONDITIONS
H1	Node	1	DX	0	DY	0
H5	Node	5	DX	0	DY	0
Side	EdgeN	1	2 3 4 5
Side2	EdgeTN	1	2 3 4 5

BEGIN_CONTROLS
StepSize	1
NumberSteps	1
OutputEvery	1
)";

// Two triangular cells on a shared edge; cell 1 names cell 2 as its nucleus.
const char* const kNucleusNeighbour = R"(Two cells side by side, the first naming the second as its nucleus.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	10	0	10	0
3	5	8	5	8
4	15	8	15	8

BEGIN_ALLEDGES
1	Edge2D	1	2	1	10000001	Age 0	Color (255,0,0)	Orientation 0
2	Edge2D	2	3	1	2	Age 0	Color (255,0,0)	Orientation 0
3	Edge2D	3	1	1	10000001	Age 0	Color (255,0,0)	Orientation 0
4	Edge2D	2	4	2	10000001	Age 0	Color (255,0,0)	Orientation 0
5	Edge2D	4	3	2	10000001	Age 0	Color (255,0,0)	Orientation 0

BEGIN_ELEMENTS
1	Cell2D	VICell	CellControl	(120,200,120)	Normal	1	0	InitialArea	40	Area	40	Age	0	Nucleus	2
	Edges	1	2	3
2	Cell2D	VICell	CellControl	(120,200,120)	Normal	1	0	InitialArea	40	Area	40	Age	0
	Edges	4	5	2

BEGIN_MATERIALS
VICell	1	0.3

BEGIN_ELEMENT_CONTROLS
CellControl	PlaneStress	0	0	0	VolumeConstraint	1
Normal	Medium
1	1
	0

BEGIN_BOUNDARY_CONDITIONS
Fix1	Node	1	DX	0	DY	0
Fix2	Node	2	DY	0

BEGIN_CONTROLS
StepSize	1
NumberSteps	3
OutputEvery	1
)";

}  // namespace

// Records the program reads and runs as they stand, while a user would not see what they do:
// a table taken from a control that is not there (every entry 0), a plane-state word that is
// none (no stiffness), a cell group or a nucleus naming what is not there or shares its nodes,
// a material no element uses whose kind is a guess, a second length group of a truss material
// (which became a material of its own), a condition under the name of an element's area
// condition (replacing it, then removed with it), a volume word that is no number. Each loads,
// and the load names the file, the line and what it took.
TEST(MekonRunToleratedRecords, WhatALoadToleratesIsSaidWithTheRecordsLine)
{
    const std::string oneCell = "fuzz/model/one-cell.txt", cubeRow = "engine/foam/cube-row.txt";
    const std::string cellControl = "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\nNormal\tMedium\n1\t1\n\t0\n";
    const std::string foam = "Foam\t0\t11\tVolumeConstraint\t10\tEdgeTonus\t0\n\tGreen\tMedium\n\t5\t10\n\t0\n";
    struct Case {
        std::string base;      // a test data file, or "" for `text`
        std::string text;
        std::string from, to;  // an edit of the base
        int line;
        std::string warning;   // after "<file>: line <line>: "
        std::string absent;    // what the last snapshot must not hold ("" for no check)
    };
    const Case cases[] = {
        {oneCell, "", cellControl, "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\tEdgeProperties\tTable\n", 26,
         "the element control 'CellControl' takes its EdgeProperties from 'Table', which the model does not have as "
         "an ECCell control",
         ""},
        {cubeRow, "", foam, "Foam\t0\t11\tVolumeConstraint\t10\tEdgeTonus\t0\tFaceProperties\tOther\n", 121,
         "the element control 'Foam' takes its FaceProperties from 'Other', which the model does not have as an "
         "ECCell3D control",
         ""},
        {oneCell, "", "CellControl\tPlaneStress", "CellControl\tPlainStress", 26,
         "the plane state 'PlainStress' of the element control 'CellControl' is neither PlaneStress nor PlaneStrain",
         ""},
        {"", tooltest::kViscousSquareQuad, "QS\tPlaneStrain", "QS\tPlaneStrian", 21,
         "the plane state 'PlaneStrian' of the element control 'QS' is neither PlaneStress nor PlaneStrain", ""},
        {oneCell, "", "\tEdges\t1\t2\t3\n", "\tEdges\t1\t2\t3\n2\tCellGroup\tKappa 0 Alpha 0\tCells\t1\t7\n", 21,
         "CellGroup 2 names cell 7, which the model does not have; the group is measured without it", ""},
        {"", kSharedChains, "", "", 28,
         "the conditions 'Side' and 'Side2' both list the inner node(s) 2 3 4 of their chains; a node follows one "
         "chain only, 'Side2', and 'Side' is run and saved without them",
         ""},
        {"", kNucleusNeighbour, "", "", 22,
         "Cell2D 1 names cell 2 as its nucleus, but the two share node", ""},
        {oneCell, "", "VICell\t1\t0.3\n", "VICell\t1\t0.3\nVlCell\t1\t0.3\n", 24,
         "the material 'VlCell' is used by no element and its name begins with none of the kinds' letters", ""},
        {oneCell, "", "VICell\t1\t0.3\n",
         "VICell\t1\t0.3\nTRd\t0\t0\t1\t0\t0\t0\t0.3\t0\t0\t0\t0\t0\t0\tMinLengthStiff\t0.2\t50\tMaxLengthStiff\t1.3\t60\n",
         24,
         "the truss material 'TRd' gives MaxLengthStiff after MinLengthStiff; a record keeps one of them, so "
         "MaxLengthStiff 1.3 60 is passed over",
         "\nMaxLengthStiff\t"},
        {oneCell, "", "Fix2\tNode\t2\tDY\t0\n", "Fix2\tNode\t2\tDY\t0\nVolume1\tFunction\t1\t0\t3\t0.1\n", 34,
         "the condition 'Volume1' has the name of the area condition that Cell2D 1 makes in every step", ""},
        // Node words that are no whole number, in the lists of every kind: read by their leading
        // digits, 0 (no node) when they have none.
        {oneCell, "", "Fix2\tNode\t2\tDY\t0\n", "Fix2\tNode\t2\tDY\t0\nPush\tPressure\t0.1 Nodes 1 2x\n", 34,
         "the node word '2x' of the condition Push is read as node id 2", ""},
        {oneCell, "", "Fix2\tNode\t2\tDY\t0\n", "Fix2\tNode\t2\tDY\t0\nChord\tEdgeN\t1\tmid CONT\n\t2\n", 34,
         "the node word 'mid' of the condition Chord is read as node id 0", ""},
        {oneCell, "", "Fix2\tNode\t2\tDY\t0\n", "Fix2\tNode\t2\tDY\t0\nPull\tEdgeF\tone\t2 3\n", 34,
         "the node word 'one' of the condition Pull is read as node id 0", ""},
        {oneCell, "", "Fix2\tNode\t2\tDY\t0\n", "Fix2\tNode\t2\tDY\t0\nTie\tFunction\t1\t0\tthree\t0\n", 34,
         "the node word 'three' of the condition Tie is read as node id 0", ""},
        {oneCell, "", "Fix2\tNode\t2\tDY\t0\n", "Fix2\tNode\t2\tDY\t0\nKeep\tVolume\t40\t1\t1 2 3.0\n", 34,
         "the node word '3.0' of the condition Keep is read as node id 3", ""},
        {cubeRow, "", "Apical\tFace3D\tZ\tMAX\tAPICAL\t2 4", "Apical\tFace3D\tZ\tMAX\tAPICAL\t2x 4", 128,
         "the node word '2x' of the condition Apical is read as node id 2", ""},
        {cubeRow, "", "InitialVolume\t0\tVolume\t0\n\tFaces\t1\t2\t3\t4\t5\t6",
         "InitialVolume\t0\tVolume\tnan\n\tFaces\t1\t2\t3\t4\t5\t6", 110,
         "Cell3D 1: its Volume 'nan' is no finite number", ""},
        {cubeRow, "", "InitialVolume\t0\tVolume\t0\n\tFaces\t1\t2\t3\t4\t5\t6",
         "InitialVolume\t0\tVolume\t1e999\n\tFaces\t1\t2\t3\t4\t5\t6", 110,
         "Cell3D 1: its Volume '1e999' is no finite number", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        Folder folder;
        std::string text = c.base.empty() ? c.text : DataText(c.base);
        if (!c.from.empty()) {
            const std::size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.from;
            text.replace(at, c.from.size(), c.to);
        }
        const fs::path model = folder / "m.txt";
        WriteAll(model, text);
        const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 2");
        EXPECT_NE(r.status, 2) << r.out << r.err;   // loaded
        EXPECT_EQ(Count(r.out + r.err, model.string() + ": line " + std::to_string(c.line) + ": " + c.warning), 1)
            << r.out << r.err;
        if (!c.absent.empty()) {
            const fs::path last = LastSnapshot(folder, model);
            ASSERT_FALSE(last.empty()) << r.out << r.err;
            EXPECT_EQ(ReadAll(last).find(c.absent), std::string::npos);
        }
    }
}

// A 3D Voronoi record whose spacing word is unknown (or missing) refused the whole model. It
// loads with a warning naming the file, line and word, the run goes on, and its snapshot keeps
// the box line alone, which loads and runs again.
TEST(MekonRunToleratedRecords, AnUnknownVoronoiSpacingKeepsTheBoxAndTheModelRuns)
{
    const struct {
        const char* record;   // after "BoxX 1 BoxY 2 BoxZ 3"
        int line;
        const char* warning;
    } cases[] = {
        {" WeirdSpacing\n", 33, "the spacing mode 'WeirdSpacing' is not known"},
        {"\nWeirdSpacing numPointsPerDir 19\n", 34,
         "the spacing mode 'WeirdSpacing' is not known (HexSpacing, RectangularSpacing, RandomSpacing or "
         "CustomSpacing): the box is kept, no placement of the forming points is read, and a save writes the box line "
         "alone; the words after it are left out: 'numPointsPerDir' '19'"},
        {"\n", 33, "the record has no spacing mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        Folder folder;
        const fs::path model = folder / "m.txt";
        // The record last in the file, and again before the run controls.
        const std::string record = std::string("BEGIN_3DVORONOI\nBoxX 1 BoxY 2 BoxZ 3") + c.record;
        WriteAll(model, std::string(tooltest::kViscousSquareQuad) + record);
        const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 1");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out, model.string() + ": line " + std::to_string(c.line) + ": 3D Voronoi record: " + c.warning), 1)
            << r.out;
        const fs::path last = LastSnapshot(folder, model);
        ASSERT_FALSE(last.empty());
        const std::string written = ReadAll(last);
        EXPECT_NE(written.find("BEGIN_3DVORONOI\nBoxX\t1\tBoxY\t2\tBoxZ\t3\n"), std::string::npos) << written;
        EXPECT_EQ(written.find("WeirdSpacing"), std::string::npos);
        EXPECT_EQ(written.find("numPointsPerDir"), std::string::npos);

        std::string before = tooltest::kViscousSquareQuad;
        before.insert(before.find("BEGIN_CONTROLS"), record + "\n");
        WriteAll(model, before);
        const tooltest::Result again = RunMekon(folder, Quoted(model) + " --steps 1");
        EXPECT_EQ(again.status, 0) << again.out << again.err;
        EXPECT_NE(again.out.find("3D Voronoi record: " + std::string(c.warning)), std::string::npos) << again.out;

        // The snapshot reads back and runs.
        const fs::path on = folder / "on.txt";
        fs::copy_file(last, on);
        const tooltest::Result next = RunMekon(folder, Quoted(on) + " --steps 1");
        EXPECT_EQ(next.status, 0) << next.out << next.err;
    }
}

// A nucleus that shares nodes with its cell tied those nodes to themselves by trusses of no
// length, and the step stopped on an undefined matrix entry naming neither. The shared nodes
// are left out of the nucleus trusses, the run goes on, and the run's log says why.
TEST(MekonRunToleratedRecords, ANucleusSharingNodesWithItsCellRunsWithoutThoseTrusses)
{
    Folder folder;
    const fs::path model = folder / "m.txt";
    WriteAll(model, kNucleusNeighbour);
    const tooltest::Result r = RunMekon(folder, Quoted(model));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("not a finite number"), std::string::npos) << r.out;
}

// A model whose elements add no stiffness (cells of partial edges only) and that holds no
// condition stopped with a solver's "number of matrix entries out of range". The message says
// the cause.
TEST(MekonRunToleratedRecords, AModelWithoutStiffnessSaysSo)
{
    Folder folder;
    std::string text = DataText("fuzz/model/one-cell.txt");
    const std::string cell = "1\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t40\tArea\t40\tAge\t0\n"
                             "\tEdges\t1\t2\t3\n";
    ASSERT_NE(text.find(cell), std::string::npos);
    text.replace(text.find(cell), cell.size(),
                 "1\tCellPE2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t40\tArea\t40\tAge\t0\n"
                 "\tEdges\n");
    const std::string conditions = "Fix1\tNode\t1\tDX\t0\tDY\t0\nFix2\tNode\t2\tDY\t0\n";
    ASSERT_NE(text.find(conditions), std::string::npos);
    text.erase(text.find(conditions), conditions.size());
    const fs::path model = folder / "m.txt";
    WriteAll(model, text);
    const tooltest::Result r = RunMekon(folder, Quoted(model));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.status, 2) << r.out << r.err;   // loaded
    EXPECT_NE((r.out + r.err).find("no element or condition of the model adds any (CellPE2D cells"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("MUMPS"), std::string::npos) << r.out << r.err;
}

// A control that no element uses takes its kind from its name, which for "Other" is the 2-D
// cell control: a 3-D cell control that another one takes its face properties from, with no
// cell of its own, refused the whole file ("expected the new length of an ECCell control"),
// and the program's own snapshots hold such files. It is read as the kind its record has,
// wherever it stands in the block, and the cells move as with the table in their own control.
TEST(MekonRunToleratedRecords, AControlOnlyAnotherControlNamesIsReadAsItsKind)
{
    const std::string foam = "Foam\t0\t11\tVolumeConstraint\t10\tEdgeTonus\t0\n";
    const std::string table = "\tGreen\tMedium\n\t5\t10\n\t0\n";
    const std::string referring = "Foam\t0\t11\tVolumeConstraint\t10\tEdgeTonus\t0\tFaceProperties\tOther\n";
    const std::string edits[] = {
        referring + "Other\t1\t2\n",                                 // the table now Other's, after Foam
        "Other\t1\t2\n" + table + referring,                         // Other before the control naming it
        "Other\t1\t2\tEdgeTonus\t0\n" + table + referring,           // as the program writes it
    };
    Folder plainFolder;
    const fs::path plain = plainFolder / "m.txt";
    WriteAll(plain, DataText("engine/foam/cube-row.txt"));
    const tooltest::Result plainRun = RunMekon(plainFolder, Quoted(plain) + " --steps 3");
    ASSERT_EQ(plainRun.status, 0) << plainRun.out << plainRun.err;
    const auto expected = Positions(LastSnapshot(plainFolder, plain));
    for (const std::string& edit : edits) {
        SCOPED_TRACE(edit);
        Folder folder;
        std::string text = DataText("engine/foam/cube-row.txt");
        const std::string from = edit.rfind("Other", 0) == 0 ? foam + table : foam;
        ASSERT_NE(text.find(from), std::string::npos);
        text.replace(text.find(from), from.size(), edit);
        const fs::path model = folder / "m.txt";
        WriteAll(model, text);
        const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 3");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const fs::path last = LastSnapshot(folder, model);
        ASSERT_FALSE(last.empty());
        const auto got = Positions(last);   // the snapshot, which holds Other, reads back
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], expected[i][k], 1e-12) << "node " << got[i][0];
    }
}

// The drag of a cell of partial faces scales with its material's first number: the modulus of
// an elastic material, the viscosity of a viscous one. A viscous cell got no drag at all and
// its step stopped singular; with the same first number it now moves exactly as the elastic one.
TEST(MekonRunToleratedRecords, PartialFaceCellsOfAViscousMaterialMoveAsWithThatModulus)
{
    const std::string source = DataText("engine/groups/cellpe3d.txt");
    std::vector<std::vector<double>> moved[2];
    for (int viscous = 0; viscous < 2; ++viscous) {
        SCOPED_TRACE(viscous ? "viscous" : "elastic");
        Folder folder;
        std::string text = source;
        if (viscous)
            for (std::size_t at = text.find("ELCell"); at != std::string::npos; at = text.find("ELCell", at))
                text.replace(at, 6, "VICell");
        const std::string controls = "BEGIN_CONTROLS\n";
        ASSERT_NE(text.find(controls), std::string::npos);
        text.insert(text.find(controls), "BEGIN_BOUNDARY_CONDITIONS\nPull\tNode\t1\tFX\t1\tFY\t2\tFZ\t3\n\n");
        const fs::path model = folder / "m.txt";
        WriteAll(model, text);
        const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 2");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        moved[viscous] = Positions(LastSnapshot(folder, model));
    }
    ASSERT_EQ(moved[0].size(), moved[1].size());
    for (std::size_t i = 0; i < moved[0].size(); ++i)
        for (int k = 1; k < 4; ++k) EXPECT_NEAR(moved[1][i][k], moved[0][i][k], 1e-12) << "node " << moved[0][i][0];
    // The pulled node moved (node 1 starts at (3, 0, 0)).
    ASSERT_FALSE(moved[0].empty());
    EXPECT_GT(std::fabs(moved[0][0][1] - 3.0) + std::fabs(moved[0][0][2]) + std::fabs(moved[0][0][3]), 1e-6);
}

// Likewise under the name a Cell3D gives its own volume condition ("Vol<id>"): the model's
// condition was removed after the first step without a word (and the cell made no volume
// condition of its own). It stays the model's for the whole run, and the load says the clash.
TEST(MekonRunToleratedRecords, AConditionUnderAThreeDimensionalCellsVolumeConditionNameHoldsForTheWholeRun)
{
    Folder folder;
    std::string text = DataText("engine/foam/cube-row.txt");
    ASSERT_TRUE(tooltest::ReplaceEach(text, {
             {"Hold\tNode\t1\tDX\t0\tDY\t0\tDZ\t0\n", "Hold\tNode\t1\tDX\t0\tDY\t0\tDZ\t0\nVol2\tNode\t7\tDX\t0\tDY\t0\n"},
             {"NumberSteps\t10\n", "NumberSteps\t3\n"},
             {"OutputEvery\t5\n", "OutputEvery\t1\n"}}));
    const fs::path model = folder / "m.txt";
    WriteAll(model, text);
    const tooltest::Result r = RunMekon(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Count(r.out + r.err, model.string() +
                                       ": line 130: the condition 'Vol2' has the name of the volume condition that "
                                       "Cell3D 2 makes in every step"),
              1)
        << r.out << r.err;
    int snapshots = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (const std::string file = entry.path().filename().string();
            entry.path() != model && file.rfind("m.", 0) == 0 && entry.path().extension() == ".txt") {
            ++snapshots;
            EXPECT_NE(ReadAll(entry.path()).find("\nVol2\tNode\t7\t"), std::string::npos) << file;
        }
    EXPECT_EQ(snapshots, 4);
    const auto start = Positions(model), end = Positions(LastSnapshot(folder, model));
    ASSERT_EQ(start.size(), end.size());
    for (std::size_t i = 0; i < start.size(); ++i)
        if (start[i][0] == 7) {
            EXPECT_NEAR(end[i][1], start[i][1], 1e-12);
            EXPECT_NEAR(end[i][2], start[i][2], 1e-12);
        }
}

// A condition of the model under the name an element gives its own area (length) condition of
// a step was removed with that condition after the first step, and the nodes it held moved. It
// stays the model's for the whole run, in every snapshot; the load says the clash.
TEST(MekonRunToleratedRecords, AConditionUnderAnElementsStepConditionNameHoldsForTheWholeRun)
{
    struct Case {
        std::string record;   // the model's condition, holding node 30 in place
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"Volume5\tNode\t30\tDX\t0\tDY\t0\n",
         "the condition 'Volume5' has the name of the area condition that Cell2D 5 makes in every step"},
        {"Length30-31\tNode\t30\tDX\t0\tDY\t0\n",
         "the condition 'Length30-31' has the name of the length condition that elements make between nodes 30 and "
         "31 in a step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
        ASSERT_TRUE(tooltest::ReplaceEach(text, {
                 {"Right81\tNode\t81\tFX\t0.3\tNY\n", "Right81\tNode\t81\tFX\t0.3\tNY\n" + c.record},
                 {"NumberSteps\t40\n", "NumberSteps\t4\n"},
                 {"OutputEvery\t10\n", "OutputEvery\t1\n"}}));
        const fs::path model = folder / "m.txt";
        WriteAll(model, text);
        const tooltest::Result r = RunMekon(folder, Quoted(model));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(Count(r.out + r.err, model.string() + ": line 302: " + c.warning), 1) << r.out << r.err;
        const std::string name = c.record.substr(0, c.record.find('\t'));
        std::vector<fs::path> snapshots;
        for (const auto& entry : fs::directory_iterator(folder.Path()))
            if (const std::string file = entry.path().filename().string();
                entry.path() != model && file.rfind("m.", 0) == 0 && file.size() > 2 &&
                std::isdigit(static_cast<unsigned char>(file[2])) && entry.path().extension() == ".txt")
                snapshots.push_back(entry.path());
        ASSERT_GE(snapshots.size(), 4u) << r.out;
        for (const fs::path& snapshot : snapshots)
            EXPECT_NE(ReadAll(snapshot).find("\n" + name + "\tNode\t30\t"), std::string::npos) << snapshot;
        for (const auto& p : Positions(LastSnapshot(folder, model)))
            if (p[0] == 30) {
                EXPECT_NEAR(p[1], 34.6410161513775, 1e-9);
                EXPECT_NEAR(p[2], 20.0, 1e-9);
            }
    }
}
