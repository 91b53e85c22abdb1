#include <gtest/gtest.h>

#include <string>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

// Corner tension of a strip: two unit squares side by side whose top edges (3, 7) carry top
// trusses and bottom edges (1, 5) bottom trusses. The vertical edge 2 between them, with a truss
// of force f, is the side edge of the upper corner at node 3 and of the lower one at node 2.

namespace {

using namespace cell2dtest;
using enginetest::LogCapture;

struct Strip {
    CMekonData model;
    explicit Strip(double force)
    {
        BuildTwoSquares(model);
        for (int e : {3, 7}) EdgeOf(model, e).m_TrussMark = 2;
        for (int e : {1, 5}) EdgeOf(model, e).m_TrussMark = 3;
        for (int e : {4, 6}) EdgeOf(model, e).m_TrussMark = 1;
        model.AddMaterial(0, "TRSide", 1.0, 0.0);
        model.AddElement(0, 20);
        model.m_Elements.at(20)->m_NodeIDs = {2, 3};
        model.m_Elements.at(20)->m_MaterialName = "TRSide";
        static_cast<Truss&>(*model.m_Elements.at(20)).m_InternalForce = force;
        ControlParameters& c = model.m_Controls;
        c.m_Detach = true;
        c.m_DetachOutputValues[0] = 1;   // tension
        c.m_DetachOutputValues[1] = 1;   // detachments
        // Thresholds: upper left, upper right, lower left (10: K = 10 does not exceed it), lower
        // right; a corner that detached takes 100.
        const double thresholds[4] = {9.9, 100.0, 10.0, 100.0};
        for (int k = 0; k < 4; ++k) {
            c.m_DetachTables[0][k] = thresholds[k];
            c.m_DetachTables[1][k] = 100.0;
            c.m_DetachTables[2][k] = 0.25;   // Smooth: the move; Rivet: the split distance
            c.m_DetachTables[4][k] = 0.1;    // Rivet: the lift
        }
    }
};

TEST(CornerDetachment, SignedCornerForceAgainstTheQuadrantsThreshold)
{
    struct Case {
        double force;
        double upperLeft;   // threshold of the corner at node 3
        int mode;
        int detached;
        int rivets;
    };
    const Case cases[] = {
        {5.0, 9.9, 0, 1, 0},      // K = 10 > 9
        {5.0, 10.0, 0, 0, 0},     // K = 10 is not above 10
        {-5.0, 9.9, 0, 0, 0},     // compressive: K = -10 never pulls a corner off
        {-5.0, -20.0, 0, 1, 0},   // ... unless the threshold lies below it
        {5.0, 9.9, 1, 1, 1},      // Rivet counts its detachment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.force << " " << c.upperLeft << " mode " << c.mode);
        Strip s(c.force);
        s.model.m_Controls.m_DetachTables[0][0] = c.upperLeft;
        s.model.m_Controls.m_DetachMode = c.mode;
        s.model.m_Controls.m_ActiveTime = 2.0;
        LogCapture log;
        EXPECT_EQ(s.model.CheckCornerDetachment(), c.rivets);
        EXPECT_EQ(log.Count("Detached at\t"), c.detached) << log.Captured();
        // Four corner visits (two top edges at node 3, two bottom edges at node 2), each logged;
        // the first before anything has moved.
        EXPECT_EQ(log.Count("Current Tension at Corner: "), 4);
        EXPECT_EQ(log.Captured().rfind(c.force > 0 ? "Current Tension at Corner: 10\n" : "Current Tension at Corner: -10\n", 0), 0u);
        const ControlParameters& run = s.model.m_Controls;
        EXPECT_EQ(run.m_DetachTables[0][0], c.detached ? 100.0 : c.upperLeft) << "next threshold after detaching";
        EXPECT_EQ(run.m_DetachTables[0][2], 10.0) << "the lower corner keeps its threshold";
        const Node& corner = *s.model.FindNode(3);
        if (c.detached && c.mode == 0) {
            // Smooth: node 3 moves 0.25 along the top edge 3 towards node 4.
            EXPECT_DOUBLE_EQ(corner.m_Current[0], 0.75);
            EXPECT_DOUBLE_EQ(corner.m_Current[1], 1.0);
        } else if (c.mode == 0) {
            EXPECT_DOUBLE_EQ(corner.m_Current[0], 1.0);
        }
    }
}

TEST(CornerDetachment, TensionIsLoggedAtWholeTimesOnlyAndTheBoxAfterThePass)
{
    struct Case {
        double time;
        int lines;
    };
    for (const Case& c : {Case{1.0, 4}, Case{1.5, 0}, Case{1.004, 4}}) {
        SCOPED_TRACE(c.time);
        Strip s(5.0);
        s.model.m_Controls.m_DetachTables[0][0] = 100.0;
        s.model.m_Controls.m_ActiveTime = c.time;
        s.model.m_Controls.m_DetachOutputValues[2] = 1;
        const double box[6] = {-0.5, -0.5, 0.5, 0.5, 0.0, 10.0};   // node 1 only
        for (int i = 0; i < 6; ++i) s.model.m_Controls.m_DetachOutputBox[i] = box[i];
        LogCapture log;
        EXPECT_EQ(s.model.CheckCornerDetachment(), 0);
        EXPECT_EQ(log.Count("Current Tension at Corner: "), c.lines);
        EXPECT_EQ(log.Count("1 \t0.000000\t 0.000000\n"), 1) << log.Captured();
    }
}

// Without top or bottom trusses nothing is a corner.
TEST(CornerDetachment, NoTopOrBottomTrussNoCorner)
{
    Strip s(5.0);
    for (int e : {1, 3, 5, 7}) EdgeOf(s.model, e).m_TrussMark = 1;
    LogCapture log;
    EXPECT_EQ(s.model.CheckCornerDetachment(), 0);
    EXPECT_EQ(log.Count("Current Tension"), 0);
    EXPECT_EQ(s.model.m_Controls.m_DetachTables[0][0], 9.9);
}

}  // namespace
