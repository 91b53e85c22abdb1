#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/Protrusion.h"
#include "engine/driver/ProtrusionBuilder.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/ProtrusionSettings.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

// The protrusion rules: how many are due, which cells take them, what a new one carries and
// when it expires.

namespace {

using namespace cell2dtest;
using enginetest::LogCapture;

// The hexagon ring: the centre cell (1) is the only one without a node on the tissue boundary.
struct Ring {
    CMekonData model;
    ProtrusionSettings s;
    ProtrusionBuilder builder;
    std::string reason;
    Ring()
    {
        BuildHexRing(model);
        model.m_CurrentStep = 1.0;
        korvo::CrtSrand(11);
        s.m_Rate = 0.5;
        s.m_RateType = 2;   // Number
        s.m_Weights[0] = 1.0;
        s.m_Weights[1] = 1.0;
        s.m_DurationMean = 5.0;
        s.m_Strength1Mean = 2.0;
        s.m_Length1Mean = 3.0;
    }
    int Create() { return builder.CreateProtrusions(model, s, reason); }
};

TEST(ProtrusionRules, HalfAProtrusionPerPassMakesOneEverySecondPass)
{
    Ring r;
    std::vector<std::size_t> counts;
    for (int pass = 0; pass < 4; ++pass) {
        ASSERT_EQ(r.Create(), 1);
        counts.push_back(r.model.m_Protrusions.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 2, 2}));
}

// The centre hexagon, the only cell with weight, takes 5 protrusions; the sixth finds no free
// site: the rule reports it and leaves the five.
TEST(ProtrusionRules, SixEdgedCellTakesAtMostFiveAndThenTheSitesRunOut)
{
    Ring r;
    r.s.m_Weights[0] = 0.0;   // cells on the tissue boundary
    r.s.m_Rate = 6.0;
    LogCapture log;
    EXPECT_EQ(r.Create(), -1);
    EXPECT_EQ(r.reason, "Not enough free sites to Generate Protrusions Exiting...");
    EXPECT_EQ(log.Count("Not enough free sites to Generate Protrusions Exiting...\n"), 1);
    EXPECT_EQ(r.model.m_Protrusions.size(), 5u);
    EXPECT_EQ(CellOf(r.model, 1).m_ProtrusionIDs, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ProtrusionRules, ProtrusionMadeAtTenLastingFiveIsRemovedAfterSixteen)
{
    Ring r;
    r.model.m_Controls.m_ActiveTime = 10.0;
    ASSERT_EQ(r.Create(), 1);
    ASSERT_EQ(r.model.m_Protrusions.size(), 1u);
    const Protrusion& p = *r.model.m_Protrusions.begin()->second;
    EXPECT_EQ(p.m_StartTime, 11.0);
    EXPECT_EQ(p.m_Lifetime, 5.0);
    const int cell = p.m_CellID;
    EXPECT_EQ(CellOf(r.model, cell).m_ProtrusionIDs.size(), 1u);
    for (const double time : {11.0, 16.0}) {
        r.model.m_Controls.m_ActiveTime = time;
        EXPECT_EQ(r.builder.RemoveExpiredProtrusions(r.model), 0) << time;
    }
    r.model.m_Controls.m_ActiveTime = 16.5;
    EXPECT_EQ(r.builder.RemoveExpiredProtrusions(r.model), 1);
    EXPECT_TRUE(r.model.m_Protrusions.empty());
    EXPECT_TRUE(CellOf(r.model, cell).m_ProtrusionIDs.empty());
}

// A node site pulls one end of a cell edge outward from the cell by the drawn length; an edge
// site pulls both ends, with a copy for the second end outside the cell's list; "Success" 0
// makes every protrusion fail (no pull, yellow), 1 none.
TEST(ProtrusionRules, SitesTargetsAndSuccess)
{
    struct Case {
        int site;
        double success;
        std::size_t protrusions;   // for 4 due
        bool fails;
    };
    const Case cases[] = {{0, 1.0, 4, false}, {0, 0.0, 4, true}, {1, 1.0, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        Ring r;
        r.s.m_Rate = 4.0;
        r.s.m_Site = c.site;
        r.s.m_Success = c.success;
        ASSERT_EQ(r.Create(), 1);
        EXPECT_EQ(r.model.m_Protrusions.size(), c.protrusions);
        std::size_t listed = 0;
        for (const auto& [id, element] : r.model.m_Elements) listed += CellOf(r.model, id).m_ProtrusionIDs.size();
        EXPECT_EQ(listed, 4u);
        for (const auto& [id, protrusion] : r.model.m_Protrusions) {
            const Protrusion& p = *protrusion;
            const auto& edge = EdgeOf(r.model, p.m_EdgeID);
            EXPECT_TRUE(edge.HasCell(p.m_CellID));
            EXPECT_TRUE(p.m_Node1 == static_cast<int>(edge.m_Node1) || p.m_Node1 == static_cast<int>(edge.m_Node2));
            const Node& node = *r.model.FindNode(p.m_Node1);
            EXPECT_NEAR(std::hypot(p.m_Target1.x - node.m_Current[0], p.m_Target1.y - node.m_Current[1]), 3.0, 1e-9);
            // Outward: the target lies farther from the cell's centre than the node.
            const Vector2 centre = CellOf(r.model, p.m_CellID).GetNodeCentroid();
            EXPECT_GT(std::hypot(p.m_Target1.x - centre.x, p.m_Target1.y - centre.y),
                      std::hypot(node.m_Current[0] - centre.x, node.m_Current[1] - centre.y));
            const double width = c.site == 1 ? edge.GetLength() : 1.0;
            EXPECT_DOUBLE_EQ(p.m_Magnitude, c.fails ? 0.0 : 2.0 * width);
            EXPECT_EQ(p.m_Color[1], c.fails ? 255 : 0);
            EXPECT_EQ(p.m_Kind, c.site == 1 ? Protrusion::kEdge : Protrusion::kNode);
        }
    }
}

// Around a wound: its cell takes none; with "Reduction" the wound lengths and strengths shrink
// while the wound is smaller than their reach; the distance to the wound stops at its border.
TEST(ProtrusionRules, WoundTakesNoProtrusionAndReductionShrinksWoundReach)
{
    Ring r;
    CellOf(r.model, 1).m_CellType = "Wound";   // area 12: radius about 1.95
    r.s.m_Rate = 10.0;
    r.s.m_Weights[2] = 1.0;
    r.s.m_Reduction = 0.1;
    r.s.m_Length2Mean = 2.0;
    r.s.m_Strength2Mean = 4.0;
    ASSERT_EQ(r.Create(), 1);
    EXPECT_TRUE(CellOf(r.model, 1).m_ProtrusionIDs.empty());
    EXPECT_NEAR(r.s.m_Length2Mean, 1.8, 1e-12);
    EXPECT_NEAR(r.s.m_Strength2Mean, 3.6, 1e-12);
    r.s.m_Length2Mean = 1.0;   // the wound reaches beyond: no more shrinking
    ASSERT_EQ(r.Create(), 1);
    EXPECT_EQ(r.s.m_Length2Mean, 1.0);

    // From the centre of cell 2 (4, 0) towards the wound's centre (0, 0): its border edge at x = 2.
    EXPECT_NEAR(r.builder.DistanceToWound(Vector2(4.0, 0.0), Vector2(0.0, 0.0), r.model), 2.0, 1e-12);
    // A segment that stops short of the border: its own length.
    EXPECT_NEAR(r.builder.DistanceToWound(Vector2(4.0, 0.0), Vector2(3.0, 0.0), r.model), 1.0, 1e-12);
}

}  // namespace
