#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/driver/MusicalCell2D.h"
#include "engine/elements/Cell2D.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/SurfaceLift.h"
#include "tests/engine/TopologyCheck.h"

namespace {

using cell2dtest::AddCell;
using cell2dtest::AddEdge;
using cell2dtest::AddNode;
using cell2dtest::CellOf;
using cell2dtest::EdgeOf;
using cell2dtest::kOutside;

constexpr int kPeriodic = CSEdge2DA::kPeriodicSide;

// First-edge weights that always pick one rule (the draw on [0, 1] falls below the running
// sum of that rule; seeded so that it never equals the total exactly).
void UseFirstEdgeRule(CMekonData& model, int rule, int secondRule)
{
    ControlParameters& c = model.m_Controls;
    c.m_FirstEdgeWeights.assign(5, 0.0);
    c.m_FirstEdgeWeights[static_cast<std::size_t>(rule)] = 1.0;
    c.m_FirstEdgeSums.clear();
    double sum = 0.0;
    for (double w : c.m_FirstEdgeWeights) c.m_FirstEdgeSums.push_back(sum += w);
    c.m_SecondEdgeRule = secondRule;
}

//  7 ------ 8
//  |   c2   |
//  5 ------ 6        three 4 x 1 rectangles stacked: c3 at the bottom, c1 in the middle,
//  |   c1   |        c2 on top; c1 shares edge 1 (3-4) with c3 and edge 3 (6-5) with c2
//  3 ------ 4
//  |   c3   |
//  1 ------ 2
void BuildStack(CMekonData& model)
{
    cell2dtest::PrepareModel(model);
    const double xy[8][2] = {{0, -1}, {4, -1}, {0, 0}, {4, 0}, {0, 1}, {4, 1}, {0, 2}, {4, 2}};
    for (int i = 0; i < 8; ++i) AddNode(model, i + 1, xy[i][0], xy[i][1]);
    AddEdge(model, 1, 3, 4, 1, 3);
    AddEdge(model, 2, 4, 6, 1, kOutside);
    AddEdge(model, 3, 6, 5, 1, 2);
    AddEdge(model, 4, 5, 3, 1, kOutside);
    AddEdge(model, 5, 1, 2, 3, kOutside);
    AddEdge(model, 6, 2, 4, 3, kOutside);
    AddEdge(model, 7, 3, 1, 3, kOutside);
    AddEdge(model, 8, 6, 8, 2, kOutside);
    AddEdge(model, 9, 8, 7, 2, kOutside);
    AddEdge(model, 10, 7, 5, 2, kOutside);
    AddCell(model, 1, {1, 2, 3, 4});
    AddCell(model, 2, {3, 8, 9, 10});
    AddCell(model, 3, {5, 6, 1, 7});
    for (int id : {1, 2, 3}) {
        CellOf(model, id).SetNodesFromEdges();
        CellOf(model, id).m_InitialArea = 4.0;
    }
    model.RebuildNodeEdgeLookup();
}

// Everything a division could touch, as text: nodes, edges, cells and the division counts.
std::string Snapshot(const CMekonData& model)
{
    std::ostringstream s;
    for (const auto& [id, n] : model.m_Nodes) {
        s << "n" << id << ' ' << n->m_Current[0] << ' ' << n->m_Current[1];
        for (int b : n->m_PeriodicBuddies) s << " b" << b;
        for (int e : n->m_EdgeSlots) s << " s" << e;
        s << '\n';
    }
    for (const auto& [id, e] : model.m_Edges) {
        const auto& edge = static_cast<const CSEdge2DA&>(*e);
        s << "e" << id << ' ' << edge.m_Node1 << ' ' << edge.m_Node2 << ' ' << edge.m_Cell1 << ' ' << edge.m_Cell2
          << ' ' << edge.m_Periodic << '\n';
    }
    for (const auto& [id, el] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(el.get());
        s << "c" << id;
        if (cell) {
            for (int e : cell->m_Edges) s << ' ' << e;
            s << " phase " << cell->m_MitosisPhase << " a0 " << cell->m_InitialArea;
        }
        s << '\n';
    }
    for (const auto& row : model.m_MitosisHistogram)
        for (int v : row) s << v << ' ';
    return s.str();
}

Vector2 XY(const CMekonData& model, int node) { return model.FindNode(node)->GetXY(); }

}  // namespace

