#include "app/ui/KorvoApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/CKorvoDoc.h"
#include "conversion/CCheckFixMesh.h"
#include "engine/model/CMekonData.h"
#include "app/ui/CKorvoView.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/COutputWndowDlg.h"
#include "app/ui/CToolBarWithCombo.h"
#include "images/CImageLoader.h"
#include "platform/Profile.h"
#include "tests/app/ExampleModel.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

const std::string kFixture = std::string(KORVO_TEST_DATA) + "/app/tissue.tif";

class Workbench : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        m_folder = std::filesystem::temp_directory_path() /
                   ("korvo_workbench_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_previousDir = std::filesystem::current_path();
        m_profile = std::make_unique<korvo::Profile>(m_folder / "Korvo.ini");
        m_korvo = std::make_unique<KorvoApplication>(*m_profile, &m_prompts);
    }
    void TearDown() override {
        m_korvo.reset();
        std::filesystem::current_path(m_previousDir);   // opening a file enters its folder
        std::filesystem::remove_all(m_folder);
    }

    QMdiArea& Mdi() { return *m_korvo->MainFrame()->MdiArea(); }

    std::filesystem::path m_folder, m_previousDir;
    std::unique_ptr<korvo::Profile> m_profile;
    korvo::ScriptedPrompts m_prompts;
    std::unique_ptr<KorvoApplication> m_korvo;
};

// Where the picture shows `image` pixel for pixel (grey levels, no warmth), or (-1, -1).
QPoint FindImage(const QImage& picture, const Image& image) {
    const int w = image.GetWidth(), h = image.GetHeight();
    auto grey = [&](int x, int y) {
        const int v = image.Get(x, y);
        return qRgb(v, v, v);
    };
    for (int y0 = 0; y0 + h <= picture.height(); ++y0)
        for (int x0 = 0; x0 + w <= picture.width(); ++x0) {
            bool same = true;
            for (int y = 0; y < h && same; ++y)
                for (int x = 0; x < w && same; ++x) same = (picture.pixel(x0 + x, y0 + y) & 0xFFFFFF) == (grey(x, y) & 0xFFFFFF);
            if (same) return {x0, y0};
        }
    return {-1, -1};
}

TEST_F(Workbench, StartsMaximisedWithNoDocumentWhenNoFileIsNamed) {
    ASSERT_TRUE(m_korvo->InitInstance({}));
    CMainFrame* frame = m_korvo->MainFrame();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(Mdi().subWindowList().isEmpty());
    EXPECT_FALSE(m_korvo->App().IsAnyDocumentOpen());
    EXPECT_EQ(frame->windowTitle(), "Korvo");
}

TEST_F(Workbench, AFileOnTheCommandLineShowsItsImageInAMaximisedWindowTitledWithItsName) {
    ASSERT_TRUE(m_korvo->InitInstance({kFixture}));
    ASSERT_EQ(Mdi().subWindowList().size(), 1);
    QMdiSubWindow* child = Mdi().subWindowList().front();
    EXPECT_EQ(child->windowTitle(), "tissue.tif");
    EXPECT_TRUE(child->isMaximized());
    EXPECT_EQ(m_korvo->MainFrame()->windowTitle(), "Korvo - [tissue.tif]");   // the maximised document's name
    ASSERT_NE(m_korvo->ActiveDocument(), nullptr);
    PumpUntil([] { return false; }, 100);   // laid out and drawn

    const std::string shot = (m_folder / "workbench.png").string();
    ASSERT_TRUE(m_korvo->SaveScreenshot(shot));
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    std::unique_ptr<Image> image;
    CImageLoader loader;
    ASSERT_EQ(loader.LoadImage(image, kFixture), 0);
    const QPoint at = FindImage(picture.convertToFormat(QImage::Format_RGB32), *image);
    EXPECT_GE(at.x(), 0) << "the image's pixels are not in the screenshot " << shot;
    // Below the menu bar and toolbars, at the left edge of the window's drawing.
    EXPECT_GT(at.y(), 20);

    // The file is remembered as a recent file.
    EXPECT_EQ(m_profile->GetString(KorvoApplication::kRecentSection, "File1"),
              std::filesystem::path(kFixture).lexically_normal().string());
    ASSERT_EQ(m_korvo->RecentFiles().Entries().size(), 1u);
}

