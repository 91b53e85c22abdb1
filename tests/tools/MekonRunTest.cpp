#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/FileLock.h"
#include "tests/engine/ModelTestSupport.h"

// Runs the built mekon-run program (its path comes from the build) on small models in a fresh
// folder and checks its exit status, its messages and the files it leaves.

namespace {

namespace fs = std::filesystem;

using enginetest::ReadAll;
// A fresh folder of the test's own, removed at its end.
using Folder = enginetest::TempDir;

struct Result {
    int status = -1;
    std::string out, err;
};

// Runs mekon-run with the arguments (each quoted) and collects its output; `prefix` runs it
// through another command (another user).
Result RunTool(const Folder& folder, const std::string& args, const std::string& prefix = "")
{
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = prefix + " '" + MEKON_RUN_PATH + "' " + args + " >'" + out.string() + "' 2>'" +
                                err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// One elastic truss along x, pulled at one end and held nowhere: nothing stops it moving, so
// the stiffness matrix is singular (the y rows are empty).
const char* kFreeBar = R"(A bar of one truss pulled at one end and held nowhere.
BEGIN_FILE
	Version	2
	Dimension	XY

BEGIN_BLOCK

BEGIN_NODES
1	0	0	0	0
2	10	0	10	0

BEGIN_ELEMENTS
1	Truss	ELBar	1	2	1	0.1

BEGIN_MATERIALS
ELBar	10	0.3

BEGIN_BOUNDARY_CONDITIONS
Pull	Node	2	FX	1	NY

BEGIN_CONTROLS
StepSize	1
NumberSteps	2
)";

TEST(MekonRun, BadInputsGiveAClearMessageAndANonZeroStatus)
{
    Folder folder;
    const fs::path garbage = folder / "garbage.txt";
    std::ofstream(garbage) << "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_NODES\n1\t0\tzero\t0\t0\n";
    const fs::path singular = folder / "free.txt";
    std::ofstream(singular) << kFreeBar;
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"", 2, "no model file given"},
        {"--steps", 2, "--steps needs"},
        {Quoted(folder / "m.txt") + " --steps 0", 2, "positive whole number"},
        {Quoted(folder / "missing.txt"), 2, "missing.txt' does not exist"},
        {Quoted(garbage), 2, "garbage.txt' could not be read"},
        {Quoted(singular), 3, "singular"},
        {Quoted(singular), 3, "the run stopped at step 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = RunTool(folder, c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // The cause is in the log (standard output) or in the closing message (standard error).
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    }
    // The log of the unreadable model lies beside it.
    EXPECT_TRUE(fs::exists(folder / "garbageLog.txt"));
}

TEST(MekonRun, ExampleRunsAndLeavesItsOutputsBesideTheModel)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    const Result r = RunTool(folder, Quoted(model) + " --steps 20");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 20 of 20"), std::string::npos) << r.err;
    // Every progress line carries an estimate of the time left; after the first step, with
    // nineteen steps to go, it is not nothing.
    const std::regex progress(R"(step (\d+) of 20, time [^,]+, about ([0-9.]+) (ms|s|min|h)\b)");
    int lines = 0;
    for (std::sregex_iterator it(r.err.begin(), r.err.end(), progress), end; it != end; ++it, ++lines) {
        if ((*it)[1] == "1") {
            EXPECT_NE((*it)[2].str() + (*it)[3].str(), "0ms") << r.err;
        }
    }
    EXPECT_EQ(lines, 20) << r.err;
    EXPECT_FALSE(fs::exists(folder / "pulled-patch.lock")) << "the lock file goes with the run";
    EXPECT_NE(r.err.find("outputs are in"), std::string::npos) << r.err;
    const std::string log = ReadAll(folder / "pulled-patchLog.txt");
    EXPECT_NE(log.find("New Log File"), std::string::npos);
    EXPECT_NE(log.find("\nEnd of Simulation\n"), std::string::npos) << log;
    EXPECT_NE(r.out.find("End of Simulation"), std::string::npos);   // the log lines as they came
    int snapshots = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pulled-patch.0", 0) == 0) ++snapshots;
    }
    EXPECT_GE(snapshots, 2) << "the initial output and the output of the last step";
    EXPECT_TRUE(fs::exists(folder / "pulled-patch.xls"));
    EXPECT_EQ(ReadAll(model), ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt"));   // the model itself is not overwritten
}

