#include "app/ui/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <map>
#include <mutex>

#include "app/ui/COutputWndowDlg.h"
#include "app/ui/CSmartComboBox.h"
#include "app/ui/CToolBarWithCombo.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"
#include "platform/PathUtil.h"
#include "platform/Prompts.h"

namespace {

// The engine log's callback carries a 32-bit user value, not a pointer: frames are found by
// a key instead. The lock keeps a frame from going away while a line is queued to it.
struct FrameRegistry {
    std::mutex mutex;
    std::map<std::int32_t, CMainFrame*> frames;
    std::int32_t next = 1;
};

FrameRegistry& Registry() {
    static FrameRegistry registry;
    return registry;
}

QString FromStd(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A toolbar button of a command that comes with a later part of the workbench: shown, greyed.
QAction* LaterButton(QToolBar* bar, const QString& text, QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
    QAction* action = icon == QStyle::SP_CustomBase ? bar->addAction(text)
                                                    : bar->addAction(bar->style()->standardIcon(icon), text);
    action->setEnabled(false);
    return action;
}

}  // namespace

const char* CMainFrame::ToolWindowName(ToolWindow window) {
    switch (window) {
    case ToolWindow::Fabric: return "Fabric Values";
    case ToolWindow::Watershed: return "Digitizing Tool";
    case ToolWindow::ChannelControl: return "Image Channels";
    case ToolWindow::FindReplace: return "Replace Cell IDs";
    case ToolWindow::TripleVector: return "Triplet Table";
    case ToolWindow::SortingSim: return "Cell Sorting Setup";
    case ToolWindow::IBFI: return "Image Based Force Inference";
    case ToolWindow::AdvancedIBFI: return "Advanced Force Inference Settings";
    }
    return "?";
}

CMainFrame::CMainFrame(korvo::Prompts* prompts, QWidget* parent) : QMainWindow(parent), m_prompts(prompts) {
    setWindowTitle("Korvo");
    setObjectName("KorvoMainFrame");
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);

    CreateToolBars();
    CreateMenus();
    m_runLabel = new QLabel(this);
    statusBar()->addPermanentWidget(m_runLabel);
    connect(this, &CMainFrame::simulationProgress, this, [this](int step, int endStep, double time) {
        m_runLabel->setText(QString("Step %1 of %2, time %3").arg(step).arg(endStep).arg(time));
    });
    statusBar()->showMessage(tr("Ready"));

    {
        FrameRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        m_logKey = registry.next++;
        registry.frames[m_logKey] = this;
    }
    // Engine messages written before any run reach the windows too; that log's file is
    // "Log.txt" in the current folder.
    MessageLog::Create(std::string(), &CMainFrame::OnEngineLogMessage, m_logKey);
}

CMainFrame::~CMainFrame() {
    m_runner.Stop();
    m_runner.Wait();
    FrameRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.frames.erase(m_logKey);
}

korvo::Prompts& CMainFrame::Prompts() const { return m_prompts ? *m_prompts : korvo::AppPrompts(); }

QWidget* CMainFrame::ActiveView() const {
    QMdiSubWindow* child = m_mdiArea->activeSubWindow();
    return child ? child->widget() : nullptr;
}

