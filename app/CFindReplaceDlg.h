#pragma once

#include <optional>
#include <string>

class CKorvoDoc;

// The record of the "Replace Cell IDs" window: the id to replace ("From") and its replacement
// ("To"). The window is modeless and the main frame keeps at most one; each opening starts
// from 0 and 0.
class CFindReplaceDlg {
public:
    static constexpr int kCommandId = 33024;
    static constexpr const char* kCaption = "Dialog";
    static constexpr const char* kBadId = "Please enter a cell id: a whole number from 0 to 2147483647.";

    unsigned m_to = 0;
    unsigned m_from = 0;

    // A cell id as typed: digits with blanks around them, at most the largest id the models
    // hold (they keep ids as int). Signs, other characters and larger numbers are refused.
    static std::optional<unsigned> ParseId(const std::string& text);

    // Takes both texts; false (and nothing changed) when either is no id.
    bool TakeIds(const std::string& fromText, const std::string& toText);

    // "Repalce All": the document's replacement over all its images; the number of models
    // changed.
    int ReplaceAll(CKorvoDoc& doc) const;

    // "Replace": the cell in the current image's model alone (CKorvoDoc::ReplaceCellIDs); its
    // result, with what happened in `message`.
    int Replace(CKorvoDoc& doc, std::string* message) const;
};