TEST(MekonRun, JitteredCellHoneycombExchangesNeighbours)
{
    Folder folder;
    const fs::path model = folder / "cell-honeycomb.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "cell-honeycomb.txt", model);
    const Result r = RunTool(folder, Quoted(model) + " --steps 10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 10 of 10"), std::string::npos) << r.err;
    const std::string log = ReadAll(folder / "cell-honeycombLog.txt");
    EXPECT_NE(log.find("changing neighbours in cell element"), std::string::npos) << log;
    EXPECT_NE(log.find("\nEnd of Simulation\n"), std::string::npos) << log;
}

// Every file of a folder with its content.
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadAll(entry.path());
    return files;
}

// A snapshot that cannot be written (its name taken by a folder) ends the run after that step
// with status 4 and the file named; what was written stays.
TEST(MekonRun, LostOutputsEndTheRunWithAFailure)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    fs::create_directory(folder / "pulled-patch.000001.0000.txt");
    const Result r = RunTool(folder, Quoted(model) + " --steps 30");
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("1 output file could not be written"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pulled-patch.000001.0000.txt"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stopped at step 1"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(folder / "pulled-patch.000000.0000.txt"));
    EXPECT_FALSE(fs::exists(folder / "pulled-patch.000010.0000.txt")) << "the run went on after losing an output";
}

// A run into a folder that cannot be written is refused with status 4 and the reason, and
// the files of an earlier run there stay as they were. Root writes into read-only folders,
// so the run is made as the unprivileged user "nobody" when the test runs as root.
TEST(MekonRun, ReadOnlyFolderIsRefusedAndKeepsEarlierFiles)
{
    Folder folder;
    const fs::path runFolder = folder / "run";
    fs::create_directory(runFolder);
    const fs::path model = runFolder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    ASSERT_EQ(RunTool(folder, Quoted(model) + " --steps 2").status, 0);
    const std::map<std::string, std::string> before = Contents(runFolder);
    std::string prefix;
    if (::geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "root without setpriv";
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod(runFolder.c_str(), 0555);
    const Result r = RunTool(folder, Quoted(model) + " --steps 2", prefix);
    ::chmod(runFolder.c_str(), 0755);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot be written beside"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(Contents(runFolder), before);
}

// While one run holds the outputs of a model, a second run of it is refused before it writes
// anything; once the first is done the model runs.
TEST(MekonRun, SecondRunOnTheSameOutputsIsRefused)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    {
        korvo::FileLock first;
        ASSERT_TRUE(first.TryLock((folder / "pulled-patch.lock").string())) << first.Error();
        const Result r = RunTool(folder, Quoted(model) + " --steps 2");
        EXPECT_EQ(r.status, 5) << r.out << r.err;
        EXPECT_NE(r.err.find("another run is writing the outputs"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder / "pulled-patchLog.txt"));
        EXPECT_FALSE(fs::exists(folder / "pulled-patch.xls"));
    }
    EXPECT_EQ(RunTool(folder, Quoted(model) + " --steps 2").status, 0);
}

// The bundled example is a user's first run: over its whole run no cell inverts and nothing
// else is worth a warning.
TEST(MekonRun, ExampleRunsItsWholeRunWithoutWarnings)
{
    Folder folder;
    const fs::path model = folder / "pulled-patch.txt";
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    const Result r = RunTool(folder, Quoted(model));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = ReadAll(folder / "pulled-patchLog.txt");
    EXPECT_NE(log.find("\nEnd of Simulation\n"), std::string::npos);
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace
