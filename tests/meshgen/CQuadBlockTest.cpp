#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/boundary/BCFunction.h"
#include "engine/boundary/BCNode.h"
#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "meshgen/CQuadBlock.h"
#include "platform/Progress.h"
#include "tests/meshgen/GeneratedModelChecks.h"

namespace {

namespace fs = std::filesystem;

TEST(CQuadBlock, DefaultBlockHasItsCornersAndPairs)
{
    QuadBlockSettings s;
    CMekonData m("Generate");
    CQuadBlock(s, m).Generate();
    EXPECT_EQ(m.m_Nodes.size(), 441u);
    EXPECT_EQ(m.m_Elements.size(), 400u);
    EXPECT_NE(m.FindElement(1), nullptr);
    EXPECT_NE(m.FindElement(400), nullptr);
    struct Corner {
        int id;
        double x, y;
    };
    for (const Corner c : {Corner{1, 0, 0}, Corner{21, 1000, 0}, Corner{421, 0, 1000}, Corner{441, 1000, 1000}}) {
        const Node* n = m.FindNode(c.id);
        ASSERT_NE(n, nullptr) << c.id;
        EXPECT_DOUBLE_EQ(n->m_Current[0], c.x) << c.id;
        EXPECT_DOUBLE_EQ(n->m_Current[1], c.y) << c.id;
    }
    EXPECT_EQ(m.FindElement(1)->m_NodeIDs, (std::vector<int>{1, 2, 23, 22}));
    EXPECT_EQ(m.FindElement(400)->m_NodeIDs, (std::vector<int>{419, 420, 441, 440}));
    struct Pair {
        const char* name;
        std::vector<int> nodes;
        std::vector<double> x, y;
    };
    const Pair pairs[] = {{"2", {1, 21}, {0, 0}, {1, -1}},
                          {"3", {1, 421}, {1, -1}, {0, 0}},
                          {"4", {421, 441}, {0, 0}, {1, -1}},
                          {"5", {21, 441}, {1, -1}, {0, 0}}};
    for (const Pair& p : pairs) {
        const auto* bc = dynamic_cast<const BCFunction*>(m.m_BoundaryConditions.at(p.name).get());
        ASSERT_NE(bc, nullptr) << p.name;
        EXPECT_EQ(bc->m_NodeIDs, p.nodes) << p.name;
        EXPECT_EQ(bc->m_CoeffX, p.x) << p.name;
        EXPECT_EQ(bc->m_CoeffY, p.y) << p.name;
        EXPECT_EQ(bc->m_Value, 0.0) << p.name;
    }
    const auto* held = dynamic_cast<const BCNode*>(m.m_BoundaryConditions.at("1").get());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->m_NodeID, 1);
}

TEST(CQuadBlock, ShapesOfOtherBlocks)
{
    struct Case {
        double width, height;
        int xBays, yBays;
        std::vector<int> corners;   // bottom left, bottom right, top left, top right
        double columnStep;
    };
    const Case cases[] = {{300, 50, 3, 1, {1, 4, 5, 8}, 100.0}, {1, 1, 1, 1, {1, 2, 3, 4}, 1.0}, {10, 90, 5, 9, {1, 6, 55, 60}, 2.0}};
    for (const Case& c : cases) {
        QuadBlockSettings s;
        s.m_Width = c.width;
        s.m_Height = c.height;
        s.m_XBays = c.xBays;
        s.m_YBays = c.yBays;
        CMekonData m("Generate");
        CQuadBlock(s, m).Generate();
        const std::string label = std::to_string(c.xBays) + "x" + std::to_string(c.yBays);
        EXPECT_EQ(m.m_Nodes.size(), std::size_t((c.xBays + 1) * (c.yBays + 1))) << label;
        for (int j = 0; j <= c.xBays; ++j) EXPECT_DOUBLE_EQ(m.FindNode(j + 1)->m_Current[0], j * c.columnStep) << label;
        const auto* bottom = dynamic_cast<const BCFunction*>(m.m_BoundaryConditions.at("2").get());
        const auto* top = dynamic_cast<const BCFunction*>(m.m_BoundaryConditions.at("4").get());
        EXPECT_EQ(bottom->m_NodeIDs, (std::vector<int>{c.corners[0], c.corners[1]})) << label;
        EXPECT_EQ(top->m_NodeIDs, (std::vector<int>{c.corners[2], c.corners[3]})) << label;
    }
}

