/*
 * Checks DirUtil against real files and folders. The fixture gives each test an empty root of its
 * own below the temporary folder; a test fills it with short names and turns the same kind of
 * names into the full paths it expects back. Whole lists are compared, so the order counts as much
 * as the content. The listing calls append, which is why a list used twice is cleared in between.
 * Names that differ only in case must be able to exist side by side, so the temporary folder has
 * to be on a case-sensitive file system.
 */
#include "foundation/DirUtil.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

class DirUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep apart tests that run at the same time in
        // separate processes.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = (fs::temp_directory_path() /
                  ("korvo_dirutil_" + std::to_string(getpid()) + "_" + info->name()))
                     .string();
        // A root left by a run that ended before TearDown would add entries the listings do not
        // expect.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Creates files and folders below the root; names ending in '/' are folders.
    void Make(const Strings& names) const {
        for (const std::string& n : names) {
            const fs::path p = fs::path(m_root) / n;
            // Looks at the last character, so a name must not be empty.
            if (n.back() == '/') {
                fs::create_directories(p);
            } else {
                // An ofstream does not create folders; without this the file would silently be
                // missing.
                fs::create_directories(p.parent_path());
                std::ofstream(p) << "x";
            }
        }
    }
    // Full paths below the root.
    Strings In(const Strings& names) const {
        Strings out;
        for (const std::string& n : names) out.push_back(m_root + "/" + n);
        return out;
    }
    // The root written with Windows separators.
    std::string BackslashRoot() const {
        std::string r = m_root;
        std::replace(r.begin(), r.end(), '/', '\\');
        return r;
    }

    std::string m_root;
    const DirUtil m_dir;
};

}  // namespace

TEST_F(DirUtilTest, ListingsAreSortedCaseInsensitivelyAndAppend) {
    Make({"b.txt", "A.txt", "a.txt", "_under.txt", "C.dat", "sub/", "Zeta/", "sub/inner.txt"});
    Strings files{"kept"};
    EXPECT_TRUE(m_dir.ListFiles(files, m_root));
    // Upper-cased order puts '_' after the letters; names equal but for case come in byte order.
    Strings want{"kept"};
    for (const std::string& p : In({"A.txt", "a.txt", "b.txt", "C.dat", "_under.txt"})) want.push_back(p);
    EXPECT_EQ(files, want);

    Strings dirs{"kept"};
    EXPECT_TRUE(m_dir.ListSubdirNames(dirs, m_root));
    // Bare names, not paths. Byte order would put "Zeta" first, since 'Z' sorts before 's';
    // upper-cased, "SUB" comes before "ZETA".
    EXPECT_EQ(dirs, (Strings{"kept", "sub", "Zeta"}));

    // Windows separators and a trailing separator give the same paths.
    Strings again;
    m_dir.ListFiles(again, BackslashRoot() + "\\");
    EXPECT_EQ(again, Strings(want.begin() + 1, want.end()));
}

TEST_F(DirUtilTest, EmptyOrMissingFoldersListNothing) {
    Make({"empty/"});
    for (const std::string& folder : {m_root + "/empty", m_root + "/missing"}) {
        Strings list;
        // A missing folder gives true just like an empty one, so the return value cannot tell them
        // apart.
        EXPECT_TRUE(m_dir.ListFiles(list, folder));
        EXPECT_TRUE(m_dir.ListSubdirNames(list, folder));
        EXPECT_TRUE(m_dir.FindFiles(list, folder, "", ""));
        EXPECT_TRUE(m_dir.FindFilesByExtension(list, folder, "tif", true));
        EXPECT_TRUE(m_dir.FindNumberedFiles(list, folder, "x", 0, 100));
        EXPECT_TRUE(list.empty()) << folder;
        EXPECT_EQ(m_dir.FindFirstMatch(folder, ""), "");
        EXPECT_EQ(m_dir.FindFirstFileByExtension(folder, "tif"), "");
    }
}

