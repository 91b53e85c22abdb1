#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

namespace {

//  4 ---------- 3 ---- 6
//  |     c1     |  c2  |      the two squares, cell 1 stretched to a 2 x 1 rectangle
//  1 ---------- 2 ---- 5
// Nodes are numbered: node id k has index k - 1, so its x load sits at 2 (k - 1).
void BuildRectangleAndSquare(CMekonData& model)
{
    BuildTwoSquares(model);
    model.FindNode(2)->SetXY(2, 0);
    model.FindNode(3)->SetXY(2, 1);
    model.FindNode(5)->SetXY(3, 0);
    model.FindNode(6)->SetXY(3, 1);
    for (const auto& [id, node] : model.m_Nodes) node->SetNodeIndex(id - 1);
    model.m_BodyForces.assign(2 * model.m_Nodes.size(), 0.0);
}

}  // namespace

// Each segment gives half its load to each end node. On the 2 x 1 rectangle:
// - pressure 2: bottom (0, -2) to nodes 1, 2; right (1, 0) to 2, 3; top (0, 2) to 3, 4;
//   left (-1, 0) to 4, 1 - the load on a side is p times its length along its outward normal;
// - a normal line load T = 2 on a convex cell is the same as pressure 2;
// - a directed load 3 along x with thickness 2: only the left and right sides face x,
//   the left side gets (6, 0) (half to nodes 4 and 1), the right side (-6, 0).
TEST(Cell2DLoads, BoundaryLoadsPerNode)
{
    struct Case {
        const char* name;
        std::function<int(Cell2D&)> apply;
        int result;
        std::array<double, 8> loads;   // x, y of nodes 1 to 4; nodes 5, 6 stay zero
    };
    const Case cases[] = {
        {"pressure", [](Cell2D& c) { return c.AddPressureForces(2.0); }, -1, {-1, -2, 1, -2, 1, 2, -1, 2}},
        {"normal", [](Cell2D& c) { return c.AddNormalBoundaryForce(2.0); }, 0, {-1, -2, 1, -2, 1, 2, -1, 2}},
        {"normal zero", [](Cell2D& c) { return c.AddNormalBoundaryForce(0.0); }, 1, {}},
        {"directed x", [](Cell2D& c) { c.m_Thickness = 2.0; return c.AddDirectedBoundaryForce(3.0, 5.0, 0.0); }, 0,
         {3, 0, -3, 0, -3, 0, 3, 0}},
        {"directed y", [](Cell2D& c) { return c.AddDirectedBoundaryForce(3.0, 0.0, -1.0); }, 0,
         {0, 3, 0, 3, 0, -3, 0, -3}},
        {"directed nowhere", [](Cell2D& c) { return c.AddDirectedBoundaryForce(3.0, 1e-9, 0.0); }, 0, {}},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildRectangleAndSquare(model);
        EXPECT_EQ(c.apply(CellOf(model, 1)), c.result) << c.name;
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(model.m_BodyForces[i], c.loads[i], 1e-12) << c.name << " entry " << i;
        for (int i = 8; i < 12; ++i) EXPECT_EQ(model.m_BodyForces[i], 0.0) << c.name << " entry " << i;
    }
}

// A node that the driver has not numbered yet, or whose entries lie past the load vector,
// takes nothing; the other nodes still get theirs.
TEST(Cell2DLoads, NodesWithoutEquationsTakeNoLoad)
{
    CMekonData model;
    BuildRectangleAndSquare(model);
    model.FindNode(3)->SetNodeIndex(Node::kUnsetIndex);
    model.FindNode(4)->SetNodeIndex(500);
    EXPECT_EQ(CellOf(model, 1).AddPressureForces(2.0), -1);
    const std::vector<double> expected = {-1, -2, 1, -2, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(model.m_BodyForces, expected);
}

// The centre node sits at the node mean with the next free id; it is not numbered and the
// model's degrees of freedom do not grow.
TEST(Cell2DLoads, CentreNodeAtNodeMean)
{
    CMekonData model;
    BuildRectangleAndSquare(model);
    model.AddNodeXYZ(40, 9, 9, 0);   // not a node of the cell: only its id counts
    const std::size_t loads = model.m_BodyForces.size();
    const int numNodes = model.m_NumNodes;
    const int id = CellOf(model, 1).AddCentreNode();
    EXPECT_EQ(id, 41);
    const Node* centre = model.FindNode(41);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->GetXY(), Vector2(1.0, 0.5));
    EXPECT_EQ(centre->GetNodeIndex(), Node::kUnsetIndex);
    EXPECT_EQ(centre->m_pOwner, &model);
    EXPECT_EQ(model.m_BodyForces.size(), loads);
    EXPECT_EQ(model.m_NumNodes, numNodes);
}

