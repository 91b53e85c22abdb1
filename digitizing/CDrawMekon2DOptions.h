#pragma once

#include <cstdint>

namespace korvo { class Profile; }

// How an engine model is drawn over an image: the model-to-device transform, which layers are
// drawn, every colour (0x00BBGGRR), line width and text size, and the colour scales of the
// special values of edges and elements. A model point (x, y) is first turned by m_Rotation
// degrees counter-clockwise about the model origin, giving (x', y'), and then drawn at the device
// point (floor(m_XScale * x' + m_XOffset + 0.5), floor(m_YScale * y' + m_YOffset + 0.5)).
// A document keeps two records: the model set (loaded from the profile) and the overlay set.
class CDrawMekon2DOptions {
public:
    CDrawMekon2DOptions() = default;
    virtual ~CDrawMekon2DOptions() = default;

    // The settings of the record that draws a second model over the first.
    void SetOverlayDefaults();
    // Reads the section "MekonSettings": every stored key replaces its field; keys not stored
    // take the profile defaults (which differ from the constructor's for some fields).
    void LoadFromProfile(const korvo::Profile& profile);

    // Transform.
    double m_AuxOffsetX = 0.0, m_AuxOffsetY = 0.0;
    double m_SizeScaleX = 1.0, m_SizeScaleY = 1.0;
    double m_AuxValue = 0.0;
    double m_XOffset = 0.0, m_YOffset = 0.0;
    double m_XScale = 1.0, m_YScale = 1.0;
    double m_Rotation = 0.0;   // degrees counter-clockwise, in model coordinates

    // Turns (x, y) by m_Rotation about the model origin; without a rotation the point is left
    // exactly as it is, so unrotated drawings stay bit for bit the same.
    void RotateModelPoint(double& x, double& y) const;
    // The reverse turn (device to model).
    void UnrotateModelPoint(double& x, double& y) const;

    // Elements.
    bool m_ShowElements = true;
    bool m_showElementEdgesOnly = false;
    bool m_drawElementAsRaggedSubPatch = false;
    bool m_ShowElementText = false;
    std::uint32_t m_ColorElement = 0;
    int m_ElementLineThickness = 3;
    std::uint32_t m_ColorElementText = 0;
    int m_ElementTextSize = 18;
    bool m_PaleElementColors = false;

    // Edges and the edge colour scale.
    bool m_ShowEdgeText = false;
    std::uint32_t m_ColorEdgeText = 0;
    int m_EdgeTextSize = 12;
    bool m_ShowEdgeGroupText = false;
    bool m_drawEdgeSpecial1 = false;
    double m_edgeSpecial1Min = -37.0;
    double m_edgeSpecial1Max = 326.0;
    double m_specialDeadMin = 50.0;
    double m_specialDeadMax = 50.0;
    bool m_EdgeSpecialPerLength = true;
    int m_specialWaveMin1 = 530, m_specialWaveMax1 = 590;
    int m_specialWaveMin2 = 600, m_specialWaveMax2 = 640;
    std::uint32_t m_Special1DeadColor = 0xBFBFBF;
    bool m_useAppliedSource = false;
    bool m_useAppliedError = false;
    bool m_AddSpecial2 = false;
    bool m_SubtractSpecial2 = false;
    bool m_showLegend = false;
    bool m_useEdgeSpecialDeadZone = true;
    int m_EdgeSpecial1LineThickness = 5;
    int m_LegendLeft = 100, m_LegendTop = 25, m_LegendRight = 450, m_LegendBottom = 50;
    bool m_LegendInModelScale = false;

    // The element colour scale.
    bool m_drawElementSpecial1 = false;
    int m_ElementSpecialIndex = 0;   // 1 Special2, 2 Special3, any other Special1
    double m_ElemSpecial1Min = -10.0, m_ElemSpecial1Max = 10.0;
    double m_ElSpecialDeadMin = 0.0, m_ElSpecialDeadMax = 0.0;
    int m_ElSpecialWaveMin1 = 530, m_ElspecialWaveMax1 = 590;
    int m_ElspecialWaveMin2 = 600, m_ElspecialWaveMax2 = 640;
    std::uint32_t m_ElColorSpecialDead = 0xBFBFBF;
    bool m_ElSpecialShowLegend = false;
    bool m_useElementSpecialDeadZone = true;
    int m_ElLegendLeft = 500, m_ElLegendTop = 25, m_ElLegendRight = 850, m_ElLegendBottom = 50;

    // Line widths from values.
    bool m_ShowTonusAsWidth = false;
    int m_TonusAsWidthRange = 5;
    double m_TonusWidthMin = 0.0, m_TonusWidthMax = 10000.0;
    bool m_Specail1AsWidth = false;
    double m_Special1WidthMin = 0.0, m_Special1WidthMax = 10000.0;

    // Nodes, junctions, pseudopods and the background.
    bool m_ShowNodes = false;
    bool m_ShowNodeText = false;
    std::uint32_t m_ColorNode = 0;
    int m_NodeSize = 10;
    std::uint32_t m_ColorNodeText = 0;
    int m_NodeTextSize = 18;
    bool m_ShowAllNodes = false;
    bool m_ShowJunctionAngles = false;
    bool m_JunctionAngleDeviation = false;
    bool m_showProtrusions = true;
    bool m_ShowPseudopodValue = false;
    std::uint32_t m_ColorPseudopod = 0;
    int m_PseudopodLineThickness = 7;
    std::uint32_t m_ColorPseudopodText = 0;
    int m_PseudopodTextSize = 16;
    std::uint32_t m_ColorBackground = 0x808080;
    bool m_HighlightSelected = true;
    bool m_HatchSelected = false;
    bool m_ThickenSelected = true;
    // Written by the model display settings tool; the drawing does not read them.
    int m_DisplayInts[9] = {120, 120, 192, 192, 5, 200, 1, 15, 25};

    // Vectors.
    bool m_drawDisplacementVectors = false;
    bool m_drawSpecial1Vectors = false;
    bool m_drawSpecial2Vectors = false;
    bool m_drawSpecial3Vectors = false;
    double m_VectorScale = 10.0;
    double m_VectorOffsetX = 0.0, m_VectorOffsetY = 0.0;
    std::uint32_t m_ArrowLineColour = 0;
    std::uint32_t m_ArrowHeadColour = 0x00FFFF;
    int m_vectorLineThickness = 4;
    int m_ArrowHeadSize = 0;
    bool m_VectorComponents = false;
    double m_VectorMinMagnitude = 0.0;

    // Trusses, cell kinds and boundaries.
    bool m_ShowTrusses = true;
    std::uint32_t m_ColorTrussSpare = 0x00FF00;
    int m_TrussLineThickness = 1;
    int m_InterfaceLineThickness = 2;
    std::uint32_t m_ColorBondInterface = 0x0000FF;
    std::uint32_t m_ColorFreeInterface = 0xFFFFFF;
    std::uint32_t m_ColorTetherInterface = 0xFF0000;
    bool m_ShowYolk = true;
    bool m_ShowCytoVolume = true;
    bool m_ShowQuads = true;
    bool m_ShowRigidBoundary = true;

    // Fit circles and node vectors.
    bool m_drawFitCircles = false;
    std::uint32_t m_circleLineColour = 0x00FFFF;
    int m_circleLineThickness = 1;
    bool m_drawVectorVectors = false;
    double m_vecvecScaleFactor = 10.0;
    std::uint32_t m_vecvecLineColour = 0;
    int m_vecvecLineThickness = 2;
    bool m_drawEdgeGroupVectors = false;
};
