#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// mekon-run over the solve passes of a step: the pass after a contact starts from the forces
// where the nodes stand; the tables of a step hold the pass that was kept, under names that no
// other table of the run takes; the population rules count their cells once.

namespace {

namespace fs = std::filesystem;

using enginetest::ReadAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;

Result RunTool(const Folder& folder, const std::string& args) { return tooltest::RunMekon(folder, args); }

// Four elastic trusses (1-3, 2-4, 3-4, 1-4; E 10, section 1): nodes 1 (0, 0) and 2 (10, 0)
// pinned, node 3 at (4, 1) pushed down by 1.5 onto a contact line along y = 0 (nodes 5 and 6,
// held), node 4 at (6, 8). The truss 3-4 is the contact that meets the line.
const char* kFourTrusses = R"(Four trusses, node 3 pressed onto a contact line.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	10	0	10	0
3	4	1	4	1
4	6	8	6	8
5	-10	0	-10	0
6	20	0	20	0

BEGIN_ELEMENTS
1	Truss	ELBar	1	3	1	0
2	Truss	ELBar	2	4	1	0
3	Truss	ELBar	3	4	1	0
4	Truss	ELBar	1	4	1	0

BEGIN_CONTACTS
1	Line	ECWall	Wall	5	6
2	Line	ECWall	Tissue	3	4

BEGIN_MATERIALS
ELBar	10	0.3

BEGIN_ELEMENT_CONTROLS
ECWall	Wall		Tissue
		(0, 0, 0)	(1, 0, 0)
		(0, 0, 0)

BEGIN_BOUNDARY_CONDITIONS
P1	Node	1	DX	0	DY	0
P2	Node	2	DX	0	DY	0
P5	Node	5	DX	0	DY	0
P6	Node	6	DX	0	DY	0
F3	Node	3	NX	FY	-1.5

BEGIN_CONTROLS
StepSize	1
)";

// The snapshot a run of `base` wrote at `step`.
fs::path Snapshot(const Folder& folder, const std::string& base, int step)
{
    char name[64];
    std::snprintf(name, sizeof name, ".%06d.0000.txt", step);
    return folder / (base + name);
}

