#pragma once

#include <cstdint>

// How a document draws an engine model. The model-to-window transform maps a model point
// (x, y) to the window pixel (round(m_dScaleX * x + m_dOffsetX), round(m_dScaleY * y +
// m_dOffsetY)). The document keeps two sets: the model set and the overlay set.
//
// Only the values other parts already rely on are here; the full set of drawing layers and
// their profile section "MekonSettings" come with the model drawing.
class CDrawMekon2DOptions {
public:
    CDrawMekon2DOptions() = default;
    virtual ~CDrawMekon2DOptions() = default;

    // The view values a model movie sets to 0, 0, 1.0, 1.0 and 0.
    double m_dViewLeft = 0.0;
    double m_dViewTop = 0.0;
    double m_dViewScaleX = 1.0;
    double m_dViewScaleY = 1.0;
    int m_nViewRotation = 0;
    // The model-to-window transform.
    double m_dOffsetX = 0.0;
    double m_dOffsetY = 0.0;
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
    // Copies of the zoom kept by the zoom commands.
    double m_dZoomScaleX = 1.0, m_dZoomScaleY = 1.0;
    double m_dPrevZoomScaleX = 1.0, m_dPrevZoomScaleY = 1.0;
    // Colour ranges.
    double m_dTonusMin = 0.0, m_dTonusMax = 1.0;
    double m_dSpecial1Min = 0.0, m_dSpecial1Max = 1.0;
    std::uint32_t m_crBackground = 0x000000;
    bool m_bOverlay = false;

    // The settings of the set that draws a second model over the first.
    void SetOverlayDefaults() { m_bOverlay = true; }
};
