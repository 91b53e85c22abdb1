#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/boundary/BCFace3D.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "tests/engine/model/TwoSquaresModel.h"

using namespace enginetest;

namespace {

constexpr int kNone = 999888777;

CSEdge2DA& Edge(CMekonData& m, int id) { return *static_cast<CSEdge2DA*>(m.FindEdge(id)); }

// "id material node1-node2" of every Truss, ascending.
std::vector<std::string> Trusses(const CMekonData& m)
{
    std::vector<std::string> out;
    for (const auto& [id, e] : m.m_Elements)
        if (e->m_ElementType == 0)
            out.push_back(std::to_string(id) + " " + e->m_MaterialName + " " + std::to_string(e->m_NodeIDs[0]) + "-" +
                          std::to_string(e->m_NodeIDs[1]));
    return out;
}

std::vector<int> Marks(CMekonData& m)
{
    std::vector<int> marks;
    for (int id = 1; id <= 7; ++id) marks.push_back(Edge(m, id).m_TrussMark);
    return marks;
}

}  // namespace

TEST(EdgeTrusses, SideTrussesAreMadeOnce)
{
    // e3 already carries a top truss (mark 2); nodes 5 and 6 of the boundary edge e6 are
    // joined by a truss of another material. Side trusses come after the largest element id 20.
    auto m = TwoSquares();
    Edge(*m, 3).m_TrussMark = 2;
    AddTruss(*m, 20, 6, 5, "TRTop");
    m->CreateSideTrusses();
    const std::vector<std::string> expected = {"20 TRTop 6-5", "21 TRSide 1-2", "22 TRSide 4-1", "23 TRSide 2-5",
                                               "24 TRSide 6-3"};
    EXPECT_EQ(Trusses(*m), expected);
    EXPECT_EQ(Marks(*m), (std::vector<int>{1, 0, 2, 1, 1, 1, 1})) << "e6 is marked although it got no truss";
    const auto& t = *static_cast<Truss*>(m->FindElement(21));
    EXPECT_EQ(t.m_MaterialType, 0);
    EXPECT_EQ(t.m_CrossSection, 1.0);
    EXPECT_EQ(t.m_GrowthRate, 1.0);

    m->CreateSideTrusses();
    EXPECT_EQ(Trusses(*m), expected) << "a second call adds nothing";
}

