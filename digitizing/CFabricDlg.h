#pragma once

#include <memory>
#include <string>
#include <vector>

#include "digitizing/CMSExcelIO.h"

namespace korvo {
class Profile;
}

// The record of the "Cell Fabric" window: the latest values of the document's "Fabric"
// measurement, the lists the user collects them into (one entry per region measured) and the
// workbook they go to. The window is modeless; the main frame keeps at most one and passes
// every new set of values to it.
class CFabricDlg {
public:
    static constexpr const char* kCaption = "Cell Fabric";
    static constexpr const char* kDefaultWorkbook = "Fabric.xlsx";
    static constexpr const char* kSheet = "Fabric";
    static constexpr int kPartCount = 4;
    static const char* PartName(int part);
    // Row 1 of the sheet, columns A to H.
    static const std::vector<std::string>& ColumnTitles();

    CFabricDlg();
    ~CFabricDlg();
    CFabricDlg(const CFabricDlg&) = delete;
    CFabricDlg& operator=(const CFabricDlg&) = delete;

    float m_kappa = 0.0f;
    float m_diameter = 0.0f;
    float m_area = 0.0f;
    std::string m_areaList;
    int m_part = 0;
    std::string m_kappaList;
    float m_theta = 0.0f;
    std::string m_thetaList;
    float m_u = 0.0f;
    float m_v = 0.0f;
    std::vector<double> m_kappaStore;
    std::vector<double> m_thetaStore;
    std::vector<double> m_areaStore;
    std::vector<double> m_viewThetaStore;
    std::vector<double> m_viewPhiStore;
    // The Part chosen when each kappa and theta, and each area, was stored.
    std::vector<int> m_partStore;
    std::vector<int> m_areaPartStore;
    double m_viewTheta = 0.0;
    double m_viewPhi = 0.0;
    bool m_excelOpen = false;
    std::string m_workbookPath;

    // The latest measurement (the viewing angles are 0 for a plain image).
    void SetValues(float kappa, float theta, float area, float diameter, double viewTheta, double viewPhi);
    // "Store Kappa, Theta": kappa, theta and the viewing angles join their stores; the two lists
    // are made anew, one "%f" value per line ended by "\r\n".
    void StoreKappaTheta();
    // "Store Area".
    void StoreArea();
    // "Clear Store": every store and list emptied. Rows an export has written to the workbook
    // stay in it; what is stored after goes to the rows below them.
    void ClearStore();

    // "Export Avg. To Excel" to the workbook at `path`: a sheet "Fabric" with the column titles
    // in row 1 and, below, one row per stored measurement (kappa, theta, area, U, V, the Part
    // chosen when the row was stored, the viewing angles), saved at once. Only the first export that
    // succeeds does anything; later ones answer true and change nothing. False, with `message`
    // naming the file and why, when the workbook could not be written: nothing is kept then
    // (a later export may try another path).
    bool Export(const std::string& path, std::string& message);
    // The window ends: an exported workbook is written once more with everything stored by
    // now, then let go. False, with `message`, when that write failed (the file keeps what the
    // export wrote).
    bool End(std::string& message);

    // The workbook while one is open (tests and the window).
    const CMSExcelIO* Workbook() const { return m_excel.get(); }

private:
    static std::string ListText(const std::vector<double>& values);
    // Rows 2 and on: one per index of the longest store; columns without a value there stay empty.
    int WriteRows();

    std::unique_ptr<CMSExcelIO> m_excel;
    std::size_t m_rowsWritten = 0;
    // Rows of the workbook written before the last "Clear Store", kept above the stores' rows.
    std::size_t m_rowsKept = 0;
};

// The record of "Fabric Statistics", the settings the batch fabric commands ask for: where in
// the image the measured box lies, its side, and whether it lies on the embryo midline (left
// angles are then negated before they are averaged with right ones).
class CFabricStatsDlg {
public:
    static constexpr const char* kCaption = "Fabric Statistics";
    static constexpr const char* kOutputNote = "Will Be created in ObjectDataFabric sub directory";

    int m_boxLength = 300;
    int m_x = 0;
    int m_y = 0;
    int m_onMidline = 0;

    // "Get": the image position of the last click in a view (profile section "Data", keys
    // "PointX" and "PointY", 0 when absent).
    void Get(const korvo::Profile& profile);
    // Why the values cannot be used, or "" (a box side of at least 1 pixel, a position inside
    // the image's coordinates, i.e. not negative).
    std::string Validate() const;
};
