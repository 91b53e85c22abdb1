// Meshes that a run turns inside out, and nodes it throws far away: the run ends as damaged
// (status 6), naming the elements and the node, whatever kind of element turned; a mesh
// numbered the other way round from the start is no damage.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/SmallModels.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;
using tooltest::TriangleSquare;

std::string Head(const char* dimension)
{
    return std::string("BEGIN_FILE\n\tVersion\t2\n\tDimension\t") + dimension + "\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
}

std::string Controls(int steps)
{
    return "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t" + std::to_string(steps) + "\nOutputEvery\t100\n";
}

// The nodes of a solid at `corners` (node k + 1 at corners[k]) and their conditions: the
// nodes at z = `base` held, the others pushed by `push` along z, held sideways when `sideways`.
std::pair<std::string, std::string> SolidNodes(const std::vector<std::array<int, 3>>& corners, int base, double push,
                                               bool sideways)
{
    std::string nodes, conditions;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const std::string id = std::to_string(k + 1);
        const std::string at = std::to_string(corners[k][0]) + "\t" + std::to_string(corners[k][1]) + "\t" +
                               std::to_string(corners[k][2]);
        nodes += id + "\t" + at + "\t" + at + "\n";
        conditions += "C" + id + "\tNode\t" + id + (corners[k][2] == base ? "\tDX\t0\tDY\t0\tDZ\t0\n"
                                                   : (sideways ? "\tDX\t0\tDY\t0" : "\tNX\tNY") +
                                                         std::string("\tFZ\t") + std::to_string(push) + "\n");
    }
    return {nodes, conditions};
}

