#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/Node.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

// The lamellipodia rules of two-dimensional cells and between three-dimensional cells: how
// many are due, which cells get them and what a new lamellipod carries.

namespace {

using namespace cell2dtest;
using enginetest::LogCapture;

struct Tissue {
    CMekonData model;
    Model run{&model};
    Tissue()
    {
        BuildHoneycomb(model, 5, 5);
        model.m_CurrentStep = 1.0;
        model.m_FirstStep = false;
        korvo::CrtSrand(7);
        for (auto& [id, element] : model.m_Elements) static_cast<Cell2D&>(*element).SetNodesFromEdges();
        model.m_Controls.m_LamRate = 0.5;
    }
    int LamellipodEdges() const
    {
        int n = 0;
        for (const auto& [id, edge] : model.m_Edges) n += static_cast<const CSEdge2DA&>(*edge).m_Lamellipod ? 1 : 0;
        return n;
    }
};

// "ConstantLiving" 5 with 3 living lamellipodia makes 2; with 5 living none is due.
TEST(Lamellipodia, ConstantLivingTopsUpTheLivingLamellipodia)
{
    for (const int living : {3, 5}) {
        SCOPED_TRACE(living);
        Tissue t;
        t.model.m_Controls.m_LamConstantLiving = 5;
        for (int id = 1; id <= living; ++id) EdgeOf(t.model, id).m_Lamellipod = true;
        LogCapture log;
        EXPECT_EQ(t.run.CreateLamellipodia(), living == 3 ? 1 : 0);
        EXPECT_EQ(log.Count("Creating Lamellipod from Cell"), 5 - living) << log.Captured();
        EXPECT_EQ(t.LamellipodEdges(), 5);
        EXPECT_EQ(t.model.m_Controls.m_LamValue4, 5 - living);
        // Each new lamellipod belongs to a different cell, which counts it.
        int sources = 0;
        for (const auto& [id, element] : t.model.m_Elements) sources += static_cast<Cell2D&>(*element).m_LamellipodSource;
        EXPECT_EQ(sources, 5 - living);
    }
}

// A new lamellipod records its source cell, type, start length and age; its edge is a radial
// edge at a corner of the source cell (not one of its own edges).
TEST(Lamellipodia, NewLamellipodCarriesItsSourceAndStrength)
{
    Tissue t;
    t.model.m_Controls.m_LamConstantLiving = 1;
    t.model.m_Controls.m_LamValue5 = 3.5;
    ASSERT_EQ(t.run.CreateLamellipodia(), 1);
    int found = 0;
    for (const auto& [id, edge] : t.model.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        if (!e.m_Lamellipod) continue;
        ++found;
        Cell2D& source = CellOf(t.model, static_cast<int>(e.m_LamellipodSourceCell));
        EXPECT_EQ(source.m_LamellipodSource, 1);
        EXPECT_EQ(e.m_LamellipodSourceType, "Normal");
        EXPECT_DOUBLE_EQ(e.m_LamellipodStartLength, e.GetLength());
        EXPECT_EQ(e.m_LamellipodAge, 0.0);
        EXPECT_EQ(e.m_Strength, 3.5);
        EXPECT_FALSE(e.HasCell(source.m_ID));
        EXPECT_TRUE(source.HasNode(static_cast<int>(e.m_Node1)) || source.HasNode(static_cast<int>(e.m_Node2)));
    }
    EXPECT_EQ(found, 1);
}

TEST(Lamellipodia, RuleOffStillMovesMigratingCellsToPlusX)
{
    Tissue t;
    t.model.m_Controls.m_LamRate = 0.0;
    CellOf(t.model, 13).m_CellType = "Migrate";   // the middle of the honeycomb
    LogCapture log;
    EXPECT_EQ(t.run.CreateLamellipodia(), -1);
    EXPECT_EQ(log.Count("Creating Lamellipod from Cell 13,"), 1) << log.Captured();
    ASSERT_EQ(t.LamellipodEdges(), 1);
    for (const auto& [id, edge] : t.model.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        if (!e.m_Lamellipod) continue;
        // The radial edge leaves the cell towards +x.
        const Vector2 centre = CellOf(t.model, 13).GetNodeCentroid();
        EXPECT_GT(e.GetMidPoint(false).x, centre.x + 1.5);
        EXPECT_EQ(e.m_LamellipodSourceType, "Migrate");
    }
    // A cell with its lamellipod makes no second one.
    EXPECT_EQ(t.run.CreateLamellipodia(), -1);
    EXPECT_EQ(t.LamellipodEdges(), 1);
}

TEST(Lamellipodia, NoFreeCellIsReportedAndChangesNothing)
{
    Tissue t;
    t.model.m_Controls.m_LamConstantLiving = 100;
    for (auto& [id, element] : t.model.m_Elements) static_cast<Cell2D&>(*element).m_LamellipodSource = 1;
    LogCapture log;
    EXPECT_EQ(t.run.CreateLamellipodia(), -1);
    EXPECT_EQ(log.Count("Not enough free Cells to Generate Lamellipodia...\n"), 1);
    EXPECT_EQ(t.LamellipodEdges(), 0);
    // With a cell type asked for, the same is silent.
    t.model.m_Controls.m_LamCellTypeOn = true;
    LogCapture quiet;
    EXPECT_EQ(t.run.CreateLamellipodia(), -1);
    EXPECT_EQ(quiet.Count("Not enough free Cells"), 0);
}

// With "StdDev" each strength is the record's plus a normal draw, never below 1; a priority
// cell comes first and its flag is cleared.
TEST(Lamellipodia, StrengthDrawsStayAtLeastOneAndThePriorityCellComesFirst)
{
    Tissue t;
    ControlParameters& c = t.model.m_Controls;
    c.m_LamConstantLiving = 12;
    c.m_LamValue5 = 1.0;
    c.m_LamStdDevOn = true;
    c.m_LamStdDev = 5.0;
    c.m_PriorityLamellipod = true;
    c.m_Priority = 7;
    ASSERT_EQ(t.run.CreateLamellipodia(), 1);
    EXPECT_FALSE(c.m_PriorityLamellipod);
    EXPECT_EQ(CellOf(t.model, 7).m_LamellipodSource, 1);
    int ones = 0, above = 0;
    for (const auto& [id, edge] : t.model.m_Edges) {
        const auto& e = static_cast<const CSEdge2DA&>(*edge);
        if (!e.m_Lamellipod) continue;
        EXPECT_GE(e.m_Strength, 1.0);
        (e.m_Strength == 1.0 ? ones : above) += 1;
    }
    EXPECT_EQ(ones + above, 12);
    EXPECT_GT(ones, 0) << "about half the draws fall below 1";
    EXPECT_GT(above, 0);
}

// A new lamellipod shorter than "ExtendShorterThan" reaches on along its edge, away from the
// cell, over at most "ExtendMaxEdgeGroups" further edge groups; all of it belongs to the cell.
TEST(Lamellipodia, AShortLamellipodIsExtendedAwayFromItsCell)
{
    struct Case {
        bool extend;
        double shorterThan;
        int maxGroups;
        int edges;
    };
    // The edge is sqrt(5) long; every edge of the honeycomb is a group of its own.
    const Case cases[] = {{false, 1000.0, 2, 1}, {true, 1000.0, 2, 3}, {true, 1000.0, 1, 2}, {true, 2.0, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extend << " " << c.shorterThan << " " << c.maxGroups);
        Tissue t;
        t.model.NumberEdgeGroupsByCellPair();
        ControlParameters& p = t.model.m_Controls;
        p.m_LamConstantLiving = 1;
        p.m_LamCellTypeOn = true;
        p.m_LamCellType = "Leader";
        CellOf(t.model, 11).m_CellType = "Leader";   // centre (0, 6), at the left side
        p.m_LamDirected = true;
        p.m_LamDirection[0] = 2.0;   // its radial edge (2, 7) -> (4, 8)
        p.m_LamDirection[1] = 1.0;
        p.m_LamExtendShorterThan = c.extend;
        p.m_LamExtendLength = c.shorterThan;
        p.m_LamMaxEdgeGroups = c.maxGroups;
        LogCapture log;
        ASSERT_EQ(t.run.CreateLamellipodia(), 1);
        EXPECT_EQ(log.Count("Creating Lamellipod from Cell 11,"), c.edges) << log.Captured();
        EXPECT_EQ(t.LamellipodEdges(), c.edges);
        EXPECT_EQ(CellOf(t.model, 11).m_LamellipodSource, c.edges);
        // The edges run on from the cell's corner (2, 7), each further to the right.
        double d = 0.0;
        int node = t.model.FindNearestNode(2.0, 7.0, d, false);
        for (int k = 0; k < c.edges; ++k) {
            const Node* from = t.model.FindNode(node);
            int next = -1;
            for (int slot : from->m_EdgeSlots) {
                const auto* e = dynamic_cast<const CSEdge2DA*>(t.model.FindEdge(slot));
                if (!e || !e->m_Lamellipod) continue;
                const int other = e->GetOtherNode(node);
                if (t.model.FindNode(other)->m_Current[0] > from->m_Current[0]) next = other;
                EXPECT_EQ(e->m_LamellipodSourceCell, 11u);
            }
            ASSERT_NE(next, -1) << "edge " << k + 1 << " of the chain";
            node = next;
        }
    }
}

// Between three-dimensional cells: of a row of three "Green" cubes with two lamellipodia due,
// the cells without an edge leaving them towards +x make none, so cubes 1 and 2 get one each:
// cube 1 along edge 13 to cube 3, which turns "Blue"; cube 2 along edge 21, whose far node
// has too few edges to name a cell. Living lamellipodia count against "ConstantLiving".
TEST(Lamellipodia, LamellipodiaBetweenThreeDimensionalCells)
{
    CMekonData m(enginetest::DataFile("foam/cube-row.txt"));
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    Model run(&m);
    m.m_CurrentStep = 0.1;
    m.m_Controls.m_ActiveTime = 3.0;
    m.m_Controls.m_LamRate = 1.0;
    m.m_Controls.m_LamConstantLiving = 2;
    korvo::CrtSrand(7);
    m.m_FirstStep = false;
    EXPECT_EQ(run.CreateLamellipodia(), -1) << "not a two-dimensional model";
    LogCapture log;
    ASSERT_EQ(run.CreateLamellipodiaBetweenCells(), 1);
    EXPECT_EQ(log.Count("Creating Lamellipod from Cell 1, in Edge 13, to Cell 3\n"), 1) << log.Captured();
    EXPECT_EQ(log.Count("Creating Lamellipod from Cell 2, in Edge 21, to Cell -1\n"), 1) << log.Captured();
    EXPECT_EQ(log.Count("Creating Lamellipod"), 2);
    for (const auto& [id, edge] : m.m_Edges) {
        const auto& e = static_cast<const CSEdge3DA&>(*edge);
        EXPECT_EQ(e.m_LamellipodActive, id == 13 || id == 21) << id;
        if (!e.m_LamellipodActive) continue;
        EXPECT_EQ(e.m_LamellipodSourceCell, id == 13 ? 1 : 2);
        EXPECT_EQ(e.m_LamellipodTargetCell, id == 13 ? 3 : -1);
        EXPECT_EQ(e.m_LamellipodStart, 3.0);
        EXPECT_GE(e.m_LamellipodDuration, 10.0);
        EXPECT_LE(e.m_LamellipodDuration, 15.0);
    }
    auto type = [&](int id) { return static_cast<const Cell3D&>(*m.m_Elements.at(id)).m_CellType; };
    EXPECT_EQ(type(1), "Green");
    EXPECT_EQ(type(2), "Green");
    EXPECT_EQ(type(3), "Blue");
    EXPECT_EQ(m.m_pOutputVariables->NumCreatedPseudopods, 2);
    EXPECT_EQ(m.m_pOutputVariables->CountPseudopods(), 2);
    // Two living: none due.
    EXPECT_EQ(run.CreateLamellipodiaBetweenCells(), 0);
    // By rate: rate x dt per pass (0.5 here), rounded: one in the first pass, none in the
    // second. With the edges of both cells pulling already, the one due goes to one of them
    // all the same: its edge starts pulling again from now.
    m.m_Controls.m_LamConstantLiving = -1;
    m.m_Controls.m_LamRate = 5.0;
    m.m_Controls.m_LamValue3 = 0.0;   // counting starts afresh
    m.m_Controls.m_ActiveTime = 4.0;
    LogCapture again;
    EXPECT_EQ(run.CreateLamellipodiaBetweenCells(), 1);
    EXPECT_EQ(m.m_Controls.m_LamValue3, 0.5);
    EXPECT_EQ(m.m_Controls.m_LamValue4, 1);
    EXPECT_EQ(run.CreateLamellipodiaBetweenCells(), 0);
    EXPECT_EQ(m.m_Controls.m_LamValue4, 1);
    EXPECT_EQ(again.Count("Creating Lamellipod"), 1);
    EXPECT_EQ(m.m_pOutputVariables->CountPseudopods(), 2);
    EXPECT_EQ(m.m_pOutputVariables->NumCreatedPseudopods, 3);
    const auto& e13 = static_cast<const CSEdge3DA&>(*m.m_Edges.at(13));
    const auto& e21 = static_cast<const CSEdge3DA&>(*m.m_Edges.at(21));
    EXPECT_EQ((e13.m_LamellipodStart == 4.0) + (e21.m_LamellipodStart == 4.0), 1) << "one edge started again";
    EXPECT_TRUE(e13.m_LamellipodActive && e21.m_LamellipodActive);
    // The rule is off at rate 0, and outside XYZ.
    m.m_Controls.m_LamRate = 0.0;
    EXPECT_EQ(run.CreateLamellipodiaBetweenCells(), -1);
    Tissue flat;
    EXPECT_EQ(flat.run.CreateLamellipodiaBetweenCells(), -1);
}

}  // namespace

