#pragma once

#include <functional>
#include <string>
#include <vector>

// "Convert Coord and Face Files to Cell2D": the folder searched (with its sub-folders), the two
// file extensions, and the run settings every converted model gets.
struct CConvertXYFace2CellDlg {
    static constexpr const char* kTitle = "Convert Coord and Face Files to Cell2D";
    static constexpr const char* kBrowseTitle = "Select Template Directory";
    static constexpr const char* kNote = "Pairs of files must have the same name\nBut with different file extensions";

    std::string m_InputFolder;            // "Select Input Folder"
    std::string m_XYExtension = "xyz";    // "XY Coordinate File Extension"
    std::string m_FaceExtension = "fac";  // "Face File Extension"
    double m_Tonus = 1000.0;              // "Tonus": between two normal cells
    double m_StepSize = 1.0;              // "Step Size"
    int m_NumberSteps = 1000;             // "Number of Steps"
    double m_MinLength = 5.0;             // "Min Length" (Neighbour Changing)
    double m_NewLength = 5.5;             // "New Length" (Neighbour Changing)
    double m_TargetArea = 500000.0;       // "Target Area" (Cell Areas)
    int m_RestoreToTarget = 0;            // "Restore to Target"
    int m_NumRestore = 20;                // "Num Restore" ... "Steps"
    int m_OutputEvery = 10;               // "Output Every"

    // "Target Area" is editable only while "Restore to Target" is ticked.
    bool TargetAreaEnabled() const { return m_RestoreToTarget != 0; }
    // "" when the values can be used, else what is wrong.
    std::string Validate() const;
};

// What a conversion did.
struct XYFaceConversion {
    std::vector<std::string> written;     // model files, in the order of the coordinate files
    std::vector<std::string> failures;    // one line per pair not converted: file, line, reason
    std::vector<std::string> unpaired;    // coordinate files without a face file of the same name
    // one line per face file some of whose cells went round the other way from the rest and
    // were turned to match (the model written is whole and runs)
    std::vector<std::string> turned;
    // one line per model written with a shorter step than the dialog's, too long for the tonus
    // on its cells (the run would diverge), and why
    std::vector<std::string> shortened;
    // what the readers left out, one line each naming file and line (a node list ended by a
    // word that is not a number, a polygon line ended by a word that is not a node id)
    std::vector<std::string> warnings;
    // model files of an earlier conversion that were left as they were (their pairs not
    // converted again)
    std::vector<std::string> kept;
    int pairs = 0;                        // pairs found
    bool cancelled = false;
};

// The base of a file a pair is matched on: its path up to, not including, the last '.' of its
// file name (the whole path when the name has none).
std::string XYFaceBase(const std::string& path);

// Converts every pair of a coordinate file and a face file of the same base in the dialog's
// folder and its sub-folders into base + "_Mekon.txt". A pair whose files hold text that is
// not a number, or a face naming a node the coordinate file lacks, is not converted and is
// named with its file and line; the other pairs still are. Cells listed the other way round
// from most of their face file are turned to match, and said so in `turned`. `progress` (may be empty) is told
// (done, total) before each pair and stops the work when it returns false. Model files that
// exist already (an earlier conversion, perhaps edited since) are replaced only when
// `replaceExisting`, asked once with all of them before anything is converted, returns true;
// otherwise (or without it) their pairs are not converted and the files go into `kept`.
XYFaceConversion ConvertXYFaceFiles(
    const CConvertXYFace2CellDlg& settings, const std::function<bool(int done, int total)>& progress = {},
    const std::function<bool(const std::vector<std::string>& existing)>& replaceExisting = {});

// The message that reports a conversion to the user.
std::string XYFaceReport(const CConvertXYFace2CellDlg& settings, const XYFaceConversion& result);
