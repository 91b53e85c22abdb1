#include <gtest/gtest.h>

#include <string>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"

using namespace cell2dtest;

namespace {

//  4 ------ 3 ------ 6
//  |   c1   |   c2   |      two squares of side 2 sharing edge 2 (nodes 2-3)
//  1 ------ 2 ------ 5
// Permeability "Normal"-"Normal" 3 on the shared edge, "Normal"-"Medium" on the six border
// edges; step size 0.5, thickness 1; the pressure rows start after the 12 node equations.
void BuildTwoLargeSquares(CMekonData& m, double borderPermeability, double apicalPermeability)
{
    BuildTwoSquares(m);
    for (auto& [id, node] : m.m_Nodes) {
        node->m_Current[0] *= 2.0;
        node->m_Current[1] *= 2.0;
    }
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_CellTypeNames = {"Normal", "Medium"};
    control.m_Permeability = {3.0, borderPermeability, 0.0};   // packed: NN, NM, MM
    control.m_ApicalPermeability = apicalPermeability;
    m.m_Controls.m_StepSize = 0.5;
    m.m_TotalDofs = 12;
}

// The cell's pressure row as a step leaves it: the index of its area condition of this step
// (its name set); -1 for none.
void GiveRow(Cell2D& cell, int row)
{
    cell.m_AreaConstraintIndex = row;
    cell.m_VolumeConstraintName = row >= 0 ? "Volume" + std::to_string(cell.m_ID) : "";
}

}  // namespace

TEST(Permeability, SharedBorderAndApicalTermsOfThePressureRows)
{
    struct Case {
        const char* name;
        double border, apical;
        int row1, row2;        // pressure-row indices of the cells (-1: none)
        double K[2][2];        // the pressure block the terms add up to
        int count;
        bool stale2 = false;   // cell 2 keeps index row2 from a condition it has no longer
    };
    // Shared edge: m = 1 x (-2) x 0.5 x 3 = -3; a border edge of permeability 1: -1; the
    // apical surface of permeability 0.5: 0.5 x (-4 x 0.5) = -1.
    const Case cases[] = {
        {"shared edge only", 0.0, 0.0, 0, 1, {{-3, 3}, {3, -3}}, 4},
        {"border edges", 1.0, 0.0, 0, 1, {{-6, 3}, {3, -6}}, 10},
        {"apical surfaces", 0.0, 0.5, 0, 1, {{-4, 3}, {3, -4}}, 6},
        {"second cell without a row", 1.0, 0.5, 0, -1, {{-7, 0}, {0, 0}}, 5},
        {"rows in the other order", 0.0, 0.0, 1, 0, {{-3, 3}, {3, -3}}, 4},
        {"second cell's condition gone, its old index kept", 1.0, 0.5, 0, 1, {{-7, 0}, {0, 0}}, 5, true},
    };
    for (const Case& c : cases) {
        CMekonData m;
        BuildTwoLargeSquares(m, c.border, c.apical);
        GiveRow(CellOf(m, 1), c.row1);
        GiveRow(CellOf(m, 2), c.row2);
        if (c.stale2) CellOf(m, 2).m_VolumeConstraintName.clear();
        const int count = m.CountPermeabilityTriplets();
        EXPECT_EQ(count, c.count) << c.name;
        m.BeginTriplets(count);
        EXPECT_EQ(m.AddPermeabilityTriplets(), 1) << c.name;
        EXPECT_EQ(m.TripletCount(), count) << c.name << ": the count agrees with what is added";
        double K[2][2] = {{0, 0}, {0, 0}};
        for (int t = 0; t < m.TripletCount(); ++t) {
            const auto at = static_cast<std::size_t>(t);
            const int r = m.m_TripletRows[at] - 12, s = m.m_TripletCols[at] - 12;
            ASSERT_TRUE(r >= 0 && r < 2 && s >= 0 && s < 2) << c.name << ": rows follow the node equations";
            K[r][s] += m.m_TripletValues[at];
        }
        // Cell 1's row is row1 (0 or 1); express the expected block in row order.
        const bool swapped = c.row1 == 1;
        for (int r = 0; r < 2; ++r)
            for (int s = 0; s < 2; ++s) {
                const int er = swapped ? 1 - r : r, es = swapped ? 1 - s : s;
                EXPECT_NEAR(K[r][s], c.K[er][es], 1e-12) << c.name << " (" << r << "," << s << ")";
            }
    }
}

TEST(Permeability, FirstTermsOfASharedEdgeInOrder)
{
    CMekonData m;
    BuildTwoLargeSquares(m, 0.0, 0.0);
    GiveRow(CellOf(m, 1), 0);
    GiveRow(CellOf(m, 2), 1);
    m.BeginTriplets(m.CountPermeabilityTriplets());
    m.AddPermeabilityTriplets();
    ASSERT_EQ(m.TripletCount(), 4);
    const int rows[4] = {12, 13, 12, 13}, cols[4] = {12, 13, 13, 12};
    const double values[4] = {-3, -3, 3, 3};
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(m.m_TripletRows[static_cast<std::size_t>(t)], rows[t]) << t;
        EXPECT_EQ(m.m_TripletCols[static_cast<std::size_t>(t)], cols[t]) << t;
        EXPECT_DOUBLE_EQ(m.m_TripletValues[static_cast<std::size_t>(t)], values[t]) << t;
    }
}

TEST(Permeability, NothingWithoutPermeabilityOrOutsideTheXYMode)
{
    struct Case {
        const char* name;
        int dimension;
        double shared;
        int count, added;
    };
    const Case cases[] = {{"no permeability", 1, 0.0, 0, 1}, {"XYZ mode", 5, 3.0, 0, -1}, {"X mode", 0, 3.0, 0, -1}};
    for (const Case& c : cases) {
        CMekonData m;
        BuildTwoLargeSquares(m, 0.0, 0.0);
        static_cast<ECCell&>(*m.m_ElementControls.at("CellControl")).m_Permeability[0] = c.shared;
        m.m_Dimension = c.dimension;
        GiveRow(CellOf(m, 1), 0);
        GiveRow(CellOf(m, 2), 1);
        EXPECT_EQ(m.CountPermeabilityTriplets(), c.count) << c.name;
        m.BeginTriplets(4);
        EXPECT_EQ(m.AddPermeabilityTriplets(), c.added) << c.name;
        EXPECT_EQ(m.TripletCount(), 0) << c.name;
    }
}
