#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/CrtRandom.h"
#include "tests/engine/model/EdgeTissueFixture.h"

using edgetest::FourCells;

// Tonus table of the fixture's control: Medium-Normal 2, Medium-Meso 3, Normal-Normal 1,
// Normal-Meso 4, Meso-Meso 5.

TEST(CSEdge2DTonus, BaseTonusFromTheCellTypes)
{
    struct Case {
        const char* what;
        int edge;
        int desc;
        const char* typeOfCell4;
        double tonus;
    };
    const Case cases[] = {
        {"two Normal cells", 7, -1, "Normal", 1.0},
        {"Normal and the outside", 1, -1, "Normal", 2.0},
        {"Normal and Meso", 9, -1, "Meso", 4.0},
        {"Meso and the outside", 13, -1, "Meso", 3.0},
        // Desc 10000004 fixes the tonus by the types, whatever the table holds.
        {"fixed, Meso and Normal", 9, 10000004, "Meso", 12.0},
        {"fixed, two Normal cells", 7, 10000004, "Meso", 6.0},
    };
    for (const Case& c : cases) {
        FourCells t;
        t.Cell(4).m_CellType = c.typeOfCell4;
        CSEdge2DA& e = t.Edge(c.edge);
        e.m_Desc = c.desc;
        EXPECT_DOUBLE_EQ(e.GetTonus(), c.tonus) << c.what;
        EXPECT_DOUBLE_EQ(e.m_TonusAdjustFactor, 1.0) << c.what;
    }
    FourCells t;
    EXPECT_DOUBLE_EQ(t.Edge(9).GetEdgeProperty2ForCells(), 0.1);   // Normal-Normal permeability
    EXPECT_DOUBLE_EQ(t.Edge(1).GetEdgeProperty2ForCells(), 0.2);
}

TEST(CSEdge2DTonus, LamellipodTonus)
{
    FourCells t;
    CSEdge2DA& e = t.Edge(7);   // cell1 c3 "Normal"
    e.m_Lamellipod = true;
    e.m_LamellipodSourceType = "Meso";
    // Normal-Meso 4 times the rule's strength (2 by default).
    EXPECT_DOUBLE_EQ(e.GetTonus(), 8.0);
    t.model.m_Controls.m_LamStdDevOn = true;
    e.m_Strength = 3.0;
    EXPECT_DOUBLE_EQ(e.GetTonus(), 12.0);
    // Work: |(start length - length) (strength - 1) property| = |(1.5 - 0.5) * 2 * 4|.
    e.m_LamellipodStartLength = 1.5;
    EXPECT_DOUBLE_EQ(e.GetLamellipodWork(), 8.0);
    e.m_Lamellipod = false;
    EXPECT_DOUBLE_EQ(e.GetLamellipodWork(), 0.0);
    EXPECT_DOUBLE_EQ(e.GetDivisionEdgeWork(), 0.0);
    e.m_DivisionEdge = true;
    e.m_DivisionStartLength = 0.25;   // |(0.25 - 0.5) * 1|
    EXPECT_DOUBLE_EQ(e.GetDivisionEdgeWork(), 0.25);
}

