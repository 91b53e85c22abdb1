// The digitizing tool's record driven as its window drives it: seeds on a membrane image,
// the flood, the conversion into a Cell2D model, and carrying seeds to the next image.

#include "app/WatershedTool.h"

#include <functional>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ProgressState.h"
#include "app/ViewInput.h"
#include "digitizing/CLayerData.h"
#include "engine/model/CMekonData.h"
#include "images/Image.h"
#include "tests/app/AppFixtures.h"

namespace {

namespace fs = std::filesystem;

class WatershedToolTest : public AppTest {
protected:
    // Two copies of the membrane fixture (a 5 x 5 grid of cells, membranes 6 pixels wide and
    // brightest in their middle, so that neighbouring floods meet there)
    // opened as one document with navigation.
    CKorvoDoc* OpenMembranes() {
        const fs::path fixture = fs::path(KORVO_TEST_DATA) / "app" / "membranes.tif";
        for (const char* name : {"cells.001.tif", "cells.002.tif"}) fs::copy_file(fixture, dir.Path() / name);
        CKorvoDoc* doc = app.OpenDocumentFile((dir.Path() / "cells.001.tif").string());
        EXPECT_NE(doc, nullptr);
        return doc;
    }
};

TEST_F(WatershedToolTest, WatershedWithoutSeedsSaysFirstCreateSeedsAndChangesNothing) {
    CKorvoDoc* doc = OpenMembranes();
    app.m_GlobalSettings.m_bMultiChannel = true;
    watershedDlg tool(app, doc);
    EXPECT_EQ(tool.OnWatershed(), -1);
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{watershedDlg::kFirstCreateSeeds});
    EXPECT_FALSE(doc->GetCurrentEntry()->m_pLabelImage);
    EXPECT_TRUE(tool.m_savedSeeds.empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "cells.001W.tif"));
    // A plain image floods as well as a channel set: nothing else is said outside the mode.
    app.m_GlobalSettings.m_bMultiChannel = false;
    prompts.ClearHistory();
    tool.OnWatershed();
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{watershedDlg::kFirstCreateSeeds});
}

TEST_F(WatershedToolTest, SeedsFloodAndConvertGiveACell2DModel) {
    CKorvoDoc* doc = OpenMembranes();
    app.m_GlobalSettings.m_bMultiChannel = true;   // no warning: this test is about the steps
    watershedDlg tool(app, doc);
    tool.m_cellDiameter = 20;
    ASSERT_EQ(tool.OnCreateSeeds(), 25);   // one per cell
    CImageEntry& entry = *doc->GetCurrentEntry();
    ASSERT_EQ(entry.m_ObjectData.m_points.size(), 25u);
    EXPECT_EQ(entry.m_ObjectData.m_points.begin()->first, 2);
    EXPECT_EQ(entry.m_ObjectData.m_points.begin()->second.iden, 2);

    EXPECT_EQ(tool.OnConvert(), -1);   // no label image yet: told
    EXPECT_EQ(prompts.Messages().size(), 1u);
    prompts.ClearHistory();

    ASSERT_EQ(tool.OnWatershed(), 1);
    EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
    ASSERT_TRUE(entry.m_pLabelImage);
    EXPECT_TRUE(fs::exists(dir.Path() / "cells.001W.tif"));
    EXPECT_EQ(doc->LastWatershedPath(), (dir.Path() / "cells.001W.tif").string());
    EXPECT_EQ(tool.m_savedSeeds.size(), 25u);
    // The 16 cells of the outer ring reach the border and became the outside (label 1); the
    // 9 inner cells keep their seeds' labels.
    std::map<std::uint16_t, int> histogram;
    entry.m_pLabelImage->GetValueHistogram(histogram);
    EXPECT_EQ(histogram.size(), 10u);
    EXPECT_TRUE(histogram.count(1));

    tool.m_maxEdgeLength = 10.0;
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);   // the seeds (points) go
    ASSERT_EQ(tool.OnConvert(), 1);
    ASSERT_TRUE(entry.m_pModel);
    EXPECT_EQ(entry.m_pModel->m_Elements.size(), 9u);
}

