/*
 * Checks the text record of a node, its four edge slots and its list of periodic buddies. Written
 * turns a node into its record and ReadInto parses such text into a new node, so the round-trip
 * test feeds the output of one to the other. The model's dimension decides which coordinate
 * columns a record has, so each test sets it before a record is written or read. The slot and
 * buddy tests use a bare Node without a model and check its state after each group of calls, so
 * the order of those calls matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// Fifteen significant digits print short decimals as they were typed, so the expected lines can be
// plain literals.
std::string Written(const Node& node)
{
    std::ostringstream out;
    out.precision(15);
    node.Write(out);
    return out.str();
}

// Reads the node record `text` (its first word is the id) into a new node of `model`;
// returns the word after the record.
std::string ReadInto(CMekonData& model, const std::string& text, Node*& node)
{
    // The id is taken off the stream before ReadNode, which gets it as an argument. ReadNode then
    // leaves in word the first word that is no longer part of the record. The new node is created
    // in model, so the pointer handed back must not be used after the model is gone.
    ModelFileInput in;
    in.OpenText(text, "nodes.txt");
    std::string word;
    in.NextWord(word);
    const int id = std::stoi(word);
    node = model.NewNode(id);
    node->ReadNode(in, id, word);
    EXPECT_FALSE(in.Failed()) << in.Error();
    return word;
}

}  // namespace

TEST(Node, RecordLines)
{
    struct Case {
        int dimension;
        bool initialConfiguration;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*set)(Node&);
        const char* line;
    };
    // Dimension 0 writes one coordinate, 1 writes two and 5 three, first the current and then the
    // initial ones; dimension 2 writes none and leaves an empty field. With the initial
    // configuration set, the current position stands alone. A node with EdgePE set has no Edge
    // entry.
    const Case cases[] = {
        {1, false, [](Node&) {}, "0\t0\t0\t0\t0\tEdge\t-1\t-1\t-1\t-1\n"},
        {1, false,
         [](Node& n) {
             n.m_ID = 12;
             n.SetXY(3.5, 0.25);
             n.m_Initial[0] = 3.5;
             n.m_Age = 2;
             n.m_EdgeSlots[0] = 4, n.m_EdgeSlots[1] = 9, n.m_EdgeSlots[2] = 17;
         },
         "12\t3.5\t0.25\t3.5\t0\tAge\t2\tEdge\t4\t9\t17\t-1\n"},
        // Tiny coordinates are written as they are (a run going on from a snapshot starts where
        // the run stood); non-finite current ones as 0.
        {1, false,
         [](Node& n) {
             n.SetXY(5e-9, -5e-9);
             n.m_Initial[0] = 5e-9;
             n.m_Initial[1] = 1e-8;
         },
         "0\t5e-09\t-5e-09\t5e-09\t1e-08\tEdge\t-1\t-1\t-1\t-1\n"},
        {1, false, [](Node& n) { n.SetXY(1.0337e-18, -3e-300); },
         "0\t1.0337e-18\t-3e-300\t0\t0\tEdge\t-1\t-1\t-1\t-1\n"},
        {0, false, [](Node& n) { n.SetXY(1e-8, 0); }, "0\t1e-08\t0\tEdge\t-1\t-1\t-1\t-1\n"},
        {5, false, [](Node& n) {
             const double inf = std::numeric_limits<double>::infinity();
             n.SetXYZ(inf, std::nan(""), -inf);
         }, "0\t0\t0\t0\t0\t0\t0\tEdge\t-1\t-1\t-1\t-1\n"},
        {5, true, [](Node& n) { n.SetXYZ(1, 2, 3); }, "0\t1\t2\t3\tEdge\t-1\t-1\t-1\t-1\n"},
        {1, false,
         [](Node& n) {
             n.m_Color = 3;
             // In XY only the first two components are written, so the 3 does not appear in the
             // line.
             n.m_Special2 = Vector3(1, 2, 3);
             n.m_Vec3 = Vector2(0.5, -1);
             n.m_Desc = 7;
         },
         "0\t0\t0\t0\t0\tColor\t3\tSpecial2\t1\t2\tVec3 0.5 -1\tDesc\t7\tEdge\t-1\t-1\t-1\t-1\n"},
        {1, false,
         [](Node& n) {
             n.m_EdgePE = 8;
             n.m_PeriodicBuddies = {7, 9};
         },
         "0\t0\t0\t0\t0\tEdgePE\t8\tPeriodic\t7\t9\n"},
        {2, false, [](Node& n) { n.m_Special1 = Vector3(1, 1, 1); }, "0\t\tEdge\t-1\t-1\t-1\t-1\n"},
    };
    for (const Case& c : cases) {
        CMekonData model;
        model.m_Dimension = c.dimension;
        model.m_InitialConfiguration = c.initialConfiguration;
        Node& n = *model.NewNode(1);
        // The record starts with m_ID, not with the id given to NewNode, so most expected lines
        // begin with 0.
        n.m_ID = 0;
        c.set(n);
        EXPECT_EQ(Written(n), c.line);
    }
}

TEST(Node, ReadsWhatItWrites)
{
    for (int dimension : {0, 1, 5}) {
        CMekonData model;
        model.m_Dimension = dimension;
        Node& n = *model.NewNode(4);
        n.SetXYZ(1.25, -2.5, 3.75);
        n.m_Initial[0] = 0.5, n.m_Initial[1] = 0.25, n.m_Initial[2] = 0.125;
        n.m_Age = 1.5;
        n.m_Color = 9;
        n.m_Special3 = Vector3(1, dimension ? 2 : 0, dimension == 5 ? 3 : 0);
        n.m_Vec2 = Vector2(4, 5);
        n.m_Desc = 10000002;
        n.m_EdgeSlots[0] = 3;
        n.m_PeriodicBuddies = {11, 12};
        CMekonData other;
        other.m_Dimension = dimension;
        Node* back = nullptr;
        // Written ends with a line break, so NEXT stands on the following line and must come back
        // unconsumed.
        EXPECT_EQ(ReadInto(other, Written(n) + "NEXT", back), "NEXT");
        // Comparing the texts covers only what a record holds: the z of 3.75 is not checked in
        // dimension 1.
        EXPECT_EQ(Written(*back), Written(n)) << dimension;
    }
}

TEST(Node, ReaderKeys)
{
    CMekonData model;
    model.m_Dimension = 0;
    Node* n = nullptr;
    // A key the reader does not know is skipped word by word; Special2 takes one number in X.
    EXPECT_EQ(ReadInto(model, "3 1 2 Mystery 9 Age 4 Special2 7 Periodic 5 6\n8 0 0", n), "8");
    EXPECT_EQ(n->m_Age, 4.0);
    EXPECT_EQ(n->m_Special2, Vector3(7, 0, 0));
    // The list ends with its line: the 8 that follows is a number too, but it is the id of the
    // next record.
    EXPECT_EQ(n->m_PeriodicBuddies, (std::vector<int>{5, 6}));

    CMekonData xy;
    xy.m_Dimension = 1;
    // The carriage return before the line feed must not spoil the last slot, which still reads as
    // 4.
    EXPECT_EQ(ReadInto(xy, "3\t1\t2\t3\t4\tSpecial2\t7\t8\tEdge\t1\t2\t3\t4\r\nBEGIN_X", n), "BEGIN_X");
    EXPECT_EQ(n->m_Special2, Vector3(7, 8, 0));
    EXPECT_EQ(n->m_EdgeSlots[3], 4);
}

TEST(Node, EdgeSlots)
{
    LogCapture log;
    Node n;
    n.m_ID = 5;
    for (int e : {4, 9, 17, 21}) n.AddeasyLookupEdge(e);
    EXPECT_TRUE(n.HasFourEdges());
    // All four slots are taken, so the fifth edge is only logged and the last slot keeps 21.
    n.AddeasyLookupEdge(30);
    EXPECT_EQ(log.Captured(), "AddeasyLookupEdge failed Node 5, Edge 30, more than 4 edges per node\n");
    EXPECT_EQ(n.m_EdgeSlots[3], 21);
    // Removal closes the gap: 17 and 21 each move down one slot and the freed last slot becomes
    // -1.
    n.RemoveEdge(9);
    EXPECT_EQ(std::vector<int>(n.m_EdgeSlots, n.m_EdgeSlots + 4), (std::vector<int>{4, 17, 21, -1}));
    EXPECT_TRUE(n.HasThreeEdges());
    EXPECT_FALSE(n.HasFourEdges());
    EXPECT_EQ(n.GetEdgeNotAmong(4, 17, 0), 21);
    EXPECT_EQ(n.GetEdgeNotAmong(4, 17, 21), -1);
    EXPECT_EQ(n.GetOtherChainEdge(4), 999888777) << "a third edge: no chain";
    n.RemoveEdge(21);
    // With 21 gone just 4 and 17 are left, so each is the other's chain partner.
    EXPECT_EQ(n.GetOtherChainEdge(4), 17);
    EXPECT_EQ(n.GetOtherChainEdge(17), 4);
}

TEST(Node, PeriodicBuddies)
{
    Node n;
    n.m_ID = 12;
    EXPECT_EQ(n.GetLowestPeriodicID(), 12);
    // The second 40 is dropped, and the others keep the order in which they were added.
    for (int b : {40, 5, 40, 7, 8}) n.AddPeriodicBuddy(b);
    EXPECT_EQ(n.m_PeriodicBuddies, (std::vector<int>{40, 5, 7, 8}));
    EXPECT_EQ(n.GetLowestPeriodicID(), 5);
    EXPECT_TRUE(n.HasPeriodicBuddy(7));
    EXPECT_FALSE(n.HasPeriodicBuddy(8)) << "only the first three entries are compared";
    n.RemovePeriodicBuddy(5);
    // An id that is not in the list leaves it unchanged.
    n.RemovePeriodicBuddy(99);
    EXPECT_EQ(n.m_PeriodicBuddies, (std::vector<int>{40, 7, 8}));
}
