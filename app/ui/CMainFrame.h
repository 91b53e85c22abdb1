#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandRegistry.h"
#include "app/RunFollower.h"
#include "app/SimulationRunner.h"

class QAction;
class ZTri;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class COutputWndowDlg;
class CSmartComboBox;
class CToolBarWithCombo;

namespace korvo {
class Prompts;
}

// A tool window that wants the engine's log lines too (the force-inference dialog).
class EngineLogListener {
public:
    virtual ~EngineLogListener() = default;
    virtual void AppendOutput(const std::string& text) = 0;
};

// The triplet table window takes the triplets the user adds in a view.
class TripletTableWindow {
public:
    virtual ~TripletTableWindow() = default;
    virtual void AddTriplet(const ZTri& triplet) = 0;
};

// The fabric window shows the values of the fabric commands.
class FabricValuesWindow {
public:
    virtual ~FabricValuesWindow() = default;
    virtual void SetValues(float a, float b, float c, float d, double e, double f) = 0;
};

// The image channel control follows the navigation of the document it controls.
class ChannelControlWindow {
public:
    virtual ~ChannelControlWindow() = default;
    // A navigation step of that kind was made (0 .. 5).
    virtual void OnNavigated(int kind) = 0;
};

// The workbench's main window: the document windows in an MDI area, the menus, four toolbars
// (main, feature grid, slide show, zoom with its zoom box) and the status bar. It owns the
// output window and the modeless tool windows that several parts of the program share, and it
// runs the engine: one simulation of a model file at a time on a worker thread, whose log
// lines reach the output window through queued calls on the interface thread.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // The shared tool windows, in the order the frame keeps them.
    enum class ToolWindow { Fabric, Watershed, ChannelControl, FindReplace, TripleVector, SortingSim, IBFI, AdvancedIBFI, TransformOverlay };
    static constexpr int kToolWindowCount = 9;
    // The frame's commands that start and stop a run from the Mekon menu.
    static constexpr int kRunMekonFileId = 34001;
    static constexpr int kStopSimulationId = 34002;
    // The name a user knows the window by ("Triplet Table", ...).
    static const char* ToolWindowName(ToolWindow window);
    // Makes the window of a kind (its parent is the frame); null when it cannot be made.
    using ToolWindowFactory = std::function<QWidget*(CMainFrame& frame)>;

    // `prompts`: where the frame's messages go (borrowed); null means the application's.
    explicit CMainFrame(korvo::Prompts* prompts = nullptr, QWidget* parent = nullptr);
    // Stops a running simulation after its step in progress and waits for it.
    ~CMainFrame() override;

    QMdiArea* MdiArea() const { return m_mdiArea; }
    // The widget of the active document window, or null.
    QWidget* ActiveView() const;
    korvo::Prompts& Prompts() const;

    // --- Output window ---
    // Opens the output window unless it is open (an open one is left where it is).
    void OpenOutputWindow();
    // Appends text to the output window, opening it when needed: 1 written, -1 not open.
    int WriteOutput(const std::string& text);
    // Empties the output window, opening it when needed: 1 done, -1 not open.
    int ClearOutput();
    // An engine log line: to the output window when it is open (it is not opened for it),
    // and to a tool window that listens to the log.
    void RouteLogMessage(const std::string& message);
    // The engine message log's callback (any thread): queues the line to the frame that
    // `userValue` names, on that frame's thread. Lines of a frame that is gone are dropped.
    static void OnEngineLogMessage(std::string message, std::int32_t userValue);
    // The output window, or null while it is closed.
    COutputWndowDlg* OutputWindow() const;

    // --- Tool windows ---
    // Later parts of the workbench register their windows here.
    void RegisterToolWindow(ToolWindow window, ToolWindowFactory factory);
    // Opens the window unless it is open. A window that is not built into this version
    // writes a line naming it to the output window instead; false then.
    bool OpenToolWindow(ToolWindow window);
    // Closes the window when it is open.
    void CloseToolWindow(ToolWindow window);
    // The open window of a kind, or null.
    QWidget* ToolWindowOf(ToolWindow window) const;
    bool OpenTripleVectorWindow() { return OpenToolWindow(ToolWindow::TripleVector); }
    bool OpenFabricWindow() { return OpenToolWindow(ToolWindow::Fabric); }
    bool OpenWatershedWindow() { return OpenToolWindow(ToolWindow::Watershed); }
    bool OpenSortingSimWindow() { return OpenToolWindow(ToolWindow::SortingSim); }
    bool OpenIBFIWindow() { return OpenToolWindow(ToolWindow::IBFI); }
    bool OpenChannelControlWindow() { return OpenToolWindow(ToolWindow::ChannelControl); }
    bool OpenFindReplaceWindow() { return OpenToolWindow(ToolWindow::FindReplace); }
    void CloseWatershedWindow() { CloseToolWindow(ToolWindow::Watershed); }
    // Opens the triplet table when needed and hands it the triplet: 1, or -1 when the table
    // is not open.
    int AddTripletToTripleVectorDlg(const ZTri& triplet);
    // Opens the fabric window when needed and shows the six values there: 1, or -1.
    int ShowFabricValues(float a, float b, float c, float d, double e, double f);
    void CloseChannelControlWindow() { CloseToolWindow(ToolWindow::ChannelControl); }
    // Tells the image channel control of a navigation step when it is open.
    void NotifyChannelControl(int kind);

    // --- Simulation ---
    // Starts a run of the model file on the worker thread and returns at once: the output
    // window is opened and emptied and the engine log made anew beside the model file (the
    // only log file the window writes; it is closed when the run ends). While a
    // run is going on a second one is refused with a message; false then.
    bool StartSimulation(const std::string& modelPath, bool replaceLaterOutputs = false);
    // Asks the running simulation to stop after its step in progress; nothing when idle. The
    // run then writes the state of its last finished step as a snapshot (unless that step
    // wrote one already), as mekon-run does on Ctrl-C.
    void StopSimulation();

    bool IsSimulationRunning() const { return m_runner.IsRunning(); }
    // The model file of the current or last run.
    const std::string& ModelPath() const { return m_strModelPath; }
    // Waits for the worker of the last run to end (shutdown and tests; its finishing
    // notices still arrive through the event loop).
    void WaitForSimulationThread() { m_runner.Wait(); }

    // --- Toolbars and status bar ---
    QToolBar* MainToolBar() const { return m_wndToolBar; }
    QToolBar* SlideShowBar() const { return m_wndSlideShowBar; }
    QToolBar* FeatureGridBar() const { return m_wndFeatureGridBar; }
    CToolBarWithCombo* ZoomBar() const { return m_wndZoomBar; }
    CSmartComboBox* ZoomCombo() const;
    // The menu of that title on the menu bar, made when absent.
    QMenu* Menu(const QString& title);
    // Shows a text in the status bar's message pane.
    void SetStatusText(const QString& text);

    // --- Commands ---
    // Builds the menus from the command table and ties the toolbar buttons to it; `context`
    // says what a command acts on (the application and the active document). Binds the
    // frame's own commands (toolbar switches, output window, triplet table). Commands without
    // a handler stay greyed. The registry must outlive the frame.
    void AttachCommands(CommandRegistry& registry, std::function<CommandContext()> context);
    // Enables, greys and checks every menu item and button by the command table's rules
    // (also done when a menu opens, when another window becomes active and on a timer).
    void UpdateCommandStates();
    // The status bar's pre-processing note as shown ("" while hidden); UpdateCommandStates
    // (every 300 ms and after each command) keeps it current.
    QString PreProcessingStatusText() const;
    // Runs a command through the table, as its menu item does; true when its handler ran.
    bool RunCommand(int id);
    // The menu item or button of a command (the first one made), or null.
    QAction* CommandAction(int id) const;
    // Fills the File menu's "Recent Files" (newest first); choosing one calls `open`.
    void SetRecentFiles(const std::vector<std::string>& files, std::function<void(const std::string&)> open);