TEST_F(Workbench, AWrongCommandLineIsRefusedAndAMissingFileIsReported) {
    EXPECT_FALSE(m_korvo->InitInstance({"--colour"}));
    EXPECT_NE(m_korvo->StartupError().find("--colour"), std::string::npos);

    KorvoApplication second(*m_profile, &m_prompts);
    const std::string missing = (m_folder / "gone.tif").string();
    ASSERT_TRUE(second.InitInstance({missing}));
    EXPECT_TRUE(second.MainFrame()->MdiArea()->subWindowList().isEmpty());
    bool named = false;
    for (const std::string& message : m_prompts.Messages()) named = named || message.find("gone.tif") != std::string::npos;
    EXPECT_TRUE(named);
}

// Files that cannot be read open no document window; the others open as usual. Opening
// writes no engine log file (a log file is a run's, beside its model).
TEST_F(Workbench, FilesThatCannotBeReadOpenNoWindow) {
    std::filesystem::current_path(m_folder);
    std::ofstream(m_folder / "bad.tif") << "not a tiff";
    std::filesystem::copy_file(std::string(KORVO_TEST_DATA) + "/fuzz/model/edge-names-a-missing-node.txt",
                               m_folder / "refused.txt");
    const ExampleModel example("workbench_refused");
    ASSERT_TRUE(m_korvo->InitInstance({"bad.tif", "refused.txt", example.Path(), "."}));
    EXPECT_EQ(m_korvo->FailedFiles(), 3);
    ASSERT_EQ(Mdi().subWindowList().size(), 1);
    EXPECT_EQ(Mdi().subWindowList().front()->windowTitle().toStdString(), "pulled-patch.txt");
    EXPECT_EQ(m_korvo->App().Documents().size(), 1u);
    std::string told;
    for (const std::string& message : m_prompts.Messages()) told += message + "\n";
    for (const char* part : {"bad.tif", "refused.txt was refused", "edge 2 names node 9", "it is a folder, not a file"})
        EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
    // One message for each file that did not open: its own, precise one.
    EXPECT_EQ(m_prompts.Messages().size(), 3u) << told;
    EXPECT_EQ(told.find("could not open"), std::string::npos) << told;
    for (const auto& log : {m_folder / "Log.txt", m_folder / "refusedLog.txt", example.Folder() / "Log.txt",
                            example.Folder() / "pulled-patchLog.txt"})
        EXPECT_FALSE(std::filesystem::exists(log)) << log;
}

// "Stop Simulation" from the menu ends the run after its step and keeps that step's state.
TEST_F(Workbench, StopFromTheMekonMenuKeepsTheStateOfTheLastStep) {
    ASSERT_TRUE(m_korvo->InitInstance({}));
    CMainFrame* frame = m_korvo->MainFrame();
    // A step size at which the pulled patch stays whole for the whole run: at its own, it tears
    // at step 140 in a fraction of a second, and a busy machine could see the run end before
    // the stop reaches it.
    const ExampleModel example("workbench_menu_stop", 100000, "0.001");
    m_prompts.QueuePath(std::filesystem::path(example.Path()));
    int lastStep = 0;
    SimulationOutcome outcome;
    bool finished = false;
    QObject::connect(frame, &CMainFrame::simulationProgress, [&](int step, int, double) { lastStep = step; });
    QObject::connect(frame, &CMainFrame::simulationFinished, [&](const SimulationOutcome& o) {
        outcome = o;
        finished = true;
    });
    EXPECT_TRUE(frame->RunCommand(CMainFrame::kRunMekonFileId));
    ASSERT_TRUE(PumpUntil([&] { return lastStep >= 12; }));   // past the snapshot of step 10
    frame->UpdateCommandStates();
    EXPECT_TRUE(frame->RunCommand(CMainFrame::kStopSimulationId));
    ASSERT_TRUE(PumpUntil([&] { return finished; }));
    EXPECT_TRUE(outcome.m_aborted);
    ASSERT_FALSE(outcome.m_stoppedState.empty());
    CMekonData stopped(outcome.m_stoppedState);
    ASSERT_EQ(stopped.LoadModel(false), 3);
    EXPECT_EQ(stopped.m_Controls.m_ActiveStep, outcome.m_step);
}

