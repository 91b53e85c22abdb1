#include "app/ui/CKorvoView.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QApplication>
#include <QTimer>
#include <QComboBox>
#include <cstdlib>
#include <QCoreApplication>
#include <QThread>
#include <QPushButton>
#include <QLineEdit>
#include <QAction>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

#include "app/CKorvoDoc.h"
#include "app/DialogHost.h"
#include "digitizing/DigitizingSettingsDialogs.h"
#include "app/SortingSetup.h"
#include "app/ui/SortingSimWindow.h"
#include "app/ui/CMainFrame.h"
#include "app/ProgressState.h"
#include "app/MekonColourScale.h"
#include "digitizing/CLayerData.h"
#include "digitizing/FGrid.h"
#include "digitizing/objectdata.h"
#include "images/CImageLoader.h"
#include "images/SmallImageDialogs.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/KorvoApplication.h"
#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "platform/CrtRandom.h"
#include "engine/io/Voronoi2DParameters.h"
#include "engine/model/MessageLog.h"
#include "platform/Profile.h"
#include "engine/io/ModelFileWriter.h"
#include "tests/app/ExampleModel.h"
#include "tests/engine/Cell2DFixtures.h"
#include "tests/app/ui/WidgetApplication.h"
#include "tests/platform/Ffprobe.h"

namespace {

const std::filesystem::path kViewData = std::filesystem::path(KORVO_TEST_DATA) / "app" / "view";

// A grey 16-bit image of 24 x 16 pixels of one value, its folder made.
void WriteGreyImage(const std::filesystem::path& path, int value) {
    std::filesystem::create_directories(path.parent_path());
    std::unique_ptr<Image> image;
    ASSERT_EQ(CImageLoader::CreateImage(image, kImageMono16, kFormatTiff, 24, 16, 0), 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) image->Set(x, y, static_cast<std::uint16_t>(value));
    CImageLoader loader;
    ASSERT_EQ(loader.SaveImage(image.get(), path.string(), 75, false), CImageLoader::kSaved);
}

// 300 bytes of noise under an image's name: a file that cannot be read.
void WriteNoise(const std::filesystem::path& path) {
    std::string noise;
    for (int k = 0; k < 300; ++k) noise.push_back(static_cast<char>((k * 7919 + 13) % 251));
    std::ofstream(path, std::ios::binary) << noise;
}

// Scripted prompts that can hold a message open for a while, the window's events and timers
// running meanwhile, as a message box does while the user reads it.
class ViewPrompts : public korvo::ScriptedPrompts {
public:
    std::function<void(const std::string&)> whileShown;
    korvo::PromptAnswer Message(const std::string& text, korvo::PromptButtons buttons = korvo::PromptButtons::Ok,
                                korvo::PromptIcon icon = korvo::PromptIcon::None,
                                const std::string& title = {}) override {
        const korvo::PromptAnswer answer = ScriptedPrompts::Message(text, buttons, icon, title);
        if (whileShown) whileShown(text);
        return answer;
    }
};

// The workbench with a document open on the fixture image: 96 x 64 grey pixels, its mesh
// (one square polygon, ObjectData/cells.O) and its two-cell model (models/cells.txt) whose
// edges carry tensions from -30 to 270, drawn in tension colours as outlines.
class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        m_folder = std::filesystem::temp_directory_path() /
                   ("korvo_view_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_previousDir = std::filesystem::current_path();
        m_profile = std::make_unique<korvo::Profile>(m_folder / "Korvo.ini");
        m_profile->WriteInt("MekonSettings", "m_drawEdgeSpecial1", 1);
        m_profile->WriteInt("MekonSettings", "m_EdgeSpecialPerLength", 0);
        m_profile->WriteInt("MekonSettings", "m_showElementEdgesOnly", 1);
        m_profile->WriteInt("MekonSettings", "m_drawElementAsRaggedSubPatch", 0);   // boundary edges too
        m_korvo = std::make_unique<KorvoApplication>(*m_profile, &m_prompts);
        ASSERT_TRUE(m_korvo->InitInstance({}));
    }
    void TearDown() override {
        m_korvo.reset();
        std::filesystem::current_path(m_previousDir);
        std::filesystem::remove_all(m_folder);
    }

    // Opens the fixture image with its mesh and model; the view showing it.
    CKorvoView* OpenFixture() {
        GlobalSettings& g = m_korvo->App().m_GlobalSettings;
        g.m_bLoadImageModel = true;
        g.m_strImageModelFolder = (kViewData / "models").string();
        m_doc = m_korvo->App().OpenFileWithNavigation((kViewData / "cells.tif").string());
        if (!m_doc) return nullptr;
        CKorvoView* view = m_korvo->ViewOf(*m_doc);
        QMdiArea& mdi = *m_korvo->MainFrame()->MdiArea();
        mdi.setActiveSubWindow(mdi.subWindowList().front());
        return view;
    }
    CMainFrame& Frame() { return *m_korvo->MainFrame(); }
    QString Status() { return Frame().statusBar()->currentMessage(); }
    // A model document of nodes 1 at (0, 0) and 2 at `far`, its view shown, drawn at `unit`
    // pixels to the model unit, y upwards, the model's origin at pixel (20, 300).
    CKorvoDoc* OpenDrawnModel(const std::string& name, Vector2 far, double unit) {
        CMekonData model;
        cell2dtest::PrepareModel(model);
        cell2dtest::AddNode(model, 1, 0, 0);
        cell2dtest::AddNode(model, 2, far.x, far.y);
        const std::string path = (m_folder / name).string();
        std::string error;
        EXPECT_EQ(WriteModelFile(model, path, false, &error), 1) << error;
        CKorvoDoc* doc = m_korvo->App().OpenFileWithNavigation(path);
        if (!doc || !doc->m_isModelDocument || !m_korvo->ViewOf(*doc)) return nullptr;
        Frame().show();
        m_korvo->ViewOf(*doc)->resize(700, 700);
        CDrawMekon2DOptions& o = doc->m_modelOptions;
        o.m_XScale = unit, o.m_YScale = -unit, o.m_XOffset = 20, o.m_YOffset = 300, o.m_Rotation = 0;
        return doc;
    }

    std::filesystem::path m_folder, m_previousDir;
    std::unique_ptr<korvo::Profile> m_profile;
    ViewPrompts m_prompts;
    std::unique_ptr<KorvoApplication> m_korvo;
    CKorvoDoc* m_doc = nullptr;
};

QRgb Grey(int v) { return qRgb(v, v, v); }

QRgb EdgeColour(const CDrawMekon2DOptions& options, double tension) {
    const std::uint32_t c = MekonColour::TintMedium(
        MekonColour::ScaleColor(tension, options, MekonColour::Scale::Edge, MekonColour::Variant::SplitNoDeadColour));
    return qRgb(MekonColour::Red(c), MekonColour::Green(c), MekonColour::Blue(c));
}

void SendMouse(QWidget* canvas, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseMove ? Qt::MouseButtons() : Qt::MouseButtons(button), Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &event);
}

}  // namespace

