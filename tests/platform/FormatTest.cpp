/*
 * Checks korvo::Format against the exact text that printf rules give, including rounding, padding
 * and long output.
 */
#include "platform/Format.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

TEST(Format, KeepsCFormatsExact) {
    struct Case { std::string got; const char* want; };
    const Case cases[] = {
        {korvo::Format("%08.3f", 3.14159), "0003.142"},
        {korvo::Format("%0.2f\t", 2.0), "2.00\t"},
        {korvo::Format("%.15g", 0.1), "0.1"},
        {korvo::Format("%s_T%s", "a", "b"), "a_Tb"},
        {korvo::Format("%d", -7), "-7"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, LongOutputIsNotCut) {
    // With the brackets the result has 1002 characters, so a fixed buffer of, say, 512 would cut
    // it.
    const std::string s(1000, 'x');
    EXPECT_EQ(korvo::Format("<%s>", s.c_str()), "<" + s + ">");
}
