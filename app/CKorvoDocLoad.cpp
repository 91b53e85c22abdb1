// Loading image and model files into a document's entries.

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ImagePreProcessing.h"
#include "app/ViewCommands.h"
#include "digitizing/CFileIO.h"
#include "engine/elements/Cell2DXYZ.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/io/SkippedRecords.h"
#include "engine/model/CMekonData.h"
#include "images/CSmartNavMultiChan.h"
#include "images/CSmartNavVantascope.h"
#include "images/ImageFunc.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

namespace {

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(korvo::ToForwardSlashes(path), ec);
}

// Why a name that is there is not read: a named pipe (which would hold the window until some
// writer came), a folder, a device. "" for a regular file and for a name that is not there.
std::string Unreadable(const std::string& path) { return korvo::InputFileRefusal(korvo::ToForwardSlashes(path)); }

// A file is there to be read, or something is there in its place that the reader refuses
// and tells (it is not passed over as if no file were there).
bool NameTaken(const std::string& path) { return FileExists(path) || !Unreadable(path).empty(); }

std::string UpperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The significant bits of a grey image become the bits its largest value needs.
void SetAutoBitDepth(Image* image) {
    if (!image || (image->GetType() != kImageMono8 && image->GetType() != kImageMono16)) return;
    image->SetSignificantBits(static_cast<std::uint16_t>(image->GetBitDepth()));
}

}  // namespace

void CKorvoDoc::PreProcessLoadedImage(const GlobalSettings& settings, std::unique_ptr<Image>& image,
                                      std::vector<std::string>* skipped) {
    if (settings.m_bAutoBitDepth) SetAutoBitDepth(image.get());
    ApplyImageProcSettings(settings.m_imageProc, image, skipped);
    if (settings.m_bAutoBitDepth) SetAutoBitDepth(image.get());
}

int CKorvoDoc::IsModelFile(const std::string& path) {
    const std::string name = korvo::PathFileName(path);
    if (name.find('.') == std::string::npos) return 0;
    return UpperCase(korvo::PathExtension(name)) == "TXT" ? 1 : 0;
}

std::string CKorvoDoc::DataFolder(const std::string& imagePath, bool useImagePath, const std::string& shortName,
                                  const std::string& absolute) const {
    return ImageDataFolder(imagePath, useImagePath, shortName, absolute);
}

std::string CKorvoDoc::GetObjectDataPath(const std::string& path, const std::string& name) const {
    const std::string fileName = korvo::PathFileName(name);
    if (fileName.empty()) return {};
    const GlobalSettings& g = m_app.m_GlobalSettings;
    const std::string folder =
        DataFolder(path, g.m_bObjectDataUseImagePath != 0, g.m_strObjectDataShortName, g.m_strObjectDataDir);
    return korvo::JoinPath(folder, korvo::PathStemLastDot(fileName) + ".O");
}

std::string CKorvoDoc::GetObjectDataFileName(const std::string& imagePath) const {
    return GetObjectDataPath(imagePath, korvo::PathFileName(imagePath));
}

std::string CKorvoDoc::GetLayerDataFileName(const std::string& path, const std::string& name) const {
    const std::string fileName = korvo::PathFileName(name);
    if (fileName.empty()) return {};
    const GlobalSettings& g = m_app.m_GlobalSettings;
    const std::string folder =
        DataFolder(path, g.m_bLayerDataUseImagePath != 0, g.m_strLayerDataShortName, g.m_strLayerDataDir);
    return korvo::JoinPath(folder, korvo::PathStemLastDot(fileName) + ".lay");
}

std::string CKorvoDoc::ChannelPath(const std::string& path, int channel) {
    const std::size_t nameStart = path.size() - korvo::PathFileName(path).size();
    const std::size_t underscore = path.rfind('_');
    if (underscore == std::string::npos || underscore < nameStart) return {};
    const std::size_t digit = underscore + 2;
    if (digit >= path.size()) return {};
    std::string result = path;
    result[digit] = static_cast<char>('0' + channel);
    return result;
}

std::string CKorvoDoc::ChannelModelPath(const std::string& path) {
    const std::string second = ChannelPath(path, 2);
    return second.empty() ? std::string() : korvo::PathBeforeLastDot(second) + ".txt";
}

std::string CKorvoDoc::ImageModelPath(const GlobalSettings& settings, const std::string& imageName) {
    if (!settings.m_bLoadImageModel || settings.m_strImageModelFolder.empty()) return {};
    return korvo::JoinPath(settings.m_strImageModelFolder, korvo::PathStemLastDot(imageName) + ".txt");
}

