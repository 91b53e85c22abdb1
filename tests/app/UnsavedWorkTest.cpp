// Work on one image of a navigated set (layers drawn, points digitised, seeds deleted) is never
// dropped without a word by leaving the image: every way of leaving it saves the work, as that
// way is meant to, or asks; Yes saves, No lets it go, Cancel stays on the image with the work.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ViewInput.h"
#include "app/WatershedTool.h"
#include "digitizing/CFileIO.h"
#include "digitizing/CImageEntry.h"
#include "digitizing/CLayerData.h"
#include "tests/app/AppFixtures.h"

namespace {

namespace fs = std::filesystem;

class UnsavedWorkTest : public AppTest {
protected:
    // Three images of one set, opened as one document with navigation on the middle one.
    CKorvoDoc* OpenMiddle() {
        for (const char* name : {"cells.001.tif", "cells.002.tif", "cells.003.tif"}) WriteImage(name, 40, 30);
        CKorvoDoc* doc = app.OpenDocumentFile((dir.Path() / "cells.002.tif").string());
        EXPECT_NE(doc, nullptr);
        return doc;
    }
    std::string Path(const char* name) const { return (dir.Path() / name).string(); }
};

// What one kind of work leaves on disk and in the image when it is found again.
struct Work {
    const char* kind;          // as the question names it
    std::function<void(CKorvoDoc&)> make;
    std::function<std::size_t(CKorvoDoc&)> inMemory;   // the work's size in the current image
    std::function<std::size_t(CKorvoDoc&, const std::string&)> onDisk;   // in the image's files
    std::size_t made;          // the size once made
    std::size_t before;        // the size the files held before the work
};

std::size_t LayerPoints(const LayerMap& layers) {
    std::size_t n = 0;
    for (const auto& [id, layer] : layers) n += layer->m_points.size() + 1;   // an empty layer counts
    return n;
}

}  // namespace

TEST_F(UnsavedWorkTest, LeavingAnImageSavesItsWorkOrAsks) {
    const Work works[] = {
        {"its layers (1)",
         [](CKorvoDoc& doc) {
             doc.OnCreateLayer();
             ViewInput input(doc);
             input.LeftPress(5, 5), input.LeftPress(20, 8), input.LeftPress(12, 20);
         },
         [](CKorvoDoc& doc) { return doc.CurrentLayers() ? LayerPoints(*doc.CurrentLayers()) : 0; },
         [](CKorvoDoc& doc, const std::string& image) {
             LayerMap read;
             CFileIO().ReadLayerData(doc.GetLayerDataFileName(image, fs::path(image).filename().string()), read);
             return LayerPoints(read);
         },
         4, 0},
        {"its digitisation",
         [](CKorvoDoc& doc) {
             doc.m_settings.m_nSelectionKind = 1;
             doc.m_settings.m_nEditOperation = 3;   // Add
             ViewInput input(doc);
             input.LeftPress(5, 5), input.LeftPress(20, 8);
         },
         [](CKorvoDoc& doc) { return doc.GetCurrentEntry()->m_ObjectData.m_points.size(); },
         [](CKorvoDoc& doc, const std::string& image) {
             objectdata mesh;
             mesh.ReadObjectData(doc.GetObjectDataFileName(image));
             return mesh.m_points.size();
         },
         2, 0},
    };
    struct Way {
        const char* name;
        std::function<void(CKorvoDoc&, watershedDlg&)> leave;
        const char* to;                  // the image it goes to
        std::vector<const char*> saves;  // the kinds of work it saves without asking
    };
    const auto key = [this](CKorvoDoc& doc, int k) {
        ViewInput input(doc);
        app.StepLinkedViews(input.KeyUp(k).step, &doc);
    };
    const Way ways[] = {
        {"the key .", [&](CKorvoDoc& doc, watershedDlg&) { key(doc, '.'); }, "cells.003.tif", {"its digitisation"}},
        {"the key ,", [&](CKorvoDoc& doc, watershedDlg&) { key(doc, ','); }, "cells.001.tif", {"its digitisation"}},
        {"the tool's Next", [](CKorvoDoc&, watershedDlg& tool) { tool.OnStep(CKorvoApp::kNextImage); }, "cells.003.tif",
         {"its digitisation", "its layers (1)"}},
        {"the tool's Previous", [](CKorvoDoc&, watershedDlg& tool) { tool.OnStep(CKorvoApp::kPrevImage); },
         "cells.001.tif", {"its digitisation", "its layers (1)"}},
        {"going to an image", [](CKorvoDoc& doc, watershedDlg&) { doc.MoveToImage(0); }, "cells.001.tif", {}},
    };
    const korvo::PromptAnswer answers[] = {korvo::PromptAnswer::Cancel, korvo::PromptAnswer::No,
                                           korvo::PromptAnswer::Yes};
    for (const Work& work : works)
        for (const Way& way : ways)
            for (korvo::PromptAnswer answer : answers) {
                const bool saves = std::find_if(way.saves.begin(), way.saves.end(), [&](const char* k) {
                                       return std::string(k) == work.kind;
                                   }) != way.saves.end();
                if (saves && answer != korvo::PromptAnswer::Yes) continue;   // nothing is asked
                SCOPED_TRACE(std::string(work.kind) + " left by " + way.name + ", answer " +
                             std::to_string(static_cast<int>(answer)));
                for (const auto& file : fs::recursive_directory_iterator(dir.Path()))
                    if (file.path().extension() == ".O" || file.path().extension() == ".lay") fs::remove(file.path());
                CKorvoDoc* doc = OpenMiddle();
                ASSERT_NE(doc, nullptr);
                watershedDlg tool(app, doc);
                work.make(*doc);
                ASSERT_EQ(work.inMemory(*doc), work.made);
                prompts.ClearHistory();
                if (!saves) prompts.QueueAnswer(answer);
                way.leave(*doc, tool);

                const bool stays = !saves && answer == korvo::PromptAnswer::Cancel;
                const bool saved = saves || answer == korvo::PromptAnswer::Yes;
                if (saves) {
                    EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
                } else {
                    ASSERT_EQ(prompts.History().size(), 1u);
                    EXPECT_EQ(prompts.History()[0].buttons, korvo::PromptButtons::YesNoCancel);
                    EXPECT_NE(prompts.History()[0].text.find(std::string("cells.002.tif has work that is not saved: ") +
                                                             work.kind),
                              std::string::npos)
                        << prompts.History()[0].text;
                }
                EXPECT_EQ(doc->GetTitle(), stays ? "cells.002.tif" : way.to);
                if (stays) EXPECT_EQ(work.inMemory(*doc), work.made) << "the work stays in hand";
                EXPECT_EQ(work.onDisk(*doc, Path("cells.002.tif")), stays || !saved ? work.before : work.made);
                // Found again, the image shows what its files hold: the work saved, or none.
                if (!stays) {
                    prompts.ClearHistory();
                    doc->MoveToImage(1);
                    EXPECT_EQ(doc->GetTitle(), "cells.002.tif");
                    EXPECT_EQ(work.inMemory(*doc), saved ? work.made : work.before);
                    EXPECT_TRUE(prompts.Messages().empty()) << prompts.Messages().front();
                }
                app.CloseDocument(doc);
            }
}

