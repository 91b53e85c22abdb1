// The ImageProcessing commands, the image pre-processing, its settings dialog, the balance
// dialog and the batch conversion, run through the command table as the menus run them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/CBalanceImageDlg.h"
#include "app/CDlgHistogramAdjust.h"
#include "app/CImageProcSettingsDlg.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ImagePreProcessing.h"
#include "images/CBatchFileConversionDlg.h"
#include "images/ImageFunc.h"
#include "images/SmallImageDialogs.h"
#include "platform/PathUtil.h"
#include "tests/app/AppFixtures.h"

namespace {

// Dialogs answered by the test: each runs its script (which may change the record) and
// gives its answer; a dialog without a script is cancelled.
class ScriptedDialogs : public DialogHost {
public:
    std::function<bool(CImageProcSettingsDlg&)> settings;
    std::function<bool(CBatchFileConversionDlg&)> batch;
    std::function<bool(CBalanceImageDlg&)> balance;
    std::function<bool(CImageRotate&)> rotate;
    std::function<void(CImageStatDlg&)> statistics;
    std::function<bool(CDlgHistogramAdjust&)> histogram;

    bool RunImageProcSettings(CImageProcSettingsDlg& d) override { return settings && settings(d); }
    bool RunBatchConversion(CBatchFileConversionDlg& d) override { return batch && batch(d); }
    bool RunBalance(CBalanceImageDlg& d) override {
        if (balance && balance(d)) return true;
        d.Cancel();
        return false;
    }
    bool RunRotate(CImageRotate& d) override { return rotate && rotate(d); }
    void RunImageStatistics(CImageStatDlg& d) override {
        if (statistics) statistics(d);
    }
    bool RunHistogramAdjust(CDlgHistogramAdjust& d) override { return histogram && histogram(d); }
};

std::vector<int> Values(const Image& image) {
    std::vector<int> v;
    for (int r = 0; r < image.GetHeight(); ++r)
        for (int c = 0; c < image.GetWidth(); ++c) v.push_back(image.Get(c, r));
    return v;
}

class ImageCommandsTest : public AppTest {
protected:
    ImageCommandsTest() {
        RegisterKorvoCommands(commands);
        app.SetDialogs(&dialogs);
        app.m_writeOutput = [this](const std::string& text) { output += text; };
    }

    // A document on one image of the given size (pixel (x, y) = x + y + base, 16 bits).
    CKorvoDoc* Open(int width, int height, int base = 0) {
        doc = app.OpenDocumentFile(WriteImage("img/one.tif", width, height, base));
        return doc;
    }
    Image& Current() { return *doc->GetCurrentEntry()->m_pImage; }
    bool Run(int id) {
        CommandContext context{&app, doc};
        return commands.Execute(id, context);
    }

