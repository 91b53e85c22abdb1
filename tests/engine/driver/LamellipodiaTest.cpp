#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

// The lamellipodia rule of two-dimensional cells: how many are due, which cells get them and
// what a new lamellipod carries.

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

}  // namespace
