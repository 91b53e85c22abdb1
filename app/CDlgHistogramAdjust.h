#pragma once

#include <string>

// "Change Image Pixel Values": every pixel whose value lies from the low to the high value
// (inclusive, 16-bit) becomes the new value, on the selected rectangle, the entire image or
// inside the first layer's curve; optionally on every image of the set, each saved over its
// file.
class CDlgHistogramAdjust {
public:
    static constexpr int kSelectedRectangle = 0;
    static constexpr int kEntireImage = 1;
    static constexpr int kLayerRegion = 2;

    unsigned m_nHigh = 0;    // "High Pixel Value"
    unsigned m_nLow = 0;     // "Low Pixel Value"
    unsigned m_nNew = 0;     // "New Pixel Value"
    int m_nApplyTo = kEntireImage;
    int m_bApplyToAllAndSave = 0;   // "Apply to All Images and Save (Overwrite)"

    // "" when the three values are pixel values (0 to 65535), else the message to show.
    std::string Validate() const;
};