// Outside multi-channel mode the saved label image opens as a document of its own, the tool's
// image comes back to the front, and Convert still works on the tool's image.
TEST_F(WatershedToolTest, WatershedOpensTheLabelImageAndConvertStillWorks) {
    CKorvoDoc* doc = OpenMembranes();
    app.m_GlobalSettings.m_bMultiChannel = false;
    watershedDlg tool(app, doc);
    int activated = 0;
    tool.m_activateChildFrame = [&] { ++activated; };
    tool.m_cellDiameter = 20;
    ASSERT_EQ(tool.OnCreateSeeds(), 25);
    std::vector<CKorvoDoc*> opened;
    app.m_onDocumentOpened = [&](CKorvoDoc& d) { opened.push_back(&d); };
    ASSERT_EQ(tool.OnWatershed(), 1);
    EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_NE(opened[0], doc);
    const CImageEntry* shown = opened[0]->GetCurrentEntry();
    ASSERT_TRUE(shown && shown->m_pImage);
    EXPECT_EQ(fs::path(shown->m_strPath), dir.Path() / "cells.001W.tif");
    std::map<std::uint16_t, int> histogram;
    shown->m_pImage->GetValueHistogram(histogram);
    EXPECT_EQ(histogram.size(), 10u);   // the outside and the nine inner cells
    EXPECT_EQ(activated, 1);

    CImageEntry& entry = *doc->GetCurrentEntry();
    ASSERT_TRUE(entry.m_pLabelImage);
    tool.m_maxEdgeLength = 10.0;
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);   // the seeds (points) go
    ASSERT_EQ(tool.OnConvert(), 1);
    ASSERT_TRUE(entry.m_pModel);
    EXPECT_EQ(entry.m_pModel->m_Elements.size(), 9u);
}

// A progress window that records the titles shown and, when asked, is cancelled as it opens.
class RecordedProgress {
public:
    explicit RecordedProgress(CKorvoApp& app) {
        app.m_makeProgressView = [this](const std::string& title, ProgressState& state) {
            titles.push_back(title);
            if (cancel) state.Cancel();   // the user's Cancel as the window opens
            return std::make_unique<Pumped>();
        };
    }
    std::vector<std::string> titles;
    bool cancel = false;

private:
    struct Pumped : ProgressView {
        void Pump() override {}
    };
};

// Create Seeds and Watershed run under a progress window; a Cancel leaves the points, the
// label image and the folder as they were.
TEST_F(WatershedToolTest, CreateSeedsAndWatershedShowProgressAndCancelChangesNothing) {
    CKorvoDoc* doc = OpenMembranes();
    app.m_GlobalSettings.m_bMultiChannel = true;
    app.m_GlobalSettings.m_bAdjustSeeds = true;
    watershedDlg tool(app, doc);
    tool.m_cellDiameter = 20;
    RecordedProgress progress(app);
    CImageEntry& entry = *doc->GetCurrentEntry();
    entry.m_ObjectData.m_points[7].x = 3.0f;   // a point of the user's, before any seeds
    const auto before = entry.m_ObjectData.m_points;

    progress.cancel = true;
    EXPECT_EQ(tool.OnCreateSeeds(), -1);
    EXPECT_EQ(progress.titles, std::vector<std::string>{"Create Seeds"});
    ASSERT_EQ(entry.m_ObjectData.m_points.size(), 1u);
    EXPECT_EQ(entry.m_ObjectData.m_points.at(7).x, 3.0f);
    EXPECT_TRUE(prompts.Messages().empty());

    progress.cancel = false;
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);   // the user's point is replaced
    ASSERT_EQ(tool.OnCreateSeeds(), 25);
    prompts.ClearHistory();
    const auto seeds = entry.m_ObjectData.m_points;
    progress.cancel = true;
    EXPECT_EQ(tool.OnWatershed(), -1);
    EXPECT_EQ(progress.titles, (std::vector<std::string>{"Create Seeds", "Create Seeds", "Watershed"}));
    EXPECT_FALSE(entry.m_pLabelImage);
    EXPECT_FALSE(fs::exists(dir.Path() / "cells.001W.tif"));
    ASSERT_EQ(entry.m_ObjectData.m_points.size(), seeds.size());
    for (const auto& [id, p] : seeds) {   // neither flags nor (adjusted) places changed
        EXPECT_EQ(entry.m_ObjectData.m_points.at(id).x, p.x);
        EXPECT_EQ(entry.m_ObjectData.m_points.at(id).y, p.y);
        EXPECT_EQ(entry.m_ObjectData.m_points.at(id).flag, p.flag);
    }
    EXPECT_TRUE(prompts.Messages().empty());

    progress.cancel = false;
    EXPECT_EQ(tool.OnWatershed(), 1);
    EXPECT_TRUE(entry.m_pLabelImage);
    EXPECT_TRUE(fs::exists(dir.Path() / "cells.001W.tif"));
}

