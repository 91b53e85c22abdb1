// A run stopped and taken up again, by the built mekon-run as a user runs it, keeps the whole
// run's files: every kind of output a run writes, compared with the same run made whole, where
// the run stopped and in another folder, under the names the model file gives them. Numbers are
// compared to a relative 1e-6 (what a run going on writes bit for bit is tested elsewhere): here
// the names, the files and their rows count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/RunOnCompare.h"
#include "tests/tools/ToolRun.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;

constexpr int kSteps = 7, kStop = 3;

// The dividing patch with every per-step output a two-dimensional run writes.
std::string DividingPatch()
{
    return runon::WithRun(ReadAll(fs::path(KORVO_TEST_DATA) / "engine" / "cell2d" / "pulled-patch-mitosis.txt"), kSteps,
                          1,
                          "OutputMitosisFiles\nOutputOFF\nOutputPropertyFiles\nOutputBetaThetaFiles\n"
                          "OutputNeighbourChange\nOutputTractionForces\t0 100 0 100\t20 20\nOutputQuiver\n");
}

// The kinds of output, each by the pattern of its names; `grows` for the tables a run going on
// adds to (`header` lines, then rows).
struct Kind {
    std::string name;
    std::regex pattern;
    bool grows = false;
    std::size_t header = 0;
    bool anyOrder = false;   // rows in no set order
};

std::string Escaped(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

// For a run whose snapshots are named after `snap` (the model name up to its first ".") and
// whose step table and mitosis files after `base` (up to its last ".").
std::vector<Kind> Kinds(const std::string& snap, const std::string& base)
{
    const std::string s = Escaped(snap), b = Escaped(base), time = R"(-?\d+\.\d+(_\d+)?)";
    std::vector<Kind> kinds = {
        {"snapshots", std::regex("^" + s + R"(\.-?\d{6,}\.\d{4,}(_\d+)?\.txt$)")},
        {"surface meshes", std::regex("^" + s + "\\." + time + "\\.off$")},
        {"step table", std::regex("^" + b + "\\.xls$"), true, 1},
        {"mitosis history", std::regex("^" + b + "MitosisHistory\\.txt$"), true, 0},
        {"clone file", std::regex("^" + b + "MitosisClone\\.txt$"), true, 2},
    };
    for (const char* table : {"DivisionKernel.log", "XY.log", "Connectivity.log", "EdgeTonus.log", "CellPressure.log",
                              "CellViscosity.log"})
        kinds.push_back({table, std::regex("^" + s + "\\." + time + Escaped(table) + "$")});
    // The junction angles follow the order of each node's edges, which a run going on remakes.
    kinds.push_back({"BetaTheta.csv", std::regex("^" + s + "\\." + time + "BetaTheta\\.csv$"), false, 1, true});
    for (const char* grid : {"Wound", "TracX", "TracY", "VelocityX", "VelocityY"})
        kinds.push_back({std::string(grid) + " grids", std::regex(std::string("^") + grid + "_" + time + "\\.csv$")});
    return kinds;
}

std::set<std::string> NamesOf(const fs::path& folder, const Kind& kind)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (const std::string name = entry.path().filename().string(); std::regex_match(name, kind.pattern))
            names.insert(name);
    return names;
}

// The lines of an output as compared: without the processor time, the run's own step count and
// the restart interval (runon::Comparable), split into words at blanks, tabs and commas. Of a
// snapshot its time, its step and its nodes, each node's edges (after "Edge") in no set order:
// a run going on remakes each node's list, and the ids of the edges' groups (what a run on
// keeps of every record, to the last digit, is tested with the snapshot records).
std::vector<std::vector<std::string>> Words(const fs::path& file, bool snapshot)
{
    std::string block;
    std::vector<std::vector<std::string>> lines;
    for (const std::string& line : runon::Lines(runon::Comparable(file))) {
        if (line.rfind("RestartEvery", 0) == 0) continue;
        if (line.rfind("BEGIN_", 0) == 0) block = line;
        if (snapshot && block.rfind("BEGIN_NODES", 0) != 0 && line.rfind("ActiveTime", 0) != 0 &&
            line.rfind("ActiveStep", 0) != 0)
            continue;
        std::vector<std::string> words;
        std::string word;
        for (const char c : line + " ") {
            if (c == ' ' || c == '\t' || c == ',') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (const auto edge = std::find(words.begin(), words.end(), "Edge"); edge != words.end())
            std::sort(edge + 1, words.end());
        lines.push_back(words);
    }
    return lines;
}

bool Number(const std::string& word, double& value)
{
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    return !word.empty() && end == word.c_str() + word.size();
}

// Whether two lines hold the same words, numbers to a relative 1e-6.
bool SameLine(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        double x = 0.0, y = 0.0;
        if (Number(a[i], x) && Number(b[i], y)) {
            if (!(std::fabs(x - y) <= 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)}))) return false;
        } else if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& w : words) text += w + " ";
    return text;
}