bool CKorvoDoc::IsMultiChannel() const { return m_app.m_GlobalSettings.m_bMultiChannel && !m_plainDocument; }

bool CKorvoDoc::IsOfMultiChannelSet(const std::string& path) {
    // The name must carry a channel mark ("_C" and the channel's digit after its last '_'):
    // "cells_011.tif" of a numbered series is no channel 1 of "cells_001.tif".
    const std::string name = korvo::PathFileName(path);
    const std::size_t underscore = name.rfind('_');
    if (underscore == std::string::npos || underscore + 2 >= name.size() ||
        (name[underscore + 1] != 'C' && name[underscore + 1] != 'c') ||
        name[underscore + 2] < '1' || name[underscore + 2] > '5')
        return false;
    const std::string first = ChannelPath(path, 1);
    if (first.empty() || !FileExists(first)) return false;
    // A file named by the whole slice-and-channel scheme lies in a set's frame folder; any other
    // is of a set only when a second channel of it is there: a label image saved as "lab_C1.tif"
    // and opened alone is an image, not the first channel of a set that was never opened.
    if (CSmartNavMultiChan::ParseName(name)) return true;
    for (int channel = 1; channel <= 5; ++channel) {
        const std::string other = ChannelPath(path, channel);
        if (other != first && FileExists(other)) return true;
    }
    return false;
}

std::string CKorvoDoc::OverlayModelPath(const std::string& overlayPath, const std::string& modelPath) {
    // The position of the second-last '.' within the file name, npos when there are fewer
    // than two.
    auto secondLastDot = [](const std::string& path) -> std::size_t {
        const std::size_t nameStart = path.size() - korvo::PathFileName(path).size();
        const std::size_t last = path.rfind('.');
        if (last == std::string::npos || last <= nameStart) return std::string::npos;
        const std::size_t before = path.rfind('.', last - 1);
        if (before == std::string::npos || before < nameStart) return std::string::npos;
        return before;
    };
    const std::size_t overlayCut = secondLastDot(overlayPath);
    const std::size_t modelCut = secondLastDot(modelPath);
    if (overlayCut == std::string::npos || modelCut == std::string::npos) return {};
    return overlayPath.substr(0, overlayCut) + modelPath.substr(modelCut);
}

bool CKorvoDoc::ToldOnStepsBefore(const std::string& text) {
    if (m_landingPath.empty()) return false;
    // A slideshow going round the set, or steps back and forth, come to the same file again:
    // a message each time would hold the slideshow at every round.
    if (std::find(m_toldOnSteps.begin(), m_toldOnSteps.end(), text) == m_toldOnSteps.end()) {
        m_toldOnSteps.push_back(text);
        return false;
    }
    std::string line = text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    m_app.WriteOutput(line + "\n");
    return true;
}

void CKorvoDoc::TellOpenFailure(const std::string& path, const std::string& text) {
    const std::string name = korvo::PathFileName(path);
    const std::string title = "Could not open " + name;
    if (ToldOnStepsBefore(title + ": " + text)) return;
    std::string told = text;
    if (path == m_landingPath) {
        // The step has come to the file all the same: the user learns why the view is empty
        // and that the set does not stop there.
        while (!told.empty() && told.back() == '\n') told.pop_back();
        told += "\n" + name + " is shown without " + (IsModelFile(path) ? "a model" : "an image") +
                "; the next step goes on past it.\n";
    }
    Prompts().Message(told, korvo::PromptButtons::Ok, korvo::PromptIcon::Error, title);
}

void CKorvoDoc::WarnOfFile(const std::string& text) {
    if (!ToldOnStepsBefore(text)) Prompts().Warn(text);
}

void CKorvoDoc::TellUndrawnElements(const CMekonData& model, const std::string& path) {
    std::map<std::string, int> undrawn;   // type word -> count
    int count = 0;
    for (const auto& [id, element] : model.m_Elements)
        // A sheet of Cell2DXYZ cells in space is no more drawn than a solid.
        if (element && (TraitsOf(*element).dimension == 3 || element->m_ElementType == Cell2DXYZ::kTypeCode)) {
            ++undrawn[ElementRegistry::Word(element->m_ElementType)];
            ++count;
        }
    if (count == 0) return;
    std::string kinds;
    for (const auto& [word, n] : undrawn) kinds += (kinds.empty() ? "" : ", ") + korvo::Format("%d %s", n, word.c_str());
    const std::string text = korvo::PathFileName(path) + " is a three-dimensional model (" + kinds +
                             "): the view draws two-dimensional models only, so these elements are not shown. The "
                             "model is open for the Mekon menu's commands.";
    m_app.WriteOutput(text + "\n");
    // A set of such models is stepped through: the message box once, the output window each time.
    if (m_toldUndrawnModel) return;
    m_toldUndrawnModel = true;
    Prompts().Warn(text);
}