TEST_F(WatershedToolTest, NextWithLastGeneratedSeedsCarriesThemOver) {
    CKorvoDoc* doc = OpenMembranes();
    watershedDlg tool(app, doc);
    tool.m_cellDiameter = 20;
    ASSERT_EQ(tool.OnCreateSeeds(), 25);
    const std::map<int, ZPoint> seeds = doc->GetCurrentEntry()->m_ObjectData.m_points;
    bool activated = false;
    tool.m_activateChildFrame = [&] { activated = true; };
    tool.m_seedSource = watershedDlg::kUseLastGeneratedSeeds;
    tool.OnStep(CKorvoApp::kNextImage);
    EXPECT_EQ(doc->GetTitle(), "cells.002.tif");
    EXPECT_TRUE(activated);
    const auto& carried = doc->GetCurrentEntry()->m_ObjectData.m_points;
    ASSERT_EQ(carried.size(), seeds.size());
    for (const auto& [id, p] : seeds) {
        EXPECT_EQ(carried.at(id).x, p.x);
        EXPECT_EQ(carried.at(id).y, p.y);
        EXPECT_EQ(carried.at(id).iden, p.iden);
    }
    EXPECT_EQ(tool.m_seedSource, watershedDlg::kUseExistingSeeds);
    // Both images' digitisations were written: the first before the step, the second after.
    EXPECT_TRUE(fs::exists(doc->GetObjectDataFileName((dir.Path() / "cells.001.tif").string())));
    EXPECT_TRUE(fs::exists(doc->GetObjectDataFileName((dir.Path() / "cells.002.tif").string())));

    // With "Use existing Seeds" a step carries nothing: the first image's own points come back.
    doc->GetCurrentEntry()->m_ObjectData.m_points.clear();
    tool.OnStep(CKorvoApp::kPrevImage);
    EXPECT_EQ(doc->GetTitle(), "cells.001.tif");
    EXPECT_EQ(doc->GetCurrentEntry()->m_ObjectData.m_points.size(), 25u);
}

TEST_F(WatershedToolTest, LayersAndModes) {
    CKorvoDoc* doc = OpenMembranes();
    watershedDlg tool(app, doc);
    struct Case {
        int green;
        std::uint32_t colour;
    } cases[] = {{1, watershedDlg::kGreen}, {0, 0u}};
    for (const Case& c : cases) {
        tool.m_bLayerGreen = c.green;
        tool.OnLayerGreen();
        EXPECT_EQ(app.m_GlobalSettings.m_bLayerGreen, c.green != 0);
        tool.OnCreateLayer();
        ASSERT_NE(doc->ActiveLayer(), nullptr);
        EXPECT_EQ(doc->ActiveLayer()->m_colour, c.colour);
    }
    // "Edit Layers" gives the view's layer editing (the mode the menu's "Edit Layer" gives,
    // which the view's mouse acts on) on the layer chosen of the two. Before, it set a mode
    // no click acted on.
    const int second = doc->GetLayerIds().back();
    prompts.QueueNumber(second);
    tool.OnEditLayers();
    EXPECT_EQ(doc->m_settings.m_nSelectionKind, 6);
    EXPECT_EQ(doc->m_settings.m_nEditOperation, watershedDlg::kLayerEditing);
    ASSERT_NE(doc->ActiveLayer(), nullptr);
    tool.OnDelete();
    EXPECT_EQ(doc->m_settings.m_nSelectionKind, 1);
    EXPECT_EQ(doc->m_settings.m_nEditOperation, 2);
    tool.m_bAdjustSeeds = 1;
    tool.OnAdjustSeeds();
    EXPECT_TRUE(app.m_GlobalSettings.m_bAdjustSeeds);
}

}  // namespace

