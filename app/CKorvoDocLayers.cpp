// The document's layer bookkeeping and layer commands on the current image.

#include <algorithm>

#include "digitizing/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/DialogHost.h"
#include "app/ImagePreProcessing.h"
#include "digitizing/CFileIO.h"
#include "digitizing/DigitizingSettingsDialogs.h"
#include "digitizing/LayerDialogs.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"
#include "images/CImageLoader.h"
#include "images/ImageFunc.h"

LayerMap* CKorvoDoc::CurrentLayers() {
    if (!GetCurrentEntry() || m_currentIndex >= static_cast<int>(m_layerMaps.size())) return nullptr;
    return &m_layerMaps[static_cast<std::size_t>(m_currentIndex)];
}

const LayerMap* CKorvoDoc::CurrentLayers() const { return const_cast<CKorvoDoc*>(this)->CurrentLayers(); }

int* CKorvoDoc::CurrentActiveLayerId() {
    if (!CurrentLayers() || m_currentIndex >= static_cast<int>(m_activeLayerIds.size())) return nullptr;
    return &m_activeLayerIds[static_cast<std::size_t>(m_currentIndex)];
}

int CKorvoDoc::GetNextLayerID() const {
    const LayerMap* layers = CurrentLayers();
    return layers && !layers->empty() ? layers->rbegin()->first + 1 : 1;
}

int CKorvoDoc::FindNearestLayer(int x, int y) const {
    const LayerMap* layers = CurrentLayers();
    int nearest = 999888777;
    if (!layers) return nearest;
    double best = 9999999999.0;
    for (const auto& [id, layer] : *layers) {
        double distance = 9999999999.0;
        layer->FindNearestPoint(x, y, distance, m_settings.m_dZoomX, m_settings.m_dZoomY);
        if (distance < best) {   // strictly closer: the lower id wins ties
            best = distance;
            nearest = id;
        }
    }
    return nearest;
}

std::string CKorvoDoc::GetLayerNameAt(int x, int y) const {
    const int id = FindNearestLayer(x, y);
    return id == 999888777 ? std::string() : korvo::Format("Layer %d", id);
}

std::vector<int> CKorvoDoc::GetLayerIds() const {
    std::vector<int> ids;
    if (const LayerMap* layers = CurrentLayers())
        for (const auto& [id, layer] : *layers) ids.push_back(id);
    return ids;
}

bool CKorvoDoc::HasLayer() const {
    const LayerMap* layers = CurrentLayers();
    return layers && !layers->empty();
}

bool CKorvoDoc::HasAnyLayer() const {
    return std::any_of(m_layerMaps.begin(), m_layerMaps.end(), [](const LayerMap& layers) { return !layers.empty(); });
}

void CKorvoDoc::SetActiveLayer(int id) {
    int* active = CurrentActiveLayerId();
    LayerMap* layers = CurrentLayers();
    if (!active || !layers) return;
    if (auto old = layers->find(*active); old != layers->end()) old->second->m_active = false;
    *active = id;
    if (auto now = layers->find(id); now != layers->end()) now->second->m_active = true;
}

CLayerData* CKorvoDoc::ActiveLayer() {
    const int* active = CurrentActiveLayerId();
    LayerMap* layers = CurrentLayers();
    if (!active || !layers) return nullptr;
    const auto it = layers->find(*active);
    return it == layers->end() ? nullptr : it->second.get();
}

bool CKorvoDoc::SelectActiveLayer() {
    const std::vector<int> ids = GetLayerIds();
    if (ids.empty()) return false;
    if (m_settings.m_nEditOperation == 9) return true;
    if (ids.size() == 1) {
        SetActiveLayer(ids.front());
        return true;
    }
    const std::optional<int> chosen = Prompts().ChooseId("Select Layer", ids);
    if (!chosen || std::find(ids.begin(), ids.end(), *chosen) == ids.end()) return false;
    SetActiveLayer(*chosen);
    return true;
}

