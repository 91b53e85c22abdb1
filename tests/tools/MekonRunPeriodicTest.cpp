// Periodic tissues through mekon-run: the run goes on, and at every snapshot the two images of
// every side node lie one period apart and every side edge has its image on the opposite side.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/TestPaths.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;

// What is wrong with the periodic images of the snapshot `file`; empty when nothing is.
std::vector<std::string> PeriodicFaults(const fs::path& file)
{
    CMekonData model(file.string());
    model.m_HistoryRow = false;
    if (model.LoadModel(false) != 3) return {file.filename().string() + ": " + model.LastError()};
    double width = 0.0, height = 0.0;
    model.GetPeriodicBoxSize(width, height);
    std::vector<std::string> faults;
    auto say = [&](const std::string& what) { faults.push_back(file.filename().string() + ": " + what); };
    if (!(width > 0.0) || !(height > 0.0)) say("no period along x and y");
    constexpr double kTolerance = 1e-3;
    auto near = [](double a, double b) { return std::fabs(a - b) < kTolerance; };
    for (const auto& [id, node] : model.m_Nodes) {
        for (int buddy : node->m_PeriodicBuddies) {
            const Node* image = model.FindNode(buddy);
            if (!image) {
                say("node " + std::to_string(id) + " names image " + std::to_string(buddy) + ", not a node");
                continue;
            }
            if (!image->HasPeriodicBuddy(id))
                say("node " + std::to_string(buddy) + " does not name its image " + std::to_string(id));
            const double dx = std::fabs(node->m_Current[0] - image->m_Current[0]);
            const double dy = std::fabs(node->m_Current[1] - image->m_Current[1]);
            const bool alongX = near(dx, width) && near(dy, 0.0);
            const bool alongY = near(dy, height) && near(dx, 0.0);
            const bool diagonal = near(dx, width) && near(dy, height);
            if (!alongX && !alongY && !diagonal)
                say("images " + std::to_string(id) + " and " + std::to_string(buddy) + " lie " + std::to_string(dx) +
                    ", " + std::to_string(dy) + " apart, not one period");
        }
    }
    for (const auto& [id, base] : model.m_Edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
        if (!edge || edge->m_Cell2 != CSEdge2DA::kPeriodicSide) continue;
        const auto* image = dynamic_cast<const CSEdge2DA*>(model.FindEdge(edge->m_Periodic));
        if (!image || image->m_Periodic != id || !edge->IsPeriodicImageOfEdge(image->m_ID))
            say("side edge " + std::to_string(id) + " has no image edge (it names " + std::to_string(edge->m_Periodic) +
                ")");
    }
    return faults;
}

// The snapshots mekon-run wrote beside `model`, in step order.
std::vector<fs::path> Snapshots(const fs::path& model)
{
    std::vector<fs::path> found;
    const std::string stem = model.stem().string() + ".0";
    for (const auto& entry : fs::directory_iterator(model.parent_path()))
        if (entry.path().filename().string().rfind(stem, 0) == 0 && entry.path().extension() == ".txt")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// What a user would find wrong with the tissue of a snapshot: a flat cell whose area is not
// positive or not within half to twice its target, an edge longer than half the periodic box.
std::vector<std::string> TissueFaults(const fs::path& file)
{
    CMekonData model(file.string());
    model.m_HistoryRow = false;
    if (model.LoadModel(false) != 3) return {model.LastError()};
    std::vector<std::string> faults;
    double width = 0.0, height = 0.0;
    model.GetPeriodicBoxSize(width, height);
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        const double area = cell->GetPolygonArea();
        if (!(area > 0.0)) faults.push_back("cell " + std::to_string(id) + " has area " + std::to_string(area));
        // The generator's cells get their target when the run starts: the first snapshot has none.
        if (!(cell->m_InitialArea > 0.0)) continue;
        const double ratio = area / cell->m_InitialArea;
        if (!(ratio >= 0.5 && ratio <= 2.0))
            faults.push_back("cell " + std::to_string(id) + " has " + std::to_string(ratio) + " of its target area");
    }
    for (const auto& [id, base] : model.m_Edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
        const Node* a = edge ? model.FindNode(static_cast<int>(edge->m_Node1)) : nullptr;
        const Node* b = edge ? model.FindNode(static_cast<int>(edge->m_Node2)) : nullptr;
        if (!a || !b) continue;
        const double length = std::hypot(a->m_Current[0] - b->m_Current[0], a->m_Current[1] - b->m_Current[1]);
        if (length > std::min(width, height) / 2.0)
            faults.push_back("edge " + std::to_string(id) + " is " + std::to_string(length) + " long in a box of " +
                             std::to_string(width) + " x " + std::to_string(height));
    }
    return faults;
}