TEST(CSEdge2DTonus, SpecialActions)
{
    // c3 spans x 0 to 1.5 (W = 1.5, X0 = 0). Edge midpoints: e5 0.5, e7 1.25, e9 1.5;
    // e11 and e10 are boundary edges. x = (M.x - X0) / W.
    auto myosin = [](double x, double v) {
        const double d = std::max((0.3042 - (0.6252 * x * x + 0.1627 * x)) * v, -0.9);
        return 1.0 + d;
    };
    struct Case {
        const char* action;
        double value;
        int edge;
        double tonus;
    };
    const Case cases[] = {
        // base tonus: e7 Meso-Normal 4, e5 Normal-Meso 4, e9 Meso-Normal 4, e11 Meso-Medium 3
        {"MyosinEquation", 1.0, 7, 4.0 * myosin(1.25 / 1.5, 1.0)},
        {"MyosinEquation", 10.0, 7, 4.0 * 0.1},   // the change is held at -0.9
        {"MyosinEquation", 1.0, 5, 4.0 * myosin(0.5 / 1.5, 1.0)},
        {"MyosinEquation", 1.0, 11, 3.0},          // a boundary edge keeps its tonus
        {"Test1", 1.0, 5, 12.0 - 10.0 * (0.5 / 1.5 - 0.3)},
        {"Test1", 1.0, 7, 12.0 - 10.0 * (1.25 / 1.5 - 0.3)},
        {"Test1", 1.0, 9, 5.0},
        // Default: dT = (C.x - M.x) v / (W / 2); c3 is the rectangle 0..1.5 x 1..2, centroid x 0.75.
        {"Other", 0.5, 7, 4.0 * (1.0 + (0.75 - 1.25) * 0.5 / 0.75)},
        // Test2: e7 is at position 1 of c3's five edges: (|1/5 - 0.5| 4 - 1) v = 0.2 v.
        {"Test2", 1.0, 7, 4.0 * 1.2},
    };
    for (const Case& c : cases) {
        FourCells t;
        t.Cell(3).m_CellType = "Meso";
        ControlParameters& run = t.model.m_Controls;
        run.m_SpecialAction = true;
        run.m_SpecialActionName = c.action;
        run.m_SpecialActionValue = c.value;
        EXPECT_NEAR(t.Edge(c.edge).GetTonus(), c.tonus, 1e-12) << c.action << " e" << c.edge;
    }
}

TEST(CSEdge2DTonus, TumorTonusHasAFloor)
{
    struct Case {
        double special3;
        double tonus;
    };
    // e7 between c3 and c2, base tonus 1; u = sum of Special3; T = max(0.1 T, (1 + u / 2) T).
    const Case cases[] = {{-4.0, 0.1}, {1.0, 2.0}, {0.0, 1.0}};
    for (const Case& c : cases) {
        FourCells t;
        t.model.m_Controls.m_SpecialAction = true;
        t.model.m_Controls.m_SpecialActionName = "Tumor";
        t.Cell(3).m_Special3 = c.special3;
        t.Cell(2).m_Special3 = c.special3;
        EXPECT_DOUBLE_EQ(t.Edge(7).GetTonus(), c.tonus) << c.special3;
    }
}

TEST(CSEdge2DTonus, PolarizationFactor)
{
    FourCells t;
    ECCell& control = t.Control();
    control.m_Polarization = true;
    control.m_Global = true;
    control.m_GlobalDirection[0] = 1.0;
    control.m_GlobalDirection[1] = 0.0;
    control.m_PolarizationPairs = {{0.0, 0.5}};
    // Across the direction (vertical e9): 1 + A; along it (horizontal e7): 1 - A.
    EXPECT_NEAR(t.Edge(9).GetPolarizationFactor(), 1.5, 1e-12);
    EXPECT_NEAR(t.Edge(7).GetPolarizationFactor(), 0.5, 1e-12);
    EXPECT_NEAR(t.Edge(7).GetTonus(), 0.5, 1e-12);
    // A boundary edge: the outside contributes 1.
    EXPECT_NEAR(t.Edge(1).GetPolarizationFactor(), (0.5 + 1.0) / 2.0, 1e-12);
    // Without the global flag the cell's stored principal direction is used.
    control.m_Global = false;
    t.Cell(3).m_PrincipalDirection = {0, 1};
    t.Cell(2).m_PrincipalDirection = {0, 1};
    EXPECT_NEAR(t.Edge(7).GetPolarizationFactor(), 1.5, 1e-12);
}

