#include "app/SaveAs.h"

#include <cctype>
#include <filesystem>

#include "app/CImageChannelControlDlg.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/SeriesCommands.h"
#include "digitizing/CImageEntry.h"
#include "digitizing/GlobalSettings.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "images/CImageLoader.h"
#include "images/CSmartNavigate.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

namespace {

std::string LowerExtension(const std::string& path) {
    std::string extension = korvo::PathExtension(path);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

std::string SaveAsFilter(bool modelDocument) {
    return modelDocument ? "Mekon FE Files (*.txt);;SVG Pictures (*.svg);;AVI Movie Files (*.avi)"
                         : "TIFF Files (*.tif);;JPEG Files (*.jpg);;SVG Pictures (*.svg);;AVI Movie Files (*.avi)";
}

SaveAsPlan PlanSaveAs(bool modelDocument, const std::string& chosen) {
    SaveAsPlan plan;
    plan.m_path = chosen;
    const std::string extension = LowerExtension(chosen);
    if (extension == "wmf") {
        // No Windows metafiles here: the picture is an SVG picture under the name with ".svg".
        plan.m_path = korvo::PathBeforeLastDot(chosen) + ".svg";
        plan.m_write = SaveAsWrite::Picture;
    } else if (extension == "svg") {
        plan.m_write = SaveAsWrite::Picture;
    } else if (extension == "avi") {
        plan.m_write = SaveAsWrite::Movie;
    } else if (modelDocument) {
        plan.m_write = SaveAsWrite::Model;
    } else {
        // The image is written under the chosen name without its extension, followed by the
        // extension of its format: JPEG for ".jpg", TIFF for anything else ("shot.bmp" ->
        // "shot.tif"). A name whose "extension" is a number ("run.0001") keeps it: the number
        // is the image's place in its series.
        plan.m_write = SaveAsWrite::Image;
        plan.m_jpeg = extension == "jpg";
        const bool numbered =
            !extension.empty() && extension.find_first_not_of("0123456789") == std::string::npos;
        const std::string title = extension.empty() || numbered ? chosen : korvo::PathBeforeLastDot(chosen);
        plan.m_path = CImageLoader::SaveFileName(title, plan.m_jpeg ? kFormatJpeg : kFormatTiff);
    }
    return plan;
}

namespace {

void AddFrame(SaveAsMovieFrames& frames, const CImageEntry* e, bool modelDocument) {
    if (modelDocument) {
        if (!e->m_pModel) return;
        frames.m_models.push_back(e->m_pModel.get());
        frames.m_names.push_back(e->m_strName);
    } else {
        if (!e->m_pImage) return;
        frames.m_images.push_back(e->m_pImage.get());
        frames.m_titles.push_back(e->m_strName);
        MeshPointsAndPolygons record;
        e->m_ObjectData.GetPointsAndPolygons(record);
        AviDigitisation d;
        for (const auto& [id, p] : record.points) d.m_points[id] = {p.x, p.y};
        d.m_polygons = record.polygons;
        frames.m_digitisations.push_back(std::move(d));
    }
}

// One file of the set read as the document reads it: a model centred as the document's
// setting says, an image pre-processed as a loaded image is (a file of a channel set composed
// of its channels), each with its digitisation.
std::shared_ptr<CImageEntry> ReadSetFile(const CKorvoDoc& doc, const std::string& path, std::string& error) {
    const GlobalSettings& g = doc.App().m_GlobalSettings;
    std::shared_ptr<CImageEntry> entry(LoadSeriesEntry(doc, path, !CKorvoDoc::IsModelFile(path), error).release());
    if (!entry) return nullptr;
    if (CKorvoDoc::IsModelFile(path)) {
        if (g.m_bCentreModel) {
            auto model = std::make_unique<CMekonData>(korvo::ToForwardSlashes(path));
            model->m_HistoryRow = false;
            if (model->LoadModel(true) != 3) {
                error = path + ": not a model file that can be read";
                return nullptr;
            }
            entry->m_pModel = std::move(model);
        }
    } else if (doc.IsMultiChannel()) {
        // The frame of a file of a channel set is its composite, as the window shows the file
        // on show (its named channel alone, grey, was filmed for the others).
        if (std::unique_ptr<Image> composite = ComposeChannelFile(doc, path)) entry->m_pImage = std::move(composite);
    } else if (entry->m_pImage) {
        std::vector<std::string> skipped;
        CKorvoDoc::PreProcessLoadedImage(g, entry->m_pImage, &skipped);
    }
    return entry;
}

}  // namespace

SaveAsMovieFrames GatherSaveAsFrames(const CKorvoDoc& doc) {
    SaveAsMovieFrames frames;
    const bool modelDocument = doc.m_isModelDocument != 0;
    const CImageEntry* current = doc.GetCurrentEntry();
    std::vector<std::string> names;
    if (doc.m_navigationOn && doc.m_navigator) doc.m_navigator->ListAllNames(names);
    if (names.size() > 1) {
        for (const std::string& name : names) {
            if (current && korvo::ToForwardSlashes(current->m_strPath) == korvo::ToForwardSlashes(name)) {
                AddFrame(frames, current, modelDocument);
                continue;
            }
            std::string error;
            std::shared_ptr<CImageEntry> entry = ReadSetFile(doc, name, error);
            if (!entry) {
                frames.m_skipped.push_back(error);
                continue;
            }
            AddFrame(frames, entry.get(), modelDocument);
            frames.m_loaded.push_back(std::move(entry));
        }
        return frames;
    }
    for (int k = 0; k < doc.GetEntryCount(); ++k)
        if (const CImageEntry* e = doc.GetEntry(k)) AddFrame(frames, e, modelDocument);
    return frames;
}

bool RunSaveAs(CKorvoDoc& doc, const GlobalSettings& settings, korvo::Prompts& prompts, const SaveAsHooks& hooks) {
    const CImageEntry* entry = doc.GetCurrentEntry();
    if (!entry) return false;
    const bool modelDocument = doc.m_isModelDocument != 0;
    // The picker offers the entry's own name in its own folder, or in the current folder where
    // its folder is gone (an image made in a temporary folder, such as a difference image):
    // never a folder that no longer exists, where nothing can be saved.
    std::filesystem::path suggested;
    if (!entry->m_strPath.empty()) {
        std::error_code ec;
        // A model document shows a model: one generated on an image is offered as a model file
        // named after the image.
        std::filesystem::path own(korvo::ToForwardSlashes(entry->m_strPath));
        if (modelDocument && !CKorvoDoc::IsModelFile(own.string())) own.replace_extension(".txt");
        if (std::filesystem::is_directory(own.parent_path(), ec)) {
            suggested = own;
        } else {
            const std::string current = doc.App().GetCurrentDir();
            if (!current.empty() && std::filesystem::is_directory(korvo::ToForwardSlashes(current), ec))
                suggested = std::filesystem::path(korvo::ToForwardSlashes(current)) / own.filename();
        }
    }
    const auto chosen = prompts.SaveFile("Save As", suggested, SaveAsFilter(modelDocument));
    if (!chosen) return false;
    const SaveAsPlan plan = PlanSaveAs(modelDocument, chosen->string());
    // The picker asked about the name typed; a file written under another name (an image's
    // extension replaced by its format's, a metafile name made an SVG picture's) could replace
    // an unrelated earlier file there, so that one is asked about too.
    {
        std::string written = plan.m_path;
        if (plan.m_write == SaveAsWrite::Image)
            written = CImageLoader::SaveFileName(plan.m_path, plan.m_jpeg ? kFormatJpeg : kFormatTiff);
        std::error_code ec;
        if (korvo::ToForwardSlashes(written) != korvo::ToForwardSlashes(chosen->string()) &&
            std::filesystem::exists(written, ec) &&
            !prompts.AskYesNo("Save As writes " + written + " (not " + chosen->string() +
                              "), and that file already exists.\nDo you want to replace it?"))
            return false;
    }
    auto fail = [&prompts](const std::string& text) {
        prompts.Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
        return false;
    };
    auto failIf = [&fail](const std::string& error) { return error.empty() ? true : fail(error); };
    // A file written under another name than the one chosen is named: the user looks for the
    // name typed.
    auto tellRenamed = [&prompts, &chosen](const std::string& written, const std::string& why) {
        if (korvo::ToForwardSlashes(written) == korvo::ToForwardSlashes(chosen->string())) return;
        prompts.Message("Save As: written to " + written + ", not to " + chosen->string() + ": " + why + ".",
                        korvo::PromptButtons::Ok, korvo::PromptIcon::Information, "Korvo");
    };
    switch (plan.m_write) {
        case SaveAsWrite::Picture:
            if (!hooks.m_picture) return fail("There is no view whose picture could be written to " + plan.m_path);
            if (!failIf(hooks.m_picture(plan.m_path))) return false;
            tellRenamed(plan.m_path, "Windows metafiles are not written here; the picture is an SVG picture");
            return true;
        case SaveAsWrite::Movie: {
            if (!hooks.m_movie) return fail("Movies cannot be written here: " + plan.m_path);
            const SaveAsMovieFrames frames = GatherSaveAsFrames(doc);
            if (!failIf(hooks.m_movie(plan.m_path, frames))) return false;
            if (frames.m_skipped.empty()) return true;
            // The movie is made of the files that could be read; the others are named.
            std::string text = "The movie " + plan.m_path + " was made without these files of the set:";
            for (const std::string& why : frames.m_skipped) text += "\n" + why;
            prompts.Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
            return true;
        }
        case SaveAsWrite::Model: {
            if (!entry->m_pModel) return fail("The current entry has no model to write to " + plan.m_path);
            // A model that is no file yet (a generated one is named "Generate") becomes the file
            // it is saved as: its step row and its later outputs go beside that file, not into
            // "Generate.xls" in the folder the program started in.
            CMekonData& model = *entry->m_pModel;
            std::error_code missing;
            const std::string before = model.m_FileName;
            if (!model.m_FileName.empty() && !std::filesystem::is_regular_file(model.m_FileName, missing))
                model.m_FileName = plan.m_path;
            // The file is read back by the model reader before it replaces the target, as the
            // converters and generators do: a model the reader would refuse (values an edit
            // pushed beyond what the file holds) is not written, and the earlier file stays.
            std::string error;
            if (WriteLoadableModelFile(model, plan.m_path, false, &error) != 1) {
                model.m_FileName = before;
                return fail("Save: " + (error.empty() ? "the model could not be written to " + plan.m_path : error) +
                            "\nAn earlier file of that name is kept as it was.");
            }
            // A model document of one model holds nothing else: once that model is written,
            // closing it loses nothing. With more entries, the others' changes are not saved.
            int loaded = 0;
            for (int k = 0; k < doc.GetEntryCount(); ++k) loaded += doc.GetEntry(k) != nullptr;
            if (loaded == 1) doc.SetModifiedFlag(false);
            return true;
        }
        case SaveAsWrite::Image: {
            if (!entry->m_pImage) return fail("The current entry has no image to write to " + plan.m_path);
            entry->m_pImage->SetFileFormat(plan.m_jpeg ? kFormatJpeg : kFormatTiff);
            const int result =
                doc.m_imageLoader.SaveImage(entry->m_pImage.get(), plan.m_path,
                                            plan.m_jpeg ? settings.m_nJpegQuality : 100,
                                            plan.m_jpeg ? false : settings.m_bLzwCompress);
            if (result != CImageLoader::kSaved) {
                // The loader's cause names the file first ("<file>: ..."): told once, after it.
                const std::string target = CImageLoader::SaveFileName(plan.m_path, entry->m_pImage->GetFileFormat());
                std::string cause = doc.m_imageLoader.GetLastError();
                if (cause.rfind(target + ": ", 0) == 0) cause.erase(0, target.size() + 2);
                return fail("The image could not be written to " + target + (cause.empty() ? "" : ": " + cause));
            }
            tellRenamed(CImageLoader::SaveFileName(plan.m_path, entry->m_pImage->GetFileFormat()),
                        plan.m_jpeg ? "a JPEG image takes the extension \".jpg\""
                                    : "an image is saved as a TIFF image (\".tif\"), or as a JPEG image under a "
                                      "\".jpg\" name");
            // The image shown is in the file written: closing the document, or stepping away,
            // loses nothing of it. The document keeps its file's name (the file written is a
            // copy); a model it holds may carry changes of its own, so then the mark stays.
            if (CImageEntry* shown = doc.GetCurrentEntry()) shown->m_bImageChanged = false;
            int loaded = 0;
            for (int k = 0; k < doc.GetEntryCount(); ++k) loaded += doc.GetEntry(k) != nullptr;
            if (loaded == 1 && !entry->m_pModel) doc.SetModifiedFlag(false);
            return true;
        }
    }
    return false;
}
