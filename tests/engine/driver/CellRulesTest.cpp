#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/ControlParameters.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

// The cell rules of the run controls on hand-drawn Cell2D tissues: how many cells each rule
// takes per pass and which ones.

namespace {

using cell2dtest::CellOf;

// A honeycomb whose cells know their areas, stepped with dt 1.
void BuildTissue(CMekonData& model, int columns, int rows)
{
    cell2dtest::BuildHoneycomb(model, columns, rows);
    for (auto& [id, element] : model.m_Elements) {
        static_cast<Cell2D&>(*element).CalculateArea();
        element->m_Age = 10.0 + 0.5 * id;
    }
    model.m_CurrentStep = 1.0;
    korvo::CrtSrand(11);
}

std::set<int> CellsInPhase(CMekonData& model, int phase)
{
    std::set<int> ids;
    for (auto& [id, element] : model.m_Elements)
        if (static_cast<Cell2D&>(*element).m_MitosisPhase == phase) ids.insert(id);
    return ids;
}

// One "Mitosis" rule with the given rate kind (0 dimensionless, 1 percent, 2 number) and
// weight kind (0 Oldest, 1 Largest, 2 ExponentSided, 3 AspectRatio).
void SetMitosis(CMekonData& model, double rate, int rateKind, int weightKind)
{
    ControlParameters& c = model.m_Controls;
    c.m_Mitosis[0].m_Rate = rate;
    c.m_MitosisRateMode = rateKind;
    c.m_MitosisDivisionOrder = weightKind;
}

TEST(CellRules, MitosisChoosesTheCellsItsPopulationGrowsByInEachPass)
{
    const struct {
        const char* what;
        double rate;
        int rateKind;
        std::vector<int> perPass;
    } cases[] = {
        // 0.5, 1.0, 1.5, ... above the 60 counted cells: a cell every second pass.
        {"a number of 0.5 per pass", 0.5, 2, {1, 0, 1, 0, 1, 0}},
        // 0.49 + 0.5 stays below 1; 0.98 + 0.5 does not.
        {"a number of 0.49 per pass", 0.49, 2, {0, 1, 0, 1, 0, 1}},
        // 60 * 1.01^n: 60.6, 61.206, 61.818, 62.436, 63.061, 63.691.
        {"1 percent of the population", 0.01, 1, {1, 0, 1, 0, 1, 1}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        CMekonData model;
        BuildTissue(model, 10, 6);
        SetMitosis(model, t.rate, t.rateKind, 1);
        Model driver(&model);
        std::size_t marked = 0;
        for (std::size_t pass = 0; pass < t.perPass.size(); ++pass) {
            ASSERT_EQ(driver.ApplyMitosis(), 1);
            const std::size_t now = CellsInPhase(model, 1).size();
            EXPECT_EQ(static_cast<int>(now - marked), t.perPass[pass]) << "pass " << pass + 1;
            marked = now;
        }
        EXPECT_EQ(model.m_Controls.m_Mitosis[0].m_Value3, 60 + static_cast<int>(marked));
    }
}

// Cells next to one chosen in the same pass are passed over; the picking goes on until the
// pass's number is reached or no candidate is left, so with a large number every kind of
// weight leaves a set of chosen cells that touch none of each other and miss no cell that
// touches none of them.
TEST(CellRules, MitosisNeverChoosesTwoAdjacentCellsInOnePass)
{
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE("weight kind " + std::to_string(kind));
        CMekonData model;
        BuildTissue(model, 6, 5);
        SetMitosis(model, 1000.0, 2, kind);
        Model driver(&model);
        driver.m_Renumber = false;
        driver.ApplyMitosis();
        const std::set<int> chosen = CellsInPhase(model, 1);
        ASSERT_FALSE(chosen.empty());
        EXPECT_TRUE(driver.m_Renumber);
        for (auto& [id, element] : model.m_Elements) {
            const std::set<int> next = static_cast<Cell2D&>(*element).GetNeighbourIDs(true);
            int chosenNext = 0;
            for (int n : next) chosenNext += static_cast<int>(chosen.count(n));
            if (chosen.count(id)) EXPECT_EQ(chosenNext, 0) << "chosen cell " << id << " has a chosen neighbour";
            else EXPECT_GT(chosenNext, 0) << "cell " << id << " was left out with no chosen neighbour";
        }
        // The sides of the chosen cells: bin 0 their number, the others their fractions.
        const std::vector<double>& h = model.m_DivisionHistogram;
        EXPECT_EQ(h[0], static_cast<double>(chosen.size()));
        double sum = 0.0;
        for (int k = 1; k < 16; ++k) sum += h[static_cast<std::size_t>(k)];
        EXPECT_NEAR(sum, 1.0, 1e-12);
    }

    // Two adjacent squares and two divisions due: one is chosen, the other is its neighbour.
    CMekonData model;
    cell2dtest::BuildTwoSquares(model);
    model.m_CurrentStep = 1.0;
    SetMitosis(model, 2.0, 2, 1);
    Model(&model).ApplyMitosis();
    EXPECT_EQ(CellsInPhase(model, 1).size(), 1u);
}

// The draws of "ExponentSided" run over the weights as first built and take one of 32768
// values: beside a cell of 40 sides (weight e^50) the hexagons (e^7.5) cannot be drawn at
// all, except the last candidate, which a draw of the whole total takes. Once those two are
// taken the picking ends instead of drawing for ever.
TEST(CellRules, WeightedPickingEndsWhenNoDrawCanReachACandidate)
{
    CMekonData model;
    BuildTissue(model, 4, 4);
    SetMitosis(model, 16.0, 2, 2);
    Cell2D& big = CellOf(model, 1);
    const std::vector<int> edges = big.m_Edges;
    while (big.m_Edges.size() < 40) big.m_Edges.insert(big.m_Edges.end(), edges.begin(), edges.end());
    big.m_Edges.resize(40);
    Model(&model).ApplyMitosis();
    EXPECT_EQ(CellsInPhase(model, 1), (std::set<int>{1, 16}));
}

TEST(CellRules, LargestPrefersCellsOfTheInitialModelThenTheLargerOnes)
{
    CMekonData model;
    BuildTissue(model, 4, 4);
    SetMitosis(model, 1.0, 2, 1);
    // Counted already, so the areas below are not measured again before the choice.
    model.m_Controls.m_Mitosis[0].m_Value2 = 16.0;
    model.m_Controls.m_Mitosis[0].m_Value3 = 16;
    CellOf(model, 3).m_BirthTime = 5.0;
    CellOf(model, 3).m_Area = 1000.0;   // born later: no area makes up for it
    CellOf(model, 9).m_Area = 12.5;     // the largest of the initial cells
    Model driver(&model);
    driver.ApplyMitosis();
    EXPECT_EQ(CellsInPhase(model, 1), std::set<int>{9});

    // A sixth value above 0 marks the chosen cell for the shrinking phase first.
    model.m_Controls.m_Mitosis[0].m_Value6 = 3;
    driver.ApplyMitosis();
    EXPECT_EQ(CellsInPhase(model, 0).size(), 1u);
    EXPECT_EQ(CellsInPhase(model, 1), std::set<int>{9});
}

TEST(CellRules, TheLaterRulesTakeTheLargestInsideTheirRegionWithoutExclusion)
{
    // Centres of the 4 x 4 honeycomb: (4i + 2 (j mod 2), 3j). The region holds only the cell
    // at (6, 3), cell 6; two divisions are due.
    for (int rule = 1; rule < 3; ++rule) {
        SCOPED_TRACE("rule " + std::to_string(rule + 1));
        CMekonData model;
        BuildTissue(model, 4, 4);
        MitosisRule& r = model.m_Controls.m_Mitosis[rule];
        // Growth by the dimensionless ratio times the population: next to none at this rate.
        r.m_Rate = 1e-9;
        r.m_Value2 = 16.0;
        r.m_Value3 = 14;   // two divisions due
        r.m_Region = true;
        const double region[4] = {5.0, 7.0, 2.0, 4.0};
        std::copy(region, region + 4, r.m_RegionValues);
        Model driver(&model);
        ASSERT_EQ(rule == 1 ? driver.ApplyMitosis2() : driver.ApplyMitosis3(), 1);
        EXPECT_EQ(r.m_Value3, 16);
        EXPECT_EQ(CellsInPhase(model, 1), std::set<int>{6});
        EXPECT_EQ(CellOf(model, 6).m_RegionMark, rule == 2 ? 3 : 0);
    }

    // Without a region they take the largest weights, neighbours or not.
    CMekonData model;
    BuildTissue(model, 4, 4);
    MitosisRule& r = model.m_Controls.m_Mitosis[1];
    r.m_Rate = 1e-9;
    r.m_Value2 = 16.0;
    r.m_Value3 = 14;
    r.m_DivisionOrder = 1;
    CellOf(model, 1).m_Area = 13.0;
    CellOf(model, 2).m_Area = 12.5;   // next to cell 1
    Model(&model).ApplyMitosis2();
    EXPECT_EQ(CellsInPhase(model, 1), (std::set<int>{1, 2}));
}

TEST(CellRules, HighAspectRatioMarksOneCellPerPassUnderMitosisAndEveryOneUnderTheOthers)
{
    for (int rule = 0; rule < 3; ++rule) {
        SCOPED_TRACE("rule " + std::to_string(rule + 1));
        CMekonData model;
        BuildTissue(model, 3, 3);
        const double ratio = CellOf(model, 1).GetAspectRatio();
        for (int id : {2, 5}) CellOf(model, id).m_MitosisPhase = 2;   // dividing already: left alone
        MitosisRule& r = model.m_Controls.m_Mitosis[rule];
        r.m_HighAspectRatio = true;
        r.m_AspectRatio = ratio - 1e-9;   // every cell of the honeycomb is at or above it
        Model driver(&model);
        driver.m_Renumber = false;
        const int applied = rule == 0 ? driver.ApplyMitosis() : rule == 1 ? driver.ApplyMitosis2() : driver.ApplyMitosis3();
        ASSERT_EQ(applied, 1);
        EXPECT_TRUE(driver.m_Renumber);
        if (rule == 0) EXPECT_EQ(CellsInPhase(model, 1), std::set<int>{1});
        else EXPECT_EQ(CellsInPhase(model, 1).size(), 7u);
    }
}

TEST(CellRules, RegionLeftAtADeletedCellWarnsEveryPassAndTheRegionStays)
{
    CMekonData model;
    BuildTissue(model, 4, 4);
    SetMitosis(model, 0.1, 2, 1);
    MitosisRule& r = model.m_Controls.m_Mitosis[0];
    r.m_Region = true;
    const double region[4] = {-10.0, 100.0, -10.0, 100.0};
    std::copy(region, region + 4, r.m_RegionValues);
    r.m_RegionLeftAtCell = true;
    r.m_RegionLeftAtCellID = 6;
    Model driver(&model);
    driver.ApplyMitosis();
    EXPECT_DOUBLE_EQ(r.m_RegionValues[0], 6.0) << "the left side follows cell 6's node centroid";

    model.m_Elements.erase(6);
    enginetest::LogCapture log;
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(driver.ApplyMitosis(), 1);
    EXPECT_EQ(log.Count("WARNING: RegionLeftAtCell Cell in Mitosis Control No Longer Exists\n\tLeft Region Location "
                        "No Longer updating...\n"),
              3);
    EXPECT_DOUBLE_EQ(r.m_RegionValues[0], 6.0);
}

// 100 cells of a 10 x 10 honeycomb.
void SetContraction(CMekonData& model, double rate)
{
    ControlParameters& c = model.m_Controls;
    c.m_Contraction[0] = rate;
    c.m_Contraction[1] = 2.0;   // amplitude 2 +- 0.5
    c.m_Contraction[3] = 0.5;
    c.m_Contraction[2] = 8.0;   // duration 8 +- 1
    c.m_Contraction[4] = 1.0;
}

std::vector<int> ContractingNow(CMekonData& model)
{
    std::vector<int> ids;
    for (auto& [id, element] : model.m_Elements)
        if (static_cast<Cell2D&>(*element).m_Contracting) ids.push_back(id);
    return ids;
}

TEST(CellRules, ContractionStartsPulsesAsItsExpectedNumberAddsUp)
{
    const struct {
        double rate;
        std::vector<int> passesWithAPulse;   // of passes 1 to 13
    } cases[] = {
        {0.01, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        // 0.2 a pass: 0.2 + 0.4 + 0.5 reaches 1 in the third pass, then every fifth.
        {0.002, {3, 8, 13}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.rate);
        CMekonData model;
        BuildTissue(model, 10, 10);
        SetContraction(model, t.rate);
        Model driver(&model);
        std::vector<int> passes;
        std::size_t before = 0;
        for (int pass = 1; pass <= 13; ++pass) {
            model.m_Controls.m_ActiveTime = pass;
            enginetest::LogCapture log;
            driver.ApplyContraction();
            const std::vector<int> now = ContractingNow(model);
            if (now.size() > before) passes.push_back(pass);
            EXPECT_EQ(static_cast<std::size_t>(log.Count(" Contracting\n")), now.size() - before);
            before = now.size();
        }
        EXPECT_EQ(passes, t.passesWithAPulse);
        for (int id : ContractingNow(model)) {
            const Cell2D& cell = CellOf(model, id);
            EXPECT_TRUE(cell.m_PulseActive);
            EXPECT_GE(cell.m_PulseStart, 1.0);
            EXPECT_LE(std::fabs(cell.m_PulseAmplitude - 2.0), 0.5);
            EXPECT_LE(std::fabs(cell.m_PulseDuration - 8.0), 1.0);
        }
    }
}

TEST(CellRules, ContractionTakesOnlyIdleCellsOfTheNamedTypes)
{
    CMekonData model;
    BuildTissue(model, 10, 10);
    for (int id = 1; id <= 100; id += 2) CellOf(model, id).m_CellType = "Other";
    CellOf(model, 2).m_Contracting = true;   // pulsing already
    CellOf(model, 2).m_PulseStart = 0.0;
    ControlParameters& c = model.m_Controls;
    SetContraction(model, 1.0);   // 100 due in one pass
    c.m_ContractionTypesOn = true;
    c.m_ContractionTypes = {"Normal"};
    model.m_Controls.m_ActiveTime = 4.0;
    Model(&model).ApplyContraction();
    for (auto& [id, element] : model.m_Elements) {
        const Cell2D& cell = static_cast<Cell2D&>(*element);
        EXPECT_EQ(cell.m_Contracting, cell.m_CellType == "Normal") << id;
        if (id != 2 && cell.m_Contracting) {
            EXPECT_EQ(cell.m_PulseStart, 4.0) << id;
        }
    }
    EXPECT_EQ(CellOf(model, 2).m_PulseStart, 0.0) << "a pulsing cell is not started again";
}

TEST(CellRules, MigrationRetypesInteriorCellsFarFromTheMiddle)
{
    const struct {
        const char* what;
        int columns;
        double fraction;
        int expected;   // cells re-typed
    } cases[] = {
        {"10 of 100 wanted, 4 migrating already", 10, 0.1, 6},
        {"fewer wanted than migrate already", 10, 0.03, 0},
        // Centres at x 0 to 10 around the box's middle 5, two radii about 3.9 away: only the
        // cells of the two outer columns are far enough, and they lie on the boundary.
        {"no interior cell far from the middle", 3, 0.5, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        CMekonData model;
        BuildTissue(model, t.columns, 10);
        for (int id : {12, 13, 14, 15}) CellOf(model, id).m_CellType = "Migrate";
        model.m_Controls.m_Mitosis[0].m_Value2 = 100.0;   // the population the rules share
        model.m_Controls.m_Migration = true;
        model.m_Controls.m_MigrationValue = t.fraction;
        Model(&model).MigrateCells();
        const Vector2 centre = model.GetNodeBoxCenter();
        const double R = model.m_pOutputVariables->GetAverageCellRadius();
        int retyped = 0;
        for (auto& [id, element] : model.m_Elements) {
            Cell2D& cell = static_cast<Cell2D&>(*element);
            if (cell.m_CellType != "Migrate" || (id >= 12 && id <= 15)) continue;
            ++retyped;
            EXPECT_FALSE(cell.HasBoundaryNode()) << id;
            EXPECT_GT(std::fabs(cell.GetNodeCentroid().x - centre.x), 2.0 * R) << id;
            EXPECT_EQ(cell.m_Color[0], 175);
        }
        EXPECT_EQ(retyped, t.expected);
    }
}

// The rules reach the cells through the solve pass: a marked cell divides in the same pass.
TEST(CellRules, APassDividesTheCellsTheRulesMark)
{
    CMekonData model;
    BuildTissue(model, 4, 4);
    SetMitosis(model, 1.0, 2, 1);
    for (auto& [id, element] : model.m_Elements)
        if (id != 7) static_cast<Cell2D&>(*element).m_BirthTime = 1.0;
    Model driver(&model);
    driver.m_Renumber = false;
    ASSERT_EQ(driver.ProcessTopologyChanges(), 0);
    EXPECT_EQ(model.m_Elements.size(), 17u);
    EXPECT_EQ(CellOf(model, 7).m_MitosisPhase, 2) << "cell 7 divided and regrows";
    EXPECT_TRUE(driver.m_Renumber);
}

}  // namespace