TEST(CSEdge2DTonus, GroupFactorIsDrawnOncePerGroup)
{
    FourCells t;
    ECCell& control = t.Control();
    control.m_TonusRandomVariation = true;
    control.m_TonusRandomVariationValues[0] = 0.2;   // largest change
    control.m_TonusRandomVariationValues[1] = 1.0;   // rate per unit time
    t.model.m_Controls.m_StepSize = 0.1;
    korvo::CrtSrand(5);
    CSEdge2DA& e7 = t.Edge(7);
    CSEdge2DA& e9 = t.Edge(9);
    e7.m_GroupID = e9.m_GroupID = 100;
    const double first = e7.GetTonus();
    const double factor = e7.m_TonusAdjustFactor;
    EXPECT_GE(factor, 0.9);
    EXPECT_LE(factor, 1.1);
    EXPECT_DOUBLE_EQ(first, factor);   // base tonus 1
    control.m_TonusRandomVariation = false;
    EXPECT_DOUBLE_EQ(e9.GetGroupTonusFactor(), factor);
    EXPECT_DOUBLE_EQ(e9.GetTonus(), factor);
    // Another group draws nothing without the variation: its factor is the edge's own.
    t.Edge(8).m_TonusAdjustFactor = 1.25;
    EXPECT_DOUBLE_EQ(t.Edge(8).GetGroupTonusFactor(), 1.25);

    // With neither cell in the model the current factor comes back unchanged.
    CSEdge2DA lone;
    lone.m_pOwner = &t.model;
    lone.m_Cell1 = 77;
    lone.m_Cell2 = 10000001;
    lone.m_TonusAdjustFactor = 1.7;
    EXPECT_DOUBLE_EQ(lone.GetRandomTonusFactor(), 1.7);
}