TEST_F(Workbench, MenusRunTheCommandTableAndClosingAWindowClosesItsDocument) {
    ASSERT_TRUE(m_korvo->InitInstance({}));
    CMainFrame* frame = m_korvo->MainFrame();
    // No document: document commands are greyed; commands not built yet stay greyed with one.
    frame->UpdateCommandStates();
    ASSERT_NE(frame->CommandAction(32771), nullptr);   // "Nodes"
    EXPECT_FALSE(frame->CommandAction(32771)->isEnabled());
    ASSERT_NE(frame->CommandAction(KorvoCommandId::kOpenNewFiles), nullptr);
    EXPECT_TRUE(frame->CommandAction(KorvoCommandId::kOpenNewFiles)->isEnabled());

    m_prompts.QueuePaths({std::filesystem::path(kFixture)});
    EXPECT_TRUE(frame->RunCommand(KorvoCommandId::kOpenNewFiles));
    ASSERT_EQ(Mdi().subWindowList().size(), 1);
    Mdi().setActiveSubWindow(Mdi().subWindowList().front());
    frame->UpdateCommandStates();
    EXPECT_EQ(m_korvo->ActiveDocument(), m_korvo->App().Documents().front());
    // "Convert Slices to 3D Model" is not built: greyed, its tip says what it waits for.
    ASSERT_NE(frame->CommandAction(32991), nullptr);
    EXPECT_FALSE(frame->CommandAction(32991)->isEnabled());
    EXPECT_TRUE(frame->CommandAction(32991)->toolTip().contains("waits for"));
    // "Convert Cell2D to ObjectData" is built, and needs the image's model.
    EXPECT_FALSE(frame->CommandAction(32936)->toolTip().contains("waits"));
    // "Generate Edges From Points" is built.
    EXPECT_TRUE(frame->CommandAction(32946)->isEnabled());
    EXPECT_TRUE(frame->CommandAction(32775)->isEnabled());   // "Save ObjectData"

    // The frame's own commands: a toolbar switch with its check mark, the output window.
    QAction* zoomSwitch = frame->CommandAction(KorvoCommandId::kZoomToolbar);
    ASSERT_NE(zoomSwitch, nullptr);
    frame->show();
    EXPECT_TRUE(frame->ZoomBar()->isVisible());
    EXPECT_TRUE(frame->RunCommand(KorvoCommandId::kZoomToolbar));
    EXPECT_FALSE(frame->ZoomBar()->isVisible());
    EXPECT_FALSE(zoomSwitch->isChecked());
    EXPECT_TRUE(frame->RunCommand(KorvoCommandId::kOutputWindow));
    EXPECT_NE(frame->OutputWindow(), nullptr);

    // Closing the document's window closes the document.
    Mdi().subWindowList().front()->close();
    EXPECT_TRUE(PumpUntil([&] { return Mdi().subWindowList().isEmpty(); }, 5000));
    EXPECT_FALSE(m_korvo->App().IsAnyDocumentOpen());
    EXPECT_EQ(frame->windowTitle(), "Korvo");
}

