#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/model/EdgeTissueFixture.h"

using edgetest::FourCells;

TEST(CSEdge2DTopology, NeighbourhoodOfAnEdge)
{
    FourCells t;
    struct Case {
        int edge;
        EdgeNeighbourhood expected;
    };
    const int out = 10000001;
    // e7 (5 -> 6): A c3 runs along it, C c2; before it in c3 comes e5 (c1 across), after it
    // e9 (c4 across); c1's edge before e5 is e3, c4's edge after e9 is e8.
    // e3 (2 -> 5): A c1, C c2; e1 before it has the outside across, so E2 is c2's edge after
    // e3 (e2); e5 after it has c3 across, whose edge after e5 is e7.
    const Case cases[] = {
        {7, {3, 1, 2, 4, 5, 3, 8, 9}},
        {3, {1, out, 2, 3, 1, 2, 7, 5}},
        {1, {1, out, out, 2, 6, out, 2, 3}},
    };
    for (const Case& c : cases) {
        EdgeNeighbourhood h;
        EXPECT_TRUE(t.Edge(c.edge).GetNeighbourhood(h));
        const int got[8] = {h.A, h.B, h.C, h.D, h.E1, h.E2, h.E3, h.E4};
        const int want[8] = {c.expected.A, c.expected.B, c.expected.C, c.expected.D,
                             c.expected.E1, c.expected.E2, c.expected.E3, c.expected.E4};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << "edge " << c.edge << " item " << i;
    }
    // An edge whose walking cell is the outside has no neighbourhood.
    t.Edge(1).m_Orientation = 1;
    EdgeNeighbourhood h;
    EXPECT_FALSE(t.Edge(1).GetNeighbourhood(h));
    EXPECT_EQ(h.A, out);
}

TEST(CSEdge2DTopology, GroupNeighbourhoodStepsOverTheGroup)
{
    FourCells t;
    // e5 and e7 form one group along c3's lower side: seen from e7, E1 is c3's edge before
    // the whole group (e10), with no cell across.
    t.Edge(5).m_GroupID = t.Edge(7).m_GroupID = 200;
    EdgeNeighbourhood h;
    EXPECT_TRUE(t.Edge(7).GetGroupNeighbourhood(h));
    EXPECT_EQ(h.E1, 10);
    EXPECT_EQ(h.B, 10000001);
    EXPECT_EQ(h.E4, 9);
    EXPECT_EQ(h.D, 4);
}

TEST(CSEdge2DTopology, OpenNeighbourhood)
{
    FourCells t;
    EXPECT_FALSE(t.Edge(7).IsNeighbourhoodOpen());
    EXPECT_FALSE(t.Edge(1).IsNeighbourhoodOpen());   // E4 = e3 lies between c1 and c2
    // Cut c1 loose from its neighbours: every edge around e1 then touches a missing cell.
    t.Edge(3).m_Cell2 = 10000001;
    t.Edge(5).m_Cell2 = 10000001;
    EXPECT_TRUE(t.Edge(1).IsNeighbourhoodOpen());
}

TEST(CSEdge2DTopology, MarkedEdgesNearby)
{
    FourCells t;
    int found = 0;
    EXPECT_FALSE(t.Edge(7).FindMarkedNeighbourEdge(found));
    t.Edge(5).m_TrussMark = 1;   // a side truss does not count
    EXPECT_FALSE(t.Edge(7).HasMarkedNeighbourEdge());
    t.Edge(9).m_TrussMark = 2;
    t.Edge(8).m_TrussMark = 3;
    EXPECT_TRUE(t.Edge(7).FindMarkedNeighbourEdge(found));
    EXPECT_EQ(found, 8);   // E3 comes before E4

    // Along the border: e1's neighbour e6 is a boundary edge whose neighbour e5 is marked.
    FourCells b;
    b.Edge(5).m_TrussMark = 2;
    EXPECT_FALSE(b.Edge(1).HasMarkedNeighbourEdge());
    EXPECT_FALSE(b.Edge(1).HasMarkedEdgeWithin(0));
    EXPECT_TRUE(b.Edge(1).HasMarkedEdgeWithin(1));
}

