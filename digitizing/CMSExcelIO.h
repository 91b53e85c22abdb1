#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// A spreadsheet workbook built in memory and saved as an ".xlsx" file. The operations keep the
// shape of a driven spreadsheet program (workbooks, sheets, the current sheet, cells named A1
// .. ZZn), but nothing outside the program is started: SetVisible and CloseExcel do nothing,
// and opening an existing workbook starts a new one (LastMessage says so). Every operation
// answers 1 when done and -1 when not, with LastMessage naming what went wrong; nothing ends
// the program.
class CMSExcelIO {
public:
    CMSExcelIO();
    virtual ~CMSExcelIO();

    // "A1" for (1, 1); letters for columns 1 .. 702 (Z, AA .. AZ, BA .. ZZ); empty outside.
    static std::string GetCellName(int row, int column);

    bool IsInitialised() const { return m_initialised; }
    int SetVisible(bool visible);
    int OpenWorkbook(const std::string& path);
    int AddWorkbook();
    int GetActiveSheet();
    int GetSheets();
    // A new sheet of that name, which becomes the current sheet. Names are 1 to 31 characters
    // without []:*?/\ and differ from the others (regardless of case).
    int AddNamedSheet(const std::string& name);
    // An empty text empties the cell. A text that spells a decimal number ("1.500000") is
    // saved as a number.
    int SetCellText(int column, int row, const std::string& text);
    // Writes the workbook to the path it was last saved as.
    int SaveWorkbook();
    // Writes the workbook (through a temporary file renamed over the old one).
    int SaveWorkbookAs(const std::string& path);
    int CloseExcel();

    const std::string& LastMessage() const { return m_message; }

    // What the workbook holds (tests and callers that show it).
    struct Sheet {
        std::string name;
        std::map<std::pair<int, int>, std::string> cells;  // (row, column), 1-based
    };
    bool HasWorkbook() const { return m_hasWorkbook; }
    const std::vector<Sheet>& Sheets() const { return m_sheetList; }
    int CurrentSheet() const { return m_sheet; }

private:
    int Fail(const std::string& message);

    bool m_initialised = false;
    bool m_hasWorkbook = false;
    std::vector<Sheet> m_sheetList;
    int m_sheet = -1;  // index of the current sheet
    std::string m_savedPath;
    std::string m_message;
};
