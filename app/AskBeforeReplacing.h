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
