/*
 * Copies a model's drawing options for editing and, on apply, checks the copy, writes it back to
 * the open document and saves the result in the profile. ApplyAdvancedIBFISettings runs the
 * sequence: Validate, the document and folder checks, ApplyTo, the raw image load if the folder
 * changed, WriteProfile, then the redraw. The refusals all come before the first change, so a
 * false return leaves the options, the global settings and the profile as they were. WriteProfile
 * reads the option record and not the dialog, so ApplyTo must run first. A failed image load or
 * profile write only warns, and the result is still true.
 */
#include "app/AdvancedIBFISettings.h"

#include <cmath>
#include <filesystem>

#include "digitizing/CDrawMekon2DOptions.h"
#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "images/CImageLoader.h"
#include "images/ImageFunc.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

// One dialog value stands for two flags of the record: m_ResidualVectors starts on when either the
// edge-group or the Special2 vectors are drawn. With only one of them on it starts as 1, and
// ApplyTo then turns both on. The band ends are whole numbers in the record and widen to double
// here, so a band left alone comes back from Band unchanged if its lower end was first.
CAdvancedIBFISettingsDlg::CAdvancedIBFISettingsDlg(const CDrawMekon2DOptions& o, const std::string& rawImageFolder)
    : m_ElementLineThickness(o.m_ElementLineThickness), m_ColorElement(o.m_ColorElement),
      m_ShowEdgeGroupText(o.m_ShowEdgeGroupText), m_EdgeTextSize(o.m_EdgeTextSize), m_ColorEdgeText(o.m_ColorEdgeText),
      m_ShowNodes(o.m_ShowNodes), m_NodeSize(o.m_NodeSize), m_ColorNode(o.m_ColorNode),
      m_ShowElementText(o.m_ShowElementText), m_ElementTextSize(o.m_ElementTextSize),
      m_ColorElementText(o.m_ColorElementText), m_drawVectorVectors(o.m_drawVectorVectors),
      m_vecvecLineThickness(o.m_vecvecLineThickness), m_vecvecLineColour(o.m_vecvecLineColour),
      m_vecvecScaleFactor(o.m_vecvecScaleFactor), m_drawFitCircles(o.m_drawFitCircles),
      m_circleLineThickness(o.m_circleLineThickness), m_circleLineColour(o.m_circleLineColour),
      m_ResidualVectors(o.m_drawEdgeGroupVectors || o.m_drawSpecial2Vectors),
      m_vectorLineThickness(o.m_vectorLineThickness), m_ArrowLineColour(o.m_ArrowLineColour),
      m_drawEdgeSpecial1(o.m_drawEdgeSpecial1), m_EdgeSpecial1LineThickness(o.m_EdgeSpecial1LineThickness),
      m_edgeSpecial1Min(o.m_edgeSpecial1Min), m_edgeSpecial1Max(o.m_edgeSpecial1Max),
      m_edgeWaveLeft(o.m_specialWaveMin1), m_edgeWaveRight(o.m_specialWaveMax1), m_showLegend(o.m_showLegend),
      m_drawElementSpecial1(o.m_drawElementSpecial1), m_ElemSpecial1Min(o.m_ElemSpecial1Min),
      m_ElemSpecial1Max(o.m_ElemSpecial1Max), m_elementWaveLeft(o.m_ElSpecialWaveMin1),
      m_elementWaveRight(o.m_ElspecialWaveMax1), m_ElSpecialShowLegend(o.m_ElSpecialShowLegend),
      m_rawImageFolder(rawImageFolder) {}

// Stops at the first negative value in the table's order, so the user gets one message at a time.
// Zero passes. The scale factor, the value ranges and the bands are not looked at here.
std::string CAdvancedIBFISettingsDlg::Validate() const
{
    const std::pair<const char*, int> sizes[] = {
        {"Mesh Line Width", m_ElementLineThickness},   {"Edges Point Size", m_EdgeTextSize},
        {"Nodes Radius", m_NodeSize},                  {"Cells Point Size", m_ElementTextSize},
        {"Tangent Vectors Line Width", m_vecvecLineThickness}, {"Circle Fit Arcs Line Width", m_circleLineThickness},
        {"Residual Vectors Line Width", m_vectorLineThickness}, {"Tensions Line Width", m_EdgeSpecial1LineThickness},
    };
    for (const auto& [name, value] : sizes)
        if (value < 0) return korvo::Format("%s must be 0 or more, not %d.", name, value);
    return {};
}