void CKorvoDoc::OnDeleteLayer() {
    // The menu item is greyed without a layer; the digitising tool's button is not.
    if (!HasLayer()) {
        Prompts().Inform("Delete Layer: the image has no layer; nothing was deleted.");
        return;
    }
    if (!SelectActiveLayer()) return;
    LayerMap* layers = CurrentLayers();
    int* active = CurrentActiveLayerId();
    // While creating a layer the active id may name none: nothing to delete.
    if (!layers || !active || layers->erase(*active) == 0) return;
    *active = -1;
    UpdateAllViews();
    m_settings.m_nEditOperation = 0;
}

void CKorvoDoc::OnLayerDisplaySettings() {
    if (!SelectActiveLayer()) return;
    CLayerData* layer = ActiveLayer();
    if (!layer) return;
    LayerDisplaySettingsDlg dialog(layer->m_colour, layer->m_lineWidth, layer->m_vertexSize);
    if (!m_app.Dialogs().RunLayerDisplaySettings(dialog) || !dialog.Validate().empty()) return;
    layer->m_colour = dialog.m_colour;
    layer->m_lineWidth = dialog.m_lineWidth;
    layer->m_vertexSize = dialog.m_vertexSize;
    UpdateAllViews();
}

void CKorvoDoc::OnDivideSegments() {
    if (!SelectActiveLayer()) return;
    CLayerData* layer = ActiveLayer();
    if (!layer) return;
    LayerSegmentsDlg dialog(layer);
    if (m_app.Dialogs().RunLayerSegments(dialog)) UpdateAllViews();
}

void CKorvoDoc::OnShapeEstimation() {
    if (!SelectActiveLayer()) return;
    CLayerData* layer = ActiveLayer();
    if (!layer) return;
    CShapeEstimationDlg dialog(layer);
    if (!dialog.OnInitDialog()) {
        Prompts().Error(dialog.Refusal());
        return;
    }
    UpdateAllViews();
    m_app.Dialogs().RunShapeEstimation(dialog);
    UpdateAllViews();
}

bool CKorvoDoc::LayersUnsaved(int index) const {
    const CImageEntry* entry = GetEntry(index);
    if (!entry || index < 0 || index >= static_cast<int>(m_layerMaps.size())) return false;
    const LayerMap& layers = m_layerMaps[static_cast<std::size_t>(index)];
    if (!entry->m_layerFileText) return !layers.empty();
    return CFileIO::LayerFileText(layers, entry->m_strName) != *entry->m_layerFileText;
}

bool CKorvoDoc::WriteLayersOf(int index) {
    CImageEntry* entry = GetEntry(index);
    if (!entry || index < 0 || index >= static_cast<int>(m_layerMaps.size())) return false;
    const LayerMap& layers = m_layerMaps[static_cast<std::size_t>(index)];
    const std::string path = GetLayerDataFileName(entry->m_strPath, entry->m_strName);
    if (CFileIO().WriteLayerData(path, layers, entry->m_strName) != 1) return false;   // told by the writer
    entry->m_layerFileText = CFileIO::LayerFileText(layers, entry->m_strName);
    return true;
}

bool CKorvoDoc::OnSaveLayerData() {
    const CImageEntry* entry = GetCurrentEntry();
    const LayerMap* layers = CurrentLayers();
    if (!entry || !layers) return false;
    // A model's layers deleted after they were read from its file are saved as none; a model
    // that never had a layer has nothing to write.
    if (layers->empty() && m_isModelDocument && !LayersUnsaved(m_currentIndex)) {
        Prompts().Inform("Save LayerData: the model has no layer; nothing was written.");
        return false;
    }
    // An image without layers still gets its (empty) layer file: the layers deleted are not
    // read back from the old file when the image is opened again.
    if (!WriteLayersOf(m_currentIndex)) return false;
    if (layers->empty())
        Prompts().Inform("Save LayerData: the image has no layer; an empty layer file was written: " +
                         GetLayerDataFileName(entry->m_strPath, entry->m_strName));
    return true;
}

