#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace.h"
#include "engine/model/Node.h"
#include "tests/engine/model/TwoSquaresModel.h"

using namespace enginetest;

namespace {

constexpr int kNone = 999888777;

// A triple junction: node 1 at the origin with three edges out to nodes 2, 3 and 4, each
// between two of the cells a, b and c:
//
//          3
//           \   b
//        c   1 ----- 2        e1 1->2 (a | b), e2 1->3 (b | c), e3 1->4 (c | a)
//           /   a
//          4
std::unique_ptr<CMekonData> Junction(int a, int b, int c)
{
    auto m = std::make_unique<CMekonData>();
    m->m_Dimension = 1;
    m->m_DofsPerNode = 2;
    m->AddNodeXYWithID(1, 0, 0);
    m->AddNodeXYWithID(2, 1, 0);
    m->AddNodeXYWithID(3, -0.5, 0.8);
    m->AddNodeXYWithID(4, -0.5, -0.8);
    AddEdge2D(*m, 1, 1, 2, a, b);
    AddEdge2D(*m, 2, 1, 3, b, c);
    AddEdge2D(*m, 3, 1, 4, c, a);
    m->RebuildNodeEdgeLookup();
    return m;
}

}  // namespace

TEST(NodeQueries, AdjacentAndJunctionCells)
{
    auto squares = TwoSquares();
    auto junction = Junction(9, 4, 7);
    struct Case {
        CMekonData* model;
        int node;
        std::vector<int> cells;
        bool junction;
    };
    const Case cases[] = {
        {squares.get(), 1, {10}, false},      // two outside edges: only their real cell
        {squares.get(), 2, {10, 11}, true},   // an outside edge adds nothing beyond its real cell
        {squares.get(), 6, {11}, false},
        {junction.get(), 1, {4, 7, 9}, true},   // each cell once, ascending
    };
    for (const Case& c : cases) {
        const Node& n = *c.model->FindNode(c.node);
        std::vector<int> adjacent{99}, junctionCells{99}, cells2D{99};
        EXPECT_EQ(n.GetAdjacentCellIDs(adjacent), 1);
        EXPECT_EQ(adjacent, c.cells) << "node " << c.node;
        EXPECT_EQ(n.GetJunctionCellIDs(junctionCells), c.junction) << "node " << c.node;
        EXPECT_EQ(junctionCells, c.cells) << "the list is filled also without a third edge";
        EXPECT_TRUE(n.GetAdjacentCellIDs2D(cells2D));
        EXPECT_EQ(cells2D, c.cells);
    }

    // In XY the fourth slot is not consulted.
    AddEdge2D(*junction, 4, 1, 2, 20, 21);
    junction->FindNode(1)->m_EdgeSlots[3] = 4;
    std::vector<int> cells;
    junction->FindNode(1)->GetAdjacentCellIDs(cells);
    EXPECT_EQ(cells, (std::vector<int>{4, 7, 9}));

    // Outside XY (and XYZ) the lists are empty; the 2D list answers false.
    junction->m_Dimension = 0;
    EXPECT_EQ(junction->FindNode(1)->GetAdjacentCellIDs(cells), 1);
    EXPECT_TRUE(cells.empty());
    EXPECT_FALSE(junction->FindNode(1)->GetJunctionCellIDs(cells));
    EXPECT_FALSE(junction->FindNode(1)->GetAdjacentCellIDs2D(cells));
    EXPECT_TRUE(cells.empty());
}

TEST(NodeQueries, ThirdCellAndAdjacency)
{
    auto junction = Junction(4, 7, 9);
    const Node& centre = *junction->FindNode(1);
    int third = -5;
    EXPECT_TRUE(centre.GetThirdCell(4, 9, third));
    EXPECT_EQ(third, 7);
    EXPECT_TRUE(centre.GetThirdCell(7, 100, third));
    EXPECT_EQ(third, 4) << "the first cell, ascending, that is neither";
    EXPECT_TRUE(centre.IsAdjacentToCell(9));
    EXPECT_FALSE(centre.IsAdjacentToCell(8));

    auto squares = TwoSquares();
    third = -5;
    EXPECT_FALSE(squares->FindNode(1)->GetThirdCell(10, 11, third)) << "two edges make no junction";
    EXPECT_EQ(third, -5) << "out is untouched";
}

