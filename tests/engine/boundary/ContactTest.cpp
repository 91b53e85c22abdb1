#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/boundary/ContactLine.h"
#include "engine/boundary/ContactTri.h"
#include "engine/elements/ECContact.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// A model whose nodes carry a current position and an increment of the last solve; node id k
// has node index k, so its increment sits at k x dofs.
class ContactModel {
public:
    explicit ContactModel(int dofs)
    {
        m.m_DofsPerNode = dofs;
        m.m_Dimension = dofs == 2 ? 1 : 5;
    }
    void AddNode(int id, Vector3 position, Vector3 increment = {})
    {
        ASSERT_EQ(m.AddNodeXYZ(id, position.x, position.y, position.z), 1);
        m.FindNode(id)->SetNodeIndex(id);
        const auto first = static_cast<std::size_t>(id * m.m_DofsPerNode);
        if (m.m_StepDisplacements.size() < first + 3) m.m_StepDisplacements.resize(first + 3, 0.0);
        for (int a = 0; a < m.m_DofsPerNode; ++a) m.m_StepDisplacements[first + static_cast<std::size_t>(a)] = increment[a];
    }
    // Nodes 1, 2 and 3 of the right triangle (0, 0, 0), (2, 0, 0), (0, 2, 0), still in the step.
    void AddStillTriangle()
    {
        AddNode(1, {0, 0, 0});
        AddNode(2, {2, 0, 0});
        AddNode(3, {0, 2, 0});
    }
    Contact& AddContact(int type, int id, std::vector<int> nodes)
    {
        EXPECT_EQ(m.AddContact(type, id), 1);
        Contact& c = *m.m_Contacts.at(id);
        c.m_NodeIDs = std::move(nodes);
        return c;
    }
    CMekonData m;
};

}  // namespace

TEST(Contact, FactoryMakesBothKinds)
{
    CMekonData m;
    EXPECT_EQ(m.AddContact(0, 4), 1);
    EXPECT_EQ(m.AddContact(1, 5), 1);
    EXPECT_EQ(m.AddContact(2, 6), 0);
    EXPECT_EQ(m.AddContact(1, 4), 0) << "a taken id keeps its contact";
    ASSERT_NE(dynamic_cast<ContactLine*>(m.m_Contacts.at(4).get()), nullptr);
    ASSERT_NE(dynamic_cast<ContactTri*>(m.m_Contacts.at(5).get()), nullptr);
    EXPECT_EQ(m.m_Contacts.at(5)->m_Type, 1);
    EXPECT_EQ(m.m_Contacts.at(5)->m_ID, 5);
    EXPECT_EQ(m.m_Contacts.at(5)->m_pOwner, &m);
    EXPECT_EQ(m.m_Contacts.at(5)->m_ControlType, 9);
}

// Segment 1-2 lies still on the x axis from 0 to 2; segment 3-4 stands at x = 1 and moved down
// by 1 in the step, so its lower node 3 (now at y = -0.4) crossed the x axis at 0.6 of the step.
// Either contact asked first reports node 3 against contact 1.
TEST(ContactLine, NodeCrossingMidStep)
{
    ContactModel cm(2);
    cm.AddNode(1, {0, 0, 0});
    cm.AddNode(2, {2, 0, 0});
    cm.AddNode(3, {1, -0.4, 0}, {0, -1, 0});
    cm.AddNode(4, {1, 1.6, 0}, {0, -1, 0});
    const Contact& a = cm.AddContact(0, 1, {1, 2});
    const Contact& b = cm.AddContact(0, 2, {3, 4});
    for (const auto& [first, second] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        int node = -7, contact = -7;
        const double f = first->GetGoodFraction(*second, 1e-6, node, contact);
        EXPECT_NEAR(f, 0.6, 1e-6);
        EXPECT_LT(f, 1.0);
        EXPECT_EQ(node, 3);
        EXPECT_EQ(contact, 1);
    }
}