bool CKorvoDoc::OnSaveAllLayerData() {
    // The edited layer's points are hidden, but it stays the layer being edited: "Close Curve"
    // and the mouse go on working on it after the save.
    if (CLayerData* layer = ActiveLayer()) layer->m_active = false;
    std::string failed;
    for (int index = 0; index < GetEntryCount(); ++index) {
        const CImageEntry* entry = GetEntry(index);
        if (!entry || index >= static_cast<int>(m_layerMaps.size())) continue;
        // An image without layers writes no file, unless its layers were read from (or saved
        // to) its file and then deleted: the emptied set is saved, so that they do not come
        // back when the image is opened again.
        if (m_layerMaps[index].empty() && !LayersUnsaved(index)) continue;
        if (!WriteLayersOf(index)) failed += "\n" + GetLayerDataFileName(entry->m_strPath, entry->m_strName);
    }
    UpdateAllViews();
    if (failed.empty()) return true;
    Prompts().Error("Save ALL LayerData: these layer files could not be written:" + failed);
    return false;
}

bool CKorvoDoc::ReplaceLayersFromFile(const std::string& path) {
    LayerMap* layers = CurrentLayers();
    if (!layers) return false;
    LayerMap read;
    CFileIO io;
    if (!io.ReadLayerData(path, read)) {
        Prompts().Error("Cannot open input file: " + io.LastError() + "\nThe layers are unchanged.");
        return false;
    }
    if (!io.LastError().empty()) {
        Prompts().Error("Cannot read the layer file " + io.LastError() + "\nThe layers are unchanged.");
        return false;
    }
    *layers = std::move(read);
    // Read from the image's own layer file, the layers are as the file holds them; imported
    // from another file they are work the image's file does not hold yet.
    if (CImageEntry* entry = GetCurrentEntry();
        entry && objectdata::SameFile(path, GetLayerDataFileName(entry->m_strPath, entry->m_strName)))
        entry->m_layerFileText = CFileIO::LayerFileText(*layers, entry->m_strName);
    // A file read whole may hold no layer (written for an image without one): the image is
    // left without layers, which is told, as nothing shows.
    if (layers->empty()) Prompts().Inform("The layer file " + path + " holds no layer; the image has none now.");
    // The active id is kept; the layer it names (if any) shows its markers.
    if (const int* active = CurrentActiveLayerId())
        if (auto it = layers->find(*active); it != layers->end()) it->second->m_active = true;
    UpdateAllViews();
    return true;
}

bool CKorvoDoc::OnLoadLayerData() {
    const CImageEntry* entry = GetCurrentEntry();
    if (!entry) return false;
    return ReplaceLayersFromFile(GetLayerDataFileName(entry->m_strPath, entry->m_strName));
}

bool CKorvoDoc::OnImportLayerData() {
    if (!GetCurrentEntry()) return false;
    const auto path = Prompts().OpenFile("Import LayerData", m_app.GetCurrentDir(), "Layer Files (*.lay)");
    if (!path) return false;
    return ReplaceLayersFromFile(path->string());
}

void CKorvoDoc::OnDisplaySettings() {
    CDisplaySettingsDlg dialog(m_settings, m_app.m_GlobalSettings);
    if (!m_app.Dialogs().RunDisplaySettings(dialog) || !dialog.Validate().empty()) return;
    if (!dialog.Apply(m_settings, m_app.m_GlobalSettings, m_app.Profile()))
        Prompts().Error("The display settings could not be kept in the profile.");
    UpdateAllViews();
}

void CKorvoDoc::OnCloseCurve() {
    CLayerData* layer = ActiveLayer();
    if (!layer) return;
    layer->m_closed = !layer->m_closed;
    UpdateAllViews();
}