// The first pass of the step moves node 3 to y = -1.774 (the linear solve from the start, where
// the trusses carry no force); the contact takes it back to the moment it meets the line
// (GoodFraction 0.360442) and holds it there. The second pass must start from the truss forces
// at those positions: solved outside our code (numpy: the same linear step with the elastic
// forces of the trusses at the held positions and node 3's y held at 0) it ends with node 3 at
// (4.1716988, 0) and node 4 at (5.8066992, 7.5800292). The forces of the rejected positions,
// used before, put node 4 at (6.3076, 7.3073) and node 3 at x = 3.3357. Run on, the trusses
// reach their equilibrium with node 3 on the line (scipy: node 3 x 4.1783429, node 4 at
// (5.7859880, 7.5817301)).
TEST(MekonRunContactPasses, PassAfterAContactStartsFromTheForcesWhereTheNodesStand)
{
    Folder folder;
    enginetest::WriteAll(folder / "four.txt", std::string(kFourTrusses) + "NumberSteps\t1\n");
    Result r = RunTool(folder, Quoted(folder / "four.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = ReadAll(folder / "fourLog.txt");
    EXPECT_NE(log.find("Found Violation, GoodFraction = 0.360442"), std::string::npos) << log;
    EXPECT_NE(log.find("Creating Contact Constraint PointContact_3_1"), std::string::npos) << log;
    {
        CMekonData step(Snapshot(folder, "four", 1).string());
        ASSERT_EQ(step.LoadModel(false), 3) << step.LastError();
        const Node* n3 = step.FindNode(3);
        const Node* n4 = step.FindNode(4);
        ASSERT_TRUE(n3 && n4);
        EXPECT_NEAR(n3->m_Current[0], 4.1716988, 1e-6);
        EXPECT_NEAR(n3->m_Current[1], 0.0, 1e-5);
        EXPECT_NEAR(n4->m_Current[0], 5.8066992, 1e-6);
        EXPECT_NEAR(n4->m_Current[1], 7.5800292, 1e-6);
    }

    Folder on;
    enginetest::WriteAll(on / "four.txt", std::string(kFourTrusses) + "NumberSteps\t30\nOutputEvery\t30\n");
    r = RunTool(on, Quoted(on / "four.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    CMekonData last(Snapshot(on, "four", 30).string());
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    const Node* n3 = last.FindNode(3);
    const Node* n4 = last.FindNode(4);
    ASSERT_TRUE(n3 && n4);
    EXPECT_NEAR(n3->m_Current[0], 4.1783429, 1e-6);
    EXPECT_NEAR(n3->m_Current[1], 0.0, 1e-5);
    EXPECT_NEAR(n4->m_Current[0], 5.7859880, 1e-6);
    EXPECT_NEAR(n4->m_Current[1], 7.5817301, 1e-6);
}

// Four identical upright bars (E 1, length 9, their tops pinned at y = 10) whose lower ends are
// pushed down by 5 onto one contact line along y = 0 meet it in the same pass. Each further pass
// starts from the forces where the bars stand, so every lower end is caught and held on the line
// (before, the first pass's forces cancelled the load: one end was held and the three others
// stayed where they happened to be, no contact holding them).
TEST(MekonRunContactPasses, FourBarsPressedOntoOneLineAreAllHeldOnIt)
{
    std::string text = R"(Four bars pressed onto one line.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	10	0	10
2	0	1	0	1
3	5	10	5	10
4	5	1	5	1
5	10	10	10	10
6	10	1	10	1
7	15	10	15	10
8	15	1	15	1
9	-10	0	-10	0
10	30	0	30	0

BEGIN_ELEMENTS
1	Truss	ELBar	1	2	1	0
2	Truss	ELBar	3	4	1	0
3	Truss	ELBar	5	6	1	0
4	Truss	ELBar	7	8	1	0

BEGIN_CONTACTS
1	Line	ECWall	Wall	9	10
2	Line	ECWall	Tissue	1	2
3	Line	ECWall	Tissue	3	4
4	Line	ECWall	Tissue	5	6
5	Line	ECWall	Tissue	7	8

BEGIN_MATERIALS
ELBar	1	0.3

BEGIN_ELEMENT_CONTROLS
ECWall	Wall		Tissue
		(0, 0, 0)	(1, 0, 0)
		(0, 0, 0)

BEGIN_BOUNDARY_CONDITIONS
P1	Node	1	DX	0	DY	0
P3	Node	3	DX	0	DY	0
P5	Node	5	DX	0	DY	0
P7	Node	7	DX	0	DY	0
P9	Node	9	DX	0	DY	0
P10	Node	10	DX	0	DY	0
F2	Node	2	DX	0	FY	-5
F4	Node	4	DX	0	FY	-5
F6	Node	6	DX	0	FY	-5
F8	Node	8	DX	0	FY	-5

BEGIN_CONTROLS
StepSize	1
NumberSteps	3
OutputEvery	1
)";
    Folder folder;
    enginetest::WriteAll(folder / "bars.txt", text);
    const Result r = RunTool(folder, Quoted(folder / "bars.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = ReadAll(folder / "barsLog.txt");
    for (int node : {2, 4, 6, 8}) {
        SCOPED_TRACE(node);
        EXPECT_EQ(tooltest::CountOf(log, "Creating Contact Constraint PointContact_" + std::to_string(node) + "_1\n"), 1u)
            << log;
        for (int step : {1, 3}) {
            CMekonData model(Snapshot(folder, "bars", step).string());
            ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
            const Node* n = model.FindNode(node);
            ASSERT_NE(n, nullptr);
            EXPECT_NEAR(n->m_Current[1], 0.0, 1e-4) << "step " << step;
        }
    }
}

// The wound-healing example at StepSize 0.0004 with its tables at every step: four steps end at
// 0.0004, 0.0008, 0.0012 and 0.0016, which three decimals make 0.000, 0.001, 0.001 and 0.002.
// The third table takes a fourth decimal rather than replacing the second; the others keep the
// names they always had.
TEST(MekonRunContactPasses, TablesOfShortStepsReplaceNoOtherTableOfTheRun)
{
    Folder folder;
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
    ASSERT_TRUE(tooltest::ReplaceEach(text, {
             {"OutputEvery\t10\n", "OutputEvery\t1\nOutputTractionForces\t-10 120 -40 90\t20 20\n"},
             {"StepSize\t1\n", "StepSize\t0.0004\n"}}));
    enginetest::WriteAll(folder / "w.txt", text);
    const Result r = RunTool(folder, Quoted(folder / "w.txt") + " --steps 4");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* kind : {"Wound", "TracX", "TracY", "VelocityX", "VelocityY"}) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(std::string(kind) + "_", 0) == 0) names.insert(name.substr(name.find('_') + 1));
        }
        EXPECT_EQ(names, (std::set<std::string>{"0000.000.csv", "0000.001.csv", "0000.0012.csv", "0000.002.csv"})) << kind;
    }
}

// The same example at StepSize 0.00002 with a snapshot at every step: four decimals would name
// the seven snapshots 0.0000, 0.0000, 0.0000, 0.0001, 0.0001, 0.0001, 0.0001, each writing
// over the one before. The run's names take a fifth decimal, all of them, so they stay in time
// order; at StepSize 0.0004 the names keep their four decimals.
TEST(MekonRunContactPasses, SnapshotsOfShortStepsReplaceNoOtherSnapshotOfTheRun)
{
    struct Case {
        const char* stepSize;
        std::vector<std::string> names;
    };
    for (const Case& c : {Case{"0.00002", {"000000.00000", "000000.00002", "000000.00004", "000000.00006",
                                           "000000.00008", "000000.00010", "000000.00012"}},
                          Case{"0.0004", {"000000.0000", "000000.0004", "000000.0008", "000000.0012",
                                          "000000.0016", "000000.0020", "000000.0024"}}}) {
        SCOPED_TRACE(c.stepSize);
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
        ASSERT_TRUE(tooltest::ReplaceEach(text, {
                 {"OutputEvery\t10\n", "OutputEvery\t1\n"}, {"StepSize\t1\n", std::string("StepSize\t") + c.stepSize + "\n"}}));
        enginetest::WriteAll(folder / "w.txt", text);
        const Result r = RunTool(folder, Quoted(folder / "w.txt") + " --steps 6");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("w.", 0) == 0 && name != "w.txt" && name.size() > 6 && name.substr(name.size() - 4) == ".txt")
                names.push_back(name.substr(2, name.size() - 6));
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        // Each holds the state of the time its name gives.
        for (std::size_t k = 0; k < names.size() && k < c.names.size(); ++k) {
            CMekonData model((folder / ("w." + names[k] + ".txt")).string());
            ASSERT_EQ(model.LoadModel(false), 3) << names[k] << model.LastError();
            EXPECT_NEAR(model.m_Controls.m_ActiveTime, std::stod(names[k]), 1e-12) << names[k];
        }
    }
}

