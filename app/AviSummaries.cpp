/*
 * Makes AVI movies from series of image files, computes strain rates over fixed views of a
 * recording, and binds the commands that start both. Each movie path lists its files, plans the
 * output names, settles the question of replacing earlier movies, and then loads and writes on a
 * worker. WriteMovie is the common end of both movie paths and reports 1, 0 or -1, which the
 * callers turn into a count and a list of failures. The worker touches no window: its lines are
 * gathered in a list that is written out after the progress session has ended. Strain rates go
 * through a temporary document for each view instead, with the digitisation folder switched before
 * any path is worked out.
 */
#include "app/AviSummaries.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/AskBeforeReplacing.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/CStrainCalc.h"
#include "app/ProgressState.h"
#include "app/TrackingDialogs.h"
#include "app/CommandRegistry.h"
#include "app/DialogHost.h"
#include "app/FileSets.h"
#include "digitizing/CFileIO.h"
#include "digitizing/SavedBeside.h"
#include "digitizing/objectdata.h"
#include "foundation/DirUtil.h"
#include "images/CAviCreator.h"
#include "images/CImageLoader.h"
#include "images/Image.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Progress.h"
#include "platform/Prompts.h"

// The two padding flags become radio indices with the flagged side first: m_bPadLeft true gives
// m_nPadSide 0, false gives 1, and m_bPadTop sets m_nPadEdge the same way. Store must undo exactly
// this mapping.
CAviSettingsDlg::CAviSettingsDlg(const AviSettings& s)
    : m_nCodec(s.m_nCodec), m_nQuality(s.m_nQuality), m_nFrameRate(s.m_nFrameRate), m_nBinning(s.m_nBinning),
      m_nKeyFrameEvery(s.m_nKeyFrameEvery), m_nOutputSize(s.m_nOutputSize), m_bOutputIsHeight(s.m_bOutputIsHeight ? 1 : 0),
      m_nWarmth(s.m_nWarmth), m_bShowTitles(s.m_bShowTitles ? 1 : 0), m_nFontPointSize(s.m_nFontPointSize),
      m_crFont(s.m_crFont), m_nTitleX(s.m_nTitleX), m_nTitleY(s.m_nTitleY), m_bTitleFromTop(s.m_bTitleFromTop ? 1 : 0),
      m_bUseTitleText(s.m_bUseTitleText ? 1 : 0), m_strTitle(s.m_strTitle), m_nPadSide(s.m_bPadLeft ? 0 : 1),
      m_nPadEdge(s.m_bPadTop ? 0 : 1), m_nPadValue(s.m_nPadValue), m_bShowDigitisation(s.m_bShowDigitisation ? 1 : 0),
      m_nLineWidth(s.m_nLineWidth), m_crLine(s.m_crLine), m_nVertexRadius(s.m_nVertexRadius), m_crVertex(s.m_crVertex) {}

// Copies the values back unchecked, so Validate has to return "" before this is called, as the
// settings command does.
void CAviSettingsDlg::Store(AviSettings& s) const {
    // Any nonzero control value is stored as 1, so the settings hold 0 or 1 whatever the dialog
    // left in the field.
    auto flag = [](int v) { return static_cast<std::uint8_t>(v ? 1 : 0); };
    s.m_nCodec = m_nCodec;
    s.m_nQuality = m_nQuality;
    s.m_nFrameRate = m_nFrameRate;
    s.m_nBinning = m_nBinning;
    s.m_nKeyFrameEvery = m_nKeyFrameEvery;
    s.m_nOutputSize = m_nOutputSize;
    s.m_bOutputIsHeight = flag(m_bOutputIsHeight);
    s.m_nWarmth = m_nWarmth;
    s.m_bShowTitles = flag(m_bShowTitles);
    s.m_nFontPointSize = m_nFontPointSize;
    s.m_crFont = m_crFont;
    s.m_nTitleX = m_nTitleX;
    s.m_nTitleY = m_nTitleY;
    s.m_bTitleFromTop = flag(m_bTitleFromTop);
    s.m_bUseTitleText = flag(m_bUseTitleText);
    s.m_strTitle = m_strTitle;
    // Index 0 means left here and top on the next line, the reverse of the constructor's mapping:
    // m_nPadSide 1 stores m_bPadLeft as 0.
    s.m_bPadLeft = flag(m_nPadSide == 0);
    s.m_bPadTop = flag(m_nPadEdge == 0);
    s.m_nPadValue = m_nPadValue;
    s.m_bShowDigitisation = flag(m_bShowDigitisation);
    s.m_nLineWidth = m_nLineWidth;
    s.m_crLine = m_crLine;
    s.m_nVertexRadius = m_nVertexRadius;
    s.m_crVertex = m_crVertex;
}