    CommandRegistry commands;
    ScriptedDialogs dialogs;
    CKorvoDoc* doc = nullptr;
    std::string output;
};

// --- settings record and pre-processing ---

TEST_F(ImageCommandsTest, AbsentKeysGiveTheDefaults) {
    ImageProcSettings s;
    s.AutoBalance = 1;
    s.MedianSize = 9;
    s.Load(profile);   // nothing stored
    EXPECT_EQ(s.AutoBalance, 0);
    EXPECT_EQ(s.MedianSize, 3u);
    EXPECT_EQ(s.BrightnessFactor, 1.0f);
    EXPECT_EQ(s.WindowHistEqStrength, 100u);
    EXPECT_EQ(s.WindowHistEqIntensity, 255u);
    EXPECT_EQ(s.WindowHistEqX, 64u);
    EXPECT_EQ(s.WindowHistEqY, 64u);
    EXPECT_EQ(s.HistInMax, 1.0f);
    EXPECT_EQ(s.HistOutMin, 0.0f);
    EXPECT_FALSE(s.AnyStepOn());
}

TEST_F(ImageCommandsTest, SettingsChecks) {
    struct Case { std::function<void(ImageProcSettings&)> change; bool accepted; };
    const Case cases[] = {
        {[](ImageProcSettings&) {}, true},
        {[](ImageProcSettings& s) { s.HistOutMax = 1.5f; }, false},
        {[](ImageProcSettings& s) { s.HistInMin = -0.1f; }, false},
        {[](ImageProcSettings& s) { s.SharpStrength = 1.0f; }, true},
        {[](ImageProcSettings& s) { s.SharpStrength = NAN; }, false},
        {[](ImageProcSettings& s) { s.MedianSize = 0; }, false},
        {[](ImageProcSettings& s) { s.WindowHistEqX = 0; }, false},
        {[](ImageProcSettings& s) { s.WindowHistEqY = 0; }, false},
        {[](ImageProcSettings& s) { s.ResizeX = 0.0f; }, false},
        {[](ImageProcSettings& s) { s.ResizeY = -2.0f; }, false},
        {[](ImageProcSettings& s) { s.RotateDegrees = 720.0f; }, true},
    };
    int k = 0;
    for (const Case& c : cases) {
        ImageProcSettings s;
        c.change(s);
        EXPECT_EQ(ValidateImageProcSettings(s).empty(), c.accepted) << "case " << k++;
    }
}

TEST_F(ImageCommandsTest, AutoBalanceFactorsScaleAboutFifty) {
    EXPECT_EQ(ScaledBrightness(60, 2.0f), 70u);
    EXPECT_EQ(ScaledContrast(40, 0.5f), 45u);
    EXPECT_EQ(ScaledBrightness(60, 0.79f), 57u);   // 57.9 is used as 57
    EXPECT_EQ(ScaledBrightness(10, 2.0f), 0u);      // never below 0
}

TEST_F(ImageCommandsTest, PreProcessingWithEveryStepOffLeavesTheImage) {
    Open(20, 12);
    const std::vector<int> before = Values(Current());
    ImageProcSettings s;
    s.BrightnessFactor = 3.0f;   // no effect while AutoBalance is off
    s.ContrastFactor = 0.1f;
    ApplyImageProcSettings(s, doc->GetCurrentEntry()->m_pImage);
    EXPECT_EQ(Values(Current()), before);
}

TEST_F(ImageCommandsTest, RegionOnlyWhenApplyRegionIsOne) {
    Open(20, 12);
    const std::vector<int> before = Values(Current());
    auto run = [&](int applyRegion) {
        std::unique_ptr<Image> image;
        CImageLoader::CopyImage(image, &Current());
        ImageProcSettings s;
        s.Median = 1;
        s.MedianSize = 5;
        s.HistEq = 1;
        s.ApplyRegion = applyRegion;
        s.RegionLeft = 2, s.RegionTop = 2, s.RegionRight = 6, s.RegionBottom = 6;
        ApplyImageProcSettings(s, image);
        return Values(*image);
    };
    const std::vector<int> region = run(1), whole = run(0), two = run(2);
    EXPECT_EQ(two, whole);
    EXPECT_NE(whole, before);
    EXPECT_EQ(region[19], before[19]);         // (19, 0) lies outside the region
    EXPECT_NE(whole[19], before[19]);
}

TEST_F(ImageCommandsTest, ResizeRunsFirstAndBadValuesFromTheProfileAreSkipped) {
    Open(20, 12);
    std::unique_ptr<Image>& image = doc->GetCurrentEntry()->m_pImage;
    ImageProcSettings s;
    s.ResizeX = 0.5f;
    s.WindowHistEq = 1;
    s.WindowHistEqX = 0;   // a window of 0 cannot tile anything
    std::vector<std::string> skipped;
    const std::vector<int> before = Values(*image);
    ApplyImageProcSettings(s, image, &skipped);
    EXPECT_EQ(image->GetWidth(), 10);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(image->GetType(), kImageMono16);   // the windowed equalisation made no 8-bit image

    s = ImageProcSettings{};
    s.ResizeY = 0.0f;
    skipped.clear();
    ApplyImageProcSettings(s, image, &skipped);
    EXPECT_EQ(image->GetHeight(), 12);
    EXPECT_EQ(skipped.size(), 1u);
}

TEST_F(ImageCommandsTest, SettingsDialogOkPutsValuesInUseAndSetAsDefaultOnlyStoresThem) {
    // "Set As Default", then "Cancel": the profile changes, the settings in use do not.
    dialogs.settings = [](CImageProcSettingsDlg& d) {
        d.m_settings.Sharpen = 1;
        d.m_settings.SharpStrength = 0.25f;
        EXPECT_EQ(d.SetAsDefault(), "");
        return false;
    };
    EXPECT_TRUE(Run(KorvoCommandId::kImagePreProcessing));
    EXPECT_EQ(app.m_GlobalSettings.m_imageProc.Sharpen, 0);
    ImageProcSettings stored;
    stored.Load(profile);
    EXPECT_EQ(stored.Sharpen, 1);
    EXPECT_EQ(stored.SharpStrength, 0.25f);

    // A refused value writes nothing and keeps the dialog open; OK puts values in use.
    dialogs.settings = [](CImageProcSettingsDlg& d) {
        d.m_settings.HistOutMax = 1.5f;
        EXPECT_NE(d.SetAsDefault(), "");
        EXPECT_NE(d.Ok(), "");
        d.m_settings.HistOutMax = 0.5f;
        d.m_settings.Median = 1;
        return d.Ok().empty();
    };
    EXPECT_TRUE(Run(KorvoCommandId::kImagePreProcessing));
    EXPECT_EQ(app.m_GlobalSettings.m_imageProc.Median, 1);
    EXPECT_EQ(app.m_GlobalSettings.m_imageProc.HistOutMax, 0.5f);
    stored.Load(profile);
    EXPECT_EQ(stored.Median, 0);
    EXPECT_EQ(stored.HistOutMax, 1.0f);
}

TEST_F(ImageCommandsTest, GetSelectionRectTakesTheFirstDocumentsSelection) {
    CImageProcSettingsDlg none(app);
    none.m_settings.RegionLeft = 7;
    EXPECT_FALSE(none.GetSelectionRect());
    EXPECT_EQ(none.m_settings.RegionLeft, 7u);
    Open(20, 12);
    doc->m_selectRect = DocRect{9, 8, 3, 2};   // dragged up and to the left
    CImageProcSettingsDlg dlg(app);
    EXPECT_TRUE(dlg.GetSelectionRect());
    EXPECT_EQ(dlg.m_settings.RegionLeft, 3u);
    EXPECT_EQ(dlg.m_settings.RegionTop, 2u);
    EXPECT_EQ(dlg.m_settings.RegionRight, 9u);
    EXPECT_EQ(dlg.m_settings.RegionBottom, 8u);
}

TEST_F(ImageCommandsTest, FilterCommandRunsTheSettingsThenThePreProcessing) {
    Open(20, 12);
    dialogs.settings = [](CImageProcSettingsDlg& d) {
        d.m_settings.ResizeX = 2.0f;
        return d.Ok().empty();
    };
    EXPECT_TRUE(Run(KorvoCommandId::kFilter));
    EXPECT_EQ(Current().GetWidth(), 40);
    EXPECT_EQ(doc->m_drawWidth, 40);
    EXPECT_TRUE(doc->IsModified());
}

// --- commands on the current image ---

TEST_F(ImageCommandsTest, CommandsNeedACurrentImage) {
    CommandContext none{&app, nullptr};
    EXPECT_FALSE(commands.IsEnabled(KorvoCommandId::kCrop, none));
    Open(8, 6);
    CommandContext context{&app, doc};
    for (int id : {32902, 32903, 32904, 32905, 33023, 32906, 32907, 32898, KorvoCommandId::kFilter,
                   KorvoCommandId::kEntropy, KorvoCommandId::kBalance, KorvoCommandId::kCrop, KorvoCommandId::kPad,
                   KorvoCommandId::kUnwrapFromCylinder, KorvoCommandId::kFabric})
        EXPECT_TRUE(commands.IsEnabled(id, context)) << id;
}

TEST_F(ImageCommandsTest, MedianSpecialBelowThreePixelsSaysSoAndChangesNothing) {
    for (const double size : {0.5, 1.0, 2.0}) {
        Open(12, 10, 100);
        const std::vector<int> before = Values(Current());
        prompts.QueueNumber(size);
        const std::size_t told = prompts.Messages().size();
        Run(33023);
        EXPECT_EQ(Values(Current()), before) << size;
        EXPECT_FALSE(doc->IsModified()) << size;
        ASSERT_EQ(prompts.Messages().size(), told + 1) << size;
        EXPECT_NE(prompts.Messages().back().find("fewer than 3 pixels"), std::string::npos) << size;
    }
}

TEST_F(ImageCommandsTest, FiltersMatchTheImageOperations) {
    Open(12, 10, 100);
    struct Case { int id; int type; };
    for (const Case c : {Case{32902, ImageFunc::kSharpen}, Case{32906, ImageFunc::kSobelHorizontal},
                         Case{32903, ImageFunc::kBlur}}) {
        std::unique_ptr<Image> expected;
        CImageLoader::CopyImage(expected, &Current());
        ImageFunc().Filter(expected.get(), c.type, 0.5);
        EXPECT_TRUE(Run(c.id));
        EXPECT_EQ(Values(Current()), Values(*expected)) << c.id;
    }
}

TEST_F(ImageCommandsTest, CropAndPadClearTheSelection) {
    Open(20, 12);
    doc->m_selectRect = DocRect{15, 4, 30, 30};   // reaches past the image: cut to it
    EXPECT_TRUE(Run(KorvoCommandId::kCrop));
    EXPECT_EQ(Current().GetWidth(), 5);
    EXPECT_EQ(Current().GetHeight(), 8);
    EXPECT_EQ(Current().Get(0, 0), 15 + 4);
    EXPECT_EQ(doc->m_selectRect.right, 0);

    // Nothing of the image selected: nothing changes, and the user is told why (it was silent).
    const struct {
        DocRect rect;
        const char* said;
    } nothing[] = {{DocRect{50, 50, 60, 60}, "Crop: the selected area lies wholly outside the image."},
                   {DocRect{}, "Crop: no area is selected;"}};
    for (const auto& c : nothing) {
        SCOPED_TRACE(c.said);
        doc->m_selectRect = c.rect;
        const std::size_t told = prompts.Messages().size();
        EXPECT_TRUE(Run(KorvoCommandId::kCrop));
        EXPECT_EQ(Current().GetWidth(), 5);
        EXPECT_EQ(doc->m_selectRect.left, 0);
        ASSERT_EQ(prompts.Messages().size(), told + 1);
        EXPECT_NE(prompts.Messages().back().find(c.said), std::string::npos) << prompts.Messages().back();
    }

    doc->m_selectRect = DocRect{1, 1, 2, 2};
    EXPECT_TRUE(Run(KorvoCommandId::kPad));
    EXPECT_EQ(Current().GetWidth(), 5 + 150);
    EXPECT_EQ(Current().GetHeight(), 8);
    EXPECT_EQ(Current().Get(100, 0), 19);
    EXPECT_EQ(Current().Get(0, 0), 0);
    EXPECT_EQ(doc->m_selectRect.left, 0);
    EXPECT_EQ(doc->m_drawWidth, 155);
}

TEST_F(ImageCommandsTest, UnwrapProposesHalfTheHeightThenTheCentre) {
    Open(16, 512);
    prompts.QueueNumber(256.0);
    prompts.QueueNumber(256.0);
    EXPECT_TRUE(Run(KorvoCommandId::kUnwrapFromCylinder));
    const auto& history = prompts.History();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].text, "Enter cylinder center (Y) (pixels)");
    EXPECT_EQ(history[0].title, "256");
    EXPECT_EQ(history[1].text, "Enter cylinder Radius (pixels)");
    EXPECT_EQ(history[1].title, "256");
    EXPECT_EQ(Current().GetHeight(), static_cast<int>(M_PI * 256.0));

    // Cancel at the second prompt changes nothing.
    prompts.QueueNumber(100.0);
    const int height = Current().GetHeight();
    EXPECT_TRUE(Run(KorvoCommandId::kUnwrapFromCylinder));
    EXPECT_EQ(Current().GetHeight(), height);
}