// "SortByType" weighs a "Dark" cell's lamellipod four times when the cells at its edge's two
// ends, which the lamellipod pushes it between, are both "Light". In the ring the edge of the
// centre cell 1 towards cell 2 (on its right) ends at the corners it shares with cells 3
// (above right) and 7 (below right); the sides of the edge are cells 1 and 2.
TEST(Lamellipodia, SortByTypeWeighsADarkCellBetweenTwoLightCellsFourTimes)
{
    struct Case {
        const char* what;
        const char* centre;
        std::vector<int> light;
        double factor;
    };
    const Case cases[] = {
        {"both ends light", "Dark", {3, 7}, 4.0},
        {"both ends and the far side light", "Dark", {2, 3, 7}, 4.0},
        {"one end light", "Dark", {3}, 1.0},
        {"only the far side light", "Dark", {2}, 1.0},
        {"a cell that is not dark", "Normal", {3, 7}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData model;
        BuildHexRing(model);
        for (auto& [id, element] : model.m_Elements) static_cast<Cell2D&>(*element).m_CellType = "Normal";
        CellOf(model, 1).m_CellType = c.centre;
        for (int id : c.light) CellOf(model, id).m_CellType = "Light";
        int edge = -1;
        for (const auto& [id, e] : model.m_Edges) {
            const auto& e2 = static_cast<const CSEdge2DA&>(*e);
            if ((e2.m_Cell1 == 1 && e2.m_Cell2 == 2) || (e2.m_Cell1 == 2 && e2.m_Cell2 == 1)) edge = id;
        }
        ASSERT_GT(edge, 0);
        EXPECT_EQ(LamellipodSortFactor(model, CellOf(model, 1), edge), c.factor);
    }
}
