#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCPointTriN3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

// The triangle (0,0,0), (1,0,0), (0,1,0) as nodes 1 to 3 and the point node 4 at (0.25, 0.25, -0.1).
const char* const kTriangleNodes = "BEGIN_NODES\n1\t0\t0\t0\t0\t0\t0\n2\t1\t0\t0\t1\t0\t0\n3\t0\t1\t0\t0\t1\t0\n"
                                   "4\t0.25\t0.25\t-0.1\t0.25\t0.25\t-0.1\n";

BCPointTriN3D& Load(CMekonData& m, const char* dimension, const std::string& nodes, const std::string& record)
{
    return LoadWithCondition<BCPointTriN3D>(m, dimension, nodes, record);
}

}  // namespace

// The point below the triangle: normal (0, 0, 1), distance -0.1, weights 0.5, 0.25, 0.25 and a
// gap of 1 % of the mean edge length (2 + sqrt 2) / 3, so the value is -0.1113807...
TEST(BCPointTriN3D, EquationHoldsThePointAtTheGapAlongTheNormal)
{
    CMekonData m;
    BCPointTriN3D& bc = Load(m, "XYZ", kTriangleNodes, "PointContact_4_7\tPointTriN\t4\t1\t2\t3\t0");
    const StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.announcedEquations, 1);
    EXPECT_EQ(r.announcedTriplets, 24);
    EXPECT_EQ(r.addedEquations, 1);
    EXPECT_EQ(r.addedTriplets, 24);
    const std::vector<Equation> eq = Equations(m);
    ASSERT_EQ(eq.size(), 1u);
    EXPECT_NEAR(eq[0].value, -0.1 - 0.01 * (2.0 + std::sqrt(2.0)) / 3.0, 1e-15);
    EXPECT_NEAR(eq[0].value, -0.1113807, 1e-7);
    // Nodes 1 to 4 have the unknowns 0-2, 3-5, 6-8, 9-11: the triangle's first, second and third
    // node, then the point.
    const double z[4] = {0.5, 0.25, 0.25, -1.0};
    ASSERT_EQ(eq[0].terms.size(), 12u);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(eq[0].terms[static_cast<std::size_t>(k)].first, k);
        EXPECT_NEAR(eq[0].terms[static_cast<std::size_t>(k)].second, k % 3 == 2 ? z[k / 3] : 0.0, 1e-15) << k;
    }
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterNames, (std::vector<std::string>{"PointContact_4_7"}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs, (std::vector<int>{0}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{9}));
}

// A projection outside the triangle gives negative weights, and the triangle's node order sets
// the normal's side: the point (2, 2, 0.5) over the reversed triangle.
TEST(BCPointTriN3D, WeightsAreNotLimitedToTheTriangle)
{
    CMekonData m;
    const std::string nodes = "BEGIN_NODES\n1\t0\t0\t0\t0\t0\t0\n2\t1\t0\t0\t1\t0\t0\n3\t0\t1\t0\t0\t1\t0\n"
                              "4\t2\t2\t0.5\t2\t2\t0.5\n";
    BCPointTriN3D& bc = Load(m, "XYZ", nodes, "P\tPointTriN\t4\t1\t3\t2\t0");
    ApplyStep(m, bc);
    const Equation eq = Equations(m).at(0);
    // n = (0, 0, -1): d = -0.5; weights 1 - 2 - 2, 2 (node 3), 2 (node 2).
    EXPECT_NEAR(eq.value, -0.5 - 0.01 * (2.0 + std::sqrt(2.0)) / 3.0, 1e-14);
    EXPECT_NEAR(eq.terms.at(2).second, 3.0, 1e-14);
    EXPECT_NEAR(eq.terms.at(5).second, -2.0, 1e-14);
    EXPECT_NEAR(eq.terms.at(8).second, -2.0, 1e-14);
    EXPECT_NEAR(eq.terms.at(11).second, 1.0, 1e-14);
}

// Outside XYZ, on a triangle whose nodes lie on one line, and with a node the model lacks, the
// condition announces nothing and adds nothing (the counts agree); the last two are reported
// by name once, not every step, and the condition acts again once its triangle opens.
TEST(BCPointTriN3D, NothingIsAddedWhereNoEquationCanBeMade)
{
    struct Case {
        const char* dimension;
        std::string nodes;
        const char* record;
        const char* message;   // nullptr: nothing is logged
    };
    const Case cases[] = {
        {"XY", "BEGIN_NODES\n1\t0\t0\t0\t0\n2\t1\t0\t1\t0\n3\t0\t1\t0\t1\n4\t0\t0\t0\t0\n", "P\tPointTriN\t4\t1\t2\t3\t0",
         nullptr},
        {"XYZ",
         "BEGIN_NODES\n1\t0\t0\t0\t0\t0\t0\n2\t1\t1\t1\t1\t1\t1\n3\t2\t2\t2\t2\t2\t2\n4\t0\t1\t0\t0\t1\t0\n",
         "Flat\tPointTriN\t4\t1\t2\t3\t0", "boundary condition Flat: its triangle (nodes 1, 2, 3) is degenerate"},
        {"XYZ", kTriangleNodes, "Lost\tPointTriN\t9\t1\t2\t3\t0",
         "boundary condition Lost: its point node 9 is not in the model"},
        {"XYZ", kTriangleNodes, "Lost\tPointTriN\t4\t1\t8\t3\t0",
         "boundary condition Lost: its triangle node 8 is not in the model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        CMekonData m;
        BCPointTriN3D& bc = Load(m, c.dimension, c.nodes, c.record);
        enginetest::LogCapture log;
        for (int step = 0; step < 2; ++step) {
            const StepResult r = ApplyStep(m, bc);
            EXPECT_EQ(r.announcedEquations, 0);
            EXPECT_EQ(r.announcedTriplets, 0);
            EXPECT_EQ(r.addedEquations, 0);
            EXPECT_EQ(r.addedTriplets, 0);
        }
        if (c.message) {
            EXPECT_EQ(log.Count(c.message), 1) << log.Captured();
        } else {
            EXPECT_EQ(log.Captured(), "");
        }
    }

    // The flat triangle opens: the condition takes part again.
    CMekonData m;
    BCPointTriN3D& bc = Load(m, "XYZ", cases[1].nodes, cases[1].record);
    enginetest::LogCapture log;
    ApplyStep(m, bc);
    m.FindNode(3)->SetXYZ(0.0, 2.0, 0.0);
    const StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.addedEquations, 1);
    EXPECT_EQ(r.addedTriplets, 24);
}