// The two ends may come in either order. The fraction is cut off, not rounded: left 612.9 and
// right 450.7 give lower 450 and upper 612, while 500.2 and 500.8 give a band of 500 to 500.
void CAdvancedIBFISettingsDlg::Band(double left, double right, int& lower, int& upper)
{
    lower = static_cast<int>(std::trunc(std::min(left, right)));
    upper = static_cast<int>(std::trunc(std::max(left, right)));
}

// Does no checking itself, so Validate has to pass first. Fields the dialog does not hold, such as
// m_drawElementAsRaggedSubPatch, keep their value in the record, and WriteProfile still saves
// them. For the on/off values any non-zero int counts as on.
void CAdvancedIBFISettingsDlg::ApplyTo(CDrawMekon2DOptions& o) const
{
    // The dialog has no values for these four flags; each apply sets them again, whatever the
    // record held.
    o.m_ShowEdgeText = false;
    o.m_showElementEdgesOnly = true;
    o.m_useElementSpecialDeadZone = o.m_useEdgeSpecialDeadZone = false;
    o.m_ElementLineThickness = m_ElementLineThickness;
    o.m_ColorElement = m_ColorElement;
    o.m_ShowEdgeGroupText = m_ShowEdgeGroupText != 0;
    o.m_EdgeTextSize = m_EdgeTextSize;
    o.m_ColorEdgeText = m_ColorEdgeText;
    o.m_ShowNodes = m_ShowNodes != 0;
    o.m_NodeSize = m_NodeSize;
    o.m_ColorNode = m_ColorNode;
    o.m_ShowElementText = m_ShowElementText != 0;
    o.m_ElementTextSize = m_ElementTextSize;
    o.m_ColorElementText = m_ColorElementText;
    o.m_drawVectorVectors = m_drawVectorVectors != 0;
    o.m_vecvecLineThickness = m_vecvecLineThickness;
    o.m_vecvecLineColour = m_vecvecLineColour;
    o.m_vecvecScaleFactor = m_vecvecScaleFactor;
    o.m_drawFitCircles = m_drawFitCircles != 0;
    o.m_circleLineThickness = m_circleLineThickness;
    o.m_circleLineColour = m_circleLineColour;
    o.m_drawEdgeGroupVectors = o.m_drawSpecial2Vectors = m_ResidualVectors != 0;
    o.m_vectorLineThickness = m_vectorLineThickness;
    o.m_ArrowLineColour = m_ArrowLineColour;
    o.m_drawEdgeSpecial1 = m_drawEdgeSpecial1 != 0;
    o.m_EdgeSpecial1LineThickness = m_EdgeSpecial1LineThickness;
    o.m_edgeSpecial1Min = m_edgeSpecial1Min;
    o.m_edgeSpecial1Max = m_edgeSpecial1Max;
    // Band puts the wavelength ends in order on the way in, whereas m_edgeSpecial1Min and
    // m_edgeSpecial1Max above are copied as given.
    Band(m_edgeWaveLeft, m_edgeWaveRight, o.m_specialWaveMin1, o.m_specialWaveMax1);
    o.m_showLegend = m_showLegend != 0;
    o.m_drawElementSpecial1 = m_drawElementSpecial1 != 0;
    o.m_ElemSpecial1Min = m_ElemSpecial1Min;
    o.m_ElemSpecial1Max = m_ElemSpecial1Max;
    Band(m_elementWaveLeft, m_elementWaveRight, o.m_ElSpecialWaveMin1, o.m_ElspecialWaveMax1);
    o.m_ElSpecialShowLegend = m_ElSpecialShowLegend != 0;
}

