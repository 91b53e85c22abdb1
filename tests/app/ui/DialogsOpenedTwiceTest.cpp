// Dialogs opened a second time, on the offscreen platform: each command's dialog is opened as
// the menu opens it (the command through the registry, the window's dialog host), fields are
// filled, OK pressed; opened again, the dialog must show what was confirmed (or its defaults,
// where nothing keeps its values), and OK with it must do what the first OK did (the same
// messages, the same image and model). An edit left by Cancel is not shown at the next
// opening. The tool windows the main frame opens, the windows that keep nothing between
// openings (the output window, "Cell Fabric", the triplet table's typed fields, "About", the
// layer choice), and the number prompts, are swept the same way below.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <cmath>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandRegistry.h"
#include "app/ui/AviForms.h"
#include "app/ui/CMainFrame.h"
#include "app/ui/COutputWndowDlg.h"
#include "app/ui/ChannelControlForm.h"
#include "app/ui/FindReplaceForm.h"
#include "app/ui/KorvoApplication.h"
#include "app/ui/SortingSimWindow.h"
#include "app/ui/DigitizingForms.h"
#include "app/ui/FileTreeForm.h"
#include "app/ui/SmallImageForms.h"
#include "app/ui/TrackingForms.h"
#include "app/ui/VoronoiForms.h"
#include "digitizing/CImageEntry.h"
#include "digitizing/CLayerData.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "images/CImageLoader.h"
#include "app/ui/QtDialogHost.h"
#include "app/ui/QtPrompts.h"
#include "app/ui/RecordForm.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ExampleModel.h"
#include "tests/digitizing/MeshFixtures.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

// What the form shows: every field a user can change, and every value it shows, in the
// form's order.
std::vector<std::string> Shown(QWidget& form) {
    std::vector<std::string> shown;
    // The file-set picker: its own choices; the folder and name boxes follow the current folder.
    QList<QWidget*> widgets = form.findChildren<QWidget*>();
    if (auto* picker = qobject_cast<FileSetOpenForm*>(&form)) {
        widgets.clear();
        for (const char* label : {"Open Every", "Include Every First", "Sort By Date", "Center Shift MekonData To Origin"})
            widgets.push_back(picker->Field(label));
    }
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(&form)) continue;
        const std::string name = w->accessibleName().toStdString();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A combo box's own edit is read through the combo box.
            if (qobject_cast<QComboBox*>(edit->parentWidget())) continue;
            shown.push_back((edit->isReadOnly() ? "shows " : "edit ") + edit->text().toStdString());
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            shown.push_back(box->text().toStdString() + (box->isChecked() ? " on" : " off"));
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            shown.push_back(radio->text().toStdString() + (radio->isChecked() ? " on" : " off"));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            shown.push_back("list " + combo->currentText().toStdString());
        }
    }
    return shown;
}

QWidget* FieldOf(QWidget& form, const QString& label) {
    if (auto* record = qobject_cast<RecordFormBase*>(&form); record && record->Field(label)) return record->Field(label);
    if (auto* tree = qobject_cast<FileTreeForm*>(&form)) return tree->Field(label);
    if (auto* summaries = qobject_cast<AviSummariesForm*>(&form)) return summaries->Field(label);
    if (auto* voronoi = qobject_cast<VoronoiPropertyForm*>(&form)) return voronoi->Field(label);
    if (auto* features = qobject_cast<FeatureSettingsForm*>(&form)) return features->Field(label);
    if (auto* picker = qobject_cast<FileSetOpenForm*>(&form)) return picker->Field(label);
    if (auto* strain = qobject_cast<CalcStrainRatesForm*>(&form))
        return label == "Time Directory 1" ? strain->StartEdit() : label == "Time Directory2" ? strain->EndEdit() : nullptr;
    // A check box or radio button by its own text.
    for (auto* button : form.findChildren<QAbstractButton*>())
        if (button->text() == label && (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)))
            return button;
    return nullptr;
}

// One opening of a command's dialog: fills the fields given, notes what the form shows and
// presses OK.
struct Opening {
    bool shown = false;
    bool closedByOk = false;
    std::vector<std::string> atOpen, atOk;
    std::vector<std::string> further;   // titles of the dialogs OK went on to open
};

struct Case {
    const char* name;
    int command;
    enum Document { kNone, kImage, kModel, kLayer } document;   // kLayer: an image with one outline
    std::map<QString, QString> fill;
    // A dialog shows what was confirmed (kept by the application, the document, the profile or
    // the object it edits), or, where nothing keeps its values, starts from its defaults at
    // every opening.
    enum Memory { kRemembers, kStartsFromDefaults } memory = kRemembers;
    // What the user does in the dialog besides filling fields, at its first opening.
    std::function<void(QWidget&)> act = {};
    // False where what the dialog does acts at once and "Close" is its only way out.
    bool cancelUndoes = true;
    // What the document needs before the command can open its dialog.
    std::function<void(CKorvoDoc&)> prepare = {};
};

class DialogsOpenedTwiceTest : public CommandTest {
protected:
    DialogsOpenedTwiceTest() : host(prompts) {
        EnsureWidgetApplication();
        app.SetDialogs(&host);
    }

