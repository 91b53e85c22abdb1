#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/RunOnCompare.h"
#include "tests/tools/ToolRun.h"

// Straight sides run by the built mekon-run: a chain of nodes between two end nodes is put on
// its line and stays there through the steps, and a run going on from a snapshot is the whole
// run.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using Folder = enginetest::TempDir;

// Two trusses 1-2-3 along x, node 1 held, node 3 moved by `move` (a Node record's words); the
// chain 1 (2) 3 of the condition type `type`, node 2 read at (4, `y2`).
std::string Chain(const std::string& type, const std::string& y2, const std::string& move, int steps)
{
    return "Two trusses on a straight side.\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\n"
           "BEGIN_NODES\n1\t0\t0\t0\t0\n2\t4\t" +
           y2 + "\t4\t0\n3\t10\t0\t10\t0\n\n"
                "BEGIN_ELEMENTS\n1\tTruss\tELA\t1\t2\t1\t0\n2\tTruss\tELB\t2\t3\t1\t0\n\n"
                "BEGIN_MATERIALS\nELA\t40\t0.3\nELB\t60\t0.3\n\n"
                "BEGIN_BOUNDARY_CONDITIONS\nH1\tNode\t1\tDX\t0\tDY\t0\nM3\tNode\t3\t" +
           move + "\nSide\t" + type + "\t1\t2 3\n\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t" + std::to_string(steps) +
           "\nOutputEvery\t1\nOutputVariables EdgeLength Side EdgeAngle Side\n";
}

struct Straight {
    const char* name;
    std::string model;
    int steps;
    bool horizontal;   // node 2 on the horizontal line through node 1 (else on the chord 1-3)
    double readY;      // node 2's y as read (its x is 4)
};

}  // namespace

// After every step node 2 lies on its line: on the chord for an EdgeN (read off it, or on it
// while the chord turns), on the horizontal line through the first end node for an EdgeTN whose
// chord is closer to horizontal.
TEST(MekonRunEdgeChains, InteriorNodesStayOnTheirLine)
{
    const Straight cases[] = {
        {"EdgeN read off its chord", Chain("EdgeN", "1", "DX\t1\tDY\t2", 2), 2, false, 1.0},
        {"EdgeN on a turning chord", Chain("EdgeN", "0", "VX\t0\tVY\t2", 6), 6, false, 0.0},
        {"EdgeTN read off its line", Chain("EdgeTN", "1", "DX\t1\tDY\t2", 2), 2, true, 1.0},
    };
    for (const Straight& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        enginetest::WriteAll(folder / "m.txt", c.model);
        const tooltest::Result r = runon::Run(folder, folder / "m.txt");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (int step = 1; step <= c.steps; ++step) {
            SCOPED_TRACE(step);
            const fs::path snapshot = runon::SnapshotOfStep(folder.Path(), "m", step);
            ASSERT_FALSE(snapshot.empty());
            CMekonData m(snapshot.string());
            ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
            const Node *a = m.FindNode(1), *k = m.FindNode(2), *b = m.FindNode(3);
            ASSERT_TRUE(a && k && b);
            const double cx = b->m_Current[0] - a->m_Current[0], cy = b->m_Current[1] - a->m_Current[1];
            const double off = c.horizontal ? k->m_Current[1] - a->m_Current[1]
                                            : ((k->m_Current[0] - a->m_Current[0]) * cy -
                                               (k->m_Current[1] - a->m_Current[1]) * cx) /
                                                  std::hypot(cx, cy);
            EXPECT_NEAR(off, 0.0, 1e-9);
            // The node moved with the chain: it is not left where it was read.
            EXPECT_GT(std::hypot(k->m_Current[0] - 4.0, k->m_Current[1] - c.readY), 1e-3);
        }
    }
}

// A run going on from a snapshot of a model whose chain node was read off its line, or whose
// chord turns, is the whole run bit for bit.
TEST(MekonRunEdgeChains, RunOnIsTheWholeRun)
{
    const runon::Case cases[] = {
        {"read off its chord", Chain("EdgeN", "1", "DX\t1\tDY\t2", 4), 4, 2},
        {"a turning chord", Chain("EdgeN", "0", "VX\t0\tVY\t2", 8), 8, 5},
        {"EdgeTN read off its line", Chain("EdgeTN", "1", "DX\t1\tDY\t2", 4), 4, 2},
    };
    for (const runon::Case& c : cases) {
        SCOPED_TRACE(c.name);
        runon::ExpectRunOnAsWholeRun(c);
    }
}
