#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// korvo-voronoi writes a ready-to-run tissue; mekon-run runs it.

namespace {

namespace fs = std::filesystem;

// The written model without the processor time of the writing process.
std::string Model(const fs::path& file)
{
    std::string text = enginetest::ReadAll(file);
    const std::string key = "CPU_Time_S\t";
    if (const std::size_t at = text.find(key); at != std::string::npos)
        text.erase(at + key.size(), text.find('\n', at) - at - key.size());
    return text;
}

struct Point {
    double x, y;
};

double Cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Whether the segments ab and cd cross or touch.
bool Meet(Point a, Point b, Point c, Point d)
{
    const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    if (d1 * d2 < 0.0 && d3 * d4 < 0.0) return true;
    auto on = [](Point p, Point q, Point r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    return (d1 == 0.0 && on(c, d, a)) || (d2 == 0.0 && on(c, d, b)) || (d3 == 0.0 && on(a, b, c)) ||
           (d4 == 0.0 && on(a, b, d));
}

// The cells of a written tissue whose outline (its edges chained end to end) does not close,
// visits a node twice or has two sides that are not neighbours meet.
std::vector<int> CellsNotSimple(const fs::path& file)
{
    CMekonData model(file.string());
    EXPECT_EQ(model.LoadModel(false), 3) << model.LastError();
    std::vector<int> bad;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        std::vector<int> ring;
        bool closed = !cell->m_Edges.empty();
        for (int edgeId : cell->m_Edges) {
            const CSEdge* edge = model.FindEdge(edgeId);
            if (!edge) {
                closed = false;
                break;
            }
            const int p = static_cast<int>(edge->m_Node1), q = static_cast<int>(edge->m_Node2);
            if (ring.empty()) {
                ring = {p, q};
            } else if (ring.back() == p) {
                ring.push_back(q);
            } else if (ring.back() == q) {
                ring.push_back(p);
            } else if (ring.size() == 2 && (ring.front() == p || ring.front() == q)) {
                std::swap(ring[0], ring[1]);
                ring.push_back(ring[1] == p ? q : p);
            } else {
                closed = false;
                break;
            }
        }
        if (!closed || ring.size() < 4 || ring.front() != ring.back()) {
            bad.push_back(id);
            continue;
        }
        ring.pop_back();
        std::vector<Point> at;
        for (int nodeId : ring) {
            const Node* node = model.FindNode(nodeId);
            if (node) at.push_back({node->m_Current[0], node->m_Current[1]});
        }
        std::vector<int> sorted = ring;
        std::sort(sorted.begin(), sorted.end());
        bool simple = at.size() == ring.size() && std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
        const std::size_t n = at.size();
        for (std::size_t i = 0; simple && i < n; ++i)
            for (std::size_t j = i + 2; simple && j < n; ++j)
                if (!(i == 0 && j == n - 1) && Meet(at[i], at[(i + 1) % n], at[j], at[(j + 1) % n])) simple = false;
        if (!simple) bad.push_back(id);
    }
    return bad;
}

}  // namespace

// Every outline the generator writes is simple. The side lengthening moved the two ends of a
// short side between nearly parallel neighbours past each other: seed 6 with 400 cells on 1500
// x 1500 wrote cells 319 and 325 crossed over themselves. Such a side now stays short.
TEST(KorvoVoronoi, EveryCellOutlineItWritesIsSimple)
{
    for (const char* options : {"--seed 6 --cells 400 --size 1500 1500", "", "--seed 7 --cells 400 --size 1500 1500",
                                "--seed 11 --cells 300 --spacing 30"}) {
        SCOPED_TRACE(options);
        enginetest::TempDir folder;
        const fs::path out = folder / "tissue.txt";
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " " + options);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<int> bad = CellsNotSimple(out);
        std::string named;
        for (int id : bad) named += std::to_string(id) + " ";
        EXPECT_TRUE(bad.empty()) << "cells " << named;
    }
}

