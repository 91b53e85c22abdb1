#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "MeshCompare.h"
#include "TempDir.h"
#include "digitizing/objectdata.h"
#include "platform/Prompts.h"

namespace fs = std::filesystem;

namespace {

// The file's text with LF line ends turned into the CR LF the writer uses.
std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const char* const kHead = "## Structure Points List\n";

// A file of one point line (given without its line end) and no polygons.
std::string OnePointFile(const std::string& pointLine) {
    return std::string(kHead) + "1    # number polygon points\n\n" + pointLine +
           "\n\n## Structure Polygons List\n0    # number polygons\n";
}

}  // namespace

//  4 ---- 5 ---- 6
//  |  p1  |  p2  |      two 10 x 10 squares sharing the side 2-5
//  1 ---- 2 ---- 3      (y grows downward on the image)
TEST(DigitisationFile, TwoSquaresReadWithDerivedData) {
    korvo::ScriptedPrompts prompts;
    objectdata mesh;
    mesh.m_prompts = &prompts;
    ASSERT_EQ(mesh.ReadObjectData(TestData("two_squares_no_edges.O")), 1);
    EXPECT_TRUE(prompts.History().empty());

    ASSERT_EQ(mesh.m_points.size(), 6u);
    ASSERT_EQ(mesh.m_polygons.size(), 2u);
    EXPECT_EQ(mesh.m_polygons[0].area, 100.0);
    EXPECT_EQ(mesh.m_polygons[1].area, 100.0);
    EXPECT_EQ(mesh.m_polygons[0].centreX, 5);
    EXPECT_EQ(mesh.m_polygons[0].centreY, 5);
    EXPECT_EQ(mesh.m_polygons[1].centreX, 15);
    EXPECT_EQ(mesh.m_polygons[1].centreY, 5);
    EXPECT_EQ(mesh.m_polygons[0].area0, 100.0);
    EXPECT_EQ(mesh.m_polygons[1].area0, 98.5);
    EXPECT_EQ(mesh.m_polygons[1].r, 10);
    EXPECT_EQ(mesh.m_polygons[1].g, 20);
    EXPECT_EQ(mesh.m_polygons[1].b, 30);
    EXPECT_EQ(mesh.m_polygons[0].r, 177);

    // One edge per side, the shared side once, ids in the order the sides are met.
    const std::vector<std::pair<int, int>> sides = {{1, 2}, {2, 5}, {5, 4}, {4, 1}, {2, 3}, {3, 6}, {6, 5}};
    ASSERT_EQ(mesh.m_edges.size(), sides.size());
    for (size_t i = 0; i < sides.size(); ++i) {
        const ZEdge& e = mesh.m_edges.at(static_cast<int>(i) + 1);
        EXPECT_EQ(std::make_pair(e.first, e.second), sides[i]) << "edge " << i + 1;
    }

    EXPECT_EQ(mesh.m_points.at(3).home, 5);
    EXPECT_EQ(mesh.m_points.at(5).home, 6);
    EXPECT_EQ(mesh.m_points.at(5).value, 0.75);
    EXPECT_EQ(mesh.m_points.at(6).misc, (std::vector<double>{0.5, -1.25}));
    EXPECT_EQ(mesh.m_pointPolygons.at(2), (std::vector<int>{0, 1}));
    EXPECT_EQ(mesh.m_pointPolygons.at(4), (std::vector<int>{0}));
}

TEST(DigitisationFile, WriteReproducesTheFileByteForByte) {
    for (const char* name : {"two_squares.O", "full.O"}) {
        TempDir dir;
        objectdata mesh;
        ASSERT_EQ(mesh.ReadObjectData(TestData(name)), 1) << name;
        const std::string out = dir.File("copy.O");
        ASSERT_EQ(mesh.WriteObjectData(out), 1) << name;
        EXPECT_EQ(ReadBytes(out), ReadBytes(TestData(name))) << name;

        objectdata again;
        ASSERT_EQ(again.ReadObjectData(out), 1);
        ExpectSameContent(mesh, again);
        // Nothing but the file itself is left in the folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1) << name;
    }
}