TEST(MusicalCell2DDivision, RectangleSplitsAcrossItsLongAxisIntoHalvesThatAddUpToTheMother)
{
    // The principal-axis line of the 4 x 1 rectangle is x = 2: it meets edge 1 at (2, 0); the
    // line from there through the centroid meets edge 3 at (2, 1). The daughter (cell 4) takes
    // the right half with edges 1, 2, 3 and the new edge 11 from (2, 0) to (2, 1).
    for (bool growth : {false, true}) {
        CMekonData model;
        BuildStack(model);
        UseFirstEdgeRule(model, 1, 1);
        model.m_Controls.m_Mitosis[0].m_Growth = growth;
        model.m_Controls.m_ActiveTime = 7.5;
        CellOf(model, 1).m_Clone = 1;
        // Due to divide for three steps (its divisions refused till now): the count restarts.
        CellOf(model, 1).m_MitosisPhase = 1;
        CellOf(model, 1).m_MitosisPhaseSteps = 3;
        korvo::CrtSrand(1);
        enginetest::LogCapture log;

        ASSERT_EQ(MusicalCell2D(model).DivideCell2D(1), 1) << log.Captured();
        EXPECT_EQ(log.Count("Dividing Cell2D element 1\n"), 1);
        EXPECT_EQ(topologytest::CheckTopology(model), "");

        ASSERT_EQ(model.m_Elements.size(), 4u);
        Cell2D& mother = CellOf(model, 1);
        Cell2D& daughter = CellOf(model, 4);
        EXPECT_EQ(XY(model, 9), Vector2(2.0, 0.0));
        EXPECT_EQ(XY(model, 10), Vector2(2.0, 1.0));
        EXPECT_EQ(daughter.m_Edges, (std::vector<int>{1, 2, 3, 11}));
        EXPECT_EQ(mother.m_Edges, (std::vector<int>{12, 11, 13, 4}));
        EXPECT_NEAR(mother.GetPolygonArea(), 2.0, 1e-12);
        EXPECT_NEAR(daughter.GetPolygonArea(), 2.0, 1e-12);
        EXPECT_NEAR(mother.m_Area + daughter.m_Area, 4.0, 1e-12);
        // The neighbours across the split edges gained a node each and kept their area.
        EXPECT_EQ(CellOf(model, 3).m_Edges, (std::vector<int>{5, 6, 1, 12, 7}));
        EXPECT_EQ(CellOf(model, 2).m_Edges, (std::vector<int>{13, 3, 8, 9, 10}));
        EXPECT_NEAR(CellOf(model, 2).GetPolygonArea(), 4.0, 1e-12);
        EXPECT_NEAR(CellOf(model, 3).GetPolygonArea(), 4.0, 1e-12);

        const CSEdge2DA& e0 = EdgeOf(model, 11);
        EXPECT_EQ(e0.m_Node1, 9u);
        EXPECT_EQ(e0.m_Node2, 10u);
        EXPECT_EQ(e0.m_Cell1, 1);
        EXPECT_EQ(e0.m_Cell2, 4);
        EXPECT_TRUE(e0.m_DivisionEdge);
        EXPECT_DOUBLE_EQ(e0.m_DivisionStartLength, 1.0);
        EXPECT_DOUBLE_EQ(model.m_pOutputVariables->TotalMitosisEdgeLength, 1.0);
        // Four sides, separation 2: both counts land at row 1, column 1.
        EXPECT_EQ(model.m_MitosisHistogram[1][1], 2);

        EXPECT_EQ(mother.m_MitosisPhase, 2);
        EXPECT_EQ(daughter.m_MitosisPhase, 2);
        EXPECT_EQ(mother.m_MitosisPhaseSteps, 0);
        EXPECT_EQ(daughter.m_MitosisPhaseSteps, 0);
        EXPECT_EQ(daughter.m_Clone, 1);
        EXPECT_EQ(mother.m_BirthTime, 7.5);
        EXPECT_EQ(daughter.m_BirthTime, 7.5);
        if (growth) {
            EXPECT_EQ(mother.m_InitialArea, 4.0);
            EXPECT_EQ(daughter.m_InitialArea, 4.0);
            EXPECT_NEAR(mother.m_RegrowArea, 2.0, 1e-12);
            EXPECT_NEAR(daughter.m_RegrowArea, 2.0, 1e-12);
        } else {
            EXPECT_EQ(mother.m_InitialArea, 2.0);
            EXPECT_EQ(daughter.m_InitialArea, 2.0);
        }
    }
}

