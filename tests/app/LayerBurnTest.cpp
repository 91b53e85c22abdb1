// The layer commands that draw and burn layers (create, close, combine into the image), the
// walls they make for the flood, the distinct file-set keys of a document and "Set Selected
// To ...", run through the command table on documents opened from files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "digitizing/CImageEntry.h"
#include "app/CImageChannelControlDlg.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ModelEditDialogs.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "images/ImageFunc.h"
#include "tests/app/AppFixtures.h"

namespace {

namespace fs = std::filesystem;

std::unique_ptr<CLayerData> Layer(std::vector<Vector2> points, std::uint32_t colour = 255) {
    auto layer = std::make_unique<CLayerData>();
    layer->m_points = std::move(points);
    layer->m_pointIds.assign(layer->m_points.size(), -1);
    layer->m_colour = colour;
    return layer;
}

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SetSelectedDialogs : public DialogHost {
public:
    std::function<bool(CSetSelectedToDlg&)> answer;
    bool RunSetSelectedTo(CSetSelectedToDlg& d) override { return answer && answer(d); }
};

class LayerBurn : public AppTest {
protected:
    LayerBurn() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
    }
    CKorvoDoc* Open(const std::string& relative = "d/cells.t1.tif") {
        path = WriteImage(relative, 40, 30, 100);
        doc = app.OpenDocumentFile(path);
        return doc;
    }
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }
    LayerMap& Layers() { return *doc->CurrentLayers(); }
    const Image& Shown() { return *doc->GetCurrentEntry()->m_pImage; }

    static constexpr int kCreateLayer = 32836, kEditLayer = 32847, kCloseCurve = 32838, kDoNothing = 32846,
                         kCombine = 33017, kSetSelectedTo = 33047;
    CommandRegistry commands;
    SetSelectedDialogs dialogs;
    CKorvoDoc* doc = nullptr;
    std::string path;
};

}  // namespace

TEST_F(LayerBurn, CreateLayerTakesTheNextIdAndStartsAnOpenCurve) {
    ASSERT_TRUE(Open());
    Layers()[1] = Layer({{1, 1}, {5, 5}});
    Layers()[4] = Layer({{2, 2}, {6, 6}});
    doc->m_settings.m_nEditOperation = 3;
    ASSERT_TRUE(Run(kCreateLayer));
    ASSERT_EQ(Layers().size(), 3u);
    ASSERT_TRUE(Layers().count(5));
    EXPECT_EQ(*doc->CurrentActiveLayerId(), 5);
    EXPECT_FALSE(Layers()[5]->m_closed);
    EXPECT_TRUE(Layers()[5]->m_points.empty());
    EXPECT_EQ(doc->m_settings.m_nEditOperation, 9);
    EXPECT_EQ(doc->m_settings.m_nPreviousEditMode, 3);
}

TEST_F(LayerBurn, CloseCurveTogglesOnlyWhileALayerIsEdited) {
    ASSERT_TRUE(Open());
    Layers()[2] = Layer({{1, 1}, {20, 5}, {10, 20}});
    CommandContext context{&app, doc};
    EXPECT_FALSE(commands.IsEnabled(kCloseCurve, context));
    EXPECT_FALSE(doc->CloseCurveText());
    ASSERT_TRUE(Run(kEditLayer));   // the only layer becomes active
    ASSERT_EQ(doc->m_settings.m_nEditOperation, 10);
    EXPECT_TRUE(commands.IsEnabled(kCloseCurve, context));
    EXPECT_EQ(doc->CloseCurveText().value_or(""), "     Close Curve");
    ASSERT_TRUE(Run(kCloseCurve));
    EXPECT_TRUE(Layers()[2]->m_closed);
    EXPECT_EQ(commands.MenuText(kCloseCurve, context).value_or(""), "     Open Curve");
    ASSERT_TRUE(Run(kCloseCurve));
    EXPECT_FALSE(Layers()[2]->m_closed);
    // Do Nothing leaves editing: the item greys and no layer is active.
    ASSERT_TRUE(Run(kDoNothing));
    EXPECT_FALSE(commands.IsEnabled(kCloseCurve, context));
    EXPECT_EQ(*doc->CurrentActiveLayerId(), -1);
}

