// A cell-sorting study driven through the window's script as a researcher takes it: the set-up
// generates a tissue and runs it, an earlier run is loaded back into the set-up and run again
// with another tension, and the snapshots are measured. Each step reads what the one before
// it wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/KorvoProgram.h"
#include "tests/tools/ModelFileBlocks.h"

namespace {

using namespace korvoprogram;

std::vector<double> Numbers(const std::string& line) {
    std::vector<double> numbers;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end && !*end) numbers.push_back(value);
    }
    return numbers;
}

// Each node's id and place (the first three fields of its line).
std::vector<std::string> NodePlaces(const std::string& model) {
    std::vector<std::string> places;
    for (const std::string& line : Block(model, "BEGIN_NODES")) {
        std::size_t end = 0;
        for (int field = 0; field < 3 && end != std::string::npos; ++field) end = line.find('\t', end + (field > 0));
        places.push_back(line.substr(0, end));
    }
    return places;
}

// The cells' "Area" fields of a model file.
std::vector<double> CellAreas(const std::string& model) {
    std::vector<double> areas;
    const std::regex area("\\tArea\\t(-?[0-9.e+-]+)");
    for (auto it = std::sregex_iterator(model.begin(), model.end(), area); it != std::sregex_iterator(); ++it)
        areas.push_back(std::stod((*it)[1]));
    return areas;
}

