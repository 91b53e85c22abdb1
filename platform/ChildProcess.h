#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvo {

// What became of a program started by RunChildProcess.
struct ChildOutcome {
    bool started = false;     // false: the program could not be started (`said` says why)
    bool cancelled = false;   // ended by the caller's cancel
    bool signalled = false;   // ended by a signal it did not catch
    int exitStatus = -1;      // its exit status when it ended by itself
    std::string said;         // its standard output and error, in one text

    bool Succeeded() const { return started && !cancelled && !signalled && exitStatus == 0; }
    // "" on success; otherwise one line saying what went wrong, with the program's own words.
    std::string Failure(const std::string& name) const;
};

// Starts `arguments[0]` with the argument list as given (no shell, nothing re-split), its
// standard input empty, and waits for it. `cancelled` (may be empty) is asked every few
// milliseconds; when it returns true the program is ended by its process id.
ChildOutcome RunChildProcess(const std::vector<std::string>& arguments, const std::function<bool()>& cancelled = {});

// The folder of the running program file, ending with "/"; false when it cannot be known.
bool ExecutableFolder(std::string& folder);

// The program `name` in the folders of PATH, never in the current folder (an empty or "."
// entry is skipped); "" when none is found.
std::string FindOnPath(const std::string& name);

}  // namespace korvo
