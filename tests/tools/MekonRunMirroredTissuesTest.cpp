// A tissue and its mirror image (x -> -x, which turns every cell to run clockwise) run by
// mekon-run: every column of the step table and every node the forces move (mirrored back)
// must agree, since the cells have the same sizes, shapes and pressures. And records that give
// a cell no outline are said at load with their file and line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"
#include "tests/TextEdits.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;

std::vector<std::string> Split(const std::string& line, char by = '\t')
{
    std::vector<std::string> out;
    std::istringstream words(line);
    for (std::string w; std::getline(words, w, by);) out.push_back(w);
    return out;
}

// The model text with every node's current x negated, and its initial x where the line gives
// one ("id x y x0 y0"; a generated tissue's line "id x y Edge ..." gives none).
std::string Mirrored(const std::string& text)
{
    std::istringstream in(text);
    std::string out, line, section;
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_", 0) == 0) section = line;
        else if (section == "BEGIN_NODES" && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            std::vector<std::string> w = Split(line);
            EXPECT_GE(w.size(), 3u) << line;
            for (std::size_t k : {std::size_t{1}, std::size_t{3}}) {
                if (k >= w.size()) continue;
                char* end = nullptr;
                const double v = std::strtod(w[k].c_str(), &end);
                if (end == w[k].c_str() || *end != '\0') continue;
                std::ostringstream turned;
                turned.precision(17);
                turned << -v;
                w[k] = turned.str();
            }
            line.clear();
            for (std::size_t k = 0; k < w.size(); ++k) line += (k ? "\t" : "") + w[k];
        }
        out += line + "\n";
    }
    return out;
}

// The model text with its run controls NumberSteps and OutputEvery replaced and `controls`
// added; conditions whose lines hold one of `dropped` are left out (a condition on x that the
// mirror would have to turn).
std::string Prepared(const std::string& text, int steps, const std::string& controls,
                     const std::vector<std::string>& dropped = {})
{
    std::istringstream in(text);
    std::string out, line, section;
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_", 0) == 0) {
            section = line;
            out += line + "\n";
            if (section == "BEGIN_CONTROLS")
                out += "NumberSteps\t" + std::to_string(steps) + "\nOutputEvery\t1\n" + controls;
            continue;
        }
        if (section == "BEGIN_CONTROLS" && (line.rfind("NumberSteps", 0) == 0 || line.rfind("OutputEvery", 0) == 0))
            continue;
        if (section == "BEGIN_BOUNDARY_CONDITIONS" &&
            std::any_of(dropped.begin(), dropped.end(),
                        [&](const std::string& d) { return line.find(d) != std::string::npos; }))
            continue;
        out += line + "\n";
    }
    return out;
}

std::vector<std::vector<std::string>> Table(const fs::path& file)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(ReadAll(file));
    for (std::string line; std::getline(in, line);) rows.push_back(Split(line));
    return rows;
}

// Node id -> (x, y) of a snapshot.
std::map<int, std::pair<double, double>> Nodes(const fs::path& snapshot)
{
    std::map<int, std::pair<double, double>> nodes;
    std::istringstream in(ReadAll(snapshot));
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_", 0) == 0) section = line;
        else if (section == "BEGIN_NODES" && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            const std::vector<std::string> w = Split(line);
            if (w.size() >= 3) nodes[std::stoi(w[0])] = {std::stod(w[1]), std::stod(w[2])};
        }
    }
    return nodes;
}

// The snapshot of the last step: the one whose name sorts last among "<stem>.<time>.txt".
fs::path LastSnapshot(const fs::path& folder, const std::string& stem)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem + ".0", 0) == 0 && entry.path().extension() == ".txt") found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    EXPECT_FALSE(found.empty()) << folder;
    return found.empty() ? fs::path() : found.back();
}

bool Close(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::max(1.0, std::fabs(a) + std::fabs(b)); }

struct MirrorCase {
    const char* name;
    std::string model;   // the model text, ready to run
    // Values of the original run the numbers were checked against by hand and with numpy:
    // column, time, value.
    std::vector<std::tuple<std::string, std::string, double>> expected;
};

