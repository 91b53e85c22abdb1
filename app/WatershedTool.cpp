#include "app/WatershedTool.h"

#include <filesystem>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "digitizing/CLayerData.h"
#include "platform/Prompts.h"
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

// The current image's digitisation written to its file, and its points kept to carry over.
bool watershedDlg::SaveCurrentSeeds()
{
    CImageEntry* entry = m_pDoc ? m_pDoc->GetCurrentEntry() : nullptr;
    if (!entry) return false;
    m_savedSeeds = entry->m_ObjectData.m_points;
    const std::string path = korvo::ToForwardSlashes(entry->m_strObjectDataPath);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    entry->m_ObjectData.m_prompts = &m_pDoc->Prompts();
    return entry->m_ObjectData.WriteObjectData(path) == 1;   // a failure has said so itself
}

bool watershedDlg::OnSaveSeeds() { return SaveCurrentSeeds(); }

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
    m_app.NavigateDocument(kind, m_pDoc);
    if (m_seedSource == kUseLastGeneratedSeeds) {
        if (m_activateChildFrame) m_activateChildFrame();
        if (CImageEntry* entry = m_pDoc->GetCurrentEntry()) {
            entry->m_ObjectData.m_points = m_savedSeeds;
            entry->m_ObjectData.m_polygons.clear();
            entry->m_ObjectData.m_pointPolygons.clear();
            entry->m_ObjectData.m_highlightedPolygon = entry->m_ObjectData.m_previousHighlightedPolygon = -1;
            const std::string path = korvo::ToForwardSlashes(entry->m_strObjectDataPath);
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
            entry->m_ObjectData.m_prompts = &m_pDoc->Prompts();
            entry->m_ObjectData.WriteObjectData(path);
        }
    }
    m_pDoc->UpdateAllViews();
    m_seedSource = kUseExistingSeeds;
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
    if (m_pDoc) m_pDoc->OnSaveAllLayerData();
}

void watershedDlg::OnDeleteLayer()
{
    if (m_pDoc) m_pDoc->OnDeleteLayer();
}

void watershedDlg::OnEditLayers()
{
    if (!m_pDoc) return;
    m_pDoc->m_settings.m_nSelectionKind = 6;
    m_pDoc->m_settings.m_nEditOperation = 18;
    m_pDoc->UpdateAllViews();
}
