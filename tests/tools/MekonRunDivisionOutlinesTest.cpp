#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// Divisions under "Mitosis" leave cells whose outlines are simple polygons, step after step.
// The outlines are read from the snapshots and tested here by a crossing test of our own.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;

struct Point {
    double x = 0.0, y = 0.0;
};

struct Snapshot {
    std::map<int, Point> nodes;
    std::map<int, std::pair<int, int>> edges;   // end nodes
    std::map<int, std::vector<int>> cells;      // Cell2D id -> edge ids in boundary order
    std::map<int, std::string> heldByDivision;  // node id -> its "DivisionHeld" condition line
};

Snapshot ReadSnapshot(const fs::path& file)
{
    Snapshot s;
    std::istringstream in(ReadAll(file));
    std::string line, section;
    int cell = -1;
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_", 0) == 0) {
            section = line;
            cell = -1;
            continue;
        }
        std::istringstream words(line);
        if (section == "BEGIN_NODES") {
            int id = 0;
            Point p;
            if (words >> id >> p.x >> p.y) s.nodes[id] = p;
        } else if (section == "BEGIN_ALLEDGES") {
            int id = 0, a = 0, b = 0;
            std::string kind;
            if (words >> id >> kind >> a >> b && kind == "Edge2D") s.edges[id] = {a, b};
        } else if (section == "BEGIN_ELEMENTS") {
            std::string first;
            if (!(words >> first)) continue;
            if (first == "Edges" || first == "CONT") {
                if (cell < 0) continue;
                for (std::string w; words >> w;)
                    if (w != "CONT") s.cells[cell].push_back(std::stoi(w));
            } else {
                std::string kind;
                words >> kind;
                cell = kind == "Cell2D" ? std::stoi(first) : -1;
            }
        } else if (section == "BEGIN_BOUNDARY_CONDITIONS") {
            std::string name, kind;
            int node = 0;
            if (words >> name >> kind >> node && name.rfind("DivisionHeld", 0) == 0) s.heldByDivision[node] = line;
        }
    }
    return s;
}

double Cross(const Point& o, const Point& a, const Point& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether the segments a-b and c-d meet at a point inside both (touching counts).
bool Meet(const Point& a, const Point& b, const Point& c, const Point& d)
{
    const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0) || d1 == 0 || d2 == 0) &&
           ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0) || d3 == 0 || d4 == 0) &&
           std::max(std::min(a.x, b.x), std::min(c.x, d.x)) <= std::min(std::max(a.x, b.x), std::max(c.x, d.x)) &&
           std::max(std::min(a.y, b.y), std::min(c.y, d.y)) <= std::min(std::max(a.y, b.y), std::max(c.y, d.y));
}

// What is wrong with the cell's outline: "" for a simple counter-clockwise polygon, whose area
// then goes to `areaOut` when given.
std::string OutlineFault(const Snapshot& s, const std::vector<int>& edges, double* areaOut = nullptr)
{
    const std::size_t n = edges.size();
    if (n < 3) return "fewer than three edges";
    std::vector<int> loop;   // node k starts edge k
    for (std::size_t k = 0; k < n; ++k) {
        const auto here = s.edges.find(edges[k]), next = s.edges.find(edges[(k + 1) % n]);
        if (here == s.edges.end() || next == s.edges.end()) return "an edge missing from the edge list";
        const auto [a, b] = here->second;
        const auto [c, d] = next->second;
        if (b == c || b == d) loop.push_back(a);
        else if (a == c || a == d) loop.push_back(b);
        else return "edges " + std::to_string(edges[k]) + " and " + std::to_string(edges[(k + 1) % n]) + " do not meet";
    }
    std::vector<Point> p;
    for (int id : loop) {
        const auto it = s.nodes.find(id);
        if (it == s.nodes.end()) return "node " + std::to_string(id) + " missing";
        p.push_back(it->second);
    }
    double area = 0.0;
    for (std::size_t k = 0; k < n; ++k) area += p[k].x * p[(k + 1) % n].y - p[(k + 1) % n].x * p[k].y;
    if (!(area > 0.0)) return "turned over (signed area " + std::to_string(area / 2) + ")";
    if (areaOut) *areaOut = area / 2;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;   // neighbours round the loop
            if (Meet(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n]))
                return "the side from node " + std::to_string(loop[i]) + " to " + std::to_string(loop[(i + 1) % n]) +
                       " meets the side from node " + std::to_string(loop[j]) + " to " +
                       std::to_string(loop[(j + 1) % n]);
        }
    return "";
}

