/*
 * Drives a panel of display settings for a document's image channels and composes those channels
 * into one RGB picture. A handler copies the new value into the panel's own field and the global
 * settings, and for colour, brightness and contrast also into the profile. Changes that alter the
 * composite raise the document's m_bRebuildDisplayImage flag before the views are updated;
 * ComposeChannelDisplay composes when it finds the flag raised, then lowers it. The time and Z
 * handlers move the document's navigator and step onto the file it lands on. ComposeChannelFile
 * builds such a picture straight from a path's channel files, leaving the document's current entry
 * alone.
 */
#include "app/CImageChannelControlDlg.h"

#include <algorithm>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ImagePreProcessing.h"
#include "digitizing/GlobalSettings.h"
#include "images/CImageLoader.h"
#include "images/CSmartNavigate.h"
#include "images/ImageFunc.h"
#include "platform/PathUtil.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

namespace {

const char* const kColourKeys[4] = {"Channel1Color", "Channel2Color", "Channel3Color", "Channel4Color"};
const char* const kBrightnessKeys[3] = {"BrightnessCh1", "BrightnessCh2", "BrightnessCh3"};
const char* const kContrastKeys[3] = {"ContrastCh1", "ContrastCh2", "ContrastCh3"};
// Codes index the table in ColourName: channel 1 starts as Green (1), channel 2 as Red (0),
// channel 3 as Yellow (4) and the label channel as Gray (3).
const int kColourDefaults[4] = {1, 0, 4, 3};

}  // namespace

const char* CImageChannelControlDlg::ColourName(int code) {
    // The position in this table is the code kept in the profile, so reordering the names would
    // change what saved settings mean.
    static const char* const names[kColourCount] = {"Red", "Green", "Blue", "Gray", "Yellow", "Magenta", "Cyan"};
    return code >= 0 && code < kColourCount ? names[code] : "";
}

// Switches and blending come from the global settings; colours, brightness and contrast come from
// the profile and are written back into the global settings. The document may be null: the
// positions then keep their initial values and the rebuild and view calls do nothing.
CImageChannelControlDlg::CImageChannelControlDlg(CKorvoApp& app, CKorvoDoc* doc) : m_app(app), m_doc(doc) {
    GlobalSettings& g = Settings();
    for (int k = 0; k < 4; ++k) m_bShowChannel[k] = g.m_bShowChannel[k];
    m_bOverlayObjectData = g.m_bOverlayObjectData;
    m_nBlending = g.m_nLabelOverlayValue;
    m_bOverlayLayers = g.m_bOverlayLayers;
    m_bOutputAsImage = g.m_bOutputAsImage;
    m_bOutputGrey8 = g.m_bOutputGrey8;
    if (m_doc && m_doc->m_navigator) {
        m_nZPos = m_doc->m_navigator->GetViewIndex();
        m_nTimePos = m_doc->m_navigator->GetFrameIndex();
    }
    // The profile wins over what this session holds. A value the controls cannot show (one
    // written by hand or by another run) is taken as the nearest they can, so the picture is
    // the one the panel shows.
    const korvo::Profile& profile = Profile();
    bool changed = false;
    for (int k = 0; k < 4; ++k) {
        const int code = profile.GetInt(kSection, kColourKeys[k], kColourDefaults[k]);
        // An unknown colour code falls back to the channel's default, so 9 for channel 1 gives 1
        // (Green), while brightness and contrast below are clamped, so 130 gives 100.
        m_nColour[k] = code >= 0 && code < kColourCount ? code : kColourDefaults[k];
        // The comparison has to come before the assignment below, which makes the two values
        // equal.
        changed |= g.m_nChannelColour[k] != m_nColour[k];
        g.m_nChannelColour[k] = m_nColour[k];
    }
    for (int k = 0; k < 3; ++k) {
        m_nBrightness[k] = std::clamp(profile.GetInt(kSection, kBrightnessKeys[k], 50), 0, 100);
        m_nContrast[k] = std::clamp(profile.GetInt(kSection, kContrastKeys[k], 50), 0, 100);
        const bool remake = g.m_nChannelBrightness[k] != m_nBrightness[k] || g.m_nChannelContrast[k] != m_nContrast[k];
        g.m_nChannelBrightness[k] = m_nBrightness[k];
        g.m_nChannelContrast[k] = m_nContrast[k];
        // The channel's display image was made with the values this session held.
        if (remake) RemakeDisplayImage(k);
        changed |= remake;
    }
    // With the profile and the session in agreement, opening the panel costs no recomposing and no
    // redraw.
    if (changed) {
        Rebuild();
        UpdateViews();
    }
}

