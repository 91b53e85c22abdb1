#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/NoTemporaryFiles.h"
#include "tests/TestPaths.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/tools/ToolRun.h"

// What the programs do with output names they must not or cannot write: files added to line
// by line (a run's log, its step table) that are no regular file, a file the user may not
// write, a full disk, and the temporary file of a writer that runs elsewhere. No program may
// wait on a named pipe: every run here has a time limit, and the tests never open a pipe.

namespace {

namespace fs = std::filesystem;
using enginetest::ReadAll;
using enginetest::WriteAll;
using Folder = enginetest::TempDir;
using tooltest::Quoted;
using tooltest::Result;

// A guard against a program that waits for ever: it is ended after a minute (status -1 or 124).
const std::string kTimeLimit = "timeout 60";

fs::path CopyExample(const Folder& folder, const std::string& name = "pulled-patch.txt")
{
    const fs::path model = folder / name;
    fs::copy_file(fs::path(KORVO_EXAMPLES) / "pulled-patch.txt", model);
    return model;
}

// The prefix that runs a program as the unprivileged user "nobody" when the test runs as root
// (root may write any file and any folder); "" otherwise. Skips the test when that cannot be.
bool AsUnprivileged(std::string& prefix)
{
    prefix.clear();
    if (::geteuid() != 0) return true;
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) return false;
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    return true;
}

// The id of a process that has ended.
long DeadPid()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

}  // namespace

// A run's log ("<model>Log.txt") or step table ("<model>.xls") that is a named pipe would hold
// mekon-run and mekon-infer for ever, and a log that is a folder was run on without a word:
// each is refused before anything runs (status 4), naming the file and what it is; a link to
// a regular file is written through.
TEST(OutputFilesRefused, ALogOrStepTableThatIsNoRegularFileRefusesTheRunBeforeItStarts)
{
    struct Case {
        const char* name;
        const char* program;
        const char* args;
        const char* file;   // beside the model
        const char* kind;   // "pipe", "folder"
        const char* said;
    };
    const Case cases[] = {
        {"run, log a pipe", MEKON_RUN_PATH, "--steps 1", "pulled-patchLog.txt", "pipe", "is a named pipe, not a regular file"},
        {"run, log a folder", MEKON_RUN_PATH, "--steps 1", "pulled-patchLog.txt", "folder", "is a folder, not a regular file"},
        {"run, table a pipe", MEKON_RUN_PATH, "--steps 1", "pulled-patch.xls", "pipe", "is a named pipe, not a regular file"},
        {"run, table a folder", MEKON_RUN_PATH, "--steps 1", "pulled-patch.xls", "folder", "is a folder, not a regular file"},
        {"infer, log a pipe", MEKON_INFER_PATH, "", "pulled-patchLog.txt", "pipe", "is a named pipe, not a regular file"},
        {"infer, log a folder", MEKON_INFER_PATH, "", "pulled-patchLog.txt", "folder", "is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        Folder folder;
        const fs::path model = CopyExample(folder);
        const fs::path file = folder / c.file;
        if (std::string(c.kind) == "pipe")
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0) << c.name;
        else
            fs::create_directory(file);
        const Result r = tooltest::RunProgram(folder, c.program, Quoted(model) + " " + c.args, kTimeLimit);
        EXPECT_EQ(r.status, 4) << c.name << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find(file.string() + " " + c.said), std::string::npos) << c.name << "\n" << r.err;
        // Nothing was run: no snapshot, no result file.
        EXPECT_FALSE(fs::exists(folder / "pulled-patch_Output.csv")) << c.name;
        EXPECT_FALSE(fs::exists(folder / "pulled-patch.000001.0000.txt")) << c.name;
        EXPECT_EQ(std::string(c.kind) == "pipe" ? fs::is_fifo(file) : fs::is_directory(file), true) << c.name;
    }

    // Links to regular files are appended through; the links stay.
    Folder folder;
    const fs::path model = CopyExample(folder);
    fs::create_directory(folder / "kept");
    WriteAll(folder / "kept" / "log.txt", "earlier\n");
    fs::create_symlink("kept/log.txt", folder / "pulled-patchLog.txt");
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 1", kTimeLimit);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(folder / "pulled-patchLog.txt"));
    const std::string log = ReadAll(folder / "kept" / "log.txt");
    EXPECT_EQ(log.rfind("earlier\nNew Log File \n", 0), 0u) << log.substr(0, 200);
}

