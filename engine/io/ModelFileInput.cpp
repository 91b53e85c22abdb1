/*
 * Reads model text as words, numbers and whole lines through a window that slides along the file.
 * ModelFileInput holds the window and its position; a read that reaches m_end calls More, which
 * drops the text already passed and appends another piece. Positions are therefore carried across
 * a refill as offsets from m_pos, and views into the window do not outlive it. LineScanner works
 * on one line already cut out and reports its failures to the owning input, where the first one is
 * kept and makes later value reads return false. Both classes share the two prefix parsers.
 */
#include "engine/io/ModelFileInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <filesystem>
#include <fstream>

#include "platform/InputFile.h"

namespace {

using modelfile::IsSpace;

// Keeps messages short when a damaged file yields a huge word: 45 characters are shown as the
// first 40 and three dots.
std::string Quote(std::string_view word)
{
    constexpr std::size_t kShown = 40;
    std::string s(word.substr(0, kShown));
    if (word.size() > kShown) s += "...";
    return "'" + s + "'";
}

}  // namespace

std::size_t ParseDoublePrefix(std::string_view text, double& value)
{
    // Plain short decimals such as "-12.5" are finished here. A result of 0 means only that the
    // text has another form, for instance an exponent, and goes on to from_chars.
    const std::size_t quick = modelfile::ShortDecimal(text.data(), text.data() + text.size(), value);
    if (quick != 0) return quick;
    std::size_t start = 0;
    // from_chars takes a leading minus but no plus, so the plus is stepped over. Without the test
    // below, "+-5" would then read as -5.
    if (!text.empty() && text[0] == '+') start = 1;
    if (start < text.size() && text[start] == '-' && start == 1) return 0;   // "+-" is no number
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    double v = 0.0;
    auto res = std::from_chars(first, last, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range && res.ptr != first) {
        // from_chars reports subnormal values (a saved 9.99989e-321) as out of range; strtod
        // gives them, and 0 for what lies below the smallest subnormal. Overflow stays refused
        // below, as an infinity.
        const std::string word(first, res.ptr);
        v = std::strtod(word.c_str(), nullptr);
        res.ec = std::errc();
    }
    // Infinities and NaN are refused: no run can start from them, and a model holding them
    // would not save back to itself.
    if (res.ec != std::errc() || res.ptr == first || !std::isfinite(v)) return 0;
    value = v;
    // Counted from the start of the text, so a skipped plus is included: "+5e3" uses 4 characters.
    return static_cast<std::size_t>(res.ptr - text.data());
}

std::size_t ParseIntPrefix(std::string_view text, std::int64_t& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    std::uint64_t v = 0;
    constexpr std::uint64_t kLimit = std::uint64_t(1) << 62;   // far beyond any 32-bit value
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (v >= kLimit) return 0;   // out of range
        v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++i;
    }
    // A sign alone, or no digit at all, is no number; value is then left as it was. The narrower
    // int and unsigned ranges are checked by the callers.
    if (i == digits) return 0;
    value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return i;
}

// ---------------------------------------------------------------------------------------

namespace {
constexpr std::size_t kChunk = 1 << 20;
}  // namespace

// Must be changed together with kLongestLine, whose 64 << 20 bytes it spells out for messages.
std::string ModelFileInput::LongestLineText() { return "64 MB"; }

bool ModelFileInput::OpenFile(const std::string& path)
{
    // An input that is still open has to be closed first; its window and position are not
    // replaced.
    if (m_open) return false;
    if (!korvo::InputFileRefusal(path).empty()) return false;   // a named pipe, a folder: not waited on
    m_file.close();
    m_file.clear();
    m_file.open(path, std::ios::in | std::ios::binary);
    if (!m_file) return false;
    // Resets the window, the line count and any earlier failure. It also clears m_fromFile and
    // sets m_size to 0 for the empty text, so both are given their file values after this call.
    OpenText(std::string(), path);
    m_fromFile = true;
    // The size bounds what the rest of the file can hold (a table's entries); a pipe has none.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    m_size = ec ? UINT64_MAX : static_cast<std::uint64_t>(size);
    return true;
}

void ModelFileInput::OpenText(std::string text, std::string name)
{
    // The whole text becomes the window. With m_fromFile false, More never refills it, and the end
    // of the window is the end of the input.
    m_text = std::move(text);
    m_end = m_text.size();
    m_name = std::move(name);
    m_fromFile = false;
    m_pos = 0;
    m_dropped = 0;
    m_size = m_end;
    m_line = 1;
    m_lastLine = 1;
    m_open = true;
    m_failed = false;
    m_error.clear();
}