TEST_F(ImageCommandsTest, FabricMeasuresTheCentredSquareOfTheSmallerSide) {
    Open(100, 60);
    // Vertical stripes: the structures run along y (90 degrees), perfectly aligned.
    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < 100; ++c) Current().Set(c, r, static_cast<std::uint16_t>(c % 4 < 2 ? 0 : 1000));
    std::vector<float> shown;
    app.m_showFabricValues = [&](float a, float b, float c, float d, double, double) {
        shown = {a, b, c, d};
        return 1;
    };
    doc->m_selectRect = DocRect{10, 20, 50, 30};   // 40 x 10
    EXPECT_TRUE(Run(KorvoCommandId::kFabric));
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_NEAR(shown[0], 1.0, 1e-6);      // kappa
    EXPECT_NEAR(shown[1], 90.0, 1e-4);     // alpha
    EXPECT_EQ(shown[2], 100.0f);           // 10 x 10 pixels, no scale
    EXPECT_NEAR(shown[3], 1.06 * 10.0, 1e-5);

    double kappa = 0, alpha = 0, area = 0;
    EXPECT_EQ(CKorvoDoc::MeasureFabric(&Current(), 25, 20, 35, 30, kappa, alpha, area), 1);
    EXPECT_EQ(area, 100.0);

    // With a scale the area is in square micrometres; without a fabric window the values
    // reach the output window.
    Current().GetAcquisition().m_fXScale = 2.0f;
    Current().GetAcquisition().m_fYScale = 4.0f;
    app.m_showFabricValues = [](float, float, float, float, double, double) { return -1; };
    EXPECT_TRUE(Run(KorvoCommandId::kFabric));
    EXPECT_NE(output.find("area 1.25e+07"), std::string::npos) << output;

    doc->m_selectRect = DocRect{};   // no selection: refused, not the whole image
    prompts.ClearHistory();
    EXPECT_TRUE(Run(KorvoCommandId::kFabric));
    EXPECT_EQ(prompts.Messages().size(), 1u);
}

TEST_F(ImageCommandsTest, RotateAndStatisticsThroughTheirDialogs) {
    Open(20, 10);
    dialogs.rotate = [](CImageRotate& d) {
        d.m_fDegrees = 90.0f;
        return true;
    };
    EXPECT_TRUE(Run(32898));
    EXPECT_GE(Current().GetHeight(), 20);   // the whole turned picture is kept
    double mean = -1;
    dialogs.statistics = [&](CImageStatDlg& d) {
        d.m_nApplyTo = CImageStatDlg::kEntireImage;
        d.Apply();
        mean = d.m_dMean;
    };
    EXPECT_TRUE(Run(KorvoCommandId::kEntropy));
    EXPECT_GT(mean, 0.0);
}