    // With `cancel` the dialog is left by its Cancel after the fill, not by OK.
    Opening Open(const Case& c, CKorvoDoc* doc, bool fill, bool cancel = false) {
        Opening out;
        QTimer timer;
        timer.setInterval(5);
        QWidget* first = nullptr;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            if (first) {
                // A further dialog that OK opened (a picker, a question): noted and dismissed.
                out.further.push_back(modal->windowTitle().toStdString());
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
                else modal->close();
                return;
            }
            first = modal;
            out.shown = true;
            out.atOpen = Shown(*modal);
            if (fill)
                for (const auto& [label, value] : c.fill) {
                    if (auto* picker = qobject_cast<FileSetOpenForm*>(modal); picker && label == "Files") {
                        picker->SelectFiles({value});
                        continue;
                    }
                    QWidget* field = FieldOf(*modal, label);
                    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->setText(value);
                    else if (auto* check = qobject_cast<QCheckBox*>(field)) check->setChecked(value == "on");
                    else if (auto* radio = qobject_cast<QRadioButton*>(field)) radio->click();
                    else if (auto* list = qobject_cast<QComboBox*>(field)) list->setCurrentText(value);
                    else ADD_FAILURE() << "no field " << label.toStdString();
                }
            if (fill && c.act) c.act(*modal);
            out.atOk = Shown(*modal);
            if (cancel) {
                QAbstractButton* no = nullptr;
                for (auto* box : modal->findChildren<QDialogButtonBox*>())
                    if (auto* button = box->button(QDialogButtonBox::Cancel); button && button->isVisibleTo(modal)) no = button;
                if (!no)
                    for (auto* button : modal->findChildren<QPushButton*>())
                        if ((button->text() == "Cancel" || button->text() == "Close") && button->isVisibleTo(modal)) no = button;
                if (no) no->click();
                if (modal->isVisible())
                    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                return;
            }
            // The main button: OK, or the button shown as the default where OK is not shown
            // ("Divide"); a dialog whose only way out is "Close" is closed.
            QAbstractButton* ok = nullptr;
            bool hasOk = false;
            for (auto* box : modal->findChildren<QDialogButtonBox*>())
                if (auto* button = box->button(QDialogButtonBox::Ok)) {
                    hasOk = true;
                    if (button->isVisibleTo(modal)) ok = button;
                }
            if (!ok)
                for (auto* button : modal->findChildren<QPushButton*>())
                    if (button->isDefault() && button->isVisibleTo(modal)) ok = button;
            if (ok) ok->click();
            if (modal->isVisible() && !hasOk)
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->accept();
            out.closedByOk = !modal->isVisible();
            if (!out.closedByOk) qobject_cast<QDialog*>(modal)->done(QDialog::Rejected);
        });
        timer.start();
        Run(c.command, doc);
        timer.stop();
        return out;
    }

    // What OK leaves in the document that can be compared: the current image's size and the
    // current model's counts of nodes, elements and edges.
    static std::string Fingerprint(CKorvoDoc* doc) {
        const CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
        if (!entry) return {};
        std::string made;
        if (entry->m_pImage) made += std::to_string(entry->m_pImage->GetWidth()) + "x" + std::to_string(entry->m_pImage->GetHeight());
        if (const CMekonData* model = entry->m_pModel.get())
            made += " nodes " + std::to_string(model->m_Nodes.size()) + " elements " + std::to_string(model->m_Elements.size()) +
                    " edges " + std::to_string(model->m_Edges.size());
        return made;
    }

    QtDialogHost host;
};

}  // namespace

