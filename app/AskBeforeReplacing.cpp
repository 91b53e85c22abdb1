/*
 * Guards files that are already on disk while a command writes its results. The candidate paths
 * are narrowed to existing files, one Yes/No question covers them together, and a separate check
 * refuses outputs that would land in the same file. ReplaceOnceForRun stretches that one answer
 * over a whole run: its constructor asks, then MayWrite decides file by file from what was asked
 * about, what the run has written and what is there at that moment.
 */
#include "app/AskBeforeReplacing.h"

#include <algorithm>
#include <filesystem>

#include "platform/PathUtil.h"
#include "platform/Prompts.h"

std::vector<std::string> ExistingPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> existing;
    for (const std::string& path : paths) {
        // With the error code overloads nothing throws: a path whose status cannot be read counts
        // as absent and is left out.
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

bool OutputsKeptApart(korvo::Prompts& prompts, const std::string& command, const std::vector<std::string>& paths) {
    std::vector<std::string> named;
    for (const std::string& path : paths)
        if (!path.empty()) named.push_back(path);
    const std::string shared = korvo::OutputsSharingAFile(named, "the command");
    if (shared.empty()) return true;
    prompts.Message(command + ": " + shared + ".\nNothing was written.", korvo::PromptButtons::Ok,
                    korvo::PromptIcon::Error, command);
    return false;
}

namespace {

// One spelling for one file: "a/./b" and "a\\b" are "a/b".
std::string Normal(const std::string& path) {
    std::string forward = path;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    return std::filesystem::path(forward).lexically_normal().generic_string();
}

}  // namespace

ReplaceOnceForRun::ReplaceOnceForRun(korvo::Prompts& prompts, const std::string& command,
                                     const std::vector<std::string>& expected, const std::string& onNo)
{
    // Each file once, however often the run names it.
    std::vector<std::string> there;
    // Compared by normalised spelling but shown as given: "a/./b" after "a/b" is not counted a
    // second time in the question.
    for (const std::string& path : ExistingPaths(expected))
        if (std::find(m_asked.begin(), m_asked.end(), Normal(path)) == m_asked.end()) {
            m_asked.push_back(Normal(path));
            there.push_back(path);
        }
    // With nothing on disk this is true without a question, yet m_asked stays empty, so a file
    // that turns up later is still kept by MayWrite.
    m_replace = AskBeforeReplacing(prompts, command, there, onNo);
}

bool ReplaceOnceForRun::MayWrite(const std::string& given) {
    const std::string path = Normal(given);
    const auto has = [](const std::vector<std::string>& list, const std::string& p) {
        return std::find(list.begin(), list.end(), p) != list.end();
    };
    // The run's own files come first: once written they exist on disk, and without m_written a
    // second write would be refused as an unasked replacement.
    if (has(m_written, path) || ExistingPaths({path}).empty() || (m_replace && has(m_asked, path))) {
        if (!has(m_written, path)) m_written.push_back(path);
        return true;
    }
    if (!has(m_kept, path)) m_kept.push_back(given);
    return false;
}
