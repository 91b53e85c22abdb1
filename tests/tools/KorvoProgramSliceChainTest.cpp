// The slice commands one after the other, as a user chains them through the workbench's menus:
// each takes what the one before it left in the folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/CSFace.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "tests/conversion/SliceModels.h"
#include "tests/tools/KorvoProgram.h"
#include "tests/tools/TensionTable.h"
#include "tests/tools/ToolRun.h"

namespace {

using namespace korvoprogram;

// A slice of a columnar tissue: an n x n grid of square cells of `side` over (10, 10) to
// (10 + n side, 10 + n side), its nodes numbered from `firstNode` row by row, its cells numbered
// `firstCell` + a shuffle of 0 .. n n - 1, as a segmentation numbers the cells of each slice
// on its own.
std::unique_ptr<CMekonData> GridSlice(int n, double side, int firstNode, int firstCell, unsigned seed,
                                      const std::string& path) {
    std::map<int, Vector2> nodes;
    auto node = [&](int i, int j) { return firstNode + j * (n + 1) + i; };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) nodes[node(i, j)] = Vector2(10.0 + side * i, 10.0 + side * j);
    std::vector<int> ids(static_cast<std::size_t>(n * n));
    for (int k = 0; k < n * n; ++k) ids[static_cast<std::size_t>(k)] = firstCell + k;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
    std::map<int, std::vector<int>> cells;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            cells[ids[static_cast<std::size_t>(j * n + i)]] = {node(i, j), node(i + 1, j), node(i + 1, j + 1),
                                                               node(i, j + 1)};
    return slicemodels::PolygonModel(nodes, cells, path);
}

// Seven slices stack.0001.txt ... stack.0007.txt of one tissue 100 across: 5 x 5 cells in the
// first three, 4 x 4 below, every slice numbering its cells on its own (slice k from 100 k);
// the number prompt starts at the spacing 10.
void WriteGridStack(const Folder& folder) {
    std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
    for (int k = 1; k <= 7; ++k) {
        const fs::path path = folder / ("stack.000" + std::to_string(k) + ".txt");
        const int n = k <= 3 ? 5 : 4;
        auto model = GridSlice(n, 100.0 / n, 1, 100 * k, static_cast<unsigned>(k), path.string());
        ASSERT_EQ(WriteModelFile(*model, path.string(), false), 1) << path;
    }
}

double Area(const CMekonData& model, const std::vector<int>& ring) {
    double twice = 0.0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const Node* a = model.FindNode(ring[k]);
        const Node* b = model.FindNode(ring[(k + 1) % ring.size()]);
        twice += a->m_Current[0] * b->m_Current[1] - b->m_Current[0] * a->m_Current[1];
    }
    return std::fabs(0.5 * twice);
}

// The sum of the outline areas of each cell id over the given slice model files.
std::map<int, double> OutlineAreas(const std::vector<fs::path>& files) {
    std::map<int, double> areas;
    for (const fs::path& file : files) {
        CMekonData model(file.string());
        EXPECT_EQ(model.LoadModel(false), 3) << file << ": " << model.LastError();
        for (const auto& [key, element] : model.m_Elements) {
            auto* cell = dynamic_cast<Cell2D*>(element.get());
            if (!cell) continue;
            if (cell->m_NodeIDs.empty()) cell->SetNodesFromEdges();
            areas[cell->m_ID] += Area(model, cell->m_NodeIDs);
        }
    }
    return areas;
}

// The forming points' lines of a "formpts.txt": id -> volume (0 without one).
std::map<int, double> FormingVolumes(const fs::path& file) {
    std::map<int, double> volumes;
    std::istringstream in(ReadAll(file));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        double x, y, z, volume = 0.0;
        std::string id, word;
        int cell = 0;
        if (!(fields >> x >> y >> z >> id >> cell)) continue;
        if (fields >> word >> volume) {}
        volumes[cell] = volume;
    }
    return volumes;
}

std::vector<fs::path> GroupedSnapshots(const Folder& folder) {
    std::vector<fs::path> files;
    for (int k = 1; k <= 7; ++k) files.push_back(folder / ("stack.000" + std::to_string(k) + ".000000.0000.txt"));
    return files;
}

