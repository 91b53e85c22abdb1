#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/Protrusion.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

namespace {

// The two unit squares with node id k at node index k and a cleared load vector.
class ProtrusionModel : public ::testing::Test {
protected:
    ProtrusionModel()
    {
        cell2dtest::BuildTwoSquares(m);
        for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(id);
        m.m_BodyForces.assign(2 * 8, 0.0);
        m.AddProtrusion(1);
        p = m.m_Protrusions.at(1).get();
        p->m_CellID = 1;
        p->m_EdgeID = 1;
    }
    Vector2 Load(int node) const
    {
        return {m.m_BodyForces[static_cast<std::size_t>(2 * node)], m.m_BodyForces[static_cast<std::size_t>(2 * node + 1)]};
    }

    CMekonData m;
    Protrusion* p = nullptr;
};

void ExpectNear(const Vector2& got, const Vector2& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-12) << what;
    EXPECT_NEAR(got.y, want.y, 1e-12) << what;
}

}  // namespace

// Without distribution a node protrusion pulls its node with the whole magnitude, an edge
// protrusion each end node with half of it, each towards its own target.
TEST_F(ProtrusionModel, ApplyForcePullsTheNodesTowardsTheirTargets)
{
    p->m_Kind = Protrusion::kEdge;
    p->m_Node1 = 1;   // at (0, 0)
    p->m_Target1 = {3, -4};
    p->m_Node2 = 2;   // at (1, 0)
    p->m_Target2 = {1, 5};
    p->m_Magnitude = 2.0;
    p->ApplyForce();
    ExpectNear(Load(1), {0.6, -0.8}, "node 1");
    ExpectNear(Load(2), {0.0, 1.0}, "node 2");

    m.m_BodyForces.assign(m.m_BodyForces.size(), 0.0);
    p->m_Kind = Protrusion::kNode;
    p->m_Magnitude = 3.0;
    p->ApplyForce();
    p->ApplyForce();   // adds again: the driver clears the loads every step
    ExpectNear(Load(1), {3.6, -4.8}, "node 1");
    ExpectNear(Load(2), {0.0, 0.0}, "node 2 of a node protrusion");
}

// With distribution (a, b) = (1, 0) every node of the cell takes the same share towards each
// target; with (0, 1) the shares follow the distance to the target. The shares of a target add
// up to the magnitude (half of it for an edge protrusion).
TEST_F(ProtrusionModel, ApplyForceDistributedOverTheCell)
{
    ProtrusionSettings& s = m.m_Controls.m_Protrusions;
    s.m_DistributionOn = true;
    s.m_Distribution[0] = 1.0;
    s.m_Distribution[1] = 0.0;
    p->m_Kind = Protrusion::kNode;
    p->m_Node1 = 3;
    p->m_Target1 = {0.5, 10.5};   // straight above the cell's centre
    p->m_Magnitude = 4.0;
    p->ApplyForce();
    for (int node : {1, 2, 3, 4}) {
        const Vector2 load = Load(node);
        EXPECT_NEAR(load.Length(), 1.0, 1e-12) << node;
        EXPECT_GT(load.y, 0.0) << node;
    }
    ExpectNear(Load(5), {0, 0}, "a node of the other cell");

    m.m_BodyForces.assign(m.m_BodyForces.size(), 0.0);
    s.m_Distribution[0] = 0.0;
    s.m_Distribution[1] = 1.0;
    p->m_Kind = Protrusion::kEdge;
    p->m_Target1 = {0, 2};    // distances: node 1: 2, node 2: sqrt 5, node 3: sqrt 2, node 4: 1
    p->m_Target2 = {0, -1};   // distances: node 1: 1, node 2: sqrt 2, node 3: sqrt 5, node 4: 2
    p->m_Magnitude = 2.0;
    p->ApplyForce();
    const double d1[4] = {2.0, std::sqrt(5.0), std::sqrt(2.0), 1.0};
    const double d2[4] = {1.0, std::sqrt(2.0), std::sqrt(5.0), 2.0};
    const double s1 = d1[0] + d1[1] + d1[2] + d1[3], s2 = d2[0] + d2[1] + d2[2] + d2[3];
    const Vector2 xy[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        const Vector2 towards1 = (Vector2(0, 2) - xy[i]) / d1[i], towards2 = (Vector2(0, -1) - xy[i]) / d2[i];
        ExpectNear(Load(i + 1), towards1 * (d1[i] / s1) + towards2 * (d2[i] / s2), "distance weights");
    }
}

