/*
 * Turns the typed texts into two cell ids and hands them to the document, which does the
 * replacing. TakeIds must succeed first, since both replace calls use the stored ids.
 */
#include "app/CFindReplaceDlg.h"

#include <cctype>
#include <climits>

#include "app/CKorvoDoc.h"

std::optional<unsigned> CFindReplaceDlg::ParseId(const std::string& text) {
    std::size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (i == end) return std::nullopt;
    unsigned long long value = 0;
    for (; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // Checked after each digit, so the next multiplication by 10 cannot overflow: 2147483647
        // passes, 2147483648 is refused at its last digit.
        if (value > static_cast<unsigned long long>(INT_MAX)) return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

bool CFindReplaceDlg::TakeIds(const std::string& fromText, const std::string& toText) {
    // Both texts are parsed before either id is stored.
    const auto from = ParseId(fromText);
    const auto to = ParseId(toText);
    if (!from || !to) return false;
    m_from = *from;
    m_to = *to;
    return true;
}

int CFindReplaceDlg::ReplaceAll(CKorvoDoc& doc) const {
    return doc.ReplaceCellIdAllImages(static_cast<int>(m_from), static_cast<int>(m_to));
}

int CFindReplaceDlg::Replace(CKorvoDoc& doc, std::string* message) const {
    return doc.ReplaceCellIDs(static_cast<int>(m_from), static_cast<int>(m_to), message);
}