bool CAdvancedIBFISettingsDlg::WriteProfile(korvo::Profile& p, const CDrawMekon2DOptions& o)
{
    const char* s = "MekonSettings";
    bool ok = true;
    // The write stands to the left of "&& ok" for a reason: with ok first, one failure would
    // short-circuit and skip all later keys. This way each key is tried and ok stays false once a
    // write has failed. The cast to int means a colour above 2147483647 reaches WriteInt as a
    // negative number.
    auto i = [&](const char* key, long long value) { ok = p.WriteInt(s, key, static_cast<int>(value)) && ok; };
    // Reals are kept as text with six decimals, so 0.1234567 is stored as 0.123457.
    auto r = [&](const char* key, double value) { ok = p.WriteString(s, key, korvo::Format("%f", value)) && ok; };
    i("m_ShowEdgeText", o.m_ShowEdgeText);
    i("m_showElementEdgesOnly", o.m_showElementEdgesOnly);
    i("m_drawElementAsRaggedSubPatch", o.m_drawElementAsRaggedSubPatch);
    i("m_useElementSpecialDeadZone", o.m_useElementSpecialDeadZone);
    i("m_useEdgeSpecialDeadZone", o.m_useEdgeSpecialDeadZone);
    i("m_ColorElement", o.m_ColorElement);
    i("m_ColorEdgeText", o.m_ColorEdgeText);
    i("m_ElementLineThickness", o.m_ElementLineThickness);
    i("m_EdgeTextSize", o.m_EdgeTextSize);
    i("m_ShowEdgeGroupText", o.m_ShowEdgeGroupText);
    i("m_ColorNode", o.m_ColorNode);
    i("m_ColorElementText", o.m_ColorElementText);
    i("m_ShowNodes", o.m_ShowNodes);
    i("m_NodeSize", o.m_NodeSize);
    i("m_ShowElementText", o.m_ShowElementText);
    i("m_ElementTextSize", o.m_ElementTextSize);
    i("m_vecvecLineColour", o.m_vecvecLineColour);
    i("m_drawVectorVectors", o.m_drawVectorVectors);
    i("m_vecvecLineThickness", o.m_vecvecLineThickness);
    i("m_circleLineColour", o.m_circleLineColour);
    i("m_drawFitCircles", o.m_drawFitCircles);
    i("m_circleLineThickness", o.m_circleLineThickness);
    i("m_drawEdgeGroupVectors", o.m_drawEdgeGroupVectors);
    i("m_drawSpecial2Vectors", o.m_drawSpecial2Vectors);
    i("m_ArrowLineColour", o.m_ArrowLineColour);
    i("m_vectorLineThickness", o.m_vectorLineThickness);
    r("m_vecvecScaleFactor", o.m_vecvecScaleFactor);
    i("m_drawEdgeSpecial1", o.m_drawEdgeSpecial1);
    i("m_drawElementSpecial1", o.m_drawElementSpecial1);
    i("m_showLegend", o.m_showLegend);
    i("m_ElSpecialShowLegend", o.m_ElSpecialShowLegend);
    i("m_specialWaveMin1", o.m_specialWaveMin1);
    i("m_specialWaveMax1", o.m_specialWaveMax1);
    i("m_ElSpecialWaveMin1", o.m_ElSpecialWaveMin1);
    i("m_ElspecialWaveMax1", o.m_ElspecialWaveMax1);
    i("m_EdgeSpecial1LineThickness", o.m_EdgeSpecial1LineThickness);
    r("m_edgeSpecial1Min", o.m_edgeSpecial1Min);
    r("m_edgeSpecial1Max", o.m_edgeSpecial1Max);
    r("m_ElemSpecial1Min", o.m_ElemSpecial1Min);
    r("m_ElemSpecial1Max", o.m_ElemSpecial1Max);
    i("m_EquilibraInit", 1);
    return ok;
}

namespace {

// Without a raw image the first display image is channel 1's own display in a channel set
// (as the set was loaded), else none.
void DropRawImage(CImageEntry& entry, const GlobalSettings& settings)
{
    // Both conditions are needed: outside multi-channel mode, or with no channel 1 image loaded,
    // display stays null and the slot ends up empty.
    const bool channel = settings.m_bMultiChannel && entry.m_pChannelImage[0];
    std::unique_ptr<Image> display;
    if (channel && CImageLoader::CopyImage(display, entry.m_pChannelImage[0].get()) == 0 && display)
        ImageFunc().ApplyBrightnessContrast(entry.m_pChannelImage[0].get(),
                                            static_cast<unsigned>(settings.m_nChannelBrightness[0]),
                                            static_cast<unsigned>(settings.m_nChannelContrast[0]), display.get());
    // Runs in both cases, null display included, because this assignment is what removes the
    // previous folder's raw image.
    entry.m_pDisplayImage[0] = std::move(display);
    // Slot 0 belongs to channel 1. The caller has already pointed the slot's path and name at the
    // raw image, so both are set back to the channel's own.
    if (channel) {
        entry.m_strChannelPath[0] = CKorvoDoc::ChannelPath(entry.m_strPath, 1);
        entry.m_strChannelName[0] = korvo::PathFileName(entry.m_strChannelPath[0]);
    }
}

}  // namespace

