// The digitizing tool's steps on the current image: seeds from the membrane image, the
// flood into a label image, and the label image into a Cell2D model.

#include <memory>
#include <string>
#include <vector>

#include "app/CImageEntry.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ImagePreProcessing.h"
#include "conversion/CWatershedToModel.h"
#include "engine/model/CMekonData.h"
#include "images/CImageLoader.h"
#include "images/CWatershedAlg.h"
#include "images/Image.h"
#include "platform/Format.h"
#include "platform/Prompts.h"

namespace {

void RemovePolygons(objectdata& digitisation)
{
    digitisation.m_polygons.clear();
    digitisation.m_pointPolygons.clear();
    digitisation.m_highlightedPolygon = digitisation.m_previousHighlightedPolygon = -1;
    digitisation.m_polygonInProgress.clear();
}

// The application's progress window for one step on an image, in thousandths; closed by
// Finish (or by a Cancel).
struct StepProgress {
    CKorvoApp& app;
    const char* what;
    bool Report(long long done, long long total) const {
        if (!app.m_workProgress || total <= 0) return true;
        return app.m_workProgress(what, static_cast<int>(done * 1000 / total), 1000);
    }
    void Finish() const {
        if (app.m_workProgress) app.m_workProgress(what, 1000, 1000);
    }
};

}  // namespace

int CKorvoDoc::CreateSeedsFromImage(int diameter)
{
    CImageEntry* entry = GetCurrentEntry();
    if (!entry || !entry->m_pImage) return -1;
    CWatershedAlg alg(&Prompts());
    std::unique_ptr<Image> seedImage = alg.PrepareSeedImage(*entry->m_pImage, diameter);
    if (!seedImage) {
        Prompts().Message("Create Seeds: there is not memory enough for a copy of the image.", korvo::PromptButtons::Ok,
                          korvo::PromptIcon::Error);
        return -1;
    }
    std::vector<WatershedSeed> seeds;
    const StepProgress progress{App(), "Create Seeds"};
    alg.SetProgress([&progress](long long done, long long total) { return progress.Report(done, total); });
    const int found = alg.CreateSeeds(*seedImage, seeds);
    if (found == -2) return -1;   // cancelled: the points stay
    progress.Finish();
    if (found < 0) return -1;     // told by the algorithm; the points stay
    objectdata& digitisation = entry->m_ObjectData;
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
    SetModifiedFlag();
    UpdateAllViews();
    return static_cast<int>(seeds.size());
}

int CKorvoDoc::WatershedCurrentImage()
{
    CImageEntry* entry = GetCurrentEntry();
    if (!entry || !entry->m_pImage) return -1;
    const GlobalSettings& settings = App().m_GlobalSettings;
    const bool multiChannel = settings.m_bMultiChannel && entry->m_pChannelImage[0];
    const Image& source = multiChannel ? *entry->m_pChannelImage[0] : *entry->m_pImage;

    std::unique_ptr<Image> copy;
    if (CImageLoader::CopyImage(copy, &source) != 0 || !copy) {
        Prompts().Message("Watershed: there is not memory enough for a copy of the image.", korvo::PromptButtons::Ok,
                          korvo::PromptIcon::Error);
        return -1;
    }
    ApplyImageProcSettings(settings.m_imageProc, copy);

    CWatershedAlg alg(&Prompts());
    std::map<int, ZPoint>& points = entry->m_ObjectData.m_points;
    std::unique_ptr<Image> marked = alg.MarkSeeds(*copy, points);
    if (!marked) return -1;
    const StepProgress progress{App(), "Watershed"};
    bool cancelled = false;
    alg.SetProgress([&progress, &cancelled](long long done, long long total) {
        cancelled = !progress.Report(done, total);
        return !cancelled;
    });
    std::unique_ptr<Image> labels = alg.Flood(*marked, points, settings.m_bAdjustSeeds);
    if (!cancelled) progress.Finish();
    if (!labels) return -1;   // told by the algorithm, or cancelled
    alg.MarkRegions(*labels, points);
    CWatershedAlg::RemoveIsolatedPixels(*labels);

    std::string path;
    if (multiChannel && !entry->m_strChannelPath[3].empty()) {
        path = entry->m_strChannelPath[3];
    } else {
        const std::size_t slash = entry->m_strPath.find_last_of("/\\");
        const std::size_t dot = entry->m_strPath.rfind('.');
        const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        path = (hasExtension ? entry->m_strPath.substr(0, dot) : entry->m_strPath) + "W.tif";
    }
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
    if (multiChannel) entry->m_pChannelImage[3] = std::move(labels);
    SetModifiedFlag();
    return 1;
}

int CKorvoDoc::ConvertWatershedToCell2D(double maxEdgeLength)
{
    CImageEntry* entry = GetCurrentEntry();
    if (!entry) return -1;
    if (!entry->m_pLabelImage) {
        Prompts().Message("Convert Watershed To Cell2D: the image has no label image yet; run the watershed first.",
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Warning);
        return -1;
    }
    // The conversion cleans the label image in place: it works on a copy, so the entry's label
    // image stays as the watershed left it.
    std::unique_ptr<Image> labels;
    if (CImageLoader::CopyImage(labels, entry->m_pLabelImage.get()) != 0 || !labels) return -1;
    CWatershedToModel conversion;
    conversion.SetPrompts(&Prompts());
    if (conversion.ConvertToModel(labels.get(), &entry->m_ObjectData, entry->m_pModel, maxEdgeLength,
                                  static_cast<double>(entry->m_nSequenceNumber)) != 1)
        return -1;   // told by the conversion
    SetModifiedFlag();
    UpdateAllViews();
    return 1;
}
