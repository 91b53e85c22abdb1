// How runs of mekon-run end and what they leave: Ctrl-C writes the stopped state, a killed
// run's temporary files are cleared by the next run, outputs that cannot be written are found
// before any earlier file is replaced, a model saved elsewhere keeps its history there, and a
// run that ends with a damaged tissue says so.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;
using tooltest::RunMekon;

// The example copied into the folder, with its OutputEvery replaced.
fs::path ExampleWithOutputEvery(const Folder& folder, int every, int everyData = -1)
{
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
    const std::size_t at = text.find("OutputEvery\t10\n");
    EXPECT_NE(at, std::string::npos);
    text.replace(at, 15, "OutputEvery\t" + std::to_string(every) + "\nOutputEveryData\t" + std::to_string(everyData) + "\n");
    const fs::path model = folder / "pulled-patch.txt";
    WriteAll(model, text);
    return model;
}

std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadAll(entry.path());
    return files;
}

// The value after `key` and a tab in a model file's controls.
std::string ControlValue(const std::string& text, const std::string& key)
{
    const std::size_t at = text.find("\n" + key + "\t");
    if (at == std::string::npos) return "";
    const std::size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

}  // namespace

// Ctrl-C in the middle of a long run between two periodic snapshots: the run ends with 130
// and a snapshot of the step it stopped after, which a further run continues from.
TEST(MekonRunEndings, CtrlCWritesTheStoppedStateAndTheRunContinuesFromIt)
{
    Folder folder;
    const fs::path model = ExampleWithOutputEvery(folder, 100000, 1);
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        ::execl(MEKON_RUN_PATH, MEKON_RUN_PATH, model.c_str(), "--steps", "10000000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Some steps after the first step's snapshot (each step adds a row to the step table):
    // stopped well between two snapshots.
    auto rows = [&] {
        const std::string table = ReadAll(folder / "pulled-patch.xls");
        return std::count(table.begin(), table.end(), '\n');
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rows() < 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(child, SIGINT);
    int raw = 0;
    ASSERT_EQ(::waitpid(child, &raw, 0), child);
    ASSERT_TRUE(WIFEXITED(raw));
    const std::string message = ReadAll(err);
    EXPECT_EQ(WEXITSTATUS(raw), 130) << message;

    int step = 0;
    double time = 0;
    const std::size_t at = message.find("stopped on request after step ");
    ASSERT_NE(at, std::string::npos) << message;
    ASSERT_EQ(std::sscanf(message.c_str() + at, "stopped on request after step %d, time %lf", &step, &time), 2);
    EXPECT_GT(step, 1) << "stopped before the test meant to";
    char name[64];
    std::snprintf(name, sizeof name, "pulled-patch.%011.4f.txt", time);
    const fs::path stopped = folder / name;
    ASSERT_TRUE(fs::exists(stopped)) << message;
    EXPECT_NE(message.find(std::string("its state is in ") + stopped.string()), std::string::npos) << message;
    const std::string state = ReadAll(stopped);
    EXPECT_EQ(ControlValue(state, "ActiveStep"), std::to_string(step));
    EXPECT_NE(ReadAll(folder / "pulled-patchLog.txt").find("Stopped state written to " + stopped.string()),
              std::string::npos);
    // One row per step in the step table, the stopped step's the last: the snapshot of the
    // stopped state adds no second row for it.
    std::istringstream table(ReadAll(folder / "pulled-patch.xls"));
    std::string line, last;
    std::set<std::string> times;
    std::getline(table, line);   // the header
    int count = 0;
    while (std::getline(table, line)) {
        last = line.substr(0, line.find('\t'));
        EXPECT_TRUE(times.insert(last).second) << "two rows for time " << last;
        ++count;
    }
    EXPECT_EQ(count, step + 1);   // the start and every step
    EXPECT_EQ(std::stod(last), time);

    // Continued from the stopped state: its steps are counted on from there.
    const Result more = RunMekon(folder, Quoted(stopped) + " --steps 2");
    EXPECT_EQ(more.status, 0) << more.err;
    EXPECT_NE(more.err.find("run ended at step " + std::to_string(step + 2)), std::string::npos) << more.err;
}

// The temporary files of a run killed while it wrote (its process gone) are removed by the
// next run of that model in that folder; a temporary file of another model stays.
TEST(MekonRunEndings, TemporaryFilesOfAKilledRunAreRemovedByTheNextRun)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    // No process has an id this large (above the kernel's largest).
    const char* leftovers[] = {"pulled-patch.000010.0000.txt.tmp99999999.0", "pulled-patch.010.000000XY.log.tmp99999999.3"};
    for (const char* name : leftovers) WriteAll(folder / name, "BEGIN_FILE\n\tVersion\t2\n");
    WriteAll(folder / "other.000010.0000.txt.tmp99999999.0", "not this model's");
    const Result r = RunMekon(folder, Quoted(model) + " --steps 2");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : leftovers) {
        EXPECT_FALSE(fs::exists(folder / name)) << name;
        EXPECT_NE(r.out.find(std::string("Removed ") + (folder / name).string()), std::string::npos) << r.out;
    }
    EXPECT_TRUE(fs::exists(folder / "other.000010.0000.txt.tmp99999999.0"));
}

