#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "images/CAviCreator.h"

class CImageEntry;
class CKorvoDoc;
class CMekonData;
struct GlobalSettings;
class Image;
namespace korvo {
class Prompts;
}

// The "Save As" of a document window, without the window: which file kinds are offered, what
// a chosen name writes, and the writing of models and images. The picture of the view and the
// movie frames need the drawing layer; the window hands those in as hooks.

// What a chosen name writes.
enum class SaveAsWrite { Picture, Movie, Model, Image };

struct SaveAsPlan {
    SaveAsWrite m_write = SaveAsWrite::Image;
    std::string m_path;    // the file written (a Windows metafile name becomes an SVG picture's)
    bool m_jpeg = false;   // Image: JPEG at the settings' quality; otherwise TIFF
};

// The frames of a movie of the document: its models and their entry names (a model
// document), or its images with their titles and digitisations (an image document). Entries
// without a model (or image) are left out.
struct SaveAsMovieFrames {
    std::vector<CMekonData*> m_models;
    std::vector<std::string> m_names;
    std::vector<const Image*> m_images;
    std::vector<std::string> m_titles;
    std::vector<AviDigitisation> m_digitisations;
    // The entries read from the files of a set for the movie alone (a document opened from a
    // file keeps one image at a time): the frames point into them.
    std::vector<std::shared_ptr<CImageEntry>> m_loaded;
    // The files of the set that could not be read, each naming the file and why.
    std::vector<std::string> m_skipped;
};

// Writes what needs the drawing layer; each returns an empty text when written, else the
// message for the user.
struct SaveAsHooks {
    std::function<std::string(const std::string& path)> m_picture;
    std::function<std::string(const std::string& path, const SaveAsMovieFrames& frames)> m_movie;
};

// The file-picker filter: engine model files, pictures and movies for a model document; TIFF
// and JPEG images, pictures and movies for an image document.
std::string SaveAsFilter(bool modelDocument);

// What the chosen name writes, by its extension (any case): ".svg" (and ".wmf", written as
// ".svg") a picture of the view, ".avi" a movie of every entry; otherwise the current model
// (model document) or the current image, JPEG for ".jpg" and TIFF for anything else, under the
// chosen name with its extension replaced by the format's (".jpg", ".tif"); an extension of
// digits alone ("run.0001") is kept and the format's added.
SaveAsPlan PlanSaveAs(bool modelDocument, const std::string& chosen);

// A document opened from a file (navigation) holds one image of its set at a time: its movie
// is made of every file of the set as the "(All Images)" commands visit them, each read for
// the movie (the current one as the document holds it, unsaved edits and all).
SaveAsMovieFrames GatherSaveAsFrames(const CKorvoDoc& doc);

// Asks for the name through the prompts (title "Save As") and writes the current entry of
// `doc` as the plan says. A failure is told through the prompts as an error message. False
// when nothing was written (cancelled, no current entry, or failed).
bool RunSaveAs(CKorvoDoc& doc, const GlobalSettings& settings, korvo::Prompts& prompts, const SaveAsHooks& hooks);
