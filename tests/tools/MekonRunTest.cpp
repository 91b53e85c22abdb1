#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

// Runs mekon-run with the arguments (each quoted) and collects its output.
Result RunTool(const Folder& folder, const std::string& args)
{
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = std::string("'") + MEKON_RUN_PATH + "' " + args + " >'" + out.string() + "' 2>'" +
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
    const Result r = RunTool(folder, Quoted(model) + " --steps 3");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("step 3 of 3"), std::string::npos) << r.err;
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

}  // namespace