// Layers read from their file and then all deleted are work too: leaving asks, and
// "Save ALL LayerData" writes the emptied set, so that the layers do not come back. Before,
// an image without layers wrote no file and the deleted layers were read again.
TEST_F(UnsavedWorkTest, LayersAllDeletedAreSavedAsNone) {
    CKorvoDoc* doc = OpenMiddle();
    ASSERT_NE(doc, nullptr);
    doc->OnCreateLayer();
    ViewInput(*doc).LeftPress(5, 5);
    ASSERT_TRUE(doc->OnSaveAllLayerData());
    app.CloseDocument(doc);

    doc = app.OpenDocumentFile(Path("cells.002.tif"));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->HasLayer()) << "read with the image";
    EXPECT_TRUE(doc->UnsavedImageWork(doc->m_currentIndex).empty());
    doc->OnDeleteLayer();
    ASSERT_FALSE(doc->HasLayer());
    EXPECT_EQ(doc->UnsavedImageWork(doc->m_currentIndex), std::vector<std::string>{"its layers (all deleted)"});
    ASSERT_TRUE(doc->OnSaveAllLayerData());
    EXPECT_TRUE(doc->UnsavedImageWork(doc->m_currentIndex).empty());
    app.CloseDocument(doc);

    doc = app.OpenDocumentFile(Path("cells.002.tif"));
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->HasLayer()) << "the deleted layer came back";
}

// End and Home in list mode remove the images after or before the current one: their layers
// not saved are asked about once; Cancel keeps every image, No lets the work go, Yes saves it.
// Before, the images went with their work without a word.
TEST_F(UnsavedWorkTest, RemovingOtherImagesAsksAboutTheirWork) {
    for (const char* name : {"list/a.001.tif", "list/a.002.tif", "list/a.003.tif"}) WriteImage(name, 40, 30);
    const struct {
        int key;
        int drawnOn;          // the image given a layer
        const char* image;    // its name
    } keys[] = {{ViewInput::kEnd, 2, "a.003.tif"}, {ViewInput::kHome, 0, "a.001.tif"}};
    for (const auto& k : keys)
        for (korvo::PromptAnswer answer :
             {korvo::PromptAnswer::Cancel, korvo::PromptAnswer::No, korvo::PromptAnswer::Yes}) {
            SCOPED_TRACE(std::string(k.image) + ", answer " + std::to_string(static_cast<int>(answer)));
            for (const auto& file : fs::recursive_directory_iterator(dir.Path()))
                if (file.path().extension() == ".lay") fs::remove(file.path());
            CKorvoDoc doc(app);
            for (const char* name : {"a.001.tif", "a.002.tif", "a.003.tif"})
                ASSERT_EQ(doc.LoadImageFile((dir.Path() / "list" / name).string()), 1);
            doc.m_navigationOn = false;
            doc.SetCurrentImage(k.drawnOn);
            doc.OnCreateLayer();
            ViewInput(doc).LeftPress(5, 5);
            doc.m_settings.m_nEditOperation = 0;
            doc.SetCurrentImage(1);
            prompts.ClearHistory();
            prompts.QueueAnswer(answer);
            ViewInput(doc).KeyUp(k.key);
            ASSERT_EQ(prompts.History().size(), 1u);
            EXPECT_NE(prompts.History()[0].text.find(std::string(k.image) + ": its layers (1)"), std::string::npos)
                << prompts.History()[0].text;
            EXPECT_EQ(doc.GetEntryCount(), answer == korvo::PromptAnswer::Cancel ? 3 : 2);
            EXPECT_EQ(doc.GetCurrentEntry()->m_strName, "a.002.tif");
            const std::string layerFile = doc.GetLayerDataFileName((dir.Path() / "list" / k.image).string(), k.image);
            EXPECT_EQ(fs::exists(layerFile), answer == korvo::PromptAnswer::Yes);
        }
}
