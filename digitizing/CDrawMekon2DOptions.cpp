/*
 * Fills the drawing settings of a model from two sources and turns points between the model frame
 * and its rotated frame. The fixed overlay set and the profile load write to the same fields, so
 * whichever runs last wins where they overlap. Neither one resets the whole record: fields they do
 * not name, the transform among them, keep their values. The two point methods share one rotation
 * helper and depend on m_Rotation alone, with no scale or offset applied.
 */
#include "digitizing/CDrawMekon2DOptions.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/Profile.h"

namespace {

// Works in place, counter-clockwise for positive degrees: 90 takes (1, 0) to (0, 1), within
// rounding.
void Turn(double degrees, double& x, double& y) {
    // Negative zero also compares equal to 0.0, so the reverse turn of an unrotated record leaves
    // the point untouched too.
    if (degrees == 0.0) return;
    const double a = degrees * (3.14159265358979323846 / 180.0);
    const double c = std::cos(a), s = std::sin(a);
    // Both results need the old x and y, so neither may be written back before the other is
    // computed.
    const double rx = c * x - s * y;
    const double ry = s * x + c * y;
    x = rx;
    y = ry;
}

}  // namespace

void CDrawMekon2DOptions::RotateModelPoint(double& x, double& y) const { Turn(m_Rotation, x, y); }

// Undoes RotateModelPoint up to rounding. Drawing turns first and scales afterwards, so a device
// point must have its offset and scale removed before it comes here.
void CDrawMekon2DOptions::UnrotateModelPoint(double& x, double& y) const { Turn(-m_Rotation, x, y); }

void CDrawMekon2DOptions::SetOverlayDefaults() {
    m_ShowElements = true;
    m_showElementEdgesOnly = true;
    m_drawElementAsRaggedSubPatch = false;
    m_ShowElementText = false;
    m_ColorElement = 0x323232;
    m_ElementLineThickness = 10;
    m_ColorElementText = 0;
    m_ElementTextSize = 18;
    m_ShowAllNodes = m_ShowNodes = m_ShowNodeText = false;
    m_ShowEdgeText = m_ShowEdgeGroupText = false;
    m_drawEdgeSpecial1 = false;
    m_showProtrusions = false;
    m_drawDisplacementVectors = m_drawSpecial1Vectors = m_drawSpecial2Vectors = m_drawSpecial3Vectors = false;
    // The constructor turns these five on and LoadFromProfile does not read them, so this line
    // alone decides that an overlay omits them.
    m_ShowTrusses = m_ShowYolk = m_ShowCytoVolume = m_ShowQuads = m_ShowRigidBoundary = false;
}