// The bundled patch with its mitosis rule, copied into the test's folder.
fs::path CopyDividingPatch(const Folder& folder)
{
    const fs::path model = folder / "pulled-patch-mitosis.txt";
    fs::copy_file(fs::path(KORVO_TEST_DATA) / "engine/cell2d/pulled-patch-mitosis.txt", model);
    return model;
}

// Its snapshot of a step (every step is written).
fs::path DividingPatchSnapshot(const Folder& folder, int step)
{
    char name[64];
    std::snprintf(name, sizeof name, "pulled-patch-mitosis.%011.4f.txt", static_cast<double>(step));
    return folder / name;
}

}  // namespace

// The pulled patch with every cell dividing as soon as it may. Two faults crossed its outlines:
// a new node put on the held left side was free, and the growing daughters pushed it out past
// the held corner next to it (cells 1, 91, 79 and 98 crossed over themselves by step 13); and
// in a cell with a notch the straight cut between the two division points ran outside the cell,
// so that a daughter was crossed from its birth. Two more crossed it from step 23, where the
// tissue, grown from 30 cells to over 300, moves by more than its short edges are long in a
// step: an edge folded by the step had its ends put back by their whole displacements, left
// behind by the cells around them (cells 59 and 299 crossed at step 23); and an exchanged edge,
// turned a quarter turn, ran out of the thin tip of a cell at its junction (cell 139 at step
// 24). Three more cut slivers off notched cells, a daughter of a hundredth of its mother or
// less, which then had to regrow its sister's area in five steps and threw its neighbours over
// (cell 172 crossed from step 25): a wall kept inside the cell ended where it first met the
// outline, at the notch beside its first edge (cell 372 born with an area of 0.97 at step 24);
// the wall through the centroid went to the edge first in the list that the line met, also
// behind the first edge, away from the centroid (cell 458, 0.15, at step 26); and a wall
// between the two sides of a notch's corner ran outside the cell, its daughter turned over at
// birth. Its edge cells (typed "Border2" from the first pass, a type their daughters keep) had
// no line tension in the patch's table, and the pull drew them into needles that folded from
// step 27. With that tension, one fold was left (cell 168 from step 16 to step 29): a division
// put a free junction 0.6 from a node held on the fastened side, and the growing cell beside it
// pushed the junction across the held side, where no neighbour exchange reaches (an edge at a
// held node is never exchanged); the free junction now joins the held node. Every cell of
// every snapshot of the whole run is simple, every cell is born with at least a tenth of the
// smallest cell of the step before, the run ends with 0, and every node put on the held side
// stays where it was made.
TEST(MekonRunDivisionOutlines, EveryCellOfADividingPatchStaysSimpleAtEveryStep)
{
    Folder folder;
    const fs::path model = CopyDividingPatch(folder);
    const int steps = 40;
    const Result r = RunMekon(folder, Quoted(model) + " --steps " + std::to_string(steps));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Edge 271 between cells 38 and 157 is folded at node 190, which a division holds on the "
                         "fastened side: its free end 336 joins node 190"),
              std::string::npos)
        << r.out;

    std::map<int, Point> heldAt;   // where each held division node was first seen
    std::map<int, double> lastAreas;   // the cells of the step before, by id
    std::size_t cells = 0, snapshots = 0;
    for (int step = 0; step <= steps; ++step) {
        const fs::path file = DividingPatchSnapshot(folder, step);
        if (!fs::exists(file)) {
            ADD_FAILURE() << "no snapshot " << file.filename();
            continue;
        }
        ++snapshots;
        const Snapshot s = ReadSnapshot(file);
        cells = s.cells.size();
        std::map<int, double> areas;
        for (const auto& [id, edges] : s.cells) {
            const std::string fault = OutlineFault(s, edges, &areas[id]);
            EXPECT_EQ(fault, "") << "cell " << id << " at step " << step;
        }
        double smallest = 0.0;
        for (const auto& [id, area] : lastAreas) smallest = smallest == 0.0 ? area : std::min(smallest, area);
        for (const auto& [id, area] : areas)
            if (!lastAreas.empty() && !lastAreas.count(id))
                EXPECT_GT(area, 0.1 * smallest) << "cell " << id << " born at step " << step;
        lastAreas = areas;
        for (const auto& [node, line] : s.heldByDivision) {
            EXPECT_NE(line.find("DX\t0\tDY\t0"), std::string::npos) << line;
            const auto at = s.nodes.find(node);
            ASSERT_NE(at, s.nodes.end()) << line;
            const auto first = heldAt.emplace(node, at->second).first->second;
            // Held: the solve moves it by rounding only.
            EXPECT_NEAR(first.x, at->second.x, 1e-9) << "node " << node << " at step " << step;
            EXPECT_NEAR(first.y, at->second.y, 1e-9) << "node " << node << " at step " << step;
        }
    }
    EXPECT_EQ(snapshots, static_cast<std::size_t>(steps + 1));
    EXPECT_GT(cells, 1500u) << "the cells divided";
    EXPECT_FALSE(heldAt.empty()) << "divisions put nodes on the held side";
}