TEST(NodeQueries, CellCombinationKeyKeepsAllDigits)
{
    // 50 * 10^8 + 60 * 10^4 + 70 does not fit in 32 bits; its low 32 bits alone would be
    // 705632774, the key of a different set of cells.
    auto big = Junction(70, 50, 60);
    EXPECT_EQ(big->FindNode(1)->GetCellCombinationKey(), std::int64_t{5000600070});
    auto small = Junction(9, 4, 7);
    EXPECT_EQ(small->FindNode(1)->GetCellCombinationKey(), std::int64_t{400070009});
    auto squares = TwoSquares();
    EXPECT_EQ(squares->FindNode(2)->GetCellCombinationKey(), std::int64_t{100011});
    EXPECT_EQ(squares->FindNode(4)->GetCellCombinationKey(), std::int64_t{10});
}

TEST(NodeQueries, IdKeys)
{
    struct Case {
        std::vector<int> ids;
        std::int64_t key;
    };
    const Case cases[] = {
        {{42}, 42},
        {{7, 3}, 30007},
        {{3, 7}, 30007},
        {{5, 2, 9}, 200050009},
        {{4, 3, 2, 1}, 1000200030004},
        {{9999, 9998, 9997, 9996}, 9996999799989999},
        // Four ids sort as unsigned values: -1 comes last.
        {{-1, 2, 3, 4}, 2000300040000 - 1},
        {{}, 10000000000000000},
        {{1, 2, 3, 4, 5}, 10000000000000000},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeIDKey(c.ids), c.key) << c.ids.size() << " ids";
}

TEST(NodeQueries, BoundaryNode)
{
    struct Case {
        const char* what;
        int dofs;
        int cell2OfEdge3;   // second cell of edge 3
        int slot4;          // what the fourth slot holds
        bool boundary;
    };
    const Case cases[] = {
        {"three edges between real cells", 2, 4, -1, false},
        {"an edge with the outside", 2, kOutside, -1, true},
        {"an edge with a periodic side", 2, 43211234, -1, true},
        {"a slot filled with the outside", 2, 4, kOutside, true},
        {"three dofs and fewer than four edges", 3, kOutside, -1, false},
        {"one dof per node", 1, kOutside, -1, false},
    };
    for (const Case& c : cases) {
        auto m = Junction(4, 7, 9);
        m->m_DofsPerNode = c.dofs;
        static_cast<CSEdge2DA*>(m->FindEdge(3))->m_Cell2 = c.cell2OfEdge3;
        m->FindNode(1)->m_EdgeSlots[3] = c.slot4;
        EXPECT_EQ(m->FindNode(1)->IsBoundaryNode(), c.boundary) << c.what;
    }

    // With two dofs only the filled slots are tested: a boundary edge in no slot does not count.
    auto m = Junction(4, 7, 9);
    static_cast<CSEdge2DA*>(m->FindEdge(3))->m_Cell2 = kOutside;
    m->FindNode(1)->m_EdgeSlots[2] = -1;
    EXPECT_FALSE(m->FindNode(1)->IsBoundaryNode());
}

