#include "app/ui/CMainFrame.h"

#include <utility>

#include <QAction>
#include <QCloseEvent>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <exception>
#include <new>
#include <map>
#include <mutex>

#include "app/AllImagesCommands.h"
#include "app/CKorvoApp.h"
#include "app/ui/COutputWndowDlg.h"
#include "app/ui/CSmartComboBox.h"
#include "app/ui/CToolBarWithCombo.h"
#include "engine/driver/RunOutputLinks.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"
#include "platform/KeptInput.h"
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
    case ToolWindow::TransformOverlay: return "Transform Overlay";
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
    m_preProcessingLabel = new QLabel(this);
    m_preProcessingLabel->setObjectName("PreProcessingStatus");
    m_preProcessingLabel->setVisible(false);
    statusBar()->addPermanentWidget(m_preProcessingLabel);
    connect(this, &CMainFrame::simulationProgress, this, [this](int step, int endStep, double time) {
        m_runLabel->setText(QString("Step %1 of %2, time %3").arg(step).arg(endStep).arg(time));
        if (m_runFollower) m_runFollower->OnStep(time);
    });
    statusBar()->showMessage(tr("Ready"));

    {
        FrameRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        m_logKey = registry.next++;
        registry.frames[m_logKey] = this;
    }
    // Engine messages written outside a run (a document reading a model file, say) reach the
    // windows and standard output, but no file: a log file is a run's, beside its model. The
    // folders the user starts in or opens files from are not filled with logs.
    MessageLog::CreateWithoutFile(&CMainFrame::OnEngineLogMessage, m_logKey);
}

CMainFrame::~CMainFrame() {
    m_runner.Stop();
    m_runner.Wait();
    // The windows inside close while the base classes tear down, after this frame's own
    // members are gone: nothing of theirs may call back into it.
    if (m_commandTimer) m_commandTimer->stop();
    QObject::disconnect(m_mdiArea, nullptr, this, nullptr);
    m_registry = nullptr;
    delete m_mdiArea;
    FrameRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.frames.erase(m_logKey);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    m_mdiArea->closeAllSubWindows();
    if (!m_mdiArea->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

korvo::Prompts& CMainFrame::Prompts() const { return m_prompts ? *m_prompts : korvo::AppPrompts(); }

QWidget* CMainFrame::ActiveView() const {
    QMdiSubWindow* child = m_mdiArea->activeSubWindow();
    return child ? child->widget() : nullptr;
}

QAction* CMainFrame::Button(QToolBar* bar, const QString& text, int id, int icon) {
    QAction* action = icon < 0 ? bar->addAction(text)
                               : bar->addAction(bar->style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)), text);
    // Greyed until the command table says the command is built.
    action->setEnabled(false);
    if (id != 0) m_actions.emplace(id, action);
    return action;
}