TEST_F(DialogsOpenedTwiceTest, ADialogOpenedAgainShowsWhatWasConfirmedAndOkDoesTheSame) {
    // A recording of two time folders, one view each, and a folder out of the range.
    const std::filesystem::path root = dir.Path() / "Embryo";
    for (const char* t : {"T01", "T02"}) {
        std::filesystem::create_directories(root / t);
        WriteImage("Embryo/" + std::string(t) + "/Embryo_T000_P090." + t + ".tif");
    }
    const std::string first = (root / "T01").string(), last = (root / "T02").string();
    // An empty folder, and the outline of a square.
    const std::string empty = (dir.Path() / "empty").string();
    std::filesystem::create_directories(empty);
    const std::string boundary = (dir.Path() / "square.txt").string();
    std::ofstream(boundary) << "0 0\n10 0\n10 10\n0 10\n";
    const std::string picked = WriteImage("set/a.tif");
    const Case cases[] = {
        // Found: the folder fields came back empty and OK then named no folders.
        {"Open Time Set From MultiView", 32859, Case::kNone,
         {{"First Folder", QString::fromStdString(first)}, {"Last Folder", QString::fromStdString(last)},
          {"MultiView Angle", "Embryo_T000_P045"}, {"Open Every", "2"}}},
        {"SlideShow Settings", 32811, Case::kImage, {}},
        {"Zoom", 32830, Case::kImage, {}},
        {"Change Image Pixel Values", KorvoCommandId::kHistogramAdjust, Case::kImage,
         {{"Low Pixel Value", "2"}, {"High Pixel Value", "4"}, {"New Pixel Value", "1"}}},
        {"Change Image Pixel Values (region)", KorvoCommandId::kHistogramAdjust, Case::kImage,
         {{"Low Pixel Value", "1"}, {"High Pixel Value", "3"}, {"Selected Rectangle", "on"}}},
        {"Display Vectors Settings", 32889, Case::kModel, {}},
        {"Mekon Display", 32880, Case::kModel, {}},
        {"Circular Epithelium Display", 32933, Case::kModel, {}},
        {"Transform Patch", 32912, Case::kModel, {{"X Factor", "1.25"}}, Case::kStartsFromDefaults},
        {"Set Tonus Adjustment Factors", 32926, Case::kModel, {{"Seed Number", "7"}}, Case::kStartsFromDefaults},
        {"Transform Vertical Edges", 32929, Case::kModel, {{"New Edge Length", "3"}}, Case::kStartsFromDefaults},
        {"Generate Quad Elements", 32896, Case::kModel, {{"XBays", "3"}}, Case::kStartsFromDefaults},
        {"Generate Truss 1D Elements", 32994, Case::kModel, {{"Num Segments 1", "3"}}, Case::kStartsFromDefaults},
        {"Open File Set", KorvoCommandId::kOpenFileSet, Case::kNone,
         {{"Files", QString::fromStdString(picked)}, {"Open Every", "2"}}, Case::kStartsFromDefaults},
        {"Batch Image Conversion", 32890, Case::kNone,
         {{"Source Folder", QString::fromStdString(empty)}, {"Same As Source", "on"}, {"Filename Suffix", "_b"}},
         Case::kStartsFromDefaults},
        {"Calculate Strain Rates", 32875, Case::kNone, {{"Time Directory 1", "T01"}, {"Time Directory2", "T02"}},
         Case::kStartsFromDefaults},
        {"Create AVI Summaries", 32873, Case::kNone, {{"Name Filter", "emb"}}, Case::kStartsFromDefaults},
        {"AVI Settings", 32874, Case::kNone,
         {{"Frame Rate (fps)", "12"}, {"Show Image Titles", "on"}, {"Title Text", "embryo"}, {"Pad Right", "on"}}},
        {"Image Processing Settings", KorvoCommandId::kImagePreProcessing, Case::kNone,
         {{"Brightness Factor", "1.5"}, {"Median", "on"}}},
        {"Image Processing Settings (Filter)", KorvoCommandId::kFilter, Case::kImage, {{"Contrast Factor", "1.25"}}},
        {"Object Data Settings", KorvoCommandId::kObjectDataSettings, Case::kNone,
         {{"ObjectData Directory Short Name", "Digitised"}, {"Auto Load Object Data", "off"}}},
        // "Set As Default" acts once, on its OK: the box starts clear at every opening.
        {"Object Data Settings (Set As Default)", KorvoCommandId::kObjectDataSettings, Case::kNone,
         {{"Set As Default", "on"}}, Case::kStartsFromDefaults},
        {"Layer Data Settings", KorvoCommandId::kLayerDataSettings, Case::kNone,
         {{"Layer Data Directory Short Name", "Layers2"}}},
        {"FeatureGrid Settings", KorvoCommandId::kFeatureGrids, Case::kNone, {}},
        {"Image Cropping Settings", 32914, Case::kImage, {{"Height", "40"}, {"Width", "30"}}},
        {"Display Settings", KorvoCommandId::kDisplay, Case::kImage,
         {{"Line Width", "3"}, {"Show Area", "on"}, {"Misc Type", "StrainRate"}, {"Vector1 Scale Factor", "2"}}},
        {"Camera Settings", 32856, Case::kImage, {}},
        // The four sizes are kept; the options start from their defaults.
        {"Tracking Parameters", 32813, Case::kImage,
         {{"Search Region (um): X half size", "7"}, {"Source Template (um): Y half size", "9"}}},
        {"Tracking Parameters (options)", 32813, Case::kImage, {{"Refine Size", "3"}, {"Pyramid Track", "on"}},
         Case::kStartsFromDefaults},
        {"Create ObjectData Grid", 32863, Case::kImage,
         {{"Left", "1"}, {"Top", "1"}, {"Right", "6"}, {"Bottom", "5"}, {"Number of X Bays", "2"}, {"Number of Y Bays", "2"}},
         Case::kStartsFromDefaults},
        {"Set Selected Cells To", 33047, Case::kModel, {{"Cell Type", "2"}}, Case::kStartsFromDefaults},
        {"Generate Circular Epithelium", 32932, Case::kModel,
         {{"Number Steps", "7"}, {"Number Cells", "48"}, {"Pressure Value", "0.001"}}},
        // The radii and the shift are not kept: set anew at every opening.
        {"Generate Circular Epithelium (geometry)", 32932, Case::kModel,
         {{"Outer Radius", "600"}, {"Shift Inner Radius X", "5"}}, Case::kStartsFromDefaults},
        {"Add Truss Elements to Edges", 32925, Case::kModel, {{"K Kelvin", "2"}}, Case::kStartsFromDefaults},
        {"Mekon Batch Processing", 32924, Case::kModel, {{"Name Base for File Naming ", "run"}},
         Case::kStartsFromDefaults},
        {"Convert Coord and Face Files to Cell2D", 32990, Case::kNone,
         {{"Select Input Folder", QString::fromStdString(empty)}, {"Tonus", "2"}}, Case::kStartsFromDefaults},
        {"Image Statistics", KorvoCommandId::kEntropy, Case::kImage, {{"Entire Image", "on"}},
         Case::kStartsFromDefaults},
        {"Image Balance", KorvoCommandId::kBalance, Case::kImage, {{"Selected Rectangle", "on"}},
         Case::kStartsFromDefaults},
        {"Rotate Image", 32898, Case::kImage, {{"Degrees", "90"}}, Case::kStartsFromDefaults},
        {"Voronoi Interface", KorvoCommandId::kGenerateVoronoi2D, Case::kModel, {{"Length", "800."}}},
        {"Generate Triangle Elements", 33213, Case::kModel,
         {{"Boundary Points", QString::fromStdString(boundary)}, {"Maximum Triangle Area", "4"}}},
        // "Fabric Special" keeps the box length for the fabric commands; "Fabric Through Time"
        // uses its own without keeping it.
        {"Fabric Statistics", 32900, Case::kImage, {{"Box Length (pixels) for 12 Cells", "100"}}},
        {"Fabric Statistics (Through Time)", 32911, Case::kImage, {{"Box Length (pixels) for 12 Cells", "60"}},
         Case::kStartsFromDefaults, {}, true, [](CKorvoDoc& doc) {
             PutPoint(doc.GetCurrentEntry()->m_ObjectData, 1, 3, 3).selected = true;
         }},
        {"Image Properties", 32883, Case::kImage, {{"Image Quality (JPEG)", "50"}, {"Files of Type", "jpg"}}},
        // The type shown is the current image's: after a conversion to 8 bits, 8 bits.
        {"Image Properties (Convert To Type)", 32883, Case::kImage, {{"8 Bit Grayscale", "on"}}},
        {"Batch Process", 32879, Case::kImage, {}},
        {"Layer Display Settings", KorvoCommandId::kLayerDisplaySettings, Case::kLayer,
         {{"Line Width", "3"}, {"Node Radius", "4"}}},
        {"Layer Segments", KorvoCommandId::kDivideSegments, Case::kLayer, {{"Divide Layer into Even Segments", "8"}},
         Case::kStartsFromDefaults},
        // The side lines stay on the layer: opened again, the dialog shows the moved line's radii.
        {"Shape Estimation", 32888, Case::kLayer, {}, Case::kRemembers, [](QWidget& form) {
             auto* shape = qobject_cast<ShapeEstimationForm*>(&form);
             ASSERT_NE(shape, nullptr);
             shape->Button("Adjust Left Line Location", "<--++")->click();
         },
         false},
        // The values shown are the materials' own: after "Set To these Values", those values.
        {"Truss Material Properties", 32984, Case::kModel, {{"Tonus", "5.00"}, {"K Kelvin", "7.50"}}, Case::kRemembers, {},
         true, [](CKorvoDoc& doc) {
             CMekonData& model = *doc.GetCurrentEntry()->m_pModel;
             for (auto& [id, edge] : model.m_Edges)
                 if (auto* e = dynamic_cast<CSEdge2DA*>(edge.get())) {
                     e->m_Selected = true;
                     break;
                 }
             model.AddTrussesToEdges(true, 1.0, 2.0, 3.0, 4.0, 5.0, 0.3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleModel example(std::string("twice_") + std::to_string(c.command));
        CKorvoDoc* doc = nullptr;
        if (c.document == Case::kImage) doc = app.OpenDocumentFile(WriteImage("img/a.tif"));
        if (c.document == Case::kModel) doc = app.OpenDocumentFile(example.Path());
        if (c.document == Case::kLayer) {
            doc = app.OpenDocumentFile(WriteImage("img/a.tif", 100, 100));
            ASSERT_NE(doc, nullptr);
            // A closed outline of 16 points on an ellipse of half-axes 30 and 20 about (50, 50).
            auto layer = std::make_unique<CLayerData>();
            for (int i = 0; i < 16; ++i) {
                const double a = 2 * 3.14159265358979 * i / 16;
                layer->m_points.emplace_back(50 + 30 * std::cos(a), 50 + 20 * std::sin(a));
                layer->m_pointIds.push_back(-1);
            }
            layer->m_closed = true;
            (*doc->CurrentLayers())[1] = std::move(layer);
        }
        if (c.document != Case::kNone) ASSERT_NE(doc, nullptr);
        if (c.prepare) c.prepare(*doc);
        prompts.ClearHistory();
        const Opening once = Open(c, doc, true);
        const std::vector<std::string> saidOnce = prompts.Messages();
        const std::string madeOnce = Fingerprint(doc);
        prompts.ClearHistory();
        const Opening twice = Open(c, doc, false);
        const std::vector<std::string> saidTwice = prompts.Messages();
        const std::string madeTwice = Fingerprint(doc);
        ASSERT_TRUE(once.shown);
        ASSERT_TRUE(twice.shown);
        EXPECT_TRUE(once.closedByOk);
        if (c.memory == Case::kRemembers) {
            EXPECT_EQ(twice.atOpen, once.atOk);
            EXPECT_EQ(saidTwice, saidOnce);
            EXPECT_EQ(twice.further, once.further);
            EXPECT_EQ(madeTwice, madeOnce) << "what OK left in the document";
        } else {
            EXPECT_EQ(twice.atOpen, once.atOpen);
        }
        // Edited and cancelled, the dialog shows again what it showed before the edit.
        const Opening cancelled = Open(c, doc, true, true);
        const Opening thrice = Open(c, doc, false);
        EXPECT_TRUE(cancelled.shown);
        if (c.cancelUndoes) EXPECT_EQ(thrice.atOpen, twice.atOpen) << "after Cancel";
        if (doc) app.CloseDocument(doc);
    }
}

// The time set itself: the second OK opens the same set as the first.
TEST_F(DialogsOpenedTwiceTest, TheTimeSetOpenedAgainWithTheRememberedFieldsIsTheSameSet) {
    const std::filesystem::path root = dir.Path() / "Embryo";
    for (const char* t : {"T01", "T02", "T03"}) WriteImage("Embryo/" + std::string(t) + "/Embryo_T000_P090." + t + ".tif");
    const Case c{"Open Time Set From MultiView", 32859, Case::kNone,
                 {{"First Folder", QString::fromStdString((root / "T01").string())},
                  {"Last Folder", QString::fromStdString((root / "T03").string())},
                  {"MultiView Angle", "Embryo_T000_P090"}}};
    std::vector<std::string> names[2];
    for (int k = 0; k < 2; ++k) {
        const std::size_t before = app.Documents().size();
        const Opening opening = Open(c, nullptr, k == 0);
        ASSERT_TRUE(opening.closedByOk);
        ASSERT_EQ(app.Documents().size(), before + 1) << testing::PrintToString(prompts.Messages());
        for (const auto& entry : app.Documents().back()->m_entries)
            if (entry) names[k].push_back(entry->m_strName);
        // A set open already is brought forward rather than opened again: the first is closed
        // so that the second OK opens the set its remembered fields name.
        if (k == 0) app.CloseDocument(app.Documents().back());
    }
    EXPECT_EQ(names[0].size(), 3u);
    EXPECT_EQ(names[1], names[0]);
}

namespace {

// The windows the main frame opens for a command (tool windows, and the dialogs the window
// layer runs itself), on a whole workbench: opened by the command, filled, their main button
// pressed, closed; opened again by the command.
class ToolWindowsOpenedTwiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureWidgetApplication();
        m_folder = std::filesystem::path(dir.Path()) / "bench";
        std::filesystem::create_directories(m_folder);
        m_previousDir = std::filesystem::current_path();
        m_profile = std::make_unique<korvo::Profile>(m_folder / "Korvo.ini");
        m_korvo = std::make_unique<KorvoApplication>(*m_profile, &m_prompts);
    }
    void TearDown() override {
        m_korvo.reset();
        std::filesystem::current_path(m_previousDir);   // opening a file enters its folder
    }

    struct Case {
        const char* name;
        int command;
        std::map<QString, QString> fill;
        const char* press;   // the main button, null for a window without one
    };

    static QWidget* FieldIn(QWidget& window, const QString& label) {
        if (auto* sorting = qobject_cast<SortingSimWindow*>(&window)) return sorting->Field(label);
        if (auto* ids = qobject_cast<FindReplaceForm*>(&window))
            return label == "From" ? ids->FromEdit() : label == "To" ? ids->ToEdit() : nullptr;
        for (QWidget* w : window.findChildren<QWidget*>())
            if (w->accessibleName() == label) return w;
        for (QLabel* text : window.findChildren<QLabel*>())
            if (text->text() == label && text->buddy()) return text->buddy();
        for (auto* button : window.findChildren<QCheckBox*>())
            if (button->text() == label) return button;
        return nullptr;
    }

    // One opening: what the window shows when it opens, after the fill, and the messages its
    // main button gave.
    struct Opening {
        std::vector<std::string> atOpen, atOk, said;
    };
    Opening Open(const Case& c, bool fill) {
        Opening out;
        m_prompts.ClearHistory();
        CMainFrame& frame = *m_korvo->MainFrame();
        auto work = [&](QWidget& window) {
            out.atOpen = Shown(window);
            if (fill)
                for (const auto& [label, value] : c.fill) {
                    QWidget* field = FieldIn(window, label);
                    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) {
                        spin->findChild<QLineEdit*>()->setText(value);
                        spin->interpretText();
                    } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                        edit->setText(value);
                    } else if (auto* check = qobject_cast<QCheckBox*>(field)) {
                        check->setChecked(value == "on");
                    } else {
                        ADD_FAILURE() << "no field " << label.toStdString();
                    }
                }
            out.atOk = Shown(window);
            if (c.press) {
                QPushButton* main = nullptr;
                for (QPushButton* button : window.findChildren<QPushButton*>())
                    if (!main && button->text() == c.press) main = button;
                if (main) main->click();
                else ADD_FAILURE() << "no button " << c.press;
            }
        };
        // A modal dialog is worked on while the command waits for it.
        QTimer timer;
        timer.setInterval(5);
        bool modalSeen = false;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            if (!modalSeen) {
                modalSeen = true;
                work(*modal);
            }
            if (modal->isVisible())
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
        });
        timer.start();
        // The user comes back to the main window to choose the command: its document window is
        // the active one again.
        frame.activateWindow();
        QCoreApplication::processEvents();
        const std::vector<QWidget*> before = ToolWindows();
        EXPECT_TRUE(frame.RunCommand(c.command));
        timer.stop();
        if (!modalSeen) {
            QWidget* window = nullptr;
            for (QWidget* w : ToolWindows())
                if (std::find(before.begin(), before.end(), w) == before.end()) window = w;
            EXPECT_NE(window, nullptr) << "no window opened";
            if (!window) return out;
            work(*window);
            QPointer<QWidget> closing(window);
            window->close();
            EXPECT_TRUE(PumpUntil([&] { return closing.isNull() || !closing->isVisible(); }, 5000));
            QCoreApplication::processEvents();
        }
        out.said = m_prompts.Messages();
        return out;
    }
    std::vector<QWidget*> ToolWindows() const {
        std::vector<QWidget*> windows;
        for (int k = 0; k < CMainFrame::kToolWindowCount; ++k)
            if (QWidget* w = m_korvo->MainFrame()->ToolWindowOf(static_cast<CMainFrame::ToolWindow>(k)); w && w->isVisible())
                windows.push_back(w);
        return windows;
    }

    // An image opened in its window, the active one.
    void OpenImage() {
        const std::filesystem::path image = m_folder / "img" / "a.tif";
        std::filesystem::create_directories(image.parent_path());
        std::unique_ptr<Image> picture;
        ASSERT_EQ(CImageLoader::CreateImage(picture, kImageMono16, kFormatTiff, 40, 30, 0), 0);
        CImageLoader loader;
        ASSERT_EQ(loader.SaveImage(picture.get(), image.string(), 75, false), CImageLoader::kSaved);
        ASSERT_TRUE(m_korvo->InitInstance({image.string()}));
        ASSERT_NE(m_korvo->ActiveDocument(), nullptr);
    }

    TempDir dir;
    std::filesystem::path m_folder, m_previousDir;
    std::unique_ptr<korvo::Profile> m_profile;
    korvo::ScriptedPrompts m_prompts;
    std::unique_ptr<KorvoApplication> m_korvo;
};

}  // namespace

