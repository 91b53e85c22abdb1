#include "app/ui/CMainFrame.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/ui/COutputWndowDlg.h"
#include "app/ui/CSmartComboBox.h"
#include "app/ui/CToolBarWithCombo.h"
#include "digitizing/ZTri.h"
#include "engine/io/ModelFileWriter.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "platform/Format.h"
#include "platform/Prompts.h"
#include "tests/engine/ModelTestSupport.h"
#include "tests/app/ExampleModel.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

std::string OutputText(const CMainFrame& frame) {
    return frame.OutputWindow() ? frame.OutputWindow()->Text() : std::string();
}

// Runs the frame's event loop until its simulation has finished; the outcome.
SimulationOutcome WaitForRun(CMainFrame& frame) {
    SimulationOutcome outcome;
    bool done = false;
    auto connection = QObject::connect(&frame, &CMainFrame::simulationFinished, [&](const SimulationOutcome& o) {
        outcome = o;
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done; }));
    QObject::disconnect(connection);
    return outcome;
}

TEST(MainFrame, OutputWindowOpensOnWriteAndAFreshOneAfterClosing) {
    EnsureWidgetApplication();
    CMainFrame frame;
    EXPECT_EQ(frame.OutputWindow(), nullptr);
    frame.RouteLogMessage("dropped\n");   // engine lines do not open the window
    EXPECT_EQ(frame.OutputWindow(), nullptr);

    EXPECT_EQ(frame.WriteOutput("one\n"), 1);
    ASSERT_NE(frame.OutputWindow(), nullptr);
    EXPECT_TRUE(frame.OutputWindow()->isVisible());
    frame.RouteLogMessage("two\n");
    EXPECT_EQ(OutputText(frame), "one\ntwo\n");
    EXPECT_EQ(frame.ClearOutput(), 1);
    EXPECT_EQ(OutputText(frame), "");

    frame.OutputWindow()->close();   // its close box: the window goes away
    EXPECT_TRUE(PumpUntil([&] { return frame.OutputWindow() == nullptr; }, 5000));
    EXPECT_EQ(frame.WriteOutput("three\n"), 1);
    EXPECT_EQ(OutputText(frame), "three\n");
}

// Past its bound the output window drops its oldest lines and says so in its first line.
TEST(MainFrame, OutputWindowSaysHowManyEarlierLinesItDropped) {
    EnsureWidgetApplication();
    CMainFrame frame;
    const int bound = COutputWndowDlg::kMaxLines;
    std::string text;
    for (int k = 0; k < bound + 5; ++k) text += "line " + std::to_string(k) + "\n";
    EXPECT_EQ(frame.WriteOutput(text), 1);
    const std::string shown = OutputText(frame);
    const std::string first = shown.substr(0, shown.find('\n'));
    EXPECT_EQ(first, "[5 earlier lines were dropped: the window keeps the last 200000 lines]");
    EXPECT_EQ(shown.compare(first.size(), 8, "\nline 5\n"), 0) << shown.substr(0, 200);
    EXPECT_EQ(frame.OutputWindow()->LineCount(), bound + 5);
}

TEST(MainFrame, EngineLogLinesFromAWorkerArriveThroughTheEventLoop) {
    EnsureWidgetApplication();
    CMainFrame frame;
    frame.OpenOutputWindow();
    QCoreApplication::processEvents();   // the log's own opening line
    frame.ClearOutput();
    std::thread worker([] { MessageLog::Instance()->Write("from the worker\n"); });
    worker.join();
    EXPECT_EQ(OutputText(frame), "");   // queued, not written from the worker
    EXPECT_TRUE(PumpUntil([&] { return OutputText(frame) == "from the worker\n"; }, 5000));
}

TEST(MainFrame, ToolbarsAndZoomBoxAtStartUp) {
    EnsureWidgetApplication();
    CMainFrame frame;
    frame.show();
    EXPECT_TRUE(frame.MainToolBar()->isVisible());
    EXPECT_TRUE(frame.SlideShowBar()->isVisible());
    EXPECT_TRUE(frame.ZoomBar()->isVisible());
    EXPECT_FALSE(frame.FeatureGridBar()->isVisible());
    ASSERT_NE(frame.ZoomCombo(), nullptr);
    EXPECT_EQ(frame.ZoomCombo()->Strings(), (std::vector<std::string>{"50%", "100%", "200%", "400%"}));
    EXPECT_EQ(frame.ZoomCombo()->currentText(), "100%");
}

