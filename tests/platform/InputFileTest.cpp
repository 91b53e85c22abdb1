#include "platform/InputFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fresh folder of the test's own, removed at the end.
class Folder {
public:
    Folder() : m_path(fs::temp_directory_path() / ("korvo-inputfile-" + std::to_string(::getpid())))
    {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~Folder() { fs::remove_all(m_path); }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

// A sparse file of `bytes` zeros at `path` (it takes no room on the disk).
void MakeSparse(const fs::path& path, std::uintmax_t bytes)
{
    std::ofstream(path).close();
    fs::resize_file(path, bytes);
}

// The address space the process has in use now, in bytes.
std::uint64_t AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

TEST(InputFile, SizesAreWrittenAsAPersonReadsThem)
{
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 bytes"},          {1, "1 byte"},         {812, "812 bytes"},
                 {1536, "1.5 KB"},        {1 << 20, "1 MB"},     {std::uint64_t(1) << 30, "1 GB"},
                 {std::uint64_t(64) << 30, "64 GB"}, {std::uint64_t(20) << 30, "20 GB"}};
    for (const auto& c : cases) EXPECT_EQ(korvo::ByteSizeText(c.bytes), c.text) << c.bytes;
}

// A sparse file of 64 GB read whole reserved its size first: std::bad_alloc, uncaught, ended
// the program. It is refused naming it and its size before anything is read; a file smaller
// than that but larger than the memory left is told as such. Either way the data in hand stays.
TEST(InputFile, AFileLargerThanItsKindOrThanTheMemoryLeftIsToldAndNotRead)
{
    Folder folder;
    const fs::path huge = folder / "cells.O";
    MakeSparse(huge, std::uintmax_t(64) << 30);
    std::string data = "kept", why;
    EXPECT_FALSE(korvo::ReadInputFile(huge.string(), data, &why, korvo::kLargestTextFile, "digitisation file"));
    EXPECT_EQ(why, huge.string() +
                       " is 64 GB (68719476736 bytes), larger than any digitisation file the program writes (at most 1 "
                       "GB): it is not read");
    EXPECT_EQ(data, "kept");
    EXPECT_EQ(korvo::InputFileRefusal(huge.string(), korvo::kLargestTextFile, "table"),
              huge.string() + " is 64 GB (68719476736 bytes), larger than any table the program writes (at most 1 GB): "
                              "it is not read");
    // Within the largest of its kind, the file is read when there is the memory for it.
    const fs::path large = folder / "large.O";
    MakeSparse(large, std::uintmax_t(512) << 20);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
    rlimit tight = before;
    tight.rlim_cur = AddressSpaceInUse() + (std::uint64_t(128) << 20);
    if (before.rlim_cur != RLIM_INFINITY && before.rlim_cur < tight.rlim_cur) tight.rlim_cur = before.rlim_cur;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    why.clear();
    const bool read = korvo::ReadInputFile(large.string(), data, &why);
    ::setrlimit(RLIMIT_AS, &before);
    EXPECT_FALSE(read);
    EXPECT_EQ(why, large.string() + " cannot be read: there is not enough memory for its 512 MB");
    EXPECT_EQ(data, "kept");
}

// A file read in pieces gives each line once, in order, with its line end, a line longer than a
// piece in several pieces and a last line without its line end as well; a named pipe is refused
// by name without being opened (a reader that opened it would wait here for a writer).
TEST(InputFile, AFileReadInPiecesGivesEveryLineAndAPipeIsRefused)
{
    const Folder folder;
    const std::string longLine(200000, 'x');
    std::ofstream(folder / "lines.txt") << "Time\tA\n1\t2\n\n" << longLine << "\nlast";
    std::vector<std::string> lines(1);
    std::vector<int> pieces(1);
    const std::string why = korvo::ReadInputPieces((folder / "lines.txt").string(),
                                                   [&](std::size_t line, std::string_view piece, bool ends) {
                                                       EXPECT_EQ(line, lines.size() - 1);
                                                       lines.back() += piece;
                                                       ++pieces.back();
                                                       if (ends) {
                                                           lines.emplace_back();
                                                           pieces.push_back(0);
                                                       }
                                                       return true;
                                                   });
    EXPECT_EQ(why, "");
    lines.pop_back();
    const std::vector<std::string> expected = {"Time\tA\n", "1\t2\n", "\n", longLine + "\n", "last"};
    EXPECT_EQ(lines, expected);
    EXPECT_GT(pieces[3], 1) << "the long line came in one piece";

    const fs::path pipe = folder / "pipe.xls";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    bool called = false;
    EXPECT_EQ(korvo::ReadInputPieces(pipe.string(), [&](std::size_t, std::string_view, bool) { return called = true; }),
              pipe.string() + " is a named pipe, not a regular file: it is not read");
    EXPECT_FALSE(called);
}