bool CKorvoDoc::CloseCurveEnabled() const { return m_settings.m_nEditOperation == 10; }

std::optional<std::string> CKorvoDoc::CloseCurveText() {
    if (!CloseCurveEnabled()) return std::nullopt;
    const CLayerData* layer = ActiveLayer();
    if (!layer) return std::nullopt;
    return layer->m_closed ? "     Open Curve" : "     Close Curve";
}

std::vector<std::pair<int, int>> CKorvoDoc::LayerCurvePixels(const CLayerData& layer) {
    // Half thickness 0: the curve's own pixels, one wide.
    std::vector<std::pair<int, int>> pixels;
    layer.RasterizeCurve(pixels, 0);
    return pixels;
}

void CKorvoDoc::BurnLayers(Image& image, const LayerMap& layers) {
    ImageFunc func;
    for (const auto& [id, layer] : layers) {
        const std::vector<std::pair<int, int>> pixels = LayerCurvePixels(*layer);
        if (layer->m_colour != 0) func.SetPixelsToMax(&image, pixels);
        else func.ClearPixels(&image, pixels);
    }
}

void CKorvoDoc::BurnLayersIntoImage(Image& image) {
    const LayerMap* layers = CurrentLayers();
    if (!layers) return;
    BurnLayers(image, *layers);
    // The composite of a channel set is built from the channels: rebuilt at the next drawing.
    m_settings.m_bRebuildDisplayImage = true;
    UpdateAllViews();
}

