// "Create Triplets" on slice stacks whose junctions do not determine every tension, through
// the workbench's menus the way a user runs it.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "tests/conversion/SliceModels.h"
#include "tests/images/LabelStack.h"
#include "tests/tools/KorvoProgram.h"

namespace {

using namespace korvoprogram;

struct ResultRow {
    double tension = 0.0;
    std::string stdError;
};

// The table of an "Equilibra_OutputNew.csv" by EdgeID.
std::map<int, ResultRow> ReadResult(const fs::path& file) {
    std::map<int, ResultRow> rows;
    std::istringstream in(ReadAll(file));
    bool table = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "EdgeID,UniqueID,Node1ID,Node2ID,Tension,stdError") {
            table = true;
            continue;
        }
        if (!table || line.empty()) continue;
        std::istringstream fields(line);
        std::string f[6];
        for (auto& field : f) std::getline(fields, field, ',');
        rows[std::stoi(f[0])] = {std::stod(f[4]), f[5]};
    }
    return rows;
}

// The interfaces (cell-pair keys, the marks of the arm points) of the triplets of a slice's
// digitisation whose three arms bound exactly three cells, and the number of its triplets.
std::set<int> TripletInterfaces(const fs::path& file, int& triplets) {
    std::istringstream in(ReadAll(file));
    std::map<int, int> mark;   // point id -> home mark
    std::vector<std::vector<int>> arms;
    std::string line;
    enum { None, Points, Triplets } part = None;
    triplets = 0;
    while (std::getline(in, line)) {
        if (line.rfind("## Structure Points List", 0) == 0) {
            part = Points;
            std::getline(in, line);   // the count
            continue;
        }
        if (line.rfind("## StructureTripletsList", 0) == 0) {
            part = Triplets;
            std::getline(in, line);
            triplets = std::stoi(line);
            continue;
        }
        if (line.rfind("##", 0) == 0) {
            part = None;
            continue;
        }
        std::istringstream fields(line);
        if (part == Points) {
            double x, y, value;
            int id, home;
            if (fields >> x >> y >> value >> id >> home) mark[id] = home;
        } else if (part == Triplets) {
            int centre, a1, a2, a3;
            if (fields >> centre >> a1 >> a2 >> a3) arms.push_back({a1, a2, a3});
        }
    }
    std::set<int> keys;
    for (const auto& t : arms) {
        std::set<int> cells;
        for (int a : t) {
            const int key = mark.at(a);
            cells.insert(key / 1000);
            cells.insert(key % 1000);
        }
        if (cells.size() != 3) continue;
        for (int a : t) keys.insert(mark.at(a));
    }
    return keys;
}