void ModelFileInput::Close()
{
    // The name, the failure flag and the message are kept, so an error can still be asked for
    // after closing.
    m_open = false;
    m_fromFile = false;
    if (m_file.is_open()) m_file.close();
    m_text.clear();
    m_text.shrink_to_fit();
    m_end = 0;
    m_pos = 0;
}

std::size_t ModelFileInput::Find(char c, std::size_t from) const
{
    // The search stops at m_end and not at the string's size, because the bytes between them are
    // free space or leftovers of earlier text.
    if (from >= m_end) return std::string::npos;
    const void* hit = std::memchr(m_text.data() + from, c, m_end - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - m_text.data()) : std::string::npos;
}

bool ModelFileInput::More(std::size_t& keep)
{
    // A read that came up short at the end of the file has set the stream's fail state, so the
    // following call ends here.
    if (!m_fromFile || !m_file) return false;
    if (keep > 0) {
        // Slides the unread tail to the front. With m_end at 1048576 and keep at 1048570, 6 bytes
        // move and m_dropped grows by 1048570. keep may not exceed m_pos, or the position would
        // wrap below zero; the callers pass m_pos itself, which becomes 0.
        std::memmove(m_text.data(), m_text.data() + keep, m_end - keep);
        m_dropped += keep;
        m_end -= keep;
        m_pos -= keep;
        keep = 0;
    }
    // The window only grows (a long line widens it); its bytes past m_end are free space. A
    // word or line longer than any a model holds is no part of a model (a damaged file, a
    // sparse file of zeros): it would widen the window until the memory ran out.
    if (m_end >= kLongestLine) {
        FailAt(m_line, "a word or line longer than " + LongestLineText() +
                           ", longer than any a model file holds: the file is damaged or is no model file");
        return false;
    }
    // Growing may move the whole buffer, so pointers and views taken before the call are invalid
    // even when nothing was dropped.
    if (m_text.size() < m_end + kChunk) m_text.resize(m_end + kChunk);
    m_file.read(m_text.data() + m_end, static_cast<std::streamsize>(kChunk));
    // The last piece is usually shorter than asked for; gcount tells how much of it is text.
    const std::size_t got = static_cast<std::size_t>(m_file.gcount());
    m_end += got;
    if (m_file.bad()) {
        FailAt(m_line, "the file could not be read");
        return false;
    }
    return got > 0;
}

void ModelFileInput::FailAt(int line, const std::string& message)
{
    // Later failures are mostly consequences of the first, so they do not replace its message.
    if (m_failed) return;
    m_failed = true;
    m_error = m_name + ": line " + std::to_string(line) + ": " + message;
}

void ModelFileInput::SkipSpace()
{
    for (;;) {
        const std::size_t n = m_end;
        const char* text = m_text.data();
        std::size_t pos = m_pos;
        int line = m_line;
        while (pos < n && IsSpace(text[pos])) {
            if (text[pos] == '\n') ++line;
            ++pos;
        }
        m_pos = pos;
        m_line = line;
        // All text up to here was white space and has been counted into m_line, so the refill may
        // drop it.
        std::size_t keep = m_pos;
        if (m_pos < n || !More(keep)) return;
    }
}

std::string_view ModelFileInput::PeekWord()
{
    std::size_t end = m_pos;
    for (;;) {
        while (end < m_end && !IsSpace(m_text[end])) ++end;
        if (end < m_end) break;
        std::size_t keep = m_pos;
        // The refill moves the word to the front of the window. Its length so far survives as an
        // offset, and the scan goes on from there instead of from the word's start.
        const std::size_t offset = end - m_pos;
        if (!More(keep)) break;
        end = m_pos + offset;
    }
    return std::string_view(m_text.data() + m_pos, end - m_pos);
}

bool ModelFileInput::AtEnd()
{
    if (m_failed) return true;
    SkipSpace();
    return m_pos >= m_end;
}

bool ModelFileInput::NextWord(std::string& word)
{
    word.clear();
    if (m_failed) return false;
    SkipSpace();
    if (m_pos >= m_end) return false;
    // Taken after the white space, so that messages name the line the word stands on and not the
    // one before it.
    m_lastLine = m_line;
    // Usually the word ends inside the window: copied straight from it.
    const char* first = m_text.data() + m_pos;
    const char* last = m_text.data() + m_end;
    const char* end = first;
    while (end < last && !IsSpace(*end)) ++end;
    // A word that touches the end of the window may continue in the next piece of the file, so it
    // is left to PeekWord, which refills.
    if (end < last) {
        word.append(first, static_cast<std::size_t>(end - first));
        m_pos += static_cast<std::size_t>(end - first);
        return true;
    }
    const std::string_view w = PeekWord();
    word.assign(w);
    m_pos += w.size();
    return true;
}