// "As Green" off turns the curve black; on, it takes the image's largest value by its
// significant bits (a 16-bit image of values below 256 reads with 8: 255). The file is
// replaced only after the user agreed, and the layers go.
TEST_F(LayerBurn, CombineLayerIntoImageBurnsTheCurveAndReplacesTheFileWhenAgreed) {
    struct Case {
        bool green;
        std::uint16_t expected;
    };
    for (const Case c : {Case{false, 0}, Case{true, 255}}) {
        SCOPED_TRACE(c.green);
        ASSERT_TRUE(Open(c.green ? "g/cells.tif" : "b/cells.tif"));
        app.m_GlobalSettings.m_bLayerGreen = c.green;
        Layers()[1] = Layer({{2, 10}, {20, 10}, {38, 10}});
        const std::string before = Bytes(path);

        prompts.QueueAnswer(korvo::PromptAnswer::No);
        Run(kCombine);
        EXPECT_EQ(Bytes(path), before);
        EXPECT_EQ(Layers().size(), 1u);
        EXPECT_EQ(Shown().Get(20, 10), 20 + 10 + 100);

        prompts.QueueAnswer(korvo::PromptAnswer::Yes);
        Run(kCombine);
        EXPECT_TRUE(Layers().empty());
        EXPECT_EQ(Shown().Get(20, 10), c.expected);
        EXPECT_EQ(Shown().Get(20, 20), 20 + 20 + 100);
        std::unique_ptr<Image> reread;
        ASSERT_EQ(CImageLoader().LoadImage(reread, path), CImageLoader::kLoaded);
        EXPECT_EQ(reread->Get(20, 10), c.expected);
        EXPECT_EQ(reread->Get(20, 20), 20 + 20 + 100);
    }
}

TEST_F(LayerBurn, CombineWithoutAChangedPixelLeavesTheFileAloneAndAsksNothing) {
    ASSERT_TRUE(Open());
    app.m_GlobalSettings.m_bLayerGreen = false;
    Layers()[1] = Layer({{2, 10}, {20, 10}, {38, 10}});
    // The pixels are made black once; combining the same curve again changes none.
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    Run(kCombine);
    const auto written = fs::last_write_time(path);
    const std::string before = Bytes(path);
    prompts.ClearHistory();
    Layers()[1] = Layer({{2, 10}, {20, 10}, {38, 10}});
    Run(kCombine);
    EXPECT_TRUE(prompts.History().empty());
    EXPECT_EQ(Bytes(path), before);
    EXPECT_EQ(fs::last_write_time(path), written);
    EXPECT_TRUE(Layers().empty());
}

TEST_F(LayerBurn, BurningSetsColourZeroLayersBlackBesideTheOthers) {
    ASSERT_TRUE(Open());
    Layers()[1] = Layer({{2, 10}, {38, 10}}, 255);
    Layers()[2] = Layer({{2, 20}, {38, 20}}, 0);
    std::unique_ptr<Image> copy;
    ASSERT_EQ(CImageLoader::CopyImage(copy, &Shown()), 0);
    doc->BurnLayersIntoImage(*copy);
    EXPECT_EQ(copy->Get(20, 10), 255);   // the largest value of 8 significant bits
    EXPECT_EQ(copy->Get(20, 20), 0);
    EXPECT_EQ(copy->Get(20, 15), 20 + 15 + 100);
    EXPECT_EQ(Layers().size(), 2u);   // the layers stay
}

// A channel set shows the composite of its channels. After Combine the view's next drawing
// rebuilds it, so the burnt curve shows at once and not only once the set is reopened; the
// burn of the watershed step marks it too.
TEST_F(LayerBurn, CombineInAChannelSetShowsTheBurntCurveAtTheNextDrawing) {
    path = WriteImage("mc/cells_C1.tif", 40, 30, 100);
    for (int c = 2; c <= 4; ++c) WriteImage("mc/cells_C" + std::to_string(c) + ".tif", 40, 30, 0);
    doc = app.OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(app.m_GlobalSettings.m_bMultiChannel);
    app.m_GlobalSettings.m_bShowChannel[2] = false;   // yellow would add into green too
    app.m_GlobalSettings.m_bShowChannel[3] = false;
    app.m_GlobalSettings.m_bLayerGreen = false;
    ASSERT_TRUE(ComposeChannelDisplay(*doc));   // the first drawing
    ASSERT_EQ(Shown().GetSample(20, 10, kSampleGreen), 20 + 10 + 100);

    Layers()[1] = Layer({{2, 10}, {20, 10}, {38, 10}});
    prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    Run(kCombine);
    std::unique_ptr<Image> reread;
    ASSERT_EQ(CImageLoader().LoadImage(reread, path), CImageLoader::kLoaded);
    ASSERT_EQ(reread->Get(20, 10), 0);
    EXPECT_TRUE(ComposeChannelDisplay(*doc));   // the next drawing
    EXPECT_EQ(Shown().GetSample(20, 10, kSampleGreen), 0);
    EXPECT_EQ(Shown().GetSample(20, 20, kSampleGreen), 20 + 20 + 100);
    // The channel's display remade from the channel (a brightness move) keeps the curve, as
    // after a reopen.
    CImageChannelControlDlg(app, doc).OnBrightness(0, 50);
    EXPECT_TRUE(ComposeChannelDisplay(*doc));
    EXPECT_EQ(Shown().GetSample(20, 10, kSampleGreen), 0);

    Layers()[1] = Layer({{2, 20}, {38, 20}});
    std::unique_ptr<Image> copy;
    ASSERT_EQ(CImageLoader::CopyImage(copy, doc->GetCurrentEntry()->m_pDisplayImage[0].get()), 0);
    doc->BurnLayersIntoImage(*copy);
    EXPECT_TRUE(doc->m_settings.m_bRebuildDisplayImage);
}