void CMainFrame::CreateToolBars() {
    m_wndToolBar = addToolBar(tr("Standard"));
    m_wndToolBar->setObjectName("MainToolBar");
    LaterButton(m_wndToolBar, tr("New"), QStyle::SP_FileIcon);
    LaterButton(m_wndToolBar, tr("Open"), QStyle::SP_DialogOpenButton);
    LaterButton(m_wndToolBar, tr("Save"), QStyle::SP_DialogSaveButton);
    LaterButton(m_wndToolBar, tr("Cut"));
    LaterButton(m_wndToolBar, tr("Copy"));
    LaterButton(m_wndToolBar, tr("Paste"));
    LaterButton(m_wndToolBar, tr("Print"));
    LaterButton(m_wndToolBar, tr("About"), QStyle::SP_MessageBoxInformation);

    // Docked side by side in this order after the main toolbar.
    m_wndFeatureGridBar = addToolBar(tr("Feature Grid"));
    m_wndFeatureGridBar->setObjectName("FeatureGridBar");
    LaterButton(m_wndFeatureGridBar, tr("Feature Line"));
    LaterButton(m_wndFeatureGridBar, tr("Feature Buttons"));

    m_wndSlideShowBar = addToolBar(tr("Slide Show"));
    m_wndSlideShowBar->setObjectName("SlideShowBar");
    LaterButton(m_wndSlideShowBar, tr("Play"), QStyle::SP_MediaPlay);
    LaterButton(m_wndSlideShowBar, tr("Stop"), QStyle::SP_MediaStop);
    LaterButton(m_wndSlideShowBar, tr("Faster"), QStyle::SP_MediaSeekForward);
    LaterButton(m_wndSlideShowBar, tr("Slower"), QStyle::SP_MediaSeekBackward);

    m_wndZoomBar = new CToolBarWithCombo(tr("Zoom"), this);
    m_wndZoomBar->setObjectName("ZoomBar");
    addToolBar(m_wndZoomBar);
    LaterButton(m_wndZoomBar, tr("Zoom Out"));
    LaterButton(m_wndZoomBar, tr("Original Size"));
    LaterButton(m_wndZoomBar, tr("Zoom In"));
    LaterButton(m_wndZoomBar, tr("Zoom Rubberband"));
    LaterButton(m_wndZoomBar, tr("Zoom Previous"));
    // The zoom box in the place of "Zoom Previous": "50%" first in its list, "100%" shown.
    if (CSmartComboBox* zoom = m_wndZoomBar->CreateComboBox(4, 130, 70, 100)) {
        for (const char* text : {"400%", "200%", "100%", "50%"}) zoom->AddString(text);
        zoom->setCurrentIndex(1);
        zoom->setEnabled(false);   // zooming comes with the view's zoom commands
    }
    // Shown at start: main, slide show and zoom; the feature-grid bar on request.
    m_wndFeatureGridBar->setVisible(false);
}

CSmartComboBox* CMainFrame::ZoomCombo() const { return m_wndZoomBar ? m_wndZoomBar->Combo() : nullptr; }

QAction* CMainFrame::ToggleAction(QToolBar* bar, const QString& text) {
    QAction* action = bar->toggleViewAction();
    action->setText(text);
    return action;
}

