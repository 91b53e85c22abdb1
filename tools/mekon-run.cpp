// mekon-run MODEL [--steps N] [--replace]
//
// Runs a model file forward in time without the workbench, the way its simulation worker
// does: the model is read, the run's log is created beside the model (the model file's name up
// to its first '.' followed by "Log.txt"; none for a model refused at load), and the run loop
// steps it until the end step, a check stops it, or Ctrl-C asks it to stop. The per-step
// outputs land beside the model file. Log lines go to standard output as they come; progress
// (step, model time, time left) goes to standard error.
//
// A run going on from a snapshot where an earlier run of the model has outputs of later steps
// (a middle snapshot of a whole run, in that run's folder) is refused (status 4), naming them:
// it would replace that run's later snapshots and add a second series of its rows to the step
// table and of its divisions to the mitosis files. With --replace it removes them first (the
// later rows and divisions left out of those files) and goes on (the earlier run is replaced
// from that step on), once every name it would remove or write was found one it may: what no run
// removes or writes over (a folder, a pipe, a link to the model, a file this user may not
// write) refuses it first, naming them, with nothing removed.
//
// While it runs, mekon-run holds an advisory lock on the run's output names (the lock file
// "<name>.lock" beside the model, removed at the end): a second run of the same model in the
// same folder is refused instead of interleaving its tables with the first.
//
// Exit status: 0 the run reached its end step; 1 the run wrote its restart model
// ("RestartEvery") and ended there; 2 bad arguments, or the model file is missing, is no
// regular file (a named pipe, a folder: not opened, so never waited on) or cannot be read (a line
// longer than any model holds, no memory to hold it); 3 the
// run was refused (its times too close for the names of its outputs or for a double, say) or
// stopped by a check, a failed solve or no memory left for it; 4 outputs could not be written (an unwritable folder,
// log or step history table, a log or table name that is a named pipe, a folder or a device,
// an output name that leads to the model file, a model named as its lock, a missing restart
// folder, an earlier run's outputs of later steps without --replace, a full disk: the run is refused, or it ends with the failure named; files written
// earlier are kept); 5 another run is writing the same outputs;
// 6 the run reached its end step with every output written, but the tissue it ended with is
// damaged (cells or other elements turned inside out, outlines crossing themselves, in a
// periodic tissue edges reaching over half the box, ...) or its steps diverged (the last line
// says which); 130 stopped by Ctrl-C (after the step in progress,
// with its outputs and a snapshot of the stopped state written, which mekon-run runs on from).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <new>
#include <string>
#include <system_error>

#include <unistd.h>

#include "engine/driver/Model.h"
#include "engine/driver/RunOutputLinks.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/FileLock.h"
#include "platform/Format.h"
#include "platform/InputFile.h"
#include "platform/KeptInput.h"
#include "platform/PathUtil.h"

// OpenBLAS starts its thread pool when the library is loaded, one thread per core, and those
// threads spin for a while before they sleep: about half a second of processor time at every
// start on an eight-core machine, though the engine solves with one BLAS thread. The library
// reads the count from OPENBLAS_NUM_THREADS in its initialiser, which runs before main; and C
// library's initialiser, which runs before it, resets the environment to the one the process
// was started with. So when the user chose no count, this program's pre-initialiser (run by the
// dynamic linker before any library's initialiser, before any thread exists) starts the
// program again with one BLAS thread in its environment. Nothing of the C library is used
// there but execve: no allocation, a fixed table. A failed execve just carries on.
namespace {
void OneBlasThreadUnlessChosen(int, char** argv, char** envp)
{
    static constexpr char kSetting[] = "OPENBLAS_NUM_THREADS=";
    static char kOne[] = "OPENBLAS_NUM_THREADS=1";
    static char* environment[4096];
    std::size_t n = 0;
    for (char** e = envp; e && *e; ++e) {
        if (std::strncmp(*e, kSetting, sizeof kSetting - 1) == 0) return;   // the user's choice stands
        if (n + 2 >= std::size(environment)) return;
        environment[n++] = *e;
    }
    environment[n++] = kOne;
    environment[n] = nullptr;
    execve("/proc/self/exe", argv, environment);
}
}  // namespace
__attribute__((section(".preinit_array"), used)) static void (*const g_OneBlasThread)(int, char**, char**) =
    &OneBlasThreadUnlessChosen;