TEST(CSEdge2DTopology, BridgeTrussAtAnEndNode)
{
    FourCells t;
    ASSERT_EQ(t.model.AddElement(0, 60), 1);
    Element& truss = *t.model.FindElement(60);
    truss.m_NodeIDs = {9, 6};
    truss.m_MaterialName = "TRBridge";
    EXPECT_FALSE(t.Edge(7).TouchesBridgeTruss());   // node 6 is the truss's second node
    EXPECT_TRUE(t.Edge(9).TouchesBridgeTruss());
    truss.m_MaterialName = "TR1";
    EXPECT_FALSE(t.Edge(9).TouchesBridgeTruss());
}

namespace {

// Settings of one neighbour-change check of e7 (5 -> 6, length 0.5, between c3 and c2).
struct CheckCase {
    const char* what;
    int expected;
    void (*set)(FourCells&);
};

}  // namespace

TEST(CSEdge2DTopology, CheckNeighbourChange)
{
    const CheckCase cases[] = {
        {"short edge", 1, [](FourCells&) {}},
        {"younger than MinFlipAge", 0, [](FourCells& t) { t.Control().m_MinFlipAge = 1.0; }},
        {"old enough", 1,
         [](FourCells& t) {
             t.Control().m_MinFlipAge = 1.0;
             t.Edge(7).m_Age = 1.5;
         }},
        {"long, no MaxLength", 0, [](FourCells& t) { t.Control().m_MinLength = 0.3; }},
        {"long, above MaxLength", 77,
         [](FourCells& t) {
             t.Control().m_MinLength = 0.3;
             t.Control().m_MaxLength = 0.4;
         }},
        {"long periodic edge", 0,
         [](FourCells& t) {
             t.Control().m_MinLength = 0.3;
             t.Control().m_MaxLength = 0.4;
             t.Edge(7).m_Periodic = 0;
         }},
        {"long lamellipod edge", 0,
         [](FourCells& t) {
             t.Control().m_MinLength = 0.3;
             t.Control().m_MaxLength = 0.4;
             t.Edge(7).m_Lamellipod = true;
         }},
        // The mean of the 13 edge lengths is 12 / 13.
        {"GlobalAvg threshold above the length", 1,
         [](FourCells& t) {
             t.Control().m_GlobalAvg = true;
             t.Control().m_GlobalAvgValues[0] = 0.6;
         }},
        {"GlobalAvg threshold below the length", 0,
         [](FourCells& t) {
             t.Control().m_GlobalAvg = true;
             t.Control().m_GlobalAvgValues[0] = 0.5;
         }},
        {"NCSpecialNot1 Wound *All*", 0,
         [](FourCells& t) {
             t.model.m_Controls.m_NCSpecial[1] = {true, "Wound", "*All*"};
             t.Cell(3).m_CellType = "Wound";
         }},
        {"NCSpecialNot2 names the pair", 0,
         [](FourCells& t) { t.model.m_Controls.m_NCSpecial[2] = {true, "Normal", "Normal"}; }},
        {"NCSpecialNot3 names another pair", 1,
         [](FourCells& t) { t.model.m_Controls.m_NCSpecial[3] = {true, "Normal", "EVL"}; }},
        {"NCSpecial Normal EVL between two Normal cells", 0,
         [](FourCells& t) { t.model.m_Controls.m_NCSpecial[0] = {true, "Normal", "EVL"}; }},
        {"NCSpecial names the pair", 1,
         [](FourCells& t) {
             t.model.m_Controls.m_NCSpecial[0] = {true, "EVL", "Normal"};
             t.Cell(2).m_CellType = "EVL";
         }},
        {"end node with a constraint equation", 0, [](FourCells& t) { t.NodeAt(6).m_ConstraintNumber = 3; }},
        {"end node held by a node condition", 0,
         [](FourCells& t) {
             t.model.AddBoundaryCondition(BoundaryCondition::kNode, "Pin");
             static_cast<BCNode&>(*t.model.m_BoundaryConditions.at("Pin")).m_NodeID = 5;
         }},
        {"end node held by a corner condition", 0,
         [](FourCells& t) {
             t.model.AddBoundaryCondition(BoundaryCondition::kCorner, "Corner");
             static_cast<BCNode&>(*t.model.m_BoundaryConditions.at("Corner")).m_NodeID = 6;
         }},
        {"condition on another node", 1,
         [](FourCells& t) {
             t.model.AddBoundaryCondition(BoundaryCondition::kNode, "Pin");
             static_cast<BCNode&>(*t.model.m_BoundaryConditions.at("Pin")).m_NodeID = 9;
         }},
        {"lamellipod next to it, both ends junctions of three", 0,
         [](FourCells& t) { t.Edge(5).m_Lamellipod = true; }},
    };
    for (const CheckCase& c : cases) {
        FourCells t;
        t.Control().m_MinLength = 0.6;
        c.set(t);
        EXPECT_EQ(t.Edge(7).CheckNeighbourChange(), c.expected) << c.what;
    }
}