// The cells of a model whose outlines cross themselves: "cell <id>: its sides i and j cross".
std::vector<std::string> CrossedOutlines(const CMekonData& model)
{
    std::vector<std::string> crossed;
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        std::vector<double> xs, ys;
        cell->GetNodeXYLists(xs, ys);
        const std::size_t n = xs.size();
        auto side = [&](std::size_t a, std::size_t b, std::size_t c) {
            return (xs[b] - xs[a]) * (ys[c] - ys[a]) - (ys[b] - ys[a]) * (xs[c] - xs[a]);
        };
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = i + 2; j < n; ++j) {
                if (i == 0 && j == n - 1) continue;   // neighbours round the end of the outline
                const std::size_t i2 = (i + 1) % n, j2 = (j + 1) % n;
                if (side(i, i2, j) * side(i, i2, j2) < 0 && side(j, j2, i) * side(j, j2, i2) < 0)
                    crossed.push_back("cell " + std::to_string(id) + ": its sides " + std::to_string(i) + " and " +
                                      std::to_string(j) + " cross");
            }
    }
    return crossed;
}

// The number of neighbour exchanges the run's log reported last (the run's total so far); -1
// when it reported none.
int ExchangesReported(const std::string& log)
{
    const std::string key = "Num Neighbour Changes: ";
    const std::size_t at = log.rfind(key);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + key.size());
}

void ReplaceLine(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = enginetest::ReadAll(file);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

// The 4-cell periodic fixture of `seed` (two cells across a box 21 wide) with its volumes held,
// cell 1 growing to a target area of 150 and a snapshot every 60 steps.
void MakeGrowingFixture(const enginetest::TempDir& folder, const fs::path& model, int seed)
{
    const auto made = tooltest::RunProgram(
        folder, KORVO_VORONOI_PATH,
        tooltest::Quoted(model) + " --periodic --cells 4 --size 21 21 --spacing 5 --seed " + std::to_string(seed),
        "timeout 60");
    ASSERT_EQ(made.status, 0) << made.err;
    ReplaceLine(model, "VolumeConstraint\t-1\n", "VolumeConstraint\t1\n");
    ReplaceLine(model, "\n1\tCell2D\tVI1\tECCell1\t(0,255,0)\tNormal\t1\t0\tInitialArea\t0\t",
                "\n1\tCell2D\tVI1\tECCell1\t(0,255,0)\tNormal\t1\t0\tInitialArea\t150\t");
    ReplaceLine(model, "OutputEvery\t200\n", "OutputEvery\t60\n");
}

// The growing fixture of `seed` run 60 steps: the run ends with status 0 and tells no damage;
// `last` holds its last snapshot, whole with its four cells.
void RunGrowingFixture(const enginetest::TempDir& folder, const fs::path& model, int seed, tooltest::Result& run,
                       std::vector<fs::path>& snapshots, std::unique_ptr<CMekonData>& last)
{
    ASSERT_NO_FATAL_FAILURE(MakeGrowingFixture(folder, model, seed));
    run = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps 60");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
    snapshots = Snapshots(model);
    ASSERT_FALSE(snapshots.empty());
    last = std::make_unique<CMekonData>(snapshots.back().string());
    last->m_HistoryRow = false;
    ASSERT_EQ(last->LoadModel(false), 3) << last->LastError();
    ASSERT_EQ(last->m_Elements.size(), 4u);
}

}  // namespace

