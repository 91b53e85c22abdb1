#pragma once

#include <string>

namespace korvo {
class Profile;
class Prompts;
}

// Asks for one real number under a prompt text the caller chooses. The last number entered
// at any prompt of this kind is kept in the profile ("Data"/"DoublePrompt") and offered by
// the next one, whatever quantity it is for. Every prompt reads and writes the application's
// own profile, so a number entered at one command is the one offered at any other.
//     DoublePromptDialog dlg(app.Profile());
//     dlg.m_prompt = "Enter Median Kernel size: ";
//     if (dlg.DoModal(prompts)) use(dlg.m_value);
class DoublePromptDialog {
public:
    static constexpr const char* kSection = "Data";
    static constexpr const char* kKey = "DoublePrompt";
    static constexpr const char* kDefault = "0.5";

    // Reads the remembered number from the profile; a text that is not a number gives 0, as
    // atof does.
    explicit DoublePromptDialog(korvo::Profile& profile);

    std::string m_prompt;    // empty unless the caller sets it
    double m_value = 0.0;

    // Shows the prompt; true on OK, with m_value taken and written to the profile ("%f").
    // Cancel leaves m_value and the profile alone.
    bool DoModal(korvo::Prompts& prompts);

private:
    korvo::Profile& m_profile;
};