// The note of a model written without boundary conditions sends the user to the menu that
// holds "Convert Watershed To Cell2D".
TEST_F(Workbench, UnheldModelNoteNamesTheMenuThatHoldsTheConversion) {
    ASSERT_TRUE(m_korvo->InitInstance({}));
    CMainFrame* frame = m_korvo->MainFrame();
    QAction* conversion = frame->CommandAction(33007);
    ASSERT_NE(conversion, nullptr);
    ASSERT_EQ(conversion->text(), "Convert Watershed To Cell2D");
    const std::string note = UnheldModelNote("/data/MekonSlices/epi.txt");
    const std::string before = "\"Convert Watershed To Cell2D\" of the ";
    const std::size_t at = note.find(before);
    ASSERT_NE(at, std::string::npos) << note;
    const std::size_t end = note.find(" menu", at + before.size());
    ASSERT_NE(end, std::string::npos) << note;
    const QString named = QString::fromStdString(note.substr(at + before.size(), end - at - before.size()));
    QMenu* holder = nullptr;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && top->menu()->actions().contains(conversion)) holder = top->menu();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->title().remove('&'), named);
}

TEST_F(Workbench, UnsavedWorkIsOnlyClosedWhenTheUserAgrees) {
    ASSERT_TRUE(m_korvo->InitInstance({kFixture}));
    ASSERT_EQ(m_korvo->App().Documents().size(), 1u);
    m_korvo->App().Documents().front()->SetModifiedFlag();
    m_prompts.QueueAnswer(korvo::PromptAnswer::No);
    m_korvo->MainFrame()->close();   // the workbench itself: asks through the document's window
    EXPECT_TRUE(m_korvo->MainFrame()->isVisible());
    EXPECT_EQ(Mdi().subWindowList().size(), 1);
    EXPECT_NE(m_prompts.Messages().back().find("tissue.tif"), std::string::npos);

    m_prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    Mdi().subWindowList().front()->close();
    EXPECT_TRUE(PumpUntil([&] { return Mdi().subWindowList().isEmpty(); }, 5000));
    EXPECT_FALSE(m_korvo->App().IsAnyDocumentOpen());
}

// A layer drawn and not saved is work too: closing the document, or the workbench, asks and
// names it; No keeps the window. Before, only the document's own changes were asked about and
// the layer went without a word.
TEST_F(Workbench, ALayerNotSavedIsOnlyClosedWhenTheUserAgrees) {
    ASSERT_TRUE(m_korvo->InitInstance({kFixture}));
    ASSERT_EQ(m_korvo->App().Documents().size(), 1u);
    CKorvoDoc& doc = *m_korvo->App().Documents().front();
    doc.OnCreateLayer();
    ASSERT_TRUE(doc.HasLayer());
    ASSERT_FALSE(doc.IsModified());
    m_prompts.QueueAnswer(korvo::PromptAnswer::No);
    m_korvo->MainFrame()->close();
    EXPECT_TRUE(m_korvo->MainFrame()->isVisible());
    EXPECT_EQ(Mdi().subWindowList().size(), 1);
    ASSERT_FALSE(m_prompts.Messages().empty());
    EXPECT_NE(m_prompts.Messages().back().find("tissue.tif: its layers (1)"), std::string::npos)
        << m_prompts.Messages().back();

    m_prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    Mdi().subWindowList().front()->close();
    EXPECT_TRUE(PumpUntil([&] { return Mdi().subWindowList().isEmpty(); }, 5000));
    EXPECT_FALSE(m_korvo->App().IsAnyDocumentOpen());
}

