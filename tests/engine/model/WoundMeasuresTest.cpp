#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "tests/TestPaths.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/SidedPatch.h"

using namespace cell2dtest;

namespace {

// The wound-healing example: 7 x 7 regular hexagons of side 10, cell 25 in the middle the
// "Wound", cell 26 beside it a "Ring1" cell.
constexpr int kWound = 25;
const double kHexArea = 1.5 * std::sqrt(3.0) * 100.0;

void LoadWoundExample(CMekonData& m)
{
    m.m_FileName = (std::filesystem::path(KORVO_EXAMPLES) / "wound-healing.txt").string();
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    m.RebuildNodeEdgeLookup();   // as the run does before its first step
}

std::map<int, std::string> CellTypes(const CMekonData& m)
{
    std::map<int, std::string> types;
    for (const auto& [id, e] : m.m_Elements)
        if (e->m_ElementType == 4) types[id] = static_cast<const Cell2D&>(*e).m_CellType;
    return types;
}

struct Shape {
    double circM = 0, circS = 0, crinM = 0, crinS = 0, wedgeM = 0, wedgeS = 0, isoM = 0, isoS = 0;
    double woundArea = 0, ring1 = 0, woundCirc = 0, woundCrin = 0, ring2 = 0;
    int result = 0;
};

Shape MeasureShape(CMekonData& m)
{
    Shape s;
    s.result = m.GetWoundShapeStatistics(s.circM, s.circS, s.crinM, s.crinS, s.wedgeM, s.wedgeS, s.isoM, s.isoS,
                                         s.woundArea, s.ring1, s.woundCirc, s.woundCrin, s.ring2);
    return s;
}

}  // namespace

// Regular hexagons around one wound hexagon: ring 1 holds six hexagons, every junction is an
// even three-way junction, every other cell has the same circularity.
TEST(WoundMeasures, HexagonsAroundOneWound)
{
    CMekonData m;
    LoadWoundExample(m);
    const Shape s = MeasureShape(m);
    ASSERT_EQ(s.result, 1);
    EXPECT_NEAR(s.ring1, 6.0 * kHexArea, 1e-9);
    EXPECT_NEAR(s.woundArea, kHexArea, 1e-9);
    EXPECT_NEAR(s.isoM, 1.0, 1e-12);
    EXPECT_NEAR(s.isoS, 0.0, 1e-12);
    EXPECT_NEAR(s.circS, 0.0, 1e-12);
    EXPECT_NEAR(s.circM, 4.0 * 3.14159265358979 * kHexArea / 3600.0, 1e-12);   // perimeter 60
    EXPECT_NEAR(s.woundCirc, s.circM, 1e-12);
    EXPECT_EQ(s.crinM, 0.0) << "hexagons whose corners are all junctions do not bend";
    EXPECT_EQ(s.ring2, 0.0);

    // A "Ring2" cell adds its area; the types of the model stay as they were.
    static_cast<Cell2D&>(*m.m_Elements.at(1)).m_CellType = "Ring2";
    const auto types = CellTypes(m);
    EXPECT_NEAR(MeasureShape(m).ring2, kHexArea, 1e-9);
    EXPECT_EQ(CellTypes(m), types);
}

TEST(WoundMeasures, NoWoundCellIsReportedAndGivesZeros)
{
    enginetest::LogCapture log;
    CMekonData m;
    BuildHexRing(m);
    CellOf(m, 1).m_CellType = "wound";   // only exactly "Wound" counts here
    const Shape s = MeasureShape(m);
    EXPECT_EQ(s.result, -1);
    EXPECT_EQ(log.Captured(), "Error: Wound Cell Not Detected\n");
    EXPECT_EQ(s.ring1 + s.woundArea + s.circM + s.isoM, 0.0);
}