TEST(EdgeTrusses, InteriorTrussesOnlyWhereNodesAreFree)
{
    auto m = TwoSquares();
    m->CreateInteriorTrusses();
    EXPECT_EQ(Trusses(*m), std::vector<std::string>{"12 TRInt 2-3"});
    EXPECT_EQ(Marks(*m), (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
    m->CreateInteriorTrusses();
    EXPECT_EQ(Trusses(*m), std::vector<std::string>{"12 TRInt 2-3"}) << "examined again, but joined already";

    auto joined = TwoSquares();
    AddTruss(*joined, 12, 3, 2, "XX9");
    joined->CreateInteriorTrusses();
    EXPECT_EQ(Trusses(*joined), std::vector<std::string>{"12 XX9 3-2"}) << "any truss on the two nodes counts";
}

TEST(EdgeTrusses, TrussForOneEdge)
{
    auto m = TwoSquares();
    EXPECT_EQ(m->CreateTrussForEdge(99, "TR1"), kNone);
    EXPECT_EQ(m->m_Elements.size(), 2u);
    EXPECT_EQ(m->CreateTrussForEdge(4, "TRX"), 12);
    EXPECT_EQ(Trusses(*m), std::vector<std::string>{"12 TRX 4-1"});
    EXPECT_EQ(Edge(*m, 4).m_AssocTrussID, 12u);

    // AttachTrussToEdge keeps an associated truss that joins the edge's nodes ...
    m->AttachTrussToEdge(4, "TR1");
    EXPECT_EQ(Trusses(*m), std::vector<std::string>{"12 TRX 4-1"});
    // ... and replaces one that does not.
    AddTruss(*m, 13, 1, 5);
    Edge(*m, 2).m_AssocTrussID = 13;
    m->AttachTrussToEdge(2, "TR2");
    EXPECT_EQ(Trusses(*m), (std::vector<std::string>{"12 TRX 4-1", "13 TR2 2-3"}))
        << "the old truss 13 is deleted first, so the new one takes its id";
    EXPECT_EQ(Edge(*m, 2).m_AssocTrussID, 13u);
    EXPECT_EQ(static_cast<Truss*>(m->FindElement(13))->m_CrossSection, 1.0);
    m->AttachTrussToEdge(5, "TR1");
    EXPECT_EQ(Edge(*m, 5).m_AssocTrussID, 14u);
    m->AttachTrussToEdge(99, "TR1");
    EXPECT_EQ(m->m_Elements.size(), 5u);
}

TEST(EdgeTrusses, RemoveEdgeTrusses)
{
    auto m = TwoSquares();
    m->CreateSideTrusses();   // e1 gets truss 12
    Edge(*m, 1).m_AssocTrussID = 12;
    m->RemoveEdgeTrusses(1);
    EXPECT_EQ(m->FindElement(12), nullptr);
    EXPECT_EQ(Edge(*m, 1).m_TrussMark, 0);
    EXPECT_EQ(Edge(*m, 1).m_AssocTrussID, static_cast<unsigned>(kNone)) << "no id of a deleted element is kept";
    Edge(*m, 2).m_TrussMark = 3;
    m->RemoveEdgeTrusses(2);   // no truss on nodes 2 and 3
    EXPECT_EQ(Edge(*m, 2).m_TrussMark, 3);
}

// Before an exchange in a detaching strip every edge loses the truss on its two nodes (the first
// in id order) and its mark; a truss joining nodes that no edge joins stays, and so does a second
// truss on an edge's nodes. Marks of edges without a truss stay too.
TEST(EdgeTrusses, RemoveEdgeBridgeTrussesTakesOneTrussOffEveryEdge)
{
    auto m = TwoSquares();
    m->CreateSideTrusses();   // trusses 12 to 17 on the outer edges, marks 1
    Edge(*m, 1).m_AssocTrussID = 12;
    AddTruss(*m, 30, 3, 2, "TRInt");   // e2 (2-3), twice
    AddTruss(*m, 31, 2, 3, "TRInt");
    AddTruss(*m, 32, 1, 3, "TRBridge");   // a diagonal of the first square: no edge
    Edge(*m, 2).m_TrussMark = 3;
    m->RemoveEdgeBridgeTrusses();
    EXPECT_EQ(Trusses(*m), (std::vector<std::string>{"31 TRInt 2-3", "32 TRBridge 1-3"}));
    EXPECT_EQ(Marks(*m), (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Edge(*m, 1).m_AssocTrussID, static_cast<unsigned>(kNone)) << "no id of a deleted element is kept";
    Edge(*m, 3).m_TrussMark = 2;   // no truss left on nodes 3 and 4
    m->RemoveEdgeBridgeTrusses();   // the second truss of e2 goes now
    EXPECT_EQ(Trusses(*m), (std::vector<std::string>{"32 TRBridge 1-3"}));
    EXPECT_EQ(Marks(*m), (std::vector<int>{0, 0, 2, 0, 0, 0, 0}));
}

TEST(EdgeTrusses, InterfaceTrussNodes)
{
    auto m = TwoSquares();
    EXPECT_EQ(m->FindInterfaceTrussOfNode(1), -1);
    EXPECT_FALSE(m->IsInterfaceTrussNode(1));
    AddInterfaceTruss(*m, 40, 9, 1, InterfaceTruss::kBond);
    AddInterfaceTruss(*m, 30, 1, 2, InterfaceTruss::kFree, 0.5);
    struct Case {
        int node;
        bool member, born;
        int first;
    };
    const Case cases[] = {{1, true, true, 30}, {2, true, true, 30}, {9, true, false, 40}, {3, false, false, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(m->IsInterfaceTrussNode(c.node), c.member) << c.node;
        EXPECT_EQ(m->IsBornInterfaceTrussNode(c.node), c.born) << c.node;
        EXPECT_EQ(m->FindInterfaceTrussOfNode(c.node), c.first) << c.node;
    }
    int truss = -5;
    EXPECT_FALSE(m->FindTrussBetweenNodes(1, 2, truss)) << "an interface truss is no Truss";
    EXPECT_EQ(truss, -5);
    AddTruss(*m, 50, 2, 1);
    AddTruss(*m, 45, 1, 2);
    EXPECT_TRUE(m->FindTrussBetweenNodes(1, 2, truss));
    EXPECT_EQ(truss, 45);
}

TEST(EdgeTrusses, ClassifyByInterfaceStates)
{
    struct Case {
        int state1, state2;   // of the first interface trusses of nodes 1 and 2; -2: none
        const char* material;
        int mark;
    };
    const Case cases[] = {
        {InterfaceTruss::kFree, InterfaceTruss::kFree, "TRSide", 1},
        {InterfaceTruss::kTether, InterfaceTruss::kBond, "TRTop", 2},
        {InterfaceTruss::kBond, InterfaceTruss::kBond, "TRTop", 2},
        {InterfaceTruss::kFree, InterfaceTruss::kBond, "TR1", 0},
        {InterfaceTruss::kFree, -2, "TR1", 0},
    };
    for (const Case& c : cases) {
        auto m = TwoSquares();
        AddTruss(*m, 20, 1, 2, "TR1")->m_MaterialType = 0;
        AddInterfaceTruss(*m, 30, 1, 50, c.state1);
        if (c.state2 != -2) AddInterfaceTruss(*m, 31, 60, 2, c.state2);
        // A later interface truss of node 2 does not decide.
        AddInterfaceTruss(*m, 32, 2, 70, InterfaceTruss::kTether);
        // Edge e4 (nodes 4, 1) carries no truss and stays unmarked.
        AddInterfaceTruss(*m, 33, 4, 71, c.state1);
        m->ClassifyEdgeTrusses();
        const Element& t = *m->FindElement(20);
        EXPECT_EQ(t.m_MaterialName, c.material) << c.state1 << " " << c.state2;
        EXPECT_EQ(t.m_MaterialType, 0);
        EXPECT_EQ(Marks(*m), (std::vector<int>{c.mark, 0, 0, 0, 0, 0, 0})) << c.state1 << " " << c.state2;
    }
}

namespace {

BCFace3D& AddPlate(CMekonData& m, const char* name, int extremeMode, std::vector<int> nodes)
{
    EXPECT_EQ(m.AddBoundaryCondition(BoundaryCondition::kFace3D, name), 1);
    auto& plate = static_cast<BCFace3D&>(*m.m_BoundaryConditions.at(name));
    plate.m_ExtremeMode = extremeMode;
    plate.m_NodeIDs = std::move(nodes);
    return plate;
}

}  // namespace

// The top and bottom borders of a strip: the level comes from the last MAX (MIN) plate in name
// order, 0.0 without one; only unmarked boundary edges are taken, and a truss already on the
// two nodes is kept. The squares lie between y = 0 (nodes 1, 2, 5) and y = 1 (3, 4, 6).
TEST(EdgeTrusses, TopAndBottomBorders)
{
    struct Case {
        const char* what;
        bool top, plates;
        std::vector<std::string> trusses;
        std::vector<int> marks;
    };
    const Case cases[] = {
        {"top without plates: every boundary edge is at or above 0", true, false,
         {"12 TRTop 1-2", "13 TRTop 3-4", "14 TRTop 4-1", "15 TRTop 2-5", "16 TRTop 5-6", "17 TRTop 6-3"},
         {2, 0, 2, 2, 2, 2, 2}},
        {"bottom without plates", false, false, {"12 TRBot 1-2", "13 TRBot 2-5"}, {3, 0, 0, 0, 3, 0, 0}},
        {"top under plates at y 1", true, true, {"21 TRTop 3-4", "22 TRTop 6-3"}, {0, 0, 2, 0, 0, 2, 2}},
        {"bottom under plates at y 0", false, true, {"21 TRBot 1-2"}, {3, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto m = TwoSquares();
        if (c.plates) {
            // The last plate in name order decides: "B" (node 3, y 1) over "A" (node 1, y 0).
            AddPlate(*m, "A", 1, {1});
            AddPlate(*m, "B", 1, {3, 1});
            AddPlate(*m, "C", 2, {2});
            // Node 5 is raised to y 1, so e6 lies along the top, and a truss already joins its
            // nodes: it is only marked.
            AddTruss(*m, 20, 6, 5, "TR1");
            m->FindNode(5)->m_Current[1] = 1.0;
        }
        if (c.top) m->CreateTopTrusses();
        else m->CreateBottomTrusses();
        auto trusses = Trusses(*m);
        if (c.plates) trusses.erase(trusses.begin());
        EXPECT_EQ(trusses, c.trusses) << c.what;
        EXPECT_EQ(Marks(*m), c.marks) << c.what;
        EXPECT_EQ(m->FindElement(c.plates ? 21 : 12)->m_MaterialType, 0) << c.what;
    }
}

TEST(EdgeTrusses, TopBorderFollowsBornInterfaceTrusses)
{
    // The plate is at y 1; edge e4 (4-1) climbs from y 0, but both its nodes end born interface
    // trusses, so it is a top edge too. e3 has its side truss already and stays as it is. The
    // classification that follows turns e4's truss, between free interface nodes, to a side truss.
    auto m = TwoSquares();
    AddPlate(*m, "Top", 1, {4});
    Edge(*m, 3).m_TrussMark = 1;
    AddInterfaceTruss(*m, 30, 4, 1, InterfaceTruss::kFree, 0.25);
    AddInterfaceTruss(*m, 31, 2, 5, InterfaceTruss::kBond);   // never born: e5 is no top edge
    m->CreateTopTrusses();
    EXPECT_EQ(Trusses(*m), (std::vector<std::string>{"32 TRSide 4-1", "33 TRTop 6-3"}));
    EXPECT_EQ(Marks(*m), (std::vector<int>{0, 0, 1, 1, 0, 0, 2}));
    m->CreateTopTrusses();
    EXPECT_EQ(Trusses(*m), (std::vector<std::string>{"32 TRSide 4-1", "33 TRTop 6-3"})) << "a second call adds nothing";
}

TEST(EdgeTrusses, FaceConditionNodes)
{
    auto m = TwoSquares();
    BCFace3D& top = AddPlate(*m, "Top", 1, {3, 4});
    BCFace3D& side = AddPlate(*m, "Side", 0, {3, 6});
    EXPECT_TRUE(m->IsFaceConditionNode(3));
    EXPECT_TRUE(m->IsFaceConditionNode(6));
    EXPECT_FALSE(m->IsFaceConditionNode(1));

    m->RemoveNodeFromFaceConditions(3);
    EXPECT_EQ(top.m_NodeIDs, (std::vector<int>{3, 4})) << "node 3 is still in the model";
    m->DeleteNode(3);
    m->RemoveNodeFromFaceConditions(3);
    EXPECT_EQ(top.m_NodeIDs, std::vector<int>{4});
    EXPECT_EQ(side.m_NodeIDs, std::vector<int>{6});
    EXPECT_EQ(top.m_FormerNodeIDs, std::vector<int>{3});
    EXPECT_EQ(side.m_FormerNodeIDs, std::vector<int>{3});
    EXPECT_FALSE(m->IsFaceConditionNode(3));
}