// Returns the message for the first field that fails, or "" when the checks pass. The two fields
// with an upper bound are tested first, then those that must merely not be negative.
std::string CAviSettingsDlg::Validate() const {
    if (m_nQuality < 0 || m_nQuality > 10000) return "Quality (0-10000) must lie between 0 and 10000";
    if (m_nWarmth < 0 || m_nWarmth > 255) return "Warmth Factor must lie between 0 and 255";
    const std::pair<int, const char*> unsignedFields[] = {
        {m_nCodec, "type"}, {m_nFrameRate, "Frame Rate (fps)"}, {m_nBinning, "Image Binning"},
        {m_nKeyFrameEvery, "Key Frame Every"}, {m_nFontPointSize, "Font Point Size"}, {m_nTitleX, "Location X"},
        {m_nTitleY, "Location Y"}, {m_nPadValue, "Padding Value"}, {m_nLineWidth, "Line Width"},
        {m_nVertexRadius, "Vertex Radius"}};
    // The label is put straight into the message, so a Line Width of -1 gives "Line Width must not
    // be negative"; zero passes.
    for (const auto& [value, name] : unsignedFields)
        if (value < 0) return std::string(name) + " must not be negative";
    return {};
}

// The new row goes to the top of the list, which is also the order in which GenerateAviSummaries
// works through the rows. The indices of the rows already there move up by one.
void CAviSummariesDlg::Add() {
    m_rows.insert(m_rows.begin(), AviSummaryRow{m_strNameFilter, m_nStart, m_nEnd});
}

// An index outside the list, such as -1 when no row is chosen, leaves the rows as they are.
void CAviSummariesDlg::Delete(int row) {
    if (row >= 0 && row < static_cast<int>(m_rows.size())) m_rows.erase(m_rows.begin() + row);
}

// Copies the row into the edit fields without linking the two: changing the fields afterwards does
// not alter the row, and Add inserts a further one.
void CAviSummariesDlg::Select(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    m_strNameFilter = m_rows[row].m_nameFilter;
    m_nStart = m_rows[row].m_start;
    m_nEnd = m_rows[row].m_end;
}

// Adds the rows of a tissue file to those already listed. On failure the rows stay untouched,
// because the file is read into a separate vector first.
bool CAviSummariesDlg::LoadFromFile(const std::string& path, std::string& error) {
    CFileIO io;
    std::vector<CTissueAVIData> read;
    if (!io.ReadTissueFile(path, read)) {
        error = "The tissue file cannot be read: " + io.LastError();
        return false;
    }
    // Set on success too: a file that was read may still leave a remark in LastError, so callers
    // must go by the return value and not by whether `error` is empty.
    error = io.LastError();
    std::vector<AviSummaryRow> rows;
    // Entries without a name filter are dropped. The rest go in front as one block, so they keep
    // the file's order: A, B read into a list holding C gives A, B, C.
    for (const CTissueAVIData& d : read)
        if (!d.m_nameFilter.empty()) rows.push_back({d.m_nameFilter, d.m_startTime, d.m_endTime});
    m_rows.insert(m_rows.begin(), rows.begin(), rows.end());
    return true;
}

// Suffixes that are appended to the name of the root folder to form an image name prefix and a
// movie name. Their order is the order in which the movies are made, and so decides which exist
// after a cancel. The list is static, so the returned reference stays valid between calls.
const std::vector<std::string>& AviSummaryViews() {
    static const std::vector<std::string> views = {
        "_T000_P090", "_T120_P064", "_T300_P064", "_T000_P039", "_T196_P039", "_T051_P013",
        "_T180_P013", "_T309_P013", "_T000_P-13", "_T180_P-13", "_T000_P-39", "_T065_P-39",
        "_T262_P-39", "_T000_P-60", "_T000_P000", "_T000_P030", "_T000_P075", "_T030_P055",
        "_T330_P055", "_T180_P000", "_T180_P030", "_T180_P075", "_T090_P055", "_T270_P055"};
    return views;
}

// The folder follows the global object data settings at the moment of the call, so changing them
// changes the answer for the same image. Just the last extension is exchanged: "cells.0001.tif"
// becomes "cells.0001.O", which keeps numbered images apart.
std::string ObjectDataPathOf(const CKorvoApp& app, const std::string& imagePath) {
    const GlobalSettings& g = app.m_GlobalSettings;
    const std::string folder =
        ImageDataFolder(imagePath, g.m_bObjectDataUseImagePath != 0, g.m_strObjectDataShortName, g.m_strObjectDataDir);
    return korvo::JoinPath(folder, korvo::PathStemLastDot(korvo::PathFileName(imagePath)) + ".O");
}