TEST(KorvoVoronoi, WritesTheSameTissueTwiceAndItRuns)
{
    struct Case {
        const char* name;
        const char* options;
    };
    for (const Case c : {Case{"default", ""}, Case{"hex", "--hex 5"}, Case{"hex_negative", "--hex -5"}}) {
        enginetest::TempDir folder;
        const fs::path a = folder / "a.txt", b = folder / "b.txt";
        const auto ra = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(a) + " " + c.options);
        const auto rb = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(b) + " " + c.options);
        ASSERT_EQ(ra.status, 0) << c.name << ra.err;
        ASSERT_EQ(rb.status, 0) << c.name << rb.err;
        EXPECT_NE(Model(a).find("BEGIN_NODES"), std::string::npos) << c.name;
        EXPECT_TRUE(Model(a) == Model(b)) << c.name;
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(a) + " --steps 20");
        EXPECT_EQ(run.status, 0) << c.name << run.err;
        EXPECT_NE(run.err.find("step 20 of 20"), std::string::npos) << c.name << run.err;
    }
}

// A file OUT that is there already (an earlier tissue, perhaps edited or run since) was
// replaced without a word. It is kept, and the refusal names it and --replace, with which the
// tissue is written over it.
TEST(KorvoVoronoi, AFileThereAlreadyIsReplacedOnlyWhenAsked)
{
    enginetest::TempDir folder;
    const fs::path out = folder / "tissue.txt";
    {
        std::ofstream(out) << "an earlier tissue\n";
    }
    const auto kept = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " --cells 20");
    EXPECT_EQ(kept.status, 2) << kept.err;
    EXPECT_NE(kept.err.find(out.string() + " is there already; name another output, or add --replace"), std::string::npos)
        << kept.err;
    EXPECT_EQ(enginetest::ReadAll(out), "an earlier tissue\n");
    const auto replaced = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " --cells 20 --replace");
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(Model(out).find("BEGIN_NODES"), std::string::npos);
}

TEST(KorvoVoronoi, RefusesWhatItCannotPlace)
{
    enginetest::TempDir folder;
    const fs::path out = folder / "tissue.txt";
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " --spacing 400");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: Number of forming points too great for mesh with seed 2020"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    const auto bad = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " --cells x");
    EXPECT_EQ(bad.status, 2);
    EXPECT_FALSE(fs::exists(out));
}

// Sizes, spacings and counts that cannot give a tissue are refused at once, naming the field
// and its option (they used to draw forever, or slip through as nan); nothing is written.
TEST(KorvoVoronoi, RefusesSizesAndSpacingsThatCannotGiveATissue)
{
    struct Case {
        const char* options;
        const char* said;
    };
    const Case cases[] = {
        {"--size 0.5 0.5", "Length (--size) must be a number from 2 to 1e+08 (it is 0.5)"},
        {"--size 1 1", "Length (--size) must be"},
        {"--size 1e-300 1e-300", "Length (--size) must be"},
        {"--size 1e300 1e300", "Length (--size) must be"},
        {"--size nan nan", "Length (--size) must be a number from 2 to 1e+08 (it is nan)"},
        {"--size inf inf", "Length (--size) must be"},
        {"--size 1000 0.5", "Width (--size) must be"},
        {"--spacing nan", "Minimum spacing between forming points (--spacing) must be a number above 0"},
        {"--spacing 0", "Minimum spacing between forming points (--spacing) must be"},
        {"--spacing -5", "Minimum spacing between forming points (--spacing) must be"},
        {"--spacing inf", "Minimum spacing between forming points (--spacing) must be"},
        {"--hex nan", "Random Variation on Hex Forming Point Locs (--hex) must be"},
        {"--hex 1e9", "Random Variation on Hex Forming Point Locs (--hex) must be"},
        // Whole numbers beyond an int have no int to become.
        {"--cells 1e10", "--cells needs a whole number from 1 to 2147483647"},
        {"--cells 2.5", "--cells needs a whole number from 1 to 2147483647"},
        {"--seed 4294967296", "--seed needs a whole number from -2147483648 to 2147483647"},
    };
    for (const Case& c : cases) {
        enginetest::TempDir folder;
        const fs::path out = folder / "tissue.txt";
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " " + c.options, "timeout 20");
        EXPECT_EQ(r.status, 2) << c.options << "\n" << r.err;
        EXPECT_NE(r.err.find(std::string("korvo-voronoi: ") + c.said), std::string::npos) << c.options << "\n" << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.options;
    }
}

