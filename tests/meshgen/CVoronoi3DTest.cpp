#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "engine/elements3d/Cell3D.h"
#include "engine/io/Palette.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge3DA.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "meshgen/CQhullVoronoi.h"
#include "meshgen/CVoronoi3D.h"
#include "platform/CrtRandom.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/meshgen/GeneratedModelChecks.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNoCell = 10000001;

// n x n x n grid points 100 apart, each moved by up to 15 in every direction (fixed draws).
std::vector<Vector3> JitteredGrid(int n, unsigned seed = 11)
{
    korvo::CrtSrand(seed);
    auto jitter = [] { return (korvo::CrtRand() / 32767.0 - 0.5) * 30.0; };
    std::vector<Vector3> points;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) points.push_back({i * 100.0 + jitter(), j * 100.0 + jitter(), k * 100.0 + jitter()});
    return points;
}

// One line per point, with "ID" and "volume" pairs when given.
fs::path WritePoints(const fs::path& path, const std::vector<Vector3>& points, bool ids = false, std::size_t volumes = 0)
{
    std::ofstream out(path);
    for (std::size_t k = 0; k < points.size(); ++k) {
        out << points[k].x << ' ' << points[k].y << ' ' << points[k].z;
        if (ids) out << " ID " << (k + 1);
        if (ids && k < volumes) out << " volume " << (1000.0 + k);
        out << '\n';
    }
    return path;
}

using generatedmodel::WithoutProcessorTime;

// Where two texts first differ, with a longer piece of the line than the default.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    return generatedmodel::FirstDifference(a, b, 100);
}

Voronoi3DParameters Settings(const fs::path& points, const fs::path& output)
{
    Voronoi3DParameters s;
    s.CustomSpacingFile = points.string();
    s.OutputFile = output.string();
    return s;
}

bool Generate(CVoronoi3D& generator, const Voronoi3DParameters& s)
{
    double a = -1, b = -1, c = -1, d = -1;
    const bool ok = generator.Generate(s, a, b, c, d);
    EXPECT_EQ(a, -1);   // the statistics are left alone
    return ok;
}

}  // namespace

