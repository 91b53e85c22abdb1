/*
 * Runs another program to its end and collects what it printed, and finds programs through the
 * running executable's folder or PATH. RunChildProcess sends the child's output to a temporary
 * file, polls until the child has ended, then reads the file back into the outcome. Failure turns
 * the outcome's flags into one line, testing them from "never started" to a bad exit status, so
 * the first that applies names the cause.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace korvo {

std::string ChildOutcome::Failure(const std::string& name) const
{
    std::string why;
    if (!started) why = name + " could not be started";
    else if (cancelled) why = name + " was cancelled";
    else if (signalled) why = name + " ended abnormally";
    else if (exitStatus != 0) why = name + " failed (exit status " + std::to_string(exitStatus) + ")";
    else return {};
    // Trailing line ends and blanks are cut, so output "bad key\n" with exit status 2 ends the
    // message as "failed (exit status 2): bad key".
    std::string text = said;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) why += ": " + text;
    return why;
}

ChildOutcome RunChildProcess(const std::vector<std::string>& arguments, const std::function<bool()>& cancelled)
{
    ChildOutcome outcome;
    if (arguments.empty() || arguments[0].empty()) {
        outcome.said = "no program named";
        return outcome;
    }
    // The program's words go to an unnamed file, read once it has ended.
    char pattern[] = "/tmp/korvo-child-XXXXXX";
    const int log = mkstemp(pattern);
    // Unlinked at once: the open descriptor keeps the data reachable, and the system frees it when
    // the last descriptor closes.
    if (log >= 0) unlink(pattern);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (log >= 0) {
        posix_spawn_file_actions_adddup2(&actions, log, 1);
        // Both streams share one file offset, so neither overwrites the other's text.
        posix_spawn_file_actions_adddup2(&actions, log, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The error comes back as the return value, not through errno, and the program's path is taken
    // as given, without a PATH search.
    const int error = posix_spawn(&pid, arguments[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        outcome.said = std::strerror(error);
        if (log >= 0) close(log);
        return outcome;
    }
    outcome.started = true;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (cancelled && cancelled() && !outcome.cancelled) {
            outcome.cancelled = true;
            kill(pid, SIGTERM);
            // Waits for the real end, so that no zombie is left; exitStatus stays -1.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!outcome.cancelled) {
        if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
        else outcome.signalled = true;
    }
    if (log >= 0) {
        // The child's writes moved the shared offset to the end of the text, so reading must start
        // over from 0.
        lseek(log, 0, SEEK_SET);
        char buffer[4096];
        for (ssize_t got; (got = read(log, buffer, sizeof buffer)) > 0;) outcome.said.append(buffer, static_cast<std::size_t>(got));
        close(log);
    }
    return outcome;
}

bool ExecutableFolder(std::string& folder)
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) return false;
    folder = self.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return true;
}

std::string FindOnPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::stringstream entries(path);
    for (std::string dir; std::getline(entries, dir, ':');) {
        // Other relative entries, such as "bin", are skipped too, since they depend on the current
        // folder.
        if (dir.empty() || dir == "." || dir[0] != '/') continue;
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            // Folders can pass the X_OK test as well, so only a regular file counts.
            struct stat info {};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return candidate;
        }
    }
    return {};
}

}  // namespace korvo
