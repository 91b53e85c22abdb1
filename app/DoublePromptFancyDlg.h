#pragma once

#include <string>
#include <vector>

namespace korvo {
class Prompts;
}

// Asks for a value, whether it is a "Minimum" or a "Maximum", and a data index out of
// 0 .. count - 1 ("Mark Misc Value": which = 0 marks the points below the value).
class DoublePromptFancyDlg {
public:
    DoublePromptFancyDlg(int count, int index) : m_count(count), m_index(index) {}

    double m_value = 0.0;
    int m_which = 0;     // 0 "Minimum", 1 "Maximum"
    int m_count = 0;     // data indices offered
    int m_index = 0;     // the chosen data index

    // The texts of the index list: "0", "1", ..., count - 1.
    std::vector<std::string> IndexTexts() const;
    // The index the list opens on: m_index, or 0 when it lies outside 0 .. count - 1.
    int InitialIndex() const;

    // True on OK with the three fields taken; Cancel changes nothing.
    bool DoModal(korvo::Prompts& prompts);
};
