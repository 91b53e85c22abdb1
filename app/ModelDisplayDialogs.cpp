/*
 * Moves the display settings of the 2-D model drawing between a shared option set and the fields
 * of two dialogs, and runs the buttons of the larger one. Each constructor fills the fields from
 * the options, and ApplySettings writes them back, for CMekonDisplayDlg also into a profile. The
 * automatic ranges change dialog fields alone, so they reach a drawing once ApplySettings has run.
 * The button methods reach models, files and redraws through m_hooks, test each hook before
 * calling it, and return a message for the user or an empty string. The colouring buttons change
 * the current model itself and go through OnCurrentModel, which reports a change only when an
 * element's colour differs afterwards.
 */
#include "app/ModelDisplayDialogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>

#include "digitizing/CDrawMekon2DOptions.h"
#include "app/MekonColourScale.h"
#include "engine/elements/Element.h"
#include "engine/model/CMekonData.h"
#include "engine/model/RandomColorSettings.h"
#include "foundation/EngineUtil.h"
#include "platform/CrtRandom.h"
#include "platform/Format.h"
#include "platform/Profile.h"

// Without options the fields keep the values they were declared with, and ApplySettings later does
// nothing.
CMekonDispVectorsDlg::CMekonDispVectorsDlg(CDrawMekon2DOptions* options) : m_options(options)
{
    if (!options) return;
    m_ShowDisplacement = options->m_drawDisplacementVectors ? 1 : 0;
    m_ShowSpecial1 = options->m_drawSpecial1Vectors ? 1 : 0;
    m_ShowSpecial2 = options->m_drawSpecial2Vectors ? 1 : 0;
    m_ShowSpecial3 = options->m_drawSpecial3Vectors ? 1 : 0;
    m_ShowComponents = options->m_VectorComponents ? 1 : 0;
    // The scale and the two offsets are held as float here and as double in the options, so a
    // double such as 0.1 comes back from ApplySettings rounded to float precision. The cutoff is
    // copied without a cast.
    m_ScaleFactor = static_cast<float>(options->m_VectorScale);
    m_Cutoff = options->m_VectorMinMagnitude;
    m_ShiftX = static_cast<float>(options->m_VectorOffsetX);
    m_ShiftY = static_cast<float>(options->m_VectorOffsetY);
    // The field is unsigned, so a negative thickness is taken as 0; a plain cast would turn -1
    // into the largest unsigned value.
    m_LineWidth = options->m_vectorLineThickness < 0 ? 0u : static_cast<unsigned>(options->m_vectorLineThickness);
    m_LineColour = options->m_ArrowLineColour;
    m_HeadRadius = options->m_ArrowHeadSize < 0 ? 0u : static_cast<unsigned>(options->m_ArrowHeadSize);
    m_HeadColour = options->m_ArrowHeadColour;
}

// Const for the dialog only: the options behind m_options are overwritten, every field at once and
// with no condition on the switches.
void CMekonDispVectorsDlg::ApplySettings() const
{
    if (!m_options) return;
    m_options->m_drawDisplacementVectors = m_ShowDisplacement != 0;
    m_options->m_drawSpecial1Vectors = m_ShowSpecial1 != 0;
    m_options->m_drawSpecial2Vectors = m_ShowSpecial2 != 0;
    m_options->m_drawSpecial3Vectors = m_ShowSpecial3 != 0;
    m_options->m_VectorComponents = m_ShowComponents != 0;
    m_options->m_VectorScale = static_cast<double>(m_ScaleFactor);
    m_options->m_VectorMinMagnitude = m_Cutoff;
    m_options->m_VectorOffsetX = static_cast<double>(m_ShiftX);
    m_options->m_VectorOffsetY = static_cast<double>(m_ShiftY);
    m_options->m_vectorLineThickness = static_cast<int>(m_LineWidth);
    m_options->m_ArrowLineColour = m_LineColour;
    m_options->m_ArrowHeadSize = static_cast<int>(m_HeadRadius);
    m_options->m_ArrowHeadColour = m_HeadColour;
}