// Nothing to report: segments apart at the end of the step (although they crossed during it),
// segments crossing in their middles from the start (no node comes near the other segment), and
// a line against a triangle (logged). The outputs stay untouched.
TEST(ContactLine, NoViolationReported)
{
    ContactModel cm(2);
    cm.AddNode(1, {-1, 0, 0});
    cm.AddNode(2, {1, 0, 0});
    cm.AddNode(3, {0.5, -2, 0}, {0, -3, 0});     // passed through the segment 1-2 and left it
    cm.AddNode(4, {0.5, -1, 0}, {0, -3, 0});
    cm.AddNode(5, {0, -1, 0}, {0.1, 0, 0});      // crosses 1-2 in its middle all step long
    cm.AddNode(6, {0, 1, 0}, {0.1, 0, 0});
    cm.AddNode(7, {0, 0, 0});
    const Contact& line = cm.AddContact(0, 1, {1, 2});
    const Contact& passed = cm.AddContact(0, 2, {3, 4});
    const Contact& crossing = cm.AddContact(0, 3, {5, 6});
    const Contact& tri = cm.AddContact(1, 4, {1, 2, 7});
    LogCapture log;
    int node = -7, contact = -7;
    EXPECT_EQ(line.GetGoodFraction(passed, 1e-6, node, contact), 1.0);
    EXPECT_EQ(line.GetGoodFraction(crossing, 1e-6, node, contact), 1.0);
    EXPECT_EQ(crossing.GetGoodFraction(line, 1e-6, node, contact), 1.0);
    EXPECT_EQ(log.Count("Undefined Contact\n"), 0);
    EXPECT_EQ(line.GetGoodFraction(tri, 1e-6, node, contact), 1.0);
    EXPECT_EQ(tri.GetGoodFraction(line, 1e-6, node, contact), 1.0);
    EXPECT_EQ(log.Count("Undefined Contact\n"), 2);
    EXPECT_EQ(node, -7);
    EXPECT_EQ(contact, -7);
}

// The bisection halves [0, 1] until it is no wider than the tolerance: 20 halvings for 1e-6,
// counted with the entry that stops; the cap stops it early with a log line.
TEST(ContactLine, BisectionCountsAndCap)
{
    ContactModel cm(2);
    const ContactLine& line = static_cast<const ContactLine&>(cm.AddContact(0, 1, {1, 2}));
    const ContactLine::Positions p1{Vector2(0, 0), Vector2(2, 0)}, d1{};
    const ContactLine::Positions p2{Vector2(1, -0.4), Vector2(1, 1.6)}, d2{Vector2(0, -1), Vector2(0, -1)};
    double low = 0.0, high = 1.0;
    int counter = 0;
    line.GoodFractionRecursive(p1, d1, p2, d2, 1e-6, low, high, counter, 1000);
    EXPECT_EQ(counter, 21);
    EXPECT_EQ(high - low, 1.0 / (1 << 20));
    EXPECT_LE(low, 0.6);
    EXPECT_GE(high, 0.6);

    LogCapture log;
    low = 0.0, high = 1.0, counter = 0;
    line.GoodFractionRecursive(p1, d1, p2, d2, 0.0, low, high, counter, 5);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(high - low, 1.0 / 16);
    EXPECT_EQ(log.Count("GoodFractionRecursive reached 5 iterations\n"), 1);
}

TEST(ContactLine, CheckNodeProjection)
{
    ContactModel cm(2);
    cm.AddNode(1, {0, 0, 0});
    cm.AddNode(2, {2, 0, 0});
    cm.AddNode(3, {1, 1, 0});
    cm.AddNode(4, {1, 1, 0});
    struct Case {
        double x, y;
        bool outside;
    };
    const Case cases[] = {
        {1.0, 0.3, false},   {0.001, -5.0, false},   // projects inside, on either side
        {2.0, 0.5, true},    {0.0, 0.0, true},       // exactly on an end
        {2.5, 0.0, true},    {-0.001, 0.2, true},    // slid off either end
    };
    const Contact& line = cm.AddContact(0, 1, {1, 2});
    const Contact& point = cm.AddContact(0, 2, {3, 4});
    int id = 10;
    for (const Case& c : cases) {
        cm.AddNode(id, {c.x, c.y, 0});
        EXPECT_EQ(line.CheckNodeProjection(id), c.outside) << c.x << ", " << c.y;
        EXPECT_TRUE(point.CheckNodeProjection(id)) << "a segment of length 0 has no inside";
        ++id;
    }
    cm.AddNode(id, {3, -1, 0});
    EXPECT_TRUE(point.CheckNodeProjection(id));
    EXPECT_TRUE(point.CheckNodeProjection(3));
    EXPECT_TRUE(line.CheckNodeProjection(999)) << "a node the model lacks";
}

