/*
 * Drives the dialog classes without showing a window: a test sets the public fields as a user
 * would, calls the handler, Validate or Apply, and reads the fields or the message back. An empty
 * string from Validate means the values are accepted. The statistics test works on a small image
 * built in memory.
 */
#include "images/SmallImageDialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "images/CImageLoader.h"
#include "images/Image.h"

namespace {

TEST(SmallImageDialogs, ZoomFactorsFromOneHundredthToFifty) {
    struct Case { float zoom; bool accepted; };
    for (const Case c : {Case{0.0f, false}, Case{60.0f, false}, Case{0.01f, true}, Case{50.0f, true}, Case{-1.0f, false}}) {
        // Typed into a dialog opened at 1 (the factors it opens with are taken as they are).
        CZoomDlg dlg(1.0f, 1.0f);
        // Only one factor changes and the other stays at 1, so a refusal can come only from the
        // factor under test. Both limits, 0.01 and 50, are accepted.
        dlg.m_fZoomX = c.zoom;
        EXPECT_EQ(dlg.Validate().empty(), c.accepted) << c.zoom;
        CZoomDlg dlgY(1.0f, 1.0f);
        dlgY.m_fZoomY = c.zoom;
        EXPECT_EQ(dlgY.Validate().empty(), c.accepted) << c.zoom;
    }
}

TEST(SmallImageDialogs, ProportionalZoomCopiesTheEditLeft) {
    // Equal opening factors switch proportional zoom on. Setting a field copies nothing by itself;
    // the copy is made when the edit is left.
    CZoomDlg equal(1.5f, 1.5f);
    EXPECT_TRUE(equal.m_bProportional);
    equal.m_fZoomX = 2.0f;
    equal.LeftXEdit();
    EXPECT_EQ(equal.m_fZoomY, 2.0f);
    equal.m_fZoomY = 3.0f;
    equal.LeftYEdit();
    EXPECT_EQ(equal.m_fZoomX, 3.0f);
    CZoomDlg unequal(1.0f, 2.0f);
    EXPECT_FALSE(unequal.m_bProportional);
    unequal.m_fZoomX = 4.0f;
    unequal.LeftXEdit();
    EXPECT_EQ(unequal.m_fZoomY, 2.0f);
}

TEST(SmallImageDialogs, OpenEveryFromOneToOneHundred) {
    struct Case { unsigned every; bool accepted; };
    for (const Case c : {Case{0, false}, Case{101, false}, Case{1, true}, Case{100, true}}) {
        CMyFileDialog dlg;
        dlg.m_nOpenEvery = c.every;
        dlg.m_nIncludeEveryFirst = 100000;   // any unsigned number
        EXPECT_EQ(dlg.Validate().empty(), c.accepted) << c.every;
    }
}

TEST(SmallImageDialogs, SlideShowDefaultsAndRange) {
    CSlideShowSettingsDlg dlg;
    EXPECT_EQ(dlg.m_fSeconds, 0.5f);
    EXPECT_EQ(dlg.m_nLoop, CSlideShowSettingsDlg::kContinuous);
    EXPECT_EQ(dlg.Validate(), "");
    dlg.m_fSeconds = 10000.0f;
    EXPECT_NE(dlg.Validate(), "");
}

TEST(SmallImageDialogs, CameraSettingsOfAnImageWithoutAcquisitionText) {
    const CCameraSettingsDlg none{AcquisitionInfo{}};
    EXPECT_EQ(none.m_strCamera, "?");
    EXPECT_EQ(none.m_strLighting, "?");
    AcquisitionInfo info;
    info.m_nCamera = 1;
    info.m_nLight = 0;
    // Shown in whole thousands with the rest cut off: 12999 gives 12, not 13.
    info.m_nExpose = 12999;
    info.m_nCool = 1;
    info.m_fXScale = 1.5f;
    const CCameraSettingsDlg set(info);
    EXPECT_EQ(set.m_strCamera, "Retiga 1300C");
    EXPECT_EQ(set.m_strLighting, "Fostec 8375");
    EXPECT_EQ(set.m_strExposure, "12");
    EXPECT_EQ(set.m_strCooled, "yes");
    EXPECT_EQ(set.m_strXScale, "1.5");
}

TEST(SmallImageDialogs, ImageStatisticsOfTheRectangleAndOfTheWholeImage) {
    std::unique_ptr<Image> image;
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono8, kFormatTiff, 10, 10, 0), 0);
    for (int r = 0; r < 10; ++r)
        for (int c = 5; c < 10; ++c) image->Set(c, r, 250);   // right half burnt out
    // The rectangle reaches past the image: it is cut to the right half.
    CImageStatDlg dlg(image.get(), 5, 0, 20, 10);
    ASSERT_TRUE(dlg.Apply());
    EXPECT_EQ(dlg.m_dMin, 250);
    EXPECT_NEAR(dlg.m_dMean, 250, 1e-3);   // single-precision sums
    EXPECT_EQ(dlg.m_dBurnOut, 100);
    EXPECT_EQ(dlg.m_dBlackOut, 0);
    const double first = dlg.m_dEntropy;
    // A second Apply must start its sums afresh, not add to those of the first.
    ASSERT_TRUE(dlg.Apply());   // the same values again
    EXPECT_EQ(dlg.m_dEntropy, first);
    dlg.m_nApplyTo = CImageStatDlg::kEntireImage;
    ASSERT_TRUE(dlg.Apply());
    EXPECT_EQ(dlg.m_dMin, 0);
    EXPECT_EQ(dlg.m_dMax, 250);
    EXPECT_EQ(dlg.m_dBurnOut, 50);
    EXPECT_EQ(dlg.m_dBlackOut, 50);
    // Half the pixels are 0 and half 250, so the entropy is -2 x 0.5 x ln 0.5 = ln 2, about 0.693,
    // in natural logarithms.
    EXPECT_NEAR(dlg.m_dEntropy, std::log(2.0), 1e-9);
}

}  // namespace