// Every one of these windows is made anew at each opening and starts from its defaults (the
// overlay's fields also after its "Update"); what a press changed stays in the document.
TEST_F(ToolWindowsOpenedTwiceTest, AWindowOpenedAgainStartsFromItsDefaults) {
    OpenImage();
    const Case cases[] = {
        {"Transform Overlay", 32935, {{"X Factor", "2"}, {"Degrees CCW", "15"}}, "Update"},
        {"Replace Cell IDs", KorvoCommandId::kReplaceCellIDs, {{"From", "3"}, {"To", "4"}}, "Replace"},
        {"Cell Sorting Setup", KorvoCommandId::kSortingGenerate, {{"Viscosity", "3"}, {"Num Steps", "9"}}, nullptr},
        {"Digitizing Tool", KorvoCommandId::kCreateWatershedIncr, {{"Max Edge Length", "4"}}, nullptr},
        {"Image Based Force Inference", 33045, {{"Num Nodes Per Edge", "3"}, {"Mesh Name", "m1"}}, nullptr},
        {"Import Multi Channel Image Sequence", KorvoCommandId::kImportMultiChannelFiles,
         {{"Number of Z slices", "3"}, {"Number of Channels", "2"}}, "Import"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Opening once = Open(c, true);
        const Opening twice = Open(c, false);
        EXPECT_NE(once.atOk, once.atOpen);
        EXPECT_EQ(twice.atOpen, once.atOpen);
    }
}

// "Advanced Display Settings", reached by the inference window's "Advanced": opened again, also
// from a new inference window, it shows the values its OK applied; an edit left by Cancel is
// not shown.
TEST_F(ToolWindowsOpenedTwiceTest, TheAdvancedDisplaySettingsOpenedAgainShowWhatTheirOkApplied) {
    OpenImage();
    CMainFrame& frame = *m_korvo->MainFrame();
    auto openAdvanced = [&]() -> QWidget* {
        frame.activateWindow();
        QCoreApplication::processEvents();
        if (!frame.ToolWindowOf(CMainFrame::ToolWindow::IBFI)) EXPECT_TRUE(frame.RunCommand(33045));
        QWidget* inference = frame.ToolWindowOf(CMainFrame::ToolWindow::IBFI);
        if (!inference) return nullptr;
        for (QPushButton* button : inference->findChildren<QPushButton*>())
            if (button->text() == "Advanced") button->click();
        return frame.ToolWindowOf(CMainFrame::ToolWindow::AdvancedIBFI);
    };
    auto press = [](QWidget& window, const char* text) {
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (button->text() == text) return button->click();
        ADD_FAILURE() << "no button " << text;
    };
    auto closed = [&](CMainFrame::ToolWindow kind) {
        return PumpUntil([&] { return frame.ToolWindowOf(kind) == nullptr; }, 5000);
    };
    QWidget* advanced = openAdvanced();
    ASSERT_NE(advanced, nullptr);
    const std::vector<std::string> atOpen = Shown(*advanced);
    auto* width = qobject_cast<QSpinBox*>(FieldIn(*advanced, "Mesh Line Width"));
    auto* scale = qobject_cast<QLineEdit*>(FieldIn(*advanced, "Tangent Vectors Length Scale Factor"));
    ASSERT_NE(width, nullptr);
    ASSERT_NE(scale, nullptr);
    width->setValue(width->value() + 2);
    scale->setText("2.5");
    const std::vector<std::string> atOk = Shown(*advanced);
    ASSERT_NE(atOk, atOpen);
    press(*advanced, "OK");
    ASSERT_TRUE(closed(CMainFrame::ToolWindow::AdvancedIBFI));

    advanced = openAdvanced();
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(Shown(*advanced), atOk);
    qobject_cast<QLineEdit*>(FieldIn(*advanced, "Tangent Vectors Length Scale Factor"))->setText("7");
    press(*advanced, "Cancel");
    ASSERT_TRUE(closed(CMainFrame::ToolWindow::AdvancedIBFI));
    frame.ToolWindowOf(CMainFrame::ToolWindow::IBFI)->close();
    ASSERT_TRUE(closed(CMainFrame::ToolWindow::IBFI));

    advanced = openAdvanced();
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(Shown(*advanced), atOk);
}

// "Image Channels" of a four-channel recording: what was set in it and closed is shown when it
// comes back with the view's next drawing (the colours, brightness and contrast as the profile
// holds them, the rest as this session left it), and setting the same again gives the same
// composite. A value another run wrote into the profile meanwhile is the one shown next time.
TEST_F(ToolWindowsOpenedTwiceTest, TheImageChannelsOpenedAgainShowWhatTheProfileHoldsAndGiveTheSamePicture) {
    for (int f = 1; f <= 2; ++f)
        for (int c = 1; c <= 4; ++c) {
            const std::string frame = "00000" + std::to_string(f);
            const std::filesystem::path path =
                m_folder / "set" / frame / ("Stack_Z001_C" + std::to_string(c) + "." + frame + ".tif");
            std::filesystem::create_directories(path.parent_path());
            std::unique_ptr<Image> picture;
            ASSERT_EQ(CImageLoader::CreateImage(picture, kImageMono16, kFormatTiff, 16, 12, 0), 0);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x)
                    picture->Set(x, y, static_cast<std::uint16_t>((x * 13 + y * 29 + c * 41 + f * 7) % 240 + 1));
            CImageLoader loader;
            ASSERT_EQ(loader.SaveImage(picture.get(), path.string(), 75, false), CImageLoader::kSaved);
        }
    ASSERT_TRUE(m_korvo->InitInstance({}));
    CMainFrame& frame = *m_korvo->MainFrame();
    m_prompts.QueuePath(m_folder / "set/000001/Stack_Z001_C1.000001.tif");
    ASSERT_TRUE(frame.RunCommand(KorvoCommandId::kOpenMultiChannelFiles));
    CKorvoDoc* doc = m_korvo->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->IsMultiChannel());
    auto panel = [&] { return qobject_cast<ChannelControlForm*>(frame.ToolWindowOf(CMainFrame::ToolWindow::ChannelControl)); };
    // The composite as the view draws it.
    auto picture = [&] {
        QCoreApplication::processEvents();
        ComposeChannelDisplay(*doc);   // what the view has not drawn yet
        const CImageEntry* entry = doc->GetCurrentEntry();
        EXPECT_TRUE(entry && entry->m_pImage);
        if (!entry || !entry->m_pImage) return std::vector<std::uint8_t>{};
        const Image& image = *entry->m_pImage;
        return std::vector<std::uint8_t>(image.GetBuffer(), image.GetBuffer() + image.GetBufferSize());
    };
    auto shown = [&](ChannelControlForm& form) {
        std::vector<std::string> all = Shown(form);
        for (int k = 0; k < 4; ++k) {
            all.push_back("brightness " + std::to_string(form.BrightnessSlider(k)->value()));
            if (form.ContrastSlider(k)) all.push_back("contrast " + std::to_string(form.ContrastSlider(k)->value()));
        }
        return all;
    };
    auto closeAndReopen = [&]() -> ChannelControlForm* {
        QPointer<QWidget> closing(panel());
        closing->close();
        EXPECT_TRUE(PumpUntil([&] { return closing.isNull() || !closing->isVisible(); }, 5000));
        EXPECT_TRUE(PumpUntil([&] { return frame.ToolWindowOf(CMainFrame::ToolWindow::ChannelControl) == nullptr; }, 5000));
        // The view draws again: the panel comes back by itself.
        doc->UpdateAllViews();
        EXPECT_TRUE(PumpUntil([&] { return panel() != nullptr && panel()->isVisible(); }, 5000));
        return panel();
    };

    ChannelControlForm* form = panel();
    ASSERT_NE(form, nullptr);
    const std::vector<std::string> atOpen = shown(*form);
    const std::vector<std::uint8_t> before = picture();
    form->ColourList(1)->setCurrentText("Cyan");
    form->ColourList(3)->setCurrentText("Magenta");
    form->ShownBox(2)->setChecked(false);
    form->BrightnessSlider(0)->setValue(30);
    form->ContrastSlider(1)->setValue(70);
    form->BrightnessSlider(3)->setValue(10);   // the blending threshold
    for (auto* box : form->findChildren<QCheckBox*>())
        if (box->text() == "Overlay Layers") box->setChecked(false);
    const std::vector<std::string> set = shown(*form);
    ASSERT_NE(set, atOpen);
    const std::vector<std::uint8_t> first = picture();
    ASSERT_TRUE(first != before);

    form = closeAndReopen();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(shown(*form), set);
    EXPECT_TRUE(picture() == first);
    // The same settings given again: the channel switched on and off, the sliders let go
    // where they stand.
    form->ShownBox(2)->setChecked(true);
    form->ShownBox(2)->setChecked(false);
    for (QSlider* slider : {form->BrightnessSlider(0), form->ContrastSlider(1), form->BrightnessSlider(3)}) {
        slider->setSliderDown(true);
        slider->setSliderDown(false);
    }
    EXPECT_EQ(shown(*form), set);
    EXPECT_TRUE(picture() == first);

    // Another run kept other values meanwhile (one beyond the slider's range): the profile
    // wins at the next opening, and the picture is the one these values give at once.
    ASSERT_TRUE(m_profile->WriteInt("MultiDisplaySettings", "BrightnessCh1", 60));
    ASSERT_TRUE(m_profile->WriteInt("MultiDisplaySettings", "ContrastCh2", 150));
    ASSERT_TRUE(m_profile->WriteInt("MultiDisplaySettings", "Channel1Color", 5));
    ASSERT_TRUE(m_profile->WriteInt("MultiDisplaySettings", "BrightnessCh3", 80));
    form = closeAndReopen();
    ASSERT_NE(form, nullptr);
    const GlobalSettings& settings = m_korvo->App().m_GlobalSettings;
    EXPECT_EQ(form->BrightnessSlider(0)->value(), 60);
    EXPECT_EQ(form->ContrastSlider(1)->value(), 100);
    EXPECT_EQ(settings.m_nChannelContrast[1], 100);
    EXPECT_EQ(form->BrightnessSlider(2)->value(), 80);
    EXPECT_EQ(settings.m_nChannelBrightness[2], 80);
    EXPECT_EQ(form->ColourList(0)->currentText(), "Magenta");
    EXPECT_EQ(form->ColourList(1)->currentText(), "Cyan");
    EXPECT_FALSE(form->ShownBox(2)->isChecked());
    const std::vector<std::uint8_t> reread = picture();
    EXPECT_TRUE(reread != first);
    for (QSlider* slider : {form->BrightnessSlider(0), form->ContrastSlider(1)}) {
        slider->setSliderDown(true);
        slider->setSliderDown(false);
    }
    EXPECT_TRUE(picture() == reread) << "the picture at the opening is not the one its values give";
    EXPECT_TRUE(m_prompts.Messages().empty()) << m_prompts.Messages().front();
}