void CMekonDispVectorsDlg::Update() const
{
    // The options are written before the refresh, since a drawing made first would still show the
    // old settings.
    ApplySettings();
    if (m_refresh) m_refresh();
}

CMekonDisplayDlg::CMekonDisplayDlg(CDrawMekon2DOptions* options) : m_options(options)
{
    if (!options) return;
    const CDrawMekon2DOptions& o = *options;
    // Sizes and widths are unsigned in the dialog, so a negative option value becomes 0 instead of
    // wrapping to a huge number.
    auto u = [](int v) { return v < 0 ? 0u : static_cast<unsigned>(v); };
    m_ShowElements = o.m_ShowElements;
    m_ShowElementText = o.m_ShowElementText;
    m_ElementLineThickness = u(o.m_ElementLineThickness);
    m_ColorElement = o.m_ColorElement;
    m_ElementTextSize = u(o.m_ElementTextSize);
    m_ColorElementText = o.m_ColorElementText;
    m_EdgesOnly = o.m_showElementEdgesOnly;
    m_RaggedPatch = o.m_drawElementAsRaggedSubPatch;
    m_SoftenColors = o.m_PaleElementColors;
    m_TrussLineWidth = u(o.m_TrussLineThickness);
    m_ShowElementSpecial = o.m_drawElementSpecial1;
    // Only 0, 1 and 2 are valid choices; any other stored index falls back to 0, the same choice
    // AutoSpecialRange makes for an index that is neither 1 nor 2.
    m_ElementSpecialIndex = o.m_ElementSpecialIndex == 1 || o.m_ElementSpecialIndex == 2 ? o.m_ElementSpecialIndex : 0;
    m_ElemMin = o.m_ElemSpecial1Min;
    m_ElemMax = o.m_ElemSpecial1Max;
    m_ElDeadMin = o.m_ElSpecialDeadMin;
    m_ElDeadMax = o.m_ElSpecialDeadMax;
    m_ElDeadColor = o.m_ElColorSpecialDead;
    // The four places are the lower and upper end of band 1, then the lower and upper end of band
    // 2. ApplySettings relies on the same order.
    m_ElWave[0] = o.m_ElSpecialWaveMin1;
    m_ElWave[1] = o.m_ElspecialWaveMax1;
    m_ElWave[2] = o.m_ElspecialWaveMin2;
    m_ElWave[3] = o.m_ElspecialWaveMax2;
    m_ElShowLegend = o.m_ElSpecialShowLegend;
    m_EdgeTextSize = u(o.m_EdgeTextSize);
    m_ColorEdgeText = o.m_ColorEdgeText;
    m_ShowEdgeText = o.m_ShowEdgeText;
    m_ShowEdgeGroupText = o.m_ShowEdgeGroupText;
    m_ShowEdgeSpecial = o.m_drawEdgeSpecial1;
    m_EdgeMin = o.m_edgeSpecial1Min;
    m_EdgeMax = o.m_edgeSpecial1Max;
    m_PerLength = o.m_EdgeSpecialPerLength;
    m_EdgeDeadMin = o.m_specialDeadMin;
    m_EdgeDeadMax = o.m_specialDeadMax;
    m_EdgeDeadColor = o.m_Special1DeadColor;
    m_EdgeWave[0] = o.m_specialWaveMin1;
    m_EdgeWave[1] = o.m_specialWaveMax1;
    m_EdgeWave[2] = o.m_specialWaveMin2;
    m_EdgeWave[3] = o.m_specialWaveMax2;
    m_EdgeShowLegend = o.m_showLegend;
    // Two option switches become one choice: 0 neither, 1 applied source, 2 applied error. When
    // both are set the error wins, and ApplySettings then writes back the error switch alone.
    m_EdgeSource = o.m_useAppliedError ? 2 : o.m_useAppliedSource ? 1 : 0;
    m_AddStdErr = o.m_AddSpecial2;
    m_SubtractStdErr = o.m_SubtractSpecial2;
    m_TonusAsWidth = o.m_ShowTonusAsWidth;
    m_WidthRange = u(o.m_TonusAsWidthRange);
    m_Special1AsWidth = o.m_Specail1AsWidth;
    m_ShowNodes = o.m_ShowNodes;
    m_NodeSize = u(o.m_NodeSize);
    m_ColorNode = o.m_ColorNode;
    m_NodeTextSize = u(o.m_NodeTextSize);
    m_ColorNodeText = o.m_ColorNodeText;
    m_ShowNodeText = o.m_ShowNodeText;
    m_ShowAllNodes = o.m_ShowAllNodes;
    m_TripletAngles = o.m_ShowJunctionAngles;
    m_RelativeTo120 = o.m_JunctionAngleDeviation;
    // The random-colour settings the options keep: blue, green and red ranges, the colour
    // model, the luminance shift and the neighbour difference.
    const int* d = o.m_DisplayInts;
    m_BlueLow = u(d[0]);
    m_BlueHigh = u(d[1]);
    m_GreenLow = u(d[2]);
    m_GreenHigh = u(d[3]);
    m_RedLow = u(d[4]);
    m_RedHigh = u(d[5]);
    m_ColourModel = d[6] ? 1 : 0;
    // Copied with its sign, unlike the values around it, because the shift may be negative.
    m_LumShift = d[7];
    m_MinNeighbourDiff = u(d[8]);
    m_AdjustColor = o.m_HighlightSelected;
    m_HeavyLine = o.m_ThickenSelected;
    m_ColorBackground = o.m_ColorBackground;
    m_ShowProtrusions = o.m_showProtrusions;
}

