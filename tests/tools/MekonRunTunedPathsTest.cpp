#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// The step's hand-tuned paths against their plain code through the mekon-run program: a run
// with any of them switched to the plain code (KORVO_PLAIN_PATHS) writes the same snapshots and
// table, to the last digit, as the run with all of them tuned; only the processor times differ.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using Folder = enginetest::TempDir;

fs::path Example(const std::string& name) { return fs::path(KORVO_TEST_DATA) / ".." / ".." / "examples" / name; }

// What a run wrote, file by file (its log and the model it read left out), without the
// processor times: the snapshots' CPU_Time_S line and the table's second column.
std::map<std::string, std::string> RunOutputs(const std::string& model, const std::string& plainPaths)
{
    Folder folder;
    const fs::path copy = folder / (model + ".txt");
    fs::copy_file(Example(model + ".txt"), copy);
    const tooltest::Result r =
        tooltest::RunMekon(folder, tooltest::Quoted(copy), "KORVO_PLAIN_PATHS='" + plainPaths + "'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("KORVO_PLAIN_PATHS"), std::string::npos) << r.err;
    std::map<std::string, std::string> outputs;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        const bool snapshot = name.rfind(model + ".", 0) == 0 && name != model + ".txt";
        if (!snapshot) continue;
        std::istringstream in(ReadAll(entry.path()));
        std::string kept, line;
        const bool table = entry.path().extension() == ".xls";
        while (std::getline(in, line)) {
            if (line.rfind("CPU_Time_S", 0) == 0) continue;
            if (table) {
                const auto first = line.find('\t');
                const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
                if (second != std::string::npos) line.erase(first, second - first);
            }
            kept += line + "\n";
        }
        outputs[name] = kept;
    }
    return outputs;
}

TEST(MekonRunTunedPaths, PlainCodeWritesWhatTheTunedPathsWrite)
{
    // Tissues of Cell2D cells with an area constraint each: one closing a wound by its purse
    // string, one held on a side and pulled.
    for (const std::string model : {"wound-healing", "pulled-patch"}) {
        SCOPED_TRACE(model);
        const auto tuned = RunOutputs(model, "");
        ASSERT_GE(tuned.size(), 3u);
        for (const char* plain : {"all", "scatter", "prefetch", "scatter,prefetch"}) {
            SCOPED_TRACE(plain);
            const auto outputs = RunOutputs(model, plain);
            ASSERT_EQ(outputs.size(), tuned.size());
            for (const auto& [name, text] : tuned) {
                ASSERT_TRUE(outputs.count(name)) << name;
                EXPECT_TRUE(outputs.at(name) == text) << name << " differs";
            }
        }
    }
}

// A name that is no tuned path's is said, and the run goes on with every path tuned.
TEST(MekonRunTunedPaths, ANameThatIsNoPathsIsSaid)
{
    Folder folder;
    const fs::path copy = folder / "pulled-patch.txt";
    fs::copy_file(Example("pulled-patch.txt"), copy);
    const tooltest::Result r = tooltest::RunMekon(folder, tooltest::Quoted(copy), "KORVO_PLAIN_PATHS='scatter,wide'");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("KORVO_PLAIN_PATHS names \"wide\", which is no tuned path (all, scatter, prefetch)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("\"scatter\""), std::string::npos) << r.err;
}

}  // namespace