// The windows that keep nothing between openings (the sweeps above leave them out: there is
// no remembered field to look for). Each is opened twice as its command opens it, edited where
// it has fields, and left by its main button (or closed where it has none): the second opening
// shows what the first showed before the edit, and the button does what it did the first time
// (it closes the window, gives the same messages and the same result).
TEST_F(ToolWindowsOpenedTwiceTest, AWindowThatRemembersNothingOpensAlikeAndItsMainButtonDoesTheSame) {
    OpenImage();
    CMainFrame& frame = *m_korvo->MainFrame();
    std::optional<int> chosen;   // the id the layer choice gave
    // What the windows could change in the image's document.
    const auto Fingerprint = [this] {
        CKorvoDoc* doc = m_korvo->ActiveDocument();
        const CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
        if (!entry) return std::string("no document");
        return std::to_string(entry->m_ObjectData.m_points.size()) + " points, " +
               std::to_string(entry->m_ObjectData.m_polygons.size()) + " polygons, " +
               (entry->m_pModel ? "a model, " : "no model, ") + (doc->IsModified() ? "changed" : "unchanged");
    };
    struct Row {
        const char* name;
        const char* remembers;          // what the window keeps from one opening to the next
        std::function<void()> open;     // as its command opens it
        std::map<QString, QString> fill;
        const char* press;              // the main button; null: closed, it has none
        bool window;                    // false: a message through the prompts, no window of ours
        std::optional<int> gives = {};  // what the choice gives
    };
    const Row rows[] = {
        {"Output window", "nothing: the text goes with the window", [&] { EXPECT_TRUE(frame.RunCommand(KorvoCommandId::kOutputWindow)); },
         {}, "OK", true},
        {"Fabric Values", "nothing: the lists, U, V and the part start empty in each new window",
         [&] { EXPECT_TRUE(frame.OpenFabricWindow()); }, {{"U", "0.5"}, {"V", "2"}}, "OK", true},
        // Its spacings come from the profile, which only its Calculate and Summarize write;
        // what is typed and left by closing the window is not kept, nor is the triplet list.
        {"Triplet Table", "nothing typed: the spacings the profile holds for the image",
         [&] { EXPECT_TRUE(frame.RunCommand(KorvoCommandId::kTripleVectorWindow)); },
         {{"Z Spacing (um)", "7"}, {"Comments", "left"}}, nullptr, true},
        {"About Korvo", "nothing", [&] { EXPECT_TRUE(frame.RunCommand(KorvoCommandId::kAbout)); }, {}, nullptr, false},
        {"Select Layer", "nothing: the first id is shown at each opening",
         [&] { chosen = QtPrompts(&frame).ChooseId("Select Layer", {3, 5, 8}); }, {}, "OK", true, 3},
    };
    // The output window the image's opening may have opened: the rows open it themselves.
    if (QPointer<QWidget> output = frame.OutputWindow()) {
        output->close();
        ASSERT_TRUE(PumpUntil([&] { return output.isNull() || !output->isVisible(); }, 5000));
    }
    // What a window shows, its text fields' text too.
    const auto shown = [](QWidget& window) {
        std::vector<std::string> all = Shown(window);
        for (QPlainTextEdit* text : window.findChildren<QPlainTextEdit*>())
            all.push_back("text " + text->toPlainText().toStdString());
        return all;
    };
    struct Seen {
        std::string title;
        std::vector<std::string> atOpen, said;
        bool closed = false;
        std::optional<int> chosen;
    };
    const auto openAndPress = [&](const Row& row, bool fill) {
        Seen seen;
        m_prompts.ClearHistory();
        chosen.reset();
        QPointer<QWidget> worked;
        const auto work = [&](QWidget& window) {
            worked = &window;
            seen.title = window.windowTitle().toStdString();
            seen.atOpen = shown(window);
            if (fill)
                for (const auto& [label, value] : row.fill) {
                    auto* edit = qobject_cast<QLineEdit*>(FieldIn(window, label));
                    if (edit) edit->setText(value);
                    else ADD_FAILURE() << "no field " << label.toStdString();
                }
            if (!row.press) return window.close(), void();
            QAbstractButton* main = nullptr;
            for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
                if (button->text().remove('&') == row.press && button->isVisibleTo(&window)) main = button;
            if (main) main->click();
            else ADD_FAILURE() << "no button " << row.press;
        };
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && !worked) work(*modal);
        });
        std::vector<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) before.push_back(w);
        frame.activateWindow();
        QCoreApplication::processEvents();
        timer.start();
        row.open();
        timer.stop();
        if (!worked)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && std::find(before.begin(), before.end(), w) == before.end()) {
                    work(*w);
                    break;
                }
        if (row.window) EXPECT_TRUE(seen.title.size()) << "no window opened";
        else EXPECT_TRUE(seen.title.empty()) << seen.title;
        seen.closed = PumpUntil([&] { return worked.isNull() || !worked->isVisible(); }, 5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        seen.said = m_prompts.Messages();
        seen.chosen = chosen;
        return seen;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " (remembers " + row.remembers + ")");
        const std::string before = Fingerprint();
        const Seen once = openAndPress(row, true);
        const std::string afterOnce = Fingerprint();
        const Seen twice = openAndPress(row, false);
        EXPECT_TRUE(once.closed);
        EXPECT_TRUE(twice.closed);
        EXPECT_EQ(twice.title, once.title);
        EXPECT_EQ(twice.atOpen, once.atOpen);
        EXPECT_EQ(twice.said, once.said);
        EXPECT_EQ(twice.chosen, once.chosen);
        EXPECT_EQ(afterOnce, before) << "the window changed the document";
        EXPECT_EQ(Fingerprint(), afterOnce);
        EXPECT_EQ(once.chosen, row.gives);
        if (!row.window) EXPECT_FALSE(once.said.empty());
    }
}