TEST(MusicalCell2DDivision, EveryRuleKeepsTheAreaAndAClosedMesh)
{
    // The centre cell of a hexagon ring with its corners moved a little (so that no division
    // line runs through a corner), under each first-edge rule and both second-edge rules, over
    // several seeds: the two daughters always cover the mother, the neighbours keep their
    // areas and the mesh stays consistent.
    struct Case {
        int firstRule, secondRule;
    };
    const Case cases[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}};
    auto area = [](CMekonData& model, int id) {
        Cell2D& cell = CellOf(model, id);
        cell.SetNodesFromEdges();
        return cell.GetPolygonArea();
    };
    for (const Case& c : cases) {
        for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
            CMekonData model;
            cell2dtest::BuildHexRing(model);
            for (auto& [id, node] : model.m_Nodes) {
                node->m_Current[0] += 0.1 * std::sin(1.7 * id);
                node->m_Current[1] += 0.1 * std::cos(2.3 * id);
            }
            UseFirstEdgeRule(model, c.firstRule, c.secondRule);
            model.m_Controls.m_Mitosis[0].m_DirectedValue = 30.0;
            model.m_Controls.m_Mitosis[0].m_DirectedVariation = 10.0;
            model.m_Controls.m_KernelMatrix.assign(6, std::vector<double>(6, 1.0));
            std::vector<double> before;
            for (int id = 1; id <= 7; ++id) before.push_back(area(model, id));
            korvo::CrtSrand(seed);
            const std::string where = "rules " + std::to_string(c.firstRule) + "/" +
                                      std::to_string(c.secondRule) + " seed " + std::to_string(seed);
            enginetest::LogCapture log;
            ASSERT_EQ(MusicalCell2D(model).DivideCell2D(1), 1) << where << "\n" << log.Captured();
            EXPECT_EQ(topologytest::CheckTopology(model), "") << where;
            const double a = area(model, 1), b = area(model, 8);
            EXPECT_GT(a, 0.0) << where;
            EXPECT_GT(b, 0.0) << where;
            EXPECT_NEAR(a + b, before[0], 1e-9) << where;
            for (int id = 2; id <= 7; ++id)
                EXPECT_NEAR(area(model, id), before[static_cast<std::size_t>(id - 1)], 1e-9) << where;
        }
    }
}

// Whether the closed polygon has two sides that are not neighbours and meet.
bool SidesMeet(const std::vector<Vector2>& p)
{
    auto cross = [](const Vector2& o, const Vector2& a, const Vector2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    auto meet = [&](const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& d) {
        const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
        return d1 * d2 <= 0.0 && d3 * d4 <= 0.0 && std::max(std::min(a.x, b.x), std::min(c.x, d.x)) <=
               std::min(std::max(a.x, b.x), std::max(c.x, d.x)) && std::max(std::min(a.y, b.y), std::min(c.y, d.y)) <=
               std::min(std::max(a.y, b.y), std::max(c.y, d.y));
    };
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j)
            if (!(i == 0 && j == n - 1) && meet(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return true;
    return false;
}

TEST(MusicalCell2DDivision, CutOfANotchedCellStaysInsideIt)
{
    //  7 ---------- 6
    //  |      5 --- 4      a 6 x 6 cell with a notch [2, 6] x [2, 4] cut into its right
    //  |      |            side; edge k runs from node k to node k + 1. Without a kernel the
    //  |      2 --- 3      second edge is the opposite one: from the middle of the bottom
    //  0 ---------- 1      (3, 0) the straight cut to the middle of edge 4 (4, 4) would run
    // through the notch, outside the cell. The wall stops where it first meets the outline;
    // every division leaves two simple daughters that cover the mother, or none is made.
    const double xy[8][2] = {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 4}, {6, 4}, {6, 6}, {0, 6}};
    int stopped = 0, divided = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        CMekonData model;
        cell2dtest::PrepareModel(model);
        for (int i = 0; i < 8; ++i) AddNode(model, i + 1, xy[i][0], xy[i][1]);
        std::vector<int> edges;
        for (int i = 0; i < 8; ++i) {
            AddEdge(model, i + 1, i + 1, (i + 1) % 8 + 1, 1, kOutside);
            edges.push_back(i + 1);
        }
        AddCell(model, 1, edges).SetNodesFromEdges();
        model.RebuildNodeEdgeLookup();
        UseFirstEdgeRule(model, 4, 0);
        model.m_Controls.m_KernelMatrix.clear();
        const std::string before = Snapshot(model);
        korvo::CrtSrand(seed);
        enginetest::LogCapture log;
        const int result = MusicalCell2D(model).DivideCell2D(1);
        const std::string where = "seed " + std::to_string(seed) + "\n" + log.Captured();
        if (log.Captured().find("would run outside it") != std::string::npos) ++stopped;
        if (result != 1) {
            EXPECT_EQ(result, MusicalCell2D::kRefused) << where;
            EXPECT_EQ(Snapshot(model), before) << where;
            continue;
        }
        ++divided;
        EXPECT_EQ(topologytest::CheckTopology(model), "") << where;
        double total = 0.0;
        for (int id : {1, 2}) {
            Cell2D& cell = CellOf(model, id);
            cell.SetNodesFromEdges();
            std::vector<Vector2> outline;
            for (int node : cell.m_NodeIDs) outline.push_back(XY(model, node));
            EXPECT_FALSE(SidesMeet(outline)) << "cell " << id << ", " << where;
            const double a = cell.GetPolygonArea();
            EXPECT_GT(a, 0.0) << "cell " << id << ", " << where;
            total += a;
        }
        EXPECT_NEAR(total, 28.0, 1e-9) << where;
    }
    EXPECT_GT(stopped, 0) << "no seed drew a cut across the notch";
    EXPECT_GT(divided, 20);
}

