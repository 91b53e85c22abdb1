#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/elements3d/Cell3D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// What a run of a foam of Cell3D cells says of the foam it ends with, through mekon-run: cells
// whose volume lies far off the target their volume condition holds them to, and cells whose
// faces pass through one another. Both used to end with status 0. The foams are measured here
// from the written snapshots, face by face, without the engine's own geometry.

namespace {

namespace fs = std::filesystem;
using tooltest::Quoted;
using tooltest::Result;

struct P {
    double x = 0.0, y = 0.0, z = 0.0;
};
P Sub(const P& a, const P& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P CrossOf(const P& a, const P& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double DotOf(const P& a, const P& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double LengthOf(const P& a) { return std::sqrt(DotOf(a, a)); }

P At(const CMekonData& m, int node)
{
    const Node* n = m.FindNode(node);
    return n ? P{n->m_Current[0], n->m_Current[1], n->m_Current[2]} : P{};
}

// The corners of a face in the order of its ring of edges: the node each edge shares with the
// next.
std::vector<int> Corners(const CMekonData& m, const CSFace& face)
{
    std::vector<int> corners;
    const std::size_t n = face.m_Edges.size();
    for (std::size_t k = 0; k < n; ++k) {
        const CSEdge* e = m.FindEdge(face.m_Edges[k]);
        const CSEdge* f = m.FindEdge(face.m_Edges[(k + 1) % n]);
        if (!e || !f) continue;
        const int a = static_cast<int>(e->m_Node1), b = static_cast<int>(e->m_Node2);
        corners.push_back(f->HasNode(a) ? a : b);
    }
    return corners;
}

// The fan of triangles of a face: two neighbouring corners and the face's centre node.
std::vector<std::array<int, 3>> Fan(const CMekonData& m, const CSFace3DA& face)
{
    const std::vector<int> c = Corners(m, face);
    std::vector<std::array<int, 3>> fan;
    for (std::size_t k = 0; k < c.size(); ++k) fan.push_back({c[k], c[(k + 1) % c.size()], face.m_CentrenodeID});
    return fan;
}

// The volume of a cell as the sum of the tetrahedra of its faces' fans with its centroid node.
double CellVolume(const CMekonData& m, const Cell3D& cell)
{
    const P apex = At(m, cell.m_CentroidNode);
    double volume = 0.0;
    for (int id : cell.m_Faces)
        if (const auto* face = dynamic_cast<const CSFace3DA*>(m.FindFace(id)))
            for (const auto& t : Fan(m, *face))
                volume += std::fabs(DotOf(Sub(At(m, t[0]), apex), CrossOf(Sub(At(m, t[1]), apex), Sub(At(m, t[2]), apex)))) / 6.0;
    return volume;
}

// Whether the side p-q passes through the triangle a, b, c by more than a millionth of its
// longest side, off its plane and inside its sides.
bool Pierces(const P& p, const P& q, const P& a, const P& b, const P& c, double margin)
{
    const P n = CrossOf(Sub(b, a), Sub(c, a));
    const double area2 = LengthOf(n);
    if (!(area2 > 0.0)) return false;
    const double dp = DotOf(n, Sub(p, a)) / area2, dq = DotOf(n, Sub(q, a)) / area2;
    if (!((dp > margin && dq < -margin) || (dp < -margin && dq > margin))) return false;
    const double t = dp / (dp - dq);
    const P x{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
    const P corner[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const P s = corner[(k + 1) % 3], u = corner[(k + 2) % 3];
        if (!(DotOf(n, CrossOf(Sub(u, s), Sub(x, s))) / area2 / LengthOf(Sub(u, s)) > margin)) return false;
    }
    return true;
}

// How far the triangle a lies through the plane of b: of its corners on either side of that
// plane, the nearer side's farthest corner (shared corners lie on the plane).
double Penetration(const std::array<P, 3>& a, const std::array<P, 3>& b)
{
    P n = CrossOf(Sub(b[1], b[0]), Sub(b[2], b[0]));
    const double length = LengthOf(n);
    if (!(length > 0.0)) return 0.0;
    double above = 0.0, below = 0.0;
    for (const P& p : a) {
        const double d = DotOf(n, Sub(p, b[0])) / length;
        above = std::max(above, d);
        below = std::max(below, -d);
    }
    return std::min(above, below);
}

// The cells of the model with a face whose fan passes through another face's fan, or through
// its own, every pair of triangles tried: the plain version of the run's check. `deepest`, when
// given, takes the deepest crossing: for each crossing pair of triangles the smaller of their
// penetrations through each other's plane.
std::set<int> CellsOfCrossingFaces(const CMekonData& m, double* deepest = nullptr)
{
    struct Tri {
        int face;
        std::array<int, 3> nodes;
    };
    std::vector<Tri> all;
    for (const auto& [id, base] : m.m_Faces)
        if (const auto* face = dynamic_cast<const CSFace3DA*>(base.get()))
            for (const auto& t : Fan(m, *face)) all.push_back({id, t});
    // Triangles whose boxes do not meet cannot cross.
    std::vector<std::array<P, 2>> boxes;
    for (const Tri& t : all) {
        P lo = At(m, t.nodes[0]), hi = lo;
        for (int k = 1; k < 3; ++k) {
            const P p = At(m, t.nodes[k]);
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        boxes.push_back({lo, hi});
    }
    auto apart = [&](std::size_t i, std::size_t j) {
        const P &a = boxes[i][0], &b = boxes[i][1], &c = boxes[j][0], &d = boxes[j][1];
        return b.x < c.x || d.x < a.x || b.y < c.y || d.y < a.y || b.z < c.z || d.z < a.z;
    };
    std::set<int> faces;
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            if (apart(i, j)) continue;
            const Tri& s = all[i];
            const Tri& t = all[j];
            std::set<int> shared;
            for (int a : s.nodes)
                if (std::count(t.nodes.begin(), t.nodes.end(), a)) shared.insert(a);
            if (shared.size() >= 2) continue;
            double longest = 0.0;
            for (const Tri* one : {&s, &t})
                for (int k = 0; k < 3; ++k)
                    longest = std::max(longest, LengthOf(Sub(At(m, one->nodes[(k + 1) % 3]), At(m, one->nodes[k]))));
            bool cross = false;
            for (const Tri* one : {&s, &t}) {
                const Tri* other = one == &s ? &t : &s;
                for (int k = 0; k < 3 && !cross; ++k) {
                    const int a = one->nodes[k], b = one->nodes[(k + 1) % 3];
                    if (shared.count(a) || shared.count(b)) continue;
                    cross = Pierces(At(m, a), At(m, b), At(m, other->nodes[0]), At(m, other->nodes[1]),
                                    At(m, other->nodes[2]), 1e-9 * longest);
                }
            }
            if (cross) {
                faces.insert(s.face);
                faces.insert(t.face);
                if (deepest) {
                    const std::array<P, 3> a{At(m, s.nodes[0]), At(m, s.nodes[1]), At(m, s.nodes[2])};
                    const std::array<P, 3> b{At(m, t.nodes[0]), At(m, t.nodes[1]), At(m, t.nodes[2])};
                    *deepest = std::max(*deepest, std::min(Penetration(a, b), Penetration(b, a)));
                }
            }
        }
    std::set<int> cells;
    for (int id : faces) {
        const CSFace* face = m.FindFace(id);
        for (int cell : {face->m_Cell1, face->m_Cell2})
            if (cell >= 0 && cell < Cell3D::kNoCell) cells.insert(cell);
    }
    return cells;
}

double MeanEdgeLength(const CMekonData& m)
{
    double sum = 0.0;
    int count = 0;
    for (const auto& [id, edge] : m.m_Edges) {
        sum += LengthOf(Sub(At(m, static_cast<int>(edge->m_Node1)), At(m, static_cast<int>(edge->m_Node2))));
        ++count;
    }
    return count ? sum / count : 0.0;
}

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

}  // namespace

// A 64-cell foam whose control gives the new edges of its exchanges a length far beyond its
// cells' size (30, on cells some 6 from centroid to face). Its exchanges used to swell the cells
// beside them by a large part of their volume at every exchange, faster than the volume
// condition takes back its tenth of the gap a step, and within ten steps cells lay at several
// times their volume. The new nodes of an exchange now stay short of the face centres they are
// placed towards, whatever the control's length: no cell lies 3 times off its target (each
// measured here from the last snapshot; how near one comes to twice its target depends on the
// last bits of the solves, so that line is not drawn here), though a foam of such lengths still
// ends with faces crossing, and the run says that.
TEST(MekonRunFoamDamage, CellsSwollenByExchangesOfEdgesAsWideAsTheCellsEndDamaged)
{
    enginetest::TempDir folder;
    std::string text = enginetest::ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "foam" / "foam64-inverted-only.txt");
    ReplaceOnce(text, "ECCell3D1\t0\t11\t", "ECCell3D1\t0\t30\t");
    const fs::path model = folder / "foam.txt";
    enginetest::WriteAll(model, text);
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 10");
    ASSERT_EQ(r.status, 6) << r.err;
    EXPECT_NE(r.err.find("whose faces cross each other"), std::string::npos) << r.err;
    CMekonData last((folder / "foam.000001.0000.txt").string());
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    int checked = 0;
    for (const auto& [id, element] : last.m_Elements)
        if (const auto* cell = dynamic_cast<const Cell3D*>(element.get())) {
            const double volume = CellVolume(last, *cell), target = cell->m_InitialVolume;
            EXPECT_TRUE(volume < 3.0 * target && volume > target / 3.0) << id << ": " << volume << " against " << target;
            ++checked;
        }
    EXPECT_EQ(checked, 64);
}

// The snapshot of a run of "foam.txt" (StepSize 0.1) after the given step.
std::string FoamSnapshot(int step)
{
    char name[64];
    std::snprintf(name, sizeof name, "foam.%06d.%04d.txt", step / 10, (step % 10) * 1000);
    return name;
}

// The foam korvo-voronoi3d makes of `count` points 300 wide, of the C runtime's sequence from
// `seed`, written to "foam.txt" in the folder.
void MakeRandomFoam(const enginetest::TempDir& folder, int count, unsigned seed)
{
    tooltest::WriteRandomPoints(folder / "points.txt", count, 300.0, seed);
    const Result made = tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH,
                                             Quoted(folder / "points.txt") + " " + Quoted(folder / "foam.txt"));
    ASSERT_EQ(made.status, 0) << made.err;
}

// Foams of korvo-voronoi3d run for a step: where faces pass through one another, the run
// names the cells of the crossing faces (those that trying every pair of triangles of the
// written snapshot finds) and ends with status 6, its log saying it too; a foam whose faces
// do not cross ends with 0. Thirty points 300 wide, of the C runtime's sequence from each seed:
// from seed 1, two surface faces of cell 8 folded through each other in the first step, by some
// 6 % of their triangles' size, where an exchange sent a new node past the face centre it was
// placed towards; the new nodes now stay short of it, and that foam is whole after its first
// step (others of the four seeds still fold a face in it). The foams as written, flat faces to within rounding, have no
// crossing faces.
TEST(MekonRunFoamDamage, FacesThatPassThroughEachOtherAreNamedAndTheRunEndsDamaged)
{
    bool someCrossed = false;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        enginetest::TempDir folder;
        ASSERT_NO_FATAL_FAILURE(MakeRandomFoam(folder, 30, seed));
        std::string text = enginetest::ReadAll(folder / "foam.txt");
        {
            CMekonData start((folder / "foam.txt").string());
            ASSERT_EQ(start.LoadModel(false), 3) << start.LastError();
            EXPECT_TRUE(CellsOfCrossingFaces(start).empty());
        }
        ReplaceOnce(text, "OutputEvery\t10\n", "OutputEvery\t1\n");
        enginetest::WriteAll(folder / "foam.txt", text);
        const Result r = tooltest::RunMekon(folder, Quoted(folder / "foam.txt") + " --steps 1");
        CMekonData m((folder / "foam.000000.1000.txt").string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        const std::set<int> expected = CellsOfCrossingFaces(m);
        someCrossed = someCrossed || !expected.empty();
        if (seed == 1) EXPECT_EQ(expected, std::set<int>{});   // see above: cell 8 folded here
        EXPECT_EQ(r.status, expected.empty() ? 0 : 6) << r.err;
        EXPECT_EQ(r.out.find("whose faces cross each other") != std::string::npos, !expected.empty());   // the log
        if (expected.empty()) continue;
        std::smatch head;
        const std::regex count("([0-9]+) Cell3D cells? whose faces cross each other: ([^;\n]*)");
        ASSERT_TRUE(std::regex_search(r.err, head, count)) << r.err;
        EXPECT_EQ(std::stoul(head[1]), expected.size()) << r.err;
        const std::string part = head[2];
        const std::regex named("(?:^|, )([0-9]+) \\((faces [0-9]+ and [0-9]+ cross|face [0-9]+ crosses itself), "
                               "first at step 1\\)");
        std::size_t said = 0;
        for (auto it = std::sregex_iterator(part.begin(), part.end(), named); it != std::sregex_iterator(); ++it, ++said)
            EXPECT_EQ(expected.count(std::stoi((*it)[1])), 1u) << (*it)[0];
        EXPECT_EQ(said, std::min<std::size_t>(expected.size(), 5)) << part;   // the first five named
    }
    EXPECT_TRUE(someCrossed);
}

// Fifty random points of seed 5: on the surface of cells 2, 3 and 28 three bends of their
// surfaces (edges each between two faces of one cell with the Medium), all short, close a
// loop round a tiny hole. The 49th step took cell 2's bend to a triangle between cells 3 and
// 28, and its new node with no face of its own took the other two bends from both ends: two
// edges between the same two nodes. That new node is now the node where the two bends met,
// and they go.
TEST(MekonRunFoamDamage, AnExchangeOnTheSurfaceLeavesNoTwoEdgesBetweenOnePairOfNodes)
{
    enginetest::TempDir folder;
    ASSERT_NO_FATAL_FAILURE(MakeRandomFoam(folder, 50, 5));
    std::string text = enginetest::ReadAll(folder / "foam.txt");
    ReplaceOnce(text, "OutputEvery\t10\n", "OutputEvery\t1\n");
    enginetest::WriteAll(folder / "foam.txt", text);
    const Result r = tooltest::RunMekon(folder, Quoted(folder / "foam.txt") + " --steps 50");
    ASSERT_NE(r.err.find("mekon-run: run ended at step 50,"), std::string::npos) << r.err;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("Triangle [0-9]+ made between cell 3 and cell 28, where cell 2, the "
                                                    "Medium and the Medium shared an edge \\(new edges [0-9 ]+\\); its "
                                                    "third corner is node [0-9]+, where edges [0-9]+ and [0-9]+ from "
                                                    "both ends of that edge met")))
        << r.out;
    for (int step = 1; step <= 50; ++step) {
        CMekonData m((folder / FoamSnapshot(step)).string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        std::map<std::pair<unsigned, unsigned>, int> seen;
        for (const auto& [id, edge] : m.m_Edges) {
            const auto key = std::minmax(edge->m_Node1, edge->m_Node2);
            const auto [at, fresh] = seen.emplace(key, id);
            EXPECT_TRUE(fresh) << "step " << step << ": edges " << at->second << " and " << id << " join nodes "
                               << key.first << " and " << key.second;
        }
    }
}

// The 3x3x3 uneven grid foam of korvo-voronoi3d, written to "foam.txt" in the folder with a
// snapshot every step, and run by mekon-run for the given steps.
void RunGridFoamEveryStep(const enginetest::TempDir& folder, int steps)
{
    {
        std::ofstream grid(folder / "grid.txt");
        int k = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int l = 0; l < 3; ++l, ++k)
                    grid << i * 100 + (k * 7 % 11) << ' ' << j * 100 - (k * 5 % 9) << ' ' << l * 100 + (k * 3 % 13)
                         << " ID " << k + 1 << '\n';
    }
    const Result made =
        tooltest::RunProgram(folder, KORVO_VORONOI3D_PATH, Quoted(folder / "grid.txt") + " " + Quoted(folder / "foam.txt"));
    ASSERT_EQ(made.status, 0) << made.err;
    std::string text = enginetest::ReadAll(folder / "foam.txt");
    ReplaceOnce(text, "OutputEvery\t10\n", "OutputEvery\t1\n");
    enginetest::WriteAll(folder / "foam.txt", text);
    const Result r = tooltest::RunMekon(folder, Quoted(folder / "foam.txt") + " --steps " + std::to_string(steps));
    ASSERT_NE(r.err.find("mekon-run: run ended at step " + std::to_string(steps) + ","), std::string::npos) << r.err;
}