int CKorvoDoc::OnCombineLayerIntoImage() {
    CImageEntry* entry = GetCurrentEntry();
    LayerMap* layers = CurrentLayers();
    if (!entry || !entry->m_pImage || !layers) return -1;
    const bool channel = IsMultiChannel() && entry->m_pDisplayImage[0];
    std::unique_ptr<Image>& target = channel ? entry->m_pDisplayImage[0] : entry->m_pImage;
    const std::string path = channel ? entry->m_strChannelPath[0] : entry->m_strPath;
    // Channel 1's display is the channel after its brightness and contrast, a viewing setting:
    // written into the file it would lose the pixels the curve hid. The layers are burnt into
    // the channel as it was read and the display is remade from it. (A raw image shown in its
    // place is read as it is and is burnt as it is.)
    const bool fromChannel = channel && entry->m_pChannelImage[0] && path == ChannelPath(entry->m_strPath, 1);
    const Image* source = fromChannel ? entry->m_pChannelImage[0].get() : target.get();
    // A plain image is shown as the pre-processing of the settings made it: written over its
    // file, a resize of 2 replaced a 50 x 40 original by its 100 x 80 interpolation for good,
    // resized again at the next opening. The layers are burnt into the file's own pixels;
    // where the steps moved the pixels (resize, rotation) the layers do not lie on the file's
    // and nothing is written.
    std::unique_ptr<Image> onDisk;
    const GlobalSettings& settings = App().m_GlobalSettings;
    if (!channel && settings.m_imageProc.AnyStepOn()) {
        const ImageProcSettings& steps = settings.m_imageProc;
        auto refuse = [&] {
            Prompts().Error(korvo::Format(
                "Combine Layer Into Image: the image shown is pre-processed (%s), and its layers lie on the "
                "pre-processed pixels, not on those of\n%s\nBurnt in, the file would be replaced by the pre-processed "
                "image and the original lost. Switch the resize and the rotation off in the image settings and open "
                "the image again to burn its layers in. Nothing was written; the layers are kept.",
                PreProcessingSummary(steps).c_str(), path.c_str()));
            return -1;
        };
        if (steps.Rotate || steps.ResizeX != 1.0f || steps.ResizeY != 1.0f) return refuse();
        CImageLoader reader;
        if (reader.LoadImage(onDisk, korvo::ToForwardSlashes(path)) != CImageLoader::kLoaded || !onDisk) {
            Prompts().Error(korvo::Format("Combine Layer Into Image: %s could not be read as it is on disk: %s\nNothing "
                                          "was written; the layers are kept.", path.c_str(), reader.GetLastError().c_str()));
            return -1;
        }
        GlobalSettings plain = settings;
        plain.m_imageProc = ImageProcSettings{};
        PreProcessLoadedImage(plain, onDisk, nullptr);   // its depth found as a plain opening finds it
        if (onDisk->GetWidth() != target->GetWidth() || onDisk->GetHeight() != target->GetHeight()) return refuse();
        source = onDisk.get();
    }

    std::vector<std::pair<int, int>> pixels;
    for (const auto& [id, layer] : *layers) {
        const std::vector<std::pair<int, int>> curve = LayerCurvePixels(*layer);
        pixels.insert(pixels.end(), curve.begin(), curve.end());
    }
    // The pixels are set on a copy: the image and its file change only once the user agreed
    // and the file was written.
    std::unique_ptr<Image> burnt;
    if (CImageLoader::CopyImage(burnt, source) != 0 || !burnt) {
        Prompts().Error("Combine Layer Into Image: there is not memory enough for a copy of the image.");
        return -1;
    }
    ImageFunc func;
    if (App().m_GlobalSettings.m_bLayerGreen) func.SetPixelsToMax(burnt.get(), pixels);
    else func.ClearPixels(burnt.get(), pixels);
    bool changed = false;
    for (const auto& [x, y] : pixels)
        if (x >= 0 && y >= 0 && x < burnt->GetWidth() && y < burnt->GetHeight() && burnt->Get(x, y) != source->Get(x, y)) {
            changed = true;
            break;
        }
    if (changed) {
        if (!Prompts().AskYesNo(korvo::Format("Combine Layer Into Image replaces the file\n%s\nwith the layers burnt in. "
                                              "Continue?", path.c_str())))
            return -1;
        CImageLoader loader;
        if (loader.SaveImage(burnt.get(), path, 75, true) != CImageLoader::kSaved) {
            Prompts().Error(korvo::Format("Combine Layer Into Image: %s could not be written. %s\nThe image and its "
                                          "layers are unchanged.", path.c_str(), loader.GetLastError().c_str()));
            return -1;
        }
        if (fromChannel) {
            // The channel becomes what the file now holds, as a reopen would read it, and its
            // display is remade with the brightness and contrast the user set.
            std::unique_ptr<Image> display;
            if (CImageLoader::CopyImage(display, burnt.get()) == 0 && display) {
                const GlobalSettings& g = App().m_GlobalSettings;
                func.ApplyBrightnessContrast(burnt.get(), static_cast<unsigned>(g.m_nChannelBrightness[0]),
                                             static_cast<unsigned>(g.m_nChannelContrast[0]), display.get());
                target = std::move(display);
            }
            entry->m_pChannelImage[0] = std::move(burnt);
        } else if (onDisk) {
            // The file holds its own pixels with the curves; the image shown keeps its
            // pre-processing and takes the curves as well.
            if (settings.m_bLayerGreen) func.SetPixelsToMax(target.get(), pixels);
            else func.ClearPixels(target.get(), pixels);
        } else {
            target = std::move(burnt);
        }
    }
    // The burnt image is its file now. The layers leave the image but not its layer file, which
    // is written by its own commands as with every other layer edit: until then the window holds
    // them as not saved (the file would give the burnt curves back at the next opening).
    layers->clear();
    if (int* active = CurrentActiveLayerId()) *active = -1;
    // A channel set shows the composite of its channels, not the channel itself: it is
    // rebuilt at the next drawing, so the burnt curve shows at once.
    m_settings.m_bRebuildDisplayImage = true;
    App().UpdateAllDocuments();
    return changed ? 1 : 0;
}
