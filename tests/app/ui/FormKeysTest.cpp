// Enter and Escape in every dialog and tool window of the window program, on the offscreen
// platform. Each dialog is opened as its command opens it (through the dialog host or the
// prompts), each tool window as the main frame makes it; the keys are sent to the widget with
// the focus, and Enter also to a focused "Cancel". Enter must press the form's main button
// (OK, Generate, Apply, Update, ...) and nothing else, Escape must cancel or close and press
// nothing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AviSummaries.h"
#include "app/CBalanceImageDlg.h"
#include "app/CDlgHistogramAdjust.h"
#include "app/CGenerateTriangleDlg.h"
#include "app/CImageProcSettingsDlg.h"
#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/DirTree.h"
#include "app/GeneratorDialogs.h"
#include "app/MekonBatchProcessing.h"
#include "app/ModelDisplayDialogs.h"
#include "app/ModelEditDialogs.h"
#include "app/TrackingDialogs.h"
#include "app/VoronoiDialogs.h"
#include "app/XYFaceToCell2D.h"
#include "app/ui/AdvancedIBFIWindow.h"
#include "app/ui/COutputWndowDlg.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/ChannelControlForm.h"
#include "app/ui/FabricForm.h"
#include "app/ui/FindReplaceForm.h"
#include "app/ui/ImageInferenceWindow.h"
#include "app/ui/ImportMultiChanForm.h"
#include "app/ui/QtDialogHost.h"
#include "app/ui/QtPrompts.h"
#include "app/ui/SortingSimWindow.h"
#include "app/ui/TransformOverlayWindow.h"
#include "app/ui/TripletTableForm.h"
#include "app/ui/WatershedToolWindow.h"
#include "digitizing/CFabricDlg.h"
#include "digitizing/DigitizingSettingsDialogs.h"
#include "digitizing/LayerDialogs.h"
#include "engine/io/Voronoi2DParameters.h"
#include "images/CBatchFileConversionDlg.h"
#include "images/CImageLoader.h"
#include "images/SmallImageDialogs.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

enum class Key { Enter, KeypadEnter, EnterOnCancel, Escape };

const char* KeyName(Key key) {
    switch (key) {
    case Key::Enter: return "Enter";
    case Key::KeypadEnter: return "keypad Enter";
    case Key::EnterOnCancel: return "Enter on a focused Cancel";
    case Key::Escape: return "Escape";
    }
    return "";
}

// What a key did to an open form.
struct Outcome {
    bool shown = false;       // the form was found open
    bool open = true;         // still open after the key
    int result = -1;          // a dialog's result once closed by the key
    std::vector<std::string> pressed;   // the buttons the key pressed, by text
};

bool IsCancel(const QString& text) {
    const QString t = QString(text).remove('&');
    return t == "Cancel" || t == "Close";
}

QAbstractButton* CancelOf(QWidget& form) {
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
        if (IsCancel(b->text()) && b->isVisibleTo(&form)) return b;
    return nullptr;
}

// A key pressed and let go on a widget; what it does not use goes on to its parents.
void KeyClick(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// Sends the key to the form as a user would: to the widget with the focus in it.
void Press(QWidget& form, Key key) {
    form.activateWindow();
    QCoreApplication::processEvents();
    QWidget* target = form.focusWidget() ? form.focusWidget() : &form;
    if (key == Key::EnterOnCancel)
        if (QAbstractButton* cancel = CancelOf(form)) {
            cancel->setFocus();
            target = cancel;
        }
    switch (key) {
    case Key::Enter:
    case Key::EnterOnCancel: KeyClick(target, Qt::Key_Return); break;
    case Key::KeypadEnter: KeyClick(target, Qt::Key_Enter, Qt::KeypadModifier); break;
    case Key::Escape: KeyClick(target, Qt::Key_Escape); break;
    }
    QCoreApplication::processEvents();
}

void Watch(QWidget& form, Outcome& out) {
    out.shown = true;
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
        // Check boxes and page buttons are not the form's buttons.
        if (!qobject_cast<QPushButton*>(b) || b->isCheckable()) continue;
        QObject::connect(b, &QAbstractButton::clicked, &form,
                         [&out, b] { out.pressed.push_back(QString(b->text()).remove('&').toStdString()); });
    }
    if (auto* dialog = qobject_cast<QDialog*>(&form))
        QObject::connect(dialog, &QDialog::finished, &form, [&out](int r) {
            if (out.result < 0) out.result = r;
        });
}