GlobalSettings& CImageChannelControlDlg::Settings() const { return m_app.m_GlobalSettings; }

korvo::Profile& CImageChannelControlDlg::Profile() const { return m_app.Profile(); }

// A failed write is only warned about: the callers put the value into the global settings
// regardless, so it holds for this session.
void CImageChannelControlDlg::WriteProfileInt(const char* key, int value) const {
    korvo::Profile& profile = Profile();
    if (!profile.WriteInt(kSection, key, value))
        m_app.Prompts().Warn("The display setting " + std::string(key) + " is used now but could not be kept in " +
                             profile.Path().string() + ": " + profile.LastError());
}

int CImageChannelControlDlg::TimeMax() const {
    // The highest slider position is the last zero-based index: 10 frames give 9. A count of 0
    // would give -1 and is raised to 0, the same as having no navigator.
    return m_doc && m_doc->m_navigator ? std::max(m_doc->m_navigator->GetFrameCount() - 1, 0) : 0;
}

int CImageChannelControlDlg::ZMax() const {
    return m_doc && m_doc->m_navigator ? std::max(m_doc->m_navigator->GetViewCount() - 1, 0) : 0;
}

// Only raises the flag; no pixels change until ComposeChannelDisplay finds it set.
void CImageChannelControlDlg::Rebuild() const {
    if (m_doc) m_doc->m_settings.m_bRebuildDisplayImage = true;
}

void CImageChannelControlDlg::UpdateViews() const {
    if (m_doc) m_doc->UpdateAllViews();
}

// Channels 0 to 2 are image channels and 3 is the label overlay. Compose reads this switch, so the
// composite has to be rebuilt as well as redrawn.
void CImageChannelControlDlg::OnChannelShown(int channel, bool shown) {
    if (channel < 0 || channel >= 4) return;
    m_bShowChannel[channel] = shown;
    Settings().m_bShowChannel[channel] = shown;
    Rebuild();
    UpdateViews();
}

void CImageChannelControlDlg::OnOverlayObjectData(bool on) {
    m_bOverlayObjectData = on;
    Settings().m_bOverlayObjectData = on;
    Settings().m_bOverlayObjectData2 = on;
    // Compose does not use this switch, so the views are updated without a rebuild; the same goes
    // for the next three handlers.
    UpdateViews();
}

void CImageChannelControlDlg::OnOverlayLayers(bool on) {
    m_bOverlayLayers = on;
    Settings().m_bOverlayLayers = on;
    UpdateViews();
}

void CImageChannelControlDlg::OnOutputAsImage(bool on) {
    m_bOutputAsImage = on;
    Settings().m_bOutputAsImage = on;
    UpdateViews();
}

void CImageChannelControlDlg::OnOutputGrey8(bool on) {
    m_bOutputGrey8 = on;
    Settings().m_bOutputGrey8 = on;
    UpdateViews();
}

void CImageChannelControlDlg::OnColour(int channel, int code) {
    if (channel < 0 || channel >= 4 || code < 0 || code >= kColourCount) return;
    m_nColour[channel] = code;
    WriteProfileInt(kColourKeys[channel], code);
    Settings().m_nChannelColour[channel] = code;
    Rebuild();
    UpdateViews();
}

// Takes its values from the global settings, so callers store the new brightness or contrast there
// first. Callers keep the channel within 0 to 2.
void CImageChannelControlDlg::RemakeDisplayImage(int channel) const {
    CImageEntry* entry = m_doc ? m_doc->GetCurrentEntry() : nullptr;
    if (!entry || !entry->m_pChannelImage[channel] || !entry->m_pDisplayImage[channel]) return;
    // The result is computed from the channel image and written to the separate display image, so
    // repeated slider moves do not build on one another.
    ImageFunc().ApplyBrightnessContrast(entry->m_pChannelImage[channel].get(),
                                        static_cast<unsigned>(Settings().m_nChannelBrightness[channel]),
                                        static_cast<unsigned>(Settings().m_nChannelContrast[channel]),
                                        entry->m_pDisplayImage[channel].get());
}

void CImageChannelControlDlg::OnBrightness(int channel, int value) {
    if (channel < 0 || channel >= 3) return;
    value = std::clamp(value, 0, 100);
    m_nBrightness[channel] = value;
    Settings().m_nChannelBrightness[channel] = value;
    WriteProfileInt(kBrightnessKeys[channel], value);
    RemakeDisplayImage(channel);
    Rebuild();
    UpdateViews();
}

