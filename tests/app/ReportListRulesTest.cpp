/*
 * Pins the text rules of a report list in tables: how a header string becomes columns, how cells
 * compare and sort, and how numbers are written. Sorting and comparing follow the same order of
 * rules: both cells as base-16 numbers, then as decimals with at most one '%', then as plain text.
 */
#include <gtest/gtest.h>

#include "app/ReportListRules.h"

using namespace ReportListRules;

namespace {

struct HeaderCase {
    const char* text;
    std::vector<Column> expected;
};

TEST(ReportListRules, ColumnHeaderTexts) {
    // Semicolons separate columns and commas their fields: title, width, alignment. A missing
    // width becomes 100 and a missing alignment left; 1 means centre, 2 right, and an unknown 7
    // falls back to left. Spaces stay in the title but do not disturb the numbers.
    const HeaderCase cases[] = {
        {"Name, 45;Value, 60, 2", {{"Name", 45, kLeft}, {"Value", 60, kRight}}},
        // The empty field is dropped before the fields are counted: "1" is the width.
        {"A,,1", {{"A", 1, kLeft}}},
        {";;,;,,", {}},
        {"", {}},
        {" Id ", {{" Id ", 100, kLeft}}},
        {"X,30,1;;Y,20,7", {{"X", 30, kCentre}, {"Y", 20, kLeft}}},
    };
    for (const auto& c : cases) {
        const auto got = ParseColumnHeader(c.text);
        // Stops here on a different count, since the loop below would index past the shorter list.
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].title, c.expected[i].title) << c.text;
            EXPECT_EQ(got[i].width, c.expected[i].width) << c.text;
            EXPECT_EQ(got[i].align, c.expected[i].align) << c.text;
        }
    }
}

std::vector<std::string> Sorted(const std::vector<std::string>& cells, bool ascending) {
    std::vector<std::string> out;
    // SortOrder returns positions in the unsorted list, so the cells themselves are looked up
    // here.
    for (int i : SortOrder(cells, ascending)) out.push_back(cells[i]);
    return out;
}

TEST(ReportListRules, SortOrders) {
    struct Case {
        std::vector<std::string> cells;
        bool ascending;
        std::vector<std::string> expected;
    };
    // The text rule is case-sensitive and puts capitals first: "Y" comes before "x".
    const Case cases[] = {
        // All three read as base-16 numbers: 16, 9, 10.
        {{"10", "9", "A"}, true, {"9", "A", "10"}},
        {{"1.5", "-2", "10%"}, true, {"-2", "1.5", "10%"}},
        // A leading '-' is no base-16 number (it used to wrap to 4294967295): decimal rule.
        {{"5", "-2"}, true, {"-2", "5"}},
        {{"-1", "FFFFFFFF", "0"}, true, {"-1", "0", "FFFFFFFF"}},
        {{"10", "9", "A"}, false, {"10", "A", "9"}},
        {{"y", "x", "Y"}, true, {"Y", "x", "y"}},
        // Letters that are hexadecimal digits sort by value: a = 10, B = 11.
        {{"B", "a"}, true, {"a", "B"}},
        {{"2026-03-01", "2025-12-31", "2026-01-15"}, true, {"2025-12-31", "2026-01-15", "2026-03-01"}},
        {{}, true, {}},
        {{"x"}, true, {"x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Sorted(c.cells, c.ascending), c.expected);
}

TEST(ReportListRules, CompareRules) {
    EXPECT_EQ(CompareCells("", ""), 0);
    EXPECT_EQ(CompareCells("10%", "9%"), 1);          // decimal with one '%'
    EXPECT_EQ(CompareCells("10%%", "9"), -1);         // two '%': text rule, '1' < '9'
    EXPECT_EQ(CompareCells("1e3", "999"), -1);        // both hex: 0x1E3 < 0x999
    EXPECT_EQ(CompareCells("1.5e3", "999"), 1);       // decimal: 1500 > 999
}

TEST(ReportListRules, DoubleTexts) {
    const struct {
        double v;
        int precision;
        const char* text;
    } cases[] = {{100.0, -1, "100"}, {-0.25, -1, "-0.25"}, {2.5, -1, "2.5"}, {0.0, -1, "0"},
                 {3.14159, 2, "3.14"}, {3.0, 0, "3"}};
    // A precision of -1 writes no needless digits (100, not 100.000000); otherwise it is the
    // number of decimals.
    for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.v, c.precision), c.text) << c.v;
}

}  // namespace
