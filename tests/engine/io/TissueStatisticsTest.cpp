#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Patch.h"
#include "engine/elements/Tri.h"
#include "engine/io/GroupDisplacements.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/TestPaths.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/SidedPatch.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/elements3d/CellModel3D.h"

using namespace cell2dtest;

// A 5 x 2 patch of unit squares whose edges all carry tonus 2: W = 5, H = 2. The vertical
// cuts (x = 5k/6) cross the three horizontal edges of a column; the horizontal cuts
// (y = k/3) cross the six vertical edges of a row, except y = 1, a node row, where the edges
// of both rows and the five horizontal edges lying on it cross.
TEST(TissueStatistics, CutStressesThroughTheTissue)
{
    CMekonData m;
    sidedpatch::Build(m, 5, 2, 1.0, 0.0);
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_CellTypeNames = {"Normal", "Medium"};
    control.m_EdgeProperties = {2.0, 2.0, 0.0};
    ASSERT_DOUBLE_EQ(static_cast<CSEdge2DA&>(*m.m_Edges.at(1)).GetTonus(), 2.0);
    OutputVariables& out = *m.m_pOutputVariables;
    EXPECT_EQ(out.UpdateDetailedMFStress(), -1.0);
    EXPECT_NEAR(out.MFStressXAvgCuts, 3 * 2.0 / 2.0, 1e-12);
    EXPECT_NEAR(out.MFCountXAvgCuts, 3.0, 1e-12);
    EXPECT_NEAR(out.MFStressTAvgCuts, 0.0, 1e-12);
    EXPECT_NEAR(out.MFCountTAvgCuts, 3.0, 1e-12);
    EXPECT_NEAR(out.MFStressYAvgCuts, (4 * 6 * 2.0 / 5.0 + 12 * 2.0 / 5.0) / 5.0, 1e-12);
    EXPECT_NEAR(out.MFCountYAvgCuts, (4 * 6 + 12 + 5) / 5.0, 1e-12);
    // Square cells: the composite shape is round and lies along x, so the constitutive stress
    // of the direction-weighted tension has no shear part.
    EXPECT_NEAR(out.MFStressTConstit, 0.0, 1e-9);
    EXPECT_GT(out.MFStressXConstit, 0.0);
    EXPECT_GT(out.MFStressYConstit, 0.0);

    // A tissue of one node has no height to divide by: zeros.
    CMekonData dot;
    cell2dtest::PrepareModel(dot);
    cell2dtest::AddNode(dot, 1, 0, 0);
    dot.m_pOutputVariables->UpdateDetailedMFStress();
    EXPECT_EQ(dot.m_pOutputVariables->MFStressXAvgCuts, 0.0);
    EXPECT_EQ(dot.m_pOutputVariables->MFStressXConstit, 0.0);
}

// The tensor of a temporary patch (line tension 1): round cells give an isotropic stress at
// every angle; an elongated shape's larger stress follows the angle.
TEST(TissueStatistics, PatchTensorComponents)
{
    CMekonData m;
    const OutputVariables& out = *m.m_pOutputVariables;
    double xx = 0, yy = 0, xy = 0;
    for (double angle : {0.0, 30.0, 90.0}) {
        ASSERT_EQ(out.PatchTensorComponents(1.0, angle, 20, 100.0, 100.0, xx, yy, xy), 1);
        EXPECT_NEAR(xx, yy, 1e-9) << angle;
        EXPECT_NEAR(xy, 0.0, 1e-9) << angle;
    }
    out.PatchTensorComponents(2.0, 0.0, 20, 100.0, 100.0, xx, yy, xy);
    EXPECT_GT(xx, yy);
    double xx90 = 0, yy90 = 0;
    out.PatchTensorComponents(2.0, 90.0, 20, 100.0, 100.0, xx90, yy90, xy);
    EXPECT_NEAR(xx90, yy, 1e-9);
    EXPECT_NEAR(yy90, xx, 1e-9);
}

