#pragma once

#include <string>

namespace korvo {
class Prompts;
}

// Asks for one id (a whole number of 0 or more) under a window title the caller chooses;
// the form's label reads "Please Enter ID".
class IDPromptDlg {
public:
    static constexpr const char* kLabel = "Please Enter ID";

    unsigned m_id = 0;
    std::string m_title;

    // True on OK with m_id taken; Cancel changes nothing.
    bool DoModal(korvo::Prompts& prompts);
};
