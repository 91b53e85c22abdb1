#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/Contact.h"
#include "engine/elements/ECContact.h"
#include "engine/model/CMekonData.h"
#include "engine/model/ContactSearch.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

// The contact search of a step (which node first crosses which contact) and the release of held
// nodes that slid off their contact.

namespace {

using enginetest::LogCapture;

// A model of contacts under one ECContact "EC" whose groups are "Wall" and "Tissue": only a wall
// and a tissue contact may touch, with the values (0.25, 1.5).
struct ContactModel {
    CMekonData m;

    explicit ContactModel(int dimension = 1)
    {
        m.m_Dimension = dimension;
        m.m_DofsPerNode = dimension == 5 ? 3 : 2;
        m.AddElementControl(9, "EC");
        auto& ec = static_cast<ECContact&>(*m.m_ElementControls.at("EC"));
        ec.m_GroupNames = {"Wall", "Tissue"};
        ec.m_ActiveFlags = {false, true, false};   // (Wall, Wall), (Wall, Tissue), (Tissue, Tissue)
        ec.m_Friction1 = {0.0, 0.25, 0.0};
        ec.m_Friction2 = {0.0, 1.5, 0.0};
    }
    // A node at its position after the step, having moved by `step` during it.
    void Node3(int id, double x, double y, double z, double dx = 0, double dy = 0, double dz = 0)
    {
        m.AddNodeXYZ(id, x, y, z);
        const int index = static_cast<int>(m.m_NodeIndexTable.size());
        m.m_Nodes.at(id)->SetNodeIndex(index);
        m.m_NodeIndexTable[index] = id;
        const auto dofs = static_cast<std::size_t>(m.m_DofsPerNode);
        m.m_StepDisplacements.resize((static_cast<std::size_t>(index) + 1) * dofs, 0.0);
        const double d[3] = {dx, dy, dz};
        for (std::size_t a = 0; a < dofs; ++a) m.m_StepDisplacements[static_cast<std::size_t>(index) * dofs + a] = d[a];
    }
    void Node(int id, double x, double y, double dx = 0, double dy = 0) { Node3(id, x, y, 0, dx, dy, 0); }
    Contact& Add(int id, const std::vector<int>& nodes, const char* group, const char* control = "EC")
    {
        EXPECT_EQ(m.AddContact(nodes.size() == 3 ? 1 : 0, id), 1);
        Contact& c = *m.m_Contacts.at(id);
        c.m_NodeIDs = nodes;
        c.m_GroupName = group;
        c.m_ControlName = control;
        return c;
    }
};

// The search over every pair of contacts in id order, as the container's search must answer it:
// the smallest fraction, its node and contact (nothing recorded).
struct Found {
    double fraction = 1.0;
    int node = -1, contact = -1;
};
Found SearchAllPairs(const CMekonData& m)
{
    Found best;
    for (auto a = m.m_Contacts.begin(); a != m.m_Contacts.end(); ++a)
        for (auto b = a; b != m.m_Contacts.end(); ++b) {
            if (!CanTestContactPair(m, *a->second, *b->second)) continue;
            int node = 0, contact = 0;
            const double f = a->second->GetGoodFraction(*b->second, 1e-6, node, contact);
            if (f < best.fraction && !m.IsPairListed(node, contact) && m.m_PointContactNodes.count(node) == 0)
                best = {f, node, contact};
        }
    return best;
}

TEST(ContactSearch, PairsThatMayNotTouchAreNeverTested)
{
    struct Case {
        const char* what;
        int a, b;
        bool admissible;
    };
    ContactModel s;
    for (int id = 1; id <= 9; ++id) s.Node(id, id, 0);
    s.m.AddElementControl(9, "Other");
    static_cast<ECContact&>(*s.m.m_ElementControls.at("Other")).m_GroupNames = {"Wall", "Tissue"};
    s.Add(1, {1, 2}, "Wall");
    s.Add(2, {3, 4}, "Tissue");
    s.Add(3, {2, 5}, "Tissue");              // shares node 2 with contact 1
    s.Add(4, {6, 7}, "Wall");
    s.Add(5, {8, 9}, "Tissue", "Other");     // another control
    s.Add(6, {3, 5, 6}, "Tissue");           // a triangle: no node tests against a line
    s.Add(7, {1, 8, 9}, "Wall");
    s.Add(8, {1, 4, 6}, "Tissue");
    s.m.m_PointContactNodes[3] = 4;          // node 3 (of contact 2) is held by contact 4
    const Case cases[] = {
        {"itself", 1, 1, false},
        {"wall and tissue", 1, 2, true},
        {"a shared node", 1, 3, false},
        {"two walls", 1, 4, false},
        {"different controls", 1, 5, false},
        {"a node held by the other", 2, 4, false},
        {"the held pair either way round", 4, 2, false},
        {"a line and a triangle sharing a node", 1, 8, true},
        {"two triangles sharing no node", 7, 6, true},
        {"two triangles sharing node 1", 7, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CanTestContactPair(s.m, *s.m.m_Contacts.at(c.a), *s.m.m_Contacts.at(c.b)), c.admissible);
    }
}

// A wall line at x = 0 and one at x = 10 (contacts 1 and 3); tissue segments (2 and 4) that moved
// by -1 in x during the step and now cross them, the first at 0.4 of the step, the second at 0.3.
void TwoCrossings(ContactModel& s)
{
    s.Node(1, 0, -1);
    s.Node(2, 0, 1);
    s.Node(3, -0.6, 0, -1, 0);
    s.Node(4, 1.4, 0, -1, 0);
    s.Node(5, 10, -1);
    s.Node(6, 10, 1);
    s.Node(7, 9.3, 0, -1, 0);
    s.Node(8, 11.3, 0, -1, 0);
    s.Add(1, {1, 2}, "Wall");
    s.Add(2, {3, 4}, "Tissue");
    s.Add(3, {5, 6}, "Wall");
    s.Add(4, {7, 8}, "Tissue");
}

TEST(ContactSearch, FirstCrossingWinsAndOnlyItsNodeIsRecorded)
{
    ContactModel s;
    TwoCrossings(s);
    int node = -1;
    double v1 = -1, v2 = -1;
    const double f = FindFirstContact(s.m, node, v1, v2);
    EXPECT_NEAR(f, 0.3, 1e-5);
    EXPECT_EQ(node, 7);
    EXPECT_EQ(v1, 0.25);
    EXPECT_EQ(v2, 1.5);
    EXPECT_EQ(s.m.m_PointContactNodes, (std::map<int, int>{{7, 3}}));

    // Node 7 is held now: the next search finds the other crossing, then nothing.
    EXPECT_NEAR(FindFirstContact(s.m, node, v1, v2), 0.4, 1e-5);
    EXPECT_EQ(node, 3);
    EXPECT_EQ(s.m.m_PointContactNodes, (std::map<int, int>{{3, 1}, {7, 3}}));
    node = -5;
    EXPECT_EQ(FindFirstContact(s.m, node, v1, v2), 1.0);
    EXPECT_EQ(node, -5) << "nothing found leaves the outputs alone";
    EXPECT_EQ(s.m.m_PointContactNodes.size(), 2u);
}

TEST(ContactSearch, ListedPairsAreSkipped)
{
    ContactModel s;
    TwoCrossings(s);
    s.m.m_PairList2First = {7};
    s.m.m_PairList2Second = {3};
    int node = -1;
    double v1 = 0, v2 = 0;
    EXPECT_NEAR(FindFirstContact(s.m, node, v1, v2), 0.4, 1e-5);
    EXPECT_EQ(node, 3);
}

TEST(ContactSearch, NothingAdmissibleOrNothingCrossingGivesOne)
{
    ContactModel s;
    s.Node(1, 0, -1);
    s.Node(2, 0, 1);
    s.Node(3, -0.6, 0, -1, 0);
    s.Node(4, 1.4, 0, -1, 0);
    s.Add(1, {1, 2}, "Wall");
    s.Add(2, {3, 4}, "Wall");   // two walls: not tested although they cross
    int node = -3;
    double v1 = -3, v2 = -3;
    EXPECT_EQ(FindFirstContact(s.m, node, v1, v2), 1.0);
    s.m.m_Contacts.at(2)->m_GroupName = "Tissue";
    s.m.m_Nodes.at(3)->m_Current[0] = 0.5;   // now apart
    EXPECT_EQ(FindFirstContact(s.m, node, v1, v2), 1.0);
    EXPECT_EQ(node, -3);
    EXPECT_EQ(v1, -3);
    EXPECT_TRUE(s.m.m_PointContactNodes.empty());
}

// Random segments (2D) or triangles (3D) moved by random steps: the search over near pairs
// finds what the search over all pairs finds, while asking only a small share of the pairs.
TEST(ContactSearch, NearPairSearchAgreesWithAllPairsOnRandomModels)
{
    for (int dimension : {1, 5}) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE("dimension " + std::to_string(dimension) + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            std::uniform_real_distribution<double> where(0.0, 40.0), near(-1.0, 1.0), step(-0.4, 0.4);
            ContactModel s(dimension);
            const int corners = dimension == 5 ? 3 : 2;
            const int count = 300;
            int node = 1;
            for (int id = 1; id <= count; ++id) {
                const double cx = where(random), cy = where(random), cz = dimension == 5 ? where(random) / 8 : 0.0;
                std::vector<int> nodes;
                const double dx = step(random), dy = step(random), dz = dimension == 5 ? step(random) : 0.0;
                for (int k = 0; k < corners; ++k, ++node) {
                    s.Node3(node, cx + near(random), cy + near(random), dimension == 5 ? cz + near(random) : 0.0, dx, dy, dz);
                    nodes.push_back(node);
                }
                s.Add(id, nodes, id % 3 == 0 ? "Wall" : "Tissue");
            }
            const std::size_t near_pairs = FindNearContactPairs(s.m).size();
            EXPECT_LT(near_pairs, static_cast<std::size_t>(count) * (count - 1) / 2 / 10);
            // Repeat the search as a run would, each found node held from then on.
            for (int round = 0; round < 8; ++round) {
                const Found expected = SearchAllPairs(s.m);
                int found = -1;
                double v1 = 0, v2 = 0;
                const auto before = s.m.m_PointContactNodes;
                const double f = FindFirstContact(s.m, found, v1, v2);
                ASSERT_EQ(f, expected.fraction) << "round " << round;
                if (f == 1.0) {
                    EXPECT_EQ(s.m.m_PointContactNodes, before);
                    break;
                }
                EXPECT_EQ(found, expected.node);
                EXPECT_EQ(s.m.m_PointContactNodes.at(found), expected.contact);
            }
        }
    }
}