// Without a "MitosisSecondEdge" line the wall runs from the first edge's midpoint through the
// centroid (a zero kernel would instead take the edge next to the first and cut a corner, an
// eighth of a hexagon, off the cell). A wall through the centroid of a convex cell leaves each
// daughter at least 4/9 of it: after the first step, whose seven divisions cut the patch's
// regular hexagons of area 259.81 (held by their area condition), no cell is smaller.
TEST(MekonRunDivisionOutlines, WithoutASecondEdgeLineTheWallRunsThroughTheCentroid)
{
    Folder folder;
    const fs::path model = CopyDividingPatch(folder);
    const Result r = RunMekon(folder, Quoted(model) + " --steps 1");
    ASSERT_EQ(r.status, 0) << r.err;
    const Snapshot s = ReadSnapshot(DividingPatchSnapshot(folder, 1));
    EXPECT_GT(s.cells.size(), 30u) << "the cells divided";
    for (const auto& [id, edges] : s.cells) {
        double area = 0.0;
        ASSERT_EQ(OutlineFault(s, edges, &area), "") << "cell " << id;
        EXPECT_GT(area, 4.0 / 9.0 * 259.81 * 0.99) << "cell " << id;
    }
}

// The same patch with no line tension on the edges of its edge cells (its table giving
// "Border2" and "Border" 0) is damaged from step 27: its division rule (the edge towards the
// neighbour of fewest sides, the wall through the centroid) takes no account of a cell's shape,
// cuts elongated cells along their length, and the pull draws the untensed edge cells into
// needles that fold. The run says at which step the damage began and in which cells: the
// first snapshot that our own test finds damaged, and cells damaged in it.
TEST(MekonRunDivisionOutlines, ADamagedRunSaysTheStepAndCellsWhereTheDamageBegan)
{
    Folder folder;
    const fs::path model = CopyDividingPatch(folder);
    const std::string untensed = enginetest::WithUntensedEdgeCells(ReadAll(model));
    ASSERT_FALSE(untensed.empty());
    enginetest::WriteAll(model, untensed);
    const int steps = 40;
    const Result r = RunMekon(folder, Quoted(model) + " --steps " + std::to_string(steps));
    ASSERT_EQ(r.status, 6) << r.err;

    int firstDamaged = -1;
    std::vector<int> damaged;
    for (int step = 0; step <= steps && firstDamaged < 0; ++step) {
        const Snapshot s = ReadSnapshot(DividingPatchSnapshot(folder, step));
        for (const auto& [id, edges] : s.cells)
            if (!OutlineFault(s, edges).empty()) damaged.push_back(id);
        if (!damaged.empty()) firstDamaged = step;
    }
    ASSERT_GT(firstDamaged, 0) << "the run is damaged somewhere";
    const std::string said = "The damage began at step " + std::to_string(firstDamaged) + ", in cell";
    const std::size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    // The cells named there ("cell 7" or "cells 7, 9 and 2 more") are damaged in that snapshot.
    std::string rest = r.err.substr(at + said.size());
    if (!rest.empty() && rest[0] == 's') rest.erase(0, 1);
    rest = rest.substr(0, rest.find('.'));
    std::replace(rest.begin(), rest.end(), ',', ' ');
    std::istringstream named(rest);
    int count = 0;
    for (std::string id; named >> id && std::isdigit(static_cast<unsigned char>(id[0]));) {
        const int cell = std::stoi(id);
        EXPECT_NE(std::find(damaged.begin(), damaged.end(), cell), damaged.end()) << "cell " << cell << ": " << r.err;
        ++count;
    }
    EXPECT_GT(count, 0) << r.err;
}