// A model whose nodes list no edges ("Edge -1 -1 -1 -1", as the generators and converters leave
// them) is given them, so that its border shows, and is still written as it was made; filled so,
// it is filled again after its edges changed. A model whose nodes list their edges is left alone,
// and lists rebuilt on purpose are written.
TEST(NodeQueries, MissingEdgeListsAreFilledAndNotWritten)
{
    const auto slots = [](const CMekonData& m, int id) {
        const Node& n = *m.FindNode(id);
        return std::vector<int>(n.m_EdgeSlots, n.m_EdgeSlots + Node::kEdgeSlots);
    };
    const auto record = [](const CMekonData& m, int id) {
        std::ostringstream out;
        m.FindNode(id)->Write(out);
        const std::string line = out.str();
        return line.substr(line.find("\tEdge"));
    };
    auto m = TwoSquares();
    EXPECT_FALSE(m->FillMissingNodeEdgeLookup());
    EXPECT_EQ(record(*m, 2), "\tEdge\t1\t2\t5\t-1\n");

    for (auto& [id, node] : m->m_Nodes) std::fill(std::begin(node->m_EdgeSlots), std::end(node->m_EdgeSlots), -1);
    EXPECT_FALSE(m->FindNode(2)->IsBoundaryNode());
    EXPECT_TRUE(m->FillMissingNodeEdgeLookup());
    EXPECT_EQ(slots(*m, 2), (std::vector<int>{1, 2, 5, -1}));
    EXPECT_TRUE(m->FindNode(2)->IsBoundaryNode());
    EXPECT_EQ(record(*m, 2), "\tEdge\t-1\t-1\t-1\t-1\n");

    // A count rebuilds the lists to read them and leaves the record as it was.
    int pairs = 0, junctions = 0, reduced = 0, nodes = 0;
    m->CountPatchTopology(pairs, junctions, reduced, nodes);
    EXPECT_EQ(record(*m, 2), "\tEdge\t-1\t-1\t-1\t-1\n");

    // The diagonal 1-3 splits cell 10.
    AddEdge2D(*m, 8, 1, 3, 10, 12);
    EXPECT_TRUE(m->FillMissingNodeEdgeLookup());
    EXPECT_EQ(slots(*m, 1), (std::vector<int>{1, 4, 8, -1}));
    EXPECT_EQ(record(*m, 1), "\tEdge\t-1\t-1\t-1\t-1\n");

    // Rebuilt on purpose, the lists are the model's own and are written.
    m->RebuildNodeEdgeLookup();
    EXPECT_EQ(record(*m, 1), "\tEdge\t1\t4\t8\t-1\n");
}

TEST(NodeQueries, AxisToNode)
{
    const double c30 = std::cos(3.14159265359 / 6);
    struct Case {
        int dimension;
        double dx, dy, dz;   // this node minus the other
        int current, initial;
    };
    const Case cases[] = {
        {1, 2, 0, 0, 0, 0},       {1, 0, -3, 0, 1, 1},
        {1, 1, 1, 0, -1, 1},      // 45 degrees: y cosine equals x cosine
        {1, c30, 0.5, 0, -1, 0},  // 30 degrees from x
        {1, 1, 0.003, 0, 0, 0},   // cosine 0.9999955: along x
        {1, 1, 0.005, 0, -1, 0},  // cosine 0.9999875: not along x
        {5, 0, 0, 3, 2, 2},       {5, 1, 1, 0, -1, -1},
        {0, 1, 0, 0, -1, -1},     {1, 0, 0, 0, -1, 0},   // coincident nodes: no axis
    };
    for (const Case& c : cases) {
        CMekonData m;
        m.m_Dimension = c.dimension;
        m.AddNodeXYZ(1, c.dx, c.dy, c.dz);
        m.AddNodeXYZ(2, 0, 0, 0);
        Node& n = *m.FindNode(1);
        EXPECT_EQ(n.GetCurrentAxisToNode(2), c.current) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_EQ(n.GetAxisToNode(2), c.initial) << c.dx << " " << c.dy << " " << c.dz;
        // The initial variant reads the initial positions only.
        n.SetXYZ(5, 5, 5);
        EXPECT_EQ(n.GetAxisToNode(2), c.initial);
        EXPECT_EQ(n.GetCurrentAxisToNode(7), -1) << "a missing node";
    }
}

