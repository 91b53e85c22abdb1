/*
 * Calls the handlers of the channel control panel directly, as its sliders, boxes and colour lists
 * would, and checks what each change reaches. Colour, brightness and contrast are kept in the
 * profile, the blending value only in the app's settings. A brightness change also remakes that
 * channel's display image and sets the document's rebuild flag, which ComposeChannelDisplay clears
 * when it mixes the shown channels into the RGB image. Positions run both ways: a slider loads
 * another image, while a keyboard step loads it and then moves the slider through OnNavigated.
 * Profile values have to be written before a panel is made, because its opening reads them.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/CImageChannelControlDlg.h"
#include "digitizing/CImageEntry.h"
#include "app/ViewInput.h"
#include "images/CSmartNavigate.h"
#include "images/ImageFunc.h"
#include "tests/app/AppFixtures.h"

namespace {

// A recording of 3 time points (folders 000001 .. 000003) of 2 Z slices in 4 channels; pixel
// (0, 0) of a file is 100 * frame + 10 * slice + channel.
class ChannelControlTest : public AppTest {
protected:
    // Writes 3 * 2 * 4 = 24 small files and opens frame 1, slice 1, channel 1 with navigation, so
    // the document has neighbours to step to. Each caller checks the result for null before using
    // it.
    CKorvoDoc* OpenSet() {
        for (int f = 1; f <= 3; ++f)
            for (int z = 1; z <= 2; ++z)
                for (int c = 1; c <= 4; ++c)
                    WriteImage(Name(f, z, c), 6, 4, 100 * f + 10 * z + c);
        app.m_GlobalSettings.m_bMultiChannel = true;
        return app.OpenFileWithNavigation((dir.Path() / Name(1, 1, 1)).string());
    }
    // Builds the path relative to the test folder: Name(2, 1, 3) is
    // set/000002/Stack_Z001_C3.000002.tif. The zeros are fixed text, so each number must be a
    // single digit to keep the width.
    static std::string Name(int frame, int slice, int channel) {
        const std::string f = "00000" + std::to_string(frame);
        return "set/" + f + "/Stack_Z00" + std::to_string(slice) + "_C" + std::to_string(channel) + "." + f + ".tif";
    }
    static std::string Title(int frame, int slice) {
        return "Stack_Z00" + std::to_string(slice) + "_C1.00000" + std::to_string(frame) + ".tif";
    }
    // Counts the entries that are not null. GetEntryCount grows with each load and keeps the
    // places of released entries, so it tells how many loads there were and this tells how many
    // are still held.
    static int LiveEntries(const CKorvoDoc& doc) {
        int live = 0;
        for (int k = 0; k < doc.GetEntryCount(); ++k) live += doc.GetEntry(k) ? 1 : 0;
        return live;
    }
};

TEST_F(ChannelControlTest, AColourChoiceIsKeptAtOnce) {
    // Channels count from 0 in the code and from 1 in the profile keys, so channel 1 is kept under
    // Channel2Color.
    const struct {
        int channel, code;
        const char* key;
        const char* name;
    } cases[] = {{1, 6, "Channel2Color", "Cyan"}, {0, 3, "Channel1Color", "Gray"}, {3, 5, "Channel4Color", "Magenta"}};
    CImageChannelControlDlg dlg(app, nullptr);
    for (const auto& c : cases) {
        dlg.OnColour(c.channel, c.code);
        EXPECT_EQ(profile.GetInt(CImageChannelControlDlg::kSection, c.key, -1), c.code) << c.key;
        EXPECT_EQ(app.m_GlobalSettings.m_nChannelColour[c.channel], c.code);
        EXPECT_STREQ(CImageChannelControlDlg::ColourName(c.code), c.name);
    }
    // A code outside the list changes nothing.
    dlg.OnColour(1, 7);
    EXPECT_EQ(profile.GetInt(CImageChannelControlDlg::kSection, "Channel2Color", -1), 6);
}

TEST_F(ChannelControlTest, TheProfileWinsAtEveryOpening) {
    profile.WriteInt("MultiDisplaySettings", "BrightnessCh2", 70);
    profile.WriteInt("MultiDisplaySettings", "ContrastCh3", 20);
    profile.WriteInt("MultiDisplaySettings", "Channel4Color", 5);
    app.m_GlobalSettings.m_nChannelBrightness[0] = 90;   // not in the profile: its default wins
    app.m_GlobalSettings.m_nLabelOverlayValue = 120;     // not kept in the profile
    CImageChannelControlDlg dlg(app, nullptr);
    EXPECT_EQ(dlg.m_nBrightness[1], 70);
    EXPECT_EQ(dlg.m_nContrast[2], 20);
    EXPECT_EQ(dlg.m_nColour[3], 5);
    EXPECT_EQ(dlg.m_nBrightness[0], 50);
    EXPECT_EQ(dlg.m_nColour[0], 1);
    EXPECT_EQ(dlg.m_nBlending, 120);
    // Opening the panel also writes into the app's settings: 70 comes in from the profile, and the
    // 90 set above is replaced by the default 50.
    EXPECT_EQ(app.m_GlobalSettings.m_nChannelBrightness[1], 70);
    EXPECT_EQ(app.m_GlobalSettings.m_nChannelBrightness[0], 50);
    EXPECT_EQ(app.m_GlobalSettings.m_nChannelColour[3], 5);
    // What one panel stores, the next one reads back.
    dlg.OnContrast(1, 65);
    CImageChannelControlDlg again(app, nullptr);
    EXPECT_EQ(again.m_nContrast[1], 65);
    EXPECT_EQ(again.m_nBrightness[1], 70);
}

TEST_F(ChannelControlTest, BrightnessRemakesThatChannelOfTheCurrentImage) {
    CKorvoDoc* doc = OpenSet();
    ASSERT_NE(doc, nullptr);
    CImageEntry* entry = doc->GetCurrentEntry();
    ASSERT_TRUE(entry && entry->m_pDisplayImage[1] && entry->m_pChannelImage[1]);
    const int before0 = entry->m_pDisplayImage[0]->Get(0, 0);
    const int before1 = entry->m_pDisplayImage[1]->Get(0, 0);
    CImageChannelControlDlg dlg(app, doc);
    doc->m_settings.m_bRebuildDisplayImage = false;
    dlg.OnBrightness(1, 80);
    EXPECT_EQ(profile.GetInt("MultiDisplaySettings", "BrightnessCh2", -1), 80);
    EXPECT_TRUE(doc->m_settings.m_bRebuildDisplayImage);
    std::unique_ptr<Image> expected;
    CImageLoader::CopyImage(expected, entry->m_pChannelImage[1].get());
    // The expected image is made from the raw channel and not from the display image, so a new
    // brightness replaces the one before instead of adding to it. 50 is the untouched contrast.
    ImageFunc().ApplyBrightnessContrast(entry->m_pChannelImage[1].get(), 80, 50, expected.get());
    EXPECT_EQ(entry->m_pDisplayImage[1]->Get(0, 0), expected->Get(0, 0));
    // Guards against a pixel that brightness 80 would leave as it was, where the comparison above
    // would prove nothing.
    EXPECT_NE(entry->m_pDisplayImage[1]->Get(0, 0), before1);
    EXPECT_EQ(entry->m_pDisplayImage[0]->Get(0, 0), before0);   // the other channels stay
    // The blending threshold is used but not kept.
    dlg.OnBlending(150);
    EXPECT_EQ(app.m_GlobalSettings.m_nLabelOverlayValue, 150);
    EXPECT_FALSE(profile.HasKey("MultiDisplaySettings", "Blending"));
}

TEST_F(ChannelControlTest, SlidersLoadEachPositionButNotTheEndOfTrack) {
    CKorvoDoc* doc = OpenSet();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->m_navigator, nullptr);
    CImageChannelControlDlg dlg(app, doc);
    // Positions count from 0, so 3 time points end at 2 and 2 slices at 1.
    EXPECT_EQ(dlg.TimeMax(), 2);
    EXPECT_EQ(dlg.ZMax(), 1);
    EXPECT_EQ(dlg.m_nTimePos, 0);
    const int loaded = doc->GetEntryCount();
    // A drag through the time points loads each; the end-of-track notice alone loads nothing.
    dlg.OnTimeScroll(1, false);
    EXPECT_EQ(doc->GetTitle(), Title(2, 1));
    dlg.OnTimeScroll(2, false);
    EXPECT_EQ(doc->GetTitle(), Title(3, 1));
    EXPECT_EQ(doc->GetEntryCount(), loaded + 2);
    dlg.OnTimeScroll(2, true);
    EXPECT_EQ(doc->GetEntryCount(), loaded + 2);
    EXPECT_EQ(LiveEntries(*doc), 1);   // the image before is let go
    // Frame 3, slice 1, channel 1 give 300 + 10 + 1 = 311. Further down, channel index 2 at slice
    // 2 gives 300 + 20 + 3 = 323.
    EXPECT_EQ(doc->GetCurrentEntry()->m_pChannelImage[0]->Get(0, 0), 311);
    dlg.OnZScroll(1, false);
    EXPECT_EQ(doc->GetTitle(), Title(3, 2));
    EXPECT_EQ(doc->GetCurrentEntry()->m_pChannelImage[2]->Get(0, 0), 323);
    dlg.OnZScroll(1, true);
    EXPECT_EQ(doc->GetEntryCount(), loaded + 3);
}

TEST_F(ChannelControlTest, KeyboardStepsMoveTheSlidersWithoutASecondLoad) {
    CKorvoDoc* doc = OpenSet();
    ASSERT_NE(doc, nullptr);
    CImageChannelControlDlg dlg(app, doc);
    int told = 0;
    // The app reports each keyboard step here and the panel only follows. If OnNavigated started a
    // load of its own, the entry count below would rise by two for one step.
    app.m_notifyChannelControl = [&](int kind) {
        ++told;
        dlg.OnNavigated(kind);
    };
    const int loaded = doc->GetEntryCount();
    app.NavigateDocument(CKorvoApp::kNextImage, doc);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(dlg.m_nTimePos, 1);
    EXPECT_EQ(doc->GetEntryCount(), loaded + 1);
    EXPECT_EQ(doc->GetTitle(), Title(2, 1));
    // A slice step moves the Z slider alone.
    const int slice = doc->m_navigator->GetViewIndex();
    // Either row direction may be the one that leaves the current slice, so both are tried until
    // the index changes.
    for (int kind : {CKorvoApp::kNextRow, CKorvoApp::kPrevRow}) {
        app.NavigateDocument(kind, doc);
        if (doc->m_navigator->GetViewIndex() != slice) break;
    }
    EXPECT_NE(doc->m_navigator->GetViewIndex(), slice);
    EXPECT_EQ(dlg.m_nZPos, doc->m_navigator->GetViewIndex());
    EXPECT_EQ(dlg.m_nTimePos, 1);
    // Each report must stand for one load: after a single slice step told is 2 and the count has
    // to be loaded + 2.
    EXPECT_EQ(doc->GetEntryCount(), loaded + 1 + (told - 1));
}

TEST_F(ChannelControlTest, WithoutANavigatorTheSlidersStepNothing) {
    const std::string path = WriteImage("plain/one.tif");
    CKorvoDoc* doc = app.OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    // With no navigator both ranges shrink to 0, and a position such as 3 must be ignored, not
    // loaded.
    doc->m_navigator.reset();
    CImageChannelControlDlg dlg(app, doc);
    EXPECT_EQ(dlg.TimeMax(), 0);
    EXPECT_EQ(dlg.ZMax(), 0);
    dlg.OnTimeScroll(3, false);
    dlg.OnZScroll(1, false);
    EXPECT_FALSE(dlg.OnNavigated(CKorvoApp::kNextImage));
    EXPECT_EQ(doc->GetEntryCount(), 1);
    // Switches still reach the settings.
    dlg.OnChannelShown(2, false);
    dlg.OnOverlayObjectData(false);
    EXPECT_FALSE(app.m_GlobalSettings.m_bShowChannel[2]);
    EXPECT_FALSE(app.m_GlobalSettings.m_bOverlayObjectData || app.m_GlobalSettings.m_bOverlayObjectData2);
}

// The composite follows the panel: each shown channel adds into the samples of its colour,
// once per change.
TEST_F(ChannelControlTest, TheCompositeIsRebuiltFromTheShownChannelsInTheirColours) {
    CKorvoDoc* doc = OpenSet();
    ASSERT_NE(doc, nullptr);
    CImageEntry* entry = doc->GetCurrentEntry();
    ASSERT_TRUE(entry && entry->m_pImage && entry->m_pImage->GetType() == kImageRGB8);
    CImageChannelControlDlg dlg(app, doc);
    dlg.OnChannelShown(3, false);   // no label overlay
    const int d1 = entry->m_pDisplayImage[0]->Get(1, 1), d2 = entry->m_pDisplayImage[1]->Get(1, 1),
              d3 = entry->m_pDisplayImage[2]->Get(1, 1);
    ASSERT_TRUE(ComposeChannelDisplay(*doc));
    EXPECT_FALSE(doc->m_settings.m_bRebuildDisplayImage);
    EXPECT_FALSE(ComposeChannelDisplay(*doc));   // nothing changed since
    // The reference is used again after the next rebuild, so ComposeChannelDisplay has to write
    // into this same image and not put a new one in its place.
    const Image& rgb = *entry->m_pImage;
    // Green, Red and Yellow at first.
    EXPECT_EQ(rgb.GetSample(1, 1, kSampleRed), std::min(255, d2 + d3));
    // Yellow is red plus green, so channel 3 adds to both samples; sums above 255 stay at 255.
    EXPECT_EQ(rgb.GetSample(1, 1, kSampleGreen), std::min(255, d1 + d3));
    EXPECT_EQ(rgb.GetSample(1, 1, kSampleBlue), 0);
    // Channel 2 in cyan, channel 3 hidden.
    dlg.OnColour(1, 6);
    dlg.OnChannelShown(2, false);
    // Cyan adds channel 2 to green and blue, and with yellow hidden nothing is left for red.
    ASSERT_TRUE(ComposeChannelDisplay(*doc));
    EXPECT_EQ(rgb.GetSample(1, 1, kSampleRed), 0);
    EXPECT_EQ(rgb.GetSample(1, 1, kSampleGreen), std::min(255, d1 + d2));
    EXPECT_EQ(rgb.GetSample(1, 1, kSampleBlue), d2);
}

// "Output As Image (on i,j keys)" and "8 bit Grayscale" are what the view's I and M keys read:
// the drawing goes to the image's fifth channel, in grey.
TEST_F(ChannelControlTest, OutputAsImageMakesTheSliceKeysSaveTheDrawing) {
    CKorvoDoc* doc = OpenSet();
    ASSERT_NE(doc, nullptr);
    CImageChannelControlDlg dlg(app, doc);
    ViewInput input(*doc);
    EXPECT_FALSE(input.KeyUp('I').exportOverlay);
    dlg.OnOutputAsImage(true);
    dlg.OnOutputGrey8(true);
    // Taken before the key is handled, while the current entry is still the image whose drawing is
    // to be saved.
    const std::string fifth = CKorvoDoc::ChannelPath(doc->GetCurrentEntry()->m_strPath, 5);
    const ViewInputResult result = input.KeyUp('I');
    EXPECT_TRUE(result.exportOverlay);
    EXPECT_EQ(result.overlayPath, fifth);
    EXPECT_TRUE(result.overlayMono);
    EXPECT_EQ(result.step, CKorvoApp::kNextRow);
}

// Channels of more than 8 bits show their top 8 bits in the composite, not their values
// modulo 256.
TEST_F(ChannelControlTest, DeepChannelsAreScaledToEightBitsInTheComposite) {
    WriteImage("deep/cells_C1.tif", 6, 4, 1000);   // 10 significant bits
    for (int c = 2; c <= 4; ++c) WriteImage("deep/cells_C" + std::to_string(c) + ".tif", 6, 4, 0);
    CKorvoDoc* doc = app.OpenDocumentFile((dir.Path() / "deep/cells_C1.tif").string());
    ASSERT_NE(doc, nullptr);
    CImageEntry* entry = doc->GetCurrentEntry();
    ASSERT_TRUE(entry && entry->m_pDisplayImage[0]);
    // The display image keeps the full depth. 1002 needs 10 bits, so the composite drops the
    // lowest 2: 1002 >> 2 = 250, where modulo 256 would give 234.
    ASSERT_EQ(entry->m_pDisplayImage[0]->Get(1, 1), 1002);
    app.m_GlobalSettings.m_bShowChannel[2] = false;   // yellow would add into green too
    ASSERT_TRUE(ComposeChannelDisplay(*doc));
    EXPECT_EQ(entry->m_pImage->GetSample(1, 1, kSampleGreen), 1002 >> 2);
}

}  // namespace