TEST_F(ViewTest, ImageMeshAndModelInTensionColoursDrawnAndSaved) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    const CImageEntry* entry = m_doc->GetCurrentEntry();
    ASSERT_TRUE(entry->m_pImage);
    ASSERT_TRUE(entry->m_pModel) << "the image's model file was not loaded";
    ASSERT_EQ(entry->m_ObjectData.m_points.size(), 4u);

    // A layer over it: a straight blue curve through three points along row 8.
    auto layer = std::make_unique<CLayerData>();
    layer->m_points = {Vector2(50, 8), Vector2(70, 8), Vector2(90, 8)};
    layer->m_pointIds = {1, 2, 3};
    layer->m_colour = 0xFF0000;
    const int slot = m_doc->m_currentIndex;
    ASSERT_LT(slot, static_cast<int>(m_doc->m_layerMaps.size()));
    m_doc->m_layerMaps[static_cast<std::size_t>(slot)][1] = std::move(layer);

    const QImage drawing = view->RenderDrawing();
    const std::string picture = (m_folder / "view.png").string();
    ASSERT_TRUE(drawing.save(QString::fromStdString(picture)));
    if (const char* keep = std::getenv("KORVO_KEEP_SCREENSHOT")) drawing.scaled(384, 256).save(keep);
    const QImage saved(QString::fromStdString(picture));
    ASSERT_EQ(saved.size(), QSize(96, 64));
    const Image& image = *entry->m_pImage;
    const CDrawMekon2DOptions& options = m_doc->m_modelOptions;
    struct Sample {
        int x, y;
        QRgb expected;
        const char* what;
    };
    const QRgb yellow = qRgb(255, 255, 0);   // the mesh's edges
    const Sample samples[] = {
        {90, 5, Grey(image.Get(90, 5)), "the image where nothing is drawn over it"},
        {60, 8, qRgb(0, 0, 255), "the layer's curve"},
        {80, 8, qRgb(0, 0, 255), "the layer's curve further on"},
        {60, 12, Grey(image.Get(60, 12)), "beside the layer's curve"},
        {0, 0, Grey(image.Get(0, 0)), "the image in the top-left corner (no empty band drawn)"},
        {18, 44, yellow, "a side of the mesh's polygon"},
        {28, 52, yellow, "another side of the polygon"},
        {8, 41, qRgb(255, 255, 255), "the circle of a mesh point (white)"},
        {60, 42, EdgeColour(options, 20), "the shared edge, tension 20"},
        {70, 30, EdgeColour(options, 170), "the top edge of the right cell, tension 170"},
        {80, 42, EdgeColour(options, 220), "the right edge, tension 220"},
        {50, 30, EdgeColour(options, -30), "the top edge of the left cell, tension -30"},
    };
    for (const Sample& s : samples)
        EXPECT_EQ(saved.pixel(s.x, s.y) & 0xFFFFFF, s.expected & 0xFFFFFF) << s.what << " at " << s.x << "," << s.y;
    // The cells' insides show the image: only outlines are drawn.
    EXPECT_EQ(saved.pixel(50, 42) & 0xFFFFFF, Grey(image.Get(50, 42)) & 0xFFFFFF);
}

TEST_F(ViewTest, SwitchesLeaveOutTheModelAndTheMesh) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    const Image& image = *m_doc->GetCurrentEntry()->m_pImage;
    auto modelShows = [&] { return (view->RenderDrawing().pixel(60, 42) & 0xFFFFFF) != (Grey(image.Get(60, 42)) & 0xFFFFFF); };
    auto meshShows = [&] { return (view->RenderDrawing().pixel(18, 44) & 0xFFFFFF) != (Grey(image.Get(18, 44)) & 0xFFFFFF); };
    ASSERT_TRUE(modelShows());
    ASSERT_TRUE(meshShows());

    // "MekonData" of the View menu, with its check mark.
    Frame().UpdateCommandStates();
    QAction* mekonData = Frame().CommandAction(KorvoCommandId::kShowMekonData);
    ASSERT_NE(mekonData, nullptr);
    EXPECT_TRUE(mekonData->isEnabled());
    EXPECT_TRUE(mekonData->isChecked());
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kShowMekonData));
    EXPECT_FALSE(mekonData->isChecked());
    EXPECT_FALSE(modelShows());
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kShowMekonData));
    EXPECT_TRUE(modelShows());

    GlobalSettings& g = m_korvo->App().m_GlobalSettings;
    g.m_bShowModels = false;
    EXPECT_FALSE(modelShows());
    EXPECT_TRUE(meshShows());
    g.m_bShowModels = true;
    g.m_bOverlayObjectData = false;
    EXPECT_FALSE(meshShows());
    EXPECT_TRUE(modelShows());
    // The layers' switch.
    auto layer = std::make_unique<CLayerData>();
    layer->m_points = {Vector2(50, 8), Vector2(90, 8)};
    layer->m_pointIds = {1, 2};
    layer->m_colour = 0xFF0000;
    m_doc->m_layerMaps[static_cast<std::size_t>(m_doc->m_currentIndex)][1] = std::move(layer);
    EXPECT_EQ(view->RenderDrawing().pixel(60, 8) & 0xFFFFFF, 0x0000FFu);
    g.m_bOverlayLayers = false;
    EXPECT_EQ(view->RenderDrawing().pixel(60, 8) & 0xFFFFFF, Grey(image.Get(60, 8)) & 0xFFFFFF);
    g.m_bOverlayLayers = true;
    // "Polygons" switches the mesh's lines off on their own.
    g.m_bOverlayObjectData = true;
    EXPECT_TRUE(Frame().RunCommand(32773));
    EXPECT_FALSE(meshShows());
}

TEST_F(ViewTest, PixelUnderTheMouseInTheStatusBarEmptyOutsideTheImage) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    Frame().show();
    // Nothing selectable: the second half of the status text (the item under the mouse) stays
    // empty.
    m_doc->m_settings.m_nSelectionKind = 0;
    QWidget* canvas = view->widget();
    const Image& image = *m_doc->GetCurrentEntry()->m_pImage;
    SendMouse(canvas, QEvent::MouseMove, {90, 5});
    const QString expected = QString("  (90,5)  %1").arg(image.Get(90, 5));
    EXPECT_EQ(view->PixelText(), expected);
    EXPECT_EQ(Status(), expected + "\t");
    // At zoom 2 the same pixel is under (181, 11).
    m_doc->m_settings.m_dZoomX = m_doc->m_settings.m_dZoomY = 2.0;
    SendMouse(canvas, QEvent::MouseMove, {181, 11});
    EXPECT_EQ(view->PixelText(), expected);
    for (const QPoint outside : {QPoint(192, 5), QPoint(5, 128), QPoint(-1, 3)}) {
        SendMouse(canvas, QEvent::MouseMove, outside);
        EXPECT_EQ(view->PixelText(), "") << outside.x() << "," << outside.y();
        EXPECT_EQ(Status(), "\t");
    }
}

TEST_F(ViewTest, SlideshowFromTheMenuAndToolbar) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    Frame().UpdateCommandStates();
    for (int id : {KorvoCommandId::kPlay, KorvoCommandId::kStop, KorvoCommandId::kFaster, KorvoCommandId::kSlower}) {
        ASSERT_NE(Frame().CommandAction(id), nullptr) << id;
        EXPECT_TRUE(Frame().CommandAction(id)->isEnabled()) << id;
    }
    float& period = m_doc->m_settings.m_fSlideShowPeriod;
    ASSERT_FLOAT_EQ(period, 0.2f);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kFaster));
    EXPECT_EQ(period, 0.0f);
    EXPECT_TRUE(view->IsPlaying());
    EXPECT_EQ(view->SlideShowInterval(), 1);   // never a 0 ms timer that starves the window
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kStop));
    EXPECT_FALSE(view->IsPlaying());
    period = 0.2f;
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSlower));
    EXPECT_EQ(view->SlideShowInterval(), 300);
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kStop));
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kPlay));
    EXPECT_TRUE(view->IsPlaying());
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kStop));
    EXPECT_FALSE(view->IsPlaying());
}

// The slideshow over a set with a file that cannot be read (300 bytes of noise) comes to that
// file, says so once (the message held open a while, as a user reads it) and goes on to the
// end of the set. Going round the set again, it passes the file without another message. (It
// stopped before the file for good, the message back at every tick.)
TEST_F(ViewTest, TheSlideshowPassesAFileThatCannotBeReadAfterOneMessage) {
    const std::filesystem::path set = m_folder / "set";
    for (int k : {1, 3, 4}) WriteGreyImage(set / ("b-00" + std::to_string(k) + ".tif"), 40 * k);
    WriteNoise(set / "b-002.tif");

    m_doc = m_korvo->App().OpenFileWithNavigation((set / "b-001.tif").string());
    ASSERT_NE(m_doc, nullptr);
    CKorvoView* view = m_korvo->ViewOf(*m_doc);
    ASSERT_NE(view, nullptr);
    Settings& s = m_doc->m_settings;
    s.m_fSlideShowPeriod = 0.05f;
    s.m_nSlideShowMode = CSlideShowSettingsDlg::kPlayOnce;
    s.m_nSlideShowDirection = CSlideShowSettingsDlg::kForward;
    // The message stays open for some 8 periods of the slideshow.
    std::vector<std::string> whileOpen;
    m_prompts.whileShown = [&](const std::string&) {
        const int position = m_doc->GetImagePosition();
        PumpUntil([] { return false; }, 400);
        whileOpen.push_back(m_doc->GetTitle() + (m_doc->GetImagePosition() == position ? "" : " moved"));
    };
    std::vector<std::string> shown;
    const QMetaObject::Connection following =
        QObject::connect(view, &CKorvoView::titleChanged, view, [&] { shown.push_back(m_doc->GetTitle()); });
    struct Unhook {
        std::function<void()> undo;
        ~Unhook() { undo(); }
    } unhook{[&] {
        QObject::disconnect(following);
        m_prompts.whileShown = nullptr;
        view->OnStop();
    }};
    view->OnPlay();
    EXPECT_TRUE(PumpUntil([&] { return m_doc->GetTitle() == "b-004.tif"; }, 10000)) << m_doc->GetTitle();
    PumpUntil([] { return false; }, 300);   // played once: it stays at the end
    EXPECT_EQ(shown, (std::vector<std::string>{"b-002.tif", "b-003.tif", "b-004.tif"}));
    ASSERT_EQ(m_prompts.Messages().size(), 1u) << m_prompts.Messages().back();
    EXPECT_NE(m_prompts.Messages()[0].find("The image could not be read: " + (set / "b-002.tif").string()),
              std::string::npos)
        << m_prompts.Messages()[0];
    EXPECT_EQ(whileOpen, std::vector<std::string>{"b-001.tif"});

    // Round the set again: the file is passed without a message.
    shown.clear();
    s.m_nSlideShowMode = CSlideShowSettingsDlg::kContinuous;
    EXPECT_TRUE(PumpUntil([&] { return shown.size() >= 3; }, 10000));
    view->OnStop();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
              (std::vector<std::string>{"b-001.tif", "b-002.tif", "b-003.tif"}));
    EXPECT_EQ(m_prompts.Messages().size(), 1u) << m_prompts.Messages().back();
}