TEST(MainFrame, AToolWindowOpensOnceAndAnAbsentOneIsNamedInTheOutput) {
    EnsureWidgetApplication();
    CMainFrame frame;
    EXPECT_FALSE(frame.OpenTripleVectorWindow());
    EXPECT_NE(OutputText(frame).find("Triplet Table"), std::string::npos);

    int made = 0;
    frame.RegisterToolWindow(CMainFrame::ToolWindow::Fabric, [&made](CMainFrame& owner) {
        ++made;
        auto* window = new QLabel("fabric", &owner, Qt::Tool);
        return static_cast<QWidget*>(window);
    });
    EXPECT_TRUE(frame.OpenFabricWindow());
    EXPECT_TRUE(frame.OpenFabricWindow());   // open already: nothing new
    EXPECT_EQ(made, 1);
    frame.CloseToolWindow(CMainFrame::ToolWindow::Fabric);
    EXPECT_TRUE(PumpUntil([&] { return frame.ToolWindowOf(CMainFrame::ToolWindow::Fabric) == nullptr; }, 5000));
    EXPECT_TRUE(frame.OpenFabricWindow());
    EXPECT_EQ(made, 2);
}

// A triplet table of a later part of the workbench, as the frame sees it.
class FakeTripletTable : public QLabel, public TripletTableWindow {
public:
    explicit FakeTripletTable(QWidget* parent) : QLabel("triplets", parent, Qt::Tool) {}
    void AddTriplet(const ZTri& triplet) override { centres.push_back(triplet.centre); }
    std::vector<int> centres;
};

TEST(MainFrame, TripletsReachTheTableOnlyWhenItCanOpen) {
    EnsureWidgetApplication();
    CMainFrame frame;
    ZTri triplet;
    triplet.centre = 40;
    EXPECT_EQ(frame.AddTripletToTripleVectorDlg(triplet), -1);
    EXPECT_NE(OutputText(frame).find("Triplet Table"), std::string::npos);
    EXPECT_EQ(frame.ShowFabricValues(1, 2, 3, 4, 5, 6), -1);
    EXPECT_NE(OutputText(frame).find("Fabric Values"), std::string::npos);

    FakeTripletTable* table = nullptr;
    frame.RegisterToolWindow(CMainFrame::ToolWindow::TripleVector, [&table](CMainFrame& owner) {
        table = new FakeTripletTable(&owner);
        return static_cast<QWidget*>(table);
    });
    EXPECT_EQ(frame.AddTripletToTripleVectorDlg(triplet), 1);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->centres, std::vector<int>{40});
}

TEST(MainFrame, ExampleRunFillsTheOutputWindowToTheEnd) {
    EnsureWidgetApplication();
    const ExampleModel example("frame_example");
    // The frame writes no log file of its own in the current folder.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(example.Folder());
    korvo::ScriptedPrompts prompts;
    CMainFrame frame(&prompts);
    MessageLog::Instance()->Write("before the run\n");
    std::filesystem::current_path(before);
    EXPECT_FALSE(std::filesystem::exists(example.Folder() / "Log.txt"));
    frame.WriteOutput("left from before\n");
    ASSERT_TRUE(frame.StartSimulation(example.Path()));
    EXPECT_EQ(OutputText(frame).find("left from before"), std::string::npos);   // emptied first
    const SimulationOutcome outcome = WaitForRun(frame);
    EXPECT_FALSE(frame.IsSimulationRunning());
    EXPECT_EQ(outcome.m_runResult, 1);
    EXPECT_EQ(outcome.m_step, 40);
    const std::string text = OutputText(frame);
    EXPECT_NE(text.find("outputting"), std::string::npos);
    const auto end = text.rfind("End of Simulation");
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_EQ(text.find_first_not_of("\n", end + 17), std::string::npos);   // the last line
    EXPECT_TRUE(prompts.Messages().empty());
    // The run's log lies beside the model, named after it, and ends with the run.
    const std::filesystem::path log = example.Folder() / "pulled-patchLog.txt";
    ASSERT_TRUE(std::filesystem::exists(log));
    const auto size = std::filesystem::file_size(log);
    MessageLog::Instance()->Write("after the run\n");
    EXPECT_EQ(std::filesystem::file_size(log), size);
    EXPECT_TRUE(PumpUntil([&] { return OutputText(frame).find("after the run") != std::string::npos; }));
}

