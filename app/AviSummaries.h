#pragma once

#include <functional>
#include <string>
#include <vector>

#include "images/AviSettings.h"

class CKorvoApp;
class CommandRegistry;

// "AVI Settings": the movie settings as the form edits them (flags as 0 or 1). Made from the
// application's record; Store writes every value back on "OK".
class CAviSettingsDlg {
public:
    explicit CAviSettingsDlg(const AviSettings& settings);
    void Store(AviSettings& settings) const;
    // "" when the values are in range, else the complaint naming the field.
    std::string Validate() const;

    int m_nCodec, m_nQuality, m_nFrameRate, m_nBinning, m_nKeyFrameEvery, m_nOutputSize;
    int m_bOutputIsHeight, m_nWarmth, m_bShowTitles, m_nFontPointSize;
    std::uint32_t m_crFont;
    int m_nTitleX, m_nTitleY, m_bTitleFromTop, m_bUseTitleText;
    std::string m_strTitle;
    int m_nPadSide;   // 0 "Pad Left", 1 "Pad Right"
    int m_nPadEdge;   // 0 "Pad Top", 1 "Pad Bottom"
    int m_nPadValue, m_bShowDigitisation, m_nLineWidth;
    std::uint32_t m_crLine;
    int m_nVertexRadius;
    std::uint32_t m_crVertex;
};

// One row of the movie-summary list: a group of numbered image files and a range of numbers.
struct AviSummaryRow {
    std::string m_nameFilter;
    int m_start = 0;
    int m_end = 0;
};

// "Create AVI Summaries": the root folder and the list of rows (top row first). It borrows
// the application's movie settings: "Typical Settings" writes into them at once, so a later
// "Cancel" keeps them.
class CAviSummariesDlg {
public:
    explicit CAviSummariesDlg(AviSettings& settings) : m_pSettings(&settings) {}

    std::vector<AviSummaryRow> m_rows;
    std::string m_strRootDir;
    int m_nEnd = 0;
    int m_nStart = 0;
    std::string m_strNameFilter;
    AviSettings* m_pSettings;
    // "Generate" of the list; set by the command that opens the dialog.
    std::function<void(const CAviSummariesDlg&)> m_generate;

    void TypicalSettings() { m_pSettings->SetTypical(); }
    // "Add": the three edits as a new row at the top.
    void Add();
    // "Delete": the row, when there is one.
    void Delete(int row);
    // Selecting a row copies its texts into the edits.
    void Select(int row);
    // "Load From File": the tissue file's rows in file order before the rows there. False,
    // adding nothing, when it cannot be read (`error` says why).
    bool LoadFromFile(const std::string& path, std::string& error);
    void Generate() const {
        if (m_generate) m_generate(*this);
    }
    std::string Validate() const { return {}; }
};

// The views of a multi-view recording that "Create AVI Summaries" makes movies of, in order.
const std::vector<std::string>& AviSummaryViews();

// The digitisation file of an image with the application's ObjectData settings.
std::string ObjectDataPathOf(const CKorvoApp& app, const std::string& imagePath);

// "Generate": one movie per row in the root folder, named after the last file's name without
// its last two extensions (one extension: its stem), with each image's digitisation; an image
// or digitisation that cannot be read is named. "Created AVI = path" is written after each
// movie was. Runs under a progress window with Cancel. Returns the movies written; a movie
// that failed is told.
int GenerateAviSummaries(CKorvoApp& app, const CAviSummariesDlg& dialog);

// One view of a recording followed through the time folders first..last (every `every`-th
// file): root/<root name><view>.avi with the files' names as captions. A time folder without
// the view is named in the output window. 1 written, 0 nothing to write, -1 failed (told).
int CreateAviSummary(CKorvoApp& app, const std::string& root, const std::string& firstTime,
                     const std::string& lastTime, const std::string& view, int every);

// The summary of every view of AviSummaryViews over the root's first and last sub-folder.
// Returns the movies written; false in `cancelled` when it ran to its end.
int CreateAviSummariesOfViews(CKorvoApp& app, const std::string& root, bool* cancelled = nullptr);

// The views whose strain rates "Auto Compute Strain Rates" computes, in order.
const std::vector<std::string>& StrainRateViews();

// One view of a recording through the time folders first..last opened as one document, its
// strain rates computed and stored in each image's digitisation, the document closed. A time
// folder without the view is named in the output window. 1 stored, 0 no file of the view,
// -1 failed (the output window says why, and so does `why` when given). With `besideEarlier`,
// an image whose digitisation file is there already keeps it, and its rates go to
// "<that file without extension>.saved.O" beside it, or ".saved2.O" and so on where an earlier
// copy was kept so (named in the output window).
int ComputeStrainRatesForView(CKorvoApp& app, const std::string& root, const std::string& firstTime,
                              const std::string& lastTime, const std::string& view, std::string* why = nullptr,
                              bool besideEarlier = false);

// The digitisation files "Auto Compute Strain Rates" writes for the time folders first..last
// with the application's ObjectData settings, in view order.
std::vector<std::string> StrainRateFiles(const CKorvoApp& app, const std::string& root, const std::string& firstTime,
                                         const std::string& lastTime);

// Binds "AVI Settings", "Create AVI Summaries" and "Auto Compute Strain Rates".
void BindAviCommands(CommandRegistry& registry);
