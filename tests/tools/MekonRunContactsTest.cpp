#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// Runs the built mekon-run program on models whose cells pull or press on something: protrusions
// pulling nodes towards targets, tissues meeting lines of contacts, traction grids written.

namespace {

namespace fs = std::filesystem;

using enginetest::ReadAll;
using Folder = enginetest::TempDir;

using tooltest::Quoted;
using tooltest::Result;

Result RunTool(const Folder& folder, const std::string& args) { return tooltest::RunMekon(folder, args); }


// The snapshot of the model written last by a run of `base` in the folder (names sort by step).
fs::path LastSnapshot(const Folder& folder, const std::string& base)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(base + ".0", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names.empty() ? fs::path() : folder / names.back();
}

// Runs the wound-healing example, with `extra` appended to its text, for `steps` steps under the
// name `base` in the folder, and returns the position of `node` in the last snapshot.
Vector2 RunWoundExample(const Folder& folder, const std::string& base, const std::string& extra, int steps, int node)
{
    const fs::path model = folder / (base + ".txt");
    enginetest::WriteAll(model, ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt") + extra);
    const Result r = RunTool(folder, Quoted(model) + " --steps " + std::to_string(steps));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("refused"), std::string::npos) << r.out;
    CMekonData last(LastSnapshot(folder, base).string());
    EXPECT_EQ(last.LoadModel(false), 3) << last.LastError();
    const Node* n = last.FindNode(node);
    EXPECT_NE(n, nullptr);
    return n ? n->GetXY() : Vector2();
}

// Node 15 of the wound-healing tissue (at 60.62, 5, inside the tissue) is pulled by a node
// protrusion towards a target 35 below it: after three steps it stands nearer the target than in
// the same run without the protrusion. A protrusion whose lifetime ran out before the run still
// pulls in the first step, until the cell rules of that step remove it: after one step that run
// stands where the run with a live protrusion does, after three between it and the free run,
// and its last model holds no protrusion.
TEST(MekonRunProtrusions, ProtrusionPullsItsNodeTowardsItsTarget)
{
    Folder folder;
    const Vector2 target(60.6217782649107, -30.0);
    const std::string live = "\nBEGIN_PROTRUSIONS\n1\t Node 4 17 15 60.6217782649107 -30 0 100 20 1\t(255,0,0)\n";
    const std::string expiredBefore = "\nBEGIN_PROTRUSIONS\n1\t Node 4 17 15 60.6217782649107 -30 -10 2 20 1\t(255,0,0)\n";
    const Vector2 free = RunWoundExample(folder, "plain", "", 3, 15);
    const Vector2 pulled = RunWoundExample(folder, "pulled", live, 3, 15);
    const Vector2 expired = RunWoundExample(folder, "expired", expiredBefore, 3, 15);
    const double freeDistance = (free - target).Length(), pulledDistance = (pulled - target).Length();
    const double expiredDistance = (expired - target).Length();
    EXPECT_LT(pulledDistance, freeDistance - 0.5) << "free " << freeDistance << ", pulled " << pulledDistance;
    EXPECT_LT(pulled.y, free.y);
    EXPECT_LT(expiredDistance, freeDistance) << "free " << freeDistance << ", expired " << expiredDistance;
    EXPECT_GT(expiredDistance, pulledDistance) << "pulled " << pulledDistance << ", expired " << expiredDistance;
    EXPECT_EQ(ReadAll(LastSnapshot(folder, "expired")).find("BEGIN_PROTRUSIONS\n1\t"), std::string::npos);

    const Vector2 pulledOnce = RunWoundExample(folder, "pulledonce", live, 1, 15);
    const Vector2 expiredOnce = RunWoundExample(folder, "expiredonce", expiredBefore, 1, 15);
    EXPECT_EQ(expiredOnce.x, pulledOnce.x);
    EXPECT_EQ(expiredOnce.y, pulledOnce.y);
}

std::vector<std::vector<std::string>> Rows(const std::string& text) { return enginetest::CsvRows(text); }

// The wound-healing tissue with its traction grids on (every step): the wound cell's grid points
// are 0 in the wound table and have no velocity; the others have 1; a protrusion's pull and a
// drag condition's forces show in the traction tables.
TEST(MekonRunTractionGrids, WoundTissueWritesItsGridsEveryStep)
{
    Folder folder;
    const fs::path model = folder / "grids.txt";
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
    const std::string controls = "BEGIN_CONTROLS\n";
    ASSERT_NE(text.find(controls), std::string::npos);
    text.insert(text.find(controls) + controls.size(), "OutputTractionForces\t-10 120 -40 90\t5 5\n");
    text += "\nBEGIN_PROTRUSIONS\n1\t Node 4 17 15 60.6217782649107 -30 0 100 20 1\t(255,0,0)\n";
    // A drag in x on every node: its forces go into the x traction table.
    const std::string conditions = "BEGIN_BOUNDARY_CONDITIONS\n";
    text.insert(text.find(conditions) + conditions.size(), "DragX\tNodeDrag\tX\t0.5\tAll\n");
    enginetest::WriteAll(model, text);
    const Result r = RunTool(folder, Quoted(model) + " --steps 2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* time : {"0001.000", "0002.000"}) {
        SCOPED_TRACE(time);
        std::vector<std::vector<std::vector<std::string>>> tables;
        for (const char* kind : {"Wound", "TracX", "TracY", "VelocityX", "VelocityY"}) {
            const fs::path file = folder / (std::string(kind) + "_" + time + ".csv");
            ASSERT_TRUE(fs::exists(file)) << file;
            tables.push_back(Rows(ReadAll(file)));
            ASSERT_EQ(tables.back().size(), 27u) << kind;
            for (const auto& row : tables.back()) ASSERT_EQ(row.size(), 27u) << kind;
        }
        int wound = 0, moving = 0;
        for (std::size_t j = 0; j < 27; ++j)
            for (std::size_t i = 0; i < 27; ++i) {
                const std::string& w = tables[0][j][i];
                ASSERT_TRUE(w == "0" || w == "1") << w;
                if (w == "1") {
                    moving += tables[3][j][i] != "0" || tables[4][j][i] != "0";
                    continue;
                }
                ++wound;
                EXPECT_EQ(tables[3][j][i], "0");
                EXPECT_EQ(tables[4][j][i], "0");
            }
        EXPECT_GT(wound, 3);
        EXPECT_GT(moving, 20);
        int dragged = 0;
        for (const auto& row : tables[1])
            for (const std::string& v : row) dragged += v != "0";
        EXPECT_GT(dragged, 20);
        // The pull of 20 towards (60.6, -30) from node 15 at (60.6, 5): its reaction, +20 in y,
        // lands at the grid point nearest the target, (60, -30), over a cell of 5 x 5.
        EXPECT_NEAR(std::stod(tables[2][2][14]), 20.0 / 25.0, 1e-2);
    }
}

// With "OutputQuiver" the first grids put a held node at every grid point to carry its force
// for the drawing; those nodes took part in the velocity interpolation of the later grids, so
// every grid point inside the tissue read velocity 0 from the second step on. The velocities are
// those of the same run without the held nodes.
TEST(MekonRunTractionGrids, TheHeldGridNodesOfOutputQuiverLeaveTheVelocitiesAlone)
{
    std::vector<std::vector<std::vector<std::string>>> velocities[2];
    for (int quiver = 0; quiver < 2; ++quiver) {
        SCOPED_TRACE(quiver ? "with OutputQuiver" : "without");
        Folder folder;
        const fs::path model = folder / "grids.txt";
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
        const std::string controls = "BEGIN_CONTROLS\n";
        ASSERT_NE(text.find(controls), std::string::npos);
        text.insert(text.find(controls) + controls.size(),
                    std::string("OutputTractionForces\t-10 120 -40 90\t10 10\n") + (quiver ? "OutputQuiver\n" : ""));
        enginetest::WriteAll(model, text);
        const Result r = RunTool(folder, Quoted(model) + " --steps 3");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const char* name : {"VelocityX_0003.000.csv", "VelocityY_0003.000.csv"})
            velocities[quiver].push_back(Rows(ReadAll(folder / name)));
    }
    // The tissue's regular hexagons put four nodes on one circle, where either triangle of the
    // pair interpolates rightly and rounding (another BLAS kernel) may pick the other one: a few
    // grid points in such a pair read another, equally right, velocity. The held nodes made every
    // point inside the tissue read 0.
    int moving = 0, same = 0;
    for (std::size_t t = 0; t < 2; ++t) {
        ASSERT_EQ(velocities[1][t].size(), velocities[0][t].size());
        for (std::size_t j = 0; j < velocities[0][t].size(); ++j) {
            ASSERT_EQ(velocities[1][t][j].size(), velocities[0][t][j].size());
            for (std::size_t i = 0; i < velocities[0][t][j].size(); ++i) {
                const double plain = std::stod(velocities[0][t][j][i]), held = std::stod(velocities[1][t][j][i]);
                if (std::fabs(plain) <= 1e-6) continue;
                ++moving;
                same += std::fabs(held - plain) <= 1e-6 + 1e-4 * std::fabs(plain);
            }
        }
    }
    EXPECT_GT(moving, 20);
    EXPECT_GE(same, moving * 9 / 10) << same << " of " << moving << " moving grid points agree";
}