// The wound-healing example with 0.2 contraction pulses a pass over its 47 "Normal" cells: the
// population is counted once, before the first pass turns the boundary cells "Border2", and kept,
// so the pulses start in passes 3, 8 and 13 (carry 0.2 a pass, rounded from one half); with
// Migration 0.3 as well, 14 of the 47 become "Migrate" (before, each pass counted the cells
// still "Normal": one pulse in 14 steps, 6 cells re-typed). A run going on from a snapshot
// keeps the count and the carry between passes, with the mitosis rule off as here (whose
// record keeps the count): it pulses in the passes the whole run pulses in and re-types as
// many cells (before, it counted the cells still "Normal" again and started its carry at 0).
// Which cells are picked is drawn at random, so the cells may differ.
TEST(MekonRunContactPasses, PopulationRulesCountTheNormalCellsOnce)
{
    Folder folder;
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
    const std::string every = "OutputEvery\t10\n";
    ASSERT_NE(text.find(every), std::string::npos);
    text.replace(text.find(every), every.size(), "OutputEvery\t1\n");
    ASSERT_EQ(text.find("Mitosis"), std::string::npos);
    text += "Contraction\t0.00425531914893617 2 0.5 8 1\nMigration\t0.3\n";
    enginetest::WriteAll(folder / "w.txt", text);
    const Result r = RunTool(folder, Quoted(folder / "w.txt") + " --steps 14");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The pass of each pulse: the snapshots written before its line in the log, counted from
    // the step the run started at.
    const auto pulses = [](const std::string& log, int start) {
        std::vector<int> passes;
        int written = start;
        for (std::size_t at = 0; at < log.size();) {
            const std::size_t end = std::min(log.find('\n', at), log.size());
            const std::string line = log.substr(at, end - at);
            if (line.rfind("outputting ", 0) == 0) ++written;
            if (line.find(" Contracting") != std::string::npos) passes.push_back(written);   // its first snapshot counts
            at = end + 1;
        }
        return passes;
    };
    const auto migrating = [](const fs::path& file) {
        CMekonData last(file.string());
        EXPECT_EQ(last.LoadModel(false), 3) << last.LastError();
        std::vector<int> ids;
        return last.GetCell2DIDsOfType("Migrate", ids);
    };
    const std::string log = ReadAll(folder / "wLog.txt");
    EXPECT_EQ(pulses(log, 0), (std::vector<int>{3, 8, 13})) << log;
    EXPECT_EQ(migrating(Snapshot(folder, "w", 14)), 14);
    for (int from : {1, 4, 9}) {
        SCOPED_TRACE("run on from step " + std::to_string(from));
        const fs::path on = folder / ("from" + std::to_string(from));
        fs::create_directories(on);
        fs::copy_file(Snapshot(folder, "w", from), on / "w.txt");
        const Result more = RunTool(folder, Quoted(on / "w.txt") + " --steps " + std::to_string(14 - from));
        ASSERT_EQ(more.status, 0) << more.out << more.err;
        std::vector<int> expected;
        for (int pass : {3, 8, 13})
            if (pass > from) expected.push_back(pass);
        const std::string again = ReadAll(on / "wLog.txt");
        EXPECT_EQ(pulses(again, from), expected) << again;
        EXPECT_EQ(migrating(on / Snapshot(folder, "w", 14).filename()), 14);
    }
}

}  // namespace