namespace {

// The edge colouring block: range, per-length switch, dead zone and its colour, the bands.
void CopyEdgeBlock(const CMekonDisplayDlg& d, CDrawMekon2DOptions& o)
{
    // Shared by ApplySettings, which calls it only while edge colouring is on, and ExportSpectrum,
    // which calls it regardless of that switch.
    o.m_edgeSpecial1Min = d.m_EdgeMin;
    o.m_edgeSpecial1Max = d.m_EdgeMax;
    o.m_EdgeSpecialPerLength = d.m_PerLength != 0;
    o.m_specialDeadMin = d.m_EdgeDeadMin;
    o.m_specialDeadMax = d.m_EdgeDeadMax;
    o.m_Special1DeadColor = d.m_EdgeDeadColor;
    o.m_specialWaveMin1 = d.m_EdgeWave[0];
    o.m_specialWaveMax1 = d.m_EdgeWave[1];
    o.m_specialWaveMin2 = d.m_EdgeWave[2];
    o.m_specialWaveMax2 = d.m_EdgeWave[3];
}

}  // namespace

// The two halves are independent: the options are written when there are any, the profile when one
// is given. The colour ranges reach the options only while their colouring is switched on, but the
// profile always receives what the dialog shows.
void CMekonDisplayDlg::ApplySettings(korvo::Profile* profile) const
{
    if (m_options) {
        CDrawMekon2DOptions& o = *m_options;
        o.m_ShowElements = m_ShowElements != 0;
        o.m_ShowElementText = m_ShowElementText != 0;
        o.m_ElementLineThickness = static_cast<int>(m_ElementLineThickness);
        o.m_ColorElement = m_ColorElement;
        o.m_ElementTextSize = static_cast<int>(m_ElementTextSize);
        o.m_ColorElementText = m_ColorElementText;
        o.m_showElementEdgesOnly = m_EdgesOnly != 0;
        o.m_drawElementAsRaggedSubPatch = m_RaggedPatch != 0;
        o.m_PaleElementColors = m_SoftenColors != 0;
        o.m_TrussLineThickness = static_cast<int>(m_TrussLineWidth);
        o.m_drawElementSpecial1 = m_ShowElementSpecial != 0;
        o.m_ElementSpecialIndex = m_ElementSpecialIndex;
        o.m_ElSpecialShowLegend = m_ElShowLegend != 0;
        o.m_EdgeTextSize = static_cast<int>(m_EdgeTextSize);
        o.m_ColorEdgeText = m_ColorEdgeText;
        o.m_ShowEdgeText = m_ShowEdgeText != 0;
        o.m_ShowEdgeGroupText = m_ShowEdgeGroupText != 0;
        o.m_drawEdgeSpecial1 = m_ShowEdgeSpecial != 0;
        o.m_showLegend = m_EdgeShowLegend != 0;
        o.m_ShowTonusAsWidth = m_TonusAsWidth != 0;
        o.m_TonusAsWidthRange = static_cast<int>(m_WidthRange);
        o.m_Specail1AsWidth = m_Special1AsWidth != 0;
        o.m_ShowNodes = m_ShowNodes != 0;
        o.m_NodeSize = static_cast<int>(m_NodeSize);
        o.m_ColorNode = m_ColorNode;
        o.m_NodeTextSize = static_cast<int>(m_NodeTextSize);
        o.m_ColorNodeText = m_ColorNodeText;
        o.m_ShowNodeText = m_ShowNodeText != 0;
        o.m_ShowAllNodes = m_ShowAllNodes != 0;
        o.m_ShowJunctionAngles = m_TripletAngles != 0;
        o.m_JunctionAngleDeviation = m_RelativeTo120 != 0;
        // The order must match the reading in the constructor: blue, green and red pairs, then
        // colour model, shift and neighbour difference. Changing one side alone would swap the
        // settings the next time the dialog is built.
        const int kept[9] = {static_cast<int>(m_BlueLow),  static_cast<int>(m_BlueHigh), static_cast<int>(m_GreenLow),
                             static_cast<int>(m_GreenHigh), static_cast<int>(m_RedLow),  static_cast<int>(m_RedHigh),
                             m_ColourModel == 1 ? 1 : 0,    m_LumShift,                  static_cast<int>(m_MinNeighbourDiff)};
        for (int i = 0; i < 9; ++i) o.m_DisplayInts[i] = kept[i];
        o.m_HighlightSelected = m_AdjustColor != 0;
        o.m_ThickenSelected = m_HeavyLine != 0;
        o.m_ColorBackground = m_ColorBackground;
        o.m_showProtrusions = m_ShowProtrusions != 0;
        // With edge colouring off, the options keep their earlier range, dead zone and bands, so
        // edits made in that block meanwhile are not taken over.
        if (m_ShowEdgeSpecial) {
            CopyEdgeBlock(*this, o);
            o.m_AddSpecial2 = m_AddStdErr != 0;
            o.m_SubtractSpecial2 = m_SubtractStdErr != 0;
        }
        // When both colourings are on, the standard-error switches are written twice with the same
        // values; when both are off, the options keep the switches they had.
        if (m_ShowElementSpecial) {
            // The element dead-zone colour reaches the profile only.
            o.m_ElemSpecial1Min = m_ElemMin;
            o.m_ElemSpecial1Max = m_ElemMax;
            o.m_ElSpecialDeadMin = m_ElDeadMin;
            o.m_ElSpecialDeadMax = m_ElDeadMax;
            o.m_ElSpecialWaveMin1 = m_ElWave[0];
            o.m_ElspecialWaveMax1 = m_ElWave[1];
            o.m_ElspecialWaveMin2 = m_ElWave[2];
            o.m_ElspecialWaveMax2 = m_ElWave[3];
            // One pair of "+stderr"/"-sterr" boxes serves both blocks: the option set has one
            // pair of switches.
            o.m_AddSpecial2 = m_AddStdErr != 0;
            o.m_SubtractSpecial2 = m_SubtractStdErr != 0;
        }
        // Written outside both blocks, so the choice of edge values takes effect even while edge
        // colouring is off. At most one of the two switches ends up set.
        o.m_useAppliedSource = m_EdgeSource == 1;
        o.m_useAppliedError = m_EdgeSource == 2;
    }

    // Only part of the settings is kept in the profile. The random-colour values, the
    // standard-error switches, the truss line width and the softened colours, for instance, go to
    // the options alone.
    if (!profile) return;
    // Real numbers are stored as text with six decimals.
    auto real = [&](const char* key, double v) { profile->WriteString(kSection, key, korvo::Format("%f", v)); };
    // The long long parameter takes signed and unsigned fields alike before the value is narrowed
    // to the int that WriteInt is given.
    auto whole = [&](const char* key, long long v) { profile->WriteInt(kSection, key, static_cast<int>(v)); };
    real("m_ElemSpecial1Min", m_ElemMin);
    real("m_ElemSpecial1Max", m_ElemMax);
    real("m_ElSpecialDeadMin", m_ElDeadMin);
    real("m_ElSpecialDeadMax", m_ElDeadMax);
    whole("m_ElSpecialWaveMin1", m_ElWave[0]);
    // The key has a capital S where the option member is spelled m_ElspecialWaveMax1; code that
    // reads the profile has to use the key's spelling. The same holds for the ends of band 2.
    whole("m_ElSpecialWaveMax1", m_ElWave[1]);
    whole("m_ElSpecialWaveMin2", m_ElWave[2]);
    whole("m_ElSpecialWaveMax2", m_ElWave[3]);
    whole("m_ElSpecialShowLegend", m_ElShowLegend != 0);
    whole("m_ElColorSpecialDead", m_ElDeadColor);
    real("m_edgeSpecial1Min", m_EdgeMin);
    real("m_edgeSpecial1Max", m_EdgeMax);
    real("m_specialDeadMin", m_EdgeDeadMin);
    real("m_specialDeadMax", m_EdgeDeadMax);
    whole("m_specialWaveMin1", m_EdgeWave[0]);
    whole("m_specialWaveMax1", m_EdgeWave[1]);
    whole("m_specialWaveMin2", m_EdgeWave[2]);
    whole("m_specialWaveMax2", m_EdgeWave[3]);
    whole("m_EdgeSpecialPerLength", m_PerLength != 0);
    whole("m_useAppliedSource", m_EdgeSource == 1);
    whole("m_useAppliedError", m_EdgeSource == 2);
    whole("m_showLegend", m_EdgeShowLegend != 0);
    whole("m_Special1DeadColor", m_EdgeDeadColor);
    whole("m_ShowElements", m_ShowElements != 0);
    whole("m_drawEdgeSpecial1", m_ShowEdgeSpecial != 0);
    whole("m_ShowElementText", m_ShowElementText != 0);
    whole("m_showElementEdgesOnly", m_EdgesOnly != 0);
    whole("m_ShowNodes", m_ShowNodes != 0);
    whole("m_ShowNodeText", m_ShowNodeText != 0);
    whole("m_ElementLineThickness", m_ElementLineThickness);
    whole("m_NodeSize", m_NodeSize);
    whole("m_NodeTextSize", m_NodeTextSize);
    whole("m_ColorElement", m_ColorElement);
    whole("m_ColorNode", m_ColorNode);
    whole("m_ColorElementText", m_ColorElementText);
    whole("m_ColorNodeText", m_ColorNodeText);
    whole("m_ColorBackground", m_ColorBackground);
    whole("m_ShowEdgeText", m_ShowEdgeText != 0);
    whole("m_ShowEdgeGroupText", m_ShowEdgeGroupText != 0);
    whole("m_EdgeTextSize", m_EdgeTextSize);
    whole("m_ColorEdgeText", m_ColorEdgeText);
    whole("m_ElementTextSize", m_ElementTextSize);
    whole("m_showProtrusions", m_ShowProtrusions != 0);
    whole("m_ShowTonusAsWidth", m_TonusAsWidth != 0);
    whole("m_Specail1AsWidth", m_Special1AsWidth != 0);
    whole("m_TonusAsWidthRange", m_WidthRange);
    whole("m_drawElementAsRaggedSubPatch", m_RaggedPatch != 0);
}

