#pragma once

#include <string>

class Image;

// The view's arithmetic that needs no window: slideshow periods, zooming to a rubber band and
// the readout of the pixel under the mouse.
namespace ViewControls {

// "Faster" takes 0.1 s off the period (never below 0); "Slower" adds 0.1 s.
float Faster(float period);
float Slower(float period);
// The timer interval in milliseconds: the period truncated to whole milliseconds, and 1 ms for a
// period of 0 (a timer of 0 ms would starve the window of every other event).
int TimerInterval(float period);

// The zoom factor that fits the band (x1, y1)-(x2, y2) into a window of width x height:
// min(height / band height, width / band width). 0 for a band of zero width or height, which
// leaves the zoom alone.
double ZoomFactorForBand(int width, int height, int x1, int y1, int x2, int y2);

// "  (x,y)  value" for the image pixel under the device point, or
// "  (x,y)  grey   RGB(r,g,b)" for a colour image; empty outside the image.
std::string PixelText(const Image* image, int x, int y, double zoomX, double zoomY);

}  // namespace ViewControls
