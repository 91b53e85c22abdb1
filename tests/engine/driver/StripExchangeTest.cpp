#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "engine/boundary/BCFace3D.h"
#include "engine/driver/Model.h"
#include "engine/elements/ECCell.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/TopologyCheck.h"

// The exchange of a short edge in a detaching strip ("VarnDetach"): the hexagon ring with the
// strip's trusses on every edge (as the run's start-up makes them), edge 1 between the centre
// cell 1 and cell 2 squeezed to 0.6 so that its test asks for an exchange.

namespace {

using cell2dtest::EdgeOf;

struct Ring {
    CMekonData model;
    explicit Ring(int mode)
    {
        cell2dtest::BuildHexRing(model);
        auto& control = static_cast<ECCell&>(*model.m_ElementControls.at("CellControl"));
        control.m_MinLength = 1.0;
        control.m_NewLength = 1.5;
        model.m_CurrentStep = 0.1;
        model.FindNode(1)->SetXY(2.0, -0.3);
        model.FindNode(2)->SetXY(2.0, 0.3);
        ControlParameters& c = model.m_Controls;
        c.m_Detach = true;
        c.m_DetachMode = mode;
        c.m_DetachCount = 1;
        for (auto& row : c.m_DetachTables)
            for (double& v : row) v = 1000.0;   // no corner detaches here
        model.CreateTopTrusses();
        model.CreateBottomTrusses();
        model.CreateSideTrusses();
        model.CreateInteriorTrusses();
    }
    EdgeNeighbourhood Around(int edge)
    {
        EdgeNeighbourhood h;
        EdgeOf(model, edge).GetNeighbourhood(h);
        return h;
    }
};

// Every 2D edge has a truss on its two nodes, and every truss joins the two nodes of an edge.
std::string TrussProblems(const CMekonData& model)
{
    std::set<std::pair<int, int>> edges, trusses;
    auto pair = [](int a, int b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    for (const auto& [id, e] : model.m_Edges) edges.insert(pair(static_cast<int>(e->m_Node1), static_cast<int>(e->m_Node2)));
    for (const auto& [id, e] : model.m_Elements)
        if (e->m_ElementType == 0) trusses.insert(pair(e->m_NodeIDs[0], e->m_NodeIDs[1]));
    std::string problems;
    for (const auto& p : edges)
        if (!trusses.count(p)) problems += "edge " + std::to_string(p.first) + "-" + std::to_string(p.second) + " has no truss\n";
    for (const auto& p : trusses)
        if (!edges.count(p)) problems += "truss " + std::to_string(p.first) + "-" + std::to_string(p.second) + " joins no edge\n";
    return problems;
}

}  // namespace

// An edge that holds nothing of the strip is exchanged in every mode, itself (Smooth and Squish
// once exchanged the edge after it instead). Its trusses are made again on the new edges: none
// is left joining nodes that no edge joins. Such exchanges count among the pass's changes but
// not as neighbour exchanges of the tissue.
TEST(StripExchange, AnEdgeThatHoldsNothingIsExchangedAndTheTrussesFollow)
{
    for (const int mode : {0, 1, 4, 2}) {
        SCOPED_TRACE(mode);
        Ring r(mode);
        ASSERT_EQ(TrussProblems(r.model), "");
        Model driver(&r.model);
        driver.m_Renumber = false;
        enginetest::LogCapture log;
        ASSERT_EQ(driver.ProcessTopologyChanges(), 0) << log.Captured();
        EXPECT_TRUE(driver.m_Renumber);
        EXPECT_EQ(r.model.m_pOutputVariables->NumNeighbourChange, 0);
        EXPECT_EQ(r.model.m_pOutputVariables->NumTripletNeighbourChange, 1);
        EXPECT_EQ(topologytest::CheckTopology(r.model), "");
        const CSEdge2DA& e = EdgeOf(r.model, 1);
        EXPECT_EQ(e.m_Cell1, 7);
        EXPECT_EQ(e.m_Cell2, 3);
        EXPECT_EQ(TrussProblems(r.model), "");
    }
}

// A side edge (mark 1) next to a top or bottom edge holds the strip to its plate and is not
// exchanged; in Squish mode its ends are set level instead: the end on a plate stays at its
// height and moves to the middle of the marked edge beside it, the other end comes level.
TEST(StripExchange, ASideEdgeBesideATopEdgeStays)
{
    for (const int mode : {0, 1, 4, 2}) {
        SCOPED_TRACE(mode);
        Ring r(mode);
        const EdgeNeighbourhood h = r.Around(1);
        EdgeOf(r.model, 1).m_TrussMark = 1;
        EdgeOf(r.model, h.E3).m_TrussMark = 2;
        ASSERT_EQ(r.model.AddBoundaryCondition(BoundaryCondition::kFace3D, "Plate"), 1);
        static_cast<BCFace3D&>(*r.model.m_BoundaryConditions.at("Plate")).m_NodeIDs = {1};
        const CSEdge2DA& g = EdgeOf(r.model, h.E3);
        const double middle = (r.model.FindNode(static_cast<int>(g.m_Node1))->m_Current[0] +
                               r.model.FindNode(static_cast<int>(g.m_Node2))->m_Current[0]) /
                              2.0;
        Model driver(&r.model);
        driver.m_Renumber = false;
        enginetest::LogCapture log;
        ASSERT_EQ(driver.ProcessTopologyChanges(), 0) << log.Captured();
        EXPECT_FALSE(driver.m_Renumber);
        EXPECT_EQ(r.model.m_pOutputVariables->NumTripletNeighbourChange, 0);
        EXPECT_EQ(EdgeOf(r.model, 1).m_Cell1, 1);
        const Node& held = *r.model.FindNode(1);
        const Node& other = *r.model.FindNode(2);
        if (mode == 4) {
            EXPECT_GE(log.Count("Nodes moves for Edge 1 \n"), 1) << log.Captured();
            EXPECT_DOUBLE_EQ(held.m_Current[0], middle);
            EXPECT_DOUBLE_EQ(held.m_Current[1], -0.3);
            EXPECT_DOUBLE_EQ(other.m_Current[1], -0.3);
        } else {
            EXPECT_EQ(log.Count("Nodes moves"), 0);
            EXPECT_DOUBLE_EQ(other.m_Current[1], 0.3);
        }
    }
}
