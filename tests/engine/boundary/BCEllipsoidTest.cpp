#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCEllipsoid.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

BCEllipsoid& Load(CMekonData& m, const char* dimension, const std::string& nodes, const std::string& rest)
{
    return LoadWithCondition<BCEllipsoid>(m, dimension, "BEGIN_NODES\n" + nodes, "E\tEllipsoid\t" + rest);
}

}  // namespace

// Semi-axes 2, 1, 1: a node outside on the x axis is pulled in along x by its distance, a node
// inside on the z axis is pushed out along z; one equation of three coefficients per node.
TEST(BCEllipsoid, EveryNodeIsTakenToTheSurfaceAlongTheNormal)
{
    CMekonData m;
    BCEllipsoid& bc = Load(m, "XYZ", "1\t3\t0\t0\t3\t0\t0\n2\t0\t0\t0.5\t0\t0\t0.5\n3\t0\t1\t0\t0\t1\t0\n", "2\t1\t1\t0");
    const StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.announcedEquations, 3);
    EXPECT_EQ(r.announcedTriplets, 18);
    EXPECT_EQ(r.addedEquations, 3);
    EXPECT_EQ(r.addedTriplets, 18);
    const std::vector<Equation> eq = Equations(m);
    ASSERT_EQ(eq.size(), 3u);
    const double expected[3][4] = {{1, 0, 0, -1}, {0, 0, 1, 0.5}, {0, 1, 0, 0}};   // nx, ny, nz, value
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(eq[static_cast<std::size_t>(k)].terms.size(), 3u);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(eq[static_cast<std::size_t>(k)].terms[static_cast<std::size_t>(a)].first, 3 * k + a);
            EXPECT_NEAR(eq[static_cast<std::size_t>(k)].terms[static_cast<std::size_t>(a)].second, expected[k][a], 1e-12);
        }
        EXPECT_NEAR(eq[static_cast<std::size_t>(k)].value, expected[k][3], 1e-12);
    }
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{9, 9, 9}));
}

// In an XY model, and for a condition made in code before its ellipsoid was built, the counts
// and the additions agree (nothing in XY; the ellipsoid is built when first needed).
TEST(BCEllipsoid, OtherModesAndConditionsMadeInCode)
{
    {
        CMekonData m;
        BCEllipsoid& bc = Load(m, "XY", "1\t3\t0\t3\t0\n", "2\t1\t1\t0");
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(r.announcedTriplets, 0);
        EXPECT_EQ(r.addedEquations, 0);
        EXPECT_EQ(r.addedTriplets, 0);
    }
    {
        CMekonData m;
        ASSERT_EQ(ReadText(m, Header("XYZ") + "BEGIN_NODES\n1\t0\t0\t4\t0\t0\t4\nBEGIN_CONTROLS\n"), "");
        m.m_Nodes.begin()->second->SetNodeIndex(0);
        ASSERT_EQ(m.AddBoundaryCondition(BoundaryCondition::kEllipsoid, "Code"), 1);
        auto& bc = static_cast<BCEllipsoid&>(*m.m_BoundaryConditions.at("Code"));
        EXPECT_EQ(bc.m_Ellipsoid, nullptr);
        bc.m_SemiAxisC = 3.0;
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(r.addedEquations, 1);
        EXPECT_EQ(r.addedTriplets, 6);
        EXPECT_NEAR(Equations(m)[0].value, -1.0, 1e-12);
    }
}

// The optional word is written back after the flag; a flag other than 0 or 1 and a semi-axis
// that is not positive stop the load with the line.
TEST(BCEllipsoid, RecordWithAndWithoutItsWord)
{
    struct Case {
        const char* rest;
        const char* written;   // "" when the load must fail
        const char* error;
    } const cases[] = {
        {"2\t1\t1\t0", "E\tEllipsoid\t2\t1\t1\t0\n", ""},
        {"2 1.5 1 1 cap", "E\tEllipsoid\t2\t1.5\t1\t1\tcap\n", ""},
        {"2\t1\t1\t2\tcap", "", "bc.txt: line 9: expected 0 or 1 after the semi-axes of the ellipsoid E, found 2"},
        {"2\t0\t1\t0", "", "bc.txt: line 9: the semi-axes of the ellipsoid E must be positive"},
        {"2\t1\t1\t0\tcap", "", "bc.txt: line 9: unexpected 'cap' at the end of the ellipsoid E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        CMekonData m;
        const std::string text = Header("XYZ") + "BEGIN_NODES\n1\t0\t0\t0\t0\t0\t0\nBEGIN_BOUNDARY_CONDITIONS\nE\tEllipsoid\t" +
                                 c.rest + "\nBEGIN_CONTROLS\n";
        const std::string error = ReadText(m, text);
        if (*c.written) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(Written(*m.m_BoundaryConditions.at("E")), c.written);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}
