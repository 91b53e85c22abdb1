/*
 * Pins down the text records of edges, faces and edge groups, and a few lookups on 3D edges and
 * faces. The writing tests build an object, set fields and compare RecordText with a literal, tabs
 * and blanks included. The reading tests go through ReadRecord, whose result is the word at which
 * the reader stopped, so they also check where a record ends. Round trips compare the written text
 * of both objects, so a field that is never written would go unnoticed there. The Edge3D and
 * Face3D tests use no records and call the lookup and ring methods directly.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/EdgeGroup.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

using namespace enginetest;

namespace {

// Reads the record `text` (id and type word first) into `object`; returns the word after it.
template <class T>
std::string ReadRecord(T& object, const std::string& text, bool typeWord = true)
{
    ModelFileInput in;
    in.OpenText(text, "records.txt");
    std::string word;
    in.NextWord(word);
    // The text must begin with a number: std::stoi throws on anything else, and the test then ends
    // before Read is reached.
    const int id = std::stoi(word);
    // Edge group records have no type word. For them `word` still holds the id when Read starts.
    if (typeWord) in.NextWord(word);
    object.Read(in, id, word);
    // EXPECT rather than ASSERT, because a fatal assertion returns void and this function returns
    // a string.
    EXPECT_FALSE(in.Failed()) << in.Error();
    return word;
}

}  // namespace

TEST(Edge2DRecord, Lines)
{
    struct Case {
        int dimension;
        void (*set)(CSEdge2DA&);
        const char* line;
    };
    // The first case changes nothing and so shows which fields are written in any event; the later
    // ones add optional fields. With dimension 5 the same edge writes only its id, its type word
    // and a tab.
    const Case cases[] = {
        {1, [](CSEdge2DA&) {},
         "5\tEdge2D\t1\t2\t-1\t-1\tAge 0\tColor (255,0,0)\tOrientation -1 GroupID 5\n"},
        {1, [](CSEdge2DA& e) { e.m_Periodic = 0; },
         "5\tEdge2D\t1\t2\t-1\t-1\tAge 0\tColor (255,0,0)\tOrientation -1\tPeriodic\t0 GroupID 5\n"},
        {1,
         [](CSEdge2DA& e) {
             // The untouched edge above prints none of these except GroupID, which there falls
             // back to the edge id 5. Here the group 3 that was set is written instead.
             e.m_AssocTrussID = 8;
             e.m_GroupID = 3;
             e.m_GCLength = 2.5;
             e.m_TonusAdjustFactor = 0.5;
             e.m_Special2 = 1;
             e.m_Special1Divisor = 4;
             e.m_Desc = 10000003;
         },
         "5\tEdge2D\t1\t2\t-1\t-1\tAge 0\tColor (255,0,0)\tOrientation -1\tAssocTrussID\t8 GroupID 3 GCLength 2.5"
         "\tTonusAdjustFactor\t0.5\tSpecial2\t1\tSpecial1Divisor\t4\tDesc\t10000003\n"},
        // A lamellipod with the construction strength writes no Strength.
        {1,
         [](CSEdge2DA& e) {
             // The lamellipod takes a line of its own with age, source type and source cell. The
             // shape nodes follow on another, flattened to x y pairs: {1, 2}, {3, 4} becomes 1 2 3
             // 4.
             e.m_Lamellipod = true;
             e.m_LamellipodAge = 1.5;
             e.m_LamellipodSourceType = "Normal";
             e.m_LamellipodSourceCell = 7;
             e.m_ShapeNodes = {{1, 2}, {3, 4}};
         },
         "5\tEdge2D\t1\t2\t-1\t-1\tAge 0\tColor (255,0,0)\tOrientation -1 GroupID 5\n"
         "\tLamellipod\t1.5\tNormal\t7\n\tShapeNodes 1 2 3 4\n"},
        {5, [](CSEdge2DA&) {}, "5\tEdge2D\t\n"},
    };
    for (const Case& c : cases) {
        CMekonData model;
        model.m_Dimension = c.dimension;
        model.AddEdge(0, 5, 1, 2);
        // The cast holds because type 0 in AddEdge makes a CSEdge2DA; the 3D test below passes 2
        // for a CSEdge3DA.
        auto& e = static_cast<CSEdge2DA&>(*model.FindEdge(5));
        c.set(e);
        EXPECT_EQ(RecordText(e), c.line);
    }
}

// An edge without a group is written as its own group, and read back so, but writing leaves it
// without one: an edge made in a run (at a junction, by a split) is grouped by the run as an
// edge without a group, and a write that gave it a group of its own changed the run, so a run
// writing snapshots often went elsewhere than one writing rarely.
TEST(Edge2DRecord, WritingLeavesAnUnsetGroupUnset)
{
    CMekonData model;
    model.m_Dimension = 1;
    model.AddEdge(0, 9, 1, 2);
    auto& e = static_cast<CSEdge2DA&>(*model.FindEdge(9));
    EXPECT_NE(RecordText(e).find(" GroupID 9\n"), std::string::npos);
    // Checked after the write, since the write is what could have stored the 9 it printed.
    EXPECT_EQ(e.m_GroupID, CSEdge2DA::kUnset);
}

TEST(Edge2DRecord, Reading)
{
    CMekonData model;
    model.m_Dimension = 1;
    CSEdge2DA e;
    e.m_pOwner = &model;
    // The colour is spread over separate words, an unknown tag with its value stands before Age,
    // and the lamellipod lines are indented. Age must still come out as 2, and reading must stop
    // at the 6 of the next record.
    EXPECT_EQ(ReadRecord(e, "4 Edge2D 1 2 3 10000001 Color ( 12 , 34 , 56 ) Unknown 5 Age 2\n"
                            "\tLamellipod 0.5 Border 3 Strength 2\n\tShapeNodes 1 2 3 4 5\n6 Edge2D"),
              "6");
    EXPECT_EQ(e.m_Node2, 2u);
    EXPECT_EQ(e.m_Cell2, 10000001);
    EXPECT_EQ(e.m_Color[1], 34);
    EXPECT_EQ(e.m_Age, 2.0);
    // The record has no GroupID, so the group is the edge's own id.
    EXPECT_EQ(e.m_GroupID, 4u);
    EXPECT_TRUE(e.m_Lamellipod);
    EXPECT_EQ(e.m_LamellipodSourceType, "Border");
    EXPECT_EQ(e.m_Strength, 2.0);
    // The fifth number has no partner and is dropped, yet it is still consumed; otherwise
    // ReadRecord would have returned 5 instead of 6.
    EXPECT_EQ(e.m_ShapeNodes, (std::vector<Vector2>{{1, 2}, {3, 4}})) << "only complete pairs";

    // The shortest record, two nodes and two cells, shows the values that fields get when their
    // tags are absent.
    CSEdge2DA bare;
    bare.m_pOwner = &model;
    EXPECT_EQ(ReadRecord(bare, "7 Edge2D 1 2 3 4\nBEGIN_NEXT"), "BEGIN_NEXT");
    EXPECT_EQ(bare.m_Orientation, -1);
    EXPECT_EQ(bare.m_TonusAdjustFactor, 1.0);
    EXPECT_EQ(bare.m_GroupID, 7u);
}

TEST(Edge3DRecord, WritesAndReadsBack)
{
    CMekonData model;
    model.m_Dimension = 5;
    model.AddEdge(2, 3, 1, 2);
    auto& e = static_cast<CSEdge3DA&>(*model.FindEdge(3));
    EXPECT_EQ(RecordText(e), "3\tEdge3D\t1\t2\t-1\t-1\t-1\tAge 0\tColor (255,0,0)\n");
    // One of the three face slots is filled; the other two must stay -1 and keep their places in
    // the record.
    e.m_FaceSlots[0] = 4;
    e.m_Age = 0.5;
    e.m_Periodic = {8, 9};
    CSEdge3DA back;
    back.m_pOwner = &model;
    // The appended END gives the reader a word to stop at after the optional Periodic pair.
    EXPECT_EQ(ReadRecord(back, RecordText(e) + "END"), "END");
    EXPECT_EQ(RecordText(back), RecordText(e));
    // The literal is needed as well: two equal texts could both lack the same field.
    EXPECT_EQ(RecordText(back), "3\tEdge3D\t1\t2\t4\t-1\t-1\tAge 0.5\tColor (255,0,0)\tPeriodic\t8\t9\n");
}

TEST(Edge3D, FaceSlotsAndLengthTrend)
{
    LogCapture log;
    CMekonData model;
    model.m_Dimension = 5;
    model.m_DofsPerNode = 3;
    model.AddNodeXYWithID(1, 0, 0);
    model.AddNodeXYWithID(2, 1, 0);
    model.AddEdge(2, 1, 1, 2);
    auto& e = static_cast<CSEdge3DA&>(*model.FindEdge(1));
    for (int f : {5, 6, 7, 8}) e.AddEasyLookupFace(f);
    // The slots take 5, 6 and 7 without a message. Only the fourth face, 8, is refused, and the
    // log names it.
    EXPECT_EQ(log.Captured(), "AddEasyLookupFace failed Edge 1, Face 8, more than 3 faces per edge\n");
    EXPECT_EQ(e.m_FaceSlots[2], 7);

    // Lengths 1.0, 0.9, 0.8, 0.7 at four calls: trends 0, 0, 0, 3.
    const int expected[] = {0, 0, 0, 3};
    const double lengths[] = {1.0, 0.9, 0.8, 0.7};
    for (int i = 0; i < 4; ++i) {
        // Node 1 stays at the origin, so the x of node 2 is the edge length. It must be moved
        // before the call, because GetLengthTrend records the current length each time it is
        // asked.
        model.FindNode(2)->SetXY(lengths[i], 0);
        EXPECT_EQ(e.GetLengthTrend(), expected[i]) << i;
    }
    // Going from x = 0.7 to -0.5 also shortens the edge, to 0.5, but its direction flips, and that
    // is reported as 5 instead of a shrinking trend.
    model.FindNode(2)->SetXY(-0.5, 0);
    EXPECT_EQ(e.GetLengthTrend(), 5) << "the edge reversed";
    // One entry for each of the five calls, so an extra call would change the later trends.
    EXPECT_EQ(e.m_LengthHistory.size(), 5u);
}

TEST(FaceRecord, WritesAndReadsBack)
{
    CMekonData model;
    model.m_Dimension = 5;
    model.AddFace(0, 2);
    auto& f = static_cast<CSFace3DA&>(*model.FindFace(2));
    f.m_Cell1 = 1;
    f.m_Cell2 = 10000001;
    f.m_Edges = {11, 12, 13};
    EXPECT_EQ(RecordText(f), "2\tFace\t1\t10000001\tOrientation -1\tAge 0\tColor (255,0,0)\tCentrenodeID\t-1\n"
                          "\tEdges\t11\t12\t13\n");
    // None of these optional fields appears in the literal above; set, they must survive the round
    // trip.
    f.m_Special1 = 0.5;
    f.m_PlaneFit = true;
    f.m_PlaneFitNormal[2] = 1;
    f.m_PlaneFitConstant = -2;
    f.m_Filopod = true;
    f.m_FilopodStart = 3;
    CSFace3DA back;
    back.m_pOwner = &model;
    EXPECT_EQ(ReadRecord(back, RecordText(f) + "3 Face"), "3");
    EXPECT_EQ(RecordText(back), RecordText(f));

    CSFace3DA empty;
    empty.m_pOwner = &model;
    // The edge line names no edges. The line break ends the list, so the 5 is the next record's id
    // and not an edge. The colour is one word here, unlike the spaced form in the 2D edge test.
    EXPECT_EQ(ReadRecord(empty, "4 Face 1 2 Color (12,34,56)\n\tEdges\n5 Face"), "5");
    EXPECT_TRUE(empty.m_Edges.empty());
    EXPECT_EQ(empty.m_Color[2], 56);
    EXPECT_EQ(empty.m_TonusAdjustFactor, 1.0);
    EXPECT_EQ(empty.m_Periodic, -1);
}

// A face record without its edge line does not swallow the next record's first word.
TEST(FaceRecord, MissingEdgeLineKeepsTheNextRecord)
{
    CMekonData model;
    model.m_Dimension = 5;
    CSFace3DA f;
    f.m_pOwner = &model;
    // The Edges line in this text belongs to face 5, so reading face 4 must stop before it.
    EXPECT_EQ(ReadRecord(f, "4 Face 1 2\n5 Face 1 3\n\tEdges 1\n"), "5");
}

TEST(Face3D, RingOfEdges)
{
    CSFace3DA f;
    f.m_Edges = {11, 12, 13};
    // The list is a closed ring: the edge before the first is the last, and the one after the last
    // is the first.
    EXPECT_EQ(f.GetPreviousEdge(11), 13);
    EXPECT_EQ(f.GetNextEdge(13), 11);
    // An edge outside the ring gives this number, not -1.
    EXPECT_EQ(f.GetPreviousEdge(99), 999888777);
    // The order of the arguments counts. In the ring 11 follows 13, but 13 does not follow 11, so
    // nothing is inserted.
    f.InsertEdgeBetween(11, 21, 13);
    EXPECT_EQ(f.m_Edges, (std::vector<int>{11, 12, 13})) << "11 and 13 are not neighbours";
    // Across the seam the new edge goes to the front of the list, which is the same place in the
    // ring as the end.
    f.InsertEdgeBetween(13, 20, 11);
    EXPECT_EQ(f.m_Edges, (std::vector<int>{20, 11, 12, 13})) << "last and first";
    f.InsertEdgeBetween(12, 22, 13);
    EXPECT_EQ(f.m_Edges, (std::vector<int>{20, 11, 12, 22, 13}));
    // ReplaceEdge returns the index of the replaced edge, counted from 0.
    EXPECT_EQ(f.ReplaceEdge(22, 23), 3);
    f.RemoveEdge(20);
    EXPECT_EQ(f.m_Edges, (std::vector<int>{11, 12, 23, 13}));
}

TEST(Face3D, CommonEdgesAndCells)
{
    CMekonData model;
    model.m_Dimension = 5;
    model.AddFace(0, 1);
    model.AddFace(0, 2);
    model.AddFace(0, 4);
    auto& a = static_cast<CSFace3DA&>(*model.FindFace(1));
    auto& b = static_cast<CSFace3DA&>(*model.FindFace(2));
    a.m_Edges = {5, 6, 7};
    b.m_Edges = {7, 8, 6};
    // Faces 1 and 2 share both 6 and 7. An ambiguous answer is given as -1, and only a single
    // shared edge is returned.
    EXPECT_EQ(a.GetCommonEdge(2), -1) << "two shared edges";
    b.m_Edges = {7, 8, 9};
    EXPECT_EQ(a.GetCommonEdge(2), 7);
    a.m_Cell1 = 3, a.m_Cell2 = 10000001;
    b.m_Cell1 = 4, b.m_Cell2 = 3;
    // Cell 3 is the first cell of one face and the second of the other; the side does not matter.
    EXPECT_EQ(a.GetCommonCell(2), 3);
    EXPECT_TRUE(a.IsBoundaryFace());
    EXPECT_FALSE(b.IsBoundaryFace());
    // Ids 1, 2 and 4 are taken, so the new face gets 3.
    ASSERT_EQ(model.AddFace(0, 0), 1);
    EXPECT_NE(model.FindFace(3), nullptr) << "id 0 takes the smallest free id";
}

TEST(EdgeGroupRecord, WritesAndReadsBack)
{
    EdgeGroup circle;
    circle.m_ID = 4;
    circle.m_Mid = Vector2(5, 0);
    circle.m_CircleRadius = 12.5;
    circle.m_CircleCentre = Vector2(5, -12);
    // The circle form is written without setting m_Circle, so it is the default; the line group
    // below has to switch it off.
    EXPECT_EQ(RecordText(circle), "4\t0 0\t-1 -1\tMid 5 0\tCircle 12.5 5 -12\n");
    EdgeGroup line;
    line.m_ID = 6;
    line.m_Circle = false;
    line.m_LineDirection = Vector2(0, 1);
    // PressureResid is written only for this group; the circle above leaves it at zero and its
    // record has no such tag.
    line.m_PressureResid = Vector2(0.5, 0);
    EdgeGroup back;
    EXPECT_EQ(ReadRecord(back, RecordText(line) + "BEGIN_ALLFACES", false), "BEGIN_ALLFACES");
    EXPECT_EQ(RecordText(back), RecordText(line));
    EXPECT_EQ(RecordText(back), "6\t0 0\t-1 -1\tMid 0 0\tLine 0 1 0 0\tPressureResid 0.5 0\n");
}
