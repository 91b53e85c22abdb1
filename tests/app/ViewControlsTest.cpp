#include "app/ViewControls.h"
#include "images/ImageMono8.h"
#include "images/ImageRGB8.h"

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

TEST(ViewControls, PixelReadoutOfGreyAndColourImages) {
    ImageMono8 grey;
    ASSERT_TRUE(grey.SetSize(4, 3));
    grey.Fill(0);
    grey.Set(2, 1, 77);
    ImageRGB8 colour;
    ASSERT_TRUE(colour.SetSize(4, 3));
    colour.Fill(0);
    colour.SetSample(2, 1, kSampleRed, 10);
    colour.SetSample(2, 1, kSampleGreen, 20);
    colour.SetSample(2, 1, kSampleBlue, 30);
    const int colourGrey = colour.GetSample(2, 1, kSampleAll);
    struct Case {
        const Image* image;
        int x, y;
        double zoom;
        std::string text;
    };
    const Case cases[] = {
        {&grey, 2, 1, 1.0, "  (2,1)  77"},
        {&grey, 5, 3, 2.0, "  (2,1)  77"},   // the device point over the zoomed pixel
        {&grey, 4, 1, 1.0, ""},              // right of the image
        {&grey, 1, 3, 1.0, ""},              // below it
        {&grey, -1, 0, 1.0, ""},
        // Red, green and blue in the order the label names (green and blue were swapped).
        {&colour, 2, 1, 1.0, "  (2,1)  " + std::to_string(colourGrey) + "   RGB(10,20,30)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewControls::PixelText(c.image, c.x, c.y, c.zoom, c.zoom), c.text) << c.x << "," << c.y;
}
