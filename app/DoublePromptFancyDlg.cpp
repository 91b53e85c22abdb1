/*
 * Hands the fields to the prompt as one ValueBoundChoice and takes them back only when it returns
 * one.
 */
#include "app/DoublePromptFancyDlg.h"

#include "platform/Format.h"
#include "platform/Prompts.h"

std::vector<std::string> DoublePromptFancyDlg::IndexTexts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < m_count; ++i) texts.push_back(korvo::Format("%d", i));
    return texts;
}

// With a count of 3, 2 stands while 3 and -1 give 0.
int DoublePromptFancyDlg::InitialIndex() const { return m_index >= 0 && m_index < m_count ? m_index : 0; }

bool DoublePromptFancyDlg::DoModal(korvo::Prompts& prompts) {
    korvo::ValueBoundChoice initial;
    initial.m_value = m_value;
    // Any value other than 1 is offered as "Minimum".
    initial.m_which = m_which == 1 ? 1 : 0;
    initial.m_index = InitialIndex();
    const std::optional<korvo::ValueBoundChoice> chosen = prompts.AskValueBound(initial, m_count);
    if (!chosen) return false;
    m_value = chosen->m_value;
    m_which = chosen->m_which;
    m_index = chosen->m_index;
    return true;
}
