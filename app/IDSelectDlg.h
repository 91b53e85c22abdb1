#pragma once

#include <vector>

namespace korvo {
class Prompts;
}

// Offers a list of ids ("Select Layer"); the first is shown first.
class IDSelectDlg {
public:
    static constexpr const char* kTitle = "Select Layer";

    std::vector<int> m_ids;   // filled by the caller
    int m_selected = 0;       // the id chosen

    // True on OK with m_selected set; false on Cancel or when there is nothing to offer.
    bool DoModal(korvo::Prompts& prompts);
};
