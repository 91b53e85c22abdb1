#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// Models with point-on-triangle, friction and node-drag conditions run by the built mekon-run
// program: each condition loads, acts in the steps and comes back in the snapshots.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using Folder = enginetest::TempDir;

// Runs mekon-run on the model; `out` gets its standard output, then its standard error.
int RunTool(const Folder& folder, const fs::path& model, std::string& out)
{
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
    out = r.out + r.err;
    return r.status;
}

// The brick column (two unit bricks, held at the bottom, pulled up at the top) with `extra`
// inserted at the start of its nodes and of its conditions blocks.
std::string Column(const std::string& extraNodes, const std::string& extraConditions)
{
    std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / "brick-column.txt");
    const auto insertAfter = [&text](const std::string& keyword, const std::string& what) {
        const std::size_t at = text.find(keyword);
        EXPECT_NE(at, std::string::npos) << keyword;
        if (at != std::string::npos) text.insert(at + keyword.size(), what);
    };
    insertAfter("BEGIN_NODES\n", extraNodes);
    insertAfter("BEGIN_BOUNDARY_CONDITIONS\n", extraConditions);
    return text;
}

}  // namespace

// A fixed triangle half a unit above the column's top, its normal pointing down: each top node
// held by a point-on-triangle condition is taken to 1 % of the triangle's mean edge below it in
// the first step and stays there while the pull goes on (free, the top would rise to 3.26).
TEST(MekonRunContactConditions, PointOnTriangleHoldsTheTopBelowAFixedTriangle)
{
    Folder folder;
    const fs::path model = folder / "held.txt";
    std::string conditions;
    for (int node = 9; node <= 12; ++node)
        conditions += "Touch" + std::to_string(node) + "\tPointTriN\t" + std::to_string(node) + "\t20\t21\t22\t0\n";
    for (int node = 20; node <= 22; ++node)
        conditions += "Fix" + std::to_string(node) + "\tNode\t" + std::to_string(node) + "\tDX\t0\tDY\t0\tDZ\t0\n";
    enginetest::WriteAll(model, Column("20\t-1\t-1\t2.5\t-1\t-1\t2.5\n21\t-1\t3\t2.5\t-1\t3\t2.5\n"
                                       "22\t3\t-1\t2.5\t3\t-1\t2.5\n",
                                       conditions) +
                                    "\nOutputVariables Proportional Touch9\n");
    std::string out;
    ASSERT_EQ(RunTool(folder, model, out), 0) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    // Held under names of their own, no "PointContact_<node>_<contact>" constraint exists to
    // delete: the log names none.
    EXPECT_EQ(out.find("Deleting Constraint"), std::string::npos) << out;

    CMekonData last((folder / "held.000010.0000.txt").string());
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    const double gap = 0.01 * (8.0 + 4.0 * std::sqrt(2.0)) / 3.0;
    for (int node = 9; node <= 12; ++node) {
        const Node* n = last.FindNode(node);
        ASSERT_NE(n, nullptr);
        EXPECT_NEAR(n->m_Current[2], 2.5 - gap, 1e-9) << node;
        EXPECT_NEAR(n->m_Current[0], n->m_Initial[0], 1e-9) << node;
        EXPECT_NEAR(n->m_Current[1], n->m_Initial[1], 1e-9) << node;
    }
    // The snapshot holds the conditions as they were read, and the node-to-contact entries.
    EXPECT_NE(ReadAll(folder / "held.000010.0000.txt").find("Touch9\tPointTriN\t9\t20\t21\t22\t0\n"), std::string::npos);
    EXPECT_EQ(last.m_PointContactNodes.size(), 4u);

    // Once the top stands still, the contact carries the node's whole pull of 0.025: the step
    // table reports the condition's force (minus its multiplier), -0.025.
    std::istringstream rows(ReadAll(folder / "held.xls"));
    std::string header, row, lastRow;
    std::getline(rows, header);
    EXPECT_EQ(header, "Time\tCPU_Time_S\tProportional_Touch9\t");
    while (std::getline(rows, row)) lastRow = row;
    std::istringstream fields(lastRow);
    std::string time, cpu, force;
    std::getline(fields, time, '\t');
    std::getline(fields, cpu, '\t');
    std::getline(fields, force, '\t');
    EXPECT_NEAR(std::stod(force), -0.025, 1e-9) << lastRow;
}

