#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"

using namespace cell2dtest;

namespace {

constexpr double kPi = 3.14159265359;

ECCell& Control(CMekonData& m) { return static_cast<ECCell&>(*m.m_ElementControls.at("CellControl")); }

// One cell alone: a regular n-gon of circumradius r about the origin, edges to the outside;
// nodes numbered, step size dt, load vectors sized.
Cell2D& BuildPolygonCell(CMekonData& m, int n, double r = 2.0, double dt = 1.0)
{
    PrepareModel(m);
    std::vector<int> edges;
    for (int k = 0; k < n; ++k) AddNode(m, k + 1, r * std::cos(2 * kPi * k / n), r * std::sin(2 * kPi * k / n));
    for (int k = 0; k < n; ++k) {
        AddEdge(m, k + 1, k + 1, (k + 1) % n + 1, 1, kOutside);
        edges.push_back(k + 1);
    }
    Cell2D& cell = AddCell(m, 1, edges);
    m.RebuildNodeEdgeLookup();
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    m.m_Controls.m_StepSize = dt;
    m.m_TotalDofs = 2 * n;
    m.m_BodyForces.assign(static_cast<std::size_t>(2 * n), 0.0);
    return cell;
}

double PolygonArea(int n, double r) { return 0.5 * n * r * r * std::sin(2 * kPi / n); }

// Sum of |load| over the model's load vector.
double LoadSize(const CMekonData& m)
{
    double s = 0.0;
    for (double f : m.m_BodyForces) s += std::fabs(f);
    return s;
}

BCFunction* AreaConstraint(CMekonData& m, const std::string& name)
{
    auto it = m.m_BoundaryConditions.find(name);
    return it == m.m_BoundaryConditions.end() ? nullptr : dynamic_cast<BCFunction*>(it->second.get());
}

}  // namespace

TEST(Cell2DGrowth, FirstStepMeasuresTheAreaAndTakesItAsReference)
{
    CMekonData m;
    Cell2D& cell = BuildPolygonCell(m, 6);
    cell.UpdateGeometry();
    EXPECT_EQ(cell.m_NodeIDs.size(), 6u);
    EXPECT_NEAR(cell.m_Area, PolygonArea(6, 2.0), 1e-12);
    EXPECT_EQ(cell.m_InitialArea, cell.m_Area);
    EXPECT_EQ(cell.m_GrowthRate, 0.0);
}

TEST(Cell2DGrowth, TargetAreaByNumberOfSides)
{
    struct Case {
        int sides;
        double target;
    };
    const Case cases[] = {{3, 10}, {4, 20}, {5, 30}, {9, 30}};
    for (const Case& c : cases) {
        CMekonData m;
        Cell2D& cell = BuildPolygonCell(m, c.sides);
        m.m_Controls.m_TargetAreasOn = true;
        m.m_Controls.m_TargetAreas = {10, 20, 30};
        cell.UpdateGeometry();
        EXPECT_EQ(cell.m_InitialArea, c.target) << c.sides << " sides";
    }
}

// Mitosis N = 3 steps at rate r = 0.2; growth phase of G = 5 steps; step size 0.5, reference
// area 12, regrow area 6: the growth-phase rate is (1/5) / 0.5 x 6 / 12 = 0.2.
TEST(Cell2DGrowth, MitosisPhasesSetTheGrowthRateStepByStep)
{
    struct Case {
        const char* name;
        int startPhase;
        bool growth;
        std::vector<double> rates;   // after each UpdateGeometry
        std::vector<int> phases;
    };
    const Case cases[] = {
        {"shrinking before division", 0, false, {-0.2, -0.2, -0.2}, {0, 0, 1}},
        {"regrowth without growth", 2, false, {0.2, 0.2, 0.2, 0.0, 0.0}, {2, 2, 2, -1, -1}},
        {"regrowth then growth",
         2,
         true,
         {0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.0, 0.0},
         {2, 2, 2, 3, 3, 3, 3, 3, -1, -1}},
    };
    for (const Case& c : cases) {
        CMekonData m;
        Cell2D& cell = BuildPolygonCell(m, 6, 2.0, 0.5);
        MitosisRule& rule = m.m_Controls.m_Mitosis[0];
        rule.m_Value6 = 3;
        rule.m_Value7 = 0.2;
        rule.m_Growth = c.growth;
        rule.m_GrowthValue = 5;
        cell.m_InitialArea = 12;
        cell.m_RegrowArea = 6;
        cell.m_MitosisPhase = c.startPhase;
        for (std::size_t s = 0; s < c.rates.size(); ++s) {
            // A cell that left its phases keeps the rate of its last step.
            cell.UpdateGeometry();
            EXPECT_NEAR(cell.m_GrowthRate, c.rates[s], 1e-12) << c.name << ", step " << s + 1;
            EXPECT_EQ(cell.m_MitosisPhase, c.phases[s]) << c.name << ", step " << s + 1;
        }
        if (c.growth) {
            EXPECT_EQ(cell.m_RegrowArea, 0.0) << "the growth phase ends with its regrow area spent";
        }
    }
}

