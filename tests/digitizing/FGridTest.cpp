/*
 * Feature grids are written to and read from text with a points, a lines and a buttons section,
 * through files or directly through ReadText. The tests pin the exact bytes written, what survives
 * a round trip, and where reading stops. Damage ends a read with result 0 and an error naming the
 * line, while the records before it stay in the grid. Ids that merely point nowhere let the read
 * succeed and leave a warning instead. Most failure cases are tables of texts with the expected
 * line and the number of records kept.
 */
#include "digitizing/FGrid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "TempDir.h"
#include "platform/Prompts.h"

namespace {

// The three vertex ids are unsigned in the test's interface, which is why the tables below check
// both a negative id and one past 2^31 - 1.
AreaCoord2D Feature(int id, double s, double t, unsigned a, unsigned b, unsigned c) {
    AreaCoord2D p;
    p.iden = id;
    p.s = s;
    p.t = t;
    p.m_vertex0 = a;
    p.m_vertex1 = b;
    p.m_vertex2 = c;
    return p;
}

// Binary mode keeps the \r\n line ends as they are in the file; text mode would turn them into \n
// on Windows and the exact comparisons would fail.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FGrid, OnePointWithoutLinesOrButtonsIsWrittenExactly) {
    TempDir dir;
    FGrid grid;
    grid.m_points.push_back(Feature(1, 0.25, 0.5, 4, 7, 9));
    const auto path = dir.Path() / "emb.0005.fgd";
    ASSERT_EQ(grid.WriteFile(path.string()), 1);
    // The heads of empty sections are written too, with a blank line between sections. Numbers
    // take the shortest form, 0.25 and not 0.250000.
    EXPECT_EQ(Slurp(path), "##Points\r\n1\t0.25\t0.5\t4\t7\t9\r\n\r\n##Lines\r\n\r\n##Buttons\r\n");
    // With point 1 present the next id is 2; an empty grid starts at 1.
    EXPECT_EQ(grid.GetNextPointID(), 2);
    EXPECT_EQ(FGrid().GetNextPointID(), 1);
}