TEST_F(DirUtilTest, PatternListingsMatchCaseInsensitively) {
    Make({"img_01.tif", "IMG_02.TIF", "img_log.tif", "img_Log2.tif", "img_03.tiff", "other.tif",
          "img_dir.tif/", "notes_img.txt", "photo/"});
    Strings list;
    m_dir.FindFiles(list, BackslashRoot(), "img", ".tif", "log");
    // The two log names fall to the exclusion whatever their case, and img_03.tiff is out because
    // it does not end in ".tif".
    EXPECT_EQ(list, In({"img_01.tif", "IMG_02.TIF", "img_dir.tif"}));   // folders included

    list.clear();
    m_dir.FindFiles(list, m_root, "img", ".tif");   // no exclusion
    EXPECT_EQ(list, In({"img_01.tif", "IMG_02.TIF", "img_dir.tif", "img_log.tif", "img_Log2.tif"}));

    list.clear();
    m_dir.FindFilesContaining(list, m_root, "IMG");   // folders left out
    EXPECT_EQ(list, In({"img_01.tif", "IMG_02.TIF", "img_03.tiff", "img_log.tif", "img_Log2.tif",
                        "notes_img.txt"}));

    // The path carries the name as it is on disk, not in the case of the pattern.
    EXPECT_EQ(m_dir.FindFirstMatch(m_root, "Img_0"), m_root + "/img_01.tif");
    EXPECT_EQ(m_dir.FindFirstMatch(m_root, "pho"), m_root + "/photo");
    EXPECT_EQ(m_dir.FindFirstMatch(m_root, "nothing"), "");
}

TEST_F(DirUtilTest, ExtensionSearchesGoDepthFirst) {
    // scan.tif is a folder whose own name matches; .tif and a.tiff.txt-like names do not.
    Make({".tif", "a.tif", "b.txt", "z.tif.bak", "scan.tif/x.TIF", "scan.tif/deeper/y.tif",
          "plain/w.tif"});
    Strings flat;
    m_dir.FindFilesByExtension(flat, m_root, "TIF", false);
    // z.tif.bak is found although it ends in bak, so the extension may be followed by another one.
    // Without recursion the folder scan.tif is listed, but not what it holds.
    EXPECT_EQ(flat, In({"a.tif", "scan.tif", "z.tif.bak"}));

    Strings deep;
    m_dir.FindFilesByExtension(deep, m_root, "tif", true);
    // Each folder is entered at its place in the sorted order, and its contents come before the
    // folder itself: y.tif and x.TIF first, then scan.tif.
    EXPECT_EQ(deep, In({"a.tif", "plain/w.tif", "scan.tif/deeper/y.tif", "scan.tif/x.TIF", "scan.tif",
                        "z.tif.bak"}));

    EXPECT_EQ(m_dir.FindFirstFileByExtension(m_root, "tif"), m_root + "/a.tif");
    // The folder "deeper" sorts before x.TIF and is searched first, so the deeper file wins over
    // the one directly in the folder.
    EXPECT_EQ(m_dir.FindFirstFileByExtension(m_root + "/scan.tif", "TIF"), m_root + "/scan.tif/deeper/y.tif");
    EXPECT_EQ(m_dir.FindFirstFileByExtension(m_root, "png"), "");
}

TEST_F(DirUtilTest, ALinkBackIntoTheTreeIsNotSearchedForever) {
    Make({"data/a.tif"});
    // The link points to the root above it. Following it would find the same file again as
    // data/loop/data/a.tif, and so on without end.
    fs::create_directory_symlink(m_root, fs::path(m_root) / "data" / "loop");
    Strings deep;
    m_dir.FindFilesByExtension(deep, m_root, "tif", true);
    EXPECT_EQ(deep, In({"data/a.tif"}));
    // A search without a hit cannot stop early, so it too has to get past the link.
    EXPECT_EQ(m_dir.FindFirstFileByExtension(m_root, "png"), "");
}