// A stack grouped across its slices, then converted: the conversion takes the grouped slices
// the grouping wrote, in place of the slices they were written from, whichever of them the
// document was opened on, so each group becomes one 3-D cell whose volume is its outlines'
// areas times the spacing. (It converted the ungrouped slices, 139 cells of one outline each,
// or, told to take the grouped ones as slices too, every slice twice.)
TEST(KorvoProgramSliceChain, ConvertingAfterTheGroupingMakesOneCellPerGroup) {
    for (const char* opened : {"stack.0001.txt", "stack.0001.000000.0000.txt"}) {
        SCOPED_TRACE(opened);
        const Folder folder("slice_chain_group_convert");
        WriteGridStack(folder);
        std::ofstream(folder / "group.txt") << "dialog ok\ncommand Group Cells Across Slices\n";
        ASSERT_EQ(RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "group.txt")).status, 0)
            << Said(folder.Path());
        const std::map<int, double> areas = OutlineAreas(GroupedSnapshots(folder));
        ASSERT_GT(areas.size(), 20u);
        ASSERT_LT(areas.size(), 60u);   // grouped: far fewer than the 139 outlines

        // Yes to replacing the grouping's forming points and view.
        std::ofstream(folder / "convert.txt") << "answer yes\ndialog ok\ncommand Convert to CellPE3D Model\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / opened) + " --script " + Quoted(folder / "convert.txt"), {}, 60);
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(run.out.find("7 slices converted"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("stack.0007.000000.0000.txt (of stack.0007.txt)"), std::string::npos) << run.out;

        const std::map<int, double> volumes = FormingVolumes(folder / "formpts.txt");
        ASSERT_EQ(volumes.size(), areas.size());
        for (const auto& [id, area] : areas) {
            ASSERT_TRUE(volumes.count(id)) << "cell " << id;
            EXPECT_NEAR(volumes.at(id), 10.0 * area, 1e-3) << "cell " << id;
        }
        CMekonData model((folder / "voronoi3D.txt").string());
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        std::set<int> cells;
        for (const auto& [key, element] : model.m_Elements)
            if (dynamic_cast<const Cell3D*>(element.get())) cells.insert(element->m_ID);
        std::set<int> groups;
        for (const auto& [id, area] : areas) groups.insert(id);
        EXPECT_EQ(cells, groups);
    }
}

// Four cells in a square 80 across, 1 and 2 below, 3 and 4 above, whose middle junction is
// resolved into a short edge: between 1 and 4 (`oneFour`) or between 2 and 3.
std::unique_ptr<CMekonData> FourCells(bool oneFour, const std::string& path) {
    std::map<int, Vector2> nodes = {{1, {10, 10}}, {2, {50, 10}}, {3, {90, 10}}, {4, {10, 50}},
                                    {5, {90, 50}}, {6, {10, 90}}, {7, {50, 90}}, {8, {90, 90}}};
    std::map<int, std::vector<int>> cells;
    if (oneFour) {
        nodes[9] = {54, 46};    // 1, 2 and 4 meet
        nodes[10] = {46, 54};   // 1, 3 and 4 meet
        cells = {{1, {1, 2, 9, 10, 4}}, {2, {2, 3, 5, 9}}, {3, {4, 10, 7, 6}}, {4, {9, 5, 8, 7, 10}}};
    } else {
        nodes[9] = {46, 46};    // 1, 2 and 3 meet
        nodes[10] = {54, 54};   // 2, 3 and 4 meet
        cells = {{1, {1, 2, 9, 4}}, {2, {2, 3, 5, 10, 9}}, {3, {4, 9, 10, 7, 6}}, {4, {10, 5, 8, 7}}};
    }
    return slicemodels::PolygonModel(nodes, cells, path);
}

// The pairs of cells that share an edge in a model file ("1-4"), the outside left out.
std::set<std::string> Neighbours(const fs::path& file) {
    CMekonData model(file.string());
    EXPECT_EQ(model.LoadModel(false), 3) << file << ": " << model.LastError();
    std::set<std::string> pairs;
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_Cell2 < 10000001 && e->m_Cell1 < 10000001)
            pairs.insert(std::to_string(std::min(e->m_Cell1, e->m_Cell2)) + "-" +
                         std::to_string(std::max(e->m_Cell1, e->m_Cell2)));
    return pairs;
}

