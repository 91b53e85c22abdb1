/*
 * Reads edge group records word by word, checks the fields and the word left over, and writes the
 * group again to see which optional parts appear. A second test cuts a record short and checks
 * that the error says where and what was missing.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/EdgeGroup.h"

TEST(EdgeGroup, ReadsACircleOrALineByTheWordAfterMid)
{
    struct Case {
        const char* text;
        bool circle;
        double first;   // radius, or direction x
        const char* next;
        Vector2 resid;
    };
    const Case cases[] = {
        {"9 3 4 -2 5 Mid 1 2 Circle 7.5 1 -5.5 10", true, 7.5, "10", {}},
        {"9 3 4 -2 5 Mid 1 2 Line 0.6 0.8 1 2 BEGIN_ALLFACES", false, 0.6, "BEGIN_ALLFACES", {}},
        // Any word other than exactly "Circle" reads the four line numbers.
        {"9 3 4 -2 5 Mid 1 2 circle 0.6 0.8 1 2 PressureResid 0.25 -1 11", false, 0.6, "11", {0.25, -1}},
    };
    for (const Case& c : cases) {
        ModelFileInput in;
        in.OpenText(c.text, "groups.txt");
        std::string word;
        // The id is consumed here and passed to Read separately, so Read starts with the numbers
        // after it.
        in.NextWord(word);
        CMekonData model;
        ASSERT_EQ(model.AddEdgeGroup(9), 1);
        EdgeGroup& g = *model.m_EdgeGroups.at(9);
        EXPECT_EQ(g.m_pOwner, &model);
        EXPECT_TRUE(g.Read(in, 9, word)) << in.Error();
        EXPECT_EQ(word, c.next) << c.text;
        EXPECT_EQ(g.m_U1, 3u);
        EXPECT_EQ(g.m_I1, -2);
        EXPECT_EQ(g.m_Mid, Vector2(1, 2));
        EXPECT_EQ(g.m_Circle, c.circle) << c.text;
        // The first number after the shape word is the radius 7.5 for the circle and the direction
        // x 0.6 for the lines.
        EXPECT_EQ(c.circle ? g.m_CircleRadius : g.m_LineDirection.x, c.first) << c.text;
        EXPECT_EQ(g.m_PressureResid, c.resid) << c.text;
        std::ostringstream out;
        out.precision(15);
        g.Write(out);
        EXPECT_EQ(out.str().find("Circle") != std::string::npos, c.circle) << out.str();
        // The residual is written only when it is not zero, so just the third case shows the tag.
        EXPECT_EQ(out.str().find("PressureResid") != std::string::npos, c.resid != Vector2()) << out.str();
    }
    CMekonData model;
    model.AddEdgeGroup(9);
    EXPECT_EQ(model.AddEdgeGroup(9), 0);   // a present id is kept
}

TEST(EdgeGroup, TruncatedRecordFailsWithFileAndLine)
{
    ModelFileInput in;
    // The text ends after the x of Mid, on its second line; the error must name that line and the
    // missing y.
    in.OpenText("9 3 4\n-2 5 Mid 1", "groups.txt");
    std::string word;
    in.NextWord(word);
    EdgeGroup g;
    EXPECT_FALSE(g.Read(in, 9, word));
    EXPECT_NE(in.Error().find("groups.txt: line 2"), std::string::npos) << in.Error();
    EXPECT_NE(in.Error().find("Mid y"), std::string::npos) << in.Error();
}
