#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/ModelTestSupport.h"
#include "tests/engine/SheetInSpace.h"
#include "tests/tools/ToolRun.h"

// Measures of flat cells (Cell2D) leave out the cells of a sheet in space (Cell2DXYZ), which
// are Cell2D by class but have no plane polygon: their x-y shadow is no measure of them.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;

// An example with `lines` added to its run controls after its seed; `shiftX` moves every node
// (current and initial x) along x.
fs::path Example(const Folder& folder, const std::string& name, const std::string& lines, double shiftX = 0.0)
{
    std::istringstream in(ReadAll(fs::path(KORVO_EXAMPLES) / name));
    std::string text, line, section;
    while (std::getline(in, line)) {
        if (line.rfind("BEGIN_", 0) == 0) section = line;
        else if (section == "BEGIN_NODES" && shiftX != 0.0 && !line.empty()) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string s; std::getline(words, s, '\t');) w.push_back(s);
            const std::size_t half = (w.size() - 1) / 2;   // id, current, then initial coordinates
            for (std::size_t k : {std::size_t{1}, 1 + half}) w[k] = std::to_string(std::stod(w[k]) + shiftX);
            line.clear();
            for (std::size_t k = 0; k < w.size(); ++k) line += (k ? "\t" : "") + w[k];
        }
        if (line == "RandomSeed\t777") line += "\n" + lines;
        text += line + "\n";
    }
    EXPECT_NE(text.find(lines), std::string::npos) << name;
    const fs::path model = folder / name;
    WriteAll(model, text);
    return model;
}

// The values of the step table's row at `time` under the given column names.
std::vector<std::string> TableValues(const fs::path& table, const std::string& time,
                                     const std::vector<std::string>& columns)
{
    std::istringstream in(ReadAll(table));
    std::string header, row;
    std::getline(in, header);
    auto split = [](const std::string& s) {
        std::vector<std::string> out;
        std::istringstream words(s);
        for (std::string w; std::getline(words, w, '\t');) out.push_back(w);
        return out;
    };
    const std::vector<std::string> names = split(header);
    while (std::getline(in, row)) {
        const std::vector<std::string> values = split(row);
        if (values.empty() || values[0] != time) continue;
        std::vector<std::string> out;
        for (const std::string& c : columns)
            for (std::size_t k = 0; k < names.size() && k < values.size(); ++k)
                if (names[k] == c) out.push_back(values[k]);
        return out;
    }
    return {};
}

}  // namespace