// The tension averages classify the cells in their own table: wound 1, border 2 to 7, the
// outside not counted. The model's types, "Ring2" included, stay.
TEST(WoundMeasures, TensionAveragesLeaveTheCellTypesAlone)
{
    CMekonData m;
    BuildHexagons(m, {{0, 0}, {4, 0}, {2, 3}, {-2, 3}, {-4, 0}, {-2, -3}, {2, -3}, {8, 0}});
    CellOf(m, 1).m_CellType = "Wound";
    CellOf(m, 8).m_CellType = "Ring2";
    const auto types = CellTypes(m);
    // Special1 of an edge: 1 wound-border, 2 border-border, 3 border-normal, 4 to the outside.
    for (auto& [id, base] : m.m_Edges) {
        auto& e = static_cast<CSEdge2DA&>(*base);
        const bool w1 = e.HasCell(1), b1 = e.m_Cell1 >= 2 && e.m_Cell1 <= 7, b2 = e.m_Cell2 >= 2 && e.m_Cell2 <= 7;
        e.m_Special1 = w1 ? 1.0 : e.IsBoundaryEdge() ? 4.0 : (b1 && b2) ? 2.0 : 3.0;
    }
    double wb = -1, bb = -1, bn = -1, nn = -1;
    ASSERT_EQ(m.GetWoundTensionAverages(1, wb, bb, bn, nn), 1);
    EXPECT_EQ(wb, 1.0);
    EXPECT_EQ(bb, 2.0);
    EXPECT_EQ(bn, 3.0);
    EXPECT_EQ(nn, 0.0) << "no edge between two normal cells: 0, not 0/0";
    EXPECT_EQ(CellTypes(m), types);
    EXPECT_EQ(m.GetWoundTensionAverages(99, wb, bb, bn, nn), -1);
    EXPECT_EQ(wb + bb + bn + nn, 0.0);
}

// The outline of a wound region as one polygon: a square cell, then two squares side by side.
TEST(WoundMeasures, WoundRegionShape)
{
    CMekonData m;
    BuildTwoSquares(m);
    CellOf(m, 1).m_CellType = "Wound";
    double aspect = 0, angle = 0;
    int edges = 0;
    ASSERT_EQ(m.MeasureWoundRegion(1, aspect, angle, edges), 1);
    EXPECT_NEAR(aspect, 1.0, 1e-12);
    EXPECT_EQ(edges, 4);

    CellOf(m, 2).m_CellType = "Wound";   // the 2 x 1 rectangle of both cells
    ASSERT_EQ(m.MeasureWoundRegion(2, aspect, angle, edges), 1);
    EXPECT_NEAR(aspect, 2.0, 1e-12);
    EXPECT_NEAR(std::fabs(angle), 0.0, 1e-9);
    EXPECT_EQ(edges, 6);
}

// A wound region whose first cell lies inside it: the outline still goes round the region,
// and the wound merge, which takes it, replaces the seven cells by one.
TEST(WoundMeasures, WoundOutlineFromAnInnerFirstCell)
{
    CMekonData m;
    BuildHexagons(m, {{0, 0}, {4, 0}, {2, 3}, {-2, 3}, {-4, 0}, {-2, -3}, {2, -3}, {8, 0}, {-8, 0}});
    for (int id = 1; id <= 7; ++id) CellOf(m, id).m_CellType = "Wound";
    std::vector<int> outline;
    ASSERT_EQ(m.GetWoundBoundaryEdges(outline), 1);
    EXPECT_EQ(outline.size(), 18u) << "six hexagons' three outer edges each";
    for (std::size_t k = 0; k < outline.size(); ++k) {
        const auto& a = EdgeOf(m, outline[k]);
        const auto& b = EdgeOf(m, outline[(k + 1) % outline.size()]);
        EXPECT_NE(a.GetCommonNode(b), Cell2D::kNone) << "edges " << a.m_ID << " and " << b.m_ID << " follow each other";
    }

    MusicalCell2D topology(m);
    const int merged = topology.MergeWoundCells();
    ASSERT_NE(merged, CMekonData::kNotFound);
    ASSERT_GT(merged, 0);
    EXPECT_EQ(CellOf(m, merged).m_Edges, outline);
    std::vector<int> wounds;
    EXPECT_EQ(m.GetCell2DIDsOfType("Wound", wounds), 1);

    CMekonData none;
    BuildHexRing(none);
    EXPECT_EQ(none.GetWoundBoundaryEdges(outline), -1);
    EXPECT_TRUE(outline.empty());
}

