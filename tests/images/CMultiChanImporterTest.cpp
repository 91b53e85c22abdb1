/*
 * Tests the multi-channel image import by writing small one-value images into temporary folders,
 * running the import and reading the results back from disk. Since each source image holds a known
 * number, the value found in a target tells which source file landed there. The fixture supplies
 * 24 such sources and the tests vary the slice, spacing and channel counts, the pixel depth and
 * the files already in place. Later tests cover the number and name formatting, then the options
 * record that validates, stores and browses for the settings before handing them to the importer.
 */
#include "images/CMultiChanImporter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NavTempTree.h"
#include "images/CImageLoader.h"
#include "images/CSmartNavMultiChan.h"
#include "images/Image.h"
#include "images/ImportMultiChanOptions.h"
#include "platform/Format.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace {

// A 4 x 3 image of one value, saved under the path.
void WriteImage(const std::string& path, int type, int value) {
    // Creates the missing parents, so a test can plant a target such as Embryo/000000/... before
    // an import has made its folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::unique_ptr<Image> image;
    // ASSERT_EQ needs a void function and returns from this helper alone: a failure marks the test
    // as failed, but the calling test carries on.
    ASSERT_EQ(CImageLoader::CreateImage(image, type, path.ends_with(".jpg") ? kFormatJpeg : kFormatTiff, 4, 3,
                                        static_cast<std::uint16_t>(value)),
              0);
    CImageLoader loader;
    ASSERT_EQ(loader.SaveImage(image.get(), path, 100, false), CImageLoader::kSaved) << path;
}

// Type and the value of pixel (1, 1) of an image file; type -1 when it cannot be read.
std::pair<int, int> ReadImage(const std::string& path) {
    CImageLoader loader;
    std::unique_ptr<Image> image;
    // A file that cannot be read gives value 0. The fixture's values start at 1, so checks on the
    // value alone still notice a missing target.
    if (loader.LoadImage(image, path) != CImageLoader::kLoaded) return {-1, 0};
    // One pixel is enough because WriteImage fills the whole image with a single value.
    return {image->GetType(), image->Get(1, 1)};
}

// Names of the direct children, folders included, without descending. Sorting is needed because
// directory_iterator promises no order and the tests compare whole lists.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A microscope's flat folder: time, then slice, then channel in the names; file i holds the value i + 1.
class MultiChanImport : public ::testing::Test {
protected:
    // The zero-padded names sort in the same order as the loops run, with channel changing
    // fastest. For example t 2, z 1, c 1 is reached at i = 6 and holds 7.
    void SetUp() override {
        int i = 0;
        for (int t = 1; t <= 4; ++t)
            for (int z = 1; z <= 3; ++z)
                for (int c = 1; c <= 2; ++c, ++i)
                    WriteImage(tree.Path(korvo::Format("Seq/Embryo_t%03d_z%03d_c%03d.tif", t, z, c)), kImageMono8, i + 1);
        WriteImage(tree.Path("Seq/Embryo_extra_001.jpg"), kImageMono8, 200);   // only .tif files are taken
        // A folder whose name holds "_" and ends in "tif", so it passes a check on the name alone.
        // The tests still expect 24 sources and no failure from it.
        tree.MakeFolder("Seq/not_a_file_tif");
    }
    // Expected path of an imported file. The frame number appears both as folder and in the name;
    // slices count from 0 but channels from 1, so the source t001_z003_c002 belongs at Target(0,
    // 2, 2).
    std::string Target(int frame, int z, int c) const {
        return tree.Path(korvo::Format("Embryo/%06d/Embryo_Z%03d_C%d.%06d.tif", frame, z, c, frame));
    }
    NavTempTree tree{"mcimport"};
    CMultiChanImporter importer;
};

