#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/BCFrictionForce.h"
#include "engine/boundary/BCPointTriN3D.h"
#include "engine/driver/Model.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

// The triangle contact 5 on the nodes (0,0,0), (1,0,0), (0,1,0) and node 4 at (0.25, 0.25, 0).
const std::string kBlocks = "BEGIN_NODES\n1\t0\t0\t0\t0\t0\t0\n2\t1\t0\t0\t1\t0\t0\n3\t0\t1\t0\t0\t1\t0\n"
                            "4\t0.25\t0.25\t0\t0.25\t0.25\t0\n"
                            "BEGIN_ELEMENT_CONTROLS\nECContact1\tG\n\t\t(1, 0, 0)\n"
                            "BEGIN_CONTACTS\n5\tTri\tECContact1\tG\t1\t2\t3\n";

BCFrictionForce& Load(CMekonData& m, const std::string& fields, const char* dimension = "XYZ")
{
    BCFrictionForce& bc = LoadWithCondition<BCFrictionForce>(m, dimension, kBlocks, "Fr\tFriction\t" + fields);
    m.m_Controls.m_StepSize = 0.5;
    m.m_Controls.m_MaximumStep = 10.0;
    return bc;
}

// The last solve's increment of node `id` (unknowns at its index x 3).
void SetIncrement(CMekonData& m, int id, double dx, double dy, double dz)
{
    m.m_StepDisplacements.resize(m.m_Nodes.size() * 3, 0.0);
    const auto base = static_cast<std::size_t>(m.FindNode(id)->GetNodeIndex()) * 3;
    m.m_StepDisplacements[base] = dx;
    m.m_StepDisplacements[base + 1] = dy;
    m.m_StepDisplacements[base + 2] = dz;
}

}  // namespace

// Node 4 slides 0.1 along x over the fixed triangle: s goes from 0.25 to 0.35. With the normal
// coefficient 900, the friction factor 2, the viscous coefficient 1000, dt 0.5, the triangle's
// area 0.5 and the previous force 0.2: F = 0.5 (0.1 + 0.1 + 0.2) = 0.2, against the sliding on
// the node, shared 0.4, 0.35, 0.25 over the triangle's nodes along it.
TEST(BCFrictionForce, SlidingNodeAndTriangleGetEqualAndOppositeLoads)
{
    CMekonData m;
    BCFrictionForce& bc = Load(m, "4\t5\tPointContact_4_5\t1000\t2\t900\t0.2");
    SetIncrement(m, 4, 0.1, 0.0, 0.0);
    const StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.announcedEquations + r.announcedTriplets + r.addedEquations + r.addedTriplets, 0);
    EXPECT_NEAR(bc.m_Force, 0.2, 1e-15);
    const double expectedX[4] = {0.4 * 0.2, 0.35 * 0.2, 0.25 * 0.2, -0.2};   // nodes 1, 2, 3, 4
    double sum[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(m.m_BodyForces[static_cast<std::size_t>(3 * k)], expectedX[k], 1e-15) << k;
        EXPECT_EQ(m.m_BodyForces[static_cast<std::size_t>(3 * k + 1)], 0.0) << k;
        EXPECT_EQ(m.m_BodyForces[static_cast<std::size_t>(3 * k + 2)], 0.0) << k;
        for (int a = 0; a < 3; ++a) sum[a] += m.m_BodyForces[static_cast<std::size_t>(3 * k + a)];
    }
    EXPECT_NEAR(sum[0], 0.0, 1e-15);
}