// A viscous cube of edge 2, its nodes at the natural positions of the brick's numbering (x
// mirrored when `mirrored`: the same cube numbered the other way round), its bottom (z = -1)
// held and each top node pushed by `push` along z. `hourglass` takes the hourglass-controlled
// stiffness; `tetra` adds a tetrahedron on corners 1, 2, 4 and 5, which turns with it.
std::string Cube(bool hourglass, bool mirrored, double push, int steps, bool tetra = false)
{
    std::vector<std::array<int, 3>> corners = {{-1, 1, 1}, {1, 1, 1},   {1, 1, -1},  {-1, 1, -1},
                                               {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
    if (mirrored)
        for (auto& corner : corners) corner[0] = -corner[0];
    const auto [nodes, conditions] = SolidNodes(corners, -1, push, false);
    std::string text = Head("XYZ") + nodes + "\nBEGIN_ELEMENTS\n1\tBrick\tVI1\tEB\t1\t2\t3\t4\t5\t6\t7\t8\t0\n";
    if (tetra) text += "2\tTetra\tVI1\tET\t1\t2\t4\t5\t0\n";
    text += std::string("\nBEGIN_MATERIALS\nVI1\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\nEB\t2\t") + (hourglass ? "1" : "0") + "\n";
    if (tetra) text += "ET\t0\n";
    return text + "\nBEGIN_BOUNDARY_CONDITIONS\n" + conditions + Controls(steps);
}

// A viscous wedge of unit height on a right triangle of unit legs, its bottom held and its top
// pushed down along z (held sideways: the wedge's rule sees no sideways stiffness of its own).
std::string Wedge(double push, int steps)
{
    const auto [nodes, conditions] =
        SolidNodes({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, 0, push, true);
    return Head("XYZ") + nodes + "\nBEGIN_ELEMENTS\n1\tPenta\tVI1\tEP\t1\t2\t3\t4\t5\t6\t0\n\nBEGIN_MATERIALS\nVI1\t1\t0.3\n\n"
                                 "BEGIN_ELEMENT_CONTROLS\nEP\t2\t0\n\nBEGIN_BOUNDARY_CONDITIONS\n" +
           conditions + Controls(steps);
}

// The unit square with `elements` on its corners (the records of the elements; `definitions`
// the blocks of their materials and controls), its bottom held and its top pushed down
// through it by `push` at each top node.
std::string PushedSquare(const std::string& elements, const std::string& definitions, double push, int steps)
{
    const std::string p = std::to_string(push);
    return Head("XY") + "1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n3\t1\t1\t1\t1\n4\t0\t1\t0\t1\n\nBEGIN_ELEMENTS\n" + elements +
           "\n" + definitions + "\nBEGIN_BOUNDARY_CONDITIONS\nH1\tNode\t1\tDX\t0\tDY\t0\nH2\tNode\t2\tDX\t0\tDY\t0\n" +
           "P3\tNode\t3\tNX\tFY\t" + p + "\nP4\tNode\t4\tNX\tFY\t" + p + "\n" + Controls(steps);
}

// A viscous quadrilateral on the unit square, pushed through itself: it turns over whole, its
// sides crossing nowhere.
std::string Quad(double push, int steps)
{
    return PushedSquare("1\tQuad\tVI1\tQS\t1\t2\t3\t4\t1\t0\n",
                        "BEGIN_MATERIALS\nVI1\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\nQS\tPlaneStress\t0\t2\t0\n", push, steps);
}

// A node-based viscous cell on the unit square (its centroid node made and held at load),
// pushed through itself.
std::string NodeCell(double push, int steps)
{
    return PushedSquare("1\tCell\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t0\n\tNodes\t1\t2\t3\t4\n"
                        "\tNeighbours\t100001\t100001\t100001\t100001\n\tAges\t0\t0\t0\t0\n",
                        "BEGIN_MATERIALS\nVICell\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0.2\t1\n"
                        "VICell\tMedium\n0\t0\n\t0\n",
                        push, steps);
}

// A viscous bar a unit long, held at node 1 and pulled at node 2 along itself: nothing of it
// can turn over, its node 2 only runs away.
std::string Bar(double pull, int steps)
{
    return Head("XY") + "1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n\nBEGIN_ELEMENTS\n1\tTruss\tVIBar\t1\t2\t1\t1\n\n"
                        "BEGIN_MATERIALS\nVIBar\t1\t0\n\nBEGIN_BOUNDARY_CONDITIONS\nH1\tNode\t1\tDX\t0\tDY\t0\n"
                        "P2\tNode\t2\tFX\t" +
           std::to_string(pull) + "\tDY\t0\n" + Controls(steps);
}

// The snapshot of the run's step `step` (steps of 1).
fs::path Snapshot(const Folder& folder, int step)
{
    return folder / korvo::Format("model.%06d.0000.txt", step);
}

}  // namespace

// Each kind of element whose area or volume has a sign, turned inside out by its run: the run
// ends with status 6 naming the elements, their kind and the step they turned, and where the
// model has come to measure over a hundred times its size the node that lies farthest out. These
// runs ended with status 0 and no word (the triangles' square with its pulled node thousands of
// units away; only a Quad whose sides cross was named). The same meshes numbered the other way
// round, and a bar that only stretches, end as before.
TEST(MekonRunInsideOut, EveryKindOfElementTurnedInsideOutEndsTheRunDamaged)
{
    struct Case {
        const char* name;
        std::string model;
        int steps;
        int status;
        std::vector<std::string> said;   // in the last line, in this order
    };
    const Case cases[] = {
        {"triangles", TriangleSquare(false, -8, 10), 10, 6,
         {" Tri elements turned inside out (their area changed sign against the run's start): 30 (since step 1), "
          "41 (since step 1), ",
          "The damage began at step 1, in Tri elements 30, 41.",
          "The run diverged: the model has measured over 100 times its size of 6 at the run's start since step 9; node "
          "25 lies at ("}},
        {"triangles numbered clockwise", TriangleSquare(true, -0.5, 3), 3, 0, {"run ended at step 3"}},
        {"brick", Cube(false, false, -500, 3), 3, 6,
         {"1 Brick element turned inside out (its Jacobian changed sign against the run's start): 1 (since step 1).",
          "since step 1; node "}},
        {"brick and tetrahedron, hourglass-controlled", Cube(true, false, -500, 10, true), 10, 6,
         {"1 Brick element turned inside out (its Jacobian changed sign against the run's start): 1 (since step 1); "
          "1 Tetra element turned inside out (its volume changed sign against the run's start): 2 (since step 1)."}},
        {"mirrored brick", Cube(false, true, -0.05, 3), 3, 0, {"run ended at step 3"}},
        {"mirrored brick, hourglass-controlled", Cube(true, true, -0.05, 3), 3, 0, {"run ended at step 3"}},
        {"wedge", Wedge(-100, 3), 3, 6,
         {"1 Penta element turned inside out (its Jacobian changed sign against the run's start): 1 (since step 1)."}},
        {"quadrilateral", Quad(-5, 1), 1, 6,
         {"1 Quad element turned inside out (its area changed sign against the run's start): 1 (since step 1)."}},
        {"node-based cell", NodeCell(-5, 1), 1, 6,
         {"1 Cell element turned inside out (its area changed sign against the run's start): 1 (since step 1)."}},
        {"bar", Bar(30, 5), 5, 6,
         {"The run diverged: the model has measured over 100 times its size of 1 at the run's start since step 4; node "
          "2 lies at (151, 0), 150 beyond where the model lay then."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        WriteAll(folder / "model.txt", c.model);
        const Result run = RunMekon(folder, Quoted(folder / "model.txt"));
        ASSERT_EQ(run.status, c.status) << run.out << run.err;
        const std::string last = run.err.substr(run.err.rfind("mekon-run: "));
        std::size_t at = 0;
        for (const std::string& part : c.said) {
            at = last.find(part, at);
            ASSERT_NE(at, std::string::npos) << "\"" << part << "\" not in\n" << last;
        }
        if (c.status == 0) EXPECT_EQ(run.err.find("inside out"), std::string::npos) << run.err;
    }
}

// What the triangles' run names is where its last step left them: as many triangles as then go
// round clockwise (all went round counter-clockwise at the start), counted from the snapshot,
// among them the two the first step turned; the pulled node lies where the message says.
TEST(MekonRunInsideOut, TheTrianglesNamedAreThoseTheLastStepLeftTurned)
{
    Folder folder;
    WriteAll(folder / "model.txt", TriangleSquare(false, -8, 10));
    const Result run = RunMekon(folder, Quoted(folder / "model.txt"));
    ASSERT_EQ(run.status, 6) << run.out << run.err;
    CMekonData model(Snapshot(folder, 10).string());
    model.m_HistoryRow = false;
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    std::set<int> turned;
    for (const auto& [id, element] : model.m_Elements) {
        const std::vector<int>& n = element->m_NodeIDs;
        ASSERT_EQ(n.size(), 3u);
        const Node *a = model.FindNode(n[0]), *b = model.FindNode(n[1]), *c = model.FindNode(n[2]);
        const double twice = (b->m_Current[0] - a->m_Current[0]) * (c->m_Current[1] - a->m_Current[1]) -
                             (c->m_Current[0] - a->m_Current[0]) * (b->m_Current[1] - a->m_Current[1]);
        if (twice < 0.0) turned.insert(id);
    }
    EXPECT_NE(run.err.find(korvo::Format("damaged: %zu Tri elements turned inside out", turned.size())), std::string::npos)
        << run.err;
    EXPECT_GT(turned.size(), 2u);
    for (int id : {30, 41}) EXPECT_TRUE(turned.count(id)) << id;
    const Node* pulled = model.FindNode(25);
    ASSERT_NE(pulled, nullptr);
    // Far beyond a hundred times the square's width of 6, and so said.
    EXPECT_LT(pulled->m_Current[0], -600.0);
    EXPECT_NE(run.err.find(korvo::Format("node 25 lies at (%g, %g)", pulled->m_Current[0], pulled->m_Current[1])),
              std::string::npos)
        << run.err;
}
