#include "platform/ReplaceFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        m_dir = fs::temp_directory_path() /
                ("korvo-replacefile-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    fs::path m_dir;
};

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The id of a process that has ended (a child that exited and was reaped).
long DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

int Entries(const fs::path& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

// A writer killed while writing left its temporary file; the next write of the same file
// removes it, in the names of this and of earlier versions. The temporary files of a writer
// that is alive (the parent of this test), of another file, and whatever only looks like one
// stay.
TEST_F(ReplaceFile, TheNextWriteRemovesADeadWritersTemporaryFileAndNoOther) {
    const std::string dead = std::to_string(DeadPid()), alive = std::to_string(static_cast<long>(::getppid()));
    const char* const removed[] = {"out.txt.tmp", "out.txt.tmp."};
    for (const char* stem : removed) Write(m_dir / (stem + dead + ".0"), "half");
    const std::string kept[] = {"out.txt.tmp" + alive + ".0", "other.txt.tmp" + dead + ".2", "out.txt.tmpnotes",
                                "out.txt.tmp" + dead};
    for (const std::string& name : kept) Write(m_dir / name, "keep");

    const korvo::WriteFileResult written = korvo::WriteFileReplacing(Path("out.txt"), "whole\n");
    ASSERT_TRUE(written) << written.message;
    EXPECT_EQ(Read(m_dir / "out.txt"), "whole\n");
    for (const char* stem : removed) EXPECT_FALSE(fs::exists(m_dir / (stem + dead + ".0"))) << stem;
    for (const std::string& name : kept) EXPECT_EQ(Read(m_dir / name), "keep") << name;
    EXPECT_EQ(Entries(m_dir), 5);

    // The folder was looked through once; a later write of the other file still finds its own.
    ASSERT_TRUE(korvo::WriteFileReplacing(Path("other.txt"), "x"));
    EXPECT_FALSE(fs::exists(m_dir / ("other.txt.tmp" + dead + ".2")));
}

// A writer in another process namespace (a container, another machine on a shared folder)
// has a process id that means nothing here, or names another process: it is judged by the lock
// it holds on its temporary file. Held: kept, though no process of that id runs here. Not held
// and its process gone: removed. A leftover that appears after this process's first write in
// the folder is found at its next write there.
TEST_F(ReplaceFile, AWriterThatHoldsItsTemporaryFileIsAliveWhateverItsProcessId) {
    const std::string dead = std::to_string(DeadPid());
    ASSERT_TRUE(korvo::WriteFileReplacing(Path("out.txt"), "first\n"));   // the folder is looked through
    const fs::path held = m_dir / ("out.txt.tmp" + dead + ".0"), left = m_dir / ("out.txt.tmp" + dead + ".1");
    Write(held, "being written");
    Write(left, "half");
    const int fd = ::open(held.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const korvo::WriteFileResult written = korvo::WriteFileReplacing(Path("out.txt"), "second\n");
    ASSERT_TRUE(written) << written.message;
    EXPECT_EQ(Read(m_dir / "out.txt"), "second\n");
    EXPECT_EQ(Read(held), "being written");
    EXPECT_FALSE(fs::exists(left));

    // Its writer gone (the kernel lets go of its lock), the next write removes it.
    ::close(fd);
    ASSERT_TRUE(korvo::WriteFileReplacing(Path("out.txt"), "third\n"));
    EXPECT_FALSE(fs::exists(held));
    EXPECT_EQ(Entries(m_dir), 1);
}

// While a write is prepared its temporary file exists and its lock is held, so a second
// process does not take it for a leftover; a write given up leaves nothing behind.
TEST_F(ReplaceFile, APreparedWriteHoldsItsTemporaryFileUntilItIsFinishedOrGivenUp) {
    {
        const korvo::FileReplacement r = korvo::PrepareFileReplacement(Path("a.txt"));
        ASSERT_TRUE(r) << r.error;
        ASSERT_TRUE(fs::is_regular_file(r.temporary));
        const int fd = ::open(r.temporary.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::flock(fd, LOCK_SH | LOCK_NB), 0);
        ::close(fd);
        const korvo::WriteFileResult filled = korvo::WriteTemporaryFile(r, Path("a.txt"), "a\n");
        ASSERT_TRUE(filled) << filled.message;
        std::error_code ec;
        ASSERT_TRUE(korvo::FinishFileReplacement(r, ec)) << ec.message();
    }
    EXPECT_EQ(Read(m_dir / "a.txt"), "a\n");
    { const korvo::FileReplacement abandoned = korvo::PrepareFileReplacement(Path("b.txt")); }
    EXPECT_EQ(Entries(m_dir), 1);
}

// A symbolic link (relative, absolute, one to another, or to a file not made yet) is written
// through: the file it leads to gets the text and the link stays a link.
TEST_F(ReplaceFile, ALinkIsWrittenThroughAndStaysALink) {
    fs::create_directory(m_dir / "data");
    Write(m_dir / "data" / "real.txt", "old");
    fs::create_symlink("data/real.txt", m_dir / "relative.txt");
    fs::create_symlink(m_dir / "relative.txt", m_dir / "chained.txt");
    fs::create_symlink("data/later.txt", m_dir / "dangling.txt");
    struct Case {
        const char* link;
        const char* file;
    };
    for (const Case c : {Case{"relative.txt", "data/real.txt"}, Case{"chained.txt", "data/real.txt"},
                         Case{"dangling.txt", "data/later.txt"}}) {
        const korvo::WriteFileResult written = korvo::WriteFileReplacing(Path(c.link), std::string("via ") + c.link);
        ASSERT_TRUE(written) << c.link << ": " << written.message;
        EXPECT_TRUE(fs::is_symlink(m_dir / c.link)) << c.link;
        EXPECT_EQ(Read(m_dir / c.file), std::string("via ") + c.link);
    }
    EXPECT_EQ(Entries(m_dir / "data"), 2);
}

// A name that is neither a regular file nor absent is refused, naming it and what it is;
// nothing is made beside it and it stays as it was (also a device, which a rename by root
// would have replaced by a plain file).
TEST_F(ReplaceFile, ANameThatIsNoRegularFileIsRefused) {
    fs::create_directory(m_dir / "folder");
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0644), 0);
    fs::create_symlink(m_dir / "pipe", m_dir / "to-pipe");
    fs::create_symlink("loop", m_dir / "loop");
    struct Case {
        std::string path, said;
    };
    const Case cases[] = {{Path("folder"), Path("folder") + " is a folder, not a regular file"},
                          {Path("pipe"), Path("pipe") + " is a named pipe, not a regular file"},
                          {Path("to-pipe"), Path("to-pipe") + " (a link to " + Path("pipe") + ") is a named pipe"},
                          {Path("loop"), Path("loop") + " is a symbolic link that leads to no file"},
                          {"/dev/null", "/dev/null is a device, not a regular file"}};
    for (const Case& c : cases) {
        const korvo::WriteFileResult written = korvo::WriteFileReplacing(c.path, "text");
        EXPECT_FALSE(written) << c.path;
        EXPECT_FALSE(written.opened) << c.path;
        EXPECT_EQ(written.message.rfind(c.said, 0), 0u) << written.message;
        EXPECT_FALSE(korvo::PrepareFileReplacement(c.path)) << c.path;
    }
    EXPECT_EQ(Entries(m_dir), 4);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The new file keeps the permissions of the one it replaces.
TEST_F(ReplaceFile, TheReplacedFilesPermissionsStay) {
    Write(m_dir / "kept.txt", "old");
    fs::permissions(m_dir / "kept.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(korvo::WriteFileReplacing(Path("kept.txt"), "new"));
    EXPECT_EQ(Read(m_dir / "kept.txt"), "new");
    EXPECT_EQ(fs::status(m_dir / "kept.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A file the user may not write (mode 444, another user's) is refused, naming it, as a shell's
// redirect refuses it, though the folder would let a rename replace it; asked for, it is
// replaced and keeps its mode. Root may write any file, so as root the writer runs as "nobody"
// in a child process, on a file of root's in a folder open to all.
TEST_F(ReplaceFile, AFileTheUserMayNotWriteIsRefusedUnlessAskedFor) {
    Write(m_dir / "kept.txt", "old");
    fs::permissions(m_dir / "kept.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink("kept.txt", m_dir / "link.txt");
    fs::permissions(m_dir, fs::perms::all);
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            const korvo::WriteFileResult plain = korvo::WriteFileReplacing(Path("kept.txt"), "new");
            const korvo::WriteFileResult linked = korvo::WriteFileReplacing(Path("link.txt"), "new");
            const bool refused =
                !plain && plain.readOnly && plain.message == Path("kept.txt") + " is read-only (this user may not write it): it is not replaced" &&
                !linked && linked.readOnly && linked.message.rfind(Path("link.txt") + " (a link to", 0) == 0;
            if (!refused || Read(m_dir / "kept.txt") != "old" || Entries(m_dir) != 2) ::_exit(1);
            const korvo::WriteFileResult asked =
                korvo::WriteFileReplacing(Path("kept.txt"), "new", false, korvo::ReadOnlyFile::Replace);
            ::_exit(asked && Read(m_dir / "kept.txt") == "new" ? 0 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3) << "cannot run as nobody";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused as it should; 2: not replaced when asked";
    } else {
        const korvo::WriteFileResult plain = korvo::WriteFileReplacing(Path("kept.txt"), "new");
        EXPECT_FALSE(plain);
        EXPECT_TRUE(plain.readOnly);
        EXPECT_EQ(plain.message, Path("kept.txt") + " is read-only (this user may not write it): it is not replaced");
        EXPECT_EQ(Read(m_dir / "kept.txt"), "old");
        EXPECT_EQ(Entries(m_dir), 2);
        ASSERT_TRUE(korvo::WriteFileReplacing(Path("kept.txt"), "new", false, korvo::ReadOnlyFile::Replace));
        EXPECT_EQ(Read(m_dir / "kept.txt"), "new");
    }
    EXPECT_EQ(fs::status(m_dir / "kept.txt").permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.txt"));
}

// A file that was made but could not be filled (here a file size limit, as a full disk) is
// told as a failure of writing with its cause; the old file stays and no temporary file is left.
TEST_F(ReplaceFile, AWriteCutShortNamesItsCauseAndKeepsTheOldFile) {
    Write(m_dir / "big.txt", "old");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const korvo::WriteFileResult written = korvo::WriteFileReplacing(Path("big.txt"), std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    EXPECT_TRUE(written.opened);
    EXPECT_EQ(written.error, EFBIG);
    EXPECT_EQ(written.message, "cannot write " + Path("big.txt") + ": File too large");
    EXPECT_EQ(Read(m_dir / "big.txt"), "old");
    EXPECT_EQ(Entries(m_dir), 1);
}

// A writer of this version is killed while writing: its temporary file ("<file>.tmpL<pid>.<n>")
// holds no lock any more, and only writers that lock name their files so. The next write removes
// it whatever its process id: one that names a live process (the first process of a container,
// always 1; an id taken by another process since) was kept for as long as that process ran.
// One still held is kept; so is one of the earlier form whose process is alive (its writer may
// have taken no lock).
TEST_F(ReplaceFile, ALockFreeLeftoverOfTheLockingFormIsDeadWhateverItsProcessId) {
    const std::string alive = std::to_string(static_cast<long>(::getppid()));
    const std::string removed[] = {"out.txt.tmpL" + alive + ".0", "out.txt.tmpL1.3",
                                   "out.txt.tmpL" + std::to_string(static_cast<long>(::getpid())) + ".7"};
    for (const std::string& name : removed) Write(m_dir / name, "half");
    const fs::path held = m_dir / ("out.txt.tmpL" + alive + ".1"), earlier = m_dir / ("out.txt.tmp" + alive + ".2");
    Write(held, "being written");
    Write(earlier, "an earlier version's, being written");
    const int fd = ::open(held.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const korvo::WriteFileResult written = korvo::WriteFileReplacing(Path("out.txt"), "whole\n");
    ::close(fd);
    ASSERT_TRUE(written) << written.message;
    for (const std::string& name : removed) EXPECT_FALSE(fs::exists(m_dir / name)) << name;
    EXPECT_EQ(Read(held), "being written");
    EXPECT_EQ(Read(earlier), "an earlier version's, being written");
    EXPECT_EQ(Entries(m_dir), 3);

    // The writer's own temporary file has that form.
    const korvo::FileReplacement r = korvo::PrepareFileReplacement(Path("out.txt"));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(fs::path(r.temporary).filename().string().rfind("out.txt.tmpL" + std::to_string(::getpid()) + ".", 0), 0u)
        << r.temporary;
}

// A temporary file this user cannot open has a lock that cannot be looked at: its writer may be
// alive in another container (its process id means nothing here), so it is kept, in either
// form, though no process of its id runs here. Root opens any file, so as root the writer runs
// as "nobody" in a child process, beside root's files of mode 600 in a folder open to all.
TEST_F(ReplaceFile, ATemporaryFileWhoseLockCannotBeLookedAtIsKept) {
    const std::string dead = std::to_string(DeadPid());
    const fs::path kept[] = {m_dir / ("out.txt.tmpL" + dead + ".0"), m_dir / ("out.txt.tmp" + dead + ".1")};
    for (const fs::path& file : kept) {
        Write(file, "another user's, being written");
        ::chmod(file.c_str(), ::geteuid() == 0 ? 0600 : 0);
    }
    fs::permissions(m_dir, fs::perms::all);
    const auto write = [&] {
        const korvo::WriteFileResult written = korvo::WriteFileReplacing(Path("out.txt"), "whole\n");
        return written && Read(m_dir / "out.txt") == "whole\n";
    };
    if (::geteuid() == 0) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
            ::_exit(write() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 3) << "cannot run as nobody";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "not written";
    } else {
        EXPECT_TRUE(write());
    }
    for (const fs::path& file : kept) {
        ::chmod(file.c_str(), 0600);
        EXPECT_EQ(Read(file), "another user's, being written") << file;
    }
}

// A leftover that appears while this process writes a file of its folder (between the look
// through the folder and the file put in place) is found at its next write there: the folder's
// time is noted before its own change, not after, which took the other process's change for
// its own.
TEST_F(ReplaceFile, ALeftoverMadeDuringAWriteIsFoundAtTheNextWrite) {
    const std::string dead = std::to_string(DeadPid());
    for (const char* form : {"out.txt.tmp", "out.txt.tmpL"}) {
        const fs::path during = m_dir / (form + dead + ".5"), filling = m_dir / (form + dead + ".6");
        {
            const korvo::FileReplacement r = korvo::PrepareFileReplacement(Path("out.txt"));
            ASSERT_TRUE(r) << r.error;
            Write(during, "left while the other was written");
            ASSERT_TRUE(korvo::WriteTemporaryFile(r, Path("out.txt"), "first\n"));
            Write(filling, "left while the other was filled");
            std::error_code ec;
            ASSERT_TRUE(korvo::FinishFileReplacement(r, ec)) << ec.message();
        }
        ASSERT_TRUE(korvo::WriteFileReplacing(Path("out.txt"), "second\n"));
        EXPECT_FALSE(fs::exists(during)) << form;
        EXPECT_FALSE(fs::exists(filling)) << form;
        EXPECT_EQ(Entries(m_dir), 1) << form;
    }
}

// A legal file name too long to take the temporary suffix (".tmpL<pid>.<n>" passes 255 bytes)
// is written through a shorter temporary name of its own; a killed writer's leftover of that
// name is removed at the next write, and two long names with the same start never share one.
TEST_F(ReplaceFile, ANameTooLongForTheTemporarySuffixIsWritten) {
    const std::string dead = std::to_string(DeadPid());
    for (const std::size_t length : {228u, 229u, 249u, 255u}) {
        const std::string name = std::string(length - 4, 'n') + ".txt";
        const std::string other = std::string(length - 5, 'n') + "o.txt";
        const fs::path left = m_dir / (korvo::TemporaryStem(name) + ".tmpL" + dead + ".0");
        Write(left, "half");
        const korvo::FileReplacement r = korvo::PrepareFileReplacement(Path(name)), o = korvo::PrepareFileReplacement(Path(other));
        ASSERT_TRUE(r && o) << length;
        EXPECT_LE(fs::path(r.temporary).filename().string().size(), 255u) << length;
        EXPECT_TRUE(r.hold && o.hold) << length << ": " << std::strerror(r.createError);
        EXPECT_FALSE(fs::exists(left)) << length;
        EXPECT_NE(korvo::TemporaryStem(name), korvo::TemporaryStem(other)) << length;
        ASSERT_TRUE(korvo::WriteTemporaryFile(r, Path(name), "long\n"));
        std::error_code ec;
        ASSERT_TRUE(korvo::FinishFileReplacement(r, ec)) << length << ": " << ec.message();
        const korvo::WriteFileResult again = korvo::WriteFileReplacing(Path(name), "longer\n");
        EXPECT_TRUE(again) << length << ": " << again.message;
        EXPECT_EQ(Read(m_dir / name), "longer\n") << length;
    }
    EXPECT_EQ(Entries(m_dir), 4);
}

TEST(ReplaceFileNames, TheWriterOfATemporaryFile) {
    struct Case {
        const char* name;
        long pid;
    };
    const Case cases[] = {{"a.txt.tmp123.0", 123},   {"a.txt.tmp.123.45", 123}, {"a.txt.tmp123", -1},
                          {"a.txt.tmp.123.", -1},    {"a.txt.tmp0.1", -1},      {"a.txt.tmpx.1", -1},
                          {"b.txt.tmp123.0", -1},    {"a.txt", -1},             {"a.txt.tmp1234567890.1", -1},
                          {"a.txt.tmp12.3.4", -1},   {"a.txt.tmpL123.0", 123},  {"a.txt.tmpL.123.0", -1},
                          {"a.txt.tmpL123", -1},     {"a.txt.tmpLL123.0", -1},  {"a.txt.tmpl123.0", -1}};
    for (const Case& c : cases) EXPECT_EQ(korvo::TemporaryFileWriterPid(c.name, "a.txt"), c.pid) << c.name;
}

}  // namespace