TEST_F(ImageCommandsTest, SobelAndSharpenCommandsClampNegativeResponses) {
    // A 16-bit picture darkening to the right and downwards: every Sobel response is negative
    // (0 after the command). With a black dot at (10, 6), sharpening pushes the dot below 0.
    // Wrapped, these would come out near 65535.
    struct Case { int id; const char* name; };
    for (const Case c : {Case{32906, "Sobel Horizontal"}, Case{32907, "Sobel Vertical"}, Case{32902, "Sharpen"}}) {
        Open(20, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x) Current().Set(x, y, static_cast<std::uint16_t>(3000 - 40 * x - 50 * y));
        if (c.id == 32902) Current().Set(10, 6, 0);
        ASSERT_TRUE(Run(c.id)) << c.name;
        const std::vector<int> after = Values(Current());
        const int highest = *std::max_element(after.begin(), after.end());
        EXPECT_LT(highest, 4000) << c.name;
        if (c.id == 32902) {
            EXPECT_EQ(Current().Get(10, 6), 0);
        } else {
            EXPECT_EQ(highest, 0) << c.name;
        }
    }
}

TEST_F(ImageCommandsTest, FilterOvershootStaysWithinTheImagesOwnRange) {
    // A 12-bit picture in 16-bit samples, dark on the left (2000) and bright on the right
    // (4000): sharpening overshoots the bright side of the edge. Past 4095 the value means
    // nothing in 12 bits, and the 8-bit copy of a JPEG save showed that rim black.
    struct Case { int id; const char* name; };
    for (const Case c : {Case{32902, "Sharpen"}, Case{32904, "Unsharp Mask"}, Case{32903, "Blur"}}) {
        Open(40, 12);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 40; ++x) Current().Set(x, y, static_cast<std::uint16_t>(x < 20 ? 2000 : 4000));
        Current().SetSignificantBits(12);
        ASSERT_TRUE(Run(c.id)) << c.name;
        const std::vector<int> after = Values(Current());
        EXPECT_LE(*std::max_element(after.begin(), after.end()), 4095) << c.name;
        if (c.id != 32903) {
            EXPECT_EQ(Current().Get(20, 6), 4095) << c.name;
        }
        EXPECT_EQ(Current().Get(39, 6), 4000) << c.name;
    }
}

TEST_F(ImageCommandsTest, StatisticsOfALargeImageAreExact) {
    // 800 x 600 pixels of x + y + 300 (16 bits): mean 999, variance (800^2 - 1 + 600^2 - 1) / 12,
    // median 999. A single-precision running sum drifts by tenths on this many pixels.
    Open(800, 600, 300);
    CImageStatDlg* shown = nullptr;
    double mean = 0, variance = 0, median = 0, min = 0, max = 0;
    dialogs.statistics = [&](CImageStatDlg& d) {
        shown = &d;
        d.m_nApplyTo = CImageStatDlg::kEntireImage;
        ASSERT_TRUE(d.Apply());
        mean = d.m_dMean;
        variance = d.m_dVariance;
        median = d.m_dMedian;
        min = d.m_dMin;
        max = d.m_dMax;
    };
    EXPECT_TRUE(Run(KorvoCommandId::kEntropy));
    ASSERT_NE(shown, nullptr);
    const double exactVariance = (800.0 * 800.0 - 1.0 + 600.0 * 600.0 - 1.0) / 12.0;
    EXPECT_NEAR(mean, 999.0, 1e-3);
    EXPECT_NEAR(variance, exactVariance, exactVariance * 1e-6);
    EXPECT_EQ(median, 999.0);
    EXPECT_EQ(min, 300.0);
    EXPECT_EQ(max, 300.0 + 799 + 599);
}

TEST_F(ImageCommandsTest, BalanceAppliesFromTheCopyAndCancelRestores) {
    Open(16, 8, 1000);
    const std::vector<int> before = Values(Current());
    dialogs.balance = [&](CBalanceImageDlg& d) {
        d.m_nContrast = 0;
        d.Apply();
        EXPECT_EQ(Current().Get(3, 3), Current().GetFullScaleValue() / 2);
        d.EqualizeHistogram();
        d.m_nContrast = 50;
        d.Apply();   // from the copy: the equalisation is gone
        EXPECT_EQ(Values(Current()), before);
        d.m_nBrightness = 70;
        d.Apply();
        return false;   // Cancel
    };
    EXPECT_TRUE(Run(KorvoCommandId::kBalance));
    EXPECT_EQ(Values(Current()), before);

    dialogs.balance = [&](CBalanceImageDlg& d) {
        EXPECT_FALSE(d.LayerRegionAvailable());   // no layer on the image
        d.m_nApplyTo = CBalanceImageDlg::kLayerRegion;
        d.m_nContrast = 0;
        d.Apply();
        EXPECT_EQ(Values(Current()), before);
        d.m_nApplyTo = CBalanceImageDlg::kSelectedRectangle;
        doc->m_selectRect = DocRect{0, 0, 2, 1};
        d.Apply();
        d.m_nContrast = 300;   // past the typing range (the form refuses it typed)
        EXPECT_NE(d.Validate(), "");
        return true;
    };
    EXPECT_TRUE(Run(KorvoCommandId::kBalance));
    EXPECT_EQ(Current().Get(0, 0), Current().GetFullScaleValue() / 2);
    EXPECT_EQ(Current().Get(2, 0), before[2]);
}

// A dim 8-bit image (median 5, nearly all values 0 to 9) asks for a contrast of 1270. The
// dialog's Auto Balance applies and shows that value, as the same balance at load does, and
// a later Apply To All carries it over unchanged; a typed value stays bound by its range.
TEST_F(ImageCommandsTest, AutoBalanceGivesTheImageTheSameBalanceAtLoadGives) {
    auto writeDim = [this](const std::string& relative) {
        std::unique_ptr<Image> image;
        EXPECT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 6, 6, 0), 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) image->Set(x, y, static_cast<std::uint16_t>(x + y));
        image->Set(5, 5, 255);   // one bright pixel: 8 significant bits however they are found
        const std::filesystem::path path = dir.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_EQ(CImageLoader().SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
        return path.string();
    };
    const std::string path = writeDim("dim/a.tif");
    const std::string other = writeDim("dim/b.tif");
    app.m_GlobalSettings.m_imageProc.AutoBalance = 1;
    CKorvoDoc* atLoad = app.OpenDocumentFile(writeDim("dim/load.tif"));
    app.m_GlobalSettings.m_imageProc.AutoBalance = 0;
    ASSERT_NE(atLoad, nullptr);
    const std::vector<int> expected = Values(*atLoad->GetCurrentEntry()->m_pImage);

    doc = app.OpenDocumentFile(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->LoadImageFile(other), 1);
    doc->m_currentIndex = 0;
    ASSERT_EQ(Current().Get(4, 5), 9);
    ASSERT_NE(Values(Current()), expected);
    unsigned found[3] = {};
    dialogs.balance = [&](CBalanceImageDlg& d) {
        d.AutoBalance();
        found[0] = d.m_nBrightness, found[1] = d.m_nContrast, found[2] = d.m_nGamma;
        d.ApplyToAll();
        return true;
    };
    EXPECT_TRUE(Run(KorvoCommandId::kBalance));
    EXPECT_EQ(found[0], 98u);
    EXPECT_EQ(found[1], 1270u);
    EXPECT_EQ(found[2], 50u);
    EXPECT_EQ(Values(Current()), expected);
    EXPECT_EQ(Values(*doc->GetEntry(1)->m_pImage), expected);
    EXPECT_EQ(CBalanceImageDlg::CheckTyped(1, 1270), "Please enter a contrast between 0 and 200.");
    EXPECT_EQ(CBalanceImageDlg::CheckTyped(1, 200), "");
}