// Triangle 1 2 3 lies still in the plane z = 0; triangle 4 5 6 moved down by 1 with its lowest
// node 4 now at z = -0.3: node 4 reached the plane at 0.7 of the step.
TEST(ContactTri, NodeCrossingMidStep)
{
    ContactModel cm(3);
    cm.AddStillTriangle();
    cm.AddNode(4, {0.5, 0.5, -0.3}, {0, 0, -1});
    cm.AddNode(5, {1.0, 0.5, 1.7}, {0, 0, -1});
    cm.AddNode(6, {0.5, 1.0, 1.7}, {0, 0, -1});
    const Contact& a = cm.AddContact(1, 1, {1, 2, 3});
    const Contact& b = cm.AddContact(1, 2, {4, 5, 6});
    for (const auto& [first, second] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        int node = -7, contact = -7;
        EXPECT_NEAR(first->GetGoodFraction(*second, 1e-6, node, contact), 0.7, 1e-6);
        EXPECT_EQ(node, 4);
        EXPECT_EQ(contact, 1);
    }

    // Moved apart again by the end of the step: nothing to report.
    ContactModel apart(3);
    apart.AddStillTriangle();
    apart.AddNode(4, {0.5, 0.5, -1.3}, {0, 0, -3});
    apart.AddNode(5, {1.0, 0.5, -0.3}, {0, 0, -3});
    apart.AddNode(6, {0.5, 1.0, -0.3}, {0, 0, -3});
    int node = -7, contact = -7;
    EXPECT_EQ(apart.AddContact(1, 1, {1, 2, 3}).GetGoodFraction(apart.AddContact(1, 2, {4, 5, 6}), 1e-6, node,
                                                                   contact),
              1.0);
    EXPECT_EQ(node, -7);
}

// Area coordinates within 1e-4 of zero count as zero, so a node a little beyond edge 0-2 still
// projects inside; the sum s + t has no such allowance.
TEST(ContactTri, CheckNodeProjection)
{
    ContactModel cm(3);
    cm.AddStillTriangle();
    cm.AddNode(4, {1, 1, 0});
    cm.AddNode(5, {2, 2, 0});
    struct Case {
        Vector3 p;
        bool outside;
    };
    const Case cases[] = {
        {{0.5, 0.5, 0.3}, false},      {{0.5, 0.5, -4.0}, false},     // above and below the plane
        {{-0.00005, 0.5, 1.0}, false}, {{0.5, -0.00019, 0.0}, false}, // a little beyond an edge
        {{-0.001, 0.5, 0.0}, true},    {{0.5, -0.001, 0.0}, true},
        {{1.0002, 1.0, 0.0}, true},    {{0.9999, 1.0, 0.0}, false},   // the sum has no allowance
    };
    const Contact& tri = cm.AddContact(1, 1, {1, 2, 3});
    const Contact& flat = cm.AddContact(1, 2, {1, 4, 5});   // corners on one line
    int id = 10;
    for (const Case& c : cases) {
        cm.AddNode(id, c.p);
        EXPECT_EQ(tri.CheckNodeProjection(id), c.outside) << c.p.x << ", " << c.p.y << ", " << c.p.z;
        EXPECT_TRUE(flat.CheckNodeProjection(id)) << "a triangle of zero area has no inside";
        ++id;
    }
}

// The record: id and kind word are the block's; Read takes the two names and the node ids
// from wherever they stand and leaves the next word.
TEST(Contact, RecordReadsAndWrites)
{
    CMekonData m;
    m.AddContact(1, 12);
    ModelFileInput in;
    in.OpenText("ECContact1\tGroupB\t4\n\t5 6\n13\tLine", "c.txt");
    std::string token;
    Contact& tri = *m.m_Contacts.at(12);
    ASSERT_TRUE(tri.Read(in, 12, token)) << in.Error();
    EXPECT_EQ(token, "13");
    EXPECT_EQ(tri.m_ControlName, "ECContact1");
    EXPECT_EQ(tri.m_GroupName, "GroupB");
    EXPECT_EQ(tri.m_NodeIDs, (std::vector<int>{4, 5, 6}));
    std::ostringstream out;
    tri.Write(out);
    EXPECT_EQ(out.str(), "12\tTri\tECContact1\tGroupB\t4\t5\t6\n");
}