// The "Voronoi Interface" opened by the command, answered with Enter (generate and close).
static void PressEnterInNextDialog() {
    QTimer::singleShot(50, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
}

TEST_F(ViewTest, GenerateVoronoi2DDrawsATissueAndAFailureKeepsTheModel) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    Frame().UpdateCommandStates();
    QAction* generate = Frame().CommandAction(KorvoCommandId::kGenerateVoronoi2D);
    ASSERT_NE(generate, nullptr);
    EXPECT_EQ(generate->text(), "Generate Voronoi2D");
    EXPECT_TRUE(generate->isEnabled());
    const QImage before = view->RenderDrawing();

    // Too wide a spacing: refused with the reason, the entry keeps its model.
    CMekonData* old = m_doc->GetCurrentEntry()->m_pModel.get();
    m_doc->m_voronoiParameters.SetSpacing(400.0);
    m_doc->m_voronoiParameters.SetMaxTries(100);
    PressEnterInNextDialog();
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kGenerateVoronoi2D));
    EXPECT_EQ(m_doc->GetCurrentEntry()->m_pModel.get(), old);
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_NE(m_prompts.Messages()[0].find("Error: Number of forming points too great for mesh with seed 2020"),
              std::string::npos)
        << m_prompts.Messages()[0];

    m_doc->m_voronoiParameters = Voronoi2DParameters();
    PressEnterInNextDialog();
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kGenerateVoronoi2D));
    const CMekonData* model = m_doc->GetCurrentEntry()->m_pModel.get();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->CountCells(false, false, ""), 200);
    EXPECT_EQ(m_prompts.Messages().size(), 1u) << "no further message";
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_EQ(m_doc->m_isModelDocument, 1);
    const QImage after = view->RenderDrawing();
    EXPECT_NE(before, after) << "the tissue is drawn";

    // "Random Seed": each generation draws the next seed from the last, so the sequence of
    // tissues repeats from the same starting seed.
    m_doc->m_voronoiParameters.SetRandomSeed(true);
    std::vector<int> seeds;
    for (int k = 0; k < 2; ++k) {
        PressEnterInNextDialog();
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kGenerateVoronoi2D));
        seeds.push_back(m_doc->m_voronoiParameters.GetSeed());
        EXPECT_EQ(m_doc->GetCurrentEntry()->m_pModel->m_pVoronoi2D->Seed, seeds.back());
    }
    EXPECT_NE(seeds[0], 2020);
    EXPECT_NE(seeds[0], seeds[1]);
    m_doc->m_voronoiParameters.SetSeed(2020);
    PressEnterInNextDialog();
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kGenerateVoronoi2D));
    EXPECT_EQ(m_doc->m_voronoiParameters.GetSeed(), seeds[0]);
}

// A large tissue is made on a worker under the progress window; its Cancel leaves the model.
TEST_F(ViewTest, GenerateVoronoi2DOfALargeTissueRunsUnderProgressAndCancelKeepsTheModel) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    Voronoi2DParameters& record = m_doc->m_voronoiParameters;
    record.SetSpacing(12.0);
    record.SetNumberOfCells(2000);
    CMekonData* old = m_doc->GetCurrentEntry()->m_pModel.get();
    m_korvo->App().m_prepareProgress = [](ProgressState& state) { state.CancelAtPos(1); };
    PressEnterInNextDialog();
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kGenerateVoronoi2D));
    EXPECT_EQ(m_doc->GetCurrentEntry()->m_pModel.get(), old);
    EXPECT_TRUE(m_prompts.Messages().empty()) << "a cancel is no failure";

    int steps = 0;
    m_korvo->App().m_prepareProgress = [&steps](ProgressState& state) { state.CancelAtPos(-1), ++steps; };
    PressEnterInNextDialog();
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kGenerateVoronoi2D));
    m_korvo->App().m_prepareProgress = nullptr;
    EXPECT_EQ(steps, 1);
    ASSERT_NE(m_doc->GetCurrentEntry()->m_pModel, nullptr);
    EXPECT_EQ(m_doc->GetCurrentEntry()->m_pModel->CountCells(false, false, ""), 2000);
}

// Each Generate of the cell-sorting window clears the document's flag that the edge widths
// have their scale, so the next drawing takes the new model's (they kept the first model's).
TEST_F(ViewTest, SortingWindowGenerateTakesTheEdgeWidthScaleOfTheNewModel) {
    ASSERT_NE(OpenFixture(), nullptr);
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSortingGenerate));
    auto* window = qobject_cast<SortingSimWindow*>(Frame().ToolWindowOf(CMainFrame::ToolWindow::SortingSim));
    ASSERT_NE(window, nullptr);
    m_doc->m_widthRangesSet = true;
    m_doc->m_modelOptions.m_TonusWidthMin = m_doc->m_modelOptions.m_TonusWidthMax = -7.0;
    qobject_cast<QPushButton*>(window->Field("Generate"))->click();
    ASSERT_NE(m_doc->GetCurrentEntry()->m_pModel, nullptr);
    EXPECT_FALSE(m_doc->m_widthRangesSet && m_doc->m_modelOptions.m_TonusWidthMax == -7.0);
}

