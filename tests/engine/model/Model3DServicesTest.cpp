#include <gtest/gtest.h>

#include <cmath>

#include "engine/elements/ECCell3D.h"
#include "tests/engine/elements3d/CellModel3D.h"

using enginetest::CellModel3D;

namespace {

// --- The 3D edge's exchange test and lamellipod ---

// A box cell whose first edge (corners 0 -> 1, along +x) has the given length and lies on the
// bottom and front faces of cell 1; exchange length 2.0 in the cell's control.
struct EdgeOfBox : CellModel3D {
    explicit EdgeOfBox(double length)
    {
        Box(1, {0, 0, 0}, {length, 1, 1}, {length / 2, 0.5, 0.5});
        m.RebuildFaceLookups();
        NumberNodes();
        static_cast<ECCell3D&>(*m.m_ElementControls.at("C3")).m_MinLength = 2.0;
        edge = &Edge3D(1);
    }
    CSEdge3DA* edge = nullptr;
};

TEST(CSEdge3DAStep, ShortShrinkingEdgeAsksForAnExchange)
{
    struct Case {
        double length;            // now
        double before1, before2;  // the two samples before, newest first
        int expected;
    };
    const Case cases[] = {
        {1.6, 1.7, 1.9, 7},   // shrinking over three samples, below 0.875 x 2.0
        {1.8, 1.9, 2.0, 0},   // 1.8 is not below 1.75
        {1.6, 1.6, 1.9, 0},   // not strictly shrinking
        {1.6, -1.7, -1.9, 5}, // the edge turned round
    };
    for (const Case& c : cases) {
        EdgeOfBox t(c.length);
        ASSERT_NE(t.edge->m_FaceSlots[1], -1);
        t.edge->m_LengthHistory = {Vector3(c.before1, 0, 0), Vector3(c.before2, 0, 0)};
        double out = 0.0;
        EXPECT_EQ(t.edge->CheckNeighbourExchange(out), c.expected) << c.length << " " << c.before1;
        EXPECT_EQ(out, 11.0);   // the control's second number, once the cell is known
    }
}

TEST(CSEdge3DAStep, FirstCallsNeverExchangeAndPeriodicEdgesNeverDo)
{
    EdgeOfBox t(0.5);
    double out = 0.0;
    EXPECT_EQ(t.edge->CheckNeighbourExchange(out), 0);   // the first sample is stored twice
    EXPECT_EQ(t.edge->m_LengthHistory.size(), 2u);
    t.edge->m_Periodic = {40};
    t.edge->m_LengthHistory = {Vector3(-1, 0, 0)};
    EXPECT_EQ(t.edge->CheckNeighbourExchange(out), 0);
    EXPECT_EQ(t.edge->m_LengthHistory.size(), 1u);   // not sampled
}

TEST(CSEdge3DAStep, EdgeOnAnOutsideSlotIsLeftAlone)
{
    EdgeOfBox t(0.5);
    t.edge->m_FaceSlots[1] = Cell3D::kNoCell;
    t.edge->m_LengthHistory = {Vector3(-1, 0, 0)};
    double out = 0.0;
    EXPECT_EQ(t.edge->CheckNeighbourExchange(out), 0);
}

TEST(CSEdge3DAStep, LamellipodPullsUntilItsTimeIsUp)
{
    EdgeOfBox t(1.0);
    CSEdge3DA& e = *t.edge;
    const auto x1 = static_cast<std::size_t>(3 * t.m.FindNode(static_cast<int>(e.m_Node1))->GetNodeIndex());
    const auto x2 = static_cast<std::size_t>(3 * t.m.FindNode(static_cast<int>(e.m_Node2))->GetNodeIndex());
    EXPECT_EQ(e.ApplyLamellipodForce(), 1);   // not active: nothing
    EXPECT_EQ(t.m.m_BodyForces[x1], 0.0);

    e.m_LamellipodActive = true;
    e.m_LamellipodStart = 3.0;
    e.m_LamellipodDuration = 12.0;
    e.m_LamellipodTargetCell = 1;
    t.m.m_Controls.m_ActiveTime = 15.0;
    e.ApplyLamellipodForce();
    const double pull = t.m.m_Controls.m_LamValue5 * 40000.0;
    EXPECT_DOUBLE_EQ(t.m.m_BodyForces[x1], pull);    // node 1 towards node 2 (+x)
    EXPECT_DOUBLE_EQ(t.m.m_BodyForces[x2], -pull);
    EXPECT_TRUE(e.m_LamellipodActive);
    EXPECT_EQ(t.Cell(1).m_CellType, "Green");

    t.m.m_Controls.m_ActiveTime = 15.5;
    e.ApplyLamellipodForce();
    EXPECT_FALSE(e.m_LamellipodActive);
    EXPECT_EQ(t.Cell(1).m_CellType, "Red");
    EXPECT_DOUBLE_EQ(t.m.m_BodyForces[x1], 2 * pull);   // the last pull
}

// --- Face forces of the cells ---

TEST(Cell3DFaceForces, AFaceBetweenTwoCellsIsPulledByTheSmallerId)
{
    CellModel3D t;
    t.NewCell(3, {0, 0, -1});
    t.NewCell(5, {0, 0, 1});
    const int n[3] = {t.Node({0, 0, 0}), t.Node({1, 0, 0}), t.Node({0, 1, 0})};
    const int f = t.Face({n[0], n[1], n[2]}, 3, 5);   // Green-Green: tension 10
    t.Cell(3).m_Faces = {f};
    t.Cell(5).m_Faces = {f};
    t.NumberNodes();
    t.Cell(5).SetStiffness();
    for (double v : t.m.m_TonusForces) EXPECT_EQ(v, 0.0);
    t.Cell(3).SetStiffness();
    EXPECT_GT(t.Tonus(n[0]).x, 0.0);   // towards the centre node at (1/3, 1/3, 0)
    EXPECT_GT(t.Tonus(n[0]).y, 0.0);
    // Its drag over the face's three corners, its centre node and the cell's centroid node.
    EXPECT_EQ(t.Cell(3).GetNumTriplets(), 15 * 15);
}

TEST(Cell3DFaceForces, TypeGradientScalesTheTensionByTheCellsDistance)
{
    // Green cell 1 (a unit cube, centroid node at x = 0.5) against Red cell 2 across x = 1.
    CellModel3D t;
    Cell3D& green = t.Box(1, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5});
    t.NewCell(2, {1.5, 0.5, 0.5}).m_CellType = "Red";
    CSFace3DA& face = t.Face3D(green.m_Faces[3]);
    face.m_Cell2 = 2;
    const double R = std::pow(3.0 * 0.25 / 3.14159265359, 1.0 / 3.0);
    double tension = 10.0;
    face.ApplyTypeGradient(tension, "Green", "Red", 1.0);
    EXPECT_NEAR(tension, 10.0 * (1.0 - 0.5 / R), 1e-9);
    tension = 10.0;
    // Measured from the Red cell, bounded by the shared face alone: a pyramid of volume 1/6.
    t.Cell(2).m_Faces = {face.m_ID};
    const double R2 = std::pow(3.0 / 6.0 * 0.25 / 3.14159265359, 1.0 / 3.0);
    face.ApplyTypeGradient(tension, "Red", "Green", 1.0);
    EXPECT_NEAR(tension, 10.0 * (1.0 + 0.5 / R2), 1e-9);
    tension = 10.0;
    face.ApplyTypeGradient(tension, "Green", "Red", 3.0);   // g below -0.9 is taken as -0.9
    EXPECT_NEAR(tension, 1.0, 1e-12);
    tension = 10.0;
    face.ApplyTypeGradient(tension, "Green", "Blue", 1.0);  // not this pair
    EXPECT_EQ(tension, 10.0);
}

