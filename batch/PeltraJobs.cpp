// The mesh tool's jobs on worker threads.

#include "batch/PeltraJobs.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

extern char** environ;

namespace {

// Starts `program` with `argument` as its only argument; 0 when it could not be started.
// The program gets a process group of its own, so that Cancel ends it with whatever it
// started. With `endWithParent` it is ended when the thread that started it goes (a worker
// waits on its tool for as long as the tool runs): a window that is killed takes its tools
// with it.
pid_t Spawn(const std::string& program, const std::string& argument, bool endWithParent) {
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    // A failed exec writes its errno here; a successful one closes the pipe unwritten.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return 0;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return 0;
    }
    if (pid == 0) {
        // Only calls that are safe between fork and exec in a program with threads.
        ::close(report[0]);
        ::setpgid(0, 0);
        if (endWithParent) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);   // the window went before the line above
        }
        ::execve(program.c_str(), argv.data(), environ);
        const int error = errno;
        (void)!::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    ::setpgid(pid, pid);   // also from here, so that a Cancel right away finds the group
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got > 0) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        return 0;
    }
    return pid;
}

// The prefix of the private folders: the program's process id follows, so that a later run
// can tell the folders of a program that was killed.
constexpr const char* kPrivatePrefix = "korvo-peltra-";

// Removes the private folders that programs killed while their jobs ran left behind.
void RemoveStalePrivateFolders(const std::filesystem::path& base) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kPrivatePrefix, 0) != 0) continue;
        const std::string rest = name.substr(std::char_traits<char>::length(kPrivatePrefix));
        const std::size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || dash > 9 ||
            rest.find_first_not_of("0123456789") != dash)
            continue;
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code gone;
        // Only a folder of this user: kill() above cannot tell another user's live process.
        struct stat info;
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        std::filesystem::remove_all(it->path(), gone);
    }
}

// What went wrong with a tool that ran, from its wait status; "" when it ended with status 0.
std::string ToolFailure(const std::string& tool, int status) {
    const std::string who = std::string("the mesh tool ") + tool;
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? std::string()
                                        : who + " failed with exit status " + std::to_string(WEXITSTATUS(status)) + ".";
    if (WIFSIGNALED(status)) {
        const char* name = ::sigdescr_np(WTERMSIG(status));
        return who + " was ended by signal " + std::to_string(WTERMSIG(status)) + (name ? std::string(" (") + name + ")" : "") +
               ".";
    }
    return who + " ended abnormally (wait status " + std::to_string(status) + ").";
}

// What a failed job leaves undone, by kind.
const char* OutputsNotTaken(PeltraJobs::Kind kind) {
    switch (kind) {
        case PeltraJobs::Kind::RunAndReload:
            return "Its outputs may be missing or incomplete; the digitisations were not read again.";
        case PeltraJobs::Kind::RunAndView:
            return "Its outputs may be missing or incomplete; the viewer was not started.";
        case PeltraJobs::Kind::Run:
            break;
    }
    return "Its outputs may be missing or incomplete.";
}

std::string Prefix(const std::string& title) { return title.empty() ? std::string() : title + ": "; }

bool IsRunnable(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

PeltraJobs::PeltraJobs() = default;

PeltraJobs::~PeltraJobs() {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->closed = true;
        m_shared->post = nullptr;
        m_shared->queue.clear();
    }
    // Tools still running are ended (their output would reach no window), and each worker
    // waits for its tool and removes the job's private folder before it is let go. A tool
    // that does not end on SIGTERM within a few seconds is killed.
    for (Worker& worker : m_workers)
        if (!worker.job->finished) Cancel(worker.job);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (Worker& worker : m_workers) {
        while (!worker.job->workerDone && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (const pid_t pid = worker.job->pid.load(); !worker.job->workerDone && pid > 0) ::kill(-pid, SIGKILL);
    }
    for (Worker& worker : m_workers)
        if (worker.thread.joinable()) worker.thread.join();
}

std::vector<std::string> PeltraJobs::Candidates(const std::string& name, const std::string& profilePath,
                                                const Places& places) {
    std::vector<std::string> found;
    namespace fs = std::filesystem;
    if (!places.programFolder.empty() && fs::path(places.programFolder).is_absolute())
        found.push_back((fs::path(places.programFolder) / name).string());
    if (!profilePath.empty() && fs::path(profilePath).is_absolute()) found.push_back(profilePath);
    std::stringstream folders(places.searchPath);
    for (std::string folder; std::getline(folders, folder, ':');)
        // An empty or relative entry would mean the current folder: never looked at.
        if (!folder.empty() && fs::path(folder).is_absolute()) found.push_back((fs::path(folder) / name).string());
    return found;
}

std::string PeltraJobs::MakePrivateFolder() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return {};
    RemoveStalePrivateFolders(base);
    std::string pattern = (base / (kPrivatePrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

std::shared_ptr<PeltraJobs::Job> PeltraJobs::Start(std::shared_ptr<Job> job) {
    // Workers of jobs that ended are let go.
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->job->finished) {
            if (it->thread.joinable()) it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    if (m_started) m_started(job);
    m_workers.push_back(Worker{job, std::thread([shared = m_shared, this, job, places = m_places] { Work(shared, this, job, places); })});
    return job;
}

void PeltraJobs::Cancel(const std::shared_ptr<Job>& job) {
    if (!job) return;
    job->cancelled = true;
    if (const pid_t pid = job->pid.load(); pid > 0 && !job->finished) ::kill(-pid, SIGTERM);
}

void PeltraJobs::CancelAll() {
    for (Worker& worker : m_workers) Cancel(worker.job);
}

int PeltraJobs::Running() const {
    int running = 0;
    for (const Worker& worker : m_workers) running += worker.job->finished ? 0 : 1;
    return running;
}

void PeltraJobs::SetPost(std::function<void(std::function<void()>)> post) {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->post = std::move(post);
}

void PeltraJobs::Queue(const std::shared_ptr<Shared>& shared, PeltraJobs* owner,
                       std::function<void(PeltraJobs&)> item) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->closed) return;
    shared->queue.push_back(std::move(item));
    if (shared->post) {
        // The wake-up runs on the window's thread, where the owner is destroyed too: it checks
        // there that the owner is still there.
        std::weak_ptr<Shared> weak = shared;
        shared->post([weak, owner] {
            const std::shared_ptr<Shared> alive = weak.lock();
            if (!alive) return;
            {
                std::lock_guard<std::mutex> lock(alive->mutex);
                if (alive->closed) return;
            }
            owner->Deliver();
        });
    }
}

int PeltraJobs::Deliver() {
    std::vector<std::function<void(PeltraJobs&)>> items;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        items.swap(m_shared->queue);
    }
    for (auto& item : items) item(*this);
    return static_cast<int>(items.size());
}

