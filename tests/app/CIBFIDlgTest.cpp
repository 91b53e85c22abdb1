// The image-based inference window's record on documents opened from files: loading, meshing,
// solving and the display it leaves.

#include "app/CIBFIDlg.h"
#include "app/AdvancedIBFISettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "engine/model/CMekonData.h"
#include "engine/elements/Element.h"
#include "engine/model/CSEdge.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "tests/app/AppFixtures.h"
#include "tests/inference/VoronoiLabels.h"

namespace {

namespace fs = std::filesystem;

class IBFIDlgTest : public AppTest {
protected:
    IBFIDlgTest() : record(app, [this] { return doc; }) {
        record.m_output = [this](const std::string& text) { status += text; };
    }
    // The 50-cell label image as <folder>/seg/<name>.
    std::string SaveLabels(const std::string& name = "img01.tif") {
        fs::create_directories(dir.Path() / "seg");
        const fs::path path = dir.Path() / "seg" / name;
        EXPECT_EQ(CImageLoader().SaveImage(VoronoiLabelImage(240, 50).get(), path.string(), 75, true), CImageLoader::kSaved);
        return path.string();
    }
    CMekonData* Model() { return doc && doc->GetCurrentEntry() ? doc->GetCurrentEntry()->m_pModel.get() : nullptr; }

    CKorvoDoc* doc = nullptr;
    CIBFIDlg record;
    std::string status;
};

TEST_F(IBFIDlgTest, LoadSetsTheFoldersAndTheFirstUseDisplay) {
    const std::string path = SaveLabels();
    fs::create_directories(dir.Path() / "Meshes" / "Mesh001");
    doc = app.OpenDocumentFile(SaveLabels("other.tif"));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(record.Load(path));
    EXPECT_EQ(doc->GetCurrentEntry()->m_strPath, path);
    EXPECT_EQ(record.m_inference.m_workingDirectory, dir.Path().string());
    EXPECT_EQ(app.m_GlobalSettings.m_strRawImageFolder, (dir.Path() / "RawImages").string());
    EXPECT_EQ(record.m_inference.m_meshName, "Mesh002");   // Mesh001 is taken
    const CDrawMekon2DOptions& o = doc->m_modelOptions;
    EXPECT_EQ(o.m_ElementSpecialIndex, 1);
    EXPECT_TRUE(o.m_showLegend);
    EXPECT_DOUBLE_EQ(o.m_edgeSpecial1Max, 2.0);
    // Legends from the image size (240 x 240).
    EXPECT_EQ(o.m_LegendLeft, 24);
    EXPECT_EQ(o.m_LegendRight, 108);
    EXPECT_EQ(o.m_LegendTop, 7);
    EXPECT_EQ(o.m_LegendBottom, 14);
    EXPECT_EQ(o.m_ElLegendLeft, 120);
    EXPECT_EQ(o.m_ElLegendRight, 204);

    // Once the advanced settings were applied, a load keeps the user's display.
    app.Profile().WriteInt("MekonSettings", "m_EquilibraInit", 1);
    doc->m_modelOptions.m_edgeSpecial1Max = 7.0;
    ASSERT_TRUE(record.Load(path));
    EXPECT_DOUBLE_EQ(doc->m_modelOptions.m_edgeSpecial1Max, 7.0);
}

// A file that cannot be read leaves the document as it was: its image, its set (Next still
// steps through it) and the raw image folder.
TEST_F(IBFIDlgTest, ALoadThatFailsLeavesTheDocumentAndItsSetAsTheyWere) {
    doc = app.OpenDocumentFile(SaveLabels("cells.001.tif"));
    ASSERT_TRUE(doc);
    SaveLabels("cells.002.tif");
    app.m_GlobalSettings.m_strRawImageFolder = "/raw";
    fs::create_directories(dir.Path() / "other" / "seg");
    std::ofstream(dir.Path() / "other" / "seg" / "bad.tif") << "not an image";
    EXPECT_FALSE(record.Load((dir.Path() / "other" / "seg" / "bad.tif").string()));
    EXPECT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(doc->GetTitle(), "cells.001.tif");
    EXPECT_EQ(app.m_GlobalSettings.m_strRawImageFolder, "/raw");
    record.Step(CKorvoApp::kNextImage);
    EXPECT_EQ(doc->GetTitle(), "cells.002.tif");
}

TEST_F(IBFIDlgTest, SolveWithoutAMeshSaysFirstCreateMeshAndChangesNothing) {
    doc = app.OpenDocumentFile(SaveLabels());
    ASSERT_TRUE(doc);
    EXPECT_EQ(record.Solve(), -1);
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{CIBFIDlg::kFirstCreateMesh});
    EXPECT_FALSE(Model());
    EXPECT_FALSE(fs::exists(dir.Path() / "Meshes"));
}