// "Generate" of the Sorting menu opens the cell-sorting window once; its Generate makes a
// typed tissue, Run writes the run into its folder, loads it back and starts the engine, Stop
// ends it; a run name that would leave the output folder is refused and nothing is written.
TEST_F(ViewTest, SortingWindowGeneratesRunsAndStopsACellSortingRun) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSortingGenerate));
    auto* window = qobject_cast<SortingSimWindow*>(Frame().ToolWindowOf(CMainFrame::ToolWindow::SortingSim));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSortingGenerate));
    EXPECT_EQ(Frame().ToolWindowOf(CMainFrame::ToolWindow::SortingSim), window) << "opened once";
    EXPECT_EQ(window->windowTitle(), "Cell Sorting Setup");
    EXPECT_EQ(window->Record().m_OutputFolder, CSortingSimDlg::DefaultOutputFolder());

    const std::filesystem::path out = m_folder / "runs";
    qobject_cast<QLineEdit*>(window->Field("Output Directory"))->setText(QString::fromStdString(out.string()));
    qobject_cast<QLineEdit*>(window->Field("Test Name"))->setText("../x");
    qobject_cast<QPushButton*>(window->Field("Run"))->click();
    EXPECT_EQ(m_prompts.Messages().back(), "First Generate or Load a mesh");
    qobject_cast<QPushButton*>(window->Field("Generate"))->click();
    const CMekonData* model = m_doc->GetCurrentEntry()->m_pModel.get();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->CountCells(false, false, ""), 50);
    EXPECT_EQ(model->CountCells(false, true, "TypeA") + model->CountCells(false, true, "TypeB"), 50);
    if (const char* dir = std::getenv("KORVO_SCREENSHOT_DIR")) {
        window->grab().save(QString(dir) + "/sorting_window.png");
        Frame().grab().save(QString(dir) + "/sorting_frame.png");
    }
    const std::size_t before = m_prompts.Messages().size();
    EXPECT_FALSE(window->Run());
    ASSERT_EQ(m_prompts.Messages().size(), before + 1);
    EXPECT_NE(m_prompts.Messages().back().find("path separator"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "x"));

    qobject_cast<QLineEdit*>(window->Field("Test Name"))->setText("MyRun001");
    window->Record().m_NumSteps = 3;
    qobject_cast<QLineEdit*>(window->Field("Num Steps"))->setText("3");
    auto emptySlots = [this] { return std::count(m_doc->m_entries.begin(), m_doc->m_entries.end(), nullptr); };
    const auto emptyBefore = emptySlots();
    const std::size_t slotsBefore = m_doc->m_entries.size();
    EXPECT_TRUE(window->Run()) << (m_prompts.Messages().empty() ? "" : m_prompts.Messages().back());
    const std::filesystem::path file = out / "MyRun001" / "MyRun001.txt";
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->Field("Test Name"))->text(), "MyRun002");
    EXPECT_EQ(m_doc->GetCurrentEntry()->m_strName.find("MyRun001"), 0u);
    (void)emptyBefore;
    (void)slotsBefore;
    EXPECT_TRUE(m_doc->m_navigationOn);
    EXPECT_TRUE(view->IsPlaying());
    qobject_cast<QPushButton*>(window->Field("Stop"))->click();
    for (int k = 0; k < 400 && Frame().IsSimulationRunning(); ++k) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_FALSE(Frame().IsSimulationRunning());
    view->OnStop();
    // Loading the run back puts its entry in the current one's place: no empty slot is added.
    const auto emptyNow = emptySlots();
    const std::size_t slotsNow = m_doc->m_entries.size();
    window->Record().m_AB = 7.0;
    window->Record().m_NumSteps = 99;
    auto* runs = qobject_cast<QComboBox*>(window->Field("Load a Mesh"));
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->count(), 1);
    EXPECT_EQ(runs->itemText(0), "MyRun001");
    ASSERT_TRUE(window->LoadRun("MyRun001"));
    EXPECT_EQ(window->Record().m_AB, 2.0) << "the tensions come back from the run's model";
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->Field("A-B"))->text(), "2");
    EXPECT_GE(window->Record().m_NumSteps, 0);
    EXPECT_LE(window->Record().m_NumSteps, 3);
    EXPECT_EQ(emptySlots(), emptyNow);
    EXPECT_EQ(m_doc->m_entries.size(), slotsNow);
    ASSERT_NE(m_doc->GetCurrentEntry()->m_pModel, nullptr);
    EXPECT_EQ(m_doc->GetCurrentEntry()->m_pModel->CountCells(false, false, ""), 50);
}

// Run into an output folder that already holds a run of the typed name asks, offering the
// next free name: No writes nothing, Yes runs under that name; the earlier run's files stay
// as they were either way. Before, the new run was written over the old one's model and first
// snapshots and appended to its step table.
TEST_F(ViewTest, SortingRunIntoAnEarlierRunsFolderOffersTheNextFreeName) {
    ASSERT_NE(OpenFixture(), nullptr);
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSortingGenerate));
    auto* window = qobject_cast<SortingSimWindow*>(Frame().ToolWindowOf(CMainFrame::ToolWindow::SortingSim));
    ASSERT_NE(window, nullptr);
    const std::filesystem::path out = m_folder / "runs";
    const std::filesystem::path old = out / "MyRun001";
    std::filesystem::create_directories(old);
    const std::pair<const char*, const char*> earlier[] = {
        {"MyRun001.txt", "old model"}, {"MyRun001.000020.0000.txt", "old snapshot"}, {"MyRun001.xls", "old steps\n"}};
    for (const auto& [name, text] : earlier) std::ofstream(old / name) << text;
    qobject_cast<QLineEdit*>(window->Field("Output Directory"))->setText(QString::fromStdString(out.string()));
    qobject_cast<QPushButton*>(window->Field("Generate"))->click();
    qobject_cast<QLineEdit*>(window->Field("Test Name"))->setText("MyRun001");
    qobject_cast<QLineEdit*>(window->Field("Num Steps"))->setText("2");

    m_prompts.ClearHistory();
    m_prompts.QueueAnswer(korvo::PromptAnswer::No);
    EXPECT_FALSE(window->Run());
    ASSERT_EQ(m_prompts.History().size(), 1u);
    EXPECT_EQ(m_prompts.History()[0].buttons, korvo::PromptButtons::YesNo);
    EXPECT_NE(m_prompts.History()[0].text.find("already holds MyRun001"), std::string::npos) << m_prompts.History()[0].text;
    EXPECT_NE(m_prompts.History()[0].text.find("Run as MyRun002 instead?"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out / "MyRun002"));
    EXPECT_FALSE(Frame().IsSimulationRunning());

    m_prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    EXPECT_TRUE(window->Run()) << (m_prompts.Messages().empty() ? "" : m_prompts.Messages().back());
    EXPECT_TRUE(std::filesystem::exists(out / "MyRun002" / "MyRun002.txt"));
    qobject_cast<QPushButton*>(window->Field("Stop"))->click();
    for (int k = 0; k < 400 && Frame().IsSimulationRunning(); ++k) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_FALSE(Frame().IsSimulationRunning());
    for (const auto& [name, text] : earlier) {
        std::ifstream in(old / name, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, text) << name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(old), std::filesystem::directory_iterator()), 3);
}

TEST_F(ViewTest, ARubberBandInTheZoomOperationZoomsToItThenTheOperationReturns) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    Frame().show();
    view->resize(400, 400);
    Settings& s = m_doc->m_settings;
    s.m_nEditOperation = 5;
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kZoomRubberband));
    EXPECT_EQ(s.m_nEditOperation, CKorvoView::kZoomEditOperation);
    QWidget* canvas = view->widget();
    const int w = view->viewport()->width(), h = view->viewport()->height();
    // A band twice as wide as tall: the smaller of the two ratios.
    SendMouse(canvas, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseMove, {50, 30});
    SendMouse(canvas, QEvent::MouseButtonRelease, {50, 30}, Qt::LeftButton);
    const double f = std::min(h / 20.0, w / 40.0);
    EXPECT_DOUBLE_EQ(s.m_dZoomX, f);
    EXPECT_DOUBLE_EQ(s.m_dZoomY, f);
    EXPECT_EQ(s.m_dPrevZoomX, 1.0);
    EXPECT_EQ(m_doc->m_drawWidth, static_cast<int>(96 * f));
    EXPECT_EQ(m_doc->m_modelOptions.m_XScale, f);   // the model follows the zoom
    EXPECT_EQ(s.m_nEditOperation, 5);
    // A band without height changes nothing, and the operation still comes back.
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kZoomRubberband));
    SendMouse(canvas, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseButtonRelease, {60, 10}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.m_dZoomX, f);
    EXPECT_EQ(s.m_nEditOperation, 5);
    // Outside the zoom operation a drag zooms nothing.
    SendMouse(canvas, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    SendMouse(canvas, QEvent::MouseButtonRelease, {30, 20}, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.m_dZoomX, f);
}

TEST_F(ViewTest, AnInconsistentMeshIsReportedOncePerChangeInTheStatusBarAndLog) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    static std::vector<std::string> lines;
    lines.clear();
    MessageLog::Create((m_folder / "view.txt").string(), [](std::string line, std::int32_t) { lines.push_back(line); }, 0);
    objectdata& mesh = m_doc->GetCurrentEntry()->m_ObjectData;
    mesh.m_edges[9] = ZEdge{9, 1, 77};   // names a point the mesh lacks
    Frame().statusBar()->clearMessage();
    view->RenderDrawing();
    EXPECT_EQ(Status(), "Inconsistant Mesh DrawLines");
    Frame().statusBar()->clearMessage();
    view->RenderDrawing();
    view->RenderDrawing();
    EXPECT_EQ(Status(), "");   // the same mesh: said once
    mesh.m_edges[10] = ZEdge{10, 2, 78};
    view->RenderDrawing();
    EXPECT_EQ(Status(), "Inconsistant Mesh DrawLines");
    EXPECT_TRUE(m_prompts.Messages().empty());   // never a box in the middle of a paint
    lines.erase(std::remove(lines.begin(), lines.end(), "New Log File \n"), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Inconsistant Mesh DrawLines\n", "Inconsistant Mesh DrawLines\n"}));
    MessageLog::Create((m_folder / "after.txt").string(), nullptr, 0);
}

