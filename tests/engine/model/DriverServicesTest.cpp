#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "foundation/EngineUtil.h"
#include "platform/CrtRandom.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/model/EdgeTissueFixture.h"

using cell2dtest::CellOf;
using cell2dtest::EdgeOf;

namespace {

constexpr int kOutside = 10000001;
constexpr int kPeriodic = 43211234;

// An XY model of bare nodes and 2D edges (cells named by id only).
void AddBareEdge(CMekonData& m, int id, int node1, int node2, int cell1, int cell2)
{
    m.AddEdge(0, id, node1, node2);
    CSEdge2DA& e = EdgeOf(m, id);
    e.m_Cell1 = cell1;
    e.m_Cell2 = cell2;
}

Vector2 Position(const CMekonData& m, int node) { return m.FindNode(node)->GetXY(); }

// The far end of every edge of a path that starts at the triple junction nearest (x, y).
std::vector<std::pair<double, double>> PathPoints(const CMekonData& m, const std::vector<int>& path, double x,
                                                  double y)
{
    double d = 0.0;
    int node = m.FindNearestNode(x, y, d, true);
    std::vector<std::pair<double, double>> points;
    for (int id : path) {
        node = m.FindEdge(id)->GetOtherNode(node);
        const Vector2 p = Position(m, node);
        points.emplace_back(p.x, p.y);
    }
    return points;
}

}  // namespace

TEST(DriverServices, EdgeGroupsFollowFirstOccurrenceOfEachCellPair)
{
    CMekonData m;
    m.m_Dimension = 1;
    for (int i = 1; i <= 8; ++i) m.AddNodeXYWithID(i, i, 0);
    const int cells[][2] = {{3, 8}, {8, 3}, {3, kOutside}, {5, 8}, {3, 8}, {kPeriodic, 5}, {5, kPeriodic}};
    for (int i = 0; i < 7; ++i) {
        AddBareEdge(m, i + 1, i + 1, i + 2, cells[i][0], cells[i][1]);
        EdgeOf(m, i + 1).m_GroupID = 99;   // as read from a file: overwritten
    }
    EXPECT_EQ(m.NumberEdgeGroupsByCellPair(), 1);
    const unsigned expected[] = {1, 1, 2, 3, 1, 4, 4};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(EdgeOf(m, i + 1).m_GroupID, expected[i]) << "edge " << i + 1;

    std::vector<int> group{42};   // appended to, not emptied
    EXPECT_EQ(m.GetEdgesOfGroup(5, group), 1);
    EXPECT_EQ(group, (std::vector<int>{42, 1, 2, 5}));
    group.clear();
    m.GetEdgesOfGroup(77, group);
    EXPECT_TRUE(group.empty());
}

TEST(DriverServices, SumOfEdgeLengthsSkipsMissingEdges)
{
    CMekonData m;
    cell2dtest::BuildTwoSquares(m);
    m.FindNode(5)->SetXY(4, 0);   // edge 5 runs (1, 0) -> (4, 0)
    EXPECT_EQ(m.SumEdgeLengths({}), 0.0);
    EXPECT_DOUBLE_EQ(m.SumEdgeLengths({1, 5, 999}), 4.0);
    EXPECT_DOUBLE_EQ(m.SumEdgeLengths({5, 5}), 6.0);
}

TEST(DriverServices, TumorValuesOnlyForCellsNamedExactlyTumor)
{
    for (double sigma : {0.0, 1.5}) {
        CMekonData m;
        cell2dtest::BuildHexRing(m);
        const char* types[] = {"Tumor", "Normal", "tumor", "Tumor", "Normal", "Tumor ", "Tumor"};
        for (int id = 1; id <= 7; ++id) {
            CellOf(m, id).m_CellType = types[id - 1];
            CellOf(m, id).m_Special3 = 5.0;
        }
        m.AddElement(0, 20);   // a truss: not a Cell2D, left alone
        m.FindElement(20)->m_Special3 = 5.0;

        korvo::CrtSrand(123);
        EXPECT_EQ(m.SetTumorSpecialValues(sigma), 1);
        // The same draws, in cell-id order, one per "Tumor" cell only.
        korvo::CrtSrand(123);
        const EngineUtil util;
        for (int id = 1; id <= 7; ++id) {
            const bool tumor = std::string(types[id - 1]) == "Tumor";
            const double expected = tumor ? util.RandomGaussian(sigma) : 0.0;
            EXPECT_DOUBLE_EQ(CellOf(m, id).m_Special3, expected) << "sigma " << sigma << " cell " << id;
        }
        EXPECT_EQ(m.FindElement(20)->m_Special3, 5.0);
    }
}

