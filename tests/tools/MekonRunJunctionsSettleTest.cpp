#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ToolRun.h"

// Junctions and folds through mekon-run, each model run to its own end with a snapshot at
// every step, read back here with a reader and a crossing test of the test's own (not the
// engine's): a junction whose edge shrinks both ways round settles after it has flipped back
// once, each flip back is said, and edges at a held node or across a squeezed neck of a cell
// leave no cell crossed over itself.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using tooltest::Quoted;
using tooltest::RunMekon;

struct Point {
    double x = 0.0, y = 0.0;
};

// What a snapshot holds of a flat tissue: node positions, the edges' end nodes and cells, and
// each Cell2D's edge list.
struct Tissue {
    int step = -1;
    std::map<int, Point> nodes;
    struct Edge {
        int n1 = 0, n2 = 0, c1 = 0, c2 = 0;
    };
    std::map<int, Edge> edges;
    std::map<int, std::vector<int>> cells;
};

Tissue ReadTissue(const fs::path& file)
{
    Tissue t;
    std::ifstream in(file);
    std::string line, block;
    int cell = -1;
    bool more = false;   // the last "Edges" line ended with "CONT"
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_", 0) == 0) {
            block = line.substr(0, line.find_first_of(" \t\r"));
            cell = -1;
            more = false;
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        if (block == "BEGIN_CONTROLS" && w[0] == "ActiveStep" && w.size() > 1) t.step = std::stoi(w[1]);
        if (block == "BEGIN_NODES" && w.size() >= 3) t.nodes[std::stoi(w[0])] = {std::stod(w[1]), std::stod(w[2])};
        if (block == "BEGIN_ALLEDGES" && w.size() >= 6 && w[1] == "Edge2D")
            t.edges[std::stoi(w[0])] = {std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]), std::stoi(w[5])};
        if (block != "BEGIN_ELEMENTS") continue;
        if (more) {
            for (const std::string& s : w)
                if (s != "CONT") t.cells[cell].push_back(std::stoi(s));
            more = w.back() == "CONT";
        } else if (line[0] != '\t' && line[0] != ' ' && w.size() > 1) {
            cell = w[1] == "Cell2D" ? std::stoi(w[0]) : -1;
        } else if (cell >= 0 && w[0] == "Edges") {
            for (std::size_t k = 1; k < w.size(); ++k)
                if (w[k] != "CONT") t.cells[cell].push_back(std::stoi(w[k]));
            more = w.back() == "CONT";
        }
    }
    return t;
}

// Which way r lies from p -> q.
double Turn(const Point& p, const Point& q, const Point& r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); }

