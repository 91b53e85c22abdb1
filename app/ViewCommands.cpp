#include "app/ViewCommands.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/ModelTransform.h"
#include "images/Image.h"
#include "images/SmallImageDialogs.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

// --- Document zoom and home view ---

namespace {

// The drawing size follows every zoom change. An image is drawn at its size times the zoom,
// as when it loaded, and a model document at its size at zoom 1 times the zoom: scaling the
// truncated size by new / old factor would lose it for good once a few "Zoom Out" steps had
// brought it to 0 or 1 pixel, and "Original Size" would then draw nothing. Anything else
// scales its drawing by new / old factor.
void RescaleDrawing(CKorvoDoc& doc, double oldX, double oldY) {
    const Settings& s = doc.m_settings;
    // Truncated; a model zoomed in without limit stops growing at the largest int.
    auto drawn = [](double size) {
        return size >= static_cast<double>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                            : static_cast<int>(size);
    };
    if (const CImageEntry* entry = doc.GetCurrentEntry(); entry && entry->m_pImage) {
        doc.m_drawWidth = drawn(entry->m_pImage->GetWidth() * s.m_dZoomX);
        doc.m_drawHeight = drawn(entry->m_pImage->GetHeight() * s.m_dZoomY);
        return;
    }
    if (doc.m_isModelDocument) {
        doc.m_drawWidth = drawn(ZoomCommands::kModelDrawWidth * s.m_dZoomX);
        doc.m_drawHeight = drawn(ZoomCommands::kModelDrawHeight * s.m_dZoomY);
        return;
    }
    if (oldX != 0) doc.m_drawWidth = drawn(doc.m_drawWidth * (s.m_dZoomX / oldX));
    if (oldY != 0) doc.m_drawHeight = drawn(doc.m_drawHeight * (s.m_dZoomY / oldY));
}

// Steps 1 to 5 of the zoom commands end alike: the model transform follows, the document
// redraws, and (except for the dialog) the zoom box shows the new zoom.
void ZoomChanged(CKorvoDoc& doc, bool showText) {
    if (doc.HasView()) UpdateModelTransform(doc);
    doc.UpdateAllViews();
    if (showText && doc.App().m_showZoomText) doc.App().m_showZoomText(ZoomCommands::ZoomText(doc.m_settings.m_dZoomX));
}

void SetFactors(CKorvoDoc& doc, double x, double y) {
    Settings& s = doc.m_settings;
    const double oldX = s.m_dZoomX, oldY = s.m_dZoomY;
    s.m_dPrevZoomX = oldX;
    s.m_dPrevZoomY = oldY;
    s.m_dZoomX = x;
    s.m_dZoomY = y;
    RescaleDrawing(doc, oldX, oldY);
}

}  // namespace

void CKorvoDoc::SetZoom(double x, double y) {
    SetFactors(*this, x, y);
    if (IsMultiChannel()) {
        m_modelOptions.m_SizeScaleX = x;
        m_modelOptions.m_SizeScaleY = y;
    }
    // A model document fits its model anew; an image document draws models at the zoom.
    UpdateModelTransform(*this);
    UpdateAllViews();
}

void CKorvoDoc::OnCreateLayer() {
    LayerMap* layers = CurrentLayers();
    int* active = CurrentActiveLayerId();
    if (!layers || !active) return;
    const int id = GetNextLayerID();
    (*layers)[id] = std::make_unique<CLayerData>();
    SetActiveLayer(id);
    m_settings.m_nPreviousEditMode = m_settings.m_nEditOperation;
    m_settings.m_nEditOperation = 9;
    UpdateAllViews();
}

void CKorvoDoc::ClearActiveLayer() {
    if (CLayerData* layer = ActiveLayer()) {
        layer->m_selected = -1;
        layer->m_active = false;
    }
    if (int* active = CurrentActiveLayerId()) *active = -1;
}

// --- Zoom commands ---