// The readers of the tonus (pictures, ranges, output measures, the inference) read it as the
// step will take it and keep nothing: no group factor drawn or stored, no edge's factor or
// Special1 changed, no cell's special-action value drawn, no random number taken. Without a
// random variation the step then pulls with what they read.
TEST(CSEdge2DTonus, PeekTonusReadsWithoutDrawingOrKeeping)
{
    struct Case {
        const char* what;
        int edge;
        double peeked;
        void (*setup)(edgetest::FourCells&);
        bool stepTakesIt;   // the step's GetTonus (in id order) gives the value peeked
    };
    const Case cases[] = {
        // Edges 7 and 9 (both between Normal cells, base 1) in one group: 9 takes the factor
        // of 7, the group's first edge, not its own 1.5.
        {"a group's factor is its first edge's", 9, 1.0,
         [](edgetest::FourCells& t) {
             t.Edge(7).m_GroupID = t.Edge(9).m_GroupID = 100;
             t.Edge(9).m_TonusAdjustFactor = 1.5;
         },
         true},
        {"the edge's own factor in a group of its own", 9, 1.5,
         [](edgetest::FourCells& t) { t.Edge(9).m_TonusAdjustFactor = 1.5; }, true},
        // The variation's draw is d = U(-0.1, 0.1) + 1.3 - 1 held within 0.2: its middle 1.2.
        {"a varied factor, no deviation drawn", 7, 1.2,
         [](edgetest::FourCells& t) {
             ECCell& control = t.Control();
             control.m_TonusRandomVariation = true;
             control.m_TonusRandomVariationValues[0] = 0.2;
             control.m_TonusRandomVariationValues[1] = 1.0;
             t.model.m_Controls.m_StepSize = 0.1;
             t.Edge(7).m_TonusAdjustFactor = 1.3;
         },
         false},
        {"a factor a step drew", 7, 0.8, [](edgetest::FourCells& t) { t.model.m_GroupTonusFactors[7] = 0.8; }, true},
        {"the tonus table's value", 7, 2.5,
         [](edgetest::FourCells& t) {
             t.model.m_Controls.m_UseEdgeTonusFromCMMFile = true;
             t.model.m_Controls.m_ActiveTime = 3.7;
             t.model.m_CMMTonus[3.0][7] = 2.5;
             t.Edge(7).m_Special1 = 42.0;
         },
         true},
        // Edge 7 between c3 (Meso) and c2, base 4; the change (C.x - M.x) v / (W / 2) =
        // -0.5 v / 0.75 with v the cell's value, not drawn yet: the rule's 0.5.
        {"a special-action value not drawn", 7, 4.0 * (1.0 - 1.0 / 3.0),
         [](edgetest::FourCells& t) {
             t.Cell(3).m_CellType = "Meso";
             ControlParameters& run = t.model.m_Controls;
             run.m_SpecialAction = true;
             run.m_SpecialActionName = "Other";
             run.m_SpecialActionModifier = "StdDev";
             run.m_SpecialActionValue = 0.5;
             run.m_SpecialActionStdDev = 0.125;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edgetest::FourCells t;
        c.setup(t);
        const auto factors = t.model.m_GroupTonusFactors;
        std::vector<std::pair<double, double>> edges;
        for (const auto& [id, e] : t.model.m_Edges)
            edges.emplace_back(t.Edge(id).m_TonusAdjustFactor, e->m_Special1);
        korvo::CrtSrand(5);
        EXPECT_NEAR(t.Edge(c.edge).PeekTonus(), c.peeked, 1e-12);
        EXPECT_NEAR(EdgeTonusReader(t.model).Tonus(t.Edge(c.edge)), c.peeked, 1e-12);
        // Nothing kept: the next random number is the seed's first.
        const int next = korvo::CrtRand();
        korvo::CrtSrand(5);
        EXPECT_EQ(next, korvo::CrtRand());
        EXPECT_EQ(t.model.m_GroupTonusFactors, factors);
        std::size_t k = 0;
        for (const auto& [id, e] : t.model.m_Edges) {
            EXPECT_EQ(t.Edge(id).m_TonusAdjustFactor, edges[k].first) << "edge " << id;
            EXPECT_EQ(e->m_Special1, edges[k++].second) << "edge " << id;
        }
        EXPECT_LT(t.Cell(3).m_SpecialActionValue, 0.0);
        if (!c.stepTakesIt) continue;
        double stepped = 0.0;
        for (const auto& [id, e] : t.model.m_Edges) {
            const double T = t.Edge(id).GetTonus();
            if (id == c.edge) stepped = T;
        }
        EXPECT_NEAR(stepped, c.peeked, 1e-12);
    }
}

TEST(CSEdge2DTonus, TonusFromTheTonusTable)
{
    struct Case {
        double time;
        int desc;
        bool apicalFlag;
        double tonus;
    };
    const Case cases[] = {
        {3.7, -1, false, 2.5},       // the whole time 3
        {4.2, -1, false, 0.0},       // no entry for time 4
        {3.0, 10000003, false, 0.0},  // apical edges only with the first TonusABR flag
        {3.0, 10000003, true, 2.5},
    };
    for (const Case& c : cases) {
        FourCells t;
        ControlParameters& run = t.model.m_Controls;
        run.m_UseEdgeTonusFromCMMFile = true;
        run.m_ActiveTime = c.time;
        run.m_TonusABR[0] = c.apicalFlag;
        t.model.m_CMMTonus[3.0][7] = 2.5;
        t.model.m_CMMTonus[3.0][8] = 9.0;
        CSEdge2DA& e = t.Edge(7);
        e.m_Desc = c.desc;
        e.m_Special1 = 42.0;
        EXPECT_DOUBLE_EQ(e.GetTonus(), c.tonus) << c.time;
        EXPECT_DOUBLE_EQ(e.m_Special1, c.tonus) << c.time;
    }
}

TEST(CSEdge2DTonus, TonusForcePullsTheEndNodesTogether)
{
    FourCells t;
    // Node i has node index i; two degrees of freedom per node.
    t.model.m_TonusForces.assign(22, 0.0);
    CSEdge2DA& e9 = t.Edge(9);   // 6 (1.5, 1) -> 9 (1.5, 2), two Normal cells: tonus 1
    e9.ApplyTonusForce();
    EXPECT_DOUBLE_EQ(e9.m_Special1, 1.0);
    EXPECT_DOUBLE_EQ(t.model.m_TonusForces[6 * 2 + 1], 1.0);    // node 6 pulled up
    EXPECT_DOUBLE_EQ(t.model.m_TonusForces[9 * 2 + 1], -1.0);   // node 9 pulled down
    EXPECT_DOUBLE_EQ(t.model.m_TonusForces[6 * 2], 0.0);
    EXPECT_DOUBLE_EQ(t.Edge(2).GetTonusTimesLength(), 2.0);
    EXPECT_DOUBLE_EQ(t.Edge(7).GetTonusTimesLength(), 0.5);
}

TEST(CSEdge2DTonus, SpecialActionsWithDirectionsAndModifiers)
{
    // c3: the rectangle 0..1.5 x 1..2, centroid C = (0.75, 1.5), R = sqrt(1.5 / pi).
    const Vector2 C(0.75, 1.5);
    const double R = std::sqrt(1.5 / 3.14159265359);
    // Lamellipod of c3 on its radial edge e3 (2 -> 5): u points from C to node 2 (1, 0), the
    // end that is no node of c3. Edge e5 (midpoint (0.5, 1)) between c1 and c3, base tonus 1.
    Vector2 u = Vector2(1, 0) - C;
    u.Normalize();
    const double lamellipodChange = -u.Dot(Vector2(0.5, 1) - C) / R;   // about -0.654
    // Radial: the centre of the model's box (1, 1); edge e7 with midpoint (1.25, 1), base tonus 4.
    Vector2 g = Vector2(1, 1) - C;
    g.Normalize();
    const double L = (g.Dot(Vector2(1.25, 1) - C) / R + 1.0) / 2.0;
    const double radialChange = 0.3042 - (0.6252 * L * L + 0.1627 * L);

    struct Case {
        const char* what;
        const char* action;
        const char* modifier;
        int edge;
        double tonus;
    };
    const Case cases[] = {
        {"lamellipod source", "LamellipodSource", "", 5, 1.0 + lamellipodChange},
        {"lamellipod source, back only", "LamellipodSource", "BackOnly", 5, 1.0},
        {"lamellipod source, front only", "LamellipodSource", "FrontOnly", 5, 1.0 + lamellipodChange},
        {"radial", "Radial", "", 7, 4.0 * (1.0 + radialChange)},
        // Default change (C.x - M.x) v / (W / 2) = -1/3 for e7 with v = 0.5; the node box centre
        // x 1 lies left of M.x 1.25, so ToCenter turns it round.
        {"to centre", "Other", "ToCenter", 7, 4.0 * (1.0 + 1.0 / 3.0)},
        // StdDev takes the cell's own value 0.6 in place of v: -0.5 * 0.6 / 0.75.
        {"cell's own value", "Other", "StdDev", 7, 4.0 * (1.0 - 0.4)},
        // The action names FrontOnly and BackOnly hold the sign of the default change.
        {"action BackOnly", "BackOnly", "", 7, 4.0},
        {"action FrontOnly", "FrontOnly", "", 7, 4.0 * (1.0 - 1.0 / 3.0)},
    };
    for (const Case& c : cases) {
        FourCells t;
        Cell2D& c3 = t.Cell(3);
        if (std::string(c.action) != "LamellipodSource") c3.m_CellType = "Meso";
        c3.m_LamellipodSource = 1;
        c3.m_SpecialActionValue = 0.6;
        t.Edge(3).m_Lamellipod = true;
        t.Edge(3).m_LamellipodSourceCell = 3;
        t.Edge(3).m_LamellipodSourceType = "Normal";
        t.model.m_BoxMinX = t.model.m_BoxMinY = 0.0;
        t.model.m_BoxMaxX = t.model.m_BoxMaxY = 2.0;
        ControlParameters& run = t.model.m_Controls;
        run.m_SpecialAction = true;
        run.m_SpecialActionName = c.action;
        run.m_SpecialActionModifier = c.modifier;
        run.m_SpecialActionValue = std::string(c.action) == "Other" || std::string(c.action).find("Only") != std::string::npos
                                       ? 0.5
                                       : 1.0;
        EXPECT_NEAR(t.Edge(c.edge).GetTonus(), c.tonus, 1e-12) << c.what;
    }
}

TEST(CSEdge2DTonus, CollapsedCellLeavesTheTonusFinite)
{
    // c3 squeezed onto the line x = 1: zero width and zero area. The special action of its
    // edges would divide by both; the tonus stays the table's value instead.
    FourCells t;
    for (int node : {4, 5, 6, 8, 9}) t.NodeAt(node).SetXY(1, t.NodeAt(node).m_Current[1]);
    t.Cell(3).m_CellType = "Meso";
    ControlParameters& run = t.model.m_Controls;
    run.m_SpecialAction = true;
    run.m_SpecialActionName = "MyosinEquation";
    run.m_SpecialActionValue = 1.0;
    const double tonus = t.Edge(9).GetTonus();   // 6 -> 9 between c3 (Meso) and c4 (Normal)
    EXPECT_TRUE(std::isfinite(tonus));
    EXPECT_DOUBLE_EQ(tonus, 4.0);
}