// A dim 16-bit file (values 0 to 10, or a 12-bit image with values 0 to 4000) has its
// depth found from its data when it opens. Auto Balance at load works in that depth, as the
// dialog's Auto Balance on the same file opened plain does, so both give the same image.
TEST_F(ImageCommandsTest, AutoBalanceAtLoadWorksInTheDepthFoundForADim16BitFile) {
    struct Case {
        const char* name;
        int step;   // pixel (x, y) = (x + y) * step
        int bits;   // the depth found from the data
    };
    for (const Case& c : {Case{"values0to10", 1, 4}, Case{"twelveBits", 400, 12}}) {
        SCOPED_TRACE(c.name);
        auto writeDim = [&](const std::string& relative) {
            std::unique_ptr<Image> image;
            EXPECT_EQ(CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, 6, 6, 0), 0);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x) image->Set(x, y, static_cast<std::uint16_t>((x + y) * c.step));
            const std::filesystem::path path = dir.Path() / c.name / relative;
            std::filesystem::create_directories(path.parent_path());
            EXPECT_EQ(CImageLoader().SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
            return path.string();
        };
        ASSERT_TRUE(app.m_GlobalSettings.m_bAutoBitDepth);
        app.m_GlobalSettings.m_imageProc.AutoBalance = 1;
        CKorvoDoc* atLoad = app.OpenDocumentFile(writeDim("load.tif"));
        app.m_GlobalSettings.m_imageProc.AutoBalance = 0;
        ASSERT_NE(atLoad, nullptr);
        const Image& balanced = *atLoad->GetCurrentEntry()->m_pImage;

        doc = app.OpenDocumentFile(writeDim("plain.tif"));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(Current().GetSignificantBits(), c.bits);
        ASSERT_NE(Values(Current()), Values(balanced));
        dialogs.balance = [](CBalanceImageDlg& d) {
            d.AutoBalance();
            return true;
        };
        EXPECT_TRUE(Run(KorvoCommandId::kBalance));
        EXPECT_EQ(Values(Current()), Values(balanced));
        EXPECT_EQ(Current().GetSignificantBits(), balanced.GetSignificantBits());
        EXPECT_EQ(balanced.GetSignificantBits(), c.bits);
    }
}

TEST_F(ImageCommandsTest, HistogramAdjustReplacesTheRangeAndRemembersItsValues) {
    Open(20, 12);   // pixel (x, y) = x + y
    dialogs.histogram = [](CDlgHistogramAdjust& d) {
        EXPECT_EQ(d.m_nApplyTo, CDlgHistogramAdjust::kEntireImage);
        d.m_nLow = 10;
        d.m_nHigh = 20;
        d.m_nNew = 0;
        return true;
    };
    EXPECT_TRUE(Run(KorvoCommandId::kHistogramAdjust));
    EXPECT_EQ(Current().Get(9, 0), 9);
    EXPECT_EQ(Current().Get(10, 0), 0);
    EXPECT_EQ(Current().Get(19, 1), 0);
    EXPECT_EQ(Current().Get(19, 2), 21);
    EXPECT_EQ(doc->m_histogram[1], 20);

    // Every file, with the layer region: each file is written again, its pixels unchanged.
    const std::string path = doc->GetCurrentEntry()->m_strPath;
    const auto written = std::filesystem::last_write_time(path);
    dialogs.histogram = [](CDlgHistogramAdjust& d) {
        EXPECT_EQ(d.m_nHigh, 20u);   // the values of the last use
        d.m_nApplyTo = CDlgHistogramAdjust::kLayerRegion;
        d.m_bApplyToAllAndSave = 1;
        return true;
    };
    EXPECT_TRUE(Run(KorvoCommandId::kHistogramAdjust));
    std::unique_ptr<Image> reread;
    CImageLoader loader;
    ASSERT_EQ(loader.LoadImage(reread, path), CImageLoader::kLoaded);
    EXPECT_EQ(reread->Get(10, 0), 10);
    EXPECT_GE(std::filesystem::last_write_time(path), written);
}