// Opens a modal dialog through `open`, presses the key once it shows, and ends it (rejected)
// when the key left it open.
Outcome OnModal(const std::function<void()>& open, Key key) {
    Outcome out;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        timer.stop();
        Watch(*modal, out);
        Press(*modal, key);
        out.open = modal->isVisible();
        if (out.open)
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                const int before = out.result;
                dialog->done(QDialog::Rejected);
                out.result = before;
            }
    });
    timer.start();
    open();
    return out;
}

// The window's buttons report into `out`, which must outlive the window.
void OnWindow(QWidget& window, Key key, Outcome& out) {
    window.show();
    Watch(window, out);
    Press(window, key);
    out.open = window.isVisible();
}

// A case of the table: a form, how it opens, and its main button ("" when Enter presses none;
// kCloses when Enter closes the dialog accepted without a button of its own).
constexpr const char* kCloses = "\x01";
struct Case {
    std::string name;
    std::string main;
    std::function<void()> open;                          // a modal dialog
    std::function<std::unique_ptr<QWidget>()> window;    // or a tool window
};

class FormKeysTest : public AppTest {
protected:
    FormKeysTest() : host(prompts) {
        EnsureWidgetApplication();
        image = app.OpenDocumentFile(WriteImage("img/a.tif", 8, 6));
        layer.m_points = {{10, 10}, {40, 10}, {40, 30}, {10, 30}};
        layer.m_pointIds = {-1, -1, -1, -1};
        layer.m_closed = true;
        std::unique_ptr<Image> made;
        CImageLoader::CreateImage(made, kImageMono8, kFormatTiff, 8, 8, 100);
        pixels = std::move(made);
        frame = std::make_unique<CMainFrame>(&prompts);
    }

    std::vector<Case> Cases();
    void Check(const Case& c);

    QtDialogHost host;
    CKorvoDoc* image = nullptr;
    CLayerData layer;
    std::unique_ptr<Image> pixels;
    std::vector<FGridLine> gridLines;
    std::vector<FGridButton> gridButtons;
    Voronoi2DParameters voronoi;
    AviSettings avi;
    std::unique_ptr<CMainFrame> frame;
    int generated = 0;
};

