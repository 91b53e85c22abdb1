#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "engine/io/ModelFileInput.h"
#include "engine/io/ModelFileReader.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "tests/engine/ModelTestSupport.h"

// The readers take the common numbers through short in-place paths; these must give exactly
// what the full parsers give (the longest number at the position, as std::from_chars reads
// it after an optional '+'; infinities and NaN are no numbers of a model file), the same
// double bit for bit, and the same count of characters.

namespace {

std::size_t FullDouble(std::string_view text, double& value)
{
    std::size_t start = 0;
    if (!text.empty() && text[0] == '+') start = 1;
    if (start < text.size() && text[start] == '-' && start == 1) return 0;
    double v = 0.0;
    auto res = std::from_chars(text.data() + start, text.data() + text.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range && res.ptr != text.data() + start) {
        // Subnormal values and underflow read as C reads them; overflow stays refused.
        v = std::strtod(std::string(text.data() + start, res.ptr).c_str(), nullptr);
        res.ec = std::errc();
    }
    if (res.ec != std::errc() || res.ptr == text.data() + start || !std::isfinite(v)) return 0;
    value = v;
    return static_cast<std::size_t>(res.ptr - text.data());
}

void ExpectSameDouble(const std::string& text)
{
    double fast = -7.0, full = -7.0;
    const std::size_t usedFast = ParseDoublePrefix(text, fast);
    const std::size_t usedFull = FullDouble(text, full);
    ASSERT_EQ(usedFast, usedFull) << "'" << text << "'";
    if (usedFull) {
        EXPECT_EQ(std::memcmp(&fast, &full, sizeof fast), 0) << "'" << text << "' " << fast << " " << full;
    }
}

}  // namespace

TEST(ModelFileNumbers, DecimalsReadAsTheFullParserReadsThem)
{
    const char* const table[] = {
        "0", "-0", "+0", "5.", ".5", "-.5", "+.5", ".", "-", "+", "+-5", "-+5", "1.#INF", "1.#QNAN", "-1.#IND",
        "inf", "-infinity", "nan", "0x1A", "5e", "5e+", "5.e3", "1.5E-3x", "1e400", "1e-400", "00012.50",
        "7.65465425133333\t-64.197530865", "123456789012345678", "1234567890123456789", "12345678901234567890",
        "9007199254740992", "9007199254740993", "0.1", "0.3000000000000000444", "0.0000000000000000000001",
        "1.2345678901234567890123", "17.0000000000000000000001", "4.9e-324", "2.2250738585072014e-308",
        "12345678.12345678", "1234567,8", "99999999.9", "3.14159265358979\r", "8765432187654321.5"};
    for (const char* text : table) ExpectSameDouble(text);

    // Numbers as the writer prints them (any precision, with what may follow them on a line),
    // and random text made of the characters numbers are made of.
    std::mt19937_64 random(12345);
    const char alphabet[] = "0123456789012345678901234567890123456789..--+eE#INFinfna \t,)";
    for (int k = 0; k < 200000; ++k) {
        std::string text;
        if (k % 2 == 0) {
            char buffer[64];
            const double x = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 90) - 70) *
                             ((random() & 1) ? 1 : -1);
            std::snprintf(buffer, sizeof buffer, "%.*g", 1 + static_cast<int>(random() % 17), x);
            text = buffer;
            if (random() % 3 == 0) text += "\t12";
        } else {
            const int length = 1 + static_cast<int>(random() % 24);
            for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
        }
        ExpectSameDouble(text);
        if (HasFatalFailure()) return;
    }
}

