/*
 * Measured values are stored in the fabric dialog, shown as text lists and exported to an xlsx
 * workbook. SetValues holds the latest values, the store calls append them, Export writes the rows
 * and leaves the workbook open, and End adds rows stored since then and closes it. The tests
 * follow this order and look at both the cells in memory and the unzipped sheet. A last test
 * covers the statistics dialog, which takes its point from a profile and checks its input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "digitizing/CFabricDlg.h"
#include "platform/Profile.h"
#include "tests/digitizing/TempDir.h"
#include "tests/digitizing/Unzip.h"

namespace {

namespace fs = std::filesystem;

// An xlsx file is a zip archive of XML members. A missing sheet gives an empty string, so the
// searches in the callers fail with a message instead of an exception.
std::string Sheet(const fs::path& book) {
    const auto members = korvotest::Unzip(book);
    // Sheet1 first, then the sheet "Fabric".
    const auto found = members.find("xl/worksheets/sheet2.xml");
    return found == members.end() ? std::string() : found->second;
}

TEST(FabricDlg, StoresMakeListsOfSixDecimalsPerLine) {
    CFabricDlg dlg;
    const struct {
        float kappa, theta;
        const char* kappaList;
        const char* thetaList;
    } steps[] = {{1.5f, 10.0f, "1.500000\r\n", "10.000000\r\n"},
                 {2.5f, -20.25f, "1.500000\r\n2.500000\r\n", "10.000000\r\n-20.250000\r\n"},
                 {3.5f, 0.0f, "1.500000\r\n2.500000\r\n3.500000\r\n", "10.000000\r\n-20.250000\r\n0.000000\r\n"}};
    // The lists grow by one line per store, so each step expects the earlier lines again plus its
    // own.
    for (const auto& s : steps) {
        dlg.SetValues(s.kappa, s.theta, 7.0f, 3.0f, 0.5, 0.25);
        dlg.StoreKappaTheta();
        EXPECT_EQ(dlg.m_kappaList, s.kappaList);
        EXPECT_EQ(dlg.m_thetaList, s.thetaList);
    }
    EXPECT_EQ(dlg.m_areaList, "");   // areas have their own button
    dlg.StoreArea();
    EXPECT_EQ(dlg.m_areaList, "7.000000\r\n");
    // Three stores of kappa and theta left three view angles, and the one StoreArea added none:
    // the view angles go along with kappa and theta.
    EXPECT_EQ(dlg.m_viewThetaStore, (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(dlg.m_viewPhiStore.size(), 3u);

    dlg.ClearStore();
    // Joining the three lists lets one comparison show that all of them are empty.
    EXPECT_EQ(dlg.m_kappaList + dlg.m_thetaList + dlg.m_areaList, "");
    EXPECT_TRUE(dlg.m_kappaStore.empty() && dlg.m_thetaStore.empty() && dlg.m_areaStore.empty() &&
                dlg.m_viewThetaStore.empty() && dlg.m_viewPhiStore.empty());
    // The latest values stay for the next store.
    EXPECT_FLOAT_EQ(dlg.m_kappa, 3.5f);
}

TEST(FabricDlg, ExportWritesTitlesAndRowsOnceAndTheEndAddsLaterStores) {
    TempDir dir;
    const fs::path book = dir.Path() / "Fabric.xlsx";
    const fs::path other = dir.Path() / "Other.xlsx";
    CFabricDlg dlg;
    dlg.m_part = 2;
    // Two rows of kappa and theta but a single area are stored, so the columns differ in length
    // and cell C3 must stay absent.
    for (float kappa : {1.5f, 2.5f}) {
        dlg.SetValues(kappa, 30.0f, 100.0f, 10.0f, 0.0, 0.0);
        dlg.StoreKappaTheta();
    }
    dlg.StoreArea();
    std::string message;
    ASSERT_TRUE(dlg.Export(book.string(), message)) << message;
    EXPECT_TRUE(dlg.m_excelOpen);
    EXPECT_EQ(dlg.m_workbookPath, book.string());
    const auto members = korvotest::Unzip(book);
    ASSERT_TRUE(members.count("xl/workbook.xml"));
    EXPECT_NE(members.at("xl/workbook.xml").find("name=\"Fabric\""), std::string::npos);
    const std::string strings = members.count("xl/sharedStrings.xml") ? members.at("xl/sharedStrings.xml") : "";
    // The > and < around a title make it match a whole XML text, not a part of a longer title.
    for (const std::string& title : CFabricDlg::ColumnTitles()) {
        EXPECT_NE(strings.find(">" + title + "<"), std::string::npos) << title;
    }
    // Row 1 holds the eight titles in A to H; the rows below the stored values.
    const CMSExcelIO* io = dlg.Workbook();
    ASSERT_NE(io, nullptr);
    // Cells are keyed by row and column counted from 1, while the titles are counted from 0, hence
    // the c - 1 below.
    const auto& cells = io->Sheets()[static_cast<std::size_t>(io->CurrentSheet())].cells;
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(cells.at({1, c}), CFabricDlg::ColumnTitles()[static_cast<std::size_t>(c - 1)]);
    EXPECT_EQ(cells.at({2, 1}), "1.500000");
    EXPECT_EQ(cells.at({3, 1}), "2.500000");
    EXPECT_EQ(cells.at({2, 3}), "100.000000");
    EXPECT_EQ(cells.count({3, 3}), 0u);   // one area stored
    EXPECT_EQ(cells.at({2, 6}), "Belly 1");
    const std::string sheet = Sheet(book);
    // The cell text "2.500000" reaches the file as the number 2.5, so a spreadsheet can calculate
    // with it.
    EXPECT_NE(sheet.find("r=\"A3\"><v>2.5</v>"), std::string::npos) << sheet;

    // A second export changes nothing and writes nothing.
    EXPECT_TRUE(dlg.Export(other.string(), message));
    EXPECT_EQ(dlg.m_workbookPath, book.string());
    EXPECT_FALSE(fs::exists(other));

    // Cleared and stored anew: the rows the export wrote stay (they were emptied without a
    // word), the new row goes below them.
    dlg.ClearStore();
    dlg.SetValues(9.0f, 1.0f, 2.0f, 3.0f, 0.0, 0.0);
    dlg.StoreKappaTheta();
    // The export filled rows 2 and 3, so the value stored after clearing lands in row 4. That row
    // 5 is absent shows that the earlier rows were not added a second time.
    ASSERT_TRUE(dlg.End(message)) << message;
    EXPECT_FALSE(dlg.m_excelOpen);
    const std::string ended = Sheet(book);
    EXPECT_NE(ended.find("r=\"A2\"><v>1.5</v>"), std::string::npos) << ended;
    EXPECT_NE(ended.find("r=\"A3\"><v>2.5</v>"), std::string::npos) << ended;
    EXPECT_NE(ended.find("r=\"A4\"><v>9</v>"), std::string::npos) << ended;
    EXPECT_EQ(ended.find("r=\"A5\""), std::string::npos) << ended;
}

TEST(FabricDlg, AnUnwritableWorkbookIsNamedAndNothingIsKept) {
    TempDir dir;
    // The folder "missing" does not exist, so the file cannot be created.
    const fs::path bad = dir.Path() / "missing" / "Fabric.xlsx";
    CFabricDlg dlg;
    dlg.SetValues(1.5f, 2.0f, 3.0f, 4.0f, 0.0, 0.0);
    dlg.StoreKappaTheta();
    std::string message;
    EXPECT_FALSE(dlg.Export(bad.string(), message));
    EXPECT_NE(message.find(bad.string()), std::string::npos) << message;
    EXPECT_FALSE(dlg.m_excelOpen);
    EXPECT_EQ(dlg.m_workbookPath, "");
    // A failed export must leave the dialog as if it had not been tried, with the stored values
    // intact; the second Export below depends on that. The directory stays empty, so no folder or
    // partial file is left behind.
    EXPECT_EQ(dlg.Workbook(), nullptr);
    EXPECT_EQ(dlg.m_kappaList, "1.500000\r\n");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    // Another path works afterwards.
    const fs::path good = dir.Path() / "Fabric.xlsx";
    EXPECT_TRUE(dlg.Export(good.string(), message)) << message;
    // The file is there before End is called: Export itself writes it.
    EXPECT_TRUE(fs::exists(good));
    EXPECT_TRUE(dlg.End(message));
}

TEST(FabricStatsDlg, GetTakesTheLastClickAndBadValuesAreNamed) {
    TempDir dir;
    korvo::Profile profile(dir.Path() / "Korvo.ini");
    CFabricStatsDlg dlg;
    EXPECT_EQ(dlg.m_boxLength, 300);
    // The 9 is there to be overwritten: without a stored point, Get must set 0 and not keep the
    // old value.
    dlg.m_x = 9;
    dlg.Get(profile);   // no click yet
    EXPECT_EQ(dlg.m_x, 0);
    EXPECT_EQ(dlg.m_y, 0);
    profile.WriteInt("Data", "PointX", 120);
    profile.WriteInt("Data", "PointY", 45);
    dlg.Get(profile);
    EXPECT_EQ(dlg.m_x, 120);
    EXPECT_EQ(dlg.m_y, 45);
    EXPECT_EQ(dlg.Validate(), "");
    // Each row breaks one field and keeps the others valid. A box length of 0 is refused, and so
    // is a negative coordinate on either axis.
    const struct {
        int box, x, y;
        const char* says;
    } bad[] = {{0, 1, 1, "box length"}, {300, -1, 1, "image location"}, {300, 1, -5, "image location"}};
    for (const auto& b : bad) {
        dlg.m_boxLength = b.box;
        dlg.m_x = b.x;
        dlg.m_y = b.y;
        EXPECT_NE(dlg.Validate().find(b.says), std::string::npos) << b.box << " " << b.x << " " << b.y;
    }
}

}  // namespace
