#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/elements/Element.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "meshgen/CTruss1D.h"
#include "platform/Progress.h"
#include "tests/meshgen/GeneratedModelChecks.h"

namespace {

std::vector<std::pair<int, int>> CrossTrusses(const CMekonData& m)
{
    std::vector<std::pair<int, int>> pairs;
    for (const auto& [id, e] : m.m_Elements)
        if (e->m_MaterialName == "EL2") pairs.emplace_back(e->m_NodeIDs[0], e->m_NodeIDs[1]);
    return pairs;
}

TEST(CTruss1D, DefaultRowsAndCrossTrusses)
{
    Truss1DSettings s;
    ASSERT_EQ(s.Validate(), "");
    CMekonData m("Generate");
    CTruss1D(s, m).Generate();
    EXPECT_EQ(m.m_Nodes.size(), 42u);
    for (int i = 0; i <= 20; ++i) EXPECT_DOUBLE_EQ(m.FindNode(i + 1)->m_Current[0], i) << i;
    for (int j = 0; j <= 20; ++j) EXPECT_DOUBLE_EQ(m.FindNode(22 + j)->m_Current[0], 5 + j) << j;
    EXPECT_EQ(m.m_Elements.size(), 56u);
    const auto cross = CrossTrusses(m);
    ASSERT_EQ(cross.size(), 16u);
    EXPECT_EQ(cross.front(), std::make_pair(6, 22));
    EXPECT_EQ(cross.back(), std::make_pair(21, 37));
    // Equal segments and no offset of row 1: a cross truss joins two nodes at the same x.
    for (const auto& [p, q] : cross) EXPECT_DOUBLE_EQ(m.FindNode(p)->m_Current[0], m.FindNode(q)->m_Current[0]);
    for (const auto& [id, e] : m.m_Elements) EXPECT_TRUE(dynamic_cast<const Truss&>(*e).m_IsRod) << id;
    const auto* force = dynamic_cast<const BCNode*>(m.m_BoundaryConditions.at("2").get());
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(force->m_NodeID, 42);
    EXPECT_EQ(force->m_Axes[0].m_Kind, BCNode::kLoad);
    EXPECT_DOUBLE_EQ(force->m_Axes[0].m_Value, 1.0);
    EXPECT_EQ(m.m_Dimension, 0);
    EXPECT_EQ(m.m_DofsPerNode, 1);
    EXPECT_DOUBLE_EQ(m.m_Controls.m_BlowUpLimit, 100.0);
}

TEST(CTruss1D, OffsetsDecideTheCrossTrusses)
{
    struct Case {
        int n1, n2;
        double offset2;
        std::size_t count;
        std::pair<int, int> first, last;
        int forced;
    };
    const Case cases[] = {
        {20, 20, 2.5, 19, {3, 21}, {21, 39}, 42},   // the first ends on the last node of row 1
        {20, 0, 20.0, 1, {21, 22}, {21, 22}, 22},   // a row 2 of one node
        {20, 20, 0.0, 21, {1, 22}, {21, 42}, 42},
    };
    for (const Case& c : cases) {
        Truss1DSettings s;
        s.m_NumSegments1 = c.n1;
        s.m_NumSegments2 = c.n2;
        s.m_Offset2 = c.offset2;
        ASSERT_EQ(s.Validate(), "") << c.offset2;
        CMekonData m("Generate");
        CTruss1D(s, m).Generate();
        const auto cross = CrossTrusses(m);
        ASSERT_EQ(cross.size(), c.count) << c.offset2;
        EXPECT_EQ(cross.front(), c.first) << c.offset2;
        EXPECT_EQ(cross.back(), c.last) << c.offset2;
        EXPECT_EQ(dynamic_cast<const BCNode&>(*m.m_BoundaryConditions.at("2")).m_NodeID, c.forced);
    }
}

TEST(CTruss1D, RefusesOffsetsNamingNoNode)
{
    struct Case {
        int n1, n2;
        double offset2;
        const char* field;
    };
    const Case cases[] = {
        {20, 2, 5.0, "Offset of row 2"},    // cross trusses would end past node 24
        {20, 20, -3.0, "Offset of row 2"},  // would start before node 1
        {-1, 20, 5.0, "Num Segments of row 1"},
        {20, 2, 20.9, "end on node 21 itself"},   // trunc(21 + 21 - 20.9) = 21
        {20, -1, 5.0, "Num Segments of row 2"},
    };
    for (const Case& c : cases) {
        Truss1DSettings s;
        s.m_NumSegments1 = c.n1;
        s.m_NumSegments2 = c.n2;
        s.m_Offset2 = c.offset2;
        EXPECT_NE(s.Validate().find(c.field), std::string::npos) << c.field << ": " << s.Validate();
    }
    Truss1DSettings none;   // an offset past row 1 makes no cross truss, which is allowed
    none.m_Offset2 = 30.0;
    EXPECT_EQ(none.Validate(), "");
}

TEST(CTruss1D, DefaultReloadsIdenticalAndRuns)
{
    enginetest::TempDir folder;
    Truss1DSettings s;
    CMekonData m("Generate");
    CTruss1D(s, m).Generate();
    const auto written = generatedmodel::ExpectReloadsIdentical(m, folder, "truss-rows");
    generatedmodel::ExpectRuns(folder, written, 10);
}

}  // namespace

namespace {

TEST(CTruss1D, LongRowsReportAndCanBeCancelled)
{
    Truss1DSettings s;
    s.m_NumSegments1 = 30000;
    s.m_NumSegments2 = 30000;
    CMekonData m("Generate");
    korvo::ScriptedProgress progress(2);
    CTruss1D rows(s, m);
    rows.SetProgress(&progress);
    EXPECT_FALSE(rows.Generate());
    EXPECT_EQ(m.m_Elements.size(), 20000u);
    // An offset far past the rows makes no cross truss and no out-of-range node.
    Truss1DSettings far;
    far.m_Offset2 = 1e30;
    ASSERT_EQ(far.Validate(), "");
    CMekonData none("Generate");
    EXPECT_TRUE(CTruss1D(far, none).Generate());
    EXPECT_EQ(none.m_Elements.size(), 40u);
    Truss1DSettings tooLong;
    tooLong.m_NumSegments2 = Truss1DSettings::kMaxSegments + 1;
    EXPECT_NE(tooLong.Validate().find("Num Segments"), std::string::npos);
}

}  // namespace
