/*
 * Stateless arithmetic on the arguments passed in; nothing here changes the image or the zoom, so
 * callers apply the results themselves.
 */
#include "app/ViewControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "images/Image.h"

namespace ViewControls {

float Faster(float period) { return std::max(0.0f, period - 0.1f); }
float Slower(float period) { return period + 0.1f; }

int TimerInterval(float period) {
    const int ms = static_cast<int>(period * 1000.0f);
    // Catches more than 0: a period of 0.0005 s truncates to 0 ms, and a negative one also gives
    // 1.
    return ms < 1 ? 1 : ms;
}

double ZoomFactorForBand(int width, int height, int x1, int y1, int x2, int y2) {
    if (x2 == x1 || y2 == y1) return 0.0;
    // The smaller ratio keeps the whole band visible: 800 x 600 with a 200 x 100 band gives min(6,
    // 4) = 4.
    return std::min(static_cast<double>(height) / std::abs(y2 - y1), static_cast<double>(width) / std::abs(x2 - x1));
}

std::string PixelText(const Image* image, int x, int y, double zoomX, double zoomY) {
    // Negative points must go before the division: at zoom 2, x = -1 would truncate to column 0
    // and read a real pixel.
    if (!image || zoomX <= 0 || zoomY <= 0 || x < 0 || y < 0) return {};
    const int ix = static_cast<int>(x / zoomX), iy = static_cast<int>(y / zoomY);
    if (ix >= image->GetWidth() || iy >= image->GetHeight()) return {};
    char text[128];
    const int value = image->GetSample(ix, iy, 3);
    if (image->GetSamplesPerPixel() >= 3)
        // Red, green and blue as the image stores them, in the order the label names.
        std::snprintf(text, sizeof text, "  (%d,%d)  %d   RGB(%d,%d,%d)", ix, iy, value,
                      image->GetSample(ix, iy, kSampleRed), image->GetSample(ix, iy, kSampleGreen),
                      image->GetSample(ix, iy, kSampleBlue));
    else
        std::snprintf(text, sizeof text, "  (%d,%d)  %d", ix, iy, value);
    return text;
}

}  // namespace ViewControls
