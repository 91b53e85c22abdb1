#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/BCPressure.h"
#include "engine/boundary/BCStress.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

// The unit square (0, 0), (1, 0), (1, 1), (0, 1) as nodes 1 to 4 and the record.
CMekonData& LoadSquare(CMekonData& m, const std::string& records)
{
    const std::string text = Header("XY") + "BEGIN_NODES\n1 0 0 0 0\n2 1 0 1 0\n3 1 1 1 1\n4 0 1 0 1\n5 9 9 9 9\n" +
                             "BEGIN_BOUNDARY_CONDITIONS\n" + records + "\n";
    EXPECT_EQ(ReadText(m, text), "") << text;
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    return m;
}

std::vector<double> Loads(CMekonData& m, const std::string& name)
{
    const StepResult r = ApplyStep(m, *m.m_BoundaryConditions.at(name));
    EXPECT_EQ(r.announcedTriplets, 0);
    EXPECT_EQ(r.addedTriplets, 0);
    EXPECT_EQ(r.addedEquations, 0);
    return std::vector<double>(m.m_BodyForces.begin(), m.m_BodyForces.begin() + 8);
}

}  // namespace

// Pressure 2 on the unit square: every side pushes along its right-hand normal with 2 x its
// length, in full at both of its nodes; counter-clockwise outwards, clockwise inwards.
TEST(BCPressure, PolygonSidesPushAlongTheirNormals)
{
    const struct {
        const char* record;
        std::vector<double> loads;   // x, y of nodes 1 to 4
    } cases[] = {
        {"P\tPressure\t2 Nodes 1 2 3 4", {-2, -2, 2, -2, 2, 2, -2, 2}},
        {"P\tPressure\t2 Nodes 4 3 2 1", {2, 2, -2, 2, -2, -2, 2, -2}},
        {"P\tPressure\t2 Nodes 3", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"P\tPressure\t2 Nodes 1 2", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        CMekonData m;
        LoadSquare(m, c.record);
        EXPECT_EQ(Loads(m, "P"), c.loads) << c.record;
    }
}

// A node the model does not hold: the two sides at it add nothing, one warning per change.
TEST(BCPressure, MissingNodeWarnsAndLoadsTheOtherSides)
{
    CMekonData m;
    LoadSquare(m, "P\tPressure\t2 Nodes 1 2 3 8");
    enginetest::LogCapture log;
    Loads(m, "P");
    const std::vector<double> loads = Loads(m, "P");
    EXPECT_EQ(loads, (std::vector<double>{0, -2, 2, -2, 2, 0, 0, 0}));
    EXPECT_EQ(log.Count("WARNING: boundary condition P: node 8 of its polygon is not in the model"), 1) << log.Captured();
}

// Stress records: the reference dimensions in either order, written back x first; the values
// may stand on the lines after the record's first; a word the record does not know on its own
// line is refused with its line.
TEST(BCStress, RecordsKeepTheirKeywordsInAnyOrder)
{
    const struct {
        const char* record;
        const char* written;
    } cases[] = {
        {"S\tStress\t1\t2\t0.5", "S\tStress\t1\t2\t0.5\n"},
        {"S\tStress\t1 2 0.5 ReferenceDimensionX 100", "S\tStress\t1\t2\t0.5\tReferenceDimensionX\t100\n"},
        {"S\tStress\t1\t2\t0.5\tReferenceDimensionY\t50\tReferenceDimensionX\t100",
         "S\tStress\t1\t2\t0.5\tReferenceDimensionX\t100\tReferenceDimensionY\t50\n"},
        // Read word by word: a record spread over lines, the keywords on lines of their own.
        {"S\tStress\t1\t2\n0.5", "S\tStress\t1\t2\t0.5\n"},
        {"S\tStress\t1\n2 0.5\nReferenceDimensionY 50\nReferenceDimensionX\n100",
         "S\tStress\t1\t2\t0.5\tReferenceDimensionX\t100\tReferenceDimensionY\t50\n"},
    };
    for (const auto& c : cases) {
        CMekonData m;
        LoadSquare(m, std::string(c.record) + "\nT\tNode\t1\tDX\t0");
        EXPECT_EQ(Written(*m.m_BoundaryConditions.at("S")), c.written);
        EXPECT_EQ(m.m_BoundaryConditions.count("T"), 1u) << "the next record is read as its own";
    }
    CMekonData bad;
    const std::string error =
        ReadText(bad, Header("XY") + "BEGIN_BOUNDARY_CONDITIONS\nS\tStress\t1 0 0 ReferenceDimensionZ 3\n");
    EXPECT_NE(error.find("line 7: unexpected 'ReferenceDimensionZ' in the S condition"), std::string::npos) << error;
}

// Scaled by the strain along x: 1 x (110 - 100) / 100 with an extent of 110, 0 at 100; a
// reference dimension of 0 leaves the stress out with one warning, no NaN.
TEST(BCStress, StressScaledByTheStrain)
{
    CMekonData m;
    LoadSquare(m, "S\tStress\t1\t0\t0\tReferenceDimensionX\t100");
    auto& s = static_cast<BCStress&>(*m.m_BoundaryConditions.at("S"));
    m.FindNode(5)->m_Current[0] = 110;
    EXPECT_DOUBLE_EQ(s.GetAppliedStressX(), 0.1);
    m.FindNode(5)->m_Current[0] = 100;
    EXPECT_EQ(s.GetAppliedStressX(), 0.0);
    s.m_ReferenceDimensionX = 0.0;
    enginetest::LogCapture log;
    EXPECT_EQ(s.GetAppliedStressX(), 0.0);
    EXPECT_EQ(s.GetAppliedStressX(), 0.0);
    EXPECT_EQ(log.Count("its ReferenceDimensionX is not above 0"), 1) << log.Captured();
}

// On the two unit squares (a 2 x 1 rectangle) every boundary node receives half the traction
// S n |e| of each boundary edge at it, S the stress tensor [[sx, t], [t, sy]]: the four
// uniaxial loads together make the full tensor, shear included.
TEST(BCStress, BoundaryLoadsAreTheTractionsOfTheStressTensor)
{
    const double sx = 0.7, sy = -0.3, t = 0.4;
    CMekonData m;
    cell2dtest::BuildTwoSquares(m);
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    m.AddBoundaryCondition(BoundaryCondition::kStress, "S");
    auto& s = static_cast<BCStress&>(*m.m_BoundaryConditions.at("S"));
    s.m_StressX = sx;
    s.m_StressY = sy;
    s.m_ShearStress = t;
    ApplyStep(m, s);
    // Boundary edges and their outward normals: bottom (0, -1), right (1, 0), top (0, 1),
    // left (-1, 0), each of length 1.
    const struct {
        int a, b;
        double nx, ny;
    } sides[] = {{1, 2, 0, -1}, {2, 5, 0, -1}, {5, 6, 1, 0}, {6, 3, 0, 1}, {3, 4, 0, 1}, {4, 1, -1, 0}};
    std::vector<double> expected(12, 0.0);
    for (const auto& e : sides)
        for (int node : {e.a, e.b}) {
            expected[static_cast<std::size_t>(2 * (node - 1))] += 0.5 * (sx * e.nx + t * e.ny);
            expected[static_cast<std::size_t>(2 * (node - 1) + 1)] += 0.5 * (t * e.nx + sy * e.ny);
        }
    for (std::size_t d = 0; d < 12; ++d) EXPECT_NEAR(m.m_BodyForces[d], expected[d], 1e-12) << d;
}
