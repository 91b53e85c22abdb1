/*
 * Passes title and current id to the prompt, storing only answers.
 */
#include "app/IDPromptDlg.h"

#include "platform/Prompts.h"

bool IDPromptDlg::DoModal(korvo::Prompts& prompts) {
    const std::optional<unsigned> id = prompts.AskId(m_title, m_id);
    if (!id) return false;
    m_id = *id;
    return true;
}