// "Apply to All Images and Save" leaves the image on show as its file now holds it (it kept its
// old pixels, so a later save put them back over the adjusted file), and unchanged; a
// replacement that changes no pixel leaves the image unchanged (it was marked changed, and
// leaving it asked to save).
TEST_F(ImageCommandsTest, HistogramAdjustLeavesTheShownImageAsSavedAndANoChangeUnmarked) {
    Open(20, 12);   // pixel (x, y) = x + y
    const std::string path = doc->GetCurrentEntry()->m_strPath;
    struct Case {
        const char* what;
        unsigned low, high;
        int apply;       // "Apply to All Images and Save"
        int atTen;       // the value of pixel (10, 0) afterwards, shown and on file
    };
    const Case cases[] = {
        {"low above high: nothing to replace", 10, 5, 0, 10},
        {"10 to 20 in every file, saved", 10, 20, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.histogram = [&](CDlgHistogramAdjust& d) {
            d.m_nLow = c.low;
            d.m_nHigh = c.high;
            d.m_nNew = 0;
            d.m_nApplyTo = CDlgHistogramAdjust::kEntireImage;
            d.m_bApplyToAllAndSave = c.apply;
            return true;
        };
        if (c.apply) prompts.QueueAnswer(korvo::PromptAnswer::Yes);
        EXPECT_TRUE(Run(KorvoCommandId::kHistogramAdjust));
        std::unique_ptr<Image> onFile;
        CImageLoader loader;
        ASSERT_EQ(loader.LoadImage(onFile, path), CImageLoader::kLoaded);
        EXPECT_EQ(onFile->Get(10, 0), c.atTen);
        EXPECT_EQ(Values(Current()), Values(*onFile));
        EXPECT_FALSE(doc->GetCurrentEntry()->m_bImageChanged);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(doc->UnsavedWorkSummary(), "");
    }
}

// --- batch conversion ---

TEST_F(ImageCommandsTest, BatchConversionBinsAndNamesSkippedFiles) {
    WriteImage("in/a.tif", 100, 100);
    WriteImage("in/sub/b.tif", 10, 10);
    WriteImage("out/b_3.tif", 2, 2);   // exists: left alone
    dialogs.batch = [&](CBatchFileConversionDlg& d) {
        d.m_strSourceFolder = (dir.Path() / "in").string();
        d.m_strDestinationFolder = (dir.Path() / "out").string();
        d.m_bSameAsSource = 0;
        d.m_nOutputType = CBatchFileConversionDlg::kTiff;
        d.m_nBinning = 2;   // "3"
        d.m_strSuffix = "_3";
        return d.Validate().empty();
    };
    EXPECT_TRUE(Run(KorvoCommandId::kBatchProcessImages));
    std::unique_ptr<Image> converted;
    CImageLoader loader;
    ASSERT_EQ(loader.LoadImage(converted, (dir.Path() / "out/a_3.tif").string()), CImageLoader::kLoaded);
    EXPECT_EQ(converted->GetWidth(), 34);
    EXPECT_EQ(converted->GetHeight(), 34);
    ASSERT_EQ(loader.LoadImage(converted, (dir.Path() / "out/b_3.tif").string()), CImageLoader::kLoaded);
    EXPECT_EQ(converted->GetWidth(), 2);
    EXPECT_NE(output.find("out/b_3.tif"), std::string::npos) << output;
    EXPECT_NE(output.find("1 images converted"), std::string::npos) << output;
}

TEST_F(ImageCommandsTest, BatchConversionDoesNotOverwriteAnEarlierTargetOfTheSameBatch) {
    WriteImage("in/a.tif", 6, 6);
    std::filesystem::copy_file(dir.Path() / "in/a.tif", dir.Path() / "in/a.jpg");   // unreadable as JPEG
    CBatchFileConversionDlg options;
    options.m_strSourceFolder = (dir.Path() / "in").string();
    options.m_strDestinationFolder = (dir.Path() / "out").string();
    options.m_bSameAsSource = 0;
    const BatchConversionReport report = app.BatchConvert(options);
    EXPECT_EQ(report.m_unreadable.size(), 1u);    // a.jpg holds TIFF data
    EXPECT_EQ(report.m_nConverted, 1);            // a.tif -> out/a.jpg
    const BatchConversionReport again = app.BatchConvert(options);
    EXPECT_EQ(again.m_nConverted, 0);
    EXPECT_EQ(again.m_skippedExisting.size(), 2u);
}

// The same name in two folders, converted into one folder without the folders: even with
// "Overwrite Existing Files" the second does not replace what the batch just wrote from the
// first; it is named, and only one image counts as converted.
TEST_F(ImageCommandsTest, BatchConversionNeverReplacesWhatItJustWrote) {
    WriteImage("in/x/f.tif", 6, 6, 10);
    WriteImage("in/y/f.tif", 6, 6, 200);
    dialogs.batch = [&](CBatchFileConversionDlg& d) {
        d.m_strSourceFolder = (dir.Path() / "in").string();
        d.m_strDestinationFolder = (dir.Path() / "out").string();
        d.m_bSameAsSource = 0;
        d.m_bKeepSubFolderStructure = 0;
        d.m_bOverwriteExisting = 1;
        d.m_nOutputType = CBatchFileConversionDlg::kTiff;
        return d.Validate().empty();
    };
    EXPECT_TRUE(Run(KorvoCommandId::kBatchProcessImages));
    EXPECT_NE(output.find("1 images converted"), std::string::npos) << output;
    EXPECT_NE(output.find("is not converted, for the batch wrote"), std::string::npos) << output;
    std::unique_ptr<Image> converted;
    CImageLoader loader;
    ASSERT_EQ(loader.LoadImage(converted, (dir.Path() / "out/f.tif").string()), CImageLoader::kLoaded);
    EXPECT_EQ(converted->Get(0, 0), 10);   // the first written, x/f.tif, is kept
}

// A target of the batch that is another of its sources ("Same As Source", a.jpg to TIFF is
// a.tif) is not written: that source would be lost before it is read. A file's own target
// (a.tif rewritten in place) is written. Files not converted for a fault are told in an error
// message, not only in the output window.
TEST_F(ImageCommandsTest, BatchConversionNeverWritesOverAnotherSource) {
    struct Case {
        const char* what;
        const char* other;       // a second file beside in/a.tif: "a.jpg", "b.tif" (no image) or ""
        const char* named;       // a line of the output window, or ""
        bool error;              // an error message is shown
    };
    const Case cases[] = {
        {"a.jpg beside a.tif, both to TIFF beside them", "a.jpg", "another source of the batch", true},
        {"a.tif alone, rewritten from itself", "", "", false},
        {"an unreadable file beside a.tif", "b.tif", "Not converted, unreadable", true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir.Path() / "in");
        WriteImage("in/a.tif", 6, 5, 200);
        if (std::string(c.other) == "a.jpg") {
            std::unique_ptr<Image> photo;
            ASSERT_EQ(CImageLoader::CreateImage(photo, kImageMono8, kFormatJpeg, 4, 4, 0), 0);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) photo->Set(x, y, 50);
            CImageLoader writer;
            ASSERT_EQ(writer.SaveImage(photo.get(), (dir.Path() / "in/a.jpg").string(), 90, false), CImageLoader::kSaved);
        } else if (std::string(c.other) == "b.tif") {
            std::ofstream(dir.Path() / "in/b.tif") << "not an image";
        }
        output.clear();
        prompts.ClearHistory();
        dialogs.batch = [&](CBatchFileConversionDlg& d) {
            d.m_strSourceFolder = (dir.Path() / "in").string();
            d.m_bSameAsSource = 1;
            d.m_nInputType = CBatchFileConversionDlg::kAllImages;
            d.m_nOutputType = CBatchFileConversionDlg::kTiff;
            d.m_bOverwriteExisting = 1;
            d.m_bLzwCompression = 0;
            return d.Validate().empty();
        };
        EXPECT_TRUE(Run(KorvoCommandId::kBatchProcessImages)) << c.what;
        EXPECT_NE(output.find("1 images converted"), std::string::npos) << c.what << "\n" << output;
        if (*c.named) {
            EXPECT_NE(output.find(c.named), std::string::npos) << c.what << "\n" << output;
        }
        // The source a.tif is its own pixels still.
        std::unique_ptr<Image> kept;
        CImageLoader loader;
        ASSERT_EQ(loader.LoadImage(kept, (dir.Path() / "in/a.tif").string()), CImageLoader::kLoaded) << c.what;
        EXPECT_EQ(kept->GetWidth(), 6) << c.what;
        EXPECT_EQ(kept->GetHeight(), 5) << c.what;
        EXPECT_EQ(kept->Get(3, 2), 205) << c.what;
        int errors = 0;
        for (const auto& asked : prompts.History())
            if (asked.kind == korvo::ScriptedPrompts::Kind::Message && asked.icon == korvo::PromptIcon::Error) {
                ++errors;
                EXPECT_NE(asked.text.find("could not be converted or written"), std::string::npos) << asked.text;
            }
        EXPECT_EQ(errors, c.error ? 1 : 0) << c.what;
    }
}