bool ProperlyCross(const Point& a, const Point& b, const Point& c, const Point& d)
{
    const double d1 = Turn(c, d, a), d2 = Turn(c, d, b), d3 = Turn(a, b, c), d4 = Turn(a, b, d);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// The cells of the tissue whose outline (its edges chained end to end) crosses itself, or
// whose edges do not close into one loop.
std::vector<int> DamagedCells(const Tissue& t)
{
    std::vector<int> damaged;
    for (const auto& [id, list] : t.cells) {
        std::vector<Tissue::Edge> e;
        for (int k : list)
            if (const auto found = t.edges.find(k); found != t.edges.end()) e.push_back(found->second);
        if (e.size() < 3 || e.size() != list.size()) {
            damaged.push_back(id);
            continue;
        }
        int a = e[0].n1, b = e[0].n2;
        if (b != e[1].n1 && b != e[1].n2) std::swap(a, b);
        std::vector<int> loop{a, b};
        bool closed = true;
        for (std::size_t k = 1; k < e.size() && closed; ++k) {
            if (e[k].n1 == loop.back()) loop.push_back(e[k].n2);
            else if (e[k].n2 == loop.back()) loop.push_back(e[k].n1);
            else closed = false;
        }
        if (!closed || loop.back() != loop.front()) {
            damaged.push_back(id);
            continue;
        }
        loop.pop_back();
        const std::size_t n = loop.size();
        bool crossed = false;
        for (std::size_t i = 0; i < n && !crossed; ++i)
            for (std::size_t j = i + 2; j < n && !crossed; ++j) {
                if (i == 0 && j == n - 1) continue;
                crossed = ProperlyCross(t.nodes.at(loop[i]), t.nodes.at(loop[(i + 1) % n]), t.nodes.at(loop[j]),
                                        t.nodes.at(loop[(j + 1) % n]));
            }
        if (crossed) damaged.push_back(id);
    }
    return damaged;
}

// The run's snapshots in step order.
std::vector<Tissue> Snapshots(const fs::path& folder, const std::string& stem)
{
    std::vector<Tissue> all;
    const std::regex name(stem + "\\.[0-9]{6}\\.[0-9]{4}\\.txt");
    for (const auto& entry : fs::directory_iterator(folder))
        if (std::regex_match(entry.path().filename().string(), name)) all.push_back(ReadTissue(entry.path()));
    std::sort(all.begin(), all.end(), [](const Tissue& a, const Tissue& b) { return a.step < b.step; });
    return all;
}

// The model with a snapshot at every step.
void WriteEveryStep(const fs::path& from, const fs::path& to)
{
    std::string text = ReadAll(from);
    const std::size_t at = text.find("\nOutputEvery\t");
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, text.find('\n', at + 1) - at, "\nOutputEvery\t1");
    enginetest::WriteAll(to, text);
}

// Every snapshot whole; the first damaged one named.
void ExpectWholeAtEveryStep(const std::vector<Tissue>& snapshots)
{
    for (const Tissue& t : snapshots) {
        const std::vector<int> damaged = DamagedCells(t);
        if (damaged.empty()) continue;
        ADD_FAILURE() << "cell " << damaged.front() << " is crossed over itself at step " << t.step << " ("
                      << damaged.size() << " cells)";
        return;
    }
}

fs::path SortingData(const char* name) { return fs::path(KORVO_TEST_DATA) / "engine" / "sorting" / name; }

// A 100-cell tissue of the Cell Sorting Setup, as the set-up made it (it seeds itself from the
// clock), run to its end: no cell crossed over itself at any step, every flip back (an edge
// given back to two cells it lay between before) said in the log, no edge changing its cells
// more than four times, and a junction settled after it flipped back.
void ExpectJunctionsSettle(const char* fixture)
{
    enginetest::TempDir folder;
    WriteEveryStep(SortingData(fixture), folder / "tissue.txt");
    const tooltest::Result r = RunMekon(folder, Quoted(folder / "tissue.txt"));
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_NE(r.err.find("mekon-run: run ended at step 1000,"), std::string::npos) << r.err;
    const std::string log = ReadAll(folder / "tissueLog.txt");
    const std::vector<Tissue> snapshots = Snapshots(folder.Path(), "tissue");
    ASSERT_EQ(snapshots.size(), 1001u);
    ExpectWholeAtEveryStep(snapshots);
    // Each edge's cell pairs as the snapshots show them; an edge id that goes away starts
    // afresh (a new edge may take it).
    std::map<int, std::vector<std::pair<int, int>>> pairs;
    int flipBacks = 0;
    for (const Tissue& t : snapshots) {
        for (auto it = pairs.begin(); it != pairs.end();) it = t.edges.count(it->first) ? std::next(it) : pairs.erase(it);
        for (const auto& [id, e] : t.edges) {
            const std::pair<int, int> now = std::minmax(e.c1, e.c2);
            auto& seen = pairs[id];
            if (!seen.empty() && seen.back() == now) continue;
            if (std::find(seen.begin(), seen.end(), now) != seen.end()) {
                ++flipBacks;
                const std::string said = "Edge " + std::to_string(id) + " flips back at step " + std::to_string(t.step) + ":";
                EXPECT_NE(log.find(said), std::string::npos) << said;
            }
            seen.push_back(now);
            EXPECT_LE(seen.size(), 5u) << "edge " << id << " changes its cells a fifth time at step " << t.step;
        }
    }
    EXPECT_GT(flipBacks, 0);
    EXPECT_NE(log.find("which flipped back after its hold, is short again before it grew"), std::string::npos) << log;
}

}  // namespace

