#include "app/TrackingDialogs.h"

#include <cmath>

#include "digitizing/CTemplate.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

void CTrackParamDlg::Load(const korvo::Profile& profile) {
    auto get = [&](const char* key, unsigned def) {
        const int v = profile.GetInt(kSection, key, static_cast<int>(def));
        return v < 0 ? def : static_cast<unsigned>(v);
    };
    m_SearchX = get("SearchX", 20);
    m_SearchY = get("SearchY", 20);
    m_SourceX = get("SourceX", 20);
    m_SourceY = get("SourceY", 20);
}

std::string CTrackParamDlg::Validate() const {
    // A half size of 0 is taken: a search along one axis only, a template of one column or
    // one row (a template whose X half size is 0 counts its whole bounding box as inside). A
    // template of no extent at all is one sample, which correlates with nothing.
    if (m_SourceX == 0 && m_SourceY == 0)
        return "The half sizes of the source template must not both be 0.";
    // The windows are walked in whole physical units: a half size of billions would not fit them.
    for (unsigned half : {m_SearchX, m_SearchY, m_SourceX, m_SourceY})
        if (half > kMaxHalfSize) return "The half sizes must be at most " + std::to_string(kMaxHalfSize) + ".";
    if (m_SearchBinning == 0 || m_SourceBinning == 0) return "Binning must be at least 1.";
    if (m_RefineSize < 2) return "Refine Size must be at least 2.";
    if (m_Resolution < 0 || m_Resolution > 3) return "Choose a pixel resolution.";
    for (float f : {m_F00, m_F01, m_F10, m_F11})
        if (!std::isfinite(f)) return "The F Matrix must hold numbers.";
    return {};
}

double CTrackParamDlg::SubPixelStep() const { return 1.0 / std::pow(2.0, m_Resolution < 0 ? 0 : m_Resolution); }

void CTrackParamDlg::Apply(CSearchParam& param) const {
    param.m_search.m_centre = Vector2(0, 0);
    param.m_search.m_u = Vector2(m_SearchX, 0);
    param.m_search.m_v = Vector2(0, m_SearchY);
    param.m_searchStep = static_cast<int>(m_SearchBinning);
    param.m_source.m_u = Vector2(m_SourceX, 0);
    param.m_source.m_v = Vector2(0, m_SourceY);
    param.m_templateStep = static_cast<int>(m_SourceBinning);
    param.SetMatrix(Matrix2(m_F00, m_F01, m_F10, m_F11));
    param.m_subPixel = SubPixelStep();
}

void CTrackParamDlg::Save(korvo::Profile& profile) const {
    profile.WriteInt(kSection, "SearchX", static_cast<int>(m_SearchX));
    profile.WriteInt(kSection, "SearchY", static_cast<int>(m_SearchY));
    profile.WriteInt(kSection, "SourceX", static_cast<int>(m_SourceX));
    profile.WriteInt(kSection, "SourceY", static_cast<int>(m_SourceY));
}

TrackOptions CTrackParamDlg::Options() const {
    TrackOptions o;
    o.breakout = m_Breakout != 0;
    o.threshold = m_BreakoutCorrelation;
    o.refineSize = static_cast<int>(m_RefineSize);
    o.ignoreExisting = m_DoNotUseExisting != 0;
    o.pyramid = m_Pyramid != 0;
    o.relativeToFirst = m_RelativeToFirst != 0;
    return o;
}

bool CCalcStrainRatesDlg::Browse(korvo::Prompts& prompts, bool start) {
    std::string& text = start ? m_startDir : m_endDir;
    const auto chosen =
        prompts.ChooseFolder(start ? "Select Start Time Directory" : "Select End Time Directory", text);
    if (!chosen || chosen->empty()) return false;
    text = chosen->string();
    return true;
}