namespace {

// The ends of an automatic colour range about the values low..high: whole numbers below and
// above them, as long as the values span a unit or more; a narrower spread (inferred values of
// a few hundredths) is rounded outwards at a tenth of its own decade instead, so that the
// colours still tell the values apart. A range of no width is widened by one step.
void OutwardRange(double low, double high, double& min, double& max)
{
    // Values spanning a unit or more keep this step: 2.3..7.8 becomes 2..8, and a negative low end
    // such as -2.3 goes down to -3.
    double step = 1.0;
    const double span = high - low;
    // For 0.0123..0.0468 the span is 0.0345, its decade is 0.01 and the step 0.001, which gives
    // 0.012..0.047. The tests for zero here and in the next branch keep log10 from being taken of
    // 0.
    if (span > 0.0 && span < 1.0) step = std::pow(10.0, std::floor(std::log10(span)) - 1.0);
    else if (span == 0.0 && low != 0.0 && std::fabs(low) < 1.0)
        step = std::pow(10.0, std::floor(std::log10(std::fabs(low))) - 1.0);
    // Rounded to the step's own decimals, so that 0.015 does not come out as 0.0149999.
    const double digits = std::max(0.0, -std::log10(step));
    // A step of 0.001 gives three digits and a scale of 1000. A step of 1 gives a scale of 1,
    // which leaves whole numbers as they are.
    const double scale = std::pow(10.0, std::round(digits));
    min = std::round(std::floor(low / step) * step * scale) / scale;
    max = std::round(std::ceil(high / step) * step * scale) / scale;
    // Equal values that already lie on a step give equal ends: 5 and 5 become 5..6, and 0 and 0
    // become 0..1. A caller therefore gets a range with some width to map colours onto.
    if (!(max > min)) max = min + step;
}

}  // namespace

