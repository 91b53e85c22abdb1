#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "digitizing/CImageEntry.h"
#include "platform/PathUtil.h"

namespace {

// The number formed by the (at most) three characters after the first `marker` of the name
// that a digit (or '-' and a digit) follows, read as atoi reads them ("045" -> 45, "-13" -> -13,
// "4" at the end of "x_T4" -> 4); 0 when the name has the marker but never before a digit. A
// name without the marker reads the three characters after its first ("a123.tif" -> 123), as
// single images of a numbered series are named.
int ThreeDigitKey(const std::string& name, const char* marker) {
    // In "emb_Pos1_T000_P045.tif" the "_P" of "_Pos1" is a word of the name, not the key.
    const auto digitAt = [&name](std::size_t k) {
        return k < name.size() && std::isdigit(static_cast<unsigned char>(name[k]));
    };
    const auto keyAt = [&](std::size_t at) {
        return digitAt(at + 2) || ((name[at + 2 < name.size() ? at + 2 : 0] == '-') && digitAt(at + 3));
    };
    std::size_t at = name.find(marker);
    while (at != std::string::npos && !keyAt(at)) at = name.find(marker, at + 1);
    if (at == std::string::npos && name.find(marker) != std::string::npos) return 0;
    const std::size_t start = at == std::string::npos ? 1 : at + 2;
    if (name.size() <= start) return 0;
    return std::atoi(name.substr(start, 3).c_str());
}

}  // namespace

void CImageEntry::ReadFileSetKeys() {
    // Only the file name counts: a folder named "run_T1" must not give a key.
    const std::string name = korvo::PathFileName(m_strName.empty() ? m_strPath : m_strName);
    m_nTValue = ThreeDigitKey(name, "_T");
    m_nPValue = ThreeDigitKey(name, "_P");
    // "x_T000_P000.0012.tif": the stem "x_T000_P000.0012", the number after its last '.';
    // a stem without a '.' is read whole ("0042.tif" -> 42, "plain.tif" -> 0).
    const std::string stem = korvo::PathStemLastDot(name);
    const std::size_t dot = stem.rfind('.');
    const char* number = stem.c_str() + (dot == std::string::npos ? 0 : dot + 1);
    // Read as atoi reads it, but a number beyond an int would wrap to another key (and become,
    // say, a converted model's start time): it is read as a name without number, and said.
    errno = 0;
    char* end = nullptr;
    const long long key = std::strtoll(number, &end, 10);
    m_strKeyNote.clear();
    if (errno == ERANGE || key < INT_MIN || key > INT_MAX) {
        const char* digits = number;
        while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r')) ++digits;
        m_nSequenceNumber = 0;
        m_strKeyNote = name + ": the series number " + std::string(digits, static_cast<std::size_t>(end - digits)) +
                       " in the file name lies beyond the keys of a file set (" + std::to_string(INT_MIN) + " to " +
                       std::to_string(INT_MAX) + "); it is read as 0";
        return;
    }
    m_nSequenceNumber = static_cast<int>(key);
}