// Sets a run control of a model file (a line "Key<TAB>value").
void SetControl(const std::string& path, const std::string& key, const std::string& value) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string model = text.str();
    const auto at = model.find(key + "\t");
    ASSERT_NE(at, std::string::npos) << key;
    model.replace(at, model.find('\n', at) - at, key + "\t" + value);
    in.close();
    std::ofstream(path) << model;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Stop ends the run after its step in progress and keeps that step's state as a snapshot, as
// Ctrl-C does for mekon-run: written after the stop when the step wrote none, not written a
// second time when the step was an output step.
TEST(MainFrame, StopEndsALongRunAfterItsStepKeepingItsStateAndASecondStartIsRefused) {
    EnsureWidgetApplication();
    for (const char* outputEvery : {"100000", "1"}) {
        SCOPED_TRACE(std::string("OutputEvery ") + outputEvery);
        const ExampleModel example("frame_stop", 100000, "0.001");   // whole through the run
        SetControl(example.Path(), "OutputEvery", outputEvery);
        korvo::ScriptedPrompts prompts;
        CMainFrame frame(&prompts);
        int lastStep = 0;
        QObject::connect(&frame, &CMainFrame::simulationProgress, [&](int step, int, double) { lastStep = step; });
        ASSERT_TRUE(frame.StartSimulation(example.Path()));
        ASSERT_TRUE(PumpUntil([&] { return lastStep >= 3; }));

        EXPECT_FALSE(frame.StartSimulation(example.Path()));
        ASSERT_EQ(prompts.Messages().size(), 1u);
        EXPECT_NE(prompts.Messages()[0].find("running already"), std::string::npos);

        frame.StopSimulation();
        const SimulationOutcome outcome = WaitForRun(frame);
        EXPECT_TRUE(outcome.m_aborted);
        EXPECT_EQ(outcome.m_step, lastStep);
        const std::string text = OutputText(frame);
        ASSERT_NE(text.find("Aborting Simulation"), std::string::npos);
        EXPECT_EQ(text.find("End of Simulation"), std::string::npos);
        EXPECT_EQ(prompts.Messages().size(), 1u);   // a stop on request is no failure

        // The state of the stopped step, once, under the snapshot name of its time.
        EXPECT_EQ(outcome.m_stoppedState, SnapshotFileName(example.Path(), outcome.m_time, false));
        EXPECT_EQ(Count(text, "outputting " + outcome.m_stoppedState + "\n"), 1u) << text;
        CMekonData stopped(outcome.m_stoppedState);
        ASSERT_EQ(stopped.LoadModel(false), 3);
        EXPECT_EQ(stopped.m_Controls.m_ActiveStep, outcome.m_step);
        // The run's time is a sum of its steps (0.055000000000000042 at step 55); the snapshot
        // keeps it to 15 significant digits, as it keeps its other numbers.
        EXPECT_NEAR(stopped.m_Controls.m_ActiveTime, outcome.m_time, 1e-12);
    }
}

// A stopped run whose state cannot be written (its folder was moved away while it ran) says
// why in its message: it sent the user to the output window.
TEST(MainFrame, AStoppedStateThatCannotBeWrittenIsToldWithItsCause) {
    EnsureWidgetApplication();
    const ExampleModel example("frame_stop_unwritten", 100000, "0.001");
    SetControl(example.Path(), "OutputEvery", "100000");
    korvo::ScriptedPrompts prompts;
    CMainFrame frame(&prompts);
    int lastStep = 0;
    QObject::connect(&frame, &CMainFrame::simulationProgress, [&](int step, int, double) { lastStep = step; });
    ASSERT_TRUE(frame.StartSimulation(example.Path()));
    ASSERT_TRUE(PumpUntil([&] { return lastStep >= 3; }));
    const std::filesystem::path moved = example.Folder().string() + "_moved";
    std::filesystem::remove_all(moved);
    std::filesystem::rename(example.Folder(), moved);
    frame.StopSimulation();
    const SimulationOutcome outcome = WaitForRun(frame);
    std::filesystem::rename(moved, example.Folder());
    EXPECT_TRUE(outcome.m_aborted);
    EXPECT_TRUE(outcome.m_stoppedState.empty());
    ASSERT_EQ(prompts.Messages().size(), 1u);
    const std::string said = prompts.Messages()[0];
    const std::string snapshot = SnapshotFileName(example.Path(), outcome.m_time, false);
    EXPECT_NE(said.find(korvo::Format("stopped at step %d, but the state of step %d could not be written: %s: ",
                                      outcome.m_step, outcome.m_step, snapshot.c_str())),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("output window"), std::string::npos) << said;
}

