#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ios>
#include <locale>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace numberout {

// 10^0 .. 10^19, every power of ten below 2^64.
inline constexpr std::uint64_t kPow10[] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull,
                                           1000000000000000000ull,
                                           10000000000000000000ull};

// The value of `m` * 2^e * 10^k (e < 0, 0 <= k <= 22) rounded to an integer, halves to even,
// computed exactly in 128 bits; false when the arguments are outside that range.
inline bool Scaled(std::uint64_t m, int e, int k, std::uint64_t& n)
{
    if (e >= 0 || e <= -127 || k < 0 || k > 22) return false;
    // 10^k = 10^j * 10^(k - j) with m * 10^j (j <= 3) and 10^(k - j) below 2^64;
    // m * 10^k < 2^53 * 10^22 < 2^127.
    const int j = k > 19 ? k - 19 : 0;
    const unsigned __int128 product = static_cast<unsigned __int128>(m * kPow10[j]) * kPow10[k - j];
    const int shift = -e;
    const unsigned __int128 q = product >> shift;
    const unsigned __int128 rest = product - (q << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    const unsigned __int128 rounded = rest > half || (rest == half && (q & 1)) ? q + 1 : q;
    if (rounded >> 64) return false;
    n = static_cast<std::uint64_t>(rounded);
    return true;
}

// `v` (below 10^8) as eight digits with leading zeros, two at a time in independent halves.
inline void Eight(char* out, std::uint32_t v)
{
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    const std::uint32_t high = v / 10000, low = v % 10000;
    std::memcpy(out, kPairs + 2 * (high / 100), 2);
    std::memcpy(out + 2, kPairs + 2 * (high % 100), 2);
    std::memcpy(out + 4, kPairs + 2 * (low / 100), 2);
    std::memcpy(out + 6, kPairs + 2 * (low % 100), 2);
}

// The text printf "%.*g" gives for `value` at `precision` (1..17) in the C locale, written at
// `out` (room for 32 characters); the end of the text, or nullptr for the values left to
// std::to_chars (zero, subnormals, infinities, NaN, and magnitudes whose scaling does not fit
// the exact integer path: roughly below 1e-8 and from 10^precision up).
inline char* FormatG(char* out, double value, int precision)
{
    if (precision < 1 || precision > 17) return nullptr;
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF) return nullptr;
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int e = biased - 1075;                  // |value| = m * 2^e
    int exponent = ((biased - 1023) * 78913) >> 18;   // floor(log10 2^b): the decimal exponent or one less
    std::uint64_t n = 0;
    if (!Scaled(m, e, precision - 1 - exponent, n)) return nullptr;
    if (n >= kPow10[precision]) {
        ++exponent;
        if (!Scaled(m, e, precision - 1 - exponent, n)) return nullptr;
        if (n >= kPow10[precision]) {   // rounded up to the next power of ten
            n /= 10;
            ++exponent;
        }
    }
    // n holds the `precision` significant digits (n < 10^17): written as 17 digits, the last
    // `precision` of them are the number's. printf drops the trailing zeros.
    char all[17];
    const std::uint64_t high = n / 100000000;
    all[0] = static_cast<char>('0' + high / 100000000);
    Eight(all + 1, static_cast<std::uint32_t>(high % 100000000));
    Eight(all + 9, static_cast<std::uint32_t>(n % 100000000));
    const char* digits = all + 17 - precision;
    int count = precision;
    while (count > 1 && digits[count - 1] == '0') --count;

    char* p = out;
    if (bits >> 63) *p++ = '-';
    if (exponent < -4 || exponent >= precision) {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, static_cast<std::size_t>(count - 1));
            p += count - 1;
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int x = exponent < 0 ? -exponent : exponent;
        if (x >= 100) *p++ = static_cast<char>('0' + x / 100);
        *p++ = static_cast<char>('0' + x / 10 % 10);
        *p++ = static_cast<char>('0' + x % 10);
    } else if (exponent >= 0) {
        const int whole = exponent + 1;
        for (int i = 0; i < whole; ++i) *p++ = i < count ? digits[i] : '0';
        if (count > whole) {
            *p++ = '.';
            std::memcpy(p, digits + whole, static_cast<std::size_t>(count - whole));
            p += count - whole;
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -exponent - 1; ++i) *p++ = '0';
        std::memcpy(p, digits, static_cast<std::size_t>(count));
        p += count;
    }
    return p;
}

