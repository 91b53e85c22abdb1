/*
 * Checks how a batch conversion dialog, used here as a plain object, turns its settings into work.
 * A test sets public fields and then asks for one output name, for the paired source and target
 * lists, or for a validation message. The lists are gathered from real files in a temporary
 * folder, so those files must exist before GetFileLists runs. Fields a test leaves alone keep
 * their defaults, and several expectations lean on them, such as JPEG output next to the source.
 */
#include "images/CBatchFileConversionDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/digitizing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// One byte is no picture, so the lists have to come from the file names alone. The stream closes
// at the end of its statement, before a test scans the folder.
void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(CBatchFileConversionDlg, TargetNamesNextToTheSource) {
    CBatchFileConversionDlg dlg;
    dlg.m_strSuffix = "_c";
    EXPECT_EQ(dlg.GetOutputFileName("/data/a.b.tif"), "/data/a.b_c.jpg");
    dlg.m_nOutputType = CBatchFileConversionDlg::kTiff;
    dlg.m_strSuffix.clear();
    EXPECT_EQ(dlg.GetOutputFileName("/data/a.b.tif"), "/data/a.b.tif");
    // A type outside the known ones gives an empty name instead of a guessed extension.
    dlg.m_nOutputType = 5;
    EXPECT_EQ(dlg.GetOutputFileName("/data/a.b.tif"), "");
}

TEST(CBatchFileConversionDlg, InputTypeAllListsEveryJpegOfTheTreeBeforeEveryTiff) {
    TempDir dir;
    for (const char* name : {"in/b.tif", "in/a.jpg", "in/x/c.tif", "in/x/d.jpg", "in/x/notes.txt"}) Touch(dir.Path() / name);
    CBatchFileConversionDlg dlg;
    dlg.m_strSourceFolder = (dir.Path() / "in").string();
    dlg.m_nOutputType = CBatchFileConversionDlg::kTiff;
    dlg.m_strSuffix = "_8";
    std::vector<std::string> sources, targets;
    dlg.GetFileLists(sources, targets);
    const std::string in = dlg.m_strSourceFolder;
    // Type ranks above depth, so x/d.jpg comes before the top-level b.tif. The targets run
    // parallel: index 1 belongs to x/d.jpg.
    EXPECT_EQ(sources, (std::vector<std::string>{in + "/a.jpg", in + "/x/d.jpg", in + "/b.tif", in + "/x/c.tif"}));
    EXPECT_EQ(targets[1], in + "/x/d_8.tif");

    // Without sub-folders, and TIFF only.
    dlg.m_bIncludeSubFolders = 0;
    dlg.m_nInputType = CBatchFileConversionDlg::kTiff;
    sources.clear();
    targets.clear();
    dlg.GetFileLists(sources, targets);
    EXPECT_EQ(sources, (std::vector<std::string>{in + "/b.tif"}));
}

TEST(CBatchFileConversionDlg, ExistingTargetsAreLeftOutUnlessOverwriting) {
    TempDir dir;
    Touch(dir.Path() / "in/a.tif");
    Touch(dir.Path() / "in/b.tif");
    Touch(dir.Path() / "in/b.jpg");   // the target of b.tif
    CBatchFileConversionDlg dlg;
    dlg.m_strSourceFolder = (dir.Path() / "in").string();
    dlg.m_nInputType = CBatchFileConversionDlg::kTiff;
    std::vector<std::string> sources, targets, skipped;
    dlg.GetFileLists(sources, targets, &skipped);
    EXPECT_EQ(sources, (std::vector<std::string>{dlg.m_strSourceFolder + "/a.tif"}));
    // The skipped list names the target that was in the way, b.jpg, and not its source b.tif.
    EXPECT_EQ(skipped, (std::vector<std::string>{dlg.m_strSourceFolder + "/b.jpg"}));

    // Same type, no suffix: every target is its source; only overwriting converts them.
    dlg.m_nOutputType = CBatchFileConversionDlg::kTiff;
    sources.clear();
    targets.clear();
    dlg.GetFileLists(sources, targets);
    EXPECT_TRUE(sources.empty());
    dlg.m_bOverwriteExisting = 1;
    dlg.GetFileLists(sources, targets);
    EXPECT_EQ(sources, targets);
    // a.tif and b.tif; b.jpg is no input while the input type is TIFF.
    EXPECT_EQ(sources.size(), 2u);
}

TEST(CBatchFileConversionDlg, KeepSubFolderStructureCreatesTheFoldersBelowTheDestination) {
    TempDir dir;
    Touch(dir.Path() / "in/x/y/f.tif");
    CBatchFileConversionDlg dlg;
    dlg.m_strSourceFolder = (dir.Path() / "in").string();
    dlg.m_strDestinationFolder = (dir.Path() / "out").string();
    dlg.m_bSameAsSource = 0;
    dlg.m_bKeepSubFolderStructure = 1;
    std::vector<std::string> sources, targets;
    dlg.GetFileLists(sources, targets);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0], (dir.Path() / "out/x/y/f.jpg").string());
    EXPECT_TRUE(fs::is_directory(dir.Path() / "out/x/y"));   // x holds no image of its own

    // Now the x/y part drops out of the target, so in/x/y/f.tif maps to out/f.jpg.
    dlg.m_bKeepSubFolderStructure = 0;
    EXPECT_EQ(dlg.GetOutputFileName(sources[0]), (dir.Path() / "out/f.jpg").string());
}

TEST(CBatchFileConversionDlg, ValidateNeedsTheFolders) {
    TempDir dir;
    CBatchFileConversionDlg dlg;
    EXPECT_NE(dlg.Validate(), "");
    dlg.m_strSourceFolder = dir.Path().string();
    EXPECT_EQ(dlg.Validate(), "");
    dlg.m_bSameAsSource = 0;
    EXPECT_NE(dlg.Validate(), "");
    EXPECT_TRUE(dlg.DestinationEnabled());
    // A name is enough here: the test never creates this folder.
    dlg.m_strDestinationFolder = "out";
    EXPECT_EQ(dlg.Validate(), "");
}

}  // namespace
