// "Create Triplets" on slice stacks whose junctions do not determine every tension, through
// the workbench's menus the way a user runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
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
#include "tests/tools/TensionTable.h"
#include "tests/tools/TripletsNotFollowed.h"

namespace {

using namespace korvoprogram;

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

// Writes five square label slices stack.0001.tif ... (slice k from `slice(k)`) and turns them
// into slice models in MekonSlices/ by "Convert Watershed To Cell2D (All Images)". The number
// the prompts start from is 10: pixels for the segments, the slice spacing and the triplets' arms.
testing::AssertionResult ConvertLabelStack(const Folder& folder, int side,
                                           const std::function<std::vector<std::uint16_t>(int)>& slice) {
    for (int k = 0; k < 5; ++k)
        if (!greytiff::Write16(folder / ("stack.000" + std::to_string(k + 1) + ".tif"), side, side, slice(k)))
            return testing::AssertionFailure() << "slice " << k + 1 << " could not be written";
    std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
    std::ofstream(folder / "convert.txt") << "dialog ok\ncommand Convert Watershed To Cell2D (All Images)\n"
                                          << "expect file " << (folder / "MekonSlices" / "stack.0005.txt").string()
                                          << "\n";
    const KorvoRun converted =
        RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.tif") + " --script " + Quoted(folder / "convert.txt"));
    if (converted.status != 0) return testing::AssertionFailure() << Said(folder.Path());
    return testing::AssertionSuccess();
}

// Five label images of one stretched epithelium (about 120 cells; their labels follow the
// order in which each slice shows its cells, as a watershed numbers them), converted into
// slice models, grouped and given triplets, as a user does from the menus. The result file
// holds a tension for every interface the triplets name (any the junctions leave free marked
// NaN and named), the others scaled to mean 1. The closing note tells the digitisations of the
// grouped slices written and the file.
TEST(KorvoProgramTripletStack, ALabelStackLeavesATensionForEveryInterfaceItsJunctionsName) {
    const Folder folder("triplet_label_stack");
    constexpr int kSlices = 5;
    ASSERT_TRUE(ConvertLabelStack(folder, 300, [](int k) { return labelstack::LabelSlice(300, 25, 10, k, 0.08, 1, true); }));

    const fs::path slices = folder / "MekonSlices";
    const fs::path result = slices / "Equilibra_OutputNew.csv";
    std::ofstream(folder / "triplets.txt") << "dialog ok\ncommand Group Cells Across Slices\n"
                                           << "dialog ok\ncommand Create Triplets\n"
                                           << "expect file " << result.string() << "\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(slices / "stack.0001.txt") + " --script " + Quoted(folder / "triplets.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("files done"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("digitisations:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("were written to " + result.string()), std::string::npos) << run.out;

    const std::map<int, ResultRow> rows = ReadResult(result);
    std::set<int> named;
    for (int k = 1; k <= kSlices; ++k) {
        // The triplets go into the digitisations of the grouped snapshots it reads.
        const fs::path digitisation = slices / "ObjectData" / ("stack.00000" + std::to_string(k) + ".0000.O");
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
    int held = 0;
    double sum = 0.0;
    for (const auto& [key, row] : rows) {
        if (row.stdError == "NaN") {
            EXPECT_NE(run.out.find(" " + std::to_string(key)), std::string::npos) << "interface " << key << " not named";
        } else {
            ++held;
            sum += row.tension;
            EXPECT_TRUE(std::isfinite(std::stod(row.stdError))) << key;
        }
    }
    // The determined tensions keep the scale of the sum over them (mean 1): the free ones took
    // none of it.
    ASSERT_GT(held, 100);
    EXPECT_NEAR(sum / held, 1.0, 1e-5);
}

// The tensions of a result file: their median, their 5 % and 95 % points and their least.
struct Spread {
    double median = 0.0, low = 0.0, high = 0.0, least = 0.0;
    std::size_t count = 0;
};

Spread SpreadOf(const std::map<int, ResultRow>& rows) {
    std::vector<double> t;
    for (const auto& [key, row] : rows) t.push_back(row.tension);
    Spread s;
    s.count = t.size();
    if (t.empty()) return s;
    std::sort(t.begin(), t.end());
    auto at = [&](double q) { return t[static_cast<std::size_t>(std::lround(q * static_cast<double>(t.size() - 1)))]; };
    s.median = at(0.5);
    s.low = at(0.05);
    s.high = at(0.95);
    s.least = t.front();
    return s;
}

std::string Described(const Spread& s) {
    std::ostringstream out;
    out << s.count << " tensions: median " << s.median << ", 5-95 % " << s.low << " - " << s.high << ", least "
        << s.least;
    return out.str();
}

// Five label images of one tissue of equal membranes (a jittered hexagonal lattice of about
// 200 cells a slice, stretched a little from slice to slice so that cells leave and enter the
// field at its edge, labelled in each slice's own scan order as a watershed numbers them),
// taken through the user's chain with every question at its default: "Convert Watershed To
// Cell2D (All Images)", the slice models opened, "Group Cells Across Slices", "Create
// Triplets". The junctions are followed by the grouped ids, so the tensions are those of equal
// membranes: median near 1, a bounded spread, none negative (followed by the slices' own
// labels, which shift from slice to slice, they spread from about 0.35 to 2.1).
// The same holds when the grouped stack is opened again in a later session. Before the
// grouping, Create Triplets says that the ids are not grouped and still writes its result.
TEST(KorvoProgramTripletStack, AStackOfEqualMembranesGivesTensionsNearOneThroughTheChain) {
    const Folder folder("triplet_equal_membranes");
    constexpr int kSlices = 5;
    ASSERT_TRUE(ConvertLabelStack(folder, 380, [](int k) { return labelstack::HexLabelSlice(380, 28.0, 8, k, 0.02, 0.08, 7); }));

    const fs::path slices = folder / "MekonSlices";
    const fs::path result = slices / "Equilibra_OutputNew.csv";
    const std::string notGrouped = "cell ids are not grouped across slices: run Group Cells Across Slices first";
    // Before the grouping: told, and run on the slices as they are.
    std::ofstream(folder / "ungrouped.txt") << "dialog ok\ncommand Create Triplets\n"
                                            << "expect file " << result.string() << "\n";
    const KorvoRun ungrouped =
        RunKorvoIn(folder.Path(), Quoted(slices / "stack.0001.txt") + " --script " + Quoted(folder / "ungrouped.txt"));
    ASSERT_EQ(ungrouped.status, 0) << ungrouped.out << ungrouped.err;
    EXPECT_NE(ungrouped.out.find(notGrouped), std::string::npos) << ungrouped.out;
    fs::remove(result);

    // Grouped and given triplets in one run: Create Triplets reads what the grouping wrote.
    std::ofstream(folder / "chain.txt") << "dialog ok\ncommand Group Cells Across Slices\n"
                                        << "dialog ok\ncommand Create Triplets\n"
                                        << "expect file " << result.string() << "\n";
    const KorvoRun chain =
        RunKorvoIn(folder.Path(), Quoted(slices / "stack.0001.txt") + " --script " + Quoted(folder / "chain.txt"));
    ASSERT_EQ(chain.status, 0) << chain.out << chain.err;
    EXPECT_EQ(chain.out.find(notGrouped), std::string::npos) << chain.out;
    for (int k = 1; k <= kSlices; ++k) {
        // The grouped snapshot of each slice is named as what it reads, and takes the triplets.
        const std::string snapshot = "stack.00000" + std::to_string(k) + ".0000.txt";
        EXPECT_NE(chain.out.find(snapshot), std::string::npos) << chain.out;
        const fs::path digitisation = slices / "ObjectData" / ("stack.00000" + std::to_string(k) + ".0000.O");
        EXPECT_NE(chain.out.find(digitisation.string() + " ("), std::string::npos) << chain.out;
    }
    const Spread sameRun = SpreadOf(ReadResult(result));
    ASSERT_GT(sameRun.count, 300u) << Described(sameRun);
    EXPECT_GE(sameRun.median, 0.9) << Described(sameRun);
    EXPECT_LE(sameRun.median, 1.1) << Described(sameRun);
    EXPECT_GE(sameRun.low, 0.5) << Described(sameRun);
    EXPECT_LE(sameRun.high, 1.6) << Described(sameRun);
    EXPECT_GE(sameRun.least, 0.0) << Described(sameRun);

    // A later session opens the slices again: the folder now lists the grouped snapshots too,
    // and they are taken in place of the slices they were written from.
    fs::remove(result);
    std::ofstream(folder / "later.txt") << "dialog ok\ncommand Create Triplets\n"
                                        << "expect file " << result.string() << "\n";
    const KorvoRun later =
        RunKorvoIn(folder.Path(), Quoted(slices / "stack.0001.txt") + " --script " + Quoted(folder / "later.txt"));
    ASSERT_EQ(later.status, 0) << later.out << later.err;
    EXPECT_EQ(later.out.find(notGrouped), std::string::npos) << later.out;
    const Spread nextRun = SpreadOf(ReadResult(result));
    EXPECT_EQ(nextRun.count, sameRun.count) << Described(nextRun);
    EXPECT_NEAR(nextRun.median, sameRun.median, 1e-6) << Described(nextRun);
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

// A result file name the tensions cannot be written to (here a folder stands in its place) is
// refused before anything is done: no slice gets triplets from a run that then fails, and the
// error names the file, not a missing junction, never as "0 of 2 files done".
TEST(KorvoProgramTripletStack, AResultFileThatCannotBeWrittenIsRefusedBeforeAnythingIsWritten) {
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
    EXPECT_EQ(run.out.find("no junction was found"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("No tension was inferred: the result file " + result.string() + " cannot be written: it is "
                           "a folder"),
              std::string::npos)
        << run.out;
    for (int slice = 1; slice <= 2; ++slice)
        EXPECT_FALSE(fs::exists(folder / "ObjectData" / ("slice.000" + std::to_string(slice) + ".O")));
    EXPECT_EQ(ReadAll(result / "kept.txt"), "kept\n");
}

// Digitisations that cannot be written (here the folder "ObjectData" cannot be made: a file
// of that name stands there, as a full disk refuses them all) are named with the cause the
// system gave; the closing note does not say that no junction was found, as the junctions were
// followed and their tensions written.
TEST(KorvoProgramTripletStack, DigitisationsNotWrittenAreNamedWithTheirCause) {
    const Folder folder("triplet_digitisations_unwritable");
    ASSERT_TRUE(WriteLoneJunctionSlices(folder));
    std::ofstream(folder / "ObjectData") << "a file where the folder goes\n";
    const fs::path result = folder / "Equilibra_OutputNew.csv";
    std::ofstream(folder / "steps.txt") << "dialog ok\ncommand Create Triplets\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(folder / "slice.0001.txt") + " --script " + Quoted(folder / "steps.txt"));
    // The error no step looked for ends the script with status 5.
    EXPECT_EQ(run.status, 5) << run.out << run.err;
    EXPECT_EQ(run.out.find("no junction was found"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("no digitisation was written."), std::string::npos) << run.out;
    for (int slice = 1; slice <= 2; ++slice) {
        const std::string file = (folder / "ObjectData" / ("slice.000" + std::to_string(slice) + ".O")).string();
        EXPECT_NE(run.out.find("output file: " + file + " ("), std::string::npos) << run.out;
    }
    EXPECT_NE(run.out.find("Not a directory"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("The tensions of 6 interfaces were written to " + result.string()), std::string::npos)
        << run.out;
    EXPECT_EQ(ReadAll(folder / "ObjectData"), "a file where the folder goes\n");
}

// A stack whose cell ids run past 999 (labels 950 and up) has junctions the cell-pair key cannot
// follow: each slice tells them in one line with their count and first node ids, never a line
// for each junction; the stack's ids were never grouped, which is said too.
TEST(KorvoProgramTripletStack, JunctionsNotFollowedAreToldOnceASlice) {
    const Folder folder("triplet_not_followed");
    constexpr int kSlices = 3;
    for (int k = 0; k < kSlices; ++k)
        ASSERT_TRUE(greytiff::Write16(folder / ("stack.000" + std::to_string(k + 1) + ".tif"), 260, 260,
                                      labelstack::HexLabelSlice(260, 24.0, 8, k, 0.02, 0.08, 3, 950)));
    std::ofstream(folder / "Korvo.ini") << "[Data]\nDoublePrompt=10\n";
    const fs::path slices = folder / "MekonSlices";
    std::ofstream(folder / "convert.txt") << "dialog ok\ncommand Convert Watershed To Cell2D (All Images)\n"
                                          << "expect file " << (slices / "stack.0003.txt").string() << "\n";
    ASSERT_EQ(RunKorvoIn(folder.Path(), Quoted(folder / "stack.0001.tif") + " --script " +
                                            Quoted(folder / "convert.txt")).status,
              0)
        << Said(folder.Path());
    std::ofstream(folder / "triplets.txt") << "dialog ok\ncommand Create Triplets\n"
                                           << "expect file " << (slices / "Equilibra_OutputNew.csv").string() << "\n";
    const KorvoRun run =
        RunKorvoIn(folder.Path(), Quoted(slices / "stack.0001.txt") + " --script " + Quoted(folder / "triplets.txt"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("cell ids are not grouped across slices: run Group Cells Across Slices first"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("junction node"), std::string::npos) << run.out;
    const std::map<int, std::set<std::string>> told = NotFollowedBySlice(run.out);
    ASSERT_EQ(told.size(), static_cast<std::size_t>(kSlices)) << run.out;
    for (const auto& [slice, said] : told) {
        ASSERT_EQ(said.size(), 1u) << slice;
        const std::string& line = *said.begin();
        EXPECT_NE(line.find("junctions are not followed"), std::string::npos) << line;
        EXPECT_NE(line.find(" more"), std::string::npos) << line;
        EXPECT_NE(line.find("cell id is 1000 or more"), std::string::npos) << line;
    }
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
    // Yes to replacing the tensions there.
    std::ofstream(folder / "steps.txt") << "answer yes\ndialog ok\ncommand Create Triplets\n"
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