TEST(CSEdge2DTopology, OpenPeriodicEdgeIsNotExchanged)
{
    FourCells t;
    t.Control().m_MinLength = 2.0;
    // e1 with c1 cut loose: B, C and D are all missing.
    t.Edge(3).m_Cell2 = 10000001;
    t.Edge(5).m_Cell2 = 10000001;
    EXPECT_EQ(t.Edge(1).CheckNeighbourChange(), 1);   // no periodic end node
    t.NodeAt(2).AddPeriodicBuddy(3);
    EXPECT_EQ(t.Edge(1).CheckNeighbourChange(), 0);
}

TEST(CSEdge2DTopology, OldLamellipodEndsDuringTheCheck)
{
    FourCells t;
    t.model.m_Controls.m_LamMaxAgeOn = true;
    t.model.m_Controls.m_LamMaxAge = 2.0;
    t.Control().m_MinFlipAge = 100.0;   // the check itself gives 0
    CSEdge2DA& e = t.Edge(7);
    e.m_Lamellipod = true;
    e.m_LamellipodAge = 5.0;
    e.m_LamellipodSourceCell = 3;
    t.Cell(3).m_LamellipodSource = 2;
    t.Cell(3).m_SpecialActionValue = 0.4;
    EXPECT_EQ(e.CheckNeighbourChange(), 0);
    EXPECT_FALSE(e.m_Lamellipod);
    EXPECT_EQ(t.Cell(3).m_LamellipodSource, 1);
    EXPECT_DOUBLE_EQ(t.Cell(3).m_SpecialActionValue, 0.4);
    // The cell's last lamellipod: its special-action value is reset.
    e.m_Lamellipod = true;
    EXPECT_EQ(e.CheckNeighbourChange(), 0);
    EXPECT_EQ(t.Cell(3).m_LamellipodSource, 0);
    EXPECT_DOUBLE_EQ(t.Cell(3).m_SpecialActionValue, -1.0);
    // A young lamellipod stays.
    e.m_Lamellipod = true;
    e.m_LamellipodAge = 1.0;
    e.CheckNeighbourChange();
    EXPECT_TRUE(e.m_Lamellipod);
}

TEST(CSEdge2DTopology, ControlLengthsAndMissingControl)
{
    FourCells t;
    ECCell& control = t.Control();
    control.m_MinLength = 0.2;
    control.m_NewLength = 0.7;
    control.m_MaxLength = 3.0;
    control.m_MinFlipAge = 4.0;
    CSEdge2DA& e = t.Edge(7);
    EXPECT_DOUBLE_EQ(e.GetControlLength1(), 0.2);
    EXPECT_DOUBLE_EQ(e.GetControlLength2(), 0.7);
    EXPECT_DOUBLE_EQ(e.GetControlMaxLength(), 3.0);
    EXPECT_DOUBLE_EQ(e.GetControlMinFlipAge(), 4.0);
    control.m_GlobalAvg = true;
    control.m_GlobalAvgValues[0] = 0.5;
    control.m_GlobalAvgValues[1] = 2.0;
    EXPECT_DOUBLE_EQ(e.GetControlLength1(), 0.5 * 12.0 / 13.0);
    EXPECT_DOUBLE_EQ(e.GetControlLength2(), 2.0 * 12.0 / 13.0);

    enginetest::LogCapture log;
    t.Cell(3).m_ControlName = "Nowhere";
    EXPECT_EQ(e.CheckNeighbourChange(), 0);
    EXPECT_NE(log.Captured().find("Edge 7: no cell control 'Nowhere'"), std::string::npos) << log.Captured();
}
