#pragma once

// A whole run against the same run going on from one of its snapshots, both by the built
// mekon-run: the outputs of the two compared file by file, bit for bit, leaving out only what
// depends on the clock (the processor time of the step table and of a snapshot's output
// section) and the run's own step count ("NumberSteps" of a stopped run's snapshots).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace runon {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;

// `model` (a model file's text) with its run controls NumberSteps and OutputEvery set and
// `controls` added at the top of its run controls.
inline std::string WithRun(std::string model, int steps, int every, const std::string& controls = "")
{
    const std::size_t at = model.find("\nBEGIN_CONTROLS\n");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return model;
    std::istringstream in(model.substr(at + 16));
    std::string line, rest;
    while (std::getline(in, line))
        if (line.rfind("NumberSteps", 0) != 0 && line.rfind("OutputEvery\t", 0) != 0) rest += line + "\n";
    return model.substr(0, at + 16) + "NumberSteps\t" + std::to_string(steps) + "\nOutputEvery\t" +
           std::to_string(every) + "\n" + controls + rest;
}

// mekon-run on `model` with `more` arguments, started in the model's folder.
inline tooltest::Result Run(const enginetest::TempDir& log, const fs::path& model, const std::string& more = "")
{
    return tooltest::RunMekon(log, tooltest::Quoted(model.filename().string()) + more,
                              "cd " + tooltest::Quoted(model.parent_path()) + " && timeout 120");
}

// The snapshot of the run in `folder` (named after "m") whose ActiveStep is `step`.
inline fs::path SnapshotOfStep(const fs::path& folder, const std::string& stem, int step)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem + ".", 0) != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0 ||
            name == stem + ".txt")
            continue;
        if (ReadAll(entry.path()).find("\nActiveStep\t" + std::to_string(step) + "\n") != std::string::npos)
            return entry.path();
    }
    ADD_FAILURE() << "no snapshot of step " << step << " in " << folder;
    return {};
}

// The text of an output as compared: a snapshot without its processor time and step count, a
// step table's rows without their processor-time column.
inline std::string Comparable(const fs::path& file)
{
    const std::string name = file.filename().string();
    std::istringstream in(ReadAll(file));
    std::string line, out;
    const bool table = name.size() > 4 && name.compare(name.size() - 4, 4, ".xls") == 0;
    while (std::getline(in, line)) {
        if (line.rfind("CPU_Time_S\t", 0) == 0 || line.rfind("NumberSteps\t", 0) == 0) continue;
        if (table) {
            const std::size_t first = line.find('\t');
            const std::size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
            if (second != std::string::npos) line.erase(first, second - first);
        }
        out += line + "\n";
    }
    return out;
}

// The outputs in `folder`: every file but the run's log (which holds timings), the test's own
// files and the model first run.
inline std::vector<std::string> Outputs(const fs::path& folder, const std::string& stem)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == stem + "Log.txt" || name == "stdout.txt" || name == "stderr.txt" || name == stem + ".txt") continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The lines of `text`.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Each output of `part` equals the whole run's output of that name; a table `part` added to
// from its own start (a step table, a mitosis file in another folder) holds the last rows of
// the whole run's, under the same header.
inline void ExpectOutputsOfWholeRun(const fs::path& whole, const fs::path& part, const std::string& stem)
{
    int compared = 0;
    for (const std::string& name : Outputs(part, stem)) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(whole / name)) << "the whole run wrote no " << name;
        const std::string mine = Comparable(part / name), theirs = Comparable(whole / name);
        ++compared;
        if (mine == theirs) continue;
        const std::vector<std::string> a = Lines(mine), b = Lines(theirs);
        const bool grown = name == stem + ".xls" || name == stem + "MitosisHistory.txt" || name == stem + "MitosisClone.txt";
        if (!grown || a.size() > b.size()) {
            ADD_FAILURE() << "differs from the whole run's";
            continue;
        }
        // The header lines (the step table's one, the clone file's two), then the last rows.
        const std::size_t header = name == stem + "MitosisClone.txt" ? 2 : name == stem + ".xls" ? 1 : 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::string& expected = i < header ? b[i] : b[b.size() - a.size() + i];
            if (a[i] != expected) {
                ADD_FAILURE() << "line " << i + 1 << " differs from the whole run's: " << a[i] << "\nagainst " << expected;
                break;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// Every output of the whole run is in `part`'s folder, as the whole run wrote it, and `part`
// has no output the whole run has not.
inline void ExpectTheWholeRunsOutputs(const fs::path& whole, const fs::path& part, const std::string& stem)
{
    EXPECT_EQ(Outputs(part, stem), Outputs(whole, stem));
    for (const std::string& name : Outputs(whole, stem)) {
        SCOPED_TRACE(name);
        if (!fs::exists(part / name)) continue;
        EXPECT_TRUE(Comparable(part / name) == Comparable(whole / name)) << "differs from the whole run's";
    }
}

struct Case {
    const char* name;
    std::string model;   // the model with its run length
    int steps;           // the whole run's
    int from;            // the step of the snapshot the run goes on from
};

// Runs the model whole in whole/, then on from its snapshot of step `from` in another folder,
// and (stopped at that step, then taken up again where it lies) in stopped/: every output of
// each equals the whole run's, bit for bit.
inline void ExpectRunOnAsWholeRun(const Case& c)
{
    const enginetest::TempDir folder;
    const fs::path whole = folder / "whole", other = folder / "other", stopped = folder / "stopped";
    for (const fs::path& f : {whole, other, stopped}) fs::create_directories(f);
    WriteAll(whole / "m.txt", c.model);
    WriteAll(stopped / "m.txt", c.model);
    const tooltest::Result run = Run(folder, whole / "m.txt");
    ASSERT_TRUE(run.status == 0 || run.status == 6) << run.out << run.err;

    const fs::path snapshot = SnapshotOfStep(whole, "m", c.from);
    ASSERT_FALSE(snapshot.empty());
    fs::copy_file(snapshot, other / snapshot.filename());
    const std::string rest = " --steps " + std::to_string(c.steps - c.from);
    const tooltest::Result on = Run(folder, other / snapshot.filename(), rest);
    EXPECT_EQ(on.status, run.status) << on.out << on.err;
    {
        SCOPED_TRACE("on in another folder");
        ExpectOutputsOfWholeRun(whole, other, "m");
    }

    const tooltest::Result first = Run(folder, stopped / "m.txt", " --steps " + std::to_string(c.from));
    ASSERT_TRUE(first.status == 0 || first.status == 6) << first.out << first.err;
    const fs::path stop = SnapshotOfStep(stopped, "m", c.from);
    ASSERT_FALSE(stop.empty());
    EXPECT_EQ(stop.filename(), snapshot.filename());
    const tooltest::Result again = Run(folder, stop, rest);
    EXPECT_EQ(again.status, run.status) << again.out << again.err;
    {
        SCOPED_TRACE("stopped and taken up again where it lies");
        ExpectTheWholeRunsOutputs(whole, stopped, "m");
    }
}

// The first line in which `mine` differs from `theirs`, both as a line number and as text, for
// a failure message.
inline std::string FirstDifference(const std::string& mine, const std::string& theirs)
{
    const std::vector<std::string> a = Lines(mine), b = Lines(theirs);
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "(no line)", y = i < b.size() ? b[i] : "(no line)";
        if (x != y) return "line " + std::to_string(i + 1) + ": " + x + "\nagainst the whole run's " + y;
    }
    return "";
}