// A run that comes to its end step with a cell turned inside out has written its outputs, but
// the frame does not report it as simply finished: a warning says what is damaged.
TEST(MainFrame, ARunEndingWithADamagedTissueSaysSoInAMessage) {
    EnsureWidgetApplication();
    enginetest::TempDir folder;
    const std::filesystem::path model = folder / "row.txt";
    enginetest::WriteAll(model, enginetest::RowOfCellsModel({0, 20, 10, 30}, false));
    korvo::ScriptedPrompts prompts;
    CMainFrame frame(&prompts);
    ASSERT_TRUE(frame.StartSimulation(model.string()));
    const SimulationOutcome outcome = WaitForRun(frame);
    EXPECT_EQ(outcome.m_runResult, 1);
    EXPECT_EQ(outcome.m_step, 3);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("finished at step 3. The tissue the run ended with is damaged: 1 cell turned "
                                         "inside out (a negative area): 2 (since step 0)."),
              std::string::npos)
        << prompts.Messages()[0];
    EXPECT_NE(OutputText(frame).find("WARNING The tissue the run ended with is damaged"), std::string::npos);
}

// A window run whose log or snapshot name is a link to its model file added the log's lines to
// the model, or wrote step 10 over it, and finished without a word. The log is refused before
// the run starts; the snapshot is refused as the run goes, which stops it after the step and
// says so; the model is as it was.
TEST(MainFrame, ARunsOutputNamedOntoItsModelFileIsRefusedAndSaid) {
    EnsureWidgetApplication();
    struct Case {
        const char* link;
        bool starts;
        const char* said;
    };
    const Case cases[] = {
        {"pulled-patchLog.txt", false, "The run's log cannot be written: "},
        {"pulled-patch.000010.0000.txt", true, "output file could not be written (the last: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const ExampleModel example("frame_onto_model", 12);
        std::filesystem::create_symlink("pulled-patch.txt", example.Folder() / c.link);
        const std::string before = enginetest::ReadAll(example.Path());
        korvo::ScriptedPrompts prompts;
        CMainFrame frame(&prompts);
        EXPECT_EQ(frame.StartSimulation(example.Path()), c.starts);
        if (c.starts) {
            const SimulationOutcome outcome = WaitForRun(frame);
            EXPECT_TRUE(outcome.LostOutputs());
            EXPECT_EQ(outcome.m_step, 10) << "the run stops after the step whose output was lost";
        }
        ASSERT_EQ(prompts.Messages().size(), 1u);
        const std::string message = prompts.Messages()[0];
        EXPECT_NE(message.find(c.said + (example.Folder() / c.link).string() + " leads to " + example.Path()),
                  std::string::npos)
            << message;
        EXPECT_EQ(enginetest::ReadAll(example.Path()), before);
        EXPECT_TRUE(std::filesystem::is_symlink(example.Folder() / c.link));
    }
}

TEST(MainFrame, MissingModelLeavesTheFrameIdleWithAMessage) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    CMainFrame frame(&prompts);
    const std::string missing = (std::filesystem::temp_directory_path() / "korvo_no_such_model.txt").string();
    ASSERT_TRUE(frame.StartSimulation(missing));
    const SimulationOutcome outcome = WaitForRun(frame);
    EXPECT_FALSE(outcome.Loaded());
    EXPECT_FALSE(frame.IsSimulationRunning());
    frame.StopSimulation();   // nothing to stop
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_NE(prompts.Messages()[0].find("korvo_no_such_model.txt"), std::string::npos);

    const ExampleModel example("frame_after_missing");   // and a new run can start
    ASSERT_TRUE(frame.StartSimulation(example.Path()));
    EXPECT_EQ(WaitForRun(frame).m_runResult, 1);
}

}  // namespace