// Every node of the wound-healing tissue (its cells without their area constraint, its holds
// left out) is given the velocity (0.5, -0.25): the tissue drifts, and every velocity table says
// so inside the tissue, also over the steps between two tables. (From the second table on they
// held the change of the step's displacements since the previous table: 0.)
TEST(MekonRunTractionGrids, ADriftingTissueReadsItsVelocityInEveryTable)
{
    Folder folder;
    const fs::path model = folder / "drift.txt";
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
    text = std::regex_replace(text, std::regex("Hold[0-9]+\tNode\t[0-9]+\tDX\t0\tDY\t0\n"), "");
    const std::string constraint = "CellControl\tPlaneStress\t0\t0\t0\tVolumeConstraint\t1\n";
    ASSERT_NE(text.find(constraint), std::string::npos);
    text.replace(text.find(constraint), constraint.size(), "CellControl\tPlaneStress\t0\t0\t0\n");
    std::string moves;
    std::istringstream nodes(text.substr(text.find("BEGIN_NODES\n") + 12));
    for (std::string line; std::getline(nodes, line) && line.rfind("BEGIN_", 0) != 0;)
        if (!line.empty()) {
            const std::string id = line.substr(0, line.find('\t'));
            moves += "Move" + id + "\tNode\t" + id + "\tVX\t0.5\tVY\t-0.25\n";
        }
    const std::string conditions = "BEGIN_BOUNDARY_CONDITIONS\n";
    text.insert(text.find(conditions) + conditions.size(), moves);
    const std::string every = "OutputEvery\t10\n";
    ASSERT_NE(text.find(every), std::string::npos);
    text.replace(text.find(every), every.size(), "OutputEvery\t3\nOutputTractionForces\t-10 120 -40 90\t10 10\n");
    enginetest::WriteAll(model, text);
    const Result r = RunTool(folder, Quoted(model) + " --steps 7");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* time : {"0001.000", "0003.000", "0006.000", "0007.000"}) {
        SCOPED_TRACE(time);
        const auto wound = Rows(ReadAll(folder / ("Wound_" + std::string(time) + ".csv")));
        const auto vx = Rows(ReadAll(folder / ("VelocityX_" + std::string(time) + ".csv")));
        const auto vy = Rows(ReadAll(folder / ("VelocityY_" + std::string(time) + ".csv")));
        ASSERT_EQ(vx.size(), 14u);
        ASSERT_EQ(vy.size(), 14u);
        int moving = 0;
        for (std::size_t j = 0; j < vx.size(); ++j)
            for (std::size_t i = 0; i < vx[j].size(); ++i) {
                // Inside the tissue the drift; in the wound and outside the tissue 0.
                const bool inside = vx[j][i] != "0";
                EXPECT_EQ(vx[j][i], inside ? "0.5" : "0") << "row " << j << ", column " << i;
                EXPECT_EQ(vy[j][i], inside ? "-0.25" : "0") << "row " << j << ", column " << i;
                if (inside) EXPECT_EQ(wound[j][i], "1");
                moving += inside;
            }
        EXPECT_GT(moving, 100);
    }
}