TEST_F(IBFIDlgTest, CreateThenSolveShowsTheResults) {
    doc = app.OpenDocumentFile(SaveLabels());
    ASSERT_TRUE(doc);
    ASSERT_EQ(record.Create(), 1) << (prompts.Messages().empty() ? "" : prompts.Messages().front());
    EXPECT_TRUE(fs::exists(dir.Path() / "Meshes" / "Mesh001" / "img01.txt"));
    EXPECT_NE(status.find("Watershed Segmented Image Detected\r\n"), std::string::npos);
    ASSERT_TRUE(Model());

    record.m_SolvePressures = 1;
    ASSERT_EQ(record.Solve(), 1) << (prompts.Messages().empty() ? "" : prompts.Messages().front());
    EXPECT_TRUE(fs::exists(dir.Path() / "Meshes" / "Mesh001" / "img01_Output.csv"));
    const CDrawMekon2DOptions& o = doc->m_modelOptions;
    EXPECT_TRUE(o.m_drawEdgeSpecial1);
    EXPECT_TRUE(o.m_drawElementSpecial1);
    EXPECT_FALSE(o.m_showElementEdgesOnly);
    EXPECT_FALSE(o.m_drawFitCircles);
    EXPECT_FALSE(Model()->m_EdgeGroups.empty());

    ASSERT_EQ(record.CalculateAndDisplay(), 1);
    EXPECT_TRUE(doc->m_modelOptions.m_drawFitCircles);
    EXPECT_TRUE(doc->m_modelOptions.m_drawVectorVectors);
    EXPECT_TRUE(record.m_inference.m_options.m_SolveTensions);   // only this run went without
}

// A solve that fails is told at the command: the model and its file stay, no result file.
TEST_F(IBFIDlgTest, AFailedSolveIsToldAndChangesNothing) {
    doc = app.OpenDocumentFile(SaveLabels());
    ASSERT_TRUE(doc);
    ASSERT_EQ(record.Create(), 1);
    for (auto& [id, node] : Model()->m_Nodes) node->SetXY(3.0, 3.0);
    const std::size_t nodes = Model()->m_Nodes.size();
    EXPECT_EQ(record.Solve(), -1);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].rfind("Solve: ", 0), 0u) << prompts.Messages()[0];
    EXPECT_EQ(Model()->m_Nodes.size(), nodes);
    EXPECT_TRUE(Model()->m_EdgeGroups.empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "Meshes" / "Mesh001" / "img01_Output.csv"));
}

// Create All meshes every image of the set the document steps through.
TEST_F(IBFIDlgTest, CreateAllAndSolveAllOverTheDocumentsImageSet) {
    const std::string first = SaveLabels("cells.001.tif");
    SaveLabels("cells.002.tif");
    doc = app.OpenDocumentFile(first);
    ASSERT_TRUE(doc);
    EXPECT_EQ(record.CreateAll(), 2);
    EXPECT_TRUE(fs::exists(dir.Path() / "Meshes" / "Mesh001" / "cells.001.txt"));
    EXPECT_TRUE(fs::exists(dir.Path() / "Meshes" / "Mesh001" / "cells.002.txt"));
    ASSERT_TRUE(Model());   // the current image's mesh is loaded
    std::ofstream(dir.Path() / "Meshes" / "Mesh001" / "notes.txt") << "not a model\n";
    EXPECT_EQ(record.SolveAll(), 2);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("notes.txt"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.Path() / "Meshes" / "Mesh001" / "cells.002_Output.csv"));
}

}  // namespace