// Periodic tissues that used to stop or come apart: a generated one whose side edges tied two
// nodes a hair apart to both images of each (a cycle of ties, singular at step 0); one whose
// corner vertex had only its diagonal image, tied to nothing (the two drifted apart); a snapshot taken
// before an edge between two cells with both ends on a side was pinched off, which left the
// images of its ends and the side edges around them behind (three steps later they lay 3.5
// apart, and the cell there inverted at step 446); one whose first step merges a corner vertex
// into its neighbour on a side together with the image of that edge (the corner's image on the
// other side was left tied to nothing, and the side edges there without images). All run, and
// every snapshot keeps every image one period away.
TEST(MekonRunPeriodic, TissuesRunAndKeepTheirImagesOnePeriodApartAtEverySnapshot)
{
    struct Case {
        const char* name;
        const char* generate;   // korvo-voronoi options, or nullptr for the fixture
        int steps;
        // What the run's last line says of damage during the run (status 6); nullptr: none.
        const char* damaged = nullptr;
    };
    const Case cases[] = {
        {"generated, two vertices a hair apart on a side", "--periodic --cells 300 --seed 1", 20},
        {"generated, a corner vertex whose only image lies diagonally across", "--periodic --seed 2", 20},
        // Side edge 879 is folded by the pass of step 402 and whole again at the next step:
        // the run says so (the snapshots, every fifth step, never showed it).
        {"snapshot before a both-ends-on-a-side exchange", nullptr, 50,
         "cell 256 crossed over itself after 1 step (step 402) (edge 879 folded)"},
        {"generated, a corner vertex merged into its neighbour on a side", "--periodic --seed 3", 20},
        {"generated, a corner vertex turned with its edge, its image on the other side left behind",
         "--periodic --cells 60 --size 550 550 --seed 6", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir folder;
        const fs::path model = folder / "tissue.txt";
        if (c.generate) {
            const auto r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(model) + " " + c.generate,
                                                "timeout 60");
            ASSERT_EQ(r.status, 0) << r.err;
            ReplaceLine(model, "OutputEvery\t200\n", "OutputEvery\t5\n");
        } else {
            fs::copy_file(fs::path(korvo_test::DataDir()) / "engine" / "periodic" / "side-exchange-step402.txt", model);
        }
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps " + std::to_string(c.steps));
        EXPECT_EQ(run.status, c.damaged ? 6 : 0) << run.err;
        if (c.damaged) EXPECT_NE(run.err.find(c.damaged), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("mekon-run: run ended at step"), std::string::npos) << run.err;
        const std::vector<fs::path> snapshots = Snapshots(model);
        EXPECT_GE(snapshots.size(), static_cast<std::size_t>(c.steps / 5));
        for (const fs::path& snapshot : snapshots)
            for (const std::string& fault : PeriodicFaults(snapshot)) ADD_FAILURE() << fault;
    }
}

// Generated periodic tissues keep their shape: when a side edge was exchanged and its image
// collapsed, the new edge was pulled back below the length that exchanges it and the same pass
// exchanged it back, every step, each time shifting the cells' areas a little. Exchanges then
// ran to thousands (the 60-cell tissue made 308 in 150 steps, the 200-cell one 6 a step) and
// cells shrank, swelled and turned inside out. Now, at every snapshot, every cell keeps a
// positive area within half to twice its target, no edge reaches over half the box, and the
// run makes fewer exchanges than half its cells.
TEST(MekonRunPeriodic, GeneratedTissuesKeepTheirCellsNearTheirTargetsWithFewExchanges)
{
    struct Case {
        const char* name;
        const char* generate;   // korvo-voronoi options
        int steps;
        int cells;
    };
    const Case cases[] = {
        {"200 cells, seed 1", "--periodic --seed 1", 40, 200},
        {"60 cells in a 550 box, seed 3", "--periodic --cells 60 --size 550 550 --seed 3", 150, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::TempDir folder;
        const fs::path model = folder / "tissue.txt";
        const auto made = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(model) + " " + c.generate,
                                               "timeout 60");
        ASSERT_EQ(made.status, 0) << made.err;
        ReplaceLine(model, "OutputEvery\t200\n", "OutputEvery\t10\n");
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps " + std::to_string(c.steps));
        EXPECT_EQ(run.status, 0) << run.err;
        const int exchanges = ExchangesReported(run.out);
        EXPECT_GE(exchanges, 0) << "the run reported no exchange count";
        EXPECT_LT(exchanges, c.cells / 2);
        const std::vector<fs::path> snapshots = Snapshots(model);
        EXPECT_GE(snapshots.size(), static_cast<std::size_t>(c.steps / 10));
        for (const fs::path& snapshot : snapshots)
            for (const std::string& fault : TissueFaults(snapshot))
                ADD_FAILURE() << snapshot.filename().string() << ": " << fault;
    }
}