TEST_F(DirUtilTest, NumberedFilesInASubFolder) {
    Make({"Movie/frame.0004.tif", "Movie/frame.0005.tif", "Movie/frame.0007.tif", "Movie/frame.0010.tif",
          "Movie/frame.0011.tif", "Movie/frame12.tif", "Movie/other.0006.tif", "shot.0002.jpg", "shot.0009.jpg"});
    Strings list;
    // The part before the separator names the sub-folder. Both ends of the range count: 5 and 10
    // are in, 4 and 11 are out, and other.0006.tif fails on its name.
    m_dir.FindNumberedFiles(list, m_root, "Movie/frame", 5, 10);
    EXPECT_EQ(list, In({"Movie/frame.0005.tif", "Movie/frame.0007.tif", "Movie/frame.0010.tif"}));

    // A name without a number counts as 0.
    list.clear();
    m_dir.FindNumberedFiles(list, m_root, "Movie\\frame", 0, 4);
    // The 12 in frame12.tif is not set off by a dot and is not taken as a number, so the file
    // counts as 0 and falls into 0 to 4.
    EXPECT_EQ(list, In({"Movie/frame.0004.tif", "Movie/frame12.tif"}));

    // A pattern without a sub-folder lists the folder itself.
    list.clear();
    m_dir.FindNumberedFiles(list, m_root, "shot", 1, 5);
    EXPECT_EQ(list, In({"shot.0002.jpg"}));
}

TEST_F(DirUtilTest, FirstAndLastSubfolderAndTheRangeBetween) {
    Make({"A/", "a0.txt", "B/", "b0.txt", "C/", "c0.txt"});
    std::string first = "unset", last = "unset";
    m_dir.GetFirstAndLastSubdir(m_root, first, last);
    EXPECT_EQ(first, m_root + "/A");
    EXPECT_EQ(last, m_root + "/C");

    Make({"one/only/"});
    first = last = "unset";
    m_dir.GetFirstAndLastSubdir(m_root + "/one", first, last);
    EXPECT_EQ(first, m_root + "/one/only");
    // A single sub-folder sets only the first result; the last keeps the caller's value, so the
    // caller has to initialise both.
    EXPECT_EQ(last, "unset");
    first = last = "unset";
    m_dir.GetFirstAndLastSubdir(m_root + "/one/only", first, last);
    EXPECT_EQ(first, "unset");
    EXPECT_EQ(last, "unset");

    struct Case { std::string first, last; Strings want; };
    // The sorted entries are A, a0.txt, B, b0.txt, C, c0.txt, one. The list starts at the first
    // path and ends with the last one, which is looked for only after the start. With B as both,
    // or with A behind the start b0.txt, the end is not met and the rest of the folder is listed.
    // Without a start nothing is.
    const Case cases[] = {
        {"B", "b0.txt", {"B", "b0.txt"}},
        {"a0.txt", "C", {"a0.txt", "B", "b0.txt", "C"}},
        {"B", "B", {"B", "b0.txt", "C", "c0.txt", "one"}},          // runs to the end
        {"C", "missing", {"C", "c0.txt", "one"}},
        {"missing", "C", {}},
        {"b0.txt", "A", {"b0.txt", "C", "c0.txt", "one"}},         // last before first
        {"b", "C", {}},                                            // exact comparison
    };
    for (const Case& c : cases) {
        Strings list;
        m_dir.ListPathsBetween(list, m_root, m_root + "/" + c.first, m_root + "/" + c.last);
        EXPECT_EQ(list, In(c.want)) << c.first << " .. " << c.last;
    }
}