void CKorvoDoc::PutGeneratedModel(CImageEntry& entry, std::unique_ptr<CMekonData> model) {
    if (model) model->FillMissingNodeEdgeLookup();
    entry.m_pModel = std::move(model);
}

bool CKorvoDoc::LoadModelInto(std::unique_ptr<CMekonData>& slot, const std::string& path, bool centre) {
    slot = std::make_unique<CMekonData>(korvo::ToForwardSlashes(path));
    // A model shown in a document writes no history rows of its own.
    slot->m_HistoryRow = false;
    if (const std::string refused = Unreadable(path); !refused.empty()) {
        slot.reset();
        TellOpenFailure(path, "The model file " + refused + "\n");
        return false;
    }
    if (!FileExists(path)) return true;
    if (slot->LoadModel(centre) == 3) {
        // A model never run carries no edge slots on its nodes: its junctions (triplets
        // placed in the view, Create Triplets) and its border cells are found only once the
        // slots are filled.
        slot->FillMissingNodeEdgeLookup();
        // Records the reader could not take are not in the model, and a save would drop them
        // from the file: the user is told which at the opening, not only in the log.
        const std::vector<std::string>& skipped = SkippedRecordsOfLastRead();
        if (!skipped.empty()) {
            std::string text = korvo::PathFileName(path) + " was opened without " +
                               (skipped.size() == 1 ? std::string("a record") : korvo::Format("%zu records", skipped.size())) +
                               " it could not read; a save of the model leaves " +
                               (skipped.size() == 1 ? "it" : "them") + " out:";
            for (const std::string& record : skipped) text += "\n" + record;
            m_app.WriteOutput(text + "\n");
            Prompts().Warn(text);
        }
        return true;
    }
    // Nothing of a refused model stays: it would be drawn, and a save would write back what
    // the reader refused.
    const std::string why = slot->LastError();
    slot.reset();
    TellOpenFailure(path, "The model file " + path + " was refused: " + (why.empty() ? "see the output window" : why) +
                              "\n");
    return false;
}

void CKorvoDoc::LoadChannels(const std::string& path, CImageEntry* entry) {
    const GlobalSettings& g = m_app.m_GlobalSettings;
    for (int k = 0; k < 5; ++k) entry->m_strChannelPath[k] = ChannelPath(path, k + 1);
    // A channel read without its acquisition settings is said, as the image of a single file
    // is: a save would store the defaults in their place.
    std::string warnings;
    for (int k = 0; k < 4; ++k) {
        entry->m_strChannelName[k] = korvo::PathFileName(entry->m_strChannelPath[k]);
        if (m_imageLoader.LoadImage(entry->m_pChannelImage[k], korvo::ToForwardSlashes(entry->m_strChannelPath[k])) ==
                CImageLoader::kLoaded &&
            !m_imageLoader.GetLastWarning().empty())
            warnings += (warnings.empty() ? "" : "\n") + m_imageLoader.GetLastWarning() + ".";
    }
    if (!warnings.empty()) WarnOfFile(warnings);
    // The image pre-processing acts on the channels shown, as they load: the composite is made
    // of them (a blank canvas processed instead was resized alone, the channels drawn in a
    // corner of it, and took no filter). Channel 4, the label image, stays as it is on disk: a
    // watershed writes it on the composite as shown, at its size. With no step switched on the
    // channels stay as read, their depth included.
    if (!PreProcessingSummary(g.m_imageProc).empty()) {
        std::vector<std::string> skipped;
        for (int k = 0; k < 3; ++k)
            if (entry->m_pChannelImage[k]) PreProcessLoadedImage(g, entry->m_pChannelImage[k], &skipped);
        m_app.TellSkippedPreProcessing(skipped);
    }
    ImageFunc func;
    for (int k = 0; k < 3; ++k) {
        if (!entry->m_pChannelImage[k]) continue;
        CImageLoader::CopyImage(entry->m_pDisplayImage[k], entry->m_pChannelImage[k].get());
        if (entry->m_pDisplayImage[k])
            func.ApplyBrightnessContrast(entry->m_pChannelImage[k].get(),
                                         static_cast<unsigned>(g.m_nChannelBrightness[k]),
                                         static_cast<unsigned>(g.m_nChannelContrast[k]),
                                         entry->m_pDisplayImage[k].get());
    }
    if (entry->m_pChannelImage[3]) CImageLoader::CopyImage(entry->m_pLabelImage, entry->m_pChannelImage[3].get());
    m_settings.m_bRebuildDisplayImage = true;

    const std::string modelPath = ChannelModelPath(path);
    if (NameTaken(modelPath) && LoadModelInto(entry->m_pModel, modelPath, false))
        entry->m_pModel->BuildTripleJunctions(m_tripletCandidates, g.m_nEdgeFitParameter);
}

