#include "app/ViewControls.h"

#include <gtest/gtest.h>

TEST(ViewControls, SlideshowPeriods) {
    float period = 0.2f;
    for (int i = 0; i < 3; ++i) period = ViewControls::Faster(period);
    EXPECT_EQ(period, 0.0f);
    EXPECT_EQ(ViewControls::TimerInterval(period), 1);   // a period of 0 runs the timer at 1 ms
    EXPECT_EQ(ViewControls::TimerInterval(ViewControls::Slower(0.2f)), 300);
    EXPECT_EQ(ViewControls::TimerInterval(0.2f), 200);
}

TEST(ViewControls, ZoomToBand) {
    EXPECT_DOUBLE_EQ(ViewControls::ZoomFactorForBand(400, 400, 0, 0, 200, 100), 2.0);   // the width ratio
    EXPECT_DOUBLE_EQ(ViewControls::ZoomFactorForBand(400, 400, 0, 0, 100, 200), 2.0);
    EXPECT_EQ(ViewControls::ZoomFactorForBand(400, 400, 10, 10, 10, 90), 0.0);   // no width: no zoom
    EXPECT_EQ(ViewControls::ZoomFactorForBand(400, 400, 10, 10, 90, 10), 0.0);
}

TEST(ViewControls, PixelReadoutEmptyWithoutImage) {
    EXPECT_EQ(ViewControls::PixelText(nullptr, 3, 3, 1, 1), "");
}
