#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdgePartial3DA.h"

namespace {

CSEdgePartial3DA& NewPartialEdge(CMekonData& m, int id)
{
    return static_cast<CSEdgePartial3DA&>(*m.NewEdge(4, id));
}

}  // namespace

TEST(CSEdgePartial3DA, Defaults)
{
    CMekonData m;
    CSEdgePartial3DA& e = NewPartialEdge(m, 7);
    EXPECT_EQ(e.m_EdgeType, 4);
    EXPECT_EQ(static_cast<int>(e.m_Node1), -1);
    EXPECT_EQ(static_cast<int>(e.m_Node2), -1);
    EXPECT_EQ(e.m_MiddleNodeID, 999888777u);
    EXPECT_EQ(e.m_RequiredPoints, 1);
    EXPECT_TRUE(e.m_NeedsPoints);
    EXPECT_EQ(e.GetLength(), 0.0);
    std::vector<Vector3> points{{9, 9, 9}};
    EXPECT_EQ(e.GetPoints(points), 0);
    EXPECT_TRUE(points.empty());
}

// Two points: a B-spline of degree 1, the segment itself. One point fits no curve yet.
TEST(CSEdgePartial3DA, StraightEdgeOfTwoPoints)
{
    CMekonData m;
    CSEdgePartial3DA& e = NewPartialEdge(m, 7);
    e.AddPoint({0, 0, 0});
    EXPECT_FALSE(e.m_NeedsPoints) << "one point is all a default edge requires";
    EXPECT_EQ(e.GetBSpline(), nullptr);
    EXPECT_EQ(e.GetMidPoint(), Vector3());
    EXPECT_EQ(e.m_MiddleNodeID, 999888777u);
    e.AddPoint({1, 0, 0});
    ASSERT_NE(e.GetBSpline(), nullptr);
    EXPECT_EQ(e.GetBSpline()->GetDegree(), 1);
    EXPECT_NEAR(e.GetLength(), 1.0, 1e-12);
    EXPECT_NEAR(e.GetMidPoint().x, 0.5, 1e-12);
    EXPECT_EQ(e.GetMidPoint().y, 0.0);
    EXPECT_EQ(e.m_MiddleNodeID, 7u);
    const Plane3 plane = e.GetNormalPlane(0.5);
    EXPECT_NEAR(plane.Normal.x, 1.0, 1e-12);
    EXPECT_NEAR(plane.Constant, 0.5, 1e-12);
}

// Curve kind 1: the natural spline runs from 0 to n - 1, so the length between 0 and 1 and
// the midpoint at 0.5 belong to the first segment. Through x = 0, 1, 3 with free ends the
// first segment is x(t) = t + (t^3 - t) / 4: x(0.5) = 0.40625, and it runs from 0 to 1.
TEST(CSEdgePartial3DA, NaturalSplineMeasuresItsFirstSegment)
{
    CMekonData m;
    CSEdgePartial3DA& e = NewPartialEdge(m, 3);
    e.m_CurveKind = 1;
    for (double x : {0.0, 1.0, 3.0}) e.AddPoint({x, 0, 0});
    EXPECT_EQ(e.GetBSpline(), nullptr);
    ASSERT_NE(e.GetNaturalSpline(), nullptr);
    EXPECT_NEAR(e.GetLength(), 1.0, 1e-9);
    EXPECT_NEAR(e.GetMidPoint().x, 0.40625, 1e-12);
    EXPECT_EQ(e.m_MiddleNodeID, 3u);
}

TEST(CSEdgePartial3DA, RequiredPointsClearTheFlag)
{
    CMekonData m;
    CSEdgePartial3DA& e = NewPartialEdge(m, 1);
    e.m_RequiredPoints = 3;
    e.AddPoint({0, 0, 0});
    e.AddPoint({1, 0, 0});
    EXPECT_TRUE(e.m_NeedsPoints);
    e.AddPoint({2, 0, 0});
    EXPECT_FALSE(e.m_NeedsPoints);
}

// Eight points: six on the first line, "  CONT", then a line of two tabs and "," before the
// seventh. The points keep the digits that read back exactly (a run going on from a snapshot
// fits its cells to them); the stream keeps the fixed three decimals the record leaves it with.
// A point an earlier version wrote at three decimals reads as written.
TEST(CSEdgePartial3DA, RecordWithContinuationLine)
{
    CMekonData m;
    CSEdgePartial3DA& e = NewPartialEdge(m, 7);
    e.m_Ids[0] = 11;
    e.m_ExtraInt = 4;
    e.m_Color[1] = 128;
    for (int l = 0; l < 8; ++l) e.AddPoint({l * 1.0, l * 0.5, 0.1234});
    std::ostringstream out;
    out.precision(15);
    e.Write(out);
    const std::string expected =
        "7\tEdgePartial3D\t7\t11\t-1\t-1\t-1\t-1\t4\tColor (255,128,0)\n"
        "\tPoints [  (0,0,0.1234) , (1,0.5,0.1234) , (2,1,0.1234) , (3,1.5,0.1234) , (4,2,0.1234) , (5,2.5,0.1234)"
        "   CONT\n"
        "\t\t, (6,3,0.1234) , (7,3.5,0.1234)  ]\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_TRUE(out.flags() & std::ios_base::fixed);
    EXPECT_EQ(out.precision(), 3);

    ModelFileInput in;
    const std::string earlier =
        "7\tEdgePartial3D\t7\t11\t-1\t-1\t-1\t-1\t4\tColor (255,128,0)\n"
        "\tPoints [  (0.000,0.000,0.123) , (1.000,0.500,0.123) , (2.000,1.000,0.123) , (3.000,1.500,0.123) ,"
        " (4.000,2.000,0.123) , (5.000,2.500,0.123)   CONT\n"
        "\t\t, (6.000,3.000,0.123) , (7.000,3.500,0.123)  ]\n";
    in.OpenText(earlier + "8\tEdgePartial3D\n", "edges.txt");
    std::string word;
    in.NextWord(word);
    in.NextWord(word);
    CMekonData back;
    CSEdgePartial3DA& r = NewPartialEdge(back, 7);
    ASSERT_TRUE(r.Read(in, 7, word)) << in.Error();
    EXPECT_EQ(word, "8");
    EXPECT_EQ(r.m_Ids[0], 11);
    EXPECT_EQ(r.m_ExtraInt, 4);
    EXPECT_EQ(r.m_Color[1], 128);
    std::vector<Vector3> points;
    ASSERT_EQ(r.GetPoints(points), 1);
    ASSERT_EQ(points.size(), 8u);
    for (int l = 0; l < 8; ++l) EXPECT_EQ(points[l], Vector3(l * 1.0, l * 0.5, 0.123)) << l;
    std::ostringstream again;
    r.Write(again);
    EXPECT_EQ(again.str(), std::regex_replace(expected, std::regex("0\\.1234"), "0.123"));
}

TEST(CSEdgePartial3DA, RecordWithoutPointsLeavesTheNextWord)
{
    CMekonData m;
    CSEdgePartial3DA& e = NewPartialEdge(m, 5);
    ModelFileInput in;
    in.OpenText("2 -1 -1 -1 3 4 0\n6\tEdge3D\n", "edges.txt");
    std::string word;
    ASSERT_TRUE(e.Read(in, 5, word)) << in.Error();
    EXPECT_EQ(word, "6") << "the next record's id is not swallowed";
    EXPECT_EQ(e.m_MiddleNodeID, 2u);
    EXPECT_EQ(e.m_Node1, 3u);
    EXPECT_EQ(e.GetNumPoints(), 0);
}
