#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// Cells squeezed by their neighbours, through mekon-run: a hold that keeps an edge where four
// cells meet lets go in time, and at once when one of the edge's cells folds over it; a corner
// of a cell that passes through the middle of another side of the same cell is stopped there.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using tooltest::Quoted;
using tooltest::RunMekon;

fs::path SortingData(const char* name) { return fs::path(KORVO_TEST_DATA) / "engine" / "sorting" / name; }

// Every "kept where the four cells meet, is handed back ... at step S: it has been kept there
// since step S0" of the log, as (S, S0).
std::vector<std::pair<int, int>> HoldsEndedForTheirTime(const std::string& log)
{
    static const std::regex ended("kept where the four cells meet, is handed back to cells [0-9]+ and [0-9]+ at step "
                                  "([0-9]+): it has been kept there since step ([0-9]+)");
    std::vector<std::pair<int, int>> steps;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), ended); it != std::sregex_iterator(); ++it)
        steps.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    return steps;
}

}  // namespace

// A 100-cell tissue of the Cell Sorting Setup (kept as it was made: the set-up seeds itself
// from the clock). Edge 471 was exchanged at step 821 to lie between cells 50 and 71, at the tip
// of a finger of cell 71 between cells 59 and 63, and was kept there (short again) while 59 and
// 63 closed on the finger: cell 71 was crossed over itself from step 843 to the end (status 6),
// and the edges held for good stood at exactly their new length (edge 8 from step 2 on). The
// hold now lets go when cell 71 folds over the edge, holds last a bounded number of steps, and
// the run ends whole.
TEST(MekonRunSqueezedCells, SortingTissueWhoseHoldMetAFoldEndsWhole)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "sorting-100.txt";
    fs::copy_file(SortingData("sorting-100.txt"), model);
    const tooltest::Result r = RunMekon(folder, Quoted(model));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    const std::string log = ReadAll(folder / "sorting-100Log.txt");
    EXPECT_NE(log.find("Edge 471 between cells 50 and 71, kept where the four cells meet, is handed back to cells "
                       "59 and 63 at step "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(": cell 71 folds over it\n"), std::string::npos) << log;
    const auto ended = HoldsEndedForTheirTime(log);
    EXPECT_FALSE(ended.empty()) << log;
    for (const auto& [step, since] : ended) EXPECT_GE(step - since, 100) << "held since step " << since;
}

// The same set-up's tissue of seed 505 at step 700: cell 74 reaches up between cells 62 and 83,
// whose sides close on it with no edge of the finger short enough to be exchanged; node 513 of
// its side along 62 went through the middle of its 38-long edge along 83 (at step 733), and the
// run ended with cell 74 crossed over itself. The node now stops on that edge.
TEST(MekonRunSqueezedCells, SortingTissueWhoseCellIsSqueezedShutEndsWhole)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "neck.txt";
    fs::copy_file(SortingData("sorting-100-neck-step700.txt"), model);
    const tooltest::Result r = RunMekon(folder, Quoted(model) + " --steps 100");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    const std::string log = ReadAll(folder / "neckLog.txt");
    // The step at which the node reaches the edge is left to rounding; which cell, node and
    // neighbours are not.
    EXPECT_TRUE(std::regex_search(
        log, std::regex("Cell 74 is squeezed shut between cells 62 and 83 at step 7[0-9][0-9]: its node 513 has passed ")))
        << log;
    EXPECT_EQ(tooltest::CountOf(log, "is squeezed shut"), 1u) << log;
}