// Finds one range covering the edge values of all the models, read with the source and per-length
// choices now in the dialog. Null models and models without edges or values are passed over. When
// none has a value it returns false and leaves the range and dead zone untouched.
bool CMekonDisplayDlg::AutoTonusRange(const std::vector<CMekonData*>& models)
{
    bool any = false;
    double low = 0.0, high = 0.0;
    for (CMekonData* model : models) {
        if (!model || model->m_Edges.empty()) continue;
        double mn = 0.0, mx = 0.0;
        if (model->GetEdgeValueRange(m_EdgeSource == 1, m_EdgeSource == 2, m_PerLength != 0, mn, mx) != 1) continue;
        // The first range found is taken as it is. Comparing it with the starting 0 would stretch
        // 3..5 to 0..5.
        low = any ? std::min(low, mn) : mn;
        high = any ? std::max(high, mx) : mx;
        any = true;
    }
    if (!any) return false;
    OutwardRange(low, high, m_EdgeMin, m_EdgeMax);
    // The dead zone shrinks to a point at the lower end, so an earlier dead zone cannot hide part
    // of the new range, whose values then lie above it in band 2.
    m_EdgeDeadMin = m_EdgeDeadMax = m_EdgeMin;
    return true;
}

// The counterpart of AutoTonusRange for element values, with the same rules for skipped models and
// for finding nothing.
bool CMekonDisplayDlg::AutoSpecialRange(const std::vector<CMekonData*>& models)
{
    bool any = false;
    double low = 0.0, high = 0.0;
    for (CMekonData* model : models) {
        if (!model || model->m_Elements.empty()) continue;
        double mn = 0.0, mx = 0.0;
        // The index counts from 0 while the values count from 1: index 0 reads special 1, index 1
        // special 2 and index 2 special 3.
        const int got = m_ElementSpecialIndex == 1   ? model->GetElementSpecial2Range(mn, mx)
                        : m_ElementSpecialIndex == 2 ? model->GetElementSpecial3Range(mn, mx)
                                                     : model->GetElementSpecial1Range(mn, mx);
        if (got != 1) continue;
        low = any ? std::min(low, mn) : mn;
        high = any ? std::max(high, mx) : mx;
        any = true;
    }
    if (!any) return false;
    OutwardRange(low, high, m_ElemMin, m_ElemMax);
    m_ElDeadMin = m_ElDeadMax = m_ElemMin;
    return true;
}