TEST(FGrid, LinesAndButtonSetsRoundTrip) {
    TempDir dir;
    FGrid grid;
    // The value 1e-7 is compared exactly after reading, so the writer must put out enough digits
    // to restore the same double; six fixed decimals would turn it into 0.
    grid.m_points = {Feature(1, 0.25, 0.5, 4, 7, 9), Feature(3, 1e-7, 0, 1, 2, 3)};
    FGridLine spine;
    spine.name = "Spine1";
    spine.width = 2;
    spine.red = 0;
    spine.green = 128;
    spine.blue = 255;
    spine.ids = {1, 2, 3};
    // The second line keeps its defaults and has no ids, so the record of an empty line is part of
    // the round trip.
    grid.m_lines = {spine, FGridLine()};
    FGridButton dots;
    dots.ids = {3};
    dots.size = 7.5f;
    grid.m_buttons = {dots};
    const auto path = dir.Path() / "g.fgd";
    ASSERT_EQ(grid.WriteFile(path.string()), 1);
    // A blank goes before each id, after the tab. A line without ids therefore ends in the bare
    // tab, as the Grid record below shows, and must still read back as a line.
    EXPECT_NE(Slurp(path).find("Spine1\t2\t(0,128,255)\t 1 2 3\r\n"), std::string::npos);
    EXPECT_NE(Slurp(path).find("Grid\t10\t(255,0,0)\t\r\n"), std::string::npos);
    EXPECT_NE(Slurp(path).find("Points\t7.5\t5\t(255,255,0)\t 3\r\n"), std::string::npos);

    FGrid read;
    ASSERT_EQ(read.ReadFile(path.string()), 1);
    ASSERT_EQ(read.m_points.size(), 2u);
    EXPECT_EQ(read.m_points[1].iden, 3);
    EXPECT_EQ(read.m_points[1].s, 1e-7);
    EXPECT_EQ(read.m_points[0].m_vertex2, 9u);
    ASSERT_EQ(read.m_lines.size(), 2u);
    EXPECT_EQ(read.m_lines[0].name, "Spine1");
    EXPECT_EQ(read.m_lines[0].width, 2.0f);
    EXPECT_EQ(read.m_lines[0].green, 128);
    EXPECT_EQ(read.m_lines[0].blue, 255);
    // Id 2 names no point of this file, which holds 1 and 3. It is kept on reading and does not
    // make the read fail.
    EXPECT_EQ(read.m_lines[0].ids, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(read.m_lines[1].ids.empty());
    ASSERT_EQ(read.m_buttons.size(), 1u);
    EXPECT_EQ(read.m_buttons[0].size, 7.5f);
    EXPECT_EQ(read.m_buttons[0].height, 5.0f);
    EXPECT_EQ(read.m_buttons[0].ids, (std::vector<int>{3}));

    // Reading appends.
    ASSERT_EQ(read.ReadFile(path.string()), 1);
    // The second read brings ids 1 and 3 again and still succeeds: repeated point ids are refused
    // within one text, not against points already in the grid. Callers that want a fresh grid must
    // start with an empty one.
    EXPECT_EQ(read.m_points.size(), 4u);
}

TEST(FGrid, ReadingStopsAtAnUnknownHeadOrANonNumberKeepingWhatCameBefore) {
    struct Case {
        std::string text;
        int result;
        std::size_t points, lines;
    };
    // The record carries the ids 0 to 999 and has no line end of its own; the table adds one, the
    // last check of this test does not.
    std::string longLine = "##Lines\nLong\t1\t(1,2,3)\t";
    for (int i = 0; i < 1000; ++i) longLine += " " + std::to_string(i);
    // The record that fails is not added in part: "x" in place of t leaves no point at all. A
    // section may come more than once, so the lines A and B on either side of the points both
    // count.
    const Case cases[] = {
        {"comment words\n##Points\n1\t0.5\t0.5\t1\t2\t3\n", 1, 1, 0},
        {"##Points\n1\t0.5\t0.5\t1\t2\t3\n##Point\n2\t0.5\t0.5\t1\t2\t3\n", 0, 1, 0},
        {"##Points\n1\t0.5\tx\t1\t2\t3\n", 0, 0, 0},
        {"##Lines\nA\t2\t(1,2,3)\t 4 5\n##Points\n7\t0\t0\t1\t2\t3\n##Lines\nB\t1\t(0,0,0)\t\n", 1, 1, 2},
        {longLine + "\n", 1, 0, 1},   // any length of line
    };
    for (const Case& c : cases) {
        FGrid grid;
        // An unknown head is also reported on standard output, so the text is captured and
        // compared. The capture has to be ended before the next one starts, as gtest allows one at
        // a time.
        testing::internal::CaptureStdout();
        EXPECT_EQ(grid.ReadText(c.text, "t.fgd"), c.result) << c.text;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(grid.m_points.size(), c.points) << c.text;
        EXPECT_EQ(grid.m_lines.size(), c.lines) << c.text;
        // An error text must be present exactly when the result is 0.
        EXPECT_EQ(c.result == 0, !grid.LastError().empty()) << c.text;
        if (c.text.find("##Point\n") != std::string::npos) EXPECT_EQ(out, "Unknown ## in feature grid file\n");
    }
    FGrid grid;
    // The text ends without a newline, and its last record must still be read whole, down to id
    // 999.
    grid.ReadText(longLine, "t.fgd");
    ASSERT_EQ(grid.m_lines.size(), 1u);
    EXPECT_EQ(grid.m_lines[0].ids.size(), 1000u);
    EXPECT_EQ(grid.m_lines[0].ids.back(), 999);
}

// What the file cannot hold is damage, named by its line, with what came before kept: a record
// before any head (a damaged "##Points" head left an empty grid, which the next save wrote
// over the file), vertex ids that name no mesh point (-1 was saved back as 4294967295), ids
// that are no number (read as 0), values of nan, inf or beyond single precision (written back
// as "nan" and "inf"), a colour of two numbers (the first id became its blue). A comment
// line before the heads, and values the dialog takes, still read.
TEST(FGrid, ValuesTheGridCannotHoldAreRefusedNamingTheLine) {
    const std::string point = "1\t0.25\t0.5\t4\t7\t9\n";
    const struct Case {
        const char* name;
        std::string text;
        int line;   // 0: read whole
        std::size_t points, lines, buttons;
    } cases[] = {
        {"damaged points head", "#Points\n" + point + "\n##Lines\n\n##Buttons\n", 2, 0, 0, 0},
        {"points head missing", point + "##Lines\n", 1, 0, 0, 0},
        {"line record before heads", "Spine\t2\t(1,2,3)\t 1\n##Points\n", 1, 0, 0, 0},
        {"button record before heads", "Points\t10\t5\t(255,255,0)\t 1\n##Points\n", 1, 0, 0, 0},
        {"comment line before heads", "feature grid of emb 5\n##Points\n" + point, 0, 1, 0, 0},
        {"vertex -1", "##Points\n" + point + "2\t0.25\t0.5\t-1\t7\t9\n", 3, 1, 0, 0},
        {"vertex beyond 2^31", "##Points\n2\t0.25\t0.5\t4\t2147483648\t9\n", 2, 0, 0, 0},
        {"vertex 2^31 - 1", "##Points\n2\t0.25\t0.5\t4\t2147483647\t9\n", 0, 1, 0, 0},
        {"id no number", "##Points\n" + point + "x\t0.25\t0.5\t4\t7\t9\n", 3, 1, 0, 0},
        {"s nan", "##Points\n2\tnan\t0.5\t4\t7\t9\n", 2, 0, 0, 0},
        {"t inf", "##Points\n2\t0.5\tinf\t4\t7\t9\n", 2, 0, 0, 0},
        {"s 1e308", "##Points\n2\t1e308\t0.5\t4\t7\t9\n", 2, 0, 0, 0},
        {"s -1 (unset)", "##Points\n2\t-1\t-1\t4\t7\t9\n", 0, 1, 0, 0},
        {"width nan", "##Points\n" + point + "##Lines\nA\tnan\t(1,2,3)\t 1\n", 4, 1, 0, 0},
        {"width 1e308", "##Lines\nA\t1e308\t(1,2,3)\t 1\n", 2, 0, 0, 0},
        {"size inf", "##Buttons\nB\tinf\t5\t(1,2,3)\t 1\n", 2, 0, 0, 0},
        {"height 1e39", "##Buttons\nB\t10\t1e39\t(1,2,3)\t 1\n", 2, 0, 0, 0},
        {"size 3e38", "##Buttons\nB\t3e38\t-5\t(1,2,3)\t 1\n", 0, 0, 0, 1},
        {"colour of two numbers", "##Lines\nA\t2\t(255,0)\t 1 2 3\n", 2, 0, 0, 0},
        {"colour of two numbers, no ids", "##Lines\nA\t2\t(255,0)\t\nB\t2\t(1,2,3)\t\n", 2, 0, 0, 0},
        {"colour beyond 255", "##Buttons\nB\t10\t5\t(1,256,3)\t 1\n", 2, 0, 0, 0},
        {"colour with blanks", "##Lines\nA\t2\t( 1, 2, 3 )\t 1\n", 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FGrid grid;
        testing::internal::CaptureStdout();
        const int result = grid.ReadText(c.text, "t.fgd");
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, c.line == 0 ? 1 : 0);
        if (c.line > 0)
            EXPECT_EQ(grid.LastError().rfind("t.fgd, line " + std::to_string(c.line) + ": ", 0), 0u) << grid.LastError();
        // The counts are checked after a failure too: what was read before the damage must still
        // be there, and nothing of the damaged record or of those after it.
        EXPECT_EQ(grid.m_points.size(), c.points);
        EXPECT_EQ(grid.m_lines.size(), c.lines);
        EXPECT_EQ(grid.m_buttons.size(), c.buttons);
    }
}

// The ids of a line or a button set name feature points: one past the int range wrapped on
// reading (4294967297 was saved as 1, 99999999999 as 1215752191), a word among them cut the
// list short there, and a point id given twice left the lines naming either point. Each is
// refused naming the record's line, what came before it kept; ids within the range, negative
// ones among them, still read.
TEST(FGrid, IdsThatWrapOrAreNoNumberAndRepeatedPointIdsAreRefusedNamingTheLine) {
    const std::string points = "##Points\n1\t0.25\t0.5\t4\t7\t9\n2\t0.5\t0.25\t4\t7\t9\n";
    const struct Case {
        const char* name;
        std::string text;
        int line;             // 0: read whole
        const char* said;     // after "t.fgd, line <line>: "
        std::size_t points, lines, buttons;
    } cases[] = {
        {"line id past 2^32", points + "##Lines\nA\t2\t(1,2,3)\t 1 4294967297\n", 5,
         "feature line A: \"4294967297\" is no feature point id", 2, 0, 0},
        {"line id 99999999999", points + "##Lines\nA\t2\t(1,2,3)\t 99999999999 2\n", 5,
         "feature line A: \"99999999999\" is no feature point id", 2, 0, 0},
        {"line id 2^31", points + "##Lines\nA\t2\t(1,2,3)\t 2147483648\n", 5,
         "feature line A: \"2147483648\" is no feature point id", 2, 0, 0},
        {"line id past 2^64", points + "##Lines\nA\t2\t(1,2,3)\t 1 18446744073709551617\n", 5,
         "feature line A: \"18446744073709551617\" is no feature point id", 2, 0, 0},
        {"a word among the line ids", points + "##Lines\nA\t2\t(1,2,3)\t 1 2\nB\t2\t(1,2,3)\t 1 x 2\n", 6,
         "feature line B: \"x\" is no feature point id", 2, 1, 0},
        {"a number with a tail among the line ids", points + "##Lines\nA\t2\t(1,2,3)\t 1 2abc\n", 5,
         "feature line A: \"2abc\" is no feature point id", 2, 0, 0},
        {"button set id past 2^32", points + "##Buttons\nB\t10\t5\t(1,2,3)\t 4294967297\n", 5,
         "button set B: \"4294967297\" is no feature point id", 2, 0, 0},
        {"a word among the button ids", points + "##Buttons\nB\t10\t5\t(1,2,3)\t 2 two\n", 5,
         "button set B: \"two\" is no feature point id", 2, 0, 0},
        {"a point id twice", points + "1\t0.75\t0.1\t4\t7\t9\n##Lines\nA\t2\t(1,2,3)\t 1 2\n", 4,
         "feature point 1 repeats the id of the point of line 2", 2, 0, 0},
        {"ids at the ends of the range",
         points + "-2147483648\t0.1\t0.1\t4\t7\t9\n2147483647\t0.2\t0.1\t4\t7\t9\n0\t0.3\t0.1\t4\t7\t9\n" +
             "##Lines\nA\t2\t(1,2,3)\t -2147483648 2147483647 +1 -0\n",
         0, "", 5, 1, 0},
        {"a point id with a tail", "##Points\n5abc\t0.25\t0.5\t4\t7\t9\n", 2, "\"5abc\" is no feature point id", 0, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FGrid grid;
        const int result = grid.ReadText(c.text, "t.fgd");
        EXPECT_EQ(result, c.line == 0 ? 1 : 0);
        if (c.line > 0)
            EXPECT_EQ(grid.LastError().rfind("t.fgd, line " + std::to_string(c.line) + ": " + c.said, 0), 0u)
                << grid.LastError();
        EXPECT_EQ(grid.m_points.size(), c.points);
        EXPECT_EQ(grid.m_lines.size(), c.lines);
        EXPECT_EQ(grid.m_buttons.size(), c.buttons);
        if (c.line == 0) {
            ASSERT_EQ(grid.m_lines.size(), 1u);
            // A plus sign is accepted and -0 reads as 0. The file defines points with these four
            // ids, so the line refers to existing points.
            EXPECT_EQ(grid.m_lines[0].ids, (std::vector<int>{std::numeric_limits<int>::min(), 2147483647, 1, 0}));
        }
    }
}

// Ids of lines and button sets that name no feature point of the file ("99 2", "-7 2": a point
// deleted after the line was drawn) and a line that names one point again straight after itself
// ("1 1 1") loaded without a word. They are kept as read (the grid's saves write such lines),
// and told, each record's with its line.
TEST(FGrid, IdsThatNameNoPointAndRepeatedJointsAreToldNamingTheLine) {
    // Points 1 and 2 exist, so other ids draw a warning. Repeats are counted by neighbours: "1 1
    // 1" has two, while "1 2 1" has none because its equal ids are not adjacent. A missing id is
    // named once however often it occurs: 2 8 9 8 reports 8 and 9. The lines placed before their
    // points expect no warning, so ids can be judged only after the whole text has been read.
    const std::string points = "##Points\n1\t0.25\t0.5\t4\t7\t9\n2\t0.5\t0.25\t4\t7\t9\n";
    const struct Case {
        const char* name;
        std::string text;
        std::vector<int> lineIds, buttonIds;
        std::vector<std::string> told;   // the warnings, in order
    } cases[] = {
        {"a line id past the points", points + "##Lines\nA\t2\t(1,2,3)\t 99 2\n", {99, 2}, {},
         {"t.fgd, line 5: feature line A names feature point 99, which the file does not hold: it is drawn without it"}},
        {"a negative line id", points + "##Lines\nA\t2\t(1,2,3)\t -7 2 1\n", {-7, 2, 1}, {},
         {"t.fgd, line 5: feature line A names feature point -7, which the file does not hold: it is drawn without it"}},
        {"a line through one point three times", points + "##Lines\nA\t2\t(1,2,3)\t 1 1 1\n", {1, 1, 1}, {},
         {"t.fgd, line 5: feature line A names a feature point again straight after itself (2 times): a joint of no "
          "length"}},
        {"a line that comes back to its first point", points + "##Lines\nA\t2\t(1,2,3)\t 1 2 1\n", {1, 2, 1}, {}, {}},
        {"button set ids naming nothing", points + "##Buttons\nB\t10\t5\t(1,2,3)\t 2 8 9 8\n", {}, {2, 8, 9, 8},
         {"t.fgd, line 5: button set B names feature points 8, 9, which the file does not hold: it is drawn without "
          "them"}},
        {"lines before the points", "##Lines\nA\t2\t(1,2,3)\t 1 2\n" + points, {1, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FGrid grid;
        ASSERT_EQ(grid.ReadText(c.text, "t.fgd"), 1) << grid.LastError();
        // The whole list is compared, so an extra warning fails a case as much as a missing one,
        // and the cases with an empty list prove silence.
        EXPECT_EQ(grid.Warnings(), c.told);
        // An empty list in the table means that the case has no such record, so there is no
        // element 0 to look at.
        if (!c.lineIds.empty()) {
            ASSERT_EQ(grid.m_lines.size(), 1u);
            EXPECT_EQ(grid.m_lines[0].ids, c.lineIds);
        }
        if (!c.buttonIds.empty()) {
            ASSERT_EQ(grid.m_buttons.size(), 1u);
            EXPECT_EQ(grid.m_buttons[0].ids, c.buttonIds);
        }
    }
}

TEST(FGrid, FilesThatCannotBeOpenedAreNamedAndChangeNothing) {
    TempDir dir;
    korvo::ScriptedPrompts prompts;
    // Messages go to an application-wide prompt object, here a recorder on the stack. It must be
    // taken out again before the test ends, or later messages would go to a destroyed object. The
    // calls in between use EXPECT, which does not leave the test early and skip the reset.
    korvo::SetAppPrompts(&prompts);
    FGrid grid;
    grid.m_points.push_back(Feature(1, 0.25, 0.5, 4, 7, 9));
    const std::string absent = (dir.Path() / "absent.fgd").string();
    EXPECT_EQ(grid.ReadFile(absent), 0);
    EXPECT_EQ(grid.WriteFile(""), 0);   // no document: no file name
    korvo::SetAppPrompts(nullptr);
    const auto messages = prompts.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Cannot open input file: " + absent);
    EXPECT_EQ(messages[1], "Cannot open output file: ");
    // A failed read must not clear the grid: the point put in beforehand is still there.
    EXPECT_EQ(grid.m_points.size(), 1u);
}
