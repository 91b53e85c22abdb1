#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/elements/ECCell.h"
#include "engine/elements/ECCell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/elements3d/CellModel3D.h"

using namespace cell2dtest;

// Two unit squares (cells 1 and 2) whose control lists Normal and Wound: the three pairs are
// prepared, an edge to the outside has the key Medium-Normal, missing until Medium is listed.
TEST(TypeSums, EdgeLengthsByTypePair)
{
    CMekonData m;
    BuildTwoSquares(m);
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_CellTypeNames = {"Normal", "Wound"};
    CellOf(m, 2).m_CellType = "Wound";
    std::map<std::string, double> lengths;
    std::map<std::string, int> counts;
    EXPECT_EQ(m.SumEdgeLengthsByTypePair(lengths, counts), -1) << "edge 1 faces the outside";
    EXPECT_EQ(lengths.size(), 3u);
    EXPECT_EQ(lengths.count("Normal-Normal") + lengths.count("Normal-Wound") + lengths.count("Wound-Wound"), 3u);

    control.m_CellTypeNames = {"Wound", "Normal", "Medium"};
    lengths.clear();
    counts.clear();
    ASSERT_EQ(m.SumEdgeLengthsByTypePair(lengths, counts), 1);
    EXPECT_EQ(lengths["Normal-Wound"], 1.0) << "the shared edge, from the Wound cell to the Normal one";
    EXPECT_EQ(counts["Normal-Wound"], 1);
    EXPECT_EQ(lengths["Medium-Normal"], 3.0);
    EXPECT_EQ(lengths["Medium-Wound"], 3.0);
    EXPECT_EQ(counts["Medium-Wound"], 3);
    EXPECT_EQ(lengths.count("Wound-Normal"), 0u);
}

namespace {

// A box cell of the given type; faces bottom, top, y = min, x = max, y = max, x = min.
Cell3D& TypedBox(enginetest::CellModel3D& b, int id, const std::string& type, const Vector3& o, const Vector3& size)
{
    Cell3D& c = b.Box(id, o, size, o + size * 0.5);
    c.m_CellType = type;
    return c;
}

}  // namespace

// A red cube of side 60 sampled at spacing 30 keeps the 8 of its 27 grid points that lie
// inside (at 15 and 45); their mean distance over all ordered pairs, self-pairs included.
TEST(TypeSums, RedCellSampling)
{
    enginetest::CellModel3D b;
    double distance = -1, perCell = -1;
    ASSERT_EQ(b.m.SampleRedCells3D(distance, perCell, 30.0), 1);
    EXPECT_EQ(distance, 0.0) << "no point: 0, not 0/0";
    EXPECT_EQ(perCell, 0.0);

    TypedBox(b, 1, "Red", {0, 0, 0}, {60, 60, 60});
    TypedBox(b, 2, "Green", {100, 0, 0}, {60, 60, 60});
    ASSERT_EQ(b.m.SampleRedCells3D(distance, perCell, 30.0), 1);
    EXPECT_EQ(perCell, 8.0);
    EXPECT_NEAR(distance, (90.0 + 90.0 * std::sqrt(2.0) + 30.0 * std::sqrt(3.0)) / 8.0, 1e-9);

    // Two red cells of 8 and 9 points (3 x 3 x 1 in a 90 x 90 x 30 box): 17 / 2 truncated.
    TypedBox(b, 3, "Red", {0, 100, 0}, {90, 90, 30});
    b.m.SampleRedCells3D(distance, perCell, 30.0);
    EXPECT_EQ(perCell, 8.0);
}