// Before a flood the largest value is kept for the walls: an 8-bit image's 255 becomes 254.
TEST_F(LayerBurn, WallsAloneHoldTheLargestValueBeforeTheFlood) {
    std::unique_ptr<Image> image;
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 30, 30, 255), 0);
    image->Set(3, 3, 100);
    LayerMap layers;
    layers[1] = Layer({{0, 15}, {29, 15}});
    CKorvoDoc::MarkLayerWalls(*image, layers);
    EXPECT_EQ(image->Get(5, 5), 254);
    EXPECT_EQ(image->Get(3, 3), 100);
    EXPECT_EQ(image->Get(15, 15), 255);
}

TEST_F(LayerBurn, DistinctTimeAndViewKeysInAscendingOrder) {
    const std::string first = WriteImage("s/emb_T005_P002.tif");
    WriteImage("s/emb_T001_P002.tif");
    WriteImage("s/emb_T005_P007.tif");
    doc = app.OpenDocumentFile(first);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->LoadImageFile((dir.Path() / "s/emb_T001_P002.tif").string()), 1);
    ASSERT_EQ(doc->LoadImageFile((dir.Path() / "s/emb_T005_P007.tif").string()), 1);
    std::vector<int> keys = {99};
    EXPECT_EQ(doc->GetDistinctTimeKeys(keys), 2);
    EXPECT_EQ(keys, (std::vector<int>{99, 1, 5}));   // appended
    keys.clear();
    EXPECT_EQ(doc->GetDistinctViewKeys(keys), 2);
    EXPECT_EQ(keys, (std::vector<int>{2, 7}));
}

TEST_F(LayerBurn, SetSelectedToGivesTheChosenColourAndTypeToSelectedCells) {
    struct Case {
        std::string type;
        bool edit;
        int r, g, b;
        std::string expectedType;
    };
    // OK untouched: (128, 128, 0) and "Normal"; an empty type is passed on as it is.
    for (const Case& c : {Case{"", false, 128, 128, 0, "Normal"}, Case{"", true, 10, 20, 30, ""}}) {
        ASSERT_TRUE(Open(c.edit ? "m/b.tif" : "m/a.tif"));
        auto model = std::make_unique<CMekonData>();
        for (int id : {1, 2}) {
            auto cell = std::make_unique<Cell2D>();
            cell->m_ID = id;
            cell->m_Selected = id == 1;
            model->m_Elements[id] = std::move(cell);
        }
        doc->GetCurrentEntry()->m_pModel = std::move(model);
        dialogs.answer = [&](CSetSelectedToDlg& d) {
            EXPECT_EQ(d.m_CellType, "Normal");
            EXPECT_EQ(d.m_Colour, 0x008080u);
            if (c.edit) {
                d.m_CellType = c.type;
                d.m_Colour = 10 | (20 << 8) | (30 << 16);
            }
            return true;
        };
        ASSERT_TRUE(Run(kSetSelectedTo));
        const auto* one = dynamic_cast<const Cell2D*>(doc->GetCurrentEntry()->m_pModel->FindElement(1));
        const auto* two = dynamic_cast<const Cell2D*>(doc->GetCurrentEntry()->m_pModel->FindElement(2));
        ASSERT_TRUE(one && two);
        EXPECT_FALSE(one->m_Selected);
        EXPECT_EQ(one->m_CellType, c.expectedType);
        EXPECT_EQ(one->m_Color[0], c.r);
        EXPECT_EQ(one->m_Color[1], c.g);
        EXPECT_EQ(one->m_Color[2], c.b);
        EXPECT_TRUE(two->m_Selected ? false : two->m_Color[0] == 0);   // not selected: untouched
    }
}

