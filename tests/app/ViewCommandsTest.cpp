// The document's mode commands (selection kinds, edit operations, layer point operations),
// the zoom steps and the zoom box, and the slide show and cropping settings, run through the
// command table.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "digitizing/CImageEntry.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ViewCommands.h"
#include "images/SmallImageDialogs.h"
#include "tests/app/AppFixtures.h"

namespace {

class ScriptedDialogs : public DialogHost {
public:
    // A function left unset counts as Cancel: the overrides below test it before calling, because
    // calling an empty std::function throws.
    std::function<bool(CZoomDlg&)> zoom;
    std::function<bool(CSlideShowSettingsDlg&)> slideShow;
    std::function<bool(CCroppingSettingsDlg&)> cropping;
    bool RunZoom(CZoomDlg& d) override { return zoom && zoom(d); }
    bool RunSlideShowSettings(CSlideShowSettingsDlg& d) override { return slideShow && slideShow(d); }
    bool RunCroppingSettings(CCroppingSettingsDlg& d) override { return cropping && cropping(d); }
};

class ViewCommands : public AppTest {
protected:
    // The base class is built before the members, so app already exists when doc takes it. The
    // dialogs pointer and the callback capturing this both refer to the fixture, so they are
    // usable only while it lives.
    ViewCommands() : doc(app) {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
        app.m_showZoomText = [this](const std::string& text) { zoomBox = text; };
    }
    // The document holds one entry with an in-memory grey image of that size.
    void WithImage(int width, int height) {
        auto entry = std::make_unique<CImageEntry>();
        // ASSERT_EQ needs a void function, and on failure it leaves just this helper; the calling
        // test runs on.
        ASSERT_EQ(CImageLoader::CreateImage(entry->m_pImage, kImageMono8, kFormatTiff, width, height, 0), 0);
        // The entry is appended, while the index below is set to 0 and the layer vectors are sized
        // for one image. Call this on a document without entries, or clear them first as the far
        // zoom test does.
        doc.m_entries.push_back(std::move(entry));
        doc.m_layerMaps.resize(1);
        // -1 means that no layer is active; letting a layer go brings the same value back.
        doc.m_activeLayerIds.assign(1, -1);
        doc.m_currentIndex = 0;
        doc.m_drawWidth = width;
        doc.m_drawHeight = height;
    }
    // True means that the command ran, not that it changed something: a refused zoom step and a
    // cancelled dialog also give true, while a greyed row gives false.
    bool Run(int id) {
        CommandContext context{&app, &doc};
        return commands.Execute(id, context);
    }
    bool Enabled(int id) { return commands.IsEnabled(id, CommandContext{&app, &doc}); }
    bool Checked(int id) { return commands.IsChecked(id, CommandContext{&app, &doc}); }
    Settings& S() { return doc.m_settings; }

