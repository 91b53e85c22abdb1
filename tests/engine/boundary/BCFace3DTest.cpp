#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCFace3D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

// Nodes 1 to 12 on a line along x, node k at y = k; indices k - 1.
std::string LineNodes(const char* dimension)
{
    std::string text = "BEGIN_NODES\n";
    const bool xyz = std::string(dimension) == "XYZ";
    for (int k = 1; k <= 12; ++k) {
        const std::string p = std::to_string(k) + "\t" + std::to_string(k) + (xyz ? "\t0" : "");
        text += std::to_string(k) + "\t" + p + "\t" + p + "\n";
    }
    return text;
}

TEST(BCFace3D, YPlateOfThreeNodesAddsTwoEquations)
{
    CMekonData model;
    auto& bc = LoadWithCondition<BCFace3D>(model, "XYZ", LineNodes("XYZ"), "Top\tFace3D\tY\tMAX\t4 9 12");
    EXPECT_EQ(bc.m_ConstrainY, 2);
    EXPECT_EQ(bc.m_ConstrainX + bc.m_ConstrainZ, 0);
    EXPECT_EQ(bc.GetNumEquations(), 2);
    EXPECT_EQ(bc.GetNumTriplets(), 8);
    const StepResult r = ApplyStep(model, bc);
    EXPECT_EQ(r.addedEquations, 2);
    EXPECT_EQ(r.addedTriplets, 8);
    const std::vector<Equation> eqs = Equations(model);
    ASSERT_EQ(eqs.size(), 2u);
    EXPECT_EQ(eqs[0].terms, (std::vector<std::pair<int, double>>{{10, 1.0}, {25, -1.0}}));
    EXPECT_EQ(eqs[1].terms, (std::vector<std::pair<int, double>>{{10, 1.0}, {34, -1.0}}));
    EXPECT_EQ(eqs[0].value, 0.0);
    const OutputVariables& reg = *model.m_pOutputVariables;
    EXPECT_EQ(reg.m_RegisterIDs, (std::vector<int>{9, 12}));
    EXPECT_EQ(reg.m_RegisterKinds, (std::vector<int>{10, 10}));
    EXPECT_EQ(reg.m_RegisterNames, (std::vector<std::string>{"Top", "Top"}));
    EXPECT_EQ(bc.m_FirstRow, 0);

    // Reaction forces from the multipliers of that solve.
    model.m_Multipliers = {3.0, 5.0};
    EXPECT_EQ(bc.GetReactionForce(9), 3.0);
    EXPECT_EQ(bc.GetReactionForce(12), 5.0);
    EXPECT_EQ(bc.GetReactionForce(4), -8.0);
    EXPECT_EQ(bc.GetReactionForce(5), 0.0);
}

TEST(BCFace3D, CountsFollowWhatApplyAdds)
{
    struct Case {
        const char* dimension;
        const char* record;
        int equations;
    };
    for (const Case& c : {Case{"XY", "P\tFace3D\tY\t1 2 3", 2}, Case{"X", "P\tFace3D\tX\t1 2 3", 0},
                          Case{"XYZ", "P\tFace3D\tY\t7", 0}, Case{"XYZ", "P\tFace3D\tQ\t1 2 3", 0},
                          Case{"XY", "P\tFace3D\tZ\t1 2 3", 0}}) {
        SCOPED_TRACE(std::string(c.dimension) + " " + c.record);
        CMekonData model;
        std::string nodes = LineNodes(std::string(c.dimension) == "X" ? "XY" : c.dimension);
        if (std::string(c.dimension) == "X") nodes = "BEGIN_NODES\n1\t1\t1\n2\t2\t2\n3\t3\t3\n";
        auto& bc = LoadWithCondition<BCFace3D>(model, c.dimension, nodes, c.record);
        const StepResult r = ApplyStep(model, bc);
        EXPECT_EQ(r.announcedEquations, c.equations);
        EXPECT_EQ(r.addedEquations, c.equations);
        EXPECT_EQ(r.announcedTriplets, 4 * c.equations);
        EXPECT_EQ(r.addedTriplets, 4 * c.equations);
    }
}

