#pragma once

// One question before a command writes over files it (or the user, since) put where its
// results go: an earlier result is replaced only when the user says so.

#include <string>
#include <vector>

namespace korvo {
class Prompts;
}

// The paths of `paths` that name a file on disk now (not a folder), in their order.
std::vector<std::string> ExistingPaths(const std::vector<std::string>& paths);

// Asks once, titled `command`, whether the files of `existing` are replaced: the question names
// how many there are and the first, and says what No does (`onNo`, e.g. "keeps them and writes
// nothing in their place"). True when `existing` is empty or the answer is Yes.
bool AskBeforeReplacing(korvo::Prompts& prompts, const std::string& command, const std::vector<std::string>& existing,
                        const std::string& onNo);

// Whether the files of `paths` that a command is to write, as one result, each lead to a file of
// their own (korvo::OutputsSharingAFile; "" entries are no file). When two lead to one (a link at
// one's name to another, whose target need not be there yet), one of them would be lost in the
// other: the command's refusal is said, titled `command`, naming both, and false; the command
// then writes nothing.
bool OutputsKeptApart(korvo::Prompts& prompts, const std::string& command, const std::vector<std::string>& paths);

// The answer of one question asked for a whole command run over a set: the files the run
// would replace are asked about together before it starts (AskBeforeReplacing), and each
// file, as the run reaches it, is written or kept by that answer. A file that is there when
// reached but was not asked about (its name was settled only then) is kept: it is replaced
// only when the user said so. Files the run wrote itself are its own to write again.
class ReplaceOnceForRun {
public:
    // Asks now about those of `expected` on disk; `onNo` as for AskBeforeReplacing.
    ReplaceOnceForRun(korvo::Prompts& prompts, const std::string& command, const std::vector<std::string>& expected,
                      const std::string& onNo);
    // Whether the run may write `path`; false leaves it as it is and keeps its name for Kept.
    bool MayWrite(const std::string& path);
    // The files kept (not written) so far, in the order reached.
    const std::vector<std::string>& Kept() const { return m_kept; }

private:
    bool m_replace = true;
    std::vector<std::string> m_asked, m_written, m_kept;
};