signals:
    // After every accepted step of the running simulation.
    void simulationProgress(int step, int endStep, double time);
    // A run has ended and the frame is idle again.
    void simulationFinished(const SimulationOutcome& outcome);

protected:
    // Closing the workbench closes its document windows first; one that stays open (unsaved
    // work the user keeps) keeps the workbench open.
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateToolBars();
    void CreateMenus();
    QAction* Button(QToolBar* bar, const QString& text, int id, int icon = -1);
    void BindFrameCommands(CommandRegistry& registry);
    void OnSimulationFinished(const SimulationOutcome& outcome);

    korvo::Prompts* m_prompts;
    QMdiArea* m_mdiArea = nullptr;
    QPointer<COutputWndowDlg> m_pOutputWnd;
    std::array<QPointer<QWidget>, kToolWindowCount> m_toolWindows;
    std::array<ToolWindowFactory, kToolWindowCount> m_toolFactories;

    QToolBar* m_wndToolBar = nullptr;
    QToolBar* m_wndSlideShowBar = nullptr;
    QToolBar* m_wndFeatureGridBar = nullptr;
    CToolBarWithCombo* m_wndZoomBar = nullptr;
    QLabel* m_runLabel = nullptr;
    QLabel* m_preProcessingLabel = nullptr;   // the pre-processing steps on, shown only then
    QMenu* m_recentMenu = nullptr;
    QTimer* m_commandTimer = nullptr;

    CommandRegistry* m_registry = nullptr;
    std::function<CommandContext()> m_context;
    std::multimap<int, QAction*> m_actions;   // command id -> its menu items and buttons

    std::int32_t m_logKey = 0;   // names this frame to the engine log's callback
    std::string m_strModelPath;
    SimulationRunner m_runner;
    // The document that shows a run started from the Mekon menu, while it goes on.
    std::unique_ptr<RunFollower> m_runFollower;
    // The run's model file was refused in a message when the window tried to open it.
    bool m_runRefusalTold = false;
};
