/*
 * Paints images, markers and simple shapes onto small in-memory canvases and compares single
 * pixels with values worked out by hand. The DrawImage tests follow a sample through depth, warmth
 * and zoom to the screen colour, then add markers on top. The last test paints on a raw RGB frame
 * instead of a QImage. Painters on a canvas are ended before its pixels are read.
 */
#include "images/draw/ImageDrawing.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "images/CImageLoader.h"
#include "images/draw/AviFramePainter.h"
#include "tests/images/draw/GuiApplication.h"

namespace {

std::unique_ptr<Image> Make(int type, int w, int h, std::uint16_t fill = 0) {
    std::unique_ptr<Image> image;
    CImageLoader::CreateImage(image, type, kFormatTiff, w, h, fill);
    return image;
}

// The default fill is mid grey (128), so a pixel that was not painted differs from both black and
// white.
QImage Canvas(int w, int h, QRgb fill = 0xFF808080) {
    QImage canvas(w, h, QImage::Format_RGB32);
    canvas.fill(fill);
    return canvas;
}

TEST(DrawImage, GreyLevelsWarmthAndDepthsReachTheScreen) {
    struct Case { int type; int significant; std::uint16_t value; int warmth; QRgb shown; };
    // Warmth is taken from blue alone and the result is held within range: 100 - 30 = 70 (0x46),
    // 20 - 30 gives 0, and a warmth of -5 changes nothing. Deeper samples are shifted to 8 bits,
    // not stretched: 4095 of 12 bits becomes 255, but 63 of 6 bits becomes 63 x 4 = 252.
    const Case cases[] = {
        {kImageMono8, 8, 100, 0, 0xFF646464},     {kImageMono8, 8, 100, 30, 0xFF646446},
        {kImageMono8, 8, 20, 30, 0xFF141400},     {kImageMono8, 8, 200, 300, 0xFFC8C800},
        {kImageMono8, 8, 200, -5, 0xFFC8C8C8},    {kImageMono16, 12, 4095, 0, 0xFFFFFFFF},
        {kImageMono16, 8, 200, 0, 0xFFC8C8C8},    {kImageMono16, 6, 63, 0, 0xFFFCFCFC},
    };
    for (const Case& c : cases) {
        auto image = Make(c.type, 6, 5, c.value);   // 6 wide: copied rows, not the image's own buffer
        image->SetSignificantBits(static_cast<std::uint16_t>(c.significant));
        QImage canvas = Canvas(6, 5);
        QPainter painter(&canvas);
        EXPECT_EQ(DrawImage(image.get(), painter, true, 6, 5, c.warmth), 5);
        painter.end();
        EXPECT_EQ(canvas.pixel(3, 2), c.shown) << "value " << c.value << " warmth " << c.warmth;
    }
}

TEST(DrawImage, ZoomStretchesAndShrinksWithoutSmoothing) {
    auto image = Make(kImageMono8, 8, 4);
    // The largest value is 70 + 180 = 250, so nothing overflows 8 bits, and neighbouring pixels
    // always differ.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) image->Set(c, r, static_cast<std::uint16_t>(10 * c + 60 * r));
    auto grey = [](int v) { return qRgb(v, v, v); };

    QImage big = Canvas(16, 8);
    QPainter p1(&big);
    EXPECT_EQ(DrawImage(image.get(), p1, true, 16, 8, 0), 4);   // bitmap 8 x 4, stretched
    p1.end();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) {
            // Opposite corners of each 2 x 2 block must both hold the exact source value;
            // smoothing would blend them.
            EXPECT_EQ(big.pixel(2 * c, 2 * r), grey(10 * c + 60 * r)) << c << "," << r;
            EXPECT_EQ(big.pixel(2 * c + 1, 2 * r + 1), grey(10 * c + 60 * r));
        }

    QImage small = Canvas(4, 2);
    QPainter p2(&small);
    EXPECT_EQ(DrawImage(image.get(), p2, true, 4, 2, 0), 2);    // every second pixel
    p2.end();
    // Canvas pixel (1, 1) shows source pixel (2, 2), 20 + 120 = 140. Averaging the 2 x 2 block
    // there would give 175.
    EXPECT_EQ(small.pixel(1, 1), grey(10 * 2 + 60 * 2));

    // A colour image keeps its colours.
    auto colour = Make(kImageRGB8, 2, 2);
    colour->SetSample(1, 0, kSampleRed, 200);
    colour->SetSample(1, 0, kSampleBlue, 50);
    QImage c = Canvas(2, 2);
    QPainter p3(&c);
    DrawImage(colour.get(), p3, true, 2, 2, 0);
    p3.end();
    EXPECT_EQ(c.pixel(1, 0), qRgb(200, 0, 50));
}

TEST(DrawImage, HiddenImagesPaintBlackAndMissingOnesNothing) {
    auto image = Make(kImageMono8, 4, 4, 255);
    QImage canvas = Canvas(8, 8);
    QPainter painter(&canvas);
    // This call has to come first: it blackens the whole 8 x 8 view, though the image is only 4 x
    // 4. The two calls after it must return 0 and leave that black as it is.
    EXPECT_EQ(DrawImage(image.get(), painter, false, 8, 8, 0), 4);
    EXPECT_EQ(DrawImage(nullptr, painter, true, 8, 8, 0), 0);
    std::unique_ptr<Image> empty;
    CImageLoader::CreateImage(empty, kImageMono8);
    EXPECT_EQ(DrawImage(empty.get(), painter, true, 8, 8, 0), 0);
    painter.end();
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(canvas.pixel(c, r), qRgb(0, 0, 0)) << c << "," << r;
}