// "Check And Fix Meshes" gives every slice the first slice's topology whether or not the user
// keeps an earlier repaired model: answered No for the first slice's, it still matches the
// others to the first (they took the second's, whose 2-3 edge the first lacks), and the
// closing line counts the models written (it said 3 with two written, and 3 with none, with a
// beep).
TEST(KorvoProgramSliceChain, RepairedSlicesShareTheFirstSlicesTopologyWhateverIsKept) {
    const struct {
        const char* name;
        std::vector<int> earlier;   // the slices whose repaired model is there before
        const char* answer;
        std::vector<int> written;
    } cases[] = {
        {"the first slice's kept", {1}, "no", {2, 3}},
        {"every slice's kept", {1, 2, 3}, "no", {}},
        {"the first slice's replaced", {1}, "yes", {1, 2, 3}},
    };
    const std::set<std::string> first = {"1-2", "1-3", "1-4", "2-4", "3-4"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("slice_chain_repair_kept");
        for (int k = 1; k <= 3; ++k) {
            const fs::path path = folder / ("m_C1.00" + std::to_string(k) + ".txt");
            ASSERT_EQ(WriteModelFile(*FourCells(k == 1, path.string()), path.string(), false), 1);
        }
        fs::create_directories(folder / "MekonSlices");
        const std::string earlier = "an earlier repaired model\n";
        for (int k : c.earlier) std::ofstream(folder / "MekonSlices" / ("m_C4.00" + std::to_string(k) + ".txt")) << earlier;
        std::ofstream(folder / "steps.txt") << "answer " << c.answer << "\ndialog ok\ncommand Check And Fix Meshes\n";
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "m_C1.001.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        EXPECT_NE(run.out.find(korvo::Format("Check And Fix Meshes: %zu repaired models written", c.written.size())),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("beep") != std::string::npos, !c.written.empty()) << run.out;
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            const fs::path repaired = folder / "MekonSlices" / ("m_C4.00" + std::to_string(k) + ".txt");
            if (std::find(c.written.begin(), c.written.end(), k) == c.written.end()) {
                EXPECT_EQ(ReadAll(repaired), fs::exists(repaired) ? earlier : "");
                continue;
            }
            EXPECT_EQ(Neighbours(repaired), first);
        }
    }
}