// The number of time points is not passed in but follows from the file count: 24 files / (3 slices
// x 2 channels) = 4. Spacing 5 then numbers the frames 0, 5, 10 and 15.
TEST_F(MultiChanImport, TwentyFourFilesInThreeSlicesAndTwoChannels) {
    const MultiChanImportReport report = importer.ImportFiles(tree.Path("Seq"), tree.Path(), 3, 5, 2);
    EXPECT_EQ(report.m_error, "");
    EXPECT_TRUE(report.m_failures.empty());
    EXPECT_EQ(report.m_rootFolder, tree.Path("Embryo"));
    EXPECT_EQ(report.m_nTimePoints, 4);
    EXPECT_EQ(report.m_nWritten, 24);
    EXPECT_EQ(report.Summary(tree.Path("Seq")), "24 files written for 4 time points under " + tree.Path("Embryo") + ".");
    EXPECT_EQ(Entries(tree.Path("Embryo")), (std::vector<std::string>{"000000", "000005", "000010", "000015"}));

    // The third listed file (t 0, z 1, c 0) and the second (t 0, z 0, c 1).
    EXPECT_EQ(ReadImage(tree.Path("Embryo/000000/Embryo_Z001_C1.000000.tif")), std::make_pair(kImageMono8, 3));
    EXPECT_EQ(ReadImage(tree.Path("Embryo/000000/Embryo_Z000_C2.000000.tif")), std::make_pair(kImageMono8, 2));
    for (int t = 0; t < 4; ++t) {
        // Six entries are 3 slices x 2 channels, so nothing else may be left in a frame folder.
        EXPECT_EQ(Entries(tree.Path(korvo::Format("Embryo/%06d", t * 5))).size(), 6u);
        for (int z = 0; z < 3; ++z)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(ReadImage(Target(t * 5, z, c + 1)).second, (t * 3 + z) * 2 + c + 1) << t << z << c;
    }

    // The layout is what the slice-and-channel navigator steps through.
    CSmartNavMultiChan nav;
    // Starting from frame 5, slice 2, channel 2, one step forward must reach frame 10 with the
    // slice and channel unchanged; the views counted are the 3 slices.
    ASSERT_EQ(nav.InitFromFile(Target(5, 2, 2)), 1);
    EXPECT_EQ(nav.GetFrameCount(), 4);
    EXPECT_EQ(nav.GetViewCount(), 3);
    std::string name;
    nav.Next(1, name);
    EXPECT_EQ(name, Target(10, 2, 2));
}

// Ten significant bits are brought to eight by dropping two, so 1000 / 4 = 250. The target is
// stored as an 8-bit image and counted as converted.
TEST_F(MultiChanImport, DeepImagesAreReducedToEightBits) {
    NavTempTree deep("mcimport_deep");
    WriteImage(deep.Path("Src/Deep_t1_z1_c1.tif"), kImageMono16, 1000);   // 10 significant bits
    const MultiChanImportReport report = importer.ImportFiles(deep.Path("Src"), deep.Path(), 1, 1, 1);
    EXPECT_EQ(report.m_error, "");
    EXPECT_EQ(report.m_nConverted, 1);
    EXPECT_EQ(ReadImage(deep.Path("Deep/000000/Deep_Z000_C1.000000.tif")), std::make_pair(kImageMono8, 250));
}

// Existing target files are neither overwritten nor converted again.
TEST_F(MultiChanImport, ExistingTargetsAreLeftAlone) {
    // The planted target differs from its source in both type and value, so a rewrite or a
    // conversion would show. It takes one of the 24 places, which leaves 23 to write.
    WriteImage(Target(0, 1, 1), kImageMono16, 4000);
    MultiChanImportReport report = importer.ImportFiles(tree.Path("Seq"), tree.Path(), 3, 1, 2);
    EXPECT_EQ(report.m_error, "");
    EXPECT_EQ(report.m_nSkippedExisting, 1);
    EXPECT_EQ(report.m_nWritten, 23);
    EXPECT_EQ(ReadImage(Target(0, 1, 1)), std::make_pair(kImageMono16, 4000));

    // The first import put 24 in this file. Changing it to 99 lets the second run, which finds all
    // 24 targets present, prove that it wrote nothing here.
    WriteImage(Target(3, 2, 2), kImageMono8, 99);
    report = importer.ImportFiles(tree.Path("Seq"), tree.Path(), 3, 1, 2);
    EXPECT_EQ(report.m_nSkippedExisting, 24);
    EXPECT_EQ(report.m_nWritten, 0);
    EXPECT_EQ(ReadImage(Target(3, 2, 2)).second, 99);
}

// Each case breaks one rule, and the source tree must stay the only entry afterwards: a refusal
// has to come before the root folder is created.
TEST_F(MultiChanImport, BadCountsAreRefusedAndCreateNothing) {
    struct Case {
        int slices, spacing, channels;
        // Null stands for a message that is checked by a fragment instead of in full.
        const char* message;
    };
    const Case cases[] = {
        {0, 1, 2, "The number of Z slices must be at least 1."},
        {3, 1, 0, "The number of channels must be at least 1."},
        {-2, 1, 2, "The number of Z slices must be at least 1."},
        {3, 0, 2, "The time spacing must be at least 1."},
        {5, 1, 5, nullptr},   // 25 files per time point, 24 present
    };
    for (const Case& c : cases) {
        const MultiChanImportReport report = importer.ImportFiles(tree.Path("Seq"), tree.Path(), c.slices, c.spacing,
                                                                  c.channels);
        if (c.message)
            EXPECT_EQ(report.m_error, c.message);
        else
            EXPECT_NE(report.m_error.find("fewer than one time point"), std::string::npos) << report.m_error;
        EXPECT_EQ(report.m_nWritten, 0);
        EXPECT_EQ(Entries(tree.Path()), std::vector<std::string>{"Seq"}) << c.slices << c.channels;
    }
}

