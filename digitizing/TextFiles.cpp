/*
 * Writes and reads whole text files through the platform layer and steps through loaded text with
 * WordReader. The reader refers to the caller's string without copying it, so that string must
 * outlive the reader and stay unchanged during reading. The token methods and AtEnd first move the
 * cursor past white space, even when they then return false; RestOfLine takes blanks as they
 * stand.
 */
#include "digitizing/TextFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/Format.h"
#include "platform/InputFile.h"

namespace korvo {

bool WriteFileAtomically(const std::string& path, const std::string& data) {
    // Cleared first so that the empty-path return reports no cause instead of an older error.
    errno = 0;
    if (path.empty()) return false;
    const WriteFileResult written = WriteFileReplacing(path, data, true);
    errno = written.error;
    return written.ok;
}

std::string OutputFileMessage(const std::string& path, const WriteFileResult& result) {
    // Without a system error number, strerror has nothing to tell, so the result's own message
    // gives the reason.
    if (result.error == 0) return "Cannot open output file: " + result.message;
    return Format("%s output file: %s (%s)", result.opened ? "Cannot write" : "Cannot open", path.c_str(),
                  std::strerror(result.error));
}

bool ReadWholeFile(const std::string& path, std::string& data, std::string* why, std::string_view kind) {
    return ReadInputFile(path, data, why, kLargestTextFile, kind);
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

void WordReader::SkipBlanks() {
    while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
}

bool WordReader::AtEnd() {
    SkipBlanks();
    return m_pos >= m_text.size();
}

bool WordReader::Word(std::string& out) {
    SkipBlanks();
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && !IsBlank(m_text[m_pos])) ++m_pos;
    out.assign(m_text, start, m_pos - start);
    return m_pos > start;
}

bool WordReader::Char(char& out) {
    SkipBlanks();
    if (m_pos >= m_text.size()) return false;
    out = m_text[m_pos++];
    return true;
}

// Reading "12abc" gives 12 and leaves the cursor on "a"; for "-x" the result is false and the
// cursor stays on the sign.
bool WordReader::Int(long long& out) {
    SkipBlanks();
    std::size_t p = m_pos;
    if (p < m_text.size() && (m_text[p] == '+' || m_text[p] == '-')) ++p;
    const std::size_t digits = p;
    while (p < m_text.size() && IsDigit(m_text[p])) ++p;
    if (p == digits) return false;
    out = std::strtoll(m_text.c_str() + m_pos, nullptr, 10);
    m_pos = p;
    return true;
}

bool WordReader::Double(double& out) {
    SkipBlanks();
    std::size_t p = m_pos;
    // std::from_chars does not accept a leading plus, so it is stepped over here.
    if (p < m_text.size() && m_text[p] == '+') ++p;   // a stream takes a leading plus
    if (p >= m_text.size() || m_text[p] == '+') return false;
    // The longest number prefix in the C locale's form, as a stream reads it.
    const char* begin = m_text.data() + p;
    const auto r = std::from_chars(begin, m_text.data() + m_text.size(), out, std::chars_format::general);
    // A number out of double's range also fails, with the cursor still before it.
    if (r.ec != std::errc() || r.ptr == begin) return false;
    m_pos = static_cast<std::size_t>(r.ptr - m_text.data());
    return true;
}

// After Int has read the 7 of "7 name", this returns " name" with its blank.
std::string WordReader::RestOfLine() {
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != '\n') ++m_pos;
    std::string line(m_text, start, m_pos - start);
    if (m_pos < m_text.size()) ++m_pos;
    // Files with CR LF line ends give the same text as those with LF alone.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int WordReader::Line() const {
    return 1 + static_cast<int>(std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(m_pos), '\n'));
}

}  // namespace korvo