TEST(DirUtil, SplitsNamesAndPaths) {
    const DirUtil dir;
    struct ExtCase { const char* name; const char* ext; const char* stem; };
    // Only a dot in the last component starts an extension: the one in C:\a.b belongs to a folder,
    // so the name stays whole.
    const ExtCase exts[] = {
        {"img.01.tif", "tif", "img.01"},
        {"/data/run.v2/model.txt", "txt", "/data/run.v2/model"},
        {"C:\\a.b\\noext", "", "C:\\a.b\\noext"},
        {"noext", "", "noext"},
    };
    for (const ExtCase& c : exts) {
        std::string ext = "?", stem = "?";
        dir.SplitExtension(c.name, ext, stem);
        EXPECT_EQ(ext, c.ext) << c.name;
        EXPECT_EQ(stem, c.stem) << c.name;
    }

    std::string folder = "unchanged", name = "unchanged";
    EXPECT_FALSE(dir.SplitLastComponent("file.txt", folder, name));
    EXPECT_EQ(folder, "unchanged");
    EXPECT_EQ(name, "unchanged");
    EXPECT_TRUE(dir.SplitLastComponent("C:\\a/b\\c.txt", folder, name));
    // The cut is at the last separator of either kind, and those before it stay as written.
    EXPECT_EQ(folder, "C:\\a/b");
    EXPECT_EQ(name, "c.txt");

    struct PathCase { const char* path; Strings want; };
    // The components go in front of what the list already holds, unlike the listings, which
    // append. A leading or trailing separator gives an empty component.
    const PathCase paths[] = {
        {"C:\\a\\b", {"C:", "a", "b", "tail"}},
        {"/data/x/", {"", "data", "x", "", "tail"}},
        {"rel/a", {"rel", "a", "tail"}},
        {"alone", {"alone", "tail"}},
    };
    for (const PathCase& c : paths) {
        Strings list{"tail"};
        dir.SplitPath(c.path, list);
        EXPECT_EQ(list, c.want) << c.path;
    }
}

TEST_F(DirUtilTest, MakeDirectoryAndMakePath) {
    int error = -1;
    EXPECT_EQ(m_dir.MakeDirectory(m_root + "/one", error), 0);
    EXPECT_EQ(error, 0);
    // A folder that already exists is reported as a failure; a caller that only needs it to be
    // there has to accept EEXIST.
    EXPECT_EQ(m_dir.MakeDirectory(m_root + "/one", error), -1);
    EXPECT_EQ(error, EEXIST);
    // Only one level is made, so a missing parent is an error here; MakePath makes the parents as
    // well.
    EXPECT_EQ(m_dir.MakeDirectory(m_root + "/no/such", error), -1);
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(m_dir.Exists(m_root + "/one"));
    EXPECT_FALSE(m_dir.Exists(m_root + "/no"));
    EXPECT_FALSE(m_dir.Exists(""));

    // Only x exists: y and z are made.
    Make({"x/"});
    EXPECT_EQ(m_dir.MakePath(m_root + "/x/y/z", error), 0);
    EXPECT_TRUE(fs::is_directory(m_root + "/x/y/z"));
    EXPECT_EQ(m_dir.MakePath(m_root + "/x/y/z", error), -1);   // nothing to make
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(m_dir.MakePath("", error), -1);

    EXPECT_EQ(m_dir.MakePath(BackslashRoot() + "\\p\\q", error), 0);
    EXPECT_TRUE(fs::is_directory(m_root + "/p/q"));

    Make({"file.txt"});
    EXPECT_EQ(m_dir.MakePath(m_root + "/file.txt/sub", error), -1);
    EXPECT_EQ(error, ENOTDIR);
}

// The first component of a relative path is a folder like any other, not a drive.
TEST_F(DirUtilTest, MakePathCreatesTheFirstFolderOfARelativePath) {
    // The current folder belongs to the whole process. It is put back before the checks, and
    // before TearDown deletes the root, so that later tests do not run in a folder that is gone.
    const fs::path old = fs::current_path();
    fs::current_path(m_root);
    int error = 0;
    const int result = m_dir.MakePath("rel/a/b", error);
    fs::current_path(old);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(fs::is_directory(m_root + "/rel/a/b"));
}