TEST(WoundMeasures, ClustersOfCellsOfOneType)
{
    // A row of 8 squares (cells 1-8) over a row of 8 (cells 9-16) and so on: sided patch ids
    // j * 8 + i + 1.
    struct Case {
        const char* name;
        std::vector<int> wounds;
        std::vector<std::vector<int>> clusters;
    };
    const Case cases[] = {
        {"two rows of three", {4, 5, 6, 20, 21, 22}, {{4, 5, 6}, {20, 21, 22}}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        CMekonData m;
        sidedpatch::Build(m, 8, 4, 1.0, 0.0);
        for (int id : c.wounds) CellOf(m, id).m_CellType = "Wound";
        std::vector<std::vector<int>> clusters{{99}};
        const int n = m.GroupCellsOfType("Wound", clusters);
        EXPECT_EQ(n, static_cast<int>(clusters.size())) << c.name;
        EXPECT_EQ(clusters, c.clusters) << c.name;
    }
    // The chain 7 - 3 - 9 as hexagons: 3 touches both, 7 and 9 do not touch; the cluster
    // starts at the smallest id and grows by the smallest touching id.
    CMekonData m;
    BuildHexagons(m, {{0, 0}, {40, 0}, {4, 0}, {40, 40}, {80, 0}, {80, 40}, {8, 0}, {120, 0}, {2, 3}});
    for (int id : {3, 7, 9}) CellOf(m, id).m_CellType = "Wound";
    std::vector<std::vector<int>> clusters;
    ASSERT_EQ(m.GroupCellsOfType("Wound", clusters), 1);
    EXPECT_EQ(clusters[0], (std::vector<int>{3, 7, 9}));
}

// R = (T / N) (L / A) / ((V / N) 2 (H / N)); N counts the "Normal" cells only, the sums run
// over all cells.
TEST(WoundMeasures, TauRatioAndGamma)
{
    CMekonData m;
    sidedpatch::Build(m, 2, 1, 1.0, 0.0);   // two unit squares, viscosity 1, thickness 1
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_CellTypeNames = {"Normal", "Wound", "Medium"};
    control.m_EdgeProperties = {2.0, 5.0, 1.0, 3.0, 1.0, 0.0};   // NN 2, NW 5, NM 1, WW 3, WM 1, MM 0
    // L: the shared edge, and the six outer edges at half their length.
    const double A = 2.0, Lm = 4.0;
    ASSERT_DOUBLE_EQ(m.m_pOutputVariables->GetTotalEdgeLength(), Lm);
    EXPECT_NEAR(m.CalculateTauRatio(), (4.0 / 2) * (Lm / A) / ((2.0 / 2) * 2.0 * (2.0 / 2)), 1e-12);
    EXPECT_NEAR(m.CalculateGamma(), 2.0, 1e-12);

    CellOf(m, 2).m_CellType = "Wound";   // N = 1, T = 2 + 3
    EXPECT_NEAR(m.CalculateTauRatio(), (5.0 / 1) * (Lm / A) / ((2.0 / 1) * 2.0 * (2.0 / 1)), 1e-12);
    EXPECT_NEAR(m.CalculateGamma(), 5.0, 1e-12);
    CellOf(m, 1).m_CellType = "Wound";
    EXPECT_EQ(m.CalculateTauRatio(), -1.0);
    EXPECT_EQ(m.CalculateGamma(), -1.0);
}
