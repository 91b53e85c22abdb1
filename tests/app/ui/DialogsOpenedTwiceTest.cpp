// Dialogs opened a second time, on the offscreen platform: each command's dialog is opened as
// the menu opens it (the command through the registry, the window's dialog host), a field is
// filled, OK pressed; opened again, the dialog must show what was confirmed, and OK with it
// must do what the first OK did (the same messages).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/CommandRegistry.h"
#include "app/ui/FileTreeForm.h"
#include "app/ui/QtDialogHost.h"
#include "app/ui/RecordForm.h"
#include "tests/app/AppFixtures.h"
#include "tests/app/ExampleModel.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

// What the form shows: every field a user can change, in the form's order.
std::vector<std::string> Shown(QWidget& form) {
    std::vector<std::string> shown;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&form)) continue;
        const std::string name = w->accessibleName().toStdString();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A combo box's own edit is read through the combo box.
            if (!edit->isReadOnly() && !qobject_cast<QComboBox*>(edit->parentWidget()))
                shown.push_back("edit " + edit->text().toStdString());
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
    if (auto* record = qobject_cast<RecordFormBase*>(&form)) return record->Field(label);
    if (auto* tree = qobject_cast<FileTreeForm*>(&form)) return tree->Field(label);
    return nullptr;
}

// One opening of a command's dialog: fills the fields given, notes what the form shows and
// presses OK.
struct Opening {
    bool shown = false;
    bool closedByOk = false;
    std::vector<std::string> atOpen, atOk;
};

struct Case {
    const char* name;
    int command;
    enum Document { kNone, kImage, kModel } document;
    std::map<QString, QString> fill;
    // Most dialogs show what was confirmed; the model tools' and generators' small dialogs
    // start from their defaults at every opening, as their description says.
    enum Memory { kRemembers, kStartsFromDefaults } memory = kRemembers;
};

class DialogsOpenedTwiceTest : public CommandTest {
protected:
    DialogsOpenedTwiceTest() : host(prompts) {
        EnsureWidgetApplication();
        app.SetDialogs(&host);
    }

    Opening Open(const Case& c, CKorvoDoc* doc, bool fill) {
        Opening out;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            timer.stop();
            out.shown = true;
            out.atOpen = Shown(*modal);
            if (fill)
                for (const auto& [label, value] : c.fill) {
                    QWidget* field = FieldOf(*modal, label);
                    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->setText(value);
                    else ADD_FAILURE() << "no field " << label.toStdString();
                }
            out.atOk = Shown(*modal);
            QAbstractButton* ok = nullptr;
            for (auto* box : modal->findChildren<QDialogButtonBox*>())
                if (box->button(QDialogButtonBox::Ok)) ok = box->button(QDialogButtonBox::Ok);
            if (ok) ok->click();
            out.closedByOk = !modal->isVisible();
            if (!out.closedByOk) qobject_cast<QDialog*>(modal)->done(QDialog::Rejected);
        });
        timer.start();
        Run(c.command, doc);
        return out;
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
    const Case cases[] = {
        // Found: the folder fields came back empty and OK then named no folders.
        {"Open Time Set From MultiView", 32859, Case::kNone,
         {{"First Folder", QString::fromStdString(first)}, {"Last Folder", QString::fromStdString(last)},
          {"MultiView Angle", "Embryo_T000_P045"}, {"Open Every", "2"}}},
        {"SlideShow Settings", 32811, Case::kImage, {}},
        {"Zoom", 32830, Case::kImage, {}},
        {"Change Image Pixel Values", KorvoCommandId::kHistogramAdjust, Case::kImage,
         {{"Low Pixel Value", "2"}, {"High Pixel Value", "4"}, {"New Pixel Value", "1"}}},
        {"Display Vectors Settings", 32889, Case::kModel, {}},
        {"Mekon Display", 32880, Case::kModel, {}},
        {"Circular Epithelium Display", 32933, Case::kModel, {}},
        {"Transform Patch", 32912, Case::kModel, {{"X Factor", "1.25"}}, Case::kStartsFromDefaults},
        {"Set Tonus Adjustment Factors", 32926, Case::kModel, {{"Seed Number", "7"}}, Case::kStartsFromDefaults},
        {"Transform Vertical Edges", 32929, Case::kModel, {{"New Edge Length", "3"}}, Case::kStartsFromDefaults},
        {"Generate Quad Elements", 32896, Case::kModel, {{"XBays", "3"}}, Case::kStartsFromDefaults},
        {"Generate Truss 1D Elements", 32994, Case::kModel, {{"Num Segments 1", "3"}}, Case::kStartsFromDefaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleModel example(std::string("twice_") + std::to_string(c.command));
        CKorvoDoc* doc = nullptr;
        if (c.document == Case::kImage) doc = app.OpenDocumentFile(WriteImage("img/a.tif"));
        if (c.document == Case::kModel) doc = app.OpenDocumentFile(example.Path());
        if (c.document != Case::kNone) ASSERT_NE(doc, nullptr);
        prompts.ClearHistory();
        const Opening once = Open(c, doc, true);
        const std::vector<std::string> saidOnce = prompts.Messages();
        prompts.ClearHistory();
        const Opening twice = Open(c, doc, false);
        const std::vector<std::string> saidTwice = prompts.Messages();
        ASSERT_TRUE(once.shown);
        ASSERT_TRUE(twice.shown);
        EXPECT_TRUE(once.closedByOk);
        if (c.memory == Case::kRemembers) {
            EXPECT_EQ(twice.atOpen, once.atOk);
            EXPECT_EQ(saidTwice, saidOnce);
        } else {
            EXPECT_EQ(twice.atOpen, once.atOpen);
        }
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
    }
    EXPECT_EQ(names[0].size(), 3u);
    EXPECT_EQ(names[1], names[0]);
}
