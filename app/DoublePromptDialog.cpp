/*
 * Starts from the number kept in the profile and stores each accepted one back.
 */
#include "app/DoublePromptDialog.h"

#include <cstdlib>

#include "platform/Format.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"

DoublePromptDialog::DoublePromptDialog(korvo::Profile& profile) : m_profile(profile) {
    m_value = std::atof(m_profile.GetString(kSection, kKey, kDefault).c_str());
}

bool DoublePromptDialog::DoModal(korvo::Prompts& prompts) {
    const std::optional<double> value = prompts.AskNumber(m_prompt, m_value);
    if (!value) return false;
    m_value = *value;
    // "%f" keeps six decimals: 0.12345678 is stored as 0.123457, while m_value stays exact.
    m_profile.WriteString(kSection, kKey, korvo::Format("%f", m_value));
    return true;
}