std::vector<Case> FormKeysTest::Cases() {
    auto run = [](auto body) { return std::function<void()>(body); };
    std::vector<Case> cases = {
        {"Image Processing Settings", "OK", run([&] { CImageProcSettingsDlg d(app); host.RunImageProcSettings(d); }), {}},
        {"Batch Image Conversion", "OK", run([&] { CBatchFileConversionDlg d; host.RunBatchConversion(d); }), {}},
        {"Image Balance", "OK", run([&] { CBalanceImageDlg d(pixels.get(), image); host.RunBalance(d); }), {}},
        {"Rotate Image", "OK", run([&] { CImageRotate d; host.RunRotate(d); }), {}},
        {"Image Statistics", "Apply", run([&] { CImageStatDlg d(pixels.get(), 0, 0, 2, 2); host.RunImageStatistics(d); }), {}},
        {"Change Image Pixel Values", "OK", run([&] { CDlgHistogramAdjust d; host.RunHistogramAdjust(d); }), {}},
        {"Fabric Statistics", "OK", run([&] { CFabricStatsDlg d; host.RunFabricStats(d, profile); }), {}},
        {"Image Properties", "OK", run([&] { CImagePropertiesDlg d; host.RunImageProperties(d); }), {}},
        {"Layer Data Settings", "OK", run([&] { LayerDataSettingsDlg d; host.RunLayerDataSettings(d); }), {}},
        {"Layer Display Settings", "OK", run([&] { LayerDisplaySettingsDlg d; host.RunLayerDisplaySettings(d); }), {}},
        {"Layer Segments", "Divide", run([&] { LayerSegmentsDlg d(&layer); host.RunLayerSegments(d); }), {}},
        {"Shape Estimation", "OK", run([&] {
             CShapeEstimationDlg d(&layer);
             d.OnInitDialog();
             host.RunShapeEstimation(d);
         }), {}},
        {"Object Data Settings", "OK", run([&] { ObjectDataSettingsDlg d; host.RunObjectDataSettings(d); }), {}},
        {"FeatureGrid Settings", "OK", run([&] { FeatureSettingsDlg d(gridLines, gridButtons); host.RunFeatureSettings(d); }), {}},
        {"Display Settings", "OK", run([&] { CDisplaySettingsDlg d; host.RunDisplaySettings(d); }), {}},
        {"Create ObjectData Grid", "OK", run([&] { CGridCreateDlg d; host.RunGridCreate(d); }), {}},
        {"Add Truss Elements to Edges", "OK", run([&] { CAddTrussDlg d; host.RunAddTruss(d); }), {}},
        {"Truss Material Properties", "OK", run([&] { CTrussMatPropDlg d; host.RunTrussMatProp(d); }), {}},
        {"Set Selected Cells To", "OK", run([&] { CSetSelectedToDlg d; host.RunSetSelectedTo(d); }), {}},
        {"Generate Triangle Elements", "Generate", run([&] { CGenerateTriangleDlg d; host.RunGenerateTriangle(d); }), {}},
        {"Transform Patch", "OK", run([&] { CTransformPatchDlg d; host.RunTransformPatch(d); }), {}},
        {"Random Adjustment Factors", "OK", run([&] { CTonusAdjustRandomDlg d; host.RunTonusAdjust(d); }), {}},
        {"Transform Edges", "OK", run([&] { CTransformEdgeDlg d; host.RunTransformEdge(d); }), {}},
        {"Convert Coord and Face Files to Cell2D", "OK", run([&] { CConvertXYFace2CellDlg d; host.RunConvertXYFace(d); }), {}},
        {"Mekon Vectors", "OK", run([&] { CMekonDispVectorsDlg d; host.RunMekonVectors(d); }), {}},
        {"Mekon Display Settings", "OK", run([&] { CMekonDisplayDlg d; host.RunMekonDisplay(d); }), {}},
        {"Zoom", "OK", run([&] { CZoomDlg d(1, 1); host.RunZoom(d); }), {}},
        {"SlideShow Settings", "OK", run([&] { CSlideShowSettingsDlg d; host.RunSlideShowSettings(d); }), {}},
        {"Image Cropping Settings", "OK", run([&] { CCroppingSettingsDlg d; host.RunCroppingSettings(d); }), {}},
        {"Camera Settings", "OK", run([&] { CCameraSettingsDlg d{AcquisitionInfo()}; host.RunCameraSettings(d); }), {}},
        {"Tracking Parameters", "OK", run([&] { CTrackParamDlg d; host.RunTrackParam(d); }), {}},
        // Enter generates once and closes; "Generate" would keep the dialog open.
        {"Voronoi Interface", kCloses, run([&] {
             C2DVoronoiPropertyDlg d(voronoi, [&] { return ++generated, 1; });
             host.RunVoronoi2D(d);
         }), {}},
        // The batch kind is chosen by its button only: Enter presses none.
        {"Batch Process", "", run([&] { CBatchProcessDlg d; host.RunBatchProcess(d); }), {}},
        {"Calculate Strain Rates", "OK", run([&] { CCalcStrainRatesDlg d; host.RunCalcStrainRates(d); }), {}},
        {"AVI Settings", "OK", run([&] { CAviSettingsDlg d(avi); host.RunAviSettings(d); }), {}},
        {"Open Time Set From MultiView", "OK", run([&] { FileTreeDlg d; host.RunFileTree(d); }), {}},
        {"Create AVI Summaries", "OK", run([&] { CAviSummariesDlg d(avi); host.RunAviSummaries(d); }), {}},
        {"Generate Circular Epithelium", "OK", run([&] { CCircEpitheliumDlg d; host.RunCircEpithelium(d); }), {}},
        {"Generate Quad Elements", "OK", run([&] { CQuadElementsDlg d; host.RunQuadElements(d); }), {}},
        {"Generate 1D Truss Elements", "OK", run([&] { CGen1DTrussDlg d; host.RunGen1DTruss(d); }), {}},
        {"Epithelium Display", "OK", run([&] { CEpitheliumDisplayDlg d; host.RunEpitheliumDisplay(d); }), {}},
        {"Mekon Batch Processing", "OK", run([&] { CMekonBatchProcessing d(voronoi); host.RunMekonBatchProcessing(d); }), {}},
        {"number prompt", "OK", run([&] { QtPrompts(nullptr).AskNumber("Enter Value", 2.5); }), {}},
        {"ID prompt", "OK", run([&] { QtPrompts(nullptr).AskId("ID Prompt", 3); }), {}},
        {"ID choice", "OK", run([&] { QtPrompts(nullptr).ChooseId("Select", {1, 2}); }), {}},
        {"value and bound prompt", "OK", run([&] { QtPrompts(nullptr).AskValueBound(korvo::ValueBoundChoice{}, 3); }), {}},
        {"Import Multi Channel Files", "Import", run([&] {
             ImportMultiChanForm form(ImportMultiChanOptions{}, prompts);
             form.exec();
         }), {}},
        // Deletes itself when it closes, as the main frame's output window does.
        {"Output window", "OK", run([&] { (new COutputWndowDlg(nullptr))->exec(); }), {}},
    };
    auto tool = [](auto make) { return std::function<std::unique_ptr<QWidget>()>(make); };
    auto active = [this] { return image; };
    const std::vector<Case> tools = {
        {"Transform Overlay", "Update", {}, tool([=] { return std::make_unique<TransformOverlayWindow>(active); })},
        {"Replace Cell IDs", "Replace", {}, tool([=] { return std::make_unique<FindReplaceForm>(active); })},
        {"Fabric Values", "OK", {}, tool([this] { return std::make_unique<FabricForm>(prompts); })},
        {"Advanced Force Inference Settings", "OK", {},
         tool([=, this] { return std::make_unique<AdvancedIBFIWindow>(app, active, [] {}); })},
        // Windows of many commands, none the main one.
        {"Digitizing Tool", "", {}, tool([this] { return std::make_unique<WatershedToolWindow>(app, image, [] {}); })},
        {"Image Channels", "", {}, tool([this] { return std::make_unique<ChannelControlForm>(app, image); })},
        {"Triplet Table", "", {}, tool([=, this] { return std::make_unique<TripletTableForm>(profile, prompts, active); })},
        {"Image Based Force Inference", "", {},
         tool([=, this] { return std::make_unique<ImageInferenceWindow>(app, active, [] {}); })},
        {"Cell Sorting Setup", "", {},
         tool([this] { return std::make_unique<SortingSimWindow>(*image, [] { return nullptr; }, *frame, nullptr); })},
    };
    cases.insert(cases.end(), tools.begin(), tools.end());
    return cases;
}