// Outputs that cannot be written are found before the run writes anything: status 4 with the
// reason, and the files of an earlier run stay as they were.
TEST(MekonRunEndings, UnwritableOutputsAreRefusedBeforeAnyEarlierFileIsReplaced)
{
    struct Case {
        const char* what;
        std::string controls;   // appended to the model's controls
        const char* blocker;    // a folder made where the step history table goes, or ""
        const char* message;
    };
    const Case cases[] = {
        {"history table", "", "pulled-patch.xls", "step history table"},
        {"missing restart folder", "RestartEvery\t5 no-such-folder\n", "", "restart folder \"no-such-folder\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder folder;
        const fs::path model = folder / "pulled-patch.txt";
        fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
        ASSERT_EQ(RunMekon(folder, Quoted(model) + " --steps 2").status, 0);
        fs::remove(folder / "pulled-patch.xls");
        if (*c.blocker) fs::create_directory(folder / c.blocker);
        WriteAll(model, ReadAll(model) + c.controls);
        fs::remove(folder / "pulled-patchLog.txt");
        fs::remove(folder / "stdout.txt");
        fs::remove(folder / "stderr.txt");
        const std::map<std::string, std::string> before = Contents(folder.Path());
        const Result r = RunMekon(folder, Quoted(model) + " --steps 2");
        EXPECT_EQ(r.status, 4) << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        std::map<std::string, std::string> after = Contents(folder.Path());
        after.erase("pulled-patchLog.txt");
        after.erase("stdout.txt");
        after.erase("stderr.txt");
        EXPECT_EQ(after, before);
    }
}

// A model saved into another folder appends its output row to the history table beside the
// copy (made with its header); the model's own table gains no row from it. Saves in the
// model's own folder add their rows to the model's table.
TEST(MekonRunEndings, ModelSavedElsewhereAppendsItsHistoryRowBesideTheCopy)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    fs::create_directory(folder / "copies");
    MessageLog::Create((folder / "x.txt").string(), nullptr, 0);
    {
        CMekonData data(model.string());
        ASSERT_EQ(data.LoadModel(false), 3) << data.LastError();
        ASSERT_EQ(data.SaveModel((folder / "pulled-patch.v1.txt").string()), 3);
        ASSERT_EQ(data.SaveModel((folder / "copies" / "patch.txt").string()), 3);
        ASSERT_EQ(data.SaveModel((folder / "copies" / "patch.txt").string()), 3);
        ASSERT_EQ(data.SaveModel((folder / "copies" / ".." / "second.txt").string()), 3);
    }
    const std::string own = ReadAll(folder / "pulled-patch.xls");
    const std::string copy = ReadAll(folder / "copies" / "patch.xls");
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_EQ(lines(own), 3) << own;   // header and two rows
    EXPECT_EQ(lines(copy), 3) << copy;
    EXPECT_EQ(own.substr(0, own.find('\n')), copy.substr(0, copy.find('\n')));
    EXPECT_EQ(copy.rfind("Time\t", 0), 0u) << copy;
}