// The notched cell above with a rectangle filling its notch, its one neighbour: the first
// edge is one of the notch's three sides (positions 2, 3 and 4), drawn at random, and the
// centroid (19/7, 3) lies in the notch, outside the cell. The line from the floor's midpoint
// (4, 2) through the centroid also meets the cell's right side (position 1, first in the
// list) behind that midpoint, and a wall there cut a sliver of 14/9 off the corner at (6, 2);
// from the ceiling's midpoint (4, 4) it met the inner side (position 3) first in the list,
// and the wall across the notch outside the cell turned the daughter over. Towards the
// centroid every way runs across the notch or meets nothing: no division is made.
TEST(MusicalCell2DDivision, CentroidRuleLooksOnlyTowardsTheCentroidAndNeverCutsAcrossANotch)
{
    const double xy[8][2] = {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 4}, {6, 4}, {6, 6}, {0, 6}};
    std::string said;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        CMekonData model;
        cell2dtest::PrepareModel(model);
        for (int i = 0; i < 8; ++i) AddNode(model, i + 1, xy[i][0], xy[i][1]);
        std::vector<int> edges;
        for (int i = 0; i < 8; ++i) {
            AddEdge(model, i + 1, i + 1, (i + 1) % 8 + 1, 1, i >= 2 && i <= 4 ? 2 : kOutside);
            edges.push_back(i + 1);
        }
        // The filler walks the notch's sides backwards and closes it with edge 9, (6, 4) to (6, 2).
        AddEdge(model, 9, 6, 3, 2, kOutside);
        AddCell(model, 1, edges).SetNodesFromEdges();
        AddCell(model, 2, {3, 9, 5, 4}).SetNodesFromEdges();
        model.RebuildNodeEdgeLookup();
        UseFirstEdgeRule(model, 4, 1);
        const std::string before = Snapshot(model);
        korvo::CrtSrand(seed);
        enginetest::LogCapture log;
        EXPECT_EQ(MusicalCell2D(model).DivideCell2D(1), MusicalCell2D::kRefused)
            << "seed " << seed << "\n" << log.Captured() << Snapshot(model);
        EXPECT_EQ(Snapshot(model), before) << "seed " << seed;
        said += log.Captured();
    }
    for (const char* why : {"the cut between its edges at positions 2 and 3 runs outside it, across the notch",
                            "the cut between its edges at positions 4 and 3 runs outside it, across the notch",
                            "Error: finding secondDivEdgeIndex based on CellCentroid"})
        EXPECT_NE(said.find(why), std::string::npos) << why << "\n" << said;
}