// Choosing a mesh set loads the current image's mesh from it; a set without it leaves an empty
// model (so no older mesh passes for it) and says why.
TEST_F(IBFIDlgTest, ChoosingAMeshSetLoadsTheImagesMesh) {
    doc = app.OpenDocumentFile(SaveLabels());
    ASSERT_TRUE(doc);
    ASSERT_EQ(record.Create(), 1);
    const std::size_t cells = Model()->m_Elements.size();
    doc->GetCurrentEntry()->m_pModel.reset();
    EXPECT_TRUE(record.SelectMeshSet("Mesh001"));
    ASSERT_TRUE(Model());
    EXPECT_EQ(Model()->m_Elements.size(), cells);
    EXPECT_EQ(app.GetCurrentDir(), (dir.Path() / "Meshes" / "Mesh001").string());
    fs::create_directories(dir.Path() / "Meshes" / "Empty");
    EXPECT_FALSE(record.SelectMeshSet("Empty"));
    ASSERT_TRUE(Model());
    EXPECT_TRUE(Model()->m_Elements.empty());
    EXPECT_EQ(prompts.Messages().size(), 1u);
}

// "Apply To Selected Region": only the cells whose centroid lies in the selection rectangle
// are solved; the displayed model's cells end deselected and the other edges show 0.
TEST_F(IBFIDlgTest, ASelectedRegionSolvesOnlyItsCells) {
    doc = app.OpenDocumentFile(SaveLabels());
    ASSERT_TRUE(doc);
    ASSERT_EQ(record.Create(), 1);
    doc->m_selectRect = {0, 0, 240, 240};   // the whole image: every cell
    record.m_SolveRegion = 0;
    ASSERT_EQ(record.Solve(), 1) << (prompts.Messages().empty() ? "" : prompts.Messages().front());
    int solvedEverywhere = 0;
    for (const auto& [id, edge] : Model()->m_Edges) solvedEverywhere += edge->m_Special1 != 0.0;
    for (const auto& [id, element] : Model()->m_Elements) EXPECT_FALSE(element->m_Selected) << id;

    doc->m_selectRect = {0, 0, 240, 120};   // the upper half (model y runs upwards)
    ASSERT_EQ(record.Solve(), 1) << (prompts.Messages().empty() ? "" : prompts.Messages().back());
    int solvedInHalf = 0;
    for (const auto& [id, edge] : Model()->m_Edges) solvedInHalf += edge->m_Special1 != 0.0;
    EXPECT_GT(solvedInHalf, 0);
    EXPECT_LT(solvedInHalf, solvedEverywhere);
    for (const auto& [id, element] : Model()->m_Elements) EXPECT_FALSE(element->m_Selected) << id;
}

// A selected region that holds no cell is refused before anything is tried on it: the one
// message says so, and the engine's log says nothing about the (empty) copy's junctions.
TEST_F(IBFIDlgTest, ASelectedRegionWithoutACellIsRefusedBeforeAnythingIsTried) {
    doc = app.OpenDocumentFile(SaveLabels());
    ASSERT_TRUE(doc);
    ASSERT_EQ(record.Create(), 1);
    const fs::path mesh = Model()->m_FileName;
    auto readAll = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = readAll(mesh);
    static std::vector<std::string>* lines = nullptr;
    std::vector<std::string> logged;
    lines = &logged;
    MessageLog::Instance()->SetCallback([](std::string line, std::int32_t) { lines->push_back(line); }, 0);
    const struct {
        DocRect rect;
        int fitsOnly;
    } cases[] = {{{0, 0, 0, 0}, 0}, {{0, 0, 1, 1}, 0}, {{0, 0, 1, 1}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fitsOnly ? "Calculate && Display" : "Solve");
        prompts.ClearHistory();
        logged.clear();
        doc->m_selectRect = c.rect;
        record.m_SolveRegion = 0;
        EXPECT_EQ(c.fitsOnly ? record.CalculateAndDisplay() : record.Solve(), -1);
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_NE(prompts.Messages()[0].find("no cell is selected"), std::string::npos) << prompts.Messages()[0];
        for (const std::string& line : logged) EXPECT_EQ(line.find("is not split"), std::string::npos) << line;
        EXPECT_EQ(readAll(mesh), before);
    }
    MessageLog::Instance()->SetCallback(nullptr, 0);
    lines = nullptr;
}

