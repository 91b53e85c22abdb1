#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/boundary/BCCustom.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/boundary/ConditionTestSupport.h"

using namespace conditiontest;

namespace {

//  1 (0,10) -- 2 (4,12)          edge 1 above the centre line y = 0, edge 2 its mirror image
//                  6 (10,5)      below it, edge 3 vertical
//                  5 (10,1)
//  3 (0,-10) -- 4 (4,-12)
const char* const kEdges = "BEGIN_NODES\n1\t0\t10\t0\t10\n2\t4\t12\t4\t12\n3\t0\t-10\t0\t-10\n4\t4\t-12\t4\t-12\n"
                           "5\t10\t1\t10\t1\n6\t10\t5\t10\t5\n"
                           "BEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t10000001\t10000001\n2\tEdge2D\t3\t4\t10000001\t10000001\n"
                           "3\tEdge2D\t5\t6\t10000001\t10000001\n";

BCCustom& Load(CMekonData& m, const std::string& model, const std::string& rest)
{
    return LoadWithCondition<BCCustom>(m, "XY", model, "C\tCustom\t" + rest);
}

// The y loads of the nodes after one step, in id order.
std::vector<double> LoadsY(CMekonData& m, BCCustom& bc)
{
    const StepResult r = ApplyStep(m, bc);
    EXPECT_EQ(r.addedTriplets, 0);
    EXPECT_EQ(r.addedEquations, 0);
    std::vector<double> y;
    for (std::size_t k = 1; k < m.m_BodyForces.size(); k += 2) y.push_back(m.m_BodyForces[k]);
    return y;
}

}  // namespace