namespace {

// Where the lines for the output window go: the window itself, or a list that a worker fills
// and the window's thread writes out afterwards.
using Say = std::function<void(const std::string&)>;

// Writes one movie; "Created AVI = " follows only a movie that was written. 1, 0 or -1 (then
// `why` names the movie and the cause, when given).
int WriteMovie(CKorvoApp& app, const Say& say, const std::string& path, const std::vector<std::unique_ptr<Image>>& owned,
               const std::vector<std::string>& captions, const std::vector<AviDigitisation>* digitisations,
               std::string* why = nullptr) {
    // No image is not a failure: 0 is returned before a creator exists, so `path` is not used and
    // an earlier movie of that name is not touched.
    if (owned.empty()) return 0;
    std::vector<const Image*> images;
    // Borrowed pointers: `owned` keeps the images and must stay unchanged until WriteOverlayFrames
    // has returned.
    for (const auto& image : owned) images.push_back(image.get());
    CAviCreator creator;
    // The sink holds `say` by reference, which is sound because the creator is a local that ends
    // before the caller's `say` does.
    creator.SetLogSink([&say](const std::string& line) { say(line + "\n"); });
    std::unique_ptr<CAviFrameOverlay> overlay;
    // The factory is optional; without one the creator is handed a null overlay.
    if (app.m_makeAviOverlay) overlay = app.m_makeAviOverlay();
    const int result = creator.WriteOverlayFrames(path, images, app.m_AviSettings, &captions, digitisations, overlay.get());
    if (result == CAviCreator::kWritten) {
        say("Created AVI = " + path + "\n");
        return 1;
    }
    if (result == CAviCreator::kEmptyList) return 0;
    say("The AVI movie " + path + " was not written: " + creator.GetLastError() + "\n");
    // Filled in on this path alone, so callers read `why` when the result is negative and not
    // otherwise.
    if (why) *why = path + ": " + creator.GetLastError();
    return -1;
}

// Shows one message for the whole command instead of one for each movie. It opens a prompt, so the
// commands call it after their worker has finished.
void TellFailures(CKorvoApp& app, const std::vector<std::string>& failed) {
    if (failed.empty()) return;
    std::string text = "These movies could not be written:";
    for (const std::string& f : failed) text += "\n" + f;
    app.Prompts().Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
}

}  // namespace

