#include "app/WatershedTool.h"

#include <filesystem>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "digitizing/CLayerData.h"
#include "platform/Prompts.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"

watershedDlg::watershedDlg(CKorvoApp& app, CKorvoDoc* doc) : m_pDoc(doc), m_app(app) {}

int watershedDlg::OnCreateSeeds()
{
    if (!m_pDoc) return -1;
    const CImageEntry* entry = m_pDoc->GetCurrentEntry();
    // Seeds are found in a membrane image: a model document shows none.
    if (entry && (m_pDoc->m_isModelDocument || !entry->m_pImage)) {
        m_pDoc->Prompts().Warn("Create Seeds: " + entry->m_strName +
                               " is a model, not a membrane image; seeds are found in an image. Nothing was changed.");
        return -1;
    }
    return m_pDoc->CreateSeedsFromImage(m_cellDiameter);
}

void watershedDlg::SetOperation(int operation)
{
    if (!m_pDoc) return;
    m_pDoc->m_settings.m_nSelectionKind = 1;   // points
    m_pDoc->m_settings.m_nEditOperation = operation;
    m_pDoc->UpdateAllViews();
}

void watershedDlg::OnAdd() { SetOperation(3); }
void watershedDlg::OnMove() { SetOperation(4); }
void watershedDlg::OnDelete() { SetOperation(2); }

// The current image's digitisation saved as "." saves it before a step, and its points kept to
// carry over. An emptied digitisation is written as such over the file it was read from (the
// seeds deleted stay deleted); only a file whose seeds were never loaded is left alone.
bool watershedDlg::SaveCurrentSeeds()
{
    CImageEntry* entry = m_pDoc ? m_pDoc->GetCurrentEntry() : nullptr;
    if (!entry) return false;
    m_savedSeeds = entry->m_ObjectData.m_points;
    return m_pDoc->SaveObjectDataBeforeStep();   // a failure has said so itself
}

bool watershedDlg::OnSaveSeeds()
{
    CImageEntry* entry = m_pDoc ? m_pDoc->GetCurrentEntry() : nullptr;
    if (!entry) return false;
    // A model file has no seeds: its digitisation file is no seed file to write.
    if (!entry->m_pImage) {
        m_pDoc->Prompts().Inform("Save Seeds: " + entry->m_strName +
                                 " is a model, not a membrane image; it has no seeds. Nothing was written.");
        return false;
    }
    // An image without seeds and without a seed file has nothing to write: told, rather than
    // passed over. Seeds deleted from a seed file are saved (the file then holds none), and a
    // seed file never loaded is kept (the save says so).
    const bool empty = entry->m_ObjectData.m_points.empty() && entry->m_ObjectData.m_polygons.empty();
    std::error_code ec;
    const std::string path = korvo::ToForwardSlashes(entry->m_strObjectDataPath);
    if (empty && (path.empty() || !std::filesystem::exists(path, ec))) {
        m_pDoc->Prompts().Inform("Save Seeds: " + entry->m_strName + " has no seeds and no seed file; nothing was written.");
        return false;
    }
    m_savedSeeds = entry->m_ObjectData.m_points;
    return m_pDoc->OnSaveObjectData();
}

int watershedDlg::OnWatershed()
{
    CImageEntry* entry = m_pDoc ? m_pDoc->GetCurrentEntry() : nullptr;
    if (!entry) return -1;
    if (entry->m_ObjectData.m_points.empty()) {
        m_pDoc->Prompts().Warn(kFirstCreateSeeds);
        return -1;
    }
    SaveCurrentSeeds();
    m_pDoc->OnSaveAllLayerData();
    entry->m_ObjectData.m_polygons.clear();
    entry->m_ObjectData.m_pointPolygons.clear();
    entry->m_ObjectData.m_highlightedPolygon = entry->m_ObjectData.m_previousHighlightedPolygon = -1;
    const int flooded = m_pDoc->WatershedCurrentImage();
    // The label image may have opened in a window of its own: the tool's image comes back to
    // the front, where Convert draws its model.
    if (flooded == 1 && m_activateChildFrame) m_activateChildFrame();
    m_savedSeeds = entry->m_ObjectData.m_points;
    if (m_bAdjustSeeds) SaveCurrentSeeds();
    m_pDoc->UpdateAllViews();
    return flooded;
}

int watershedDlg::OnConvert()
{
    CImageEntry* entry = m_pDoc ? m_pDoc->GetCurrentEntry() : nullptr;
    if (!entry) return -1;
    // The tool converts the label image of a watershed (its own, or a set's fourth channel);
    // the image itself is no label image, and its model and points stay as they are.
    if (!entry->m_pLabelImage) {
        m_pDoc->Prompts().Warn(std::string(kNoLabelImage) + " (" + entry->m_strName + ").");
        return -1;
    }
    return m_pDoc->ConvertWatershedToCell2D(m_maxEdgeLength, false);
}