namespace {

// The buttons with nothing to act on say why and write nothing: "Save Layers" and "Edit
// Layers" without a layer, "Save Seeds" without seeds, and a step where the set has no image
// that way. Before, each did nothing without a word ("Edit Layers" set a mode no click acted
// on; "Save Seeds" passed over the empty mesh).
TEST_F(WatershedToolTest, ButtonsWithNothingToActOnSayWhy) {
    CKorvoDoc* doc = OpenMembranes();
    watershedDlg tool(app, doc);
    const int mode = doc->m_settings.m_nEditOperation;
    const struct {
        std::function<void()> press;
        const char* said;
    } cases[] = {
        {[&] { tool.OnSaveLayers(); }, "Save Layers: the image has no layer; nothing was written."},
        {[&] { tool.OnEditLayers(); },
         "Edit Layers: the image has no layer; create one with \"Create Layer\". Nothing was changed."},
        {[&] { tool.OnSaveSeeds(); },
         "Save Seeds: cells.001.tif has no seeds and no seed file; nothing was written."},
        {[&] { tool.OnStep(CKorvoApp::kNextRow); },
         "Digitizing Tool / Up: the set of cells.001.tif has no image above it; the tool stays on cells.001.tif."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        prompts.ClearHistory();
        c.press();
        EXPECT_EQ(prompts.Messages(), std::vector<std::string>{c.said});
    }
    EXPECT_EQ(doc->m_settings.m_nEditOperation, mode);
    EXPECT_FALSE(doc->IsModified());
    for (const auto& file : fs::recursive_directory_iterator(dir.Path()))
        if (file.is_regular_file() && file.path().parent_path().filename() != "profile")
            EXPECT_EQ(file.path().extension(), ".tif") << file.path() << " was written";
    // "Next" goes to the second image.
    prompts.ClearHistory();
    tool.OnStep(CKorvoApp::kNextImage);
    EXPECT_EQ(doc->GetCurrentEntry()->m_strName, "cells.002.tif");
    EXPECT_TRUE(prompts.Messages().empty());
}

// "Up" and "Down" do not save first: they carry the seeds kept by the last Save Seeds,
// Watershed, Previous or Next, not the points the image has now.
TEST_F(WatershedToolTest, UpAndDownCarryTheSeedsSavedLast) {
    CKorvoDoc* doc = OpenMembranes();
    watershedDlg tool(app, doc);
    tool.m_cellDiameter = 20;
    ASSERT_EQ(tool.OnCreateSeeds(), 25);
    ASSERT_TRUE(tool.OnSaveSeeds());
    auto& points = doc->GetCurrentEntry()->m_ObjectData.m_points;
    points.erase(points.begin());   // a seed deleted by hand after saving
    tool.m_seedSource = watershedDlg::kUseLastGeneratedSeeds;
    tool.OnStep(CKorvoApp::kNextRow);
    EXPECT_EQ(doc->GetCurrentEntry()->m_ObjectData.m_points.size(), 25u);
    EXPECT_EQ(tool.m_seedSource, watershedDlg::kUseExistingSeeds);
}

}  // namespace

// The points of an image are the user's work: Create Seeds and Convert ask before they go, and
// a No keeps them (and everything else) as they were.
TEST_F(WatershedToolTest, CreateSeedsAndConvertAskBeforeRemovingPoints) {
    CKorvoDoc* doc = OpenMembranes();
    app.m_GlobalSettings.m_bMultiChannel = true;
    watershedDlg tool(app, doc);
    tool.m_cellDiameter = 20;
    CImageEntry& entry = *doc->GetCurrentEntry();
    entry.m_ObjectData.m_points[7].x = 3.0f;
    prompts.QueueAnswer(korvo::PromptAnswer::No);
    EXPECT_EQ(tool.OnCreateSeeds(), -1);
    ASSERT_EQ(entry.m_ObjectData.m_points.size(), 1u);
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].buttons, korvo::PromptButtons::YesNo);

    prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    ASSERT_EQ(tool.OnCreateSeeds(), 25);
    // The seeds were written at once.
    EXPECT_TRUE(fs::exists(entry.m_strObjectDataPath));
    ASSERT_EQ(tool.OnWatershed(), 1);
    prompts.QueueAnswer(korvo::PromptAnswer::No);
    EXPECT_EQ(tool.OnConvert(), -1);
    EXPECT_FALSE(entry.m_pModel);
    EXPECT_EQ(entry.m_ObjectData.m_points.size(), 25u);
    // Agreed: the model is named after its image.
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    ASSERT_EQ(tool.OnConvert(), 1);
    ASSERT_TRUE(entry.m_pModel);
    EXPECT_EQ(entry.m_pModel->m_FileName, (dir.Path() / "cells.001.txt").string());
    // In a model document the conversion does nothing.
    doc->m_isModelDocument = 1;
    entry.m_pModel.reset();
    EXPECT_EQ(doc->ConvertWatershedToCell2D(10.0), -1);
    EXPECT_FALSE(entry.m_pModel);
}

namespace {

// The seeds in the file of one image, read as a new document would read them.
std::size_t SeedsOnDisk(const std::string& path) {
    objectdata mesh;
    mesh.ReadObjectData(path);
    return mesh.m_points.size();
}

}  // namespace