void CMainFrame::CreateMenus() {
    Menu(tr("&File"));
    QMenu* view = Menu(tr("&View"));
    view->addAction(ToggleAction(m_wndToolBar, tr("&Toolbar")));
    view->addAction(ToggleAction(m_wndFeatureGridBar, tr("Feature Grid")));
    view->addAction(ToggleAction(m_wndSlideShowBar, tr("Slide Show")));
    view->addAction(ToggleAction(m_wndZoomBar, tr("Zoom")));
    QAction* statusBarToggle = view->addAction(tr("&Status Bar"));
    statusBarToggle->setCheckable(true);
    statusBarToggle->setChecked(true);
    connect(statusBarToggle, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    view->addSeparator();
    view->addAction(tr("OutputWindow"), this, &CMainFrame::OpenOutputWindow);
    QAction* triplets = view->addAction(tr("Triplet Table"), this, [this] { OpenTripleVectorWindow(); });
    triplets->setShortcut(QKeySequence(Qt::ALT | Qt::Key_T));

    QMenu* window = Menu(tr("&Window"));
    window->addAction(tr("&Cascade"), m_mdiArea, &QMdiArea::cascadeSubWindows);
    window->addAction(tr("&Tile"), m_mdiArea, &QMdiArea::tileSubWindows);
    window->addAction(tr("Close &All"), m_mdiArea, &QMdiArea::closeAllSubWindows);
    Menu(tr("&Help"));
}

QMenu* CMainFrame::Menu(const QString& title) {
    for (QAction* action : menuBar()->actions())
        if (action->menu() && action->text() == title) return action->menu();
    return menuBar()->addMenu(title);
}

void CMainFrame::SetStatusText(const QString& text) { statusBar()->showMessage(text); }

// --- Output window ---

COutputWndowDlg* CMainFrame::OutputWindow() const { return m_pOutputWnd.data(); }

void CMainFrame::OpenOutputWindow() {
    if (m_pOutputWnd) return;
    m_pOutputWnd = new COutputWndowDlg(this);
    m_pOutputWnd->show();
}

int CMainFrame::WriteOutput(const std::string& text) {
    OpenOutputWindow();
    if (!m_pOutputWnd) return -1;
    m_pOutputWnd->AppendText(text);
    return 1;
}

int CMainFrame::ClearOutput() {
    OpenOutputWindow();
    if (!m_pOutputWnd) return -1;
    m_pOutputWnd->OnClear();
    return 1;
}

void CMainFrame::RouteLogMessage(const std::string& message) {
    if (m_pOutputWnd) m_pOutputWnd->AppendText(message);
    if (auto* listener = dynamic_cast<EngineLogListener*>(ToolWindowOf(ToolWindow::IBFI)))
        listener->AppendOutput(message);
}

void CMainFrame::OnEngineLogMessage(std::string message, std::int32_t userValue) {
    FrameRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.frames.find(userValue);
    if (found == registry.frames.end()) return;
    CMainFrame* frame = found->second;
    QMetaObject::invokeMethod(
        frame, [frame, line = std::move(message)] { frame->RouteLogMessage(line); }, Qt::QueuedConnection);
}

// --- Tool windows ---

void CMainFrame::RegisterToolWindow(ToolWindow window, ToolWindowFactory factory) {
    m_toolFactories[static_cast<int>(window)] = std::move(factory);
}

QWidget* CMainFrame::ToolWindowOf(ToolWindow window) const { return m_toolWindows[static_cast<int>(window)].data(); }

bool CMainFrame::OpenToolWindow(ToolWindow window) {
    const int k = static_cast<int>(window);
    if (m_toolWindows[k]) return true;
    QWidget* made = m_toolFactories[k] ? m_toolFactories[k](*this) : nullptr;
    if (!made) {
        WriteOutput(korvo::Format("The %s window is not part of this version of Korvo yet.\n", ToolWindowName(window)));
        return false;
    }
    // The window deletes itself when it is closed; the pointer then clears itself.
    made->setAttribute(Qt::WA_DeleteOnClose);
    m_toolWindows[k] = made;
    made->show();
    return true;
}

void CMainFrame::CloseToolWindow(ToolWindow window) {
    if (QWidget* open = ToolWindowOf(window)) open->close();
}

// --- Simulation ---

bool CMainFrame::StartSimulation(const std::string& modelPath) {
    if (m_runner.IsRunning()) {
        Prompts().Message(korvo::Format("A simulation of %s is running already: stop it before starting another.",
                                        korvo::PathFileName(m_runner.ModelPath()).c_str()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
        return false;
    }
    m_strModelPath = modelPath;
    ClearOutput();
    MessageLog::Create(modelPath, &CMainFrame::OnEngineLogMessage, m_logKey);
    // The frame outlives its worker (its destructor waits for it), and Qt drops calls queued
    // to an object that is gone.
    auto progress = [this](int step, int endStep, double time) {
        QMetaObject::invokeMethod(
            this, [this, step, endStep, time] { emit simulationProgress(step, endStep, time); }, Qt::QueuedConnection);
    };
    auto finished = [this](const SimulationOutcome& outcome) {
        QMetaObject::invokeMethod(this, [this, outcome] { OnSimulationFinished(outcome); }, Qt::QueuedConnection);
    };
    const bool started = m_runner.Start(modelPath, progress, finished);
    if (started) {
        m_runLabel->setText(tr("Running %1").arg(FromStd(korvo::PathFileName(modelPath))));
        SetStatusText(tr("Simulation of %1 started").arg(FromStd(modelPath)));
    }
    return started;
}

void CMainFrame::StopSimulation() {
    if (m_runner.Stop()) SetStatusText(tr("Stopping the simulation after the step in progress..."));
}

void CMainFrame::OnSimulationFinished(const SimulationOutcome& outcome) {
    const std::string name = korvo::PathFileName(outcome.m_modelPath);
    if (!outcome.Loaded()) {
        m_runLabel->setText(tr("Idle"));
        SetStatusText(tr("The model file could not be read"));
        Prompts().Message(korvo::Format("The model file %s could not be read: %s", outcome.m_modelPath.c_str(),
                                        outcome.m_loadError.empty() ? "see the output window"
                                                                    : outcome.m_loadError.c_str()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
    } else if (outcome.m_aborted) {
        m_runLabel->setText(tr("Stopped at step %1").arg(outcome.m_step));
        SetStatusText(tr("Simulation of %1 stopped at step %2").arg(FromStd(name)).arg(outcome.m_step));
    } else if (outcome.Failed()) {
        std::string reason = outcome.m_stopReason;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
        while (!reason.empty() && reason.front() == '\n') reason.erase(reason.begin());
        m_runLabel->setText(tr("Stopped at step %1").arg(outcome.m_step));
        SetStatusText(tr("Simulation of %1 stopped by a check").arg(FromStd(name)));
        Prompts().Message(korvo::Format("The simulation of %s stopped at step %d: %s", name.c_str(), outcome.m_step,
                                        reason.empty() ? "see the output window" : reason.c_str()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
    } else {
        m_runLabel->setText(tr("Finished at step %1").arg(outcome.m_step));
        SetStatusText(tr("Simulation of %1 finished at step %2, time %3")
                          .arg(FromStd(name))
                          .arg(outcome.m_step)
                          .arg(outcome.m_time));
    }
    emit simulationFinished(outcome);
}