void CMainFrame::CreateToolBars() {
    using namespace KorvoCommandId;
    m_wndToolBar = addToolBar(tr("Standard"));
    m_wndToolBar->setObjectName("MainToolBar");
    Button(m_wndToolBar, tr("New"), 57600, QStyle::SP_FileIcon);
    Button(m_wndToolBar, tr("Open"), kFileOpen, QStyle::SP_DialogOpenButton);
    Button(m_wndToolBar, tr("Save"), 57603, QStyle::SP_DialogSaveButton);
    Button(m_wndToolBar, tr("Cut"), 57635);
    Button(m_wndToolBar, tr("Copy"), 57634);
    Button(m_wndToolBar, tr("Paste"), 57637);
    Button(m_wndToolBar, tr("Print"), 57607);
    Button(m_wndToolBar, tr("About"), kAbout, QStyle::SP_MessageBoxInformation);

    // Docked side by side in this order after the main toolbar.
    m_wndFeatureGridBar = addToolBar(tr("Feature Grid"));
    m_wndFeatureGridBar->setObjectName("FeatureGridBar");
    Button(m_wndFeatureGridBar, tr("Feature Line"), 32807);
    Button(m_wndFeatureGridBar, tr("Feature Buttons"), 32818);

    // The slide show is the view's: its buttons come with it.
    m_wndSlideShowBar = addToolBar(tr("Slide Show"));
    m_wndSlideShowBar->setObjectName("SlideShowBar");
    Button(m_wndSlideShowBar, tr("Play"), kPlay, QStyle::SP_MediaPlay);
    Button(m_wndSlideShowBar, tr("Stop"), kStop, QStyle::SP_MediaStop);
    Button(m_wndSlideShowBar, tr("Faster"), kFaster, QStyle::SP_MediaSeekForward);
    Button(m_wndSlideShowBar, tr("Slower"), kSlower, QStyle::SP_MediaSeekBackward);

    m_wndZoomBar = new CToolBarWithCombo(tr("Zoom"), this);
    m_wndZoomBar->setObjectName("ZoomBar");
    addToolBar(m_wndZoomBar);
    Button(m_wndZoomBar, tr("Zoom Out"), kZoomOut);
    Button(m_wndZoomBar, tr("Original Size"), kOriginalSize);
    Button(m_wndZoomBar, tr("Zoom In"), kZoomIn);
    Button(m_wndZoomBar, tr("Zoom Rubberband"), kZoomRubberband);
    QAction* previous = Button(m_wndZoomBar, tr("Zoom Previous"), 0);
    // The zoom box in the place of "Zoom Previous": "50%" first in its list, "100%" shown.
    if (CSmartComboBox* zoom = m_wndZoomBar->CreateComboBox(4, kZoomCombo, 70, 100)) {
        for (const char* text : {"400%", "200%", "100%", "50%"}) zoom->AddString(text);
        zoom->setCurrentIndex(1);
        zoom->setEnabled(false);   // greyed until the zoom commands are built
        connect(m_wndZoomBar, &CToolBarWithCombo::comboActivated, this, [this](int id, const QString&) { RunCommand(id); });
    }
    delete previous;
    // Shown at start: main, slide show and zoom; the feature-grid bar on request.
    m_wndFeatureGridBar->setVisible(false);
}

CSmartComboBox* CMainFrame::ZoomCombo() const { return m_wndZoomBar ? m_wndZoomBar->Combo() : nullptr; }