// `part` holds what the whole run's file holds; for a table a run going on started afresh (in
// another folder), its header and then the whole run's last rows.
void ExpectAsWholeRuns(const fs::path& part, const fs::path& whole, const Kind& kind, bool started)
{
    const bool snapshot = kind.name == "snapshots";
    auto a = Words(part, snapshot), b = Words(whole, snapshot);
    if (kind.anyOrder) {
        std::sort(a.begin() + static_cast<std::ptrdiff_t>(std::min(kind.header, a.size())), a.end());
        std::sort(b.begin() + static_cast<std::ptrdiff_t>(std::min(kind.header, b.size())), b.end());
    }
    if (!(kind.grows && started)) {
        ASSERT_EQ(a.size(), b.size()) << "lines: a row lost or written twice";
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(SameLine(a[i], b[i])) << "line " << i + 1 << ": " << Joined(a[i]) << "\nwhole run: " << Joined(b[i]);
        return;
    }
    ASSERT_GT(a.size(), kind.header);
    ASSERT_LE(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& expected = i < kind.header ? b[i] : b[b.size() - a.size() + i];
        ASSERT_TRUE(SameLine(a[i], expected)) << "line " << i + 1 << ": " << Joined(a[i]) << "\nwhole run: " << Joined(expected);
    }
}

struct Case {
    const char* name;
    const char* model;   // the model file's name
    const char* snap;    // its snapshots' base
    const char* base;    // its step table's and mitosis files' base
    bool restart;        // stopped by its restart model ("RestartEvery"), else by --steps
};

}  // namespace