struct FinalSnapshotCase {
    const char* name;
    std::string model;   // with its run length and output interval
    int steps;           // the whole run's
    int from;            // the step of the snapshot the run goes on from
    bool inPlace;        // on where the whole run lies, among its later snapshots; else in a folder of its own
};

// Runs the model whole, then on from its snapshot of step `from`: the run on ends at the whole
// run's last step under its name, and that snapshot equals the whole run's bit for bit (all
// but the processor time and the step count). A run on where the whole run lies (told to
// replace the whole run's later outputs, which it refuses otherwise) writes every snapshot of
// the whole run again as it was and none under a name of its own.
inline void ExpectRunOnEndsOnTheWholeRunsSnapshot(const FinalSnapshotCase& c)
{
    const enginetest::TempDir folder;
    const fs::path whole = folder / "whole", on = c.inPlace ? whole : folder / "on";
    fs::create_directories(whole);
    fs::create_directories(on);
    WriteAll(whole / "m.txt", c.model);
    const tooltest::Result run = Run(folder, whole / "m.txt");
    ASSERT_TRUE(run.status == 0 || run.status == 6) << run.out << run.err;
    const fs::path last = SnapshotOfStep(whole, "m", c.steps), start = SnapshotOfStep(whole, "m", c.from);
    ASSERT_FALSE(last.empty());
    ASSERT_FALSE(start.empty());
    std::map<std::string, std::string> snapshots;   // the whole run's, as it wrote them
    for (const std::string& name : Outputs(whole, "m"))
        if (name.rfind("m.", 0) == 0 && name.compare(name.size() - 4, 4, ".txt") == 0)
            snapshots[name] = Comparable(whole / name);
    if (!c.inPlace) fs::copy_file(start, on / start.filename());

    const tooltest::Result more = Run(folder, on / start.filename(),
                                      " --steps " + std::to_string(c.steps - c.from) + (c.inPlace ? " --replace" : ""));
    EXPECT_EQ(more.status, run.status) << more.out << more.err;
    const fs::path end = on / last.filename();
    ASSERT_TRUE(fs::exists(end)) << "the run on wrote no snapshot under the name of the whole run's last";
    const std::string mine = Comparable(end);
    EXPECT_TRUE(mine == snapshots[last.filename().string()])
        << "the last snapshot differs from the whole run's at " << FirstDifference(mine, snapshots[last.filename().string()]);
    if (!c.inPlace) return;
    for (const std::string& name : Outputs(whole, "m")) {
        if (name.rfind("m.", 0) != 0 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
        SCOPED_TRACE(name);
        const auto kept = snapshots.find(name);
        if (kept == snapshots.end()) {
            ADD_FAILURE() << "a snapshot under a name the whole run did not write";
            continue;
        }
        const std::string now = Comparable(whole / name);
        EXPECT_TRUE(now == kept->second) << "the whole run's snapshot was written over: " << FirstDifference(now, kept->second);
    }
}

}  // namespace runon