// A run stopped by its BlowUp check says where: the node, its displacement in the step and the
// limit it passed, after the words callers look for. The brick column pulled at its top moves
// its middle layer by 0.05 and its top by 0.1 in the first step; under a limit of 0.03 the
// first node past it is node 5 of the middle layer, under 0.07 node 9 of the top.
TEST(MekonRunEndings, ABlowUpNamesTheNodeItsDisplacementAndTheLimit)
{
    struct Case {
        const char* limit;
        const char* says;
        const char* displacement;   // the node's z displacement in the step
    };
    const Case cases[] = {
        {"0.03", "node 5 moved by (", "0.05"},
        {"0.07", "node 9 moved by (", "0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Folder folder;
        std::string text = ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "solids" / "brick-column.txt");
        const std::size_t at = text.find("OutputEvery\t10\n");
        ASSERT_NE(at, std::string::npos);
        text.insert(at, std::string("BlowUp\t") + c.limit + "\n");
        const fs::path model = folder / "column.txt";
        WriteAll(model, text);
        const Result r = RunMekon(folder, Quoted(model));
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        const std::string said = std::string("Blowup Detected Exiting... ") + c.says;
        const std::string limit = std::string("is beyond the model's BlowUp limit ") + c.limit;
        for (const std::string& where : {r.err, ReadAll(folder / "columnLog.txt")}) {
            const std::size_t line = where.find(said);
            ASSERT_NE(line, std::string::npos) << where;
            const std::string rest = where.substr(line, where.find('\n', line) - line);
            EXPECT_NE(rest.find(limit), std::string::npos) << rest;
            EXPECT_NE(rest.find(std::string("its z displacement ") + c.displacement + " "), std::string::npos) << rest;
        }
    }
}

// A run that reaches its end step with a damaged tissue has written every output, but what it
// made is no tissue: its last lines say what is wrong (a cell turned inside out, with the step
// since which it has been so; a cell whose outline runs through itself; edges reaching over half
// the periodic box through the tissue) and the status is 6,
// where it was 0 with nothing but per-step warnings. The same rows, whole, end with 0 and say
// nothing of damage.
TEST(MekonRunEndings, ARunEndingWithADamagedTissueSaysWhatIsDamagedAndEndsWith6)
{
    struct Case {
        const char* name;
        std::vector<double> xs;
        bool periodic;
        int status;
        const char* said;   // in the last line; nullptr when nothing is damaged
    };
    const Case cases[] = {
        {"three cells, the middle one's sides crossed", {0, 20, 10, 30}, false, 6,
         "1 cell turned inside out (a negative area): 2 (since step 0)."},
        {"three cells side by side", {0, 10, 20, 30}, false, 0, nullptr},
        // The middle cell's top right corner pulled over its left side: its outline runs through
        // itself while its area stays positive, as a cell pulled through itself by its neighbours.
        {"three cells, the middle one's outline through itself", {0, 10, 20, 30}, false, 6,
         "1 cell whose edges cross each other: 2 (first at step 0; edge 4 folded, edge 6 folded)."},
        // A tissue two cells across has whole edges longer than half the box: they run through
        // no other cell (it was called damaged, "2 edges reach over half the periodic box").
        {"a periodic row whose first cell spans three quarters of the box", {0, 30, 40}, true, 0, nullptr},
        {"a periodic row of four equal cells", {0, 10, 20, 30, 40}, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const fs::path model = folder / "row.txt";
        std::string text = enginetest::RowOfCellsModel(c.xs, c.periodic);
        if (std::string(c.name).find("through itself") != std::string::npos) {
            const std::string corner = "\n7\t20\t10\t20\t10\n";
            const std::size_t at = text.find(corner);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, corner.size(), "\n7\t5\t10\t5\t10\n");
        }
        WriteAll(model, text);
        const Result run = RunMekon(folder, Quoted(model));
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_NE(run.err.find("mekon-run: run ended at step 3"), std::string::npos) << run.err;
        const std::string log = ReadAll(folder / "rowLog.txt");
        if (!c.said) {
            EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
            EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
            continue;
        }
        // The last line of standard error and of the log.
        const std::string line = std::string("The tissue the run ended with is damaged: ") + c.said + "\n";
        ASSERT_GE(run.err.size(), line.size());
        EXPECT_EQ(run.err.substr(run.err.size() - line.size()), line) << run.err;
        EXPECT_NE(log.find("WARNING " + line), std::string::npos) << log;
    }
}

