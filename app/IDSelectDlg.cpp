/*
 * Lets the user choose one listed id, without prompting when the list is empty.
 */
#include "app/IDSelectDlg.h"

#include "platform/Prompts.h"

bool IDSelectDlg::DoModal(korvo::Prompts& prompts) {
    if (m_ids.empty()) return false;
    const std::optional<int> id = prompts.ChooseId(kTitle, m_ids);
    if (!id) return false;
    m_selected = *id;
    return true;
}