TEST(CVoronoi3D, DirectionSectorsBothWays)
{
    struct Case {
        Vector3 v;
        int sector;
    };
    for (const Case& c : {Case{{0, 0, 1}, 0}, Case{{0, 0, -1}, 1}, Case{{1, 0, 0}, 8}, Case{{1, 0, 0.1}, 2},
                          Case{{1, -0.0, 0.1}, 2}, Case{{-1, 0, 0.1}, 4}, Case{{-1, -0.0, 0.1}, 5},
                          Case{{1, 1, 0.5}, 2}, Case{{0, 1, 0.5}, 3}, Case{{-1, -1, -0.5}, 11}, Case{{1, -1, -0.5}, 13},
                          Case{{0, -1, 0.5}, 6}, Case{{0, 0, 0}, -1}}) {
        EXPECT_EQ(DirectionSector(c.v), c.sector) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
    for (int s = 0; s < 14; ++s) {
        const Vector3 d = SectorDirection(s, 2.5);
        EXPECT_NEAR(d.Length(), 2.5, 1e-12) << s;
        EXPECT_EQ(DirectionSector(d), s) << s;
    }
    // Against the angles themselves, on many directions.
    korvo::CrtSrand(3);
    for (int k = 0; k < 2000; ++k) {
        const Vector3 v{korvo::CrtRand() - 16383.5, korvo::CrtRand() - 16383.5, korvo::CrtRand() - 16383.5};
        const double polar = std::acos(v.z / v.Length()) * 180.0 / M_PI;
        const double azimuth = std::atan2(v.y, v.x) * 180.0 / M_PI;
        const int range = azimuth >= 0 ? (azimuth < 60 ? 0 : azimuth < 120 ? 1 : 2)
                                       : (azimuth < -120 ? 3 : azimuth < -60 ? 4 : 5);
        const int expected = polar < 30 ? 0 : polar > 150 ? 1 : polar < 90 ? 2 + range : 8 + range;
        ASSERT_EQ(DirectionSector(v), expected) << k;
    }
}

TEST(CVoronoi3D, GhostPointsOnlyWhereASectorIsEmpty)
{
    CVoronoi3D generator;
    // A lone pair: each point has one neighbour, so 13 ghosts each, at the spacing 1.625 x 100.
    std::vector<Vector3> out;
    generator.AddBoundaryGhostPoints({{0, 0, 0}, {0, 0, 100}}, out);
    ASSERT_EQ(out.size(), 2u + 26u);
    for (std::size_t k = 2; k < out.size(); ++k) {
        const Vector3 from = k < 15 ? Vector3{0, 0, 0} : Vector3{0, 0, 100};
        EXPECT_NEAR((out[k] - from).Length(), 162.5, 1e-9) << k;
    }
    // The centre of a dense grid gets no ghost; a corner gets some.
    const std::vector<Vector3> grid = JitteredGrid(5);
    generator.AddBoundaryGhostPoints(grid, out);
    // A ghost lies at one common spacing from its point, in a sector's central direction.
    std::map<int, int> ghostsOf;
    for (std::size_t k = grid.size(); k < out.size(); ++k)
        for (std::size_t i = 0; i < grid.size(); ++i) {
            const Vector3 d = out[k] - grid[i];
            for (int s = 0; s < 14; ++s)
                if ((SectorDirection(s, d.Length()) - d).Length() < 1e-9) ++ghostsOf[static_cast<int>(i)];
        }
    EXPECT_EQ(ghostsOf.count(62), 0u);   // the middle point of 5 x 5 x 5
    EXPECT_GT(ghostsOf[0], 0);
}

namespace {

// The pair pass, written plainly with angles: each point's nearest neighbour per sector, the
// spacing from the nearest later point, a ghost for each empty or far sector.
std::vector<Vector3> PlainGhosts(const std::vector<Vector3>& points)
{
    const std::size_t n = points.size();
    auto sector = [](const Vector3& v) {
        const double polar = std::acos(v.z / v.Length()) * 180.0 / M_PI;
        const double azimuth = std::atan2(v.y, v.x) * 180.0 / M_PI;
        const int range = azimuth >= 0 ? (azimuth < 60 ? 0 : azimuth < 120 ? 1 : 2)
                                       : (azimuth < -120 ? 3 : azimuth < -60 ? 4 : 5);
        return polar < 30 ? 0 : polar > 150 ? 1 : polar < 90 ? 2 + range : 8 + range;
    };
    std::vector<double> nearest(n * 14, -1.0), after(n, 1e300);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            const Vector3 d = points[j] - points[i];
            const double length = d.Length();
            after[i] = std::min(after[i], length);
            for (auto [owner, k] : {std::pair{i, sector(d)}, std::pair{j, sector(-d)}}) {
                double& slot = nearest[owner * 14 + k];
                if (slot < 0 || length < slot) slot = length;
            }
        }
    after[n - 1] = after[n - 2];
    double w = 0.0;
    for (double a : after) w += a;
    w = 1.625 * w / n;
    std::vector<Vector3> out = points;
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 14; ++k)
            if (nearest[i * 14 + k] < 0 || nearest[i * 14 + k] > 4.1 * w) out.push_back(points[i] + SectorDirection(k, w));
    return out;
}

}  // namespace

TEST(CVoronoi3D, GhostPassMatchesThePlainPairPass)
{
    korvo::CrtSrand(21);
    for (const int n : {2, 30, 400}) {
        std::vector<Vector3> points;
        for (int k = 0; k < n; ++k)
            points.push_back({korvo::CrtRand() * 0.03, korvo::CrtRand() * 0.02, korvo::CrtRand() * 0.05});
        std::vector<Vector3> fast;
        CVoronoi3D().AddBoundaryGhostPoints(points, fast);
        const std::vector<Vector3> plain = PlainGhosts(points);
        ASSERT_EQ(fast.size(), plain.size()) << n;
        for (std::size_t k = 0; k < fast.size(); ++k) EXPECT_NEAR((fast[k] - plain[k]).Length(), 0.0, 1e-9) << n << " " << k;
    }
}

