#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/FedPipe.h"
#include "tests/TestPaths.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// The input files of the command-line programs that can be a named pipe: each program refuses
// it before opening it, naming it, rather than waiting for a writer that may never come. The
// pipe here is fed by the test, so a program that took it read a file and went on (and the
// time limit ends one that waits anyway).

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;

const std::string kTimeLimit = "timeout 60";

fs::path CopyExample(const Folder& folder, const std::string& extraControl = "")
{
    const fs::path model = folder / "pulled-patch.txt";
    std::string text = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
    if (!extraControl.empty()) text.replace(text.find("StepSize"), 0, extraControl + "\n");
    WriteAll(model, text);
    return model;
}

}  // namespace

TEST(InputPipesRefused, EveryProgramRefusesAnInputThatIsANamedPipeNamingIt)
{
    const std::string model = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
    const std::string points = "0 0 0\n10 0 0\n0 10 0\n0 0 10\n10 10 10\n5 5 5\n";
    const std::string poly = "4 2 0 0\n1 0 0\n2 10 0\n3 10 10\n4 0 10\n4 0\n1 1 2\n2 2 3\n3 3 4\n4 4 1\n0\n";
    struct Case {
        const char* place;
        const char* program;
        const char* pipe;      // the input that is a pipe, in the folder
        const char* args;      // "@" is the folder
        const char* control;   // a line added to the example model's run controls, or ""
        const std::string* fed;
        int status;            // the program's status when it refuses
    };
    const std::string none;
    const Case cases[] = {
        {"mekon-infer, the model", MEKON_INFER_PATH, "m.txt", "@m.txt", "", &model, 2},
        {"mekon-run, the model", MEKON_RUN_PATH, "m.txt", "@m.txt --steps 1", "", &model, 2},
        {"mekon-run, the CMM tonus table", MEKON_RUN_PATH, "pulled-patch_CMMTonus.csv", "@pulled-patch.txt --steps 1",
         "UseEdgeTonusFromCMMFile TonusABR (1,0,1) AreaChange (0)", &none, 0},
        {"mekon-run, the CMM area table", MEKON_RUN_PATH, "pulled-patch_CMMArea.csv", "@pulled-patch.txt --steps 1",
         "UseEdgeTonusFromCMMFile TonusABR (1,0,1) AreaChange (1)", &none, 0},
        {"mekon-infer, the force increment table", MEKON_INFER_PATH, "pulled-patch_dF.csv",
         "@pulled-patch.txt --force-file", "", &none, 3},
        // A run going on (from step 2) reads what an earlier run left beside it: the step table
        // and the mitosis files, which it may cut back, and a later snapshot, whose time it
        // checks before taking its name.
        {"mekon-run going on, the step table", MEKON_RUN_PATH, "pulled-patch.xls", "@pulled-patch.txt --steps 2",
         "ActiveStep\t2\nActiveTime\t2", &none, 4},
        {"mekon-run going on, the mitosis clone file", MEKON_RUN_PATH, "pulled-patchMitosisClone.txt",
         "@pulled-patch.txt --steps 2", "ActiveStep\t2\nActiveTime\t2\nOutputMitosisFiles", &none, 4},
        {"mekon-run going on, the mitosis history", MEKON_RUN_PATH, "pulled-patchMitosisHistory.txt",
         "@pulled-patch.txt --steps 2", "ActiveStep\t2\nActiveTime\t2\nOutputMitosisFiles", &none, 4},
        {"mekon-run going on, a later snapshot's name", MEKON_RUN_PATH, "pulled-patch.000004.0000.txt",
         "@pulled-patch.txt --steps 2", "ActiveStep\t2\nActiveTime\t2", &none, 4},
        {"korvo-voronoi3d, the forming points", KORVO_VORONOI3D_PATH, "points.txt", "@points.txt @out.txt", "", &points,
         1},
        {"korvo-triangle, the outline", KORVO_TRIANGLE_PATH, "shape.poly", "-q20 @shape.poly", "", &poly, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        Folder folder;
        CopyExample(folder, c.control);
        const FedPipe pipe(folder / c.pipe, *c.fed);
        ASSERT_TRUE(pipe.Made());
        std::string args = c.args;
        for (std::size_t at = args.find('@'); at != std::string::npos; at = args.find('@', at))
            args.replace(at, 1, folder.Path().string() + "/");
        const Result r = tooltest::RunProgram(folder, c.program, args, kTimeLimit);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // The pipe is named with what it is, and was never opened.
        EXPECT_NE((r.out + r.err).find((folder / c.pipe).string() + " is a named pipe"),
                  std::string::npos)
            << r.out << r.err;
        EXPECT_EQ(pipe.Opened(), 0);
    }
}

// Each input of the programs given as a sparse file far larger than any of its kind (64 GB of
// zeros, as a damaged disk or a copy gone wrong leaves): the program aborted on an uncaught
// std::bad_alloc (status 134), mekon-run leaving its lock behind. Each now refuses the file,
// naming it and its size, or, for a model, naming the line no model holds; under a memory
// limit far below the file's size, so that a reader that takes the file whole fails at once.
TEST(InputSizesRefused, EveryProgramRefusesAnInputLargerThanItsKindNamingIt)
{
    constexpr std::uintmax_t kHuge = std::uintmax_t(64) << 30;
    const std::string bigLine = "line 1: a word or line longer than 64 MB, longer than any a model file holds";
    const std::string bigFile = " is 64 GB (68719476736 bytes), larger than any ";
    struct Case {
        const char* place;
        const char* program;
        const char* sparse;    // the input that is a sparse file, in the folder
        const char* args;      // "@" is the folder
        const char* control;   // a line added to the example model's run controls, or ""
        std::string said;      // after the input's path
        int status;
    };
    const Case cases[] = {
        {"mekon-infer, the model", MEKON_INFER_PATH, "m.txt", "@m.txt", "", ": " + bigLine, 2},
        {"mekon-run, the model", MEKON_RUN_PATH, "m.txt", "@m.txt --steps 1", "", ": " + bigLine, 2},
        {"mekon-run, the CMM tonus table", MEKON_RUN_PATH, "pulled-patch_CMMTonus.csv", "@pulled-patch.txt --steps 1",
         "UseEdgeTonusFromCMMFile TonusABR (1,0,1) AreaChange (0)", bigFile + "CMM table", 0},
        {"mekon-run, the CMM area table", MEKON_RUN_PATH, "pulled-patch_CMMArea.csv", "@pulled-patch.txt --steps 1",
         "UseEdgeTonusFromCMMFile TonusABR (1,0,1) AreaChange (1)", bigFile + "CMM table", 0},
        {"mekon-infer, the force increment table", MEKON_INFER_PATH, "pulled-patch_dF.csv",
         "@pulled-patch.txt --force-file", "", bigFile + "force increment table", 3},
        {"korvo-voronoi3d, the forming points", KORVO_VORONOI3D_PATH, "points.txt", "@points.txt @out.txt", "",
         bigFile + "forming-point file", 1},
        {"korvo-triangle, the outline", KORVO_TRIANGLE_PATH, "shape.poly", "-q20 @shape.poly", "", bigFile + ".poly file",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        Folder folder;
        CopyExample(folder, c.control);
        const fs::path sparse = folder / c.sparse;
        std::ofstream(sparse).close();
        fs::resize_file(sparse, kHuge);
        std::string args = c.args;
        for (std::size_t at = args.find('@'); at != std::string::npos; at = args.find('@', at))
            args.replace(at, 1, folder.Path().string() + "/");
        // 4 GB of address space: the programs run in far less, and none may take the file whole.
        const Result r = tooltest::RunProgram(folder, c.program, args, "ulimit -v 4194304; " + kTimeLimit);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(sparse.string() + c.said), std::string::npos) << r.out << r.err;
        // A run refused or ended releases its lock: none is left beside the model.
        for (const fs::directory_entry& file : fs::directory_iterator(folder.Path()))
            EXPECT_NE(file.path().extension(), ".lock") << file.path();
    }
}

// A model's free text above "BEGIN_FILE" of more than a megabyte (a long note, a pasted table)
// was dropped from every snapshot and every save; it is kept, as shorter text always was.
TEST(LeadingText, FreeTextOfMoreThanAMegabyteIsKeptBySnapshotsAndSaves)
{
    std::string lead;
    for (int line = 0; lead.size() < 3 * (1 << 19); ++line)
        lead += "note " + std::to_string(line) + ": the patch was cut from embryo 12, pulled at 2 um/min\n";
    struct Case {
        const char* place;
        const char* program;
        const char* args;      // after the model; "@" is the folder
        const char* written;   // the start of the names of the files that hold the model afterwards
    };
    const Case cases[] = {
        {"a run's snapshots", MEKON_RUN_PATH, "--steps 1", "pulled-patch."},
        {"the inference's save", MEKON_INFER_PATH, "--save @saved.txt", "saved.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        Folder folder;
        const fs::path model = folder / "pulled-patch.txt";
        const std::string example = ReadAll(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt");
        WriteAll(model, lead + example.substr(example.find("BEGIN_FILE")));
        std::string args = c.args;
        if (const std::size_t at = args.find('@'); at != std::string::npos) args.replace(at, 1, folder.Path().string() + "/");
        const Result r = tooltest::RunProgram(folder, c.program, Quoted(model) + " " + args, kTimeLimit);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        int files = 0;
        for (const fs::directory_entry& file : fs::directory_iterator(folder.Path())) {
            const std::string name = file.path().filename().string();
            if (file.path() == model || name.rfind(c.written, 0) != 0 || file.path().extension() != ".txt") continue;
            SCOPED_TRACE(name);
            ++files;
            const std::string written = ReadAll(file.path());
            EXPECT_EQ(written.substr(0, lead.size() + 10), lead + "BEGIN_FILE");
        }
        EXPECT_GT(files, 0);
    }
}