TEST(ContactSearch, ContactWithAMissingNodeTakesNoPart)
{
    ContactModel s;
    TwoCrossings(s);
    s.m.m_Contacts.at(3)->m_NodeIDs = {5, 99};
    int node = -1;
    double v1 = 0, v2 = 0;
    EXPECT_NEAR(FindFirstContact(s.m, node, v1, v2), 0.4, 1e-5);
    EXPECT_EQ(node, 3);
}

// Nodes 12 and 13 are held on contact 3 (from (0, 0) to (10, 0)); node 12 has slid past its end.
TEST(PointContactRelease, OnlyTheNodeThatSlidOffIsReleased)
{
    ContactModel s;
    s.Node(1, 0, 0);
    s.Node(2, 10, 0);
    s.Node(12, 10.5, 0);
    s.Node(13, 4, 0);
    s.Add(3, {1, 2}, "Wall");
    for (int node : {12, 13}) {
        const std::string name = PointContactName(node, 3);
        ASSERT_EQ(s.m.AddBoundaryCondition(BoundaryCondition::kEdgeN, name), 1);
        s.m.m_PointContactNodes[node] = 3;
    }
    {
        LogCapture log;
        EXPECT_EQ(ReleasePointContacts(s.m), 1);
        EXPECT_EQ(log.Count("Deleting Constraint "), 1);
        EXPECT_EQ(log.Count("Deleting Constraint PointContact_12_3\n"), 1);
    }
    EXPECT_EQ(s.m.m_BoundaryConditions.count("PointContact_12_3"), 0u);
    EXPECT_EQ(s.m.m_BoundaryConditions.count("PointContact_13_3"), 1u);
    EXPECT_EQ(s.m.m_PointContactNodes, (std::map<int, int>{{13, 3}}));
    EXPECT_EQ(s.m.m_PairList1First, std::vector<int>{12});
    EXPECT_EQ(s.m.m_PairList1Second, std::vector<int>{3});

    // Nothing more to release: nothing logged.
    LogCapture log;
    EXPECT_EQ(ReleasePointContacts(s.m), 0);
    EXPECT_EQ(log.Captured(), "");
}

