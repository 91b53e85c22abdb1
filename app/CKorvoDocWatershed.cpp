// The digitizing tool's steps on the current image: seeds from the membrane image, the
// flood into a label image, and the label image into a Cell2D model.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "digitizing/CImageEntry.h"
#include "app/AllImagesCommands.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/AskBeforeReplacing.h"
#include "app/ImagePreProcessing.h"
#include "app/ProgressState.h"
#include "conversion/CCheckFixMesh.h"
#include "conversion/CWatershedToModel.h"
#include "engine/model/CMekonData.h"
#include "images/CImageLoader.h"
#include "images/CProcessImage.h"
#include "images/CWatershedAlg.h"
#include "images/Image.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

// The image of `shown` (a document of the file `path`) read again from the file, as it was
// opened: without the pre-processing, the depth found from its values when the settings ask.
bool ReloadShownImage(CKorvoDoc& shown, const std::string& path, const GlobalSettings& settings)
{
    CImageEntry* entry = shown.GetCurrentEntry();
    if (!entry) return false;
    std::unique_ptr<Image> fresh;
    CImageLoader reader;
    if (reader.LoadImage(fresh, path) != CImageLoader::kLoaded || !fresh) return false;
    GlobalSettings plain = settings;
    plain.m_imageProc = ImageProcSettings{};
    CKorvoDoc::PreProcessLoadedImage(plain, fresh, nullptr);
    entry->m_pImage = std::move(fresh);
    entry->m_bImageChanged = false;
    shown.m_drawWidth = static_cast<int>(entry->m_pImage->GetWidth() * shown.m_settings.m_dZoomX);
    shown.m_drawHeight = static_cast<int>(entry->m_pImage->GetHeight() * shown.m_settings.m_dZoomY);
    shown.UpdateAllViews();
    return true;
}

void RemovePolygons(objectdata& digitisation)
{
    digitisation.m_polygons.clear();
    digitisation.m_pointPolygons.clear();
    digitisation.m_highlightedPolygon = digitisation.m_previousHighlightedPolygon = -1;
    digitisation.m_polygonInProgress.clear();
}