// A file of mode 444 of another user, in a folder the user may write, was replaced by every
// writer (a rename needs only the folder's permission). korvo-voronoi now refuses it, naming
// it, and leaves it as it was, as a shell's redirect does. Root may write any file, so the
// program runs as "nobody" on a file of root's when the test runs as root.
TEST(OutputFilesRefused, AFileTheUserMayNotWriteIsNotReplaced)
{
    Folder folder;
    std::string prefix;
    if (!AsUnprivileged(prefix)) GTEST_SKIP() << "root without setpriv";
    const fs::path out = folder / "out.txt";
    WriteAll(out, "another user's tissue\n");
    ::chmod(out.c_str(), 0444);
    ::chmod(folder.Path().c_str(), 0777);
    const Result r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, Quoted(out), prefix + " " + kTimeLimit);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(out.string() + " is read-only (this user may not write it): it is not replaced"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadAll(out), "another user's tissue\n");
    ExpectNoTemporaryFileIn(folder.Path());
}

// A result file that cannot be written is named with its cause: a full disk (a small file
// system of its own, filled) says "No space left on device", a read-only folder "Permission
// denied"; the inference fails (status 3) and an older result file stays.
TEST(OutputFilesRefused, AResultFileThatCannotBeWrittenIsToldByItsCause)
{
    {
        Folder folder;
        const fs::path model = CopyExample(folder);
        fs::create_directory(folder / "disk");
        // A mount namespace of its own (as root, or as a user through a user namespace) with a
        // small memory file system on "disk", filled up before the inference starts.
        const std::string unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -Urm";
        if (std::system((unshare + " true >/dev/null 2>&1").c_str()) != 0) {
            std::cout << "no mount namespace here: the full disk is not tried\n";
        } else {
            const fs::path disk = folder / "disk";
            const std::string script = "mount -t tmpfs -o size=256k tmpfs " + Quoted(disk) + " && cp " + Quoted(model) +
                                       " " + Quoted(disk / "m.txt") + " && { dd if=/dev/zero of=" + Quoted(disk / "fill") +
                                       " bs=4k >/dev/null 2>&1; true; } && exec " + kTimeLimit + " '" +
                                       MEKON_INFER_PATH + "' " + Quoted(disk / "m.txt");
            const fs::path outFile = folder / "stdout.txt", errFile = folder / "stderr.txt";
            const std::string command = unshare + " sh -c \"" + script + "\" >" + Quoted(outFile) + " 2>" +
                                        Quoted(errFile) + " </dev/null";
            const int raw = std::system(command.c_str());
            const std::string err = ReadAll(errFile);
            ASSERT_TRUE(WIFEXITED(raw)) << err;
            EXPECT_EQ(WEXITSTATUS(raw), 3) << err;
            EXPECT_NE(err.find("the result file " + (disk / "m_Output.csv").string() + " could not be written: "),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
        }
    }
    Folder folder;
    std::string prefix;
    if (!AsUnprivileged(prefix)) GTEST_SKIP() << "root without setpriv";
    fs::create_directory(folder / "run");
    const fs::path model = CopyExample(folder, "run/pulled-patch.txt");
    WriteAll(folder / "run" / "pulled-patch_Output.csv", "older\n");
    WriteAll(folder / "run" / "pulled-patchLog.txt", "");
    for (const char* name : {"pulled-patchLog.txt", "pulled-patch_Output.csv"})
        ::chmod((folder / "run" / name).c_str(), 0666);   // the user's own files: only the folder refuses
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod((folder / "run").c_str(), 0555);
    const Result r = tooltest::RunProgram(folder, MEKON_INFER_PATH, Quoted(model), prefix + " " + kTimeLimit);
    ::chmod((folder / "run").c_str(), 0755);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("the result file " + (folder / "run" / "pulled-patch_Output.csv").string() +
                         " could not be written: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(folder / "run" / "pulled-patch_Output.csv"), "older\n");
}

// A writer in another container or on another machine has a process id that means nothing
// here: its temporary file is judged by the lock it holds. korvo-voronoi keeps a temporary
// file whose writer holds its lock and removes the one no writer holds (its process gone).
TEST(OutputFilesRefused, ATemporaryFileWhoseWriterHoldsItIsKept)
{
    Folder folder;
    const std::string dead = std::to_string(DeadPid());
    const fs::path out = folder / "out.txt";
    const fs::path held = folder / ("out.txt.tmp" + dead + ".0"), left = folder / ("out.txt.tmp" + dead + ".1");
    WriteAll(held, "being written elsewhere");
    WriteAll(left, "half");
    const int fd = ::open(held.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const Result r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, Quoted(out), kTimeLimit);
    ::close(fd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(held), "being written elsewhere");
    EXPECT_FALSE(fs::exists(left));
    EXPECT_NE(ReadAll(out).find("BEGIN_NODES"), std::string::npos);
}
