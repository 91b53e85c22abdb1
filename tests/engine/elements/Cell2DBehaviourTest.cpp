#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

using namespace cell2dtest;

namespace {

// The Windows runtime's sequence after CrtSrand(seed): the first `count` draws.
std::vector<int> Draws(unsigned seed, int count)
{
    std::vector<int> out;
    unsigned state = seed;
    for (int i = 0; i < count; ++i) {
        state = state * 214013u + 2531011u;
        out.push_back(static_cast<int>((state >> 16) & 0x7FFF));
    }
    return out;
}

// k of a chance rule of range M from the draws at `at`: one draw up to 32767, two above.
int RuleK(const std::vector<int>& d, std::size_t& at, double M)
{
    if (M <= 32767) return static_cast<int>(d[at++] * M / 32767.0);
    const double high = d[at++], low = d[at++];
    return static_cast<int>((high * 32768.0 + low) / (32768.0 * 32768.0 - 1.0) * M);
}

// The hexagon ring with every cell of type "Plain" and the controls and material that the
// cell-type rules hand out.
struct Ring {
    CMekonData model;
    Ring()
    {
        BuildHexRing(model);
        model.AddElementControl(3, "ECCell1");
        model.AddElementControl(3, "ECCell2");
        model.AddElementControl(3, "ECCell3");
        model.AddMaterial(3, "VI2", 2.0, 0.0);
        for (int id = 1; id <= 7; ++id) Cell(id).m_CellType = "Plain";
    }
    Cell2D& Cell(int id) { return CellOf(model, id); }
};

std::array<int, 3> ColorOf(const Cell2D& c) { return {c.m_Color[0], c.m_Color[1], c.m_Color[2]}; }

}  // namespace

TEST(Cell2DBehaviour, CheckAfterStepKeepsPressureAndReportsIsolatedCells)
{
    CMekonData model;
    BuildTwoSquares(model);
    Cell2D& c = CellOf(model, 1);
    OutputVariables& out = *model.m_pOutputVariables;
    out.m_RegisterNames = {"Volume1"};
    out.m_RegisterIDs = {1};
    out.m_RegisterKinds = {7};
    model.m_Multipliers = {-2.5};
    c.CalculateArea();
    c.m_InitialArea = 3.0;
    EXPECT_EQ(c.CheckAfterStep(), 1);
    EXPECT_EQ(c.m_Pressure, 2.5);
    EXPECT_EQ(c.m_Special1, 2.5);
    EXPECT_EQ(c.m_InitialArea, 3.0);

    // A cell with permeability values takes its area as its new reference.
    static_cast<ECCell&>(*model.m_ElementControls.at("CellControl")).m_Permeability = {0.1};
    EXPECT_EQ(c.CheckAfterStep(), 1);
    EXPECT_EQ(c.m_InitialArea, 1.0);

    // Two hexagons that touch nothing: each is isolated and keeps what it had.
    CMekonData apart;
    BuildHexagons(apart, {{0, 0}, {20, 0}});
    for (int id : {1, 2}) {
        Cell2D& h = CellOf(apart, id);
        h.m_Special1 = 7.0;
        h.m_Pressure = 8.0;
        EXPECT_EQ(h.CheckAfterStep(), 13);
        EXPECT_EQ(h.m_Special1, 7.0);
        EXPECT_EQ(h.m_Pressure, 8.0);
    }
    // The only cell of a model is not isolated.
    CMekonData single;
    BuildHexagons(single, {{0, 0}});
    EXPECT_EQ(CellOf(single, 1).CheckAfterStep(), 1);
}

TEST(Cell2DBehaviour, NeighbourCellTypes)
{
    Ring ring;
    ring.Cell(1).m_CellType = "Luminal";
    ring.Cell(2).m_CellType = "MyoEps";
    ring.Cell(3).m_CellType = "MyoEp";
    std::set<std::string> names;
    ring.Cell(1).GetNeighbourCellTypes(names, false);
    EXPECT_EQ(names, (std::set<std::string>{"MyoEp", "MyoEps", "Plain"}));
    ring.Cell(1).GetNeighbourCellTypes(names, true);
    EXPECT_EQ(names, (std::set<std::string>{"Luminal", "MyoEp", "MyoEps", "Plain"}));
    ring.Cell(2).GetNeighbourCellTypes(names, false);   // cells 1, 3 and 7
    EXPECT_EQ(names, (std::set<std::string>{"Luminal", "MyoEp", "Plain"}));
    EXPECT_TRUE(ring.Cell(1).HasNeighbourOfType("MyoEp"));
    EXPECT_FALSE(ring.Cell(1).HasNeighbourOfType("Luminal"));
    EXPECT_FALSE(ring.Cell(4).HasNeighbourOfType("MyoEps"));   // cell 4 borders 1, 3, 5

    // An edge naming a cell the model does not hold: that neighbour is skipped and named.
    EdgeOf(ring.model, ring.Cell(1).m_Edges[0]).ReplaceCell(2, 99);
    enginetest::LogCapture log;
    ring.Cell(1).GetNeighbourCellTypes(names, false);
    EXPECT_EQ(names, (std::set<std::string>{"MyoEp", "Plain"}));
    EXPECT_EQ(log.Captured(), "Cell2D 1: its neighbour 99 is not a Cell2D of the model\n");
}