// A pre-processing step limited to a region that does not lie within the image (an image
// smaller than the region, an image the batch binned) cannot be done there: the user is told
// which step and why, at load and in the batch's report. A region within the image, or two
// equal corners (the whole image), tell nothing.
TEST_F(ImageCommandsTest, ARegionStepThatCannotBeDoneOnTheImageIsTold) {
    auto regionMedian = [this](unsigned right, unsigned bottom) {
        dialogs.settings = [right, bottom](CImageProcSettingsDlg& d) {
            d.m_settings.Median = 1;
            d.m_settings.MedianSize = 3;
            d.m_settings.ApplyRegion = 1;
            d.m_settings.RegionLeft = right == 0 ? 0 : 2;
            d.m_settings.RegionTop = bottom == 0 ? 0 : 2;
            d.m_settings.RegionRight = right;
            d.m_settings.RegionBottom = bottom;
            return d.Ok().empty();
        };
        EXPECT_TRUE(Run(KorvoCommandId::kImagePreProcessing));
    };
    auto told = [this] {
        for (const std::string& m : prompts.Messages())
            if (m.find("does not lie within") != std::string::npos) return true;
        return false;
    };
    // Within the image, and the whole image: done, nothing told (the window tells once a
    // session, so these come first).
    struct Fits { unsigned right, bottom; };
    for (const Fits& f : {Fits{90, 70}, Fits{0, 0}}) {
        regionMedian(f.right, f.bottom);
        prompts.ClearHistory();
        Open(100, 80);
        EXPECT_FALSE(told()) << f.right;
    }
    // An image smaller than the region, opened.
    regionMedian(90, 70);
    prompts.ClearHistory();
    Open(50, 40);
    bool named = false;
    for (const std::string& m : prompts.Messages())
        named = named || m.find("median on the region (2, 2) to (90, 70), which does not lie within the 50 x 40 image") !=
                             std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(prompts.Messages());
    // The batch: 100 x 80 binned by 3 is 34 x 27; every such file is named in its report.
    WriteImage("in/big.tif", 100, 80);
    dialogs.batch = [&](CBatchFileConversionDlg& d) {
        d.m_strSourceFolder = (dir.Path() / "in").string();
        d.m_strDestinationFolder = (dir.Path() / "out").string();
        d.m_bSameAsSource = 0;
        d.m_nOutputType = CBatchFileConversionDlg::kTiff;
        d.m_nBinning = 2;   // "3"
        return d.Validate().empty();
    };
    output.clear();
    prompts.ClearHistory();
    EXPECT_TRUE(Run(KorvoCommandId::kBatchProcessImages));
    EXPECT_NE(output.find("Converted without a pre-processing step: "), std::string::npos) << output;
    EXPECT_NE(output.find("big.tif: median on the region (2, 2) to (90, 70), which does not lie within the 34 x 27 image"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("1 images converted"), std::string::npos) << output;
    EXPECT_TRUE(told()) << ::testing::PrintToString(prompts.Messages());
}

}  // namespace

// --- long image work: run through the window's runner, cancelled without a trace ---

TEST_F(ImageCommandsTest, LongImageCommandsRunOffTheCallingThreadAndCancelChangesNothing) {
    struct Case { int id; const char* title; };
    const Case cases[] = {{32902, "Sharpen"}, {32904, "Unsharp Mask"}, {32906, "Sobel Horizontal"},
                          {32907, "Sobel Vertical"}, {32903, "Blur"}, {32905, "Median"},
                          {33023, "Median Special"}, {32898, "Rotate"}, {KorvoCommandId::kFilter, "Filter"}};
    dialogs.rotate = [](CImageRotate& d) {
        d.m_fDegrees = 10.0f;
        return true;
    };
    dialogs.settings = [](CImageProcSettingsDlg& d) {
        d.m_settings.Smooth = 1;
        d.m_settings.Rotate = 1;
        d.m_settings.RotateDegrees = 15.0f;
        return d.Ok().empty();
    };
    for (const bool cancel : {true, false})
        for (const Case& c : cases) {
            Open(60, 40, 500);
            Current().Set(30, 20, 9000);   // something for every filter to change
            doc->SetModifiedFlag(false);
            const std::vector<int> before = Values(Current());
            const int width = Current().GetWidth(), height = Current().GetHeight();
            // The window's runner, as the window layer would: the work on a thread of its own,
            // the Cancel button pressed before it starts when `cancel` is set.
            std::string title;
            bool sawBusy = false;
            const CImageEntry* entryBefore = doc->GetCurrentEntry();
            app.m_runImageWork = [&](const std::string& t, const std::function<void()>& work,
                                     korvo::imaging::WorkControl& control) {
                title = t;
                sawBusy = doc->ImageWorkRunning() && !doc->HasCurrentImage();
                // A slideshow tick meanwhile leaves the entries alone.
                doc->StepNextImage();
                doc->MoveToImage(0);
                sawBusy = sawBusy && doc->GetCurrentEntry() == entryBefore;
                if (cancel) control.cancel = true;
                std::thread worker([&] {
                    korvo::imaging::ScopedWorkControl scope(&control);
                    work();
                });
                worker.join();
                return !control.cancel.load();
            };
            if (c.id == 33023) prompts.QueueNumber(3.0);
            ASSERT_TRUE(Run(c.id)) << c.title;
            EXPECT_EQ(title, c.title);
            EXPECT_TRUE(sawBusy) << c.title;
            EXPECT_FALSE(doc->ImageWorkRunning());
            if (cancel) {
                EXPECT_EQ(Current().GetWidth(), width) << c.title;
                EXPECT_EQ(Current().GetHeight(), height) << c.title;
                EXPECT_EQ(Values(Current()), before) << c.title;
                EXPECT_FALSE(doc->IsModified()) << c.title;
            } else {
                EXPECT_NE(Values(Current()), before) << c.title;
                EXPECT_TRUE(doc->IsModified()) << c.title;
            }
            app.m_runImageWork = nullptr;
            app.m_GlobalSettings.m_imageProc = ImageProcSettings{};
        }
}