std::string_view ModelFileInput::RestOfLine()
{
    if (m_failed) return {};
    m_lastLine = m_line;
    std::size_t end = Find('\n', m_pos);
    while (end == std::string::npos) {
        std::size_t keep = m_pos;
        // The part already searched holds no line end; after a refill the search starts behind it,
        // so a very long line is not scanned again from its beginning.
        const std::size_t searched = m_end - m_pos;
        if (!More(keep)) break;
        end = Find('\n', m_pos + searched);
    }
    const bool hasEnd = end != std::string::npos;
    if (!hasEnd) end = m_end;
    std::string_view line(m_text.data() + m_pos, end - m_pos);
    // With Windows line ends the carriage return stands before the line feed and would otherwise
    // stay in the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    m_pos = hasEnd ? end + 1 : end;
    // The last line may lack a line end; the position then stops at the end of the text and the
    // line number stays.
    if (hasEnd) ++m_line;
    return line;
}

std::string ModelFileInput::PeekWordAfterLine()
{
    if (m_failed) return {};
    // Offsets from the position, which a refill of the window moves.
    std::size_t at = 0;
    // Makes the character at this offset available, refilling as often as needed. Since keep is
    // the position itself, the text from there on stays in the window and the caller can still
    // read it afterwards.
    auto reach = [this](std::size_t offset) {
        while (m_pos + offset >= m_end) {
            std::size_t keep = m_pos;
            if (!More(keep)) return false;
        }
        return true;
    };
    while (reach(at) && m_text[m_pos + at] != '\n') ++at;
    if (!reach(at)) return {};
    ++at;   // past the line end
    while (reach(at) && IsSpace(m_text[m_pos + at])) ++at;
    std::size_t end = at;
    while (reach(end) && !IsSpace(m_text[m_pos + end])) ++end;
    // At the end of the text the word stops at m_end. The result is a copy, so a later refill
    // cannot spoil it.
    const std::size_t last = std::min(m_pos + end, m_end);
    return m_pos + at < last ? std::string(m_text.data() + m_pos + at, last - m_pos - at) : std::string();
}

void ModelFileInput::PeekWords(const std::function<bool(std::string_view word, bool sameLine)>& visit)
{
    if (m_failed) return;
    // Offsets from the position, which a refill of the window moves.
    auto reach = [this](std::size_t offset) {
        while (m_pos + offset >= m_end) {
            std::size_t keep = m_pos;
            if (!More(keep)) return false;
        }
        return true;
    };
    std::size_t at = 0;
    bool sameLine = true;
    for (;;) {
        while (reach(at) && IsSpace(m_text[m_pos + at])) {
            // Once a line end is passed the flag stays false: "3 4", a line end and "5" are
            // visited as true, true, false.
            if (m_text[m_pos + at] == '\n') sameLine = false;
            ++at;
        }
        if (!reach(at)) return;
        std::size_t end = at;
        while (reach(end) && !IsSpace(m_text[m_pos + end])) ++end;
        const std::size_t last = std::min(m_pos + end, m_end);
        if (!visit(std::string_view(m_text.data() + m_pos + at, last - m_pos - at), sameLine)) return;
        at = end;
    }
}

std::uint64_t ModelFileInput::BytesLeft()
{
    // The dropped bytes plus the position in the window give the place in the file. If that lies
    // beyond the size measured at opening, 0 is returned, since the subtraction would wrap.
    const std::uint64_t at = m_dropped + m_pos;
    if (m_size == UINT64_MAX) return UINT64_MAX;
    return m_size > at ? m_size - at : 0;
}

void ModelFileInput::SkipRecord()
{
    RestOfLine();
    for (;;) {
        if (m_failed) return;
        // The line just taken may have ended exactly at the end of the window, so a refill is
        // needed before the next line's first character can be tested.
        if (m_pos >= m_end) {
            std::size_t keep = m_pos;
            if (!More(keep)) return;
        }
        // An empty line starts with its line end, not a blank, and so ends the record too.
        if (m_text[m_pos] != ' ' && m_text[m_pos] != '\t') return;
        RestOfLine();
    }
}

