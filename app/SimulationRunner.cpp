#include "app/SimulationRunner.h"

#include "engine/driver/Model.h"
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

void ReportProgress(int step, int endStep, double time, void* user) {
    (*static_cast<SimulationRunner::ProgressFn*>(user))(step, endStep, time);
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
            if (progress) driver.SetProgressCallback(&ReportProgress, &progress);
            outcome.m_runResult = driver.Run();
            outcome.m_aborted = driver.AbortRequested() && outcome.m_runResult != 1;
            outcome.m_checkpoint = driver.CheckpointWritten();
            outcome.m_stopReason = driver.StopReason();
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