// Makes one movie for each row of the dialog and returns how many were written. It goes over the
// rows twice: first to work out the output names and ask about them, then on the worker to load
// and write. That way no question has to be asked while the worker runs.
int GenerateAviSummaries(CKorvoApp& app, const CAviSummariesDlg& dialog) {
    // As "OK" does: an empty root is no folder the user chose, only whichever is current.
    if (dialog.m_strRootDir.empty()) {
        app.Prompts().Message("No Data Root Directory was given: no movie was written", korvo::PromptButtons::Ok,
                              korvo::PromptIcon::Warning, "Korvo");
        return 0;
    }
    // The rows' movies are read and written on a worker under a progress window with Cancel;
    // its lines for the output window are written out once it is done.
    const DirUtil dir;
    int written = 0;
    std::vector<std::string> failed, lines;
    // Collects into `lines`, which belongs to this function; it is read again only after the
    // progress session's scope has closed.
    const Say say = [&lines](const std::string& text) { lines.push_back(text); };
    const int rows = static_cast<int>(dialog.m_rows.size());
    // A row's movie written before (or a file of that name) is replaced only when the user says
    // so; its name is that of the row's last file, as the movie written below takes it.
    std::vector<std::string> planned(rows);
    // Keeps `planned` parallel to the rows: a row that matches no file leaves "" at its index,
    // which both OutputsKeptApart and ExistingPaths pass over. For a last file "emb.0007.tif" the
    // two stem cuts give "emb.0007" and then "emb", so the movie is "emb.avi" in the root folder.
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string> files;
        dir.FindNumberedFiles(files, dialog.m_strRootDir, dialog.m_rows[r].m_nameFilter, dialog.m_rows[r].m_start,
                              dialog.m_rows[r].m_end);
        if (!files.empty())
            planned[r] = korvo::JoinPath(dialog.m_strRootDir, korvo::PathStemLastDot(korvo::PathStemLastDot(
                                                                  korvo::PathFileName(files.back()))) + ".avi");
    }
    // Checked before the question about replacing, so the user is not asked about a command that
    // will be refused anyway.
    if (!OutputsKeptApart(app.Prompts(), "Create AVI Summaries", planned)) return 0;
    // Taken once, before the first movie is written. It therefore names files from before this
    // run, and a movie the run itself has just made does not count as an earlier one.
    const std::vector<std::string> earlier = ExistingPaths(planned);
    const bool replace = AskBeforeReplacing(app.Prompts(), "Create AVI Summaries", earlier,
                                            "keeps them and writes no movie of their rows");
    {
        // The inner scope ends the progress session before the lines are written out and the
        // failures are told.
        ProgressSession session(app, "Create AVI Summaries");
        session.State().SetRange(0, rows, 1);
        session.State().SetText("Create AVI Summaries...");
        session.Run([&](korvo::Progress& progress) {
            for (int r = 0; r < rows; ++r) {
                const AviSummaryRow& row = dialog.m_rows[r];
                // Looked at between rows, so the movie in hand is finished first. Movies written
                // before the cancel stay on disk and are counted in the result.
                if (progress.Cancelled()) {
                    say("Create AVI Summaries was cancelled before the row " + row.m_nameFilter + "\n");
                    return;
                }
                progress.SetText("Create AVI Summaries: " + row.m_nameFilter);
                // After a No just the rows whose planned movie was there at the start are passed
                // over; the other rows still get theirs. The step keeps the progress bar in line
                // with the row count.
                if (!replace && std::find(earlier.begin(), earlier.end(), planned[r]) != earlier.end()) {
                    say("The movie " + planned[r] + " is kept as it was: no movie of the row " + row.m_nameFilter +
                        " was written\n");
                    progress.Step();
                    continue;
                }
                std::vector<std::string> files;
                dir.FindNumberedFiles(files, dialog.m_strRootDir, row.m_nameFilter, row.m_start, row.m_end);
                // These three vectors share one index: image k is shown with caption k and overlay
                // k. A file that cannot be loaded is skipped before any of them grows, which keeps
                // them in step.
                std::vector<std::unique_ptr<Image>> images;
                std::vector<std::string> captions;
                std::vector<AviDigitisation> overlays;
                std::string titleBase;
                for (const std::string& file : files) {
                    const std::string name = korvo::PathFileName(file);
                    std::unique_ptr<Image> image;
                    CImageLoader loader;
                    // Both are tested because the pointer is used without a further check below.
                    if (loader.LoadImage(image, file) != CImageLoader::kLoaded || !image) {
                        say("The image " + file + " cannot be read; it is left out of the movie\n");
                        continue;
                    }
                    // The name without its last two extensions; a name of one extension
                    // keeps its stem, so the movie is never a bare ".avi".
                    titleBase = korvo::PathStemLastDot(korvo::PathStemLastDot(name));
                    // Starts empty and is added for every loaded image, also when it has no
                    // digitisation; leaving it out would shift the later overlays onto the wrong
                    // frames.
                    AviDigitisation d;
                    objectdata data;
                    korvo::ScriptedPrompts quiet;   // no message box from the worker: the line says it
                    data.m_prompts = &quiet;
                    const std::string odPath = ObjectDataPathOf(app, file);
                    std::error_code ec;
                    // An image without a digitisation file is normal and passes without a line;
                    // one whose file is there but cannot be read is reported, and its frame is
                    // still used.
                    if (std::filesystem::is_regular_file(odPath, ec)) {
                        if (data.ReadObjectData(odPath)) {
                            MeshPointsAndPolygons record;
                            data.GetPointsAndPolygons(record);
                            // The ids stay the keys and just x and y are taken over, since the
                            // overlay is drawn in the image plane.
                            for (const auto& [id, p] : record.points) d.m_points[id] = {p.x, p.y};
                            d.m_polygons = record.polygons;
                        } else {
                            say((data.LastReadError().empty() ? "The digitisation " + odPath + " cannot be read"
                                                              : data.LastReadError()) +
                                "; " + name + " is shown without it\n");
                        }
                    }
                    images.push_back(std::move(image));
                    captions.push_back(name);
                    overlays.push_back(std::move(d));
                }
                // When no image could be loaded titleBase is empty, but then WriteMovie returns 0
                // before it looks at this path.
                const std::string path = korvo::JoinPath(dialog.m_strRootDir, titleBase + ".avi");
                std::string why;
                const int result = WriteMovie(app, say, path, images, captions, &overlays, &why);
                // A result of 0, a row without usable images, counts neither as written nor as
                // failed.
                if (result > 0) ++written;
                else if (result < 0) failed.push_back(why);
                progress.Step();
            }
        });
    }
    // Written on the calling thread in the order the worker produced them; after a cancel this
    // includes the line that names the row it stopped at.
    for (const std::string& line : lines) app.WriteOutput(line);
    TellFailures(app, failed);
    return written;
}