void CKorvoDoc::NameEntry(const std::string& path, CImageEntry* entry) {
    entry->m_ObjectData.m_displaySettings = &m_settings;
    entry->m_ObjectData.m_featureGrid = &m_app.m_FeatureGrid;
    entry->m_ObjectData.m_featureRadius = &m_app.m_GlobalSettings.m_nFeatureRadius;
    entry->m_ObjectData.m_tripletServices = &m_tripletServices;
    entry->m_ObjectData.m_imagePath = path;
    entry->m_strPath = path;
    entry->m_strName = korvo::PathFileName(path);
}

int CKorvoDoc::LoadImageSet(const std::string& path, CImageEntry* entry) {
    GlobalSettings& g = m_app.m_GlobalSettings;
    NameEntry(path, entry);
    // Navigation keeps one live entry: junctions of the image it replaces belong to a model
    // that is gone, and triplets must never be placed on them.
    if (m_navigationOn) m_tripletCandidates.clear();

    const bool multiChannel = IsMultiChannel();
    if (multiChannel) {
        if (ChannelPath(path, 1).empty()) {
            TellOpenFailure(path,
                            "Not a file of a multi-channel set (no channel digit after the last \"_\" of its name): " +
                                path + "\n");
            return -1;
        }
        LoadChannels(path, entry);
    }

    // No raw image folder (the inference window empties it when it opens): no raw image, and
    // never a file of that name from whatever folder is current.
    if (g.m_bLoadRawImage && !g.m_strRawImageFolder.empty()) {
        entry->m_strChannelName[0] = entry->m_strName;
        entry->m_strChannelPath[0] = korvo::JoinPath(g.m_strRawImageFolder, entry->m_strName);
        if (m_imageLoader.LoadImage(entry->m_pDisplayImage[0], korvo::ToForwardSlashes(entry->m_strChannelPath[0])) ==
                CImageLoader::kLoaded &&
            g.m_bAutoBitDepth)
            SetAutoBitDepth(entry->m_pDisplayImage[0].get());
    }

    if (IsModelFile(path)) {
        // A missing or refused model opens nothing.
        if (!NameTaken(path)) {
            TellOpenFailure(path, "Cannot open " + path + ": no such file\n");
            return -1;
        }
        if (!LoadModelInto(entry->m_pModel, path, g.m_bCentreModel)) return -1;
        TellUndrawnElements(*entry->m_pModel, path);
        // A model loaded into a document that shows an image ("Open" into it) is added to its
        // list; the document stays an image document of its image's size, its digitisation
        // drawn and picked at the image's pixels (as a model document it would stretch the
        // image over the model's drawing and map clicks through the model).
        if (m_isModelDocument != 1 && GetCurrentEntry() && GetCurrentEntry()->m_pImage) {
            entry->m_nTValue = 0;
            entry->m_nPValue = 0;
            return 1;
        }
        // The drawing size follows the zoom, as every zoom step keeps it: the next model of a
        // set opens at the zoom the user chose, not at zoom 1 with the zoom still shown.
        m_drawWidth = static_cast<int>(std::min(ZoomCommands::kModelDrawWidth * m_settings.m_dZoomX,
                                                static_cast<double>(std::numeric_limits<int>::max())));
        m_drawHeight = static_cast<int>(std::min(ZoomCommands::kModelDrawHeight * m_settings.m_dZoomY,
                                                 static_cast<double>(std::numeric_limits<int>::max())));
        m_isModelDocument = 1;
        entry->m_nTValue = 0;
        entry->m_nPValue = 0;
        m_settings.m_nSelectionKind = 2;
        entry->m_pModel->BuildTripleJunctions(m_tripletCandidates, g.m_nEdgeFitParameter);
        if (g.m_bLoadOverlayModel) {
            const std::string overlay = OverlayModelPath(m_strOverlayModelPath, path);
            if (overlay.empty()) {
                Prompts().Error("No overlay model matches " + entry->m_strName + ": the overlay model \"" +
                                m_strOverlayModelPath +
                                "\" and the model file must both be named name.number.extension\n");
            } else {
                LoadModelInto(entry->m_pOverlayModel, overlay, false);
            }
        }
        return 1;
    }

    if (multiChannel) {
        int width = 0, height = 0;
        // Not one of the three channels shown could be read: say which files, not a size.
        if (!entry->m_pDisplayImage[0] && !entry->m_pDisplayImage[1] && !entry->m_pDisplayImage[2]) {
            std::string files;
            for (int k = 0; k < 3; ++k)
                files += entry->m_strChannelPath[k] +
                         (NameTaken(entry->m_strChannelPath[k]) ? ": cannot be read\n" : ": no such file\n");
            TellOpenFailure(path, "No channel image of " + path + " can be read:\n" + files);
            return -1;
        }
        if (CImageLoader::CommonImageSize(entry->m_pDisplayImage[0].get(), entry->m_pDisplayImage[1].get(),
                                          entry->m_pDisplayImage[2].get(), width, height) != 0) {
            TellOpenFailure(path, "Image Channels are not the same Size\n" + path + "\n");
            return -1;
        }
        if (CImageLoader::CreateImage(entry->m_pImage, kImageRGB8, kFormatTiff, width, height, 1.0f, 1.0f, 0) != 0) {
            TellOpenFailure(path, "Not enough memory for an image of " + std::to_string(width) + " x " +
                                      std::to_string(height) + " pixels: " + path + "\n");
            return -1;
        }
    } else {
        if (m_imageLoader.LoadImage(entry->m_pImage, korvo::ToForwardSlashes(path)) != CImageLoader::kLoaded) {
            entry->m_pImage.reset();
            // What the reader found, naming the file: a format or pixel type not read here, or
            // a file that cannot be read (damaged, cut short, not readable).
            std::string why = m_imageLoader.GetLastError();
            if (why.find(path) == std::string::npos) why = path + ": " + why;
            TellOpenFailure(path, m_imageLoader.LastLoadUnsupported() ? "Unsupported Image Format or Type\n" + why
                                                                      : "The image could not be read: " + why);
            return -1;
        }
        // Read without its acquisition settings (a save would store the defaults in their place),
        // or damaged, with rows that could not be read filled with 0.
        if (!m_imageLoader.GetLastWarning().empty()) WarnOfFile(m_imageLoader.GetLastWarning() + ".");
    }
    // The depth is found from the data before the pre-processing too: its steps (Auto
    // Balance above all) scale to the image's full-scale value, and a dim 16-bit file
    // balanced on 65535 would give another image than the same balance from the balance
    // dialog, which works in the depth found here. Found again afterwards, as the steps may
    // have moved the largest value.
    if (!multiChannel) {
        std::vector<std::string> skipped;
        PreProcessLoadedImage(g, entry->m_pImage, &skipped);
        m_app.TellSkippedPreProcessing(skipped);
    }

    entry->m_strObjectDataPath = GetObjectDataPath(entry->m_strPath, entry->m_strName);
    entry->ReadFileSetKeys();
    if (!entry->m_strKeyNote.empty()) m_app.WriteOutput(entry->m_strKeyNote + "\n");
    if (g.m_bAutoLoadObjectData && NameTaken(entry->m_strObjectDataPath)) {
        entry->m_ObjectData.m_prompts = &Prompts();
        entry->m_ObjectData.ReadObjectData(korvo::ToForwardSlashes(entry->m_strObjectDataPath));
    }

    m_drawWidth = static_cast<int>(entry->m_pImage->GetWidth() * m_settings.m_dZoomX);
    m_drawHeight = static_cast<int>(entry->m_pImage->GetHeight() * m_settings.m_dZoomY);
    m_isModelDocument = 0;

    if (const std::string modelPath = ImageModelPath(g, entry->m_strName); !modelPath.empty()) {
        // The image's model from that folder takes the place of a channel set's model; where
        // the folder holds none, or one the reader refuses, the channel set's model stays, and
        // an image without any gets an empty model.
        std::unique_ptr<CMekonData> model;
        if ((FileExists(modelPath) || !entry->m_pModel) && LoadModelInto(model, modelPath, false))
            entry->m_pModel = std::move(model);
    }
    return 1;
}

