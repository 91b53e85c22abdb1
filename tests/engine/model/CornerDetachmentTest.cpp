#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/boundary/BCFace3D.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"

// Corner tension of a strip: two unit squares side by side whose top edges (3, 7) carry top
// trusses, bottom edges (1, 5) bottom trusses and outer edges (4 on the left, 6 on the right)
// side trusses. The left side edge 4 (nodes 4-1), with a truss of force f, is the side edge of
// the upper-left corner at node 4 and of the lower-left one at node 1; the right side edge has
// no truss and pulls nothing.

namespace {

using namespace cell2dtest;
using enginetest::LogCapture;

struct Strip {
    CMekonData model;
    explicit Strip(double force, std::vector<int> trussNodes = {4, 1})
    {
        BuildTwoSquares(model);
        for (int e : {3, 7}) EdgeOf(model, e).m_TrussMark = 2;
        for (int e : {1, 5}) EdgeOf(model, e).m_TrussMark = 3;
        for (int e : {4, 6}) EdgeOf(model, e).m_TrussMark = 1;
        model.AddMaterial(0, "TRSide", 1.0, 0.0);
        model.AddElement(0, 20);
        model.m_Elements.at(20)->m_NodeIDs = std::move(trussNodes);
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
        double upperLeft;   // threshold of the corner at node 4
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
        // Four corner visits (bottom edge 1 at node 1, top edge 3 at node 4, then the right
        // corners at nodes 5 and 6 with no pull), each logged; the first before anything has
        // moved.
        EXPECT_EQ(log.Count("Current Tension at Corner: "), 4);
        EXPECT_EQ(log.Captured().rfind(c.force > 0 ? "Current Tension at Corner: 10\n" : "Current Tension at Corner: -10\n", 0), 0u);
        const ControlParameters& run = s.model.m_Controls;
        EXPECT_EQ(run.m_DetachTables[0][0], c.detached ? 100.0 : c.upperLeft) << "next threshold after detaching";
        EXPECT_EQ(run.m_DetachTables[0][2], 10.0) << "the lower corner keeps its threshold";
        const Node& corner = *s.model.FindNode(4);
        if (c.detached && c.mode == 0) {
            // Smooth: node 4 moves 0.25 along the top edge 3 towards node 3.
            EXPECT_DOUBLE_EQ(corner.m_Current[0], 0.25);
            EXPECT_DOUBLE_EQ(corner.m_Current[1], 1.0);
        } else if (c.mode == 0) {
            EXPECT_DOUBLE_EQ(corner.m_Current[0], 0.0);
        }
        if (c.mode == 1) {
            // Rivet: the corner node leaves the top edge, which now starts at a new node 7
            // 0.25 along it, and is lifted 0.1 towards the middle.
            EXPECT_EQ(s.model.m_Nodes.size(), c.detached ? 7u : 6u);
            EXPECT_DOUBLE_EQ(corner.m_Current[1], c.detached ? 0.9 : 1.0);
        }
    }
}

// During a run the truss's recorded force is the one of the last written snapshot; the corner
// feels the force of the step that was just solved.
TEST(CornerDetachment, TheSideTrussPullsWithItsForceOfThisStep)
{
    Strip s(0.5);   // as last written
    auto& truss = static_cast<Truss&>(*s.model.m_Elements.at(20));
    truss.m_AxialForcesSet = true;
    truss.m_AxialElasticForce = 4.0;
    truss.m_AxialViscousForce = 1.0;
    s.model.m_Controls.m_ActiveTime = 1.0;
    LogCapture log;
    s.model.CheckCornerDetachment();
    EXPECT_EQ(log.Captured().rfind("Current Tension at Corner: 10\n", 0), 0u) << log.Captured();
    EXPECT_EQ(log.Count("Detached at"), 1) << log.Captured();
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

// The edge between the two squares meets the top and bottom edges too, but it is no side of the
// strip: however hard it pulls, the junctions along the top and bottom do not detach. Only the
// four corners are visited (their side edges pull nothing here).
TEST(CornerDetachment, AnEdgeBetweenTwoCellsIsNoSideOfTheStrip)
{
    Strip s(50.0, {2, 3});
    for (int k = 0; k < 4; ++k) s.model.m_Controls.m_DetachTables[0][k] = 0.0;
    s.model.m_Controls.m_ActiveTime = 1.0;
    LogCapture log;
    EXPECT_EQ(s.model.CheckCornerDetachment(), 0);
    EXPECT_EQ(log.Count("Current Tension at Corner: 0\n"), 4) << log.Captured();
    EXPECT_EQ(log.Count("Detached at"), 0) << log.Captured();
    EXPECT_DOUBLE_EQ(s.model.FindNode(3)->m_Current[0], 1.0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s.model.m_Controls.m_DetachTables[0][k], 0.0);
}

void AddPlate(CMekonData& m, const char* name, int extremeMode, std::vector<int> nodes)
{
    ASSERT_EQ(m.AddBoundaryCondition(BoundaryCondition::kFace3D, name), 1);
    auto& plate = static_cast<BCFace3D&>(*m.m_BoundaryConditions.at(name));
    plate.m_ExtremeMode = extremeMode;
    plate.m_NodeIDs = std::move(nodes);
}

std::string TrussOn(const CMekonData& m, int a, int b)
{
    int id = 0;
    return m.FindTrussBetweenNodes(a, b, id) ? m.FindElement(id)->m_MaterialName : "none";
}

// Squish: an edge lying along the top or bottom line of the nodes is classified again against
// the plates (its truss taken off and made again), then the corners are checked; the corner's
// thresholds move on when exceeded, but nothing detaches and no detachment is logged. The other
// modes leave the marks alone.
TEST(CornerDetachment, SquishClassifiesTheTopAndBottomLinesAgain)
{
    for (const int mode : {4, 0}) {
        SCOPED_TRACE(mode);
        Strip s(5.0);
        AddPlate(s.model, "Top", 1, {4, 3, 6});
        AddPlate(s.model, "Bottom", 2, {1, 2, 5});
        // The top edge 7 came to lie along the top with a side truss.
        EdgeOf(s.model, 7).m_TrussMark = 1;
        s.model.AddElement(0, 21);
        s.model.m_Elements.at(21)->m_NodeIDs = {6, 3};
        s.model.m_Elements.at(21)->m_MaterialName = "TRSide";
        s.model.m_Controls.m_DetachMode = mode;
        LogCapture log;
        EXPECT_EQ(s.model.CheckCornerDetachment(), 0);
        EXPECT_EQ(EdgeOf(s.model, 7).m_TrussMark, mode == 4 ? 2 : 1);
        EXPECT_EQ(TrussOn(s.model, 6, 3), mode == 4 ? "TRTop" : "TRSide");
        // Edges 1 and 3 had no truss to take off: they keep their marks and stay without one.
        EXPECT_EQ(EdgeOf(s.model, 3).m_TrussMark, 2);
        EXPECT_EQ(EdgeOf(s.model, 1).m_TrussMark, 3);
        EXPECT_EQ(TrussOn(s.model, 3, 4), "none");
        // The upper-left corner's force 10 exceeds 9.9 in both modes; only Smooth moves node 4.
        EXPECT_EQ(s.model.m_Controls.m_DetachTables[0][0], 100.0);
        EXPECT_EQ(log.Count("Detached at"), mode == 4 ? 0 : 1) << log.Captured();
        EXPECT_DOUBLE_EQ(s.model.FindNode(4)->m_Current[0], mode == 4 ? 0.0 : 0.25);
    }
}

// The Squish pass classifies edge after edge without walking the whole model for each; it ends
// with the marks, trusses and element ids of the whole-model calls made for every edge on the
// lines, in edge order. A honeycomb strip whose outer rows of nodes are pressed onto the plates'
// lines, its trusses made and then disturbed: wrong kinds, a truss twice on one edge, an edge
// without its truss; once more with an interface truss, whose states the top trusses follow.
TEST(CornerDetachment, SquishGivesTheMarksAndTrussesOfTheWholeModelCalls)
{
    for (const bool interfaceTruss : {false, true}) {
        SCOPED_TRACE(interfaceTruss);
        CMekonData pass, reference;
        for (CMekonData* m : {&pass, &reference}) {
            BuildHoneycomb(*m, 6, 3);
            double minY = 1e9, maxY = -1e9;
            for (const auto& [id, node] : m->m_Nodes) {
                minY = std::min(minY, node->m_Current[1]);
                maxY = std::max(maxY, node->m_Current[1]);
            }
            int top = 0, bottom = 0;
            for (auto& [id, node] : m->m_Nodes) {
                if (node->m_Current[1] >= maxY - 1.5) node->m_Current[1] = maxY, top = id;
                if (node->m_Current[1] <= minY + 1.5) node->m_Current[1] = minY, bottom = id;
            }
            AddPlate(*m, "Top", 1, {top});
            AddPlate(*m, "Bottom", 2, {bottom});
            m->CreateTopTrusses();
            m->CreateBottomTrusses();
            m->CreateSideTrusses();
            m->CreateInteriorTrusses();
            int k = 0;
            for (auto& [id, edge] : m->m_Edges) {
                auto& e = static_cast<CSEdge2DA&>(*edge);
                if (e.m_TrussMark < 2) continue;
                int truss = 0;
                ASSERT_TRUE(m->FindTrussBetweenNodes(static_cast<int>(e.m_Node1), static_cast<int>(e.m_Node2), truss));
                switch (k++ % 4) {
                case 0:   // a side truss on the line
                    e.m_TrussMark = 1;
                    m->FindElement(truss)->m_MaterialName = "TRSide";
                    break;
                case 1:   // twice
                    m->AddElement(0, m->GetNextElementID());
                    m->m_Elements.rbegin()->second->m_NodeIDs = {static_cast<int>(e.m_Node2), static_cast<int>(e.m_Node1)};
                    m->m_Elements.rbegin()->second->m_MaterialName = "TR1";
                    break;
                case 2:   // none
                    m->DeleteElement(truss);
                    break;
                default:
                    break;
                }
            }
            if (interfaceTruss) {
                m->AddElement(14, m->GetNextElementID());
                m->m_Elements.rbegin()->second->m_NodeIDs = {top, bottom};
            }
            m->m_Controls.m_Detach = true;
            m->m_Controls.m_DetachMode = 4;
            for (auto& row : m->m_Controls.m_DetachTables)
                for (double& v : row) v = 1000.0;
        }
        // The whole-model calls for every edge on a line, in edge order.
        double minY = 1e9, maxY = -1e9;
        for (const auto& [id, node] : reference.m_Nodes) {
            minY = std::min(minY, node->m_Current[1]);
            maxY = std::max(maxY, node->m_Current[1]);
        }
        std::vector<int> ids;
        for (const auto& [id, edge] : reference.m_Edges) ids.push_back(id);
        int onLines = 0;
        for (const int id : ids) {
            const auto& e = static_cast<const CSEdge2DA&>(*reference.m_Edges.at(id));
            const double ya = reference.FindNode(static_cast<int>(e.m_Node1))->m_Current[1];
            const double yb = reference.FindNode(static_cast<int>(e.m_Node2))->m_Current[1];
            if (!((ya >= maxY - 0.00001 && yb >= maxY - 0.00001) || (ya <= minY + 0.00001 && yb <= minY + 0.00001)))
                continue;
            ++onLines;
            reference.RemoveEdgeTrusses(id);
            reference.CreateTopTrusses();
            reference.CreateBottomTrusses();
            reference.CreateSideTrusses();
        }
        ASSERT_GT(onLines, 6);
        EXPECT_EQ(pass.CheckCornerDetachment(), 0);
        auto state = [](const CMekonData& m) {
            std::string text;
            for (const auto& [id, element] : m.m_Elements)
                if (element->m_ElementType == 0)
                    text += std::to_string(id) + " " + element->m_MaterialName + " " + std::to_string(element->m_MaterialType) +
                            " " + std::to_string(element->m_NodeIDs[0]) + "-" + std::to_string(element->m_NodeIDs[1]) + "\n";
            for (const auto& [id, edge] : m.m_Edges)
                text += "edge " + std::to_string(id) + " mark " +
                        std::to_string(static_cast<const CSEdge2DA&>(*edge).m_TrussMark) + "\n";
            return text;
        };
        EXPECT_EQ(state(pass), state(reference));
    }
}

}  // namespace