bool ModelFileInput::ReadWord(std::string& word, const char* what)
{
    if (m_failed) return false;
    if (!NextWord(word)) {
        // NextWord leaves m_lastLine alone when it finds no word, so this message names the line
        // of the last item read.
        Fail(std::string("expected ") + what + ", found the end of the file");
        return false;
    }
    return true;
}

bool ModelFileInput::ReadChar(char& c, const char* what)
{
    if (m_failed) return false;
    SkipSpace();
    m_lastLine = m_line;
    if (m_pos >= m_end) {
        Fail(std::string("expected ") + what + ", found the end of the file");
        return false;
    }
    c = m_text[m_pos++];
    return true;
}

// Exactly one of d and i is given, and it selects the parser; max applies to integers only.
bool ModelFileInput::Number(double* d, std::int64_t* i, std::int64_t max, const char* what)
{
    if (m_failed) return false;
    SkipSpace();
    m_lastLine = m_line;
    const char* kind = d ? " (a number)" : " (an integer)";
    if (m_pos >= m_end) {
        Fail(std::string("expected ") + what + kind + ", found the end of the file");
        return false;
    }
    const std::string_view word = PeekWord();
    const std::size_t used = d ? ParseDoublePrefix(word, *d) : ParseIntPrefix(word, *i);
    // Punctuation may follow, so "12,34" gives 12 and leaves the comma in place. "2.7" read as an
    // integer stops at the point and is refused whole. For integers the range is tested here as
    // well.
    if (used == 0 || (used < word.size() && modelfile::ContinuesNumber(word[used])) ||
        (i && (*i < INT_MIN || *i > max))) {
        Fail(std::string("expected ") + what + kind + ", found " + Quote(word));
        return false;
    }
    m_pos += used;
    return true;
}

bool ModelFileInput::ReadDouble(double& value, const char* what) { return Number(&value, nullptr, 0, what); }

bool ModelFileInput::ReadInt(int& value, const char* what)
{
    std::int64_t v = 0;
    if (!Number(nullptr, &v, INT_MAX, what)) return false;
    // Assigned only after the range check, so a failed read leaves the caller's value as it was.
    value = static_cast<int>(v);
    return true;
}

bool ModelFileInput::ReadUInt(unsigned& value, const char* what)
{
    std::int64_t v = 0;
    if (!Number(nullptr, &v, static_cast<std::int64_t>(UINT_MAX), what)) return false;
    value = static_cast<unsigned>(v);   // a negative value wraps, as a C++ stream stores it
    return true;
}

bool ModelFileInput::ReadUnsigned(unsigned& value, const char* what)
{
    std::int64_t v = 0;
    if (!Number(nullptr, &v, static_cast<std::int64_t>(UINT_MAX), what)) return false;
    // Number lets integers down to INT_MIN through, so the sign has to be tested here.
    if (v < 0) {
        Fail(std::string("expected ") + what + " (0 to " + std::to_string(UINT_MAX) + "), found " + std::to_string(v));
        return false;
    }
    value = static_cast<unsigned>(v);
    return true;
}

// ---------------------------------------------------------------------------------------

bool LineScanner::AtEnd()
{
    SkipSpace();
    // A failed input counts as the end, which stops loops that read until the line is used up.
    return m_pos >= m_line.size() || m_owner.Failed();
}

bool LineScanner::Number(double* d, std::int64_t* i, const char* what, bool required)
{
    if (m_owner.Failed()) return false;
    SkipSpace();
    if (m_pos >= m_line.size()) {
        // required decides only about a missing value; a word that is there but does not parse
        // fails the input either way.
        if (required)
            Fail(std::string("expected ") + what + ", found the end of the line");
        return false;
    }
    // The number ends where the parse stops; the word is only needed for the message.
    const std::string_view rest = m_line.substr(m_pos);
    const std::size_t used = d ? ParseDoublePrefix(rest, *d) : ParseIntPrefix(rest, *i);
    if (used == 0 || (used < rest.size() && modelfile::ContinuesNumber(rest[used]))) {
        std::size_t end = m_pos;
        while (end < m_line.size() && !IsSpace(m_line[end])) ++end;
        const std::string_view word = m_line.substr(m_pos, end - m_pos);
        Fail(std::string("expected ") + what + (d ? " (a number)" : " (an integer)") + ", found " +
             Quote(word));
        return false;
    }
    m_pos += used;
    return true;
}