// A viscous bar held at node 1 and pulled along x at node 2 for two steps: a drag on every node
// slows the pulled node (a constant or a curve); a drag on a cell the model lacks is reported by
// name and drags nothing. A direction letter other than X, Y or Z is taken as unset, with one
// warning naming the letter and the line: the drag acts on x all the same, and the snapshots
// write "?", which reads back unset (load, save, load, save gives the same text).
TEST(MekonRunContactConditions, NodeDragSlowsThePulledEndOfABar)
{
    const std::string bar = R"(A bar of one viscous truss, held at one end and pulled at the other.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	10	0	10	0

BEGIN_ELEMENTS
1	Truss	VIBar	1	2	1	0.1

BEGIN_MATERIALS
VIBar	1	0

BEGIN_BOUNDARY_CONDITIONS
Hold	Node	1	DX	0	DY	0
Pull	Node	2	FX	1	DY	0
)";
    const std::string controls = "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t2\nOutputEvery\t2\n";
    struct Case {
        const char* drag;
        bool slower;
        const char* warning;
        const char* written = nullptr;   // the record in the snapshots; nullptr: as given
    };
    const Case cases[] = {
        {"", false, nullptr},
        {"Drag\tNodeDrag\tX\t5\tAll\n", true, nullptr},
        {"Drag\tNodeDrag\tX\tTimeStiffness [(0,5),(10,5)]\tAll\n", true, nullptr},
        {"Drag\tNodeDrag\tX\t5\tCell 99\n", false, "WARNING: boundary condition Drag: its cell 99 is not a Cell2D of the model"},
        {"Drag\tNodeDrag\tx\t5\tAll\n", true, "bar.txt: line 21: its direction 'x' is not X, Y or Z; it is read as unset",
         "Drag\tNodeDrag\t?\t5\tAll\n"},
    };
    double freeMove = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drag);
        Folder folder;
        const fs::path model = folder / "bar.txt";
        enginetest::WriteAll(model, bar + c.drag + controls);
        std::string out;
        ASSERT_EQ(RunTool(folder, model, out), 0) << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
        if (c.warning) {
            EXPECT_EQ(tooltest::CountOf(out, c.warning), 1u) << out;
        } else {
            EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
        }
        const std::string snapshot = ReadAll(folder / "bar.000002.0000.txt");
        if (*c.drag) {
            const std::string written = c.written ? c.written : c.drag;
            EXPECT_NE(snapshot.find(written), std::string::npos) << snapshot;
            const std::string a = enginetest::LoadAndSave((folder / "bar.000002.0000.txt").string(), folder / "a.txt");
            const std::string b = enginetest::LoadAndSave((folder / "a.txt").string(), folder / "b.txt");
            EXPECT_EQ(a, b);
            EXPECT_NE(a.find(written), std::string::npos) << a;
        }
        CMekonData last((folder / "bar.000002.0000.txt").string());
        ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
        const double moved = last.FindNode(2)->m_Current[0] - 10.0;
        EXPECT_GT(moved, 0.0);
        if (!*c.drag) {
            freeMove = moved;
        } else if (c.slower) {
            EXPECT_LT(moved, 0.9 * freeMove);
        } else {
            // The same motion; the system carries one more condition, so the solver's sums may
            // round otherwise in the positions' last digits (and moved is a small difference of them).
            EXPECT_NEAR(moved, freeMove, 1e-12 * 10.0);
        }
    }
}