// The slices' nodes stay apart in the 3-D views whatever their ids: a slice numbering its
// nodes from 9990 above one numbering them from 1 (view ids 10000 on met: the second slice's
// faces were built on the first's nodes), each view holding every node of both slices and
// every face lying in its slice. Ids that cannot be kept apart in the node ids a model file
// holds (up to 99999999) are refused before anything is written, naming the slice and the id.
TEST(KorvoProgramSliceChain, SliceViewsKeepTheSlicesNodesApartWhateverTheirIds) {
    const struct {
        const char* name;
        const char* command;
        int firstNode[2];
        const char* refusal;   // "" when the command goes through
    } cases[] = {
        {"grouped, nodes from 9990 and from 1", "Group Cells Across Slices", {9990, 1}, ""},
        {"converted, nodes from 9990 and from 1", "Convert to CellPE3D Model", {9990, 1}, ""},
        {"grouped, a node id of 60000000", "Group Cells Across Slices", {1, 60000000},
         "slice 1 holds the node id 60000035"},
        {"converted, a node id of 60000000", "Convert to CellPE3D Model", {1, 60000000},
         "slice 1 holds the node id 60000035"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder("slice_chain_node_ids");
        std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
        std::vector<std::string> earlier;
        for (int k = 1; k <= 2; ++k) {
            const fs::path path = folder / ("stack.000" + std::to_string(k) + ".txt");
            auto model = GridSlice(5, 20.0, c.firstNode[k - 1], 1 + 100 * k, static_cast<unsigned>(k), path.string());
            ASSERT_EQ(WriteModelFile(*model, path.string(), false), 1) << path;
            earlier.push_back(ReadAll(path));
        }
        std::ofstream(folder / "steps.txt") << "dialog ok\ncommand " << c.command << "\n"
                                            << (c.refusal[0] ? std::string("expect message ") + c.refusal + "\n" : "");
        const KorvoRun run =
            RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
        ASSERT_EQ(run.status, 0) << Said(folder.Path());
        if (c.refusal[0]) {
            EXPECT_FALSE(fs::exists(folder / "SlicesView3D.txt"));
            EXPECT_FALSE(fs::exists(folder / "stack.0001.000000.0000.txt"));
            for (int k = 1; k <= 2; ++k)
                EXPECT_EQ(ReadAll(folder / ("stack.000" + std::to_string(k) + ".txt")), earlier[k - 1]);
            continue;
        }
        CMekonData view((folder / "SlicesView3D.txt").string());
        ASSERT_EQ(view.LoadModel(false), 3) << view.LastError();
        std::map<double, std::set<unsigned>> nodesAt;   // the faces' nodes by height
        for (const auto& [id, face] : view.m_Faces) {
            std::set<double> heights;
            const auto* f = dynamic_cast<const CSFace*>(face.get());
            ASSERT_NE(f, nullptr);
            for (int e : f->m_Edges) {
                const CSEdge* edge = view.FindEdge(e);
                ASSERT_NE(edge, nullptr);
                for (unsigned n : {edge->m_Node1, edge->m_Node2}) {
                    const Node* node = view.FindNode(static_cast<int>(n));
                    ASSERT_NE(node, nullptr) << "face " << id << " node " << n;
                    heights.insert(node->m_Current[2]);
                    nodesAt[node->m_Current[2]].insert(n);
                }
            }
            EXPECT_EQ(heights.size(), 1u) << "face " << id;
        }
        ASSERT_EQ(nodesAt.size(), 2u);
        EXPECT_EQ(nodesAt.at(0.0).size(), 36u);
        EXPECT_EQ(nodesAt.at(-10.0).size(), 36u);
    }
}

// Slice `slice` of a honeycomb tissue of rows x columns hexagons of side 20 (all junctions at
// 120 degrees, on the tissue's edge too), its cells numbered 100 slice +
// a shuffle of 1 .. rows columns as a segmentation numbers each slice on its own. Cell (row j,
// column i) is centred at (40 + sqrt(3) 20 (i + (1 + j % 2) / 2), 40 + 30 (j + 1/2)).
constexpr double kSide = 20.0;
std::unique_ptr<CMekonData> HoneycombSlice(int rows, int columns, int slice, const std::string& path) {
    const double w = std::sqrt(3.0) * kSide, h = 1.5 * kSide;
    std::map<int, Vector2> nodes;
    std::map<int, std::vector<int>> cells;
    auto id = [](int line, int k) { return 100 * line + k + 1; };
    // Line j holds the sides of row j (k of j's parity) and of row j - 1; a side of the row
    // below the line (row j) stands a quarter side lower, one of the row above a quarter higher.
    // The outer lines hold the hexagons' corners between their sides too.
    auto onLine = [&](int line) {
        std::set<int> ks;
        for (int r : {line, line - 1})
            if (r >= 0 && r < rows)
                for (int i = 0; i <= columns; ++i) ks.insert(2 * i + r % 2);
        if (line == 0 || line == rows)
            for (int k = *ks.begin() + 1; k < *ks.rbegin(); k += 2) ks.insert(k);
        return ks;
    };
    for (int line = 0; line <= rows; ++line)
        for (int k : onLine(line)) {
            const double y = 40.0 + h * line + (k % 2 == line % 2 ? 0.25 : -0.25) * kSide;
            nodes[id(line, k)] = Vector2(40.0 + k * w / 2.0, y);
        }
    std::vector<int> ids(static_cast<std::size_t>(rows * columns));
    for (std::size_t k = 0; k < ids.size(); ++k) ids[k] = 100 * slice + 1 + static_cast<int>(k);
    std::shuffle(ids.begin(), ids.end(), std::mt19937(static_cast<unsigned>(slice + 11)));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const int left = 2 * i + j % 2, right = left + 2;
            std::vector<int> ring;
            for (int k : onLine(j))
                if (k >= left && k <= right) ring.push_back(id(j, k));
            std::vector<int> top;
            for (int k : onLine(j + 1))
                if (k >= left && k <= right) top.push_back(id(j + 1, k));
            ring.insert(ring.end(), top.rbegin(), top.rend());
            cells[ids[static_cast<std::size_t>(j * columns + i)]] = ring;
        }
    return slicemodels::PolygonModel(nodes, cells, path);
}