// The traction grids go with the model snapshots: after the first step, at every step whose
// count "OutputEvery" divides (the quotient test of the step output, so 0 means every step and
// a negative value counts like its magnitude) and after the last step.
TEST(MekonRunTractionGrids, GridsAreWrittenAtTheStepsOfTheSnapshots)
{
    struct Case {
        const char* every;
        std::vector<int> times;
    };
    const Case cases[] = {
        {"0", {1, 2, 3, 4, 5, 6, 7}},
        {"3", {1, 3, 6, 7}},
        {"-2", {1, 2, 4, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.every);
        Folder folder;
        const fs::path model = folder / "grids.txt";
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
        const std::string every = "OutputEvery\t10\n";
        ASSERT_NE(text.find(every), std::string::npos);
        text.replace(text.find(every), every.size(),
                     std::string("OutputEvery\t") + c.every + "\nOutputTractionForces\t-10 120 -40 90\t20 20\n");
        enginetest::WriteAll(model, text);
        const Result r = RunTool(folder, Quoted(model) + " --steps 7");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<int> grids, snapshots;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            int time = 0;
            if (std::sscanf(name.c_str(), "Wound_%d.000.csv", &time) == 1) grids.push_back(time);
            if (std::sscanf(name.c_str(), "grids.%d.0000.txt", &time) == 1 && time > 0) snapshots.push_back(time);
        }
        std::sort(grids.begin(), grids.end());
        std::sort(snapshots.begin(), snapshots.end());
        EXPECT_EQ(grids, c.times);
        EXPECT_EQ(snapshots, c.times);
    }
}

