/*
 * Wraps the folder prompt with checks that report a bad path by return value, not by exception;
 * the stored root serves as the starting folder when no initial one is given.
 */
#include "app/CFolderDialog.h"

#include <filesystem>

#include "platform/Prompts.h"

bool CFolderDialog::SetRootFolder(const std::string& path) {
    if (path.empty()) {
        m_root.clear();
        return true;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) return false;   // the old root stays
    m_root = path;
    return true;
}

int CFolderDialog::DoModal() {
    const std::string start = !m_initial.empty() ? m_initial : m_root;
    const auto chosen = m_prompts.ChooseFolder(m_title, start);
    if (!chosen) return 2;
    std::error_code ec;
    if (chosen->empty() || !std::filesystem::is_directory(*chosen, ec)) return -1;
    // Set on success alone, so after 2 or -1 an earlier choice remains.
    m_path = chosen->string();
    return 1;
}