// A folder without images is not an error: m_error stays empty and only the summary tells the
// user. No root folder is made either.
TEST_F(MultiChanImport, EmptyFolderImportsNothing) {
    tree.MakeFolder("Empty");
    const MultiChanImportReport report = importer.ImportFiles(tree.Path("Empty"), tree.Path(), 3, 1, 2);
    EXPECT_EQ(report.m_error, "");
    EXPECT_EQ(report.m_nWritten, 0);
    EXPECT_EQ(Entries(tree.Path()), (std::vector<std::string>{"Empty", "Seq"}));
    // Told as a folder without images (it read "0 files written for 0 time points under .").
    EXPECT_EQ(report.Summary(tree.Path("Empty")),
              tree.Path("Empty") + " holds no image to import (files whose names hold \"_\" and end in \"tif\" or "
                                   "\"jpg\"); nothing was written.");
}

// With the last argument false, outlines become 8-bit masks in channel 2, where any non-zero label
// turns into 255 (3 becomes 255, 0 stays 0). With true they keep type and value and go to channel
// 6. The files take consecutive slices from the given 7, hence Z007 and Z008.
TEST_F(MultiChanImport, OutlinesBecomeMasksAndSegmentsStayAsLoaded) {
    NavTempTree outlines("mcimport_outlines");
    WriteImage(outlines.Path("Out/cell_001.tif"), kImageMono16, 3);
    WriteImage(outlines.Path("Out/cell_002.tif"), kImageMono16, 0);
    const std::string frame = tree.MakeFolder("Embryo/000010");

    MultiChanImportReport report = importer.ImportOutlines(outlines.Path("Out"), frame, "Embryo", 7, false);
    EXPECT_TRUE(report.m_failures.empty());
    EXPECT_EQ(report.m_nWritten, 2);
    EXPECT_EQ(ReadImage(tree.Path("Embryo/000010/Embryo_Z007_C2.000010.tif")), std::make_pair(kImageMono8, 255));
    EXPECT_EQ(ReadImage(tree.Path("Embryo/000010/Embryo_Z008_C2.000010.tif")), std::make_pair(kImageMono8, 0));

    // The masks from the first run do not count as existing here, because the channel number in
    // the name differs.
    report = importer.ImportOutlines(outlines.Path("Out"), frame, "Embryo", 7, true);
    EXPECT_EQ(report.m_nWritten, 2);
    EXPECT_EQ(ReadImage(tree.Path("Embryo/000010/Embryo_Z007_C6.000010.tif")), std::make_pair(kImageMono16, 3));

    // A second run leaves the written files alone.
    report = importer.ImportOutlines(outlines.Path("Out"), frame, "Embryo", 7, true);
    EXPECT_EQ(report.m_nWritten, 0);
    EXPECT_EQ(report.m_nSkippedExisting, 2);
}

// The widths of six and three digits are minimums: 1234567 and 1000 come out whole instead of
// being cut.
TEST(MultiChanImporterNames, NumbersAndSequenceNames) {
    const std::pair<int, const char*> frames[] = {{0, "000000"}, {7, "000007"}, {12345, "012345"},
                                                  {123456, "123456"}, {1234567, "1234567"}};
    for (const auto& [n, text] : frames) EXPECT_EQ(CMultiChanImporter::FormatFrameNumber(n), text);
    const std::pair<int, const char*> slices[] = {{0, "000"}, {9, "009"}, {42, "042"}, {999, "999"}, {1000, "1000"}};
    for (const auto& [n, text] : slices) EXPECT_EQ(CMultiChanImporter::FormatSliceNumber(n), text);
    EXPECT_EQ(CMultiChanImporter::BuildSequenceName("/d/B/000005", "B", "000005", "jpg", 12, 3),
              "/d/B/000005/B_Z012_C3.000005.jpg");
}

