#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/SaveAs.h"
#include "digitizing/CImageEntry.h"
#include "engine/model/CMekonData.h"
#include "tests/app/AppFixtures.h"
#include "tests/images/GreyTiff.h"

namespace {

using LoadTest = AppTest;

TEST(DocNames, ChannelPathsUseTheFileNameOnly) {
    struct Case {
        std::string path;
        int channel;
        std::string expected;
    };
    const Case cases[] = {
        {"/data/cells_C1.tif", 1, "/data/cells_C1.tif"},
        {"/data/cells_C1.tif", 5, "/data/cells_C5.tif"},
        {"C:\\run_1\\cells_C1.tif", 3, "C:\\run_1\\cells_C3.tif"},
        // A '_' only in the folder names, or no character two places after the last one: refused.
        {"/data/run_a/cells.tif", 2, ""},
        {"C:\\run_a\\cells.tif", 2, ""},
        {"/data/cells_", 2, ""},
        {"/data/cells_C", 2, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CKorvoDoc::ChannelPath(c.path, c.channel), c.expected) << c.path;
}

TEST(DocNames, OverlayModelPathTakesTheSequencePart) {
    EXPECT_EQ(CKorvoDoc::OverlayModelPath("/ref/tissue.0000.txt", "/run/model.0120.txt"), "/ref/tissue.0120.txt");
    EXPECT_EQ(CKorvoDoc::OverlayModelPath("D:\\ref\\tissue.0000.txt", "C:\\run\\model.0120.txt"),
              "D:\\ref\\tissue.0120.txt");
    // Dots of folder names do not count; fewer than two dots in a file name is refused.
    EXPECT_EQ(CKorvoDoc::OverlayModelPath("/ref.v1/tissue.txt", "/run/model.0120.txt"), "");
    EXPECT_EQ(CKorvoDoc::OverlayModelPath("/ref/tissue.0000.txt", "/run.a.b/model.txt"), "");
}

TEST(DocNames, ModelFilesByExtension) {
    EXPECT_EQ(CKorvoDoc::IsModelFile("/a/model.txt"), 1);
    EXPECT_EQ(CKorvoDoc::IsModelFile("/a/Model.TXT"), 1);
    EXPECT_EQ(CKorvoDoc::IsModelFile("/a/model.txt2"), 0);
    EXPECT_EQ(CKorvoDoc::IsModelFile("/a.txt/model"), 0);
    EXPECT_EQ(CKorvoDoc::IsModelFile("/a/img.tif"), 0);
}

TEST(DocNames, FileSetKeysFromTheFileName) {
    struct Case {
        std::string name;
        int t, p, sequence;
        bool said = false;   // a sequence number beyond an int is read as 0 and told
    };
    const Case cases[] = {
        {"Emb_T045_P090ab.0012.tif", 45, 90, 12},
        {"Emb_T000_P-13.0003.tif", 0, -13, 3},
        {"plain.tif", 0, 0, 0},
        {"/run_T123/plain.tif", 0, 0, 0},   // a folder's "_T" is not the file's
        {"x_T4", 4, 0, 0},                  // fewer than three characters after "_T": what is there
        {"emb_T012_P03.005.tif", 12, 3, 5},
        {"emb_T1_P2.tif", 1, 2, 0},         // "1_P" reads 1, "2.t" reads 2
        {"emb_Pos1_T045_P090.0002.tif", 45, 90, 2},   // the "_P" of "_Pos1" is followed by no digit
        {"my_Tis_Pro_T012_P-13.tif", 12, -13, 0},
        {"emb_Pos1.tif", 0, 0, 0},                     // a marker, none with a digit: no key
        {"a123.tif", 123, 123, 0},          // no marker: the three characters after the first
        {"0042.tif", 42, 42, 42},           // a stem without '.' is the number whole
        {"17.tif", 7, 7, 17},
        {"run.2147483647.tif", 0, 0, 2147483647},
        {"run.-2147483648.tif", 0, 0, -2147483648},
        {"run.2147483648.tif", 0, 0, 0, true},
        {"run.-2147483649.tif", 0, 0, 0, true},
        {"scan.20240101120000.tif", 0, 0, 0, true},
        {"run.99999999999999999999999.tif", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        CImageEntry entry;
        entry.m_strPath = c.name;
        entry.ReadFileSetKeys();
        EXPECT_EQ(entry.m_nTValue, c.t) << c.name;
        EXPECT_EQ(entry.m_nPValue, c.p) << c.name;
        EXPECT_EQ(entry.m_nSequenceNumber, c.sequence) << c.name;
        EXPECT_EQ(!entry.m_strKeyNote.empty(), c.said) << c.name << ": " << entry.m_strKeyNote;
    }
}

TEST_F(LoadTest, DigitisationFileBesideTheImage) {
    CKorvoDoc doc(app);
    EXPECT_EQ(doc.GetObjectDataPath("/a/img.tif", "img.tif"), "/a/ObjectData/img.O");
    EXPECT_EQ(doc.GetObjectDataFileName("/a/img.tif"), "/a/ObjectData/img.O");
    EXPECT_EQ(doc.GetObjectDataFileName("/a/img.v2.tif"), "/a/ObjectData/img.v2.O");
    EXPECT_EQ(doc.GetLayerDataFileName("/a/img.tif", "img.tif"), "/a/ObjectData/img.lay");
    app.m_GlobalSettings.m_bObjectDataUseImagePath = 0;
    app.m_GlobalSettings.m_strObjectDataDir = "/digitised/";
    EXPECT_EQ(doc.GetObjectDataFileName("/a/img.tif"), "/digitised/img.O");
    EXPECT_EQ(doc.GetObjectDataFileName("/a/"), "");
}

TEST_F(LoadTest, OpeningAnImageLoadsItsDigitisation) {
    const std::string image = WriteImage("a/img.tif", 12, 7);
    std::filesystem::create_directories(dir.Path() / "a/ObjectData");
    std::filesystem::copy_file(TestData("two_squares.O"), dir.Path() / "a/ObjectData/img.O");
    app.m_GlobalSettings.m_bAutoLoadLayerData = 1;

    CKorvoDoc* doc = app.OpenDocumentFile(image);
    ASSERT_NE(doc, nullptr);
    const CImageEntry* entry = doc->GetCurrentEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(doc->GetTitle(), "img.tif");
    EXPECT_EQ(entry->m_strObjectDataPath, (dir.Path() / "a/ObjectData/img.O").string());
    EXPECT_EQ(entry->m_ObjectData.m_points.size(), 6u);
    EXPECT_EQ(entry->m_ObjectData.m_displaySettings, &doc->m_settings);
    EXPECT_EQ(doc->m_drawWidth, 12);
    EXPECT_EQ(doc->m_drawHeight, 7);
    EXPECT_EQ(doc->m_isModelDocument, 0);
    EXPECT_EQ(app.GetCurrentDir(), (dir.Path() / "a").string());
    EXPECT_TRUE(prompts.Messages().empty());
    // Automatic layer loading is on, but layer files are not read yet: no layers, no file.
    EXPECT_TRUE(doc->m_layerMaps.at(0).empty());
    EXPECT_EQ(doc->m_activeLayerIds.at(0), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "a/ObjectData/img.lay"));
}

// A file that cannot be read opens no document and adds no entry, after a message that
// names it; nothing of it can be drawn or saved.
TEST_F(LoadTest, AFileThatCannotBeReadOpensNothingAndAddsNoEntry) {
    std::ofstream(dir.Path() / "bad.tif") << "not a tiff";
    std::ofstream(dir.Path() / "photo.bmp") << "BM";
    {
        // A whole image, cut to half its length.
        const std::string whole = ReadBytes(WriteImage("whole.tif", 64, 64));
        std::ofstream(dir.Path() / "cut.tif", std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    std::filesystem::copy_file(TestData("../fuzz/model/edge-names-a-missing-node.txt"), dir.Path() / "refused.txt");
    std::filesystem::create_directories(dir.Path() / "folder.tif");
    struct Case {
        std::string file, message;
    };
    const Case cases[] = {
        {"bad.tif", "The image could not be read: " + (dir.Path() / "bad.tif").string()},
        {"cut.tif", "The image could not be read: " + (dir.Path() / "cut.tif").string()},
        {"photo.bmp", "Unsupported Image Format or Type\n" + (dir.Path() / "photo.bmp").string()},
        {"refused.txt", "The model file " + (dir.Path() / "refused.txt").string() + " was refused: "},
        {"missing.tif", "Cannot open " + (dir.Path() / "missing.tif").string() + ": no such file\n"},
        {"folder.tif", "Cannot open " + (dir.Path() / "folder.tif").string() + ": it is a folder, not a file\n"},
    };
    for (const Case& c : cases) {
        prompts.ClearHistory();
        const std::string path = (dir.Path() / c.file).string();
        EXPECT_EQ(app.OpenDocumentFile(path), nullptr) << c.file;
        EXPECT_TRUE(app.Documents().empty()) << c.file;
        ASSERT_EQ(prompts.Messages().size(), 1u) << c.file;
        EXPECT_EQ(prompts.Messages()[0].rfind(c.message, 0), 0u) << prompts.Messages()[0];
        EXPECT_NE(prompts.Messages()[0].find(c.file), std::string::npos) << prompts.Messages()[0];
        EXPECT_EQ(prompts.History().back().title, "Could not open " + c.file);
    }
    // Loaded into an open document, such a file adds no entry: the current one stays.
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("good.tif", 4, 3));
    ASSERT_NE(doc, nullptr);
    for (const char* file : {"bad.tif", "refused.txt"}) {
        EXPECT_EQ(doc->LoadImageFile((dir.Path() / file).string()), 0) << file;
        EXPECT_EQ(doc->GetEntryCount(), 1) << file;
        EXPECT_EQ(doc->GetCurrentEntry()->m_strName, "good.tif");
    }
}

// The model file of an image entry that the reader refuses is told and left out: the
// image opens without it.
TEST_F(LoadTest, ARefusedModelOfAnImageIsLeftOut) {
    const std::string image = WriteImage("img.tif", 4, 3);
    std::filesystem::create_directories(dir.Path() / "models");
    std::filesystem::copy_file(TestData("../fuzz/model/edge-names-a-missing-node.txt"), dir.Path() / "models/img.txt");
    app.m_GlobalSettings.m_bLoadImageModel = true;
    app.m_GlobalSettings.m_strImageModelFolder = (dir.Path() / "models").string();
    CKorvoDoc* doc = app.OpenDocumentFile(image);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetCurrentEntry()->m_pModel, nullptr);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("edge 2 names node 9"), std::string::npos) << prompts.Messages()[0];
}

// A relative name is the file under the current folder, although the load makes the file's
// own folder current: "dir/a.tif" never opens "dir/dir/a.tif".
TEST_F(LoadTest, RelativeNamesAreTakenAgainstTheCurrentFolderOnce) {
    WriteImage("dir/a.tif", 5, 2);
    WriteImage("dir/dir/a.tif", 9, 9);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    CKorvoDoc* doc = app.OpenFileWithNavigation("dir/a.tif");
    std::filesystem::current_path(before);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetCurrentEntry()->m_strPath, (dir.Path() / "dir/a.tif").string());
    EXPECT_EQ(doc->m_drawWidth, 5);
}