namespace {

// The number prompts record what they offer.
class OfferingPrompts : public korvo::ScriptedPrompts {
public:
    std::optional<double> AskNumber(const std::string& prompt, double initial, const std::string& title) override {
        offered.push_back({prompt, initial});
        return ScriptedPrompts::AskNumber(prompt, initial, title);
    }
    std::optional<korvo::ValueBoundChoice> AskValueBound(const korvo::ValueBoundChoice& initial, int count) override {
        bounds.push_back(initial);
        return ScriptedPrompts::AskValueBound(initial, count);
    }
    std::vector<korvo::ValueBoundChoice> bounds;
    std::optional<unsigned> AskId(const std::string& title, unsigned initial) override {
        offered.push_back({title, initial});
        return ScriptedPrompts::AskId(title, initial);
    }
    std::vector<std::pair<std::string, double>> offered;
};

class NumberPromptsOpenedTwiceTest : public AppTestWith<OfferingPrompts> {
protected:
    NumberPromptsOpenedTwiceTest() { RegisterKorvoCommands(commands); }
    CommandRegistry commands;
};

}  // namespace

// The shared number prompt offers the last number entered at any prompt of its kind, whatever
// it was for; a command that presets it offers its preset at every opening; a dialog of its own
// with a default (the extrusion's thickness, the id prompt) offers that default. Each command is opened twice, answered the same way.
TEST_F(NumberPromptsOpenedTwiceTest, APromptOpenedAgainOffersTheLastNumberOrItsPreset) {
    struct Prompt {
        enum Offer { kLastNumber, kPreset } offer;
        double preset;       // for kPreset
        bool shared;         // the shared number prompt: its answer is the next one's offer
        std::optional<double> answer;
    };
    struct Row {
        const char* name;
        int command;
        bool model;
        std::vector<Prompt> prompts;
    };
    using P = Prompt;
    const Row rows[] = {
        {"Median Special", 33023, false, {{P::kLastNumber, 0, true, 3}}},
        {"Convert Watershed To Cell2D (All Images)", 33000, false, {{P::kLastNumber, 0, true, 7}}},
        {"Group Cells Across Slices", 33020, false, {{P::kLastNumber, 0, true, 9}}},
        {"Mark Poor Tracking", 32822, false, {{P::kLastNumber, 0, true, 0.25}}},
        {"Create Triplets", 33060, false, {{P::kLastNumber, 0, true, 1.5}}},
        {"Get Edge Pixel Intensities", 32997, false, {{P::kPreset, 5, true, 4}, {P::kPreset, 0, true, 1}}},
        {"Convert Watershed To Cell2D", 33007, false, {{P::kLastNumber, 0, true, 6}}},
        {"Unwrap From Cylinder", 33055, false, {{P::kPreset, 3, false, 2}, {P::kPreset, 2, false, std::nullopt}}},
        {"Set Elements Thickness", 32917, true, {{P::kLastNumber, 0, true, 2}}},
        {"Check And Fix Meshes", 33008, true, {{P::kPreset, 0, true, 0}}},
        {"Random Cell Colour Variation", 32919, true, {{P::kLastNumber, 0, true, 0.125}}},
        {"Compare Left-Right (All Files)", 32998, true, {{P::kPreset, 90, true, 45}}},
        {"Convert to CellPE3D Model", 33036, true, {{P::kLastNumber, 0, true, 11}}},
        {"Convert Cell2D To CompuCell Potts", 33049, true, {{P::kPreset, 10, true, 12}}},
        {"Convert Cell2D to Cell3D (Extrude)", 32922, true, {{P::kPreset, 0, false, 0.5}}},
        {"Create Equilibra Meshes", 33051, true, {{P::kPreset, 6, false, 4}}},
    };
    double last = 0.5;   // the shared prompt's first offer
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExampleModel example(std::string("prompt_") + std::to_string(row.command));
        CKorvoDoc* doc = app.OpenDocumentFile(row.model ? example.Path() : WriteImage("img/a.tif"));
        ASSERT_NE(doc, nullptr);
        for (int opening = 0; opening < 2; ++opening) {
            prompts.offered.clear();
            for (const Prompt& p : row.prompts) prompts.QueueNumber(p.answer);
            CommandContext context{&app, doc};
            ASSERT_TRUE(commands.Execute(row.command, context));
            ASSERT_EQ(prompts.offered.size(), row.prompts.size()) << "opening " << opening + 1;
            for (std::size_t k = 0; k < row.prompts.size(); ++k) {
                const Prompt& p = row.prompts[k];
                EXPECT_EQ(prompts.offered[k].second, p.offer == P::kPreset ? p.preset : last)
                    << "opening " << opening + 1 << ", " << prompts.offered[k].first;
                if (p.shared && p.answer) last = *p.answer;
            }
        }
        app.CloseDocument(doc);
    }
}

// "Mark Misc Value" offers the value and the data index chosen last, with "Minimum" chosen.
TEST_F(NumberPromptsOpenedTwiceTest, TheValueBoundPromptOffersTheLastValueAndIndex) {
    CKorvoDoc* doc = app.OpenDocumentFile(WriteImage("img/a.tif"));
    ASSERT_NE(doc, nullptr);
    objectdata& mesh = doc->GetCurrentEntry()->m_ObjectData;
    PutPoint(mesh, 1, 2, 2).misc = {1.0, 7.0};
    PutPoint(mesh, 2, 4, 2).misc = {1.0, 2.0};
    for (int opening = 0; opening < 2; ++opening) {
        prompts.QueueValueBound(korvo::ValueBoundChoice{5.0, 1, 1});   // above 5 at index 1
        CommandContext context{&app, doc};
        ASSERT_TRUE(commands.Execute(32826, context));
    }
    ASSERT_EQ(prompts.bounds.size(), 2u);
    EXPECT_EQ(prompts.bounds[1], (korvo::ValueBoundChoice{5.0, 0, 1}));
    EXPECT_TRUE(mesh.m_points.at(1).selected);
    EXPECT_FALSE(mesh.m_points.at(2).selected);
}