TEST(Cell2DGrowth, RandomRateShrinksLargeCellsAndGrowsSmallOnes)
{
    struct Case {
        double areaOverReference;
        int sign;   // of every drawn rate; 0: either
    };
    const Case cases[] = {{1.15, -1}, {0.85, 1}, {1.0, 0}};
    for (const Case& c : cases) {
        int positive = 0, negative = 0;
        for (unsigned seed = 1; seed <= 20; ++seed) {
            korvo::CrtSrand(seed);
            CMekonData m;
            Cell2D& cell = BuildPolygonCell(m, 6);
            ECCell& control = Control(m);
            control.m_Random = true;
            control.m_RandomMinSteps = control.m_RandomMaxSteps = 3;
            control.m_RandomAmplitude = 0.1;
            cell.m_InitialArea = PolygonArea(6, 2.0) / c.areaOverReference;
            cell.UpdateGeometry();
            EXPECT_EQ(cell.m_RandomRateSteps, 2) << "the step of the draw counts";
            (cell.m_GrowthRate > 0 ? positive : negative) += 1;
            // No new draw until the count runs out: three steps per rate.
            const double rate = cell.m_GrowthRate;
            cell.UpdateGeometry();
            cell.UpdateGeometry();
            EXPECT_EQ(cell.m_GrowthRate, rate);
            EXPECT_EQ(cell.m_RandomRateSteps, 0);
        }
        if (c.sign > 0) {
            EXPECT_EQ(negative, 0) << c.areaOverReference;
        } else if (c.sign < 0) {
            EXPECT_EQ(positive, 0) << c.areaOverReference;
        } else {
            EXPECT_TRUE(positive > 0 && negative > 0) << "either sign within 10 %";
        }
    }
}

TEST(Cell2DGrowth, GrowthBecomesAnAreaConstraintOfOneStep)
{
    CMekonData m;
    Cell2D& cell = BuildPolygonCell(m, 6);
    ECCell& control = Control(m);
    control.m_VolumeConstraint = true;
    control.m_ModifyThickness = true;
    cell.m_GrowthRate = 0.01;
    cell.UpdateGeometry();
    EXPECT_EQ(cell.m_VolumeConstraintName, "Volume1");
    BCFunction* f = AreaConstraint(m, "Volume1");
    ASSERT_NE(f, nullptr);
    // dt x target x rate: the reference is the area of the first step.
    EXPECT_NEAR(f->m_Value, 1.0 * PolygonArea(6, 2.0) * 0.01, 1e-12);
    EXPECT_NEAR(cell.m_Thickness, 1.0 / 1.01, 1e-15);

    // The next step replaces it; without growth the constraint holds the reference area.
    cell.m_GrowthRate = 0.0;
    cell.UpdateGeometry();
    EXPECT_EQ(m.m_BoundaryConditions.size(), 1u);
    ASSERT_NE(AreaConstraint(m, "Volume1"), nullptr);
    EXPECT_NEAR(cell.m_Thickness, 1.0 / 1.01, 1e-15) << "thickness follows growth only";
}

// Step after step the area condition leaves with DeleteConstraints and comes back under its
// name; whatever carries that name at the start of a step (here a node condition added
// between two steps) is replaced, and the conditions around it stay where they are.
TEST(Cell2DGrowth, TheAreaConditionComesBackUnderItsNameAmongOtherConditions)
{
    CMekonData m;
    Cell2D& cell = BuildPolygonCell(m, 6);
    Control(m).m_VolumeConstraint = true;
    for (const char* name : {"Volume0", "Volume10", "Volume", "Volume1a"}) m.AddBoundaryCondition(BoundaryCondition::kNode, name);
    const auto namesInOrder = [&m] {
        std::vector<std::string> names;
        for (const auto& [name, bc] : m.m_BoundaryConditions) names.push_back(name);
        return names;
    };
    const std::vector<std::string> all = {"Volume", "Volume0", "Volume1", "Volume10", "Volume1a"};
    for (int step = 0; step < 4; ++step) {
        if (step == 2) m.AddBoundaryCondition(BoundaryCondition::kNode, "Volume1");   // in the way
        cell.UpdateGeometry();
        EXPECT_EQ(namesInOrder(), all) << "step " << step;
        BCFunction* f = AreaConstraint(m, "Volume1");
        ASSERT_NE(f, nullptr) << "step " << step;
        EXPECT_TRUE(f->m_ElementConstraint);
        EXPECT_EQ(f->m_ElementID, 1);
        EXPECT_EQ(f->m_NodeIDs.size(), 6u) << "this step's gradient only, step " << step;
        cell.DeleteConstraints();
        EXPECT_EQ(m.m_BoundaryConditions.count("Volume1"), 0u) << "step " << step;
        EXPECT_EQ(m.m_BoundaryConditions.size(), 4u) << "step " << step;
    }
}