// Each edge pushes its end nodes towards the centre line with value x half its projection on
// x; the options restrict and scale the load. Keywords may come in any order.
TEST(BCCustom, EdgeLoadsTowardsTheCentreLine)
{
    const double h = 12.0;   // half the model's height
    struct Case {
        const char* rest;
        std::vector<double> y;   // loads on y of nodes 1 to 6
    } const cases[] = {
        {"2\tCenter 0", {-4, -4, 4, 4, 0, 0}},
        {"2\tCenter 11", {4, 4, 4, 4, 0, 0}},   // midpoint exactly on the line: pushed up
        {"2\tCenter 0\tRegion 1 3", {-4, -4, 4, 4, 0, 0}},
        {"2\tCenter 0\tRegion 2 3", {0, 0, 0, 0, 0, 0}},   // midpoints on the bound are outside
        {"2\tCenter 0\tMultiplyByDistFromCenter", {-4 * 11 / h, -4 * 11 / h, 4 * 11 / h, 4 * 11 / h, 0, 0}},
        {"2\tCenter 0\tDivideByDistFromCenter", {-4 / h, -4 / h, 4 / h, 4 / h, 0, 0}},
        {"2\tCenter 11\tMultiplyByDistFromCenter", {0, 0, 4 * 22 / h, 4 * 22 / h, 0, 0}},
        {"2\tMultiplyByDistFromCenter\tDivideByDistFromCenter\tCenter -11", {-4 * 22 / h * (1 - 22.0 / h), -4 * 22 / h * (1 - 22.0 / h), 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rest);
        CMekonData m;
        BCCustom& bc = Load(m, kEdges, c.rest);
        enginetest::LogCapture log;
        const std::vector<double> y = LoadsY(m, bc);
        ASSERT_EQ(y.size(), c.y.size());
        for (std::size_t k = 0; k < y.size(); ++k) EXPECT_NEAR(y[k], c.y[k], 1e-12) << "node " << k + 1;
        EXPECT_EQ(log.Captured(), "");
    }
}

// Keywords in any order up to the line's end; the writer keeps its own order. An unknown word
// stops the load with its line.
TEST(BCCustom, RecordKeywordsInAnyOrder)
{
    CMekonData m;
    BCCustom& bc = Load(m, kEdges, "2\tRegion -1 5\tNeckOnly\tRegionRightAtPace 0.5 IfNumNormalLessThan 2\tCenter 3");
    EXPECT_TRUE(bc.m_NeckOnly);
    EXPECT_TRUE(bc.m_UseRegion);
    EXPECT_TRUE(bc.m_RegionRightAtPace);
    EXPECT_EQ(bc.m_Center, 3.0);
    EXPECT_EQ(bc.m_MinNormalCells, 2);
    EXPECT_EQ(Written(bc), "C\tCustom\t2\tCenter 3\tNeckOnly\tRegion -1 5\tRegionRightAtPace 0.5 IfNumNormalLessThan 2\n");

    CMekonData bad;
    EXPECT_EQ(ReadText(bad, Header("XY") + "BEGIN_BOUNDARY_CONDITIONS\nC\tCustom\t2\tCentre 3\n"),
              "bc.txt: line 7: unexpected 'Centre' in the Custom condition C");
}

// A model without height cannot scale by the distance: a warning, and no load rather than a
// load that is not a number.
TEST(BCCustom, FlatModelGetsNoScaledLoad)
{
    CMekonData m;
    BCCustom& bc = Load(m,
                        "BEGIN_NODES\n1\t0\t1\t0\t1\n2\t4\t1\t4\t1\n"
                        "BEGIN_ALLEDGES\n1\tEdge2D\t1\t2\t10000001\t10000001\n",
                        "2\tCenter 0\tMultiplyByDistFromCenter");
    enginetest::LogCapture log;
    const std::vector<double> y = LoadsY(m, bc);
    EXPECT_EQ(y, (std::vector<double>{0, 0}));
    EXPECT_NE(log.Captured().find("WARNING: boundary condition C: the model has no height"), std::string::npos);
}

// On the two hexagons (cell 1 of type TA at (0, 0), cell 2 of type TB at (15, 1)): the loads
// only on a "Neck" cell's edges, the right bound at a cell's centroid, and the pace rule.
TEST(BCCustom, NeckCellsAndMovingRightBound)
{
    CMekonData m(enginetest::DataFile("boundary/contact_control.txt"));
    ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
    m.DeleteAllBoundaryConditions();
    int index = 0;
    for (auto& [id, node] : m.m_Nodes) node->SetNodeIndex(index++);
    ASSERT_EQ(m.AddBoundaryCondition(BoundaryCondition::kCustom, "C"), 1);
    auto& bc = static_cast<BCCustom&>(*m.m_BoundaryConditions.at("C"));
    bc.m_Value = 1.0;
    bc.m_Center = 100.0;   // every edge lies below the line: pushed up
    bc.m_NeckOnly = true;
    static_cast<Cell2D&>(*m.m_Elements.at(2)).m_CellType = "Neck";
    LoadsY(m, bc);
    for (int id = 1; id <= 12; ++id)
        EXPECT_EQ(m.m_BodyForces[static_cast<std::size_t>(2 * (id - 1) + 1)] > 0, id >= 7) << "node " << id;

    bc.m_NeckOnly = false;
    bc.m_UseRegion = true;
    bc.m_RegionLeft = -100.0;
    bc.m_RegionRightAtCell = true;
    bc.m_RegionCellID = 2;
    LoadsY(m, bc);
    EXPECT_NEAR(bc.m_RegionRight, 15.0, 1e-12);   // the node centroid of cell 2
    EXPECT_GT(m.m_BodyForces[1], 0.0);            // edges of cell 1 lie left of it

    bc.m_RegionCellID = 99;
    enginetest::LogCapture log;
    LoadsY(m, bc);
    EXPECT_EQ(log.Captured(),
              "WARNING: RegionRightAtCell Cell in CustomBC No Longer Exists\n\tRight Region Location No Longer updating...\n");
    EXPECT_NEAR(bc.m_RegionRight, 15.0, 1e-12);

    // Pace: no edge crosses x = 15 (nodes 8 and 11 lie on it), so the bound advances by
    // StepSize x pace; at 15.5 only edges of cell 2 cross, a "Neck" cell: it advances again;
    // with cell 2 "Normal" one Normal cell borders the crossing edges, and it stays.
    bc.m_RegionRightAtCell = false;
    bc.m_RegionRightAtPace = true;
    bc.m_Pace = 2.0;
    bc.m_MinNormalCells = 1;
    m.m_Controls.m_StepSize = 0.25;
    LoadsY(m, bc);
    EXPECT_NEAR(bc.m_RegionRight, 15.5, 1e-12);
    LoadsY(m, bc);
    EXPECT_NEAR(bc.m_RegionRight, 16.0, 1e-12);
    static_cast<Cell2D&>(*m.m_Elements.at(2)).m_CellType = "Normal";
    LoadsY(m, bc);
    EXPECT_NEAR(bc.m_RegionRight, 16.0, 1e-12);
}

// An edge ending at a node the model does not hold gets no load and one warning naming the
// condition, not one per step; the other edges are loaded as usual. A model file with such an
// edge is refused at load, so the edge is made in memory, as an edit could leave it.
TEST(BCCustom, EdgeWithAMissingNodeIsPassedOver)
{
    CMekonData m;
    BCCustom& bc = Load(m, kEdges, "2\tCenter 0");
    auto* dangling = static_cast<CSEdge2DA*>(m.NewEdge(0, 4));
    ASSERT_NE(dangling, nullptr);
    dangling->m_Node1 = 1;
    dangling->m_Node2 = 99;
    dangling->m_Cell1 = dangling->m_Cell2 = CSEdge::kNoCell;
    enginetest::LogCapture log;
    for (int step = 0; step < 2; ++step) {
        const std::vector<double> y = LoadsY(m, bc);
        EXPECT_EQ(y, (std::vector<double>{-4, -4, 4, 4, 0, 0}));
    }
    EXPECT_EQ(log.Captured(),
              "WARNING: boundary condition C: 1 edges end at a node that is not in the model; they get no load\n");
    EXPECT_EQ(m.m_Nodes.size(), 6u);
}