std::string CMekonDisplayDlg::ExportSpectrum(const std::string& modelFile) const
{
    if (!m_options) return {};
    // WriteSpectrumFile reads the scale from the options, so the dialog's edge block is copied
    // there first. The options keep it after the export, even if the user never applies the
    // settings.
    CopyEdgeBlock(*this, *m_options);
    // The file goes into the model file's folder under a fixed name, so models in one folder share
    // it. A model name without a folder gives a relative path.
    const std::filesystem::path path = std::filesystem::path(modelFile).parent_path() / "Spectrum.csv";
    return MekonColour::WriteSpectrumFile(*m_options, path.string()) == 1 ? path.string() : std::string();
}

// Passes the dialog's ranges on in the order red, green, blue, the reverse of the order in
// m_DisplayInts. The same pairs are handed over whichever colour model is chosen; m_HLS says which
// one applies.
void CMekonDisplayDlg::RandomColors(CMekonData& model) const
{
    RandomColorSettings s;
    s.m_FirstMin = static_cast<int>(m_RedLow);
    s.m_FirstMax = static_cast<int>(m_RedHigh);
    s.m_SecondMin = static_cast<int>(m_GreenLow);
    s.m_SecondMax = static_cast<int>(m_GreenHigh);
    s.m_ThirdMin = static_cast<int>(m_BlueLow);
    s.m_ThirdMax = static_cast<int>(m_BlueHigh);
    s.m_HLS = m_ColourModel == 1;
    s.m_Seed = static_cast<int>(m_Seed);
    // Any separation past the hue scale pushes every pair apart alike; one past the largest
    // int turned negative here and pushed none.
    s.m_Separation = static_cast<int>(std::min<unsigned>(m_MinNeighbourDiff, std::numeric_limits<int>::max()));
    s.m_LightnessBoost = m_LumShift;
    s.m_SelectedOnly = m_SelectedOnly != 0;
    model.SetRandomColors(s);
}