// 27 jittered grid points: 27 closed cells; every face between two kept cells or a kept
// cell and the outside; one edge per Voronoi edge.
TEST(CVoronoi3D, JitteredGridGivesClosedCells)
{
    CVoronoi3D generator;
    CMekonData model("Generate");
    ASSERT_TRUE(generator.BuildTissue(JitteredGrid(3), model));
    std::set<int> cells;
    for (const auto& [id, e] : model.m_Elements) {
        ASSERT_EQ(e->m_ElementType, 13);
        cells.insert(id);
    }
    ASSERT_EQ(cells.size(), 27u);
    EXPECT_EQ(*cells.rbegin(), 26);
    std::set<std::pair<int, int>> edgeEnds;
    for (const auto& [id, edge] : model.m_Edges) {
        const int a = static_cast<int>(edge->m_Node1), b = static_cast<int>(edge->m_Node2);
        const std::pair<int, int> ends{std::min(a, b), std::max(a, b)};
        EXPECT_TRUE(edgeEnds.insert(ends).second) << "two edges between nodes " << ends.first << " and " << ends.second;
    }
    int outer = 0;
    for (const auto& [id, face] : model.m_Faces) {
        EXPECT_TRUE(cells.count(face->m_Cell1)) << "face " << id;
        EXPECT_TRUE(cells.count(face->m_Cell2) || face->m_Cell2 == kNoCell) << "face " << id << " " << face->m_Cell2;
        outer += face->m_Cell2 == kNoCell;
        EXPECT_GE(face->m_Edges.size(), 3u);
    }
    EXPECT_GT(outer, 0);
    for (int id : cells) {
        const auto& cell = static_cast<const Cell3D&>(*model.FindElement(id));
        EXPECT_EQ(cell.m_CentroidNode, id);
        // Closed: every edge of the cell's faces is met by exactly two of them.
        std::map<int, int> uses;
        for (int fid : cell.m_Faces)
            for (int eid : model.FindFace(fid)->m_Edges) ++uses[eid];
        for (const auto& [eid, count] : uses) EXPECT_EQ(count, 2) << "cell " << id << " edge " << eid;
        // The centre cell has a neighbour on every side and no outer face.
        if (id == 13)
            for (int fid : cell.m_Faces) EXPECT_NE(model.FindFace(fid)->m_Cell2, kNoCell);
        EXPECT_GT(cell.m_Faces.size(), 5u) << id;
    }
    // Every face and edge slot is filled from the faces.
    for (const auto& [id, edge] : model.m_Edges) {
        const auto* e = static_cast<const CSEdge3DA*>(edge.get());
        EXPECT_NE(e->m_FaceSlots[0], -1) << id;
        EXPECT_NE(e->m_FaceSlots[1], -1) << id;
    }
}

TEST(CQhullVoronoi, SharedVoronoiEdgesAndIdsInWalkOrder)
{
    const std::vector<Vector3> points = JitteredGrid(3);
    std::vector<double> array;
    const int n = CVoronoi3D::CopyPointsToArray(array, points);
    CMekonData model("Generate");
    CQhullVoronoi qhull;
    ASSERT_TRUE(qhull.Run(n, array.data(), model)) << qhull.LastError();
    EXPECT_EQ(CQhullVoronoi::EdgeKey(7, 3), CQhullVoronoi::EdgeKey(3, 7));
    EXPECT_EQ(CQhullVoronoi::EdgeKey(3, 7), 3000000007LL);
    int expected = 1;
    for (const auto& [id, face] : model.m_Faces) {
        EXPECT_EQ(id, expected++);
        EXPECT_LT(face->m_Cell1, face->m_Cell2) << id;
    }
    // Voronoi-vertex nodes above the site ids, face centre nodes after all of them.
    int largestCorner = 0;
    for (const auto& [id, edge] : model.m_Edges)
        largestCorner = std::max({largestCorner, static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2)});
    EXPECT_GE(largestCorner, n);
    for (const auto& [id, face] : model.m_Faces)
        EXPECT_GT(static_cast<const CSFace3DA&>(*face).m_CentrenodeID, largestCorner);
    // Only the inner cell of 27 points without ghosts is closed; all its ridges are bounded.
    const auto& centre = static_cast<const Cell3D&>(*model.FindElement(13));
    std::map<int, int> uses;
    for (int fid : centre.m_Faces)
        for (int eid : model.FindFace(fid)->m_Edges) ++uses[eid];
    for (const auto& [eid, count] : uses) EXPECT_EQ(count, 2) << eid;
}

