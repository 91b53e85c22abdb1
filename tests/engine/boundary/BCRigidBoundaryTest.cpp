#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/boundary/BCRigidBoundary.h"
#include "engine/driver/Model.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

using Terms = std::vector<std::pair<int, double>>;

// A model of the given node records with the rigid boundary "R" of record `rest`.
BCRigidBoundary& Load(CMekonData& m, const std::string& nodes, const std::string& rest, const char* dimension = "XY")
{
    return LoadWithCondition<BCRigidBoundary>(m, dimension, "BEGIN_NODES\n" + nodes, "R\tRigidBoundary\t" + rest);
}

}  // namespace

// A node outside the circle is put back onto it along the ray from the centre: its x and y
// increments are prescribed; nodes inside or within the margin (radius / 10000) are free.
TEST(BCRigidBoundary, OutsideNodesArePutBackRadially)
{
    struct Case {
        const char* name;
        const char* record;
        double x, y;      // node 1
        int outside;
        double dx, dy;    // the equations' values
    } const cases[] = {
        {"radius 100, node at 150", "Radius 100 Center 0 0 Nodes 1", 150, 0, 1, -50, 0},
        {"within the margin", "Radius 100 Center 0 0 Nodes 1", 100.005, 0, 0, 0, 0},
        {"radius 10 about (20, 0)", "Radius 10 Center 20 0 Nodes 1", 35, 0, 1, -5, 0},
        {"on a diagonal", "Radius 5 Center 1 1 Nodes 1", 7, 9, 1, -3, -4},
        {"inside", "Radius 10 Center 0 0 Nodes 1", 3, -4, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMekonData m;
        BCRigidBoundary& bc = Load(m, "2\t0\t0\t0\t0\n1\t" + std::to_string(c.x) + "\t" + std::to_string(c.y) + "\t0\t0\n",
                                   c.record);
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(r.announcedTriplets, 4 * c.outside);
        EXPECT_EQ(r.announcedEquations, 2 * c.outside);
        EXPECT_EQ(r.addedTriplets, r.announcedTriplets);
        EXPECT_EQ(r.addedEquations, r.announcedEquations);
        const std::vector<Equation> eq = Equations(m);
        if (c.outside == 0) continue;
        ASSERT_EQ(eq.size(), 2u);
        EXPECT_NEAR(eq[0].value, c.dx, 1e-12);
        EXPECT_NEAR(eq[1].value, c.dy, 1e-12);
        EXPECT_EQ(eq[0].terms, (Terms{{0, 1.0}}));   // node 1 has index 0
        EXPECT_EQ(eq[1].terms, (Terms{{1, 1.0}}));
        EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs, (std::vector<int>{1, 1}));
        EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{0, 1}));
    }
}

// A listed node the model does not hold loads with a warning naming the condition, is passed
// over in every step without a further message and adds no equation; a model without y (X
// mode) gets nothing from the wall.
TEST(BCRigidBoundary, MissingNodesAndOtherModesAddNothing)
{
    {
        enginetest::LogCapture log;
        CMekonData m;
        BCRigidBoundary& bc = Load(m, "1\t150\t0\t150\t0\n", "Radius 100 Center 0 0 Nodes 99 1 98");
        EXPECT_EQ(log.Count("WARNING: boundary condition R: the listed nodes 99, 98 are not in the model"), 1)
            << log.Captured();
        EXPECT_EQ(bc.m_NodeIDs, (std::vector<int>{99, 1, 98}));   // the record keeps them
        for (int step = 0; step < 2; ++step) {
            const StepResult r = ApplyStep(m, bc);
            EXPECT_EQ(r.addedEquations, 2);
            EXPECT_EQ(r.addedTriplets, r.announcedTriplets);
        }
        EXPECT_EQ(bc.m_OutsideNodes, (std::vector<int>{1}));
        EXPECT_EQ(log.Count("not in the model"), 2) << "once at load, once when the step first meets them";
        EXPECT_EQ(m.m_Nodes.size(), 1u) << "no look-up made a node";
    }
    {
        CMekonData m;
        BCRigidBoundary& bc = Load(m, "1\t150\t150\n", "Radius 100 Center 0 0 Nodes 1", "X");
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(r.announcedTriplets, 0);
        EXPECT_EQ(r.addedEquations, 0);
        EXPECT_EQ(r.addedTriplets, 0);
    }
}

// A word that is not a node id is node id 0, which names no node: the model loads, and the
// word is named with the file and the record's line.
TEST(BCRigidBoundary, NodeWordThatIsNoNumberIsIdZeroAndNamed)
{
    enginetest::LogCapture log;
    CMekonData m;
    const std::string text = Header("XY") + "BEGIN_NODES\n1\t0\t0\t0\t0\nBEGIN_BOUNDARY_CONDITIONS\n" +
                             "R\tRigidBoundary\tRadius 1 Center 0 0 Nodes 1 CONT\n\t\t\t2 x3\n";
    EXPECT_EQ(ReadText(m, text), "");
    EXPECT_NE(log.Captured().find("bc.txt: line 9: the node word 'x3' of the condition R is read as node id 0"),
              std::string::npos)
        << log.Captured();
}

// Through the run path: a hexagon of corner radius 10 inside a wall of radius 8 (see the
// fixture). The step puts its corners onto the wall.
TEST(BCRigidBoundary, RunPutsTheCornersOntoTheWall)
{
    enginetest::TempDir dir;
    const std::string path = (dir / "wall.txt").string();
    std::filesystem::copy_file(enginetest::DataFile("boundary/rigid_wall.txt"), path);
    CMekonData model(path);
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    model.m_Controls.m_NumberSteps = 1;
    Model run;
    run.SetModel(&model);
    enginetest::LogCapture log;
    ASSERT_EQ(run.Run(), 1) << run.StopReason();
    for (const auto& [id, node] : model.m_Nodes)
        EXPECT_NEAR(std::hypot(node->m_Current[0], node->m_Current[1]), 8.0, 1e-9) << "node " << id;
    EXPECT_EQ(log.Captured().find("ERROR"), std::string::npos) << log.Captured();
}