TEST_F(ImageCommandsTest, StatusNamesThePreProcessingAppliedToEveryLoad) {
    EXPECT_EQ(app.PreProcessingStatus(), "");
    dialogs.settings = [](CImageProcSettingsDlg& d) {
        d.m_settings.Median = 1;
        d.m_settings.MedianSize = 5;
        d.m_settings.ResizeX = 0.5f;
        d.m_settings.Sharpen = 1;
        return d.Ok().empty();
    };
    EXPECT_TRUE(Run(KorvoCommandId::kImagePreProcessing));
    EXPECT_EQ(app.PreProcessingStatus(), "Pre-processing on: Resize 0.5 x 1, Sharpen, Median 5");
    // Loads pass through the steps, and so does the current image under "Filter", which leaves
    // them on for later loads: the status keeps saying so.
    Open(20, 12);
    EXPECT_EQ(Current().GetWidth(), 10);
    EXPECT_TRUE(Run(KorvoCommandId::kFilter));
    EXPECT_EQ(Current().GetWidth(), 5);
    EXPECT_EQ(app.PreProcessingStatus(), "Pre-processing on: Resize 0.5 x 1, Sharpen, Median 5");
    dialogs.settings = [](CImageProcSettingsDlg& d) {
        d.m_settings = ImageProcSettings{};
        return d.Ok().empty();
    };
    EXPECT_TRUE(Run(KorvoCommandId::kImagePreProcessing));
    EXPECT_EQ(app.PreProcessingStatus(), "");
}

TEST_F(ImageCommandsTest, FilterWithOneStepWorksOnTheImageAndCancelStillChangesNothing) {
    // One median step puts its result in place only when finished: no copy is needed, and a
    // cancelled run still leaves every pixel; two steps (median and balance) run on a copy.
    struct Case { bool median, autoBalance, clean; };
    for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, true, false}}) {
        ImageProcSettings s;
        s.Median = c.median;
        s.AutoBalance = c.autoBalance;
        EXPECT_EQ(PreProcessingCancelsCleanly(s), c.clean);
    }
    dialogs.settings = [](CImageProcSettingsDlg& d) {
        d.m_settings.Median = 1;
        return d.Ok().empty();
    };
    for (const bool cancel : {true, false}) {
        Open(30, 20, 100);
        Current().Set(12, 9, 5000);   // a spike the median removes
        doc->SetModifiedFlag(false);
        const Image* before = &Current();
        app.m_runImageWork = [&](const std::string&, const std::function<void()>& work,
                                 korvo::imaging::WorkControl& control) {
            control.cancel = cancel;
            korvo::imaging::ScopedWorkControl scope(&control);
            work();
            return !control.cancel.load();
        };
        ASSERT_TRUE(Run(KorvoCommandId::kFilter));
        EXPECT_EQ(&Current(), before);   // the same image object: no copy was made
        EXPECT_EQ(Current().Get(12, 9), cancel ? 5000 : 100 + 12 + 9);
        EXPECT_EQ(doc->IsModified(), !cancel);
        app.m_runImageWork = nullptr;
        app.m_GlobalSettings.m_imageProc = ImageProcSettings{};
    }
}

// --- Image Difference ---

static std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(item.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ImageCommandsTest, ImageDifferenceOpensTheAbsoluteDifferenceAndLeavesNoFile) {
    CKorvoDoc* a = app.OpenDocumentFile(WriteImage("img/a.tif", 8, 6, 0));
    CKorvoDoc* b = app.OpenDocumentFile(WriteImage("img/b.tif", 8, 6, 5));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::filesystem::current_path(dir.Path() / "img");
    const std::vector<std::string> before = FolderNames(dir.Path());
    for (CKorvoDoc* from : {b, a}) {   // b's other document is a; a's is b
        doc = from;
        const std::size_t open = app.Documents().size();
        EXPECT_TRUE(Run(32884));
        ASSERT_EQ(app.Documents().size(), open + 1);
        const CKorvoDoc* made = app.Documents().back();
        const CImageEntry* entry = made->GetCurrentEntry();
        ASSERT_NE(entry, nullptr);
        const std::string expected = from == a ? "a.tif-b.tif_Difference.tif" : "b.tif-a.tif_Difference.tif";
        EXPECT_EQ(korvo::PathFileName(entry->m_strPath), expected);
        EXPECT_FALSE(std::filesystem::exists(entry->m_strPath)) << entry->m_strPath;
        ASSERT_NE(entry->m_pImage, nullptr);
        EXPECT_EQ(Values(*entry->m_pImage), std::vector<int>(48, 5));   // |(x + y) - (x + y + 5)|
    }
    EXPECT_EQ(FolderNames(dir.Path()), before);   // nothing written or deleted beside the images
    EXPECT_TRUE(prompts.Messages().empty());
}

TEST_F(ImageCommandsTest, ImageDifferenceOfImagesOfDifferentSizesIsRefused) {
    app.OpenDocumentFile(WriteImage("img/a.tif", 8, 6, 0));
    doc = app.OpenDocumentFile(WriteImage("img/b.tif", 9, 6, 0));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(Run(32884));
    EXPECT_EQ(app.Documents().size(), 2u);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("b.tif is 9 x 6 pixels and a.tif is 8 x 6"), std::string::npos)
        << prompts.Messages()[0];
}
