#include "app/SimulationRunner.h"

#include <string>

#include "engine/driver/Model.h"
#include "engine/io/LaterRunOutputs.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/io/StepOutputFiles.h"
#include "engine/model/CMekonData.h"
#include "platform/KeptInput.h"

SimulationRunner::~SimulationRunner() {
    Stop();
    Wait();
}

bool SimulationRunner::Start(const std::string& modelPath, ProgressFn progress, FinishedFn finished,
                             bool replaceLaterOutputs) {
    if (m_running.load()) return false;
    Wait();   // the last worker has finished its work; let its thread go
    m_modelPath = modelPath;
    m_stopPending.store(false);
    m_running.store(true);
    m_worker = std::thread(&SimulationRunner::Work, this, modelPath, std::move(progress), std::move(finished),
                           replaceLaterOutputs);
    return true;
}

bool SimulationRunner::Stop() {
    if (!m_running.load()) return false;
    std::lock_guard<std::mutex> lock(m_driverMutex);
    if (m_pRunningDriver)
        m_pRunningDriver->RequestAbort();
    else
        m_stopPending.store(true);
    return true;
}

void SimulationRunner::Wait() {
    if (m_worker.joinable()) m_worker.join();
}

namespace {

// What the worker's progress hook carries: the caller's callback.
struct StepWatch {
    SimulationRunner::ProgressFn* progress = nullptr;
    Model* driver = nullptr;
    long failuresBefore = 0;      // output failures of the process before the run
    long failuresInSteps = 0;     // those of its steps (the stopped state's own are told apart)
    std::string lastFailure;      // the last of them
    bool stoppedForLost = false;  // the run was stopped because outputs were lost
};

void ReportProgress(int step, int endStep, double time, void* user) {
    auto& watch = *static_cast<StepWatch*>(user);
    // Outputs that cannot be written (a full disk, a name that leads to the model file) end the
    // run after this step, as they end a run of mekon-run: going on would only compute results
    // that are lost.
    if (const long failures = OutputFailureCount() - watch.failuresBefore; failures > watch.failuresInSteps) {
        watch.failuresInSteps = failures;
        watch.lastFailure = LatestOutputFailure();
        if (watch.driver && !watch.stoppedForLost) {
            watch.stoppedForLost = !watch.driver->AbortRequested();
            watch.driver->RequestAbort();
        }
    }
    if (watch.progress && *watch.progress) (*watch.progress)(step, endStep, time);
}

// A stopped run keeps the state of its last finished step as a snapshot like those of the
// output steps, as mekon-run does on Ctrl-C: the driver writes it as it stops (once, also on an
// output step). Where it could not (a full disk, a folder gone), it is tried once more and the
// cause is told: the snapshot name alone would point the user at a file that is not there. A
// stop before any step finished leaves the model file itself as the state.
void KeepStoppedState(const Model& driver, CMekonData& model, int firstStep, SimulationOutcome& outcome) {
    const ControlParameters& c = model.m_Controls;
    if (c.m_ActiveStep <= firstStep) return;
    if (!driver.StoppedStateFile().empty()) {
        outcome.m_stoppedState = driver.StoppedStateFile();
        return;
    }
    if (WriteModelSnapshot(model, c.m_ActiveTime)) {
        outcome.m_stoppedState = model.m_SnapshotName;
        return;
    }
    const std::string cause = LatestOutputFailure();
    outcome.m_stoppedStateError = "the state of step " + std::to_string(c.m_ActiveStep) + " could not be written" +
                                  (cause.empty() ? std::string() : ": " + cause);
}

}  // namespace

void SimulationRunner::Work(std::string modelPath, ProgressFn progress, FinishedFn finished,
                            bool replaceLaterOutputs) {
    SimulationOutcome outcome;
    outcome.m_modelPath = modelPath;
    {
        Model driver;
        CMekonData model(modelPath);
        driver.SetModel(&model);
        {
            std::lock_guard<std::mutex> lock(m_driverMutex);
            m_pRunningDriver = &driver;
            if (m_stopPending.load()) driver.RequestAbort();
        }
        outcome.m_loadStatus = model.LoadModel(false);
        // A run going on from a middle snapshot, where a later run of the model lies, would
        // replace that run's later outputs, as would the traction tables of a run in a folder
        // where another model's lie: nothing is run, and the window asks the user first.
        if (outcome.Loaded() && !replaceLaterOutputs) {
            const LaterRunOutputs later = FindLaterRunOutputs(model);
            // A file the search could not read (a named pipe at the step table's name) is the
            // run's to refuse, naming it: there is nothing to ask.
            if (!later.Empty() && later.refused.empty()) {
                outcome.m_laterOutputs = LaterRunOutputsRefusal(model, later, "");
                outcome.m_step = model.m_Controls.m_ActiveStep;
                outcome.m_time = model.m_Controls.m_ActiveTime;
            }
        }
        if (outcome.Loaded() && outcome.m_laterOutputs.empty()) {
            driver.SetReplaceLaterOutputs(replaceLaterOutputs);
            // The stopped state written after the run is an output of it too.
            const korvo::KeptInput keptModel(modelPath, "the model file of the run");
            const int firstStep = model.m_Controls.m_ActiveStep;
            StepWatch watch{&progress};
            watch.driver = &driver;
            watch.failuresBefore = OutputFailureCount();
            driver.SetProgressCallback(&ReportProgress, &watch);
            outcome.m_runResult = driver.Run();
            outcome.m_aborted = driver.AbortRequested() && outcome.m_runResult != 1;
            if (outcome.m_aborted) KeepStoppedState(driver, model, firstStep, outcome);
            // Stopped for lost outputs: not a stop on request, and the state it names may be
            // one of the outputs lost.
            if (watch.stoppedForLost) {
                outcome.m_aborted = false;
                outcome.m_stoppedState.clear();
                outcome.m_stoppedStateError.clear();
            }
            // The outputs its steps lost; a stopped state that could not be written is told on
            // its own (m_stoppedStateError), and after a stop for lost outputs it is one of them.
            outcome.m_lostOutputs = watch.failuresInSteps;
            outcome.m_lostOutput = watch.lastFailure;
            if (!driver.AbortRequested() && OutputFailureCount() - watch.failuresBefore > outcome.m_lostOutputs) {
                // A run that went to its end: the outputs written after its last step count too.
                outcome.m_lostOutputs = OutputFailureCount() - watch.failuresBefore;
                outcome.m_lostOutput = LatestOutputFailure();
            }
            outcome.m_checkpoint = driver.CheckpointWritten();
            // The checkpoint names its restart model in the log only; the window tells it.
            if (outcome.m_checkpoint)
                outcome.m_restartModel = RestartModelPath(model.m_FileName, model.m_Controls.m_RestartFile);
            outcome.m_stopReason = driver.StopReason();
            outcome.m_endDamage = driver.EndDamage();
            outcome.m_step = model.m_Controls.m_ActiveStep;
            outcome.m_time = model.m_Controls.m_ActiveTime;
        } else if (!outcome.Loaded()) {
            outcome.m_loadError = model.LastError();
        }
        std::lock_guard<std::mutex> lock(m_driverMutex);
        m_pRunningDriver = nullptr;
    }   // the container closes its output files here, before a new run may start
    m_running.store(false);
    if (finished) finished(outcome);
}
