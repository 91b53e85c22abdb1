#pragma once

#include <string>

namespace korvo {
class Prompts;
}

// A folder chooser over the prompts' folder picker. DoModal returns 1 (OK) with the chosen
// folder in GetPath(), 2 (Cancel) when the user cancelled, and -1 when the choice is not a
// folder of the file system; callers take the path on 1 only.
class CFolderDialog {
public:
    CFolderDialog(std::string title, std::string initialFolder, korvo::Prompts& prompts, unsigned flags = 0x51)
        : m_title(std::move(title)), m_initial(std::move(initialFolder)), m_prompts(prompts), m_flags(flags) {}
    virtual ~CFolderDialog() = default;

    // A fixed root above which browsing does not go; "" clears it. True when it names a folder.
    bool SetRootFolder(const std::string& path);
    int DoModal();
    const std::string& GetPath() const { return m_path; }
    const std::string& GetRootFolder() const { return m_root; }

private:
    std::string m_title, m_initial, m_root, m_path;
    korvo::Prompts& m_prompts;
    unsigned m_flags;
};