TEST(CQhullVoronoi, RefusedPointsLeaveTheModelAlone)
{
    struct Case {
        const char* name;
        std::vector<double> points;
    };
    for (const Case& c : {Case{"four", {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
                          Case{"flat", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 3, 0, 5, 1, 0}}}) {
        CMekonData model("Generate");
        model.AddNodeXYZ(1, 1, 2, 3);
        CQhullVoronoi qhull;
        EXPECT_FALSE(qhull.Run(static_cast<int>(c.points.size() / 3), c.points.data(), model)) << c.name;
        EXPECT_FALSE(qhull.LastError().empty()) << c.name;
        EXPECT_EQ(model.m_Nodes.size(), 1u) << c.name;
        EXPECT_TRUE(model.m_Elements.empty()) << c.name;
    }
}

// Without IDs: point numbers and the colours of seed 777, the same on every generation.
// With IDs: the IDs, their palette colours and the volumes (fewer volumes than IDs: the rest
// keep none).
TEST(CVoronoi3D, IdsColoursAndVolumes)
{
    enginetest::TempDir folder;
    const std::vector<Vector3> points = JitteredGrid(3);
    std::map<int, std::array<int, 3>> first;
    for (int run = 0; run < 2; ++run) {
        CVoronoi3D generator;
        ASSERT_TRUE(Generate(generator, Settings(WritePoints(folder / "plain.txt", points), folder / "plain.out.txt")))
            << generator.LastError();
        CMekonData model(generator.WrittenFile());
        ASSERT_EQ(model.LoadModel(false), 3);
        ASSERT_EQ(model.m_Elements.size(), 27u);
        for (const auto& [id, e] : model.m_Elements) {
            std::array<int, 3> colour{e->m_Color[0], e->m_Color[1], e->m_Color[2]};
            if (run == 0) first[id] = colour;
            else EXPECT_EQ(first[id], colour) << id;
        }
    }
    struct Case {
        const char* name;
        std::size_t volumes;
    };
    for (const Case& c : {Case{"all", 27}, Case{"some", 10}}) {
        CVoronoi3D generator;
        const fs::path file = WritePoints(folder / (std::string(c.name) + ".txt"), points, true, c.volumes);
        ASSERT_TRUE(Generate(generator, Settings(file, folder / (std::string(c.name) + ".out.txt"))));
        CMekonData model(generator.WrittenFile());
        ASSERT_EQ(model.LoadModel(false), 3);
        ASSERT_EQ(model.m_Elements.size(), 27u) << c.name;
        for (int k = 0; k < 27; ++k) {
            const auto* cell = dynamic_cast<const Cell3D*>(model.FindElement(k + 1));
            ASSERT_NE(cell, nullptr) << c.name << " " << k + 1;
            const ColorRGB colour = GetPaletteColor(k + 1);
            EXPECT_EQ(cell->m_Color[0], colour.red) << c.name << k;
            EXPECT_EQ(cell->m_Color[2], colour.blue) << c.name << k;
            EXPECT_EQ(cell->m_CentroidNode, k) << c.name;
            EXPECT_EQ(cell->m_InitialVolume, static_cast<std::size_t>(k) < c.volumes ? 1000.0 + k : 0.0) << c.name << k;
            for (int fid : cell->m_Faces) {
                const CSFace* face = model.FindFace(fid);
                EXPECT_TRUE(face->m_Cell1 == k + 1 || face->m_Cell2 == k + 1) << c.name << " face " << fid;
                for (int side : {face->m_Cell1, face->m_Cell2})
                    EXPECT_TRUE(side == kNoCell || (side >= 1 && side <= 27)) << c.name << " face " << fid;
            }
        }
    }
}

// The written tissue is the same on every generation; read back, it saves to a file that
// reads back and saves to the same bytes (reading clears the initial-configuration mark, so
// the first save carries the initial coordinates); and it runs.
TEST(CVoronoi3D, WrittenTissueReloadsByteIdenticalAndRuns)
{
    enginetest::TempDir folder;
    const fs::path points = WritePoints(folder / "pts.txt", JitteredGrid(3));
    // The output name is cut at the first "." of its file name, never in a folder's.
    fs::create_directories(folder / "out.d");
    std::string generated[2];
    std::string file;
    for (std::string& text : generated) {
        CVoronoi3D generator;
        ASSERT_TRUE(Generate(generator, Settings(points, folder / "out.d" / "tissue.vor.txt"))) << generator.LastError();
        file = generator.WrittenFile();
        text = WithoutProcessorTime(enginetest::ReadAll(file));
    }
    EXPECT_EQ(file, (folder / "out.d" / "tissue.txt").string());
    EXPECT_TRUE(generated[0] == generated[1]) << FirstDifference(generated[0], generated[1]);
    EXPECT_NE(generated[0].find("Dimension\tXYZ\n\tInitialConfiguration"), std::string::npos);

    CMekonData model(file);
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    EXPECT_EQ(model.m_Elements.size(), 27u);
    const fs::path a = folder / "a.txt", b = folder / "b.txt";
    ASSERT_EQ(model.SaveModel(a.string()), 3);
    CMekonData again(a.string());
    ASSERT_EQ(again.LoadModel(false), 3) << again.LastError();
    ASSERT_EQ(again.SaveModel(b.string()), 3);
    const std::string first = WithoutProcessorTime(enginetest::ReadAll(a));
    const std::string second = WithoutProcessorTime(enginetest::ReadAll(b));
    EXPECT_TRUE(first == second) << FirstDifference(first, second);
    EXPECT_EQ(again.m_Faces.size(), model.m_Faces.size());
    EXPECT_EQ(again.m_Edges.size(), model.m_Edges.size());

    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(file) + " --steps 3");
    EXPECT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(r)) << r.status << ": " << r.err;
    EXPECT_NE(r.err.find("step 3 of 3"), std::string::npos) << r.err;
}