// Two isolated cells: one under VolumePressure (area 1, reference 2: it pushes outwards) and
// one holding its area under an apical tension 2 (its pressure is then -2), with contraction
// pulses drawn on both.
const char* kPushedAndPulled = R"(BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	10	0	10	0
2	11	0	11	0
3	11	1	11	1
4	10	1	10	1
5	13	0	13	0
6	14.5	0	14.5	0
7	14	1.2	14	1.2
8	13	1	13	1

BEGIN_ALLEDGES
1	Edge2D	1	2	1	10000001	Age 0	Color (255,0,0)	Orientation 0 GroupID 1
2	Edge2D	2	3	1	10000001	Age 0	Color (255,0,0)	Orientation 0 GroupID 2
3	Edge2D	3	4	1	10000001	Age 0	Color (255,0,0)	Orientation 0 GroupID 3
4	Edge2D	4	1	1	10000001	Age 0	Color (255,0,0)	Orientation 0 GroupID 4
5	Edge2D	5	6	2	10000001	Age 0	Color (255,0,0)	Orientation 0 GroupID 5
6	Edge2D	6	7	2	10000001	Age 0	Color (255,0,0)	Orientation 0 GroupID 6
7	Edge2D	7	8	2	10000001	Age 0	Color (255,0,0)	Orientation 0 GroupID 7
8	Edge2D	8	5	2	10000001	Age 0	Color (255,0,0)	Orientation 0 GroupID 8

BEGIN_ELEMENTS
1	Cell2D	VICell	Pushing	(0,0,0)	Normal	1	0	InitialArea	2	Area	1	Age	0
	Edges	1	2	3	4
2	Cell2D	VICell	Pulled	(0,0,0)	Normal	1	0	InitialArea	1.3	Area	1.3	Age	0
	Edges	5	6	7	8

BEGIN_MATERIALS
VICell	1	0.3

BEGIN_ELEMENT_CONTROLS
Pushing	PlaneStress	0	0.5	0.6 VolumePressure 3
Normal	Medium
1	1
	0
Pulled	PlaneStress	0	0.5	0.6 VolumeConstraint 1 ApicalTension 2
Normal	Medium
1	1
	0

BEGIN_BOUNDARY_CONDITIONS
H1	Node	1	DX	0	DY	0
H2	Node	2	DY	0
H5	Node	5	DX	0	DY	0
H6	Node	6	DY	0

BEGIN_CONTROLS
StepSize	0.01
RandomSeed	5
Contraction	50	0.5	0	0.03	0
)";

using korvo_test::Replaced;

std::vector<MirrorCase> MirrorCases()
{
    const std::string wound = ReadAll(fs::path(KORVO_EXAMPLES) / "wound-healing.txt");
    const std::string voronoi = ReadAll(fs::path(KORVO_EXAMPLES) / "voronoi-default.txt");
    const std::string honeycomb = ReadAll(fs::path(KORVO_EXAMPLES) / "cell-honeycomb.txt");
    return {
        // The wound analysis: its areas, circularities and wedge measures are sizes and shapes.
        // The wound is a regular hexagon of side 10 (area 150 sqrt 3), its six neighbours too.
        {"wound-healing", Prepared(wound, 3, ""),
         {{"WoundArea", "0", 259.808}, {"Ring1Area", "0", 1558.85}, {"WoundCircularity", "0", 0.9069}}},
        // A Voronoi tissue, with its cells' pressures and the areas of a few. Its conditions that
        // tie x to y or load along x by a distance (which the mirror would have to turn) are
        // left out.
        {"voronoi tissue",
         Prepared(voronoi, 3, "OutputVariables Pressure_All AvgPressure Area 1 Area 57 R\n", {"Function", "RX"}),
         {}},
        {"pushed and pulled cells", Prepared(kPushedAndPulled, 4, "OutputVariables Area 1 Area 2 Pressure 2 AvgPressure\n"),
         {{"Area1", "0", 1.0}, {"Area2", "0", 1.4}, {"Pressure_2", "0.04", -2.0}}},
        // The pulled cell also loses fluid through its apical side, against its pressure.
        {"pulled cell leaking through its apical side",
         Prepared(Replaced(kPushedAndPulled, "ApicalTension 2\n", "ApicalTension 2 ApicalPermeability 0.5\n"), 2,
                  "OutputVariables Area 2 Pressure 2\n"),
         {}},
        // Node-based cells, which the reader turns to run counter-clockwise.
        {"node-based Cell honeycomb", Prepared(honeycomb, 3, "OutputVariables AvgPressure Area 1 Area 5\n"), {}},
    };
}

}  // namespace

