/*
 * Keeps a workbook as plain lists of sheets and cell texts in memory and turns it into an ".xlsx"
 * file only on saving, through libxlsxwriter. Cells go to the current sheet, which is the one
 * added last, so a caller adds a sheet, fills it, then adds the next. Each save builds the whole
 * file again from the stored texts, so editing can go on afterwards. A failed step records its
 * reason through Fail, and that text stays until a later message replaces it or a new workbook or
 * finished save clears it.
 */
#include "digitizing/CMSExcelIO.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <xlsxwriter.h>

#include "platform/ReplaceFile.h"

namespace {

// The number a text spells in full ("1.500000", "-2", "3e4"); nothing for any other text
// (blanks, words, "inf", "nan", hexadecimal).
std::optional<double> PlainNumber(const std::string& text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return std::nullopt;
    // Turns away texts that break off, such as "3e" or "5-".
    if (!std::isdigit(static_cast<unsigned char>(text.back())) && text.back() != '.') return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // A text such as "1-2" passes the character test, but strtod stops at the second sign; "1e999"
    // overflows to infinity. Both stay text.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

CMSExcelIO::CMSExcelIO() : m_initialised(true) {}

CMSExcelIO::~CMSExcelIO() = default;

std::string CMSExcelIO::GetCellName(int row, int column) {
    // 702 is 26 one-letter columns plus 26 x 26 two-letter ones. The row is not checked here.
    if (column < 1 || column > 702) return {};
    char name[32];
    // Column 28 gives 27 % 26 = 1, "B", and 27 / 26 = 1, "A", hence "AB"; column 702 gives "ZZ".
    const char last = static_cast<char>('A' + (column - 1) % 26);
    if (column < 27) std::snprintf(name, sizeof name, "%c%d", last, row);
    else std::snprintf(name, sizeof name, "%c%c%d", static_cast<char>('A' + (column - 1) / 26 - 1), last, row);
    return name;
}

int CMSExcelIO::Fail(const std::string& message) {
    m_message = message;
    return -1;
}

int CMSExcelIO::SetVisible(bool) { return m_initialised ? 1 : -1; }

int CMSExcelIO::OpenWorkbook(const std::string& path) {
    if (!m_initialised) return -1;
    AddWorkbook();
    // Set after AddWorkbook, which clears the message.
    m_message = "Existing workbooks are not read: " + path + " stays as it is and a new workbook was started.";
    return 1;
}

int CMSExcelIO::AddWorkbook() {
    if (!m_initialised) return -1;
    m_hasWorkbook = true;
    m_sheetList = {Sheet{"Sheet1", {}}};
    m_sheet = 0;
    // Forgetting the path keeps SaveWorkbook from writing the new workbook over the previous one's
    // file.
    m_savedPath.clear();
    m_message.clear();
    return 1;
}

int CMSExcelIO::GetActiveSheet() {
    if (!m_initialised) return -1;
    if (!m_hasWorkbook) return Fail("There is no workbook to take the active sheet of.");
    return 1;
}

int CMSExcelIO::GetSheets() {
    if (!m_initialised) return -1;
    if (!m_hasWorkbook) AddWorkbook();
    return 1;
}

int CMSExcelIO::AddNamedSheet(const std::string& name) {
    if (!m_initialised) return -1;
    // Starts a workbook when there is none, so the first named sheet then stands second, behind
    // "Sheet1".
    GetSheets();
    if (name.empty() || name.size() > 31 || name.find_first_of("[]:*?/\\") != std::string::npos)
        return Fail("\"" + name + "\" cannot name a sheet: 1 to 31 characters without []:*?/\\.");
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const Sheet& s : m_sheetList)
        if (lower(s.name) == lower(name)) return Fail("The workbook has a sheet \"" + name + "\" already.");
    m_sheetList.push_back(Sheet{name, {}});
    m_sheet = static_cast<int>(m_sheetList.size()) - 1;
    return 1;
}

// Takes the column first, while GetCellName and the cell keys take the row first.
int CMSExcelIO::SetCellText(int column, int row, const std::string& text) {
    if (!m_initialised) return -1;
    if (!m_hasWorkbook || m_sheet < 0) return Fail("There is no sheet to write the cell into.");
    // GetCellName is used here only for its column limit; 1048576 is the last row an ".xlsx" sheet
    // has.
    if (GetCellName(row, column).empty() || row < 1 || row > 1048576)
        return Fail("Column " + std::to_string(column) + ", row " + std::to_string(row) + " is no cell of a sheet.");
    // An empty text empties the cell, as typing nothing into it does.
    if (text.empty()) m_sheetList[m_sheet].cells.erase({row, column});
    else m_sheetList[m_sheet].cells[{row, column}] = text;
    return 1;
}

int CMSExcelIO::SaveWorkbook() {
    if (!m_initialised) return -1;
    if (m_savedPath.empty()) return Fail("The workbook has not been saved under a name yet.");
    return SaveWorkbookAs(m_savedPath);
}

int CMSExcelIO::SaveWorkbookAs(const std::string& path) {
    if (!m_initialised) return -1;
    if (!m_hasWorkbook) return Fail("There is no workbook to save as " + path + ".");
    // Written beside the file (a link written through) and renamed over it once complete.
    const korvo::FileReplacement replacement = korvo::PrepareFileReplacement(path);
    if (!replacement) return Fail("The workbook could not be written: " + replacement.error + ".");
    const std::string& temporary = replacement.temporary;
    lxw_workbook* book = workbook_new(temporary.c_str());
    if (!book) return Fail("The workbook " + path + " could not be written: no memory for it.");
    for (const Sheet& s : m_sheetList) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, s.name.c_str());
        if (!sheet) {
            // Closing is also what frees the book, and it may write the file, so the removal comes
            // after it.
            workbook_close(book);
            std::remove(temporary.c_str());
            return Fail("The workbook " + path + " could not be written: the sheet \"" + s.name + "\" was refused.");
        }
        for (const auto& [at, text] : s.cells) {
            // Stored positions count from 1, the library's from 0: A1 is (1, 1) here and (0, 0)
            // there.
            const auto row = static_cast<lxw_row_t>(at.first - 1);
            const auto column = static_cast<lxw_col_t>(at.second - 1);
            // A text that is a whole decimal number is kept as a number, as a spreadsheet
            // takes a typed value, so sums and averages work on it.
            if (const std::optional<double> number = PlainNumber(text))
                worksheet_write_number(sheet, row, column, *number, nullptr);
            else
                worksheet_write_string(sheet, row, column, text.c_str(), nullptr);
        }
    }
    if (m_sheet >= 0) {
        // The current sheet opens first.
        if (lxw_worksheet* active = workbook_get_worksheet_by_name(book, m_sheetList[m_sheet].name.c_str()))
            worksheet_activate(active);
    }
    // The file is written here and the book freed, whatever the result, so neither it nor its
    // sheets may be used below.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        std::remove(temporary.c_str());
        return Fail("The workbook " + path + " could not be written: " + lxw_strerror(result) + ".");
    }
    std::error_code ec;
    if (!korvo::FinishFileReplacement(replacement, ec))
        return Fail("The workbook " + path + " could not be written: " + ec.message() + ".");
    // Reached only after the replacement succeeded; a failed save keeps the earlier path for
    // SaveWorkbook.
    m_savedPath = path;
    m_message.clear();
    return 1;
}

// The sheets and the saved path stay, so the workbook can still be saved afterwards.
int CMSExcelIO::CloseExcel() { return m_initialised ? 1 : -1; }