// Unreadable or too short point files, and broken lines, write nothing over an existing model.
TEST(CVoronoi3D, BadPointFilesWriteNoModel)
{
    enginetest::TempDir folder;
    const fs::path output = folder / "kept.txt";
    struct Case {
        const char* name;
        const char* text;   // nullptr: no file
        const char* said;
    };
    for (const Case& c : {Case{"missing.txt", nullptr, "Cannot open"}, Case{"empty.txt", "", "holds 0 forming points"},
                          Case{"one.txt", "1 2 3 ID 4\n", "holds 1 forming point;"},
                          Case{"broken.txt", "1 2 3\n4 5\n", "broken.txt line 2"}}) {
        {
            std::ofstream out(output);
            out << "the old model\n";
        }
        if (c.text) std::ofstream(folder / c.name) << c.text;
        CVoronoi3D generator;
        EXPECT_FALSE(Generate(generator, Settings(folder / c.name, output))) << c.name;
        EXPECT_NE(generator.LastError().find(c.said), std::string::npos) << c.name << ": " << generator.LastError();
        EXPECT_EQ(enginetest::ReadAll(output), "the old model\n") << c.name;
        EXPECT_TRUE(generator.WrittenFile().empty());
    }
    // An empty last line ends the reading without a point.
    std::ofstream(folder / "blank.txt") << "0 0 0\n100 0 0\n0 100 0\n0 0 100\n100 100 100\n\n";
    CVoronoi3D generator;
    std::vector<Vector3> points;
    EXPECT_EQ(generator.ReadFormingPoints((folder / "blank.txt").string(), points), 5);
    EXPECT_EQ(generator.m_Settings.BoxX, 100.0);
    EXPECT_EQ(generator.m_Settings.OriginZ, 0.0);
}

// Cells cut to a slab 4 thick and 1000 wide, in two layers (each point of the upper one above a
// point of the lower, so the points keep their heights): a point 0.0008 under the slab's top had
// its mirror across the top 0.0016 away, which qhull merged with it: its cell reached 0.74 above
// the top (in five slices of the default Voronoi tissue the point got no cell and the generation
// failed). Every point gets its cell, which ends at the top within a hundredth of the slab's
// thickness.
TEST(CVoronoi3D, APointJustUnderTheSlabsTopKeepsItsCell)
{
    const enginetest::TempDir folder;
    korvo::CrtSrand(5);
    auto jitter = [] { return (korvo::CrtRand() / 32767.0 - 0.5) * 30.0; };
    std::vector<Vector3> points;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) points.push_back({i * 100.0 + jitter(), j * 100.0 + jitter(), 1.0});
    for (std::size_t k = 0, n = points.size(); k < n; ++k) points.push_back(points[k] + Vector3(0.5, 0.5, 2.0));
    points[150].z = 4.0 - 0.0008;
    Voronoi3DParameters settings;
    settings.SpacingMode = 3;
    settings.CustomSpacingFile = WritePoints(folder / "points.txt", points, true).string();
    settings.OutputFile = (folder / "slab.txt").string();
    CVoronoi3D generator;
    generator.m_CutToSlab = true;
    generator.m_SlabBottom = 0.0;
    generator.m_SlabTop = 4.0;
    double mean = 0.0, deviation = 0.0, smallest = 0.0, largest = 0.0;
    ASSERT_TRUE(generator.Generate(settings, mean, deviation, smallest, largest)) << generator.LastError();
    CMekonData model(generator.WrittenFile());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    int cells = 0;
    double top = -1e300;
    for (const auto& [id, element] : model.m_Elements)
        if (dynamic_cast<const Cell3D*>(element.get())) ++cells;
    for (const auto& [id, node] : model.m_Nodes)
        if (node) top = std::max(top, node->m_Current[2]);
    EXPECT_EQ(cells, 200);
    EXPECT_LE(top, 4.0 + 0.01 * 4.0);
}