// Edge 387 of this tissue is a side edge 0.45 long between cell 74 and, across the side, cell
// 86. Its exchange makes it an edge between the cells past its ends, 196 and 87, and takes its
// image away. It was exchanged back in the same pass, at every step, with new images each time.
// Now it is exchanged once and stays: from step 1 on it keeps its ends and cells and ages.
TEST(MekonRunPeriodic, ASideEdgeExchangedWithItsImageIsNotExchangedBack)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "tissue.txt";
    const auto made = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, tooltest::Quoted(model) + " --periodic --seed 1",
                                           "timeout 60");
    ASSERT_EQ(made.status, 0) << made.err;
    ReplaceLine(model, "OutputEvery\t200\n", "OutputEvery\t1\n");
    const auto run = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps 6");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<fs::path> snapshots = Snapshots(model);
    ASSERT_EQ(snapshots.size(), 7u);
    struct Seen {
        unsigned node1 = 0, node2 = 0;
        int cell1 = 0, cell2 = 0;
        double age = 0.0;
        int highestNode = 0;
    };
    std::vector<Seen> seen;
    for (const fs::path& snapshot : snapshots) {
        CMekonData m(snapshot.string());
        m.m_HistoryRow = false;
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        const auto* edge = dynamic_cast<const CSEdge2DA*>(m.FindEdge(387));
        ASSERT_NE(edge, nullptr) << snapshot.filename().string();
        seen.push_back(
            {edge->m_Node1, edge->m_Node2, edge->m_Cell1, edge->m_Cell2, edge->m_Age, m.m_Nodes.rbegin()->first});
    }
    EXPECT_EQ(seen[0].cell1, 74);
    EXPECT_EQ(seen[0].cell2, CSEdge2DA::kPeriodicSide);
    EXPECT_EQ(std::min(seen[1].cell1, seen[1].cell2), 87);
    EXPECT_EQ(std::max(seen[1].cell1, seen[1].cell2), 196);
    for (std::size_t k = 2; k < seen.size(); ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        EXPECT_EQ(seen[k].node1, seen[1].node1);
        EXPECT_EQ(seen[k].node2, seen[1].node2);
        EXPECT_EQ(seen[k].cell1, seen[1].cell1);
        EXPECT_EQ(seen[k].cell2, seen[1].cell2);
        EXPECT_GT(seen[k].age, seen[k - 1].age);
        EXPECT_EQ(seen[k].highestNode, seen[1].highestNode) << "an exchange made new images";
    }
    for (const fs::path& snapshot : snapshots)
        for (const std::string& fault : PeriodicFaults(snapshot)) ADD_FAILURE() << fault;
}