TEST(DrawImage, MarkersAreDrawnAtTheZoomOverTheImage) {
    auto image = Make(kImageMono8, 40, 40, 0);
    ImageMarker marker;
    marker.cross[0] = {true, 20, 20, false};    // drawn at (40, 40) on an 80 x 80 view
    marker.cross[1] = {true, 5, 30, true};      // selected: the selected colour
    marker.crossRadius = 10;
    marker.crossWidth = 1;
    marker.showBox = true;
    marker.boxX = 20, marker.boxY = 20, marker.boxHalfWidth = 15, marker.boxHalfHeight = 15;
    QImage canvas = Canvas(80, 80);
    QPainter painter(&canvas);
    DrawImage(image.get(), painter, true, 80, 80, 0, &marker);
    painter.end();
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
    EXPECT_EQ(canvas.pixel(40 + 8, 40), red);     // right arm
    EXPECT_EQ(canvas.pixel(40, 40 - 11), red);    // up arm, reaching radius + 2
    EXPECT_EQ(canvas.pixel(40, 40), black);       // centre left free
    EXPECT_EQ(canvas.pixel(41, 41), black);
    EXPECT_EQ(canvas.pixel(10 + 7, 60), green);
    EXPECT_EQ(canvas.pixel(10 + 10, 60), green);  // circle's right edge, radius not scaled
    // The box scales with the zoom in both position and size, unlike the circle's radius. Its
    // bottom side is at 2 x (20 + 15) = 70. Both box points tested lie clear of the crosses, whose
    // arms reach only 12 pixels from their centres.
    EXPECT_EQ(canvas.pixel(10, 40), blue);        // box left side at 2 x (20 - 15)
    EXPECT_EQ(canvas.pixel(40, 70), blue);        // box bottom side
}

TEST(DrawPrimitives, ZeroWidthDrawsNothingAndThePainterIsLeftAsItWas) {
    QImage canvas = Canvas(20, 20);
    QPainter painter(&canvas);
    // A pen and brush unlike the defaults, so that restoring the painter can be told from
    // resetting it.
    painter.setPen(QPen(Qt::yellow, 3));
    painter.setBrush(Qt::cyan);
    EXPECT_FALSE(DrawCircle(painter, 10, 10, 5, 0xFF, 0));
    EXPECT_FALSE(DrawLine(painter, 0, 0, 19, 19, 0xFF, 0));
    EXPECT_FALSE(DrawBox(painter, 10, 10, 3, 3, 0xFF, 0));
    EXPECT_FALSE(DrawCrosshair(painter, 10, 10, 5, 0xFF, 0));
    // Colours carry red in the lowest byte, so 0xFF0000 is blue, as the last check of this test
    // expects.
    EXPECT_TRUE(DrawLine(painter, 0, 10, 19, 10, 0xFF0000, 1));
    EXPECT_EQ(painter.pen().color(), QColor(Qt::yellow));
    EXPECT_EQ(painter.brush().color(), QColor(Qt::cyan));
    painter.end();
    // This point lies on the diagonal of the zero-width line, so it would have changed had that
    // line been drawn.
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(128, 128, 128));
    EXPECT_EQ(canvas.pixel(5, 10), qRgb(0, 0, 255));
}

TEST(AviFramePainter, TitleAndDigitisationLandOnTheFrame) {
    EnsureGuiApplication();
    const int w = 64, h = 48;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * 3 * h, 0);
    AviFramePaint paint;
    paint.m_bTitle = true;
    paint.m_strTitle = "WWW";
    paint.m_nTitleX = 4;
    paint.m_nTitleY = 30;
    paint.m_nFontPixels = 14;
    paint.m_crFont = 0xFFFFFF;
    paint.m_circles.push_back({16, 12, 6});
    paint.m_lines.push_back({30, 5, 60, 5});
    paint.m_nLineWidth = 1;
    paint.m_crLine = 0x0000FF;   // red
    AviFramePainter().Paint(rgb.data(), w, h, static_cast<std::size_t>(w) * 3, paint);
    auto at = [&](int x, int y, int k) { return int(rgb[(static_cast<std::size_t>(y) * w + x) * 3 + k]); };
    EXPECT_EQ(at(45, 5, 0), 255);
    EXPECT_EQ(at(45, 5, 1), 0);
    EXPECT_EQ(at(16 + 6, 12, 0), 255);   // circle's right edge
    EXPECT_EQ(at(16, 12, 0), 0);         // not filled
    // Some white text pixels below the title's top edge, none above it.
    int textPixels = 0, above = 0;
    // Counts only pixels bright in both red and green. The red line and circle also lie above row
    // 30 but have no green, so they are not taken for text.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at(x, y, 0) > 128 && at(x, y, 1) > 128) (y >= 30 ? textPixels : above)++;
    // A loose bound, since the exact number of lit pixels depends on the font installed.
    EXPECT_GT(textPixels, 10);
    EXPECT_EQ(above, 0);
}

}  // namespace