TEST(MusicalCell2DDivision, OrderDivisionNodesPutsTheEarlierEdgeFirst)
{
    // Cell 1 of the ring walks its own edges 1..6; cell 2 walks edge 2 (the edge it shares
    // with cell 1, from cell 1's corner (2, -1) to (2, 1)) backwards, at position 3.
    CMekonData model;
    cell2dtest::BuildHexRing(model);
    struct Case {
        int cell, i, j;
        int p1, q1, p2, q2;
        bool swapped;
    };
    const Case cases[] = {
        {1, 1, 4, 1, 2, 4, 5, false},   // the hexagon of the worked example
        {1, 4, 1, 1, 2, 4, 5, true},
        {1, 5, 0, 0, 1, 5, 6, true},    // the last edge wraps to node 0: Q counts as 6
        {2, 3, 0, 0, 1, 3, 4, true},    // an edge walked against its node order
    };
    for (const Case& c : cases) {
        Cell2D& cell = CellOf(model, c.cell);
        cell.SetNodesFromEdges();
        int p1 = -9, q1 = -9, p2 = -9, q2 = -9;
        const bool swapped = MusicalCell2D(model).OrderDivisionNodes(cell, p1, q1, p2, q2, c.i, c.j);
        EXPECT_EQ(swapped, c.swapped) << c.cell << ' ' << c.i << ' ' << c.j;
        EXPECT_EQ((std::vector<int>{p1, q1, p2, q2}), (std::vector<int>{c.p1, c.q1, c.p2, c.q2}))
            << c.cell << ' ' << c.i << ' ' << c.j;
    }
}

TEST(MusicalCell2DDivision, RefusedDivisionLeavesTheModelAsItWas)
{
    struct Case {
        const char* what;
        void (*spoil)(CMekonData&);
        int cell;
        const char* message;
    };
    const Case cases[] = {
        {"neighbourhood-centroid rule", [](CMekonData& m) { m.m_Controls.m_SecondEdgeRule = 2; }, 1,
         "ERROR: NeighbourhoodCentroid Not Implemented Yet\n"},
        {"planar cell in a model in space", [](CMekonData& m) { m.m_Dimension = 5; }, 1,
         "in an XYZ model only Cell2DXYZ cells divide"},
        {"no such cell", [](CMekonData&) {}, 99, "the model has no Cell2D with this id"},
        {"open edge loop", [](CMekonData& m) { CellOf(m, 1).m_Edges = {1, 2, 4, 3}; }, 1,
         "its edges do not close one loop"},
        {"edge of another cell", [](CMekonData& m) { CellOf(m, 1).m_Edges = {1, 2, 8, 4}; }, 1,
         "its edge 8 does not name the cell"},
        {"periodic image missing", [](CMekonData& m) { EdgeOf(m, 1).m_Periodic = 77; }, 1,
         "the periodic image 77 of its edge 1 is missing"},
    };
    for (const Case& c : cases) {
        CMekonData model;
        BuildStack(model);
        UseFirstEdgeRule(model, 1, 1);
        c.spoil(model);
        const std::string before = Snapshot(model);
        korvo::CrtSrand(1);
        enginetest::LogCapture log;
        EXPECT_EQ(MusicalCell2D(model).DivideCell2D(c.cell), MusicalCell2D::kRefused) << c.what;
        EXPECT_EQ(Snapshot(model), before) << c.what;
        EXPECT_NE(log.Captured().find(c.message), std::string::npos) << c.what << "\n" << log.Captured();
    }
}