// A brick periodic along x and y: each corner lists its three images on its face of the box.
// Only the lowest id of a list paired its buddies, so the diagonal image of every corner was
// paired with nothing, and the quad of the four images then broke one of the pairs there were:
// the run stopped singular at its first step. Now every image is tied to its group, the brick
// runs, and at every snapshot each image lies a whole number of periods from its buddies, the
// periods being the same on both faces.
TEST(MekonRunPeriodic, BrickPeriodicAlongTwoAxesRunsAndKeepsItsImagesOnePeriodApart)
{
    const char* const box = R"(A brick periodic along x and y, held at one corner and pushed at another.
BEGIN_FILE
	Version	2
	Dimension	XYZ

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0	0	0	Periodic	2	3	4
2	100	0	0	100	0	0	Periodic	1	3	4
3	100	100	0	100	100	0	Periodic	1	2	4
4	0	100	0	0	100	0	Periodic	1	2	3
5	0	0	100	0	0	100	Periodic	6	7	8
6	100	0	100	100	0	100	Periodic	5	7	8
7	100	100	100	100	100	100	Periodic	5	6	8
8	0	100	100	0	100	100	Periodic	5	6	7

BEGIN_ELEMENTS
1	Brick	VI1	EB	8	7	3	4	5	6	2	1	0
		InitialVolume	0

BEGIN_MATERIALS
VI1	1	0

BEGIN_ELEMENT_CONTROLS
EB	2	0

BEGIN_BOUNDARY_CONDITIONS
Hold	Node	1	DX	0	DY	0	DZ	0
Push	Node	7	FX	10	FY	5	FZ	2
Box	Periodic

BEGIN_CONTROLS
StepSize	1
NumberSteps	3
OutputEvery	1
)";
    enginetest::TempDir folder;
    const fs::path model = folder / "box.txt";
    enginetest::WriteAll(model, box);
    const auto run = tooltest::RunMekon(folder, tooltest::Quoted(model));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<fs::path> snapshots = Snapshots(model);
    ASSERT_EQ(snapshots.size(), 4u);
    for (const fs::path& snapshot : snapshots) {
        SCOPED_TRACE(snapshot.filename().string());
        CMekonData m(snapshot.string());
        m.m_HistoryRow = false;
        ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
        const Node& origin = *m.FindNode(1);
        double px[3], py[3];
        for (int c = 0; c < 3; ++c) {
            px[c] = m.FindNode(2)->m_Current[c] - origin.m_Current[c];
            py[c] = m.FindNode(4)->m_Current[c] - origin.m_Current[c];
        }
        if (snapshot == snapshots.back()) EXPECT_GT(px[0], 100.1) << "the push stretches the box";
        for (const auto& [id, node] : m.m_Nodes)
            for (int buddy : node->m_PeriodicBuddies) {
                const Node* image = m.FindNode(buddy);
                ASSERT_NE(image, nullptr);
                bool whole = false;
                for (int a = -1; a <= 1; ++a)
                    for (int b = -1; b <= 1; ++b) {
                        bool all = true;
                        for (int c = 0; c < 3; ++c)
                            all = all && std::fabs(image->m_Current[c] - node->m_Current[c] - a * px[c] - b * py[c]) < 1e-6;
                        whole = whole || all;
                    }
                EXPECT_TRUE(whole) << "images " << id << " and " << buddy;
            }
    }
}

// Periodic tissues of four cells (two across) in a box 21 wide, whose cell 1 grows from about
// 100 to a target area of 150: its edges then reach over half the box while every cell stays
// whole, as edges of a tissue two cells across may. The runs end with status 0 and say nothing of
// damage, where they ended with status 6 ("5 edges reach over half the periodic box (20.9144 x
// 22.3586)" for seed 2, 8 edges for seed 5).
TEST(MekonRunPeriodic, ACellOfATissueTwoCellsAcrossGrowsPastHalfTheBoxAndTheRunEndsWhole)
{
    for (const int seed : {2, 5}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        enginetest::TempDir folder;
        const fs::path model = folder / "tissue.txt";
        tooltest::Result run;
        std::vector<fs::path> snapshots;
        std::unique_ptr<CMekonData> last;
        ASSERT_NO_FATAL_FAILURE(RunGrowingFixture(folder, model, seed, run, snapshots, last));
        const auto* grown = dynamic_cast<const Cell2D*>(last->FindElement(1));
        ASSERT_NE(grown, nullptr);
        // About its target (seed 5 ends at 164, its neighbours squeezed against it).
        EXPECT_NEAR(grown->GetPolygonArea(), 150.0, 15.0);
        // The case at hand: some edge reaches over half the box, and no cell is crossed or turned.
        const std::vector<std::string> faults = TissueFaults(snapshots.back());
        EXPECT_TRUE(std::any_of(faults.begin(), faults.end(),
                                [](const std::string& f) { return f.rfind("edge ", 0) == 0; }))
            << "no edge reaches over half the box";
        for (const std::string& fault : faults) {
            if (fault.rfind("edge ", 0) != 0) ADD_FAILURE() << fault;
        }
        for (const std::string& crossed : CrossedOutlines(*last)) ADD_FAILURE() << crossed;
    }
}