void PeltraJobs::WaitAll() {
    for (;;) {
        Deliver();
        if (Running() == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Worker& worker : m_workers)
        if (worker.thread.joinable()) worker.thread.join();
    Deliver();
}

void PeltraJobs::Fail(const std::shared_ptr<Shared>& shared, PeltraJobs* owner, const std::shared_ptr<Job>& job,
                      std::string message) {
    Queue(shared, owner, [job, message = std::move(message)](PeltraJobs& jobs) {
        job->finished = true;
        if (jobs.m_ended) jobs.m_ended(job);
        const std::string changed = job->notTaken ? job->notTaken() : std::string();
        if (jobs.m_message) jobs.m_message(changed.empty() ? message : message + "\n" + changed);
    });
}

void PeltraJobs::Work(const std::shared_ptr<Shared>& shared, PeltraJobs* owner, const std::shared_ptr<Job>& job,
                      const Places& places) {
    pid_t pid = 0;
    for (const std::string& place : Candidates(kToolName, places.toolPath, places)) {
        if (!IsRunnable(place)) continue;
        pid = Spawn(place, job->controlPath, true);
        if (pid > 0) {
            job->toolUsed = place;
            break;
        }
    }
    auto removeFolder = [job] {
        std::error_code ec;
        if (!job->privateFolder.empty()) std::filesystem::remove_all(job->privateFolder, ec);
    };
    if (pid <= 0) {
        removeFolder();
        job->workerDone = true;
        job->result = -1;
        Fail(shared, owner, job, kNotFound);
        return;
    }
    job->pid = pid;
    // A Cancel that came before the id was known.
    if (job->cancelled) ::kill(-pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    job->pid = 0;   // reaped: its id may go to another process now
    job->result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    removeFolder();
    job->workerDone = true;
    if (job->cancelled) {
        Queue(shared, owner, [job](PeltraJobs& jobs) {
            job->finished = true;
            if (jobs.m_ended) jobs.m_ended(job);
            // A tool stopped half way may have changed files: those are told.
            const std::string changed = job->notTaken ? job->notTaken() : std::string();
            if (!changed.empty() && jobs.m_message)
                jobs.m_message(Prefix(job->title) + "the mesh tool was cancelled; its outputs may be incomplete.\n" +
                               changed);
        });
        return;
    }
    // A tool that failed may have written its outputs in part or not at all: the user is told,
    // without the beep that says the job is done, and nothing it may have left is read again
    // or shown in the viewer.
    if (std::string failure = ToolFailure(job->toolUsed, status); !failure.empty()) {
        failure = Prefix(job->title) + failure + " " + OutputsNotTaken(job->kind);
        Fail(shared, owner, job, failure);
        return;
    }
    if (job->kind == Kind::RunAndView) {
        int viewerResult = -1;
        for (const std::string& place : Candidates(kViewerName, places.viewerPath, places)) {
            if (!IsRunnable(place)) continue;
            // The viewer shows what was made for as long as the user likes: it outlives its
            // worker, and the window.
            if (const pid_t viewer = Spawn(place, job->viewerInput, false); viewer > 0) {
                viewerResult = 0;
                // The viewer is not waited for; a thread of its own reaps it when it ends.
                std::thread([viewer] {
                    int ignored = 0;
                    while (::waitpid(viewer, &ignored, 0) < 0 && errno == EINTR) {
                    }
                }).detach();
                break;
            }
        }
        job->result = viewerResult;
        if (viewerResult != 0) {
            Fail(shared, owner, job,
                 Prefix(job->title) + "the viewer " + kViewerName +
                     " could not be started (looked for beside the program, at the profile's path and on PATH). "
                     "The mesh tool's output is " + job->viewerInput + ".");
            return;
        }
    }
    Queue(shared, owner, [job](PeltraJobs& jobs) {
        if (jobs.m_ended) jobs.m_ended(job);
        if (jobs.m_beep) jobs.m_beep();
        if (job->kind == Kind::RunAndReload && job->reload) job->reload();
        else if (job->notTaken) job->notTaken();
        job->finished = true;
    });
}