// Generate 40 cells, run 10 steps writing every 5th; load that run back from the set-up's run
// list, raise the A-B tension to 3 and run again; then measure the second run's last snapshot
// and tabulate its series. The run's lengths are 5, 5.1 and 100 % of the mean cell radius
// sqrt(sum |area| / n / pi), worked out here from the cells' areas.
TEST(Workflows, CellSortingSetUpRunsReloadsAndMeasures) {
    const Folder folder("workflow_cell_sorting");
    fs::copy_file(Example("pulled-patch.txt"), folder / "start.txt");
    const fs::path runs = folder / "runs";
    std::ofstream(folder / "steps1.txt") << "command Generate\nedit Output Directory " << runs.string()
                                         << "\nedit Number 40\nedit Num Steps 10\nedit Output Every 5\n"
                                            "button Generate\nbutton Run\nwait runs 1\n"
                                            "edit Load a Mesh MyRun001\nedit A-B 3\nbutton Run\nwait runs 2\n";
    KorvoRun run = RunKorvoIn(folder.Path(), "start.txt --script " + Quoted(folder / "steps1.txt"), {}, 120);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string first = ReadAll(runs / "MyRun001" / "MyRun001.txt");
    const std::string second = ReadAll(runs / "MyRun002" / "MyRun002.txt");
    ASSERT_NE(first, "");
    ASSERT_NE(second, "") << run.out;
    const std::vector<double> areas = CellAreas(first);
    ASSERT_EQ(areas.size(), 40u);
    double sum = 0;
    for (double a : areas) sum += a;
    const double radius = std::sqrt(std::fabs(sum) / 40 / 3.14159265359);
    for (const std::string* model : {&first, &second}) {
        const std::vector<std::string> controls = Block(*model, "BEGIN_ELEMENT_CONTROLS");
        ASSERT_GE(controls.size(), 6u);
        const std::vector<double> lengths = Numbers(controls[0]);
        ASSERT_GE(lengths.size(), 6u) << controls[0];
        EXPECT_NEAR(lengths[1], 0.05 * radius, 1e-6 * radius) << controls[0];
        EXPECT_NEAR(lengths[2], 0.051 * radius, 1e-6 * radius) << controls[0];
        EXPECT_NEAR(lengths[3], radius, 1e-6 * radius) << controls[0];
        EXPECT_NE(controls[0].find("VolumeConstraint\t20\tTonusRandomVariation 0.3 0.1"), std::string::npos);
        EXPECT_EQ(controls[1], "\tTypeA\tTypeB\tTypeC\tMedium");
        EXPECT_EQ(Block(*model, "BEGIN_MATERIALS"), std::vector<std::string>{"VI1\t1\t0"});
        const std::vector<std::string> conditions = Block(*model, "BEGIN_BOUNDARY_CONDITIONS");
        ASSERT_EQ(conditions.size(), 1u);
        EXPECT_EQ(conditions[0].rfind("1\tNode\t", 0), 0u) << conditions[0];
        for (const char* control : {"NumberSteps\t10", "StepSize\t1", "OutputEvery\t5", "OutputEveryData\t5", "BlowUp\t1000"})
            EXPECT_NE(model->find(std::string("\n") + control + "\n"), std::string::npos) << control;
    }
    // The reloaded run keeps the tissue, its types and its holds; only the A-B tension moved.
    EXPECT_GT(NodePlaces(first).size(), 40u);
    EXPECT_EQ(NodePlaces(first), NodePlaces(second));
    EXPECT_EQ(Block(first, "BEGIN_BOUNDARY_CONDITIONS"), Block(second, "BEGIN_BOUNDARY_CONDITIONS"));
    EXPECT_EQ(Block(first, "BEGIN_ELEMENT_CONTROLS").at(2), "\t1\t2\t1\t1\t");
    EXPECT_EQ(Block(second, "BEGIN_ELEMENT_CONTROLS").at(2), "\t1\t3\t1\t1\t");
    for (const char* type : {"\tTypeA\t", "\tTypeB\t"}) EXPECT_NE(second.find(type), std::string::npos) << type;
    EXPECT_EQ(second.find("\tTypeC\t1\t"), std::string::npos);
    // Full outputs at step 0, the first step, and every 5th; the step table counts the cells.
    for (const char* time : {"000000.0000", "000001.0000", "000005.0000", "000010.0000"})
        EXPECT_TRUE(fs::exists(runs / "MyRun002" / (std::string("MyRun002.") + time + ".txt"))) << time;
    {
        std::istringstream table(ReadAll(runs / "MyRun002" / "MyRun002.xls"));
        std::string line;
        std::getline(table, line);
        EXPECT_NE(line.find("Number_Cells"), std::string::npos) << line;
        std::vector<double> times;
        while (std::getline(table, line)) {
            const std::vector<double> row = Numbers(line);
            ASSERT_GE(row.size(), 3u) << line;
            times.push_back(row[0]);
            EXPECT_EQ(row.back(), 40) << line;
        }
        EXPECT_EQ(times, (std::vector<double>{0, 1, 5, 10}));
    }

    // The last snapshot measured, and the whole series tabulated beside it.
    std::ofstream(folder / "steps2.txt") << "command Get Cell Element Stats\ncommand Export to CSV (All Files)\n";
    run = RunKorvoIn(folder.Path(), Quoted(runs / "MyRun002" / "MyRun002.000010.0000.txt") + " --script " +
                                        Quoted(folder / "steps2.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Number of Cells = 40\n"), std::string::npos) << run.out;
    {
        // The patch's size and area: the extent of the snapshot's nodes and the sum of its cells'
        // areas.
        const std::string last = ReadAll(runs / "MyRun002" / "MyRun002.000010.0000.txt");
        double area = 0, xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
        for (double a : CellAreas(last)) area += a;
        for (const std::string& line : Block(last, "BEGIN_NODES")) {
            const std::vector<double> n = Numbers(line);
            ASSERT_GE(n.size(), 3u) << line;
            xmin = std::min(xmin, n[1]);
            xmax = std::max(xmax, n[1]);
            ymin = std::min(ymin, n[2]);
            ymax = std::max(ymax, n[2]);
        }
        const auto said = [&](const std::string& name) {
            const std::size_t at = run.out.find(name + " = ");
            return at == std::string::npos ? -1.0 : std::stod(run.out.substr(at + name.size() + 3));
        };
        EXPECT_NEAR(said("Patch Width"), xmax - xmin, 1e-5) << run.out;
        EXPECT_NEAR(said("Patch Height"), ymax - ymin, 1e-5) << run.out;
        EXPECT_NEAR(said("Patch Area"), area, 1e-6 * area) << run.out;
    }
    std::istringstream polygons(ReadAll(runs / "MyRun002" / "Polygons.csv"));
    std::string line;
    std::getline(polygons, line);
    EXPECT_EQ(line.rfind("Time,", 0), 0u) << line;
    // The snapshots in time order, each row the areas of its 40 cells.
    const std::string snapshotAtZero = ReadAll(runs / "MyRun002" / "MyRun002.000000.0000.txt");
    for (const double time : {0.0, 1.0, 5.0, 10.0}) {
        ASSERT_TRUE(std::getline(polygons, line));
        std::replace(line.begin(), line.end(), ',', ' ');
        const std::vector<double> row = Numbers(line);
        ASSERT_EQ(row.size(), 41u) << line;
        EXPECT_EQ(row[0], time);
        if (time == 0.0) {
            const std::vector<double> zero = CellAreas(snapshotAtZero);
            ASSERT_EQ(zero.size(), 40u);
            for (std::size_t k = 0; k < 40; ++k) EXPECT_NEAR(row[k + 1], zero[k], 1e-5 * std::fabs(zero[k]) + 0.01) << k;
        }
    }
}

}  // namespace
