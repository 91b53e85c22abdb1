#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// Character tests and the short-number fast paths shared by the two readers (inline: they run
// for every number of a model file).
namespace modelfile {

// Blank, tab, line feed, vertical tab, form feed and carriage return: one test, no branches.
inline bool IsSpace(char c)
{
    constexpr std::uint64_t kSpaceMask = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\v') |
                                         (1ull << '\f') | (1ull << '\r');
    const unsigned u = static_cast<unsigned char>(c);
    return u <= ' ' && ((kSpaceMask >> u) & 1u);
}

// True when the model file keeps `text` as the one word it is: not empty, no white space.
// Names that records hold as a word (cell types, material and control names) must be such.
inline bool IsOneWord(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (IsSpace(c)) return false;
    return true;
}

// Word comparisons with a literal of known length (compiled to a few instructions; the record
// readers compare every keyword of every line).
template <std::size_t N>
inline bool Is(std::string_view word, const char (&text)[N])
{
    return word.size() == N - 1 && std::memcmp(word.data(), text, N - 1) == 0;
}
template <std::size_t N>
inline bool StartsWith(std::string_view word, const char (&text)[N])
{
    return word.size() >= N - 1 && std::memcmp(word.data(), text, N - 1) == 0;
}

inline bool IsDigit(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') < 10u; }

// True when a number that stops before `c` was cut out of a longer word: a letter, a digit or
// a point right after it ("2.7" or "1e3" read as an integer, "2abc", "0.5.1"). Such a value is
// refused rather than read in part, which would leave the rest to be taken as the next word.
// Punctuation may follow a number: "(12,34,56)" reads number by number.
inline bool ContinuesNumber(char c)
{
    const unsigned u = static_cast<unsigned char>(c) | 0x20u;   // upper case to lower case
    return IsDigit(c) || c == '.' || (u >= 'a' && u <= 'z');
}

// Consumes the decimal digits at `s`, appending them to `m` (m = m * 10^count + digits; m wraps
// beyond 19 digits, which the callers refuse), and returns their count. Eight characters are
// examined at a time where the text allows.
inline int TakeDigits(const char*& s, const char* end, std::uint64_t& m)
{
    int count = 0;
    if constexpr (std::endian::native == std::endian::little) {
        static constexpr std::uint64_t kScale[] = {1,      10,      100,      1000,     10000,
                                                   100000, 1000000, 10000000, 100000000};
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        while (end - s >= 8) {
            std::uint64_t x;
            std::memcpy(&x, s, 8);
            // A byte is a digit when its high nibble is 3, and still 3 after adding 6. A carry
            // out of a byte only comes from a non-digit and only reaches later bytes, so the run
            // of leading digits is exact.
            const std::uint64_t odd = ((x & (0xF0 * kOnes)) ^ (0x30 * kOnes)) |
                                      (((x + 0x06 * kOnes) & (0xF0 * kOnes)) ^ (0x30 * kOnes));
            const int n = odd ? std::countr_zero(odd) >> 3 : 8;
            if (n == 0) return count;
            // The n digits to the top bytes, zeros (leading zero digits) below them, then the
            // eight digits combined pairwise.
            x = (x << (8 * (8 - n))) & (0x0F * kOnes);
            x = (x * 2561) >> 8;
            x = ((x & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
            x = ((x & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
            m = m * kScale[n] + x;
            s += n;
            count += n;
            if (n < 8) return count;
        }
    }
    while (s < end && IsDigit(*s)) {
        m = m * 10 + static_cast<unsigned>(*s++ - '0');
        ++count;
    }
    return count;
}

// An integer of one to nine digits with an optional sign at `p`: the count of characters used,
// or 0 when the text there is anything else (the full parser then decides). Nine digits never
// leave the int range, so no range check is needed.
inline std::size_t ShortInt(const char* p, const char* end, std::int64_t& value)
{
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    // Ids and counts are short: one digit at a time beats the eight-at-a-time setup here.
    const char* digits = s;
    std::int64_t v = 0;
    while (s < end && IsDigit(*s)) {
        if (s - digits == 9) return 0;
        v = v * 10 + (*s++ - '0');
    }
    if (s == digits) return 0;
    value = negative ? -v : v;
    return static_cast<std::size_t>(s - p);
}

// A plain decimal "[+|-]digits[.digits]" at `p` whose digits (at most 19, value up to 2^53)
// and fraction (at most 22 places) let it be converted exactly: the integer of its digits is
// exact in a double and so is the power of ten, and one division rounds correctly - the same
// double as the full parser gives. The count of characters used, or 0 for anything else (an
// exponent, "inf", "nan", more digits: the full parser decides).
inline std::size_t ShortDecimal(const char* p, const char* end, double& value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* s = p;
    bool negative = false;
    if (s < end && (*s == '-' || *s == '+')) negative = *s++ == '-';
    // The whole part is usually short (one digit at a time); the fraction is usually long.
    std::uint64_t m = 0;
    const char* whole = s;
    while (s < end && IsDigit(*s)) m = m * 10 + static_cast<unsigned>(*s++ - '0');
    int digits = static_cast<int>(s - whole);
    int places = 0;
    if (s < end && *s == '.') {
        ++s;
        places = TakeDigits(s, end, m);
        digits += places;
    }
    if (digits == 0 || digits > 19 || places > 22 || m > (std::uint64_t(1) << 53)) return 0;
    if (s < end && (*s == 'e' || *s == 'E')) return 0;
    double v = static_cast<double>(m);
    if (places) v /= kPowers[places];
    value = negative ? -v : v;
    return static_cast<std::size_t>(s - p);
}

}  // namespace modelfile

// The text of a model file, cut into white-space separated words for the block readers
// and the record readers. The file is read through a window of about a megabyte that slides
// along it (a longer line widens the window); words are blanks, tabs and line ends apart (a
// carriage return counts as white space, so Windows line ends read).
// Numbers are parsed in the classic C format whatever the process locale.
//
// Errors: the first failure is kept with the file name and the line number where it
// happened; once failed, every further read returns false, so no reader loop can run on.
class ModelFileInput {
public:
    // Opens the file for reading; false when it cannot be opened or is no regular file (a named
    // pipe, a folder: platform/InputFile.h).
    bool OpenFile(const std::string& path);
    // Uses the given text as the file's content; `name` appears in messages.
    void OpenText(std::string text, std::string name);
    bool IsOpen() const { return m_open; }
    void Close();
    const std::string& FileName() const { return m_name; }

    // The next word; false (word emptied) at the end of the text or after a failure.
    bool NextWord(std::string& word);
    // True when only white space is left (or after a failure).
    bool AtEnd();
    // The rest of the line the last read stopped on, without its line end; the position
    // moves to the start of the following line. Any length is accepted. The view stays valid
    // until the next call on this input.
    std::string_view RestOfLine();
    // Line (from 1) of the last word or value read.
    int LineNumber() const { return m_lastLine; }

    // Stream values: white space (line ends included) is skipped first. A missing value or
    // one that does not parse fails the input with a message naming `what`.
    bool ReadInt(int& value, const char* what);
    bool ReadUInt(unsigned& value, const char* what);
    // As ReadUInt, but a negative value fails the input (ReadUInt wraps it, as a stream does).
    bool ReadUnsigned(unsigned& value, const char* what);
    bool ReadDouble(double& value, const char* what);
    bool ReadWord(std::string& word, const char* what);
    // One non-blank character.
    bool ReadChar(char& c, const char* what);

    // The first word of the first non-blank line after the current one, without moving (empty
    // when there is none): a look past a line that a record reader has not yet taken.
    std::string PeekWordAfterLine();

    // Without moving: visits the words from the position on, in order, telling whether each
    // stands on the current line, until `visit` gives false or the text ends. The view passed
    // is valid during the call only.
    void PeekWords(const std::function<bool(std::string_view word, bool sameLine)>& visit);

    // The count of bytes from the position to the end of the file (of the text); the largest
    // count when the file's size is not known (a pipe).
    std::uint64_t BytesLeft();

    // Skips the rest of the current line and every following line that begins with a blank
    // or a tab (the continuation lines of a record).
    void SkipRecord();

    // The longest word or line a model file holds, and the most free text above its
    // "BEGIN_FILE": a longer one fails the input naming its line.
    static constexpr std::size_t kLongestLine = std::size_t(64) << 20;
    static std::string LongestLineText();

    // Keeps the first failure: "<file>: line <n>: <message>".
    void Fail(const std::string& message) { FailAt(m_lastLine, message); }
    void FailAt(int line, const std::string& message);
    bool Failed() const { return m_failed; }
    const std::string& Error() const { return m_error; }

private:
    void SkipSpace();
    // Drops the text before `keep`, then appends the next piece of the file; `keep` (and the
    // position) move with the text. False at the end of the file or after a read error.
    bool More(std::size_t& keep);
    // Position of the first `c` at or after `from` in the window's text, or npos.
    std::size_t Find(char c, std::size_t from) const;
    // The word at the position, whole, without moving past it.
    std::string_view PeekWord();
    // The number at the position into *d, or the integer into *i (INT_MIN..max); fails the input
    // at the end of the file or on a word that does not parse.
    bool Number(double* d, std::int64_t* i, std::int64_t max, const char* what);

    std::string m_name;
    std::ifstream m_file;
    bool m_fromFile = false;
    std::string m_text;     // the window: file text from some point on, up to m_end
    std::size_t m_end = 0;  // end of the text read into the window
    std::size_t m_pos = 0;  // position in the window
    std::uint64_t m_dropped = 0;   // bytes of the file before the window
    std::uint64_t m_size = UINT64_MAX;   // size of the file, when known
    int m_line = 1;        // line of m_pos
    int m_lastLine = 1;    // line of the last item read
    bool m_open = false;
    bool m_failed = false;
    std::string m_error;
};

// A keyword of a record line and the member its value is read into: a number, or a colour
// written "(red,green,blue)". `what` names a number in a failure message.
struct KeyedField {
    std::string_view key;
    std::variant<double*, int*, unsigned*, int (*)[3]> target;
    const char* what = nullptr;
};

// One line of a record, read word by word and number by number. Numbers are read as the
// longest number at the current position (as a C++ stream would), so "(12,34,56)" reads
// with ReadChar and ReadInt in turn. Failures go to the owning input with this line's number.
class LineScanner {
public:
    LineScanner(std::string_view line, ModelFileInput& owner, int lineNumber)
        : m_line(line), m_owner(owner), m_lineNumber(lineNumber) {}

    // The next word; false at the end of the line.
    bool NextWord(std::string_view& word)
    {
        word = {};
        if (m_owner.Failed()) return false;
        SkipSpace();
        if (m_pos >= m_line.size()) return false;
        // Local copies: the characters could alias the members, which would keep the loop
        // storing and reloading them.
        const std::size_t start = m_pos, size = m_line.size();
        const char* text = m_line.data();
        std::size_t end = start;
        while (end < size && !modelfile::IsSpace(text[end])) ++end;
        m_pos = end;
        word = m_line.substr(start, end - start);
        return true;
    }
    bool AtEnd();
    // The unread rest of the line.
    std::string_view Rest() const { return m_line.substr(m_pos); }

    // Required values: a missing or unparsable value fails the owning input.
    bool ReadInt(int& value, const char* what)
    {
        std::int64_t v;
        if (Short(v)) {
            value = static_cast<int>(v);
            return true;
        }
        return ReadIntFull(value, what);
    }
    bool ReadUInt(unsigned& value, const char* what)
    {
        std::int64_t v;
        if (Short(v)) {
            value = static_cast<unsigned>(v);   // a negative value wraps, as a C++ stream stores it
            return true;
        }
        return ReadUIntFull(value, what);
    }
    bool ReadDouble(double& value, const char* what)
    {
        if (Short(value)) return true;
        return Number(&value, nullptr, what, true);
    }
    bool ReadChar(char& c, const char* what);
    bool ReadWord(std::string& word, const char* what);
    // A colour written "(red,green,blue)" (the Color keyword already read).
    bool ReadColor(int (&color)[3]);

    // Optional values: false without a failure at the end of the line; a word that is there
    // and does not parse still fails the owning input.
    bool OptInt(int& value, const char* what)
    {
        std::int64_t v;
        if (Short(v)) {
            value = static_cast<int>(v);
            return true;
        }
        return OptIntFull(value, what);
    }
    bool OptDouble(double& value, const char* what)
    {
        if (Short(value)) return true;
        return Number(&value, nullptr, what, false);
    }
    bool OptWord(std::string& word);
    // When `key` is one of `fields`, reads its value into its member (ReadDouble, ReadInt,
    // ReadUInt or ReadColor) and gives true; false, with nothing read, for another keyword.
    bool ReadField(std::string_view key, std::span<const KeyedField> fields);
    // True when the next word of the line starts with a number (nothing is consumed).
    bool PeekNumber();

    bool Failed() const { return m_owner.Failed(); }
    void Fail(const std::string& message) { m_owner.FailAt(m_lineNumber, message); }

private:
    void SkipSpace()
    {
        std::size_t pos = m_pos;
        const std::size_t size = m_line.size();
        const char* text = m_line.data();
        while (pos < size && modelfile::IsSpace(text[pos])) ++pos;
        m_pos = pos;
    }
    // The common short numbers, read in place: false (nothing consumed but white space) leaves
    // the value, its messages and every unusual form to the full readers below.
    // A number cut out of a longer word ("2.7" as an integer, "2abc") is left to the full
    // readers too, which refuse it.
    bool Short(std::int64_t& v)
    {
        if (m_owner.Failed()) return false;
        SkipSpace();
        const std::size_t used = modelfile::ShortInt(m_line.data() + m_pos, m_line.data() + m_line.size(), v);
        if (used == 0 || Continues(m_pos + used)) return false;
        m_pos += used;
        return true;
    }
    bool Short(double& v)
    {
        if (m_owner.Failed()) return false;
        SkipSpace();
        const std::size_t used = modelfile::ShortDecimal(m_line.data() + m_pos, m_line.data() + m_line.size(), v);
        if (used == 0 || Continues(m_pos + used)) return false;
        m_pos += used;
        return true;
    }
    bool Continues(std::size_t at) const { return at < m_line.size() && modelfile::ContinuesNumber(m_line[at]); }
    // Skips white space and takes one character; false at the end of the line.
    bool TakeChar()
    {
        SkipSpace();
        if (m_pos >= m_line.size()) return false;
        ++m_pos;
        return true;
    }
    bool ReadIntFull(int& value, const char* what);
    bool ReadUIntFull(unsigned& value, const char* what);
    bool OptIntFull(int& value, const char* what);
    bool Number(double* d, std::int64_t* i, const char* what, bool required);
    // An integer in INT_MIN..max; a number beyond it fails the owning input.
    bool Integer(std::int64_t& v, std::int64_t max, const char* what, bool required);

    std::string_view m_line;
    std::size_t m_pos = 0;
    ModelFileInput& m_owner;
    int m_lineNumber;
};

// Number parsing shared by the two readers: the longest number at the start of `text`.
// Returns the count of characters used, 0 when there is no number (or it is out of range).
std::size_t ParseDoublePrefix(std::string_view text, double& value);
std::size_t ParseIntPrefix(std::string_view text, std::int64_t& value);