void CImageChannelControlDlg::OnContrast(int channel, int value) {
    if (channel < 0 || channel >= 3) return;
    value = std::clamp(value, 0, 100);
    m_nContrast[channel] = value;
    Settings().m_nChannelContrast[channel] = value;
    WriteProfileInt(kContrastKeys[channel], value);
    RemakeDisplayImage(channel);
    Rebuild();
    UpdateViews();
}

void CImageChannelControlDlg::OnBlending(int value) {
    // The range runs to 200 here, unlike the 0 to 100 of brightness and contrast. Compose passes
    // the value on when it overlays the label image.
    m_nBlending = std::clamp(value, 0, 200);
    Settings().m_nLabelOverlayValue = m_nBlending;
    Rebuild();
    UpdateViews();
}

// The caller has already moved the navigator; the arguments are the frame and view it stood on
// before, needed to go back if the user stays. Both the document and its navigator must exist, as
// neither is checked here.
void CImageChannelControlDlg::LoadNavigatorFile(int shownFrame, int shownView) {
    std::string name;
    m_doc->m_navigator->GetCurrentName(name);
    // Work on the image shown that is not saved is saved or let go first; staying puts the
    // navigator and the sliders back on it. A file that cannot be read is come to all the
    // same, without an image (it has said why), so that the slider goes on past it.
    if (name.size() > 2) {
        if (m_doc->GetCurrentEntry() && !m_doc->MayLeaveCurrentImage(name)) {
            m_doc->m_navigator->SetFrameIndex(shownFrame);
            m_doc->m_navigator->SetViewIndex(shownView);
            m_nTimePos = shownFrame;
            m_nZPos = shownView;
        } else {
            m_doc->StepOntoNavigatedFile(name);
        }
    }
    Rebuild();
}

void CImageChannelControlDlg::OnTimeScroll(int position, bool endOfTrack) {
    if (endOfTrack) return;
    m_nTimePos = position;
    if (m_doc && m_doc->m_navigator) {
        // Both indices are read before the navigator moves, since afterwards the old position
        // could not be restored.
        const int frame = m_doc->m_navigator->GetFrameIndex(), view = m_doc->m_navigator->GetViewIndex();
        m_doc->m_navigator->SetFrameIndex(position);
        LoadNavigatorFile(frame, view);
    }
    UpdateViews();
}

void CImageChannelControlDlg::OnZScroll(int position, bool endOfTrack) {
    if (endOfTrack) return;
    m_nZPos = position;
    if (m_doc && m_doc->m_navigator) {
        const int frame = m_doc->m_navigator->GetFrameIndex(), view = m_doc->m_navigator->GetViewIndex();
        m_doc->m_navigator->SetViewIndex(position);
        LoadNavigatorFile(frame, view);
    }
    UpdateViews();
}

// Brings the slider positions in line after the navigator was moved from elsewhere. Image and
// column steps follow the frame index, row steps the view index; true means the position in
// question changed.
bool CImageChannelControlDlg::OnNavigated(int kind) {
    if (!m_doc || !m_doc->m_navigator) return false;
    switch (kind) {
    case CKorvoApp::kPrevImage:
    case CKorvoApp::kNextImage:
    case CKorvoApp::kPrevColumn:
    case CKorvoApp::kNextColumn: {
        const int before = m_nTimePos;
        m_nTimePos = m_doc->m_navigator->GetFrameIndex();
        return before != m_nTimePos;
    }
    case CKorvoApp::kNextRow:
    case CKorvoApp::kPrevRow: {
        const int before = m_nZPos;
        m_nZPos = m_doc->m_navigator->GetViewIndex();
        return before != m_nZPos;
    }
    default: return false;
    }
}