void CMainFrame::CreateMenus() {
    // The menu bar's order; the command table fills them.
    for (const char* title : {"&File", "&Settings", "&View", "Se&lect", "&Operation", "Object&Data", "&Layers", "&Mekon",
                              "&Equilibra", "&Sorting", "&Window", "&Help"})
        Menu(tr(title));
    QMenu* window = Menu(tr("&Window"));
    window->addAction(tr("&Cascade"), m_mdiArea, &QMdiArea::cascadeSubWindows);
    window->addAction(tr("&Tile"), m_mdiArea, &QMdiArea::tileSubWindows);
    window->addAction(tr("Close &All"), m_mdiArea, &QMdiArea::closeAllSubWindows);
    QMenu* view = Menu(tr("&View"));
    QAction* statusBarToggle = view->addAction(tr("&Status Bar"));
    statusBarToggle->setCheckable(true);
    statusBarToggle->setChecked(true);
    connect(statusBarToggle, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    view->addSeparator();
}

QMenu* CMainFrame::Menu(const QString& title) {
    for (QAction* action : menuBar()->actions())
        if (action->menu() && action->text() == title) return action->menu();
    return menuBar()->addMenu(title);
}

void CMainFrame::SetStatusText(const QString& text) { statusBar()->showMessage(text); }


// --- Commands ---

namespace {

// Where the commands of the table go: a command that starts a section opens it in that menu
// (after a separator when the menu has items already); the commands after it follow until
// the next section starts. The table lists the application's, the frame's and the document's
// commands each in menu order.
struct Section {
    int firstId;
    const char* menu;
};
constexpr Section kSections[] = {
    {32787, "&File"},      {32890, "&File"},     {57606, "&File"},       {32874, "&Settings"},
    {32801, "&Settings"},  {32866, "&View"},     {33045, "&Equilibra"},  {57664, "&Help"},
    {59392, "&View"},      {32876, "&View"},     {32771, "&View"},       {32778, "Se&lect"},
    {32782, "&Operation"}, {32828, "&View"},     {32775, "Object&Data"}, {32822, "Object&Data"},
    {32943, "Object&Data"}, {33034, "Object&Data"}, {32936, "&Mekon"},   {32924, "&Mekon"},
    {32839, "&Operation"}, {KorvoCommandId::kEntropy, "&ImageProcessing"},
    {KorvoCommandId::kSave, "&File"}, {KorvoCommandId::kPlay, "&View"},
    {CMainFrame::kRunMekonFileId, "&Mekon"}, {KorvoCommandId::kDeleteLayer, "&Layers"},
    {KorvoCommandId::kExportSelectedPointsToExcel, "&File"},
    {KorvoCommandId::kSortingGenerate, "&Sorting"},
    {32798, "&Peltra"},
    {32900, "&ImageProcessing"},
    {32878, "Object&Data"},
    {33022, "&Ombar"},
};

const char* DefaultMenu(CommandOwner owner) {
    switch (owner) {
    case CommandOwner::Application: return "&File";
    case CommandOwner::Frame: return "&View";
    case CommandOwner::Document: return "&Operation";
    }
    return "&File";
}

}  // namespace

void CMainFrame::BindFrameCommands(CommandRegistry& registry) {
    using namespace KorvoCommandId;
    const std::pair<int, QToolBar*> bars[] = {{kToolbar, m_wndToolBar},
                                              {kFeatureGridToolbar, m_wndFeatureGridBar},
                                              {kSlideShowToolbar, m_wndSlideShowBar},
                                              {kZoomToolbar, m_wndZoomBar}};
    for (const auto& [id, bar] : bars) {
        QToolBar* toolbar = bar;
        registry.Bind(
            id, [toolbar](CommandContext&) { toolbar->setVisible(!toolbar->isVisible()); }, {},
            [toolbar](const CommandContext&) { return toolbar->isVisible(); });
    }
    // "OutputWindow" opens the window, or brings the open one before the documents that may
    // hide it.
    registry.Bind(kOutputWindow, [this](CommandContext&) {
        OpenOutputWindow();
        if (COutputWndowDlg* window = OutputWindow()) {
            window->show();
            window->raise();
            window->activateWindow();
        }
    });

    // A run of a model file from the menu, beside the runs other windows start.
    KorvoCommand run;
    run.id = kRunMekonFileId;
    run.menuText = "Run Mekon File...";
    run.owner = CommandOwner::Frame;
    run.handler = [this](CommandContext& context) {
        const std::string folder = context.app ? context.app->GetCurrentDir() : std::string();
        const auto path = Prompts().OpenFile("Run Mekon File", folder, "Mekon Files (*.txt);;All Files (*)");
        if (!path) return;
        // The model is shown, and the drawing follows the snapshots the run writes.
        auto follower = std::make_unique<RunFollower>();
        const bool shown = context.app && follower->Start(*context.app, context.doc, path->string());
        // A file the window could not open has been refused in a message already: the run's
        // own refusal of it then goes to the status line and the output window only.
        const bool refusalTold = context.app && !shown;
        if (StartSimulation(path->string())) {
            m_runRefusalTold = refusalTold;
            if (shown) m_runFollower = std::move(follower);
        }
    };
    run.enabled = [this](const CommandContext&) { return !IsSimulationRunning(); };
    registry.Add(run);
    KorvoCommand stop;
    stop.id = kStopSimulationId;
    stop.menuText = "Stop Simulation";
    stop.owner = CommandOwner::Frame;
    stop.handler = [this](CommandContext&) { StopSimulation(); };
    stop.enabled = [this](const CommandContext&) { return IsSimulationRunning(); };
    registry.Add(stop);
    registry.Bind(kTripleVectorWindow, [this](CommandContext&) { OpenTripleVectorWindow(); });
}

void CMainFrame::AttachCommands(CommandRegistry& registry, std::function<CommandContext()> context) {
    m_registry = &registry;
    m_context = std::move(context);
    BindFrameCommands(registry);

    QString menuTitle = tr("&File");
    std::map<QString, bool> sectionOpened;
    for (const KorvoCommand& command : registry.Commands()) {
        bool startsSection = false;
        for (const Section& section : kSections)
            if (section.firstId == command.id) {
                menuTitle = tr(section.menu);
                startsSection = true;
            }
        if (!startsSection && command.id == registry.Commands().front().id) menuTitle = tr(DefaultMenu(command.owner));
        if (command.menuText.empty()) continue;   // a control of a toolbar (the zoom box), not a menu item
        QMenu* menu = Menu(menuTitle);
        if (startsSection && !menu->isEmpty() && !menu->actions().back()->isSeparator()) menu->addSeparator();
        QAction* action = menu->addAction(QString::fromStdString(command.menuText));
        if (!command.accelerator.empty()) {
            action->setShortcut(QKeySequence(QString::fromStdString(command.accelerator)));
        }
        if (command.checked) action->setCheckable(true);
        if (!command.tip.empty()) {
            action->setToolTip(QString::fromStdString(command.tip));
            action->setStatusTip(QString::fromStdString(command.tip));
        }
        m_actions.emplace(command.id, action);
    }
    if (QMenu* file = Menu(tr("&File"))) {
        file->addSeparator();
        m_recentMenu = file->addMenu(tr("Recent &Files"));
        file->addSeparator();
        file->addAction(tr("E&xit"), this, &QWidget::close);
    }
    for (auto& [id, action] : m_actions) {
        const int commandId = id;
        connect(action, &QAction::triggered, this, [this, commandId] { RunCommand(commandId); });
        // A toolbar button of a mode the menu checks ("Feature Line") shows it held down too.
        if (const KorvoCommand* command = registry.Find(id); command && command->checked) action->setCheckable(true);
    }
    for (QAction* top : menuBar()->actions())
        if (QMenu* menu = top->menu()) connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::UpdateCommandStates);
    // As the framework did when idle: buttons follow the state of the program.
    m_commandTimer = new QTimer(this);
    connect(m_commandTimer, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
    m_commandTimer->start(300);
    UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
    if (!m_registry) return;
    const CommandContext context = m_context ? m_context() : CommandContext{};
    for (auto& [id, action] : m_actions) {
        action->setEnabled(m_registry->IsEnabled(id, context));
        if (action->isCheckable()) action->setChecked(m_registry->IsChecked(id, context));
        if (const auto text = m_registry->MenuText(id, context)) action->setText(QString::fromStdString(*text));
    }
    if (CSmartComboBox* zoom = ZoomCombo()) zoom->setEnabled(m_registry->IsEnabled(KorvoCommandId::kZoomCombo, context));
    // Pre-processing applies silently to every image loaded: say so while any step is on.
    const QString preProcessing = context.app ? QString::fromStdString(context.app->PreProcessingStatus()) : QString();
    if (m_preProcessingLabel->text() != preProcessing) m_preProcessingLabel->setText(preProcessing);
    m_preProcessingLabel->setVisible(!preProcessing.isEmpty());
}

QString CMainFrame::PreProcessingStatusText() const {
    return m_preProcessingLabel->isHidden() ? QString() : m_preProcessingLabel->text();
}

bool CMainFrame::RunCommand(int id) {
    if (!m_registry) return false;
    CommandContext context = m_context ? m_context() : CommandContext{};
    bool ran = false;
    try {
        ran = m_registry->Execute(id, context);
    } catch (const std::exception& error) {
        // Nothing may escape into the event loop: the command's failure becomes a message.
        const KorvoCommand* command = m_registry->Find(id);
        const bool memory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
        Prompts().Message(korvo::Format("%s failed: %s", command ? command->menuText.c_str() : "The command",
                                        memory ? "there is not enough memory for it" : error.what()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
    }
    UpdateCommandStates();
    return ran;
}

QAction* CMainFrame::CommandAction(int id) const {
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

void CMainFrame::SetRecentFiles(const std::vector<std::string>& files, std::function<void(const std::string&)> open) {
    if (!m_recentMenu) return;
    m_recentMenu->clear();
    int n = 0;
    for (const std::string& file : files) {
        ++n;
        const QString text = QString("&%1 %2").arg(n).arg(FromStd(file));
        const std::string path = file;
        m_recentMenu->addAction(text, this, [open, path] { if (open) open(path); });
    }
    m_recentMenu->setEnabled(!files.empty());
}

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

int CMainFrame::AddTripletToTripleVectorDlg(const ZTri& triplet) {
    OpenTripleVectorWindow();
    auto* table = dynamic_cast<TripletTableWindow*>(ToolWindowOf(ToolWindow::TripleVector));
    if (!table) return -1;
    table->AddTriplet(triplet);
    return 1;
}

int CMainFrame::ShowFabricValues(float a, float b, float c, float d, double e, double f) {
    OpenFabricWindow();
    auto* fabric = dynamic_cast<FabricValuesWindow*>(ToolWindowOf(ToolWindow::Fabric));
    if (!fabric) return -1;
    fabric->SetValues(a, b, c, d, e, f);
    return 1;
}

void CMainFrame::NotifyChannelControl(int kind) {
    if (auto* panel = dynamic_cast<ChannelControlWindow*>(ToolWindowOf(ToolWindow::ChannelControl))) panel->OnNavigated(kind);
}

// --- Simulation ---

bool CMainFrame::StartSimulation(const std::string& givenPath, bool replaceLaterOutputs) {
    // The documents move the current folder as they load: the run keeps its model's full name.
    const std::string modelPath = korvo::AbsolutePath(givenPath);
    if (m_runner.IsRunning()) {
        Prompts().Message(korvo::Format("A simulation of %s is running already: stop it before starting another.",
                                        korvo::PathFileName(m_runner.ModelPath()).c_str()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
        return false;
    }
    m_strModelPath = modelPath;
    m_runRefusalTold = false;
    ClearOutput();
    {
        // A log name that leads to the model file (a link) would add the log's lines to the
        // model: refused, as mekon-run refuses it, with the other logs that cannot be written.
        const korvo::KeptInput keptModel(modelPath, "the model file of the run");
        // Nor does the log end in the file of another output (a link at its name to a snapshot's,
        // whose target need not be there yet): found before the log is opened; the outputs the
        // model asks for are compared again once it is read, before the run writes any.
        if (const std::string shared = RunOutputsSharingAFile(modelPath, nullptr); !shared.empty()) {
            Prompts().Message("The run of " + modelPath + " is refused: " + shared + "; nothing was written.",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
            return false;
        }
        MessageLog* log = MessageLog::Create(modelPath, &CMainFrame::OnEngineLogMessage, m_logKey);
        if (const std::string why = log->OpenError(); !why.empty()) {
            MessageLog::CreateWithoutFile(&CMainFrame::OnEngineLogMessage, m_logKey);
            Prompts().Message("The run's log cannot be written: " + why + "; the run of " + modelPath + " is refused.",
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
            return false;
        }
    }
    // The frame outlives its worker (its destructor waits for it), and Qt drops calls queued
    // to an object that is gone.
    auto progress = [this](int step, int endStep, double time) {
        QMetaObject::invokeMethod(
            this, [this, step, endStep, time] { emit simulationProgress(step, endStep, time); }, Qt::QueuedConnection);
    };
    auto finished = [this](const SimulationOutcome& outcome) {
        QMetaObject::invokeMethod(this, [this, outcome] { OnSimulationFinished(outcome); }, Qt::QueuedConnection);
    };
    const bool started = m_runner.Start(modelPath, progress, finished, replaceLaterOutputs);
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
    // The run's log file ends with the run; later messages belong to no run (unless a new
    // run has started already and made its own).
    if (!m_runner.IsRunning()) MessageLog::CreateWithoutFile(&CMainFrame::OnEngineLogMessage, m_logKey);
    const bool refusalTold = std::exchange(m_runRefusalTold, false);
    const std::string name = korvo::PathFileName(outcome.m_modelPath);
    // The drawing ends on the last state the run wrote.
    // A run that ended at its checkpoint wrote that state into its restart model only.
    if (std::unique_ptr<RunFollower> follower = std::move(m_runFollower); follower && outcome.Loaded())
        follower->OnFinished(outcome.m_time, outcome.m_checkpoint ? outcome.m_restartModel : outcome.m_stoppedState);
    if (!outcome.m_laterOutputs.empty()) {
        // Going on from a middle snapshot where a later run lies, or writing tables named by
        // time alone over another model's: nothing was run; the user says whether those
        // outputs are replaced.
        m_runLabel->setText(tr("Idle"));
        SetStatusText(tr("Simulation of %1 not run: it would replace outputs lying beside it").arg(FromStd(name)));
        if (Prompts().AskYesNo(korvo::Format("%s\nReplace them? Yes removes the files named and runs%s; No runs nothing.",
                                             outcome.m_laterOutputs.c_str(),
                                             outcome.m_step > 0
                                                 ? korvo::Format(" on from step %d", outcome.m_step).c_str()
                                                 : "")))
            StartSimulation(outcome.m_modelPath, true);
        emit simulationFinished(outcome);
        return;
    }
    if (outcome.Loaded() && outcome.LostOutputs()) {
        // Lost outputs outweigh every other ending: the run's results are incomplete.
        m_runLabel->setText(tr("Stopped at step %1").arg(outcome.m_step));
        SetStatusText(tr("Simulation of %1: outputs could not be written").arg(FromStd(name)));
        Prompts().Message(korvo::Format("The simulation of %s %s at step %d: %ld output file%s could not be written "
                                        "(the last: %s); the files written before are kept.",
                                        name.c_str(), outcome.m_runResult == 1 ? "ended" : "stopped", outcome.m_step,
                                        outcome.m_lostOutputs, outcome.m_lostOutputs == 1 ? "" : "s",
                                        outcome.m_lostOutput.c_str()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
    } else if (!outcome.Loaded()) {
        m_runLabel->setText(tr("Idle"));
        SetStatusText(tr("The model file could not be read"));
        if (!refusalTold)
            Prompts().Message(korvo::Format("The model file %s could not be read: %s", outcome.m_modelPath.c_str(),
                                            outcome.m_loadError.empty() ? "see the output window"
                                                                        : outcome.m_loadError.c_str()),
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
    } else if (outcome.m_aborted) {
        m_runLabel->setText(tr("Stopped at step %1").arg(outcome.m_step));
        if (!outcome.m_stoppedState.empty())
            SetStatusText(tr("Simulation of %1 stopped at step %2; its state is in %3")
                              .arg(FromStd(name))
                              .arg(outcome.m_step)
                              .arg(FromStd(outcome.m_stoppedState)));
        else
            SetStatusText(tr("Simulation of %1 stopped at step %2").arg(FromStd(name)).arg(outcome.m_step));
        if (!outcome.m_stoppedStateError.empty())
            Prompts().Message(korvo::Format("The simulation of %s stopped at step %d, but %s.", name.c_str(),
                                            outcome.m_step, outcome.m_stoppedStateError.c_str()),
                              korvo::PromptButtons::Ok, korvo::PromptIcon::Error, "Korvo");
    } else if (outcome.Failed()) {
        std::string reason = outcome.m_stopReason;
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
        while (!reason.empty() && reason.front() == '\n') reason.erase(reason.begin());
        m_runLabel->setText(tr("Stopped at step %1").arg(outcome.m_step));
        SetStatusText(tr("Simulation of %1 stopped by a check").arg(FromStd(name)));
        Prompts().Message(korvo::Format("The simulation of %s stopped at step %d: %s", name.c_str(), outcome.m_step,
                                        reason.empty() ? "see the output window" : reason.c_str()),
                          korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
    } else if (outcome.m_checkpoint) {
        // "RestartEvery" ends the run at its checkpoint, short of its end step. The window stays
        // open (the run alone ends) and says which file to run on from: the log's line alone
        // left the run looking finished.
        m_runLabel->setText(tr("Checkpoint at step %1").arg(outcome.m_step));
        SetStatusText(tr("Simulation of %1 stopped at its checkpoint at step %2, time %3; run on from %4")
                          .arg(FromStd(name))
                          .arg(outcome.m_step)
                          .arg(outcome.m_time)
                          .arg(FromStd(outcome.m_restartModel)));
        std::string said = korvo::Format(
            "The simulation of %s stopped at its checkpoint (\"RestartEvery\") at step %d, time %g, before its end "
            "step: the restart model %s holds that state; run it to go on.",
            name.c_str(), outcome.m_step, outcome.m_time, outcome.m_restartModel.c_str());
        if (!outcome.m_endDamage.empty()) said += " " + outcome.m_endDamage;
        Prompts().Message(said, korvo::PromptButtons::Ok,
                          outcome.m_endDamage.empty() ? korvo::PromptIcon::Information : korvo::PromptIcon::Warning,
                          "Korvo");
    } else if (!outcome.m_endDamage.empty()) {
        // Every output is written, but what the run made is no tissue: said, not only logged.
        m_runLabel->setText(tr("Finished at step %1, damaged").arg(outcome.m_step));
        SetStatusText(tr("Simulation of %1 finished at step %2, time %3, with a damaged tissue")
                          .arg(FromStd(name))
                          .arg(outcome.m_step)
                          .arg(outcome.m_time));
        Prompts().Message(korvo::Format("The simulation of %s finished at step %d. %s", name.c_str(),
                                        outcome.m_step, outcome.m_endDamage.c_str()),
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