TEST(CQuadBlock, RefusesBlocksWithoutBays)
{
    for (auto [x, y, field] : {std::tuple{0, 20, "XBays"}, std::tuple{20, 0, "YBays"}, std::tuple{-3, 5, "XBays"}}) {
        QuadBlockSettings s;
        s.m_XBays = x;
        s.m_YBays = y;
        EXPECT_NE(s.Validate().find(field), std::string::npos) << s.Validate();
    }
    EXPECT_EQ(QuadBlockSettings().Validate(), "");
}

// Read back from its file and run, the block stays a rectangle: the corner pairs move together.
TEST(CQuadBlock, DefaultReloadsIdenticalAndRunsAsARectangle)
{
    enginetest::TempDir folder;
    QuadBlockSettings s;
    CMekonData m("Generate");
    CQuadBlock(s, m).Generate();
    // Something to deform it: the top right corner pulled up and out.
    m.AddBoundaryCondition(BoundaryCondition::kNode, "Pull");
    if (auto* pull = dynamic_cast<BCNode*>(m.m_BoundaryConditions["Pull"].get())) {
        pull->m_NodeID = 441;
        pull->m_Axes[0] = {BCNode::kLoad, 50.0, BCNode::kUnsetReference};
        pull->m_Axes[1] = {BCNode::kLoad, 80.0, BCNode::kUnsetReference};
    }
    const auto written = generatedmodel::ExpectReloadsIdentical(m, folder, "block");
    generatedmodel::ExpectRuns(folder, written, 3);
    // The run writes the model at each output step beside it: the last is "block.000000.3000.txt".
    const fs::path last = folder / "block.000000.3000.txt";
    ASSERT_TRUE(fs::exists(last));
    CMekonData after(last.string());
    ASSERT_EQ(after.LoadModel(false), 3) << after.LastError();
    auto at = [&](int id, int axis) { return after.FindNode(id)->m_Current[axis]; };
    EXPECT_NEAR(at(1, 0), 0.0, 1e-9);
    EXPECT_NEAR(at(1, 1), 0.0, 1e-9);
    EXPECT_NEAR(at(21, 1), at(1, 1), 1e-9);
    EXPECT_NEAR(at(421, 0), at(1, 0), 1e-9);
    EXPECT_NEAR(at(441, 1), at(421, 1), 1e-9);
    EXPECT_NEAR(at(441, 0), at(21, 0), 1e-9);
    EXPECT_GT(std::fabs(at(441, 0) - 1000.0) + std::fabs(at(441, 1) - 1000.0), 1e-6) << "the block did not move";
}

}  // namespace

namespace {

// A Cancel stops between rows and says so; the rows before it were reported.
TEST(CQuadBlock, CancelStopsBetweenRows)
{
    QuadBlockSettings s;
    s.m_XBays = 10;
    s.m_YBays = 30;
    CMekonData m("Generate");
    korvo::ScriptedProgress progress(35);
    CQuadBlock block(s, m);
    block.SetProgress(&progress);
    EXPECT_FALSE(block.Generate());
    EXPECT_EQ(progress.Steps(), 35);
    EXPECT_EQ(progress.m_upper, 61);
    EXPECT_LT(m.m_Elements.size(), 300u);

    korvo::ScriptedProgress whole;
    CMekonData full("Generate");
    CQuadBlock again(s, full);
    again.SetProgress(&whole);
    EXPECT_TRUE(again.Generate());
    EXPECT_EQ(whole.Steps(), 61);
    EXPECT_EQ(full.m_Elements.size(), 300u);
    QuadBlockSettings tooMany;
    tooMany.m_XBays = 1001;
    tooMany.m_YBays = 1000;
    EXPECT_EQ(tooMany.Validate().find("XBays x YBays"), 0u) << tooMany.Validate();
}

}  // namespace
