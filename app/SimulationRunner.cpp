#include "app/SimulationRunner.h"

#include <string>

#include "engine/driver/Model.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"

SimulationRunner::~SimulationRunner() {
    Stop();
    Wait();
}

bool SimulationRunner::Start(const std::string& modelPath, ProgressFn progress, FinishedFn finished) {
    if (m_running.load()) return false;
    Wait();   // the last worker has finished its work; let its thread go
    m_modelPath = modelPath;
    m_stopPending.store(false);
    m_running.store(true);
    m_worker = std::thread(&SimulationRunner::Work, this, modelPath, std::move(progress), std::move(finished));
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

// What the worker's progress hook carries: the caller's callback, and whether the step just
// accepted wrote its snapshot (the snapshot name is set by each snapshot and taken back here).
struct StepWatch {
    SimulationRunner::ProgressFn* progress = nullptr;
    CMekonData* model = nullptr;
    bool snapshotWritten = false;
};

void ReportProgress(int step, int endStep, double time, void* user) {
    auto& watch = *static_cast<StepWatch*>(user);
    watch.snapshotWritten = !watch.model->m_SnapshotName.empty();
    watch.model->m_SnapshotName.clear();
    if (watch.progress && *watch.progress) (*watch.progress)(step, endStep, time);
}

// A stopped run keeps the state of its last finished step as a snapshot like those of the
// output steps, as mekon-run does on Ctrl-C. A stop on an output step has that snapshot
// already (so has a driver that wrote one as it stopped); a stop before any step finished
// leaves the model file itself as the state.
void KeepStoppedState(CMekonData& model, int firstStep, bool lastStepWroteSnapshot, SimulationOutcome& outcome) {
    const ControlParameters& c = model.m_Controls;
    if (c.m_ActiveStep <= firstStep) return;
    if (lastStepWroteSnapshot || !model.m_SnapshotName.empty()) {
        outcome.m_stoppedState = SnapshotFileName(model, c.m_ActiveTime);
        return;
    }
    if (WriteModelSnapshot(model, c.m_ActiveTime))
        outcome.m_stoppedState = model.m_SnapshotName;
    else
        outcome.m_stoppedStateError = "the state of step " + std::to_string(c.m_ActiveStep) +
                                      " could not be written (see the output window)";
}

}  // namespace

void SimulationRunner::Work(std::string modelPath, ProgressFn progress, FinishedFn finished) {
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
        if (outcome.Loaded()) {
            const int firstStep = model.m_Controls.m_ActiveStep;
            StepWatch watch{&progress, &model, false};
            model.m_SnapshotName.clear();
            driver.SetProgressCallback(&ReportProgress, &watch);
            outcome.m_runResult = driver.Run();
            outcome.m_aborted = driver.AbortRequested() && outcome.m_runResult != 1;
            if (outcome.m_aborted) KeepStoppedState(model, firstStep, watch.snapshotWritten, outcome);
            outcome.m_checkpoint = driver.CheckpointWritten();
            outcome.m_stopReason = driver.StopReason();
            outcome.m_endDamage = driver.EndDamage();
            outcome.m_step = model.m_Controls.m_ActiveStep;
            outcome.m_time = model.m_Controls.m_ActiveTime;
        } else {
            outcome.m_loadError = model.LastError();
        }
        std::lock_guard<std::mutex> lock(m_driverMutex);
        m_pRunningDriver = nullptr;
    }   // the container closes its output files here, before a new run may start
    m_running.store(false);
    if (finished) finished(outcome);
}
