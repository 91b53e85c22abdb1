/*
 * Carries ten display settings between a Settings record and the profile section named by
 * kSection. Building from a profile first gives each field its in-class default, then Load
 * replaces the ten stored ones; Save writes the same ten back. Key names and conversions in the
 * two must agree, or a saved setting would not return on the next load.
 */
#include "digitizing/Settings.h"

#include "platform/Profile.h"

namespace {

KorvoColour ReadColour(const korvo::Profile& profile, const char* key, KorvoColour def) {
    return static_cast<KorvoColour>(profile.GetInt(Settings::kSection, key, static_cast<int>(def)));
}

}  // namespace

Settings::Settings() = default;

Settings::Settings(const korvo::Profile& profile) { Load(profile); }

// Fields without a key here keep their present values, so loading into a used record does not
// reset it.
void Settings::Load(const korvo::Profile& profile) {
    m_nLineWidth = profile.GetInt(kSection, "LineWidth", 1);
    m_nVertexRadius = profile.GetInt(kSection, "VertexRadius", 3);
    m_crLineColor = ReadColour(profile, "LineColor", kColourWhite);
    m_crVertexColor = ReadColour(profile, "VertexColor", kColourWhite);
    m_crNodeTextColor = ReadColour(profile, "NodeTextColor", kColourWhite);
    m_nNodeTextPointSize = profile.GetInt(kSection, "NodeTextPointSize", 7);
    m_crPolygonTextColor = ReadColour(profile, "PolygonTextColor", kColourWhite);
    m_nPolygonTextPointSize = profile.GetInt(kSection, "PolygonTextPointSize", 7);
    // Every nonzero number reads as true.
    m_bShowPolygonArea = profile.GetInt(kSection, "ShowPolygonArea", 0) != 0;
    m_bShowPolygonAreaRatio = profile.GetInt(kSection, "ShowPolygonAreaRatio", 0) != 0;
}

bool Settings::Save(korvo::Profile& profile) const {
    bool ok = true;
    // `&=` does not short-circuit, so a failed write still lets the remaining keys be tried.
    ok &= profile.WriteInt(kSection, "LineWidth", m_nLineWidth);
    ok &= profile.WriteInt(kSection, "VertexRadius", m_nVertexRadius);
    ok &= profile.WriteInt(kSection, "LineColor", static_cast<int>(m_crLineColor));
    ok &= profile.WriteInt(kSection, "VertexColor", static_cast<int>(m_crVertexColor));
    ok &= profile.WriteInt(kSection, "NodeTextColor", static_cast<int>(m_crNodeTextColor));
    ok &= profile.WriteInt(kSection, "NodeTextPointSize", m_nNodeTextPointSize);
    ok &= profile.WriteInt(kSection, "PolygonTextColor", static_cast<int>(m_crPolygonTextColor));
    ok &= profile.WriteInt(kSection, "PolygonTextPointSize", m_nPolygonTextPointSize);
    ok &= profile.WriteInt(kSection, "ShowPolygonArea", m_bShowPolygonArea ? 1 : 0);
    ok &= profile.WriteInt(kSection, "ShowPolygonAreaRatio", m_bShowPolygonAreaRatio ? 1 : 0);
    return ok;
}
