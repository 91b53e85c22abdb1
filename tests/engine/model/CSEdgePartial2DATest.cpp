/*
 * Checks the partial 2D edge, which holds a list of points, a middle node and four neighbour edge
 * ids, from its text record up to a whole model file. The record tests write an edge with one
 * helper, read it into a fresh model with another, and compare the text as well as the fields. The
 * geometry tests fill the points by hand and look at the fitted direction, the length and the
 * middle node made from them. The model's dimension is set before any record is read or written,
 * because it decides which fields the record carries.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdgePartial2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

std::string Written(CSEdgePartial2DA& e)
{
    std::ostringstream out;
    out.precision(15);
    e.Write(out);
    return out.str();
}

// Reads `text` (id and type word first) into a new partial edge of `model`; returns the next word.
std::string ReadInto(CMekonData& model, const std::string& text, CSEdgePartial2DA*& edge, bool expectOk = true)
{
    // The id and type word are consumed here because Read starts behind them. Read then uses
    // `word` both ways: it goes in as the type word and comes out as the first word the record did
    // not use.
    ModelFileInput in;
    in.OpenText(text, "partial.txt");
    std::string word;
    in.NextWord(word);
    const int id = std::stoi(word);
    in.NextWord(word);
    edge = static_cast<CSEdgePartial2DA*>(model.NewEdge(3, id));
    // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and so cannot stand
    // in a function that returns a string.
    EXPECT_NE(edge, nullptr);
    const bool ok = edge->Read(in, id, word);
    EXPECT_EQ(ok, expectOk) << in.Error();
    return word;
}

}  // namespace

TEST(CSEdgePartial2DA, FactoryMakesTypeThreeWithItsDefaults)
{
    CMekonData model;
    // Edge type 3, id 4, end nodes 7 and 9. The model has no such nodes, and the edge is made all
    // the same.
    ASSERT_EQ(model.AddEdge(3, 4, 7, 9), 1);
    auto* e = dynamic_cast<CSEdgePartial2DA*>(model.FindEdge(4));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_EdgeType, 3);
    EXPECT_EQ(e->m_Node1, 7u);
    EXPECT_EQ(e->m_MiddleNode, 999888777);
    EXPECT_EQ(e->m_Orientation, -1);
    EXPECT_EQ(e->m_Color[0], 255);
    CSEdgePartial2DA fresh;
    // The node ids are unsigned, so the cast is needed to compare them with -1. This object is
    // made without the model and shows what the constructor alone leaves.
    EXPECT_EQ(static_cast<int>(fresh.m_Node1), -1);
    EXPECT_EQ(static_cast<int>(fresh.m_Node2), -1);
}

TEST(CSEdgePartial2DA, RecordWritesAndReadsBack)
{
    CMekonData model;
    model.m_Dimension = 1;
    CSEdgePartial2DA* e = nullptr;
    ASSERT_NE(e = static_cast<CSEdgePartial2DA*>(model.NewEdge(3, 20)), nullptr);
    e->m_Points = {{1, 2}, {3, 4}, {5, 6.25}};
    e->m_MiddleNode = 40;
    e->m_Node1 = 7;
    e->m_Node2 = 9;
    e->m_Orientation = 0;
    // Only green changes; red 255 and blue 0 stay at their defaults, which gives (255,17,0) in the
    // record.
    e->m_Color[1] = 17;
    // Four different ids, so that a swapped or repeated slot would show up in the text and on
    // reading back.
    const int neighbours[4] = {11, 12, 13, 14};
    std::copy(std::begin(neighbours), std::end(neighbours), e->m_NeighbourEdges);
    const std::string line = Written(*e);
    EXPECT_EQ(line,
              "20\tEdgePartial2D\t40\t7\t9\t\tColor (255,17,0)\tOrientation 0 Points [(1,2),(3,4),(5,6.25)]"
              "\tNeighbourEdges [(11,12,13,14)]\n");

    CMekonData back;
    back.m_Dimension = 1;
    CSEdgePartial2DA* r = nullptr;
    // The start of a further record follows the line, so getting "21" back shows that reading
    // stops at the next record's id.
    EXPECT_EQ(ReadInto(back, line + "21 EdgePartial2D", r), "21");
    EXPECT_EQ(r->m_MiddleNode, 40);
    EXPECT_EQ(r->m_Node1, 7u);
    EXPECT_EQ(r->m_Node2, 9u);
    EXPECT_EQ(r->m_Orientation, 0);
    EXPECT_EQ(r->m_Color[1], 17);
    ASSERT_EQ(r->m_Points.size(), 3u);
    EXPECT_EQ(r->m_Points[2], Vector2(5, 6.25));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r->m_NeighbourEdges[i], neighbours[i]);
    EXPECT_EQ(Written(*r), line);
}

TEST(CSEdgePartial2DA, RecordEdgeCases)
{
    struct Case {
        const char* what;
        int dimension;
        const char* text;
        std::size_t points;
        int firstNeighbour;
        const char* rewritten;
    };
    // Keys missing from the text keep their defaults when rewritten: colour (255,0,0) and
    // orientation -1. In the second case "Junk 5" is passed over, the point ( x , 2 ) becomes
    // (0,2), and neighbour 3.6 becomes 4.
    const Case cases[] = {
        {"no points", 1, "3 EdgePartial2D 1 2 3 Points [] NeighbourEdges [(4,5,6,7)]\nEND", 0, 4,
         "3\tEdgePartial2D\t1\t2\t3\t\tColor (255,0,0)\tOrientation -1 Points []\tNeighbourEdges [(4,5,6,7)]\n"},
        // Unknown words are skipped; neighbour ids are rounded; a point without a number is 0.
        {"unknown words and rounding", 1,
         "3 EdgePartial2D 1 2 3 Junk 5 Points [( x , 2 ),(7,8)] Orientation 1 NeighbourEdges [( 3.6 ,5,6,7)]\nEND",
         2, 4, "3\tEdgePartial2D\t1\t2\t3\t\tColor (255,0,0)\tOrientation 1 Points [(0,2),(7,8)]\tNeighbourEdges [(4,5,6,7)]\n"},
        // Other dimension modes: keys only, and the writer leaves out the ids, colour and orientation.
        {"XYZ model", 5, "3 EdgePartial2D Points [(1,1)] NeighbourEdges [(8,9,10,11)]\nEND", 1, 8,
         "3\tEdgePartial2D\t Points [(1,1)]\tNeighbourEdges [(8,9,10,11)]\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        CMekonData model;
        model.m_Dimension = c.dimension;
        CSEdgePartial2DA* e = nullptr;
        EXPECT_EQ(ReadInto(model, c.text, e), "END") << c.what;
        EXPECT_EQ(e->m_Points.size(), c.points) << c.what;
        EXPECT_EQ(e->m_NeighbourEdges[0], c.firstNeighbour) << c.what;
        EXPECT_EQ(Written(*e), c.rewritten) << c.what;
        // Outside dimension 1 the reader logs this error once but still succeeds and takes the
        // points and neighbours.
        EXPECT_EQ(log.Count("error CSEdgePartial2DA::ReadCSEdgePartial2DA not defined for current dimension"),
                  c.dimension == 1 ? 0 : 1)
            << c.what;
    }
}

TEST(CSEdgePartial2DA, MissingNodeIdFailsWithFileAndLine)
{
    CMekonData model;
    model.m_Dimension = 1;
    CSEdgePartial2DA* e = nullptr;
    ModelFileInput in;
    in.OpenText("\n3 EdgePartial2D 1 Points []\n", "partial.txt");
    std::string word;
    in.NextWord(word);
    in.NextWord(word);
    e = static_cast<CSEdgePartial2DA*>(model.NewEdge(3, 3));
    EXPECT_FALSE(e->Read(in, 3, word));
    EXPECT_NE(in.Error().find("partial.txt: line 2"), std::string::npos) << in.Error();
    EXPECT_NE(in.Error().find("first node id"), std::string::npos) << in.Error();
}

TEST(CSEdgePartial2DA, FitDirectionAndLength)
{
    struct Case {
        std::vector<Vector2> points;
        int result;
        Vector2 direction;
        double length;
    };
    // The first case has length sqrt(9 + 16) = 5 and direction (3,4) / 5. Two coinciding points
    // still count as fitted, with result 1, a zero direction and length 0. The third lists its far
    // end (2,2) before (1,1), so the extent cannot depend on the order of the points.
    const Case cases[] = {
        {{{0, 0}, {3, 4}}, 1, {0.6, 0.8}, 5.0},
        {{{1, 1}, {1, 1}}, 1, {0, 0}, 0.0},
        // Three points on the line y = x: extent from the first to the last, 2 sqrt 2.
        {{{0, 0}, {2, 2}, {1, 1}}, 1, {std::sqrt(0.5), std::sqrt(0.5)}, 2.0 * std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        CSEdgePartial2DA e;
        e.m_Points = c.points;
        EXPECT_EQ(e.FitDirection(), c.result);
        EXPECT_NEAR(e.m_FitDirection.x, c.direction.x, 1e-12);
        EXPECT_NEAR(e.m_FitDirection.y, c.direction.y, 1e-12);
        EXPECT_NEAR(e.GetLength(), c.length, 1e-12);
    }
    // One point: nothing fitted, the direction stays; the length falls back to the end nodes.
    CMekonData model;
    model.m_Dimension = 1;
    model.AddNodeXYWithID(1, 0, 0);
    model.AddNodeXYWithID(2, 0, 2);
    model.AddEdge(3, 5, 1, 2);
    auto* e = static_cast<CSEdgePartial2DA*>(model.FindEdge(5));
    e->m_Points = {{1, 1}};
    // Set beforehand so that an untouched direction can be told from a fitted one. The end nodes
    // (0,0) and (0,2) give the fallback length of 2.
    e->m_FitDirection = {1, 0};
    EXPECT_EQ(e->FitDirection(), 0);
    EXPECT_EQ(e->m_FitDirection, Vector2(1, 0));
    EXPECT_DOUBLE_EQ(e->GetLength(), 2.0);
}

TEST(CSEdgePartial2DA, CreateMiddleNodeAtTheMeanOfThePoints)
{
    CMekonData model;
    model.m_Dimension = 1;
    model.AddEdge(3, 25, 1, 2);
    auto* e = static_cast<CSEdgePartial2DA*>(model.FindEdge(25));
    EXPECT_EQ(e->CreateMiddleNode(), 0);   // no points: nothing is added
    EXPECT_EQ(model.FindNode(25), nullptr);
    // The mean is ((0+2+2)/3, (0+0+2)/3) = (4/3, 2/3). The new node takes the edge's own id, 25,
    // and lies at z = 0.
    e->m_Points = {{0, 0}, {2, 0}, {2, 2}};
    EXPECT_EQ(e->CreateMiddleNode(), 1);
    EXPECT_EQ(e->m_MiddleNode, 25);
    EXPECT_DOUBLE_EQ(e->m_MeanPoint.x, 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(e->m_MeanPoint.y, 2.0 / 3.0);
    const Node* n = model.FindNode(25);
    ASSERT_NE(n, nullptr);
    EXPECT_DOUBLE_EQ(n->m_Current[0], 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(n->m_Current[1], 2.0 / 3.0);
    EXPECT_EQ(n->m_Current[2], 0.0);
}

// Two partial edges of a small XY model, one in the older BEGIN_PARTIALEDGES block (id, then
// the record without the type word) and one in BEGIN_ALLEDGES, with the edge group of the first.
TEST(CSEdgePartial2DA, ModelFileLoadsAndSavesBack)
{
    TempDir dir;
    CMekonData model(DataFile("edges/partial_edges.txt"));
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    model.m_HistoryRow = false;   // no history row beside the test data
    auto* e = dynamic_cast<CSEdgePartial2DA*>(model.FindEdge(5));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_MiddleNode, 6);
    EXPECT_EQ(e->m_Color[1], 128);
    ASSERT_EQ(e->m_Points.size(), 5u);
    EXPECT_EQ(e->m_Points[2], Vector2(2, 0.75));
    EXPECT_EQ(e->m_NeighbourEdges[3], 10);
    // The points are symmetric about x = 2, so their fitted line is level and the spread is simply
    // x from 0 to 4.
    EXPECT_DOUBLE_EQ(e->GetLength(), 4.0);   // the points spread 4 along their fitted line
    ASSERT_NE(dynamic_cast<CSEdgePartial2DA*>(model.FindEdge(6)), nullptr);

    ASSERT_EQ(model.SaveModel((dir / "a.txt").string()), 3) << model.LastError();
    const std::string saved = ReadAll(dir / "a.txt");
    // Both edges are saved in BEGIN_ALLEDGES, including the one that came from the older block.
    // Edge 6 has no points and still gets its empty list.
    EXPECT_NE(saved.find("\nBEGIN_ALLEDGES\n"
                         "5\tEdgePartial2D\t6\t1\t2\t\tColor (0,128,255)\tOrientation 0 Points "
                         "[(0,0),(1,0.5),(2,0.75),(3,0.5),(4,0)]\tNeighbourEdges [(7,8,9,10)]\n"
                         "6\tEdgePartial2D\t999888777\t2\t1\t\tColor (255,0,0)\tOrientation -1 Points []"
                         "\tNeighbourEdges [(5,999888777,999888777,999888777)]\n"
                         "\nBEGIN_EDGEGROUPS\n"
                         "5\t0 0\t-1 -1\tMid 2 0.75\tLine 1 0 0 0.5\n"),
              std::string::npos)
        << saved;

    CMekonData again((dir / "a.txt").string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    ASSERT_EQ(again.SaveModel((dir / "b.txt").string()), 3);
    // Saving the reloaded model must give the same records again, so a value lost or changed on
    // the way through the file shows up here.
    EXPECT_EQ(SavedRecords(ReadAll(dir / "b.txt")), SavedRecords(saved));
}
