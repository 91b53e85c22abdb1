// Model edits of the Mekon menu as a user makes them in korvo: the command on an opened model,
// then "Save" under a new name, and the saved file read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/BCEdgeF.h"
#include "engine/elements/Cell.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/engine/SheetInSpace.h"
#include "tests/tools/ToolRun.h"

using namespace korvoprogram;

namespace {

// Opens `model.txt` of the folder, turns it with "Transform Patch" about node `node` by
// `degrees` and shifts it by (x, y), then saves it as `saved`.
KorvoRun TransformPatch(const Folder& folder, int node, double degrees, double x, double y, const fs::path& saved)
{
    std::ofstream(folder / "steps.txt") << "dialog set Ref. Node ID = " << node << "\ndialog set Degrees CCW = "
                                        << degrees << "\ndialog set X = " << x << "\ndialog set Y = " << y
                                        << "\ndialog ok\ncommand Transform Patch\ndialog set File = "
                                        << saved.string() << "\ndialog ok\ncommand &Save\n";
    return RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
}

// Two elastic triangles making a square 2 wide, held at corners 1 and 2, with `conditions` (model
// file records) added after those holds; three steps of 0.1.
std::string TwoHeldTriangles(const std::string& conditions)
{
    return "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\n2\t2\t0\t2\t0\n"
           "3\t2\t2\t2\t2\n4\t0\t2\t0\t2\n\nBEGIN_ELEMENTS\n1\tTri\tEL1\tECTri1\t(0,255,0)\t1\t2\t3\t0.5\t0\n"
           "2\tTri\tEL1\tECTri1\t(0,255,0)\t1\t3\t4\t0.5\t0\n\nBEGIN_MATERIALS\nEL1\t100\t0.3\n\n"
           "BEGIN_ELEMENT_CONTROLS\nECTri1\tPlaneStress\t0\n\nBEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\n"
           "Hold2\tNode\t2\tDX\t0\tDY\t0\n" +
           conditions + "\nBEGIN_CONTROLS\nStepSize\t0.1\nNumberSteps\t3\n";
}

}  // namespace

// "Set Elements Thickness" sets the thickness of every plane element that has one, the
// node-based Cell among them (the 36 cells of the honeycomb example kept thickness 1 without a
// word); a model without such elements is told so and saved unchanged.
TEST(KorvoProgramModelEdit, SetElementsThicknessReachesEveryCellAndSaysWhenNothingTakesIt)
{
    const std::string bar = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n1\t0\t0\t0\t0\n"
                            "2\t10\t0\t10\t0\n\nBEGIN_ELEMENTS\n1\tTruss\tVIBar\t1\t2\t1\t0.1\n\nBEGIN_MATERIALS\n"
                            "VIBar\t1\t0\n\nBEGIN_CONTROLS\nStepSize\t1\n";
    struct Case {
        const char* name;
        std::string text;
        int cells;              // Cell elements in the saved model, each of thickness 0.25
        const char* message;    // the command's message, nullptr for none
    };
    const Case cases[] = {
        {"honeycomb", ReadAll(Example("cell-honeycomb.txt")), 36, nullptr},
        {"bar", bar, 0, "Set Elements Thickness: the model has no Tri, Quad, Cell, Cell2D or Cell2DXYZ element; "
                        "no thickness was set."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("thickness_") + c.name);
        std::ofstream(folder / "model.txt") << c.text;
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << "dialog set Enter Value = 0.25\ndialog ok\ncommand Set Elements Thickness\n"
                                            << (c.message ? std::string("expect message ") + c.message + "\n" : "")
                                            << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        if (!c.message) {
            EXPECT_EQ(run.out.find("Set Elements Thickness"), std::string::npos) << run.out;
        }
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        int cells = 0;
        for (const auto& [id, element] : model.m_Elements) {
            if (const auto* cell = dynamic_cast<const Cell*>(element.get())) {
                ++cells;
                EXPECT_EQ(cell->m_Thickness, 0.25) << "cell " << id;
            }
        }
        EXPECT_EQ(cells, c.cells);
        if (c.cells == 0) {
            ASSERT_EQ(model.m_Elements.size(), 1u);
            EXPECT_NE(dynamic_cast<const Truss*>(model.FindElement(1)), nullptr);
        }
    }
}

namespace {

// korvo on the honeycomb example in `folder`: `steps` played, then "Save" as saved.txt; the
// saved path.
fs::path EditHoneycomb(const Folder& folder, const std::string& steps)
{
    std::ofstream(folder / "honeycomb.txt") << ReadAll(Example("cell-honeycomb.txt"));
    const fs::path saved = folder / "saved.txt";
    std::ofstream(folder / "steps.txt") << steps << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "honeycomb.txt") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    return saved;
}

// A band over cell 1 of the honeycomb (its centre near the origin, the lowest left cell) in
// the "Information" mode selects it, and it alone.
constexpr const char* kSelectCellOne = "command Information\ndrag 100 620 220 740\n";

}  // namespace

// "Delete Selected Elements" on the node-based cells of the honeycomb: the deleted cell goes
// with its centroid node, every other cell keeps its own (the clean-up of unused nodes took
// them all, and the saved model was refused: "its centroid node ... is not in the model"). The
// condition that held only a corner of the deleted cell goes with it, and the message says so
// (the corner stayed, held, with no element). The saved model loads and runs.
TEST(KorvoProgramModelEdit, DeletingACellKeepsTheOtherCellsCentroidNodes)
{
    const Folder folder("delete_cell");
    const fs::path saved =
        EditHoneycomb(folder, std::string(kSelectCellOne) +
                                  "command Delete Selected Elements\nexpect cells 35\nexpect nocell 1\n"
                                  "expect message Delete Selected Elements: condition \"Hold4\" (Node) was left on nodes "
                                  "of the deleted elements alone and went with them.\n");
    CMekonData model(saved.string());
    model.m_HistoryRow = false;
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    ASSERT_EQ(model.m_Elements.size(), 35u);
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell*>(element.get());
        ASSERT_NE(cell, nullptr) << id;
        EXPECT_NE(model.FindNode(cell->m_CentroidNodeID), nullptr) << "cell " << id;
        for (int neighbour : cell->m_Neighbours)
            EXPECT_TRUE(neighbour == Cell::kMedium || model.FindElement(neighbour)) << "cell " << id << " faces " << neighbour;
    }
    // Of the nodes, only those cell 1 used alone went: its centroid node and its three corners
    // on the outside (3, 4, 5), with the condition "Hold4" that held corner 4.
    CMekonData original(Example("cell-honeycomb.txt").string());
    original.m_HistoryRow = false;
    ASSERT_EQ(original.LoadModel(false), 3) << original.LastError();
    EXPECT_EQ(model.m_Nodes.size(), original.m_Nodes.size() - 4);
    for (int gone : {3, 4, 5}) EXPECT_EQ(model.FindNode(gone), nullptr) << gone;
    EXPECT_EQ(model.m_BoundaryConditions.count("Hold4"), 0u);
    // The cells hold their centroid nodes made at load ("cnode1" ...): cell 1's went with it.
    EXPECT_EQ(model.m_BoundaryConditions.count("cnode1"), 0u);
    EXPECT_EQ(model.m_BoundaryConditions.size(), original.m_BoundaryConditions.size() - 2);
    const enginetest::TempDir run;
    fs::copy_file(saved, run / "model.txt");
    const tooltest::Result r = tooltest::RunMekon(run, tooltest::Quoted(run / "model.txt") + " --steps 3");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