namespace {

class AdvancedSettingsTest : public AppTest {
protected:
    // The 4-cell label image <folder>/seg/img01.tif, copied as its raw image into <folder>/raw,
    // opened.
    CKorvoDoc* OpenImageWithItsRawImage() {
        fs::create_directories(dir.Path() / "seg");
        fs::create_directories(dir.Path() / "raw");
        const fs::path image = dir.Path() / "seg" / "img01.tif";
        EXPECT_EQ(CImageLoader().SaveImage(VoronoiLabelImage(60, 4).get(), image.string(), 75, true), CImageLoader::kSaved);
        fs::copy_file(image, dir.Path() / "raw" / "img01.tif");
        return app.OpenDocumentFile(image.string());
    }
};

}  // namespace

// "Apply": the values in use and in the profile; the band of a slider truncated; the raw image
// left alone while its folder does not change; the first-use display not applied again.
TEST_F(AdvancedSettingsTest, ApplyKeepsTheValuesAndStopsTheFirstUseDefaults) {
    fs::create_directories(dir.Path() / "seg");
    const fs::path image = dir.Path() / "seg" / "img01.tif";
    ASSERT_EQ(CImageLoader().SaveImage(VoronoiLabelImage(60, 4).get(), image.string(), 75, true), CImageLoader::kSaved);
    CKorvoDoc* doc = app.OpenDocumentFile(image.string());
    ASSERT_TRUE(doc);
    CAdvancedIBFISettingsDlg dialog(doc->m_modelOptions, app.m_GlobalSettings.m_strRawImageFolder);
    dialog.m_edgeWaveLeft = 420.7;
    dialog.m_edgeWaveRight = 700.2;
    dialog.m_edgeSpecial1Max = 3.5;
    dialog.m_NodeSize = 4;
    ASSERT_TRUE(ApplyAdvancedIBFISettings(dialog, app, doc));
    EXPECT_EQ(doc->m_modelOptions.m_specialWaveMin1, 420);
    EXPECT_EQ(doc->m_modelOptions.m_specialWaveMax1, 700);
    EXPECT_EQ(doc->m_modelOptions.m_NodeSize, 4);
    EXPECT_TRUE(doc->m_modelOptions.m_showElementEdgesOnly);
    EXPECT_EQ(app.Profile().GetInt("MekonSettings", "m_specialWaveMin1", 0), 420);
    EXPECT_EQ(app.Profile().GetInt("MekonSettings", "m_specialWaveMax1", 0), 700);
    EXPECT_EQ(app.Profile().GetString("MekonSettings", "m_edgeSpecial1Max", ""), "3.500000");
    EXPECT_EQ(app.Profile().GetInt("MekonSettings", "m_EquilibraInit", 0), 1);
    EXPECT_FALSE(doc->GetCurrentEntry()->m_pDisplayImage[0]);   // the folder did not change
    ASSERT_TRUE(ApplyAdvancedIBFISettings(dialog, app, doc));   // again: the same keys
    EXPECT_EQ(app.Profile().GetInt("MekonSettings", "m_specialWaveMax1", 0), 700);

    // A load in the inference window keeps these values now.
    CIBFIDlg record(app, [doc] { return doc; });
    ASSERT_TRUE(record.Load(image.string()));
    EXPECT_DOUBLE_EQ(doc->m_modelOptions.m_edgeSpecial1Max, 3.5);

    // A negative width is refused and nothing changes.
    dialog.m_ElementLineThickness = -1;
    EXPECT_FALSE(ApplyAdvancedIBFISettings(dialog, app, doc));
    EXPECT_NE(doc->m_modelOptions.m_ElementLineThickness, -1);
}

