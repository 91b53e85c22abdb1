/*
 * Checks the path helpers in two groups. The first works on text alone: splitting, cutting and
 * joining paths with either separator, whatever the platform. The second depends on the system:
 * AbsolutePath on the current folder, and FileNameLeadsTo and NamesLeadingToOneFile on real
 * symbolic links, which the last test makes in a temporary folder and removes.
 */
#include "platform/PathUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include <unistd.h>

using namespace korvo;

TEST(PathUtil, SplitsFolderNameStemAndExtensionWithEitherSeparator) {
    // The two stems differ only when a name has several dots: cell.tif.bak gives cell up to the
    // first dot and cell.tif up to the last.
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* stemFirst;
        const char* stemLast;
        const char* ext;
    };
    // Edge cases: a trailing separator leaves an empty name, a file at the root keeps "/" as its
    // folder, and a final dot gives an empty extension.
    const Case cases[] = {
        {"/data/run/model.txt", "/data/run", "model.txt", "model", "model", "txt"},
        {"C:\\data\\cell.tif.bak", "C:\\data", "cell.tif.bak", "cell", "cell.tif", "bak"},
        {"C:\\data/mixed\\a.b", "C:\\data/mixed", "a.b", "a", "a", "b"},
        // Dots in folder names never count.
        {"run.v2/model", "run.v2", "model", "model", "model", ""},
        {"run.v2\\model", "run.v2", "model", "model", "model", ""},
        {"model.dat", "", "model.dat", "model", "model", "dat"},
        {"noext", "", "noext", "noext", "noext", ""},
        {"dir/", "dir", "", "", "", ""},
        {"/top", "/", "top", "top", "top", ""},
        {"a/name.", "a", "name.", "name", "name", ""},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
        EXPECT_EQ(PathStemFirstDot(c.path), c.stemFirst) << c.path;
        EXPECT_EQ(PathStemLastDot(c.path), c.stemLast) << c.path;
        EXPECT_EQ(PathExtension(c.path), c.ext) << c.path;
    }
}

TEST(PathUtil, CutsTheWholePathOnlyInsideTheFileName) {
    struct Case { const char* path; const char* first; const char* last; };
    // The third path has its only dot in a folder name, so both cuts must return it whole.
    const Case cases[] = {
        {"/w/run.v1/m.x.dat", "/w/run.v1/m", "/w/run.v1/m.x"},
        {"C:\\a.b\\model.txt", "C:\\a.b\\model", "C:\\a.b\\model"},
        {"/w/run.v1/model", "/w/run.v1/model", "/w/run.v1/model"},
        {"m.x.dat", "m", "m.x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathBeforeFirstDot(c.path), c.first) << c.path;
        EXPECT_EQ(PathBeforeLastDot(c.path), c.last) << c.path;
    }
}

TEST(PathUtil, JoinsWithoutDoublingSeparators) {
    EXPECT_EQ(JoinPath("/a/b", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(JoinPath("/a/b/", "c.txt"), "/a/b/c.txt");
    EXPECT_EQ(JoinPath("C:\\a\\", "c.txt"), "C:\\a\\c.txt");
    // An empty folder adds no separator; "/c.txt" would point to the root instead of the current
    // folder.
    EXPECT_EQ(JoinPath("", "c.txt"), "c.txt");
    EXPECT_EQ(ToForwardSlashes("C:\\a\\b/c"), "C:/a/b/c");
}

TEST(PathUtil, AbsolutePathsAreFixedAgainstTheCurrentFolder) {
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        const char* given;
        std::string absolute;
    };
    // Dot segments are resolved without the folders having to exist, a backslash counts as a
    // separator, and an empty path stays empty rather than becoming the current folder.
    const Case cases[] = {
        {"dir/a.tif", here + "/dir/a.tif"},
        {"./dir/../b.txt", here + "/b.txt"},
        {"dir\\a.tif", here + "/dir/a.tif"},
        {"/x/./y/../z.O", "/x/z.O"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(AbsolutePath(c.given), c.absolute) << c.given;
    // Taking it again changes nothing.
    EXPECT_EQ(AbsolutePath(AbsolutePath("dir/a.tif")), here + "/dir/a.tif");
}

// A name is followed to the file a write of it lands in, made or not: every link on the way
// (a folder's too), a link's relative target read from the link's own folder, a target not
// there yet taken as named. Two names of one file are found before either is written.
TEST(PathUtil, ANameLeadsToTheFileAWriteOfItWouldMake) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path top = fs::temp_directory_path() / ("pathutil-leads-" + std::to_string(::getpid()));
    fs::remove_all(top);
    fs::create_directories(top / "inner");
    // The temporary folder may itself be reached through a link, so expected results are built
    // from its resolved name, not from top.
    const std::string t = FileNameLeadsTo(top.string());
    // sub leads back to top itself, so any number of sub steps stays in the same folder.
    fs::create_directory_symlink(".", top / "sub");
    fs::create_symlink("missing/b.txt", top / "dangling");
    fs::create_symlink("../f.txt", top / "inner" / "e");
    fs::create_symlink("inner/e", top / "d");
    fs::create_symlink("loop2", top / "loop1");
    fs::create_symlink("loop1", top / "loop2");
    struct Case {
        fs::path name;
        std::string file;
    };
    // In the third case sub is followed first, so the ".." after it means the parent of top, and
    // the folder's own name leads back in. Striking out "sub/.." as text would look for a folder
    // of that name inside top. The loop has no end and gives an empty string.
    const Case cases[] = {
        {top / "dangling", t + "/missing/b.txt"},
        {top / "sub" / "sub" / "dangling", t + "/missing/b.txt"},
        {top / "sub" / ".." / top.filename() / "d", t + "/f.txt"},
        {top / "inner" / "e", t + "/f.txt"},
        {top / "new.txt", t + "/new.txt"},
        {top / "loop1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNameLeadsTo(c.name.string()), c.file) << c.name;
    using Pair = std::pair<std::size_t, std::size_t>;
    const Pair none{std::string::npos, std::string::npos};
    // The pair holds positions in the list, counted from 0: f.txt itself and d, which leads to it,
    // with the unrelated x between them.
    EXPECT_EQ(NamesLeadingToOneFile({(top / "f.txt").string(), (top / "x").string(), (top / "d").string()}), Pair(0, 2));
    EXPECT_EQ(NamesLeadingToOneFile({(top / "missing" / "b.txt").string(), (top / "sub" / "dangling").string()}),
              Pair(0, 1));
    EXPECT_EQ(NamesLeadingToOneFile({(top / "f.txt").string(), (top / "." / "f.txt").string()}), none)
        << "one name spelt two ways";
    EXPECT_EQ(NamesLeadingToOneFile({(top / "a").string(), (top / "b").string()}), none);
    // Removes the links themselves and does not follow them, so the loops and the link to "." do
    // no harm here.
    fs::remove_all(top);
}