namespace ZoomCommands {

bool ZoomIn(CKorvoDoc& doc) {
    const Settings& s = doc.m_settings;
    if (const CImageEntry* entry = doc.GetCurrentEntry(); entry && entry->m_pImage) {
        const double w = static_cast<unsigned>(entry->m_pImage->GetWidth());
        const double h = static_cast<unsigned>(entry->m_pImage->GetHeight());
        if (w * s.m_dZoomX * 2 >= kLargestDrawnSide || h * s.m_dZoomY * 2 >= kLargestDrawnSide) return false;
    }
    SetFactors(doc, s.m_dZoomX * 2, s.m_dZoomY * 2);
    ZoomChanged(doc, true);
    return true;
}

void ZoomOut(CKorvoDoc& doc) {
    SetFactors(doc, doc.m_settings.m_dZoomX / 2, doc.m_settings.m_dZoomY / 2);
    ZoomChanged(doc, true);
}

void OriginalSize(CKorvoDoc& doc) {
    SetFactors(doc, 1.0, 1.0);
    ZoomChanged(doc, true);
}

void ZoomPrevious(CKorvoDoc& doc) {
    Settings& s = doc.m_settings;
    const double oldX = s.m_dZoomX, oldY = s.m_dZoomY;
    std::swap(s.m_dZoomX, s.m_dPrevZoomX);
    std::swap(s.m_dZoomY, s.m_dPrevZoomY);
    RescaleDrawing(doc, oldX, oldY);
    ZoomChanged(doc, true);
}

bool ZoomDialog(CKorvoDoc& doc) {
    Settings& s = doc.m_settings;
    CZoomDlg dialog(static_cast<float>(s.m_dZoomX), static_cast<float>(s.m_dZoomY));
    if (const CImageEntry* entry = doc.GetCurrentEntry(); entry && entry->m_pImage) {
        dialog.m_nImageWidth = static_cast<int>(entry->m_pImage->GetWidth());
        dialog.m_nImageHeight = static_cast<int>(entry->m_pImage->GetHeight());
    }
    if (!doc.App().Dialogs().RunZoom(dialog) || !dialog.Validate().empty()) return false;
    SetFactors(doc, dialog.m_fZoomX, dialog.m_fZoomY);
    ZoomChanged(doc, false);
    return true;
}

std::string ZoomText(double zoomX) { return korvo::Format("%.0f%c", zoomX * 100.0, '%'); }

bool ApplyZoomText(CKorvoDoc& doc, const std::string& typed, std::string& shown) {
    const double percent = std::atof(typed.c_str());
    // A factor of 0 or below (or no number at all) would divide the drawing size by zero at
    // the next zoom step: the old zoom stays and is shown again.
    if (!(percent > 0) || !std::isfinite(percent)) {
        shown = ZoomText(doc.m_settings.m_dZoomX);
        return false;
    }
    const double factor = percent / 100.0;
    shown = ZoomText(factor);
    doc.SetZoom(factor, factor);
    return true;
}

}  // namespace ZoomCommands

// --- Binding ---