// The density of a patch triangle: its cells per unit area.
TEST(TissueStatistics, PatchDensity)
{
    CMekonData m;
    cell2dtest::PrepareModel(m);
    m.AddMaterial(5, "CPatch", 1.0, 0.0);
    m.AddElement(1, 7);
    auto& tri = static_cast<Tri&>(*m.m_Elements.at(7));
    tri.m_MaterialName = "CPatch";
    tri.m_MaterialType = 5;
    tri.m_numCells = 20.0;
    tri.m_Area = 4.0;
    EXPECT_EQ(m.m_pOutputVariables->GetPatchDensity(7), 5.0);
    EXPECT_EQ(m.m_pOutputVariables->GetPatchDensity(8), 0.0);
    tri.m_Area = 0.0;
    EXPECT_EQ(m.m_pOutputVariables->GetPatchDensity(7), 0.0);
}

// A wound of one hexagon, then of two: the outline's length, the cells' area, the number of
// outline edges and of distinct neighbours (the group's own cells among them).
TEST(TissueStatistics, WoundClusterOutline)
{
    CMekonData m;
    m.m_FileName = (std::filesystem::path(KORVO_EXAMPLES) / "wound-healing.txt").string();
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    m.RebuildNodeEdgeLookup();
    OutputVariables& out = *m.m_pOutputVariables;
    double perimeter = 0, area = 0, kappa = 0, alpha = 0;
    int edges = 0, neighbours = 0;
    out.MeasureCellGroup("Wound", {25}, perimeter, area, kappa, alpha, edges, neighbours);
    EXPECT_NEAR(perimeter, 60.0, 1e-9);
    EXPECT_NEAR(area, 1.5 * std::sqrt(3.0) * 100.0, 1e-9);
    EXPECT_NEAR(kappa, 1.0, 1e-9);
    EXPECT_EQ(edges, 6);
    EXPECT_EQ(neighbours, 6);

    static_cast<Cell2D&>(*m.m_Elements.at(26)).m_CellType = "Wound";
    out.MeasureCellGroup("Wound", {25, 26}, perimeter, area, kappa, alpha, edges, neighbours);
    EXPECT_NEAR(perimeter, 100.0, 1e-9);
    EXPECT_EQ(edges, 10);
    EXPECT_EQ(neighbours, 10);
    EXPECT_GT(kappa, 1.2) << "two hexagons side by side along x";
    EXPECT_NEAR(alpha, 0.0, 1e-6);
}

namespace {

std::map<int, Vector2> Positions(const CMekonData& m)
{
    std::map<int, Vector2> p;
    for (const auto& [id, n] : m.m_Nodes) p[id] = n->GetXY();
    return p;
}

}  // namespace

// The first call sets every reference centroid: all displacements 0, the fixed groups there.
// A rigid turn and shift of the whole tissue leaves them at 0; moving one cell does not.
TEST(TissueStatistics, DisplacementsByGroup)
{
    CMekonData m;
    BuildHexRing(m);   // cells 1 (centre) to 7
    CellOf(m, 1).m_CellType = "Migrate";
    std::map<std::string, double> sums;
    std::map<std::string, int> counts;
    ASSERT_EQ(ComputeGroupDisplacements(m, sums, counts), 1);
    EXPECT_EQ(counts["AllCells"], 7);
    EXPECT_EQ(sums["AllCells"], 0.0);
    EXPECT_EQ(counts["CustomIDs"], 0);
    EXPECT_EQ(counts["MigrateCells"], 1);
    EXPECT_EQ(counts["MigrateNormal"], 7) << "the centre cell and its six neighbours see Migrate and Normal";

    const double c = std::cos(0.5), s = std::sin(0.5);
    for (auto& [id, p] : Positions(m)) {
        Node& n = *m.m_Nodes.at(id);
        n.m_Current[0] = c * p.x - s * p.y + 7.0;
        n.m_Current[1] = s * p.x + c * p.y - 3.0;
    }
    sums.clear();
    counts.clear();
    ComputeGroupDisplacements(m, sums, counts);
    EXPECT_NEAR(sums["AllCells"], 0.0, 1e-9);
    EXPECT_EQ(counts["AllCells"], 7);

    // Cell 2's corners that only it holds move out by 1 along x.
    for (int id : CellOf(m, 2).m_NodeIDs) {
        bool own = true;
        for (int other = 1; other <= 7; ++other)
            if (other != 2 && CellOf(m, other).HasNode(id)) own = false;
        if (own) m.m_Nodes.at(id)->m_Current[0] += 1.0;
    }
    sums.clear();
    counts.clear();
    ComputeGroupDisplacements(m, sums, counts);
    EXPECT_GT(sums["AllCells"], 0.01);
}