// A strip of four elastic quadrilaterals (x from 0 to 4, y from 0 to 1), held at its left end and
// pushed right at its right end hard enough to stretch by about 0.07, meets a fixed wall of
// contacts at x = 4.05 (nodes 11 and 12, held). The tissue's lower and upper edges at its right
// end are contacts of the group that meets the wall.
const char* kStripAgainstWall = R"(A strip pushed against a wall of contacts.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	1	0	1	0
3	2	0	2	0
4	3	0	3	0
5	4	0	4	0
6	0	1	0	1
7	1.3	1	1.3	1
8	1.8	1	1.8	1
9	3.2	1	3.2	1
10	4	1	4	1
11	4.05	-1	4.05	-1
12	4.05	2	4.05	2

BEGIN_ELEMENTS
1	Quad	EL1	QS	1	2	7	6	0.5	0
2	Quad	EL1	QS	2	3	8	7	0.5	0
3	Quad	EL1	QS	3	4	9	8	0.5	0
4	Quad	EL1	QS	4	5	10	9	0.5	0

BEGIN_CONTACTS
1	Line	ECWall	Wall	11	12
2	Line	ECWall	%s	4	5
3	Line	ECWall	Tissue	9	10

BEGIN_MATERIALS
EL1	1000	0.3

BEGIN_ELEMENT_CONTROLS
QS	PlaneStrain	0	2	0
ECWall	Wall		Tissue
		(0, 0, 0)	(1, 0, 0)
		(0, 0, 0)

BEGIN_BOUNDARY_CONDITIONS
L1	Node	1	DX	0	DY	0
L6	Node	6	DX	0	NY
R5	Node	5	FX	5	NY
R10	Node	10	FX	5	NY
W11	Node	11	DX	0	DY	0
W12	Node	12	DX	0	DY	0

BEGIN_CONTROLS
StepSize	1
NumberSteps	3
OutputTractionForces	0 100 0 50	10 10
)";

std::string StripAgainstWall(const char* group)
{
    char text[4096];
    std::snprintf(text, sizeof text, kStripAgainstWall, group);
    return text;
}

