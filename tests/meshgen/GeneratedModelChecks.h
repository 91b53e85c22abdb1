#pragma once

// Checks shared by the generator tests: a generated model written, read back and written
// again gives the same file, and mekon-run runs it to its last step.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/CMekonData.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

namespace generatedmodel {

namespace fs = std::filesystem;

// The "CPU_Time_S" value is the processor time of the writing process, not part of the model.
inline std::string WithoutProcessorTime(std::string text)
{
    const std::string key = "CPU_Time_S\t";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t end = text.find('\n', at);
        text.replace(at + key.size(), end - at - key.size(), "-");
    }
    return text;
}

// Where two texts first differ, for a short failure message: the byte, and `width` characters
// of each text from the start of that line.
inline std::string FirstDifference(const std::string& a, const std::string& b, std::size_t width = 80)
{
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    const std::size_t start = a.rfind('\n', k) == std::string::npos ? 0 : a.rfind('\n', k) + 1;
    return "at byte " + std::to_string(k) + ": '" + a.substr(start, width) + "' vs '" + b.substr(start, width) + "'";
}

// A model file written with "InitialConfiguration" as a reader writes it back: the header
// line goes, and each node line repeats its coordinates as the initial ones.
inline std::string WithExplicitInitialCoordinates(const std::string& text, int coordinates)
{
    std::string out;
    bool nodes = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line == "\tInitialConfiguration") continue;
        if (line == "BEGIN_NODES") nodes = true;
        else if (line.empty() || line.rfind("BEGIN_", 0) == 0) nodes = false;
        else if (nodes) {
            std::vector<std::string> fields;
            for (std::size_t f = 0;;) {
                const std::size_t tab = line.find('\t', f);
                fields.push_back(line.substr(f, tab == std::string::npos ? std::string::npos : tab - f));
                if (tab == std::string::npos) break;
                f = tab + 1;
            }
            const std::vector<std::string> current(fields.begin() + 1, fields.begin() + 1 + coordinates);
            fields.insert(fields.begin() + 1 + coordinates, current.begin(), current.end());
            line.clear();
            for (std::size_t k = 0; k < fields.size(); ++k) line += (k ? "\t" : "") + fields[k];
        }
        out += line + "\n";
    }
    return out;
}

// Writes `model` as NAME.txt in `folder`, reads it back and writes that as NAME-again.txt:
// the same model (the reader keeps the starting coordinates as explicit initial ones), and
// written once more from a second reading, the same bytes. Returns the path of the first.
inline fs::path ExpectReloadsIdentical(CMekonData& model, const enginetest::TempDir& folder, const std::string& name)
{
    const int coordinates = model.m_Dimension == 0 ? 1 : model.m_Dimension == 1 ? 2 : 3;
    const bool initial = model.m_InitialConfiguration;
    const fs::path first = folder / (name + ".txt"), second = folder / (name + "-again.txt"),
                   third = folder / (name + "-third.txt");
    EXPECT_EQ(model.SaveModel(first.string()), 3) << model.LastError();
    for (const auto& [from, to] : {std::pair{first, second}, std::pair{second, third}}) {
        CMekonData reread(from.string());
        EXPECT_EQ(reread.LoadModel(false), 3) << reread.LastError();
        EXPECT_EQ(reread.SaveModel(to.string()), 3) << reread.LastError();
    }
    std::string a = WithoutProcessorTime(enginetest::ReadAll(first));
    const std::string b = WithoutProcessorTime(enginetest::ReadAll(second));
    const std::string c = WithoutProcessorTime(enginetest::ReadAll(third));
    EXPECT_NE(a.find("BEGIN_NODES"), std::string::npos) << name;
    if (initial) a = WithExplicitInitialCoordinates(a, coordinates);
    EXPECT_TRUE(a == b) << name << " " << FirstDifference(a, b);
    EXPECT_TRUE(b == c) << name << " " << FirstDifference(b, c);
    return first;
}

// mekon-run on a written model for `steps` steps: exit 0 and the last step reported.
inline void ExpectRuns(const enginetest::TempDir& folder, const fs::path& model, int steps)
{
    const tooltest::Result r =
        tooltest::RunMekon(folder, tooltest::Quoted(model) + " --steps " + std::to_string(steps));
    EXPECT_EQ(r.status, 0) << model << "\n" << r.out << r.err;
    const std::string last = "step " + std::to_string(steps) + " of " + std::to_string(steps);
    EXPECT_NE(r.err.find(last), std::string::npos) << model << "\n" << r.err;
}

// mekon-run on a written model for its whole run (its own number of steps): exit 0, the run's
// end reported, and no warning on the way.
inline void ExpectWholeRunWithoutAWarning(const enginetest::TempDir& folder, const fs::path& model)
{
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(model));
    EXPECT_EQ(r.status, 0) << model << "\n" << r.err;
    EXPECT_NE(r.out.find("\nEnd of Simulation\n"), std::string::npos) << model << "\n" << r.err;
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << model << "\n" << r.out;
}

}  // namespace generatedmodel
