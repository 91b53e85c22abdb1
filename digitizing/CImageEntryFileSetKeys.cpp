#include <cstdlib>
#include <string>

#include "digitizing/CImageEntry.h"
#include "platform/PathUtil.h"

namespace {

// The number formed by the three characters after the first `marker` of the name, read as
// atoi reads them ("045" -> 45, "-13" -> -13). A name without the marker reads the three
// characters after its first ("a123.tif" -> 123), as single images of a numbered series are
// named. False when the name ends before three characters follow the marker.
bool ThreeDigitKey(const std::string& name, const char* marker, int& value) {
    value = 0;
    const std::size_t at = name.find(marker);
    if (at == std::string::npos) {
        if (name.size() > 1) value = std::atoi(name.substr(1, 3).c_str());
        return true;
    }
    const std::size_t start = at + 2;
    if (name.size() < start + 3) return false;
    value = std::atoi(name.substr(start, 3).c_str());
    return true;
}

}  // namespace

bool CImageEntry::ReadFileSetKeys() {
    // Only the file name counts: a folder named "run_T1" must not give a key.
    const std::string name = korvo::PathFileName(m_strName.empty() ? m_strPath : m_strName);
    const bool tOk = ThreeDigitKey(name, "_T", m_nTValue);
    const bool pOk = ThreeDigitKey(name, "_P", m_nPValue);
    // "x_T000_P000.0012.tif": the stem "x_T000_P000.0012", the number after its last '.'.
    const std::string stem = korvo::PathStemLastDot(name);
    const std::size_t dot = stem.rfind('.');
    m_nSequenceNumber = dot == std::string::npos ? 0 : std::atoi(stem.c_str() + dot + 1);
    return tOk && pOk;
}