namespace {

// A channel image whose values reach past 255 scaled to 8 bits (the 8 highest of the bits its
// largest value takes), so the composite shows it rather than its values modulo 256; the
// image itself otherwise.
const Image* EightBit(const Image* image, std::unique_ptr<Image>& scaled) {
    // The returned pointer is either the caller's image or the one owned by `scaled`, so `scaled`
    // must outlive its use.
    if (!image || !image->GetBuffer() || image->GetType() == kImageRGB8) return image;
    const int bits = image->GetBitDepth();
    if (bits <= 8) return image;
    if (CImageLoader::CreateImage(scaled, kImageMono8, image->GetFileFormat(), image->GetWidth(), image->GetHeight(), 0) != 0)
        return image;
    // A depth of 12 bits shifts by 4, so 4095 becomes 255 and 3000 becomes 187. The cap at 255
    // holds values that exceed the reported depth.
    for (int r = 0; r < image->GetHeight(); ++r)
        for (int c = 0; c < image->GetWidth(); ++c)
            scaled->Set(c, r, static_cast<std::uint16_t>(std::min(image->Get(c, r) >> (bits - 8), 255)));
    return scaled.get();
}

// The display images of channels 1 to 3 and the label image composed into `canvas` with the
// channels shown and their colours.
void Compose(const GlobalSettings& g, Image* canvas, const Image* const display[3], const Image* label) {
    const Image* shown[3];
    // These own the scaled copies that `shown` and the label overlay may point to, so they live
    // until composing is finished.
    std::unique_ptr<Image> scaled[4];
    for (int k = 0; k < 3; ++k) shown[k] = g.m_bShowChannel[k] ? EightBit(display[k], scaled[k]) : nullptr;
    CImageLoader::ComposeChannels(canvas, shown[0], shown[1], shown[2], g.m_nChannelColour[0], g.m_nChannelColour[1],
                                  g.m_nChannelColour[2]);
    // The label goes on after the channels are composed because it is blended over their result.
    if (g.m_bShowChannel[3] && label)
        CImageLoader::OverlayChannel(canvas, EightBit(label, scaled[3]), g.m_nChannelColour[3], g.m_nLabelOverlayValue, 2);
}

}  // namespace

// Rewrites the current entry's RGB image in place from its display images and label. False means
// nothing was composed, and the flag is then left as it was, so a pending rebuild is not lost when
// there is no entry or its image is not RGB.
bool ComposeChannelDisplay(CKorvoDoc& doc) {
    const GlobalSettings& g = doc.App().m_GlobalSettings;
    if (!doc.IsMultiChannel() || !doc.m_settings.m_bRebuildDisplayImage) return false;
    CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry || !entry->m_pImage || entry->m_pImage->GetType() != kImageRGB8) return false;
    const Image* const display[3] = {entry->m_pDisplayImage[0].get(), entry->m_pDisplayImage[1].get(),
                                     entry->m_pDisplayImage[2].get()};
    Compose(g, entry->m_pImage.get(), display, entry->m_pLabelImage.get());
    doc.m_settings.m_bRebuildDisplayImage = false;
    return true;
}

std::unique_ptr<Image> ComposeChannelFile(const CKorvoDoc& doc, const std::string& path) {
    const GlobalSettings& g = doc.App().m_GlobalSettings;
    CImageLoader loader;
    std::unique_ptr<Image> channel[4], display[3];
    for (int k = 0; k < 4; ++k) {
        const std::string file = CKorvoDoc::ChannelPath(path, k + 1);
        // Resetting on failure makes a null pointer the one sign of a missing channel, which the
        // later steps test for.
        if (file.empty() || loader.LoadImage(channel[k], korvo::ToForwardSlashes(file)) != CImageLoader::kLoaded)
            channel[k].reset();
    }
    ImageFunc func;
    // Only the three image channels are preprocessed and adjusted; the fourth, the label, goes to
    // Compose as loaded.
    for (int k = 0; k < 3; ++k) {
        if (!channel[k]) continue;
        // Preprocessing comes before the copy, so the display image is made from the processed
        // channel.
        if (!PreProcessingSummary(g.m_imageProc).empty()) CKorvoDoc::PreProcessLoadedImage(g, channel[k], nullptr);
        CImageLoader::CopyImage(display[k], channel[k].get());
        if (display[k])
            func.ApplyBrightnessContrast(channel[k].get(), static_cast<unsigned>(g.m_nChannelBrightness[k]),
                                         static_cast<unsigned>(g.m_nChannelContrast[k]), display[k].get());
    }
    int width = 0, height = 0;
    std::unique_ptr<Image> canvas;
    // The order matters: the common size must be found before the canvas is created with it. A
    // label file alone is not enough, as at least one of channels 1 to 3 has to be there;
    // otherwise the result is null.
    if ((!display[0] && !display[1] && !display[2]) ||
        CImageLoader::CommonImageSize(display[0].get(), display[1].get(), display[2].get(), width, height) != 0 ||
        CImageLoader::CreateImage(canvas, kImageRGB8, kFormatTiff, width, height, 1.0f, 1.0f, 0) != 0)
        return nullptr;
    const Image* const shown[3] = {display[0].get(), display[1].get(), display[2].get()};
    Compose(g, canvas.get(), shown, channel[3].get());
    return canvas;
}
