/*
 * Builds small models as text, writes them to a temporary folder, loads them through CMekonData
 * and then calls Cell methods on the result, comparing node lists, neighbour lists, positions and
 * forces with numbers worked out by hand. The cells share one layout: entry i of a cell's lists
 * belongs to the edge from its node i to its node i + 1, counter-clockwise, so an edge between two
 * cells runs in opposite directions in them. The tests set control values and states directly on
 * the loaded model, so these assignments have to come before the call under test. The tests that
 * change the topology finish with one check that the cells still agree about their shared edges.
 * The last test runs a whole simulation through the driver instead of single calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/boundary/BCNode.h"
#include "engine/driver/Model.h"
#include "engine/elements/Cell.h"
#include "engine/elements/ECTri.h"
#include "engine/elements/Tri.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

// The node-based Cell element: its record, sub-triangles, stiffness and tensions, neighbour
// change, node merge and division, and a run of a jittered honeycomb through the driver.

namespace {

using enginetest::LogCapture;
using enginetest::ReadAll;
using enginetest::TempDir;
using enginetest::WriteAll;

// The version is left as a token that ModelText fills in, because the reader treats some neighbour
// ids differently by file version (see RecordCases).
const char* const kHead = "A test model of Cell elements.\nBEGIN_FILE\n\tVersion\t%VERSION%\n\tDimension\tXY\n\nBEGIN_BLOCK\n";

// A model of node-based cells: `nodes` and `elements` are the two blocks' records, `control`
// the ECCell record (its table over VICell and Medium follows: cell-cell 3, cell-medium
// `medium`, medium-medium 0).
std::string ModelText(const std::string& nodes, const std::string& elements, const std::string& control,
                      const std::string& version = "2", double medium = 0.0, const std::string& extra = "")
{
    std::string head = kHead;
    // 9 is the length of the token %VERSION%. The token has to stay in kHead: without it find
    // gives npos and replace throws std::out_of_range.
    head.replace(head.find("%VERSION%"), 9, version);
    return head + "\nBEGIN_NODES\n" + nodes + "\nBEGIN_ELEMENTS\n" + elements +
           "\nBEGIN_MATERIALS\nVICell\t1\t0.3\n\nBEGIN_ELEMENT_CONTROLS\n" + control + "\nVICell\tMedium\n3\t" +
           std::to_string(medium) + "\n\t0\n\nBEGIN_BOUNDARY_CONDITIONS\n" + extra +
           "\nBEGIN_CONTROLS\nStepSize\t1\nNumberSteps\t1\n";
}

// Loads the text as a model file in the folder; nullptr (with the reader's message) on failure.
std::unique_ptr<CMekonData> Load(const TempDir& dir, const std::string& text, std::string* error = nullptr)
{
    // The cut-short record test looks for this file name in the reader's message, so the two have
    // to change together.
    const auto path = dir / "cells.txt";
    WriteAll(path, text);
    auto model = std::make_unique<CMekonData>(path.string());
    // LoadModel reports success as 3; another value means that LastError holds the reason.
    if (model->LoadModel(false) != 3) {
        // A caller that passes `error` expects the load to fail and examines the message itself.
        // Without it the failure is recorded against the running test, and the caller still has to
        // stop on the nullptr.
        if (error) *error = model->LastError();
        else ADD_FAILURE() << model->LastError();
        return nullptr;
    }
    return model;
}

// The id has to belong to an existing Cell: the pointer is dereferenced straight away, and another
// kind of element makes the reference cast throw std::bad_cast.
Cell& CellOf(CMekonData& m, int id) { return dynamic_cast<Cell&>(*m.FindElement(id)); }

// Every edge u -> v of a cell whose neighbour is a cell appears as v -> u in that cell, naming
// the first cell back; every cell keeps one list entry per node.
void ExpectConsistent(CMekonData& m)
{
    // Triangles live in the same map as the cells, hence the cast and the skip.
    for (const auto& [id, element] : m.m_Elements) {
        const auto* c = dynamic_cast<const Cell*>(element.get());
        if (!c) continue;
        const int n = static_cast<int>(c->m_NodeIDs.size());
        // The three size checks are ASSERTs because the lists are indexed by node number below. A
        // failing one leaves this function only; the calling test goes on.
        ASSERT_EQ(c->m_Neighbours.size(), c->m_NodeIDs.size()) << "cell " << id;
        ASSERT_EQ(c->m_Ages.size(), c->m_NodeIDs.size()) << "cell " << id;
        ASSERT_EQ(c->m_Flip.size(), c->m_NodeIDs.size()) << "cell " << id;
        // The signed area is positive for counter-clockwise nodes. The reversed-edge test below
        // relies on that winding in both cells.
        EXPECT_GT(c->GetPolygonArea(), 0.0) << "cell " << id << " is wound clockwise";
        for (int i = 0; i < n; ++i) {
            const int other = c->m_Neighbours[static_cast<std::size_t>(i)];
            // The medium is no element, so there is no opposite edge to look up.
            if (other == Cell::kMedium) continue;
            const auto* o = dynamic_cast<const Cell*>(m.FindElement(other));
            ASSERT_NE(o, nullptr) << "cell " << id << " names " << other;
            // At the last edge i + 1 equals n, which GetNodeID wraps round to the first node.
            const int u = c->GetNodeID(i), v = c->GetNodeID(i + 1);
            // For the two hexagons: cell 1's edge 5 runs from 6 to 1 and names cell 2. There node
            // 1 stands at k = 2, the node after it is 6, and neighbour entry 2 is 1, so both
            // directions agree.
            const int k = o->FindNodeIndex(v);
            ASSERT_GE(k, 0) << "cell " << other << " lacks node " << v << " of cell " << id;
            EXPECT_EQ(o->GetNodeID(k + 1), u) << "edge " << u << "-" << v << " of cell " << id;
            EXPECT_EQ(o->m_Neighbours[static_cast<std::size_t>(k)], id) << "edge " << u << "-" << v;
        }
    }
}

//        2 ------ 8
//      /   \    /   \         two regular hexagons of side 1 sharing the edge 6-1
//     3  c1  1  c2   7
//     |      |       |
//     4      6       10
//      \   /   \    /
//        5 ------ 9
const char* const kHexNodes =
    "1\t0.866025403784439\t0.5\t0.866025403784439\t0.5\n"
    "2\t0\t1\t0\t1\n"
    "3\t-0.866025403784439\t0.5\t-0.866025403784439\t0.5\n"
    "4\t-0.866025403784439\t-0.5\t-0.866025403784439\t-0.5\n"
    "5\t0\t-1\t0\t-1\n"
    "6\t0.866025403784439\t-0.5\t0.866025403784439\t-0.5\n"
    "7\t2.59807621135332\t0.5\t2.59807621135332\t0.5\n"
    "8\t1.73205080756888\t1\t1.73205080756888\t1\n"
    "9\t1.73205080756888\t-1\t1.73205080756888\t-1\n"
    "10\t2.59807621135332\t-0.5\t2.59807621135332\t-0.5\n";
// After the cell type come the thickness and the growth rate. Neighbour entry i belongs to the
// edge from node i to the next, with 100001 for the medium: cell 1's last entry, 2, is its closing
// edge 6 to 1, and cell 2's third entry, 1, is the same edge from 1 to 6. An InitialArea of 0
// leaves the reference area to be measured from the nodes.
const char* const kHexCells =
    "1\tCell\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t0\n"
    "\tNodes\t1\t2\t3\t4\t5\t6\t\n\tNeighbours\t100001\t100001\t100001\t100001\t100001\t2\t\n"
    "\tAges\t0\t0\t0\t0\t0\t0\t\n"
    "2\tCell\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t0\n"
    "\tNodes\t7\t8\t1\t6\t9\t10\t\n\tNeighbours\t100001\t100001\t1\t100001\t100001\t100001\t\n"
    "\tAges\t0\t0\t0\t0\t0\t0\t\n";
const char* const kControl = "CellControl\tPlaneStress\t0\t0.2\t1";

// Loading gives each of the two cells a centroid node and a displacement condition on both of its
// axes, named "cnode" plus the cell id. UpdateGeometry then supplies the triangles and the areas,
// and a save must leave the derived triangles out.
TEST(Cell, TwoHexagonsLoadWithCentroidConditionsAndSubTriangles)
{
    TempDir dir;
    auto m = Load(dir, ModelText(kHexNodes, kHexCells, kControl));
    ASSERT_TRUE(m);
    for (int id : {1, 2}) {
        Cell& c = CellOf(*m, id);
        const std::string name = "cnode" + std::to_string(id);
        EXPECT_EQ(c.m_CentroidConditionName, name);
        // operator[] adds an empty entry when the name is missing; the cast then gives nullptr and
        // the assertion reports the name.
        auto* condition = dynamic_cast<BCNode*>(m->m_BoundaryConditions[name].get());
        ASSERT_NE(condition, nullptr) << name;
        EXPECT_EQ(condition->m_NodeID, c.m_CentroidNodeID);
        EXPECT_EQ(condition->m_Axes[0].m_Kind, BCNode::kDisplacement);
        EXPECT_EQ(condition->m_Axes[1].m_Kind, BCNode::kDisplacement);
        const Node& centre = *m->FindNode(c.m_CentroidNodeID);
        // The second hexagon is the first one moved by its width, the square root of 3, along x.
        EXPECT_NEAR(centre.m_Current[0], id == 1 ? 0.0 : std::sqrt(3.0), 1e-12);
        EXPECT_NEAR(centre.m_Current[1], 0.0, 1e-12);
    }
    for (auto& [id, e] : m->m_Elements) e->UpdateGeometry();
    for (int id : {1, 2}) {
        Cell& c = CellOf(*m, id);
        ASSERT_EQ(c.m_Tris.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            const auto* tri = dynamic_cast<const Tri*>(m->FindElement(c.m_Tris[i]));
            ASSERT_NE(tri, nullptr);
            EXPECT_TRUE(tri->m_SubTriangle);
            EXPECT_EQ(tri->m_OwnerCell, id);
            // Triangle i spans edge i and has the centroid node last, so it keeps the winding of
            // its cell.
            EXPECT_EQ(tri->m_NodeIDs, (std::vector<int>{c.GetNodeID(int(i)), c.GetNodeID(int(i) + 1), c.m_CentroidNodeID}));
        }
        EXPECT_NEAR(c.m_Area, 1.5 * std::sqrt(3.0), 1e-12);
        // Compared exactly, since the reference is the measured value itself and not a second
        // calculation of it.
        EXPECT_EQ(c.m_InitialArea, c.m_Area) << "the first measured area becomes the reference";
    }
    auto* subControl = dynamic_cast<ECTri*>(m->m_ElementControls["ECTriCellControl"].get());
    ASSERT_NE(subControl, nullptr);
    EXPECT_TRUE(subControl->m_DoNotWrite);
    // 2 cells and 6 triangles for each of them: 2 + 12 = 14.
    EXPECT_EQ(m->m_Elements.size(), 14u);

    // The saved file holds the cells but neither their sub-triangles nor their control.
    ASSERT_EQ(m->SaveModel((dir / "saved.txt").string()), 3) << m->LastError();
    const std::string saved = ReadAll(dir / "saved.txt");
    EXPECT_EQ(saved.find("Tris"), std::string::npos);
    EXPECT_EQ(saved.find("ECTri"), std::string::npos);
    EXPECT_EQ(saved.find("\tTri\t"), std::string::npos);
    // The initial area is the shoelace area of the nodes as given, to its last bit (2.5980762113533173
    // by the same sum in plain Python), written so that it reads back as that number.
    EXPECT_NE(saved.find("1\tCell\tVICell\tCellControl\t(1,2,3)\tNormal\t1\t0\tInitialArea\t2.5980762113533173\t"
                         "CentroidNodeID\t11\n\tNodes\t1\t2\t3\t4\t5\t6\t\n\tNeighbours\t100001\t"),
              std::string::npos)
        << saved;
    // And reads back to the same text.
    const std::string again = enginetest::LoadAndSave((dir / "saved.txt").string(), dir / "again.txt");
    // A second load and save must give the same records, so neither rounding nor the derived
    // elements may creep into the text.
    EXPECT_EQ(again, enginetest::SavedRecords(saved));
}

// Checks one cell's stiffness matrix against symmetry values, then the edge tensions of both cells
// summed into the model's shared force vector.
TEST(Cell, RegularHexagonShapeStiffnessAndSharedTensionOnce)
{
    TempDir dir;
    auto m = Load(dir, ModelText(kHexNodes, kHexCells, kControl));
    ASSERT_TRUE(m);
    Cell& c = CellOf(*m, 1);
    Element::Matrix K;
    c.ComputeShapeStiffness(K);
    // Six nodes with an x and a y entry each; even rows and columns are x, odd ones y.
    ASSERT_EQ(K.Rows(), 12u);
    for (std::size_t r = 0; r < 12; ++r)
        for (std::size_t col = 0; col < 12; ++col) {
            // The x and y directions do not couple. Within one direction a row holds one diagonal
            // and five equal off-diagonal terms, and 1.428377 - 5 * 0.285675 is zero to rounding:
            // moving the whole hexagon sideways gives no force.
            const double expected = r % 2 != col % 2 ? 0.0 : (r == col ? 1.428377 : -0.285675);
            EXPECT_NEAR(K[r][col], expected, 5e-7) << r << " " << col;
        }

    // Tensions: 3 between the cells, none towards the medium. Only cell 1 adds the shared edge
    // 6 -> 1 (upward): +3 in y at node 6, -3 at node 1; cell 2 adds nothing of it.
    m->m_Dimension = 1;
    int index = 0;
    // ApplyEdgeTensions adds into a vector addressed by node index, so the nodes have to be
    // numbered from 0 and the vector sized and zeroed first, with two entries per node.
    for (auto& [id, node] : m->m_Nodes) node->SetNodeIndex(index++);
    m->m_TonusForces.assign(static_cast<std::size_t>(2 * index), 0.0);
    for (int id : {1, 2}) CellOf(*m, id).ApplyEdgeTensions();
    const auto at = [&](int node, int p) { return m->m_TonusForces[static_cast<std::size_t>(2 * m->FindNode(node)->GetNodeIndex() + p)]; };
    EXPECT_NEAR(at(6, 1), 3.0, 1e-12);
    EXPECT_NEAR(at(1, 1), -3.0, 1e-12);
    EXPECT_NEAR(at(6, 0), 0.0, 1e-12);
    double total = 0.0;
    for (double f : m->m_TonusForces) total += std::fabs(f);
    // The absolute forces add up to 3 + 3. Had cell 2 added the shared edge as well, both ends
    // would carry 6 and the sum would be 12, so this also catches forces at nodes not looked at
    // above.
    EXPECT_NEAR(total, 6.0, 1e-12);
}

// With EdgeTonusLengthDepend an edge towards the medium whose first node lies inside an edge
// condition takes the tension times h = L0 / L (beyond 1.5 only a tenth of the excess counts),
// L0 the spacing the condition's nodes would have spread evenly along its chord. The condition
// "Top" runs from node 3 over node 2 to node 7, moved to make the chord 4 long: L0 = 2 against
// the hexagon's side 1, h = (2 - 1.5) / 10 + 1.5 = 1.55. Its corner nodes and nodes on no
// condition keep the plain tension.
TEST(Cell, EdgeTensionAlongAnEdgeConditionFollowsItsSpacing)
{
    std::string nodes = kHexNodes;
    const std::string old7 = "7\t2.59807621135332\t0.5\t2.59807621135332\t0.5\n";
    const double x7 = -0.866025403784439 + 4.0;
    // The whole record is replaced, so that both coordinate pairs of node 7 move together. Node 7
    // belongs to cell 2, and cell 1's edges keep their length of 1.
    nodes.replace(nodes.find(old7), old7.size(),
                  "7\t" + std::to_string(x7) + "\t0.5\t" + std::to_string(x7) + "\t0.5\n");
    TempDir dir;
    // The cell-medium tension is 1 here, so the expected tensions below are the length factor
    // itself. std::to_string keeps six decimals of x7, which is why the tolerances are looser than
    // elsewhere.
    auto m = Load(dir, ModelText(nodes, kHexCells, std::string(kControl) + "\tEdgeTonusLengthDepend", "2", 1.0,
                                 "Top\tEdgeN\t3\t2 7\n"));
    ASSERT_TRUE(m);
    // The constraint numbers are given out here, after loading; node 2 must have its number before
    // spacing and tension are asked for.
    m->NumberConstraintEquations();
    ASSERT_EQ(m->FindNode(2)->m_ConstraintNumber, 1);
    const Cell& c = CellOf(*m, 1);
    // Three nodes on the condition make two intervals along the chord: 4 / 2 = 2.
    EXPECT_NEAR(c.GetEdgeConditionSpacing(1), std::hypot(x7 + 0.866025403784439, 0.0) / 2.0, 1e-6);
    struct Case {
        int node1, node2;
        double tension;
        const char* what;
    };
    const Case cases[] = {
        {2, 3, 1.55, "first node inside the condition"},
        {3, 4, 1.0, "first node a corner of the condition"},
        {1, 2, 1.0, "first node on no condition"},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(c.GetEdgeTonus(1, Cell::kMedium, k.node1, k.node2), k.tension, 1e-5) << k.what;
    // The edge 2 to 3 gave 1.55 towards the medium. With cell 2 as the neighbour it takes the
    // plain cell-cell value from the table.
    EXPECT_NEAR(c.GetEdgeTonus(1, 2, 2, 3), 3.0, 1e-12) << "between two cells the length does not count";
}

TEST(Cell, RecordCases)
{
    // Three variations in one text: cell 1 names neighbour 1001, neither cell has an Ages list,
    // and cell 2 leaves out the word "Nodes".
    const std::string neighbour1001 =
        "1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tInitialArea\t0\n"
        "\tNodes\t1\t2\t3\t4\t5\t6\t\n\tNeighbours\t1001\t100001\t100001\t100001\t100001\t2\t\n"
        "2\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tInitialArea\t0\n"
        "\t7\t8\t1\t6\t9\t10\t\n\tNeighbours\t100001\t100001\t1\t100001\t100001\t100001\t\n";
    // The same id 1001 means the medium in a file of version 1.9 and is kept as an ordinary cell
    // id in version 2, although this model has no such cell.
    const struct {
        const char* version;
        int first;
    } cases[] = {{"1.9", Cell::kMedium}, {"2", 1001}};
    for (const auto& k : cases) {
        TempDir dir;
        auto m = Load(dir, ModelText(kHexNodes, neighbour1001, kControl, k.version));
        ASSERT_TRUE(m) << k.version;
        Cell& c = CellOf(*m, 1);
        EXPECT_EQ(c.m_Neighbours[0], k.first) << k.version;
        EXPECT_EQ(c.m_Ages, std::vector<double>(6, 0.0)) << "no Ages: zeros";
        // Without a record of their own the flip marks start at -1 and the step counts at 0, one
        // entry per node.
        EXPECT_EQ(c.m_Flip, std::vector<int>(6, -1));
        EXPECT_EQ(c.m_Step, std::vector<int>(6, 0));
        // Cell 2's record has no "Nodes" keyword: its first word after the keywords is a node.
        EXPECT_EQ(CellOf(*m, 2).m_NodeIDs, (std::vector<int>{7, 8, 1, 6, 9, 10}));
        LogCapture log;
        // The index may lie one past either end: with six nodes, 6 wraps to entry 0 and -1 to
        // entry 5, which is cell 2. An index of 7 is out of range, gives 0 and logs one message.
        EXPECT_EQ(c.GetNeighbourID(6), c.m_Neighbours[0]);
        EXPECT_EQ(c.GetNeighbourID(-1), 2);
        EXPECT_EQ(log.Count("error in Cell::GetNeighbourID"), 0);
        EXPECT_EQ(c.GetNeighbourID(7), 0);
        EXPECT_EQ(log.Count("error in Cell::GetNeighbourID"), 1);
    }
}

// A damaged record has to fail the load with a message that names the file, a line and the
// trouble, rather than give a cell with lists of unequal length.
TEST(Cell, RecordCutShortFailsWithFileAndLine)
{
    const struct {
        const char* elements;
        const char* expected;
    } cases[] = {
        // The node list runs into the next block.
        {"1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tInitialArea\t0\n\tNodes\t1\t2\t3\t\n",
         "Cell 1: the record ends before its Neighbours list"},
        // Fewer neighbour ids than nodes: the next record's words are no numbers.
        {"1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\n\tNodes\t1\t2\t3\t\n\tNeighbours\t100001\n",
         "neighbour id"},
        {"1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\n\tNodes\t1\t2\t99\t\n\tNeighbours\t100001\t100001\t100001\n",
         "Cell 1: its node 99 is not in the model"},
    };
    for (const auto& k : cases) {
        TempDir dir;
        std::string error;
        // Handing over `error` keeps the expected failure from being counted against the test.
        EXPECT_FALSE(Load(dir, ModelText(kHexNodes, k.elements, kControl), &error));
        EXPECT_NE(error.find("cells.txt: line "), std::string::npos) << error;
        EXPECT_NE(error.find(k.expected), std::string::npos) << error;
    }
}

// The ids under "Tris" come from the file and may name elements the cell does not own.
// UpdateGeometry has to leave those in the model and still end with one triangle per edge.
TEST(Cell, OnlyItsOwnSubTrianglesAreDeletedThroughTris)
{
    // Cell 1's record lists element 2 (the other cell) and 3 (a plain triangle) under "Tris".
    const std::string elements = std::string(
        "1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\n"
        "\tNodes\t1\t2\t3\t4\t5\t6\t\n\tNeighbours\t100001\t100001\t100001\t100001\t100001\t2\t\n"
        "\tAges\t0\t0\t0\t0\t0\t0\t\n\tTris\t2\t3\t2\t3\t2\t3\n"
        "2\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\n"
        "\tNodes\t7\t8\t1\t6\t9\t10\t\n\tNeighbours\t100001\t100001\t1\t100001\t100001\t100001\t\n"
        "3\tTri\tVICell\tTriControl\t(0,0,0)\t2\t3\t4\t1\t0\n");
    TempDir dir;
    auto m = Load(dir, ModelText(kHexNodes, elements, kControl) + "");
    ASSERT_TRUE(m);
    // The foreign list has six entries, just as many as the cell has edges, so its length alone
    // does not show that it is wrong.
    CellOf(*m, 1).UpdateGeometry();
    EXPECT_NE(m->FindElement(2), nullptr);
    EXPECT_NE(m->FindElement(3), nullptr);
    EXPECT_EQ(CellOf(*m, 1).m_Tris.size(), 6u);
}

//   LT(3) ------------- RT(4)
//    |  \     c1       /  |
//    |   a(12)--b(7)      |     the short edge a-b between c1 above and c2 below,
//    | c3 /      \  c4    |     c3 at its left and c4 at its right end
//    |  /    c2    \      |
//   LB(5) ------------- RB(6)
const char* const kFourNodes =
    "12\t0\t0\t0\t0\n7\t0.1\t0\t0.1\t0\n3\t-1\t1\t-1\t1\n4\t1.1\t1\t1.1\t1\n5\t-1\t-1\t-1\t-1\n6\t1.1\t-1\t1.1\t-1\n";
// Cells 1 and 2 share the short edge, 12 to 7 in one and 7 to 12 in the other. Cells 3 and 4 touch
// it at one end node each and become neighbours once it is exchanged.
const char* const kFourCells =
    "1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\n\tNodes\t12\t7\t4\t3\t\n\tNeighbours\t2\t4\t100001\t3\t\n"
    "2\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\n\tNodes\t7\t12\t5\t6\t\n\tNeighbours\t1\t3\t100001\t4\t\n"
    "3\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\n\tNodes\t12\t3\t5\t\n\tNeighbours\t1\t100001\t2\t\n"
    "4\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\n\tNodes\t7\t6\t4\t\n\tNeighbours\t2\t100001\t1\t\n";

// The edge 7-12, 0.1 long, is turned through a right angle: cells 1 and 2 lose their common edge,
// and cells 3 and 4 gain one.
TEST(Cell, ShortInteriorEdgeExchangesNeighbours)
{
    TempDir dir;
    auto m = Load(dir, ModelText(kFourNodes, kFourCells, kControl));
    ASSERT_TRUE(m);
    // Done first so that the cells have their triangles, which the exchange must then keep in step
    // with the new node lists.
    for (auto& [id, e] : m->m_Elements) e->UpdateGeometry();
    // A time other than 0 makes it visible that the exchange copies it to the reference time.
    m->m_Controls.m_ActiveTime = 5.0;
    LogCapture log;
    EXPECT_EQ(CellOf(*m, 1).CheckAfterStep(), 1);
    EXPECT_EQ(log.Count("changing neighbours in cell element 1, short edge 7-12\n"), 1) << log.Captured();
    EXPECT_EQ(log.Count("changing neighbours when both nodes are internal\n"), 1);
    EXPECT_EQ(m->m_Controls.m_ReferenceTime, 5.0) << "the step law starts again";
    const Node& a = *m->FindNode(12);
    const Node& b = *m->FindNode(7);
    // The new edge is centred on the old midpoint (0.05, 0) and stands upright with length 1: node
    // 12 goes down to y = -0.5 and node 7 up to 0.5.
    EXPECT_NEAR(a.m_Current[0], 0.05, 1e-12);
    EXPECT_NEAR(a.m_Current[1], -0.5, 1e-12);
    EXPECT_NEAR(b.m_Current[0], 0.05, 1e-12);
    EXPECT_NEAR(b.m_Current[1], 0.5, 1e-12);
    // Each cell's list changes by one node. Cell 1 above drops the lower node 12, cell 2 below
    // drops the upper node 7, cell 3 takes in 7 after 12, and cell 4 takes in 12 after 7.
    EXPECT_EQ(CellOf(*m, 1).m_NodeIDs, (std::vector<int>{7, 4, 3}));
    EXPECT_EQ(CellOf(*m, 2).m_NodeIDs, (std::vector<int>{12, 5, 6}));
    EXPECT_EQ(CellOf(*m, 3).m_NodeIDs, (std::vector<int>{12, 7, 3, 5}));
    EXPECT_EQ(CellOf(*m, 4).m_NodeIDs, (std::vector<int>{7, 12, 6, 4}));
    EXPECT_EQ(CellOf(*m, 3).m_Flip[0], 2) << "the new edge grows";
    ExpectConsistent(*m);
    // The sub-triangles follow their cells' edges.
    for (int id : {1, 2, 3, 4}) {
        Cell& c = CellOf(*m, id);
        ASSERT_EQ(c.m_Tris.size(), c.m_NodeIDs.size()) << id;
        for (std::size_t i = 0; i < c.m_Tris.size(); ++i)
            EXPECT_EQ(m->FindElement(c.m_Tris[i])->m_NodeIDs[0], c.m_NodeIDs[i]) << id;
    }
    EXPECT_EQ(m->m_pOutputVariables->NumNeighbourChange, 1);
    EXPECT_EQ(m->m_pOutputVariables->NumUniqueNeighbourChange, 1);
    // The edge is recorded under the smaller id first, although cell 1 runs through it from 12 to
    // 7.
    EXPECT_EQ(CellOf(*m, 1).m_FlippedEdges, (std::set<std::string>{"7-12"}));
}

// With the medium on the other side there are no cells to exchange, so the two end nodes become
// one: node 2 stays and node 3 leaves the outline.
TEST(Cell, ShortEdgeAtTheMediumMergesItsNodes)
{
    // A pentagon alone: its short edge 2-3 and the edges around it face the medium.
    const char* nodes = "1\t0\t0\t0\t0\n2\t2\t0\t2\t0\n3\t2.1\t0.05\t2.1\t0.05\n4\t2\t2\t2\t2\n5\t0\t2\t0\t2\n";
    const char* cells =
        "1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\n\tNodes\t1\t2\t3\t4\t5\t\n"
        "\tNeighbours\t100001\t100001\t100001\t100001\t100001\t\n";
    TempDir dir;
    auto m = Load(dir, ModelText(nodes, cells, kControl));
    ASSERT_TRUE(m);
    // Given a number so that the check after the merge can see it cleared from the node that was
    // dropped.
    m->FindNode(3)->m_ConstraintNumber = 7;
    m->FindNode(2)->m_ConstraintNumber = 7;
    LogCapture log;
    // The argument is an edge index, not a node id: edge 1 runs from node 2 to node 3.
    EXPECT_EQ(CellOf(*m, 1).ChangeNeighbours(1), Cell::kMerged);
    EXPECT_EQ(log.Count("mergeing node 2 and 3\n"), 1) << log.Captured();
    EXPECT_EQ(CellOf(*m, 1).m_NodeIDs, (std::vector<int>{1, 2, 4, 5}));
    // The remaining node moves to the midpoint: (2 + 2.1) / 2 = 2.05 and (0 + 0.05) / 2 = 0.025.
    EXPECT_NEAR(m->FindNode(2)->m_Current[0], 2.05, 1e-12);
    EXPECT_NEAR(m->FindNode(2)->m_Current[1], 0.025, 1e-12);
    EXPECT_EQ(m->FindNode(3)->m_ConstraintNumber, 0);
    // Node 3 stays in the model after leaving the outline, and a node condition named after it is
    // put on it.
    auto* pin = dynamic_cast<BCNode*>(m->m_BoundaryConditions["PinchedOff3"].get());
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->m_NodeID, 3);
    ExpectConsistent(*m);
}

TEST(Cell, RectangleTwiceAsLongDividesAcrossItsLength)
{
    // 2 x 1 rectangle: the long axis is x, the line vertical through the node mean (1, 0.5).
    const char* nodes = "1\t0\t0\t0\t0\n2\t2\t0\t2\t0\n3\t2\t1\t2\t1\n4\t0\t1\t0\t1\n";
    const char* cells =
        "1\tCell\tVICell\tCellControl\t(5,6,7)\tDark\t2\t0.25\tInitialArea\t4\n\tNodes\t1\t2\t3\t4\t\n"
        "\tNeighbours\t100001\t100001\t100001\t100001\t\n\tAges\t1\t2\t3\t4\t\n";
    TempDir dir;
    auto m = Load(dir, ModelText(nodes, cells, "CellControl\tPlaneStress\t0\t0.01\t0.1"));
    ASSERT_TRUE(m);
    m->m_Controls.m_ActiveTime = 7.0;
    Cell& mother = CellOf(*m, 1);
    // State 1 makes the next UpdateCellBehaviour divide the cell; afterwards mother and daughter
    // both stand at 2.
    mother.m_DivisionState = 1;
    LogCapture log;
    EXPECT_EQ(mother.UpdateCellBehaviour(), 1);
    EXPECT_EQ(log.Count("Dividing cell element 1\n"), 1) << log.Captured();
    ASSERT_EQ(mother.m_NodeIDs.size(), 4u);
    const int n1 = mother.m_NodeIDs[1], n2 = mother.m_NodeIDs[2];
    // The line cuts edge 1-2 at n1 and edge 3-4 at n2. The mother keeps the left part with her
    // first node, and the daughter takes the nodes between the cuts.
    EXPECT_EQ(mother.m_NodeIDs, (std::vector<int>{1, n1, n2, 4}));
    EXPECT_NEAR(m->FindNode(n1)->m_Current[0], 1.0, 1e-12);
    EXPECT_NEAR(m->FindNode(n1)->m_Current[1], 0.0, 1e-12);
    EXPECT_NEAR(m->FindNode(n2)->m_Current[0], 1.0, 1e-12);
    EXPECT_NEAR(m->FindNode(n2)->m_Current[1], 1.0, 1e-12);
    // The daughter is found as the element with the highest id given out, which holds as long as
    // nothing is added after her.
    auto* d = dynamic_cast<Cell*>(m->FindElement(m->GetNextElementID() - 1));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_NodeIDs, (std::vector<int>{n1, 2, 3, n2}));
    // Her closing edge, n2 to n1, faces the mother; the mother's matching edge, n1 to n2, is entry
    // 1 of the list below.
    EXPECT_EQ(d->m_Neighbours, (std::vector<int>{Cell::kMedium, Cell::kMedium, Cell::kMedium, 1}));
    EXPECT_EQ(mother.m_Neighbours, (std::vector<int>{Cell::kMedium, d->m_ID, Cell::kMedium, Cell::kMedium}));
    // Both parts of a cut edge keep its age: edge 1-2 of age 1 and edge 3-4 of age 3 appear in
    // both cells. Age 2 goes with edge 2-3 to the daughter and age 4 with edge 4-1 to the mother,
    // while the new edge starts at 0.
    EXPECT_EQ(d->m_Ages, (std::vector<double>{1, 2, 3, 0}));
    EXPECT_EQ(mother.m_Ages, (std::vector<double>{1, 0, 3, 4}));
    EXPECT_EQ(mother.m_Flip[1], 2) << "the division edge grows";
    // The record's reference area of 4 is shared between two equal halves. It is not measured
    // anew: the real area of each half is 1.
    EXPECT_NEAR(mother.m_InitialArea, 2.0, 1e-12);
    EXPECT_NEAR(d->m_InitialArea, 2.0, 1e-12);
    EXPECT_EQ(d->m_CellType, "Dark");
    EXPECT_EQ(d->m_Thickness, 2.0);
    EXPECT_EQ(d->m_GrowthRate, 0.25);
    EXPECT_EQ(d->m_Color[2], 7);
    EXPECT_EQ(d->m_BirthTime, 7.0);
    EXPECT_EQ(mother.m_BirthTime, 7.0);
    EXPECT_EQ(mother.m_DivisionState, 2);
    EXPECT_EQ(d->m_DivisionState, 2);
    // The division line runs from (1, 0) to (1, 1).
    EXPECT_NEAR(m->m_pOutputVariables->TotalMitosisEdgeLength, 1.0, 1e-12);
    // The daughter's centroid node is held like every cell's.
    auto* hold = dynamic_cast<BCNode*>(m->m_BoundaryConditions["cnode" + std::to_string(d->m_ID)].get());
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->m_NodeID, d->m_CentroidNodeID);
    EXPECT_NEAR(m->FindNode(d->m_CentroidNodeID)->m_Current[0], 1.5, 1e-12);
    ExpectConsistent(*m);
}

TEST(Cell, DivisionThatCannotBeMadeLeavesTheModelAsItWas)
{
    // All nodes on one line: no area, no ellipse, no crossing.
    const char* nodes = "1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n3\t2\t0\t2\t0\n";
    const char* cells =
        "1\tCell\tVICell\tCellControl\t(0,0,0)\tNormal\t1\t0\tCentroidNodeID\t1\n\tNodes\t1\t2\t3\t\n"
        "\tNeighbours\t100001\t100001\t100001\t\n";
    TempDir dir;
    auto m = Load(dir, ModelText(nodes, cells, kControl));
    ASSERT_TRUE(m);
    Cell& c = CellOf(*m, 1);
    c.m_DivisionState = 1;
    // Counted before the attempt, so that nodes or elements left behind by a division given up
    // halfway would show.
    const std::size_t nodesBefore = m->m_Nodes.size(), elementsBefore = m->m_Elements.size();
    LogCapture log;
    EXPECT_FALSE(c.Divide());
    EXPECT_EQ(log.Count("Cell 1 cannot divide: its division line crosses its outline fewer than twice"), 1)
        << log.Captured();
    EXPECT_EQ(m->m_Nodes.size(), nodesBefore);
    EXPECT_EQ(m->m_Elements.size(), elementsBefore);
    EXPECT_EQ(c.m_NodeIDs, (std::vector<int>{1, 2, 3}));
    // The failed attempt sets the state to -1, so the request of 1 does not stay standing.
    EXPECT_EQ(c.m_DivisionState, -1);
}

TEST(Cell, VolumeConstraintGoesAfterTheSolveAtGrowthRateOne)
{
    TempDir dir;
    auto m = Load(dir, ModelText(kHexNodes, kHexCells, kControl));
    ASSERT_TRUE(m);
    Cell& c = CellOf(*m, 1);
    // Set before UpdateGeometry, which makes the condition "Volume" plus the cell id;
    // DeleteConstraints has to take it out of the model again.
    c.m_GrowthRate = 1.0;
    m->m_Controls.m_StepSize = 0.1;
    c.UpdateGeometry();
    EXPECT_EQ(m->m_BoundaryConditions.count("Volume1"), 1u);
    c.DeleteConstraints();
    EXPECT_EQ(m->m_BoundaryConditions.count("Volume1"), 0u);
}

TEST(Cell, SelectedCellsTakeTypeAndColour)
{
    TempDir dir;
    auto m = Load(dir, ModelText(kHexNodes, kHexCells, kControl));
    ASSERT_TRUE(m);
    CellOf(*m, 2).m_Selected = true;
    m->SetSelectedCellsTo("Dark", 0, 102, 0);
    EXPECT_EQ(CellOf(*m, 2).m_CellType, "Dark");
    EXPECT_EQ(CellOf(*m, 2).m_Color[1], 102);
    // The selection is used up by the call, and the cell that was not selected keeps its type.
    EXPECT_FALSE(CellOf(*m, 2).m_Selected);
    EXPECT_EQ(CellOf(*m, 1).m_CellType, "Normal");
    // Edge lengths: ten border edges of length 1 halved, the shared one whole.
    double count = 0.0, mean = 0.0;
    EXPECT_NEAR(m->m_pOutputVariables->GetTotalEdgeLength(), 6.0, 1e-9);
    EXPECT_NEAR(m->m_pOutputVariables->GetEdgeLengthStats(count, mean), 6.0, 1e-9);
    // The count is weighted like the length: 10 * 0.5 + 1 = 6, not the 11 separate edges.
    EXPECT_EQ(count, 6.0);
}

TEST(Cell, JitteredHoneycombRunsAndExchangesNeighbours)
{
    TempDir dir;
    const auto path = dir / "honeycomb.txt";
    // Run on a copy, so that files written beside the model land in the temporary folder and not
    // among the examples.
    std::filesystem::copy_file(std::filesystem::path(KORVO_EXAMPLES) / "cell-honeycomb.txt", path);
    CMekonData model(path.string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    LogCapture log;
    // The driver works on the model through a pointer, so the results are read from `model` after
    // the run.
    Model run(&model);
    EXPECT_EQ(run.Run(), 1) << log.Captured();
    EXPECT_EQ(model.m_Controls.m_ActiveStep, 10);
    // At least one exchange is asked for, not an exact number, so the test does not hang on how
    // many edges the jitter makes short.
    EXPECT_GE(log.Count("changing neighbours in cell element"), 1) << log.Captured();
    EXPECT_NE(log.Captured().find("\nEnd of Simulation\n"), std::string::npos);
    // After ten steps with exchanges the cells must still agree on their shared edges.
    ExpectConsistent(model);
}

}  // namespace