// A tissue turned by half a turn: every cell's angle is +pi or -pi by rounding alone. Their
// plain mean took out no turn at all and left the ring's seven cells displaced by 11.5 cell
// diameters in all; turned back whole they are displaced by nothing.
TEST(TissueStatistics, DisplacementsOfAHalfTurnedTissueAreNone)
{
    for (const double turn : {3.14159265358979323846, -3.14159265358979323846, 3.1415926, 2.0}) {
        SCOPED_TRACE("turned by " + std::to_string(turn));
        CMekonData m;
        BuildHexRing(m);
        std::map<std::string, double> sums;
        std::map<std::string, int> counts;
        ComputeGroupDisplacements(m, sums, counts);
        const double c = std::cos(turn), s = std::sin(turn);
        for (auto& [id, p] : Positions(m)) {
            Node& n = *m.m_Nodes.at(id);
            n.m_Current[0] = c * (p.x - 1.5) - s * (p.y + 0.5) + 40.0;
            n.m_Current[1] = s * (p.x - 1.5) + c * (p.y + 0.5) - 3.0;
        }
        sums.clear();
        counts.clear();
        ComputeGroupDisplacements(m, sums, counts);
        EXPECT_EQ(counts["AllCells"], 7);
        EXPECT_NEAR(sums["AllCells"], 0.0, 1e-9);
    }
}

namespace {

std::vector<std::string> TabFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at = line.find('\t'); at != std::string::npos; at = line.find('\t', from)) {
        fields.push_back(line.substr(from, at - from));
        from = at + 1;
    }
    if (from < line.size()) fields.push_back(line.substr(from));
    return fields;
}

}  // namespace