// The prompts of work on a worker thread: its messages are held and told afterwards on the
// window's thread (Replay); it has nobody to ask, so every question is dismissed.
class HeldMessages : public korvo::Prompts {
public:
    korvo::PromptAnswer Message(const std::string& text, korvo::PromptButtons buttons, korvo::PromptIcon icon,
                                const std::string& title) override {
        m_held.push_back({text, buttons, icon, title});
        return buttons == korvo::PromptButtons::YesNo || buttons == korvo::PromptButtons::YesNoCancel
                   ? korvo::PromptAnswer::No
                   : korvo::PromptAnswer::Ok;
    }
    std::optional<std::string> AskText(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> OpenFile(const std::string&, const std::filesystem::path&,
                                                  const korvo::FileFilter&) override {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> OpenFiles(const std::string&, const std::filesystem::path&,
                                                 const korvo::FileFilter&) override {
        return {};
    }
    std::optional<std::filesystem::path> SaveFile(const std::string&, const std::filesystem::path&,
                                                  const korvo::FileFilter&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> ChooseFolder(const std::string&, const std::filesystem::path&) override {
        return std::nullopt;
    }
    void Replay(korvo::Prompts& to) const {
        for (const Held& m : m_held) to.Message(m.text, m.buttons, m.icon, m.title);
    }

private:
    struct Held {
        std::string text;
        korvo::PromptButtons buttons;
        korvo::PromptIcon icon;
        std::string title;
    };
    std::vector<Held> m_held;
};

// One step on an image under the progress window, in thousandths: the algorithm's reports
// move the bar and the user's Cancel stops it.
void ReportTo(CWatershedAlg& alg, ProgressState& state)
{
    state.SetRange(0, 1000, 1);
    alg.SetProgress([&state](long long done, long long total) {
        if (total > 0) state.SetPos(static_cast<int>(done * 1000 / total));
        return !state.Cancelled();
    });
}

}  // namespace

int CKorvoDoc::CreateSeedsFromImage(int diameter)
{
    CImageEntry* entry = GetCurrentEntry();
    if (!entry || !entry->m_pImage) return -1;
    // The smoothing and the search take seconds on large images: they run on a worker, on the
    // image the views only read, while the progress window keeps the windows painted.
    HeldMessages held;
    CWatershedAlg alg(&held);
    std::unique_ptr<Image> seedImage;
    std::vector<WatershedSeed> seeds;
    int found = -1;
    ProgressSession session(App(), "Create Seeds");
    session.State().SetText("Create Seeds...");
    ReportTo(alg, session.State());
    const Image& image = *entry->m_pImage;
    session.Run([&](korvo::Progress&) {
        seedImage = alg.PrepareSeedImage(image, diameter);
        if (seedImage) found = alg.CreateSeeds(*seedImage, seeds);
    });
    if (found == -2 || session.State().Cancelled()) return -1;   // cancelled: the points stay
    held.Replay(Prompts());
    if (!seedImage) {
        Prompts().Message("Create Seeds: there is not memory enough for a copy of the image.", korvo::PromptButtons::Ok,
                          korvo::PromptIcon::Error);
        return -1;
    }
    if (found < 0) return -1;     // told by the algorithm; the points stay
    // No seed found: the points the image has (or its empty file) stay as they are.
    if (seeds.empty()) {
        Prompts().Inform(korvo::Format("Create Seeds: no seed was found in %s with a cell diameter of %d pixels (no "
                                       "darker spot inside the membranes); nothing was changed.",
                                       entry->m_strName.c_str(), diameter));
        return 0;
    }
    objectdata& digitisation = entry->m_ObjectData;
    // The polygons and edges name points by id, and the seeds take ids of their own: they go
    // with the points, and the question says so, as the file is written at once.
    const int points = static_cast<int>(digitisation.m_points.size());
    const int polygons = static_cast<int>(digitisation.m_polygons.size());
    const int edges = static_cast<int>(digitisation.m_edges.size());
    if (points + polygons + edges > 0) {
        std::string question =
            korvo::Format("Create Seeds replaces the %d points of %s by %d seeds", points, entry->m_strName.c_str(),
                          static_cast<int>(seeds.size()));
        if (polygons + edges > 0)
            question += korvo::Format(" and removes its %d polygons and %d edges, which are made of the points", polygons,
                                      edges);
        if (!Prompts().AskYesNo(question + ". Continue?")) return -1;
    }
    digitisation.m_points.clear();
    RemovePolygons(digitisation);
    digitisation.m_edges.clear();
    digitisation.m_highlightedPoint = digitisation.m_previousHighlightedPoint = -1;
    for (const WatershedSeed& seed : seeds) {
        ZPoint p;
        p.iden = seed.label;
        p.x = static_cast<float>(seed.x);
        p.y = static_cast<float>(seed.y);
        digitisation.m_points[seed.label] = p;
    }
    // The seeds are kept at once: the digitisation file is what the next steps read. The
    // digitisation knows whether its file holds them; the document's own flag is for its image
    // and model.
    OnSaveObjectData();
    UpdateAllViews();
    return static_cast<int>(seeds.size());
}

int CKorvoDoc::WatershedCurrentImage()
{
    CImageEntry* entry = GetCurrentEntry();
    if (!entry || !entry->m_pImage) return -1;
    const GlobalSettings& settings = App().m_GlobalSettings;
    const bool multiChannel = IsMultiChannel() && entry->m_pChannelImage[0];
    const Image& source = multiChannel ? *entry->m_pChannelImage[0] : *entry->m_pImage;
    // The label image must lie where the seeds do. A plain image was pre-processed when it
    // loaded, and the seeds were made on it as it is shown: its copy is flooded as it is (a
    // second pass would resize or turn it again). The channel-1 image of a set was read as it
    // is on disk: it takes the pre-processing here, as the shown image of the set did.
    const bool preProcess = multiChannel;

    // Where the label image goes: the set's label channel, or "<image>W.tif" beside a plain
    // image. The latter, written by an earlier watershed (and perhaps edited since), is
    // replaced only when the user says so, before anything is flooded.
    std::string path;
    if (multiChannel && !entry->m_strChannelPath[3].empty()) {
        path = entry->m_strChannelPath[3];
    } else {
        const std::size_t slash = entry->m_strPath.find_last_of("/\\");
        const std::size_t dot = entry->m_strPath.rfind('.');
        const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        path = (hasExtension ? entry->m_strPath.substr(0, dot) : entry->m_strPath) + "W.tif";
        if (!AskBeforeReplacing(Prompts(), "Watershed", ExistingPaths({path}), "keeps it and floods nothing")) {
            App().WriteOutput("Watershed: nothing was flooded; " + path + " is kept as it was.\n");
            return -1;
        }
    }

    std::unique_ptr<Image> copy;
    if (CImageLoader::CopyImage(copy, &source) != 0 || !copy) {
        Prompts().Message("Watershed: there is not memory enough for a copy of the image.", korvo::PromptButtons::Ok,
                          korvo::PromptIcon::Error);
        return -1;
    }
    // The channel's pre-processing and the flood run on a worker with copies of the image and of the points (the views draw
    // the points meanwhile); the points take their new flags and places only when it is done,
    // so a Cancel leaves everything as it was.
    HeldMessages held;
    CWatershedAlg alg(&held);
    std::map<int, ZPoint> points = entry->m_ObjectData.m_points;
    std::unique_ptr<Image> labels;
    ProgressSession session(App(), "Watershed");
    session.State().SetText("Watershed...");
    ReportTo(alg, session.State());
    const bool adjustSeeds = settings.m_bAdjustSeeds;
    const ImageProcSettings& preProcessing = settings.m_imageProc;
    static const LayerMap kNoLayers;
    const LayerMap* layers = CurrentLayers();
    const LayerMap& walls = layers ? *layers : kNoLayers;
    session.Run([&](korvo::Progress&) {
        if (preProcess) ApplyImageProcSettings(preProcessing, copy);
        if (!copy || session.State().Cancelled()) return;
        MarkLayerWalls(*copy, walls);
        std::unique_ptr<Image> marked = alg.MarkSeeds(*copy, points);
        if (!marked) return;
        labels = alg.Flood(*marked, points, adjustSeeds);
        if (!labels || session.State().Cancelled()) return;
        alg.MarkRegions(*labels, points);
        CWatershedAlg::RemoveIsolatedPixels(*labels);
    });
    if (session.State().Cancelled()) return -1;
    held.Replay(Prompts());
    if (!labels) return -1;   // told by the algorithm
    entry->m_ObjectData.m_points = std::move(points);

    labels->SetFileFormat(kFormatTiff);
    CImageLoader loader;
    if (loader.SaveImage(labels.get(), path, 75, true) != CImageLoader::kSaved) {
        Prompts().Message(korvo::Format("Watershed: the label image could not be written to %s. %s", path.c_str(),
                                        loader.GetLastError().c_str()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return -1;
    }
    m_lastWatershedPath = path;
    std::unique_ptr<Image> kept;
    CImageLoader::CopyImage(kept, labels.get());
    entry->m_pLabelImage = std::move(kept);
    if (multiChannel) {
        entry->m_pChannelImage[3] = std::move(labels);
        // The composite shows channel 4 over the others: it is made again with the new labels.
        m_settings.m_bRebuildDisplayImage = true;
    }
    SetModifiedFlag();
    // A label image already open (an earlier watershed's) shows the new labels in its own
    // window, brought forward: a second document of the file would leave the first showing
    // labels the file no longer holds.
    if (!multiChannel) {
        if (CKorvoDoc* shown = App().DocumentShowing(path); shown && shown != this) {
            if (!ReloadShownImage(*shown, path, App().m_GlobalSettings))
                Prompts().Message(korvo::Format("Watershed: the label image was written to %s, but its open window "
                                                "could not read it again and shows the labels it had.",
                                                path.c_str()),
                                  korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
            App().OpenFileWithNavigation(path, true);
            return 1;
        }
    }
    // An image without channels shows its label image as a document of its own; the entry
    // keeps its copy, which Convert reads. The mode is off while it opens even when it is on
    // for other documents: the label file of a plain image has no channel set, and would
    // otherwise be refused as not a file of one. The pre-processing is off too: the labels are
    // cell ids of the image the seeds were made on, which a resize, a turn or a filter would
    // move or blend into ids of no cell.
    if (!multiChannel) {
        GlobalSettings& global = App().m_GlobalSettings;
        const bool modeWas = global.m_bMultiChannel;
        const ImageProcSettings preProcessingWas = global.m_imageProc;
        global.m_bMultiChannel = false;
        global.m_imageProc = ImageProcSettings{};
        const bool opened = App().OpenDocumentFile(path) != nullptr;
        global.m_bMultiChannel = modeWas;
        global.m_imageProc = preProcessingWas;
        if (!opened)
            Prompts().Message(korvo::Format("Watershed: the label image was written to %s but could not be opened.",
                                            path.c_str()),
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
    }
    return 1;
}

int CKorvoDoc::ConvertWatershedToCell2D(double maxEdgeLength, bool classifyBoundary)
{
    static const std::string title = "Convert Watershed To Cell2D";
    CImageEntry* entry = GetCurrentEntry();
    // A model document has no label image of its own: its model is not replaced.
    if (!entry || m_isModelDocument) return -1;
    // The label image of the entry's own watershed; outside multi-channel mode an image
    // without one is a label image itself (the saved "W.tif", or one segmented elsewhere).
    const bool multiChannel = IsMultiChannel();
    const Image* source = entry->m_pLabelImage ? entry->m_pLabelImage.get()
                          : multiChannel       ? nullptr
                                               : entry->m_pImage.get();
    if (!source) {
        Prompts().Message(title + ": the image has no label image yet; run the watershed first.",
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
        return -1;
    }
    // The repaired model's file is chosen before anything changes: one that another document
    // of the folder writes as well gives the model the image's whole name, or the conversion
    // is refused here.
    const ConvertedModelNames names(*this);
    std::string renamed, refused;
    const std::string modelName =
        names.NameFor(entry->m_strPath, entry->m_pModel ? entry->m_pModel->m_FileName : std::string(), renamed, refused);
    if (modelName.empty()) {
        Prompts().Message(title + ": " + refused, korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return -1;
    }
    // The repaired model written before (and perhaps edited since) is replaced only when the
    // user says so, and before anything is converted.
    {
        std::vector<std::string> all = names.CommandModels();
        all.push_back(modelName);
        const std::string target = CCheckFixMesh::WrittenPaths({modelName}, all).front();
        if (!AskBeforeReplacing(Prompts(), title, ExistingPaths({target}), "keeps it as it was and converts nothing")) {
            App().WriteOutput(title + ": nothing was converted; " + target + " is kept as it was.\n");
            return -1;
        }
    }
    // The conversion cleans the label image in place: it works on a copy, so the entry's
    // image stays as it is.
    std::unique_ptr<Image> labels;
    if (CImageLoader::CopyImage(labels, source) != 0 || !labels) return -1;
    const objectdata& digitisation = entry->m_ObjectData;
    const std::size_t held = digitisation.m_points.size() + digitisation.m_polygons.size() + digitisation.m_edges.size();
    if (held > 0 && !Prompts().AskYesNo(korvo::Format("%s removes the %d points, %d polygons and %d edges of %s. Continue?",
                                                      title.c_str(), static_cast<int>(digitisation.m_points.size()),
                                                      static_cast<int>(digitisation.m_polygons.size()),
                                                      static_cast<int>(digitisation.m_edges.size()),
                                                      entry->m_strName.c_str())))
        return -1;

    // The conversion, the repair and the writing of the model run on a worker under a progress
    // window with Cancel (a small segment length makes millions of nodes). They work on a
    // model of their own: the entry's model and points change only when all is done, so a
    // Cancel, or a refusal, leaves them as they were.
    HeldMessages said;
    CWatershedToModel conversion;
    conversion.SetPrompts(&said);
    std::unique_ptr<CMekonData> model;
    // Named as the conversion of all the images names it: converted one at a time, images of
    // the set, or of two documents of one folder, whose names differ only by "C1"/"C4" still
    // keep apart.
    CCheckFixMesh repair;
    repair.SetCommandModels(names.CommandModels());
    int converted = -1, repaired = -1;
    bool cancelled = false, stoppedBetween = false;
    {
        ProgressSession session(App(), title);
        ProgressState& state = session.State();
        state.SetRange(0, 1000, 1);
        state.SetText(title + "...");
        // Thousandths: the conversion the first 400, the repair up to 900, the writing the rest.
        auto report = [&state](int from, int to) {
            return [&state, from, to](double done) {
                state.SetPos(from + static_cast<int>(done * (to - from)));
                return !state.Cancelled();
            };
        };
        conversion.SetProgress(report(0, 400));
        repair.SetProgress(report(400, 900));
        const double sequence = static_cast<double>(entry->m_nSequenceNumber);
        session.Run([&](korvo::Progress&) {
            converted = conversion.ConvertToModel(labels.get(), nullptr, model, maxEdgeLength, sequence);
            if (converted != 1 || !model) return;
            if (state.Cancelled()) {
                stoppedBetween = true;
                return;
            }
            // Repaired (shape points become nodes, coincident nodes move apart), held as a
            // deformable rectangle when asked, and written into "MekonSlices" beside the
            // model's file, which is named after the image unless it names a model file already.
            model->m_FileName = modelName;
            repaired = repair.CheckAndFixMeshes({model.get()}, false, classifyBoundary);
            state.SetPos(1000);
        });
        // A Cancel once the model is written comes too late: the work is kept.
        cancelled = stoppedBetween || converted == CWatershedToModel::kCancelled || repaired == CCheckFixMesh::kCancelled;
    }
    said.Replay(Prompts());
    if (cancelled || converted != 1 || !model) return -1;   // a refusal is told by the conversion

    CWatershedToModel::ClearDigitisation(entry->m_ObjectData);
    entry->m_pModel = std::move(model);
    SetModifiedFlag();
    // The conversion merged the label image's isolated pixels into their neighbours on its
    // copy; the label image shown (and saved) is the watershed's own, and keeps them.
    int cleaned = 0;
    for (int y = 0; y < labels->GetHeight(); ++y)
        for (int x = 0; x < labels->GetWidth(); ++x) cleaned += labels->Get(x, y) != source->Get(x, y);
    if (cleaned > 0)
        App().WriteOutput(korvo::Format("%s: %d isolated pixel(s) of the label image were merged into their "
                                        "neighbours for the model; the label image shown and saved keeps them.\n",
                                        title.c_str(), cleaned));
    UpdateAllViews();
    if (repaired != 1) {
        Prompts().Message(title + ": the repaired model was not written.\n" + repair.LastError(),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error);
        return -1;
    }
    // The renaming is said with the repair's warnings.
    std::string warned = renamed.empty() ? std::string() : renamed + ".";
    for (const std::string& m : repair.Messages()) warned += (warned.empty() ? "" : "\n") + m;
    if (!warned.empty()) Prompts().Message(title + ": " + warned, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
    if (!classifyBoundary)
        App().WriteOutput(title + ": " + UnheldModelNote(repair.WrittenFiles().front()) + "\n");
    return 1;
}

void CKorvoDoc::MarkLayerWalls(Image& image, const LayerMap& layers)
{
    // The largest value marks the walls alone: pixels that hold it already step one below.
    const int full = image.GetFullScaleValue();
    if (full > 0 && full <= 0xFFFF) {
        const auto m = static_cast<std::uint16_t>(full);
        CProcessImage(&image).ReplaceRange(m, m, static_cast<std::uint16_t>(m - 1));
    }
    BurnLayers(image, layers);
}
