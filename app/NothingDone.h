#pragma once

#include <string>

#include "platform/Prompts.h"

// A command that found nothing to act on says so, and that it left everything as it was, in
// one form for every command: "<command>: <why>; nothing was <done>.".
inline std::string NothingDoneText(const std::string& command, const std::string& why,
                                   const std::string& done = "changed")
{
    return command + ": " + why + "; nothing was " + done + ".";
}

// The same text told as a warning.
inline void SayNothingDone(korvo::Prompts& prompts, const std::string& command, const std::string& why,
                           const std::string& done = "changed")
{
    prompts.Warn(NothingDoneText(command, why, done));
}