TEST(DriverServices, WoundTrussesConvertTheDueShare)
{
    // Hex ring with the centre cell 1 and its neighbour 2 wounds: the edge between them borders
    // two wound cells; the other 5 + 5 edges of the two wound cells border exactly one.
    struct Case {
        const char* what;
        int presetTR1;
        double fraction;
        int result;
        int tr1After;
    };
    const Case cases[] = {
        {"floor(10 * 0.65 - 4) = 2 more", 4, 0.65, 1, 6},
        {"nothing due", 4, 0.3, 1, 4},
        {"exactly all", 0, 1.0, 1, 10},
        {"more due than candidates", 0, 1.5, 7, 10},
        {"a share of none yet", 0, 0.35, 1, 3},
    };
    for (const Case& c : cases) {
        CMekonData m;
        cell2dtest::BuildHexRing(m);
        CellOf(m, 1).m_CellType = "Wound";
        CellOf(m, 2).m_CellType = "Wound";
        std::vector<int> qualifying;
        for (const auto& [id, edge] : m.m_Edges)
            if (EdgeOf(m, id).BordersWoundCell(true)) qualifying.push_back(id);
        ASSERT_EQ(qualifying.size(), 10u);
        for (int i = 0; i < c.presetTR1; ++i) m.AttachTrussToEdge(qualifying[static_cast<std::size_t>(i)], "TR1");

        korvo::CrtSrand(7);
        EXPECT_EQ(m.MaintainWoundTrusses(c.fraction), c.result) << c.what;

        int tr1 = 0;
        for (const auto& [id, edge] : m.m_Edges) {
            const CSEdge2DA& e = EdgeOf(m, id);
            const bool qualifies = e.BordersWoundCell(true);
            if (!qualifies) {
                EXPECT_EQ(e.m_AssocTrussID, CSEdge::kUnset) << c.what << ": edge " << id;
                continue;
            }
            const auto* truss = dynamic_cast<const Truss*>(m.FindElement(static_cast<int>(e.m_AssocTrussID)));
            ASSERT_NE(truss, nullptr) << c.what << ": edge " << id;
            EXPECT_TRUE(truss->ConnectsNodes(static_cast<int>(e.m_Node1), static_cast<int>(e.m_Node2)));
            if (truss->m_MaterialName == "TR1") {
                ++tr1;
            } else {
                EXPECT_EQ(truss->m_MaterialName, "TR2") << c.what << ": edge " << id;
            }
        }
        EXPECT_EQ(tr1, c.tr1After) << c.what;
        int green = 0;
        for (const auto& [id, element] : m.m_Elements)
            if (element->m_ElementType == 0 && element->m_Color[0] == 0 && element->m_Color[1] == 255 &&
                element->m_Color[2] == 0)
                ++green;
        EXPECT_EQ(green, c.tr1After - c.presetTR1) << c.what << ": only converted trusses turn green";
    }
}

TEST(DriverServices, EdgePathFollowsTheDirectionUntilALimit)
{
    // Honeycomb of 4 x 2: row 0 centres (0, 0) .. (12, 0) (cells 1-4), row 1 (2, 3) .. (14, 3)
    // (cells 5-8). Walking +x from the junction (2, 1) zigzags between the rows:
    // (4, 2) (6, 1) (8, 2) (10, 1) (12, 2) (14, 1), then along the top right boundary (16, 2),
    // (16, 4) (straight up, still not against +x), and no edge goes on from there.
    struct Case {
        const char* what;
        double maxDistance;
        bool useStopNodes;
        int maxGroups;
        bool myoEps;
        std::vector<std::pair<double, double>> points;
    };
    const Case cases[] = {
        {"distance limit", 8.5, false, 100, false, {{4, 2}, {6, 1}, {8, 2}, {10, 1}}},
        {"one group", 100, false, 1, false, {{4, 2}}},
        {"two groups", 100, false, 2, false, {{4, 2}, {6, 1}}},
        {"to the boundary node", 100, true, 100, false, {{4, 2}, {6, 1}, {8, 2}, {10, 1}, {12, 2}, {14, 1}}},
        {"to a MyoEps cell", 100, true, 100, true, {{4, 2}, {6, 1}, {8, 2}}},
        {"until no edge goes on",
         100,
         false,
         100,
         false,
         {{4, 2}, {6, 1}, {8, 2}, {10, 1}, {12, 2}, {14, 1}, {16, 2}, {16, 4}}},
    };
    for (const Case& c : cases) {
        CMekonData m;
        cell2dtest::BuildHoneycomb(m, 4, 2);
        m.NumberEdgeGroupsByCellPair();
        CellOf(m, 7).m_CellType = "MyoEps";   // centre (10, 3): first met at (8, 2)
        m.m_Controls.m_IncludeMyoEpsForMedium = c.myoEps;
        std::vector<int> path{555};   // emptied first
        EXPECT_EQ(m.TraceEdgePath(path, 2.3, 1.2, 1.0, 0.0, c.maxDistance, c.useStopNodes, c.maxGroups), 1);
        EXPECT_EQ(PathPoints(m, path, 2.3, 1.2), c.points) << c.what;
    }
}