void CMekonDisplayDlg::NewSeed(CMekonData& model)
{
    // The generator is seeded with the seed in hand before the next one is drawn. The draw is cut
    // to a whole number, 4217.83 becoming 4217, and has to be in m_Seed before RandomColors reads
    // it.
    korvo::CrtSrand(m_Seed);
    m_Seed = static_cast<unsigned>(std::floor(EngineUtil().RandomUniform(0.0, 10000.0)));
    RandomColors(model);
}

void CMekonDisplayDlg::GrayCells(CMekonData& model)
{
    // The greys rise by one per element in the order of m_Elements: the first gets 100, the 156th
    // gets 255, and all later ones stay at 255. Nothing depends on the earlier colours, so a
    // second run on the same elements gives the same greys.
    int level = 100;
    for (auto& [id, element] : model.m_Elements) {
        element->SetColor(level, level, level);
        if (level < 255) ++level;
    }
}

namespace {

constexpr const char* kNoModel = "The current image has no engine model; nothing was done.";

}  // namespace

std::string CMekonDisplayDlg::Apply()
{
    // The settings are stored before the redraw so that it shows them; a null profile hook merely
    // skips the profile.
    ApplySettings(m_hooks.profile);
    if (m_hooks.redrawDocument) m_hooks.redrawDocument();
    return {};
}

std::string CMekonDisplayDlg::ApplyToAll()
{
    ApplySettings(m_hooks.profile);
    // The dialog's own options are brought up to date first, because they are what the hook is
    // handed to pass on.
    if (m_options && m_hooks.applyToAll) m_hooks.applyToAll(*m_options);
    return {};
}

// Sets both automatic ranges and applies them in one go. A range for which no model has values
// stays as it was, and the other is still used.
std::string CMekonDisplayDlg::DoIt()
{
    const std::vector<CMekonData*> models = m_hooks.documentModels ? m_hooks.documentModels() : std::vector<CMekonData*>{};
    if (models.empty()) return kNoModel;
    AutoTonusRange(models);
    AutoSpecialRange(models);
    // Done here again because a search that found nothing leaves its dead zone alone; this way
    // both dead zones shrink to the lower end of whichever range is in force.
    m_EdgeDeadMin = m_EdgeDeadMax = m_EdgeMin;
    m_ElDeadMin = m_ElDeadMax = m_ElemMin;
    return Apply();
}

