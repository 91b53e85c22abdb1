#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/boundary/BCContactControl.h"
#include "engine/driver/Model.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The nodes the two cells share (their node lists rebuilt from their edges).
std::vector<int> SharedNodes(CMekonData& m, int a, int b)
{
    auto& ca = static_cast<Cell2D&>(*m.m_Elements.at(a));
    auto& cb = static_cast<Cell2D&>(*m.m_Elements.at(b));
    ca.SetNodesFromEdges();
    cb.SetNodesFromEdges();
    std::vector<int> shared;
    for (int id : ca.m_NodeIDs)
        if (std::find(cb.m_NodeIDs.begin(), cb.m_NodeIDs.end(), id) != cb.m_NodeIDs.end()) shared.push_back(id);
    return shared;
}

}  // namespace

// Two overlapping hexagons, cell 1 of type TA and cell 2 of type TB (see the fixture): the
// check merges a node of each and reports 27; the cells then meet. The modes and type pairs
// that must not merge leave the model as it is.
TEST(BCContactControl, OverlappingCellsOfTheTwoTypesMerge)
{
    struct Case {
        const char* typeA;
        const char* typeB;
        int createContacts;
        int result;
    } const cases[] = {
        {"TA", "TB", 0, 27},
        {"TB", "TA", 0, 27},
        {"TA", "TB", 1, 0},   // "CreateContacts": inactive
        {"TA", "TA", 0, 0},   // cells of one type pair only when both names are that type
        {"TB", "TC", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typeA) + " " + c.typeB + " " + std::to_string(c.createContacts));
        CMekonData m(enginetest::DataFile("boundary/contact_control.txt"));
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        m.RebuildNodeEdgeLookup();
        auto& bc = static_cast<BCContactControl&>(*m.m_BoundaryConditions.at("Join"));
        bc.m_CellTypeA = c.typeA;
        bc.m_CellTypeB = c.typeB;
        bc.m_CreateContacts = c.createContacts;
        enginetest::LogCapture log;
        EXPECT_EQ(bc.CheckAfterStep(), c.result);
        EXPECT_EQ(log.Captured().find("not merged"), std::string::npos) << log.Captured();
        EXPECT_EQ(SharedNodes(m, 1, 2).empty(), c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(m.m_Nodes.size(), 12u);
        }
    }
}

// Through the run path: the model file is loaded and run by the driver; after the first step
// the condition merges the cells, the driver numbers the equations again, and the second step
// solves on the joined cells.
TEST(BCContactControl, RunMergesTheCellsAfterAStep)
{
    enginetest::TempDir dir;
    const std::string path = (dir / "contact.txt").string();
    fs::copy_file(enginetest::DataFile("boundary/contact_control.txt"), path);
    CMekonData model(path);
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    EXPECT_TRUE(SharedNodes(model, 1, 2).empty());
    Model run;
    run.SetModel(&model);
    enginetest::LogCapture log;
    ASSERT_EQ(run.Run(), 1) << run.StopReason() << log.Captured();
    EXPECT_EQ(model.m_Controls.m_ActiveStep, 2);
    EXPECT_FALSE(SharedNodes(model, 1, 2).empty());
    EXPECT_EQ(log.Captured().find("ERROR"), std::string::npos) << log.Captured();
    // The node indices follow the model after the merge: 0, 1, ... in id order.
    int index = 0;
    for (const auto& [id, node] : model.m_Nodes) EXPECT_EQ(node->GetNodeIndex(), index++) << "node " << id;
}

// Cell 1 (TA) overlaps two TB cells, one on each side (the condition names the types the other
// way round): one check joins both pairs and reports 27; the two TB cells stay apart.
TEST(BCContactControl, SeveralOverlappingPairsAreJoinedInOneCheck)
{
    CMekonData m(enginetest::DataFile("boundary/contact_control3.txt"));
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    m.RebuildNodeEdgeLookup();
    enginetest::LogCapture log;
    EXPECT_EQ(m.m_BoundaryConditions.at("Join")->CheckAfterStep(), 27);
    EXPECT_EQ(log.Captured().find("not merged"), std::string::npos) << log.Captured();
    EXPECT_FALSE(SharedNodes(m, 1, 2).empty());
    EXPECT_FALSE(SharedNodes(m, 1, 3).empty());
    EXPECT_TRUE(SharedNodes(m, 2, 3).empty());
}