// A short lamellipod group reaches on from its far end along the direction, over at most the
// given number of further edge groups, within the distance, and not past the tissue's edge.
TEST(DriverServices, LamellipodExtensionReachesOnFromTheGroupsFarEnd)
{
    // The same honeycomb of 4 x 2; the lamellipod edge (2, 1) -> (4, 2) leaves cell 1 at its
    // corner (2, 1). Every edge of the honeycomb is a group of its own.
    auto edgeAt = [](const CMekonData& m, double x1, double y1, double x2, double y2) {
        double d = 0.0;
        return m.FindEdgeBetweenNodes(m.FindNearestNode(x1, y1, d, false), m.FindNearestNode(x2, y2, d, false));
    };
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> group;   // the group's edges, as chains of points
        Vector2 direction;
        double maxDistance;
        int maxGroups;
        bool myoEps;
        std::vector<std::pair<double, double>> added;   // far ends of the appended edges
    };
    const std::vector<std::pair<double, double>> first = {{2, 1}, {4, 2}};
    const Case cases[] = {
        {"one group", first, Vector2(1, 0), 1e6, 1, false, {{6, 1}}},
        {"two groups", first, Vector2(1, 0), 1e6, 2, false, {{6, 1}, {8, 2}}},
        {"no group", first, Vector2(1, 0), 1e6, 0, false, {}},
        {"up to the boundary node", first, Vector2(1, 0), 1e6, 100, false, {{6, 1}, {8, 2}, {10, 1}, {12, 2}, {14, 1}}},
        {"distance from the far end", first, Vector2(1, 0), 4.5, 100, false, {{6, 1}, {8, 2}}},
        {"up to a MyoEps cell", first, Vector2(1, 0), 1e6, 100, true, {{6, 1}, {8, 2}}},
        {"along the edge's own direction", first, Vector2(2, 1) / std::sqrt(5.0), 1e6, 2, false, {{6, 1}, {8, 2}}},
        {"from the far end of a longer group", {{2, 1}, {4, 2}, {6, 1}}, Vector2(1, 0), 1e6, 1, false, {{8, 2}}},
        {"a group already at the boundary", {{12, 2}, {14, 1}}, Vector2(1, 0), 1e6, 100, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMekonData m;
        cell2dtest::BuildHoneycomb(m, 4, 2);
        m.NumberEdgeGroupsByCellPair();
        CellOf(m, 7).m_CellType = "MyoEps";
        m.m_Controls.m_IncludeMyoEpsForMedium = c.myoEps;
        std::vector<int> edges;
        for (std::size_t k = 0; k + 1 < c.group.size(); ++k) {
            edges.push_back(edgeAt(m, c.group[k].first, c.group[k].second, c.group[k + 1].first, c.group[k + 1].second));
            ASSERT_NE(edges.back(), -1);
        }
        const std::size_t before = edges.size();
        EXPECT_EQ(m.ExtendLamellipod(edges, c.direction, c.maxDistance, c.maxGroups), static_cast<int>(c.added.size()));
        ASSERT_GE(edges.size(), before);
        const std::vector<int> added(edges.begin() + static_cast<std::ptrdiff_t>(before), edges.end());
        EXPECT_EQ(PathPoints(m, added, c.group.back().first, c.group.back().second), c.added);
    }
}

TEST(DriverServices, TotalLengthOfListedEdges)
{
    CMekonData m;
    cell2dtest::BuildHoneycomb(m, 2, 1);
    EXPECT_EQ(m.GetEdgesLength({}), 0.0);
    EXPECT_DOUBLE_EQ(m.GetEdgesLength({1, 2}), 2.0 + std::sqrt(5.0));   // (2, -1) -> (2, 1) -> (0, 2)
    EXPECT_DOUBLE_EQ(m.GetEdgesLength({1, 999}), 2.0);                  // no edge 999
}