TEST(ImportMultiChanOptionsRecord, DefaultsValidationAndProfile) {
    // The default counts of 0 do not pass Validate, so slices and channels must be set before an
    // import, while spacing already has a usable 1.
    ImportMultiChanOptions options;
    EXPECT_EQ(options.m_folder, "");
    EXPECT_EQ(options.m_nSlices, 0);
    EXPECT_EQ(options.m_timeSpacing, 1);
    EXPECT_EQ(options.m_nChannels, 0);

    struct Case {
        const char* folder;
        int slices, spacing, channels;
        const char* message;
    };
    // An empty message means the options are valid.
    const Case cases[] = {
        {"", 3, 1, 2, "Select the folder containing the image sequence."},
        {"/d/Seq", 0, 1, 2, "The number of Z slices must be at least 1."},
        {"/d/Seq", 3, 1, 0, "The number of channels must be at least 1."},
        {"/d/Seq", 3, 0, 2, "The time spacing must be at least 1."},
        {"/d/Seq", 3, 1, 2, ""},
    };
    for (const Case& c : cases) {
        options = ImportMultiChanOptions{c.folder, c.slices, c.spacing, c.channels};
        EXPECT_EQ(options.Validate(), c.message) << c.folder << c.slices << c.spacing << c.channels;
    }

    NavTempTree tree("mcoptions");
    korvo::Profile profile(tree.Path("Korvo.ini"));
    ImportMultiChanOptions loaded;
    // Nothing has been saved yet, so loading must leave the defaults in place.
    loaded.Load(profile);
    EXPECT_EQ(loaded.m_nSlices, 0);
    EXPECT_EQ(loaded.m_timeSpacing, 1);
    const ImportMultiChanOptions saved{"/data/My Seq", 12, 5, 3};
    saved.Save(profile);
    // A second Profile on the same path is used, so the values have to come from what Save stored
    // and not from the first object's state.
    loaded.Load(korvo::Profile(tree.Path("Korvo.ini")));
    EXPECT_EQ(loaded.m_folder, saved.m_folder);
    EXPECT_EQ(loaded.m_nSlices, 12);
    EXPECT_EQ(loaded.m_timeSpacing, 5);
    EXPECT_EQ(loaded.m_nChannels, 3);
}

TEST(ImportMultiChanOptionsRecord, BrowseKeepsTheFolderWhenCancelled) {
    ImportMultiChanOptions options{"/data/old", 3, 1, 2};
    korvo::ScriptedPrompts prompts;
    // The answers are used in the order queued; nullopt plays the cancelled dialog, which must
    // return false and leave m_folder as it was.
    prompts.QueuePath(std::nullopt);
    prompts.QueuePath(std::filesystem::path("/data/new"));
    EXPECT_FALSE(options.Browse(prompts));
    EXPECT_EQ(options.m_folder, "/data/old");
    EXPECT_TRUE(options.Browse(prompts));
    EXPECT_EQ(options.m_folder, "/data/new");
    ASSERT_EQ(prompts.History().size(), 2u);
    EXPECT_EQ(prompts.History()[0].text, "Select Image Sequence Directory");
    // The folder held before the call is handed to the prompt as its title.
    EXPECT_EQ(prompts.History()[0].title, "/data/old");
}

TEST(ImportMultiChanOptionsRecord, ImportRunsUnderTheSourcesParent) {
    NavTempTree tree("mcoptions_run");
    WriteImage(tree.Path("Seq/Pair_t1_c1.tif"), kImageMono8, 10);
    WriteImage(tree.Path("Seq/Pair_t1_c2.tif"), kImageMono8, 20);
    CMultiChanImporter importer;

    // The trailing slash matters: std::filesystem's parent_path of "x/Seq/" is "x/Seq", yet
    // ParentFolder must give "x", or the output would land inside the source folder.
    ImportMultiChanOptions options{tree.Path("Seq") + "/", 0, 1, 2};
    MultiChanImportReport report = options.Import(importer);
    EXPECT_EQ(report.m_error, "The number of Z slices must be at least 1.");
    EXPECT_EQ(Entries(tree.Path()), std::vector<std::string>{"Seq"});

    // The refused run changed nothing on disk, so the same options can be corrected and run again.
    options.m_nSlices = 1;
    EXPECT_EQ(options.ParentFolder(), tree.Path());
    report = options.Import(importer);
    EXPECT_EQ(report.m_error, "");
    EXPECT_EQ(ReadImage(tree.Path("Pair/000000/Pair_Z000_C2.000000.tif")).second, 20);
}

}  // namespace
