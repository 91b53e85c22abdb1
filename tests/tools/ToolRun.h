#pragma once

// Running the project's command-line programs from the tests: standard output and standard
// error collected from files in the test's folder, the exit status decoded.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/engine/ModelTestSupport.h"

namespace tooltest {

struct Result {
    int status = -1;   // the exit status, -1 when the program did not exit normally
    std::string out, err;
};

// A path in single quotes, for a shell command line.
inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs `program` with `args` (each already quoted) and no input; `prefix` runs it through
// another command (another user, say).
inline Result RunProgram(const enginetest::TempDir& folder, const std::string& program, const std::string& args,
                         const std::string& prefix = "")
{
    const std::filesystem::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    const std::string command = prefix + " '" + program + "' " + args + " >'" + out.string() + "' 2>'" + err.string() +
                                "' </dev/null";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = enginetest::ReadAll(out);
    r.err = enginetest::ReadAll(err);
    return r;
}

// How many times `what` occurs in `text`.
inline std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// mekon-run with `args`.
inline Result RunMekon(const enginetest::TempDir& folder, const std::string& args, const std::string& prefix = "")
{
    return RunProgram(folder, MEKON_RUN_PATH, args, prefix);
}

}  // namespace tooltest