// Seeds all deleted with the tool's Delete stay deleted, whichever way the image is left and
// found again: the emptied digitisation is saved as empty. Before, the tool's Next and
// Previous did not write an emptied digitisation (the seeds came back), and "Save Seeds"
// refused it ("has no seeds; nothing was written").
TEST_F(WatershedToolTest, SeedsAllDeletedStayDeletedAfterLeavingTheImage) {
    CKorvoDoc* doc = OpenMembranes();
    watershedDlg tool(app, doc);
    tool.m_cellDiameter = 20;
    const std::string first = (dir.Path() / "cells.001.tif").string();
    const std::string file = doc->GetObjectDataFileName(first);
    const auto keys = [&](int key) {
        ViewInput input(*doc);
        const ViewInputResult result = input.KeyUp(key);
        app.StepLinkedViews(result.step, doc);
    };
    const struct {
        const char* way;
        std::function<void()> leaveAndReturn;
    } cases[] = {
        {"the tool's Next and Previous", [&] { tool.OnStep(CKorvoApp::kNextImage), tool.OnStep(CKorvoApp::kPrevImage); }},
        {"Save Seeds, then Next and Previous",
         [&] {
             EXPECT_TRUE(tool.OnSaveSeeds());
             tool.OnStep(CKorvoApp::kNextImage), tool.OnStep(CKorvoApp::kPrevImage);
         }},
        {"the keys . and ,", [&] { keys('.'), keys(','); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        ASSERT_EQ(doc->GetTitle(), "cells.001.tif");
        ASSERT_EQ(tool.OnCreateSeeds(), 25);
        ASSERT_EQ(SeedsOnDisk(file), 25u);
        tool.OnDelete();
        ViewInput(*doc).BandReleased({-10, -10, 100000, 100000});
        ASSERT_TRUE(doc->GetCurrentEntry()->m_ObjectData.m_points.empty());
        prompts.ClearHistory();
        c.leaveAndReturn();
        EXPECT_EQ(doc->GetTitle(), "cells.001.tif");
        EXPECT_TRUE(doc->GetCurrentEntry()->m_ObjectData.m_points.empty());
        EXPECT_EQ(SeedsOnDisk(file), 0u);
        EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
    }
}

// "Save Seeds" refuses only where nothing was read: an image without seeds and without a seed
// file, or one whose seed file was never loaded (automatic loading off), which stays as it is.
// Seeds read and then all deleted are saved as none.
TEST_F(WatershedToolTest, SaveSeedsRefusesOnlyWhereNothingWasRead) {
    CKorvoDoc* doc = OpenMembranes();
    watershedDlg tool(app, doc);
    tool.m_cellDiameter = 20;
    ASSERT_EQ(tool.OnCreateSeeds(), 25);
    const std::string file = doc->GetCurrentEntry()->m_strObjectDataPath;
    ASSERT_EQ(SeedsOnDisk(file), 25u);

    struct Case {
        const char* state;
        bool autoLoad;      // the digitisation is read with the image
        bool fileThere;     // the image's seed file exists when it is opened
        bool saved;         // Save Seeds writes
        std::size_t onDisk; // seeds in the file afterwards
        const char* said;   // the start of the one message, "" for none
    };
    const Case cases[] = {
        {"read, then all deleted", true, true, true, 0, ""},
        {"never read (automatic loading off)", false, true, false, 25,
         "Not saved: "},
        {"no seeds and no seed file", true, false, false, 0,
         "Save Seeds: cells.002.tif has no seeds and no seed file; nothing was written."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // A fresh document of the second image, its seed file as the case has it.
        const std::string second = (dir.Path() / "cells.002.tif").string();
        const std::string secondFile = doc->GetObjectDataFileName(second);
        fs::remove(secondFile);
        if (c.fileThere) fs::copy_file(file, secondFile);
        app.m_GlobalSettings.m_bAutoLoadObjectData = c.autoLoad;
        CKorvoDoc* other = app.OpenDocumentFile(second);
        ASSERT_NE(other, nullptr);
        watershedDlg otherTool(app, other);
        other->GetCurrentEntry()->m_ObjectData.m_points.clear();   // every seed deleted
        prompts.ClearHistory();
        EXPECT_EQ(otherTool.OnSaveSeeds(), c.saved);
        EXPECT_EQ(fs::exists(secondFile) ? SeedsOnDisk(secondFile) : 0u, c.onDisk);
        if (*c.said) {
            ASSERT_EQ(prompts.Messages().size(), 1u);
            EXPECT_EQ(prompts.Messages().front().rfind(c.said, 0), 0u) << prompts.Messages().front();
        } else {
            EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
        }
        app.CloseDocument(other);
    }
}
