/*
 * Collects fabric measurements into parallel stores and copies them to an Excel workbook.
 * SetValues replaces the current values, the Store methods append them and rebuild the text lists,
 * and WriteRows turns the stores into sheet rows. Export opens the workbook and writes it, and End
 * writes the rows again, saves and lets go. The row counters and m_excelOpen tie these steps
 * together, so that rows kept by ClearStore are not overwritten. A small settings record with its
 * range check follows.
 */
#include "digitizing/CFabricDlg.h"

#include <algorithm>
#include <cstdio>

#include "platform/Profile.h"

const char* CFabricDlg::PartName(int part) {
    static const char* const names[kPartCount] = {"Neural Plate", "Neural Ridge", "Belly 1", "Belly 2"};
    return part >= 0 && part < kPartCount ? names[part] : "";
}

const std::vector<std::string>& CFabricDlg::ColumnTitles() {
    // The order must match the cells array in WriteRows, which fills the columns by position.
    static const std::vector<std::string> titles = {"kappa", "theta", "area", "U", "V", "Part", "viewTheta", "viewPhi"};
    return titles;
}

CFabricDlg::CFabricDlg() = default;

CFabricDlg::~CFabricDlg() = default;

void CFabricDlg::SetValues(float kappa, float theta, float area, float diameter, double viewTheta, double viewPhi) {
    m_kappa = kappa;
    m_theta = theta;
    m_area = area;
    m_diameter = diameter;
    m_viewTheta = viewTheta;
    m_viewPhi = viewPhi;
}

std::string CFabricDlg::ListText(const std::vector<double>& values) {
    std::string text;
    char line[64];
    for (double v : values) {
        // The stored values come from float fields, so even the largest (39 digits before the
        // point) fits the buffer.
        std::snprintf(line, sizeof line, "%f\r\n", v);
        text += line;
    }
    return text;
}

void CFabricDlg::StoreKappaTheta() {
    // These five stores grow together, so one index means one measurement in all of them.
    m_thetaStore.push_back(m_theta);
    m_kappaStore.push_back(m_kappa);
    m_viewThetaStore.push_back(m_viewTheta);
    m_viewPhiStore.push_back(m_viewPhi);
    m_partStore.push_back(m_part);
    m_kappaList = ListText(m_kappaStore);
    m_thetaList = ListText(m_thetaStore);
}

void CFabricDlg::StoreArea() {
    // Areas are stored on their own; they share a row with a kappa only by having the same index.
    m_areaStore.push_back(m_area);
    m_areaPartStore.push_back(m_part);
    m_areaList = ListText(m_areaStore);
}

void CFabricDlg::ClearStore() {
    // The rows an export wrote are the user's result: clearing the lists starts a new series
    // below them, it does not take them out of the workbook.
    if (m_excelOpen) {
        // After three written rows m_rowsKept is 3, and the next stored measurement goes to sheet
        // row 5.
        m_rowsKept += m_rowsWritten;
        m_rowsWritten = 0;
    }
    m_partStore.clear();
    m_areaPartStore.clear();
    m_kappaStore.clear();
    m_thetaStore.clear();
    m_areaStore.clear();
    m_viewThetaStore.clear();
    m_viewPhiStore.clear();
    m_kappaList.clear();
    m_thetaList.clear();
    m_areaList.clear();
}

int CFabricDlg::WriteRows() {
    const std::size_t rows = std::max({m_kappaStore.size(), m_thetaStore.size(), m_areaStore.size()});
    auto number = [](double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", value);
        return std::string(text);
    };
    auto at = [&](const std::vector<double>& store, std::size_t k) { return k < store.size() ? number(store[k]) : std::string(); };
    // A row's Part is the one chosen when its kappa was stored, or its area when it holds none.
    auto part = [&](std::size_t k) {
        // With one kappa and two areas stored, row 0 takes its Part from m_partStore and row 1
        // from m_areaPartStore.
        const int chosen = k < m_partStore.size() ? m_partStore[k] : k < m_areaPartStore.size() ? m_areaPartStore[k] : m_part;
        return std::string(PartName(chosen));
    };
    // Running on to m_rowsWritten blanks rows of the previous write that the stores no longer
    // fill.
    for (std::size_t k = 0; k < std::max(rows, m_rowsWritten); ++k) {
        const int row = static_cast<int>(m_rowsKept + k) + 2;
        const bool stored = k < rows;
        // U and V have no store: each filled row takes the current m_u and m_v.
        const std::string cells[8] = {at(m_kappaStore, k),
                                      at(m_thetaStore, k),
                                      at(m_areaStore, k),
                                      stored ? number(m_u) : std::string(),
                                      stored ? number(m_v) : std::string(),
                                      stored ? part(k) : std::string(),
                                      at(m_viewThetaStore, k),
                                      at(m_viewPhiStore, k)};
        for (int c = 0; c < 8; ++c)
            if (m_excel->SetCellText(c + 1, row, cells[c]) != 1) return -1;
    }
    // Reached only when every cell was accepted; a failed write leaves the old count.
    m_rowsWritten = rows;
    return 1;
}

bool CFabricDlg::Export(const std::string& path, std::string& message) {
    message.clear();
    if (m_excelOpen) return true;
    auto excel = std::make_unique<CMSExcelIO>();
    // WriteRows works through m_excel, so the new object has to be in place before the first row
    // is written.
    std::swap(m_excel, excel);
    // Each step runs only if the one before it returned 1.
    bool done = m_excel->OpenWorkbook(path) == 1 && m_excel->SetVisible(true) == 1 && m_excel->AddWorkbook() == 1 &&
                m_excel->GetActiveSheet() == 1 && m_excel->AddNamedSheet(kSheet) == 1;
    const std::vector<std::string>& titles = ColumnTitles();
    for (std::size_t c = 0; done && c < titles.size(); ++c)
        done = m_excel->SetCellText(static_cast<int>(c) + 1, 1, titles[c]) == 1;
    done = done && WriteRows() == 1 && m_excel->SaveWorkbookAs(path) == 1;
    if (!done) {
        // The message is copied before the reset destroys the object that holds it.
        message = m_excel->LastMessage().empty() ? "The workbook " + path + " could not be written." : m_excel->LastMessage();
        m_excel.reset();
        m_rowsWritten = 0;
        m_rowsKept = 0;
        return false;
    }
    // Set only after the save succeeded, so a failed export can be tried again.
    m_excelOpen = true;
    m_workbookPath = path;
    return true;
}

bool CFabricDlg::End(std::string& message) {
    message.clear();
    if (!m_excelOpen) return true;
    // A failed WriteRows skips the save, but the workbook is closed and the counters are reset
    // either way.
    const bool saved = WriteRows() == 1 && m_excel->SaveWorkbook() == 1;
    if (!saved) message = m_excel->LastMessage();
    m_excel->CloseExcel();
    m_excel.reset();
    m_excelOpen = false;
    m_rowsWritten = 0;
    m_rowsKept = 0;
    return saved;
}

void CFabricStatsDlg::Get(const korvo::Profile& profile) {
    m_x = profile.GetInt("Data", "PointX", 0);
    m_y = profile.GetInt("Data", "PointY", 0);
}

std::string CFabricStatsDlg::Validate() const {
    // Only the first problem found is reported.
    if (m_boxLength < 1) return "The box length must be at least 1 pixel.";
    if (m_x < 0 || m_y < 0) return "The image location must be a pixel of the image: X and Y of 0 or more.";
    return {};
}