// Five label images of one stretched epithelium (about 120 cells; their labels follow the
// order in which each slice shows its cells, as a watershed numbers them), converted into
// slice models, grouped and given triplets, as a user does from the menus. Its junctions leave
// some tensions free (the straight edges of the image meet them with arms in line), which made
// the whole inference fail as singular with nothing written; now the result file holds a
// tension for every interface the triplets name, the free ones marked NaN and named, and the
// others scaled to mean 1. The closing note tells the digitisations written and the file.
TEST(KorvoProgramTripletStack, ALabelStackLeavesATensionForEveryInterfaceItsJunctionsName) {
    const Folder folder("triplet_label_stack");
    constexpr int kSlices = 5;
    for (int k = 0; k < kSlices; ++k)
        ASSERT_TRUE(greytiff::Write16(folder / ("stack.000" + std::to_string(k + 1) + ".tif"), 300, 300,
                                            labelstack::LabelSlice(300, 25, 10, k, 0.08, 1, true)));
    // The number the prompts start from: 10 pixels for the segments, the slice spacing and the
    // triplets' arms.
    std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
    std::ofstream(folder / "convert.txt") << "dialog ok\ncommand Convert Watershed To Cell2D (All Images)\n"
                                          << "expect file " << (folder / "MekonSlices" / "stack.0005.txt").string()
                                          << "\n";
    const KorvoRun converted =
        RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.tif") + " --script " + Quoted(folder / "convert.txt"));
    ASSERT_EQ(converted.status, 0) << Said(folder.Path());

    const fs::path slices = folder / "MekonSlices";
    const fs::path result = slices / "Equilibra_OutputNew.csv";
    std::ofstream(folder / "triplets.txt") << "dialog ok\ncommand Group Cells Across Slices\n"
                                           << "dialog ok\ncommand Create Triplets\n"
                                           << "expect file " << result.string() << "\n"
                                           << "expect message not determined by the junctions\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(slices / "stack.0001.txt") + " --script " + Quoted(folder / "triplets.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("files done"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("digitisations:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("were written to " + result.string()), std::string::npos) << run.out;

    const std::map<int, ResultRow> rows = ReadResult(result);
    std::set<int> named;
    for (int k = 1; k <= kSlices; ++k) {
        const fs::path digitisation = slices / "ObjectData" / ("stack.000" + std::to_string(k) + ".O");
        int triplets = 0;
        const std::set<int> keys = TripletInterfaces(digitisation, triplets);
        EXPECT_GT(triplets, 0) << digitisation;
        // Each digitisation is named in the closing note with its triplets.
        EXPECT_NE(run.out.find(digitisation.string() + " (" + std::to_string(triplets) + ")"), std::string::npos)
            << run.out;
        named.insert(keys.begin(), keys.end());
    }
    ASSERT_GT(named.size(), 100u);
    for (int key : named) {
        ASSERT_TRUE(rows.count(key)) << "interface " << key << " has no tension";
        EXPECT_TRUE(std::isfinite(rows.at(key).tension)) << key;
    }
    int free = 0, held = 0;
    double sum = 0.0;
    for (const auto& [key, row] : rows) {
        if (row.stdError == "NaN") {
            ++free;
            EXPECT_NE(run.out.find(" " + std::to_string(key)), std::string::npos) << "interface " << key << " not named";
        } else {
            ++held;
            sum += row.tension;
            EXPECT_TRUE(std::isfinite(std::stod(row.stdError))) << key;
        }
    }
    EXPECT_GT(free, 0);
    // The determined tensions keep the scale of the sum over them (mean 1): the free ones took
    // none of it.
    ASSERT_GT(held, 100);
    EXPECT_NEAR(sum / held, 1.0, 1e-5);
}

// Two slice models, slice.0001.txt and slice.0002.txt, each of two Ys of three cells (1 to 3
// and 4 to 6) in hexagons of radius 20; in the second slice a ring of three more cells (radius
// 40) surrounds each Y, so the junctions on a Y's rim are other ones there and only the two
// centres are found in both slices. True when both were written.
bool WriteLoneJunctionSlices(const Folder& folder) {
    auto addY = [](std::map<int, Vector2>& nodes, std::map<int, std::vector<int>>& cells, Vector2 centre, int first,
                   int cell, bool ring) {
        const double pi = std::acos(-1.0);
        nodes[first] = centre;
        for (int k = 0; k < 6; ++k) {
            const Vector2 u(std::cos(k * pi / 3.0), std::sin(k * pi / 3.0));
            nodes[first + 1 + k] = centre + u * 20.0;
            if (ring) nodes[first + 7 + k] = centre + u * 40.0;
        }
        auto h = [first](int k) { return first + 1 + k % 6; };
        auto H = [first](int k) { return first + 7 + k % 6; };
        for (int s = 0; s < 3; ++s) {
            cells[cell + s] = {first, h(2 * s), h(2 * s + 1), h(2 * s + 2)};
            if (ring) cells[cell + 6 + s] = {h(2 * s), H(2 * s), H(2 * s + 1), H(2 * s + 2), h(2 * s + 2), h(2 * s + 1)};
        }
    };
    for (int slice = 1; slice <= 2; ++slice) {
        std::map<int, Vector2> nodes;
        std::map<int, std::vector<int>> cells;
        addY(nodes, cells, Vector2(100, 100), 1, 1, slice == 2);
        addY(nodes, cells, Vector2(300, 100), 101, 4, slice == 2);
        const fs::path path = folder / ("slice.000" + std::to_string(slice) + ".txt");
        auto model = slicemodels::PolygonModel(nodes, cells, path.string());
        if (WriteModelFile(*model, path.string(), false) != 1) return false;
    }
    return true;
}

// Two junctions each of its own (every one of their interfaces is met by that junction only,
// as the junctions around them are not found in both slices): each balances at any scale, so
// the system of the two is singular. The result file holds all six tensions, those of the
// second junction marked as not determined against the first, which keeps 1, 1, 1 (arms at
// 120 degrees); the closing note names the digitisations, their triplets and the file.
TEST(KorvoProgramTripletStack, JunctionsOfTheirOwnGetTheirTensionsWrittenAndMarked) {
    const Folder folder("triplet_lone_junctions");
    ASSERT_TRUE(WriteLoneJunctionSlices(folder));
    const fs::path result = folder / "Equilibra_OutputNew.csv";
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Create Triplets\n"
                                        << "expect file " << result.string() << "\n"
                                        << "expect message not determined by the junctions\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "slice.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::map<int, ResultRow> rows = ReadResult(result);
    ASSERT_EQ(rows.size(), 6u) << ReadAll(result);
    for (int key : {1002, 1003, 2003}) {
        ASSERT_TRUE(rows.count(key)) << key;
        EXPECT_NEAR(rows.at(key).tension, 1.0, 1e-6) << key;
        EXPECT_NE(rows.at(key).stdError, "NaN") << key;
    }
    for (int key : {4005, 4006, 5006}) {
        ASSERT_TRUE(rows.count(key)) << key;
        EXPECT_TRUE(std::isfinite(rows.at(key).tension)) << key;
        EXPECT_EQ(rows.at(key).stdError, "NaN") << key;
        EXPECT_NE(run.out.find(std::to_string(key)), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("4 triplets written into 2 digitisations"), std::string::npos) << run.out;
    for (int slice = 1; slice <= 2; ++slice)
        EXPECT_NE(run.out.find((folder / "ObjectData" / ("slice.000" + std::to_string(slice) + ".O")).string() + " (2)"),
                  std::string::npos)
            << run.out;
    EXPECT_NE(run.out.find("The tensions of 6 interfaces were written to " + result.string()), std::string::npos)
        << run.out;
}

// An inference that fails after the digitisations were written (here its result file cannot
// be written: a folder stands in its place) ends the command with an error that names what was
// written and what failed, never as "0 of 2 files done" beside two files written.
TEST(KorvoProgramTripletStack, AFailedInferenceIsToldBesideTheDigitisationsWritten) {
    const Folder folder("triplet_result_unwritable");
    ASSERT_TRUE(WriteLoneJunctionSlices(folder));
    const fs::path result = folder / "Equilibra_OutputNew.csv";
    fs::create_directories(result);
    std::ofstream(result / "kept.txt") << "kept\n";
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Create Triplets\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "slice.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    // The error message no step looked for ends the script with status 5.
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    EXPECT_EQ(run.out.find("files done"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("4 triplets written into 2 digitisations"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("No tension was inferred: the force inference failed: the result file " + result.string() +
                           " cannot be written"),
              std::string::npos)
        << run.out;
    for (int slice = 1; slice <= 2; ++slice)
        EXPECT_TRUE(fs::exists(folder / "ObjectData" / ("slice.000" + std::to_string(slice) + ".O")));
    EXPECT_EQ(ReadAll(result / "kept.txt"), "kept\n");
}

}  // namespace

namespace {

// The result file named as a link to a shared results file is written through the link, which
// stays (it became a file of its own, the shared file keeping its old content); a named pipe of
// that name is refused, naming it, and stays (it was deleted and a file put in its place).
TEST(KorvoProgramTripletStack, TheResultFileIsWrittenThroughALinkAndAPipeIsRefused) {
    const Folder folder("triplet_result_link");
    ASSERT_TRUE(WriteLoneJunctionSlices(folder));
    const fs::path result = folder / "Equilibra_OutputNew.csv";
    const fs::path shared = folder / "shared" / "tensions.csv";
    fs::create_directories(shared.parent_path());
    std::ofstream(shared) << "old shared tensions\n";
    fs::create_symlink(shared, result);
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Create Triplets\n"
                                        << "expect message not determined by the junctions\n";
    KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "slice.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(fs::is_symlink(result));
    EXPECT_EQ(ReadResult(shared).size(), 6u) << ReadAll(shared);

    fs::remove(result);
    ASSERT_EQ(::mkfifo(result.c_str(), 0644), 0);
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Create Triplets\n";
    run = RunKorvoIn(folder.Path(), Quoted(folder / "slice.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    // The error message no step looked for ends the script with status 5.
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    EXPECT_NE(run.out.find("the result file " + result.string() + " cannot be written: it is a named pipe"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(fs::symlink_status(result).type(), fs::file_type::fifo);
}

}  // namespace