namespace {

// Makes the movie of one view across the time folders and hands every message to `say`, so the
// same code serves a direct call and a worker. For the root "/data/emb" and the view "_T000_P090"
// it looks for images beginning with "emb_T000_P090" and writes "/data/emb/emb_T000_P090.avi". The
// result is WriteMovie's.
int CreateAviSummaryCollecting(CKorvoApp& app, const Say& say, const std::string& root, const std::string& firstTime,
                               const std::string& lastTime, const std::string& view, int every, std::string* why) {
    const std::string rootName = korvo::PathFileName(root);
    std::vector<std::string> files, skipped;
    ListViewFilesOverTime(files, firstTime, lastTime, rootName + view, &skipped);
    // A view the recording does not have at all is one line; a view missing from some time
    // folders names each of them.
    if (files.empty() && !skipped.empty())
        say("No time folder holds a " + rootName + view + " image: no movie of that view\n");
    else
        for (const std::string& folder : skipped)
            say("The time folder " + folder + " holds no " + rootName + view + " image; it is left out\n");
    // Thinned after the reports on missing folders, which thus cover the full time range, and
    // before loading, so that files left out are not read.
    ThinFileList(files, every, 1);
    std::vector<std::unique_ptr<Image>> images;
    std::vector<std::string> captions;
    for (const std::string& file : files) {
        std::unique_ptr<Image> image;
        CImageLoader loader;
        if (loader.LoadImage(image, file) != CImageLoader::kLoaded || !image) {
            say("The image " + file + " cannot be read; it is left out of the movie\n");
            continue;
        }
        images.push_back(std::move(image));
        captions.push_back(korvo::PathFileName(file));
    }
    // No digitisations are passed: unlike the movies of the dialog's rows, these show the images
    // and their captions. With no image loaded WriteMovie returns 0.
    return WriteMovie(app, say, korvo::JoinPath(root, rootName + view + ".avi"), images, captions, nullptr, why);
}

}  // namespace

// Runs on the caller's thread, so its lines go to the output window at once and a failure is told
// here. CreateAviSummariesOfViews calls the collecting function directly instead, because it runs
// on a worker.
int CreateAviSummary(CKorvoApp& app, const std::string& root, const std::string& firstTime, const std::string& lastTime,
                     const std::string& view, int every) {
    const Say say = [&app](const std::string& text) { app.WriteOutput(text); };
    std::string why;
    const int result = CreateAviSummaryCollecting(app, say, root, firstTime, lastTime, view, every, &why);
    if (result < 0) TellFailures(app, {why});
    return result;
}

