#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCEdgeF.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

// Nodes 1 to `count` along x (index = id - 1) and the conditions' records, read through the
// model file reader.
std::string Model(const char* dimension, int count, const std::string& records)
{
    const bool xyz = std::string(dimension) == "XYZ";
    std::string text = Header(dimension) + "BEGIN_NODES\n";
    for (int id = 1; id <= count; ++id) {
        const std::string x = std::to_string(id);
        text += std::to_string(id) + "\t" + x + "\t0" + (xyz ? "\t0\t" : "\t") + x + "\t0" + (xyz ? "\t0\n" : "\n");
    }
    return text + "BEGIN_BOUNDARY_CONDITIONS\n" + records + "\n";
}

BCEdgeF& Load(CMekonData& m, const std::string& text)
{
    EXPECT_EQ(ReadText(m, text), "") << text;
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    return static_cast<BCEdgeF&>(*m.m_BoundaryConditions.at("EF"));
}

}  // namespace

// Main node 5 (index 4) and nodes 7 and 9 (indices 6 and 8): four equations and sixteen
// entries in the order x, y of node 7, then x, y of node 9.
TEST(BCEdgeF, TiesEveryListedNodeToTheMainNode)
{
    CMekonData m;
    BCEdgeF& bc = Load(m, Model("XY", 9, "EF\tEdgeF\t5\t7 9"));
    enginetest::LogCapture log;
    const StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.announcedEquations, 4);
    EXPECT_EQ(r.addedEquations, 4);
    EXPECT_EQ(r.announcedTriplets, 16);
    EXPECT_EQ(r.addedTriplets, 16);
    const int pairs[4][2] = {{8, 12}, {9, 13}, {8, 16}, {9, 17}};
    for (int k = 0; k < 4; ++k) {
        const int row = 18 + k;
        const std::size_t at = static_cast<std::size_t>(4 * k);
        const int rows[4] = {row, pairs[k][0], row, pairs[k][1]};
        const int cols[4] = {pairs[k][0], row, pairs[k][1], row};
        const double values[4] = {1, 1, -1, -1};
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_EQ(m.m_TripletRows[at + j], rows[j]) << k;
            EXPECT_EQ(m.m_TripletCols[at + j], cols[j]) << k;
            EXPECT_EQ(m.m_TripletValues[at + j], values[j]) << k;
        }
        EXPECT_EQ(m.m_RightHandSide[static_cast<std::size_t>(row)], 0.0);
    }
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterNames, std::vector<std::string>(4, "EF"));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterIDs, (std::vector<int>{0, 0, 1, 1}));
    EXPECT_EQ(m.m_pOutputVariables->m_RegisterKinds, (std::vector<int>{11, 12, 11, 12}));
    EXPECT_EQ(log.Captured(), "");
    EXPECT_TRUE(bc.HasNode(5));
    EXPECT_TRUE(bc.HasNode(9));
    EXPECT_FALSE(bc.HasNode(6));

    CMekonData space;
    BCEdgeF& flat = Load(space, Model("XYZ", 9, "EF\tEdgeF\t5\t7 9"));
    const StepResult none = ApplyStep(space, flat);
    EXPECT_EQ(none.announcedTriplets, 0);
    EXPECT_EQ(none.addedTriplets, 0);
    EXPECT_EQ(none.addedEquations, 0);
}

// 25 listed ids: written on two lines with "CONT\n\t\t\t" before the 21st, read back the same.
TEST(BCEdgeF, LongListsRoundTrip)
{
    std::string record = "EF\tEdgeF\t1\t";
    for (int id = 2; id <= 26; ++id) record += (id == 22 ? "CONT\n\t\t\t" : "") + std::to_string(id) + " ";
    CMekonData m;
    BCEdgeF& bc = Load(m, Model("XY", 26, record));
    EXPECT_EQ(bc.m_NodeIDs.size(), 25u);
    EXPECT_EQ(Written(bc), record + "\n");
}

// Listed nodes follow the condition's number: a deleted node leaves the list at the next
// numbering pass (with a warning naming the condition), a node taking the number joins at
// the next count. A missing main node adds nothing and is reported once.
TEST(BCEdgeF, NodesFollowTheirNumbers)
{
    CMekonData m;
    BCEdgeF& bc = Load(m, Model("XY", 9, "EF\tEdgeF\t5\t7 9"));
    enginetest::LogCapture log;
    m.DeleteNode(7);
    m.NumberConstraintEquations();
    EXPECT_EQ(bc.m_NodeIDs, (std::vector<int>{9}));
    EXPECT_NE(log.Captured().find("WARNING: boundary condition EF: its listed node 7 is not in the model"),
              std::string::npos)
        << log.Captured();
    m.FindNode(3)->m_ConstraintNumber = bc.m_Number;
    EXPECT_EQ(bc.GetNumEquations(), 4);
    EXPECT_EQ(bc.m_NodeIDs, (std::vector<int>{3, 9}));

    m.DeleteNode(5);
    for (int step = 0; step < 2; ++step) {
        const StepResult r = ApplyStep(m, bc);
        EXPECT_EQ(r.announcedEquations, 0);
        EXPECT_EQ(r.addedEquations, 0);
        EXPECT_EQ(r.addedTriplets, 0);
    }
    EXPECT_EQ(log.Count("its main node 5 is not in the model"), 1) << log.Captured();
}