// A new raw image folder loads the image of the same name from it as the first display image.
TEST_F(AdvancedSettingsTest, ANewRawImageFolderLoadsTheRawImage) {
    CKorvoDoc* doc = OpenImageWithItsRawImage();
    ASSERT_TRUE(doc);
    CAdvancedIBFISettingsDlg dialog(doc->m_modelOptions, "");
    dialog.m_rawImageFolder = (dir.Path() / "raw").string();
    ASSERT_TRUE(ApplyAdvancedIBFISettings(dialog, app, doc));
    EXPECT_EQ(app.m_GlobalSettings.m_strRawImageFolder, dialog.m_rawImageFolder);
    EXPECT_TRUE(doc->GetCurrentEntry()->m_pDisplayImage[0]);
    EXPECT_EQ(doc->GetCurrentEntry()->m_strChannelPath[0], (dir.Path() / "raw" / "img01.tif").string());
}

// A raw image folder that does not exist is refused and nothing changes; a folder without the
// image's raw image takes the last folder's raw image off the screen, saying so.
TEST_F(AdvancedSettingsTest, ARawFolderThatDoesNotExistIsRefusedAndOneWithoutTheImageDropsTheRawImage) {
    fs::create_directories(dir.Path() / "raw2");
    CKorvoDoc* doc = OpenImageWithItsRawImage();
    ASSERT_TRUE(doc);
    CAdvancedIBFISettingsDlg dialog(doc->m_modelOptions, "");
    dialog.m_rawImageFolder = (dir.Path() / "raw").string();
    ASSERT_TRUE(ApplyAdvancedIBFISettings(dialog, app, doc));
    ASSERT_TRUE(doc->GetCurrentEntry()->m_pDisplayImage[0]);

    dialog.m_rawImageFolder = (dir.Path() / "nowhere").string();
    dialog.m_NodeSize = 9;
    EXPECT_FALSE(ApplyAdvancedIBFISettings(dialog, app, doc));
    ASSERT_FALSE(prompts.Messages().empty());
    EXPECT_NE(prompts.Messages().back().find("the raw image folder " + dialog.m_rawImageFolder + " does not exist"),
              std::string::npos)
        << prompts.Messages().back();
    EXPECT_EQ(app.m_GlobalSettings.m_strRawImageFolder, (dir.Path() / "raw").string());
    EXPECT_NE(doc->m_modelOptions.m_NodeSize, 9);

    dialog.m_rawImageFolder = (dir.Path() / "raw2").string();
    EXPECT_TRUE(ApplyAdvancedIBFISettings(dialog, app, doc));
    EXPECT_EQ(app.m_GlobalSettings.m_strRawImageFolder, dialog.m_rawImageFolder);
    EXPECT_FALSE(doc->GetCurrentEntry()->m_pDisplayImage[0]);
    EXPECT_NE(prompts.Messages().back().find("could not be loaded"), std::string::npos) << prompts.Messages().back();
}

// "Show Raw Image" stays ticked from image to image: the image without a raw image says so.
TEST_F(IBFIDlgTest, ShowRawImageSaysWhenTheNextImageHasNone) {
    const std::string first = SaveLabels("cells.001.tif");
    SaveLabels("cells.002.tif");
    fs::create_directories(dir.Path() / "RawImages");
    fs::copy_file(first, dir.Path() / "RawImages" / "cells.001.tif");
    doc = app.OpenDocumentFile(first);
    ASSERT_TRUE(doc);
    record.WindowOpened();
    ASSERT_TRUE(record.Load(first));
    ASSERT_TRUE(doc->GetCurrentEntry()->m_pDisplayImage[0]);
    record.m_ShowRawImage = 1;
    record.ApplyControls();
    status.clear();
    record.Step(CKorvoApp::kNextImage);
    ASSERT_EQ(doc->GetCurrentEntry()->m_strName, "cells.002.tif");
    EXPECT_NE(status.find("Show Raw Image: there is no raw image " + (dir.Path() / "RawImages" / "cells.002.tif").string()),
              std::string::npos)
        << status;
    status.clear();
    record.Step(CKorvoApp::kPrevImage);
    EXPECT_EQ(status, "");
}