// Nodes the model lacks, nodes without a place in the step's system and a node on its target
// add nothing; no load is written outside the vector.
TEST_F(ProtrusionModel, ApplyForceSkipsWhatCannotTakeAForce)
{
    p->m_Kind = Protrusion::kEdge;
    p->m_Node1 = 99;
    p->m_Target1 = {4, 4};
    p->m_Node2 = 3;
    p->m_Target2 = {1, 1};   // node 3 stands there
    p->m_Magnitude = 1.0;
    p->ApplyForce();
    m.FindNode(4)->SetNodeIndex(500);
    p->m_Node1 = 4;
    p->ApplyForce();
    m.FindNode(4)->SetNodeIndex(Node::kUnsetIndex);
    p->ApplyForce();
    for (double f : m.m_BodyForces) EXPECT_EQ(f, 0.0);
}

TEST(Protrusion, RecordWritesAndReadsBothKinds)
{
    struct Case {
        int kind;
        const char* text;
    };
    const Case cases[] = {
        {Protrusion::kNode, "9\t Node 4 17 3 1.5 -2 0.5 20 2.25 1\t(10,20,30)\n"},
        {Protrusion::kEdge, "9\t Edge 4 17 3 1.5 -2 8 7 6.125 0.5 20 2.25 1\t(10,20,30)\n"},
    };
    for (const Case& c : cases) {
        Protrusion p;
        p.m_ID = 9;
        p.m_Kind = c.kind;
        p.m_CellID = 4;
        p.m_EdgeID = 17;
        p.m_Node1 = 3;
        p.m_Target1 = {1.5, -2};
        p.m_Node2 = 8;
        p.m_Target2 = {7, 6.125};
        p.m_StartTime = 0.5;
        p.m_Lifetime = 20;
        p.m_Magnitude = 2.25;
        p.m_Width = 1;
        p.m_Color[0] = 10, p.m_Color[1] = 20, p.m_Color[2] = 30;
        std::ostringstream out;
        p.WriteProtrusion(out);
        EXPECT_EQ(out.str(), c.text);

        ModelFileInput in;
        in.OpenText(out.str().substr(1) + "10\t Node", "p.txt");
        Protrusion back;
        back.m_Kind = 1 - c.kind;
        std::string token;
        ASSERT_TRUE(back.ReadProtrusion(in, 9, token)) << in.Error();
        EXPECT_EQ(token, "10");
        std::ostringstream again;
        back.WriteProtrusion(again);
        EXPECT_EQ(again.str(), c.text);
    }
}

// Traction grid of 3 x 2 cells of pitch 1 with centres x 0.5 .. 2.5 and y 0.5, 1.5.
class ProtrusionGrid : public ProtrusionModel {
protected:
    ProtrusionGrid() : gridX(3, 1), gridY(2, 1), tracX(3, 2), tracY(3, 2)
    {
        m.m_Controls.m_TractionBox[4] = 1.0;
        m.m_Controls.m_TractionBox[5] = 1.0;
        for (std::size_t i = 0; i < 3; ++i) gridX(i, 0) = 0.5 + static_cast<double>(i);
        for (std::size_t j = 0; j < 2; ++j) gridY(j, 0) = 0.5 + static_cast<double>(j);
    }
    double Sum(const matrixT<double>& t) const
    {
        double s = 0.0;
        for (std::size_t i = 0; i < t.Rows(); ++i)
            for (std::size_t j = 0; j < t.Cols(); ++j) s += t(i, j);
        return s;
    }
    matrixT<double> gridX, gridY, tracX, tracY;
};