// Without sliding - the node still, or the node and the triangle moving together - the loads are
// zero (never NaN) and the force decays into its running mean; with s' = t' = 0 the triangle's
// whole share goes to its first node.
TEST(BCFrictionForce, NoSlidingAddsNoLoadAndEverySlidingSharesOut)
{
    struct Case {
        const char* what;
        double nodeStep[3];
        double triangleStep[3];   // the same for all three triangle nodes
        double previous, force;
        double firstNodeShare;    // of the force, along x, on the triangle's first node
    };
    const Case cases[] = {
        {"still", {0, 0, 0}, {0, 0, 0}, 0.0, 0.0, 0.0},
        {"still, earlier force", {0, 0, 0}, {0, 0, 0}, 0.4, 0.2, 0.0},
        {"moving together", {0.3, -0.2, 0.1}, {0.3, -0.2, 0.1}, 0.4, 0.2, 0.0},
        {"to the first corner", {-0.25, -0.25, 0}, {0, 0, 0}, 0.0, 0.5 * 0.25 * std::sqrt(2.0), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData m;
        BCFrictionForce& bc = Load(m, "4\t5\tPointContact_4_5\t1000\t0\t0\t" + std::to_string(c.previous));
        for (int id = 1; id <= 3; ++id) SetIncrement(m, id, c.triangleStep[0], c.triangleStep[1], c.triangleStep[2]);
        SetIncrement(m, 4, c.nodeStep[0], c.nodeStep[1], c.nodeStep[2]);
        ApplyStep(m, bc);
        EXPECT_NEAR(bc.m_Force, c.force, 1e-15);
        for (double load : m.m_BodyForces) EXPECT_TRUE(std::isfinite(load));
        const double along = c.firstNodeShare * c.force / std::sqrt(2.0);
        EXPECT_NEAR(m.m_BodyForces[0], -along, 1e-15);   // node 1 against the node's motion (-1, -1)
        EXPECT_NEAR(m.m_BodyForces[3], 0.0, 1e-15);
        EXPECT_NEAR(m.m_BodyForces[9], along, 1e-15);
    }
}

// In an XY model, and against a contact the model lacks, nothing is added (the latter reported by
// name, once).
TEST(BCFrictionForce, NothingOutsideXYZOrWithoutItsContact)
{
    {
        CMekonData m;
        BCFrictionForce& bc = LoadWithCondition<BCFrictionForce>(
            m, "XY", "BEGIN_NODES\n1\t0\t0\t0\t0\n", "Fr\tFriction\t1\t5\tP\t1000\t1\t1\t1");
        ApplyStep(m, bc);
        EXPECT_EQ(bc.m_Force, 1.0);
        for (double load : m.m_BodyForces) EXPECT_EQ(load, 0.0);
    }
    CMekonData m;
    BCFrictionForce& bc = Load(m, "4\t9\tPointContact_4_9\t1000\t1\t1\t1");
    enginetest::LogCapture log;
    ApplyStep(m, bc);
    ApplyStep(m, bc);
    EXPECT_EQ(log.Count("boundary condition Fr: its contact 9 is not in the model"), 1) << log.Captured();
    for (double load : m.m_BodyForces) EXPECT_EQ(load, 0.0);
}

// After a step the coefficient becomes the point contact's multiplier over the step length, only
// while the friction factor is positive; without the equation it becomes 0. The driver's update
// reaches every friction condition.
TEST(BCFrictionForce, CoefficientFollowsTheContactMultiplier)
{
    struct Case {
        double factor;
        const char* registered;
        double coefficient;
    };
    const Case cases[] = {{2.0, "PointContact_4_5", -3.0 / 0.5}, {0.0, "PointContact_4_5", 7.0}, {2.0, "Other", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        CMekonData m;
        BCFrictionForce& bc = Load(m, "4\t5\tPointContact_4_5\t0\t" + std::to_string(c.factor) + "\t7\t0");
        m.m_pOutputVariables->AddRegister("X", 1, 0);
        m.m_pOutputVariables->AddRegister(c.registered, 0, 9);
        m.m_Multipliers = {5.0, -3.0};
        Model driver(&m);
        driver.UpdateFrictionForces();
        EXPECT_DOUBLE_EQ(bc.m_NormalCoefficient, c.coefficient);
    }
}

// The record comes back as read; the contact check's partner of a point contact carries its
// node, its contact, its name and the two friction values, and becomes its companion.
TEST(BCFrictionForce, RecordAndPartnerOfAPointContact)
{
    CMekonData m;
    BCFrictionForce& bc = Load(m, "4\t5\tPointContact_4_5\t0.5\t2\t-1.25\t0.125");
    EXPECT_EQ(Written(bc), "Fr\tFriction\t4\t5\tPointContact_4_5\t0.5\t2\t-1.25\t0.125\n");

    BCPointTriN3D* contact = BCPointTriN3D::CreatePointContact(m, 4, 5);
    ASSERT_NE(contact, nullptr);
    std::string refusal;
    BCFrictionForce* partner = BCFrictionForce::CreatePartner(m, *contact, 5, 1.5, 0.25, &refusal);
    ASSERT_NE(partner, nullptr) << refusal;
    EXPECT_EQ(partner->m_Name, "Fr_PointContact_4_5");
    EXPECT_EQ(Written(*partner), "Fr_PointContact_4_5\tFriction\t4\t5\tPointContact_4_5\t1.5\t0.25\t0\t0\n");
    EXPECT_EQ(Written(*contact), "PointContact_4_5\tPointTriN\t4\t1\t2\t3\t1\tFr_PointContact_4_5\n");
    EXPECT_EQ(BCFrictionForce::CreatePartner(m, *contact, 5, 1.5, 0.25, &refusal), nullptr);
    EXPECT_NE(refusal.find("already has a condition named Fr_PointContact_4_5"), std::string::npos) << refusal;

    // Made in code without a constraint name: the record still reads back field by field.
    ASSERT_EQ(m.AddBoundaryCondition(BoundaryCondition::kFriction, "Bare"), 1);
    const std::string bare = Written(*m.m_BoundaryConditions.at("Bare"));
    EXPECT_EQ(bare, "Bare\tFriction\t999888777\t999888777\tNone\t0\t0\t0\t0\n");
    CMekonData again;
    ASSERT_EQ(ReadText(again, Header("XYZ") + "BEGIN_BOUNDARY_CONDITIONS\n" + bare + "Next\tFriction\t1\t2\tP\t0\t0\t0\t0.5\n"
                                  "BEGIN_CONTROLS\n"),
              "");
    EXPECT_EQ(static_cast<BCFrictionForce&>(*again.m_BoundaryConditions.at("Bare")).m_NodeID, BoundaryCondition::kNotFound);
    EXPECT_EQ(static_cast<BCFrictionForce&>(*again.m_BoundaryConditions.at("Next")).m_Force, 0.5);
}