// A stack from its slices to a run of its 3-D model, as a researcher takes it through the
// menus and mekon-run, each step's files checked as the next one takes them: six slices of a
// honeycomb of 8 x 8 columnar cells (hexagons of side 20, every junction at 120 degrees), each
// slice numbering its cells on its own, grouped at spacing 10, given triplets, converted and run.
TEST(KorvoProgramSliceChain, AStackGoesFromItsSlicesThroughTheGroupingAndTheTripletsToARunOfItsModel) {
    const Folder folder("slice_chain_workflow");
    constexpr int kSlices = 6, kRows = 8, kColumns = 8;
    std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
    for (int k = 1; k <= kSlices; ++k) {
        const fs::path path = folder / ("stack.000" + std::to_string(k) + ".txt");
        ASSERT_EQ(WriteModelFile(*HoneycombSlice(kRows, kColumns, k - 1, path.string()), path.string(), false), 1);
    }
    const fs::path result = folder / "Equilibra_OutputNew.csv";
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Group Cells Across Slices\n"
                                        << "dialog ok\ncommand Create Triplets\n";
    // The conversion in a window of its own, as after reopening the stack: the grouping and the
    // triplets seed the random source from the clock, and the forming points' offsets drawn after
    // them would make the model differ from run to run (now and then a cell touching no other).
    // The conversion replaces the grouping's forming points and view.
    std::ofstream(folder / "convert.txt") << "answer yes\ndialog ok\ncommand Convert to CellPE3D Model\n";
    KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "steps.txt"), {}, 90);
    ASSERT_EQ(run.status, 0) << Said(folder.Path());
    const KorvoRun converted =
        RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "convert.txt"), {}, 90);
    ASSERT_EQ(converted.status, 0) << Said(folder.Path());
    run.out += converted.out;

    // The grouping to the triplets and the conversion: every column of cells carries one id
    // through its grouped slices, and each takes the grouped slices.
    std::map<std::pair<int, int>, std::set<int>> idsOf;   // (row, column) -> ids over the slices
    std::map<int, double> areas;                          // id -> outline areas summed
    for (int k = 1; k <= kSlices; ++k) {
        const fs::path snapshot = folder / ("stack.000" + std::to_string(k) + ".000000.0000.txt");
        CMekonData slice(snapshot.string());
        ASSERT_EQ(slice.LoadModel(false), 3) << snapshot << ": " << slice.LastError();
        ASSERT_EQ(slice.m_Elements.size(), static_cast<std::size_t>(kRows * kColumns)) << snapshot;
        for (const auto& [key, element] : slice.m_Elements) {
            auto& cell = dynamic_cast<Cell2D&>(*element);
            if (cell.m_NodeIDs.empty()) cell.SetNodesFromEdges();
            double x = 0.0, y = 0.0;
            for (int n : cell.m_NodeIDs) {
                x += slice.FindNode(n)->m_Current[0] / static_cast<double>(cell.m_NodeIDs.size());
                y += slice.FindNode(n)->m_Current[1] / static_cast<double>(cell.m_NodeIDs.size());
            }
            const int row = static_cast<int>(std::floor((y - 40.0) / (1.5 * kSide)));
            const int column = static_cast<int>(std::lround((x - 40.0) / (std::sqrt(3.0) * kSide) - 0.5 * (1 + row % 2)));
            idsOf[{row, column}].insert(cell.m_ID);
            areas[cell.m_ID] += Area(slice, cell.m_NodeIDs);
        }
        for (const char* command : {"Create Triplets", "Convert to CellPE3D Model"})
            EXPECT_NE(run.out.find(std::string(command) + ": the slices' cells were grouped across the slices"),
                      std::string::npos)
                << run.out;
        EXPECT_NE(run.out.find(snapshot.string() + " (of stack.000" + std::to_string(k) + ".txt)"), std::string::npos);
        // The triplets are written into the grouped slices' digitisations.
        EXPECT_NE(run.out.find((folder / "ObjectData" / ("stack.000" + std::to_string(k) + ".000000.0000.O")).string() +
                               " ("),
                  std::string::npos)
            << run.out;
    }
    ASSERT_EQ(idsOf.size(), static_cast<std::size_t>(kRows * kColumns));
    for (const auto& [place, ids] : idsOf) EXPECT_EQ(ids.size(), 1u) << "row " << place.first << " column " << place.second;
    ASSERT_EQ(areas.size(), static_cast<std::size_t>(kRows * kColumns));

    // The 3-D inference: equal membranes meeting at 120 degrees, so every interface between two
    // cells has one tension, in the interior as along the junction lines (the tissue's edge,
    // whose interfaces with the outside bend round the cells, keeps its own).
    std::vector<double> inner;
    for (const auto& [pair, row] : ReadResult(result))
        if (pair >= 1000) inner.push_back(row.tension);
    ASSERT_GT(inner.size(), 150u);
    std::sort(inner.begin(), inner.end());
    const double median = inner[inner.size() / 2];
    EXPECT_GT(median, 0.8);
    EXPECT_LT(median, 1.25);
    EXPECT_GT(inner.front(), 0.9 * median);
    EXPECT_LT(inner.back(), 1.1 * median);

    // The conversion: one forming point per column, holding its volume (every cell a hexagon of
    // area 3 sqrt(3) / 2 x 20 x 20 in each of the six slices, 10 apart), and one 3-D cell grown
    // around each.
    const std::map<int, double> volumes = FormingVolumes(folder / "formpts.txt");
    ASSERT_EQ(volumes.size(), areas.size());
    const double hexagon = 1.5 * std::sqrt(3.0) * kSide * kSide;
    for (const auto& [id, area] : areas) {
        ASSERT_TRUE(volumes.count(id)) << "cell " << id;
        EXPECT_NEAR(area, kSlices * hexagon, 1e-6) << "cell " << id;
        EXPECT_NEAR(volumes.at(id), 10.0 * kSlices * hexagon, 1e-3) << "cell " << id;
    }
    const auto cells3D = [](const fs::path& file) {
        CMekonData model(file.string());
        EXPECT_EQ(model.LoadModel(false), 3) << file << ": " << model.LastError();
        std::set<int> ids;
        for (const auto& [key, element] : model.m_Elements)
            if (dynamic_cast<const Cell3D*>(element.get())) ids.insert(element->m_ID);
        return ids;
    };
    std::set<int> groups;
    for (const auto& [id, area] : areas) groups.insert(id);
    EXPECT_EQ(cells3D(folder / "voronoi3D.txt"), groups);

    // Its run: mekon-run takes the 3-D model as it is written, and its snapshots hold every cell
    // (the forming points' random offsets may fold a small face over its neighbour, as in every
    // generated foam).
    const tooltest::Result ran =
        tooltest::RunProgram(folder.Path(), MEKON_RUN_PATH, Quoted(folder / "voronoi3D.txt") + " --steps 3");
    ASSERT_TRUE(tooltest::FoamRanWithAtMostCrossedFaces(ran)) << ran.out << ran.err;
    EXPECT_EQ(cells3D(folder / "voronoi3D.000000.3000.txt"), groups);
}