TEST_F(ViewTest, SaveAsWritesThePictureTheImageAndTheModelMovie) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    // The picture as SVG; a ".wmf" name gets ".svg", which is told.
    m_prompts.QueuePath(m_folder / "picture.wmf");
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSaveAs));
    const std::filesystem::path svg = m_folder / "picture.svg";
    ASSERT_TRUE(std::filesystem::exists(svg));
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_EQ(m_prompts.Messages()[0].rfind("Save As: written to " + svg.string(), 0), 0u) << m_prompts.Messages()[0];
    QFile file(QString::fromStdString(svg.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("<image") || text.contains("<path") || text.contains("<polyline")) << text.left(400).toStdString();
    // The image as TIFF (quality 100, the application's compression).
    m_prompts.QueuePath(m_folder / "copy.tif");
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSaveAs));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "copy.tif"));
    // A movie of the document's images with their names and digitisations drawn over them.
    AviSettings& avi = m_korvo->App().m_AviSettings;
    avi.m_nCodec = 0;
    avi.m_nBinning = 1;
    avi.m_nFrameRate = 3;
    avi.m_bShowTitles = 1;
    avi.m_bShowDigitisation = 1;
    m_prompts.QueuePath(m_folder / "images.avi");
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSaveAs));
    korvo::testing::ExpectVideo(m_folder / "images.avi", "rawvideo", 96, 64, 3, 1);
    // The picture rendered into an image file.
    std::string error;
    ASSERT_TRUE(view->ExportViewImage((m_folder / "picture.png").string(), true, true, false, error)) << error;
    const QImage png(QString::fromStdString((m_folder / "picture.png").string()));
    EXPECT_EQ(png.size(), QSize(96, 64));
    EXPECT_TRUE(png.isGrayscale());
    EXPECT_EQ(m_prompts.Messages().size(), 1u) << m_prompts.Messages().back();
}

TEST_F(ViewTest, SaveAsOfAModelDocumentWritesAMovieOfItsModels) {
    ExampleModel example("view_movie");
    const std::string second = (example.Folder() / "moved.txt").string();
    std::filesystem::copy_file(example.Path(), second);
    CKorvoDoc* doc = m_korvo->App().OpenFileWithNavigation(example.Path());
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_isModelDocument, 1);
    ASSERT_GE(doc->LoadImageFile(second), 0);
    ASSERT_EQ(doc->GetEntryCount(), 2);
    QMdiArea& mdi = *Frame().MdiArea();
    mdi.setActiveSubWindow(mdi.subWindowList().front());
    ASSERT_EQ(m_korvo->ActiveDocument(), doc);
    AviSettings& avi = m_korvo->App().m_AviSettings;
    avi.m_nCodec = 0;
    avi.m_nFrameRate = 5;
    avi.m_nOutputSize = 200;
    const double scale = doc->m_modelOptions.m_XScale;
    m_prompts.QueuePath(m_folder / "models.avi");
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSaveAs));
    ASSERT_TRUE(m_prompts.Messages().empty()) << m_prompts.Messages().front();
    const auto info = korvo::testing::ProbeVideo(m_folder / "models.avi");
    EXPECT_EQ(info.count("codec_name") ? info.at("codec_name") : "", "rawvideo");
    EXPECT_EQ(info.count("width") ? info.at("width") : "", "200");
    EXPECT_EQ(info.count("nb_read_frames") ? info.at("nb_read_frames") : "", "2");
    EXPECT_EQ(doc->m_modelOptions.m_XScale, scale);   // the view's transform is back

    // The current model written as a model file under any other name.
    m_prompts.QueuePath(m_folder / "copy.txt");
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSaveAs));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "copy.txt"));
    // A movie that cannot be made is told.
    avi.m_nOutputSize = 0;
    m_prompts.QueuePath(m_folder / "none.avi");
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSaveAs));
    ASSERT_EQ(m_prompts.Messages().size(), 1u);
    EXPECT_NE(m_prompts.Messages().front().find("none.avi"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "none.avi"));
}

TEST_F(ViewTest, AModelOfNoWidthOrHeightIsFittedWithoutDividingByZero) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> nodes;
    };
    // The fit fills the drawing less its margins with the extent the model has, or scale 1.
    const Case cases[] = {
        {"one node", {{3, 4}}},
        {"a row of nodes", {{0, 2}, {4, 2}, {8, 2}}},
        {"a column of nodes", {{1, 0}, {1, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMekonData model;
        cell2dtest::PrepareModel(model);
        int id = 0;
        for (const auto& [x, y] : c.nodes) cell2dtest::AddNode(model, ++id, x, y);
        const std::string path = (m_folder / (std::string("line") + std::to_string(c.nodes.size()) + ".txt")).string();
        std::string error;
        ASSERT_EQ(WriteModelFile(model, path, false, &error), 1) << error;
        CKorvoDoc* doc = m_korvo->App().OpenFileWithNavigation(path);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->m_isModelDocument, 1);
        const CDrawMekon2DOptions& o = doc->m_modelOptions;
        const double margin = 0.1 * doc->m_drawWidth;
        const double width = std::fabs(c.nodes.back().first - c.nodes.front().first);
        const double height = std::fabs(c.nodes.back().second - c.nodes.front().second);
        const double expected = width > 0   ? (doc->m_drawWidth - 2 * margin) / width
                                : height > 0 ? (doc->m_drawHeight - 2 * margin) / height
                                             : 1.0;
        EXPECT_TRUE(std::isfinite(o.m_XScale) && std::isfinite(o.m_YScale) && std::isfinite(o.m_XOffset) &&
                    std::isfinite(o.m_YOffset));
        EXPECT_DOUBLE_EQ(o.m_XScale, expected);
        EXPECT_DOUBLE_EQ(o.m_YScale, -expected);
        EXPECT_FALSE(doc->m_settings.m_bFitModel);   // the fit is done once
        m_korvo->App().CloseDocument(doc);
    }
}

namespace {
// Counts the key releases that reach a widget.
class KeyReleaseCounter : public QObject {
public:
    int m_count = 0;
    int m_lastKey = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            ++m_count;
            m_lastKey = static_cast<QKeyEvent*>(event)->key();
        }
        return QObject::eventFilter(watched, event);
    }
};
}   // namespace

// The cell types of a sorting tissue are drawn from the clock, on Generate and on "Apply":
// two sessions (the random source as at start-up) at different times get different types, and
// the same time gives the same tissue and types whatever was drawn before. The clock is the
// test's own.
TEST_F(ViewTest, SortingTypesAreDrawnFromTheClock) {
    ASSERT_NE(OpenFixture(), nullptr);
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSortingGenerate));
    auto* window = qobject_cast<SortingSimWindow*>(Frame().ToolWindowOf(CMainFrame::ToolWindow::SortingSim));
    ASSERT_NE(window, nullptr);
    unsigned now = 1000;
    window->Record().m_clock = [&now] { return now; };
    auto types = [this] {
        std::vector<std::string> byId;
        for (const auto& [id, element] : m_doc->GetCurrentEntry()->m_pModel->m_Elements)
            if (const auto* cell = dynamic_cast<const Cell2D*>(element.get())) byId.push_back(cell->m_CellType);
        return byId;
    };
    auto press = [window](const char* button) { qobject_cast<QPushButton*>(window->Field(button))->click(); };

    korvo::CrtSrand(1);   // the source as a session starts
    press("Generate");
    const std::vector<std::string> first = types();
    ASSERT_EQ(first.size(), 50u);
    korvo::CrtSrand(1);
    now = 2000;
    press("Generate");
    EXPECT_NE(types(), first);

    korvo::CrtSrand(12345);
    for (int k = 0; k < 7; ++k) korvo::CrtRand();
    now = 1000;
    press("Generate");
    EXPECT_EQ(types(), first);

    now = 3000;
    press("Apply");
    EXPECT_NE(types(), first);
    now = 1000;
    press("Apply");
    EXPECT_EQ(types(), first);
}