// A tissue that cannot be made says what is wrong, once, with exit status 1 and no file:
// too few cells to close a cell, a patch with straight sides that cannot hold the points.
TEST(KorvoVoronoi, SaysOnceWhatKeepsATissueFromBeingMade)
{
    struct Case {
        const char* options;
        const char* said;
    };
    const Case cases[] = {
        {"--cells 1", "Cell Generation Failed with Seed 2020\nThe cell of the forming point at"},
        {"--cells 2", "too few to close every cell of this patch; ask for more cells"},
        {"--spacing 400", "Error: Number of forming points too great for mesh with seed 2020"},
    };
    for (const Case& c : cases) {
        enginetest::TempDir folder;
        const fs::path out = folder / "tissue.txt";
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " " + c.options, "timeout 60");
        EXPECT_EQ(r.status, 1) << c.options << "\n" << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.options << "\n" << r.err;
        EXPECT_EQ(tooltest::CountOf(r.err, c.said), 1u) << c.options << "\n" << r.err;
        EXPECT_EQ(r.err.find("cells written"), std::string::npos) << c.options << "\n" << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.options;
    }
    // A file that cannot be written is said once, on standard error (not again on standard
    // output by the engine's log).
    enginetest::TempDir folder;
    const fs::path out = folder / "missing" / "tissue.txt";
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(tooltest::CountOf(r.out + r.err, out.string()), 1u) << r.out << r.err;
}

// Every kind of tissue the program makes runs without a warning: the border cells that the
// run retypes from its first steps keep pulling, and the exact hexagonal lattice gives all its
// 196 cells. (The default tissue's whole run is the bundled example's, run with the others.)
TEST(KorvoVoronoi, EveryKindOfTissueRunsWithoutAWarning)
{
    struct Case {
        const char* options;
        int cells;
    };
    for (const Case c : {Case{"", 200}, Case{"--periodic --cells 100", 100}, Case{"--hex 0", 196}}) {
        enginetest::TempDir folder;
        const fs::path out = folder / "tissue.txt";
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " " + c.options, "timeout 60");
        ASSERT_EQ(r.status, 0) << c.options << "\n" << r.err;
        EXPECT_NE(r.err.find(" " + std::to_string(c.cells) + " cells written"), std::string::npos) << c.options << r.err;
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(out) + " --steps 30");
        EXPECT_EQ(run.status, 0) << c.options << "\n" << run.err;
        EXPECT_NE(run.err.find("step 30 of 30"), std::string::npos) << c.options << "\n" << run.err;
        EXPECT_EQ(run.out.find("WARNING"), std::string::npos) << c.options << "\n" << run.out;
    }
}

// A periodic patch that cannot hold the cells asked for at the spacing gives the tissue of the
// points it placed, with the count on standard error and exit status 0 (it used to be refused);
// the tissue runs.
TEST(KorvoVoronoi, APeriodicShortfallWritesTheTissueOfThePointsPlacedAndSaysSo)
{
    enginetest::TempDir folder;
    const fs::path out = folder / "tissue.txt";
    const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH,
                                        tooltest::Quoted(out) + " --periodic --cells 2000 --spacing 50", "timeout 60");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("korvo-voronoi: cannot find next valid forming point; points found = 278 of the 2000 cells "
                         "asked for"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("korvo-voronoi: 278 cells written to " + out.string()), std::string::npos) << r.err;
    EXPECT_EQ(tooltest::CountOf(enginetest::ReadAll(out), "\tCell2D\t"), 278u);
    const auto run = tooltest::RunMekon(folder, tooltest::Quoted(out) + " --steps 5");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("step 5 of 5"), std::string::npos) << run.err;
}