TEST(MusicalCell2DDivision, SplitPeriodicSideEdgeSplitsItsImageOnePeriodAway)
{
    //  4 ---- 3 ---- 6        a strip of period 2 in x: two 1 x 2 cells; the left side of
    //  |      |      |        c1 (edge 4, 4 -> 1) and the right side of c2 (edge 6, 5 -> 6)
    //  | c1   2  c2  |        are images of each other, nodes 1-5 and 4-6 are buddies.
    //  1 ---- 2 ---- 5
    CMekonData model;
    cell2dtest::PrepareModel(model);
    const double xy[6][2] = {{0, 0}, {1, 0}, {1, 2}, {0, 2}, {2, 0}, {2, 2}};
    for (int i = 0; i < 6; ++i) AddNode(model, i + 1, xy[i][0], xy[i][1]);
    AddEdge(model, 1, 1, 2, 1, kOutside);
    AddEdge(model, 2, 2, 3, 1, 2);
    AddEdge(model, 3, 3, 4, 1, kOutside);
    AddEdge(model, 4, 4, 1, 1, kPeriodic).m_Periodic = 6;
    AddEdge(model, 5, 2, 5, 2, kOutside);
    AddEdge(model, 6, 5, 6, 2, kPeriodic).m_Periodic = 4;
    AddEdge(model, 7, 6, 3, 2, kOutside);
    AddCell(model, 1, {1, 2, 3, 4});
    AddCell(model, 2, {5, 6, 7, 2});
    for (auto [a, b] : {std::pair{1, 5}, std::pair{4, 6}}) {
        model.FindNode(a)->AddPeriodicBuddy(b);
        model.FindNode(b)->AddPeriodicBuddy(a);
    }
    model.RebuildNodeEdgeLookup();
    // The tall cell divides along y = 1: from (1, 1) on edge 2 through its centroid to (0, 1)
    // on the periodic edge 4, whose image edge 6 must be split at (2, 1).
    UseFirstEdgeRule(model, 1, 1);
    korvo::CrtSrand(1);
    enginetest::LogCapture log;
    ASSERT_EQ(MusicalCell2D(model).DivideCell2D(1), 1) << log.Captured();
    EXPECT_EQ(topologytest::CheckTopology(model), "");
    EXPECT_EQ(log.Count("ERROR"), 0) << log.Captured();

    // New nodes: 7 at (1, 1), 8 at (0, 1), and 9, the image of 8, at (2, 1).
    EXPECT_EQ(XY(model, 7), Vector2(1.0, 1.0));
    EXPECT_EQ(XY(model, 8), Vector2(0.0, 1.0));
    ASSERT_NE(model.FindNode(9), nullptr);
    EXPECT_EQ(XY(model, 9), Vector2(2.0, 1.0));
    EXPECT_TRUE(model.FindNode(8)->HasPeriodicBuddy(9));
    EXPECT_TRUE(model.FindNode(9)->HasPeriodicBuddy(8));

    // Every periodic side edge is paired with the edge one period away, both ways.
    int sides = 0;
    for (const auto& [id, e] : model.m_Edges) {
        const auto& edge = static_cast<const CSEdge2DA&>(*e);
        if (edge.m_Cell2 != kPeriodic) continue;
        ++sides;
        ASSERT_GE(edge.m_Periodic, 0) << id;
        const CSEdge2DA& image = EdgeOf(model, edge.m_Periodic);
        EXPECT_EQ(image.m_Periodic, id);
        EXPECT_TRUE(edge.IsPeriodicImageOfEdge(image.m_ID)) << id;
        const Vector2 m = edge.GetMidPoint(false), mi = image.GetMidPoint(false);
        EXPECT_DOUBLE_EQ(std::fabs(m.x - mi.x), 2.0) << id;
        EXPECT_DOUBLE_EQ(m.y, mi.y) << id;
    }
    EXPECT_EQ(sides, 4);
    double total = 0.0;
    for (int id : {1, 2, 3}) total += CellOf(model, id).GetPolygonArea();
    EXPECT_NEAR(total, 4.0, 1e-12);
    EXPECT_EQ(CellOf(model, 2).m_Edges.size(), 6u);
}

// A cell of a sheet in space divides in its own plane as the planar cell divides in the plane:
// the new nodes, edges and daughter are the planar ones carried onto the sheet, the daughter
// and the new edges are surface cells and edges, and the halves' areas are measured in space.
TEST(MusicalCell2DDivision, OnASheetInSpaceAsInThePlane)
{
    struct Case {
        const char* what;
        int rule, secondRule;
    };
    const Case cases[] = {
        {"principal axis, across the centroid", 1, 1},
        {"principal axis, kernel", 1, 0},
        {"fewest sides, across the centroid", 4, 1},
    };
    for (const Case& c : cases)
        for (const surfacetest::PlaneInSpace& plane : surfacetest::Planes()) {
            SCOPED_TRACE(std::string(c.what) + ", " + plane.what);
            CMekonData xy, xyz;
            BuildStack(xy);
            UseFirstEdgeRule(xy, c.rule, c.secondRule);
            surfacetest::LiftOntoPlane(xy, xyz, plane);
            korvo::CrtSrand(3);
            ASSERT_EQ(MusicalCell2D(xy).DivideCell2D(1), 1);
            korvo::CrtSrand(3);
            ASSERT_EQ(MusicalCell2D(xyz).DivideCell2D(1), 1);
            surfacetest::ExpectPlacedOnPlane(xy, xyz, plane, 1e-9);
            EXPECT_EQ(topologytest::CheckTopology(xyz), "");
            const int daughter = xyz.m_Elements.rbegin()->first;
            for (int id : {1, daughter}) {
                auto& cell = dynamic_cast<Cell2DXYZ&>(*xyz.m_Elements.at(id));
                EXPECT_NEAR(cell.m_Area, CellOf(xy, id).GetPolygonArea(), 1e-9) << id;
                EXPECT_NEAR(cell.GetLocalArea(), CellOf(xy, id).GetPolygonArea(), 1e-9) << id;
            }
        }
}