// "Generate" puts a new tissue in the model's place: with changes of the document not saved it
// asks first, and No keeps the model. Before, the model and its changes went without a word.
TEST_F(ViewTest, SortingGenerateAsksBeforeReplacingAModelWithChangesNotSaved) {
    ASSERT_NE(OpenFixture(), nullptr);
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSortingGenerate));
    auto* window = qobject_cast<SortingSimWindow*>(Frame().ToolWindowOf(CMainFrame::ToolWindow::SortingSim));
    ASSERT_NE(window, nullptr);
    const CMekonData* model = m_doc->GetCurrentEntry()->m_pModel.get();
    ASSERT_NE(model, nullptr);
    m_doc->SetModifiedFlag();
    const std::size_t messages = m_prompts.Messages().size();
    m_prompts.QueueAnswer(korvo::PromptAnswer::No);
    qobject_cast<QPushButton*>(window->Field("Generate"))->click();
    ASSERT_EQ(m_prompts.Messages().size(), messages + 1);
    EXPECT_NE(m_prompts.Messages().back().find("Cell Sorting Setup / Generate replaces the model of cells.tif"),
              std::string::npos)
        << m_prompts.Messages().back();
    EXPECT_EQ(m_doc->GetCurrentEntry()->m_pModel.get(), model);
    m_prompts.QueueAnswer(korvo::PromptAnswer::Yes);
    qobject_cast<QPushButton*>(window->Field("Generate"))->click();
    EXPECT_NE(m_doc->GetCurrentEntry()->m_pModel.get(), model);
}

// A seed whose forming points do not all find room gives no tissue: "Generate" failed now and
// then on the default settings. The clock here gives the seed 103, which gives none; the next
// draw of the source (seed 96374) gives the tissue, and the output window names the seed
// passed over.
TEST_F(ViewTest, SortingGenerateFollowsASeedWithoutTissueWithTheNextDraw) {
    ASSERT_NE(OpenFixture(), nullptr);
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSortingGenerate));
    auto* window = qobject_cast<SortingSimWindow*>(Frame().ToolWindowOf(CMainFrame::ToolWindow::SortingSim));
    ASSERT_NE(window, nullptr);
    window->Record().m_clock = [] { return 1700001329u; };
    std::string said;
    auto write = m_korvo->App().m_writeOutput;
    m_korvo->App().m_writeOutput = [&said, write](const std::string& text) {
        said += text;
        if (write) write(text);
    };
    const std::size_t messages = m_prompts.Messages().size();
    qobject_cast<QPushButton*>(window->Field("Generate"))->click();
    m_korvo->App().m_writeOutput = write;
    ASSERT_NE(m_doc->GetCurrentEntry()->m_pModel, nullptr);
    EXPECT_EQ(m_doc->GetCurrentEntry()->m_pModel->CountCells(false, false, ""), 50);
    EXPECT_EQ(m_prompts.Messages().size(), messages) << m_prompts.Messages().back();
    EXPECT_NE(said.find("Cell Sorting Setup: the seed 103 gave no tissue"), std::string::npos) << said;
    EXPECT_NE(said.find("the tissue is that of the seed 96374"), std::string::npos) << said;
}

// The cell-sorting window opens 800 pixels right of the main window, sets the view to pick
// cells (polygons, no selection rectangle, thin edges), paints and changes the colours of the
// three types, and passes its key releases on to the view.
TEST_F(ViewTest, SortingWindowPlacesItselfPicksCellsColoursTypesAndPassesKeysOn) {
    CKorvoView* view = OpenFixture();
    ASSERT_NE(view, nullptr);
    m_doc->m_settings.m_nSelectionKind = 1;
    m_doc->m_settings.m_bShowSelectionRect = true;
    m_doc->m_modelOptions.m_ElementLineThickness = 3;
    EXPECT_TRUE(Frame().RunCommand(KorvoCommandId::kSortingGenerate));
    auto* window = qobject_cast<SortingSimWindow*>(Frame().ToolWindowOf(CMainFrame::ToolWindow::SortingSim));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->pos(), Frame().pos() + QPoint(800, 0));
    EXPECT_EQ(m_doc->m_settings.m_nSelectionKind, 2);
    EXPECT_FALSE(m_doc->m_settings.m_bShowSelectionRect);
    EXPECT_EQ(m_doc->m_modelOptions.m_ElementLineThickness, 1);

    // Colours: painted at opening; OK keeps the new colour, Cancel keeps the old one.
    const char* const names[3] = {"Type A Color", "Type B Color", "Type C Color"};
    const QString painted[3] = {"rgb(107, 244, 58)", "rgb(249, 245, 57)", "rgb(61, 237, 241)"};
    for (int type = 0; type < 3; ++type) {
        auto* button = qobject_cast<QPushButton*>(window->Field(names[type]));
        ASSERT_NE(button, nullptr) << names[type];
        EXPECT_EQ(button->text(), "Color");
        EXPECT_TRUE(button->styleSheet().contains(painted[type])) << button->styleSheet().toStdString();
    }
    m_prompts.QueueColour(std::nullopt);
    qobject_cast<QPushButton*>(window->Field("Type B Color"))->click();
    EXPECT_EQ(window->Record().m_Colours[1][0], 249);
    m_prompts.QueueColour(0x00030201u);   // red 1, green 2, blue 3
    qobject_cast<QPushButton*>(window->Field("Type B Color"))->click();
    EXPECT_EQ(window->Record().m_Colours[1][0], 1);
    EXPECT_EQ(window->Record().m_Colours[1][1], 2);
    EXPECT_EQ(window->Record().m_Colours[1][2], 3);
    EXPECT_TRUE(qobject_cast<QPushButton*>(window->Field("Type B Color"))->styleSheet().contains("rgb(1, 2, 3)"));
    EXPECT_EQ(window->Record().m_Colours[0][0], 107) << "the other types keep theirs";

    // Key releases in the window reach the view.
    KeyReleaseCounter counter;
    view->installEventFilter(&counter);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    QCoreApplication::processEvents();
    view->removeEventFilter(&counter);
    EXPECT_EQ(counter.m_count, 1);
    EXPECT_EQ(counter.m_lastKey, Qt::Key_Right);
}

// A selected node dragged in a model document follows the pointer: where one model unit is
// 142 pixels, a drag of 123 pixels moves it 123/142 of a unit (not exactly 1), drags of 77
// and 37 pixels move it too (not at all before), and a drag up moves it up (y drawn upwards).
TEST_F(ViewTest, ANodeDraggedInAModelDocumentFollowsThePointer) {
    CKorvoDoc* doc = OpenDrawnModel("drag.txt", Vector2(2, 1), 142);
    ASSERT_NE(doc, nullptr);
    CKorvoView* view = m_korvo->ViewOf(*doc);
    Node& node = *doc->GetCurrentEntry()->m_pModel->FindNode(1);
    node.m_Selected = 1;
    doc->m_settings.m_nSelectionKind = 1;   // nodes
    doc->m_settings.m_nEditOperation = 1;   // move
    QWidget* canvas = view->widget();
    const struct {
        int dx, dy;
    } drags[] = {{123, 0}, {77, 0}, {37, 0}, {0, -123}, {-237, 77}};
    for (const auto& d : drags) {
        SCOPED_TRACE(testing::Message() << d.dx << ", " << d.dy);
        const double x0 = node.m_Current[0], y0 = node.m_Current[1];
        const QPoint from(20 + static_cast<int>(x0 * 142), 300 - static_cast<int>(y0 * 142));
        SendMouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // In two steps, as a pointer goes.
        SendMouse(canvas, QEvent::MouseMove, from + QPoint(d.dx / 2, d.dy / 2));
        SendMouse(canvas, QEvent::MouseMove, from + QPoint(d.dx, d.dy));
        SendMouse(canvas, QEvent::MouseButtonRelease, from + QPoint(d.dx, d.dy), Qt::LeftButton);
        EXPECT_NEAR(node.m_Current[0] - x0, d.dx / 142.0, 1e-9);
        EXPECT_NEAR(node.m_Current[1] - y0, -d.dy / 142.0, 1e-9);
    }
    EXPECT_TRUE(doc->IsModified());
}