namespace {

bool HasDocument(const CommandContext& c) { return c.doc != nullptr; }
bool HasCurrentEntry(const CommandContext& c) { return c.doc && c.doc->GetCurrentEntry(); }
bool HasCurrentImage(const CommandContext& c) { return c.doc && c.doc->HasCurrentImage(); }

void BindSelectionKinds(CommandRegistry& registry) {
    static const int kinds[][2] = {{32778, 0}, {32779, 1}, {32780, 2}, {32781, 3},
                                   {32790, 4}, {32820, 5}, {33026, 6}, {33033, 7}};
    for (const auto& k : kinds) {
        const int kind = k[1];
        registry.Bind(
            k[0], [kind](CommandContext& c) { c.doc->m_settings.m_nSelectionKind = kind; }, HasDocument,
            [kind](const CommandContext& c) { return c.doc && c.doc->m_settings.m_nSelectionKind == kind; });
    }
}

void BindEditOperations(CommandRegistry& registry) {
    auto isMode = [](int mode) {
        return [mode](const CommandContext& c) { return c.doc && c.doc->m_settings.m_nEditOperation == mode; };
    };
    static const int modes[][2] = {{32782, 0}, {32783, 1}, {32785, 2}, {32784, 3}, {32795, 4}, {32796, 5}};
    for (const auto& m : modes) {
        const int mode = m[1];
        registry.Bind(m[0], [mode](CommandContext& c) { c.doc->m_settings.m_nEditOperation = mode; }, HasDocument,
                      isMode(mode));
    }
    registry.Bind(
        32823,
        [](CommandContext& c) {
            c.doc->m_settings.m_nEditOperation = 7;
            c.doc->Prompts().Message("Changing Home Views of Points\nWill only Work Properly if\nFull set of Images is "
                                     "loaded\n\nRemember to Save All Objectdata after",
                                     korvo::PromptButtons::Ok, korvo::PromptIcon::Information, "Korvo");
        },
        HasDocument, isMode(7));
    // "Do Nothing (Esc)": as the Esc key, the active layer lets go of its point.
    registry.Bind(
        32846,
        [](CommandContext& c) {
            c.doc->m_settings.m_nEditOperation = 0;
            c.doc->ClearActiveLayer();
            c.doc->UpdateAllViews();
        },
        HasDocument, isMode(0));
    registry.Bind(32836, [](CommandContext& c) { c.doc->OnCreateLayer(); }, HasCurrentEntry, isMode(9));
    // "Edit Layer": a layer to edit is chosen (the only one, or from the list), then its
    // points follow the mouse.
    registry.Bind(
        32847,
        [](CommandContext& c) {
            if (c.doc->SelectActiveLayer()) c.doc->m_settings.m_nEditOperation = 10;
            c.doc->UpdateAllViews();
        },
        // Without a layer there is none to choose: greyed.
        [](const CommandContext& c) { return HasCurrentEntry(c) && c.doc->HasLayer(); }, isMode(10));

    // The layer point operations: single ones only from "Edit Layer"; the repeating ones
    // switch on from it and off again by a second choice.
    auto inModes = [](int a, int b) {
        return [a, b](const CommandContext& c) {
            return c.doc && (c.doc->m_settings.m_nEditOperation == a || c.doc->m_settings.m_nEditOperation == b);
        };
    };
    for (const auto& [id, mode] : {std::pair{32839, 11}, {32841, 13}, {32849, 15}}) {
        const int m = mode;
        registry.Bind(id, [m](CommandContext& c) { c.doc->m_settings.m_nEditOperation = m; }, isMode(10));
    }
    for (const auto& [id, mode] : {std::pair{32840, 12}, {32842, 14}, {32851, 16}}) {
        const int m = mode;
        registry.Bind(
            id,
            [m](CommandContext& c) {
                int& op = c.doc->m_settings.m_nEditOperation;
                op = op == m ? 10 : m;
            },
            inModes(10, m), isMode(m));
    }
}

void BindZoomCommands(CommandRegistry& registry) {
    using namespace KorvoCommandId;
    registry.Bind(kZoomIn, [](CommandContext& c) { ZoomCommands::ZoomIn(*c.doc); }, HasCurrentEntry);
    registry.Bind(kZoomOut, [](CommandContext& c) { ZoomCommands::ZoomOut(*c.doc); }, HasCurrentEntry);
    registry.Bind(kOriginalSize, [](CommandContext& c) { ZoomCommands::OriginalSize(*c.doc); }, HasCurrentEntry);
    registry.Bind(32830, [](CommandContext& c) { ZoomCommands::ZoomDialog(*c.doc); }, HasDocument);
    registry.Bind(kZoomPrevious, [](CommandContext& c) { ZoomCommands::ZoomPrevious(*c.doc); }, HasDocument);
}

void BindSettingsDialogs(CommandRegistry& registry) {
    registry.Bind(
        32811,
        [](CommandContext& c) {
            Settings& s = c.doc->m_settings;
            CSlideShowSettingsDlg dialog;
            dialog.m_fSeconds = s.m_fSlideShowPeriod;
            dialog.m_nLoop = s.m_nSlideShowMode;
            dialog.m_nDirection = s.m_nSlideShowDirection;
            if (!c.app->Dialogs().RunSlideShowSettings(dialog) || !dialog.Validate().empty()) return;
            s.m_fSlideShowPeriod = dialog.m_fSeconds;
            s.m_nSlideShowMode = dialog.m_nLoop;
            s.m_nSlideShowDirection = dialog.m_nDirection;
        },
        HasDocument);
    registry.Bind(
        32914,
        [](CommandContext& c) {
            Settings& s = c.doc->m_settings;
            CCroppingSettingsDlg dialog;
            dialog.m_bUseFixedAspectRatio = s.m_bFixedCropAspect;
            dialog.m_bAutoCorrectOrientation = s.m_bAutoCorrectOrientation;
            dialog.m_dWidth = s.m_dCropWidth;
            dialog.m_dHeight = s.m_dCropHeight;
            if (!c.app->Dialogs().RunCroppingSettings(dialog) || !dialog.Validate().empty()) return;
            s.m_bFixedCropAspect = dialog.m_bUseFixedAspectRatio != 0;
            s.m_bAutoCorrectOrientation = dialog.m_bAutoCorrectOrientation != 0;
            s.m_dCropWidth = dialog.m_dWidth;
            s.m_dCropHeight = dialog.m_dHeight;
            if (s.m_bFixedCropAspect) {
                // Already cropping: the operation to return to stays the one before cropping.
                if (s.m_nEditOperation != 17) s.m_nPreviousEditMode = s.m_nEditOperation;
                s.m_nEditOperation = 17;
            } else if (s.m_nEditOperation == 17) {
                // Back from cropping; outside it the operation chosen stays (the one
                // remembered may be from long ago, or none: a click would then do nothing).
                s.m_nEditOperation = s.m_nPreviousEditMode;
            }
        },
        HasDocument, [](const CommandContext& c) { return c.doc && c.doc->m_settings.m_nEditOperation == 17; });
    registry.Bind(
        32856,
        [](CommandContext& c) {
            const CImageEntry* entry = c.doc->GetCurrentEntry();
            CCameraSettingsDlg dialog(entry->m_pImage->GetAcquisition());
            c.app->Dialogs().RunCameraSettings(dialog);
        },
        [](const CommandContext& c) { return HasCurrentImage(c) && !c.doc->m_isModelDocument; });
}

}  // namespace

void BindViewModeCommands(CommandRegistry& registry) {
    BindSelectionKinds(registry);
    BindEditOperations(registry);
    BindZoomCommands(registry);
    BindSettingsDialogs(registry);
}