namespace {

// A 3 x 3 grid of unit Cell2D squares (viscous), held at nodes 6 and 7, the lower corners of
// the middle cell, and pulled at its top right corner, node 16. Nodes count row by row from
// (0, 0), cells likewise.
std::string CellGrid()
{
    std::string nodes, edges, cells;
    std::map<std::pair<int, int>, int> edgeOf;   // end nodes, smaller first -> edge id
    std::map<int, std::array<int, 2>> sides;     // edge id -> its cells
    const auto node = [](int i, int j) { return 4 * j + i + 1; };
    for (int j = 0; j <= 3; ++j)
        for (int i = 0; i <= 3; ++i)
            nodes += std::to_string(node(i, j)) + "\t" + std::to_string(i) + "\t" + std::to_string(j) + "\t" +
                     std::to_string(i) + "\t" + std::to_string(j) + "\n";
    std::vector<std::array<int, 3>> lines;   // edge id, first node, second node
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int cell = 3 * j + i + 1;
            const int corners[4] = {node(i, j), node(i + 1, j), node(i + 1, j + 1), node(i, j + 1)};
            cells += std::to_string(cell) + "\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t1\n\tEdges";
            for (int k = 0; k < 4; ++k) {
                const int a = corners[k], b = corners[(k + 1) % 4];
                auto [at, added] = edgeOf.try_emplace({std::min(a, b), std::max(a, b)}, static_cast<int>(edgeOf.size()) + 1);
                if (added) {
                    lines.push_back({at->second, a, b});
                    sides[at->second] = {cell, 10000001};
                } else {
                    sides[at->second][1] = cell;
                }
                cells += "\t" + std::to_string(at->second);
            }
            cells += "\n";
        }
    for (const auto& [id, a, b] : lines)
        edges += std::to_string(id) + "\tEdge2D\t" + std::to_string(a) + "\t" + std::to_string(b) + "\t" +
                 std::to_string(sides[id][0]) + "\t" + std::to_string(sides[id][1]) + "\tAge 0\tOrientation 0\n";
    return "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n" + nodes +
           "\nBEGIN_ALLEDGES\n" + edges + "\nBEGIN_ELEMENTS\n" + cells +
           "\nBEGIN_MATERIALS\nVICell\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0\t0\n\n"
           "BEGIN_BOUNDARY_CONDITIONS\nHold6\tNode\t6\tDX\t0\tDY\t0\nHold7\tNode\t7\tDX\t0\tDY\t0\n"
           "Pull16\tNode\t16\tFX\t1\tFY\t1\n\n"
           "BEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t2\n";
}

}  // namespace

// The border cells of a grid whose edges carry trusses, deleted: the middle cell stays with its
// four corners and the trusses of its own edges, and the pull on a corner of the grid goes with
// the cells, as the message says. The trusses of the edges that went kept the nodes they joined
// (16 nodes stayed, 12 of them named by nothing), and the saved model stopped on its first step
// in 13 parts.
TEST(KorvoProgramModelEdit, DeletingCellsWhoseEdgesCarryTrussesLeavesNoNodeBehind)
{
    const Folder folder("delete_truss_edges");
    std::ofstream(folder / "grid.txt") << CellGrid();
    const fs::path saved = folder / "saved.txt";
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Add Truss Elements To Edges\nexpect cells 33\n"
                                           "command Select Medium Elements\ncommand Delete Selected Elements\n"
                                           "expect cells 5\nexpect nodes 4\nexpect message Delete Selected "
                                           "Elements: condition \"Pull16\" (Node) was left on nodes of the deleted "
                                           "elements alone and went with them.\ndialog set File = "
                                        << saved.string() << "\ndialog ok\ncommand &Save\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "grid.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    CMekonData model(saved.string());
    model.m_HistoryRow = false;
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    std::set<int> nodes;
    for (const auto& [id, node] : model.m_Nodes) nodes.insert(id);
    EXPECT_EQ(nodes, (std::set<int>{6, 7, 10, 11}));
    ASSERT_EQ(model.m_Edges.size(), 4u);
    for (const auto& [id, edge] : model.m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get());
        ASSERT_NE(e, nullptr);
        EXPECT_NE(dynamic_cast<const Truss*>(model.FindElement(static_cast<int>(e->m_AssocTrussID))), nullptr)
            << "edge " << id;
    }
    EXPECT_EQ(model.m_BoundaryConditions.size(), 2u);
    const tooltest::Result r = tooltest::RunProgram(folder.Path(), MEKON_RUN_PATH, tooltest::Quoted(saved));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// "Transform Patch" turning and moving a model, saved and run, gives the run of the model as