// Target areas by time from the table of the "_CMMArea.csv" file, linear between whole times.
TEST(Cell2DGrowth, AreaChangeFromTheTableOfTargetAreas)
{
    struct Case {
        double time;
        double target;   // 0: no change (a time missing from the table)
    };
    const Case cases[] = {{2.0, 10.0}, {2.25, 11.0}, {2.5, 12.0}, {3.5, 0.0}};
    for (const Case& c : cases) {
        CMekonData m;
        Cell2D& cell = BuildPolygonCell(m, 6);
        Control(m).m_VolumeConstraint = true;
        m.m_Controls.m_UseEdgeTonusFromCMMFile = true;
        m.m_Controls.m_AreaChange = true;
        m.m_Controls.m_ActiveTime = c.time;
        m.m_CMMArea[2.0][1] = 10.0;
        m.m_CMMArea[3.0][1] = 14.0;
        cell.UpdateGeometry();
        BCFunction* f = AreaConstraint(m, "Volume1");
        ASSERT_NE(f, nullptr) << c.time;
        const double expected = c.target == 0.0 ? 0.0 : c.target - PolygonArea(6, 2.0);
        EXPECT_NEAR(f->m_Value, expected, 1e-12) << "time " << c.time;
    }
}

TEST(Cell2DLoads, ActiveLoadsAndTheirSumInSpecial2)
{
    struct Case {
        const char* name;
        double apical;
        bool pressure;        // VolumePressure 4 on a cell at 90 % of its reference area
        double pulseTime;     // < 0: no pulse; else the time of a pulse of amplitude 3, duration 2 from 10
        bool loaded;          // something reaches the load vector
        double special2;
        bool pulseActive;
    };
    const Case cases[] = {
        {"apical tension above 1e-9", 5e-9, false, -1, true, 5e-9, false},
        {"apical tension above -1e-8", -5e-9, false, -1, false, -5e-9, false},
        {"apical tension", 2.0, false, -1, true, 2.0, false},
        {"volume pressure", 1.0, true, -1, true, 1.0 - 0.4, false},
        {"pulse at its peak", 0.0, false, 11.0, true, 3.0, true},
        {"pulse at its end", 0.0, false, 12.0, false, 0.0, false},
    };
    for (const Case& c : cases) {
        CMekonData m;
        Cell2D& cell = BuildPolygonCell(m, 6);
        ECCell& control = Control(m);
        control.m_ApicalTension = c.apical;
        cell.UpdateGeometry();
        if (c.pressure) {
            control.m_VolumePressure = true;
            control.m_VolumePressureValue = 4.0;
            cell.m_InitialArea = cell.m_Area / 0.9;
        }
        if (c.pulseTime >= 0) {
            cell.m_PulseActive = cell.m_Contracting = true;
            cell.m_PulseStart = 10.0;
            cell.m_PulseAmplitude = 3.0;
            cell.m_PulseDuration = 2.0;
            m.m_Controls.m_ActiveTime = c.pulseTime;
        }
        cell.AddActiveLoads();
        EXPECT_NEAR(cell.m_Special2, c.special2, 1e-12) << c.name;
        if (c.loaded) {
            EXPECT_GT(LoadSize(m), 1e-10) << c.name;
        } else {
            EXPECT_LT(LoadSize(m), 1e-10) << c.name;
        }
        EXPECT_EQ(cell.m_PulseActive, c.pulseActive) << c.name;
        EXPECT_EQ(cell.m_Contracting, c.pulseActive && c.pulseTime >= 0) << c.name;
    }
}

TEST(Cell2DGrowth, NucleusNodesAreDrawnEachStep)
{
    korvo::CrtSrand(7);
    CMekonData m;
    Cell2D& cell = BuildPolygonCell(m, 6);
    cell.m_Nucleus = 2;
    std::size_t total = 0;
    for (int step = 0; step < 50; ++step) {
        cell.UpdateGeometry();
        for (int id : cell.m_NucleusNodes) EXPECT_TRUE(cell.HasNode(id));
        EXPECT_LE(cell.m_NucleusNodes.size(), 6u);
        total += cell.m_NucleusNodes.size();
    }
    // About 80 % of the 300 node draws tie the node to the nucleus.
    EXPECT_GT(total, 200u);
    EXPECT_LT(total, 280u);
}