TEST(DigitisationFile, ReadsEveryOptionalSection) {
    objectdata mesh;
    ASSERT_EQ(mesh.ReadObjectData(TestData("full.O")), 1);
    ASSERT_EQ(mesh.m_structureGrid.Rows(), 2u);
    ASSERT_EQ(mesh.m_structureGrid.Cols(), 3u);
    EXPECT_EQ(mesh.m_structureGrid(1, 2), 6);
    EXPECT_EQ(mesh.m_structureGrid(0, 1), 2);
    ASSERT_EQ(mesh.m_multiEdges.size(), 2u);
    EXPECT_EQ(mesh.m_multiEdges.at(1).pointIds, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(mesh.m_multiEdges.at(4).pointIds, (std::vector<int>{4, 5}));
    ASSERT_EQ(mesh.m_triplets.size(), 2u);
    const ZTri& t = mesh.m_triplets[0];
    EXPECT_EQ(t.centre, 10);
    EXPECT_EQ(t.arm1, 11);
    EXPECT_EQ(t.arm3, 13);
    EXPECT_EQ(t.c12, 1);
    EXPECT_EQ(t.c13, 2);
    EXPECT_EQ(t.c23, -1);
    EXPECT_EQ(t.weight, 0.5);
    EXPECT_EQ(t.comment, "cell A");
    EXPECT_EQ(mesh.m_triplets[1].comment, "");
    EXPECT_EQ(mesh.m_edges.size(), 7u);
}

TEST(DigitisationFile, ReadsWindowsAndUnixLineEndsAlike) {
    TempDir dir;
    std::string lf = ReadBytes(TestData("full.O"));
    std::erase(lf, '\r');
    WriteBytes(dir.File("lf.O"), lf);
    objectdata fromCrlf, fromLf;
    ASSERT_EQ(fromCrlf.ReadObjectData(TestData("full.O")), 1);
    ASSERT_EQ(fromLf.ReadObjectData(dir.File("lf.O")), 1);
    ExpectSameContent(fromCrlf, fromLf);
}

TEST(DigitisationFile, ReadingTwiceEqualsReadingOnce) {
    objectdata once, twice;
    ASSERT_EQ(once.ReadObjectData(TestData("full.O")), 1);
    ASSERT_EQ(twice.ReadObjectData(TestData("full.O")), 1);
    ASSERT_EQ(twice.ReadObjectData(TestData("full.O")), 1);
    ExpectSameContent(once, twice);
}

TEST(DigitisationFile, PointLinesOfBothLayouts) {
    struct Case {
        const char* line;
        int id;
        int home;
        std::vector<double> misc;
    };
    const Case cases[] = {
        {"12.5  8  2  7   # older layout", 7, 1, {}},                 // value 2: a grid point, home
        {"12.5  8  0.9  7   # older layout", 7, 0, {}},
        {"1  2  3  4  1  0.1  0.2  0.3   # x, y, value, iden, home", 4, 1, {0.1, 0.2, 0.3}},
        {"1  2  3  4  6   # x, y, value, iden, home", 4, 6, {}},
        {"1  2  3  4  5  7.5", 4, 5, {7.5}},                            // no comment at all
        {"1  2  3  4  1  -1.#INF  1e+06   # written on Windows", 4, 1, {-HUGE_VAL, 1e6}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir.File("p.O"), Crlf(OnePointFile(c.line)));
        objectdata mesh;
        ASSERT_EQ(mesh.ReadObjectData(dir.File("p.O")), 1) << c.line;
        ASSERT_EQ(mesh.m_points.count(c.id), 1u) << c.line;
        EXPECT_EQ(mesh.m_points.at(c.id).home, c.home) << c.line;
        EXPECT_EQ(mesh.m_points.at(c.id).misc, c.misc) << c.line;
    }
}

TEST(DigitisationFile, ColourLineOutsideTheRangeKeepsTheDefault) {
    struct Case {
        const char* colour;
        int r, g, b;
    };
    const Case cases[] = {
        {"300 10 10  # Poly color", 177, 241, 0},
        {"10 -1 10  # Poly color", 177, 241, 0},
        {"10 20  # Poly color", 177, 241, 0},
        {"# Poly color", 177, 241, 0},
        {"0 255 7  # Poly color", 0, 255, 7},
    };
    for (const Case& c : cases) {
        const std::string file = std::string(kHead) +
                                 "3    # number polygon points\n\n"
                                 "0  0  1  1  1   # x, y, value, iden, home\n"
                                 "4  0  1  2  1   # x, y, value, iden, home\n"
                                 "0  4  1  3  1   # x, y, value, iden, home\n"
                                 "\n## Structure Polygons List\n1    # number polygons\n\n"
                                 "1  8 Poly ID\n0  # Polygon selected for texture mapping\n" +
                                 c.colour + "\n3  # number lines\n1 2 3 1\n";
        TempDir dir;
        WriteBytes(dir.File("c.O"), Crlf(file));
        objectdata mesh;
        ASSERT_EQ(mesh.ReadObjectData(dir.File("c.O")), 1) << c.colour;
        ASSERT_EQ(mesh.m_polygons.size(), 1u);
        const ZPoly& p = mesh.m_polygons[0];
        EXPECT_EQ(std::make_tuple(p.r, p.g, p.b), std::make_tuple(c.r, c.g, c.b)) << c.colour;
        EXPECT_EQ(p.area, 8.0);
    }
}

// A point that lies nowhere cannot be read: the file is refused with the file, the line and
// the point; nothing of it is kept.
// A point with no place ends the reading there: the point before it is kept, and the warning
// names the file, the line and the point.
TEST(DigitisationFile, PointThatLiesNowhereEndsTheReadingNamingFileLineAndPoint) {
    const std::string polygons = "\n## Structure Polygons List\n1    # number polygons\n\n"
                                 "1  8 Poly ID\n0  # Polygon selected for texture mapping\n"
                                 "1 2 3  # Poly color\n2  # number lines\n1 2 1\n";
    struct Case {
        std::string file, message;
    };
    const Case cases[] = {
        {std::string(kHead) + "2    # number polygon points\n\n0  0  1  1  1   # x, y, value, iden, home\n"
                              "nan  0  1  2  1   # x, y, value, iden, home\n" + polygons,
         "line 5: point 2 lies at x = nan, y = 0, which is no place"},
        {std::string(kHead) + "2    # number polygon points\n\n0  0  1  1  1   # x, y, value, iden, home\n"
                              "4  -1.#INF  1  2  1   # x, y, value, iden, home\n" + polygons,
         "line 5: point 2 lies at x = 4, y = -inf, which is no place"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir.File("m.O"), Crlf(c.file));
        korvo::ScriptedPrompts prompts;
        objectdata mesh;
        mesh.m_prompts = &prompts;
        EXPECT_EQ(mesh.ReadObjectData(dir.File("m.O")), 1) << c.message;
        EXPECT_EQ(mesh.m_points.size(), 1u);
        EXPECT_TRUE(mesh.m_points.count(1));
        EXPECT_TRUE(mesh.m_polygons.empty() && mesh.m_edges.empty());
        EXPECT_TRUE(mesh.LastReadError().empty());
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_EQ(prompts.Messages()[0].rfind(dir.File("m.O") + " was read in part:\n" + c.message, 0), 0u)
            << prompts.Messages()[0];
    }
}

//  1 ---- 2        a point listed twice (the second at 9, 9 is dropped), a polygon, an edge, a
//  |      |        multi-edge and a triplet naming points 9 and 5 that are not listed
//  4 ---- 3
// The file is read as it stands, with one warning naming the file and every inconsistency;
// the rebuild adds no edge to a point that does not exist and tells nothing more.
TEST(DigitisationFile, InconsistentFileIsReadWithOneWarning) {
    const std::string file = std::string(kHead) +
                             "5    # number polygon points\n\n"
                             "0  0  1  1  1   # x, y, value, iden, home\n"
                             "4  0  1  2  1   # x, y, value, iden, home\n"
                             "4  4  1  3  1   # x, y, value, iden, home\n"
                             "9  9  1  3  1   # x, y, value, iden, home\n"
                             "0  4  1  4  1   # x, y, value, iden, home\n"
                             "\n## Structure Polygons List\n1    # number polygons\n\n"
                             "1  8 Poly ID\n0  # Polygon selected for texture mapping\n"
                             "1 2 3  # Poly color\n4  # number lines\n1 2 3 9 1\n"
                             "\n## MultiEdgeList\n1\n2\t3 1 5 2\n"
                             "\n## StructureTripletsList\n1    # number triplets\n1 2 3 5 -1 -1 -1 1 \n"
                             "\n## StructureEdgesList\n2    # number edges\n7 2 5\n7 1 2\n";
    TempDir dir;
    WriteBytes(dir.File("m.O"), Crlf(file));
    korvo::ScriptedPrompts prompts;
    objectdata mesh;
    mesh.m_prompts = &prompts;
    ASSERT_EQ(mesh.ReadObjectData(dir.File("m.O")), 1);
    EXPECT_TRUE(mesh.LastReadError().empty());
    ASSERT_EQ(mesh.m_points.size(), 4u);
    EXPECT_EQ(mesh.m_points.at(3).x, 4.0f);   // the first point 3 stayed
    ASSERT_EQ(mesh.m_polygons.size(), 1u);
    EXPECT_EQ(mesh.m_polygons[0].pointIds, (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ(mesh.m_multiEdges.at(2).pointIds, (std::vector<int>{1, 5, 2}));
    ASSERT_EQ(mesh.m_triplets.size(), 1u);
    // The first edge 7 stayed; the sides 1-2 (edge 7 is 2-5, not 1-2) and 2-3 got edges, the
    // sides through point 9 none.
    EXPECT_EQ(mesh.m_edges.at(7).second, 5);
    for (const auto& [id, e] : mesh.m_edges) {
        if (id != 7) {
            EXPECT_TRUE(mesh.PointExists(e.first) && mesh.PointExists(e.second)) << id;
        }
    }
    EXPECT_EQ(mesh.m_edges.size(), 3u);
    const std::string path = dir.File("m.O");
    EXPECT_EQ(prompts.Messages(),
              std::vector<std::string>{path + " does not fit together; it was read as it stands:\n"
                                              "line 7: point 3 is listed twice; the first is kept\n"
                                              "line 17: polygon 1 names point 9, which the points list does not have\n"
                                              "line 21: multi-edge 2 names point 5, which the points list does not have\n"
                                              "line 25: the triplet of centre 1 names point 5, which the points list does not have\n"
                                              "line 29: edge 7 names point 5, which the points list does not have\n"
                                              "line 30: edge 7 is listed twice; the first is kept"});
    // Written and read again, it reads the same, with the same one warning.
    ASSERT_EQ(mesh.WriteObjectData(dir.File("again.O")), 1);
    prompts.ClearHistory();
    objectdata again;
    again.m_prompts = &prompts;
    ASSERT_EQ(again.ReadObjectData(dir.File("again.O")), 1);
    EXPECT_EQ(again.m_polygons[0].pointIds, mesh.m_polygons[0].pointIds);
    EXPECT_EQ(prompts.Messages().size(), 1u);
}

// A file damaged part way is read up to the damage, with a warning naming the file and the
// line; a later save over it asks first (No saves beside it). A file without its points head
// and count cannot be read at all: it is refused with a message naming the file and the line,
// and the mesh in hand stays whole.
TEST(DigitisationFile, DamagedFileKeepsWhatCameBeforeTheDamageAndNamesFileAndLine) {
    const std::string good = ReadBytes(TestData("full.O"));
    const auto upTo = [&good](const char* marker) { return good.substr(0, good.find(marker)); };
    std::string hugeGrid = good;
    hugeGrid.replace(hugeGrid.find("2\t3   # rows"), 3, "200000\t300000");
    std::string hugePoints = good;
    hugePoints.replace(hugePoints.find("6    # number polygon"), 1, "2000000000");
    std::string hugePolygon = good;
    hugePolygon.replace(hugePolygon.find("4  # number lines"), 1, "999999999");
    std::string negative = good;
    negative.replace(negative.find("7    # number edges"), 1, "-7");

    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;   // part of the message after the path
        int points;             // kept; -1: the file is refused
        std::size_t polygons, gridRows;
    };
    const Case cases[] = {
        {"inside a point line", upTo("10  10  0.75"), "line 8: expected the x of a point, found the end of the file", 4,
         0, 0},
        {"in the middle of a point line", good.substr(0, good.find("10  10  0.75") + 8),
         "line 8: expected the value of a point, found the end of the file", 4, 0, 0},
        {"point count beyond the points", hugePoints, "line 11: expected the x of a point, found '##'", 6, 0, 0},
        {"inside a polygon", upTo("2 3 6 5 2"), "line 24: expected a point id of a polygon, found the end", 6, 1, 0},
        {"polygon count of points", hugePolygon, "line 20: expected a point id of a polygon, found '98.5'", 6, 0, 0},
        {"grid larger than the file", hugeGrid, "line 27: a grid of 200000 x 300000 points does not fit", 6, 2, 0},
        {"inside the grid", upTo("4 5 6 "), "line 29: expected a point id of the grid, found the end", 6, 2, 0},
        {"inside the edges", upTo("6 3 6"), "line 48: expected the id of an edge, found the end of the file", 6, 2, 2},
        {"negative count", negative, "line 42: expected the number of edges, found -7", 6, 2, 2},
        {"no points head", "hello\r\nworld\r\n", "line 3: expected the head '## Structure Points List'", -1, 0, 0},
        {"empty file", "", "line 1: expected the head", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("bad.O");
        WriteBytes(path, c.bytes);
        korvo::ScriptedPrompts prompts;
        objectdata mesh;
        mesh.m_prompts = &prompts;
        mesh.AddPoint(7, 8);
        if (c.points >= 0) {
            ASSERT_EQ(mesh.ReadObjectData(path), 1);
            EXPECT_EQ(mesh.m_points.size(), static_cast<std::size_t>(c.points));
            // The mesh in hand (one point at 7, 8) gave way to the file's points.
            ASSERT_TRUE(mesh.m_points.count(1));
            EXPECT_EQ(mesh.m_points.at(1).x, 0.0f);
            EXPECT_EQ(mesh.m_polygons.size(), c.polygons);
            EXPECT_EQ(mesh.m_structureGrid.Rows(), c.gridRows);
            EXPECT_TRUE(mesh.LastReadError().empty());
            ASSERT_EQ(prompts.Messages().size(), 1u);
            EXPECT_EQ(prompts.Messages()[0].rfind(path + " was read in part:\n", 0), 0u) << prompts.Messages()[0];
            EXPECT_NE(prompts.Messages()[0].find("\n" + std::string(c.expected)), std::string::npos)
                << prompts.Messages()[0];
            prompts.QueueAnswer(korvo::PromptAnswer::No);
            ASSERT_EQ(mesh.WriteObjectData(path), 1);
            EXPECT_EQ(prompts.History().size(), 2u);
            EXPECT_EQ(ReadBytes(path), c.bytes);
            EXPECT_TRUE(fs::exists(dir.File("bad.saved.O")));
            continue;
        }
        // The mesh in hand survives a bad file whole: points, polygons, edges, triplets.
        mesh.AddPoint(17, 8);
        mesh.AddPoint(7, 18);
        ZPoly poly(4);
        poly.pointIds = {1, 2, 3};
        mesh.m_polygons.push_back(poly);
        mesh.AddAllPolygonEdges();
        mesh.m_triplets.emplace_back(1, 2, 3, 1);
        mesh.m_structureGrid.Null(1, 1);
        const objectdata before = mesh;
        EXPECT_EQ(mesh.ReadObjectData(path), 0) << c.what;
        EXPECT_EQ(mesh.m_points.size(), 3u) << c.what;
        EXPECT_EQ(mesh.m_points.at(2).x, 17.0f) << c.what;
        EXPECT_EQ(mesh.m_polygons.size(), 1u) << c.what;
        EXPECT_EQ(mesh.m_polygons[0].id, 4) << c.what;
        EXPECT_EQ(mesh.m_edges.size(), before.m_edges.size()) << c.what;
        EXPECT_EQ(mesh.m_triplets.size(), 1u) << c.what;
        EXPECT_EQ(mesh.m_structureGrid.Rows(), 1u) << c.what;
        EXPECT_EQ(mesh.LastReadError().rfind(path + ", ", 0), 0u) << c.what << ": " << mesh.LastReadError();
        EXPECT_NE(mesh.LastReadError().find(c.expected), std::string::npos) << c.what << ": " << mesh.LastReadError();
        ASSERT_EQ(prompts.Messages().size(), 1u) << c.what;
        EXPECT_EQ(prompts.Messages()[0], mesh.LastReadError());
    }
}

// A mesh that failed to read a file never writes over it unasked: No (or a dismissed
// question) saves it beside the file, Yes replaces the file. A mesh written with
// EmptyMesh::Write writes its empty lists.
TEST(DigitisationFile, AFileThatCouldNotBeReadIsReplacedOnlyWhenTheUserSaysYes) {
    const std::string damaged = std::string(kHead) + "one    # number polygon points\n";
    struct Case {
        korvo::PromptAnswer answer;
        bool replaced;
    };
    for (const Case c : {Case{korvo::PromptAnswer::No, false}, Case{korvo::PromptAnswer::Yes, true}}) {
        TempDir dir;
        const std::string path = dir.File("d.O"), beside = dir.File("d.saved.O");
        WriteBytes(path, damaged);
        korvo::ScriptedPrompts prompts;
        objectdata mesh;
        mesh.m_prompts = &prompts;
        ASSERT_EQ(mesh.ReadObjectData(path), 0);
        mesh.AddPoint(3, 4);
        prompts.QueueAnswer(c.answer);
        ASSERT_EQ(mesh.WriteObjectData(path), 1);
        ASSERT_EQ(prompts.History().size(), 2u);
        EXPECT_EQ(prompts.History()[1].buttons, korvo::PromptButtons::YesNo);
        EXPECT_NE(prompts.History()[1].text.find(path + " could not be read"), std::string::npos);
        EXPECT_EQ(ReadBytes(path) == damaged, !c.replaced);
        EXPECT_EQ(fs::exists(beside), !c.replaced);
        objectdata back;
        ASSERT_EQ(back.ReadObjectData(c.replaced ? path : beside), 1);
        EXPECT_EQ(back.m_points.size(), 1u);
        // Once replaced, the file holds the mesh: later saves ask nothing.
        if (c.replaced) {
            EXPECT_TRUE(mesh.HoldsFile(path));
            mesh.m_points.clear();
            ASSERT_EQ(mesh.WriteObjectData(path, objectdata::EmptyMesh::Write), 1);
            EXPECT_EQ(prompts.History().size(), 2u);
            ASSERT_EQ(back.ReadObjectData(path), 1);
            EXPECT_TRUE(back.m_points.empty());
        }
    }
}

TEST(DigitisationFile, MissingFileGivesZeroWithoutMessage) {
    TempDir dir;
    korvo::ScriptedPrompts prompts;
    objectdata mesh;
    mesh.m_prompts = &prompts;
    mesh.AddPoint(1, 1);
    EXPECT_EQ(mesh.ReadObjectData(dir.File("none.O")), 0);
    EXPECT_TRUE(mesh.m_points.empty());
    EXPECT_TRUE(prompts.History().empty());
    EXPECT_TRUE(mesh.LastReadError().empty());
}

// A file that is there but cannot be opened or read still holds a digitisation: the read says
// so naming it, the mesh in hand stays, and a save asks before it replaces the file (No keeps
// it and saves beside it). As root no permission stops a read: a folder and a named pipe stand
// for such a file, and a file without read permission joins them for other users.
TEST(DigitisationFile, AFileThatIsThereButCannotBeReadIsToldAndNotReplacedUnasked) {
    struct Case {
        const char* what;
        const char* said;
    };
    std::vector<Case> cases = {{"folder", "it is a folder"}, {"pipe", "it is not a regular file"}};
    if (::geteuid() != 0) cases.push_back({"unreadable", "Permission denied"});
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("d.O"), beside = dir.File("d.saved.O");
        const std::string what = c.what;
        if (what == "folder") fs::create_directory(path);
        if (what == "pipe") ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        if (what == "unreadable") {
            WriteBytes(path, ReadBytes(TestData("two_squares.O")));
            fs::permissions(path, fs::perms::none);
        }
        korvo::ScriptedPrompts prompts;
        objectdata mesh;
        mesh.m_prompts = &prompts;
        mesh.AddPoint(3, 4);
        EXPECT_EQ(mesh.ReadObjectData(path), 0) << c.what;
        ASSERT_EQ(prompts.History().size(), 1u) << c.what;
        EXPECT_EQ(prompts.History()[0].icon, korvo::PromptIcon::Error) << c.what;
        EXPECT_EQ(prompts.History()[0].text.rfind(path + " cannot be read: ", 0), 0u) << prompts.History()[0].text;
        EXPECT_NE(prompts.History()[0].text.find(c.said), std::string::npos) << prompts.History()[0].text;
        EXPECT_EQ(mesh.LastReadError(), prompts.History()[0].text) << c.what;
        EXPECT_EQ(mesh.m_points.size(), 1u) << c.what;

        prompts.QueueAnswer(korvo::PromptAnswer::No);
        ASSERT_EQ(mesh.WriteObjectData(path), 1) << c.what;
        ASSERT_EQ(prompts.History().size(), 2u) << c.what;
        EXPECT_NE(prompts.History()[1].text.find(path + " could not be read"), std::string::npos) << c.what;
        objectdata back;
        ASSERT_EQ(back.ReadObjectData(beside), 1) << c.what;
        EXPECT_EQ(back.m_points.size(), 1u) << c.what;
        const fs::file_status kept = fs::symlink_status(path);
        if (what == "folder") EXPECT_TRUE(fs::is_directory(kept));
        if (what == "pipe") EXPECT_TRUE(fs::is_fifo(kept));
        if (what == "unreadable") EXPECT_EQ(kept.permissions() & fs::perms::all, fs::perms::none);
    }
}

// Polygons without points are never written; a file that declares them (3 with a stray id
// line, 4 without) reads them as such, and its save leaves them out.
TEST(DigitisationFile, PolygonsWithoutPointsAreReadButNeverWritten) {
    TempDir dir;
    objectdata mesh;
    ASSERT_EQ(mesh.ReadObjectData(TestData("two_squares_and_polygons_without_points.O")), 1);
    ASSERT_EQ(mesh.m_polygons.size(), 4u);
    EXPECT_EQ(mesh.m_polygons[1].id, 3);
    EXPECT_TRUE(mesh.m_polygons[1].pointIds.empty());
    EXPECT_EQ(mesh.m_polygons[2].id, 4);
    EXPECT_TRUE(mesh.m_polygons[2].pointIds.empty());

    const std::string saved = dir.File("saved.O");
    ASSERT_EQ(mesh.WriteObjectData(saved), 1);
    const std::string text = ReadBytes(saved);
    EXPECT_NE(text.find("## Structure Polygons List\r\n2    # number polygons\r\n\r\n1  100 Poly ID\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\n2  98.5 Poly ID\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("3  5 Poly ID"), std::string::npos) << text;
    EXPECT_EQ(text.find("4  0 Poly ID"), std::string::npos) << text;
    EXPECT_EQ(text.find("0  # number lines"), std::string::npos) << text;
    objectdata back;
    ASSERT_EQ(back.ReadObjectData(saved), 1);
    ASSERT_EQ(back.m_polygons.size(), 2u);
    EXPECT_EQ(back.m_polygons[0].pointIds, mesh.m_polygons[0].pointIds);
    EXPECT_EQ(back.m_polygons[1].pointIds, mesh.m_polygons[3].pointIds);
}

TEST(DigitisationFile, SavingAnEmptyMeshLeavesTheOldFileAlone) {
    TempDir dir;
    const std::string path = dir.File("old.O");
    WriteBytes(path, ReadBytes(TestData("two_squares.O")));
    objectdata empty;
    EXPECT_EQ(empty.WriteObjectData(path), 0);
    EXPECT_EQ(ReadBytes(path), ReadBytes(TestData("two_squares.O")));
    EXPECT_EQ(empty.WriteObjectData("a"), 0);   // a path of fewer than two characters
}

TEST(DigitisationFile, PointsWithoutPolygons) {
    TempDir dir;
    objectdata mesh;
    mesh.AddPoint(3, 4);
    ASSERT_EQ(mesh.WriteObjectData(dir.File("p.O")), 1);
    EXPECT_EQ(ReadBytes(dir.File("p.O")),
              Crlf("## Structure Points List\n1    # number polygon points\n\n"
                   "3  4  3  1  1   # x, y, value, iden, home\n"
                   "\n## Structure Polygons List\n0    # number polygons\n"));
}

TEST(DigitisationFile, UnwritableTargetReportsAndKeepsTheOldFile) {
    TempDir dir;
    WriteBytes(dir.File("plain"), "not a folder");
    const std::string old = dir.File("old.O");
    WriteBytes(old, "old content");
    objectdata mesh;
    ASSERT_EQ(mesh.ReadObjectData(TestData("two_squares.O")), 1);

    // Under a file instead of a folder, two folder levels missing, and a folder in the
    // place of the file: each named with its cause.
    fs::create_directories(dir.Path() / "taken.O");
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("plain") + "/m.O", " (Not a directory)"},
        {dir.File("a") + "/b/m.O", " (No such file or directory)"},
        {dir.File("taken.O"), " is a folder, not a regular file: it is not written over"}};
    for (const auto& [path, cause] : cases) {
        korvo::ScriptedPrompts prompts;
        mesh.m_prompts = &prompts;
        EXPECT_EQ(mesh.WriteObjectData(path), 0) << path;
        ASSERT_EQ(prompts.Messages().size(), 1u) << path;
        EXPECT_EQ(prompts.Messages()[0], "Cannot open output file: " + path + cause);
    }
    EXPECT_EQ(ReadBytes(old), "old content");
    EXPECT_EQ(mesh.m_points.size(), 6u);
    // No temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();

    // One missing folder level is made, as for a new digitisation folder.
    mesh.m_prompts = nullptr;
    EXPECT_EQ(mesh.WriteObjectData(dir.File("ObjectData") + "/m.O"), 1);
    EXPECT_EQ(ReadBytes(dir.File("ObjectData") + "/m.O"), ReadBytes(TestData("two_squares.O")));
}

TEST(DigitisationFile, TripletCommentRoundTrip) {
    TempDir dir;
    objectdata mesh;
    mesh.AddPoint(1, 1);
    ZTri t(10, 11, 12, 13);
    t.comment = "cell A";
    mesh.m_triplets.push_back(t);
    ZTri u(20, 21, 22, 23);
    u.comment = "two\nlines";   // a line break would split the record
    mesh.m_triplets.push_back(u);
    ASSERT_EQ(mesh.WriteObjectData(dir.File("t.O")), 1);
    const std::string text = ReadBytes(dir.File("t.O"));
    EXPECT_NE(text.find("\r\n10 11 12 13 -1 -1 -1 1 cell A\r\n"), std::string::npos);
    objectdata back;
    ASSERT_EQ(back.ReadObjectData(dir.File("t.O")), 1);
    ASSERT_EQ(back.m_triplets.size(), 2u);
    EXPECT_EQ(back.m_triplets[0].comment, "cell A");
    EXPECT_EQ(back.m_triplets[1].comment, "two lines");
}
