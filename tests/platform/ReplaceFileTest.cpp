#include "platform/ReplaceFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

TEST(ReplaceFileNames, TheWriterOfATemporaryFile) {
    struct Case {
        const char* name;
        long pid;
    };
    const Case cases[] = {{"a.txt.tmp123.0", 123},   {"a.txt.tmp.123.45", 123}, {"a.txt.tmp123", -1},
                          {"a.txt.tmp.123.", -1},    {"a.txt.tmp0.1", -1},      {"a.txt.tmpx.1", -1},
                          {"b.txt.tmp123.0", -1},    {"a.txt", -1},             {"a.txt.tmp1234567890.1", -1},
                          {"a.txt.tmp12.3.4", -1}};
    for (const Case& c : cases) EXPECT_EQ(korvo::TemporaryFileWriterPid(c.name, "a.txt"), c.pid) << c.name;
}

}  // namespace