// The mitosis history and clone files were named after the model's name up to its first ".",
// as the step table: the runs of wound.v2.txt and wound.v3.txt wrote into one step table and
// one mitosis history. They are now named after the name up to its last "." (mit.v2.xls,
// mit.v2MitosisHistory.txt), while the snapshots keep the name up to the first ("mit.<time>.txt"),
// which the snapshot's run controls complete ("RunName mit.v2"): a run going on from a snapshot
// or from the restart model adds to the whole run's step table and mitosis files where it
// stopped, and writes them under the same names in another folder. The division kernel tables
// ("DivisionKernel.log") of a run going on counted only its own divisions: the snapshot now
// keeps the counts ("DivisionKernel" of its run controls). Every kind of output of the run
// stopped and taken up again is the whole run's: no file of the first part lost, no row written
// twice or dropped.
TEST(MekonRunWholeRunFiles, ARunTakenUpAgainKeepsEveryKindOfTheWholeRunsFiles)
{
    const Case cases[] = {
        {"a name with one dot, from a snapshot", "mit.txt", "mit", "mit", false},
        {"a name with a further dot, from a snapshot", "mit.v2.txt", "mit", "mit.v2", false},
        {"a name with a further dot, from its restart model", "mit.v2.txt", "mit", "mit.v2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder folder;
        const fs::path whole = folder / "whole", stopped = folder / "stopped", other = folder / "other";
        for (const fs::path& f : {whole, stopped, other}) fs::create_directories(f);
        const std::string model = DividingPatch();
        WriteAll(whole / c.model, model);
        WriteAll(stopped / c.model, c.restart ? runon::WithRun(model, kSteps, 1, "RestartEvery\t" + std::to_string(kStop) + "\n")
                                              : model);
        const tooltest::Result run = runon::Run(folder, whole / c.model);
        ASSERT_EQ(run.status, 0) << run.out << run.err;

        // The first part, and the file it is taken up from (a user runs on from a restart model
        // without its interval, to the end).
        const tooltest::Result first =
            runon::Run(folder, stopped / c.model, c.restart ? "" : " --steps " + std::to_string(kStop));
        ASSERT_EQ(first.status, c.restart ? 1 : 0) << first.out << first.err;
        fs::path from;
        if (c.restart) {
            from = stopped / (std::string(c.snap) + ".restart.txt");
            ASSERT_TRUE(fs::exists(from));
            std::string text = ReadAll(from);
            const std::size_t at = text.find("\nRestartEvery\t");
            ASSERT_NE(at, std::string::npos);
            text.erase(at + 1, text.find('\n', at + 1) - at);
            WriteAll(from, text);
        } else {
            from = runon::SnapshotOfStep(stopped, c.snap, kStop);
            ASSERT_FALSE(from.empty());
        }
        if (std::string(c.snap) != c.base) {
            EXPECT_NE(ReadAll(from).find(std::string("\nRunName\t") + c.base + "\n"), std::string::npos)
                << "the snapshot names the run it is a state of";
        }
        const std::string log = std::string(c.snap) + "Log.txt";
        const std::string firstLog = ReadAll(stopped / log);
        const std::vector<Kind> kinds = Kinds(c.snap, c.base);
        std::vector<std::set<std::string>> firstPart;
        for (const Kind& kind : kinds) firstPart.push_back(NamesOf(stopped, kind));
        fs::copy_file(from, other / from.filename());

        const std::string rest = " --steps " + std::to_string(kSteps - kStop);
        const tooltest::Result again = runon::Run(folder, from, rest);
        ASSERT_EQ(again.status, 0) << again.out << again.err;
        const tooltest::Result elsewhere = runon::Run(folder, other / from.filename(), rest);
        ASSERT_EQ(elsewhere.status, 0) << elsewhere.out << elsewhere.err;

        // Every file of the three folders is of a kind compared here.
        const std::set<std::string> inputs = {c.model, from.filename().string(), log};
        for (const fs::path& f : {whole, stopped, other})
            for (const auto& entry : fs::directory_iterator(f)) {
                const std::string name = entry.path().filename().string();
                bool known = inputs.count(name) > 0;
                for (const Kind& kind : kinds) known = known || std::regex_match(name, kind.pattern);
                EXPECT_TRUE(known) << f.filename() << "/" << name << " is of no kind the whole run writes";
            }

        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const Kind& kind = kinds[k];
            SCOPED_TRACE(kind.name);
            const std::set<std::string> wholeNames = NamesOf(whole, kind);
            ASSERT_FALSE(wholeNames.empty()) << "the whole run wrote none";
            ASSERT_FALSE(firstPart[k].empty()) << "the first part wrote none";
            {
                SCOPED_TRACE("taken up again where it stopped");
                EXPECT_EQ(NamesOf(stopped, kind), wholeNames);
                for (const std::string& name : NamesOf(stopped, kind)) {
                    SCOPED_TRACE(name);
                    if (wholeNames.count(name)) ExpectAsWholeRuns(stopped / name, whole / name, kind, false);
                }
            }
            {
                SCOPED_TRACE("taken up in another folder");
                const std::set<std::string> names = NamesOf(other, kind);
                for (const std::string& name : wholeNames)
                    if (!firstPart[k].count(name)) EXPECT_TRUE(names.count(name)) << name << " is not written";
                // The outputs of the state it starts from, written at its start-up from a state not
                // yet stepped (cell pressures of 0), are not the first part's.
                for (const std::string& name : names) {
                    SCOPED_TRACE(name);
                    EXPECT_TRUE(wholeNames.count(name)) << "the whole run has no such file";
                    if (wholeNames.count(name) && (kind.grows || !firstPart[k].count(name)))
                        ExpectAsWholeRuns(other / name, whole / name, kind, true);
                }
            }
        }
        // The log goes on from the first part's lines.
        const std::string logAfter = ReadAll(stopped / log);
        EXPECT_EQ(logAfter.rfind(firstLog, 0), 0u) << "the first part's log is kept";
        EXPECT_EQ(tooltest::CountOf(logAfter, "New Log File"), 2u);
        EXPECT_TRUE(fs::exists(other / log));
    }
}