// The same small tissues for seeds 4 and 9: an edge between two cells with a cell past one end
// and a periodic side past the other, across which lies that same cell, is not exchanged, as it
// would make the cell its own neighbour across the box, its outline reaching round the tissue.
// The runs end whole with status 0, where those exchanges crossed outlines over themselves
// (status 6: seed 4's four cells from step 51, seed 9's cells 1 to 3 from step 2).
TEST(MekonRunPeriodic, AnExchangeThatWouldMakeACellItsOwnNeighbourIsNotMade)
{
    for (const int seed : {4, 9}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        enginetest::TempDir folder;
        const fs::path model = folder / "tissue.txt";
        tooltest::Result run;
        std::vector<fs::path> snapshots;
        std::unique_ptr<CMekonData> last;
        ASSERT_NO_FATAL_FAILURE(RunGrowingFixture(folder, model, seed, run, snapshots, last));
        EXPECT_NE(run.out.find("the exchange would make a cell its own neighbour"), std::string::npos) << run.out;
        for (const std::string& crossed : CrossedOutlines(*last)) ADD_FAILURE() << crossed;
    }
}

namespace {

// The summed area of the flat cells of `model` against the area of its periodic box: a sound
// periodic tissue covers its box once, whatever its cells' shapes.
std::pair<double, double> CoveredAndBoxArea(const CMekonData& model)
{
    double width = 0.0, height = 0.0;
    model.GetPeriodicBoxSize(width, height);
    double covered = 0.0;
    for (const auto& [id, element] : model.m_Elements)
        if (const auto* cell = dynamic_cast<const Cell2D*>(element.get())) covered += std::fabs(cell->GetPolygonArea());
    return {covered, width * height};
}

}  // namespace