// Cells 7 and 3 turn "Interior" one TimingSteps apart, then "Aged" once their age reaches the
// MaxAge age; every other cell keeps its type.
TEST(Cell2DBehaviour, CellSpecialActionChangesListedCellsInTurn)
{
    Ring ring;
    auto& controls = ring.model.m_Controls;
    controls.m_CellSpecialAction = true;
    controls.m_CellSpecialTimingSteps = 10;
    controls.m_CellSpecialIDs = {7, 3};
    controls.m_CellSpecialType = "Interior";
    controls.m_CellSpecialIndex = 0;
    controls.m_CellSpecialMaxAgeOn = true;
    controls.m_CellSpecialMaxAge = 5.0;
    controls.m_CellSpecialTypeAtMaxAge = "Aged";
    std::map<std::pair<int, std::string>, int> stepOf;   // (cell, type) -> step of the change
    for (int step = 1; step <= 40; ++step) {
        controls.m_ActiveStep = step;
        for (int id = 1; id <= 7; ++id) {
            Cell2D& c = ring.Cell(id);
            const std::string before = c.m_CellType;
            EXPECT_EQ(c.UpdateCellBehaviour(), 1);
            if (c.m_CellType != before) stepOf[{id, c.m_CellType}] = step;
            if (c.m_CellType == "Interior" && before != "Interior") {
                EXPECT_EQ(c.m_Age, 0.0);
                EXPECT_EQ(ColorOf(c), (std::array<int, 3>{0, 255, 0}));
            }
            if (c.m_CellType == "Aged" && before != "Aged") {
                EXPECT_EQ(ColorOf(c), (std::array<int, 3>{255, 255, 0}));
            }
        }
        for (int id = 1; id <= 7; ++id) ring.Cell(id).m_Age += 1.0;
    }
    const std::map<std::pair<int, std::string>, int> expected = {
        {{7, "Interior"}, 10}, {{7, "Aged"}, 15}, {{3, "Interior"}, 20}, {{3, "Aged"}, 25}};
    EXPECT_EQ(stepOf, expected);
    EXPECT_EQ(controls.m_CellSpecialIndex, 2);
}

// Only x is compared with the centre of the node box, within two average cell radii
// (sqrt(12 / pi) for these hexagons of area 12: 2 R = 3.91).
TEST(Cell2DBehaviour, MigratingCellSettlesNearTheMiddle)
{
    struct Case {
        int columns, rows, cell;
        bool migration;
        const char* modifier;
        const char* type;
    };
    const Case cases[] = {
        {9, 1, 5, true, "ToCenter", "Normal"},     // x 16 at the box centre
        {9, 1, 4, true, "ToCenter", "Migrate"},    // x 12, 4 from the centre
        {9, 1, 1, true, "ToCenter", "Migrate"},
        {1, 9, 1, true, "ToCenter", "Normal"},     // y 0 far below the centre 12, x within 1
        {9, 1, 5, false, "ToCenter", "Migrate"},   // migration off
        {9, 1, 5, true, "Away", "Migrate"},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildHoneycomb(model, c.columns, c.rows);
        model.m_Controls.m_Migration = c.migration;
        // Without this a settled cell on the tissue boundary would go on to become "Border2".
        model.m_Controls.m_IncludeMyoEpsForMedium = true;
        model.m_Controls.m_SpecialActionName = "Migrate";
        model.m_Controls.m_SpecialActionModifier = c.modifier;
        Cell2D& cell = CellOf(model, c.cell);
        cell.m_CellType = "Migrate";
        EXPECT_EQ(cell.UpdateCellBehaviour(), 1);
        EXPECT_EQ(cell.m_CellType, c.type) << c.columns << "x" << c.rows << " cell " << c.cell << " " << c.modifier;
        if (cell.m_CellType == "Normal") {
            EXPECT_EQ(ColorOf(cell), (std::array<int, 3>{255, 255, 180}));
        }
    }
}