TEST(MekonRunMirroredTissues, MirrorImageReportsTheSameMeasuresAndMovesAsTheMirror)
{
    for (const MirrorCase& c : MirrorCases()) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path plain = folder / "plain", mirror = folder / "mirror";
        fs::create_directories(plain);
        fs::create_directories(mirror);
        WriteAll(plain / "m.txt", c.model);
        WriteAll(mirror / "m.txt", Mirrored(c.model));
        for (const fs::path& f : {plain, mirror}) {
            const Result r = RunMekon(folder, "m.txt", "cd " + Quoted(f) + " && timeout 120");
            ASSERT_EQ(r.status, 0) << f << "\n" << r.out << r.err;
        }

        const auto a = Table(plain / "m.xls"), b = Table(mirror / "m.xls");
        ASSERT_GT(a.size(), 1u);
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(a[0], b[0]);
        const std::vector<std::string>& header = a[0];
        for (std::size_t row = 1; row < a.size(); ++row) {
            ASSERT_EQ(a[row].size(), b[row].size()) << "row " << row;
            for (std::size_t k = 0; k < header.size() && k < a[row].size(); ++k) {
                const std::string& name = header[k];
                if (name == "CPU_Time_S" || a[row][k] == b[row][k]) continue;
                char* endA = nullptr;
                char* endB = nullptr;
                const double x = std::strtod(a[row][k].c_str(), &endA), y = std::strtod(b[row][k].c_str(), &endB);
                ASSERT_TRUE(*endA == '\0' && *endB == '\0')
                    << name << " at row " << row << ": " << a[row][k] << " vs " << b[row][k];
                if (name.find("Alpha") != std::string::npos) {
                    // An axis angle in degrees: the mirror's axis is the angle turned (mod 180).
                    const double sum = std::fmod(std::fabs(x + y), 180.0);
                    EXPECT_TRUE(sum < 1e-3 || sum > 180.0 - 1e-3) << name << " at row " << row << ": " << x << " vs " << y;
                } else {
                    EXPECT_TRUE(Close(x, y, 2e-5)) << name << " at row " << row << ": " << x << " vs " << y;
                }
            }
        }
        for (const auto& [column, time, value] : c.expected) {
            const auto at = std::find(header.begin(), header.end(), column);
            ASSERT_NE(at, header.end()) << column;
            const std::size_t k = static_cast<std::size_t>(at - header.begin());
            bool seen = false;
            for (std::size_t row = 1; row < b.size(); ++row)
                if (b[row][0] == time) {
                    seen = true;
                    EXPECT_TRUE(Close(std::stod(b[row][k]), value, 1e-5)) << column << " at " << time << ": " << b[row][k];
                }
            EXPECT_TRUE(seen) << column << " at " << time;
        }

        const auto before = Nodes(LastSnapshot(plain, "m")), after = Nodes(LastSnapshot(mirror, "m"));
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(before.size(), after.size());
        double moved = 0.0;
        const auto start = Nodes(plain / "m.txt");
        for (const auto& [id, p] : before) {
            const auto at = [&](const std::pair<double, double>& q) {
                return Close(p.first, -q.first, 1e-9) && Close(p.second, q.second, 1e-9);
            };
            const auto q = after.find(id);
            ASSERT_NE(q, after.end()) << "node " << id;
            // A neighbour exchange turns its edge a quarter round: in the mirror image the turn
            // goes the other way, so the edge's two nodes may stand in each other's places.
            EXPECT_TRUE(at(q->second) ||
                        std::any_of(after.begin(), after.end(), [&](const auto& other) { return at(other.second); }))
                << "node " << id << ": (" << p.first << ", " << p.second << ") has no node of the mirror at its "
                << "mirrored place (the mirror's node " << id << " is at (" << q->second.first << ", "
                << q->second.second << "))";
            if (const auto s = start.find(id); s != start.end())
                moved = std::max(moved, std::hypot(p.first - s->second.first, p.second - s->second.second));
        }
        // The forces moved the tissue: the comparison is of positions the run computed.
        EXPECT_GT(moved, 1e-4);
    }
}

