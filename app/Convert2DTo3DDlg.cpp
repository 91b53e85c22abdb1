/*
 * Keeps the stored thickness unless the prompt returns a number to replace it.
 */
#include "app/Convert2DTo3DDlg.h"

#include "platform/Prompts.h"

bool Convert2DTo3DDlg::DoModal(korvo::Prompts& prompts)
{
    const auto value = prompts.AskNumber(kPrompt, m_Thickness, kTitle);
    if (!value) return false;
    m_Thickness = *value;
    return true;
}