// A 3D model's per-type items reach the saved model's section and the step table: one red
// 60 cube with apical and basal faces and one green box. Its row stays under the columns of
// the header when a cell type appears later.
TEST(TissueStatistics, PerTypeItemsOfA3DModelInTheSavedSectionAndTable)
{
    enginetest::TempDir dir;
    enginetest::CellModel3D b;
    CMekonData& m = b.m;
    m.m_FileName = (dir / "layer.txt").string();
    m.AddMaterial(3, "VI1", 1.0, 0.0);
    Cell3D& red = b.Box(1, {0, 0, 0}, {60, 60, 60}, {30, 30, 30});
    red.m_CellType = "Red";
    b.Face3D(red.m_Faces[0]).m_Cell2 = Cell3D::kBasal;
    b.Face3D(red.m_Faces[1]).m_Cell2 = Cell3D::kApical;
    b.Box(2, {100, 0, 0}, {10, 10, 10}, {105, 5, 5});
    static_cast<ECCell3D&>(*m.m_ElementControls.at("C3")).m_CellTypeNames = {"Green", "Red", "Medium", "Basal", "Apical"};
    for (const char* word : {"InterfaceStats", "ShapeStats", "PShapeStats", "EShapeStats", "VolumeStats",
                             "AccEulerStats", "RedDCLStats", "AvgCellHeight"}) {
        m.m_Controls.m_OutputTypes.push_back(OutputVariables::FindItem(word)->code);
        m.m_Controls.m_OutputArguments.emplace_back();
    }
    ASSERT_EQ(OutputVariables::CheckOutputList(m), "");
    ASSERT_EQ(m.SaveModel((dir / "layer-saved.txt").string()), 3) << m.LastError();

    const std::string saved = enginetest::ReadAll(dir / "layer-saved.txt");
    const std::string section = saved.substr(saved.find("BEGIN_OUTPUT_VARIABLES"));
    for (const char* line : {"\nRed_Vol\t216000\n", "\nGreen_Vol\t1000\n", "\nRed_F\t6\n", "\nRed_E\t12\n",
                             "\nRed_V\t8\n", "\nAvgCoord\t8\n", "\nCellHeight_RedMean\t60\n", "\nCellHeight_RedSDev\t0\n",
                             "\nApical-Red_Area\t3600\n", "\nMedium-Red_Count\t4\n", "\nAvg_k1\t1\n", "\nA_CP_k1\t0\n"})
        EXPECT_NE(section.find(line), std::string::npos) << line << " in " << section;

    std::vector<std::string> lines;
    {
        std::istringstream table(enginetest::ReadAll(dir / "layer.xls"));
        for (std::string line; std::getline(table, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> header = TabFields(lines[0]), row = TabFields(lines[1]);
    ASSERT_EQ(row.size(), header.size()) << lines[0] << "\n" << lines[1];
    const auto column = [&](const std::string& name) {
        for (std::size_t k = 0; k < header.size(); ++k)
            if (header[k] == name) return row[k];
        return std::string("missing");
    };
    EXPECT_EQ(column("CellHeight_Red_Mean"), "60");
    EXPECT_EQ(column("Red_Vol"), "216000");
    EXPECT_NE(column("RedDCL"), "missing");

    // A third type appears: the row keeps the header's columns.
    b.Box(3, {200, 0, 0}, {10, 10, 10}, {205, 5, 5}).m_CellType = "Red";
    m.m_Elements.at(2)->m_ControlName = "C3";
    static_cast<Cell3D&>(*m.m_Elements.at(2)).m_CellType = "Blue";
    static_cast<ECCell3D&>(*m.m_ElementControls.at("C3")).m_CellTypeNames.push_back("Blue");
    ASSERT_EQ(m.SaveModel((dir / "layer-saved.txt").string()), 3);
    lines.clear();
    {
        std::istringstream table(enginetest::ReadAll(dir / "layer.xls"));
        for (std::string line; std::getline(table, line);) lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::string> later = TabFields(lines[2]);
    EXPECT_EQ(later.size(), header.size()) << lines[2];
    for (std::size_t k = 0; k < header.size(); ++k)
        if (header[k] == "Green_Vol") {
            EXPECT_EQ(later[k], "0") << "no green cell any more";
        }
}

// The height bands of "EShapeStats" lie between the plates of a foam: the levels come from the
// Z-held face conditions (the basal plate at 0, the apical one at 10), and a run of a foam
// between plates reports the item instead of refusing it.
TEST(TissueStatistics, PlaneCurvatureBandsLieBetweenTheFoamsPlates)
{
    const std::string source = std::string(KORVO_TEST_DATA) + "/engine/foam/cube-row.txt";
    CMekonData model(source);
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    std::map<std::string, double> fromPlates, fromLevels, flat;
    ASSERT_EQ(model.GetPlaneCurvatureStatistics(fromPlates), 1);
    model.GetK1ByHeightBand(fromLevels, 10.0, 0.0);
    model.GetK1ByHeightBand(flat, 0.0, 0.0);
    EXPECT_EQ(fromPlates, fromLevels);
    EXPECT_NE(fromPlates, flat);

    enginetest::TempDir dir;
    const auto file = dir / "foam.txt";
    std::string text = enginetest::ReadAll(source);
    const std::string list = "OutputVariables AvgPressureByType CellShape CellHeight 2";
    ASSERT_NE(text.find(list), std::string::npos);
    text.replace(text.find(list), list.size(), list + " EShapeStats");
    enginetest::WriteAll(file, text);
    CMekonData withItem(file.string());
    ASSERT_EQ(withItem.LoadModel(false), 3) << withItem.LastError();
    EXPECT_EQ(OutputVariables::CheckOutputList(withItem), "");
}
