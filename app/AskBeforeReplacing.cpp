#include "app/AskBeforeReplacing.h"

#include <filesystem>

#include "platform/Prompts.h"

std::vector<std::string> ExistingPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> existing;
    for (const std::string& path : paths) {
        std::error_code ec;
        // A folder at the name is no earlier result: the write fails on it and says so.
        if (!path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec))
            existing.push_back(path);
    }
    return existing;
}

bool AskBeforeReplacing(korvo::Prompts& prompts, const std::string& command, const std::vector<std::string>& existing,
                        const std::string& onNo) {
    if (existing.empty()) return true;
    const std::string what = existing.size() == 1
                                 ? existing.front() + " exists already"
                                 : std::to_string(existing.size()) + " files exist already, the first " + existing.front();
    return prompts.Message(command + ": " + what + " and would be replaced. Replace " +
                               (existing.size() == 1 ? "it" : "them") + "?\nYes replaces " +
                               (existing.size() == 1 ? "it" : "them") + "; No " + onNo + ".",
                           korvo::PromptButtons::YesNo, korvo::PromptIcon::Question,
                           command) == korvo::PromptAnswer::Yes;
}