TEST(MekonRunContacts, TissuePushedAgainstAWallStopsAtIt)
{
    Folder folder;
    const fs::path model = folder / "wall.txt";
    enginetest::WriteAll(model, StripAgainstWall("Tissue"));
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = ReadAll(folder / "wallLog.txt");
    EXPECT_NE(log.find("Found Violation, GoodFraction = "), std::string::npos) << log;
    for (const char* name : {"Creating Contact Constraint PointContact_5_1\n", "Creating Contact Constraint PointContact_10_1\n"})
        EXPECT_NE(log.find(name), std::string::npos) << name << log;
    EXPECT_EQ(log.find("Deleting Constraint"), std::string::npos) << log;

    CMekonData last(LastSnapshot(folder, "wall").string());
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    for (int id : {5, 10}) {
        const Node* node = last.FindNode(id);
        ASSERT_NE(node, nullptr);
        EXPECT_NEAR(node->m_Current[0], 4.05, 1e-4) << "node " << id << " rests on the wall";
    }
    for (const auto& [id, node] : last.m_Nodes) EXPECT_LE(node->m_Current[0], 4.05 + 1e-4) << "node " << id;

    // The same strip with no wall contact at its lower edge: nothing holds node 5, which passes.
    Folder open;
    const fs::path through = open / "wall.txt";
    std::string text = StripAgainstWall("Tissue");
    text.erase(text.find("3\tLine"), text.find("BEGIN_MATERIALS") - text.find("3\tLine"));
    text.replace(text.find("2\tLine"), std::string("2\tLine\tECWall\tTissue\t4\t5\n").size(), "");
    enginetest::WriteAll(through, text);
    ASSERT_EQ(RunTool(open, Quoted(through)).status, 0);
    CMekonData passed(LastSnapshot(open, "wall").string());
    ASSERT_EQ(passed.LoadModel(false), 3) << passed.LastError();
    EXPECT_GT(passed.FindNode(5)->m_Current[0], 4.06);

    // The traction grids of the run: 0 to 100 by 10 and 0 to 50 by 10, named by the time.
    for (const char* kind : {"Wound", "TracX", "TracY", "VelocityX", "VelocityY"}) {
        const fs::path file = folder / (std::string(kind) + "_0001.000.csv");
        ASSERT_TRUE(fs::exists(file)) << file;
        const auto rows = Rows(ReadAll(file));
        ASSERT_EQ(rows.size(), 6u) << kind;
        for (const auto& row : rows) EXPECT_EQ(row.size(), 11u) << kind;
    }
}

// The strip of the contact tests pushed against its wall, its tables written at every step: a
// step whose first pass crosses the wall writes the tables of the pass it keeps, once, under the
// time at which it ends (before, the rejected pass wrote "_0001.000" and the kept one
// "_0001.687", a time at which no step ends, with x velocities to -140 where the strip moves
// +0.05 a step). The strip's right end moves 0.05 in the first step and is held after.
TEST(MekonRunContacts, TablesOfAStepHoldThePassThatWasKept)
{
    std::string text = StripAgainstWall("Tissue");
    const auto replace = [&](const std::string& from, const std::string& to) {
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
    };
    replace("NumberSteps\t3", "NumberSteps\t6\nOutputEvery\t1");
    replace("OutputTractionForces\t0 100 0 50\t10 10", "OutputTractionForces\t0 4 0 1\t0.5 0.5");
    Folder folder;
    enginetest::WriteAll(folder / "wall.txt", text);
    const Result r = RunTool(folder, Quoted(folder / "wall.txt"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(ReadAll(folder / "wallLog.txt").find("Found Violation"), std::string::npos);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("VelocityX_", 0) == 0) names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"VelocityX_0001.000.csv", "VelocityX_0002.000.csv", "VelocityX_0003.000.csv",
                                            "VelocityX_0004.000.csv", "VelocityX_0005.000.csv", "VelocityX_0006.000.csv"}));
    const auto first = Rows(ReadAll(folder / "VelocityX_0001.000.csv"));
    ASSERT_EQ(first.size(), 3u);
    for (const auto& row : first) {
        ASSERT_EQ(row.size(), 9u);
        for (const std::string& v : row) {
            EXPECT_GT(std::stod(v), -1e-6) << v;
            EXPECT_LT(std::stod(v), 0.0501) << v;
        }
        EXPECT_NEAR(std::stod(row.back()), 0.0494, 1e-3);   // at x = 4, beside the right end
    }
}