namespace {

// A model document drawn at 50 pixels to the model unit (OpenDrawnModel): a digitisation point (x, y), the model's (x, -y), is drawn at pixel
// (20 + 50 x, 300 + 50 y), and the pixel (px, py) lies over the digitisation point
// ((px - 20) / 50, (py - 300) / 50).
constexpr double kUnit = 50.0, kLeft = 20.0, kTop = 300.0;

QPoint DrawnAt(double x, double y) {
    return {static_cast<int>(std::lround(kLeft + kUnit * x)), static_cast<int>(std::lround(kTop + kUnit * y))};
}

// The digitisation every pick starts from: a triangle (points 2, 3, 4, polygon 1, its three
// edges), a point 5 away from it, a triplet of centre 10 (arms 11 to 13) and, on the
// triangle, feature point 1 at a quarter along both sides from point 2 (selected).
void FillDigitisation(objectdata& mesh, FGrid& grid) {
    mesh.m_points.clear();
    mesh.m_edges.clear();
    mesh.m_polygons.clear();
    mesh.m_triplets.clear();
    mesh.m_multiEdges.clear();
    mesh.m_pointPolygons.clear();
    mesh.m_polygonInProgress.clear();
    mesh.m_pendingEdgePoint = mesh.m_highlightedPoint = mesh.m_previousHighlightedPoint = -1;
    mesh.m_highlightedEdge = mesh.m_previousHighlightedEdge = -1;
    mesh.m_highlightedPolygon = mesh.m_previousHighlightedPolygon = mesh.m_currentTriplet = -1;
    auto add = [&](int id, float x, float y) {
        ZPoint p;
        p.iden = id, p.x = x, p.y = y;
        mesh.m_points[id] = p;
    };
    add(2, 4, -2), add(3, 6, -2), add(4, 5, -4), add(5, 0, 4);
    add(10, 8, 2), add(11, 8, 1.6f), add(12, 7.6f, 2.2f), add(13, 8.4f, 2.2f);
    ZPoly triangle(1);
    triangle.pointIds = {2, 3, 4};
    mesh.m_polygons.push_back(triangle);
    mesh.CalculatePolyCentersAndAreas();
    mesh.SetPolygonReferenceAreas();
    mesh.AddAllPolygonEdges();
    mesh.RebuildPointPolygonIndex();
    mesh.m_triplets.emplace_back(10, 11, 12, 13);
    grid.Clear();
    AreaCoord2D feature;
    feature.iden = 1, feature.s = 0.25, feature.t = 0.25, feature.selected = true;
    feature.m_vertex0 = 2, feature.m_vertex1 = 3, feature.m_vertex2 = 4;
    grid.m_points.push_back(feature);
}

// Answers the grid dialog with one bay across and one down over the band.
class OneBayGrid : public DialogHost {
public:
    bool RunGridCreate(CGridCreateDlg& d) override {
        d.m_xBays = d.m_yBays = 1;
        return true;
    }
};

bool Joined(const objectdata& mesh, int a, int b) {
    return std::any_of(mesh.m_edges.begin(), mesh.m_edges.end(), [&](const auto& e) {
        return (e.second.first == a && e.second.second == b) || (e.second.first == b && e.second.second == a);
    });
}

}  // namespace

