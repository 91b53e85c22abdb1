/*
 * Moves the epithelium settings between the dialog object and a profile section, and hands each
 * generator dialog's settings to its mesh generator. A table pairs every material constant's key
 * with a pointer to its field, so loading, saving and resetting walk the same list; the integers
 * have a table of their own. The generators fill a model that the caller owns. The display dialog
 * translates between its five switches and the drawing options, in the constructor one way and on
 * OK the other.
 */
#include "app/GeneratorDialogs.h"

#include <cstdlib>

#include "digitizing/CDrawMekon2DOptions.h"
#include "engine/model/CMekonData.h"
#include "platform/Format.h"
#include "platform/Profile.h"

using S = CircEpitheliumSettings;

// Position matters: other code here takes indices 0 to 29 as the tonus, Kelvin and Maxwell
// constants and 30 to 35 as the time coefficients, so a row inserted or moved changes what is
// reset and the order of writing.
const std::vector<CCircEpitheliumDlg::Constant>& CCircEpitheliumDlg::Constants()
{
    static const std::vector<Constant> constants = {
        {"m_MAT", "Mesoderm Apical Tonus", &S::m_MAT},          {"m_MAKK", "Mesoderm Apical K Kelvin", &S::m_MAKK},
        {"m_MACK", "Mesoderm Apical C Kelvin", &S::m_MACK},     {"m_MAKM", "Mesoderm Apical K Maxwell", &S::m_MAKM},
        {"m_MACM", "Mesoderm Apical C Maxwell", &S::m_MACM},    {"m_MBT", "Mesoderm Basal Tonus", &S::m_MBT},
        {"m_MBKK", "Mesoderm Basal K Kelvin", &S::m_MBKK},      {"m_MBCK", "Mesoderm Basal C Kelvin", &S::m_MBCK},
        {"m_MBKM", "Mesoderm Basal K Maxwell", &S::m_MBKM},     {"m_MBCM", "Mesoderm Basal C Maxwell", &S::m_MBCM},
        {"m_MRT", "Mesoderm Radial Tonus", &S::m_MRT},          {"m_MRKK", "Mesoderm Radial K Kelvin", &S::m_MRKK},
        {"m_MRCK", "Mesoderm Radial C Kelvin", &S::m_MRCK},     {"m_MRKM", "Mesoderm Radial K Maxwell", &S::m_MRKM},
        {"m_MRCM", "Mesoderm Radial C Maxwell", &S::m_MRCM},    {"m_EAT", "Ectoderm Apical Tonus", &S::m_EAT},
        {"m_EAKK", "Ectoderm Apical K Kelvin", &S::m_EAKK},     {"m_EACK", "Ectoderm Apical C Kelvin", &S::m_EACK},
        {"m_EAKM", "Ectoderm Apical K Maxwell", &S::m_EAKM},    {"m_EACM", "Ectoderm Apical C Maxwell", &S::m_EACM},
        {"m_EBT", "Ectoderm Basal Tonus", &S::m_EBT},           {"m_EBKK", "Ectoderm Basal K Kelvin", &S::m_EBKK},
        {"m_EBCK", "Ectoderm Basal C Kelvin", &S::m_EBCK},      {"m_EBKM", "Ectoderm Basal K Maxwell", &S::m_EBKM},
        {"m_EBCM", "Ectoderm Basal C Maxwell", &S::m_EBCM},     {"m_ERT", "Ectoderm Radial Tonus", &S::m_ERT},
        {"m_ERKK", "Ectoderm Radial K Kelvin", &S::m_ERKK},     {"m_ERCK", "Ectoderm Radial C Kelvin", &S::m_ERCK},
        {"m_ERKM", "Ectoderm Radial K Maxwell", &S::m_ERKM},    {"m_ERCM", "Ectoderm Radial C Maxwell", &S::m_ERCM},
        {"m_MATTD", "Mesoderm Apical Time Dep. Coefficient", &S::m_MATTD},
        {"m_MBTTD", "Mesoderm Basal Time Dep. Coefficient", &S::m_MBTTD},
        {"m_MRTTD", "Mesoderm Radial Time Dep. Coefficient", &S::m_MRTTD},
        {"m_EATTD", "Ectoderm Apical Time Dep. Coefficient", &S::m_EATTD},
        {"m_EBTTD", "Ectoderm Basal Time Dep. Coefficient", &S::m_EBTTD},
        {"m_ERTTD", "Ectoderm Radial Time Dep. Coefficient", &S::m_ERTTD},
    };
    return constants;
}

namespace {

// The integer settings kept in the profile, in the order they are written.
struct Whole {
    const char* key;
    int S::*field;
};
const Whole kWholes[] = {{"NumberCells", &S::NumberCells},   {"NumberLayers", &S::NumberLayers},
                         {"NumberHalfMeso", &S::NumberHalfMeso}, {"NumberSteps", &S::NumberSteps},
                         {"OutputEvery", &S::OutputEvery},   {"m_ApplyYolkVolume", &S::m_ApplyYolkVolume},
                         {"m_numDivisions", &S::m_numDivisions}, {"m_ContactCircle", &S::m_ContactCircle},
                         {"m_CytoVolumeConstraint", &S::m_CytoVolumeConstraint}};

// Reals are kept as text; atof turns text that does not begin with a number into 0, not into the
// default.
double ReadReal(const korvo::Profile& profile, const char* key, const char* def)
{
    const std::string text = profile.GetString(CCircEpitheliumDlg::kSection, key, def);
    return std::atof(text.c_str());
}

}  // namespace