bool ApplyAdvancedIBFISettings(const CAdvancedIBFISettingsDlg& dialog, CKorvoApp& app, CKorvoDoc* doc)
{
    if (const std::string refusal = dialog.Validate(); !refusal.empty()) {
        app.Prompts().Warn(refusal);
        return false;
    }
    if (!doc) {
        app.Prompts().Warn("Advanced Display Settings: no document is open to apply them to.");
        return false;
    }
    GlobalSettings& settings = app.m_GlobalSettings;
    // Compared as text, so the same folder written another way counts as new and loads the image
    // again. When the text is equal, the raw image step is skipped and the display image stays.
    const bool newFolder = dialog.m_rawImageFolder != settings.m_strRawImageFolder;
    std::error_code ec;
    // An empty folder passes, as it means unset. With the error code overload a path that cannot
    // be examined gives false instead of throwing, and is refused like a missing one.
    if (newFolder && !dialog.m_rawImageFolder.empty() && !std::filesystem::is_directory(dialog.m_rawImageFolder, ec)) {
        // Kept, the folder would bring no raw image while the last one stayed on screen.
        app.Prompts().Warn(korvo::Format("Advanced Display Settings: the raw image folder %s does not exist.\nNothing "
                                         "was applied; the raw image folder stays %s.",
                                         dialog.m_rawImageFolder.c_str(),
                                         settings.m_strRawImageFolder.empty() ? "unset"
                                                                              : settings.m_strRawImageFolder.c_str()));
        return false;
    }
    // A reference to the document's own record, so ApplyTo changes the options in use and
    // WriteProfile below saves that same record.
    CDrawMekon2DOptions& options = doc->m_modelOptions;
    dialog.ApplyTo(options);
    if (newFolder) {
        // The new folder is kept even when there is no current image or its raw image fails to
        // load.
        settings.m_strRawImageFolder = dialog.m_rawImageFolder;
        if (CImageEntry* entry = doc->GetCurrentEntry()) {
            // The raw image must have the entry's file name: folder "raw" and entry "cell.tif"
            // give "raw/cell.tif". The path is set first because the load below reads it from the
            // entry.
            entry->m_strChannelName[0] = entry->m_strName;
            entry->m_strChannelPath[0] = (std::filesystem::path(dialog.m_rawImageFolder) / entry->m_strName).string();
            CImageLoader loader;
            std::unique_ptr<Image> raw;
            if (loader.LoadImage(raw, entry->m_strChannelPath[0]) == CImageLoader::kLoaded && raw) {
                // A grey raw image is drawn by the bits its largest value needs, as a load gives
                // it, not by its file's sample size: a 12-bit image in a 16-bit file would show
                // sixteen times too dark.
                const bool grey = raw->GetType() == kImageMono8 || raw->GetType() == kImageMono16;
                // Outside multi-channel mode and with automatic bit depth off, the image keeps the
                // significant bits it was loaded with.
                if (grey && (doc->IsMultiChannel() || settings.m_bAutoBitDepth))
                    raw->SetSignificantBits(static_cast<std::uint16_t>(raw->GetBitDepth()));
                entry->m_pDisplayImage[0] = std::move(raw);
                // In multi-channel mode the first display image is a channel of the composite.
                doc->m_settings.m_bRebuildDisplayImage = true;
            } else {
                // The previous folder's raw image is not this image's raw image: it goes.
                DropRawImage(*entry, settings);
                // The slot has changed on this path too, so a composite made from the old image is
                // out of date.
                doc->m_settings.m_bRebuildDisplayImage = true;
                // With the folder cleared, finding no raw image is no failure to report.
                if (!dialog.m_rawImageFolder.empty())
                    app.Prompts().Warn(korvo::Format("The raw image %s could not be loaded: %s",
                                                     entry->m_strChannelPath[0].c_str(), loader.GetLastError().c_str()));
            }
        }
    }
    // The options are already in use by now, so a failed write does not undo them. The raw image
    // folder is not among the keys written.
    if (!CAdvancedIBFISettingsDlg::WriteProfile(app.Profile(), options))
        app.Prompts().Warn("Advanced Display Settings: the settings could not be kept in the profile.");
    // Comes last so that the views draw with both the new options and the new display image.
    doc->UpdateAllViews();
    return true;
}