// The 4-cell growing fixture of seed 8 (two cells across) exchanges its junctions from its first
// steps and its nodes leave their images: by step 60 images lie 23.3, 24.8 and 33.3 apart along
// x in a box of 33.3 x 17.0, and the four cells cover 448 of its 566. Every outline stays simple
// and no edge reaches through another, so the run ended with status 0 and said nothing. A
// tissue whose images lie other than one period apart ends damaged (status 6), naming them:
// here the snapshot of that step run on one step, and the fixture itself, whose verdict is
// that of its last snapshot (whether its cells still tile their box) however its run goes.
TEST(MekonRunPeriodic, ATissueTwoCellsAcrossWhoseImagesComeApartIsSaidDamaged)
{
    {
        SCOPED_TRACE("snapshot of step 60");
        enginetest::TempDir folder;
        const fs::path model = folder / "apart.txt";
        fs::copy_file(fs::path(korvo_test::DataDir()) / "engine" / "periodic" / "two-across-images-apart.txt", model);
        {
            CMekonData start(model.string());
            start.m_HistoryRow = false;
            ASSERT_EQ(start.LoadModel(false), 3) << start.LastError();
            const auto [covered, box] = CoveredAndBoxArea(start);
            EXPECT_NEAR(covered, 448.2, 0.1);
            EXPECT_NEAR(box, 566.2, 0.1);
            for (const std::string& crossed : CrossedOutlines(start)) ADD_FAILURE() << crossed;
        }
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps 1");
        EXPECT_EQ(run.status, 6) << run.err;
        EXPECT_NE(run.err.find("The tissue the run ended with is damaged: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" pairs of periodic images lie other than one period of the box (32.9"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("so the cells no longer tile it: nodes "), std::string::npos) << run.err;
    }
    {
        SCOPED_TRACE("growing fixture of seed 8");
        enginetest::TempDir folder;
        const fs::path model = folder / "tissue.txt";
        ASSERT_NO_FATAL_FAILURE(MakeGrowingFixture(folder, model, 8));
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps 60");
        const std::vector<fs::path> snapshots = Snapshots(model);
        ASSERT_FALSE(snapshots.empty());
        CMekonData last(snapshots.back().string());
        last.m_HistoryRow = false;
        ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
        const auto [covered, box] = CoveredAndBoxArea(last);
        const bool tiles = std::fabs(covered - box) < 1e-6 * box;
        EXPECT_EQ(PeriodicFaults(snapshots.back()).empty(), tiles) << covered << " of " << box;
        EXPECT_EQ(run.status, tiles ? 0 : 6) << run.err;
        EXPECT_EQ(run.err.find("of periodic images lie") == std::string::npos, tiles) << run.err;
    }
}

// The same small tissue for seed 6: in its first step a side edge at a corner of the box and its
// image, which lies diagonally across, both collapse. The two nodes left, images of each other
// across the corner, were levelled as images across one side: one was dragged 9 units sideways
// and cell 3 came out crossed over itself (status 6 from step 1). They now stay a period apart
// along both axes, and after the step every cell is whole and every image one period away.
TEST(MekonRunPeriodic, ACornerSideEdgePairThatCollapsesKeepsItsImagesAcrossTheCorner)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "tissue.txt";
    ASSERT_NO_FATAL_FAILURE(MakeGrowingFixture(folder, model, 6));
    const auto run = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps 1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
    const std::vector<fs::path> snapshots = Snapshots(model);
    ASSERT_EQ(snapshots.size(), 2u);
    CMekonData last(snapshots.back().string());
    last.m_HistoryRow = false;
    ASSERT_EQ(last.LoadModel(false), 3) << last.LastError();
    for (const std::string& crossed : CrossedOutlines(last)) ADD_FAILURE() << crossed;
    for (const std::string& fault : PeriodicFaults(snapshots.back())) ADD_FAILURE() << fault;
}

// The same small tissue for seed 7 has a side edge 0.23 long at a corner of the box (edge 8, its
// image edge 16 diagonally across), whose ends join side edges only: in the plane it parts cells
// 2 and 4 with cells 1 and 3 at its ends, but no neighbour exchange reaches it. The first step,
// in which cell 1 swells from 86 towards its target of 150, pushes its ends past each other. The
// run ends with status 6 and says which edges folded and why nothing mended them.
TEST(MekonRunPeriodic, AFoldedSideEdgeAtACornerOfTheBoxIsNamedAsOutOfTheExchangesReach)
{
    enginetest::TempDir folder;
    const fs::path model = folder / "tissue.txt";
    ASSERT_NO_FATAL_FAILURE(MakeGrowingFixture(folder, model, 7));
    const auto run = tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps 3");
    EXPECT_EQ(run.status, 6) << run.err;
    EXPECT_NE(run.err.find("cell 2 crossed over itself after 1 step (step 1) (edge 8 folded, a side edge of the periodic "
                           "box between side edges, at node 7 of condition \"4\", which no neighbour exchange reaches)"),
              std::string::npos)
        << run.err;
}

// The same small tissues run to the end of the generator's run (2000 steps), with a snapshot
// every 60: the run ends with status 0 and tells no damage, and at every snapshot every outline
// is simple and every image one period away. Seed 8: at step 2 an exchange put the image of a
// corner node one period from its turned end, and left that node's image across the other side
// 3.5 off, where it stayed; at step 103 the pair of a side edge at a corner of the box was
// exchanged with one image collapsing into a node and the other turning, the collapsed vertex put
// at the image of an end it is not, and cell 3 crossed over itself (status 6). The corner's third
// image now moves with the others, and such an exchange is refused.
TEST(MekonRunPeriodic, SmallPeriodicTissuesRunToTheirEndWhole)
{
    for (const int seed : {8}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        enginetest::TempDir folder;
        const fs::path model = folder / "tissue.txt";
        ASSERT_NO_FATAL_FAILURE(MakeGrowingFixture(folder, model, seed));
        const auto run = tooltest::RunMekon(folder, tooltest::Quoted(model));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("run ended at step 2000"), std::string::npos) << run.err;
        const std::vector<fs::path> snapshots = Snapshots(model);
        EXPECT_GE(snapshots.size(), 2000u / 60u);
        for (const fs::path& snapshot : snapshots) {
            SCOPED_TRACE(snapshot.filename().string());
            CMekonData m(snapshot.string());
            m.m_HistoryRow = false;
            ASSERT_EQ(m.LoadModel(false), 3) << m.LastError();
            for (const std::string& crossed : CrossedOutlines(m)) ADD_FAILURE() << crossed;
            for (const std::string& fault : PeriodicFaults(snapshot)) ADD_FAILURE() << fault;
        }
    }
}