// Each side edge of a periodic tissue names its image edge on the opposite side, and that image
// names it back: in an exact lattice two edges of the image cell can share a midpoint x, and
// only the one shifted by a whole period (and by nothing across) is the image.
TEST(KorvoVoronoi, PeriodicSideEdgesAndTheirImagesNameEachOther)
{
    for (const char* options : {"--hex 0", "--hex 0 --cells 64 --size 400 300", "--hex 5", "--periodic --cells 100"}) {
        enginetest::TempDir folder;
        const fs::path out = folder / "tissue.txt";
        const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(out) + " " + options, "timeout 60");
        ASSERT_EQ(r.status, 0) << options << "\n" << r.err;
        std::map<int, int> image;  // side edge -> the edge it names as its image
        std::istringstream text(enginetest::ReadAll(out));
        bool inEdges = false;
        for (std::string line; std::getline(text, line);) {
            if (line.rfind("BEGIN_", 0) == 0) inEdges = line == "BEGIN_ALLEDGES";
            if (!inEdges || line.find("\t43211234\t") == std::string::npos) continue;
            const std::size_t at = line.find("Periodic\t");
            ASSERT_NE(at, std::string::npos) << options << ": " << line;
            image[std::stoi(line)] = std::stoi(line.substr(at + 9));
        }
        ASSERT_FALSE(image.empty()) << options;
        for (const auto& [edge, partner] : image) {
            ASSERT_TRUE(image.count(partner)) << options << ": edge " << edge << " names " << partner;
            EXPECT_EQ(image[partner], edge) << options << ": edge " << edge << " names " << partner;
        }
    }
}

// A periodic tissue of four cells, two across, in a box 21 x 21 (the periodic runs' small
// fixture), for seeds 1 to 10: every outline is simple, the cells' areas, all of one sign, add up
// to the box's, and every side node's image lies one period away (or one across each way, at a
// corner), so the cells tile the box.
TEST(KorvoVoronoi, SmallPeriodicTissuesTileTheirBoxWithSimpleOutlines)
{
    for (int seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        enginetest::TempDir folder;
        const fs::path out = folder / "tissue.txt";
        const auto r = tooltest::RunProgram(
            folder, KORVO_VORONOI_PATH,
            tooltest::Quoted(out) + " --periodic --cells 4 --size 21 21 --spacing 5 --seed " + std::to_string(seed),
            "timeout 60");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<int> bad = CellsNotSimple(out);
        EXPECT_TRUE(bad.empty()) << "cell " << (bad.empty() ? 0 : bad[0]) << " is not simple";
        CMekonData model(out.string());
        ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
        ASSERT_EQ(model.m_Elements.size(), 4u);
        double sum = 0.0;
        int negative = 0;
        for (const auto& [id, element] : model.m_Elements) {
            const auto* cell = dynamic_cast<const Cell2D*>(element.get());
            ASSERT_NE(cell, nullptr);
            const double area = cell->GetPolygonArea();
            negative += area < 0.0;
            sum += std::fabs(area);
        }
        EXPECT_EQ(negative, 0);
        EXPECT_NEAR(sum, 21.0 * 21.0, 1e-6);
        for (const auto& [id, node] : model.m_Nodes)
            for (int buddy : node->m_PeriodicBuddies) {
                const Node* image = model.FindNode(buddy);
                ASSERT_NE(image, nullptr) << "node " << id;
                const double dx = std::fabs(image->m_Current[0] - node->m_Current[0]);
                const double dy = std::fabs(image->m_Current[1] - node->m_Current[1]);
                const bool oneAcross = (std::fabs(dx - 21.0) < 1e-6 || dx < 1e-6) && (std::fabs(dy - 21.0) < 1e-6 || dy < 1e-6);
                EXPECT_TRUE(oneAcross && dx + dy > 1.0) << "nodes " << id << " and " << buddy << " lie " << dx << ", " << dy << " apart";
            }
    }
}