TEST(Cell3DFaceForces, FaceCentreNodesInFaceOrder)
{
    CellModel3D t;
    Cell3D& c = t.Box(1, {0, 0, 0}, {2, 2, 2}, {1, 1, 1});
    for (int f : c.m_Faces) t.Face3D(f).m_CentrenodeID = -1;
    const int next = t.m.GetNextNodeID();
    t.m.CreateFaceCentreNodes();
    const Vector3 expected[6] = {{1, 1, 0}, {1, 1, 2}, {1, 0, 1}, {2, 1, 1}, {1, 2, 1}, {0, 1, 1}};
    for (int k = 0; k < 6; ++k) {
        const CSFace3DA& face = t.Face3D(c.m_Faces[static_cast<std::size_t>(k)]);
        EXPECT_EQ(face.m_CentrenodeID, next + k);
        const Vector3 p = t.m.FindNode(face.m_CentrenodeID)->GetXYZ();
        EXPECT_EQ(p, expected[k]) << k;
    }
    EXPECT_NEAR(c.CalculateVolume(), 8.0, 1e-12);
}

// --- Node transform ---

TEST(NodeTransform, TurnsScalesAndMovesAboutACentre)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.AddNodeXYWithID(1, 1, 0);
    m.AddNodeXYWithID(2, 2, 3);
    EXPECT_EQ(m.TransformNodes({0, 0}, 90, 1, 1, 0, 0), 1);
    EXPECT_NEAR(m.FindNode(1)->m_Current[0], 0.0, 1e-11);
    EXPECT_NEAR(m.FindNode(1)->m_Current[1], 1.0, 1e-11);
    // The rest shape turns with the model.
    EXPECT_NEAR(m.FindNode(1)->m_Initial[0], 0.0, 1e-11);
    EXPECT_NEAR(m.FindNode(1)->m_Initial[1], 1.0, 1e-11);

    m.FindNode(2)->SetXY(2, 3);
    const double initial[2] = {m.FindNode(2)->m_Initial[0], m.FindNode(2)->m_Initial[1]};
    m.TransformNodes({1, 1}, 0, 2, 1, 0, 0);
    EXPECT_EQ(m.FindNode(2)->m_Current[0], 3.0);
    EXPECT_EQ(m.FindNode(2)->m_Current[1], 3.0);
    // The factors stretch the model away from its rest shape, which stays.
    EXPECT_EQ(m.FindNode(2)->m_Initial[0], initial[0]);
    EXPECT_EQ(m.FindNode(2)->m_Initial[1], initial[1]);
    EXPECT_EQ(m.m_BoxMaxX, 3.0);   // the box follows

    // About node 2 (now at (3, 3)), moved by (1, -1): node 2 only moves by the translation.
    EXPECT_EQ(m.TransformNodesAboutNode(2, 180, 1, 1, 1, -1), 1);
    EXPECT_NEAR(m.FindNode(2)->m_Current[0], 4.0, 1e-12);
    EXPECT_NEAR(m.FindNode(2)->m_Current[1], 2.0, 1e-12);
    EXPECT_EQ(m.TransformNodesAboutNode(99, 0, 1, 1, 0, 0), -1);

    m.m_Dimension = 5;
    EXPECT_EQ(m.TransformNodes({0, 0}, 0, 1, 1, 5, 5), -1);
    EXPECT_NEAR(m.FindNode(2)->m_Current[0], 4.0, 1e-12);
}

}  // namespace