// Every pick of a model document's digitisation reads the pointer through the model's
// transform, where the digitisation is drawn: points, edges, polygons, triplets and feature
// points are added, selected, deleted and dragged under the pointer, an arrow key moves a
// point a screen pixel, "Add Point" adds one where the last click was and "Grid" fills the
// band drawn. Each tool is used with the mouse at the pixel where the item is drawn (50
// pixels to the unit); the digitisation's coordinates are read back. The clicks were read as
// image pixels: (220, 200) named the digitisation's (220, 200), far from point 2 drawn there,
// a point added there lay outside the drawing and a drag moved a point 50 units for 50 pixels.
TEST_F(ViewTest, AModelDocumentsDigitisationIsPickedWhereItIsDrawn) {
    CKorvoDoc* doc = OpenDrawnModel("picks.txt", Vector2(10, 6), kUnit);
    ASSERT_NE(doc, nullptr);
    CKorvoView* view = m_korvo->ViewOf(*doc);
    ASSERT_DOUBLE_EQ(doc->m_settings.m_dZoomX, 1.0);
    objectdata& mesh = doc->GetCurrentEntry()->m_ObjectData;
    FGrid& grid = m_korvo->App().m_FeatureGrid;
    QWidget* canvas = view->widget();
    auto click = [&](QPoint at) {
        SendMouse(canvas, QEvent::MouseMove, at);
        SendMouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
        SendMouse(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    };
    auto drag = [&](QPoint from, QPoint by) {
        SendMouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
        SendMouse(canvas, QEvent::MouseMove, from + by / 2);
        SendMouse(canvas, QEvent::MouseMove, from + by);
        SendMouse(canvas, QEvent::MouseButtonRelease, from + by, Qt::LeftButton);
    };
    // A click at a pixel lands within one pixel (1/50 of a unit) of it.
    constexpr double kPixel = 1.0 / kUnit + 1e-4;
    auto near = [&](int id, double x, double y, double tolerance) {
        const ZPoint* p = mesh.FindPoint(id);
        if (!p) return testing::AssertionFailure() << "point " << id << " is gone";
        if (std::fabs(p->x - x) > tolerance || std::fabs(p->y - y) > tolerance)
            return testing::AssertionFailure() << "point " << id << " at (" << p->x << ", " << p->y << "), not (" << x
                                               << ", " << y << ")";
        return testing::AssertionSuccess();
    };
    auto feature = [&]() -> AreaCoord2D {
        const std::vector<AreaCoord2D> placed = mesh.PlacedFeaturePoints();
        return placed.empty() ? AreaCoord2D() : placed.back();
    };
    enum { kNothingOp = 0, kMoveOp = 1, kDeleteOp = 2, kAddOp = 3, kInformationOp = 4, kSelectOp = 5 };
    enum { kPointKind = 1, kPolygonKind = 2, kFeatureKind = 4, kEdgeKind = 5, kTripletKind = 7 };
    const struct Row {
        const char* what;
        int kind, operation;
        std::function<void()> use;
        std::function<void()> check;
    } rows[] = {
        {"a click adds a point under the pointer", kPointKind, kAddOp, [&] { click({270, 175}); },
         [&] { EXPECT_TRUE(near(14, 5.0, -2.5, kPixel)); }},
        {"\"Add Point\" adds a point where the last click was", kPointKind, kNothingOp,
         [&] {
             click(DrawnAt(1, 1));
             EXPECT_TRUE(Frame().RunCommand(32943));   // "Add Point"
         },
         [&] { EXPECT_TRUE(near(14, 1, 1, kPixel)); }},
        {"\"Grid\" places its points at the corners of the band drawn", kPointKind, kNothingOp,
         [&] {
             drag(DrawnAt(1, 1), QPoint(100, 50));
             OneBayGrid answer;
             DialogHost& before = m_korvo->App().Dialogs();
             m_korvo->App().SetDialogs(&answer);
             EXPECT_TRUE(Frame().RunCommand(32863));   // "Grid"
             m_korvo->App().SetDialogs(&before);
         },
         [&] {
             ASSERT_EQ(mesh.m_points.size(), 12u);
             for (const auto& [x, y] : {std::pair(1.0, 1.0), {3.0, 1.0}, {1.0, 2.0}, {3.0, 2.0}})
                 EXPECT_TRUE(std::any_of(mesh.m_points.begin(), mesh.m_points.end(), [&](const auto& p) {
                     return std::fabs(p.second.x - x) <= kPixel && std::fabs(p.second.y - y) <= kPixel;
                 })) << x << ", " << y;
             // The grid's square: 2 x 1 units, its reference area the same.
             ASSERT_EQ(mesh.m_polygons.size(), 2u);
             EXPECT_NEAR(mesh.m_polygons.back().area, 2.0, 0.1);
             EXPECT_NEAR(mesh.m_polygons.back().area0, mesh.m_polygons.back().area, 1e-9);
         }},
        {"a click selects the point drawn under it", kPointKind, kSelectOp, [&] { click(DrawnAt(4, -2)); },
         [&] {
             EXPECT_TRUE(mesh.FindPoint(2)->selected);
             EXPECT_FALSE(mesh.FindPoint(3)->selected);
         }},
        {"a click deletes the point drawn under it", kPointKind, kDeleteOp, [&] { click(DrawnAt(4, -2)); },
         [&] {
             EXPECT_FALSE(mesh.PointExists(2));
             EXPECT_TRUE(mesh.PointExists(3));
         }},
        {"a band selects the points drawn in it", kPointKind, kSelectOp,
         [&] { drag(DrawnAt(4, -2) - QPoint(10, 10), QPoint(130, 20)); },
         [&] {
             EXPECT_TRUE(mesh.FindPoint(2)->selected);
             EXPECT_TRUE(mesh.FindPoint(3)->selected);
             EXPECT_FALSE(mesh.FindPoint(4)->selected);
             EXPECT_FALSE(mesh.FindPoint(5)->selected);
         }},
        {"a band deletes the points drawn in it", kPointKind, kDeleteOp,
         [&] { drag(DrawnAt(4, -2) - QPoint(10, 10), QPoint(130, 20)); },
         [&] {
             EXPECT_FALSE(mesh.PointExists(2));
             EXPECT_FALSE(mesh.PointExists(3));
             EXPECT_TRUE(mesh.PointExists(4));
         }},
        {"a selected point follows the pointer", kPointKind, kMoveOp,
         [&] {
             mesh.FindPoint(3)->selected = true;
             drag(DrawnAt(6, -2), QPoint(60, -36));
         },
         [&] {
             EXPECT_TRUE(near(3, 6 + 60 / kUnit, -2 - 36 / kUnit, 1e-4));
             EXPECT_TRUE(near(2, 4, -2, 0));   // the points not moved keep their exact place
             // (4, -2), (7.2, -2.72), (5, -4): 2.84 square units, in the digitisation's units.
             EXPECT_NEAR(mesh.m_polygons[0].area, 2.84, 1e-3);
         }},
        {"two clicks join the points drawn under them", kEdgeKind, kAddOp,
         [&] {
             click(DrawnAt(6, -2));
             click(DrawnAt(0, 4));
         },
         [&] { EXPECT_TRUE(Joined(mesh, 3, 5)); }},
        {"a click selects the edge drawn under it", kEdgeKind, kSelectOp, [&] { click(DrawnAt(5, -2)); },
         [&] {
             for (const auto& [id, e] : mesh.m_edges)
                 EXPECT_EQ(e.selected, (e.first == 2 && e.second == 3) || (e.first == 3 && e.second == 2)) << id;
         }},
        {"a click deletes the edge drawn under it", kEdgeKind, kDeleteOp, [&] { click(DrawnAt(5, -2)); },
         [&] {
             EXPECT_FALSE(Joined(mesh, 2, 3));
             EXPECT_TRUE(Joined(mesh, 3, 4));
         }},
        {"clicks draw a polygon through the points under them", kPolygonKind, kAddOp,
         [&] {
             for (const QPoint at : {DrawnAt(0, 4), DrawnAt(6, -2), DrawnAt(2, 3), DrawnAt(0, 4)}) click(at);
         },
         [&] {
             ASSERT_EQ(mesh.m_polygons.size(), 2u);
             const ZPoly& made = mesh.m_polygons.back();
             ASSERT_EQ(made.pointIds.size(), 3u);
             EXPECT_EQ(made.pointIds[0], 5);
             EXPECT_EQ(made.pointIds[1], 3);
             EXPECT_TRUE(near(made.pointIds[2], 2, 3, kPixel));
             // (0, 4), (6, -2), (2, 3): area 3 square units, its reference area too.
             EXPECT_NEAR(made.area, 3.0, 0.1);
             EXPECT_NEAR(made.area0, made.area, 1e-9);
             EXPECT_NEAR(mesh.m_polygons[0].area, 2.0, 1e-9);
         }},
        {"a click deletes the polygon drawn under it", kPolygonKind, kDeleteOp,
         [&] { click(DrawnAt(5, -8.0 / 3)); }, [&] { EXPECT_TRUE(mesh.m_polygons.empty()); }},
        {"a click selects the triplet drawn under it", kTripletKind, kSelectOp, [&] { click(DrawnAt(8, 2)); },
         [&] {
             ASSERT_EQ(mesh.m_triplets.size(), 1u);
             EXPECT_TRUE(mesh.m_triplets[0].selected);
         }},
        {"a click deletes the triplet drawn under it", kTripletKind, kDeleteOp, [&] { click(DrawnAt(8, 2)); },
         [&] {
             EXPECT_TRUE(mesh.m_triplets.empty());
             EXPECT_FALSE(mesh.PointExists(10));
         }},
        {"a band selects the triplets drawn in it", kTripletKind, kSelectOp,
         [&] { drag(DrawnAt(8, 2) - QPoint(15, 15), QPoint(30, 30)); },
         [&] {
             ASSERT_EQ(mesh.m_triplets.size(), 1u);
             EXPECT_TRUE(mesh.m_triplets[0].selected);
         }},
        {"an arrow key moves the point highlighted under the pointer a screen pixel", kTripletKind, kInformationOp,
         [&] {
             SendMouse(canvas, QEvent::MouseMove, DrawnAt(8, 1.6));
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
             QCoreApplication::sendEvent(view, &release);
         },
         [&] {
             EXPECT_TRUE(near(11, 8 + 1 / kUnit, 1.6, 1e-4));
             EXPECT_TRUE(near(10, 8, 2, 0));
         }},
        {"a click adds a feature point under the pointer", kFeatureKind, kAddOp,
         [&] {
             grid.m_points.clear();
             click({270, 175});
         },
         [&] {
             ASSERT_EQ(grid.m_points.size(), 1u);
             const AreaCoord2D at = feature();
             EXPECT_NEAR(at.x, 5.0, kPixel);
             EXPECT_NEAR(at.y, -2.5, kPixel);
         }},
        {"a click selects the feature point drawn under it", kFeatureKind, kSelectOp,
         [&] {
             grid.m_points[0].selected = false;
             click(DrawnAt(4.75, -2.5));
         },
         [&] { EXPECT_TRUE(grid.m_points[0].selected); }},
        {"a selected feature point follows the pointer", kFeatureKind, kMoveOp,
         [&] { drag(DrawnAt(4.75, -2.5), QPoint(10, -5)); },
         [&] {
             const AreaCoord2D at = feature();
             EXPECT_NEAR(at.x, 4.75 + 10 / kUnit, kPixel);
             EXPECT_NEAR(at.y, -2.5 - 5 / kUnit, kPixel);
         }},
        {"a click deletes the feature point drawn under it", kFeatureKind, kDeleteOp,
         [&] { click(DrawnAt(4.75, -2.5)); }, [&] { EXPECT_TRUE(grid.m_points.empty()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FillDigitisation(mesh, grid);
        doc->m_settings.m_nSelectionKind = row.kind;
        doc->m_settings.m_nEditOperation = row.operation;
        row.use();
        row.check();
    }
}

// A point added by a click in a model document is drawn where it was clicked and saved at the
// digitisation's coordinates of that place ("Save ObjectData", read back from the file).
TEST_F(ViewTest, AModelDocumentsPointAddedByAClickIsDrawnAndSavedThere) {
    CKorvoDoc* doc = OpenDrawnModel("added.txt", Vector2(10, 6), kUnit);
    ASSERT_NE(doc, nullptr);
    CKorvoView* view = m_korvo->ViewOf(*doc);
    m_korvo->App().m_GlobalSettings.m_bOverlayObjectData = true;
    doc->m_settings.m_nSelectionKind = 1;
    doc->m_settings.m_nEditOperation = 3;   // add
    const QImage before = view->RenderDrawing();
    const QPoint at(270, 175);
    SendMouse(view->widget(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(view->widget(), QEvent::MouseButtonRelease, at, Qt::LeftButton);
    const QImage after = view->RenderDrawing();
    ASSERT_EQ(before.size(), after.size());
    int changedNear = 0, changedFar = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                ++(std::abs(x - at.x()) <= 12 && std::abs(y - at.y()) <= 12 ? changedNear : changedFar);
    EXPECT_GT(changedNear, 0);
    EXPECT_EQ(changedFar, 0);
    EXPECT_TRUE(Frame().RunCommand(32775));   // "Save ObjectData"
    objectdata saved;
    ASSERT_EQ(saved.ReadObjectData((m_folder / "ObjectData" / "added.O").string()), 1);
    ASSERT_EQ(saved.m_points.size(), 1u);
    const ZPoint& p = saved.m_points.begin()->second;
    EXPECT_NEAR(p.x, 5.0, 1.0 / kUnit + 1e-4);
    EXPECT_NEAR(p.y, -2.5, 1.0 / kUnit + 1e-4);
}