// A sheet of cells in space is damaged as a flat tissue is: the bundled spherical cap run on
// past its ten steps folds cells over themselves (seen along their own normals, the outlines
// cross; cell 57 at step 437, cells 5 and 50 from step 442 to the end at 500, which steps left
// to rounding). The run ended with 0 and said nothing, its end check reading flat cells only.
// Stopped at 440, with cell 57 whole again, the cells damaged on the way are named. Ten steps
// stay whole.
TEST(MekonRunEndings, ASheetInSpaceWhoseCellsFoldOverThemselvesEndsWith6)
{
    struct Case {
        int steps;
        int status;
        const char* said;   // in the last line; nullptr when nothing is damaged
    };
    const Case cases[] = {
        {500, 6, "The tissue the run ended with is damaged: [0-9]+ cells whose edges cross each other: 5 \\(first at "
                 "step 4[0-9][0-9]\\)"},
        {440, 6, "The tissue was damaged during the run, though whole at its end: cell 57 crossed over itself after "},
        {10, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        Folder folder;
        const fs::path model = folder / "spherical-cap.txt";
        fs::copy_file(fs::path(KORVO_EXAMPLES) / "spherical-cap.txt", model);
        const Result run = RunMekon(folder, Quoted(model) + " --steps " + std::to_string(c.steps));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find("mekon-run: run ended at step " + std::to_string(c.steps)), std::string::npos) << run.err;
        const std::string log = ReadAll(folder / "spherical-capLog.txt");
        if (!c.said) {
            EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
            continue;
        }
        EXPECT_TRUE(std::regex_search(run.err, std::regex(std::string("mekon-run: ") + c.said))) << run.err;
        EXPECT_TRUE(std::regex_search(log, std::regex(std::string("WARNING ") + c.said))) << log;
        if (c.steps == 500)
            EXPECT_TRUE(std::regex_search(run.err, std::regex("The damage began at step 4[0-9][0-9], in cell 57")))
                << run.err;
    }
}

// A tissue of node-based cells is damaged as one of edge-based cells is: the bundled honeycomb
// with corner 84 of cell 31 (its alone) pulled down past the cell's far side has that cell's
// outline running through itself from the start until step 8, when the run has pulled it
// straight. The runs ended with 0 and said nothing, the end check reading no node-based cell.
// The honeycomb as bundled stays whole.
TEST(MekonRunEndings, ANodeBasedCellCrossedOverItselfEndsWith6)
{
    struct Case {
        bool pulled;   // corner 84 pulled through its cell
        int steps;
        int status;
        const char* said;   // the last line; nullptr when nothing is damaged
    };
    const Case cases[] = {
        {true, 5, 6, "The tissue the run ended with is damaged: 1 cell whose edges cross each other: 31 (first at step 0)."},
        {true, 10, 6,
         "The tissue was damaged during the run, though whole at its end: cell 31 crossed over itself after 9 steps "
         "from step 0 to step 8."},
        {false, 10, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pulled ? "pulled" : "bundled") + ", steps " + std::to_string(c.steps));
        Folder folder;
        const fs::path model = folder / "honeycomb.txt";
        std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "cell-honeycomb.txt");
        if (c.pulled) {
            const std::string corner = "\n84\t0.885580438495727\t8.66743293480291\t0.885580438495727\t8.66743293480291\n";
            const std::size_t at = text.find(corner);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, corner.size(), "\n84\t0.6185\t5.961\t0.6185\t5.961\n");
        }
        WriteAll(model, text);
        const Result run = RunMekon(folder, Quoted(model) + " --steps " + std::to_string(c.steps));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find("mekon-run: run ended at step " + std::to_string(c.steps)), std::string::npos) << run.err;
        const std::string log = ReadAll(folder / "honeycombLog.txt");
        if (!c.said) {
            EXPECT_EQ(run.err.find("damaged"), std::string::npos) << run.err;
            EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
            continue;
        }
        const std::string line = std::string("mekon-run: ") + c.said + "\n";
        ASSERT_GE(run.err.size(), line.size());
        EXPECT_EQ(run.err.substr(run.err.size() - line.size()), line) << run.err;
        EXPECT_NE(log.find(std::string("WARNING ") + c.said), std::string::npos) << log;
    }
}
