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

namespace {

namespace fs = std::filesystem;

// The members of a zip file (an .xlsx is one), inflated.
std::map<std::string, std::string> Unzip(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string z((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> members;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(z[at]) | (static_cast<unsigned char>(z[at + 1]) << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    // The central directory names every member with its sizes (the local headers may not).
    const size_t end = z.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos) return members;
    size_t at = u32(end + 16);
    for (uint32_t n = u16(end + 10); n > 0; --n) {
        const uint32_t method = u16(at + 10), packed = u32(at + 20), size = u32(at + 24);
        const uint32_t nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32), local = u32(at + 42);
        const std::string name = z.substr(at + 46, nameLength);
        const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
        std::string out(size, '\0');
        if (method == 0) {
            out = z.substr(data, size);
        } else {
            z_stream s{};
            inflateInit2(&s, -15);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data() + data));
            s.avail_in = packed;
            s.next_out = reinterpret_cast<Bytef*>(out.data());
            s.avail_out = size;
            inflate(&s, Z_FINISH);
            inflateEnd(&s);
        }
        members[name] = out;
        at += 46 + nameLength + extra + comment;
    }
    return members;
}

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
    for (int c = 0; c < 8; ++c) ASSERT_EQ(io.SetCellText(c + 1, 1, heads[c]), 1);
    EXPECT_EQ(io.SetCellText(703, 1, "x"), -1);
    EXPECT_EQ(io.SetCellText(27, 2, "1.500000"), 1);
    const fs::path book = dir / "Fabric.xlsx";
    ASSERT_EQ(io.SaveWorkbookAs(book.string()), 1) << io.LastMessage();
    EXPECT_EQ(io.SaveWorkbook(), 1);
    const auto members = Unzip(book);
    ASSERT_TRUE(members.count("xl/workbook.xml"));
    EXPECT_NE(members.at("xl/workbook.xml").find("name=\"Fabric\""), std::string::npos);
    const std::string strings = members.count("xl/sharedStrings.xml") ? members.at("xl/sharedStrings.xml") : "";
    for (const char* h : heads) EXPECT_NE(strings.find(std::string(">") + h + "<"), std::string::npos) << h;
    ASSERT_TRUE(members.count("xl/worksheets/sheet2.xml"));
    EXPECT_NE(members.at("xl/worksheets/sheet2.xml").find("r=\"AA2\""), std::string::npos);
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