void FormKeysTest::Check(const Case& c) {
    for (Key key : {Key::Enter, Key::KeypadEnter, Key::EnterOnCancel, Key::Escape}) {
        SCOPED_TRACE(c.name + ", " + KeyName(key));
        Outcome out;
        if (c.open) {
            out = OnModal(c.open, key);
        } else {
            // As the main frame makes them: gone once closed.
            QPointer<QWidget> window = c.window().release();
            window->setAttribute(Qt::WA_DeleteOnClose);
            OnWindow(*window, key, out);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            delete window.data();
        }
        ASSERT_TRUE(out.shown);
        for (const std::string& text : out.pressed) EXPECT_FALSE(IsCancel(QString::fromStdString(text))) << text;
        if (key == Key::Escape) {
            EXPECT_TRUE(out.pressed.empty());
            EXPECT_FALSE(out.open);
            if (c.open) EXPECT_EQ(out.result, QDialog::Rejected);
        } else if (c.main == kCloses) {
            EXPECT_TRUE(out.pressed.empty()) << testing::PrintToString(out.pressed);
            EXPECT_FALSE(out.open);
            EXPECT_EQ(out.result, QDialog::Accepted);
        } else if (c.main.empty()) {
            EXPECT_TRUE(out.pressed.empty());
            EXPECT_TRUE(out.open);
        } else {
            EXPECT_EQ(out.pressed, std::vector<std::string>{c.main});
            // Closed by Enter, a dialog closed as its OK closes it.
            if (c.open && !out.open) EXPECT_EQ(out.result, QDialog::Accepted);
        }
    }
}

}  // namespace

TEST_F(FormKeysTest, EnterPressesTheMainButtonAndEscapeCancelsInEveryDialogAndToolWindow) {
    ASSERT_NE(image, nullptr);
    for (const Case& c : Cases()) Check(c);
}

TEST_F(FormKeysTest, EnterInTheVoronoiInterfaceGeneratesOnceAndCloses) {
    for (Key key : {Key::Enter, Key::KeypadEnter}) {
        generated = 0;
        bool closedByGenerating = false;
        const Outcome out = OnModal(
            [&] {
                C2DVoronoiPropertyDlg d(voronoi, [&] { return ++generated, 1; });
                closedByGenerating = host.RunVoronoi2D(d);
            },
            key);
        EXPECT_EQ(generated, 1) << KeyName(key);
        EXPECT_TRUE(closedByGenerating) << KeyName(key);
        EXPECT_FALSE(out.open);
    }
}