// In each of these tissues a junction's edge shrank both ways round: held for its 100 steps and
// handed back, it was short again at once, held again and handed over again, every 101 steps to
// the end of the run, silently (sorting-100: edges 418 and 10 eight times each; seed 59730: edge
// 63 ten times; seed 59709: edges 70 and 556 six times). The edge that flips back is now said
// each time, and one short again after a flip back settles, its two ends joined where the four
// cells meet. One test each, so that they run side by side.
TEST(MekonRunJunctionsSettle, SortingTissueSettlesTheJunctionsThatFlipBack) { ExpectJunctionsSettle("sorting-100.txt"); }

TEST(MekonRunJunctionsSettle, SortingTissueOfSeed59709SettlesTheJunctionsThatFlipBack)
{
    ExpectJunctionsSettle("sorting-100-seed59709.txt");
}

TEST(MekonRunJunctionsSettle, SortingTissueOfSeed59730SettlesTheJunctionsThatFlipBack)
{
    ExpectJunctionsSettle("sorting-100-seed59730.txt");
}

// The jittered 10 x 10 honeycomb of node-based cells, converted to Cell2D in the window: edge
// 214 on the tissue's border, between node 156 (held by "Hold156") and a free junction, is never
// exchanged for its held end; it shrank to a twentieth of MinLength, and at step 148 the pass
// pushed its free end across the held node, leaving cell 61 crossed over itself (status 6). The
// free end now joins the held node, as a border edge collapses into one node; the run ends
// whole, at every step.
TEST(MekonRunJunctionsSettle, ConvertedHoneycombRunsWholeToItsEnd)
{
    const korvoprogram::Folder folder("junctions_honeycomb");
    const tooltest::Result made =
        tooltest::RunProgram(folder.Path(), "python3",
                             Quoted(fs::path(KORVO_EXAMPLES) / "make_cell_honeycomb.py") +
                                 " --rows 10 --cols 10 --jitter 0.5 --seed 3 --steps 200 " + Quoted(folder / "cells.txt"));
    ASSERT_EQ(made.status, 0) << made.err;
    std::ofstream(folder / "steps.txt") << "command Convert Cell To Cell2D\ndialog set File = "
                                        << (folder / "converted.txt").string() << "\ndialog ok\ncommand &Save\n";
    const korvoprogram::KorvoRun converted = korvoprogram::RunKorvoIn(
        folder.Path(), Quoted(folder / "cells.txt") + " --script " + Quoted(folder / "steps.txt"), {}, 120);
    ASSERT_EQ(converted.status, 0) << korvoprogram::Said(folder.Path());
    const fs::path run = folder / "run";
    fs::create_directories(run);
    WriteEveryStep(folder / "converted.txt", run / "honeycomb.txt");
    const tooltest::Result r = tooltest::RunProgram(run, MEKON_RUN_PATH, Quoted(run / "honeycomb.txt"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("mekon-run: run ended at step 200,"), std::string::npos) << r.err;
    const std::vector<Tissue> snapshots = Snapshots(run, "honeycomb");
    ASSERT_EQ(snapshots.size(), 201u);
    ExpectWholeAtEveryStep(snapshots);
}

// The Cell Sorting Setup's tissue of seed 505 at step 700, run to its own end (step 1000):
// cell 74's neck is squeezed shut between cells 62 and 83 (its node 513 stopped on edge 691 at
// step 733), and at step 886 node 591 of the neck's other side went through edge 701 within
// MinLength of its end node 601. A corner within MinLength of a side's end was left to the
// neighbour exchange, which turns only a short edge joining the two; none joins them, and cell
// 74 stayed crossed over itself to the end (status 6). Such a corner is stopped on the side too.
TEST(MekonRunJunctionsSettle, SqueezedNeckRunsWholeToItsEnd)
{
    enginetest::TempDir folder;
    WriteEveryStep(SortingData("sorting-100-neck-step700.txt"), folder / "neck.txt");
    const tooltest::Result r = RunMekon(folder, Quoted(folder / "neck.txt"));
    EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
    EXPECT_NE(r.err.find("mekon-run: run ended at step 1000,"), std::string::npos) << r.err;
    const std::vector<Tissue> snapshots = Snapshots(folder.Path(), "neck");
    ASSERT_EQ(snapshots.size(), 301u);
    ExpectWholeAtEveryStep(snapshots);
}

namespace {

// Five cells of an XY tissue round the short edge 1, from node 1 at (-1, 0) to node 2 at
// (1, 0): cell 1 above, cell 2 below, cell 3 past node 1, and past node 2 cells 4 and 5, parted
// by edge 14, so that node 2 ends four edges. `reversed` names edge 1 from node 2 to node 1
// (cell 2 its first cell), so that the node of four edges is its first end; `splitLeft` parts
// cell 3 too, by edge 18 from node 1 to node 12 at (-9, 0), so that both ends have four edges.
std::string FourEdgeJunction(bool reversed, bool splitLeft)
{
    constexpr int M = 10000001;
    std::map<int, Point> nodes{{1, {-1, 0}}, {2, {1, 0}},  {3, {-3, 5}},  {4, {3, 5}},   {5, {-3, -5}}, {6, {3, -5}},
                               {7, {9, 6}},  {8, {9, -6}}, {9, {-9, -5}}, {10, {-9, 5}}, {11, {9, 0}}};
    std::map<int, std::array<int, 4>> edges{
        {1, {1, 2, 1, 2}},  {2, {2, 4, 1, 4}},   {3, {4, 3, 1, M}},  {4, {3, 1, 1, 3}},  {5, {7, 4, 4, M}},
        {7, {6, 8, 5, M}},  {8, {2, 6, 5, 2}},   {9, {5, 6, 2, M}},  {10, {1, 5, 2, 3}}, {11, {9, 5, 3, M}},
        {12, {10, 9, 3, M}}, {13, {3, 10, 3, M}}, {14, {2, 11, 4, 5}}, {15, {11, 7, 4, M}}, {16, {8, 11, 5, M}}};
    std::map<int, std::vector<int>> cells{
        {1, {1, 2, 3, 4}}, {2, {10, 9, 8, 1}}, {3, {4, 13, 12, 11, 10}}, {4, {14, 15, 5, 2}}, {5, {8, 7, 16, 14}}};
    if (reversed) edges[1] = {2, 1, 2, 1};
    if (splitLeft) {
        nodes[12] = {-9, 0};
        edges[12] = {10, 12, 3, M};
        edges[17] = {12, 9, 6, M};
        edges[18] = {12, 1, 3, 6};
        edges[11] = {9, 5, 6, M};
        edges[10] = {1, 5, 2, 6};
        cells[3] = {4, 13, 12, 18};
        cells[6] = {18, 17, 11, 10};
    }
    std::ostringstream out;
    out << "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n";
    for (const auto& [id, p] : nodes) out << id << '\t' << p.x << '\t' << p.y << '\t' << p.x << '\t' << p.y << '\n';
    out << "\nBEGIN_ALLEDGES\n";
    for (const auto& [id, e] : edges)
        out << id << "\tEdge2D\t" << e[0] << '\t' << e[1] << '\t' << e[2] << '\t' << e[3] << "\tAge 0\tOrientation 0\n";
    out << "\nBEGIN_ELEMENTS\n";
    for (const auto& [id, list] : cells) {
        out << id << "\tCell2D\tVI1\tECCell1\t(0,255,0)\tNormal\t1\t0\n\tEdges";
        for (int e : list) out << '\t' << e;
        out << '\n';
    }
    out << "\nBEGIN_MATERIALS\nVI1\t1\t0\n\nBEGIN_ELEMENT_CONTROLS\nECCell1\tPlaneStrain\t0\t5\t5.1\tVolumeConstraint\t-1\n"
           "\tNormal\tWound\tMedium\tBorder2\tBorder\n\t10\t10\t10\t10\t10\t\n\t\t0\t10\t10\t10\t\n\t\t\t0\t10\t10\t\n"
           "\t\t\t\t10\t10\t\n\t\t\t\t\t10\t\n\nBEGIN_BOUNDARY_CONDITIONS\n2\tNode\t9\tDX\t0\tDY\t0\t\n3\tNode\t8\tDY\t0\t\n\n"
           "BEGIN_CONTROLS\nStartingTime\t0\nNumberSteps\t1\nStepSize\t0.000001\nOutputEvery\t1\nOutputEveryData\t1\n"
           "Solver\tUmfPack\nRandomSeed\t777\n";
    return out.str();
}

}  // namespace

// The exchange of a short edge that ends at a node of four edges moved only the edge between
// the cells just past that end: the cell beyond it, and the cell below the edge, were left open
// at the node ("Cell2D 2 is not closed"), the run ended with status 0, and the snapshot it wrote
// was refused when read back. The cells past that end now follow the edge's other end (or, where
// a node would be left with more than four edges, the exchange is refused and said): every cell
// of every snapshot closes one loop, does not cross itself, and the snapshot runs on.
TEST(MekonRunJunctionsSettle, AnExchangeAtANodeOfFourEdgesLeavesEveryCellClosed)
{
    struct Case {
        const char* name;
        bool reversed, splitLeft;
        std::pair<int, int> parts;   // the cells edge 1 lies between after the step
        const char* said;            // the refusal the log holds, "" for none
    };
    const Case cases[] = {
        {"four edges at the short edge's second end", false, false, {3, 4}, ""},
        {"four edges at its first end", true, false, {3, 5}, ""},
        {"four edges at both ends", false, true, {1, 2},
         "Neighbour exchange of edge 1 refused: its end node 2 has more than three edges, which would leave node 1 with 5 "
         "edges, more than four"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir folder;
        enginetest::WriteAll(folder / "four.txt", FourEdgeJunction(c.reversed, c.splitLeft));
        const tooltest::Result r = RunMekon(folder, Quoted(folder / "four.txt") + " --steps 1");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string log = ReadAll(folder / "fourLog.txt");
        const fs::path first = folder / "four.000000.000000.txt", last = folder / "four.000000.000001.txt";
        ASSERT_TRUE(fs::exists(first) && fs::exists(last)) << r.out << r.err;
        for (const fs::path& snapshot : {first, last})
            EXPECT_EQ(DamagedCells(ReadTissue(snapshot)), std::vector<int>{}) << snapshot.filename();
        const Tissue after = ReadTissue(last);
        ASSERT_TRUE(after.edges.count(1));
        const std::pair<int, int> parts = std::minmax(after.edges.at(1).c1, after.edges.at(1).c2);
        EXPECT_EQ(parts, c.parts) << log;
        if (*c.said) EXPECT_NE(log.find(c.said), std::string::npos) << log;
        // The snapshot the run ended with reads back and runs on.
        fs::create_directories(folder / "on");
        fs::copy_file(last, folder / "on" / last.filename());
        const tooltest::Result on = RunMekon(folder, Quoted(folder / "on" / last.filename()) + " --steps 1");
        EXPECT_EQ(on.status, 0) << on.out << on.err;
    }
}