// Changes the dialog's fields only; the options and the drawing follow when the settings are
// applied. A missing hook counts as a document without models.
std::string CMekonDisplayDlg::AutoEdges()
{
    const std::vector<CMekonData*> models = m_hooks.documentModels ? m_hooks.documentModels() : std::vector<CMekonData*>{};
    return AutoTonusRange(models) ? std::string() : "No engine model of this document has an edge value; the range is unchanged.";
}

std::string CMekonDisplayDlg::AutoElements()
{
    const std::vector<CMekonData*> models = m_hooks.documentModels ? m_hooks.documentModels() : std::vector<CMekonData*>{};
    return AutoSpecialRange(models) ? std::string() : "No engine model of this document has an element value; the range is unchanged.";
}

std::string CMekonDisplayDlg::Export()
{
    const std::string file = m_hooks.currentModelFile ? m_hooks.currentModelFile() : std::string();
    if (file.empty()) return kNoModel;
    // An earlier spectrum (perhaps of another scale) is replaced only when the user says so.
    const std::string target = (std::filesystem::path(file).parent_path() / "Spectrum.csv").string();
    // The target is built just as in ExportSpectrum, and the two must stay alike, or the user
    // would be asked about another file than the one written. A refusal ends the export without a
    // message.
    if (m_hooks.mayReplace && !m_hooks.mayReplace(target)) return {};
    // An empty result means that there are no options or that the file could not be created; both
    // give the same message.
    const std::string written = ExportSpectrum(file);
    if (written.empty()) return "The colour spectrum could not be written beside " + file + ".";
    if (m_hooks.tell) m_hooks.tell("Export to File: the colour spectrum was written to " + written);
    return {};
}

// Runs a colour change on the current model between a snapshot of its element colours and a
// comparison with it. Buttons that recolour elements should go through here, so that the model is
// marked as changed when, and only when, it needs to be.
std::string CMekonDisplayDlg::OnCurrentModel(const std::function<void(CMekonData&)>& change)
{
    CMekonData* model = m_hooks.currentModel ? m_hooks.currentModel() : nullptr;
    if (!model) return kNoModel;
    // The colours are the model's data (its file keeps them): a model whose colours changed is
    // a changed model, one whose colours stayed (greyed again, nothing selected) is not.
    std::map<int, std::array<int, 3>> before;
    for (const auto& [id, element] : model->m_Elements)
        before[id] = {element->m_Color[0], element->m_Color[1], element->m_Color[2]};
    change(*model);
    bool changed = false;
    for (const auto& [id, element] : model->m_Elements) {
        const auto it = before.find(id);
        // An element whose id was not there before counts as a change too. One difference is
        // enough, so the search stops at the first.
        if (it == before.end() || it->second != std::array<int, 3>{element->m_Color[0], element->m_Color[1], element->m_Color[2]}) {
            changed = true;
            break;
        }
    }
    // The change is reported before the redraw, while the redraw itself runs even when no colour
    // changed.
    if (changed && m_hooks.modelChanged) m_hooks.modelChanged();
    if (m_hooks.redrawAll) m_hooks.redrawAll();
    return {};
}

std::string CMekonDisplayDlg::RandomColorsButton()
{
    // Uses the seed as it stands, whereas RandomSeedButton moves on to a new one first.
    return OnCurrentModel([this](CMekonData& model) { RandomColors(model); });
}

std::string CMekonDisplayDlg::RandomSeedButton()
{
    // Without a current model the function is never run, so the seed stays as it was.
    return OnCurrentModel([this](CMekonData& model) { NewSeed(model); });
}

std::string CMekonDisplayDlg::GrayCellsButton()
{
    return OnCurrentModel([this](CMekonData& model) { GrayCells(model); });
}