void watershedDlg::OnStep(int kind)
{
    if (!m_pDoc) return;
    if (kind == CKorvoApp::kPrevImage || kind == CKorvoApp::kNextImage) {
        m_pDoc->OnSaveAllLayerData();
        SaveCurrentSeeds();
    }
    const CImageEntry* before = m_pDoc->GetCurrentEntry();
    const bool image = before && before->m_pImage;
    const std::string name = before ? before->m_strName : std::string();
    const std::string shown = before ? before->m_strPath : std::string();
    const int position = m_pDoc->GetImagePosition();
    m_app.NavigateDocument(kind, m_pDoc);
    // Work not saved asks before the image goes: a Cancel keeps the tool where it is, with the
    // image's own points (no seeds are carried over them), and is the user's answer, not a set
    // without an image that way.
    if (m_pDoc->StepRefused()) {
        m_pDoc->UpdateAllViews();
        return;
    }
    const CImageEntry* after = m_pDoc->GetCurrentEntry();
    // The set has no image that way (or the step was not made): the tool stays, and says so.
    const bool stayed = before && after && after->m_strPath == shown && m_pDoc->GetImagePosition() == position;
    // Seeds are carried onto an image: a file of the set that cannot be read, come to without
    // one, takes none, and they wait for the next image.
    const bool carry = m_seedSource == kUseLastGeneratedSeeds;
    const bool carried = carry && after && after->m_pImage;
    if (carried) {
        if (m_activateChildFrame) m_activateChildFrame();
        if (CImageEntry* entry = m_pDoc->GetCurrentEntry()) {
            entry->m_ObjectData.m_points = m_savedSeeds;
            entry->m_ObjectData.m_polygons.clear();
            entry->m_ObjectData.m_pointPolygons.clear();
            entry->m_ObjectData.m_highlightedPolygon = entry->m_ObjectData.m_previousHighlightedPolygon = -1;
            // Saved as a step saves: seeds carried in place of the image's own replace them in
            // its file too, also when none are carried.
            m_pDoc->SaveObjectDataBeforeStep();
        }
    }
    m_pDoc->UpdateAllViews();
    if (carried || !carry) m_seedSource = kUseExistingSeeds;
    if (stayed) {
        static const char* const buttons[4] = {"Previous", "Next", "Up", "Down"};
        static const char* const ways[4] = {"before", "after", "above", "below"};
        const int k = kind >= 0 && kind < 4 ? kind : 1;
        m_pDoc->Prompts().Inform(korvo::Format(
            "Digitizing Tool / %s: the set of %s has no image %s it; the tool stays on %s%s.", buttons[k], name.c_str(),
            ways[k], name.c_str(),
            carried ? " (it was given the seeds kept last)" : k < 2 && image ? " (its seeds and layers were saved)" : ""));
    }
}

void watershedDlg::OnAdjustSeeds() { m_app.m_GlobalSettings.m_bAdjustSeeds = m_bAdjustSeeds != 0; }

void watershedDlg::OnLayerGreen() { m_app.m_GlobalSettings.m_bLayerGreen = m_bLayerGreen != 0; }

void watershedDlg::OnCreateLayer()
{
    if (!m_pDoc) return;
    m_pDoc->OnCreateLayer();
    if (CLayerData* layer = m_pDoc->ActiveLayer()) layer->m_colour = m_bLayerGreen ? kGreen : 0;
    m_pDoc->UpdateAllViews();
}

void watershedDlg::OnSaveLayers()
{
    if (!m_pDoc) return;
    // The menu's "Save ALL LayerData" is greyed without a layer; the button says why.
    if (!m_pDoc->HasLayer()) {
        m_pDoc->Prompts().Inform(std::string("Save Layers: the ") + (m_pDoc->m_isModelDocument ? "model" : "image") +
                                 " has no layer; nothing was written.");
        return;
    }
    m_pDoc->OnSaveAllLayerData();
}

void watershedDlg::OnDeleteLayer()
{
    if (m_pDoc) m_pDoc->OnDeleteLayer();
}

void watershedDlg::OnEditLayers()
{
    if (!m_pDoc) return;
    // The menu's "Edit Layer" is greyed without a layer; the button says why.
    if (!m_pDoc->HasLayer()) {
        m_pDoc->Prompts().Inform(std::string("Edit Layers: the ") + (m_pDoc->m_isModelDocument ? "model" : "image") +
                                 " has no layer; create one with \"Create Layer\". Nothing was changed.");
        return;
    }
    // The view's layer editing: a layer chosen (the only one, or from the list) whose points
    // then follow the mouse, as the menu's "Edit Layer" gives it.
    if (!m_pDoc->SelectActiveLayer()) return;
    m_pDoc->m_settings.m_nSelectionKind = 6;
    m_pDoc->m_settings.m_nEditOperation = kLayerEditing;
    m_pDoc->UpdateAllViews();
}