TEST(BCFace3D, RecordRoundTripWithKeywordsAmongTheIds)
{
    CMekonData model;
    auto& bc = LoadWithCondition<BCFace3D>(model, "XYZ", LineNodes("XYZ"), "Floor\tFace3D\tZ\t3 BASAL 1 MIN 2");
    EXPECT_EQ(bc.m_ExtremeMode, 2);
    EXPECT_EQ(bc.m_Side, 2);
    EXPECT_EQ(bc.m_NodeIDs, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(Written(bc), "Floor\tFace3D\tZ\tMIN\tBASAL\t3 1 2 \n");
    // A word that is none of the keywords nor a whole number is a node word read by its leading
    // digits, 0 (no node) when it has none, and said.
    enginetest::LogCapture log;
    CMekonData odd;
    EXPECT_EQ(ReadText(odd, Header("XYZ") + LineNodes("XYZ") +
                                "BEGIN_BOUNDARY_CONDITIONS\nFloor\tFace3D\tZ\t1 TOP 2\nBEGIN_CONTROLS\n"),
              "");
    EXPECT_NE(log.Captured().find("the node word 'TOP' of the condition Floor is read as node id 0"), std::string::npos)
        << log.Captured();
    EXPECT_EQ(dynamic_cast<const BCFace3D&>(*odd.m_BoundaryConditions.at("Floor")).m_NodeIDs, (std::vector<int>{1, 0, 2}));
}

// A plate whose first node is at y = 20 collects the nodes that reach it.
TEST(BCFace3D, PlateCollectsTheNodesThatReachIt)
{
    CMekonData model;
    const std::string nodes = "BEGIN_NODES\n1\t0\t20\t0\t0\t20\t0\n2\t1\t20.3\t0\t1\t20.3\t0\n3\t2\t19.9\t0\t2\t19.9\t0\n"
                              "4\t3\t25\t0\t3\t25\t0\n5\t4\t20\t0\t4\t20\t0\n";
    auto& bc = LoadWithCondition<BCFace3D>(model, "XYZ", nodes, "Top\tFace3D\tY\tMAX\t5 1 3");
    ASSERT_TRUE(bc.RemoveNode(5));
    EXPECT_TRUE(bc.IsOrWasNode(5));
    EXPECT_FALSE(bc.HasNode(5));
    EXPECT_FALSE(bc.RemoveNode(5));
    ASSERT_TRUE(bc.ReplaceNode(3, 4));   // in its place
    EXPECT_EQ(bc.m_NodeIDs, (std::vector<int>{1, 4}));
    EXPECT_FALSE(bc.ReplaceNode(3, 2));
    // The nodes at or above the first node's level join (node 4 is put onto it); the nodes taken
    // off the plate (5 and 3) never do, even on the level.
    EXPECT_EQ(bc.CheckAfterStep(), 1);
    EXPECT_EQ(bc.m_NodeIDs, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(model.FindNode(2)->m_Current[1], 20.0);
    EXPECT_EQ(model.FindNode(3)->m_Current[1], 19.9);
    EXPECT_EQ(model.FindNode(4)->m_Current[1], 20.0);
}

TEST(BCFace3D, UndecidedSideFollowsTheCellsAndWithoutCellsStaysOpen)
{
    CMekonData model;
    auto& bc = LoadWithCondition<BCFace3D>(model, "XYZ", LineNodes("XYZ"), "Lid\tFace3D\tY\t6 7");
    EXPECT_EQ(bc.CheckAfterStep(), -1);
    EXPECT_EQ(bc.m_NodeIDs, (std::vector<int>{6, 7}));
    EXPECT_EQ(Written(bc), "Lid\tFace3D\tY\t6 7 \n");
    // Cells whose centroid nodes lie on average below the first node: the plate is a lid.
    ASSERT_EQ(model.AddElement(13, 1), 1);
    static_cast<Cell3D&>(*model.m_Elements.at(1)).m_CentroidNode = 2;
    EXPECT_EQ(bc.CheckAfterStep(), 1);
    EXPECT_EQ(bc.m_ExtremeMode, 1);
    EXPECT_EQ(Written(bc).rfind("Lid\tFace3D\tY\tMAX\t6 7 8 9 10 11 12 ", 0), 0u) << Written(bc);
}

TEST(BCFace3D, BasalSideMarksTheFacesOnThePlate)
{
    CMekonData model;
    auto& bc = LoadWithCondition<BCFace3D>(model, "XYZ", LineNodes("XYZ"), "Floor\tFace3D\tY\tMIN\tBASAL\t3");
    for (int id = 1; id <= 3; ++id) {
        ASSERT_EQ(model.AddFace(0, id), 1);
        auto& f = static_cast<CSFace3DA&>(*model.m_Faces.at(id));
        f.m_Cell1 = 1;
        f.m_Cell2 = 10000001;
        f.m_CentrenodeID = id == 3 ? 8 : id;   // faces 1 and 2 have their centres on the plate
    }
    static_cast<CSFace3DA&>(*model.m_Faces.at(2)).m_Cell2 = 4;        // between two cells
    static_cast<CSFace3DA&>(*model.m_Faces.at(3)).m_Cell2 = 10000002;  // left the plate
    EXPECT_EQ(bc.CheckAfterStep(), 1);
    EXPECT_EQ(model.m_Faces.at(1)->m_Cell2, 10000002);
    EXPECT_EQ(model.m_Faces.at(2)->m_Cell2, 4);
    EXPECT_EQ(model.m_Faces.at(3)->m_Cell2, 10000001);
}

}  // namespace
