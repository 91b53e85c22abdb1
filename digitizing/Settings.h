#pragma once

#include <cstdint>

#include "digitizing/MeshViewSettings.h"

namespace korvo {
class Profile;
}

// Colours are 32-bit colour values with red in the low byte, green in the second and blue in
// the third, as they are stored in the profile.
using KorvoColour = std::uint32_t;
inline constexpr KorvoColour kColourWhite = 0xFFFFFF;
inline constexpr KorvoColour kColourYellow = 0x00FFFF;
inline constexpr KorvoColour kColourGreen = 0x00FF00;
inline constexpr KorvoColour kColourRed = 0x0000FF;
inline constexpr KorvoColour kColourBlack = 0x000000;

// A document's display settings: how the digitised mesh is drawn, the zoom, what a click
// selects and does, the slide show and which layers the view draws. The digitised meshes of
// the document borrow it through their MeshViewSettings base (point radius, zoom, selection
// kind, edit operation). Ten fields are kept in profile section "DisplaySettings"; they are
// read when the record is built from a profile and written by the Display Settings dialog.
struct Settings : public MeshViewSettings {
    static constexpr const char* kSection = "DisplaySettings";

    // The defaults of every field (the profile is not read).
    Settings();
    // The defaults, then the ten "DisplaySettings" keys of the profile.
    explicit Settings(const korvo::Profile& profile);
    ~Settings() override = default;
    Settings(const Settings&) = default;
    Settings& operator=(const Settings&) = default;

    void Load(const korvo::Profile& profile);
    // Writes the ten profile fields (the Display Settings dialog on OK); false when the
    // profile could not be saved.
    bool Save(korvo::Profile& profile) const;

    int m_nLineWidth = 1;                     // "LineWidth"
    // m_nVertexRadius (3, "VertexRadius") lives in the MeshViewSettings base.
    // m_nHighlightRadius (5) lives in the MeshViewSettings base.
    KorvoColour m_crLineColor = kColourWhite;     // "LineColor"
    KorvoColour m_crVertexColor = kColourWhite;   // "VertexColor"
    KorvoColour m_crSelectedVertexColor = kColourRed;
    KorvoColour m_crHighlightColor = kColourYellow;
    KorvoColour m_crHomeNodeColor = kColourWhite;  // "Home View Nodes"
    KorvoColour m_crSpareColor = kColourRed;
    KorvoColour m_crSelectedEdgeColor = kColourRed;
    KorvoColour m_crNodeTextColor = kColourWhite;      // "NodeTextColor"
    int m_nNodeTextPointSize = 7;                      // "NodeTextPointSize"
    KorvoColour m_crPolygonTextColor = kColourWhite;   // "PolygonTextColor"
    int m_nPolygonTextPointSize = 7;                   // "PolygonTextPointSize"
    bool m_bShowPolygonArea = false;                   // "ShowPolygonArea"
    bool m_bShowPolygonAreaRatio = false;              // "ShowPolygonAreaRatio"
    // m_bShowPoints and m_bShowLines (true) live in the MeshViewSettings base.
    bool m_bShowPointLabels = false;
    bool m_bShowPolygonLabels = false;
    bool m_bShowImage = true;
    bool m_bShowFeaturePoints = false;
    bool m_bShowFeatureLines = false;
    bool m_bShowFeatureButtons = false;
    bool m_bShowPointValues = false;
    bool m_bShowSelectionRect = true;
    bool m_bShowStoredRects = true;
    bool m_bShowMekonData = true;
    bool m_bShowOverlay = false;
    bool m_bShowTriplets = true;
    // m_dZoomX, m_dZoomY (1.0) live in the MeshViewSettings base.
    double m_dPrevZoomX = 1.0;
    double m_dPrevZoomY = 1.0;
    double m_dTrackingValue1 = 0.0;    // read by the tracking driver and the view
    double m_dTrackingValue2 = 0.0;
    // After a model file is loaded the first view fits its transform to the model, once.
    bool m_bFitModel = true;
    // m_nSelectionKind (1) and m_nEditOperation (4) live in the MeshViewSettings base.
    int m_nPreviousEditMode = 0;
    int m_nSlideShowMode = 0;          // 0 "Play Once", 1 "Continuous", 2 "Bowtie"
    int m_nSlideShowDirection = 0;     // 0 "Forward", 1 "Backward"
    float m_fSlideShowPeriod = 0.2f;   // seconds between slide-show steps
    int m_nMiscType = 3;               // which extra value of a point is shown
    int m_nMiscIndex[4] = {0, 1, 2, 3};
    KorvoColour m_crMiscColor = kColourWhite;
    int m_nMiscLineWidth = 1;
    double m_dVector1Scale = 1.0;
    double m_dVector2Scale = 1.0;
    KorvoColour m_crRectColor1 = kColourRed;
    KorvoColour m_crRectColor2 = kColourGreen;
    bool m_bFixedCropAspect = false;
    double m_dCropWidth = 6.0;
    double m_dCropHeight = 4.0;
    bool m_bAutoCorrectOrientation = true;
    // The composed display image of the current entry must be rebuilt before the next drawing.
    bool m_bRebuildDisplayImage = true;
};
