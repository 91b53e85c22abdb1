#include <gtest/gtest.h>

#include <QComboBox>
#include <QSlider>

#include "digitizing/CImageEntry.h"
#include "app/ui/ChannelControlForm.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

// A recording of 3 time points of 2 Z slices in 4 channels, opened with navigation.
class ChannelControlFormTest : public AppTest {
protected:
    CKorvoDoc* OpenSet() {
        for (int f = 1; f <= 3; ++f)
            for (int z = 1; z <= 2; ++z)
                for (int c = 1; c <= 4; ++c) {
                    const std::string frame = "00000" + std::to_string(f);
                    WriteImage("set/" + frame + "/Stack_Z00" + std::to_string(z) + "_C" + std::to_string(c) + "." +
                                   frame + ".tif",
                               6, 4, 100 * f + 10 * z + c);
                }
        app.m_GlobalSettings.m_bMultiChannel = true;
        return app.OpenFileWithNavigation((dir.Path() / "set/000001/Stack_Z001_C1.000001.tif").string());
    }
};

TEST_F(ChannelControlFormTest, ControlsActAtOnceAndTheTimeSliderLoadsOncePerStep) {
    EnsureWidgetApplication();
    profile.WriteInt("MultiDisplaySettings", "BrightnessCh2", 70);
    CKorvoDoc* doc = OpenSet();
    ASSERT_NE(doc, nullptr);
    ChannelControlForm form(app, doc);
    EXPECT_EQ(form.windowTitle(), "Image Channels");
    EXPECT_EQ(form.BrightnessSlider(1)->value(), 70);   // read back from the profile
    EXPECT_EQ(form.ColourList(0)->currentText(), "Green");
    EXPECT_EQ(form.ColourList(3)->count(), 7);
    EXPECT_EQ(form.BrightnessSlider(3)->maximum(), 200);   // the blending threshold
    EXPECT_EQ(form.TimeSlider()->maximum(), 2);
    EXPECT_EQ(form.ZSlider()->maximum(), 1);

    form.ColourList(1)->setCurrentText("Cyan");
    EXPECT_EQ(profile.GetInt("MultiDisplaySettings", "Channel2Color", -1), 6);
    EXPECT_EQ(app.m_GlobalSettings.m_nChannelColour[1], 6);
    // A brightness drag acts when let go, once.
    QSlider* brightness = form.BrightnessSlider(0);
    brightness->setSliderDown(true);
    brightness->setSliderPosition(30);
    EXPECT_EQ(profile.GetInt("MultiDisplaySettings", "BrightnessCh1", -1), -1);
    brightness->setSliderDown(false);
    EXPECT_EQ(profile.GetInt("MultiDisplaySettings", "BrightnessCh1", -1), 30);

    // A step of the time slider loads that time point once; the release ending it nothing.
    const int loaded = doc->GetEntryCount();
    form.TimeSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(doc->GetTitle(), "Stack_Z001_C1.000002.tif");
    EXPECT_EQ(doc->GetEntryCount(), loaded + 1);
    form.TimeSlider()->setSliderDown(true);
    form.TimeSlider()->setSliderDown(false);
    EXPECT_EQ(doc->GetEntryCount(), loaded + 1);

    // A keyboard step in the view moves the slider and loads nothing more.
    app.m_notifyChannelControl = [&form](int kind) { form.OnNavigated(kind); };
    app.NavigateDocument(CKorvoApp::kNextImage, doc);
    EXPECT_EQ(doc->GetTitle(), "Stack_Z001_C1.000003.tif");
    EXPECT_EQ(form.TimeSlider()->value(), 2);
    EXPECT_EQ(doc->GetEntryCount(), loaded + 2);
    app.m_notifyChannelControl = nullptr;

    form.resize(form.sizeHint());
    EXPECT_TRUE(form.grab().save(QString::fromStdString(testing::TempDir()) + "/image_channels.png"));
}

}  // namespace