// "MeshCentroid" is the area-weighted centroid of the flat cells. The pulled patch's 30 equal
// hexagons lie in five rows (y 0 to 60), the odd rows shifted half a cell: (3 x 43.3013 + 2 x
// 51.9615) / 5 = 46.7654 and 30. The spherical cap (moved 100 along x) has no flat cell: 0 and
// 0, as for a model without cells (it gave the centroid of the cells' flattened shadows, near
// x = 100).
TEST(MekonRunCellKinds, MeshCentroidWeighsFlatCellsOnly)
{
    const std::string line = "OutputVariables\tMeshCentroid";
    struct Case {
        const char* example;
        double shift;
        std::vector<std::string> expected;
    };
    const Case cases[] = {{"pulled-patch.txt", 0.0, {"46.7654", "30"}}, {"spherical-cap.txt", 100.0, {"0", "0"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        Folder folder;
        const fs::path model = Example(folder, c.example, line, c.shift);
        const Result r = RunMekon(folder, Quoted(model) + " --steps 1");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        fs::path table = model;
        table.replace_extension(".xls");
        EXPECT_EQ(TableValues(table, "0", {"MeshCentroidX", "MeshCentroidY"}), c.expected) << ReadAll(table);
    }
}

namespace {

// Every snapshot of the run of `model` (its name up to the first "." followed by a step number).
std::string AllSnapshots(const fs::path& model)
{
    std::string text;
    const std::string stem = model.stem().stem().string() + ".0";
    for (const auto& entry : fs::directory_iterator(model.parent_path()))
        if (entry.path().filename().string().rfind(stem, 0) == 0) text += ReadAll(entry.path());
    return text;
}

}  // namespace

// Rules and commands that act on flat cells leave the cells of a sheet in space alone, each run
// on the spherical cap (61 Cell2DXYZ cells, no Cell2D):
// - "Protrusions" pulls in the x-y plane from the cell's plane outline, and a Cell2DXYZ saves no
//   protrusion list: it made protrusions on the sheet's cells (targets in x and y only); now
//   the run stops at its first pass with the rule's message and why.
TEST(MekonRunCellKinds, FlatCellRulesLeaveASheetAlone)
{
    struct Case {
        const char* name;
        std::string lines;
        int status;
        std::vector<std::string> said;   // on the standard error or output
        std::vector<std::string> absent;   // from every snapshot
    };
    const Case cases[] = {
        {"protrusions",
         "Protrusions 10 Number Success 1 Weight 1 1 1 0 0 Node Duration 1.5 0 Strength 0.5 0 0.5 0 Length 5 0 5 0 "
         "Reduction 0 Width 1 0 EdgeSelection Random Dir Random 10",
         3,
         {"Not enough free sites to Generate Protrusions Exiting... The model has no Cell2D: protrusions pull flat "
          "cells only."},
         {"BEGIN_PROTRUSIONS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path model = Example(folder, "spherical-cap.txt", c.lines);
        const Result r = RunMekon(folder, Quoted(model) + " --steps 3");
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        for (const std::string& text : c.said)
            EXPECT_NE((r.err + r.out).find(text), std::string::npos) << r.out << r.err;
        const std::string snapshots = AllSnapshots(model);
        EXPECT_FALSE(snapshots.empty());
        for (const std::string& text : c.absent) EXPECT_EQ(snapshots.find(text), std::string::npos) << text;
    }
}

// "CreateCMMInputFromScarFile" takes the areas of the scar models' flat cells: a scar model that
// is a sheet of Cell2DXYZ cells (the spherical cap) gives the patch's cells no target areas, and
// a warning says so for each; its cells' flattened x-y shadows were taken as their areas.
TEST(MekonRunCellKinds, ScarAreasComeFromFlatCellsOnly)
{
    Folder folder;
    const fs::path scars = folder / "scars";
    fs::create_directories(scars);
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "spherical-cap.txt", scars / "cells_postScar0.txt");
    const fs::path model = Example(folder, "pulled-patch.txt", "CreateCMMInputFromScarFile File scars");
    const Result r = RunMekon(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream rows(ReadAll(folder / "pulled-patch_CMMArea.csv"));
    std::string row;
    std::getline(rows, row);
    EXPECT_EQ(row, "CellID,Description,0");
    int cells = 0;
    while (std::getline(rows, row)) {
        ++cells;
        EXPECT_EQ(row, std::to_string(cells) + ",, ");
    }
    EXPECT_EQ(cells, 30);
    EXPECT_NE(r.out.find("WARNING cell 1: its source cell 1 has no area at time 0"), std::string::npos) << r.out;
}

// The tonus a sheet's edge reports is the one the run pulls it with: the step table's "Energy"
// (edge length times tonus, summed) of a sheet polarised along a direction is the same wherever
// the sheet and its direction lie in space. The report asked the plane edge's tonus, polarised
// by the angle between the x-y shadows of the edge and of the direction: tilted 60 degrees about
// the diagonal, the edges across the direction (90 degrees) came out at 53 degrees in shadow.
TEST(MekonRunCellKinds, ASheetsEdgesReportTheTonusTheRunPulls)
{
    auto energy = [](const sheettest::Rotation& lay) {
        sheettest::Sheet sheet;
        sheet.lay = lay;
        sheet.steps = 2;
        const auto d = sheettest::Apply(lay, {1.0, 0.0, 0.0});
        std::ostringstream table;
        table.precision(17);
        table << "Polarization\t0.5\tGlobal (" << d[0] << ',' << d[1] << ',' << d[2] << ")\n" << sheet.table;
        sheet.table = table.str();
        sheet.controls = "OutputVariables\tEnergy\n";
        const Folder folder;
        WriteAll(folder / "sheet.txt", sheettest::SheetModel(sheet));
        const Result r = RunMekon(folder, Quoted(folder / "sheet.txt"));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::vector<double> values;
        for (const char* time : {"0", "0.1", "0.2"}) {
            const std::vector<std::string> v = TableValues(folder / "sheet.xls", time, {"Energy"});
            EXPECT_EQ(v.size(), 1u) << time << ReadAll(folder / "sheet.xls");
            values.push_back(v.empty() ? 0.0 : std::stod(v[0]));
        }
        return values;
    };
    const std::vector<double> level = energy(sheettest::Level());
    // Level, at the start: 12 edges of length 1 along x and 12 along y, 6 of each inside (tonus
    // 0.5) and 6 on the border (tonus 1, and the outside's factor 1 in the mean); a cell's factor
    // is 1 - 0.5 along x and 1 + 0.5 along y: 6 (0.5 x 0.5 + 1 x 0.75 + 0.5 x 1.5 + 1 x 1.25) = 18.
    EXPECT_NEAR(level[0], 18.0, 1e-4);
    for (const auto& lay : {sheettest::About(1, 1, 0, 60), sheettest::About(0, 1, 0, -90)}) {
        const std::vector<double> laid = energy(lay);
        for (std::size_t k = 0; k < laid.size(); ++k) EXPECT_NEAR(laid[k], level[k], 1e-4 * std::fabs(level[k])) << k;
    }
}