TEST(DriverServices, EdgesCrossingAVerticalLineStrictly)
{
    CMekonData m;
    m.m_Dimension = 1;
    const double xs[] = {2, 5, 1, 3, 4, 2};
    for (int i = 0; i < 6; ++i) m.AddNodeXYWithID(i + 1, xs[i], i);
    m.AddEdge(0, 1, 1, 2);   // (2) -> (5): starts on the line
    m.AddEdge(0, 2, 3, 2);   // (1) -> (5)
    m.AddEdge(0, 3, 2, 3);   // (5) -> (1), the other way
    m.AddEdge(0, 4, 4, 5);   // (3) -> (4): right of the line
    m.AddEdge(2, 5, 3, 4);   // (1) -> (3), a 3D edge counts too
    m.AddEdge(0, 6, 6, 1);   // (2) -> (2): on the line
    EXPECT_EQ(m.GetEdgesCrossingX(2.0), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(m.GetEdgesCrossingX(10.0), std::vector<int>{});
}

TEST(DriverServices, JunctionAnglesOfInteriorTripleJunctions)
{
    // Three edges at 120 degrees about node 1: orientations 0, 120 -> -60, 240 -> 60.
    CMekonData star;
    star.m_Dimension = 1;
    star.m_DofsPerNode = 2;
    star.AddNodeXYWithID(1, 0, 0);
    for (int k = 0; k < 3; ++k) {
        const double a = k * 2.0943951023931957;
        star.AddNodeXYWithID(k + 2, 2 * std::cos(a), 2 * std::sin(a));
        AddBareEdge(star, k + 1, 1, k + 2, k + 1, (k + 1) % 3 + 1);
    }
    star.RebuildNodeEdgeLookup();
    std::vector<std::pair<double, double>> angles{{7, 7}};   // kept: pairs are appended
    EXPECT_EQ(star.GetJunctionAngles(angles), 4);
    const double starExpected[][2] = {{7, 7}, {0, 120}, {-60, 120}, {60, 120}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(angles[i].first, starExpected[i][0], 1e-9) << i;
        EXPECT_NEAR(angles[i].second, starExpected[i][1], 1e-9) << i;
    }

    // The four-cell tissue: interior junctions are nodes 5 (edges 3 down, 5 along -x, 7 along
    // +x) and 6 (edges 7 along -x, 8 along +x, 9 up); junctions 2 and 9 lie on the boundary.
    // -x folds to 0; -y stays -90.
    edgetest::FourCells t;
    angles.clear();
    EXPECT_EQ(t.model.GetJunctionAngles(angles), 6);
    const double tissueExpected[][2] = {{-90, 180}, {0, 90}, {0, 90}, {0, 90}, {0, 90}, {90, 180}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(angles[i].first, tissueExpected[i][0], 1e-9) << i;
        EXPECT_NEAR(angles[i].second, tissueExpected[i][1], 1e-9) << i;
    }
}

TEST(DriverServices, PatchTopologyCounts)
{
    struct Case {
        const char* what;
        void (*build)(CMekonData&);
        int cellPairs, junctions, reduced, nodes;
    };
    const Case cases[] = {
        // 6 nodes, 7 edges, 2 junctions; pairs c1-c2, c1-outside, c2-outside.
        {"two squares", cell2dtest::BuildTwoSquares, 3, 2, 11, 6},
        // 24 nodes, 30 edges, 12 junctions; 6 centre pairs, 6 between neighbours, 6 outside.
        {"hexagon ring", cell2dtest::BuildHexRing, 18, 12, 42, 24},
    };
    for (const Case& c : cases) {
        CMekonData m;
        c.build(m);
        for (auto& [id, n] : m.m_Nodes) std::fill(std::begin(n->m_EdgeSlots), std::end(n->m_EdgeSlots), -1);
        int cellPairs = -1, junctions = -1, reduced = -1, nodes = -1;
        EXPECT_EQ(m.CountPatchTopology(cellPairs, junctions, reduced, nodes), 1);
        EXPECT_EQ(cellPairs, c.cellPairs) << c.what;
        EXPECT_EQ(junctions, c.junctions) << c.what;
        EXPECT_EQ(reduced, c.reduced) << c.what;
        EXPECT_EQ(nodes, c.nodes) << c.what;
    }
}
