#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// A node-based cell divided by "Mitosis": the two division nodes lie on the edges the cut
// crosses, whatever the edges' lengths against the control's MinLength and NewLength.

namespace {

namespace fs = std::filesystem;
using Folder = enginetest::TempDir;

// One 4 x 1 cell whose top side is broken at x = a and x = b (a > b), with MinLength 0.45 and
// NewLength 0.6, dividing in its first (tiny) step. Its node mean has x = (8 + a + b) / 6, where
// the vertical cut crosses the bottom side and the top edge from (a, 1) to (b, 1).
std::string OneDividingCell(double a, double b)
{
    std::ostringstream m;
    m << "one cell\nBEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
      << "1\t0\t0\t0\t0\n2\t4\t0\t4\t0\n3\t4\t1\t4\t1\n"
      << "4\t" << a << "\t1\t" << a << "\t1\n5\t" << b << "\t1\t" << b << "\t1\n6\t0\t1\t0\t1\n\n"
      << "BEGIN_ELEMENTS\n1\tCell\tVICell\tCellControl\t(120,200,120)\tNormal\t1\t0\tInitialArea\t0\n"
      << "\tNodes\t1\t2\t3\t4\t5\t6\n\tNeighbours\t100001\t100001\t100001\t100001\t100001\t100001\n"
      << "\tAges\t0\t0\t0\t0\t0\t0\n\n"
      << "BEGIN_MATERIALS\nVICell\t1000000\t0.3\n\n"
      << "BEGIN_ELEMENT_CONTROLS\nCellControl\tPlaneStress\t0\t0.45\t0.6\tVolumeConstraint\t1\n"
      << "VICell\tMedium\n0.5\t1\n\t0\n\n"
      << "BEGIN_BOUNDARY_CONDITIONS\nHold1\tNode\t1\tDX\t0\tDY\t0\n\n"
      << "BEGIN_CONTROLS\nStepSize\t1e-9\nNumberSteps\t1\nOutputEvery\t1\nRandomSeed\t777\n"
      << "Mitosis\t1e12\t0\t0\t0\t0\t0\t0.05\tRateNumber\n";
    return m.str();
}

struct Cells {
    std::map<int, std::pair<double, double>> nodes;
    std::map<int, std::vector<int>> outlines;   // Cell id -> its node list
};

// The nodes and the cells' node lists of the last snapshot the run wrote (the one whose name,
// the model's with its time, sorts last).
Cells LastSnapshot(const Folder& folder)
{
    std::set<fs::path> snapshots;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("cell.", 0) == 0 && name.size() > 8 && name.substr(name.size() - 4) == ".txt")
            snapshots.insert(entry.path());
    }
    Cells c;
    if (snapshots.empty()) return c;
    std::istringstream in(enginetest::ReadAll(*snapshots.rbegin()));
    std::string line, section;
    int cell = -1;
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_", 0) == 0) {
            section = line;
            continue;
        }
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (section == "BEGIN_NODES") {
            double x = 0, y = 0;
            if (words >> x >> y) c.nodes[std::stoi(first)] = {x, y};
        } else if (section == "BEGIN_ELEMENTS") {
            std::string kind;
            if (first == "Nodes" && cell >= 0) {
                for (int id; words >> id;) c.outlines[cell].push_back(id);
            } else if (first != "Neighbours" && first != "Ages" && words >> kind) {
                cell = kind == "Cell" ? std::stoi(first) : -1;
            }
        }
    }
    return c;
}

}  // namespace

// Where the cut meets the broken top side, with the nodes at x = a and x = b. The crossing lies
// within MinLength of node a in both cases, so it moves NewLength from that end: on an edge
// longer than NewLength that point is on the edge (2.2 - 0.6 = 1.6); on an edge shorter than
// NewLength (0.5 here) that point would lie beyond node b, folding the two cells over each
// other, and the node goes to the middle of the edge instead ((2.2 + 1.7) / 2 = 1.95).
TEST(MekonRunCellDivision, TheDivisionNodeStaysOnItsCutEdge)
{
    const struct {
        double a, b, expectedX;
    } cases[] = {
        {2.2, 1.1, 1.6},
        {2.2, 1.7, 1.95},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("top edge from " + std::to_string(k.a) + " to " + std::to_string(k.b));
        Folder folder;
        enginetest::WriteAll(folder / "cell.txt", OneDividingCell(k.a, k.b));
        const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(folder / "cell.txt"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
        const Cells c = LastSnapshot(folder);
        ASSERT_EQ(c.outlines.size(), 2u);
        // The one node of the snapshot on the top side that the model did not have.
        std::vector<double> topNew;
        for (const auto& [id, p] : c.nodes)
            if (id > 6 && std::abs(p.second - 1.0) < 1e-9) topNew.push_back(p.first);
        ASSERT_EQ(topNew.size(), 1u);
        EXPECT_NEAR(topNew[0], k.expectedX, 1e-9);
        EXPECT_GT(topNew[0], k.b);
        EXPECT_LT(topNew[0], k.a);
    }
}