CCircEpitheliumDlg::CCircEpitheliumDlg(const korvo::Profile& profile)
{
    StepSize = ReadReal(profile, "StepSize", "0.1");
    m_CytoplasmValue = ReadReal(profile, "m_CytoplasmValue", "1");
    // Comparing member pointers singles out m_MAT, which falls back to 5 while the other constants
    // fall back to 0.
    for (const Constant& c : Constants()) this->*c.field = ReadReal(profile, c.key, c.field == &S::m_MAT ? "5" : "0");
    m_YolkPressureValue = ReadReal(profile, "m_YolkPressureValue", "0.0005");
    m_StringStiff = ReadReal(profile, "m_StringStiff", "50000");
    // The integers take their fallbacks from a freshly built settings object, so those defaults
    // are not repeated here.
    const S defaults;
    for (const Whole& w : kWholes) this->*w.field = profile.GetInt(kSection, w.key, defaults.*w.field);
}

void CCircEpitheliumDlg::OnSetDefaults()
{
    const S defaults;
    double kept[6];
    const auto& constants = Constants();
    for (int k = 0; k < 6; ++k) kept[k] = this->*constants[30 + k].field;
    // Assigning through the base replaces every setting at once, radii and shifts included, which
    // is why the six coefficients are copied out first and put back after.
    static_cast<S&>(*this) = defaults;
    for (int k = 0; k < 6; ++k) this->*constants[30 + k].field = kept[k];
}

bool CCircEpitheliumDlg::SaveToProfile(korvo::Profile& profile) const
{
    bool ok = true;
    auto real = [&](const char* key, double value) {
        // The write stands left of &&, so a failed key does not stop the later ones, and ok stays
        // false once a write has failed. Six decimals are kept: 0.0005 becomes "0.000500", but
        // 0.0000004 becomes "0.000000" and reads back as 0.
        ok = profile.WriteString(kSection, key, korvo::Format("%f", value)) && ok;
    };
    real("StepSize", StepSize);
    real("m_CytoplasmValue", m_CytoplasmValue);
    const auto& constants = Constants();
    for (int k = 0; k < 30; ++k) real(constants[k].key, this->*constants[k].field);
    real("m_YolkPressureValue", m_YolkPressureValue);
    real("m_StringStiff", m_StringStiff);
    for (int k = 30; k < 36; ++k) real(constants[k].key, this->*constants[k].field);
    for (const Whole& w : kWholes) ok = profile.WriteInt(kSection, w.key, this->*w.field) && ok;
    return ok;
}

// Nothing here reports progress or can be cancelled, hence the unnamed argument and the constant
// true.
bool CCircEpitheliumDlg::Generate(CMekonData& model, korvo::Progress*) const
{
    CCircEpithelium(*this, model).Generate();
    return true;
}

bool CQuadElementsDlg::Generate(CMekonData& model, korvo::Progress* progress) const
{
    CQuadBlock block(*this, model);
    block.SetProgress(progress);
    return block.Generate();
}

bool CGen1DTrussDlg::Generate(CMekonData& model, korvo::Progress* progress) const
{
    CTruss1D rows(*this, model);
    rows.SetProgress(progress);
    return rows.Generate();
}

// Layers need m_ShowQuads without m_ShowCytoVolume; with both on, the cytoplasm counts as drawn
// whole, and OK then switches m_ShowQuads off.
CEpitheliumDisplayDlg::CEpitheliumDisplayDlg(const CDrawMekon2DOptions& o)
    : m_ShowYolk(o.m_ShowYolk),
      m_ShowCytoplasm(o.m_ShowCytoVolume || o.m_ShowQuads),
      m_ShowVitelline(o.m_ShowRigidBoundary),
      m_ShowLayers(o.m_ShowQuads && !o.m_ShowCytoVolume),
      m_ShowCellMembranes(o.m_ShowTrusses)
{
}

void CEpitheliumDisplayDlg::OnClickedOK(CDrawMekon2DOptions& o) const
{
    o.m_ShowYolk = m_ShowYolk != 0;
    o.m_ShowRigidBoundary = m_ShowVitelline != 0;
    o.m_ShowTrusses = m_ShowCellMembranes != 0;
    o.m_ShowQuads = m_ShowLayers != 0;
    o.m_ShowCytoVolume = m_ShowLayers == 0;
    // Must come last, as it overrides the two flags set just above. With layers 1 and cytoplasm 0,
    // m_ShowQuads is first true and then cleared, so a dialog built from these options later
    // starts with layers 0.
    if (!m_ShowCytoplasm) o.m_ShowQuads = o.m_ShowCytoVolume = false;
}