int CKorvoDoc::LoadImageFile(const std::string& given) { return AppendEntryOf(given, false); }

int CKorvoDoc::AppendEntryOf(const std::string& given, bool unreadToo) {
    // Absolute before the current folder moves to the file's folder.
    const std::string path = korvo::AbsolutePath(given);
    const std::string folder = korvo::PathFolder(path);
    if (!folder.empty()) m_app.SetCurrentDir(folder);

    if (!m_navigator) {
        if (IsMultiChannel() && CSmartNavMultiChan::IsMultiChanFolder(path))
            m_navigator = std::make_unique<CSmartNavMultiChan>();
        else
            m_navigator = std::make_unique<CSmartNavVantascope>();
    }

    // A file that cannot be read adds no entry: no document shows or saves half a load. A step
    // comes to it all the same, as an entry that holds its name alone (no image, no model,
    // no digitisation file to save to), so that the step after goes on past it.
    auto entry = std::make_unique<CImageEntry>();
    bool read = true;
    if (LoadImageSet(path, entry.get()) != 1) {
        if (!unreadToo) return 0;
        entry = std::make_unique<CImageEntry>();
        NameEntry(path, entry.get());
        read = false;
    }

    LayerMap layers;
    if (m_app.m_GlobalSettings.m_bAutoLoadLayerData) {
        // A damaged layer file gives the layers before the damage; the user is told, since a
        // later "Save LayerData" would write only those over the file.
        // A layer file that is there but cannot be read (a named pipe, which is not opened, or
        // one without permission) is told; one that is not there is an image without layers.
        CFileIO reader;
        const std::string layerFile = GetLayerDataFileName(entry->m_strPath, entry->m_strName);
        std::error_code ec;
        if (!reader.ReadLayerData(layerFile, layers)) {
            if (std::filesystem::exists(layerFile, ec))
                WarnOfFile("The layer file is not loaded: " + reader.LastError());
        } else {
            if (!reader.LastError().empty())
                WarnOfFile("Cannot read all of the layer file " + reader.LastError() +
                           "\nOnly the layers before it were loaded; saving the layers of this image would "
                           "drop the rest from the file.");
            entry->m_layerFileText = CFileIO::LayerFileText(layers, entry->m_strName);
        }
    }
    m_activeLayerIds.push_back(layers.empty() ? -1 : 1);
    m_layerMaps.push_back(std::move(layers));
    const bool modelFile = IsModelFile(path) != 0;
    m_entries.push_back(std::move(entry));

    if (m_currentIndex == -1) {
        m_currentIndex = 0;
        SetTitle(m_entries[0]->m_strName);
    }
    if (read && modelFile && m_settings.m_bFitModel && HasView()) {
        if (m_listeners.front()->FitModelTransform(*this)) m_settings.m_bFitModel = false;
    }
    UpdateAllViews();
    return read ? 1 : 2;
}

