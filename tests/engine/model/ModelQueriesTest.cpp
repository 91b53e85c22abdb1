/*
 * Checks what a CMekonData model answers about itself: centres, value ranges, lengths, extreme
 * nodes and periodic size, together with the small updates that orient edges, reset or import
 * Special values and refresh cell polarisation. The tests build their models in place, mostly from
 * the two-square fixture, then move nodes or set fields so that the expected number can be worked
 * out by hand. Several run a table of cases through one loop, with the case's name in the failure
 * message. Output arguments are often preset to odd values, so a call that leaves them unwritten
 * fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/model/EdgeTissueFixture.h"

using cell2dtest::CellOf;
using cell2dtest::EdgeOf;

namespace {

// FindExtremeNode returns this id when no node qualifies, so it must not be used as a real node
// id.
constexpr int kNone = 999888777;

}  // namespace

TEST(ModelQueries, TypePairNameIsTheSameForBothOrders)
{
    struct Case {
        std::string a, b, name;
    };
    const Case cases[] = {
        {"Normal", "Meso", "Meso-Normal"},
        {"Ab", "A", "A-Ab"},            // a prefix comes first
        {"a", "B", "B-a"},              // byte order: capitals before small letters
        {"z", "\xC3\xA9", "z-\xC3\xA9"},   // bytes above 127 count as large
        {"Wound", "Wound", "Wound-Wound"},
        {"", "Medium", "-Medium"},
    };
    for (const Case& c : cases) {
        // The smaller name in byte order goes first, joined by a hyphen. An empty name sorts
        // before all others, which is why "" and "Medium" give "-Medium".
        EXPECT_EQ(MakeTypePairName(c.a, c.b), c.name) << c.a << " " << c.b;
        EXPECT_EQ(MakeTypePairName(c.b, c.a), c.name) << c.b << " " << c.a;
    }
    const std::string longName(300, 'x');   // kept whole, never cut
    EXPECT_EQ(MakeTypePairName(longName, "A"), "A-" + longName);
}

TEST(ModelQueries, OrientEdgesPutsTheLeftCellFirst)
{
    CMekonData drawn, scrambled;
    cell2dtest::BuildTwoSquares(drawn);
    cell2dtest::BuildTwoSquares(scrambled);
    // Swaps the cells of every edge, border edges included, and sets a non-zero orientation. The
    // node coordinates stay as in the drawn model, so OrientEdges has to find the left cell again
    // from the geometry.
    for (auto& [id, edge] : scrambled.m_Edges) {
        CSEdge2DA& e = EdgeOf(scrambled, id);
        std::swap(e.m_Cell1, e.m_Cell2);
        e.m_Orientation = -1;
    }
    scrambled.OrientEdges();
    for (auto& [id, edge] : drawn.m_Edges) {
        EXPECT_EQ(EdgeOf(scrambled, id).m_Cell1, EdgeOf(drawn, id).m_Cell1) << "edge " << id;
        EXPECT_EQ(EdgeOf(scrambled, id).m_Cell2, EdgeOf(drawn, id).m_Cell2) << "edge " << id;
        EXPECT_EQ(EdgeOf(scrambled, id).m_Orientation, 0) << "edge " << id;
    }
}

TEST(ModelQueries, CentresOfNodesAndCells)
{
    CMekonData empty;
    EXPECT_EQ(empty.GetNodeCentroid(), Vector2(0, 0));
    EXPECT_EQ(empty.GetNodeBoxCenter(), Vector2(0, 0));
    EXPECT_EQ(empty.GetCellAreaCentroid(), Vector2(0, 0));

    //  4 ---- 3 ----------- 6
    //  |  c1  |      c2     |     c1: unit square, centroid (0.5, 0.5), area 1
    //  1 ---- 2 ----------- 5     c2: 2 x 1, centroid (2, 0.5), area 2
    CMekonData m;
    cell2dtest::BuildTwoSquares(m);
    m.FindNode(5)->SetXY(3, 0);
    m.FindNode(6)->SetXY(3, 1);
    CellOf(m, 1).m_NodeIDs = {6, 6, 6};   // stale lists are rebuilt from the edges
    CellOf(m, 2).m_NodeIDs.clear();
    const Vector2 nodeMean = m.GetNodeCentroid();
    // The x values of nodes 1 to 6 are 0, 1, 1, 0, 3, 3, with sum 8. Shared nodes 2 and 3 count
    // once, not once per cell.
    EXPECT_DOUBLE_EQ(nodeMean.x, 8.0 / 6.0);
    EXPECT_DOUBLE_EQ(nodeMean.y, 0.5);
    // Middle of the bounding box, x from 0 to 3 and y from 0 to 1, regardless of how many nodes
    // lie on each side.
    EXPECT_EQ(m.GetNodeBoxCenter(), Vector2(1.5, 0.5));
    const Vector2 c = m.GetCellAreaCentroid();
    EXPECT_DOUBLE_EQ(c.x, (0.5 * 1 + 2.0 * 2) / 3.0);
    EXPECT_DOUBLE_EQ(c.y, 0.5);
    // The area centroid call has rebuilt the stale list as a side effect. Callers must expect
    // m_NodeIDs to change.
    EXPECT_EQ(CellOf(m, 1).m_NodeIDs, (std::vector<int>{1, 2, 3, 4}));

    m.FindNode(1)->SetXY(-7, 9);   // the box follows the extreme node
    // x now runs from -7 to 3 and y from 0 to 9, which gives the middle (-2, 4.5).
    EXPECT_EQ(m.GetNodeBoxCenter(), Vector2(-2.0, 4.5));
}

TEST(ModelQueries, ElementSpecialRanges)
{
    using Getter = int (CMekonData::*)(double&, double&) const;
    // Member pointers pair each getter with the field it should read, so one loop body covers all
    // three.
    struct Case {
        const char* what;
        Getter get;
        double Element::*value;
    };
    const Case cases[] = {
        {"Special1", &CMekonData::GetElementSpecial1Range, &Element::m_Special1},
        {"Special2", &CMekonData::GetElementSpecial2Range, &Element::m_Special2},
        {"Special3", &CMekonData::GetElementSpecial3Range, &Element::m_Special3},
    };
    for (const Case& c : cases) {
        CMekonData m;
        double lo = 5, hi = 5;
        // Without elements the getter returns 0 and still overwrites both outputs with 0, here
        // replacing the 5s.
        EXPECT_EQ((m.*c.get)(lo, hi), 0) << c.what;
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 0.0);
        // The smallest value, -2, lands on a truss and the largest, 8, on a cell. Looking at cells
        // only would give 3 to 8, at trusses only -2 to 1.
        const double values[] = {3.0, -2.0, 8.0, 1.0};
        for (int i = 0; i < 4; ++i) {
            m.AddElement(i % 2 == 0 ? 4 : 0, 10 - i);   // cells and trusses alike
            m.FindElement(10 - i)->*c.value = values[i];
        }
        // Only the asked value counts.
        for (auto& [id, e] : m.m_Elements)
            for (double Element::*other : {&Element::m_Special1, &Element::m_Special2, &Element::m_Special3})
                if (other != c.value) (*e).*other = 100.0;
        // The other two fields hold 100, so reading the wrong one would show up as a maximum of
        // 100.
        EXPECT_EQ((m.*c.get)(lo, hi), 1) << c.what;
        EXPECT_EQ(lo, -2.0) << c.what;
        EXPECT_EQ(hi, 8.0) << c.what;
    }
}

TEST(ModelQueries, EdgeTonusAndValueRanges)
{
    // The four-cell tissue with cell 4 of type Meso: tonus 1 between Normal cells, 2 between
    // Normal and the outside, 4 between Normal and Meso, 3 between Meso and the outside.
    edgetest::FourCells t;
    t.Cell(4).m_CellType = "Meso";
    CMekonData& m = t.model;
    // Starts with Special1 equal to the tonus on every edge, so that only the edges changed below
    // differ from it in the percent case.
    for (auto& [id, edge] : m.m_Edges) edge->m_Special1 = t.Edge(id).GetTonus();
    double lo = 0, hi = 0;
    // The flag picks the source: false ranges over the computed tonus, true over the stored
    // Special1.
    EXPECT_EQ(m.GetEdgeTonusRange(false, lo, hi), 1);
    EXPECT_EQ(lo, 1.0);
    EXPECT_EQ(hi, 4.0);

    // Edge 3 (Normal-Normal, tonus 1) carries a truss pulling with 10 and Special1 5.5;
    // edge 1 (length 1) Special1 -6, edge 2 (length 1) Special1 9.
    const int truss = m.CreateTrussForEdge(3, "TR1");
    static_cast<Truss*>(m.FindElement(truss))->m_InternalForce = 10.0;
    t.Edge(3).m_Special1 = 5.5;
    t.Edge(1).m_Special1 = -6.0;
    t.Edge(2).m_Special1 = 9.0;
    t.NodeAt(3).SetXY(4, 0);   // edge 2 now 3 long, edge 4 (3 -> 7) longer too
    // Zero stays zero whatever the edge's length, so this edge cannot set the maximum in the
    // per-length case.
    t.Edge(4).m_Special1 = 0.0;

    EXPECT_EQ(m.GetEdgeTonusRange(true, lo, hi), 1);
    EXPECT_EQ(lo, -6.0);
    EXPECT_EQ(hi, 9.0);

    struct Case {
        const char* what;
        // tonusPlusTruss is looked at before percent. With all three false the plain Special1 is
        // ranged.
        bool tonusPlusTruss, percent, divide;
        double lo, hi;
    };
    // The 400 percent comes from edge 1: tonus 2 against Special1 -6 is |2 + 6| / 2 = 4. Edge 3
    // reaches only 50 percent, since its truss force counts in the reference value 11. Per length,
    // edge 2 drops to 9 / 3 = 3, which leaves edge 8 with 4 / 0.5 = 8 as the largest.
    const Case cases[] = {
        {"tonus plus truss force", true, false, false, 1.0, 11.0},
        {"tonus plus truss wins over percent", true, true, false, 1.0, 11.0},
        // Every edge but 1, 2, 3 and 4 has Special1 = its tonus: 0 percent; edge 3 |11 - 5.5| / 11.
        {"percent difference", false, true, false, 0.0, 400.0},
        {"Special1", false, false, false, -6.0, 9.0},
        // Edge 8 (half long, Special1 4) gives 8; edge 1 -6.
        {"Special1 per length", false, false, true, -6.0, 8.0},
    };
    for (const Case& c : cases) {
        lo = hi = 77;
        EXPECT_EQ(m.GetEdgeValueRange(c.tonusPlusTruss, c.percent, c.divide, lo, hi), 1) << c.what;
        EXPECT_DOUBLE_EQ(lo, c.lo) << c.what;
        EXPECT_DOUBLE_EQ(hi, c.hi) << c.what;
    }
}

TEST(ModelQueries, AverageEdgeLength)
{
    CMekonData m;
    // A model without edges gives 0 instead of a division by a count of zero.
    EXPECT_EQ(m.GetAverageEdgeLength(), 0.0);
    cell2dtest::BuildTwoSquares(m);
    EXPECT_DOUBLE_EQ(m.GetAverageEdgeLength(), 1.0);
    m.FindNode(5)->SetXY(4, 0);   // edge 5: 3; edge 6: (4,0)-(2,1): sqrt 5
    // Five of the seven edges keep length 1. The shared edge counts once.
    EXPECT_DOUBLE_EQ(m.GetAverageEdgeLength(), (5.0 + 3.0 + std::sqrt(5.0)) / 7.0);
}

TEST(ModelQueries, ResetSpecialValuesOfNodesOrEdges)
{
    for (bool nodes : {true, false}) {
        CMekonData m;
        cell2dtest::BuildTwoSquares(m);
        for (auto& [id, n] : m.m_Nodes) n->m_Special1 = Vector3(1, 2, 3);
        for (auto& [id, e] : m.m_Edges) e->m_Special1 = 4.0;
        // true clears the vectors on the nodes, false the numbers on the edges; the other kind
        // must keep its values.
        m.ResetSpecialValues(nodes);
        for (auto& [id, n] : m.m_Nodes) EXPECT_EQ(n->m_Special1, nodes ? Vector3() : Vector3(1, 2, 3)) << id;
        for (auto& [id, e] : m.m_Edges) EXPECT_EQ(e->m_Special1, nodes ? 4.0 : 0.0) << id;
    }
}

TEST(ModelQueries, PolarizationIsRefreshedOnlyWhenAControlAsksForIt)
{
    struct Case {
        const char* what;
        int dimension;
        bool polarization, global;
        // The two can differ: an XYZ model returns true although the directions are left as they
        // were.
        bool result, refreshed;
    };
    const Case cases[] = {
        {"polarised, local", 1, true, false, true, true},
        {"polarised, global", 1, true, true, false, false},
        {"not polarised", 1, false, false, false, false},
        {"XYZ model", 5, true, false, true, false},
    };
    for (const Case& c : cases) {
        CMekonData m;
        cell2dtest::BuildTwoSquares(m);   // cell 2 stretched to 3 x 1 below: long axis along x
        m.FindNode(5)->SetXY(4, 0);
        m.FindNode(6)->SetXY(4, 1);
        // One control asking for polarisation is enough, even beside another that does not.
        m.AddElementControl(3, "Other");   // a second control without polarisation
        auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
        control.m_Polarization = c.polarization;
        control.m_Global = c.global;
        m.m_Dimension = c.dimension;
        // Not a unit vector, so it cannot be mistaken for a freshly computed direction.
        CellOf(m, 2).m_PrincipalDirection = Vector2(7, 7);
        EXPECT_EQ(m.UpdateCellPolarization(), c.result) << c.what;
        const Vector2 d = CellOf(m, 2).m_PrincipalDirection;
        if (c.refreshed) {
            // A long axis has no sign: (1, 0) and (-1, 0) are equally right.
            EXPECT_NEAR(std::fabs(d.x), 1.0, 1e-12) << c.what;
            EXPECT_NEAR(d.y, 0.0, 1e-12) << c.what;
        } else {
            EXPECT_EQ(d, Vector2(7, 7)) << c.what;
        }
    }
}

TEST(ModelQueries, EdgeAndCellValuesImportedInIdOrder)
{
    struct Case {
        const char* what;
        std::size_t count;
        int result;
    };
    // Two squares: 7 edges and 2 cells; a truss is no cell.
    const Case cases[] = {{"one per edge and cell", 9, 1}, {"one too many", 10, -1}, {"one too few", 8, -1}};
    for (const Case& c : cases) {
        CMekonData m;
        cell2dtest::BuildTwoSquares(m);
        m.CreateTrussForEdge(1, "TR1");
        std::vector<double> values;
        for (std::size_t i = 0; i < c.count; ++i) values.push_back(10.0 + static_cast<double>(i));
        // The count must match exactly. On a mismatch the call returns -1 and writes nothing, not
        // even the values that would fit.
        EXPECT_EQ(m.SetEdgeAndCellSpecial1(values), c.result) << c.what;
        for (int id = 1; id <= 7; ++id)
            EXPECT_EQ(m.FindEdge(id)->m_Special1, c.result == 1 ? 9.0 + id : 0.0) << c.what << " edge " << id;
        EXPECT_EQ(CellOf(m, 1).m_Special1, c.result == 1 ? 17.0 : 0.0) << c.what;
        EXPECT_EQ(CellOf(m, 2).m_Special1, c.result == 1 ? 18.0 : 0.0) << c.what;
        for (const auto& [id, e] : m.m_Elements)
            if (e->m_ElementType == 0) {
                EXPECT_EQ(e->m_Special1, 0.0) << c.what;
            }
    }
}

TEST(ModelQueries, NodesInABoxAreLoggedInTheTimeWindow)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.AddNodeXYWithID(1, 0, 0);       // on the corner
    m.AddNodeXYWithID(2, 2, 1.5);     // on the right side
    m.AddNodeXYWithID(3, 2.5, 1);     // outside
    m.AddNodeXYWithID(4, 1, -0.25);   // below
    m.AddNodeXYWithID(5, 0.5, 0.75);
    struct Case {
        double time;
        const char* log;
    };
    // Both ends of the time window count, so 1.0 and 3.0 log while 0.5 and 3.5 stay silent. The
    // box includes its border too, hence nodes 1 and 2 in the list.
    const Case cases[] = {
        {1.0, "1 \t0.000000\t 0.000000\n2 \t2.000000\t 1.500000\n5 \t0.500000\t 0.750000\n"},
        {3.0, "1 \t0.000000\t 0.000000\n2 \t2.000000\t 1.500000\n5 \t0.500000\t 0.750000\n"},
        {0.5, ""},
        {3.5, ""},
    };
    for (const Case& c : cases) {
        enginetest::LogCapture log;
        m.m_Controls.m_ActiveTime = c.time;
        m.LogNodesInBox(0, 0, 2, 2, 1.0, 3.0);
        EXPECT_EQ(log.Captured(), c.log) << "time " << c.time;
    }
}

TEST(ModelQueries, ContactNodesAreThoseHeldByContacts)
{
    CMekonData m;
    // The key is the contact node; the mapped value 2 does not make node 2 one.
    m.m_PointContactNodes[5] = 2;
    EXPECT_TRUE(m.IsContactNode(5));
    EXPECT_FALSE(m.IsContactNode(2));
}

TEST(ModelQueries, ExtremeNodeByAxisOrDistance)
{
    CMekonData m;
    m.m_Dimension = 5;
    m.AddNodeXYZ(1, 0, 0, 0);
    m.AddNodeXYZ(2, 3, 0, 0);
    m.AddNodeXYZ(3, -3, 1, 0);
    m.AddNodeXYZ(4, 1, -5, 2);
    std::vector<int> many;   // a long skip list: searched sorted
    // Ids 40 down to 21 name no node here and only lengthen the list. With 2 at the end the list
    // is unsorted, so a binary search that did not sort first could miss it.
    for (int id = 40; id > 20; --id) many.push_back(id);
    many.push_back(2);
    struct Case {
        const char* what;
        double x, y, z;
        int mode;
        std::vector<int> skip;
        int node;
    };
    // Modes 0, 1 and 2 look for the greatest distance along x, y or z, mode 7 for the nearest node
    // in space. Nodes 2 and 3 tie at |dx| = 3, and the smaller id wins. A distance of exactly 0
    // does not count as an extreme: with only node 1 left, at the point's own x, there is no
    // result.
    const Case cases[] = {
        {"largest |dx|, the first of a tie", 0, 0, 0, 0, {}, 2},
        {"largest |dx| skipping 2", 0, 0, 0, 0, {2}, 3},
        {"largest |dx| with a long skip list", 0, 0, 0, 0, many, 3},
        {"largest |dy|", 0, 0, 0, 1, {}, 4},
        {"largest |dz|", 0, 0, 0, 2, {}, 4},
        {"largest |dx| from x = 3", 3, 0, 0, 0, {}, 3},
        {"nearest", 2.5, 0, 0, 7, {}, 2},
        {"nearest skipping 2", 2.5, 0, 0, 7, {2}, 1},
        {"every node left has the point's x", 0, 9, 9, 0, {2, 3, 4}, kNone},
        {"every node skipped", 0, 0, 0, 7, {1, 2, 3, 4}, kNone},
        {"unknown mode", 0, 0, 0, 3, {}, kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(m.FindExtremeNode(c.x, c.y, c.z, c.mode, c.skip), c.node) << c.what;
}

// The periods come from the first buddy of each periodic node, in id order: the first offset
// mostly along x gives the width, the first mostly along y the height; a model periodic only
// left-right has no height, and a buddy the model does not hold is passed over.
TEST(ModelQueries, PeriodicBoxSizeFromTheFirstBuddies)
{
    struct Case {
        const char* name;
        std::vector<std::vector<double>> nodes;   // id, x, y, buddy ids...
        double width, height;
    } const cases[] = {
        {"left-right only", {{1, 0, 5, 2}, {2, 80, 5, 1}, {3, 0, 9, 4}, {4, 80, 12, 3}}, 80, 0},
        {"both", {{1, 0, 5, 99}, {2, 7, 0, 3}, {3, 7, 60, 2}, {4, 0, 30, 5}, {5, 90, 30, 4}}, 90, 60},
        {"first buddy only", {{1, 0, 0, 3, 2}, {2, 100, 0, 1}, {3, 0, 50, 1}}, 100, 50},
        {"no periodic node", {{1, 0, 0}, {2, 3, 4}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMekonData m;
        m.m_Dimension = 1;
        m.m_DofsPerNode = 2;
        for (const std::vector<double>& n : c.nodes) {
            m.AddNodeXYZ(static_cast<int>(n[0]), n[1], n[2], 0.0);
            // Entries from index 3 on are buddy ids. They may name a node that is added later in
            // this loop, or none at all.
            for (std::size_t k = 3; k < n.size(); ++k) m.FindNode(static_cast<int>(n[0]))->AddPeriodicBuddy(static_cast<int>(n[k]));
        }
        // Negative presets show that a missing period is written as 0 and not just left alone.
        double width = -1.0, height = -1.0;
        m.GetPeriodicBoxSize(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // Reading a map with operator[] inserts a missing key, so looking up buddy 99 that way
        // would turn five nodes into six.
        EXPECT_EQ(m.m_Nodes.size(), c.nodes.size()) << "no look-up made a node";
    }
}