// A slightly uneven 3 x 3 x 3 grid foam of korvo-voronoi3d, 100 apart, followed snapshot by
// snapshot through its first 20 steps. Its surface exchanges folded faces through their
// neighbours: a surface triangle taken away sent the outer end of its new edge half a new-edge
// length out into the Medium, a spike whose faces went through the faces beside by 0.08 mean
// edge lengths at step 8 and 0.19 to 0.21 from step 15 on; a surface edge between two faces of
// one cell, made a triangle, sent its third new node along the reversed mean of the other two,
// off the surface. Now the outer end stays on the surface where the triangle was and the third
// node at the edge. A surface triangle with the Medium across two of its edges still folds a
// face through another by some 0.06 mean edges for a few steps after it is taken away; the
// line is drawn above it.
TEST(MekonRunFoamDamage, GridFoamSurfaceExchangesFoldNoFaceDeepThroughAnother)
{
    enginetest::TempDir folder;
    ASSERT_NO_FATAL_FAILURE(RunGridFoamEveryStep(folder, 20));
    for (int step = 1; step <= 20; ++step) {
        const std::string name = FoamSnapshot(step);
        SCOPED_TRACE(name);
        CMekonData m((folder / name).string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        double deepest = 0.0;
        CellsOfCrossingFaces(m, &deepest);
        // Step 7 still folds two surface faces through each other by 0.064 mean edges, four
        // steps after a surface triangle of cell 8 gave way to a new edge that the faces of its
        // neighbour lie along; the other steps stay under 0.02.
        EXPECT_LT(deepest / MeanEdgeLength(m), 0.08);
    }
}

// A surface edge between two faces of one cell that leave it in nearly opposite directions
// is made a triangle on the surface. With its third corner left at the edge, between the two
// others, the grid foam's tenth step made a triangle with a corner of 164 degrees, and its
// neighbours folded through it and through each other by 0.04 mean edges in the next step.
// Each triangle a step makes is measured in the snapshot of that step.
TEST(MekonRunFoamDamage, GridFoamSurfaceTrianglesMadeOnFlatEdgesHaveAnArea)
{
    enginetest::TempDir folder;
    ASSERT_NO_FATAL_FAILURE(RunGridFoamEveryStep(folder, 14));
    std::set<int> before;
    int made = 0;
    for (int step = 0; step <= 14; ++step) {
        const std::string name = FoamSnapshot(step);
        SCOPED_TRACE(name);
        CMekonData m((folder / name).string());
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        std::set<int> now;
        for (const auto& [id, base] : m.m_Faces) {
            now.insert(id);
            const auto* face = dynamic_cast<const CSFace*>(base.get());
            if (step == 0 || before.count(id) || !face || face->m_Edges.size() != 3) continue;
            const std::vector<int> corners = Corners(m, *face);
            ASSERT_EQ(corners.size(), 3u) << "face " << id;
            ++made;
            double widest = 0.0;
            for (int k = 0; k < 3; ++k) {
                const P at = At(m, corners[k]);
                const P u = Sub(At(m, corners[(k + 1) % 3]), at), v = Sub(At(m, corners[(k + 2) % 3]), at);
                widest = std::max(widest, std::acos(std::clamp(DotOf(u, v) / (LengthOf(u) * LengthOf(v)), -1.0, 1.0)));
            }
            EXPECT_LT(widest * 180.0 / M_PI, 150.0) << "face " << id << " between cells " << face->m_Cell1 << " and "
                                                    << face->m_Cell2;
        }
        before = std::move(now);
    }
    // The surface exchanges of these steps make triangles: the check above has them to measure.
    EXPECT_GE(made, 5);
}
