#pragma once

#include <cstdint>
#include <string>

class CKorvoApp;
class CKorvoDoc;
struct CDrawMekon2DOptions;

namespace korvo {
class Profile;
}

// "Advanced Display Settings" of the image-based inference: the colours, sizes, colour-scale
// ranges and wavelength bands with which the active document's model is drawn, kept in the
// profile section "MekonSettings", and the folder of raw images the view can show instead of
// the segmented ones. The window (app/ui) edits these copies; Apply puts them in use.
struct CAdvancedIBFISettingsDlg {
    static constexpr const char* kTitle = "Advanced Display Settings";

    CAdvancedIBFISettingsDlg(const CDrawMekon2DOptions& options, const std::string& rawImageFolder);

    // "Mesh", "Edges", "Nodes", "Cells"
    int m_ElementLineThickness;
    std::uint32_t m_ColorElement;
    int m_ShowEdgeGroupText;
    int m_EdgeTextSize;
    std::uint32_t m_ColorEdgeText;
    int m_ShowNodes;
    int m_NodeSize;
    std::uint32_t m_ColorNode;
    int m_ShowElementText;
    int m_ElementTextSize;
    std::uint32_t m_ColorElementText;
    // "Tangent Vectors", "Circle Fit Arcs", "Residual Vectors"
    int m_drawVectorVectors;
    int m_vecvecLineThickness;
    std::uint32_t m_vecvecLineColour;
    double m_vecvecScaleFactor;
    int m_drawFitCircles;
    int m_circleLineThickness;
    std::uint32_t m_circleLineColour;
    int m_ResidualVectors;   // both the edge-group and the Special2 vectors
    int m_vectorLineThickness;
    std::uint32_t m_ArrowLineColour;
    // "Tensions", "Pressures": the bands are the range sliders' selections (nanometres).
    int m_drawEdgeSpecial1;
    int m_EdgeSpecial1LineThickness;
    double m_edgeSpecial1Min, m_edgeSpecial1Max;
    double m_edgeWaveLeft, m_edgeWaveRight;
    int m_showLegend;
    int m_drawElementSpecial1;
    double m_ElemSpecial1Min, m_ElemSpecial1Max;
    double m_elementWaveLeft, m_elementWaveRight;
    int m_ElSpecialShowLegend;
    std::string m_rawImageFolder;   // "Raw Images Folder"

    static constexpr double kWaveLower = 380.0, kWaveUpper = 750.0;

    // Why the values cannot be applied ("" when they can): negative widths and sizes.
    std::string Validate() const;
    // The values into the option record (with the edge text off, element edges only and both
    // dead zones off, as the inference view draws).
    void ApplyTo(CDrawMekon2DOptions& options) const;
    // The record's fields to "MekonSettings" in the fixed order, then "m_EquilibraInit" = 1.
    static bool WriteProfile(korvo::Profile& profile, const CDrawMekon2DOptions& options);
    // The band of a slider's selection: its ends truncated, the lower first.
    static void Band(double left, double right, int& lower, int& upper);
};

// "Apply": the values into the active document's model options and the profile; a new raw
// image folder loads the current image's raw image (the same name there) into its first
// display image. Redraws. False (after a message) when the values are refused.
bool ApplyAdvancedIBFISettings(const CAdvancedIBFISettingsDlg& dialog, CKorvoApp& app, CKorvoDoc* doc);