namespace {

std::atomic<Model*> g_model{nullptr};
std::atomic<bool> g_interrupted{false};

// Only lock-free atomic stores: safe in a signal handler. A second Ctrl-C ends the program
// at once (the default action is back in place).
extern "C" void OnInterrupt(int)
{
    g_interrupted.store(true);
    if (Model* m = g_model.load()) m->RequestAbort();
    std::signal(SIGINT, SIG_DFL);
}

// Time left from the pace of the latest steps (up to kWindow of them): steps slow down or speed
// up as a tissue changes, and the start-up (first output, numbering) is no step time.
struct Progress {
    static constexpr int kWindow = 20;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::deque<std::pair<int, std::chrono::steady_clock::time_point>> recent;   // (step, when done)
    int firstStep = -1;
    bool tty = false;
    Model* run = nullptr;
    long failuresBefore = 0;   // output failures of the process before the run

    // Seconds left for `left` more steps after `step`. The first step is timed from the start
    // of the run (its start-up included); later estimates use step completions only.
    double SecondsLeft(int step, int left)
    {
        const auto now = std::chrono::steady_clock::now();
        recent.emplace_back(step, now);
        while (static_cast<int>(recent.size()) > kWindow + 1) recent.pop_front();
        const auto& [firstStep, firstTime] = recent.size() > 1 ? recent.front() : std::make_pair(step - 1, start);
        const int steps = step - firstStep;
        const double seconds = std::chrono::duration<double>(now - firstTime).count();
        return steps > 0 ? seconds / steps * left : 0.0;
    }
};

// "40 ms", "0.4 s"... "3 min 05 s", "2 h 10 min": short runs get a real figure too.
std::string Duration(double s)
{
    if (s < 0.995) return korvo::Format("%.0f ms", s * 1000.0);
    if (s < 9.95) return korvo::Format("%.1f s", s);
    if (s < 119.5) return korvo::Format("%.0f s", s);
    const long whole = std::lround(s);
    if (whole < 7200) return korvo::Format("%ld min %02ld s", whole / 60, whole % 60);
    return korvo::Format("%ld h %02ld min", whole / 3600, (whole % 3600) / 60);
}

void ShowProgress(int step, int endStep, double time, void* user)
{
    auto& p = *static_cast<Progress*>(user);
    // Outputs that cannot be written (full disk, folder gone) end the run after this step:
    // going on would only compute results that are lost.
    if (p.run && OutputFailureCount() > p.failuresBefore) p.run->RequestAbort();
    if (p.firstStep < 0) p.firstStep = step - 1;
    const int done = step - p.firstStep;
    const int left = endStep - step;
    const double secondsLeft = p.SecondsLeft(step, left);
    // Into a file or a pipe, about a hundred lines per run; on a terminal, one line rewritten.
    const int every = std::max(1, (endStep - p.firstStep) / 100);
    if (!p.tty && left > 0 && done % every != 0) return;
    std::fprintf(stderr, "%sstep %d of %d, time %g, about %s left%s", p.tty ? "\r" : "", step, endStep, time,
                 Duration(secondsLeft).c_str(), p.tty ? "   " : "\n");
    if (p.tty && left == 0) std::fputc('\n', stderr);
    std::fflush(stderr);
}

int Usage(const char* message)
{
    if (message && *message) std::fprintf(stderr, "mekon-run: %s\n", message);
    std::fprintf(stderr, "usage: mekon-run MODEL [--steps N] [--replace]\n"
                         "  Runs the model file MODEL; its outputs and log are written beside it.\n"
                         "  --steps N  run N steps from the model's current step (its snapshots keep its NumberSteps\n"
                         "             when that lies beyond)\n"
                         "  --replace  going on from a snapshot where an earlier run has outputs of later steps,\n"
                         "             remove them and replace that run from the snapshot's step on\n");
    return 2;
}

}  // namespace