TEST(Cell2DBehaviour, EVLCellAwayFromTheBoundaryTurnsLiquid)
{
    Ring ring;
    for (int id : {1, 2}) {
        ring.Cell(id).m_CellType = "EVL";
        ring.Cell(id).m_InitialArea = 50.0;
        ring.Cell(id).UpdateCellBehaviour();
    }
    const Cell2D& inner = ring.Cell(1);
    EXPECT_EQ(inner.m_CellType, "Liquid");
    EXPECT_EQ(inner.m_ControlName, "ECCell2");
    EXPECT_EQ(inner.m_MaterialName, "VI2");
    EXPECT_EQ(inner.m_MaterialType, 3);
    EXPECT_EQ(inner.m_InitialArea, 2.0);
    EXPECT_EQ(ColorOf(inner), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(ring.Cell(2).m_CellType, "EVL");   // touches the tissue boundary
    EXPECT_EQ(ring.Cell(2).m_InitialArea, 50.0);
}

// A rule that would hand the cell a control or material the model lacks names what is
// missing and leaves the cell as it was.
TEST(Cell2DBehaviour, MissingControlOrMaterialIsNamedAndTheCellStays)
{
    struct Case {
        const char* drop;        // control or material removed from the model
        bool isControl;
        const char* message;
    };
    const Case cases[] = {
        {"VI2", false, "Cell2D 1 does not become \"Liquid\": the model has no material \"VI2\"\n"},
        {"ECCell2", true, "Cell2D 1 does not become \"Liquid\": the model has no cell control \"ECCell2\"\n"},
    };
    for (const Case& c : cases) {
        Ring ring;
        if (c.isControl) ring.model.DeleteElementControl(c.drop);
        else ring.model.DeleteMaterial(c.drop);
        Cell2D& cell = ring.Cell(1);
        cell.m_CellType = "EVL";
        cell.m_InitialArea = 50.0;
        enginetest::LogCapture log;
        EXPECT_EQ(cell.UpdateCellBehaviour(), 1);
        EXPECT_EQ(log.Captured(), c.message);
        EXPECT_EQ(cell.m_CellType, "EVL");
        EXPECT_EQ(cell.m_ControlName, "CellControl");
        EXPECT_EQ(cell.m_MaterialName, "VICell");
        EXPECT_EQ(cell.m_InitialArea, 50.0);
    }
    // A control of that name that is not a cell control is refused the same way.
    Ring ring;
    ring.model.DeleteElementControl("ECCell2");
    ring.model.AddElementControl(2, "ECCell2");
    ring.Cell(1).m_CellType = "EVL";
    enginetest::LogCapture log;
    ring.Cell(1).UpdateCellBehaviour();
    EXPECT_EQ(ring.Cell(1).m_CellType, "EVL");
    EXPECT_NE(log.Captured().find("no cell control \"ECCell2\""), std::string::npos);
}

TEST(Cell2DBehaviour, BorderCellsNextToMyoEpsOrOnTheBoundary)
{
    using Color = std::array<int, 3>;
    {
        Ring ring;   // IncludeMyoEpsForMedium on: the MyoEps neighbour decides
        ring.model.m_Controls.m_IncludeMyoEpsForMedium = true;
        Cell2D& c = ring.Cell(1);
        c.m_CellType = "Normal";
        c.m_Age = 10.0;
        ring.Cell(2).m_CellType = "MyoEps";
        c.UpdateCellBehaviour();
        EXPECT_EQ(c.m_CellType, "Border2");
        EXPECT_EQ(c.m_Age, 0.0);
        EXPECT_EQ(ColorOf(c), (Color{0, 170, 0}));
        c.m_Age = 50.0;
        c.UpdateCellBehaviour();
        EXPECT_EQ(c.m_CellType, "Border2");   // only after an age above 50
        c.m_Age = 50.5;
        c.UpdateCellBehaviour();
        EXPECT_EQ(c.m_CellType, "Border");
        EXPECT_EQ(c.m_Age, 0.0);
        EXPECT_EQ(ColorOf(c), (Color{0, 102, 0}));
        c.UpdateCellBehaviour();
        EXPECT_EQ(c.m_CellType, "Border");
        ring.Cell(2).m_CellType = "Plain";   // the MyoEps neighbour is gone
        c.m_Age = 3.0;
        c.UpdateCellBehaviour();
        EXPECT_EQ(c.m_CellType, "Normal");
        EXPECT_EQ(c.m_Age, 0.0);
        EXPECT_EQ(ColorOf(c), (Color{128, 255, 0}));
    }
    {
        Ring ring;   // off: the tissue boundary decides
        for (int id : {1, 2}) ring.Cell(id).m_CellType = "Normal";
        ring.Cell(3).m_CellType = "Border";
        ring.Cell(1).UpdateCellBehaviour();
        ring.Cell(2).UpdateCellBehaviour();
        ring.Cell(3).UpdateCellBehaviour();
        EXPECT_EQ(ring.Cell(1).m_CellType, "Normal");
        EXPECT_EQ(ring.Cell(2).m_CellType, "Border2");
        EXPECT_EQ(ring.Cell(3).m_CellType, "Border");
        ring.Cell(1).m_CellType = "Border";
        ring.Cell(1).UpdateCellBehaviour();
        EXPECT_EQ(ring.Cell(1).m_CellType, "Normal");
    }
}

// The chance rules draw whenever type and neighbours qualify, whatever the age: the number
// of draws a call takes shows which rules ran.
TEST(Cell2DBehaviour, ChanceRulesDrawOnlyForQualifyingCells)
{
    struct Case {
        const char* type;
        const char* neighbour;   // type of cell 2, a neighbour of the centre cell 1
        double age;
        int draws;
    };
    const Case cases[] = {
        {"Luminal", "MyoEp", 30, 0},    // protected by the MyoEp neighbour
        {"Luminal", "MyoEps", 30, 3},   // rules a (one draw) and b (two draws)
        {"Luminal", "MyoEps", 5, 3},    // young cells draw all the same
        {"Hyper", "MyoEp", 30, 0},
        {"Hyper", "Plain", 30, 1},
        {"Cancer", "MyoEp", 30, 2},     // rule d takes no notice of MyoEp
        {"Plain", "Plain", 30, 0},
    };
    for (const Case& c : cases) {
        Ring ring;
        ring.Cell(1).m_CellType = c.type;
        ring.Cell(1).m_Age = c.age;
        ring.Cell(2).m_CellType = c.neighbour;
        const unsigned seed = 99;
        korvo::CrtSrand(seed);
        ring.Cell(1).UpdateCellBehaviour();
        EXPECT_EQ(ring.Cell(1).m_CellType, c.type);
        EXPECT_EQ(korvo::CrtRand(), Draws(seed, c.draws + 1).back()) << c.type << " next to " << c.neighbour;
    }
}

// Each rule changes the cell when its k comes up and the cell is older than 25; k of 0..100000
// can be any whole number (1 and 5 included).
TEST(Cell2DBehaviour, ChanceRulesChangeTheCellAtTheirDraw)
{
    struct Case {
        const char* from;
        int skip;          // draws of earlier rules that must not fire
        double M;
        int k;
        const char* to;
        const char* control;
        std::array<int, 3> color;
    };
    const Case cases[] = {
        {"Luminal", 0, 7000, 2, "Hyper", "ECCell1", {255, 0, 255}},
        {"Luminal", 1, 100000, 1, "Cancer", "ECCell3", {255, 158, 142}},
        {"Hyper", 0, 3000, 3, "Cancer", "ECCell3", {255, 158, 142}},
        {"Cancer", 0, 100000, 5, "Meta", "ECCell1", {0, 255, 255}},
    };
    for (const Case& c : cases) {
        // The first seed whose draws fire this rule and no earlier one.
        unsigned seed = 0;
        for (;; ++seed) {
            const std::vector<int> d = Draws(seed, 3);
            std::size_t at = 0;
            if (c.skip == 1 && RuleK(d, at, 7000) == 2) continue;
            if (RuleK(d, at, c.M) == c.k) break;
        }
        for (double age : {30.0, 20.0}) {
            Ring ring;
            Cell2D& cell = ring.Cell(1);
            cell.m_CellType = c.from;
            cell.m_Age = age;
            korvo::CrtSrand(seed);
            cell.UpdateCellBehaviour();
            if (age > 25) {
                EXPECT_EQ(cell.m_CellType, c.to) << c.from << " seed " << seed;
                EXPECT_EQ(cell.m_ControlName, c.control);
                EXPECT_EQ(ColorOf(cell), c.color);
            } else {
                EXPECT_EQ(cell.m_CellType, c.from) << c.from << " seed " << seed;
            }
        }
        // Without the control the rule assigns, the cell stays and the log names it.
        Ring ring;
        ring.model.DeleteElementControl(c.control);
        Cell2D& cell = ring.Cell(1);
        cell.m_CellType = c.from;
        cell.m_Age = 30.0;
        enginetest::LogCapture log;
        korvo::CrtSrand(seed);
        cell.UpdateCellBehaviour();
        EXPECT_EQ(cell.m_CellType, c.from);
        EXPECT_NE(log.Captured().find(std::string("no cell control \"") + c.control + "\""), std::string::npos);
    }
}

TEST(Cell2DBehaviour, OnlyPhaseOneAsksForADivision)
{
    for (int phase : {-1, 0, 1, 2, 3}) {
        Ring ring;
        ring.Cell(1).m_MitosisPhase = phase;
        enginetest::LogCapture log;
        EXPECT_EQ(ring.Cell(1).UpdateCellBehaviour(), 1);
        EXPECT_EQ(log.Count("Dividing Cell2D element 1\n"), phase == 1 ? 1 : 0) << phase;
    }
}