// Triangle k joins polygon nodes k, k + 1 (cyclic) and the centre; in the cell matrix block 0
// is the centre and block j polygon node j - 1, so the triangle's blocks start at
// ((k + 1) 2, (k + 2) 2 or 2 for the last triangle, 0).
TEST(Cell2DLoads, FanTriangleBlocks)
{
    struct Case {
        int k;
        int offsets[3];
    };
    const Case cases[] = {{0, {2, 4, 0}}, {1, {4, 6, 0}}, {3, {8, 2, 0}}};
    Element::Matrix A(6, std::vector<double>(6));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) A[i][j] = 100 * (i + 1) + (j + 1);
    for (const Case& c : cases) {
        CMekonData model;
        BuildTwoSquares(model);
        Cell2D& cell = CellOf(model, 1);
        cell.SetNodesFromEdges();
        Element::Matrix B(10, std::vector<double>(10, 0.5));
        cell.AssembleTriangleMatrix(A, B, c.k);
        Element::Matrix expected(10, std::vector<double>(10, 0.5));
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                for (int r = 0; r < 2; ++r)
                    for (int s = 0; s < 2; ++s) expected[c.offsets[a] + r][c.offsets[b] + s] += A[2 * a + r][2 * b + s];
        EXPECT_EQ(B, expected) << "k = " << c.k;
    }
    // The last triangle spot-checked by hand: local node 0 is polygon node 3 (block 4, rows
    // 8-9), local node 1 polygon node 0 (block 1, rows 2-3), local node 2 the centre.
    CMekonData model;
    BuildTwoSquares(model);
    Cell2D& cell = CellOf(model, 1);
    cell.SetNodesFromEdges();
    Element::Matrix B(10, std::vector<double>(10, 0.0));
    cell.AssembleTriangleMatrix(A, B, 3);
    EXPECT_EQ(B[8][2], A[0][2]);
    EXPECT_EQ(B[3][1], A[3][5]);
    EXPECT_EQ(B[0][9], A[4][1]);
    EXPECT_EQ(B[6][6], 0.0);   // block 3 (polygon node 2) is not touched
}

// Outside two degrees of freedom per node nothing is added; a triangle index or matrix that
// does not fit the cell adds nothing and says so.
TEST(Cell2DLoads, FanTriangleRefusals)
{
    const Element::Matrix A(6, std::vector<double>(6, 1.0));
    struct Case {
        int dimension;
        int k;
        std::size_t size;
        const char* message;
    };
    const Case cases[] = {
        {5, 0, 10, ""},
        {1, 4, 10, "Cell2D 1: fan triangle 4 does not fit its 4 nodes or the matrix sizes; nothing added\n"},
        {1, -1, 10, "Cell2D 1: fan triangle -1 does not fit its 4 nodes or the matrix sizes; nothing added\n"},
        {1, 0, 8, "Cell2D 1: fan triangle 0 does not fit its 4 nodes or the matrix sizes; nothing added\n"},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildTwoSquares(model);
        model.m_Dimension = c.dimension;
        Cell2D& cell = CellOf(model, 1);
        cell.SetNodesFromEdges();
        Element::Matrix B(c.size, std::vector<double>(c.size, 0.0));
        enginetest::LogCapture log;
        cell.AssembleTriangleMatrix(A, B, c.k);
        EXPECT_EQ(B, Element::Matrix(c.size, std::vector<double>(c.size, 0.0))) << c.k;
        EXPECT_EQ(log.Captured(), c.message);
    }
}

// The node moves by the distance along the edge towards its other end (away from it for a
// negative distance). Edge 1 runs from node 1 at (0, 0) to node 2, put at (3, 4).
TEST(Cell2DLoads, MoveNodeAlongEdge)
{
    struct Case {
        int edge, node;
        double distance;
        int result;
        Vector2 position;
        const char* message;
    };
    const Case cases[] = {
        {1, 1, 1.0, 1, {0.6, 0.8}, ""},
        {1, 1, -2.5, 1, {-1.5, -2.0}, ""},
        {1, 2, 2.0, 1, {1.8, 2.4}, ""},
        {1, 5, 1.0, 0, {2.0, 0.0}, "Cell2D 1: node 5 is not an end node of edge 1; it is not moved\n"},
        {99, 1, 1.0, 0, {0.0, 0.0}, "Cell2D 1: node 1 is not an end node of edge 99; it is not moved\n"},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildTwoSquares(model);
        model.FindNode(2)->SetXY(3, 4);
        enginetest::LogCapture log;
        EXPECT_EQ(CellOf(model, 1).MoveNodeAlongEdge(c.edge, c.node, c.distance), c.result) << c.node;
        const Vector2 p = model.FindNode(c.node)->GetXY();
        EXPECT_NEAR(p.x, c.position.x, 1e-12) << c.node;
        EXPECT_NEAR(p.y, c.position.y, 1e-12) << c.node;
        EXPECT_EQ(log.Captured(), c.message);
    }
}

// An edge of length zero gives no direction: the node stays where it is (it is not sent to
// the largest double) and the cell says so.
TEST(Cell2DLoads, MoveAlongZeroLengthEdgeKeepsTheNode)
{
    CMekonData model;
    BuildTwoSquares(model);
    model.FindNode(2)->SetXY(0, 0);
    enginetest::LogCapture log;
    EXPECT_EQ(CellOf(model, 1).MoveNodeAlongEdge(1, 1, 0.5), 0);
    EXPECT_EQ(model.FindNode(1)->GetXY(), Vector2(0.0, 0.0));
    EXPECT_EQ(log.Captured(), "Cell2D 1: edge 1 has no length; node 1 is not moved\n");
}