namespace {

// The held column of the first test (under a wider triangle), its top also pushed along x by 0.01 a node; with
// `friction`, each point contact has a friction partner with the viscous coefficient and the
// friction factor given. Returns the x of the top nodes after ten steps, or an empty list.
std::vector<double> SlidTop(const char* stem, const std::string& friction, std::string& snapshot)
{
    Folder folder;
    const fs::path model = folder / (std::string(stem) + ".txt");
    std::string conditions;
    for (int node = 9; node <= 12; ++node) {
        const std::string n = std::to_string(node);
        const std::string contact = "PointContact_" + n + "_1";
        conditions += contact + "\tPointTriN\t" + n + "\t20\t21\t22\t" +
                      (friction.empty() ? "0\n" : "1\tFr_" + contact + "\n");
        if (!friction.empty()) conditions += "Fr_" + contact + "\tFriction\t" + n + "\t1\t" + contact + "\t" + friction + "\t0\t0\n";
        conditions += "Side" + n + "\tNode\t" + n + "\tFX\t0.01\tNY\tNZ\n";
    }
    for (int node = 20; node <= 22; ++node)
        conditions += "Fix" + std::to_string(node) + "\tNode\t" + std::to_string(node) + "\tDX\t0\tDY\t0\tDZ\t0\n";
    // A plate wide enough that the sliding top stays over it (a node that slides off is freed).
    std::string text = Column("20\t-1\t-1\t2.5\t-1\t-1\t2.5\n21\t-1\t7\t2.5\t-1\t7\t2.5\n22\t7\t-1\t2.5\t7\t-1\t2.5\n",
                              conditions);
    text += "\nBEGIN_CONTACTS\n1\tTri\tECContact1\tPlate\t20\t21\t22\n";
    text.insert(text.find("BEGIN_BOUNDARY_CONDITIONS"), "ECContact1\tPlate\n\t\t(1, 0, 0)\n\n");
    enginetest::WriteAll(model, text);
    std::string out;
    const int status = RunTool(folder, model, out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    const fs::path last = folder / (std::string(stem) + ".000010.0000.txt");
    snapshot = ReadAll(last);
    CMekonData m(last.string());
    if (status != 0 || m.LoadModel(false) != 3) return {};
    std::vector<double> x;
    for (int node = 9; node <= 12; ++node) x.push_back(m.FindNode(node)->m_Current[0] - m.FindNode(node)->m_Initial[0]);
    return x;
}

}  // namespace

// Pushed sideways while held under the triangle, the top slides; friction partners of the point
// contacts hold it back (less sliding, but sliding), and their records carry the force and the
// normal-force coefficient into the snapshot.
TEST(MekonRunContactConditions, FrictionHoldsBackATopSlidingUnderATriangle)
{
    std::string free, rubbing;
    const std::vector<double> slid = SlidTop("free", "", free);
    const std::vector<double> held = SlidTop("rubbing", "2.5\t1", rubbing);
    ASSERT_EQ(slid.size(), 4u);
    ASSERT_EQ(held.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(slid[k], 0.0);
        EXPECT_GT(held[k], 0.0);
        EXPECT_LT(held[k], 0.8 * slid[k]);
    }
    // The record carries the force and the normal-force coefficient that the driver's update
    // after each step took from the contact's multiplier (both 0 in the model file).
    const std::size_t at = rubbing.find("Fr_PointContact_9_1\tFriction\t9\t1\tPointContact_9_1\t2.5\t1\t");
    ASSERT_NE(at, std::string::npos) << rubbing;
    std::istringstream record(rubbing.substr(at, rubbing.find('\n', at) - at));
    std::vector<std::string> fields;
    for (std::string f; std::getline(record, f, '\t');) fields.push_back(f);
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_GT(std::stod(fields[7]), 0.0);
    EXPECT_GT(std::stod(fields[8]), 0.0);
    EXPECT_EQ(free.find("Friction"), std::string::npos);
}
