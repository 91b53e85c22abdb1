#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class Model;

// What one simulation run came to.
struct SimulationOutcome {
    std::string m_modelPath;
    int m_loadStatus = 0;        // CMekonData::LoadModel: 3 for a complete model
    std::string m_loadError;     // why the model could not be read ("" when it was)
    int m_runResult = 0;         // Model::Run: 1 ended normally, 0 stopped (when loaded)
    bool m_aborted = false;      // stopped on request
    bool m_checkpoint = false;   // ended by writing its restart model
    std::string m_restartModel;  // ... that restart model, the file to run on from
    std::string m_laterOutputs;  // not run: going on, it would replace a later run's outputs (why)
    std::string m_stopReason;    // why a loaded run stopped early ("" otherwise)
    std::string m_stoppedState;  // stopped on request: the snapshot of the last finished step
    std::string m_stoppedStateError;   // ... or why it could not be written
    std::string m_endDamage;     // a run that came to its end step with a damaged tissue: what is wrong
    long m_lostOutputs = 0;      // output files the run could not write (it stops after the step)
    std::string m_lostOutput;    // the last of them, with why
    int m_step = 0;              // the model's step counter and time at the end
    double m_time = 0.0;

    bool Loaded() const { return m_loadStatus == 3; }
    // Ended badly: the model could not be read, or a check or a refused rule stopped the run.
    bool Failed() const { return !Loaded() || (m_runResult != 1 && !m_aborted); }
    // Files the run should have written are missing: said before every other ending.
    bool LostOutputs() const { return m_lostOutputs > 0; }
};

// One simulation run at a time on a worker thread: the worker builds the driver and the
// model container on its own stack, reads the model file and runs it to its end, a stopping
// check or a stop request. The engine's message log is the caller's to set up before Start.
//
// Threads: every member is called from one thread (the interface thread); the callbacks run
// on the worker. The driver is reached from Stop only under a lock that the worker also takes
// to clear it, so a stop never touches a driver being destroyed; a stop that comes before the
// driver exists is kept and handed to it when it does.
class SimulationRunner {
public:
    using ProgressFn = std::function<void(int step, int endStep, double time)>;
    using FinishedFn = std::function<void(const SimulationOutcome& outcome)>;

    SimulationRunner() = default;
    // Stops an active run after its step in progress and waits for the worker.
    ~SimulationRunner();
    SimulationRunner(const SimulationRunner&) = delete;
    SimulationRunner& operator=(const SimulationRunner&) = delete;

    // Starts a run of the model file and returns at once; false, with nothing started, while a
    // run is active. `progress` is called after every accepted step; `finished` once at the
    // end, when the runner is idle again (a new run may then start). Either may be empty.
    // A run going on from a middle snapshot where a later run of the model lies is not run
    // (the outcome's m_laterOutputs says why) unless `replaceLaterOutputs` lets it remove them.
    bool Start(const std::string& modelPath, ProgressFn progress, FinishedFn finished,
               bool replaceLaterOutputs = false);
    // Asks the active run to stop after its step in progress; false when no run is active.
    bool Stop();
    bool IsRunning() const { return m_running.load(); }
    // Blocks until the worker of the last run has ended.
    void Wait();
    // The model file of the current or last run.
    const std::string& ModelPath() const { return m_modelPath; }

private:
    void Work(std::string modelPath, ProgressFn progress, FinishedFn finished, bool replaceLaterOutputs);

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopPending{false};   // Stop came before the driver existed
    std::mutex m_driverMutex;                 // guards m_pRunningDriver
    Model* m_pRunningDriver = nullptr;        // lives on the worker's stack
    std::string m_modelPath;
    std::thread m_worker;
};