// Faces, volumes, heights and surface counts by cell type (control C3: Green, Red, Medium).
TEST(TypeSums, ThreeDimensionalTablesByType)
{
    enginetest::CellModel3D b;
    Cell3D& red = TypedBox(b, 1, "Red", {0, 0, 0}, {60, 60, 60});
    TypedBox(b, 2, "Red", {100, 0, 0}, {10, 10, 10});
    b.Face3D(red.m_Faces[3]).m_Cell2 = 2;          // x = max of cell 1 faces cell 2: Red-Red
    b.Face3D(red.m_Faces[0]).m_Cell2 = Cell3D::kBasal;
    b.Face3D(red.m_Faces[1]).m_Cell2 = Cell3D::kApical;

    std::map<std::string, double> areas;
    std::map<std::string, int> counts;
    ASSERT_EQ(b.m.SumFaceAreasByTypePair(areas, counts), -1) << "Basal is no listed type";
    EXPECT_EQ(areas.size(), 6u);
    b.Face3D(red.m_Faces[0]).m_Cell2 = Cell3D::kNoCell;
    b.Face3D(red.m_Faces[1]).m_Cell2 = Cell3D::kNoCell;
    areas.clear();
    counts.clear();
    ASSERT_EQ(b.m.SumFaceAreasByTypePair(areas, counts), 1);
    EXPECT_NEAR(areas["Medium-Red"], 5 * 3600.0 + 6 * 100.0, 1e-6);
    EXPECT_EQ(counts["Medium-Red"], 11);
    EXPECT_NEAR(areas["Red-Red"], 3600.0, 1e-6);

    std::map<std::string, int> faces, edges, vertices;
    ASSERT_EQ(b.m.CountFacesEdgesVerticesByType(faces, edges, vertices), 1);
    EXPECT_EQ(faces, (std::map<std::string, int>{{"Green", 0}, {"Red", 11}}));
    EXPECT_EQ(edges["Red"], 12 + 12) << "an edge shared by faces of one type counts once";
    EXPECT_EQ(vertices["Red"], 8 + 8);
    EXPECT_EQ(faces.count("Medium"), 0u);

    std::map<std::string, double> volumes;
    ASSERT_EQ(b.m.SumCellVolumesByType(volumes), 1);
    EXPECT_NEAR(volumes["Red"], 216000.0 + 1000.0, 1e-6);
    EXPECT_EQ(volumes["Green"], 0.0);
    EXPECT_EQ(volumes.count("Medium"), 0u);
    // A later cell's control does not add its types: its type is missing.
    b.m.AddElementControl(11, "C4");
    static_cast<ECCell3D&>(*b.m.m_ElementControls.at("C4")).m_CellTypeNames = {"Blue"};
    // (Its id lies beyond the tetrahedra the volume sums made under the next free ids.)
    TypedBox(b, 300, "Blue", {300, 0, 0}, {10, 10, 10}).m_ControlName = "C4";
    volumes.clear();
    EXPECT_EQ(b.m.SumCellVolumesByType(volumes), -1);
    EXPECT_EQ(volumes.count("Blue"), 0u);

    // Only a cell with an apical and a basal face has a height.
    b.Face3D(red.m_Faces[0]).m_Cell2 = Cell3D::kBasal;
    b.Face3D(red.m_Faces[1]).m_Cell2 = Cell3D::kApical;
    std::map<std::string, std::vector<double>> heights;
    b.m.CollectCellHeightsByType(heights);
    EXPECT_EQ(heights, (std::map<std::string, std::vector<double>>{{"Red", {60.0}}}));
}

// k1 and k2 of a 60 x 20 x 20 box are 3 and 1; its long axis lies along x, across the normal
// of its last outside face (x = min): angle 0.
TEST(TypeSums, ShapeRatiosByClassAndHeight)
{
    enginetest::CellModel3D b;
    TypedBox(b, 1, "Green", {0, 0, 0}, {60, 20, 20});
    std::map<std::string, double> avg, stats;
    b.m.GetAverageCurvatures(avg);
    EXPECT_NEAR(avg["Avg_k1"], 3.0, 1e-9);
    EXPECT_NEAR(avg["Avg_k2"], 1.0, 1e-9);
    b.m.GetCurvatureStatistics(stats);
    EXPECT_NEAR(stats["AvgMed_k1"], 3.0, 1e-9);
    EXPECT_NEAR(stats["CompMed_k1"], 3.0, 1e-9);
    EXPECT_NEAR(stats["CompMed_k2"], 1.0, 1e-9);
    EXPECT_NEAR(stats["AvgMed_angle"], 0.0, 1e-6);
    EXPECT_EQ(stats["AvgInt_k1"], 0.0) << "an empty class gives 0";
    EXPECT_EQ(stats["CompCP_k1"], 0.0);
    EXPECT_EQ(stats.size(), 13u);

    enginetest::CellModel3D none;
    avg.clear();
    none.m.GetAverageCurvatures(avg);
    EXPECT_EQ(avg["Avg_k1"], 0.0);

    // Bands between bottom 0 and top 100 (fifths of 20) by the z of the cell's centroid node.
    struct Case {
        double z;
        const char* key;
    };
    const Case cases[] = {{0.0, "A_Med_k1"}, {10.0, "A_Med_k1"}, {90.0, "A_Med_k1"}, {30.0, "B_Med_k1"},
                          {70.0, "B_Med_k1"}, {50.0, "C_Med_k1"}, {100.0, nullptr}};
    for (const Case& c : cases) {
        enginetest::CellModel3D m;
        // Node 3, the one whose id is the cell's, lies in no band: the height is that of the
        // cell's centroid node.
        m.Node({0, 0, 0});
        m.Node({0, 0, 0});
        m.Node({0, 0, -1000.0});
        Cell3D& cell = TypedBox(m, 3, "Green", {0, 0, c.z - 10.0}, {20, 20, 20});
        ASSERT_EQ(m.m.FindNode(cell.m_CentroidNode)->m_Current[2], c.z);
        std::map<std::string, double> bands;
        m.m.GetK1ByHeightBand(bands, 100.0, 0.0);
        EXPECT_EQ(bands.size(), 7u);
        double sum = 0.0;
        for (const auto& [k, v] : bands) sum += v;
        EXPECT_NEAR(sum, c.key ? 1.0 : 0.0, 1e-9) << c.z;
        if (c.key) {
            EXPECT_NEAR(bands[c.key], 1.0, 1e-9) << c.z;
        }
    }
}