bool LineScanner::Integer(std::int64_t& v, std::int64_t max, const char* what, bool required)
{
    if (!Number(nullptr, &v, what, required)) return false;
    // The number has been consumed by now, but the failure stops further reads, so the position no
    // longer matters.
    if (v < INT_MIN || v > max) {
        Fail(std::string("expected ") + what + ", found a number out of range");
        return false;
    }
    return true;
}

bool LineScanner::ReadIntFull(int& value, const char* what)
{
    std::int64_t v = 0;
    // Reached when the short form declined, for example for the ten digits of 2147483647. That
    // attempt consumed at most white space, so the number is parsed again from its first
    // character.
    if (!Integer(v, INT_MAX, what, true)) return false;
    value = static_cast<int>(v);
    return true;
}

bool LineScanner::OptIntFull(int& value, const char* what)
{
    std::int64_t v = 0;
    // False means either that the line has ended or that the word is bad; Failed() tells the two
    // apart.
    if (!Integer(v, INT_MAX, what, false)) return false;
    value = static_cast<int>(v);
    return true;
}

bool LineScanner::ReadUIntFull(unsigned& value, const char* what)
{
    std::int64_t v = 0;
    if (!Integer(v, static_cast<std::int64_t>(UINT_MAX), what, true)) return false;
    value = static_cast<unsigned>(v);   // a negative value wraps, as a C++ stream stores it
    return true;
}

bool LineScanner::ReadChar(char& c, const char* what)
{
    if (m_owner.Failed()) return false;
    SkipSpace();
    if (m_pos >= m_line.size()) {
        Fail(std::string("expected ") + what + ", found the end of the line");
        return false;
    }
    c = m_line[m_pos++];
    return true;
}

bool LineScanner::ReadWord(std::string& word, const char* what)
{
    std::string_view w;
    if (!NextWord(w)) {
        if (!m_owner.Failed()) Fail(std::string("expected ") + what + ", found the end of the line");
        return false;
    }
    word.assign(w);
    return true;
}

bool LineScanner::ReadField(std::string_view key, std::span<const KeyedField> fields)
{
    for (const KeyedField& field : fields) {
        if (field.key != key) continue;
        if (auto* d = std::get_if<double*>(&field.target)) ReadDouble(**d, field.what);
        else if (auto* i = std::get_if<int*>(&field.target)) ReadInt(**i, field.what);
        else if (auto* u = std::get_if<unsigned*>(&field.target)) ReadUInt(**u, field.what);
        else ReadColor(*std::get<int (*)[3]>(field.target));
        // True says that the keyword was known, not that its value was good: a bad value shows in
        // Failed(). The first field with a matching key is taken.
        return true;
    }
    return false;
}

bool LineScanner::ReadColor(int (&color)[3])
{
    // The usual "(r,g,b)" in one pass: the same steps as below, each taking its short form.
    // Anything else starts again below, where a missing or bad part gets its message.
    if (!m_owner.Failed()) {
        const std::size_t start = m_pos;
        std::int64_t v[3];
        if (TakeChar() && Short(v[0]) && TakeChar() && Short(v[1]) && TakeChar() && Short(v[2]) && TakeChar()) {
            // The three parts are stored only when the whole form has matched, so an abandoned
            // attempt leaves color untouched.
            for (int i = 0; i < 3; ++i) color[i] = static_cast<int>(v[i]);
            return true;
        }
        m_pos = start;
    }
    char c;
    // The results need no test in between: after a failure the remaining reads do nothing, and the
    // last one returns false for the whole colour.
    ReadChar(c, "'(' after Color");
    ReadInt(color[0], "the red value");
    ReadChar(c, "','");
    ReadInt(color[1], "the green value");
    ReadChar(c, "','");
    ReadInt(color[2], "the blue value");
    return ReadChar(c, "')'");
}

bool LineScanner::OptWord(std::string& word)
{
    std::string_view w;
    // At the end of the line the caller's word keeps its earlier content, so a default set
    // beforehand survives.
    if (!NextWord(w)) return false;
    word.assign(w);
    return true;
}

bool LineScanner::PeekNumber()
{
    if (m_owner.Failed()) return false;
    SkipSpace();
    if (m_pos >= m_line.size()) return false;
    double d = 0.0;
    std::size_t end = m_pos;
    while (end < m_line.size() && !IsSpace(m_line[end])) ++end;
    // A number at the start is enough: "2abc" gives true here although ReadDouble would refuse it.
    return ParseDoublePrefix(m_line.substr(m_pos, end - m_pos), d) > 0;
}