// "%.*g" of `value` at `precision` (1..17) through the exact path or std::to_chars.
inline char* PutG(char* first, char* last, double value, int precision)
{
    if (char* end = FormatG(first, value, precision)) return end;
    const auto result = std::to_chars(first, last, value, std::chars_format::general, precision);
    return result.ec == std::errc() ? result.ptr : nullptr;
}

// The text of `value` with the fewest digits from `precision` (1..17) up to 17 that reads back
// as `value` itself ("%.*g" at that precision): a number the file keeps is the number the
// program had, and a value short enough keeps its short text.
inline char* PutRoundTrip(char* first, char* last, double value, int precision)
{
    for (int p = precision < 1 ? 1 : precision; p <= 17; ++p) {
        char* end = PutG(first, last, value, p);
        if (!end) return nullptr;
        if (p == 17 || value != value) return end;   // 17 digits always read back; NaN never compares
        double back = 0.0;
        const auto parsed = std::from_chars(first, end, back);
        if (parsed.ec == std::errc() && parsed.ptr == end && back == value) return end;
    }
    return nullptr;
}

}  // namespace numberout

// While a stream is marked so (ExactNumbersOn), every double it writes takes the fewest digits
// from its precision up that read back as the double itself: a file a run reads back holds the
// numbers the run had. A number short enough keeps the text it always had.
inline int ExactNumbersIndex()
{
    static const int index = std::ios_base::xalloc();
    return index;
}

inline bool ExactNumbersOn(std::ios_base& stream) { return stream.iword(ExactNumbersIndex()) != 0; }

// The stream's own double output ("out << value") at round-trip digits while the stream is
// marked so, for the records that write through the stream rather than through RecordOut;
// its usual output otherwise.
class ExactDoublePut : public std::num_put<char> {
protected:
    iter_type do_put(iter_type out, std::ios_base& stream, char fill, double value) const override
    {
        if (!ExactNumbersOn(stream)) return std::num_put<char>::do_put(out, stream, fill, value);
        constexpr auto kSpecial = std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos |
                                  std::ios_base::uppercase;
        const std::streamsize precision = stream.precision();
        if ((stream.flags() & kSpecial) || stream.width() != 0 || precision < 1 || precision > 17)
            return std::num_put<char>::do_put(out, stream, fill, value);
        char buffer[64];
        const char* end = numberout::PutRoundTrip(buffer, buffer + sizeof buffer, value, static_cast<int>(precision));
        if (!end) return std::num_put<char>::do_put(out, stream, fill, value);
        for (const char* p = buffer; p != end; ++p) *out++ = *p;
        return out;
    }
};

// `locale` with the double output ExactDoublePut gives; a stream takes it best before it
// writes (a file stream's buffer takes the locale too, which a failed write can leave unusable).
inline std::locale WithExactDoubles(const std::locale& locale)
{
    return std::has_facet<ExactDoublePut>(locale) ? locale : std::locale(locale, new ExactDoublePut);
}

// Marks `out` for exact numbers while it lives (its stream output and every RecordOut made on
// it), then gives the stream back its own number output. A stream without the double output
// of ExactDoublePut takes it here.
class ExactNumbersScope {
public:
    explicit ExactNumbersScope(std::ostream& out) : m_out(out), m_was(out.iword(ExactNumbersIndex()))
    {
        if (!std::has_facet<ExactDoublePut>(out.getloc())) out.imbue(WithExactDoubles(out.getloc()));
        out.iword(ExactNumbersIndex()) = 1;
    }
    ~ExactNumbersScope() { m_out.iword(ExactNumbersIndex()) = m_was; }
    ExactNumbersScope(const ExactNumbersScope&) = delete;
    ExactNumbersScope& operator=(const ExactNumbersScope&) = delete;

private:
    std::ostream& m_out;
    long m_was;
};

// Writes a double exactly as `out << value` would, faster: with the stream's default
// floating format the text is that of printf "%.*g" at the stream's precision, which
// std::to_chars produces without going through the locale machinery. Any other format
// setting (or a precision outside 1..17) falls back to the stream itself.
inline void PutDouble(std::ostream& out, double value)
{
    constexpr auto kSpecial = std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos |
                              std::ios_base::uppercase;
    const std::streamsize precision = out.precision();
    if ((out.flags() & kSpecial) || out.width() != 0 || precision < 1 || precision > 17) {
        out << value;
        return;
    }
    char buffer[64];
    char* end = ExactNumbersOn(out)
                    ? numberout::PutRoundTrip(buffer, buffer + sizeof buffer, value, static_cast<int>(precision))
                    : numberout::PutG(buffer, buffer + sizeof buffer, value, static_cast<int>(precision));
    if (!end) {
        out << value;
        return;
    }
    out.write(buffer, end - buffer);
}