// it was, turned and moved: two elastic triangles held at two corners stay at rest (they flew
// more than 100 apart in three steps, their rest shape left unturned), and the wound example's
// cells close the wound the same way, turned, and so does the Voronoi patch held along its sides
// turned a quarter turn.
TEST(KorvoProgramModelEdit, ATurnedModelRunsAsTheModelTurned)
{
    const std::string triangles = TwoHeldTriangles("");
    struct Case {
        const char* name;
        std::string text;
        int node;              // the reference node of the turn
        double degrees, x, y;  // the turn and the shift
        const char* last;      // the snapshot suffix of the third step
    };
    // The Voronoi example is held along its sides by conditions naming the x and y axes, which a
    // quarter turn turns with it.
    std::string heldSides = ReadAll(Example("voronoi-default.txt"));
    const std::size_t steps = heldSides.find("NumberSteps\t2000");
    ASSERT_NE(steps, std::string::npos);
    heldSides.replace(steps, 16, "NumberSteps\t3");
    const Case cases[] = {
        {"triangles", triangles, 1, 90.0, 5.0, 0.0, ".000000.3000.txt"},
        {"wound", ReadAll(Example("wound-healing.txt")), 7, 37.0, -20.0, 40.0, ".000003.0000.txt"},
        {"held sides", heldSides, 1, 90.0, 5.0, -3.0, ".000000.3000.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("turned_") + c.name);
        std::ofstream(folder / "model.txt") << c.text;
        const fs::path saved = folder / "turned.txt";
        const KorvoRun run = TransformPatch(folder, c.node, c.degrees, c.x, c.y, saved);
        ASSERT_EQ(run.status, 0) << run.out << run.err;

        CMekonData original((folder / "model.txt").string());
        original.m_HistoryRow = false;
        ASSERT_EQ(original.LoadModel(false), 3) << original.LastError();
        const double cx = original.FindNode(c.node)->m_Current[0], cy = original.FindNode(c.node)->m_Current[1];
        const enginetest::TempDir runs;
        const fs::path plain = runs / "plain", turned = runs / "turned";
        for (const fs::path& dir : {plain, turned}) fs::create_directories(dir);
        fs::copy_file(folder / "model.txt", plain / "m.txt");
        fs::copy_file(saved, turned / "m.txt");
        for (const fs::path& dir : {plain, turned}) {
            const tooltest::Result r = tooltest::RunMekon(runs, tooltest::Quoted(dir / "m.txt") + " --steps 3");
            ASSERT_EQ(r.status, 0) << r.out << r.err;
        }
        CMekonData a((plain / (std::string("m") + c.last)).string()), b((turned / (std::string("m") + c.last)).string());
        a.m_HistoryRow = b.m_HistoryRow = false;
        ASSERT_EQ(a.LoadModel(false), 3) << a.LastError();
        ASSERT_EQ(b.LoadModel(false), 3) << b.LastError();
        const double t = c.degrees * 3.14159265359 / 180.0;
        ASSERT_EQ(a.m_Nodes.size(), b.m_Nodes.size());
        for (const auto& [id, node] : a.m_Nodes) {
            const double dx = node->m_Current[0] - cx, dy = node->m_Current[1] - cy;
            const Node* moved = b.FindNode(id);
            ASSERT_NE(moved, nullptr) << id;
            EXPECT_NEAR(moved->m_Current[0], cx + c.x + std::cos(t) * dx - std::sin(t) * dy, 1e-8) << "node " << id;
            EXPECT_NEAR(moved->m_Current[1], cy + c.y + std::sin(t) * dx + std::cos(t) * dy, 1e-8) << "node " << id;
        }
    }
}

// The Voronoi example is held along its sides by conditions that name the x and y axes (a
// corner held in x, another in y, ties of their displacements). Turned a quarter turn, its
// conditions turn with it and the turned model runs (it stopped at its first step: held so,
// the patch could not change its area while every cell kept its own). A turn they cannot
// follow says which conditions keep their axes.
TEST(KorvoProgramModelEdit, AQuarterTurnTurnsTheConditionsHeldAlongTheAxes)
{
    const struct {
        double degrees;
        const char* corner;   // the corner held in x before the turn, as saved
        bool warned;
    } cases[] = {
        {90.0, "Corner\t39\tNX\tDY\t0", false},
        {-270.0, "Corner\t39\tNX\tDY\t0", false},
        {180.0, "Corner\t39\tDX\t0\tNY", false},
        {30.0, "Corner\t39\tDX\t0\tNY", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const Folder folder("quarter_turn");
        std::string model = ReadAll(Example("voronoi-default.txt"));
        const std::size_t steps = model.find("NumberSteps\t2000");
        ASSERT_NE(steps, std::string::npos);
        model.replace(steps, 16, "NumberSteps\t2");
        std::ofstream(folder / "model.txt") << model;
        const fs::path saved = folder / "turned.txt";
        const KorvoRun run = TransformPatch(folder, 1, c.degrees, 0.0, 0.0, saved);
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_EQ(Said(folder.Path()).find("keep those axes") != std::string::npos, c.warned) << Said(folder.Path());
        const std::string text = ReadAll(saved);
        EXPECT_NE(text.find(c.corner), std::string::npos) << text.substr(text.find("BEGIN_BOUNDARY"), 400);
        if (c.warned) continue;
        const enginetest::TempDir dir;
        fs::copy_file(saved, dir / "m.txt");
        const tooltest::Result r = tooltest::RunMekon(dir, tooltest::Quoted(dir / "m.txt") + " --steps 2");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// Conditions of other kinds hold a direction or a place in x and y too: a body force, a stress
// (with the extent it is scaled by), a drag along x, a rigid circle's centre. A quarter turn
// takes the first three along as the nodes turn (the stress tensor turned: xx and yy change
// places, the shear changes sign); the circle stays, and is named. Any other turn names them
// all. (They were neither turned nor named: the turned model was loaded along the old axes.)
TEST(KorvoProgramModelEdit, ATurnTakesAlongOrNamesConditionsWithADirectionOrAPlace)
{
    const std::string model = TwoHeldTriangles(
        "BF\tBodyForce\t1\t2\tAll\t\nDrag\tNodeDrag\tX\t0.1\tAll\n"
        "Rim\tRigidBoundary\tRadius 10 Center 1 1 Nodes 1 2 3 4 \nS1\tStress\t0.5\t0\t0.25\tReferenceDimensionX\t2\n");
    // The saved records as numpy turns them: R(t) (1, 2) for the force, R(t) S R(t)^T for the
    // stress [[0.5, 0.25], [0.25, 0]].
    const struct {
        double degrees;
        const char* force;
        const char* drag;
        const char* stress;
        const char* named;
    } cases[] = {
        {90.0, "BF\tBodyForce\t-2\t1\t", "Drag\tNodeDrag\tY\t", "S1\tStress\t0\t0.5\t-0.25\tReferenceDimensionY\t2\n",
         "1 of its conditions hold a direction or a place of their own in x and y that the turn leaves as it was (Rim)"},
        {-90.0, "BF\tBodyForce\t2\t-1\t", "Drag\tNodeDrag\tY\t", "S1\tStress\t0\t0.5\t-0.25\tReferenceDimensionY\t2\n",
         "(Rim)"},
        {180.0, "BF\tBodyForce\t-1\t-2\t", "Drag\tNodeDrag\tX\t", "S1\tStress\t0.5\t0\t0.25\tReferenceDimensionX\t2\n",
         "(Rim)"},
        {30.0, "BF\tBodyForce\t1\t2\t", "Drag\tNodeDrag\tX\t", "S1\tStress\t0.5\t0\t0.25\tReferenceDimensionX\t2\n",
         "4 of its conditions hold a direction or a place of their own in x and y that the turn leaves as it was "
         "(BF, Drag, Rim, S1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const Folder folder("turn_directions");
        std::ofstream(folder / "model.txt") << model;
        const fs::path saved = folder / "turned.txt";
        const KorvoRun run = TransformPatch(folder, 1, c.degrees, 0.0, 0.0, saved);
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(Said(folder.Path()).find(c.named), std::string::npos) << Said(folder.Path());
        const std::string text = ReadAll(saved);
        for (const char* record : {c.force, c.drag, c.stress}) EXPECT_NE(text.find(record), std::string::npos) << text;
        CMekonData back(saved.string());
        back.m_HistoryRow = false;
        EXPECT_EQ(back.LoadModel(false), 3) << back.LastError();
    }
}

// "Set Selected To ..." refuses, naming it, a cell type the model file cannot keep as the one
// word of the record (an empty one, one with a blank or a tab: the saved model did not load
// again, "expected the thickness ... found 'cell'"); a one-word name is taken by the selected
// cell, and the saved model loads with it.
TEST(KorvoProgramModelEdit, SetSelectedToTakesOnlyACellTypeTheModelFileKeeps)
{
    struct Case {
        const char* name;
        std::string setting;     // the "Cell Type" step
        const char* refusal;     // what the dialog says, nullptr when it takes the name
    };
    const Case cases[] = {
        {"blank", "dialog set Cell Type = Dark cell\n", "Cell Type \"Dark cell\" holds a blank"},
        {"tab", "dialog set Cell Type = Dark\tcell\n", "Cell Type \"Dark\tcell\" holds a blank"},
        {"empty", "dialog set Cell Type =\n", "Cell Type is empty"},
        {"one word", "dialog set Cell Type = Dark_cell\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("set_selected_to");
        std::ofstream(folder / "honeycomb.txt") << ReadAll(Example("cell-honeycomb.txt"));
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << kSelectCellOne << c.setting << "dialog ok\ncommand Set Selected To ...\n"
                                            << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "honeycomb.txt") + " --script " + Quoted(folder / "steps.txt"));
        if (c.refusal) {
            EXPECT_NE(run.status, 0);
            EXPECT_NE(Said(folder.Path()).find(std::string("refused its values: ") + c.refusal), std::string::npos)
                << Said(folder.Path());
            EXPECT_FALSE(fs::exists(saved));
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        for (const auto& [id, element] : model.m_Elements) {
            const auto* cell = dynamic_cast<const Cell*>(element.get());
            ASSERT_NE(cell, nullptr) << id;
            EXPECT_EQ(cell->m_CellType, id == 1 ? "Dark_cell" : "Normal") << id;
            if (id == 1) EXPECT_EQ(std::vector<int>(cell->m_Color, cell->m_Color + 3), (std::vector<int>{128, 128, 0}));
        }
    }
}

// "Set Selected To ..." answered OK marks the model changed only when a selected cell took the
// colour and type: with nothing selected, closing the model asks nothing; Cancel changes nothing.
TEST(KorvoProgramModelEdit, SetSelectedToMarksTheModelChangedOnlyWhenACellTookTheValues)
{
    const struct {
        const char* name;
        std::string steps;
        bool asks;   // closing asks about unsaved changes
    } cases[] = {
        {"nothing selected", "dialog ok\ncommand Set Selected To ...\n", false},
        {"cancelled", std::string(kSelectCellOne) + "dialog cancel\ncommand Set Selected To ...\n", false},
        {"a cell selected", std::string(kSelectCellOne) + "dialog ok\ncommand Set Selected To ...\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("set_selected_mark");
        std::ofstream(folder / "honeycomb.txt") << ReadAll(Example("cell-honeycomb.txt"));
        std::ofstream(folder / "steps.txt") << c.steps;
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "honeycomb.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("honeycomb.txt has changes that are not saved") != std::string::npos, c.asks) << run.out;
    }
}

// "Random Cell Colour Variation" scales red by a draw between 1 - x and 1 + x and green and
// blue by up to 10 %, each clamped to 0..255. With x = 0 red stays as it was; with a large x
// (1e10) the products lie far beyond any int and must clamp to 0 or 255 (all 36 cells came out
// with red 0). The honeycomb's cells are all (120, 200, 120).
TEST(KorvoProgramModelEdit, RandomCellColourVariationClampsEveryChannel)
{
    struct Case {
        const char* x;
        bool redKept;   // red stays 120, else it is 0 or 255, both seen
    };
    const Case cases[] = {{"0", true}, {"1e10", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        const Folder folder(std::string("variation_") + c.x);
        const fs::path saved = EditHoneycomb(folder, std::string("dialog set Enter Value = ") + c.x +
                                                         "\ndialog ok\ncommand Random Cell Colour Variation\n");
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        std::set<int> reds;
        for (const auto& [id, element] : model.m_Elements) {
            const int* rgb = element->m_Color;
            reds.insert(rgb[0]);
            EXPECT_GE(rgb[1], 180) << id;
            EXPECT_LE(rgb[1], 220) << id;
            EXPECT_GE(rgb[2], 108) << id;
            EXPECT_LE(rgb[2], 132) << id;
        }
        const std::set<int> expected = c.redKept ? std::set<int>{120} : std::set<int>{0, 255};
        EXPECT_EQ(reds, expected);
    }
}

// "Random Colors" of "Mekon Display" with a minimum neighbour difference pushes the hues of
// neighbouring node-based cells apart (they were never paired, the cells having no edges of the
// model: 16 of the honeycomb's 85 neighbour pairs stayed closer than asked), two equal hues
// too (seeds 13, 123 and 2024 left cells 9/3, 19/13 and 31/26 with one hue): in the saved
// model every pair of neighbours differs by at least 20 in red, the hue of the RGB model.
TEST(KorvoProgramModelEdit, RandomColoursSeparateNeighbouringNodeBasedCells)
{
    for (const int seed : {11, 13, 123, 2024}) {
        SCOPED_TRACE(seed);
        const Folder folder("separation" + std::to_string(seed));
        const fs::path saved =
            EditHoneycomb(folder, "dialog click RGB\ndialog set Seed = " + std::to_string(seed) +
                                      "\ndialog set Red (Hue) Low (0) = 0\n"
                                      "dialog set Red (Hue) High (255) = 239\ndialog set Min. Neigh. Dif. = 20\n"
                                      "dialog click Random Colors\ndialog ok\ncommand Mekon Display\n");
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        int pairs = 0;
        std::set<int> reds;
        for (const auto& [id, element] : model.m_Elements) {
            const auto* cell = dynamic_cast<const Cell*>(element.get());
            ASSERT_NE(cell, nullptr) << id;
            reds.insert(cell->m_Color[0]);
            for (int neighbour : cell->m_Neighbours) {
                if (neighbour >= id) continue;
                ++pairs;
                const int other = model.FindElement(neighbour)->m_Color[0];
                EXPECT_GE(std::abs(cell->m_Color[0] - other), 20) << "cells " << id << " and " << neighbour;
            }
        }
        EXPECT_EQ(pairs, 85);
        EXPECT_GT(reds.size(), 10u) << "the colours are drawn, not one for all";
    }
}

// Grey cells (HSL with saturation 0) all take the hue 160, which only decides their lightness
// boost (hues 141 to 179): a minimum neighbour difference cannot tell them apart and leaves
// them so, every cell the grey of lightness 100 + 40, 140 x 255 / 240 = 148.75, that is 149.
// The push of two equal hues apart, kept for coloured cells, split them into greys 106 (no
// boost) and 149 (158 and 42 of the 200 cells of the Voronoi example). Coloured cells of one
// hue are still pushed apart, and take more than one colour.
TEST(KorvoProgramModelEdit, RandomGreysWithANeighbourDifferenceStayOneGrey)
{
    struct Case {
        const char* name;
        const char* example;
        const char* colours;   // the dialog's colour settings
        bool oneGrey;          // every cell (149, 149, 149); else more than one colour
    };
    const char* const greys = "dialog set Green (Sat.) Low (0) = 0\ndialog set Green (Sat.) High (255) = 0\n";
    const char* const hue100 = "dialog set Red (Hue) Low (0) = 100\ndialog set Red (Hue) High (255) = 100\n"
                               "dialog set Green (Sat.) Low (0) = 240\ndialog set Green (Sat.) High (255) = 240\n";
    const Case cases[] = {
        {"greys of the Voronoi tissue", "voronoi-default.txt", greys, true},
        {"greys of the node-based cells", "cell-honeycomb.txt", greys, true},
        {"one hue of the Voronoi tissue", "voronoi-default.txt", hue100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("random_greys");
        std::ofstream(folder / "model.txt") << ReadAll(Example(c.example));
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << "dialog click HSL\ndialog set Seed = 7\n" << c.colours
                                            << "dialog set Blue (Lum.) Low (0) = 100\ndialog set Blue (Lum.) High (255) = 100\n"
                                               "dialog set Blue Lum. Shift = 40\ndialog set Min. Neigh. Dif. = 60\n"
                                               "dialog click Random Colors\ndialog ok\ncommand Mekon Display\n"
                                               "dialog set File = "
                                            << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        std::map<std::array<int, 3>, int> colours;
        for (const auto& [id, element] : model.m_Elements)
            ++colours[{element->m_Color[0], element->m_Color[1], element->m_Color[2]}];
        if (c.oneGrey) {
            EXPECT_EQ(colours, (std::map<std::array<int, 3>, int>{{{149, 149, 149}, static_cast<int>(model.m_Elements.size())}}));
        } else {
            EXPECT_GT(colours.size(), 1u);
        }
    }
}

// A minimum neighbour difference past the hue scale pushes every pair of neighbours to the two
// ends of it (0 and 239), however large the number typed: near the largest int the push
// overflowed and pulled hues together, and past it the difference turned negative and pushed
// none (more than a dozen reds stayed).
TEST(KorvoProgramModelEdit, RandomColoursWithAHugeNeighbourDifferencePushEveryPairToTheEnds)
{
    for (const char* difference : {"2000", "2147483600", "2147483647", "4294967295"}) {
        SCOPED_TRACE(difference);
        const Folder folder(std::string("huge") + difference);
        const fs::path saved = EditHoneycomb(folder, std::string("dialog click RGB\ndialog set Seed = 13\n"
                                                                 "dialog set Red (Hue) Low (0) = 0\n"
                                                                 "dialog set Red (Hue) High (255) = 239\n"
                                                                 "dialog set Min. Neigh. Dif. = ") +
                                                         difference +
                                                         "\ndialog click Random Colors\ndialog ok\n"
                                                         "command Mekon Display\n");
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        std::set<int> reds;
        for (const auto& [id, element] : model.m_Elements) reds.insert(element->m_Color[0]);
        EXPECT_EQ(reds, (std::set<int>{0, 239}));
    }
}

// "Convert Quad To Cell2D" of a generated block: its "ECCell1" listed only "Normal" and
// "Medium", so every run of the block warned that the edges of the border cells ("Border2",
// then "Border", the types the run gives them) take tonus 0. It lists them with the rows of
// "Normal", as the other converters do, and the saved block runs without that warning.
TEST(KorvoProgramModelEdit, AConvertedQuadBlockListsTheBorderCellTypes)
{
    const Folder folder("quad_to_cell2d");
    fs::copy_file(TestData("app/view/cells.tif"), folder / "embryo.tif");
    const fs::path saved = folder / "block.txt";
    std::ofstream(folder / "steps.txt") << "dialog set XBays = 5\ndialog ok\ncommand Generate Quad Elements\n"
                                        << "command Convert Quad To Cell2D\n"
                                        << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "embryo.tif") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    CMekonData model(saved.string());
    model.m_HistoryRow = false;
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    const auto* control = dynamic_cast<const ECCell*>(model.m_ElementControls.at("ECCell1").get());
    ASSERT_NE(control, nullptr);
    for (const char* border : {"Border2", "Border"}) {
        EXPECT_EQ(control->GetEdgeProperty(border, "Normal"), control->GetEdgeProperty("Normal", "Normal")) << border;
        EXPECT_EQ(control->GetEdgeProperty(border, "Medium"), control->GetEdgeProperty("Normal", "Medium")) << border;
    }
    const enginetest::TempDir run2;
    fs::copy_file(saved, run2 / "block.txt");
    const tooltest::Result r = tooltest::RunMekon(run2, tooltest::Quoted(run2 / "block.txt") + " --steps 3");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("lists no cell type"), std::string::npos) << r.out;
}

// In a model document, dragging a selected node ("Node", a band over it in "Information", then
// "Move") puts it where the pointer lets go, in the model's own units and with its y axis up:
// node 1 of the pulled patch, drawn at (223, 562), dragged onto where node 7 (346, 562) or
// node 28 (223, 420) is drawn, lands on that node to within the one model unit the pointer's
// positions are read to. (It moved by the screen pixels instead: 123 units to the right, or
// 142 units down.) Every other node stays.
TEST(KorvoProgramModelEdit, ADraggedNodeFollowsThePointerInAModelDocument)
{
    struct Case {
        const char* name;
        int x, y;     // where the drag ends
        int target;   // the node drawn there
    };
    const Case cases[] = {{"right", 346, 562, 7}, {"up", 223, 420, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("drag_node_") + c.name);
        std::ofstream(folder / "patch.txt") << ReadAll(Example("pulled-patch.txt"));
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << "command Node\ncommand Information\ndrag 210 550 235 575\ncommand Move\n"
                                            << "drag 223 562 " << c.x << ' ' << c.y << "\ndialog set File = "
                                            << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "patch.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        CMekonData before(Example("pulled-patch.txt").string());
        before.m_HistoryRow = false;
        ASSERT_EQ(before.LoadModel(false), 3) << before.LastError();
        const Vector2 moved = model.FindNode(1)->GetXY(), target = before.FindNode(c.target)->GetXY();
        EXPECT_NEAR(moved.x, target.x, 1.0);
        EXPECT_NEAR(moved.y, target.y, 1.0);
        for (const auto& [id, node] : before.m_Nodes)
            if (id != 1) EXPECT_LT((model.FindNode(id)->GetXY() - node->GetXY()).Length(), 1e-9) << "node " << id;
    }
}

// In a model document a click on a node ("Node", "Information") selects it: the pulled patch's
// nodes 1, 2 and 3, clicked where they are drawn ((223, 562), (162, 526), (100, 562)), give
// "Create Edge From Selected Nodes" its three nodes, at the example's size and shrunk to a
// twentieth (the same picture, at 142 pixels to the unit). The click was read in whole model
// units, several pixels (at a twentieth, a hundred) from the node, and selected nothing.
TEST(KorvoProgramModelEdit, AClickOnANodeSelectsItInAModelDocument)
{
    for (const double scale : {1.0, 0.05}) {
        SCOPED_TRACE(scale);
        const Folder folder("click_node_" + std::to_string(static_cast<int>(scale * 100)));
        CMekonData patch(Example("pulled-patch.txt").string());
        patch.m_HistoryRow = false;
        ASSERT_EQ(patch.LoadModel(false), 3) << patch.LastError();
        for (auto& [id, node] : patch.m_Nodes)
            for (int i = 0; i < 2; ++i) {
                node->m_Current[i] *= scale;
                node->m_Initial[i] *= scale;
            }
        ASSERT_EQ(patch.SaveModel((folder / "patch.txt").string()), 3) << patch.LastError();
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << "command Node\ncommand Information\nclick 223 562\nclick 162 526\n"
                                               "click 100 562\ncommand Create Edge From Selected Nodes\n"
                                               "dialog set File = "
                                            << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "patch.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("select at least three nodes"), std::string::npos) << run.out;
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        const auto it = model.m_BoundaryConditions.find("EdgeF1_3");
        ASSERT_NE(it, model.m_BoundaryConditions.end());
        const auto* edge = dynamic_cast<const BCEdgeF*>(it->second.get());
        ASSERT_NE(edge, nullptr);
        for (int node : {1, 2, 3}) EXPECT_TRUE(edge->HasNode(node)) << "node " << node;
    }
}

namespace {

struct ElementCounts {
    int trusses = 0, cells = 0, wounds = 0;
};

ElementCounts CountElements(const fs::path& file)
{
    CMekonData model(file.string());
    model.m_HistoryRow = false;
    ElementCounts n;
    EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
    for (const auto& [id, element] : model.m_Elements) {
        n.trusses += dynamic_cast<const Truss*>(element.get()) != nullptr;
        if (const auto* cell = dynamic_cast<const Cell2D*>(element.get())) {
            ++n.cells;
            n.wounds += cell->m_CellType == "Wound";
        }
    }
    return n;
}

}  // namespace

// "Apply Wound To Selected Cell2Ds" on a band over the middle of the Voronoi example, its
// edges given trusses: the cells of the band become wound cells and nothing stays selected.
// The trusses the band caught stayed selected, and a following "Delete Selected Elements"
// deleted them.
TEST(KorvoProgramModelEdit, AWoundLeavesNoElementSelected)
{
    const Folder folder("wound_selection");
    fs::copy_file(Example("voronoi-default.txt"), folder / "tissue.txt");
    const fs::path saved = folder / "saved.txt";
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Add Truss Elements To Edges\n"
                                        << "command Information\ndrag 330 330 470 470\n"
                                        << "command Apply Wound To Selected Cell2Ds\n"
                                        << "command Delete Selected Elements\n"
                                        << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "tissue.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const ElementCounts n = CountElements(saved);
    EXPECT_EQ(n.cells, 200);
    EXPECT_GT(n.wounds, 0);
    EXPECT_LT(n.wounds, 20);
    // One truss on every edge of the tissue, none deleted.
    EXPECT_EQ(n.trusses, 601);
}

// "Apply Wound To Selected Cell2Ds" in the pulled patch, which has no "VI1" or "ECCell1" for
// the wound to copy: the wound is made all the same, the message names what its cells name and
// the model does not hold, and the saved model opens again with its wound cells. The cells
// were refused and left as they were.
TEST(KorvoProgramModelEdit, AWoundInAModelWithoutTheNamesItCopiesIsMadeAndTheNamesSaid)
{
    const Folder folder("wound_lacking_names");
    fs::copy_file(Example("pulled-patch.txt"), folder / "tissue.txt");
    const fs::path saved = folder / "saved.txt";
    std::ofstream(folder / "steps.txt")
        << "command Information\ndrag 300 300 420 420\ncommand Apply Wound To Selected Cell2Ds\n"
        << "expect message Apply Wound To Selected Cell2Ds: the wound was made, but the wound names the material "
           "\"VI2\" and the element control \"ECCell2\", which the model does not hold (it has no \"VI1\" or "
           "\"ECCell1\" to make them from)\n"
        << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "tissue.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const ElementCounts n = CountElements(saved);
    EXPECT_GT(n.wounds, 0);
    EXPECT_NE(ReadAll(saved).find("\tCell2D\tVI2\tECCell2\t"), std::string::npos);
    // The window opens it again.
    CMekonData model(saved.string());
    model.m_HistoryRow = false;
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    std::ofstream(folder / "reopen.txt") << "expect cells " << model.m_Elements.size() << "\n";
    const KorvoRun reopened = RunKorvoIn(folder.Path(), Quoted(saved) + " --script " + Quoted(folder / "reopen.txt"));
    EXPECT_EQ(reopened.status, 0) << reopened.out << reopened.err;
}

// A wound command that makes no wound says so and leaves the document as it was: nothing to
// save when it closes. A band over no cell selects nothing.
TEST(KorvoProgramModelEdit, AWoundCommandThatMakesNoWoundChangesNothing)
{
    struct Case {
        const char* name;
        const char* model;
        const char* band;
        const char* command;
        const char* said;
    } const cases[] = {
        {"nothing_selected", "voronoi-default.txt", "drag 2 700 6 704", "Apply Wound To Selected Cell2Ds",
         "Apply Wound To Selected Cell2Ds: no Cell2D is selected; no wound was made."},
        {"no_edge", "voronoi-default.txt", "drag 2 700 6 704", "Apply Wound to Selected Edges",
         "Apply Wound to Selected Edges: no edge is selected; no wound was made."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("wound_nothing_") + c.name);
        fs::copy_file(Example(c.model), folder / "tissue.txt");
        std::ofstream(folder / "steps.txt") << "command Information\n" << c.band << "\ncommand " << c.command
                                            << "\nexpect message " << c.said << "\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "tissue.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("has changes that are not saved"), std::string::npos) << run.out;
        EXPECT_EQ(ReadAll(folder / "tissue.txt"), ReadAll(Example(c.model)));
    }
}

// "Merge Wound Cells" on the wound example with a second wound cell beside its wound: the two
// hexagons become one wound cell bounded by the ten edges around them, of their summed area,
// whose edges name it, and the saved model runs on.
TEST(KorvoProgramModelEdit, MergeWoundCellsJoinsNeighbouringWoundCellsIntoOneThatRuns)
{
    const Folder folder("wound_merge");
    std::string text = ReadAll(Example("wound-healing.txt"));
    const std::string normal = "\n18\tCell2D\tVICell\tCellControl\t(120,200,120)\tNormal\t";
    const std::size_t at = text.find(normal);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, normal.size(), "\n18\tCell2D\tVICell\tCellControl\t(120,200,120)\tWound\t");
    std::ofstream(folder / "tissue.txt") << text;
    const fs::path saved = folder / "saved.txt";
    std::ofstream(folder / "steps.txt") << "command Merge Wound Cells\nexpect cells 48\n"
                                        << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "tissue.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    CMekonData model(saved.string());
    model.m_HistoryRow = false;
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    EXPECT_EQ(model.FindElement(18), nullptr);
    EXPECT_EQ(model.FindElement(25), nullptr);
    std::vector<Cell2D*> wounds;
    for (const auto& [id, element] : model.m_Elements)
        if (auto* cell = dynamic_cast<Cell2D*>(element.get()); cell && cell->m_CellType == "Wound") wounds.push_back(cell);
    ASSERT_EQ(wounds.size(), 1u);
    Cell2D& wound = *wounds[0];
    EXPECT_EQ(wound.m_Edges.size(), 10u);
    // Two regular hexagons of side 10: 2 x (3 sqrt(3) / 2) x 100, counter-clockwise.
    EXPECT_NEAR(wound.CalculateArea(), 300.0 * std::sqrt(3.0), 1e-9);
    for (int id : wound.m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(model.FindEdge(id));
        ASSERT_NE(e, nullptr) << id;
        EXPECT_TRUE(e->m_Cell1 == wound.m_ID || e->m_Cell2 == wound.m_ID) << "edge " << id;
    }
    const enginetest::TempDir again;
    fs::copy_file(saved, again / "model.txt");
    const tooltest::Result r = tooltest::RunMekon(again, tooltest::Quoted(again / "model.txt") + " --steps 2");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

namespace {

// The wound example with the cell records of `ids` given the cell type `type`.
std::string WithCellTypes(std::string text, const std::vector<int>& ids, const std::string& type)
{
    for (int id : ids) {
        const std::string head = "\n" + std::to_string(id) + "\tCell2D\t";
        std::size_t at = text.find(head);
        EXPECT_NE(at, std::string::npos) << id;
        if (at == std::string::npos) continue;
        for (int field = 0; field < 5; ++field) at = text.find('\t', at + 1);
        text.replace(at + 1, text.find('\t', at + 1) - at - 1, type);
    }
    return text;
}

}  // namespace

// "Merge Wound Cells" on wound layouts: one region merges into one cell, and the output items
// that named its cells ("MultiCellInfo 25", "VFMSummary 25", "CWCurv 26" of the example) name
// the merged cell, an item that would repeat one listed going; two wounds apart merged the
// first and deleted the second, leaving a hole, without a word, and a ring is no one region:
// both merge nothing and say why. On a sheet in space the command said there was no "Wound"
// cell where there were two. The saved merge runs without a word of an output naming a cell
// that is gone.
TEST(KorvoProgramModelEdit, MergeWoundCellsMergesOneRegionAndSaysWhyItMergesNothing)
{
    const std::string wound = ReadAll(Example("wound-healing.txt"));
    std::string listed = wound;
    const std::size_t end = listed.find("PShapeStats\n");
    ASSERT_NE(end, std::string::npos);
    listed.insert(end + 11, " MultiCellInfo 24");
    const std::string sheet = [] {
        std::string text = ReadAll(Example("spherical-cap.txt"));
        for (const char* id : {"\n1\tCell2DXYZ\tVICell\tCellControl\t(120,200,120)\tNormal",
                               "\n7\tCell2DXYZ\tVICell\tCellControl\t(120,200,120)\tNormal"}) {
            const std::size_t at = text.find(id);
            EXPECT_NE(at, std::string::npos) << id;
            if (at != std::string::npos) text.replace(at + std::string(id).size() - 6, 6, "Wound");
        }
        return text;
    }();
    struct Case {
        const char* name;
        std::string model;
        int cellsAfter;
        const char* said;
        const char* outputs;   // the saved output list holds this (nullptr: nothing saved)
    } const cases[] = {
        {"one region", WithCellTypes(listed, {24, 26}, "Wound"), 47,
         "Merge Wound Cells: the 3 wound cells were merged into cell 50; the output items \"MultiCellInfo 25\", "
         "\"VFMSummary 25\" and \"CWCurv 26\" name cell 50 now; the output item \"MultiCellInfo 24\" was taken off the "
         "output list, as it would repeat \"MultiCellInfo 50\".",
         "OutputVariables GeometricParameters R MultiCellInfo 50 VFMSummary 50 WoundInfo CWCurv 50 DetailedMFStress "
         "ProtrusionShapeMeasures InterfaceStats ShapeStats CONT\n\t\t\t PShapeStats\n"},
        {"two apart", WithCellTypes(wound, {10}, "Wound"), 49,
         "Merge Wound Cells: the \"Wound\" cells lie apart, in 2 regions that share no edge (one of cell 10, one of "
         "cell 25), and one merged cell takes the place of one region only; nothing was merged.",
         nullptr},
        {"ring", WithCellTypes(WithCellTypes(wound, {18, 19, 24, 26, 32, 33}, "Wound"), {25}, "Normal"), 49,
         "Merge Wound Cells: the wound cells do not enclose one region bounded by a single loop of edges; nothing was "
         "merged.",
         nullptr},
        {"sheet", sheet, 61,
         "Merge Wound Cells: the 2 \"Wound\" cells of the model are Cell2DXYZ cells of a sheet in space, and the "
         "command merges flat Cell2D cells only; nothing was merged.",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder(std::string("wound_merge_layouts_") + c.name[0] + c.name[1]);
        std::ofstream(folder / "tissue.txt") << c.model;
        const fs::path saved = folder / "saved.txt";
        std::ofstream steps(folder / "steps.txt");
        steps << "command Merge Wound Cells\nexpect message " << c.said << "\nexpect cells " << c.cellsAfter << "\n";
        if (c.outputs) steps << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
        else steps << "expect modified no\n";
        steps.close();
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "tissue.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(ReadAll(folder / "tissue.txt"), c.model);
        if (!c.outputs) continue;
        const std::string written = ReadAll(saved);
        EXPECT_NE(written.find(c.outputs), std::string::npos) << written.substr(written.find("OutputVariables"), 300);
        const enginetest::TempDir again;
        fs::copy_file(saved, again / "model.txt");
        const tooltest::Result r = tooltest::RunMekon(again, tooltest::Quoted(again / "model.txt") + " --steps 1");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string said = r.out + r.err + ReadAll(again / "modelLog.txt");
        EXPECT_EQ(said.find("which the model does not hold"), std::string::npos) << said;
    }
}

// "Delete Selected Elements" on the wound cell of the wound example, and "(All)", which
// writes the set's models without it into "DeletedElements": the output items that named it
// ("MultiCellInfo 25", "VFMSummary 25") go with it, and the message names them; the item
// naming a cell that stays ("CWCurv 26") stays. They were left naming the deleted cell, and a
// run wrote placeholders in their columns, said only in its log.
TEST(KorvoProgramModelEdit, DeletingACellTakesTheOutputItemsNamingItOffTheList)
{
    struct Case {
        const char* command;
        bool wholeSet;         // writes the set's models into "DeletedElements"
        const char* said;
        const char* written;   // in the test's folder
    } const cases[] = {
        {"Delete Selected Elements", false,
         "Delete Selected Elements: the output items \"MultiCellInfo 25\" and \"VFMSummary 25\" named deleted elements "
         "and were taken off the output list.",
         "saved.txt"},
        {"Delete Selected Elements (All)", true,
         "tissue.txt: the output items \"MultiCellInfo 25\" and \"VFMSummary 25\" named deleted elements and were "
         "taken off the output list",
         "DeletedElements/tissue.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Folder folder(std::string("delete_named_cell") + (c.wholeSet ? "_all" : ""));
        std::ofstream(folder / "tissue.txt") << ReadAll(Example("wound-healing.txt"));
        std::ofstream steps(folder / "steps.txt");
        steps << "command Information\ndrag 420 330 540 470\ncommand " << c.command << "\nexpect message " << c.said
              << "\n";
        if (!c.wholeSet)
            steps << "expect cells 48\nexpect nocell 25\ndialog set File = " << (folder / c.written).string()
                  << "\ndialog ok\ncommand &Save\n";
        steps.close();
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "tissue.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string written = ReadAll(folder / c.written);
        EXPECT_EQ(written.find("\n25\tCell2D"), std::string::npos);
        EXPECT_NE(written.find("OutputVariables GeometricParameters R WoundInfo CWCurv 26 DetailedMFStress"),
                  std::string::npos)
            << written.substr(std::min(written.size(), written.find("OutputVariables")), 300);
    }
}

// "SetTonusAdjustmentFactors" by edge orientation scales the edges whose angle with the chosen
// direction is at most the tolerance, an edge at exactly the tolerance included, on either side
// of the direction, and the same lines for a direction and its opposite. Edges at exactly
// +-10 degrees of the vertical came out on different sides of the test by rounding (at 90
// degrees neither was scaled, at -90 one, at 270 the other); in the saved model edges 4, 6 and 8
// (10, -10 and 190 degrees from the y axis) are scaled with the rest.
TEST(KorvoProgramModelEdit, TonusByOrientationTakesTheEdgesAtExactlyTheTolerance)
{
    // Edge k runs from node 2k-1 at (10 k, 0) to node 2k, 5 units away at the angle from the y
    // axis (degrees) listed.
    const double fromY[] = {0, 5, 9.999999, 10, 10.000001, -10, 170, 190, 80, 90, 100, 45};
    std::ostringstream nodes, edges;
    nodes.precision(17);
    for (int k = 0; k < 12; ++k) {
        const double x0 = 10.0 * k, a = fromY[k] * 3.14159265358979323846 / 180.0;
        const double x1 = x0 + 5 * std::sin(a), y1 = 5 * std::cos(a);
        nodes << 2 * k + 1 << '\t' << x0 << "\t0\t" << x0 << "\t0\n"
              << 2 * k + 2 << '\t' << x1 << '\t' << y1 << '\t' << x1 << '\t' << y1 << '\n';
        edges << k + 1 << "\tEdge2D\t" << 2 * k + 1 << '\t' << 2 * k + 2
              << "\t10000001\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID " << k + 1 << '\n';
    }
    const std::string text = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n" + nodes.str() +
                             "\nBEGIN_ALLEDGES\n" + edges.str() + "\nBEGIN_CONTROLS\nStepSize\t1\n";
    // The orientation's label holds " = " itself: the script gives it in quotes or as it stands
    // (the step split it at its first " = " and named no such field).
    struct Case {
        const char* direction;
        std::set<int> scaled;
        bool quotedLabel;
    };
    const std::set<int> nearVertical = {1, 2, 3, 4, 6, 7, 8}, nearHorizontal = {9, 10, 11};
    const Case cases[] = {{"90", nearVertical, true}, {"-90", nearVertical, false}, {"270", nearVertical, true},
                          {"0", nearHorizontal, false}, {"180", nearHorizontal, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.direction) + (c.quotedLabel ? ", label in quotes" : ", label as it stands"));
        const Folder folder("tonus_orientation");
        std::ofstream(folder / "model.txt") << text;
        const fs::path saved = folder / "saved.txt";
        const char* label = c.quotedLabel ? "\"Edge Orientation (Degrees) (0 = horizontal, 90 = vertical)\""
                                          : "Edge Orientation (Degrees) (0 = horizontal, 90 = vertical)";
        std::ofstream(folder / "steps.txt")
            << "dialog set Apply Orientation = 1\n"
            << "dialog set " << label << " = " << c.direction << '\n'
            << "dialog set +- Tolerance (Degrees) = 10\ndialog set Adjustment Factor = 2\ndialog ok\n"
            << "command SetTonusAdjustmentFactors\ndialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        std::set<int> scaled;
        for (const auto& [id, edge] : model.m_Edges) {
            const double f = dynamic_cast<const CSEdge2DA&>(*edge).m_TonusAdjustFactor;
            EXPECT_TRUE(f == 1.0 || f == 2.0) << "edge " << id << ": " << f;
            if (f == 2.0) scaled.insert(id);
        }
        EXPECT_EQ(scaled, c.scaled);
    }
}

// "SetTonusAdjustmentFactors" by edge orientation on a sheet of Cell2DXYZ cells in space judges
// each edge in the sheet's plane: the same small sheet tilted or standing in another plane gets
// its tonus scaled on the same edges as the sheet lying level, and mekon-run moves it alike (its
// nodes turned back agree with the level run's). The edges' x-y shadows were judged: tilted 60
// degrees about the diagonal an edge along x came out at 18 degrees and kept its tonus, and on a
// sheet standing upright the edges across the x-y plane (no shadow) were never scaled.
TEST(KorvoProgramModelEdit, TonusByOrientationJudgesASheetInSpaceInItsOwnPlane)
{
    struct Laid {
        const char* name;
        sheettest::Rotation lay;
        const char* direction;
    };
    struct Outcome {
        std::set<int> scaled;                        // the edges whose tonus factor became 3
        std::map<int, std::array<double, 3>> end;   // node positions after the run, turned back level
    };
    // The sheet laid by `lay`, the orientation tonus applied in korvo and saved, then run.
    auto run = [](const sheettest::Rotation& lay, const char* direction) {
        Outcome result;
        sheettest::Sheet sheet;
        sheet.cols = 3;
        sheet.rows = 2;
        sheet.lay = lay;
        sheet.steps = 5;
        const Folder folder("tonus_orientation_sheet");
        std::ofstream(folder / "model.txt") << sheettest::SheetModel(sheet);
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt")
            << "dialog set Apply Orientation = 1\n"
            << "dialog set \"Edge Orientation (Degrees) (0 = horizontal, 90 = vertical)\" = " << direction << '\n'
            << "dialog set +- Tolerance (Degrees) = 10\ndialog set Adjustment Factor = 3\ndialog ok\n"
            << "command SetTonusAdjustmentFactors\ndialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
        const KorvoRun korvo = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(korvo.status, 0) << korvo.out << korvo.err;
        {
            CMekonData model(saved.string());
            model.m_HistoryRow = false;
            EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
            for (const auto& [id, edge] : model.m_Edges)
                if (dynamic_cast<const CSEdge2DA&>(*edge).m_TonusAdjustFactor == 3.0) result.scaled.insert(id);
        }
        const enginetest::TempDir log;
        const tooltest::Result r =
            tooltest::RunMekon(log, "saved.txt", "cd " + tooltest::Quoted(folder.Path()) + " &&");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        CMekonData model((folder / "saved.000000.5000.txt").string());
        model.m_HistoryRow = false;
        EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
        for (const auto& [id, node] : model.m_Nodes)
            result.end[id] = sheettest::Unapply(lay, {node->m_Current[0], node->m_Current[1], node->m_Current[2]});
        return result;
    };
    const Laid cases[] = {
        {"tilted 60 degrees about the diagonal", sheettest::About(1, 1, 0, 60), "0"},
        {"tilted 35 degrees about (1, 2, 0)", sheettest::About(1, 2, 0, 35), "90"},
        {"standing in the x-z plane", sheettest::About(1, 0, 0, 90), "90"},
        {"standing in the y-z plane", sheettest::About(0, 1, 0, -90), "0"},
    };
    for (const Laid& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome level = run(sheettest::Level(), c.direction);
        // On the level sheet the edges along the direction: the 9 along x or the 8 along y.
        EXPECT_EQ(level.scaled.size(), std::string(c.direction) == "0" ? 9u : 8u);
        const Outcome laid = run(c.lay, c.direction);
        EXPECT_EQ(laid.scaled, level.scaled);
        ASSERT_EQ(laid.end.size(), level.end.size());
        double moved = 0.0;   // the largest move of a level node from its start at (i, j, 0)
        for (const auto& [id, at] : level.end) {
            const auto& other = laid.end.at(id);
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(other[a], at[a], 1e-7) << "node " << id << " axis " << a;
            const double start[3] = {static_cast<double>((id - 1) % 4), static_cast<double>((id - 1) / 4), 0.0};
            for (int a = 0; a < 3; ++a) moved = std::max(moved, std::fabs(at[a] - start[a]));
        }
        EXPECT_GT(moved, 1e-3);
    }
}

// "SetTonusAdjustmentFactors" with "Apply To Viscosity (mu)" draws a viscosity factor for every
// flat cell, which the saved model keeps. A sheet of Cell2DXYZ cells in space keeps no such
// factor: its cells are left alone and a message says so (the factors were drawn for them,
// acted in nothing saved and were gone from the saved model without a word).
TEST(KorvoProgramModelEdit, RandomViscosityReachesFlatCellsAndASheetIsTold)
{
    struct Case {
        const char* example;
        bool factorsSaved;
        const char* message;   // nullptr: none
    };
    const Case cases[] = {{"pulled-patch.txt", true, nullptr},
                          {"spherical-cap.txt", false, "the model has no Cell2D, so no cell took a viscosity factor"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        const Folder folder("random_viscosity");
        fs::copy_file(Example(c.example), folder / "model.txt");
        const fs::path saved = folder / "saved.txt";
        std::ofstream steps(folder / "steps.txt");
        steps << "dialog set Apply To Viscosity (mu) = 1\ndialog set Mean = 2\ndialog set Standard Deviation = 0.5\n"
                 "dialog ok\ncommand SetTonusAdjustmentFactors\n";
        if (c.message) steps << "expect message " << c.message << '\n';
        steps << "dialog set File = " << saved.string() << "\ndialog ok\ncommand &Save\n";
        steps.close();
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        if (!c.message) EXPECT_EQ(run.out.find("message: "), std::string::npos) << run.out;
        EXPECT_EQ(ReadAll(saved).find("ViscosityAdjustFactor") != std::string::npos, c.factorsSaved);
    }
}

// "Run Mekon File..." on the model of a window whose changes are not saved runs the file as
// saved and shows it in a window of its own: the edited window keeps its model, its name and
// its changed mark (closing still asks about it), and no snapshot is taken for a change.
TEST(KorvoProgramModelEdit, RunningTheModelOfAnEditedWindowKeepsItsChanges) {
    const Folder folder("run_edited_model");
    fs::copy_file(Example("pulled-patch.txt"), folder / "pulled-patch.txt");
    std::ofstream(folder / "steps.txt") << "dialog set Constant Tonus Force = 3\ndialog ok\n"
                                           "command Add Truss Elements To Edges\n"
                                           "dialog set File = "
                                        << (folder / "pulled-patch.txt").string()
                                        << "\ndialog ok\ncommand Run Mekon File...\nwait runs 1\n"
                                           "activate pulled-patch.000040.0000.txt\nactivate pulled-patch.txt\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "pulled-patch.txt --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Asked as the program ends: the edited window, never the run's snapshot.
    EXPECT_NE(run.out.find("pulled-patch.txt has changes that are not saved"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("0000.txt has changes"), std::string::npos) << run.out;
}

// Stepping with "." away from a model whose node was dragged asks first, as closing a changed
// window does: Yes saves the edit to the model's own file and steps, No steps and lets the edit
// go (the file stays as it was), Cancel stays on the file with the edit still shown. After a
// step the model shown is the one on disk, so leaving the program asks nothing about it. (The
// step dropped the edit without a word.)
TEST(KorvoProgramModelEdit, SteppingAwayFromAChangedModelAsksToSaveIt)
{
    struct Case {
        const char* answer;
        const char* shown;   // the file shown after the step
        bool fileMoved;      // node 1 of the first file lies on node 7 afterwards
        bool editShown;      // the model shown (saved at the end) holds the edit
    };
    const Case cases[] = {
        {"yes", "patch.0001.txt", true, false},
        {"no", "patch.0001.txt", false, false},
        {"cancel", "patch.0000.txt", false, true},
    };
    CMekonData before(Example("pulled-patch.txt").string());
    before.m_HistoryRow = false;
    ASSERT_EQ(before.LoadModel(false), 3) << before.LastError();
    const Vector2 start = before.FindNode(1)->GetXY(), target = before.FindNode(7)->GetXY();
    auto nodeOne = [](const fs::path& file) {
        CMekonData model(file.string());
        model.m_HistoryRow = false;
        EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
        const Node* node = model.FindNode(1);
        return node ? node->GetXY() : Vector2{-1e9, -1e9};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const Folder folder(std::string("step_changed_") + c.answer);
        const std::string patch = ReadAll(Example("pulled-patch.txt"));
        std::ofstream(folder / "patch.0000.txt") << patch;
        std::ofstream(folder / "patch.0001.txt") << patch;
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << "command Node\ncommand Information\ndrag 210 550 235 575\ncommand Move\n"
                                            << "drag 223 562 346 562\nanswer " << c.answer << "\nkey .\n"
                                            << "expect message has changes that are not saved. Save them before going "
                                               "to patch.0001.txt?\nexpect title "
                                            << c.shown << "\ndialog set File = " << saved.string()
                                            << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "patch.0000.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const Vector2 first = nodeOne(folder / "patch.0000.txt"), shown = nodeOne(saved);
        const Vector2 firstWanted = c.fileMoved ? target : start, shownWanted = c.editShown ? target : start;
        EXPECT_NEAR(first.x, firstWanted.x, 1.0);
        EXPECT_NEAR(first.y, firstWanted.y, 1.0);
        EXPECT_NEAR(shown.x, shownWanted.x, 1.0);
        EXPECT_NEAR(shown.y, shownWanted.y, 1.0);
        // The second file is never written, and leaving asks nothing about an unchanged model.
        EXPECT_EQ(ReadAll(folder / "patch.0001.txt"), patch);
        EXPECT_EQ(run.out.find("Close it and lose them?"), std::string::npos) << run.out;
    }
}

// "Run Mekon File..." on a file the model reader refuses says so once: the window's refusal
// names the file and line, and the run that ends on the same refusal adds no second message
// (it showed "could not be read" after "was refused").
TEST(KorvoProgramModelEdit, RunningARefusedModelFileSaysSoOnce)
{
    const Folder folder("run_refused_model");
    std::ofstream(folder / "bad.txt") << "garbage line\n";
    std::ofstream(folder / "steps.txt") << "dialog set File = " << (folder / "bad.txt").string()
                                        << "\ndialog ok\ncommand Run Mekon File...\nwait runs 1\n"
                                           "expect message was refused\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), "--script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::size_t messages = 0;
    for (std::size_t at = run.out.find("message: "); at != std::string::npos; at = run.out.find("message: ", at + 1))
        ++messages;
    EXPECT_EQ(messages, 1u) << run.out;
    EXPECT_NE(run.out.find("line 1: no \"BEGIN_BLOCK\" line"), std::string::npos) << run.out;
}

// A command that changes nothing a model file keeps says why where it found nothing to act on,
// and leaves the document unmarked, so that closing it asks nothing: "Color By Number of Sides"
// of a model of 3-D cells and "Color By Strain" of one without Quads did nothing and said
// nothing, and the close asked about unsaved changes; so did "Set Cell Colours From Store"
// with nothing stored, "Highlight Periodic Nodes" of a model without periodic nodes, and
// "Select Medium Elements" (a selection, which no file keeps, as a cell clicked). A colouring
// that colours marks the document.
TEST(KorvoProgramModelEdit, CommandsThatChangeNothingKeptSayWhyAndLeaveTheDocumentUnmarked)
{
    struct Case {
        const char* name;
        fs::path model;
        const char* command;
        const char* said;   // nullptr: nothing said
        bool modified;
    };
    const fs::path cubes = TestData("engine/foam/cube-row.txt"), voronoi = Example("voronoi-default.txt");
    const Case cases[] = {
        {"sides of 3-D cells", cubes, "Color By Number of Sides",
         "Color By Number of Sides: the model has no Cell2D cell, and only their sides are counted; nothing was "
         "coloured.",
         false},
        {"strain without Quads", voronoi, "Color By Strain",
         "Color By Strain: the model has no Quad element, and only Quads carry a strain; nothing was coloured.", false},
        {"strain of 3-D cells", cubes, "Color By Strain",
         "Color By Strain: the model is not a plane (XY) one, and strains are measured in x and y; nothing was "
         "coloured.",
         false},
        {"empty store", voronoi, "Set Cell Colours From Store",
         "Set Cell Colours From Store: no colours are stored (\"Store Cell Colours\" keeps them); nothing was "
         "coloured.",
         false},
        {"no periodic node", voronoi, "Highlight Periodic Nodes",
         "Highlight Periodic Nodes: the model has no periodic node; nothing was marked.", false},
        {"medium elements", voronoi, "Select Medium Elements", nullptr, false},
        {"sides of the Voronoi cells", voronoi, "Color By Number of Sides", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("change_nothing");
        fs::copy_file(c.model, folder / "model.txt");
        std::ofstream(folder / "steps.txt") << "command " << c.command << "\n"
                                            << (c.said ? std::string("expect message ") + c.said + "\n" : std::string())
                                            << "expect modified " << (c.modified ? "yes" : "no") << "\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "model.txt") + " --script " + Quoted(folder / "steps.txt"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find("has changes that are not saved") != std::string::npos, c.modified) << run.out;
        if (!c.said && !c.modified) EXPECT_EQ(run.out.find("message: "), std::string::npos) << run.out;
    }
}

// "Get Selected Cell Element Stats" of a node-based cell printed "Kappa Composite = -nan": a
// measure without a value is "undefined" in this report, as its other undefined measures are.
TEST(KorvoProgramModelEdit, CellStatisticsSayUndefinedWhereAMeasureHasNoValue)
{
    const Folder folder("stats_undefined");
    std::ofstream(folder / "honeycomb.txt") << ReadAll(Example("cell-honeycomb.txt"));
    std::ofstream(folder / "steps.txt") << kSelectCellOne << "command Get Selected Cell Element Stats\n"
                                        << "command Get Cell Element Stats\n";
    const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "honeycomb.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Kappa Composite = undefined"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Area of Cell 1 = "), std::string::npos) << run.out;
    for (const char* noValue : {"nan", "= inf", "= -inf"}) EXPECT_EQ(run.out.find(noValue), std::string::npos) << run.out;
}

// "Color By Age" on the wound example with cell 1 the oldest and cell 2 the youngest, the others
// of age 0 half way between: greys 255, 0 and 127, saved. Ages further apart than the largest
// double give the same greys (the others were saved as -2147483648).
TEST(KorvoProgramModelEdit, ColorByAgeGivesGreysBetweenTheOldestAndTheYoungest)
{
    for (const char* age : {"5", "1.7e308"}) {
        SCOPED_TRACE(age);
        const Folder folder("color_by_age");
        std::string text = ReadAll(Example("wound-healing.txt"));
        for (const auto& [id, value] : {std::pair<int, std::string>{1, age}, {2, std::string("-") + age}}) {
            const std::string line = "\n" + std::to_string(id) + "\tCell2D\t";
            const std::size_t at = text.find(line);
            ASSERT_NE(at, std::string::npos);
            const std::size_t ageAt = text.find("\tAge\t0", at);
            ASSERT_NE(ageAt, std::string::npos);
            text.replace(ageAt, 6, "\tAge\t" + value);
        }
        std::ofstream(folder / "tissue.txt") << text;
        const fs::path saved = folder / "saved.txt";
        std::ofstream(folder / "steps.txt") << "command Color By Age\ndialog set File = " << saved.string()
                                            << "\ndialog ok\ncommand &Save\n";
        const KorvoRun run = RunKorvoIn(folder.Path(), Quoted(folder / "tissue.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        CMekonData model(saved.string());
        model.m_HistoryRow = false;
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        ASSERT_EQ(model.m_Elements.size(), 49u);
        for (const auto& [id, element] : model.m_Elements) {
            const int grey = id == 1 ? 255 : id == 2 ? 0 : 127;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(element->m_Color[k], grey) << "cell " << id;
        }
    }
}
