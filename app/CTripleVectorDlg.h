#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "digitizing/ZTri.h"
#include "inference/InferForces3D.h"

class CKorvoDoc;
class CMekonData;
class objectdata;

namespace korvo {
class Prompts;
class Profile;
class Progress;
}  // namespace korvo

// The rows of a report list without its window: cell texts and a selection flag per row.
struct ReportTable {
    explicit ReportTable(int columnCount) : columns(columnCount) {}
    int columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> selected;

    int RowCount() const { return static_cast<int>(rows.size()); }
    // A row of empty cells at the end; its index.
    int AppendRow();
    void DeleteAll();
    void DeleteRow(int row);
    // Nothing for a cell outside the table.
    void SetCell(int row, int column, const std::string& text);
    std::string Cell(int row, int column) const;   // "" outside the table
    std::vector<int> SelectedRows() const;
    void Select(int row, bool on = true);
};

// The triplet table: the triple junctions of an image stack, one row per junction and
// z-slice, their fits through the slices, summaries by cell-type pair, the summary CSV, the
// interface-type ratio solve and the three-dimensional tension solve written back into the
// slices' digitisations and models. The window shows and edits this record; everything here
// runs without one.
class CTripleVectorDlg {
public:
    // Borrowed: the profile, where messages go, and how to reach the active document (null
    // when none is open).
    CTripleVectorDlg(korvo::Profile& profile, korvo::Prompts& prompts, std::function<CKorvoDoc*()> activeDocument);
    virtual ~CTripleVectorDlg() = default;

    static constexpr const char* kTripletColumns =
        "Triplet, 45;Time, 45;ZStack, 45;C12, 40;C13, 40;C23, 40;T1, 60;T2, 60;T3, 60";
    static constexpr const char* kSummaryColumns =
        "Triplet, 45;Time, 45;ZStack, 45; Weight, 45;E-E, 60;M-M, 60;E-M, 60;E-L, 60;M-L, 60;E-EVL, 60;M-EVL,60;"
        "E-Medium,60;M-Medium,60;EVL-Liquid,65;EVL-Medium,70;Comments, 100";
    static constexpr const char* kExportHeader =
        "Test,Triplet,Time,ZStack,Weight,Ecto-Ecto,Meso-Meso,Ecto-Meso,Ecto-Liquid,Meso-Liquid,Ecto-EVL,Meso-EVL,"
        "Ecto-Medium,Meso-Medium,EVL-Liquid,EVL-Medium,Comments";

    // --- Controls ---
    double m_zSpacing = 4.1488;      // "Z Spacing (um)"
    float m_xySpacing = 0.0f;        // "XY Spacing (um)"
    double m_scaleFactor = 5.0;      // "Scale Factor"
    bool m_scaleByTension = false;   // "Scale By" tensions
    double m_weightFactor = 1.0;     // "Weight Factor"
    std::string m_commentText;       // "Comments"
    int m_cellType12 = 0, m_cellType13 = 0, m_cellType23 = 0;   // combos (cell-type codes)
    bool m_useBSpline = false;       // B-spline instead of a natural spline through the slices
    std::string m_tablePath;         // the summary CSV
    bool m_selectedOnly = false;     // "Selected Only"
    bool m_raggedConstraints = false;
    bool m_excludeFace = false;      // "Exclude Face Between Cells"
    int m_faceCell1 = 0, m_faceCell2 = 0;
    bool m_solveOnlyCell = false;    // "Solve Only Cell"
    int m_onlyCellId = 0;

    // --- Tables and maps ---
    ReportTable m_tripletTable{9};
    ReportTable m_summaryTable{16};
    std::map<int, InterfaceRecord> m_interfaces;
    std::map<int, JunctionRecord> m_junctions;
    std::map<int, int> m_interfaceLinks;
    std::map<int, int> m_pointLabels;
    std::map<int, std::map<int, ZTri>> m_tripletMap;   // centre id -> z-stack -> triplet

    // "Ect", "Mes", "Liq", "EVL", "Med"; "?" for any other code.
    static std::string CellTypeName(int code);
    // The interface-type code (4 .. 14, 15 for any other pair) of two cell types.
    static int InterfaceColumn(int a, int b);
    // The current image's file name up to its first "_Z" ("" without "_Z" or image).
    std::string ImagePrefix() const;
    // Reads the spacing and scale keys of the current image prefix.
    void ReadSpacingKeys();

    // --- Table commands ---
    void AddTriplet(ZTri triplet);
    void RefillTripletTable();
    bool OnCalculate();
    bool CalculateAll();
    bool OnSummarize();
    void OnDelete();
    void OnClear();
    bool OnUpdateOData();
    bool OnImport();
    // Takes the chosen path (nothing on Cancel) and stores it in the profile.
    void OnBrowse();

