#pragma once

// Running the project's command-line programs from the tests: standard output and standard
// error collected from files in the test's folder, the exit status decoded.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CrtRandom.h"
#include "tests/engine/ModelTestSupport.h"

namespace tooltest {

struct Result {
    int status = -1;   // the exit status, -1 when the program did not exit normally
    std::string out, err;
};

// `count` points drawn in a cube `width` wide from the C runtime's sequence started at `seed`,
// one "x y z" line each at full precision: the forming points of a random foam.
inline void WriteRandomPoints(const std::filesystem::path& file, int count, double width, unsigned seed)
{
    std::ofstream out(file);
    out.precision(17);
    korvo::CrtSrand(seed);
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) out << (k ? " " : "") << width * korvo::CrtRand() / korvo::kCrtRandMax;
        out << '\n';
    }
}

// A path in single quotes, for a shell command line.
inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs `program` with `args` (each already quoted) and no input; `prefix` runs it through
// another command (another user, say).
inline Result RunProgram(const std::filesystem::path& folder, const std::string& program, const std::string& args,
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
inline Result RunProgram(const enginetest::TempDir& folder, const std::string& program, const std::string& args,
                         const std::string& prefix = "")
{
    return RunProgram(folder.Path(), program, args, prefix);
}

// Whether a foam run went to its end with its cells' volumes kept: status 0, or status 6
// whose only damage said is faces of its cells passing through one another (the generated
// foams fold some of their small faces over their neighbours, and keep those folds).
inline bool FoamRanWithAtMostCrossedFaces(const Result& r)
{
    if (r.status == 0) return true;
    if (r.status != 6) return false;
    const std::size_t said = r.err.find("mekon-run: The tissue ");
    if (said == std::string::npos) return false;
    const std::string damage = r.err.substr(said);
    return (damage.find("whose faces cross each other") != std::string::npos ||
            damage.find("had faces crossing each other") != std::string::npos) &&
           damage.find("volume") == std::string::npos && damage.find("inside out") == std::string::npos &&
           damage.find("whose edges cross") == std::string::npos && damage.find("crossed over itself") == std::string::npos;
}

// Whether a foam run went to its end whole: status 0, or status 6 whose damage said is only
// faces of its cells that crossed during the run and no longer do at its end (a foam whose
// faces crossed at its end, or whose cells lost their volumes or turned inside out, is not).
inline bool FoamEndedWhole(const Result& r)
{
    if (r.status == 0) return true;
    if (r.status != 6) return false;
    const std::size_t said = r.err.find("mekon-run: The tissue was damaged during the run, though whole at its end: ");
    if (said == std::string::npos || r.err.find("mekon-run: The tissue the run ended with is damaged") != std::string::npos)
        return false;
    const std::string damage = r.err.substr(said);
    return damage.find("had faces crossing each other") != std::string::npos && damage.find("volume") == std::string::npos &&
           damage.find("inside out") == std::string::npos && damage.find("whose edges cross") == std::string::npos &&
           damage.find("crossed over itself") == std::string::npos;
}

// How many times `what` occurs in `text`.
inline std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Replaces, in order, the first `from` of each pair in a model's text by its `to`: the edits a
// test makes to a fixture. Fails naming the first `from` the text does not hold.
inline ::testing::AssertionResult ReplaceEach(std::string& text,
                                              const std::vector<std::pair<std::string, std::string>>& pairs)
{
    for (const auto& [from, to] : pairs) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) return ::testing::AssertionFailure() << "the text holds no \"" << from << "\"";
        text.replace(at, from.size(), to);
    }
    return ::testing::AssertionSuccess();
}

// mekon-run with `args`.
inline Result RunMekon(const enginetest::TempDir& folder, const std::string& args, const std::string& prefix = "")
{
    return RunProgram(folder, MEKON_RUN_PATH, args, prefix);
}

}  // namespace tooltest