namespace {

struct NoOutlineCase {
    const char* name;
    const char* source;   // a model under tests/data/engine
    const char* record;   // the first line of the record whose outline line is taken out
    const char* outline;  // the start of that line
    const char* said;     // what the load says after "<file>: line <n>: "
};

}  // namespace

TEST(MekonRunMirroredTissues, CellWithoutOutlineIsSaidAtLoadWithFileAndLine)
{
    const NoOutlineCase cases[] = {
        {"Cell2D without its Edges line", "cell2d/long_cell.txt", "2\tCell2D", "\tEdges",
         "Cell2D 2 lists no edges (its record has no Edges line or an empty one)"},
        {"Cell3D without its Faces line", "foam/cube-row.txt", "2\tCell3D", "\tFaces",
         "Cell3D 2 lists no faces (its record has no Faces line or an empty one)"},
    };
    for (const NoOutlineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        std::istringstream in(ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / c.source));
        std::string text, line;
        int number = 0, recordLine = 0;
        bool taken = false;
        while (std::getline(in, line)) {
            if (recordLine && !taken && line.rfind(c.outline, 0) == 0) {
                taken = true;
                continue;
            }
            ++number;
            if (line.rfind(c.record, 0) == 0) recordLine = number;
            text += line + "\n";
        }
        ASSERT_TRUE(taken);
        const fs::path model = folder / "m.txt";
        WriteAll(model, text);
        const Result r = RunMekon(folder, "m.txt --steps 1", "cd " + Quoted(folder.Path()) + " && timeout 120");
        const std::string said = "WARNING m.txt: line " + std::to_string(recordLine) + ": " + c.said;
        EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out << r.err;
    }
}

// A node-based Cell listed clockwise is turned at load; the warning names the file and the
// record's line.
TEST(MekonRunMirroredTissues, ClockwiseCellTurnedAtLoadIsNamedWithFileAndLine)
{
    Folder folder;
    WriteAll(folder / "m.txt", R"(BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	1	0	1	0
3	1	1	1	1
4	0	1	0	1
5	2	0	2	0
6	2	1	2	1

BEGIN_ELEMENTS
1	Cell	VICell	CellControl	(120,200,120)	Normal	1	0	InitialArea	0
	Nodes	1	2	3	4
	Neighbours	100001	2	100001	100001
	Ages	0	0	0	0
2	Cell	VICell	CellControl	(120,200,120)	Normal	1	0	InitialArea	0
	Nodes	2	3	6	5
	Neighbours	1	100001	100001	100001
	Ages	0	0	0	0

BEGIN_MATERIALS
VICell	1	0.3

BEGIN_ELEMENT_CONTROLS
CellControl	PlaneStress	0	0.2	1
VICell	Medium
0	0
	0

BEGIN_BOUNDARY_CONDITIONS
Hold1	Node	1	DX	0	DY	0
Hold4	Node	4	DX	0	DY	0
Hold5	Node	5	DX	0	DY	0
Hold6	Node	6	DX	0	DY	0

BEGIN_CONTROLS
StepSize	0.1
NumberSteps	1
OutputEvery	1
)");
    const Result r = RunMekon(folder, "m.txt", "cd " + Quoted(folder.Path()) + " && timeout 120");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("WARNING m.txt: Cell 2 (line 20) listed its nodes clockwise"), std::string::npos)
        << r.out << r.err;
}