    CKorvoDoc doc;
    CommandRegistry commands;
    ScriptedDialogs dialogs;
    std::string zoomBox;
};

TEST_F(ViewCommands, SelectionKindsAndEditOperationsSetTheModeAndShowItAsTheCheckedItem) {
    WithImage(8, 6);
    const struct {
        int id;
        // A pointer to member lets one table cover both settings; S().*c.field reads whichever one
        // the row names.
        int Settings::*field;
        int value;
    } cases[] = {
        {32778, &Settings::m_nSelectionKind, 0}, {32779, &Settings::m_nSelectionKind, 1},
        {32780, &Settings::m_nSelectionKind, 2}, {32781, &Settings::m_nSelectionKind, 3},
        {32790, &Settings::m_nSelectionKind, 4}, {32820, &Settings::m_nSelectionKind, 5},
        {33026, &Settings::m_nSelectionKind, 6}, {33033, &Settings::m_nSelectionKind, 7},
        {32782, &Settings::m_nEditOperation, 0}, {32783, &Settings::m_nEditOperation, 1},
        {32785, &Settings::m_nEditOperation, 2}, {32784, &Settings::m_nEditOperation, 3},
        {32795, &Settings::m_nEditOperation, 4}, {32796, &Settings::m_nEditOperation, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(Run(c.id));
        EXPECT_EQ(S().*c.field, c.value);
        EXPECT_TRUE(Checked(c.id));
    }
    EXPECT_FALSE(Checked(32779));   // the last kind chosen was 7

    // "SetHomeView": operation 7 and the warning that the whole set must be loaded.
    ASSERT_TRUE(Run(32823));
    EXPECT_EQ(S().m_nEditOperation, 7);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
    // message starts with this text.
    EXPECT_EQ(prompts.Messages()[0].rfind("Changing Home Views of Points\nWill only Work Properly if", 0), 0u);

    // "Zoom Rubberband" keeps the operation to come back to.
    ASSERT_TRUE(Run(KorvoCommandId::kZoomRubberband));
    EXPECT_EQ(S().m_nEditOperation, 8);
    // The 7 is the operation SetHomeView set just before.
    EXPECT_EQ(S().m_nPreviousEditMode, 7);
}

TEST_F(ViewCommands, LayerPointOperationsOnlyFromEditLayerAndTheRepeatingOnesToggle) {
    WithImage(8, 6);
    S().m_nEditOperation = 4;
    for (int id : {32839, 32840, 32841, 32842, 32849, 32851}) EXPECT_FALSE(Enabled(id)) << id;

    const struct {
        int id;
        int mode;
        bool repeating;
    } cases[] = {{32839, 11, false}, {32840, 12, true}, {32841, 13, false},
                 {32842, 14, true},  {32849, 15, false}, {32851, 16, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Each row starts again from 10, the layer editing mode, because the previous row may have
        // left a mode in which these commands are greyed.
        S().m_nEditOperation = 10;
        ASSERT_TRUE(Run(c.id));
        EXPECT_EQ(S().m_nEditOperation, c.mode);
        // A one-time operation is greyed as soon as its own mode replaces 10. A repeating one must
        // stay enabled, or it could not be chosen again to switch itself off.
        EXPECT_EQ(Enabled(c.id), c.repeating);
        if (!c.repeating) continue;
        EXPECT_TRUE(Checked(c.id));
        // Chosen again it switches back to editing the layer.
        ASSERT_TRUE(Run(c.id));
        EXPECT_EQ(S().m_nEditOperation, 10);
    }
}

TEST_F(ViewCommands, CreateLayerMakesAnEmptyActiveLayerAndEscapeLikeDoNothingLetsItGo) {
    WithImage(8, 6);
    ASSERT_TRUE(Run(32836));
    EXPECT_EQ(S().m_nEditOperation, 9);
    ASSERT_EQ(doc.CurrentLayers()->size(), 1u);
    EXPECT_EQ(*doc.CurrentActiveLayerId(), 1);
    EXPECT_TRUE(doc.ActiveLayer()->m_active);
    ASSERT_TRUE(Run(32846));
    EXPECT_EQ(S().m_nEditOperation, 0);
    EXPECT_EQ(*doc.CurrentActiveLayerId(), -1);
    // Letting go clears both the active id and the layer's own flag, but the layer stays in the
    // map under id 1.
    EXPECT_FALSE(doc.CurrentLayers()->at(1)->m_active);
}

TEST_F(ViewCommands, ZoomInStopsBeforeTheDrawingReaches32768PixelsAndTheBoxShowsEveryStep) {
    WithImage(10000, 10000);
    ASSERT_TRUE(Run(KorvoCommandId::kZoomIn));
    EXPECT_EQ(S().m_dZoomX, 2.0);
    EXPECT_EQ(doc.m_drawWidth, 20000);
    EXPECT_EQ(zoomBox, "200%");
    // Emptied so that a refused step can be told from one that shows 200% again.
    zoomBox.clear();
    ASSERT_TRUE(Run(KorvoCommandId::kZoomIn));   // 40000 pixels: refused
    EXPECT_EQ(S().m_dZoomX, 2.0);
    EXPECT_EQ(doc.m_drawWidth, 20000);
    EXPECT_EQ(zoomBox, "");

    ASSERT_TRUE(Run(KorvoCommandId::kZoomOut));
    EXPECT_EQ(zoomBox, "100%");
    ASSERT_TRUE(Run(KorvoCommandId::kZoomOut));
    EXPECT_EQ(S().m_dZoomY, 0.5);
    EXPECT_EQ(doc.m_drawHeight, 5000);
    EXPECT_EQ(zoomBox, "50%");
    ASSERT_TRUE(Run(KorvoCommandId::kZoomPrevious));
    EXPECT_EQ(S().m_dZoomX, 1.0);
    // Zoom Previous swaps the two zooms: 0.5 and 1.0 become 1.0 and 0.5, so running it twice
    // returns to the start.
    EXPECT_EQ(S().m_dPrevZoomX, 0.5);
    EXPECT_EQ(doc.m_drawWidth, 10000);
    ASSERT_TRUE(Run(KorvoCommandId::kZoomOut));
    ASSERT_TRUE(Run(KorvoCommandId::kOriginalSize));
    EXPECT_EQ(S().m_dZoomX, 1.0);
    EXPECT_EQ(doc.m_drawWidth, 10000);
    EXPECT_EQ(zoomBox, "100%");
}

// Zooming out until the drawing is a pixel or less across, then back: "Original Size", "Zoom
// Previous" and "Zoom In" draw an image at its size times the zoom again, and a model document
// at its 1000 x 800 times the zoom, not at the truncated remains of the small drawing.
TEST_F(ViewCommands, FarZoomOutAndBackGivesTheDrawingItsWholeSize) {
    struct Case {
        const char* what;
        bool model;
        int width, height;   // at zoom 1
    };
    const Case cases[] = {{"image", false, 64, 48}, {"model document", true, 1000, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // WithImage appends, so the entry of the previous case has to go first; the zooms are
        // reset because Original Size and Zoom Previous depend on them.
        doc.m_entries.clear();
        S().m_dZoomX = S().m_dZoomY = S().m_dPrevZoomX = S().m_dPrevZoomY = 1.0;
        if (c.model) {
            doc.m_entries.push_back(std::make_unique<CImageEntry>());
            doc.m_currentIndex = 0;
            doc.m_isModelDocument = 1;
            doc.m_drawWidth = c.width;
            doc.m_drawHeight = c.height;
        } else {
            WithImage(c.width, c.height);
        }
        for (int k = 0; k < 12; ++k) ASSERT_TRUE(Run(KorvoCommandId::kZoomOut));
        // Twelve halvings divide by 4096, and the integer division gives 0 for both 64 and 1000.
        // Nothing of the size is left in the drawing to scale back up from.
        EXPECT_EQ(doc.m_drawWidth, c.width / 4096);
        ASSERT_TRUE(Run(KorvoCommandId::kOriginalSize));
        EXPECT_EQ(doc.m_drawWidth, c.width);
        EXPECT_EQ(doc.m_drawHeight, c.height);
        // The first swap returns to 1/4096 and the second to 1, so the whole size must come back
        // from a drawing of width 0.
        ASSERT_TRUE(Run(KorvoCommandId::kZoomPrevious));
        ASSERT_TRUE(Run(KorvoCommandId::kZoomPrevious));
        EXPECT_EQ(doc.m_drawWidth, c.width);
        for (int k = 0; k < 7; ++k) ASSERT_TRUE(Run(KorvoCommandId::kZoomOut));
        for (int k = 0; k < 8; ++k) ASSERT_TRUE(Run(KorvoCommandId::kZoomIn));
        // Seven halvings and eight doublings leave a factor of 2. Powers of two are exact in a
        // double, so comparing for equality is sound.
        EXPECT_EQ(S().m_dZoomX, 2.0);
        EXPECT_EQ(doc.m_drawWidth, 2 * c.width);
        EXPECT_EQ(doc.m_drawHeight, 2 * c.height);
        if (c.model) {
            // A model zooms in without limit; its drawing stops at the largest int and comes back.
            for (int k = 0; k < 30; ++k) ASSERT_TRUE(Run(KorvoCommandId::kZoomIn));
            // Thirty doublings from zoom 2 give 2^31, and 1000 times that is far beyond an int.
            EXPECT_EQ(doc.m_drawWidth, std::numeric_limits<int>::max());
            ASSERT_TRUE(Run(KorvoCommandId::kOriginalSize));
            EXPECT_EQ(doc.m_drawWidth, c.width);
            EXPECT_EQ(doc.m_drawHeight, c.height);
        }
    }
}

TEST_F(ViewCommands, ZoomInLimitByEitherSideAndNoLimitWithoutAnImage) {
    {
        CKorvoDoc wide(app);
        auto entry = std::make_unique<CImageEntry>();
        // Doubled, the width is exactly 32768 and already refused, while the height would be only
        // 4: one side is enough to stop the step.
        ASSERT_EQ(CImageLoader::CreateImage(entry->m_pImage, kImageMono8, kFormatTiff, 16384, 2, 0), 0);
        wide.m_entries.push_back(std::move(entry));
        wide.m_currentIndex = 0;
        EXPECT_FALSE(ZoomCommands::ZoomIn(wide));
        EXPECT_EQ(wide.m_settings.m_dZoomX, 1.0);
    }
    // A model document's entry without image.
    doc.m_entries.push_back(std::make_unique<CImageEntry>());
    doc.m_currentIndex = 0;
    doc.m_drawWidth = 30000;
    // 60000 is past the limit that stops an image, yet the step is taken because the entry has no
    // image.
    EXPECT_TRUE(ZoomCommands::ZoomIn(doc));
    EXPECT_EQ(S().m_dZoomX, 2.0);
    EXPECT_EQ(doc.m_drawWidth, 60000);
}

TEST_F(ViewCommands, ZoomBoxTextOfZeroOrBelowIsRefusedAndTheOldZoomShown) {
    WithImage(100, 80);
    const struct {
        const char* typed;
        bool taken;
        double zoom;
        const char* shown;
    } cases[] = {
        {"150", true, 1.5, "150%"}, {"150%", true, 1.5, "150%"}, {"0", false, 1.5, "150%"},
        {"-20%", false, 1.5, "150%"}, {"abc", false, 1.5, "150%"}, {"25%", true, 0.25, "25%"},
    };
    // The rows build on each other: the three refused texts expect 1.5 because "150%" set it
    // before them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string shown;
        EXPECT_EQ(ZoomCommands::ApplyZoomText(doc, c.typed, shown), c.taken);
        EXPECT_EQ(S().m_dZoomX, c.zoom);
        EXPECT_EQ(S().m_dZoomY, c.zoom);
        EXPECT_EQ(shown, c.shown);
    }
    // The drawing followed: 100 x 80 at 25%.
    EXPECT_EQ(doc.m_drawWidth, 25);
    EXPECT_EQ(doc.m_drawHeight, 20);
    // The refused texts left the previous zoom usable: it holds the 1.5 that 25% replaced.
    EXPECT_EQ(S().m_dPrevZoomX, 1.5);
}

TEST_F(ViewCommands, ZoomDialogSlideShowAndCroppingSettingsGoBackOnOkOnly) {
    WithImage(100, 80);
    dialogs.zoom = [](CZoomDlg& d) {
        EXPECT_EQ(d.m_bProportional, 1);
        d.m_fZoomX = 3.0f;
        d.m_fZoomY = 2.0f;
        return true;
    };
    ASSERT_TRUE(Run(32830));
    EXPECT_EQ(S().m_dZoomX, 3.0);
    EXPECT_EQ(S().m_dZoomY, 2.0);
    // Each axis follows its own factor: 100 x 3 is 300 and 80 x 2 is 160, although the dialog
    // opened with the proportional flag set.
    EXPECT_EQ(doc.m_drawWidth, 300);
    EXPECT_EQ(doc.m_drawHeight, 160);

    dialogs.slideShow = [](CSlideShowSettingsDlg& d) {
        EXPECT_FLOAT_EQ(d.m_fSeconds, 0.2f);
        d.m_fSeconds = 1.5f;
        d.m_nLoop = CSlideShowSettingsDlg::kBowtie;
        d.m_nDirection = CSlideShowSettingsDlg::kBackward;
        return false;   // Cancel
    };
    ASSERT_TRUE(Run(32811));
    // The dialog's fields were changed, but with false returned none of that reaches the settings,
    // and the period stays 0.2.
    EXPECT_FLOAT_EQ(S().m_fSlideShowPeriod, 0.2f);
    dialogs.slideShow = [](CSlideShowSettingsDlg& d) {
        d.m_fSeconds = 1.5f;
        d.m_nLoop = CSlideShowSettingsDlg::kBowtie;
        d.m_nDirection = CSlideShowSettingsDlg::kBackward;
        return true;
    };
    ASSERT_TRUE(Run(32811));
    EXPECT_FLOAT_EQ(S().m_fSlideShowPeriod, 1.5f);
    EXPECT_EQ(S().m_nSlideShowMode, 2);
    EXPECT_EQ(S().m_nSlideShowDirection, 1);

    // Cropping with a fixed aspect switches to the crop rectangle; chosen again it stays
    // there; without the fixed aspect the operation before comes back.
    S().m_nEditOperation = 2;
    // Captured by reference, so changing it later alters what the same scripted dialog answers.
    bool fixed = true;
    dialogs.cropping = [&fixed](CCroppingSettingsDlg& d) {
        EXPECT_EQ(d.m_dWidth, 6.0);
        EXPECT_EQ(d.m_dHeight, 4.0);
        d.m_bUseFixedAspectRatio = fixed ? 1 : 0;
        return true;
    };
    ASSERT_TRUE(Run(32914));
    EXPECT_EQ(S().m_nEditOperation, 17);
    EXPECT_TRUE(Checked(32914));
    ASSERT_TRUE(Run(32914));
    // The second run must not store 17 as the operation to come back to, or the last step below
    // would end at 17 instead of 2.
    EXPECT_EQ(S().m_nEditOperation, 17);
    fixed = false;
    ASSERT_TRUE(Run(32914));
    EXPECT_EQ(S().m_nEditOperation, 2);
}

TEST_F(ViewCommands, CommandsOnTheCurrentImageAreGreyedWithoutOne) {
    // WithImage is not called here, so the document has no entry at all.
    for (int id : {KorvoCommandId::kZoomIn, KorvoCommandId::kZoomOut, KorvoCommandId::kOriginalSize, 32856, 32836})
        EXPECT_FALSE(Enabled(id)) << id;
    // Mode commands and the settings dialogs still work.
    EXPECT_TRUE(Enabled(32779));
    EXPECT_TRUE(Enabled(32811));
}

}  // namespace

namespace {

TEST_F(ViewCommands, RowsWaitingForLaterWorkStayGreyedAndSayWhatTheyWaitFor) {
    WithImage(8, 6);
    const KorvoCommand* slices = commands.FindByText("Convert Slices to 3D Model", CommandOwner::Document);
    ASSERT_NE(slices, nullptr);
    EXPECT_FALSE(Enabled(slices->id));
    EXPECT_NE(slices->tip.find("Convert to CellPE3D Model"), std::string::npos);
    // Running a greyed row does more than fail: it also shows one message, which starts with the
    // row's text.
    EXPECT_FALSE(Run(slices->id));
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].rfind("Convert Slices to 3D Model: not available yet (waits for", 0), 0u);
    // A built row carries no tip.
    EXPECT_EQ(commands.Find(KorvoCommandId::kZoomIn)->tip, "");
}

}  // namespace