// The companion's name is written after the flag 1; with 0 the line ends after the flag. Reading
// enters (point node, the name's last number) into the node-to-contact map, keeping an entry the
// map already holds; a name whose tail is not a number enters 0.
TEST(BCPointTriN3D, RecordAndNodeToContactMap)
{
    const std::string nodes = std::string(kTriangleNodes) + "12\t0\t0\t1\t0\t0\t1\n";
    const std::string records = "Other\tPointTriN\t4\t1\t2\t3\t0\n"
                                "PointContact_12_7\tPointTriN\t12\t1\t2\t3\t1\tFr_PointContact_12_7\n"
                                "PointContact_12_9\tPointTriN\t12\t3\t2\t1\t0\n";
    CMekonData m;
    ASSERT_EQ(ReadText(m, Header("XYZ") + nodes + "BEGIN_BOUNDARY_CONDITIONS\n" + records + "BEGIN_CONTROLS\n"), "");
    EXPECT_EQ(m.m_PointContactNodes, (std::map<int, int>{{4, 0}, {12, 7}}));
    const auto& held = static_cast<BCPointTriN3D&>(*m.m_BoundaryConditions.at("PointContact_12_7"));
    EXPECT_TRUE(held.m_HasCompanion);
    EXPECT_EQ(held.m_CompanionName, "Fr_PointContact_12_7");
    std::string written;
    for (auto& [name, bc] : m.m_BoundaryConditions) written += Written(*bc);
    EXPECT_EQ(written, records);
}

// A flag other than 0 or 1, a missing companion name and words after the record stop the load
// with the condition's line.
TEST(BCPointTriN3D, BadRecordsStopTheLoad)
{
    const struct {
        const char* record;
        const char* message;
    } cases[] = {
        {"P\tPointTriN\t4\t1\t2\t3\t2", "expected 0 or 1 after the triangle nodes of the point-on-triangle condition P"},
        {"P\tPointTriN\t4\t1\t2\t3\t1", "the name of the companion friction condition"},
        {"P\tPointTriN\t4\t1\t2\t3\t0 extra", "unexpected 'extra'"},
        {"P\tPointTriN\t4\t1\tx\t3\t0", "a triangle node id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        CMekonData m;
        const std::string text = Header("XYZ") + kTriangleNodes + "BEGIN_BOUNDARY_CONDITIONS\n" + c.record +
                                 "\nBEGIN_CONTROLS\n";
        const std::string error = ReadText(m, text);
        EXPECT_NE(error.find("bc.txt: line 12"), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The contact check's factory: the point contact takes the triangle contact's nodes in their
// order and the crossing node; it is refused, with nothing changed, where it cannot be made.
TEST(BCPointTriN3D, PointContactsForTheContactCheck)
{
    const std::string blocks = std::string(kTriangleNodes) +
                               "BEGIN_ELEMENT_CONTROLS\nECContact1\tG\n\t\t(1, 0, 0)\n"
                               "BEGIN_CONTACTS\n5\tTri\tECContact1\tG\t3\t1\t2\n6\tLine\tECContact1\tG\t1\t2\n";
    CMekonData m;
    ASSERT_EQ(ReadText(m, Header("XYZ") + blocks + "BEGIN_CONTROLS\n"), "");
    std::string refusal;
    BCPointTriN3D* bc = BCPointTriN3D::CreatePointContact(m, 4, 5, &refusal);
    ASSERT_NE(bc, nullptr) << refusal;
    EXPECT_EQ(bc->m_Name, "PointContact_4_5");
    EXPECT_EQ(bc, m.m_BoundaryConditions.at("PointContact_4_5").get());
    EXPECT_EQ(bc->m_PointNodeID, 4);
    EXPECT_EQ(std::vector<int>(bc->m_TriNodeIDs, bc->m_TriNodeIDs + 3), (std::vector<int>{3, 1, 2}));
    EXPECT_FALSE(bc->m_HasCompanion);

    const struct {
        int node, contact;
        const char* message;
    } refused[] = {
        {4, 5, "the model already has a condition named PointContact_4_5"},
        {4, 8, "names contact 8, which the model does not have"},
        {4, 6, "needs a triangle contact; contact 6 has 2 nodes"},
        {44, 5, "names node 44, which the model does not have"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        refusal.clear();
        EXPECT_EQ(BCPointTriN3D::CreatePointContact(m, c.node, c.contact, &refusal), nullptr);
        EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
    }
    EXPECT_EQ(m.m_BoundaryConditions.size(), 1u);

    CMekonData flat;
    ASSERT_EQ(ReadText(flat, Header("XY") + "BEGIN_NODES\n1\t0\t0\t0\t0\nBEGIN_CONTROLS\n"), "");
    EXPECT_EQ(BCPointTriN3D::CreatePointContact(flat, 1, 5, &refusal), nullptr);
    EXPECT_NE(refusal.find("needs a three-dimensional model"), std::string::npos) << refusal;
}
