// The mesh tool's jobs on worker threads.

#include "batch/PeltraJobs.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace {

// Starts `program` with `argument` as its only argument; 0 when it could not be started.
pid_t Spawn(const std::string& program, const std::string& argument) {
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    // A process group of its own, so that Cancel ends the tool with whatever it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return failed ? 0 : pid;
}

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
    for (Worker& worker : m_workers)
        if (worker.thread.joinable()) {
            if (worker.job->finished) worker.thread.join();
            else worker.thread.detach();
        }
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
    std::string pattern = (base / "korvo-peltra-XXXXXX").string();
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

void PeltraJobs::Work(const std::shared_ptr<Shared>& shared, PeltraJobs* owner, const std::shared_ptr<Job>& job,
                      const Places& places) {
    pid_t pid = 0;
    for (const std::string& place : Candidates(kToolName, places.toolPath, places)) {
        if (!IsRunnable(place)) continue;
        pid = Spawn(place, job->controlPath);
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
        job->result = -1;
        Queue(shared, owner, [job](PeltraJobs& jobs) {
            job->finished = true;
            if (jobs.m_ended) jobs.m_ended(job);
            if (jobs.m_message) jobs.m_message(kNotFound);
        });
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
    if (job->cancelled) {
        Queue(shared, owner, [job](PeltraJobs& jobs) {
            job->finished = true;
            if (jobs.m_ended) jobs.m_ended(job);
        });
        return;
    }
    if (job->kind == Kind::RunAndView) {
        int viewerResult = -1;
        for (const std::string& place : Candidates(kViewerName, places.viewerPath, places)) {
            if (!IsRunnable(place)) continue;
            if (const pid_t viewer = Spawn(place, job->viewerInput); viewer > 0) {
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
    }
    Queue(shared, owner, [job](PeltraJobs& jobs) {
        if (jobs.m_ended) jobs.m_ended(job);
        if (jobs.m_beep) jobs.m_beep();
        if (job->kind == Kind::RunAndReload && job->reload) job->reload();
        job->finished = true;
    });
}
