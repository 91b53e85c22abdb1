#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs the outside mesh tool Peltra (and its viewer meshpeek) on control files, one worker
// thread per job. The tool is looked for beside the program, then at the path the profile
// names, then in the absolute folders of PATH; never in the current folder. It is started
// with an argument list (the control file as its only argument), never through a shell.
//
// What a job does on the window's thread (the beep when the tool succeeded, the message when
// no tool starts, the tool fails or no viewer starts, the reload of the digitisations) is
// queued and run by Deliver(), which the window layer calls when woken through the post hook;
// nothing of a document is touched from a worker.
class PeltraJobs {
public:
    enum class Kind { Run, RunAndReload, RunAndView };
    static constexpr const char* kToolName = "peltra";
    static constexpr const char* kViewerName = "meshpeek";
    static constexpr const char* kNotFound = "Problems Loading Peltra";

    struct Places {
        std::string programFolder;   // the program's own folder
        std::string toolPath;        // the profile's full path of the tool ("" none)
        std::string viewerPath;      // the profile's full path of the viewer ("" none)
        std::string searchPath;      // PATH
    };

    // One job: its control file (in a private folder removed when the job ends), the viewer's
    // input, and what the job does on the window's thread after the tool ended.
    struct Job {
        Kind kind = Kind::Run;
        std::string title;   // what the job does, as its command says
        std::string controlPath;
        std::string privateFolder;   // removed with its content at the end ("" none)
        std::string viewerInput;
        std::function<void()> reload;   // RunAndReload: run on the window's thread
        // Run on the window's thread when what the tool wrote is not read back: after a Run or
        // RunAndView job, and instead of `reload` when the tool failed, was cancelled or did
        // not start. The files it changed are guarded; returns what the user is told of them
        // when the job did not succeed ("" nothing).
        std::function<std::string()> notTaken;
        std::atomic<pid_t> pid{0};
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
        std::atomic<bool> workerDone{false};   // the tool has ended and the folder is gone
        // The tool's exit status (-1: not started, or ended by a signal); after a RunAndView
        // tool that succeeded, the viewer's start (0 started, -1 not).
        std::atomic<int> result{0};
        std::string toolUsed;   // set on the worker before `pid`
    };

    PeltraJobs();
    // Jobs still running are ended: their tools are stopped (SIGTERM to the tool's process
    // group, SIGKILL after three seconds), without beep, message or reload, and their private
    // folders removed. A tool also ends when the program is killed (its parent-death signal).
    ~PeltraJobs();
    PeltraJobs(const PeltraJobs&) = delete;
    PeltraJobs& operator=(const PeltraJobs&) = delete;

    // The places looked at, in order, for a program of that name: the program folder, the
    // profile's path, then each absolute folder of PATH.
    static std::vector<std::string> Candidates(const std::string& name, const std::string& profilePath,
                                               const Places& places);
    // A folder of its own under the system's temporary folder (mode 0700), named after the
    // program's process id; "" when none can be made. The folders that killed programs of
    // this user left there are removed first.
    static std::string MakePrivateFolder();

    Places m_places;
    // Wakes the window's thread, which then calls Deliver() (empty: the caller delivers).
    void SetPost(std::function<void(std::function<void()>)> post);
    std::function<void()> m_beep;
    std::function<void(const std::string&)> m_message;
    // The window layer's view of a job: shown when it starts (with its Cancel), closed when
    // its end is delivered.
    std::function<void(const std::shared_ptr<Job>&)> m_started;
    std::function<void(const std::shared_ptr<Job>&)> m_ended;

    // Starts the job's worker and returns at once.
    std::shared_ptr<Job> Start(std::shared_ptr<Job> job);
    // Ends the job's tool by its process id; the job then ends without beep or reload.
    void Cancel(const std::shared_ptr<Job>& job);
    void CancelAll();
    // Runs what finished jobs left for the window's thread. Returns the number of items run.
    int Deliver();
    // Waits (in tests) until every job started has finished, delivering as they end.
    void WaitAll();
    int Running() const;

private:
    // What the workers share with this object; they keep it alive after this object is gone.
    struct Shared {
        std::mutex mutex;
        bool closed = false;
        std::function<void(std::function<void()>)> post;
        std::vector<std::function<void(PeltraJobs&)>> queue;
    };
    static void Work(const std::shared_ptr<Shared>& shared, PeltraJobs* owner, const std::shared_ptr<Job>& job,
                     const Places& places);
    // Ends the job on the window's thread with a message, without beep, reload or viewer.
    static void Fail(const std::shared_ptr<Shared>& shared, PeltraJobs* owner, const std::shared_ptr<Job>& job,
                     std::string message);
    static void Queue(const std::shared_ptr<Shared>& shared, PeltraJobs* owner, std::function<void(PeltraJobs&)> item);

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    struct Worker {
        std::shared_ptr<Job> job;
        std::thread thread;
    };
    std::list<Worker> m_workers;   // touched on the window's thread only
};