TEST_F(LoadTest, MultiChannelFileGivesItsChannelsAndModel) {
    for (int k = 1; k <= 4; ++k) WriteImage("mc/cells_C" + std::to_string(k) + ".tif", 10, 5, 10 * k);
    std::filesystem::copy_file(std::string(KORVO_TEST_DATA) + "/engine/model2d.txt", dir.Path() / "mc/cells_C2.txt");

    CKorvoDoc* doc = app.OpenDocumentFile((dir.Path() / "mc/cells_C1.tif").string());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(app.m_GlobalSettings.m_bMultiChannel);   // switched on by the "_C1." name
    const CImageEntry* entry = doc->GetCurrentEntry();
    ASSERT_NE(entry, nullptr);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(entry->m_strChannelPath[k], (dir.Path() / ("mc/cells_C" + std::to_string(k + 1) + ".tif")).string());
    EXPECT_EQ(entry->m_strChannelName[3], "cells_C4.tif");
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(entry->m_pChannelImage[k], nullptr);
        EXPECT_EQ(entry->m_pChannelImage[k]->Get(0, 0), 10 * (k + 1));
    }
    ASSERT_NE(entry->m_pLabelImage, nullptr);
    EXPECT_EQ(entry->m_pLabelImage->Get(1, 1), 42);
    ASSERT_NE(entry->m_pImage, nullptr);
    EXPECT_EQ(entry->m_pImage->GetType(), kImageRGB8);
    EXPECT_EQ(entry->m_pImage->GetWidth(), 10);
    ASSERT_NE(entry->m_pModel, nullptr);
    EXPECT_FALSE(entry->m_pModel->m_Nodes.empty());
    EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
}