// "Save ALL LayerData" writes the layer file of every image with layers, and none for an
// image without; no layer stays active.
TEST_F(LayerBurn, SaveAllLayerDataWritesOnlyImagesWithLayers) {
    const std::string first = WriteImage("all/cells.001.tif", 20, 20);
    WriteImage("all/cells.002.tif", 20, 20);
    doc = app.OpenDocumentFile(first);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->LoadImageFile((dir.Path() / "all" / "cells.002.tif").string()), 1);
    Layers()[1] = Layer({{1, 1}, {10, 10}});
    doc->SetActiveLayer(1);
    ASSERT_TRUE(Run(32850));
    const fs::path folder = dir.Path() / "all" / "ObjectData";
    const int current = fs::exists(folder / "cells.001.lay") + fs::exists(folder / "cells.002.lay");
    EXPECT_EQ(current, 1);
    // The active layer is hidden, not let go of.
    EXPECT_EQ(*doc->CurrentActiveLayerId(), 1);
    EXPECT_FALSE(Layers()[1]->m_active);
}

// Channel 1's brightness and contrast only change how it is shown: Combine burns the curve into
// the channel as it was read, so the file holds what it held plus the curve whatever the
// contrast, and the display is remade from it with the contrast the user set.
TEST_F(LayerBurn, CombineInAChannelSetWritesTheChannelAsReadPlusTheCurve) {
    struct Case {
        int contrast;
        bool green;
    };
    const Case cases[] = {{50, false}, {50, true}, {90, false}, {90, true}};
    int n = 0;
    for (const Case c : cases) {
        SCOPED_TRACE(::testing::Message() << "contrast " << c.contrast << " green " << c.green);
        const std::string folder = "mcc" + std::to_string(n++) + "/";
        path = WriteImage(folder + "cells_C1.tif", 40, 30, 100);
        for (int k = 2; k <= 4; ++k) WriteImage(folder + "cells_C" + std::to_string(k) + ".tif", 40, 30, 0);
        doc = app.OpenDocumentFile(path);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(app.m_GlobalSettings.m_bMultiChannel);
        app.m_GlobalSettings.m_bLayerGreen = c.green;
        CImageChannelControlDlg(app, doc).OnContrast(0, c.contrast);
        const CImageEntry& entry = *doc->GetCurrentEntry();
        if (c.contrast != 50) ASSERT_NE(entry.m_pDisplayImage[0]->Get(5, 5), 5 + 5 + 100);   // the view differs

        // "As Green" sets the largest value of the channel's significant bits (16 as read).
        const std::uint16_t largest =
            static_cast<std::uint16_t>((1u << entry.m_pChannelImage[0]->GetSignificantBits()) - 1u);
        Layers()[1] = Layer({{2, 10}, {20, 10}, {38, 10}});
        const auto curve = CKorvoDoc::LayerCurvePixels(*Layers()[1]);
        prompts.QueueAnswer(korvo::PromptAnswer::Yes);
        ASSERT_TRUE(Run(kCombine));
        std::unique_ptr<Image> reread;
        ASSERT_EQ(CImageLoader().LoadImage(reread, path), CImageLoader::kLoaded);
        std::unique_ptr<Image> expected;
        ASSERT_EQ(CImageLoader::CreateImage(expected, kImageMono16, kFormatTiff, 40, 30, 0), 0);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) expected->Set(x, y, static_cast<std::uint16_t>(x + y + 100));
        for (const auto& [x, y] : curve) expected->Set(x, y, c.green ? largest : 0);
        int differing = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) differing += reread->Get(x, y) != expected->Get(x, y);
        EXPECT_EQ(differing, 0);
        // The channel held is the file; its display is the channel after the contrast.
        std::unique_ptr<Image> shown;
        ASSERT_EQ(CImageLoader::CopyImage(shown, reread.get()), 0);
        ImageFunc().ApplyBrightnessContrast(reread.get(), 50, static_cast<unsigned>(c.contrast), shown.get());
        int channelDiffers = 0, displayDiffers = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                channelDiffers += entry.m_pChannelImage[0]->Get(x, y) != reread->Get(x, y);
                displayDiffers += entry.m_pDisplayImage[0]->Get(x, y) != shown->Get(x, y);
            }
        EXPECT_EQ(channelDiffers, 0);
        EXPECT_EQ(displayDiffers, 0);
        app.m_GlobalSettings.m_nChannelContrast[0] = 50;
    }
}