namespace {

constexpr const char* kSection = "MekonSettings";

// A real stored as text; text that is not a number reads as 0.
double ReadReal(const korvo::Profile& profile, const char* key, const char* def) {
    const std::string text = profile.GetString(kSection, key, def);
    // strtod stops at the first character that does not fit, so "12abc" reads as 12.
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

void CDrawMekon2DOptions::LoadFromProfile(const korvo::Profile& p) {
    auto i = [&](const char* key, int def) { return p.GetInt(kSection, key, def); };
    // Any non-zero integer counts as true, so 2 or -1 switches a flag on just as 1 does.
    auto b = [&](const char* key, int def) { return p.GetInt(kSection, key, def) != 0; };
    // Colours are stored as signed decimal integers; 12566463 is 0xBFBFBF, a light grey.
    auto c = [&](const char* key, int def) { return static_cast<std::uint32_t>(p.GetInt(kSection, key, def)); };
    auto r = [&](const char* key, const char* def) { return ReadReal(p, key, def); };

    m_Special1DeadColor = c("m_Special1DeadColor", 12566463);
    m_edgeSpecial1Min = r("m_edgeSpecial1Min", "-37");
    m_edgeSpecial1Max = r("m_edgeSpecial1Max", "326");
    m_EdgeSpecialPerLength = b("m_EdgeSpecialPerLength", 1);
    m_specialWaveMin1 = i("m_specialWaveMin1", 530);
    m_specialWaveMax1 = i("m_specialWaveMax1", 590);
    m_specialWaveMin2 = i("m_specialWaveMin2", 600);
    m_specialWaveMax2 = i("m_specialWaveMax2", 640);
    // Both ends default to 50, so the range has no width until the profile stores different
    // values.
    m_specialDeadMin = r("m_specialDeadMin", "50");
    m_specialDeadMax = r("m_specialDeadMax", "50");
    m_useAppliedSource = b("m_useAppliedSource", 0);
    m_useAppliedError = b("m_useAppliedError", 0);
    m_showLegend = b("m_showLegend", 0);
    m_ShowElements = b("m_ShowElements", 1);
    m_drawEdgeSpecial1 = b("m_drawEdgeSpecial1", 0);
    m_EdgeSpecial1LineThickness = i("m_EdgeSpecial1LineThickness", 5);
    m_drawElementSpecial1 = b("m_drawElementSpecial1", 0);
    m_ElColorSpecialDead = c("m_ElColorSpecialDead", 12566463);
    // The element scale falls back to -37 to 326, the same as the edge scale, in place of the
    // constructor's -10 to 10.
    m_ElemSpecial1Min = r("m_ElemSpecial1Min", "-37");
    m_ElemSpecial1Max = r("m_ElemSpecial1Max", "326");
    m_ElSpecialWaveMin1 = i("m_ElSpecialWaveMin1", 530);
    m_ElspecialWaveMax1 = i("m_ElspecialWaveMax1", 590);
    m_ElspecialWaveMin2 = i("m_ElspecialWaveMin2", 600);
    m_ElspecialWaveMax2 = i("m_ElspecialWaveMax2", 640);
    m_ElSpecialDeadMin = r("m_ElSpecialDeadMin", "0");
    m_ElSpecialDeadMax = r("m_ElSpecialDeadMax", "0");
    m_ElSpecialShowLegend = b("m_ElSpecialShowLegend", 0);
    m_ShowElementText = b("m_ShowElementText", 0);
    m_showElementEdgesOnly = b("m_showElementEdgesOnly", 0);
    m_ShowNodes = b("m_ShowNodes", 0);
    m_ShowNodeText = b("m_ShowNodeText", 0);
    m_ElementLineThickness = i("m_ElementLineThickness", 3);
    m_NodeSize = i("m_NodeSize", 3);
    m_NodeTextSize = i("m_NodeTextSize", 12);
    m_ColorElement = c("m_ColorElement", 65280);
    m_ColorNode = c("m_ColorNode", 65280);
    m_ColorElementText = c("m_ColorElementText", 0);
    m_ColorNodeText = c("m_ColorNodeText", 65535);
    m_ColorBackground = c("m_ColorBackground", 8421504);
    m_ShowEdgeText = b("m_ShowEdgeText", 0);
    m_ShowEdgeGroupText = b("m_ShowEdgeGroupText", 0);
    m_EdgeTextSize = i("m_EdgeTextSize", 12);
    m_ColorEdgeText = c("m_ColorEdgeText", 0);
    m_ElementTextSize = i("m_ElementTextSize", 12);
    m_showProtrusions = b("m_showProtrusions", 1);
    m_ShowTonusAsWidth = b("m_ShowTonusAsWidth", 0);
    // Key strings must stay exactly as spelled, here and in the mixed-case wave keys; a changed
    // key misses the stored value and silently yields the default.
    m_Specail1AsWidth = b("m_Specail1AsWidth", 0);
    m_TonusAsWidthRange = i("m_TonusAsWidthRange", 5);
    m_vecvecLineColour = c("m_vecvecLineColour", 0);
    m_drawVectorVectors = b("m_drawVectorVectors", 0);
    m_vecvecLineThickness = i("m_vecvecLineThickness", 1);
    m_vecvecScaleFactor = r("m_vecvecScaleFactor", "10");
    m_circleLineColour = c("m_circleLineColour", 65535);
    m_drawFitCircles = b("m_drawFitCircles", 0);
    m_circleLineThickness = i("m_circleLineThickness", 1);
    m_drawEdgeGroupVectors = b("m_drawEdgeGroupVectors", 0);
    // Of the four vector flags that the overlay set clears, this is the only one read here; the
    // other three keep their earlier values.
    m_drawSpecial2Vectors = b("m_drawSpecial2Vectors", 0);
    m_ArrowLineColour = c("m_ArrowLineColour", 0);
    m_vectorLineThickness = i("m_vectorLineThickness", 2);
    m_drawElementAsRaggedSubPatch = b("m_drawElementAsRaggedSubPatch", 1);
    m_useElementSpecialDeadZone = b("m_useElementSpecialDeadZone", 1);
    m_useEdgeSpecialDeadZone = b("m_useEdgeSpecialDeadZone", 1);
}