namespace {

// The model file while it is read, for the message of a read that ran out of memory.
std::string g_reading;

int RunMain(int argc, char** argv)
{
    std::string modelPath;
    int steps = -1;
    bool replace = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--steps") {
            if (a + 1 >= argc) return Usage("--steps needs a number of steps");
            char* end = nullptr;
            const long n = std::strtol(argv[++a], &end, 10);
            if (!end || *end != '\0' || n <= 0 || n > 1000000000L)
                return Usage(("--steps needs a whole number of steps from 1 to 1000000000, not '" + std::string(argv[a]) +
                              "'")
                                 .c_str());
            steps = static_cast<int>(n);
        } else if (arg == "--replace") {
            replace = true;
        } else if (arg == "-h" || arg == "--help") {
            Usage(nullptr);
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage(("unknown option '" + arg + "'").c_str());
        } else if (modelPath.empty()) {
            modelPath = arg;
        } else {
            return Usage("only one model file can be run at a time");
        }
    }
    if (modelPath.empty()) return Usage("no model file given");

    std::error_code ec;
    if (const std::string refused = korvo::InputFileRefusal(modelPath); !refused.empty()) {
        std::fprintf(stderr, "mekon-run: the model file %s\n", refused.c_str());
        return 2;
    }
    if (!std::filesystem::is_regular_file(modelPath, ec)) {
        std::fprintf(stderr, "mekon-run: the model file '%s' does not exist or is not a file\n", modelPath.c_str());
        return 2;
    }

    // No output of the run replaces or adds to the model file, whatever its name: a log, a
    // table or a snapshot name that leads to it is refused as a name that is no regular file is.
    const korvo::KeptInput keptModel(modelPath, "the model file of the run");
    // Nor do two of its outputs end in one file: a name that leads to the file another output
    // of the run was written to (a link at the step table's name to the log, say) is refused.
    const korvo::OutputsKeptApart apart("this run");

    // The lock comes before the log: a second run would otherwise already have added to the
    // first run's log.
    korvo::FileLock lock;
    const std::string lockPath = korvo::PathBeforeFirstDot(modelPath) + ".lock";
    // A model named "<name>.lock" is its own lock's name: the lock's file is removed at the end.
    if (std::filesystem::equivalent(lockPath, modelPath, ec)) {
        std::fprintf(stderr,
                     "mekon-run: the run's lock file '%s' is the model file itself, which the end of the run would "
                     "remove: this run is refused; give the model another name\n",
                     lockPath.c_str());
        return 4;
    }
    if (!lock.TryLock(lockPath)) {
        if (lock.Busy()) {
            std::fprintf(stderr, "mekon-run: another run is writing the outputs of '%s' (it holds '%s'): this run is refused\n",
                         modelPath.c_str(), lockPath.c_str());
            return 5;
        }
        std::fprintf(stderr, "mekon-run: the outputs cannot be written beside '%s': the lock file '%s' cannot be made (%s)\n",
                     modelPath.c_str(), lockPath.c_str(), lock.Error().c_str());
        return 4;
    }

    // The log prints every line to standard output too. Its file is made once the model has
    // loaded, with the lines of the loading: a model refused at load leaves no log beside it.
    MessageLog::CreateKeepingLines(nullptr, 0);
    CMekonData model(modelPath);
    g_reading = modelPath;
    const int loaded = model.LoadModel(false);
    g_reading.clear();
    if (loaded != 3) {
        std::fflush(stdout);
        std::fprintf(stderr, "mekon-run: the model file '%s' could not be read: %s\n", modelPath.c_str(),
                     model.LastError().empty() ? "see the messages above" : model.LastError().c_str());
        return 2;
    }
    // Two outputs that would end in one file (a link at the log's name to the clone table, a
    // snapshot's name to a later snapshot's, whose target need not be there yet) refuse the run
    // before its log or any other output is written.
    if (const std::string shared = RunOutputsSharingAFile(modelPath, &model); !shared.empty()) {
        std::fprintf(stderr, "mekon-run: the run is refused: %s; nothing was written\n", shared.c_str());
        return 4;
    }
    // A line the log loses from its first one on (a full disk) is a lost output of the run.
    const long failuresBefore = OutputFailureCount();
    // A log that cannot be appended to (a named pipe, which would hold the run for ever, a
    // folder, no permission) refuses the run before it starts.
    if (MessageLog::Instance()->Open(modelPath) != 1) {
        std::fprintf(stderr, "mekon-run: the run's log cannot be written: %s; the run is refused\n",
                     MessageLog::Instance()->OpenError().c_str());
        return 4;
    }
    // NumberSteps counts absolute steps (the run ends when the step counter reaches it), so N
    // more steps from a saved step s end at s + N. Short of the model's own end, the run stops
    // there and the model keeps its NumberSteps, which its snapshots carry: a run going on from
    // one goes on to that end. A run past it takes s + N as the model's end.
    // An ActiveStep outside the steps a run counts is left as it is, for the run's refusal to
    // name it: N steps added to it could pass the largest int.
    if (steps > 0 && model.m_Controls.m_ActiveStep >= 0 && model.m_Controls.m_ActiveStep <= ControlParameters::kMaxSteps) {
        ControlParameters& c = model.m_Controls;
        const int end = c.m_ActiveStep + steps;   // both at most 1000000000
        if (end >= c.m_NumberSteps) c.m_NumberSteps = end;
        else c.m_EndStep = end - c.m_NumberSteps;   // the run adds NumberSteps to it as it starts
    }

    Model run(&model);
    run.SetReplaceLaterOutputs(replace);
    run.SetReplaceOptionName("--replace");
    Progress progress;
    progress.run = &run;
    progress.failuresBefore = failuresBefore;
    progress.tty = isatty(STDERR_FILENO) != 0;
    run.SetProgressCallback(&ShowProgress, &progress);
    g_model.store(&run);
    std::signal(SIGINT, &OnInterrupt);
    const int result = run.Run();
    std::signal(SIGINT, SIG_DFL);
    g_model.store(nullptr);
    std::fflush(stdout);

    const auto& c = model.m_Controls;
    const std::string folder = std::filesystem::absolute(modelPath, ec).parent_path().string();
    // Outputs found unwritable before the run began: nothing was written or replaced.
    if (run.OutputsRefused()) {
        std::string reason = run.StopReason();
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
        std::fprintf(stderr, "mekon-run: %s\n", reason.c_str());
        return 4;
    }
    // Lost outputs outweigh every other ending: the run's results are incomplete.
    if (const long lost = OutputFailureCount() - failuresBefore; lost > 0) {
        std::fprintf(stderr,
                     "mekon-run: %ld output file%s could not be written (the last: %s); the run %s at step %d; the "
                     "files written before are kept in %s\n",
                     lost, lost == 1 ? "" : "s", LatestOutputFailure().c_str(),
                     result == 1 && !run.CheckpointWritten() ? "ended" : "stopped", c.m_ActiveStep, folder.c_str());
        return 4;
    }
    if (result == 1 && run.CheckpointWritten()) {
        std::fprintf(stderr, "mekon-run: restart model written at step %d; outputs are in %s\n", c.m_ActiveStep,
                     folder.c_str());
        return 1;
    }
    if (result == 1) {
        std::fprintf(stderr, "mekon-run: run ended at step %d, time %g; outputs are in %s\n", c.m_ActiveStep,
                     c.m_ActiveTime, folder.c_str());
        // Every output is written, but the tissue is no tissue any more: a caller that only
        // looks at the status must not take the run for a finished one.
        if (!run.EndDamage().empty()) {
            std::fprintf(stderr, "mekon-run: %s\n", run.EndDamage().c_str());
            return 6;
        }
        return 0;
    }
    if (run.AbortRequested() || g_interrupted.load()) {
        if (!run.StoppedStateFile().empty())
            std::fprintf(stderr, "mekon-run: stopped on request after step %d, time %g; its state is in %s; outputs are in %s\n",
                         c.m_ActiveStep, c.m_ActiveTime, run.StoppedStateFile().c_str(), folder.c_str());
        else
            std::fprintf(stderr, "mekon-run: stopped on request after step %d, time %g; outputs are in %s\n",
                         c.m_ActiveStep, c.m_ActiveTime, folder.c_str());
        return 130;
    }
    std::string reason = run.StopReason();
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    while (!reason.empty() && reason.front() == '\n') reason.erase(reason.begin());
    std::fprintf(stderr, "mekon-run: the run stopped at step %d: %s\n", c.m_ActiveStep,
                 reason.empty() ? "see the log" : reason.c_str());
    return 3;
}

}  // namespace

// No memory for the model's text or for the tissue it holds ends the program with its cause,
// not an abort: the stack unwinds first, so the run's lock is released and its file removed.
int main(int argc, char** argv)
{
    try {
        return RunMain(argc, argv);
    } catch (const std::bad_alloc&) {
        std::signal(SIGINT, SIG_DFL);
        g_model.store(nullptr);
        std::fflush(stdout);
        if (!g_reading.empty()) {
            std::fprintf(stderr, "mekon-run: the model file '%s' could not be read: there is not enough memory to hold it\n",
                         g_reading.c_str());
            return 2;
        }
        std::fprintf(stderr, "mekon-run: the run stopped: there is not enough memory for it\n");
        return 3;
    }
}
