#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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

// A table name taken by something a writer must not replace: a pipe, a folder, a link to a
// device, or an older table the user may not write (its folder open to the unprivileged
// user). Kinds it does not know are left to the caller. False when the pipe cannot be made.
bool MakeOddTable(const std::string& kind, const Folder& folder, const fs::path& table)
{
    if (kind == "pipe" && ::mkfifo(table.c_str(), 0644) != 0) return false;
    if (kind == "folder") fs::create_directory(table);
    if (kind == "device") fs::create_symlink("/dev/null", table);
    if (kind == "read-only") {
        WriteAll(table, "older\n");
        ::chmod(table.c_str(), 0444);
        ::chmod(folder.Path().c_str(), 0777);
    }
    return true;
}

// What MakeOddTable put there is still there as it was.
void ExpectOddTableKept(const std::string& kind, const fs::path& table)
{
    if (kind == "pipe") EXPECT_TRUE(fs::is_fifo(table));
    if (kind == "folder") EXPECT_TRUE(fs::is_directory(table));
    if (kind == "device") EXPECT_TRUE(fs::is_symlink(table) && fs::is_character_file("/dev/null"));
    if (kind == "read-only") EXPECT_EQ(ReadAll(table), "older\n");
}

}  // namespace

// A run's log ("<model>Log.txt") or step table ("<model>.xls") that is a named pipe would hold
// mekon-run and mekon-infer for ever, and a log that is a folder was run on without a word:
// each is refused before anything runs (status 4), naming the file and what it is; a link to
// a regular file is written through. A run going on from a snapshot (its ActiveStep above 0),
// which reads the step table first for an earlier run's later rows, waited on a pipe there.
TEST(OutputFilesRefused, ALogOrStepTableThatIsNoRegularFileRefusesTheRunBeforeItStarts)
{
    struct Case {
        const char* name;
        const char* program;
        const char* args;
        const char* file;   // beside the model
        const char* kind;   // "pipe", "folder"
        const char* said;
        const char* goingOn = "";   // in the model's run controls: the step it goes on from
    };
    const Case cases[] = {
        {"run, log a pipe", MEKON_RUN_PATH, "--steps 1", "pulled-patchLog.txt", "pipe", "is a named pipe, not a regular file"},
        {"run, log a folder", MEKON_RUN_PATH, "--steps 1", "pulled-patchLog.txt", "folder", "is a folder, not a regular file"},
        {"run, table a pipe", MEKON_RUN_PATH, "--steps 1", "pulled-patch.xls", "pipe", "is a named pipe, not a regular file"},
        {"run, table a folder", MEKON_RUN_PATH, "--steps 1", "pulled-patch.xls", "folder", "is a folder, not a regular file"},
        {"run going on, table a pipe", MEKON_RUN_PATH, "--steps 1", "pulled-patch.xls", "pipe",
         "is a named pipe, not a regular file", "ActiveStep\t2\nActiveTime\t2\n"},
        {"run going on, table a folder", MEKON_RUN_PATH, "--steps 1", "pulled-patch.xls", "folder",
         "is a folder, not a regular file", "ActiveStep\t2\nActiveTime\t2\n"},
        {"run going on and replacing, table a pipe", MEKON_RUN_PATH, "--steps 1 --replace", "pulled-patch.xls", "pipe",
         "is a named pipe, not a regular file", "ActiveStep\t2\nActiveTime\t2\n"},
        {"infer, log a pipe", MEKON_INFER_PATH, "", "pulled-patchLog.txt", "pipe", "is a named pipe, not a regular file"},
        {"infer, log a folder", MEKON_INFER_PATH, "", "pulled-patchLog.txt", "folder", "is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        Folder folder;
        const fs::path model = CopyExample(folder);
        if (*c.goingOn) {
            std::string text = ReadAll(model);
            text.insert(text.find("StepSize\t"), c.goingOn);
            WriteAll(model, text);
        }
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
// it, and leaves it as it was, as a shell's redirect does, even when asked to replace OUT. Root may write any file, so the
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
    const Result r = tooltest::RunProgram(folder, KORVO_VORONOI_PATH, Quoted(out) + " --replace", prefix + " " + kTimeLimit);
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

// With --no-tensions --no-pressures nothing is solved and the tables of an earlier inference
// are that inference's result: they were removed (a folder, a named pipe, a device behind a
// link or a file the user may not write at either name were refused by name). Now whatever
// stands at either name is kept as it is, and the run says so (status 0).
TEST(OutputFilesRefused, AnOlderInferenceTableIsKeptWhenNothingIsSolved)
{
    struct Case {
        const char* what;
        const char* name;   // the table made other than a plain file
        const char* kind;   // "pipe", "folder", "device", "read-only", "link", "dangling"
    };
    const Case cases[] = {
        {"result a pipe", "pulled-patch_Output.csv", "pipe"},
        {"result an empty folder", "pulled-patch_Output.csv", "folder"},
        {"residuals a pipe", "pulled-patch_Residuals.csv", "pipe"},
        {"residuals a link to a device", "pulled-patch_Residuals.csv", "device"},
        {"result read-only", "pulled-patch_Output.csv", "read-only"},
        {"result a link to a file", "pulled-patch_Output.csv", "link"},
        {"result a link to a missing file", "pulled-patch_Output.csv", "dangling"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string kind = c.kind;
        Folder folder;
        const fs::path model = CopyExample(folder);
        const fs::path table = folder / c.name;
        const char* other = std::string(c.name) == "pulled-patch_Output.csv" ? "pulled-patch_Residuals.csv" : "pulled-patch_Output.csv";
        WriteAll(folder / other, "older\n");
        ASSERT_TRUE(MakeOddTable(kind, folder, table));
        if (kind == "link") {
            fs::create_directory(folder / "kept");
            WriteAll(folder / "kept" / "table.csv", "older\n");
            fs::create_symlink("kept/table.csv", table);
        }
        if (kind == "dangling") fs::create_symlink("kept/none.csv", table);
        const Result r = tooltest::RunProgram(folder, MEKON_INFER_PATH, Quoted(model) + " --no-tensions --no-pressures",
                                              kTimeLimit);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("nothing solved; the earlier result files are kept"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(table.string()), std::string::npos) << r.err;
        EXPECT_EQ(ReadAll(folder / other), "older\n");
        ExpectOddTableKept(kind, table);
        if (kind == "link") {
            EXPECT_TRUE(fs::is_symlink(table));
            EXPECT_EQ(ReadAll(folder / "kept" / "table.csv"), "older\n");
        }
        if (kind == "dangling") EXPECT_TRUE(fs::is_symlink(table));
        ExpectNoTemporaryFileIn(folder.Path());
    }
}

// The per-step node tables "<model>_dF.csv" and "<model>_du.csv" (ScreenOutput dF du): a pipe,
// a folder, a link to a device or a file the user may not write at the name was only logged and
// the run ended with status 0. Each is now a lost output (status 4, naming it) and stays as it
// was.
TEST(OutputFilesRefused, ANodeTableThatCannotBeWrittenIsALostOutput)
{
    std::string prefix;
    const bool unprivileged = AsUnprivileged(prefix);
    struct Case {
        const char* name;
        const char* kind;
        const char* said;
    };
    const Case cases[] = {
        {"pulled-patch_dF.csv", "pipe", "is a named pipe, not a regular file"},
        {"pulled-patch_du.csv", "folder", "is a folder, not a regular file"},
        {"pulled-patch_du.csv", "device", "is a device, not a regular file"},
        {"pulled-patch_dF.csv", "read-only", "is read-only (this user may not write it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.kind);
        const std::string kind = c.kind;
        if (kind == "read-only" && !unprivileged) {
            std::cout << "root without setpriv: the read-only table is not tried\n";
            continue;
        }
        Folder folder;
        const fs::path model = CopyExample(folder);
        WriteAll(model, ReadAll(model) + "ScreenOutput\tdF\tdu\n");
        const fs::path table = folder / c.name;
        ASSERT_TRUE(MakeOddTable(kind, folder, table));
        const Result r = tooltest::RunProgram(folder, MEKON_RUN_PATH, Quoted(model) + " --steps 2",
                                              (kind == "read-only" ? prefix + " " : std::string()) + kTimeLimit);
        EXPECT_EQ(r.status, 4) << r.out << r.err;
        EXPECT_NE(r.err.find(table.string()), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        ExpectOddTableKept(kind, table);
        ExpectNoTemporaryFileIn(folder.Path());
    }
}

// The run's lock "<model>.lock" was opened whatever stood there and removed after the run: a
// pipe or a device node of that name was removed (status 0), a link to a missing file made
// that file. A name that is no regular file is refused (status 4, naming it), as the log's,
// and stays as it was; nothing runs.
TEST(OutputFilesRefused, ALockNameThatIsNoRegularFileRefusesTheRun)
{
    struct Case {
        const char* kind;
        const char* said;
    };
    const Case cases[] = {
        {"pipe", "is a named pipe, not a regular file"},
        {"folder", "is a folder, not a regular file"},
        {"device", "is a device, not a regular file"},
        {"link to a device", "is a symbolic link, not a regular file"},
        {"link to a missing file", "is a symbolic link, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string kind = c.kind;
        Folder folder;
        const fs::path model = CopyExample(folder);
        const fs::path lock = folder / "pulled-patch.lock";
        if (kind == "pipe") ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
        if (kind == "folder") fs::create_directory(lock);
        if (kind == "device" && ::mknod(lock.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            std::cout << "no device node can be made here (not root): the device is tried behind a link only\n";
            continue;
        }
        if (kind == "link to a device") fs::create_symlink("/dev/null", lock);
        if (kind == "link to a missing file") fs::create_symlink("made-by-the-run", lock);
        const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 1", kTimeLimit);
        EXPECT_EQ(r.status, 4) << r.out << r.err;
        EXPECT_NE(r.err.find(lock.string() + " " + c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder / "pulled-patch.000001.0000.txt"));
        EXPECT_FALSE(fs::exists(folder / "made-by-the-run"));
        const fs::file_status st = fs::symlink_status(lock);
        if (kind == "pipe") EXPECT_EQ(st.type(), fs::file_type::fifo);
        if (kind == "folder") EXPECT_EQ(st.type(), fs::file_type::directory);
        if (kind == "device") EXPECT_EQ(st.type(), fs::file_type::character);
        if (kind.rfind("link", 0) == 0) EXPECT_EQ(st.type(), fs::file_type::symlink);
    }
}

// A full disk (here a file size limit the log has passed already, the other outputs fit
// under) made every append to the log fail unseen: the log stayed as it was and mekon-run and
// mekon-infer ended with status 0. The first line lost is a lost output (status 4), named with
// the log and the cause.
TEST(OutputFilesRefused, ALogThatLosesLinesIsALostOutput)
{
    struct Case {
        const char* program;
        const char* args;
    };
    for (const Case c : {Case{MEKON_RUN_PATH, "--steps 1"}, Case{MEKON_INFER_PATH, ""}}) {
        SCOPED_TRACE(c.program);
        Folder folder;
        const fs::path model = CopyExample(folder);
        const fs::path log = folder / "pulled-patchLog.txt";
        const std::string earlier(200000, '.');
        WriteAll(log, earlier);
        // 100 blocks of 512 bytes: the snapshots (about 20 kB) fit, the log does not.
        const std::string limit = "sh -c 'trap \"\" XFSZ; ulimit -f 100; exec \"$0\" \"$@\"'";
        const Result r = tooltest::RunProgram(folder, c.program, Quoted(model) + " " + c.args, limit + " " + kTimeLimit);
        EXPECT_EQ(r.status, 4) << r.err;
        EXPECT_NE(r.err.find(log.string() + ": a line could not be appended to the log: File too large"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ReadAll(log), earlier);
    }
}

// A full disk (here a file size limit the step table and the log fit under, a snapshot does
// not) during the first step's snapshot: the lost snapshot stops the run, and the log said
// "Stopped state written to" a snapshot that does not exist. It says the stopped state could
// not be written, and mekon-run names no state file.
TEST(OutputFilesRefused, AStoppedStateLostToAFullDiskIsNotSaidWritten)
{
    Folder folder;
    const fs::path model = CopyExample(folder);
    const std::string limit = "sh -c 'trap \"\" XFSZ; ulimit -f 16; exec \"$0\" \"$@\"'";
    const Result r = tooltest::RunMekon(folder, Quoted(model) + " --steps 3", limit + " " + kTimeLimit);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_FALSE(fs::exists(folder / "pulled-patch.000001.0000.txt"));
    const std::string log = ReadAll(folder / "pulled-patchLog.txt");
    EXPECT_EQ(log.find("Stopped state written to"), std::string::npos) << log;
    EXPECT_NE(log.find("the stopped state could not be written in full"), std::string::npos) << log;
    EXPECT_EQ(r.err.find("its state is in"), std::string::npos) << r.err;
    ExpectNoTemporaryFileIn(folder.Path());
}

namespace {

// The window offscreen on `args`, started in `folder` (its profile there), through `prefix`
// (another user) and after `limit` (a file size limit: korvo alone takes it, what it says goes
// through a pipe); `out` holds all it said.
Result RunWindow(const Folder& folder, const std::string& args, const std::string& prefix = "",
                 const std::string& limit = "")
{
    const fs::path said = folder / "said.txt";
    const std::string command = "cd " + Quoted(folder.Path()) + " && ( " + limit + " " + prefix +
                                " env QT_QPA_PLATFORM=offscreen KORVO_CONFIG_DIR=" + Quoted(folder.Path()) +
                                " HOME=" + Quoted(folder.Path()) + " " + kTimeLimit + " '" + KORVO_PATH + "' " + args +
                                " </dev/null 2>&1; echo \"status $?\" ) | cat > " + Quoted(said);
    std::system(command.c_str());
    Result r;
    r.out = ReadAll(said);
    const std::size_t at = r.out.rfind("status ");
    if (at != std::string::npos) r.status = std::atoi(r.out.c_str() + at + 7);
    return r;
}

// Everything in the folder open to the unprivileged user, who runs the window there.
void OpenToAll(const Folder& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        if (!entry.is_symlink()) ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    ::chmod(folder.Path().c_str(), 0777);
}

}  // namespace

// The window's table exports whose target cannot be written: "Export to CSV (All Images)"
// (its "Points.csv" beside the digitisations) and "Export Selected Points to Excel" (the file
// picked) at a pipe, a folder (for the export that takes no picker), a link to a device, a file or folder the user may not write, or
// on a full disk (here a file size limit of 0). Each said the table was not written, but as a
// warning, and the script ended with status 0: a table not written is an error now, the
// script ends with status 5 naming it, and what stood there stays as it was.
TEST(OutputFilesRefused, AWindowTableThatCannotBeWrittenEndsTheScriptWithStatus5)
{
    struct Case {
        const char* command;   // "csv": Export to CSV (All Images); "excel": Export Selected Points to Excel
        const char* kind;      // "pipe", "folder", "device", "read-only", "read-only folder", "full disk"
    };
    const Case cases[] = {
        {"csv", "pipe"},      {"csv", "folder"},      {"csv", "device"},      {"csv", "read-only"},
        {"csv", "read-only folder"},                  {"csv", "full disk"},
        // The picker itself does not take a folder as the file to save.
        {"excel", "pipe"},    {"excel", "device"},    {"excel", "read-only"},
        {"excel", "read-only folder"},                {"excel", "full disk"},
    };
    std::string as;
    const bool unprivileged = AsUnprivileged(as);
    for (const Case& c : cases) {
        const std::string name = std::string(c.command) + ", " + c.kind;
        const std::string kind = c.kind;
        if ((kind == "read-only" || kind == "read-only folder") && !unprivileged) {
            std::cout << name << ": root without setpriv, not tried\n";
            continue;
        }
        Folder folder;
        fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder.Path(), fs::copy_options::recursive);
        const bool csv = std::string(c.command) == "csv";
        const fs::path into = csv ? folder / "ObjectData" : folder / "tables";
        fs::create_directories(into);
        const fs::path table = into / (csv ? "Points.csv" : "points.xls");
        ASSERT_TRUE(MakeOddTable(kind, folder, table)) << name;
        {
            std::ofstream steps(folder / "steps.txt");
            // The export asks before it replaces a table there already: Yes.
            if (csv) steps << "answer yes\ncommand Export to CSV (All Images)\n";
            // The picker asks before it takes a name that is there already: Yes.
            else steps << "answer yes\ndialog set File = " << table.string() << "\ndialog ok\ncommand Export Selected Points to Excel\n";
        }
        OpenToAll(folder);
        if (kind == "read-only") ::chmod(table.c_str(), 0444);
        if (kind == "read-only folder") ::chmod(into.c_str(), 0555);
        const std::string prefix = kind == "read-only" || kind == "read-only folder" ? as : "";
        const std::string limit = kind == "full disk" ? "trap '' XFSZ; ulimit -f 0;" : "";
        const Result r =
            RunWindow(folder, Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt"), prefix, limit);
        ::chmod(into.c_str(), 0777);
        EXPECT_EQ(r.status, 5) << name << "\n" << r.out;
        EXPECT_NE(r.out.find("that no step expected"), std::string::npos) << name << "\n" << r.out;
        EXPECT_NE(r.out.find(table.string()), std::string::npos) << name << "\n" << r.out;
        ExpectOddTableKept(kind, table);
        if (kind == "read-only folder" || kind == "full disk") {
            EXPECT_FALSE(fs::exists(table)) << name;
        }
    }
}

// "Export to CSV (All Images)" writes five tables beside the digitisations: with "Points.csv" a
// link to "Polygons.csv", not made yet, the points went into Polygons.csv and the polygons over
// them, one file where two were said to be written. The five names are compared by the files
// they lead to before anything is written: the export is refused, naming both, and writes no
// table.
TEST(OutputFilesRefused, AWindowExportOfSeveralTablesWritesNoTwoIntoOne)
{
    Folder folder;
    fs::copy(fs::path(KORVO_TEST_DATA) / "app" / "track", folder.Path(), fs::copy_options::recursive);
    const fs::path into = folder / "ObjectData";
    fs::create_directories(into);
    fs::create_symlink("Polygons.csv", into / "Points.csv");
    std::ofstream(folder / "steps.txt") << "answer yes\ncommand Export to CSV (All Images)\n"
                                        << "expect message two outputs would share one file\n";
    const Result r = RunWindow(folder, Quoted(folder / "blob.0001.tif") + " --script " + Quoted(folder / "steps.txt"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find((into / "Points.csv").string() + " leads to the file of " + (into / "Polygons.csv").string()),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::is_symlink(into / "Points.csv"));
    for (const char* table : {"Polygons.csv", "ApicalNodes.csv", "BasalNodes.csv", "Edges.csv"})
        EXPECT_FALSE(fs::exists(into / table)) << table << " was written";
}

// A script or picture name that is no regular file: `--script` of a named pipe waited for a
// writer, of /dev/zero read without end, of a folder played nothing and ended with status 0;
// `--screenshot` and the step "screenshot" at a named pipe waited for a reader. Each is now
// refused, naming it, with status 4, and what stands there stays.
TEST(OutputFilesRefused, AScriptOrPictureNameThatIsNoRegularFileIsRefused)
{
    struct Case {
        const char* name;
        const char* what;    // "--script", "--screenshot", or the step played, "picture" standing for the name
        const char* kind;    // "pipe", "folder", "device" (a link to /dev/zero)
        const char* said;
    };
    const Case cases[] = {
        {"script a pipe", "--script", "pipe", "the script %s is a named pipe, not a regular file"},
        {"script /dev/zero", "--script", "device", "the script %s is a device, not a regular file"},
        {"script a folder", "--script", "folder", "the script %s is a folder, not a regular file"},
        {"picture a pipe", "--screenshot", "pipe", "the picture %s is a named pipe, not a regular file"},
        {"picture a folder", "--screenshot", "folder", "the picture %s is a folder, not a regular file"},
        {"step screenshot a pipe", "screenshot picture", "pipe", "line 1: the picture %s is a named pipe"},
        {"step dialog screenshot a folder", "dialog screenshot picture", "folder", "line 1: the picture %s is a folder"},
    };
    for (const Case& c : cases) {
        Folder folder;
        fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "view" / "cells.tif", folder / "cells.tif");
        const fs::path odd = folder / "odd";
        const std::string kind = c.kind;
        if (kind == "pipe") ASSERT_EQ(::mkfifo(odd.c_str(), 0644), 0) << c.name;
        if (kind == "folder") fs::create_directory(odd);
        if (kind == "device") fs::create_symlink("/dev/zero", odd);
        std::string args = Quoted(folder / "cells.tif") + " ";
        const std::string what = c.what;
        if (what.rfind("--", 0) == 0) {
            args += what + " " + Quoted(odd);
        } else {
            std::string step = what;
            step.replace(step.find("picture"), 7, odd.string());
            WriteAll(folder / "steps.txt", step + "\ndialog ok\ncommand Generate Quad Elements\n");
            args += "--script " + Quoted(folder / "steps.txt");
        }
        const Result r = RunWindow(folder, args);
        EXPECT_EQ(r.status, 4) << c.name << "\n" << r.out;
        char said[512];
        std::snprintf(said, sizeof said, c.said, odd.c_str());
        EXPECT_NE(r.out.find(said), std::string::npos) << c.name << "\n" << r.out;
        if (kind == "pipe") {
            EXPECT_TRUE(fs::is_fifo(odd)) << c.name;
        }
        if (kind == "folder") {
            EXPECT_TRUE(fs::is_directory(odd) && fs::is_empty(odd)) << c.name;
        }
        if (kind == "device") {
            EXPECT_TRUE(fs::is_symlink(odd)) << c.name;
        }
    }
}

// A failed image "Save As" said only "The image could not be written to <file>", where the
// model, picture and movie saves name the cause: a pipe, a link to a device, a file or folder
// the user may not write, a full disk (a file size limit of 0). The cause the image
// writer found follows the name now; the script ends with status 5 and what stood there stays.
TEST(OutputFilesRefused, AFailedImageSaveAsNamesTheCause)
{
    struct Case {
        const char* kind;
        const char* cause;
    };
    // The picker itself does not take a folder as the file to save.
    const Case cases[] = {
        {"pipe", "is a named pipe"},
        {"device", "is a device"},
        {"read-only", "read-only"},
        {"read-only folder", "Permission denied"},
        {"full disk", "File too large"},
    };
    std::string as;
    const bool unprivileged = AsUnprivileged(as);
    for (const Case& c : cases) {
        const std::string kind = c.kind;
        const bool other = kind == "read-only" || kind == "read-only folder";
        if (other && !unprivileged) {
            std::cout << kind << ": root without setpriv, not tried\n";
            continue;
        }
        Folder folder;
        fs::copy_file(fs::path(KORVO_TEST_DATA) / "app" / "view" / "cells.tif", folder / "cells.tif");
        fs::create_directories(folder / "out");
        const fs::path target = folder / "out" / "copy.tif";
        ASSERT_TRUE(MakeOddTable(kind, folder, target)) << kind;
        // The picker asks before it takes a name that is there already: Yes.
        WriteAll(folder / "steps.txt",
                 "answer yes\ndialog set File = " + target.string() + "\ndialog ok\ncommand Save &As...\n");
        OpenToAll(folder);
        if (kind == "read-only") ::chmod(target.c_str(), 0444);
        if (kind == "read-only folder") ::chmod((folder / "out").c_str(), 0555);
        const Result r = RunWindow(folder, Quoted(folder / "cells.tif") + " --script " + Quoted(folder / "steps.txt"),
                                   other ? as : "", kind == "full disk" ? "trap '' XFSZ; ulimit -f 0;" : "");
        ::chmod((folder / "out").c_str(), 0777);
        EXPECT_EQ(r.status, 5) << kind << "\n" << r.out;
        const std::string told = "message: The image could not be written to " + target.string() + ": ";
        const std::size_t at = r.out.find(told);
        ASSERT_NE(at, std::string::npos) << kind << "\n" << r.out;
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        EXPECT_NE(line.find(c.cause), std::string::npos) << kind << "\n" << line;
        ExpectOddTableKept(kind, target);
        if (kind == "read-only folder" || kind == "full disk") {
            EXPECT_FALSE(fs::exists(target)) << kind;
        }
    }
}
