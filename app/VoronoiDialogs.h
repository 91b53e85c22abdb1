#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Prompts.h"

class Voronoi2DParameters;

// Numbers in the Voronoi dialogs are shown with six significant digits in the C runtime's
// _gcvt form: a whole value keeps its decimal point (1000 shows "1000."), large and small
// ones take an exponent ("1.e+07").
std::string GcvtText(double value, int digits = 6);
// The value of an edit control's text: false (value untouched) when the text is empty,
// otherwise the text as atof reads it (a text that is not a number reads 0).
bool ReadItemDouble(const std::string& text, double& value);
// The value written back when an edit control loses the focus: an empty text gives 0.
double ItemValue(const std::string& text);

// The error reporter of the Voronoi dialogs: a "WARNING" message through the prompts and a
// line in its log file ("Dorsa3DLog.txt" in the current folder unless created on another).
class CMessenger {
public:
    // The process-wide messenger, created on "Dorsa3DLog.txt" at first use.
    static CMessenger& Instance();
    // Replaces the process-wide messenger by one on `file` (the old file is closed).
    static CMessenger& Create(const std::string& file);

    // Opens the log (truncating); a file that cannot be made is reported as a warning and
    // later LogError calls write nothing.
    void Init(const std::string& file);
    korvo::PromptAnswer ShowWarning(const std::string& first, const std::string& second);
    void ReportError(const std::string& className, const std::string& method, const std::string& message);
    void LogError(const std::string& className, const std::string& method, const std::string& message);
    // Prompts that show the warnings; null (the default) is the application's prompts.
    void SetPrompts(korvo::Prompts* prompts) { m_prompts = prompts; }

private:
    korvo::Prompts* m_prompts = nullptr;
    std::ofstream m_log;
};

// "Voronoi Interface": five pages edit the document's generator record in place (the edits
// stay after "Cancel"); "Generate" builds a tissue from it and keeps the dialog open, Enter
// generates and closes. The window layer shows one page at a time from this record: the
// text or state of each control, and hands back every edit and click by control id.
class C2DVoronoiPropertyDlg {
public:
    enum Page { kPatch = 7032, kBoundaries = 7066, kFormingPoints = 7067, kAdvanced1 = 7030, kAdvanced2 = 7064 };
    enum Control {
        kOk = 1, kCancel = 2, kGenerate = 7060, kPageFrame = 7028,
        // Patch
        kLength = 7003, kWidth = 7006, kXGain = 7008, kYGain = 7010,
        // Boundaries
        kAllStraight = 7065, kAllFree = 7063, kAllMixed = 7033,
        kTopStraight = 7035, kTopFree = 7034, kRightStraight = 7042, kRightFree = 7040,
        kBottomStraight = 7044, kBottomFree = 7043, kLeftStraight = 7038, kLeftFree = 7036,
        kCircular = 7059, kPeriodic = 7061, kHex = 7062, kHexVariation = 1434,
        // Forming Points
        kSpacing = 7022, kMaxPoints = 7016, kNumberOfCells = 7024, kMinSideLength = 7026,
        // Advanced 1
        kSearchRange = 7023, kMaxTries = 7025, kCharacteristicLength = 7027, kSeed = 7031,
        kRandomSeed = 7057, kOutputFile = 7058,
        // Advanced 2
        kReflectBand = 7029, kFreeBand = 7037, kXOffset = 7041, kYOffset = 7039,
    };
    struct PageInfo {
        int button;
        const char* text;
        int resource;
    };
    // The pages in the order of their buttons.
    static const std::vector<PageInfo>& Pages();

    // `generate` builds the tissue from the record into the current image: 1 done, 0 not.
    C2DVoronoiPropertyDlg(Voronoi2DParameters& record, std::function<int()> generate);

    Voronoi2DParameters& Record() { return *m_record; }
    int CurrentPage() const { return m_currentPage; }
    // Opens the page of `button`; false (nothing changes) when it is open already.
    bool ShowPage(int button);

    // What a control shows: the text of an edit, "" for a button.
    std::string ItemText(int control) const;
    // An edit left: the text read (empty gives 0; whole part for whole fields) into its field.
    void OnKillFocus(int control, const std::string& text);
    // Radio buttons and check boxes.
    bool IsChecked(int control) const;
    bool IsEnabled(int control) const;
    // A click on a radio button or check box of the Boundaries or Advanced 1 page.
    void OnClicked(int control);
    // "Generate" (7060): generates, the dialog stays (returns 0). Enter (1): generates and
    // ends with 1. "Cancel" (2): ends with 2. Page buttons switch pages (0).
    int OnCommand(int id);
    int Generations() const { return m_generations; }

private:
    void RecomputeAllBoundaries();
    void SetSide(int control);

    Voronoi2DParameters* m_record;
    std::function<int()> m_generate;
    int m_currentPage = -1;
    int m_allBoundaries = kAllStraight;
    int m_generations = 0;
};
