/*
 * Checks the spreadsheet writer by saving a real .xlsx into a temporary folder, unpacking it and
 * searching its XML. One CMSExcelIO object is carried through the whole life of a workbook, from
 * calls made before one exists to a failed save, a reopen and the close, so the steps depend on
 * their order. Its calls answer 1 for success and -1 for refusal, and LastMessage holds the
 * explanation.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

#include "digitizing/CMSExcelIO.h"
#include "tests/digitizing/Unzip.h"

namespace {

namespace fs = std::filesystem;
using korvotest::Unzip;

// Column letters count in base 26 without a zero: 27 is 1 * 26 + 1, AA, and 702 is 26 * 26 + 26,
// ZZ, the last two-letter name. Columns outside 1 to 702 give an empty name.
TEST(CMSExcelIO, CellNames) {
    const struct {
        int row, column;
        const char* name;
    } cases[] = {{1, 1, "A1"},   {1, 26, "Z1"},   {1, 27, "AA1"}, {3, 52, "AZ3"},
                 {1, 53, "BA1"}, {1, 702, "ZZ1"}, {1, 0, ""},     {1, 703, ""}};
    for (const auto& c : cases) EXPECT_EQ(CMSExcelIO::GetCellName(c.row, c.column), c.name) << c.column;
}

TEST(CMSExcelIO, WritesANamedSheetAsAWorkbookFile) {
    const fs::path dir = fs::temp_directory_path() / ("korvo_excel_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    CMSExcelIO io;
    EXPECT_EQ(io.SaveWorkbookAs((dir / "none.xlsx").string()), -1);   // no workbook yet
    EXPECT_EQ(io.SaveWorkbook(), -1);
    EXPECT_EQ(io.SetVisible(true), 1);
    ASSERT_EQ(io.AddNamedSheet("Fabric"), 1);   // adds the workbook first
    EXPECT_TRUE(io.HasWorkbook());
    EXPECT_EQ(io.AddNamedSheet("fabric"), -1);
    EXPECT_EQ(io.AddNamedSheet("a/b"), -1);
    const char* heads[] = {"kappa", "theta", "area", "U", "V", "Part", "viewTheta", "viewPhi"};
    // SetCellText takes the column before the row, the reverse of GetCellName, so c + 1 walks
    // along row 1.
    for (int c = 0; c < 8; ++c) ASSERT_EQ(io.SetCellText(c + 1, 1, heads[c]), 1);
    EXPECT_EQ(io.SetCellText(703, 1, "x"), -1);
    EXPECT_EQ(io.SetCellText(27, 2, "1.500000"), 1);
    EXPECT_EQ(io.SetCellText(2, 3, "gone"), 1);
    EXPECT_EQ(io.SetCellText(2, 3, ""), 1);
    const fs::path book = dir / "Fabric.xlsx";
    ASSERT_EQ(io.SaveWorkbookAs(book.string()), 1) << io.LastMessage();
    EXPECT_EQ(io.SaveWorkbook(), 1);
    const auto members = Unzip(book);
    ASSERT_TRUE(members.count("xl/workbook.xml"));
    EXPECT_NE(members.at("xl/workbook.xml").find("name=\"Fabric\""), std::string::npos);
    const std::string strings = members.count("xl/sharedStrings.xml") ? members.at("xl/sharedStrings.xml") : "";
    for (const char* h : heads) EXPECT_NE(strings.find(std::string(">") + h + "<"), std::string::npos) << h;
    // Fabric is the second sheet because the workbook made for it already starts with one of its
    // own.
    ASSERT_TRUE(members.count("xl/worksheets/sheet2.xml"));
    // A number typed as text is kept as a number; an emptied cell is gone.
    EXPECT_NE(members.at("xl/worksheets/sheet2.xml").find("r=\"AA2\"><v>1.5</v>"), std::string::npos)
        << members.at("xl/worksheets/sheet2.xml");
    EXPECT_EQ(members.at("xl/worksheets/sheet2.xml").find("r=\"B3\""), std::string::npos);
    // No temporary file may be left beside the finished workbook.
    for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename(), "Fabric.xlsx");

    // An unwritable place is named; the workbook written before is untouched.
    const auto before = fs::file_size(book);
    EXPECT_EQ(io.SaveWorkbookAs((dir / "missing" / "Fabric.xlsx").string()), -1);
    EXPECT_NE(io.LastMessage().find((dir / "missing" / "Fabric.xlsx").string()), std::string::npos) << io.LastMessage();
    EXPECT_EQ(fs::file_size(book), before);

    // Opening an existing workbook starts a new one, and says so.
    EXPECT_EQ(io.OpenWorkbook(book.string()), 1);
    EXPECT_NE(io.LastMessage().find("new workbook"), std::string::npos);
    EXPECT_EQ(io.Sheets().size(), 1u);
    EXPECT_EQ(io.CloseExcel(), 1);
    fs::remove_all(dir);
}

}  // namespace