bool CKorvoDoc::OnOpenDocument(const std::string& given) {
    const std::string path = korvo::AbsolutePath(given);
    GlobalSettings& g = m_app.m_GlobalSettings;
    // The mode goes on for the first channel of a set, not for any name that looks like one
    // (a single "lab_C1.tif" is what it is). It stays on for the application, and the
    // documents of channel sets keep building their images from the channels; a file of no
    // set has no channels and would be refused, so it opens as a plain document beside them.
    m_plainDocument = !IsOfMultiChannelSet(path);
    if (!g.m_bMultiChannel && !m_plainDocument && korvo::PathFileName(path).find("_C1.") != std::string::npos)
        g.m_bMultiChannel = true;
    if (g.m_bMultiChannel && m_plainDocument)
        m_app.WriteOutput("Opened as a plain image: " + path + " is not a file of a multi-channel set\n");
    std::error_code ec;
    if (std::filesystem::is_directory(korvo::ToForwardSlashes(path), ec)) {
        TellOpenFailure(path, "Cannot open " + path + ": it is a folder, not a file\n");
        return false;
    }
    if (const std::string refused = Unreadable(path); !refused.empty()) {
        TellOpenFailure(path, refused + "\n");
        return false;
    }
    if (!FileExists(path)) {
        TellOpenFailure(path, "Cannot open " + path + ": no such file\n");
        return false;
    }
    if (LoadImageFile(path) != 1) return false;
    m_navigator->InitFromFile(korvo::ToForwardSlashes(path));
    m_navigationOn = true;
    return true;
}