TEST(ECContact, WritesAndReadsItsPairTable)
{
    struct Case {
        std::vector<std::string> groups;
        std::vector<bool> flags;
        std::vector<double> first, second;
        const char* text;
    };
    const Case cases[] = {
        {{"GroupA", "GroupB"},
         {true, false, true},
         {0.0, 0.25, 0.002},
         {0.0, 1.5, 0.0},
         "ECContact1\tGroupA\t\tGroupB\n\t\t(1, 0, 0)\t(0, 0.25, 1.5)\t\n\t\t(1, 0.002, 0)\t\n"},
        {{}, {}, {}, {}, "ECContact1\n\t\t"},
    };
    for (const Case& c : cases) {
        ECContact control;
        control.m_Name = "ECContact1";
        control.m_GroupNames = c.groups;
        control.m_ActiveFlags = c.flags;
        control.m_Friction1 = c.first;
        control.m_Friction2 = c.second;
        std::ostringstream out;
        control.Write(out);
        EXPECT_EQ(out.str(), c.text);

        ModelFileInput in;
        in.OpenText(out.str().substr(std::string("ECContact1").size()) + "Next 1", "ec.txt");
        ECContact back;
        std::string token;
        ASSERT_TRUE(back.Read(in, "ECContact1", token)) << in.Error();
        EXPECT_EQ(token, "Next");
        EXPECT_EQ(back.m_Type, 9);
        EXPECT_EQ(back.m_GroupNames, c.groups);
        EXPECT_EQ(back.m_ActiveFlags, c.flags);
        EXPECT_EQ(back.m_Friction1, c.first);
        EXPECT_EQ(back.m_Friction2, c.second);
    }
}

TEST(ECContact, PairLookupsAreSymmetric)
{
    ECContact c;
    c.m_GroupNames = {"GroupA", "GroupB", "GroupC"};
    // (A,A) (A,B) (A,C) (B,B) (B,C) (C,C)
    c.m_ActiveFlags = {true, false, true, true, false, false};
    c.m_Friction1 = {0, 1, 2, 3, 4, 5};
    c.m_Friction2 = {10, 11, 12, 13, 14, 15};
    EXPECT_TRUE(c.IsPairActive("GroupA", "GroupA"));
    EXPECT_FALSE(c.IsPairActive("GroupB", "GroupA"));
    EXPECT_EQ(c.IsPairActive("GroupC", "GroupA"), c.IsPairActive("GroupA", "GroupC"));
    EXPECT_TRUE(c.IsPairActive("GroupC", "GroupA"));
    EXPECT_EQ(c.GetPairFriction1("GroupC", "GroupB"), 4.0);
    EXPECT_EQ(c.GetPairFriction2("GroupB", "GroupC"), 14.0);
    EXPECT_EQ(c.GetPairFriction1("GroupC", "GroupC"), 5.0);
    EXPECT_FALSE(c.IsPairActive("GroupA", "Nobody")) << "a name not among the groups has no entry";
    EXPECT_EQ(c.GetPairFriction1("Nobody", "GroupA"), 0.0);
}

// Triangle 4 6 5 moved down by 1 onto the still triangle 1 2 3 (plane z = 0), nodes 6 and 5
// lowest, node 5 lower by `below`. Nodes that reach the plane together within rounding are
// equally near, and the one listed first is kept, whatever the last bits say; a node that is
// really nearer is taken.
TEST(ContactTri, NodesReachingTogetherKeepTheOneListedFirst)
{
    struct Case {
        double below;
        int node;
    };
    for (const Case& c : {Case{0.0, 6}, Case{1e-15, 6}, Case{-1e-15, 6}, Case{1e-5, 5}}) {
        ContactModel cm(3);
        cm.AddStillTriangle();
        cm.AddNode(4, {0.4, 0.4, 0.7}, {0, 0, -1});
        cm.AddNode(5, {0.5, 0.3, -0.3 - c.below}, {0, 0, -1});
        cm.AddNode(6, {0.3, 0.5, -0.3}, {0, 0, -1});
        const Contact& a = cm.AddContact(1, 1, {1, 2, 3});
        const Contact& b = cm.AddContact(1, 2, {4, 6, 5});
        int node = -7, contact = -7;
        EXPECT_NEAR(a.GetGoodFraction(b, 1e-6, node, contact), 0.7 - c.below, 1e-6) << c.below;
        EXPECT_EQ(node, c.node) << c.below;
        EXPECT_EQ(contact, 1) << c.below;
    }
}