namespace {

// A square cell of side 10 listed clockwise (signed area -100) under an area condition of
// relaxation 10, given InitialArea 100: the condition holds the signed area, so that reference
// pulled the square together step after step (area -48.6 after three steps of 0.1) to turn it
// over. The reference takes the sign of the outline, as the run would have set it itself, the
// square keeps its area, and the run says so.
TEST(MekonRunContactPasses, ClockwiseCellKeepsItsAreaUnderAPositiveInitialArea)
{
    const char* text = R"(One square cell listed clockwise.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	0	10	0	10
3	10	10	10	10
4	10	0	10	0

BEGIN_ALLEDGES
1	Edge2D	1	2	1	10000001
2	Edge2D	2	3	1	10000001
3	Edge2D	3	4	1	10000001
4	Edge2D	4	1	1	10000001

BEGIN_ELEMENTS
1	Cell2D	VICell	ECCell1	(10,20,30)	Normal	1	0	InitialArea	100
	Edges	1	2	3	4

BEGIN_MATERIALS
VICell	1	0.3

BEGIN_ELEMENT_CONTROLS
ECCell1	PlaneStrain	0	5	5.1	VolumeConstraint	10
	Normal
	1

BEGIN_BOUNDARY_CONDITIONS
Hold	Node	1	DX	0	DY	0

BEGIN_CONTROLS
StepSize	0.1
NumberSteps	3
)";
    Folder folder;
    enginetest::WriteAll(folder / "cw.txt", text);
    const Result r = RunTool(folder, Quoted(folder / "cw.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(tooltest::CountOf(r.out, "WARNING 1 cell has an InitialArea of the other sign than its signed area"), 1u)
        << r.out;
    CMekonData last((folder / "cw.000000.3000.txt").string());
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    const Node* corner = last.FindNode(3);
    ASSERT_NE(corner, nullptr);
    EXPECT_NEAR(corner->m_Current[0], 10.0, 1e-9);
    EXPECT_NEAR(corner->m_Current[1], 10.0, 1e-9);
    EXPECT_NE(ReadAll(folder / "cw.000000.3000.txt").find("InitialArea\t-100\t"), std::string::npos);
}

// The same square cell without an InitialArea, its target area given by the run controls'
// "TargetCellAreaPerNumSides" table (100 for a cell of four sides, its own area): listed
// clockwise, the cell takes the table's area with the sign of its outline and stays as it is,
// and the run says so once; listed counter-clockwise nothing changes and nothing is said. The
// positive target pushed the clockwise cell through zero.
TEST(MekonRunContactPasses, ClockwiseCellKeepsItsAreaUnderAPositiveTargetAreaTable)
{
    struct Case {
        const char* name;
        const char* corners;   // nodes 2 and 4
        std::size_t warned;
    };
    const Case cases[] = {
        {"clockwise", "2\t0\t10\t0\t10\n3\t10\t10\t10\t10\n4\t10\t0\t10\t0\n", 1u},
        {"counter-clockwise", "2\t10\t0\t10\t0\n3\t10\t10\t10\t10\n4\t0\t10\t0\t10\n", 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("One square cell.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\n"
                                             "BEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\n") +
                                 c.corners +
                                 "\nBEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t1\t10000001\n2\tEdge2D\t2\t3\t1\t10000001\n"
                                 "3\tEdge2D\t3\t4\t1\t10000001\n4\tEdge2D\t4\t1\t1\t10000001\n\n"
                                 "BEGIN_ELEMENTS\n1\tCell2D\tVICell\tECCell1\t(10,20,30)\tNormal\t1\t0\n"
                                 "\tEdges\t1\t2\t3\t4\n\nBEGIN_MATERIALS\nVICell\t1\t0.3\n\n"
                                 "BEGIN_ELEMENT_CONTROLS\nECCell1\tPlaneStrain\t0\t5\t5.1\tVolumeConstraint\t10\n"
                                 "\tNormal\n\t1\n\nBEGIN_BOUNDARY_CONDITIONS\nHold\tNode\t1\tDX\t0\tDY\t0\n\n"
                                 "BEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t3\nTargetCellAreaPerNumSides 90 100\n";
        Folder folder;
        enginetest::WriteAll(folder / "square.txt", text);
        const Result r = RunTool(folder, Quoted(folder / "square.txt"));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(tooltest::CountOf(r.out, "WARNING the cells run clockwise (negative signed areas) and "
                                           "TargetCellAreaPerNumSides gives positive areas: the cells take them "
                                           "with the sign of their outlines"),
                  c.warned)
            << r.out;
        CMekonData last((folder / "square.000000.3000.txt").string());
        ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
        const Node* corner = last.FindNode(3);
        ASSERT_NE(corner, nullptr);
        EXPECT_NEAR(corner->m_Current[0], 10.0, 1e-9);
        EXPECT_NEAR(corner->m_Current[1], 10.0, 1e-9);
    }
}

}  // namespace

namespace {

// The four trusses run on to their equilibrium, with "ForceX" and "ForceY" of the point contact
// that holds node 3 on the line in the step table: before the contact is made the columns have
// no value; once it holds, they give the force the line puts on the node, the multiplier of the
// line's equation times its normal. At the equilibrium that is the reaction of the trusses and
// the load (scipy, from the equilibrium positions: (0, 0.8681913)); they read "undefined" at
// every step before.
TEST(MekonRunContactPasses, PointContactReportsTheForceItPutsOnItsNode)
{
    Folder folder;
    enginetest::WriteAll(folder / "four.txt",
                         std::string(kFourTrusses) +
                             "NumberSteps\t30\nOutputEvery\t30\n"
                             "OutputVariables ForceX PointContact_3_1 ForceY PointContact_3_1\n");
    const Result r = RunTool(folder, Quoted(folder / "four.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string table = ReadAll(folder / "four.xls");
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        rows.push_back(fields);
    }
    ASSERT_GE(rows.size(), 32u) << table;
    ASSERT_GE(rows[0].size(), 4u);
    EXPECT_EQ(rows[0][2], "ConstraintForceX_PointContact_3_1");
    EXPECT_EQ(rows[0][3], "ConstraintForceY_PointContact_3_1");
    EXPECT_EQ(rows[1][2], "undefined") << "no contact at the start";
    const std::vector<std::string>& last = rows[31];
    ASSERT_GE(last.size(), 4u);
    EXPECT_EQ(last[0], "30");
    EXPECT_NEAR(std::stod(last[2]), 0.0, 1e-9);
    EXPECT_NEAR(std::stod(last[3]), 0.8681913, 1e-5);
}

}  // namespace