// A run continued from a snapshot that holds the strip's two nodes on the wall goes on as the
// run that was not stopped: the held nodes are not caught again (whose constraints could not be
// made, their names being taken), and the nodes end where that run's do.
TEST(MekonRunContacts, RunContinuedFromASnapshotKeepsItsNodesHeldOnTheWall)
{
    Folder folder;
    std::string text = StripAgainstWall("Tissue");
    text.replace(text.find("NumberSteps\t3"), 13, "NumberSteps\t6\nOutputEvery\t1");
    enginetest::WriteAll(folder / "wall.txt", text);
    ASSERT_EQ(RunTool(folder, Quoted(folder / "wall.txt")).status, 0);
    const std::string held = ReadAll(folder / "wall.000003.0000.txt");
    for (const char* name : {"PointContact_5_1\tEdgeN", "PointContact_10_1\tEdgeN"})
        ASSERT_NE(held.find(name), std::string::npos) << name;

    enginetest::WriteAll(folder / "rest.txt", held);
    // The run of the copy writes its traction tables over the whole run's: told to.
    const Result r = RunTool(folder, Quoted(folder / "rest.txt") + " --replace");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = ReadAll(folder / "restLog.txt");
    EXPECT_EQ(log.find("could not be made"), std::string::npos) << log;
    EXPECT_EQ(log.find("Found Violation"), std::string::npos) << log;
    CMekonData whole(LastSnapshot(folder, "wall").string()), rest(LastSnapshot(folder, "rest").string());
    ASSERT_EQ(whole.LoadModel(false), 3) << whole.LastError();
    ASSERT_EQ(rest.LoadModel(false), 3) << rest.LastError();
    ASSERT_EQ(rest.m_Controls.m_ActiveStep, 6);
    for (const auto& [id, node] : whole.m_Nodes) {
        const Node* other = rest.FindNode(id);
        ASSERT_NE(other, nullptr) << id;
        EXPECT_NEAR(other->m_Current[0], node->m_Current[0], 1e-9) << "node " << id;
        EXPECT_NEAR(other->m_Current[1], node->m_Current[1], 1e-9) << "node " << id;
    }
}

TEST(MekonRunContacts, ContactInAGroupItsControlLacksFailsTheLoad)
{
    Folder folder;
    const fs::path model = folder / "wall.txt";
    enginetest::WriteAll(model, StripAgainstWall("Tisue"));
    const Result r = RunTool(folder, Quoted(model));
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const std::string all = r.out + r.err;
    for (const char* piece : {"contact 2 is in group 'Tisue'", "'ECWall' does not list", "wall.txt", "line 30"})
        EXPECT_NE(all.find(piece), std::string::npos) << piece << "\n" << all;
}

