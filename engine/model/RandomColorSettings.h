#pragma once

// Settings of CMekonData::SetRandomColors: three ranges of draws, read as red, green and blue,
// or in HLS mode as hue (0..239), saturation and lightness (0..240) on the scale of HLSToRGB.
struct RandomColorSettings {
    int m_FirstMin = 0, m_FirstMax = 255;     // red, or hue
    int m_SecondMin = 0, m_SecondMax = 255;   // green, or saturation
    int m_ThirdMin = 0, m_ThirdMax = 255;     // blue, or lightness
    bool m_HLS = false;
    int m_Seed = 0;              // above 0: the process-wide source is seeded with it first
    int m_Separation = 0;        // 0: none; else the hue distance sought between neighbouring cells
    int m_LightnessBoost = 0;    // HLS mode: added to the lightness of the hues 141..179 (the blues)
    bool m_SelectedOnly = false; // only selected elements take a colour
};