// A multi-view recording of two time points (frame folders), one view each.
TEST_F(Workbench, KeysInTheViewStepThroughTheImageSet) {
    for (const char* frame : {"0001", "0002"}) {
        std::filesystem::create_directories(m_folder / "rec" / frame);
        std::filesystem::copy_file(kFixture, m_folder / "rec" / frame / (std::string("emb_T000_P000.") + frame + ".tif"));
    }
    ASSERT_TRUE(m_korvo->InitInstance({(m_folder / "rec" / "0001" / "emb_T000_P000.0001.tif").string()}));
    ASSERT_EQ(Mdi().subWindowList().size(), 1);
    QMdiSubWindow* child = Mdi().subWindowList().front();
    auto* view = qobject_cast<CKorvoView*>(child->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(child->windowTitle(), "emb_T000_P000.0001.tif");

    QKeyEvent next(QEvent::KeyRelease, Qt::Key_Period, Qt::NoModifier, ".");
    QCoreApplication::sendEvent(view, &next);
    EXPECT_EQ(child->windowTitle(), "emb_T000_P000.0002.tif");
    QKeyEvent previous(QEvent::KeyRelease, Qt::Key_Comma, Qt::NoModifier, ",");
    QCoreApplication::sendEvent(view, &previous);
    EXPECT_EQ(child->windowTitle(), "emb_T000_P000.0001.tif");
    // The drawing is the image of the step.
    const QImage drawing = view->RenderDrawing();
    EXPECT_EQ(drawing.width(), 96);
    EXPECT_EQ(drawing.height(), 64);
}

TEST_F(Workbench, AboutBoxAndRecentFiles) {
    ASSERT_TRUE(m_korvo->InitInstance({}));
    m_korvo->MainFrame()->RunCommand(KorvoCommandId::kAbout);
    ASSERT_FALSE(m_prompts.History().empty());
    EXPECT_EQ(m_prompts.History().back().title, "About Korvo");
    EXPECT_NE(m_prompts.History().back().text.find("Korvo Version 3.2"), std::string::npos);

    // A recent file that is gone leaves the list with a message.
    m_korvo->OpenRecentFile((m_folder / "gone.tif").string());
    EXPECT_NE(m_prompts.Messages().back().find("gone.tif"), std::string::npos);
    m_korvo->OpenRecentFile(kFixture);
    EXPECT_EQ(Mdi().subWindowList().size(), 1);
}

TEST_F(Workbench, AModelFileRunsFromTheMekonMenu) {
    ASSERT_TRUE(m_korvo->InitInstance({}));
    CMainFrame* frame = m_korvo->MainFrame();
    frame->UpdateCommandStates();
    EXPECT_TRUE(frame->CommandAction(CMainFrame::kRunMekonFileId)->isEnabled());
    EXPECT_FALSE(frame->CommandAction(CMainFrame::kStopSimulationId)->isEnabled());

    const ExampleModel example("workbench_menu_run");
    m_prompts.QueuePath(std::filesystem::path(example.Path()));
    bool finished = false;
    QObject::connect(frame, &CMainFrame::simulationFinished, [&](const SimulationOutcome&) { finished = true; });
    EXPECT_TRUE(frame->RunCommand(CMainFrame::kRunMekonFileId));
    ASSERT_TRUE(PumpUntil([&] { return finished; }));
    ASSERT_NE(frame->OutputWindow(), nullptr);
    EXPECT_NE(frame->OutputWindow()->Text().find("End of Simulation"), std::string::npos);
}

TEST(CommandLine, FilesOptionsAndMistakes) {
    using Line = KorvoApplication::CommandLine;
    const Line files = KorvoApplication::ParseCommandLine({"a.tif", "--", "-odd.tif"});
    EXPECT_EQ(files.files, (std::vector<std::string>{"a.tif", "-odd.tif"}));
    EXPECT_TRUE(files.error.empty());
    const Line shot = KorvoApplication::ParseCommandLine({"--screenshot", "x.png", "m.txt"});
    EXPECT_EQ(shot.screenshot, "x.png");
    EXPECT_EQ(shot.files, (std::vector<std::string>{"m.txt"}));
    EXPECT_FALSE(KorvoApplication::ParseCommandLine({"--screenshot"}).error.empty());
    EXPECT_TRUE(KorvoApplication::ParseCommandLine({"-h"}).help);
}

}  // namespace