// Makes a movie for each view of AviSummaryViews that has images, over the time folders found in
// the root, and returns the number written. As with the dialog's rows, names are planned and the
// question is asked before the worker starts.
int CreateAviSummariesOfViews(CKorvoApp& app, const std::string& rootIn, bool* cancelled) {
    // Cleared first so that the early returns below report "not cancelled"; the pointer may be
    // null.
    if (cancelled) *cancelled = false;
    // Separators at the end are cut because the last part of the path is the prefix of the image
    // and movie names: "/data/emb/" must give "emb". The size test leaves a lone "/" as it is.
    std::string root = rootIn;
    while (root.size() > 1 && korvo::IsPathSeparator(root.back())) root.pop_back();
    const DirUtil dir;
    std::string first, last;
    dir.GetFirstAndLastSubdir(root, first, last);
    if (first.empty()) {
        app.Prompts().Message("The folder " + root + " holds no time folders: no movie was written",
                               korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
        return 0;
    }
    // With a single time folder the range runs from that folder to itself.
    if (last.empty()) last = first;
    const auto& views = AviSummaryViews();
    const int total = static_cast<int>(views.size());
    // A movie written before (by an earlier run, or the user's own file of that name) is
    // replaced only when the user says so; No keeps each of them and writes no movie of its view.
    const std::string rootName = korvo::PathFileName(root);
    // Just views with images are planned. An old movie of a view that has none is not asked about,
    // and it is not at risk, since no movie is written for that view.
    std::vector<std::string> planned;
    for (const std::string& view : views) {
        std::vector<std::string> files;
        // Called without the list of skipped folders: the worker lists the files again and reports
        // the gaps there, so each is told once.
        ListViewFilesOverTime(files, first, last, rootName + view);
        if (!files.empty()) planned.push_back(korvo::JoinPath(root, rootName + view + ".avi"));
    }
    if (!OutputsKeptApart(app.Prompts(), "Create AVI Summaries", planned)) return 0;
    const std::vector<std::string> earlier = ExistingPaths(planned);
    const bool replace = AskBeforeReplacing(app.Prompts(), "Create AVI Summaries", earlier,
                                            "keeps them and writes no movie of their views");
    // The path is built by the same JoinPath call as in `planned`, which is why comparing the
    // plain strings is enough.
    const auto kept = [&](const std::string& view) {
        if (replace) return false;
        const std::string path = korvo::JoinPath(root, rootName + view + ".avi");
        return std::find(earlier.begin(), earlier.end(), path) != earlier.end();
    };
    // The movies are read and written on a worker under a progress window with Cancel; its
    // lines for the output window are written out once it is done.
    int written = 0;
    // Kept apart from `cancelled`, which may be null, and needed further down to hold back the
    // message that no image was found.
    bool stopped = false;
    std::vector<std::string> failed, lines;
    {
        ProgressSession session(app, "Create AVI Summaries");
        session.State().SetRange(0, total, 1);
        session.State().SetText("Create AVI Summaries...");
        session.Run([&](korvo::Progress& progress) {
            const Say say = [&lines](const std::string& text) { lines.push_back(text); };
            for (int k = 0; k < total; ++k) {
                if (progress.Cancelled()) {
                    stopped = true;
                    say("Create AVI Summaries was cancelled before the view " + views[k] + "\n");
                    return;
                }
                progress.SetText("Create AVI Summaries: " + korvo::PathFileName(root) + views[k]);
                if (kept(views[k])) {
                    say("The movie " + korvo::JoinPath(root, rootName + views[k] + ".avi") +
                        " is kept as it was: no movie of that view was written\n");
                    progress.Step();
                    continue;
                }
                std::string why;
                // A step of 1 is passed as `every`. The view's messages land in `lines` through
                // this worker's own `say`.
                const int result = CreateAviSummaryCollecting(app, say, root, first, last, views[k], 1, &why);
                if (result > 0) ++written;
                else if (result < 0) failed.push_back(why);
                progress.Step();
            }
        });
    }
    for (const std::string& line : lines) app.WriteOutput(line);
    if (cancelled) *cancelled = stopped;
    TellFailures(app, failed);
    // Says that nothing was found just when that is the reason for the empty result. Failed movies
    // have been told above, a cancel was the user's choice, and after a No the movies that were
    // kept explain why none was written.
    if (written == 0 && failed.empty() && !stopped && (replace || earlier.empty()))
        app.Prompts().Message("No time folder of " + root + " holds a readable image of a view of the movie list (a name "
                              "beginning with " + korvo::PathFileName(root) + "_T000_P090, ...): no movie was written",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
    return written;
}

namespace {

// Why the time folders first..last cannot be gone through ("" when they can): each must be a
// folder, the last one beside the first.
std::string TimeFoldersRefused(const std::string& first, const std::string& last) {
    // Shared by the tests below in place of exceptions: a folder that cannot be examined is
    // reported as not being a folder.
    std::error_code ec;
    // Goes through the addresses so that an empty path can be named by its role; `first` is tested
    // before `last`, and the first problem found is the one returned.
    for (const std::string* folder : {&first, &last})
        if (folder->empty() || !std::filesystem::is_directory(*folder, ec))
            return (folder->empty() ? std::string(folder == &first ? "No first" : "No last") + " time folder was given"
                                    : "The time folder " + *folder + " is not a folder");
    // Compares the parents after resolving links and dots, so that two spellings of one folder
    // agree: "/data/emb/t1" and "/data/emb/../emb/t9" both lie in "/data/emb". Plain strings would
    // refuse that pair.
    if (std::filesystem::weakly_canonical(korvo::PathFolder(first), ec) !=
        std::filesystem::weakly_canonical(korvo::PathFolder(last), ec))
        return "The last time folder " + last + " does not lie beside the first, " + first;
    return {};
}

}  // namespace

// The counterpart of AviSummaryViews for strain rates, a separate and longer list. Its order is
// the order of computation, so after a cancel the views before that point have been gone through.
const std::vector<std::string>& StrainRateViews() {
    static const std::vector<std::string> views = {
        "_T000_P013", "_T000_P-13", "_T000_P-39", "_T000_P039", "_T000_P064", "_T026_P-13", "_T026_P013",
        "_T033_P-39", "_T033_P039", "_T051_P-13", "_T051_P013", "_T060_P064", "_T065_P-39", "_T065_P039",
        "_T077_P-13", "_T077_P013", "_T098_P-39", "_T098_P039", "_T103_P-13", "_T103_P013", "_T120_P064",
        "_T129_P-13", "_T129_P013", "_T131_P-39", "_T131_P039", "_T154_P-13", "_T154_P013", "_T164_P-39",
        "_T164_P039", "_T180_P-13", "_T180_P013", "_T180_P064", "_T196_P-39", "_T196_P039", "_T206_P-13",
        "_T206_P013", "_T229_P-39", "_T229_P039", "_T231_P-13", "_T231_P013", "_T240_P064", "_T257_P-13",
        "_T257_P013", "_T262_P-39", "_T262_P039", "_T283_P-13", "_T283_P013", "_T295_P-39", "_T295_P039",
        "_T300_P064", "_T309_P-13", "_T309_P013", "_T327_P-39", "_T327_P039", "_T334_P-13", "_T334_P013",
        "_T000_P090"};
    return views;
}

// Lists the digitisation files a strain run would store, whether or not they exist yet; the
// command passes them through ExistingPaths. ObjectDataPathOf reads the current settings, so the
// strain folder has to be set before this is called, or the question would be about other files.
std::vector<std::string> StrainRateFiles(const CKorvoApp& app, const std::string& root, const std::string& firstTime,
                                         const std::string& lastTime) {
    std::vector<std::string> paths;
    for (const std::string& view : StrainRateViews()) {
        std::vector<std::string> files;
        ListViewFilesOverTime(files, firstTime, lastTime, korvo::PathFileName(root) + view);
        for (const std::string& file : files) paths.push_back(ObjectDataPathOf(app, file));
    }
    return paths;
}

// Computes the strain rates of one view in a document opened for it and closed again here. Returns
// 1 when they were stored, 0 when no image matches the view and -1 on failure, with the cause in
// `why` if given. With `besideEarlier` existing digitisations are kept and the results go to new
// files next to them.
int ComputeStrainRatesForView(CKorvoApp& app, const std::string& root, const std::string& firstTime,
                              const std::string& lastTime, const std::string& view, std::string* why,
                              bool besideEarlier) {
    const std::string prefix = korvo::PathFileName(root) + view;
    std::vector<std::string> files, skipped;
    ListViewFilesOverTime(files, firstTime, lastTime, prefix, &skipped);
    if (files.empty()) {
        app.WriteOutput("No time folder holds a " + prefix + " image: no strain rates of that view\n");
        return 0;
    }
    for (const std::string& folder : skipped)
        app.WriteOutput("The time folder " + folder + " holds no " + prefix + " image; it is left out\n");
    CKorvoDoc* doc = nullptr;
    for (const std::string& file : files) {
        // The first file that opens creates the document and the later ones are added to it. While
        // `doc` is null the next file is tried, so a null pointer after the loop means that none
        // opened.
        if (!doc) doc = app.OpenDocumentFile(file);
        else doc->LoadImageFile(file);
    }
    if (!doc) {
        if (why) *why = "its first image " + files.front() + " cannot be opened";
        app.WriteOutput("Strain rates of " + prefix + ": its first image " + files.front() + " cannot be opened\n");
        return -1;
    }
    // Must come before the calculation, which needs the redirected paths. Entries with no
    // digitisation on disk keep their own path, since nothing would be replaced there.
    if (besideEarlier)
        for (int i = 0; i < doc->GetEntryCount(); ++i) {
            CImageEntry* entry = doc->GetEntry(i);
            std::error_code ec;
            if (!entry || entry->m_strObjectDataPath.empty() || !std::filesystem::exists(entry->m_strObjectDataPath, ec))
                continue;
            const std::string beside = SavedBesidePath(entry->m_strObjectDataPath);
            app.WriteOutput("The digitisation " + entry->m_strObjectDataPath + " is kept; the strain rates of " +
                            entry->m_strName + " go to " + beside + "\n");
            // Changes the entry of this document alone; the earlier file is neither moved nor
            // renamed.
            entry->m_strObjectDataPath = beside;
        }
    // Done after the last file has been loaded, so that the grid is built from the complete set.
    doc->BuildFileSetGrid();
    doc->m_navigationOn = false;
    doc->m_settings.m_bShowPointValues = true;
    doc->m_settings.m_nMiscType = 1;
    CStrainCalc calc;
    int result;
    {
        // The session gets a scope of its own so that it ends before the document it was working
        // on is closed.
        ProgressSession session(app, "Strain rates of " + prefix);
        result = calc.Run(*doc, &session);
    }
    // Closed before the result is examined, so both the failure and the success path give the
    // document up. `doc` must not be used after this line; the cause of a failure is read from
    // `calc`, which is still alive.
    app.CloseDocument(doc);
    if (result != 1) {
        if (why) *why = calc.Failure();
        app.WriteOutput("Strain rates of " + prefix + " were not stored: " + calc.Failure() + "\n");
        return -1;
    }
    app.WriteOutput(korvo::Format("Strain rates of %s stored in %d images\n", prefix.c_str(), static_cast<int>(files.size())));
    return 1;
}

// Binds each command id to an action and to a test that enables it while there is an application,
// which is why the actions dereference c.app without checking it.
void BindAviCommands(CommandRegistry& registry) {
    registry.Bind(
        32875,
        [](CommandContext& c) {
            CKorvoApp& app = *c.app;
            // The stored digitisations go beside the earlier ones, which are not loaded: the
            // digitisation folder becomes "ObjectDataStrain2" and automatic loading goes off
            // at once, and both stay so after the command, also when it is cancelled (Object
            // Data Settings sets them back). Nothing is lost: the earlier digitisations stay
            // in their own folder, and later saves go to the new one.
            GlobalSettings& g = app.m_GlobalSettings;
            g.m_strObjectDataShortName = "ObjectDataStrain2";
            g.m_bAutoLoadObjectData = 0;
            CCalcStrainRatesDlg dialog;
            if (!app.Dialogs().RunCalcStrainRates(dialog)) return;
            // Copies, so that cutting the separators leaves the dialog's values alone. The cut
            // matters for the parent taken next: "/data/emb/t1/" has to become "/data/emb/t1" for
            // the root to be "/data/emb".
            std::string first = dialog.m_startDir, last = dialog.m_endDir;
            for (std::string* folder : {&first, &last})
                while (folder->size() > 1 && korvo::IsPathSeparator(folder->back())) folder->pop_back();
            const std::string root = korvo::PathFolder(first);
            // The time folders are those of the first one's parent from the first through the
            // last: a folder that is not there, or not beside the first, would have every view
            // of the list looked for in nothing (or in every later folder) without a word.
            if (const std::string why = TimeFoldersRefused(first, last); !why.empty()) {
                app.Prompts().Message(why + ": no strain rates were computed", korvo::PromptButtons::Ok,
                                      korvo::PromptIcon::Warning, "Korvo");
                return;
            }
            // Digitisations stored before in the strain folder (by an earlier run, or saved there
            // by hand since this command made it the digitisation folder) are replaced only when
            // the user says so; No keeps them and stores the new rates beside each.
            const bool replace = AskBeforeReplacing(
                app.Prompts(), "Auto Compute Strain Rates", ExistingPaths(StrainRateFiles(app, root, first, last)),
                "keeps them and stores the new strain rates beside each as \"<name>.saved.O\"");
            std::vector<std::string> failed;
            const auto& views = StrainRateViews();
            const int total = static_cast<int>(views.size());
            bool anyView = false, cancelled = false;
            for (int k = 0; k < total; ++k) {
                // The progress hook is optional, and a false answer from it means cancel. It is
                // asked before each view, so a view that has begun is finished and the rates
                // stored so far remain.
                if (app.m_workProgress && !app.m_workProgress("Auto Compute Strain Rates", k, total)) {
                    app.WriteOutput("Auto Compute Strain Rates was cancelled before the view " + views[k] + "\n");
                    cancelled = true;
                    break;
                }
                std::string why;
                // The answer is passed on inverted: No turns on `besideEarlier`. When no earlier
                // file exists AskBeforeReplacing returns true, and the rates go to the usual
                // paths.
                const int result = ComputeStrainRatesForView(app, root, first, last, views[k], &why, !replace);
                if (result < 0) failed.push_back(views[k] + ": " + why);
                // A failed view counts too, because it did have images; otherwise the message
                // below would wrongly say that none were found.
                if (result != 0) anyView = true;
            }
            // Reports the end of the work, also after a cancel; the answer is of no use here and
            // is ignored.
            if (app.m_workProgress) app.m_workProgress("Auto Compute Strain Rates", total, total);
            if (!anyView && !cancelled)
                app.Prompts().Message("No time folder from " + first + " to " + last + " holds an image of a view of the "
                                      "strain-rate list (a name beginning with " + korvo::PathFileName(root) +
                                      "_T000_P013, ...): no strain rates were computed",
                                      korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
            // Told after a cancel as well, for the views that failed before it.
            if (!failed.empty()) {
                // Each view with its cause: what the user can mend is named where it is told.
                std::string text = "The strain rates of these views were not stored:";
                for (const std::string& v : failed) text += "\n" + v;
                app.Prompts().Message(text, korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
            }
        },
        [](const CommandContext& c) { return c.app != nullptr; });
    registry.Bind(
        32874,
        [](CommandContext& c) {
            CKorvoApp& app = *c.app;
            CAviSettingsDlg dialog(app.m_AviSettings);
            // The dialog edits a copy, so a Cancel changes nothing. Values that do not validate
            // are dropped as a whole, which keeps the settings from being half updated.
            if (app.Dialogs().RunAviSettings(dialog) && dialog.Validate().empty()) dialog.Store(app.m_AviSettings);
        },
        [](const CommandContext& c) { return c.app != nullptr; });
    registry.Bind(
        32873,
        [](CommandContext& c) {
            CKorvoApp& app = *c.app;
            CAviSummariesDlg dialog(app.m_AviSettings);
            // Lets the dialog start the movies of its rows while it is open. Those movies are
            // already on disk when the dialog closes, so leaving it with Cancel does not undo
            // them.
            dialog.m_generate = [&app](const CAviSummariesDlg& d) { GenerateAviSummaries(app, d); };
            if (!app.Dialogs().RunAviSummaries(dialog)) return;
            if (dialog.m_strRootDir.empty()) {
                app.Prompts().Message("No Data Root Directory was given: no movie was written",
                                      korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
                return;
            }
            // Accepting the dialog makes the movies of the fixed view list under the root folder;
            // the rows play no part here and are used through m_generate alone.
            CreateAviSummariesOfViews(app, dialog.m_strRootDir);
        },
        [](const CommandContext& c) { return c.app != nullptr; });
}