// `value` as PutDouble writes it while the stream is marked for exact numbers: the fewest digits
// from the stream's precision up that read back as the double itself, for a number a run going
// on from a snapshot reads back among the measures of a record that keep the stream's digits.
inline void PutExactDouble(std::ostream& out, double value)
{
    const ExactNumbersScope exact(out);
    PutDouble(out, value);
}

// The text of a record, built in a buffer and handed to the stream in one piece (or in pieces
// of a few kilobytes for a long record) when it goes out of scope. Numbers take the text the
// stream's own output gives with its default format: integers in plain decimal, doubles as
// printf "%.*g" at the stream's precision, always in the C format whatever the locale. A
// stream with any other number format (hex, fixed, showpos, a field width, a precision
// outside 1..17) gets every item directly, so its own format applies as before.
class RecordOut {
public:
    explicit RecordOut(std::ostream& out) : m_out(out)
    {
        constexpr auto kSpecial = std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos |
                                  std::ios_base::uppercase | std::ios_base::oct | std::ios_base::hex |
                                  std::ios_base::showbase;
        const std::streamsize precision = out.precision();
        m_direct = (out.flags() & kSpecial) || out.width() != 0 || precision < 1 || precision > 17;
        m_precision = static_cast<int>(precision);
        m_roundTrip = ExactNumbersOn(out);
    }
    RecordOut(const RecordOut&) = delete;
    RecordOut& operator=(const RecordOut&) = delete;
    ~RecordOut() { Flush(); }

    RecordOut& operator<<(char c)
    {
        if (m_direct) {
            m_out << c;
        } else {
            Room(1);
            m_text[m_size++] = c;
        }
        return *this;
    }
    RecordOut& operator<<(std::string_view s)
    {
        if (m_direct) {
            m_out << s;
        } else if (s.size() > kCapacity / 2) {
            Flush();
            m_out.write(s.data(), static_cast<std::streamsize>(s.size()));
        } else {
            Room(s.size());
            std::memcpy(m_text + m_size, s.data(), s.size());
            m_size += s.size();
        }
        return *this;
    }
    RecordOut& operator<<(const char* s) { return *this << std::string_view(s); }
    RecordOut& operator<<(const std::string& s) { return *this << std::string_view(s); }
    RecordOut& operator<<(int v) { return Integer(v); }
    RecordOut& operator<<(unsigned v) { return Integer(v); }
    RecordOut& operator<<(long v) { return Integer(v); }
    RecordOut& operator<<(unsigned long v) { return Integer(v); }
    RecordOut& operator<<(long long v) { return Integer(v); }
    RecordOut& operator<<(unsigned long long v) { return Integer(v); }
    RecordOut& operator<<(double v)
    {
        if (m_direct) {
            m_out << v;
            return *this;
        }
        Room(kNumberRoom);
        if (char* end = m_roundTrip ? numberout::PutRoundTrip(m_text + m_size, m_text + kCapacity, v, m_precision)
                                    : numberout::PutG(m_text + m_size, m_text + kCapacity, v, m_precision)) {
            m_size = static_cast<std::size_t>(end - m_text);
        } else {
            Flush();
            m_out << v;
        }
        return *this;
    }

    // From here on, each double takes the fewest digits from the stream's precision up that
    // read back as the double itself (PutRoundTrip): for the numbers a run on needs exactly.
    void ExactNumbers() { m_roundTrip = true; }

    // Hands the text built so far to the stream.
    void Flush()
    {
        if (m_size) m_out.write(m_text, static_cast<std::streamsize>(m_size));
        m_size = 0;
    }

private:
    static constexpr std::size_t kCapacity = 4096;
    static constexpr std::size_t kNumberRoom = 48;   // a %.17g double or a 64-bit integer fits

    template <class T>
    RecordOut& Integer(T v)
    {
        if (m_direct) {
            m_out << v;
            return *this;
        }
        Room(kNumberRoom);
        m_size = static_cast<std::size_t>(std::to_chars(m_text + m_size, m_text + kCapacity, v).ptr - m_text);
        return *this;
    }
    void Room(std::size_t n)
    {
        if (m_size + n > kCapacity) Flush();
    }

    std::ostream& m_out;
    bool m_direct = false;
    bool m_roundTrip = false;
    int m_precision = 6;
    std::size_t m_size = 0;
    char m_text[kCapacity];
};