TEST(NodeQueries, DistanceToNode)
{
    struct Case {
        int dimension;
        double distance;
    };
    const Case cases[] = {{0, 3}, {1, 5}, {5, 13}, {2, -1}, {4, -1}};
    for (const Case& c : cases) {
        CMekonData m;
        m.m_Dimension = c.dimension;
        m.AddNodeXYZ(1, 0, 0, 0);
        m.AddNodeXYZ(2, -3, 4, 12);
        EXPECT_EQ(m.FindNode(1)->DistanceToNode(2), c.distance) << "mode " << c.dimension;
        EXPECT_EQ(m.FindNode(1)->DistanceToNode(3), -1.0);
    }
}

TEST(NodeQueries, EdgeAlongDirection)
{
    // Node 2 of the squares: e1 leads to (-1, 0), e2 to (0, 1), e5 to (1, 0).
    // Node 1: e1 leads to (1, 0), e4 (which ends at node 1) to (0, 1).
    auto m = TwoSquares();
    m->AddNodeXYWithID(7, 5, 5);   // no edges
    struct Case {
        int node;
        double dx, dy;
        bool isSigned;
        int excluded;
        int edge;
    };
    const Case cases[] = {
        {2, 1, 0.2, true, -1, 5},
        {2, -1, 0.2, true, -1, 1},
        {2, 0.1, -1, true, -1, 5},   // e5 is the only one not pointing against it
        {2, 0, -1, false, -1, 2},    // unsigned: e2 lies along the line
        {2, 0, -1, true, -1, 1},     // e1 and e5 are at right angles (0): the first stays
        {2, 1, 0, true, 5, 2},       // e5 excluded: e2 (0) beats e1 (-1)
        {2, 0, 0, false, -1, 1},     // a zero direction: every value is the largest double
        {1, -1, -1, true, -1, kNone},   // every candidate points against the direction
        {1, -1, 0, false, -1, 1},
        {1, 3, 7, false, 4, 1},      // one candidate, unsigned: taken without geometry
        {1, -1, 0, true, 4, kNone},  // one candidate, signed: it must point along
        {7, 1, 0, false, -1, kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->FindNode(c.node)->GetEdgeAlongDirection(c.dx, c.dy, c.isSigned, c.excluded), c.edge)
            << "node " << c.node << " (" << c.dx << ", " << c.dy << ")" << (c.isSigned ? " signed" : "");
    m->m_Dimension = 5;
    EXPECT_EQ(m->FindNode(2)->GetEdgeAlongDirection(1, 0, true, -1), -1);
}

TEST(NodeQueries, NeighboursAndEdgeChoice)
{
    auto m = TwoSquares();
    const Node& n2 = *m->FindNode(2);
    std::vector<int> neighbours{99};
    EXPECT_EQ(n2.GetNeighbourNodeIDs(neighbours), 3);
    EXPECT_EQ(neighbours, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(n2.GetEdgeToNode(5), 5);
    EXPECT_EQ(n2.GetEdgeToNode(3), 2);
    EXPECT_EQ(n2.GetEdgeToNode(4), -1);

    struct Case {
        std::int64_t key;
        int edge;
    };
    const Case cases[] = {{10011, 2}, {10, 1}, {11, 5}, {12, kNone}};
    for (const Case& c : cases) EXPECT_EQ(n2.GetEdgeWithCellPair(c.key), c.edge) << c.key;

    // A slot whose edge is not in the model counts as no match.
    m->FindNode(2)->m_EdgeSlots[1] = 77;
    EXPECT_EQ(n2.GetNeighbourNodeIDs(neighbours), 2);
    EXPECT_EQ(neighbours, (std::vector<int>{1, 5}));
    EXPECT_EQ(n2.GetEdgeWithCellPair(10011), kNone);

    m->m_Dimension = 0;
    EXPECT_EQ(n2.GetNeighbourNodeIDs(neighbours), 0);
    EXPECT_TRUE(neighbours.empty());
}

TEST(NodeQueries, AssociatedTrusses)
{
    auto m = TwoSquares();
    AddTruss(*m, 30, 2, 3, "TR1");
    AddTruss(*m, 31, 2, 5, "TR10");
    static_cast<CSEdge2DA*>(m->FindEdge(2))->m_AssocTrussID = 30;
    static_cast<CSEdge2DA*>(m->FindEdge(5))->m_AssocTrussID = 31;
    std::vector<int> ids;
    EXPECT_EQ(m->FindNode(2)->GetAssociatedTrussIDs(ids), 2);
    EXPECT_EQ(ids, (std::vector<int>{30, 31}));
    EXPECT_TRUE(m->FindNode(2)->HasTR1Truss());
    EXPECT_FALSE(m->FindNode(5)->HasTR1Truss()) << "the name must be exactly TR1";
    EXPECT_EQ(m->FindNode(1)->GetAssociatedTrussIDs(ids), 0);
    EXPECT_TRUE(ids.empty());
}

TEST(NodeQueries, PeriodicBuddies)
{
    CMekonData m;
    m.m_Dimension = 1;
    m.AddNodeXYWithID(1, 0, 0);
    m.AddNodeXYWithID(2, 10, 0);
    m.AddNodeXYWithID(3, 10, 10);
    m.AddNodeXYWithID(4, 0, 10);
    m.FindNode(1)->m_PeriodicBuddies = {2};
    m.FindNode(2)->m_PeriodicBuddies = {1, 3};
    m.FindNode(3)->m_PeriodicBuddies = {2};
    const Node& n1 = *m.FindNode(1);
    EXPECT_EQ(n1.GetOffsetFromPeriodicBuddy(0), Vector2(-10, 0));
    EXPECT_EQ(m.FindNode(2)->GetOffsetFromPeriodicBuddy(1), Vector2(0, -10));
    EXPECT_EQ(n1.GetOffsetFromPeriodicBuddy(1), Vector2()) << "index equal to the number of buddies";
    EXPECT_EQ(n1.GetOffsetFromPeriodicBuddy(-1), Vector2());
    EXPECT_TRUE(n1.IsPeriodicImageOf(2));
    EXPECT_TRUE(n1.IsPeriodicImageOf(3)) << "a buddy of a buddy";
    EXPECT_FALSE(n1.IsPeriodicImageOf(4));
}

TEST(NodeQueries, EdgeWithCellPairTellsLargeCellIdsApart)
{
    // Cells (5, 1012) and (6, 12) would share the key 6012 with three decimal digits per id.
    auto m = Junction(5, 1012, 6);
    static_cast<CSEdge2DA*>(m->FindEdge(2))->m_Cell1 = 6;
    static_cast<CSEdge2DA*>(m->FindEdge(2))->m_Cell2 = 12;
    const Node& centre = *m->FindNode(1);
    for (int id : {1, 2, 3}) {
        const auto* e = static_cast<const CSEdge2DA*>(m->FindEdge(id));
        EXPECT_EQ(centre.GetEdgeWithCellPair(e->GetCellPairKey()), id) << "edge " << id;
    }
}

TEST(NodeQueries, CellTypesAndTributaryArea)
{
    // Each unit square gives a corner a quarter of its area: the two fan triangles about the
    // centre (0.5, 0.5) that touch the corner have area 1/4 each, and the share is half their sum.
    auto m = TwoSquares();
    static_cast<Cell2D*>(m->FindElement(11))->m_CellType = "Wound";
    m->AddNodeXYWithID(7, 5, 5);
    struct Case {
        int node;
        bool touchesWound, surrounded, touchesNormal;
        double area, areaWithoutWounds;
        int firstNormal;   // -1: none
    };
    const Case cases[] = {
        {1, false, false, true, 0.25, 0.25, 10},
        {2, true, false, true, 0.5, 0.25, 10},
        {5, true, true, false, 0.25, 0.0, -1},
        {7, false, true, false, 0.0, 0.0, -1},   // no cells at all
    };
    for (const Case& c : cases) {
        const Node& n = *m->FindNode(c.node);
        EXPECT_EQ(n.TouchesWound(), c.touchesWound) << c.node;
        EXPECT_EQ(n.IsSurroundedByWound(), c.surrounded) << c.node;
        EXPECT_EQ(n.TouchesCellType("Normal"), c.touchesNormal) << c.node;
        EXPECT_DOUBLE_EQ(n.GetTributaryArea(false), c.area) << c.node;
        EXPECT_DOUBLE_EQ(n.GetTributaryArea(true), c.areaWithoutWounds) << c.node;
        int found = -1;
        EXPECT_EQ(n.FindAdjacentCellOfType("Normal", found), c.firstNormal != -1) << c.node;
        EXPECT_EQ(found, c.firstNormal) << c.node;
    }
    int found = -1;
    EXPECT_TRUE(m->FindNode(3)->FindAdjacentCellOfType("Wound", found));
    EXPECT_EQ(found, 11);
    EXPECT_FALSE(m->FindNode(3)->TouchesCellType("wound")) << "the name is compared exactly";
}

TEST(NodeQueries, ThreeDimensionalEdges)
{
    // Node 1 of an XYZ model with 3D edges. Edge 10 has faces 1 (cells 1|2), 2 (2|3) and
    // 3 (3|1): each pair of faces shares one cell, so it borders cells 2, 1 and 3. Edges 12
    // and 13 have the same faces. Edge 11 has only faces 4 (3|4) and 5 (4|5): it borders
    // cell 4 and, with fewer than three faces, lies on the boundary.
    CMekonData m;
    m.m_Dimension = 5;
    m.m_DofsPerNode = 3;
    m.AddNodeXYZ(1, 0, 0, 0);
    const int faceCells[5][2] = {{1, 2}, {2, 3}, {3, 1}, {3, 4}, {4, 5}};
    for (int f = 0; f < 5; ++f) {
        m.AddFace(0, f + 1);
        m.FindFace(f + 1)->m_Cell1 = faceCells[f][0];
        m.FindFace(f + 1)->m_Cell2 = faceCells[f][1];
    }
    for (int id : {10, 11, 12, 13}) {
        m.AddEdge(2, id, 1, 2);
        auto* e = static_cast<CSEdge3DA*>(m.FindEdge(id));
        e->m_FaceSlots[0] = id == 11 ? 4 : 1;
        e->m_FaceSlots[1] = id == 11 ? 5 : 2;
        e->m_FaceSlots[2] = id == 11 ? -1 : 3;
    }
    Node& n = *m.FindNode(1);
    struct Case {
        int slots[4];
        std::vector<int> cells;
        bool boundary;
        int notIn1, notIn2;   // GetEdgeNotInCell(1), GetEdgeNotInCell(4)
    };
    const Case cases[] = {
        {{10, 11, -1, -1}, {1, 2, 3, 4}, false, 11, 10},   // fewer than four edges: not tested
        {{10, 12, 13, 11}, {1, 2, 3, 4}, true, 11, 10},
        {{10, 12, 13, 10}, {1, 2, 3}, false, kNone, 10},
    };
    for (const Case& c : cases) {
        std::copy(std::begin(c.slots), std::end(c.slots), n.m_EdgeSlots);
        std::vector<int> cells;
        n.GetAdjacentCellIDs(cells);
        EXPECT_EQ(cells, c.cells) << c.slots[3];
        EXPECT_EQ(n.IsBoundaryNode(), c.boundary) << c.slots[3];
        EXPECT_EQ(n.GetEdgeNotInCell(1), c.notIn1) << c.slots[3];
        EXPECT_EQ(n.GetEdgeNotInCell(4), c.notIn2) << c.slots[3];
    }
}
