#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCPointTriN3D.h"
#include "engine/boundary/Contact.h"
#include "engine/driver/Model.h"
#include "engine/elements/ECContact.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

// The driver's contact check after a solve pass, in space: the node that crossed a contact
// triangle first is taken back to the moment of contact and held there, with a friction partner
// when the pair's contact values ask for one.

namespace {

using enginetest::DataFile;
using enginetest::LogCapture;

// The brick column of the test data under a fixed triangle contact at z = 2.25 (nodes 20 to 22);
// the column's top triangle (9, 10, 11) is a contact of the other group. The pass has just moved
// node 9 up by 1 to z = 2.5, so it crossed the wall at 0.75 of the pass.
struct ColumnUnderWall {
    CMekonData model;
    Model run;

    ColumnUnderWall(double value1, double value2) : model(DataFile("solids/brick-column.txt"))
    {
        EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
        const double wall[3][2] = {{-1, -1}, {4, -1}, {-1, 4}};
        for (int k = 0; k < 3; ++k) model.AddNodeXYZ(20 + k, wall[k][0], wall[k][1], 2.25);
        model.AddElementControl(9, "ECContactTop");
        auto& ec = static_cast<ECContact&>(*model.m_ElementControls.at("ECContactTop"));
        ec.m_GroupNames = {"Wall", "Tissue"};
        ec.m_ActiveFlags = {false, true, false};
        ec.m_Friction1 = {0.0, value1, 0.0};
        ec.m_Friction2 = {0.0, value2, 0.0};
        const std::vector<int> nodes[2] = {{20, 21, 22}, {9, 10, 11}};
        for (int id = 1; id <= 2; ++id) {
            model.AddContact(1, id);
            Contact& c = *model.m_Contacts.at(id);
            c.m_NodeIDs = nodes[id - 1];
            c.m_ControlName = "ECContactTop";
            c.m_GroupName = id == 1 ? "Wall" : "Tissue";
        }
        run.SetModel(&model);
        EXPECT_EQ(run.NumberNodes(), 1);
        model.m_Nodes.at(9)->m_Current[2] = 2.5;
        EXPECT_EQ(run.SetUFromNodeMap(), 1);
        model.m_StepDisplacements.assign(model.m_Coordinates.size(), 0.0);
        model.m_StepDisplacements[static_cast<std::size_t>(model.m_Nodes.at(9)->GetNodeIndex()) * 3 + 2] = 1.0;
        model.m_CurrentStep = 2.0;
    }
};

TEST(ContactCheck, CrossingNodeIsTakenBackAndHeldWithTheFrictionItsValuesAskFor)
{
    struct Case {
        double value1, value2;
        bool partner, propertyTables;
    };
    const Case cases[] = {{0.0, 0.0, false, false}, {0.0, 0.3, true, true}, {0.3, 0.0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value1) + ", " + std::to_string(c.value2));
        ColumnUnderWall s(c.value1, c.value2);
        s.model.m_PairList1First = {5};
        s.model.m_PairList1Second = {7};
        LogCapture log;
        double scale = 1.0;
        bool output = true;
        EXPECT_FALSE(s.run.CheckContacts(scale, output, false));
        EXPECT_FALSE(output);
        EXPECT_NE(log.Captured().find("Found Violation, GoodFraction = 0.75"), std::string::npos) << log.Captured();
        EXPECT_NE(log.Captured().find("Creating Contact Constraint PointContact_9_1\n"), std::string::npos);
        EXPECT_NEAR(s.model.m_Nodes.at(9)->m_Current[2], 2.25, 1e-5);
        EXPECT_NEAR(scale, 0.25, 1e-5);
        EXPECT_NEAR(s.model.m_Controls.m_ActiveTime, 1.5, 1e-5);
        // A first crossing after half the pass: the pairs released in this pass become the ones
        // released before.
        EXPECT_EQ(s.model.m_PairList2First, std::vector<int>{5});
        EXPECT_TRUE(s.model.m_PairList1First.empty());

        const auto* held = dynamic_cast<const BCPointTriN3D*>(s.model.m_BoundaryConditions.at("PointContact_9_1").get());
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->m_PointNodeID, 9);
        EXPECT_EQ(held->m_HasCompanion, c.partner);
        EXPECT_EQ(s.model.m_BoundaryConditions.count("Fr_PointContact_9_1"), c.partner ? 1u : 0u);
        if (c.partner) {
            EXPECT_EQ(held->m_CompanionName, "Fr_PointContact_9_1");
        }
        EXPECT_EQ(s.model.m_Controls.m_OutputPropertyFiles, c.propertyTables);
        EXPECT_EQ(s.model.m_PointContactNodes.at(9), 1);
    }
}

}  // namespace