// A strip of cell 2 between cell 3 above and cell 1 below, 40 long and 1 wide; cell 3 is held
// at its top corners and, with node 7 of its lower side the only one free, grows by a sixth
// into the strip, which keeps no area. At step 1 node 7 goes through the middle of the strip's
// lower edge 3 (40 long, MinLength 1): free, it stops there and the run ends whole; held by a
// condition (a force of its own), it is left where the step put it and the run ends damaged.
//
//  9 ------------------------ 8
//  |           c3             |
//  6 ---------- 7 ----------- 5
//  |           c2             |
//  4 ------------------------ 3
//  |           c1             |
//  1 ------------------------ 2
TEST(MekonRunSqueezedCells, ACornerPassingThroughItsOwnCellsSideIsStoppedThere)
{
    const std::string model = R"(BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	40	0	40	0
3	40	5	40	5
4	0	5	0	5
5	40	6	40	6
6	0	6	0	6
7	20	5.6	20	5.6
8	40	11	40	11
9	0	11	0	11

BEGIN_ALLEDGES
1	Edge2D	1	2	1	10000001	Age 0	Orientation 0
2	Edge2D	2	3	1	10000001	Age 0	Orientation 0
3	Edge2D	3	4	1	2	Age 0	Orientation 0
4	Edge2D	4	1	1	10000001	Age 0	Orientation 0
5	Edge2D	3	5	2	10000001	Age 0	Orientation 0
6	Edge2D	5	7	2	3	Age 0	Orientation 0
7	Edge2D	7	6	2	3	Age 0	Orientation 0
8	Edge2D	6	4	2	10000001	Age 0	Orientation 0
9	Edge2D	5	8	3	10000001	Age 0	Orientation 0
10	Edge2D	8	9	3	10000001	Age 0	Orientation 0
11	Edge2D	9	6	3	10000001	Age 0	Orientation 0

BEGIN_ELEMENTS
1	Cell2D	VI1	Held	(200,200,200)	Normal	1	0	InitialArea	200	Age	0
	Edges	1	2	3	4
2	Cell2D	VI1	Free	(200,100,100)	Normal	1	0	InitialArea	0	Age	0
	Edges	3	5	6	7	8
3	Cell2D	VI1	Held	(100,200,100)	Normal	1	0	InitialArea	240	Age	0
	Edges	7	6	9	10	11

BEGIN_MATERIALS
VI1	1	0

BEGIN_ELEMENT_CONTROLS
Held	PlaneStrain	0	1	1.1	VolumeConstraint	1
	Normal	Medium	Border2	Border
	0	0	0	0
		0	0	0
			0	0
				0
Free	PlaneStrain	0	1	1.1
	Normal	Medium	Border2	Border
	0	0	0	0
		0	0	0
			0	0
				0

BEGIN_BOUNDARY_CONDITIONS
1	Node	1	DX	0	DY	0
2	Node	2	DX	0	DY	0
3	Node	8	DX	0	DY	0
4	Node	9	DX	0	DY	0
5	Node	5	DX	0	DY	0
6	Node	6	DX	0	DY	0
CONDITION
BEGIN_CONTROLS
StartingTime	0
NumberSteps	3
StepSize	1
OutputEvery	1
Solver	UmfPack
)";
    const struct {
        const char* condition;   // on node 7
        int status;
        const char* said;        // in the log, or "" for none
    } cases[] = {
        {"", 0,
         "Cell 2 is squeezed shut between cells 3 and 1 at step 1: its node 7 has passed 0.68"},
        {"7\tNode\t7\tFX\t0\n", 6, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        enginetest::TempDir folder;
        std::string text = model;
        text.replace(text.find("CONDITION\n"), 10, c.condition);
        enginetest::WriteAll(folder / "strip.txt", text);
        const tooltest::Result r = RunMekon(folder, Quoted(folder / "strip.txt"));
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string log = ReadAll(folder / "stripLog.txt");
        if (*c.said) {
            EXPECT_NE(log.find(c.said), std::string::npos) << log;
            EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("squeezed"), std::string::npos) << log;
            EXPECT_NE(r.err.find("1 cell whose edges cross each other: 2 (first at step 1"), std::string::npos) << r.err;
        }
    }
}

// The node-based cells of the honeycomb example with MinLength 0.55 against a new length of
// 0.6: an exchanged edge is short again at once and kept where its four cells meet, step after
// step; edge 24-36 was held from step 33 to the end. The hold now ends, the edge is handed back,
// and the end is said.
TEST(MekonRunSqueezedCells, NodeBasedCellsHoldAnEdgeABoundedTime)
{
    enginetest::TempDir folder;
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "cell-honeycomb.txt");
    const std::string control = "CellControl\tPlaneStress\t0\t0.45\t0.6";
    ASSERT_NE(text.find(control), std::string::npos);
    text.replace(text.find(control), control.size(), "CellControl\tPlaneStress\t0\t0.55\t0.6");
    enginetest::WriteAll(folder / "honeycomb.txt", text);
    const tooltest::Result r = RunMekon(folder, Quoted(folder / "honeycomb.txt") + " --steps 200");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string log = ReadAll(folder / "honeycombLog.txt");
    const auto ended = HoldsEndedForTheirTime(log);
    EXPECT_FALSE(ended.empty()) << log;
    for (const auto& [step, since] : ended) EXPECT_GE(step - since, 100) << "held since step " << since;
}