    // --- Files ---
    bool OnExport();
    bool OnExport3DVectors();
    std::string FormatSummaryLine(int row) const;
    // Reads the summary CSV: the rows of every exported block (a header and its rows), not
    // the results a solve appended (from "Solving System" to the next header). 1; -1 when it
    // cannot be opened; -2 (nothing read, `error` naming file and line) for a value that is
    // no finite number after its leading number is read (it would make its row's ratios no
    // number), or blocks whose headers disagree on the "Weight" column, and (`error` naming the
    // file) for a name that is no regular file (a named pipe, a folder), which is not opened.
    // A weight or value that is no number is read as the number it starts with (0 when none:
    // for a value, no value of that type), each named with file and line in `warnings`.
    static int ReadRatioTable(const std::string& path, std::vector<std::vector<double>>& rows,
                              std::vector<double>& weights, int& skip, std::string* error = nullptr,
                              std::vector<std::string>* warnings = nullptr);

    // --- Solves ---
    bool OnSolve();
    bool OnSolveEquilibra();
    int NextRecordKey() const;
    int FindRecordByPoints(int a, int b) const;
    bool FindRecordOfPoint(int point, int* key) const;
    // Steps 1 to 7 of the Equilibra solve: the junctions of the middle third of every
    // triplet's slices, with labelled arms inside the tissue. The count, or -1 (with the cause)
    // when an arm's key holds a cell id of 1000 or above. `currentMesh`: for "Selected Only".
    int BuildJunctions(const objectdata* currentMesh, std::string* refusal);
    // The triplets the last BuildJunctions looked at: all of them, or under "Selected Only"
    // those whose centre point is selected.
    int m_tripletsConsidered = 0;
    // Of them, those whose three labelled arms lie inside the tissue but touch no cell of
    // "Solve Only Cell".
    int m_tripletsOfOtherCells = 0;
    // Every edge's inferred tension (Special1) 0, then the solved tension of its cell pair (0
    // above 10000; left 0 when the junctions do not determine it). The count of edges set, or -1 (nothing changed, the cause in *refusal)
    // when a cell id of 1000 or above would make cell-pair keys ambiguous.
    static int WriteModelTensions(CMekonData& model, const std::map<int, InterfaceRecord>& solved,
                                  std::string* refusal);
    // The solved tensions into vector 4 of the mesh's triplets (-1, unset, where the junctions
    // do not determine them).
    void WriteJunctionTensions(objectdata& mesh, const std::map<int, InterfaceRecord>& solved) const;
    // Returns the number of arms left where they were (scaled beyond single precision).
    static int ScaleArmsByTension(objectdata& mesh, double scale);
    // The interface records and point labels of one slice mesh, then the links of all.
    void AddInterfaceRecords(const objectdata& mesh);
    void LinkInterfaceRecords();
    // The model file of a slice image: in the file name only, the first "_C1" becomes "_C2"
    // and the first ".tif" ".txt"; "" when the name has neither.
    static std::string SliceModelPath(const std::string& imagePath);
    // Smaller x 1000 + larger, a side of 10000001 or more counting as 0.
    static int CellPairKey(int a, int b);
    // (key mod 1000, key div 1000 or 10000001 when that is 0).
    static void SplitCellPairKey(int key, int& first, int& second);

    // What the last command reported (also shown through the prompts); "" when it said nothing.
    std::string m_lastMessage;
    // The path of the result file of the last Equilibra solve.
    std::string m_lastResultFile;
    // Timings of the last Equilibra solve (seconds): the solve, and the write-back.
    double m_solveSeconds = 0.0, m_writeBackSeconds = 0.0;
    // Tests and benchmarks: runs long work without the progress window.
    bool m_runInline = false;

private:
    korvo::Profile& m_profile;
    korvo::Prompts& m_prompts;
    std::function<CKorvoDoc*()> m_activeDocument;

    void Say(const std::string& text);
    // Work asked for and not done (a Solve refused): said as an error, so that a script that
    // asked for it ends with a failure.
    void SayFailure(const std::string& text);
    // A button that found nothing to act on says why (a warning) and leaves the tables as
    // they were.
    void SayNothingDone(const std::string& command, const std::string& why, const std::string& done = "changed");
    void FillRow(int row, const ZTri& t);
    void FitTriplet(int id);
    void WriteSpacingKeys(bool withScale);
    // The image files of the document's current z-stack, one per slice (empty when the
    // document's image set has no z-slices), with each slice's z number (`zKeys`, when given);
    // `time` is the current frame's number. Rows are filed by these numbers, as the file
    // names give them, the same whether a row came from stepping through the stack or from
    // Import, and "Update OData" finds a row's file by them.
    bool SliceImages(CKorvoDoc& doc, std::vector<std::string>& images, int& time, std::vector<int>* zKeys = nullptr);
    // Runs work under a progress window titled `title` (or inline); false when cancelled.
    bool RunLong(CKorvoDoc* doc, const std::string& title, const std::function<void(korvo::Progress&)>& work);
};
