/*
 * Tests Mesh2D from its parts up to a whole run. PolyText, Switches and HolePoint are checked on
 * their own, the node and element readers on small hand-written files, and Triangulate both with
 * the mesher at KORVO_TRIANGLE_PATH and with shell scripts that play its part. Triangulate writes
 * temp.poly into a work folder, runs the mesher and reads temp.1.node and temp.1.ele back, so a
 * script steers its test by what it leaves there. A failure is judged by the false result, the
 * emptied output vectors and a piece of LastError.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "meshgen/Mesh2D.h"
#include "tests/FedPipe.h"
#include "tests/engine/ModelTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Counter-clockwise, with an area of 100 * 100 = 10000, which the area sum of the meshed square
// relies on. The expected poly texts number these corners 1 to 4.
const Mesh2D::Points kSquare = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

void WriteText(const fs::path& path, const std::string& text)
{
    // Binary mode keeps the line ends as given. The stream closes on return, so the text is on
    // disk before a reader or the shell opens the file.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A stand-in mesher: a shell script with the given body, made executable.
std::string FakeMesher(const enginetest::TempDir& folder, const std::string& name, const std::string& body)
{
    const fs::path path = folder / name;
    WriteText(path, "#!/bin/sh\n" + body + "\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
}

// Angles of a triangle, in degrees.
double SmallestAngle(const Vector2& a, const Vector2& b, const Vector2& c)
{
    // The angle at p between the sides to q and r, from the dot product divided by both lengths.
    // The corners must differ, since a side of length zero would divide by zero.
    auto angle = [](const Vector2& p, const Vector2& q, const Vector2& r) {
        const double ux = q.x - p.x, uy = q.y - p.y, vx = r.x - p.x, vy = r.y - p.y;
        return std::acos((ux * vx + uy * vy) / std::hypot(ux, uy) / std::hypot(vx, vy)) * 180.0 / M_PI;
    };
    // Each corner takes a turn as the apex. For (0,0), (10,0), (0,10) the angles are 90, 45 and
    // 45, so the result is 45.
    return std::min({angle(a, b, c), angle(b, c, a), angle(c, a, b)});
}

// Half the cross product of two sides; the absolute value makes the corner order irrelevant.
// (0,0), (10,0), (0,10) gives 0.5 * |10 * 10 - 0 * 0| = 50.
double Area(const Vector2& a, const Vector2& b, const Vector2& c)
{
    return 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

}  // namespace

// The four points come first, then four segments, the last of which (4 1) closes the ring, and at
// the end the number of holes, here 0. The spacing counts too, since the whole text is compared.
TEST(Mesh2D, SquarePolyFileByteForByte)
{
    EXPECT_EQ(Mesh2D::PolyText(kSquare, {}, {}),
              "4 2 0 0\n"
              "1  0  0\n"
              "2  100  0\n"
              "3  100  100\n"
              "4  0  100\n"
              "4 0\n"
              "1 1 2\n"
              "2 2 3\n"
              "3 3 4\n"
              "4 4 1\n"
              "0\n");
    EXPECT_EQ(Mesh2D::Switches(1000.0, 24.0), "-a1000.000000q24.000000P");
    enginetest::TempDir folder;
    Mesh2D mesh;
    // The file must hold what PolyText returns, so the tests that look at the text alone speak for
    // the file as well.
    ASSERT_TRUE(mesh.WritePolyFile((folder / "temp.poly").string(), kSquare, {}, {}));
    EXPECT_EQ(enginetest::ReadAll(folder / "temp.poly"), Mesh2D::PolyText(kSquare, {}, {}));
}

TEST(Mesh2D, InteriorPointsAndHolesAreNumberedAfterTheBoundary)
{
    // Interior points take the numbers 5 and 6 and get no segments. The hole's corners follow as 7
    // to 9, so the header says 4 + 2 + 3 = 9 points and the segment count is 4 + 3 = 7.
    const Mesh2D::Points interior = {{30, 30}, {70, 70}};
    // The odd height shows the six significant digits of the file: 1234.5678 is written as
    // 1234.57, and the hole point's y, (40 + 40 + 1234.5678) / 3, as 438.189.
    const Mesh2D::Holes holes = {{{40, 40}, {60, 40}, {50, 1234.5678}}};
    EXPECT_EQ(Mesh2D::PolyText(kSquare, interior, holes),
              "9 2 0 0\n"
              "1  0  0\n2  100  0\n3  100  100\n4  0  100\n"
              "5  30  30\n6  70  70\n"
              "7  40  40\n8  60  40\n9  50  1234.57\n"
              "7 0\n"
              "1 1 2\n2 2 3\n3 3 4\n4 4 1\n"
              "5 7 8\n6 8 9\n7 9 7\n"
              "1\n"
              "1 50 438.189\n");
    // A second hole continues the numbering of points and segments.
    const Mesh2D::Holes two = {{{10, 10}, {20, 10}, {15, 20}}, {{50, 50}, {60, 50}, {55, 60}}};
    // The holes' corners are points 5 to 7 and 8 to 10. Each ring must close on its own first
    // corner (7 5 and 10 8), not on the other hole's, and each hole gets its own point line.
    const std::string text = Mesh2D::PolyText(kSquare, {}, two);
    EXPECT_NE(text.find("\n5 5 6\n6 6 7\n7 7 5\n8 8 9\n9 9 10\n10 10 8\n2\n1 15 13.3333\n2 55 53.3333\n"), std::string::npos)
        << text;
}

TEST(Mesh2D, ReadersTakeWholeFilesAndRefuseShortOrDamagedOnes)
{
    enginetest::TempDir folder;
    // The leading blanks and the comment line after the last vertex must not disturb the reader.
    WriteText(folder / "good.node", "3  2  0  1\n 1 0 0 1\n 2 10 0 1\n 3 0 10 0\n# comment\n");
    WriteText(folder / "good.ele", "1  3  0\n 1 1 2 3\n");
    Mesh2D mesh;
    // Both vectors start with contents, so the sizes checked below show that a read replaces what
    // was there instead of adding to it.
    Mesh2D::Points vertices = {{9, 9}};
    std::vector<NTri> triangles(2);
    ASSERT_TRUE(mesh.ReadNodeFile((folder / "good.node").string(), vertices)) << mesh.LastError();
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[1].x, 10.0);
    EXPECT_EQ(vertices[2].y, 10.0);
    ASSERT_TRUE(mesh.ReadEleFile((folder / "good.ele").string(), triangles)) << mesh.LastError();
    ASSERT_EQ(triangles.size(), 1u);
    // Corner numbers stay as the file has them, counted from 1, so a user of the triangle
    // subtracts 1 to index the vertices.
    EXPECT_EQ(triangles[0].m_Node3, 3);

    struct Case {
        const char* name;
        const char* text;
        bool node;
        const char* said;
    };
    for (const Case& c : {Case{"short.node", "3 2 0 1\n1 0 0 1\n2 10 0 1\n", true, "ends before"},
                          Case{"word.node", "2 2 0 1\n1 0 0 1\n2 ten 0 1\n", true, "line 3"},
                          Case{"short.ele", "2 3 0\n1 1 2 3\n", false, "ends before"},
                          Case{"quad.ele", "1 4 0\n1 1 2 3 4\n", false, "three-corner"},
                          Case{"huge.node", "2000000000 2 0 1\n1 0 0 1\n", true, "ends before"},
                          Case{"huge.ele", "2000000000 3 0\n1 1 2 3\n", false, "ends before"}}) {
        WriteText(folder / c.name, c.text);
        std::string error;
        bool ok;
        if (c.node) {
            ok = mesh.ReadNodeFile((folder / c.name).string(), vertices);
            // The first failing node file finds the three vertices of good.node here, and the
            // first failing element file the triangle of good.ele, so a failed read has to clear
            // old results.
            EXPECT_TRUE(vertices.empty()) << c.name;
        } else {
            ok = mesh.ReadEleFile((folder / c.name).string(), triangles);
            EXPECT_TRUE(triangles.empty()) << c.name;
        }
        EXPECT_FALSE(ok) << c.name;
        // The file name in the message ties it to this case, so an error left from the previous
        // one would not pass.
        EXPECT_NE(mesh.LastError().find(c.name), std::string::npos) << mesh.LastError();
        EXPECT_NE(mesh.LastError().find(c.said), std::string::npos) << mesh.LastError();
    }
}

// A named pipe where the mesher's node or element file belongs is refused, named, without
// being opened: opening it would wait for a writer that may never come.
TEST(Mesh2D, ReadersRefuseANamedPipeNamingItWithoutOpeningIt)
{
    enginetest::TempDir folder;
    Mesh2D mesh;
    struct Case {
        const char* name;
        bool node;
        const char* text;   // what the pipe gives a reader that opens it anyway
    };
    // Both texts are complete, well-formed files. A reader that opened the pipe would therefore
    // succeed and fail the test, rather than hang it.
    for (const Case& c : {Case{"piped.node", true, "3 2 0 1\n1 0 0 1\n2 10 0 1\n3 0 10 0\n"},
                          Case{"piped.ele", false, "1 3 0\n1 1 2 3\n"}}) {
        SCOPED_TRACE(c.name);
        const FedPipe pipe(folder / c.name, c.text);
        ASSERT_TRUE(pipe.Made());
        // Filled beforehand, so that finding them empty proves the refusal clears them.
        Mesh2D::Points vertices = {{9, 9}};
        std::vector<NTri> triangles(2);
        const bool ok = c.node ? mesh.ReadNodeFile(pipe.Path().string(), vertices)
                               : mesh.ReadEleFile(pipe.Path().string(), triangles);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(c.node ? vertices.empty() : triangles.empty());
        EXPECT_NE(mesh.LastError().find(pipe.Path().string() + " is a named pipe, not a regular file"), std::string::npos)
            << mesh.LastError();
        EXPECT_EQ(pipe.Opened(), 0);
    }
}

// The mesher shipped with the program honours both constraints, also around a hole.
TEST(Mesh2D, MeshedSquareKeepsAreaAndAngleBounds)
{
    struct Case {
        const char* name;
        Mesh2D::Holes holes;
        double area, angle;
    };
    // The limits differ in which one bites: an area of at most 50 forces at least 10000 / 50 = 200
    // triangles in the fine case. The hole measures 20 by 20, away from the outer sides.
    for (const Case& c : {Case{"square", {}, 1000.0, 24.0}, Case{"fine", {}, 50.0, 30.0},
                          Case{"holed", {{{40, 40}, {60, 40}, {60, 60}, {40, 60}}}, 100.0, 24.0}}) {
        enginetest::TempDir folder;
        Mesh2D mesh;
        Mesh2D::Points vertices;
        std::vector<NTri> triangles;
        ASSERT_TRUE(mesh.Triangulate(folder.Path().string(), kSquare, {}, c.holes, c.area, c.angle, vertices, triangles,
                                     {KORVO_TRIANGLE_PATH, {}}))
            << c.name << ": " << mesh.LastError();
        ASSERT_FALSE(triangles.empty()) << c.name;
        double total = 0.0;
        for (const NTri& t : triangles) {
            // Triangles name vertices from 1, the vector counts from 0.
            const Vector2 &a = vertices[t.m_Node1 - 1], &b = vertices[t.m_Node2 - 1], &d = vertices[t.m_Node3 - 1];
            // The small allowances here and for the angle cover rounding, as both are computed
            // afresh from the coordinates read back.
            EXPECT_LE(Area(a, b, d), c.area * (1 + 1e-9)) << c.name << " triangle " << t.m_Number;
            EXPECT_GE(SmallestAngle(a, b, d), c.angle - 1e-6) << c.name << " triangle " << t.m_Number;
            // The hole's sides are segments of the mesh, so a triangle lies wholly within the hole
            // or wholly outside it, and its centroid is enough to tell which.
            const double cx = (a.x + b.x + d.x) / 3, cy = (a.y + b.y + d.y) / 3;
            if (!c.holes.empty()) EXPECT_FALSE(cx > 40 && cx < 60 && cy > 40 && cy < 60) << c.name;
            total += Area(a, b, d);
        }
        // The sum shows up gaps, overlaps and a filled hole, which the checks on single triangles
        // would miss: 10000 - 20 * 20 = 9600 with the hole.
        EXPECT_NEAR(total, c.holes.empty() ? 10000.0 : 9600.0, 1e-6) << c.name;
        // The boundary's own points come first, in order.
        for (std::size_t k = 0; k < kSquare.size(); ++k) {
            EXPECT_EQ(vertices[k].x, kSquare[k].x) << c.name;
            EXPECT_EQ(vertices[k].y, kSquare[k].y) << c.name;
        }
    }
}

// A mesher that fails, or leaves short files, hands back nothing, not even the files of an
// earlier run, and says why.
TEST(Mesh2D, FailingMeshersGiveNothingAndSayWhy)
{
    struct Case {
        const char* name;
        const char* body;
        const char* said;
    };
    // The scripts find the work folder through $2, the poly path, and write their files there. In
    // the silent case the mesher succeeds without writing, and the expected message shows that the
    // earlier run's node file is gone by then. In the huge case the attribute count is the largest
    // 32-bit int, so adding the other columns to it in an int would overflow. In the beyond case
    // 4294967297 is 2^32 + 1, which cut to 32 bits would pass for vertex 1.
    for (const Case& c :
         {Case{"exit1", "echo 'cannot mesh this outline' >&2; exit 1", "exit status 1): cannot mesh this outline"},
          Case{"silent", "exit 0", "Cannot Open NodeFile"},
          Case{"short", "d=$(dirname \"$2\"); printf '3 2 0 1\\n1 0 0 0\\n2 1 0 0\\n3 0 1 0\\n' > \"$d/temp.1.node\"; "
                        "printf '2 3 0\\n1 1 2 3\\n' > \"$d/temp.1.ele\"",
                "ends before"},
          Case{"stray", "d=$(dirname \"$2\"); printf '3 2 0 1\\n1 0 0 0\\n2 1 0 0\\n3 0 1 0\\n' > \"$d/temp.1.node\"; "
                        "printf '1 3 0\\n1 1 2 7\\n' > \"$d/temp.1.ele\"",
                "names vertex 7"},
          // Damaged files of a mesher are refused with their line, never misread.
          Case{"space", "d=$(dirname \"$2\"); printf '3 3 0 0\\n1 0 0 0\\n2 1 0 0\\n3 0 1 0\\n' > \"$d/temp.1.node\"; "
                        "printf '1 3 0\\n1 1 2 3\\n' > \"$d/temp.1.ele\"",
                "temp.1.node line 1: the vertices have 3 coordinates"},
          Case{"huge", "d=$(dirname \"$2\"); printf '3 2 2147483647 1\\n1 0 0 0\\n' > \"$d/temp.1.node\"; "
                       "printf '1 3 0\\n1 1 2 3\\n' > \"$d/temp.1.ele\"",
                "ends before"},
          Case{"beyond", "d=$(dirname \"$2\"); printf '3 2 0 0\\n1 0 0\\n4294967297 1 0\\n3 0 1\\n' > \"$d/temp.1.node\"; "
                         "printf '1 3 0\\n1 1 2 3\\n' > \"$d/temp.1.ele\"",
                "temp.1.node line 3: a vertex number 4.29497e+09 is not a whole number of an int's range"},
          Case{"renumbered", "d=$(dirname \"$2\"); printf '3 2 0 0\\n1 0 0\\n1 1 0\\n3 0 1\\n' > \"$d/temp.1.node\"; "
                             "printf '1 3 0\\n1 1 2 3\\n' > \"$d/temp.1.ele\"",
                "temp.1.node line 3: vertex 2 is numbered 1"},
          Case{"nan", "d=$(dirname \"$2\"); printf '3 2 0 0\\n1 0 0\\n2 nan 0\\n3 0 1\\n' > \"$d/temp.1.node\"; "
                      "printf '1 3 0\\n1 1 2 3\\n' > \"$d/temp.1.ele\"",
                "temp.1.node line 3: vertex 2 lies at (nan, 0), not a finite point"},
          Case{"twice", "d=$(dirname \"$2\"); printf '3 2 0 0\\n1 0 0\\n2 1 0\\n3 0 1\\n' > \"$d/temp.1.node\"; "
                        "printf '2 3 0\\n1 1 2 3\\n2 2 2 3\\n' > \"$d/temp.1.ele\"",
                "temp.1.ele line 3: triangle 2 names vertex 2 twice (2 2 3)"}}) {
        enginetest::TempDir folder;
        // The files of an earlier run lie in the folder.
        WriteText(folder / "temp.1.node", "3 2 0 1\n1 0 0 1\n2 10 0 1\n3 0 10 0\n");
        // Together with the node file this is a valid mesh, so reading the leftovers would give
        // one triangle and a success.
        WriteText(folder / "temp.1.ele", "1 3 0\n1 1 2 3\n");
        // A new object for each case, so LastError cannot carry over from the one before.
        Mesh2D mesh;
        Mesh2D::Points vertices;
        std::vector<NTri> triangles;
        const std::string program = FakeMesher(folder, std::string(c.name) + ".sh", c.body);
        EXPECT_FALSE(mesh.Triangulate(folder.Path().string(), kSquare, {}, {}, 1000, 24, vertices, triangles,
                                      {program, {}}))
            << c.name;
        EXPECT_TRUE(vertices.empty()) << c.name;
        EXPECT_TRUE(triangles.empty()) << c.name;
        EXPECT_NE(mesh.LastError().find(c.said), std::string::npos) << c.name << ": " << mesh.LastError();
    }
    // No boundary: nothing is written or run.
    enginetest::TempDir folder;
    Mesh2D mesh;
    Mesh2D::Points vertices;
    std::vector<NTri> triangles;
    EXPECT_FALSE(mesh.Triangulate(folder.Path().string(), {}, {}, {}, 1000, 24, vertices, triangles, {KORVO_TRIANGLE_PATH, {}}));
    EXPECT_FALSE(fs::exists(folder / "temp.poly"));
}

// The switches and the poly path reach the mesher as two arguments, spaces kept.
TEST(Mesh2D, MesherGetsItsArgumentsWithoutAShell)
{
    enginetest::TempDir folder;
    // A shell would split this path at the blanks, end the command at the semicolon and replace
    // $pace by a variable's value.
    const fs::path spaced = folder / "a folder; with $pace";
    fs::create_directories(spaced);
    // The script records the number of its arguments and then each on a line. It makes no mesh,
    // and its exit status 3 makes Triangulate fail, as expected below.
    const std::string program = FakeMesher(folder, "args.sh", "printf '%s\\n' \"$#\" \"$1\" \"$2\" > \"" +
                                                                  (folder / "args.txt").string() + "\"; exit 3");
    Mesh2D mesh;
    Mesh2D::Points vertices;
    std::vector<NTri> triangles;
    EXPECT_FALSE(mesh.Triangulate(spaced.string(), kSquare, {}, {}, 1000, 24, vertices, triangles, {program, {}}));
    // The leading 2 is the argument count; a path split at its blanks would raise it.
    EXPECT_EQ(enginetest::ReadAll(folder / "args.txt"),
              "2\n-a1000.000000q24.000000P\n" + (spaced / "temp.poly").string() + "\n");
}

TEST(Mesh2D, CancelEndsTheMesher)
{
    enginetest::TempDir folder;
    // With exec the sleep takes the place of the shell, so ending the started process ends the
    // sleep too and leaves no child behind.
    const std::string program = FakeMesher(folder, "slow.sh", "exec sleep 30");
    Mesh2D mesh;
    Mesh2D::Points vertices;
    std::vector<NTri> triangles;
    const auto start = std::chrono::steady_clock::now();
    // The function says no for the first 100 milliseconds, so Triangulate must go on asking while
    // the mesher runs; asking once at the start would not notice the cancel.
    Mesh2D::Mesher mesher{program, [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); }};
    EXPECT_FALSE(mesh.Triangulate(folder.Path().string(), kSquare, {}, {}, 1000, 24, vertices, triangles, mesher));
    // Well under the 30 seconds of the sleep, so waiting for the mesher to finish would fail, yet
    // with ample room for a slow machine.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    EXPECT_NE(mesh.LastError().find("cancelled"), std::string::npos) << mesh.LastError();
}

namespace {

// Even-odd test, with a point on a side counted as outside, and the distance to the nearest
// side: the hole point must lie inside with room to spare.
bool InsideWithRoom(const Mesh2D::Points& polygon, const Vector2& p)
{
    bool inside = false;
    double nearest = 1e300;
    // j trails i by one corner and starts at the last, so the closing side is included.
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Vector2 &a = polygon[i], &b = polygon[j];
        // A side counts when its ends lie on different sides of p's height, which also keeps the
        // divisor from being zero. For (50,50) in the square from 40 to 60, the left side is
        // crossed at x = 40 and skipped, the right one at x = 60 and counted: one flip, so inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        const double dx = b.x - a.x, dy = b.y - a.y;
        // The nearest spot on the side as a fraction of its length, held between its ends.
        // Neighbouring corners must differ, or this divides by zero.
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
    return inside && nearest > 1e-6;
}

}  // namespace

// The mesher removes the region round each hole point: a point outside its hole (the corners'
// mean of a U, an L or a C lies in the gap) removes the wrong region. The point given lies
// inside every hole; where the mean does, it is the mean, as the file always had it.
TEST(Mesh2D, HolePointLiesInsideItsHole)
{
    struct Case {
        const char* name;
        Mesh2D::Points hole;
        bool mean;   // the corners' mean lies inside, and is the point
    };
    // The U's mean is (200, 212.5), in the gap between its arms, and the chevron's is (50, 20.25),
    // below its notch at y = 40. The chevron is just 1 high at its middle, which leaves little
    // room to place a point.
    const Case cases[] = {
        {"square", {{40, 40}, {60, 40}, {60, 60}, {40, 60}}, true},
        {"U", {{100, 100}, {300, 100}, {300, 300}, {250, 300}, {250, 150}, {150, 150}, {150, 300}, {100, 300}}, false},
        {"L", {{0, 0}, {100, 0}, {100, 10}, {10, 10}, {10, 100}, {0, 100}}, false},
        {"C, clockwise", {{0, 0}, {0, 90}, {90, 90}, {90, 80}, {10, 80}, {10, 10}, {90, 10}, {90, 0}}, false},
        {"thin chevron", {{0, 0}, {50, 40}, {100, 0}, {50, 41}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double mx = 0.0, my = 0.0;
        Mesh2D::GetMeanPoint(c.hole, mx, my);
        // Checks the table before the code under test: a shape whose mean does not lie where the
        // case claims would prove nothing about HolePoint.
        EXPECT_EQ(InsideWithRoom(c.hole, {mx, my}), c.mean) << "the case is drawn wrong";
        Vector2 at;
        ASSERT_TRUE(Mesh2D::HolePoint(c.hole, at));
        EXPECT_TRUE(InsideWithRoom(c.hole, at)) << at.x << " " << at.y;
        if (c.mean) {
            // Compared exactly, because the mean is to be handed through unchanged.
            EXPECT_EQ(at.x, mx);
            EXPECT_EQ(at.y, my);
        }
        // The poly file's hole line names the same point.
        const std::string text = Mesh2D::PolyText(kSquare, {}, {c.hole});
        // A stream's default six significant digits match those of the poly file. The hole section
        // ends the text, so comparing a tail of the same length is enough.
        std::ostringstream line;
        line << "\n1\n1 " << at.x << ' ' << at.y << '\n';
        EXPECT_EQ(text.substr(text.size() - line.str().size()), line.str()) << text;
    }
}

// A hole that encloses no area (its corners on one line, or a single point, or corners that
// the file's six significant digits put on one point) has no point inside to mark it: the mesh
// is refused, naming the hole, before anything is written or run.
TEST(Mesh2D, AHoleThatEnclosesNoAreaIsRefused)
{
    // Large enough to enclose the hole near 1234567, so that the hole's place is not what is wrong
    // with it.
    const Mesh2D::Points big = {{0, 0}, {3000000, 0}, {3000000, 3000000}, {0, 3000000}};
    struct Case {
        const char* name;
        Mesh2D::Holes holes;
        const char* said;
    };
    // In the first case the sound hole comes first, so the message has to count to hole 2. The
    // last triangle does have an area, 0.5 * 0.3 * 0.3 = 0.045, but all its coordinates are
    // written as 1.23457e+06.
    const Case cases[] = {
        {"on a line", {{{40, 40}, {60, 40}, {60, 60}, {40, 60}}, {{10, 10}, {20, 10}, {30, 10}}},
         "hole 2 (3 corners, the first at 10 10) encloses no area"},
        {"one point", {{{50, 50}}}, "hole 1 (1 corner, the first at 50 50) encloses no area"},
        {"below the written digits", {{{1234567.1, 1234567.1}, {1234567.4, 1234567.1}, {1234567.4, 1234567.4}}},
         "hole 1 (3 corners, the first at 1.23457e+06 1.23457e+06) encloses no area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir folder;
        Mesh2D mesh;
        Mesh2D::Points vertices;
        std::vector<NTri> triangles;
        EXPECT_FALSE(mesh.Triangulate(folder.Path().string(), big, {}, c.holes, 1000, 24, vertices, triangles,
                                      {KORVO_TRIANGLE_PATH, {}}));
        EXPECT_NE(mesh.LastError().find(c.said), std::string::npos) << mesh.LastError();
        EXPECT_FALSE(fs::exists(folder / "temp.poly"));
    }
}