TEST_F(LoadTest, OnlyAFirstChannelNameSwitchesMultiChannelModeOn) {
    const std::string second = WriteImage("mc2/cells_C2.tif");
    const std::string folderOnly = WriteImage("run_C1.x/cells.tif");
    ASSERT_NE(app.OpenDocumentFile(second), nullptr);
    ASSERT_NE(app.OpenDocumentFile(folderOnly), nullptr);
    EXPECT_FALSE(app.m_GlobalSettings.m_bMultiChannel);
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(LoadTest, ChannelsOfDifferentSizesAreRefused) {
    app.m_GlobalSettings.m_bMultiChannel = true;
    WriteImage("mc/c_C1.tif", 10, 5);
    WriteImage("mc/c_C2.tif", 11, 5);
    WriteImage("mc/c_C3.tif", 10, 5);
    CKorvoDoc doc(app);
    CImageEntry entry;
    EXPECT_EQ(doc.LoadImageSet((dir.Path() / "mc/c_C1.tif").string(), &entry), -1);
    EXPECT_EQ(prompts.Messages(), (std::vector<std::string>{"Image Channels are not the same Size\n" +
                                                             (dir.Path() / "mc/c_C1.tif").string() + "\n"}));
    EXPECT_EQ(entry.m_pImage, nullptr);
}

// A frame none of whose shown channels can be read names the files and why (it said the
// channels were not the same size).
TEST_F(LoadTest, ChannelsThatCannotBeReadAreNamed) {
    app.m_GlobalSettings.m_bMultiChannel = true;
    std::filesystem::create_directories(dir.Path() / "mc");
    std::ofstream(dir.Path() / "mc/e_C3.tif") << "not a tiff";
    CKorvoDoc doc(app);
    CImageEntry entry;
    const std::string path = (dir.Path() / "mc/e_C1.tif").string();
    EXPECT_EQ(doc.LoadImageSet(path, &entry), -1);
    EXPECT_EQ(prompts.Messages(), (std::vector<std::string>{"No channel image of " + path + " can be read:\n" + path +
                                                             ": no such file\n" + (dir.Path() / "mc/e_C2.tif").string() +
                                                             ": no such file\n" + (dir.Path() / "mc/e_C3.tif").string() +
                                                             ": cannot be read\n"}));
    EXPECT_EQ(entry.m_pImage, nullptr);
}

TEST_F(LoadTest, ModelFileMakesAModelDocumentWithItsOverlay) {
    std::filesystem::create_directories(dir.Path() / "ref");
    std::filesystem::create_directories(dir.Path() / "run");
    const std::string model = std::string(KORVO_TEST_DATA) + "/engine/model2d.txt";
    std::filesystem::copy_file(model, dir.Path() / "ref/tissue.0120.txt");
    std::filesystem::copy_file(model, dir.Path() / "run/model.0120.txt");

    CKorvoDoc doc(app);
    doc.m_strOverlayModelPath = (dir.Path() / "ref/tissue.0000.txt").string();
    app.m_GlobalSettings.m_bLoadOverlayModel = true;
    doc.LoadImageFile((dir.Path() / "run/model.0120.txt").string());
    const CImageEntry* entry = doc.GetCurrentEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(doc.m_isModelDocument, 1);
    EXPECT_EQ(doc.m_drawWidth, 1000);
    EXPECT_EQ(doc.m_drawHeight, 800);
    EXPECT_EQ(doc.m_settings.m_nSelectionKind, 2);
    ASSERT_NE(entry->m_pModel, nullptr);
    ASSERT_NE(entry->m_pOverlayModel, nullptr);
    EXPECT_EQ(entry->m_pOverlayModel->m_Nodes.size(), entry->m_pModel->m_Nodes.size());
    EXPECT_FALSE(entry->m_pOverlayModel->m_Nodes.empty());
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(LoadTest, FreshDocumentAndItsDisplaySettings) {
    CKorvoDoc doc(app);
    EXPECT_EQ(doc.m_currentIndex, -1);
    EXPECT_EQ(doc.GetCurrentEntry(), nullptr);
    EXPECT_EQ(doc.m_drawWidth, 10);
    EXPECT_EQ(doc.m_drawHeight, 10);
    EXPECT_EQ(doc.m_settings.m_nLineWidth, 1);
    EXPECT_EQ(doc.m_settings.m_nVertexRadius, 3);
    EXPECT_EQ(doc.m_settings.m_crLineColor, kColourWhite);
    EXPECT_EQ(doc.m_settings.m_nNodeTextPointSize, 7);
    EXPECT_FALSE(doc.m_settings.m_bShowPolygonArea);
    doc.StepNextImage();   // nothing to step
    EXPECT_EQ(doc.m_currentIndex, -1);
    ASSERT_EQ(app.Documents().size(), 1u);
    EXPECT_EQ(app.Documents()[0], &doc);

    // The ten profile keys of the display settings.
    Settings stored;
    stored.m_nLineWidth = 4;
    stored.m_crVertexColor = kColourGreen;
    stored.m_bShowPolygonAreaRatio = true;
    ASSERT_TRUE(stored.Save(profile));
    CKorvoDoc second(app);
    EXPECT_EQ(second.m_settings.m_nLineWidth, 4);
    EXPECT_EQ(second.m_settings.m_crVertexColor, kColourGreen);
    EXPECT_TRUE(second.m_settings.m_bShowPolygonAreaRatio);
}

// A window's view of a document: counts what it is told.
struct RecordingView : CKorvoDocListener {
    int updates = 0, fits = 0;
    std::vector<std::string> titles;
    void OnDocumentUpdated(CKorvoDoc&) override { ++updates; }
    void OnTitleChanged(CKorvoDoc& doc) override { titles.push_back(doc.GetTitle()); }
    bool FitModelTransform(CKorvoDoc&) override {
        ++fits;
        return true;
    }
};

TEST_F(LoadTest, ViewsAreToldOfTitlesUpdatesAndTheFirstModelFit) {
    const std::string model = std::string(KORVO_TEST_DATA) + "/engine/model2d.txt";
    const std::string image = WriteImage("v/one.tif");
    CKorvoDoc doc(app);
    RecordingView view;
    doc.AddListener(&view);
    doc.LoadImageFile(model);
    doc.LoadImageFile(model);
    doc.LoadImageFile(image);
    EXPECT_EQ(view.fits, 1);                 // the first model load only
    EXPECT_FALSE(doc.m_settings.m_bFitModel);
    EXPECT_EQ(view.updates, 3);
    EXPECT_EQ(view.titles, (std::vector<std::string>{"model2d.txt"}));
    doc.StepPrevImage();
    EXPECT_EQ(view.titles.back(), "one.tif");
    doc.RemoveListener(&view);
    doc.StepNextImage();
    EXPECT_EQ(view.titles.size(), 2u);

    // Closing tells the frame while the document is whole.
    std::string closedTitle;
    app.m_onDocumentClosing = [&](CKorvoDoc& closing) { closedTitle = closing.GetTitle(); };
    {
        CKorvoDoc other(app);
        other.LoadImageFile(image);
    }
    EXPECT_EQ(closedTitle, "one.tif");
    EXPECT_EQ(app.Documents().size(), 1u);
}

TEST_F(LoadTest, AnApplicationEndingClosesItsDocumentsWithoutCallingBack) {
    const std::string image = WriteImage("e/one.tif");
    int told = 0;
    {
        CKorvoApp local(profile, &prompts);
        local.m_onDocumentClosing = [&](CKorvoDoc&) { ++told; };
        ASSERT_NE(local.OpenDocumentFile(image), nullptr);
        ASSERT_NE(local.OpenDocumentFile(image), nullptr);
        EXPECT_TRUE(local.CloseDocument(local.Documents()[0]));
        EXPECT_EQ(told, 1);
    }
    EXPECT_EQ(told, 1);
}

TEST_F(LoadTest, TheOtherDocumentAndItsPaths) {
    const std::string first = WriteImage("o/first.tif");
    const std::string second = WriteImage("o/second.tif");
    CKorvoDoc a(app);
    std::string path, objectPath;
    EXPECT_EQ(a.FindOtherDocument(path, objectPath), nullptr);   // alone and without an image
    a.LoadImageFile(first);
    EXPECT_EQ(a.FindOtherDocument(path, objectPath), &a);        // alone: itself
    CKorvoDoc b(app);
    b.LoadImageFile(second);
    EXPECT_EQ(b.FindOtherDocument(path, objectPath), &a);
    EXPECT_EQ(path, first);
    EXPECT_EQ(objectPath, (dir.Path() / "o/ObjectData/first.O").string());
    EXPECT_EQ(a.FindOtherDocument(path, objectPath), &b);
    EXPECT_EQ(path, second);
}

TEST_F(LoadTest, LoadedImagesPassThePreProcessing) {
    // A resize to half the width runs before the image is drawn: the entry and the drawing
    // size are those of the processed image.
    const std::string image = WriteImage("p/one.tif", 8, 6);
    app.m_GlobalSettings.m_imageProc.ResizeX = 0.5f;
    CKorvoDoc doc(app);
    doc.LoadImageFile(image);
    EXPECT_EQ(doc.GetEntry(0)->m_pImage->GetWidth(), 4);
    EXPECT_EQ(doc.GetEntry(0)->m_pImage->GetHeight(), 6);
    EXPECT_EQ(doc.m_drawWidth, 4);
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(LoadTest, APreProcessingStepThatCannotWorkIsSkippedAndToldOnce) {
    const std::string image = WriteImage("p/one.tif");
    app.m_GlobalSettings.m_imageProc.Median = 1;
    app.m_GlobalSettings.m_imageProc.MedianSize = 0;   // only a profile edited by hand holds this
    CKorvoDoc doc(app);
    doc.LoadImageFile(image);
    doc.LoadImageFile(image);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("median with a kernel size of 0"), std::string::npos);
    EXPECT_EQ(doc.GetEntry(1)->m_pImage->Get(3, 2), 5);   // the pixels as in the file
}

}  // namespace

namespace {

// A damaged file that can still be read opens: what it holds is shown, the rows it cannot
// give are black (0), and a warning names the file and where its data stop. Before, a JPEG
// with two stray bytes before its frame header (which other readers decode whole) and a TIFF
// whose strip is cut short were refused outright.
TEST_F(LoadTest, ADamagedFileOpensWithWhatItHoldsAndAWarning) {
    // 10 x 23 grey, one uncompressed strip, its last 30 bytes cut off: 20 whole rows are left.
    const int w = 10, h = 23;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(1 + (i * 7) % 250);
    const std::filesystem::path cutTif = dir.Path() / "cut.tif";
    ASSERT_TRUE(greytiff::Write8(cutTif, w, h, pixels));
    std::filesystem::resize_file(cutTif, std::filesystem::file_size(cutTif) - 30);

    // A JPEG with two stray bytes before its frame header (SOF0).
    std::unique_ptr<Image> smooth;
    ASSERT_EQ(CImageLoader::CreateImage(smooth, kImageMono8, kFormatJpeg, 32, 24, 0), 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) smooth->Set(x, y, static_cast<std::uint16_t>(40 + 3 * x + 2 * y));
    CImageLoader loader;
    const std::string intactJpg = (dir.Path() / "intact.jpg").string();
    ASSERT_EQ(loader.SaveImage(smooth.get(), intactJpg, 90, false), CImageLoader::kSaved);
    std::string bytes = ReadBytes(intactJpg);
    const std::size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    bytes.insert(sof, std::string("\x00\x00", 2));
    std::ofstream(dir.Path() / "stray.jpg", std::ios::binary) << bytes;

    CKorvoDoc* intact = app.OpenDocumentFile(intactJpg);
    ASSERT_NE(intact, nullptr);
    EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
    const Image& whole = *intact->GetCurrentEntry()->m_pImage;

    struct Case {
        const char* file;
        std::string said;   // in the warning, after the file's name
    };
    const Case cases[] = {
        {"cut.tif", "3 of the image's 23 rows, from row 20 on, cannot be read and are filled with 0"},
        {"stray.jpg", "2 extraneous bytes before marker 0xc0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        prompts.ClearHistory();
        const std::string path = (dir.Path() / c.file).string();
        CKorvoDoc* doc = app.OpenDocumentFile(path);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_EQ(prompts.History().back().icon, korvo::PromptIcon::Warning);
        EXPECT_EQ(prompts.Messages()[0].rfind(path + ": ", 0), 0u) << prompts.Messages()[0];
        EXPECT_NE(prompts.Messages()[0].find(c.said), std::string::npos) << prompts.Messages()[0];
        const Image& shown = *doc->GetCurrentEntry()->m_pImage;
        if (std::string(c.file) == "cut.tif") {
            ASSERT_EQ(shown.GetWidth(), w);
            ASSERT_EQ(shown.GetHeight(), h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(shown.Get(x, y), y < 20 ? pixels[static_cast<std::size_t>(y * w + x)] : 0u) << x << "," << y;
        } else {
            // Decoded whole: the same picture as the file without the stray bytes.
            ASSERT_EQ(shown.GetBufferSize(), whole.GetBufferSize());
            EXPECT_EQ(std::memcmp(shown.GetBuffer(), whole.GetBuffer(), whole.GetBufferSize()), 0);
        }
    }
}

}  // namespace

namespace {

// A setting of a file's acquisition text whose value is no number ("GAIN h") is passed over
// with a warning naming the file and the setting, and the settings after it are read: the
// pixel scale is there, and a save keeps it. Before, the reading ended at the bad value, so
// the scale was dropped without a word and a save wrote XSCALE 0.
TEST_F(LoadTest, ASettingThatDoesNotReadIsSaidAndTheSettingsAfterItAreKept) {
    AcquisitionInfo settings;
    settings.m_nGain = 7;
    settings.m_nCool = 3;
    settings.m_fXScale = 500.0f;
    settings.m_fYScale = 250.0f;
    struct Case {
        const char* file;
        const char* good;   // replaced in the written file by `bad`, of the same length
        const char* bad;
        const char* said;
    };
    const Case cases[] = {
        {"gain.tif", "GAIN 7 ", "GAIN h ", "GAIN \"h\""},
        {"cool.jpg", "COOL 3 ", "COOL X ", "COOL \"X\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<Image> image;
        const bool jpeg = std::string(c.file).ends_with(".jpg");
        ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, jpeg ? kFormatJpeg : kFormatTiff, 16, 8, 90), 0);
        image->SetAcquisition(settings);
        const std::string path = (dir.Path() / c.file).string();
        CImageLoader loader;
        ASSERT_EQ(loader.SaveImage(image.get(), path, 90, false), CImageLoader::kSaved);
        std::string bytes = ReadBytes(path);
        const std::size_t at = bytes.find(c.good);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, std::strlen(c.bad), c.bad);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

        prompts.ClearHistory();
        CKorvoDoc* doc = app.OpenDocumentFile(path);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_EQ(prompts.Messages()[0].rfind(path + ": ", 0), 0u) << prompts.Messages()[0];
        EXPECT_NE(prompts.Messages()[0].find(c.said), std::string::npos) << prompts.Messages()[0];
        const AcquisitionInfo& read = doc->GetCurrentEntry()->m_pImage->GetAcquisition();
        EXPECT_EQ(read.m_fXScale, 500.0f);
        EXPECT_EQ(read.m_fYScale, 250.0f);

        const std::filesystem::path out = dir.Path() / (std::string("saved_") + c.file);
        prompts.QueuePath(out);
        ASSERT_TRUE(RunSaveAs(*doc, app.m_GlobalSettings, prompts, {}));
        EXPECT_NE(ReadBytes(out.string()).find("XSCALE 500.000000 YSCALE 250.000000"), std::string::npos);
    }
}

}  // namespace