// "Create Triplets" run again replaces the tensions of the earlier run (kept for comparison, or
// edited since) only when the user says so; No writes nothing. (They were replaced unasked.)
TEST(KorvoProgramSliceChain, CreateTripletsAsksBeforeReplacingAnEarlierResult) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "yes" : "no");
        const Folder folder("slice_chain_triplets_again");
        std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
        for (int k = 1; k <= 3; ++k) {
            const fs::path path = folder / ("stack.000" + std::to_string(k) + ".txt");
            ASSERT_EQ(WriteModelFile(*HoneycombSlice(3, 3, 0, path.string()), path.string(), false), 1);
        }
        const fs::path result = folder / "Equilibra_OutputNew.csv";
        std::ofstream(folder / "first.txt") << "dialog ok\ncommand Create Triplets\nexpect file " << result.string() << "\n";
        ASSERT_EQ(RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "first.txt")).status, 0)
            << Said(folder.Path());
        const std::string edited = ReadAll(result) + "an earlier run's tensions\n";
        std::ofstream(result, std::ios::binary | std::ios::trunc) << edited;
        const fs::path digitisation = folder / "ObjectData" / "stack.0002.O";
        ASSERT_TRUE(fs::exists(digitisation));
        const auto written = fs::last_write_time(digitisation);
        std::ofstream(folder / "again.txt") << "answer " << (replace ? "yes" : "no")
                                            << "\ndialog ok\ncommand Create Triplets\n"
                                               "expect message results of an earlier run. Replace them?\n";
        const KorvoRun again =
            RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.txt") + " --script " + Quoted(folder / "again.txt"));
        ASSERT_EQ(again.status, 0) << Said(folder.Path());
        EXPECT_EQ(ReadAll(result) == edited, !replace);
        EXPECT_EQ(fs::last_write_time(digitisation) == written, !replace);
    }
}

}  // namespace