// In 3D, nodes held on an upright triangle contact standing on a diagonal, (0, 0, 0), (30, 30, 0),
// (15, 15, 8), are released only when they slid off it, also once the wall is turned about z
// (its corners then off the diagonal by roundings). Node 12 lies on the triangle, 13 a little in
// front of it (it projects inside), 14 past its (0, 0, 0)-(30, 30, 0) edge.
TEST(PointContactRelease, NodesHeldOnAnUprightDiagonalTriangleStayUntilTheySlideOff)
{
    for (const double angle : {0.0, 0.3, 1.1}) {
        const double c = std::cos(angle), sn = std::sin(angle);
        ContactModel s(5);
        const auto node = [&](int id, double x, double y, double z) { s.Node3(id, c * x - sn * y, sn * x + c * y, z); };
        node(1, 0, 0, 0);
        node(2, 30, 30, 0);
        node(3, 15, 15, 8);
        node(12, 15, 15, 3);
        node(13, 10.5, 9.5, 2);
        node(14, 20, 20, -0.5);
        s.Add(4, {1, 2, 3}, "Wall");
        for (int held : {12, 13, 14}) {
            ASSERT_EQ(s.m.AddBoundaryCondition(BoundaryCondition::kEdgeN, PointContactName(held, 4)), 1);
            s.m.m_PointContactNodes[held] = 4;
        }
        LogCapture log;
        EXPECT_EQ(ReleasePointContacts(s.m), 1) << "turned by " << angle << "\n" << log.Captured();
        EXPECT_EQ(log.Count("Deleting Constraint PointContact_14_4\n"), 1) << "turned by " << angle;
        EXPECT_EQ(s.m.m_PointContactNodes, (std::map<int, int>{{12, 4}, {13, 4}})) << "turned by " << angle;
    }
}

}  // namespace