// The reaction to a node protrusion's pull goes to the cell nearest the target; a target half a
// pitch beyond the last centre is still inside, one a little further is not. A tie between two
// centres goes to the first.
TEST_F(ProtrusionGrid, NodeProtrusionGoesToTheNearestCell)
{
    p->m_Kind = Protrusion::kNode;
    p->m_Node1 = 3;   // at (1, 1)
    p->m_Magnitude = 2.0;
    p->m_Target1 = {3.0, 1.0};   // half a pitch beyond x = 2.5; between y = 0.5 and 1.5
    p->ComputeTractionGrid(tracX, tracY, gridX, gridY);
    EXPECT_DOUBLE_EQ(tracX(2, 0), -2.0);
    EXPECT_DOUBLE_EQ(tracY(2, 0), 0.0);
    EXPECT_DOUBLE_EQ(Sum(tracX), -2.0);

    p->m_Target1 = {3.001, 1.0};
    p->ComputeTractionGrid(tracX, tracY, gridX, gridY);
    EXPECT_DOUBLE_EQ(Sum(tracX), -2.0) << "a target outside the grid adds nothing";

    p->m_Target1 = {1.0, 1.0};
    p->ComputeTractionGrid(tracX, tracY, gridX, gridY);
    EXPECT_DOUBLE_EQ(Sum(tracX), -2.0) << "a node on its target has no direction";

    p->m_EdgeID = 77;
    p->m_Target1 = {0.5, 0.5};
    p->ComputeTractionGrid(tracX, tracY, gridX, gridY);
    EXPECT_DOUBLE_EQ(Sum(tracY), 0.0) << "without its edge the protrusion adds nothing";
}

// An edge protrusion's reaction is shared equally by the cells whose centres lie within width x
// half a cell diagonal of the segment between its targets; a band that holds no centre adds
// nothing.
TEST_F(ProtrusionGrid, EdgeProtrusionIsSharedAlongItsBand)
{
    p->m_Kind = Protrusion::kEdge;
    p->m_Node1 = 4;   // at (0, 1)
    p->m_Target1 = {0.5, 0.5};
    p->m_Target2 = {2.5, 0.5};
    p->m_Width = 1.0;
    p->m_Magnitude = 3.0;
    p->ComputeTractionGrid(tracX, tracY, gridX, gridY);
    const double share = 3.0 / std::sqrt(2.0) / 3.0;   // the reaction along (-0.5, 0.5), over 3 cells
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(tracX(i, 0), -share, 1e-12) << i;
        EXPECT_NEAR(tracY(i, 0), share, 1e-12) << i;
        EXPECT_EQ(tracX(i, 1), 0.0) << i;
    }

    const matrixT<double> before = tracX;
    p->m_Target1 = {0.5, 1.0};
    p->m_Target2 = {2.5, 1.0};
    p->m_Width = 0.5;   // the centres stand 0.5 away, the band reaches 0.354
    p->ComputeTractionGrid(tracX, tracY, gridX, gridY);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(tracX(i, j), before(i, j));
}

TEST(Protrusion, GridHelpers)
{
    matrixT<double> gx(4, 1), gy(3, 1);
    for (std::size_t i = 0; i < 4; ++i) gx(i, 0) = static_cast<double>(i);
    for (std::size_t j = 0; j < 3; ++j) gy(j, 0) = static_cast<double>(j);
    int xl, xh, yl, yh;
    const Vector2 inside[4] = {{0.5, 0.5}, {1.5, 0.5}, {0.5, 1.2}, {1.5, 1.2}};
    EXPECT_EQ(FindGridRange(gx, gy, inside, xl, xh, yl, yh), 1);
    EXPECT_EQ((std::vector<int>{xl, xh, yl, yh}), (std::vector<int>{0, 2, 0, 2}));
    const Vector2 beyond[4] = {{-5, -5}, {9, -5}, {-5, 9}, {9, 9}};
    FindGridRange(gx, gy, beyond, xl, xh, yl, yh);
    EXPECT_EQ((std::vector<int>{xl, xh, yl, yh}), (std::vector<int>{0, 3, 0, 2})) << "high capped at n - 1";

    EXPECT_DOUBLE_EQ(DistanceToSegment({1, 2}, {0, 0}, {2, 0}), 2.0);
    EXPECT_DOUBLE_EQ(DistanceToSegment({5, 4}, {0, 0}, {2, 0}), 5.0);
    EXPECT_DOUBLE_EQ(DistanceToSegment({3, 4}, {0, 0}, {0, 0}), 5.0);
    EXPECT_EQ(MinOfFour(3, -1, 2, 0), -1.0);
    EXPECT_EQ(MaxOfFour(3, -1, 2, 7), 7.0);
}