// The brick column of the test data (two unit bricks held at the bottom, x and y from 0 to 1)
// pulled sideways and up at its top, against a fixed upright triangle contact in the plane
// x = 1.3 facing the column, whose upper edge the top's nodes pass as they slide up it. The top
// face is two triangle contacts of the group that meets the wall, with contact values (0.5, 0.3):
// a node that crosses the wall is held on it by a point contact with a friction partner, and freed
// when it has slid past the triangle's edge.
TEST(MekonRunContacts, TriangleContactHoldsItsNodeWithFrictionUntilItSlidesOff)
{
    Folder folder;
    const fs::path model = folder / "top.txt";
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / "brick-column.txt");
    const auto insertAfter = [&text](const std::string& keyword, const std::string& what) {
        const std::size_t at = text.find(keyword);
        ASSERT_NE(at, std::string::npos) << keyword;
        text.insert(at + keyword.size(), what);
    };
    insertAfter("BEGIN_NODES\n", "20\t1.3\t-1\t1.4\t1.3\t-1\t1.4\n21\t1.3\t-1\t3\t1.3\t-1\t3\n22\t1.3\t4\t1.4\t1.3\t4\t1.4\n");
    insertAfter("BEGIN_ELEMENT_CONTROLS\n", "ECContactTop\tWall\t\tTissue\n\t\t(0, 0, 0)\t(1, 0.5, 0.3)\n\t\t(0, 0, 0)\n");
    insertAfter("BEGIN_BOUNDARY_CONDITIONS\n",
                "Fix20\tNode\t20\tDX\t0\tDY\t0\tDZ\t0\nFix21\tNode\t21\tDX\t0\tDY\t0\tDZ\t0\n"
                "Fix22\tNode\t22\tDX\t0\tDY\t0\tDZ\t0\n");
    for (std::size_t at = text.find("NX\tNY\tFZ"); at != std::string::npos; at = text.find("NX\tNY\tFZ", at))
        text.replace(at, 2, "FX\t0.006");
    for (std::size_t at = text.find("FZ\t0.025"); at != std::string::npos; at = text.find("FZ\t0.025", at))
        text.replace(at, 8, "FZ\t0.008");
    text.replace(text.find("NumberSteps\t10"), 14, "NumberSteps\t20");
    text.replace(text.find("OutputEvery\t10"), 14, "OutputEvery\t1");
    text += "\nBEGIN_CONTACTS\n1\tTri\tECContactTop\tWall\t20\t21\t22\n2\tTri\tECContactTop\tTissue\t9\t10\t11\n"
            "3\tTri\tECContactTop\tTissue\t9\t11\t12\n";
    enginetest::WriteAll(model, text);
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = ReadAll(folder / "topLog.txt");
    // Nodes 10 and 11 reach the wall first, together: the column is pulled alike at both, and
    // only the last bits of the solve (which differ from one processor's arithmetic to another's)
    // tell them apart. Equally near, the node listed first in the top's triangle, node 10, is held
    // first, then node 11 in the step after; node 11, the nearer to the triangle's upper edge,
    // slides off it while node 10 is still held.
    std::smatch released;
    ASSERT_TRUE(std::regex_search(log, released, std::regex("Deleting Constraint (PointContact_([0-9]+)_1)\n"))) << log;
    const std::string name = released[1];
    const int node = std::stoi(released[2]);
    EXPECT_EQ(name, "PointContact_11_1");
    const std::size_t created = log.find("Creating Contact Constraint " + name + "\n");
    ASSERT_NE(created, std::string::npos) << log;
    const std::size_t first = log.find("Creating Contact Constraint PointContact_");
    EXPECT_EQ(log.compare(first, 46, "Creating Contact Constraint PointContact_10_1\n"), 0) << log;
    EXPECT_LT(created, static_cast<std::size_t>(released.position(0)));
    EXPECT_LT(log.find("Found Violation, GoodFraction = "), created);
    EXPECT_NE(log.find("Creating Contact Constraint PointContact_10_1\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Deleting Constraint PointContact_10_1"), std::string::npos) << log;

    // The snapshots (one per step) while the node is held carry the point contact and its friction
    // partner, and the node stands at the wall's gap (1 % of its mean edge) on its near side. The
    // first one after carries neither, its node past the triangle's upper edge (from (y, z) =
    // (-1, 3) to (4, 1.4): z + 0.32 y = 2.68).
    std::vector<fs::path> snapshots;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (std::regex_match(entry.path().filename().string(), std::regex(R"(top\.[0-9]{6}\.[0-9]{4}\.txt)")))
            snapshots.push_back(entry.path());
    std::sort(snapshots.begin(), snapshots.end());
    const double gap = 0.01 * (1.6 + 5.0 + std::sqrt(1.6 * 1.6 + 25.0)) / 3.0;
    int heldSteps = 0;
    bool freed = false;
    for (const fs::path& file : snapshots) {
        const std::string snapshot = ReadAll(file);
        CMekonData step(file.string());
        ASSERT_EQ(step.LoadModel(false), 3) << file << step.LastError();
        const Node& n = *step.FindNode(node);
        if (snapshot.find(name + "\tPointTriN\t") != std::string::npos) {
            ++heldSteps;
            EXPECT_NE(snapshot.find("Fr_" + name + "\tFriction"), std::string::npos) << file;
            EXPECT_NEAR(n.m_Current[0], 1.3 - gap, 1e-6) << file;
            continue;
        }
        if (heldSteps == 0) continue;
        EXPECT_EQ(snapshot.find("Fr_" + name), std::string::npos) << file;
        EXPECT_NE(snapshot.find("Fr_PointContact_10_1\tFriction"), std::string::npos) << file;
        EXPECT_GT(n.m_Current[2] + 0.32 * n.m_Current[1], 2.68) << file;
        freed = true;
        break;
    }
    EXPECT_GT(heldSteps, 2);
    EXPECT_TRUE(freed);
}

}  // namespace
