#include "platform/PathUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace korvo;

TEST(PathUtil, SplitsFolderNameStemAndExtensionWithEitherSeparator) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* stemFirst;
        const char* stemLast;
        const char* ext;
    };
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
    EXPECT_EQ(JoinPath("", "c.txt"), "c.txt");
    EXPECT_EQ(ToForwardSlashes("C:\\a\\b/c"), "C:/a/b/c");
}

TEST(PathUtil, AbsolutePathsAreFixedAgainstTheCurrentFolder) {
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        const char* given;
        std::string absolute;
    };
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