// A value the writer printed must read back: subnormal numbers (a time of 9.99989e-321 once read
// back as 0) are numbers, a value below the smallest subnormal is 0, an overflow is refused.
TEST(ModelFileNumbers, SubnormalValuesReadBackAndOverflowIsRefused)
{
    struct Case { const char* text; std::size_t used; double value; };
    const Case table[] = {
        {"9.99989e-321", 12, 9.99989e-321}, {"-4.9e-324", 9, -4.9e-324}, {"2.2250738585072009e-308 1", 23, 2.2250738585072009e-308},
        {"1e-400", 6, 0.0}, {"1e400", 0, -7.0}, {"-1e400", 0, -7.0}};
    for (const Case& c : table) {
        double v = -7.0;
        EXPECT_EQ(ParseDoublePrefix(c.text, v), c.used) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.6g", 9.99989e-321);
    double back = 0.0;
    ASSERT_GT(ParseDoublePrefix(printed, back), 0u);
    EXPECT_NE(back, 0.0);
}

TEST(ModelFileNumbers, ShortIntegersReadAsTheFullParserReadsThem)
{
    std::mt19937_64 random(777);
    const char alphabet[] = "01234567890123456789-+ \t,)x";
    for (int k = 0; k < 200000; ++k) {
        std::string text;
        if (k % 2 == 0) {
            text = std::to_string(static_cast<long long>(random() % 4000000000ull) - 2000000000ll);
            text += std::string(",) \t").substr(0, random() % 4);
        } else {
            const int length = 1 + static_cast<int>(random() % 14);
            for (int i = 0; i < length; ++i) text += alphabet[random() % (sizeof alphabet - 1)];
        }
        std::int64_t fast = -7, full = -7;
        const std::size_t usedFast = modelfile::ShortInt(text.data(), text.data() + text.size(), fast);
        const std::size_t usedFull = ParseIntPrefix(text, full);
        if (usedFast) {
            ASSERT_EQ(usedFast, usedFull) << "'" << text << "'";
            ASSERT_EQ(fast, full) << "'" << text << "'";
        } else if (usedFull) {
            // Only numbers of ten or more digits are left to the full parser.
            std::size_t digits = 0;
            for (char c : text.substr(0, usedFull)) digits += c >= '0' && c <= '9';
            ASSERT_GE(digits, 10u) << "'" << text << "'";
        }
    }
}

// One line read through every kind of value, short and long forms mixed, then the messages
// of the forms the short paths leave to the full readers.
TEST(ModelFileNumbers, LineScannerMixesShortAndFullForms)
{
    ModelFileInput input;
    input.OpenText("x 12 -7 4294967295 1e3 +2.5 ( 1 , 2 ,3 ) 1234567890123 (9,8,7)\n", "numbers.txt");
    std::string word;
    ASSERT_TRUE(input.NextWord(word));
    LineScanner line(input.RestOfLine(), input, input.LineNumber());
    int i = 0;
    unsigned u = 0;
    double d = 0.0;
    int color[3] = {};
    EXPECT_TRUE(line.ReadInt(i, "a"));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(line.ReadUInt(u, "b"));
    EXPECT_EQ(u, static_cast<unsigned>(-7));
    EXPECT_TRUE(line.ReadUInt(u, "c"));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(line.ReadDouble(d, "d"));
    EXPECT_EQ(d, 1000.0);
    EXPECT_TRUE(line.ReadDouble(d, "e"));
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(line.ReadColor(color));
    EXPECT_EQ(color[0], 1);
    EXPECT_EQ(color[1], 2);
    EXPECT_EQ(color[2], 3);
    EXPECT_FALSE(line.ReadInt(i, "the big one"));
    EXPECT_EQ(input.Error(), "numbers.txt: line 1: expected the big one, found a number out of range");

    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"(1,x,3)", "t.txt: line 4: expected the green value (an integer), found 'x,3)'"},
        {" ( 1,2,3", "t.txt: line 4: expected ')', found the end of the line"},
        {"(1,2,99999999999)", "t.txt: line 4: expected the blue value, found a number out of range"},
        {"(1,2", "t.txt: line 4: expected ',', found the end of the line"},
    };
    for (const auto& c : bad) {
        ModelFileInput owner;
        owner.OpenText("", "t.txt");
        LineScanner colors(c.line, owner, 4);
        EXPECT_FALSE(colors.ReadColor(color));
        EXPECT_EQ(owner.Error(), c.error);
    }
}

// A node record's numbered keywords reach their own slot; look-alike words are skipped.
TEST(ModelFileNumbers, NodeKeywordsReachTheirSlots)
{
    CMekonData model;
    ModelFileReader reader;
    std::string word;
    const std::string text = "BEGIN_FILE\n\tVersion\t2\n\tDimension\tXY\n\nBEGIN_BLOCK\n\nBEGIN_NODES\n"
                             "1\t0\t0\t0\t0\tSpecial3\t1\t2\tVec3 3 4\tVec2 5 6\tSpecial4\t7\tVec0 8 9\tSpecial22 1 1\r\n";
    ASSERT_EQ(reader.ReadModelText(model, text, "keys.txt", word), 1) << reader.Error();
    const Node& n = *model.FindNode(1);
    EXPECT_EQ(n.m_Special1, Vector3());
    EXPECT_EQ(n.m_Special2, Vector3());
    EXPECT_EQ(n.m_Special3, Vector3(1, 2, 0));
    EXPECT_EQ(n.m_Vec1, Vector2());
    EXPECT_EQ(n.m_Vec2, Vector2(5, 6));
    EXPECT_EQ(n.m_Vec3, Vector2(3, 4));
}

// A line longer than the reading window (here almost 3 MB of shape points, Windows line ends)
// widens it: every point reads, and the line numbers after it still count right.
TEST(ModelFileNumbers, LineLongerThanTheWindowReads)
{
    enginetest::TempDir dir;
    std::string text = "BEGIN_FILE\r\n\tVersion\t2\r\n\tDimension\tXY\r\n\r\nBEGIN_BLOCK\r\n\r\nBEGIN_NODES\r\n"
                       "1\t0\t0\t0\t0\r\n2\t1\t0\t1\t0\r\n\r\nBEGIN_ALLEDGES\r\n"
                       "1\tEdge2D\t1\t2\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 1\r\n\tShapeNodes";
    const int points = 150000;
    for (int i = 0; i < points; ++i) text += " " + std::to_string(i * 0.125) + " " + std::to_string(-i);
    text += "\r\n2\tEdge2D\t1\t2\t1\t10000001\tAge 0\tColor (255,0,0)\tOrientation 0 GroupID 2\r\n";
    ASSERT_GT(text.size(), 2u << 20);
    const std::filesystem::path file = dir / "long.txt";
    enginetest::WriteAll(file, text);

    CMekonData model(file.string());
    ASSERT_EQ(model.LoadModel(false), 3) << model.LastError();
    const auto& shape = static_cast<const CSEdge2DA&>(*model.FindEdge(1)).m_ShapeNodes;
    ASSERT_EQ(shape.size(), static_cast<std::size_t>(points));
    EXPECT_EQ(shape.back(), Vector2((points - 1) * 0.125, -(points - 1)));
    ASSERT_NE(model.FindEdge(2), nullptr);

    // The same file with a bad record after the long line: the message names line 15.
    enginetest::WriteAll(file, text + "3\tEdge2D\t1\tx\r\n");
    CMekonData bad(file.string());
    EXPECT_EQ(bad.LoadModel(false), 0);
    EXPECT_NE(bad.LastError().find("long.txt: line 15: expected the second node id (an integer), found 'x'"),
              std::string::npos)
        << bad.LastError();
}
