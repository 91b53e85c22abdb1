#pragma once

#include <string>

#include "app/PointTracking.h"

class CSearchParam;
namespace korvo {
class Profile;
class Prompts;
}

// "Tracking Parameters": the search region and source template (half sizes in physical
// units, binnings), the deformation matrix, the pixel resolution and the tracking options.
// The four half sizes are kept in the profile section "TrackSettings".
struct CTrackParamDlg {
    static constexpr const char* kTitle = "Tracking Parameters";
    static constexpr unsigned kMaxHalfSize = 1000000;   // micrometres: a metre
    static constexpr const char* kSection = "TrackSettings";
    static constexpr const char* kResolutions[4] = {"1", "1/2", "1/4", "1/8"};

    unsigned m_SearchX = 20;          // "Search Region (um)": "X half size" (SearchX)
    unsigned m_SearchY = 20;          // "Y half size" (SearchY)
    unsigned m_SearchBinning = 1;     // "Binning"
    unsigned m_SourceX = 20;          // "Source Template (um)": "X half size" (SourceX)
    unsigned m_SourceY = 20;          // "Y half size" (SourceY)
    unsigned m_SourceBinning = 1;     // "Binning"
    float m_F00 = 1.0f, m_F01 = 0.0f, m_F10 = 0.0f, m_F11 = 1.0f;   // "F Matrix"
    int m_Resolution = 3;             // "Pixel Resolution": index of kResolutions
    int m_Pyramid = 0;                // "Pyramid Track"
    int m_Breakout = 0;               // "Breakout Track"
    float m_BreakoutCorrelation = 0.8f;   // "Breakout Correlation"
    unsigned m_RefineSize = 5;        // "Refine Size"
    int m_RelativeToFirst = 0;        // "Relative to First Image"
    int m_DoNotUseExisting = 0;       // "Do Not Use Existing Locs"
    std::string m_SourceName;         // shown beside "Source Im"
    std::string m_DestName;           // shown beside "Dest Im"

    // The four half sizes from the profile.
    void Load(const korvo::Profile& profile);
    // "" when the values can be tracked with, else the message: half sizes and binnings of 0
    // and refine sizes below 2 would leave the tracker without a window or in an endless
    // widening.
    std::string Validate() const;
    // On OK: fills the search parameters (search window at the origin, source centre left to
    // the caller) and writes the four half sizes to the profile.
    void Apply(CSearchParam& param) const;
    void Save(korvo::Profile& profile) const;
    TrackOptions Options() const;
    // 1 / 2^index: 1, 0.5, 0.25, 0.125.
    double SubPixelStep() const;
};

// "Batch Process": the kind of batch run. Only "Tracking" chooses one (kind 0); OK given in
// any other way (the Enter key) chooses nothing.
struct CBatchProcessDlg {
    static constexpr const char* kTitle = "Batch Process";
    static constexpr int kNone = -1;
    static constexpr int kTracking = 0;
    int m_kind = kNone;
    void ChooseTracking() { m_kind = kTracking; }
    bool IsTrackingBatch() const { return m_kind == kTracking; }
};

// "Calculate Strain Rates": the folders of the start and the end time ("Time Directory 1" and
// "Time Directory2"), each chosen with its "Browse" button.
struct CCalcStrainRatesDlg {
    static constexpr const char* kTitle = "Calculate Strain Rates";
    std::string m_startDir;   // "Time Directory 1"
    std::string m_endDir;     // "Time Directory2"
    // "Browse": the folder picker titled "Select Start Time Directory" or "Select End Time
    // Directory"; a non-empty choice replaces the text. False when nothing was chosen.
    bool Browse(korvo::Prompts& prompts, bool start);
};
