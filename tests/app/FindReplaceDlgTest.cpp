/*
 * Checks that typed cell ids are accepted only as plain digits, spaces around them allowed, up to
 * the largest int, and that a pair is taken whole or not at all.
 */
#include <gtest/gtest.h>

#include "app/CFindReplaceDlg.h"

TEST(FindReplaceDlg, CellIdsAsTyped) {
    const struct {
        const char* text;
        long long id;  // -1: refused
    } cases[] = {{"0", 0},   {"42", 42},        {"  7 ", 7},         {"2147483647", 2147483647},
                 {"-1", -1}, {"+3", -1},        {"abc", -1},         {"1.5", -1},
                 {"", -1},   {"   ", -1},       {"2147483648", -1},  {"4294967301", -1}};
    // 4294967301 is 2 to the power 32 plus 5, so a 32-bit wrap would yield 5.
    for (const auto& c : cases) {
        const auto id = CFindReplaceDlg::ParseId(c.text);
        if (c.id < 0) EXPECT_FALSE(id) << c.text;
        else {
            ASSERT_TRUE(id) << c.text;
            EXPECT_EQ(*id, static_cast<unsigned>(c.id)) << c.text;
        }
    }
    CFindReplaceDlg dlg;
    EXPECT_FALSE(dlg.TakeIds("5", "-2"));
    EXPECT_EQ(dlg.m_from, 0u);
    EXPECT_TRUE(dlg.TakeIds("5", "77"));
    EXPECT_EQ(dlg.m_from, 5u);
    EXPECT_EQ(dlg.m_to, 77u);
}
