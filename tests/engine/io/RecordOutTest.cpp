#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>

#include "engine/io/NumberOut.h"

namespace {

// The same items through the record buffer and straight into a stream with the same format.
template <class Items>
void ExpectSameText(std::ios_base::fmtflags flags, std::streamsize precision, Items items)
{
    std::ostringstream expected, built;
    for (std::ostringstream* s : {&expected, &built}) {
        s->imbue(std::locale::classic());
        s->flags(flags);
        s->precision(precision);
    }
    items(expected);
    {
        RecordOut r(built);
        items(r);
    }
    EXPECT_EQ(built.str(), expected.str()) << "precision " << precision;
}

}  // namespace

// Every kind of item a record writer puts, at the file's precision and at others, with the
// stream's default format and with formats the buffer must leave to the stream.
TEST(RecordOut, GivesTheStreamsOwnText)
{
    const double values[] = {0.0, -0.0, 1.0 / 3, -2.0 / 3, 1e-5, 123456789012345678.0, 4.9e-324, 1e300, 0.1f,
                             std::numeric_limits<double>::infinity(), std::nan("")};
    auto items = [&](auto& out) {
        out << 42 << '\t' << -7 << "\tAge " << 4294967295u << ' ' << std::string("word") << ' ' << -1L << ' '
            << 18446744073709551615ull << ' ' << true;
        for (double v : values) out << '\t' << v;
        out << '\n';
    };
    const std::ios_base::fmtflags plain = std::ios_base::dec | std::ios_base::skipws;
    for (std::streamsize precision : {1, 6, 15, 17})
        ExpectSameText(plain, precision, items);
    ExpectSameText(plain | std::ios_base::fixed, 3, items);
    ExpectSameText(plain | std::ios_base::showpos, 15, items);
    ExpectSameText(std::ios_base::hex | std::ios_base::skipws, 15, items);
    ExpectSameText(plain, 0, items);
    ExpectSameText(plain, 30, items);
}

// A record longer than the buffer (a long row of shape points) comes out whole and in order.
TEST(RecordOut, LongRecordComesOutWhole)
{
    auto items = [](auto& out) {
        out << 7 << "\tShapeNodes";
        for (int i = 0; i < 3000; ++i) out << ' ' << i * 0.001 << ' ' << -i;
        out << std::string(5000, 'x') << '\n';
    };
    ExpectSameText(std::ios_base::dec | std::ios_base::skipws, 15, items);
}

// Integers are written in the C format whatever the stream's locale (a model file read on
// another machine must not see thousands separators).
TEST(RecordOut, IntegersIgnoreTheStreamsLocale)
{
    struct Grouping : std::numpunct<char> {
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new Grouping));
    out.precision(15);
    {
        RecordOut r(out);
        r << 1234567 << ' ' << 2.5;
    }
    EXPECT_EQ(out.str(), "1234567 2.5");
}

// The exact integer path for "%.*g" gives the text std::to_chars gives (that of printf),
// halfway cases rounding to even, at every precision the buffer uses it for.
TEST(RecordOut, ExactPathMatchesToChars)
{
    std::mt19937_64 random(99);
    char fast[64], full[64];
    for (int k = 0; k < 300000; ++k) {
        double v = 0.0;
        switch (k % 4) {
        case 0: v = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 110) - 90); break;
        case 1: v = static_cast<double>(random() % 2000000) / std::pow(10.0, static_cast<double>(random() % 12)); break;
        case 2: v = static_cast<double>(random() % 100000) * 0.123456789 + 1e-3 / 3.0; break;
        default: v = std::ldexp(static_cast<double>(random() % 64), -static_cast<int>(random() % 12)); break;  // halves
        }
        if (random() & 1) v = -v;
        const int precision = 1 + static_cast<int>(random() % 17);
        char* end = numberout::PutG(fast, fast + sizeof fast, v, precision);
        ASSERT_NE(end, nullptr);
        const auto ref = std::to_chars(full, full + sizeof full, v, std::chars_format::general, precision);
        ASSERT_EQ(std::string(fast, end), std::string(full, ref.ptr)) << precision << " " << v;
    }
    for (double v : {0.5, 2.5, 0.125, 999999999999999.5, 9.9999999999999995e-5, 1e-5, 99999.5, 0.00001234}) {
        for (int precision = 1; precision <= 17; ++precision) {
            char* end = numberout::PutG(fast, fast + sizeof fast, v, precision);
            const auto ref = std::to_chars(full, full + sizeof full, v, std::chars_format::general, precision);
            ASSERT_EQ(std::string(fast, end), std::string(full, ref.ptr)) << precision << " " << v;
        }
    }
}
