// The movie forms and the time-set picker: what they write back and what they show.
// With KORVO_SCREENSHOT_DIR set, each form leaves a picture of itself there.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/ui/AviForms.h"
#include "app/ui/FileTreeForm.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"
#include "tests/digitizing/TempDir.h"

namespace {

// Does nothing when the variable is unset. Otherwise the widget is shown and pending events are
// run first, so that layout and painting have happened before the grab; the widget stays shown
// afterwards. The folder has to exist already, as saving does not create it.
void Picture(QWidget& widget, const char* name) {
    if (const char* dir = std::getenv("KORVO_SCREENSHOT_DIR")) {
        widget.show();
        QCoreApplication::processEvents();
        widget.grab().save(QString(dir) + "/" + name);
    }
}

// nth counts from zero among the buttons with this text, in findChildren order. It drops only on a
// text match, because && stops early: with nth 1 the first match lowers it to 0 and the second is
// returned. Too few matches give null, which callers here dereference unchecked, so a renamed
// button crashes the test.
QPushButton* ButtonOf(QWidget& form, const QString& text, int nth = 0) {
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == text && nth-- == 0) return b;
    return nullptr;
}

}  // namespace

TEST(AviForms, SettingsFormWritesBackOnOkOnly) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    AviSettings settings;
    // Both forms below edit this one record, so what the first leaves behind is visible to the
    // second.
    CAviSettingsDlg record(settings);
    {
        AviSettingsForm form(record, &prompts);
        Picture(form, "avi_settings.png");
        qobject_cast<QLineEdit*>(form.Field("Frame Rate (fps)"))->setText("25");
        form.reject();
    }
    // 10 is the value before any edit: the 25 typed into the rejected form never reached the
    // record.
    EXPECT_EQ(record.m_nFrameRate, 10);
    AviSettingsForm form(record, &prompts);
    qobject_cast<QLineEdit*>(form.Field("Frame Rate (fps)"))->setText("25");
    qobject_cast<QLineEdit*>(form.Field("Warmth Factor (0-255)"))->setText("300");
    form.accept();
    EXPECT_FALSE(form.Complaint().isEmpty());   // refused: the form stays open
    // The write is all or nothing. The frame rate of 25 was valid, but the 300 beside it held back
    // both.
    EXPECT_EQ(record.m_nFrameRate, 10);
    // Only the bad field is corrected; the 25 is still in its box from before, so this accept
    // writes both.
    qobject_cast<QLineEdit*>(form.Field("Warmth Factor (0-255)"))->setText("40");
    form.accept();
    EXPECT_EQ(record.m_nFrameRate, 25);
    EXPECT_EQ(record.m_nWarmth, 40);
}

TEST(AviForms, SummariesFormTypicalSettingsThenCancelKeepsThemAndRowsGoOnTop) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    AviSettings settings;
    CAviSummariesDlg record(settings);
    AviSummariesForm form(record, prompts);
    // The fields are addressed by position, so adding or reordering line edits in the form shifts
    // these indexes.
    auto edits = form.findChildren<QLineEdit*>();
    // The root, then the name filter, start and end below the list.
    ASSERT_EQ(edits.size(), 4);
    for (const char* name : {"emb_T000_P090", "emb_T120_P064"}) {
        edits[1]->setText(name);
        edits[2]->setText("1");
        edits[3]->setText("20");
        ButtonOf(form, "Add")->click();
    }
    ASSERT_EQ(form.List()->rowCount(), 2);
    EXPECT_EQ(form.List()->item(0, 0)->text(), "emb_T120_P064");
    // The name box still holds emb_T120_P064 from the last Add, so finding the older name there
    // shows that selecting a row loads it back.
    form.List()->setCurrentCell(1, 0);
    EXPECT_EQ(edits[1]->text(), "emb_T000_P090");
    Picture(form, "avi_summaries.png");
    ButtonOf(form, "Typical Settings", 1)->click();   // the second is the list's own
    form.reject();
    // Read from settings, not the record: the button's values must have reached the caller's
    // object and outlived the reject. The frame rate starts at 10, so 5 is a real change.
    EXPECT_EQ(settings.m_nFrameRate, 5);
    EXPECT_EQ(settings.m_nCodec, 2);
    EXPECT_EQ(settings.m_bShowDigitisation, 1);
}

TEST(TimeSetPicker, OpensAtTheStartPathAndFillsItsFieldsFromTheSelection) {
    EnsureWidgetApplication();
    TempDir dir;
    const std::filesystem::path root = dir.Path() / "Embryo";
    for (const char* t : {"T01", "T02"}) {
        std::filesystem::create_directories(root / t);
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the form reads the folder. The first one is T01/Embryo_T000_P090.T01.tif.
        std::ofstream(root / t / (std::string("Embryo_T000_P090.") + t + ".tif")) << "x";
    }
    // A folder whose sole entry is a dot file, to check that it is listed as empty.
    std::filesystem::create_directories(root / "hidden");
    std::ofstream(root / "hidden" / ".only") << "x";
    korvo::ScriptedPrompts prompts;
    FileTreeDlg record;
    record.m_startPath = (root / "T01").string();
    FileTreeForm form(record, prompts);
    QTreeWidgetItem* current = form.Tree()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), "T01");
    EXPECT_TRUE(current->isExpanded());
    QTreeWidgetItem* hidden = nullptr;
    // Searches the siblings of T01, which relies on the start folder sitting below a parent item
    // in the tree.
    for (int k = 0; k < current->parent()->childCount(); ++k)
        if (current->parent()->child(k)->text(0) == "hidden") hidden = current->parent()->child(k);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->childCount(), 0);
    // With no children this policy draws no expand arrow, so the folder does not promise contents
    // it will not show.
    EXPECT_EQ(hidden->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

    // Each button takes whatever is current when clicked, so the order matters: T01 is current
    // here, and its file is made current before the angle button.
    ButtonOf(form, "--> First Folder")->click();
    form.Tree()->setCurrentItem(current->child(0));
    ButtonOf(form, "--> MultiView Angle")->click();
    Picture(form, "time_set_picker.png");
    form.accept();
    EXPECT_EQ(record.m_firstFolder, (root / "T01").string());
    // The selection is the file name Embryo_T000_P090.T01.tif without its .T01.tif ending.
    EXPECT_EQ(record.m_selection, "Embryo_T000_P090");
    EXPECT_EQ(record.m_every, 1);
}

// Folders and files carry the style's folder and file icons (an expanded folder the open one),
// so the two look apart.
TEST(TimeSetPicker, FoldersAndFilesShowTheStylesIcons) {
    EnsureWidgetApplication();
    TempDir dir;
    const std::filesystem::path root = dir.Path() / "Embryo";
    std::filesystem::create_directories(root / "T01");
    // The subfolder gives T02 something to expand later in the test.
    std::filesystem::create_directories(root / "T02" / "sub");
    std::ofstream(root / "T01" / "Embryo_T000_P090.tif") << "x";
    korvo::ScriptedPrompts prompts;
    FileTreeDlg record;
    record.m_startPath = (root / "T01").string();
    FileTreeForm form(record, prompts);
    // QIcon has no equality operator, so icons are compared as images rendered at one fixed size.
    auto picture = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    const QImage folder = picture(form.style()->standardIcon(QStyle::SP_DirIcon));
    const QImage open = picture(form.style()->standardIcon(QStyle::SP_DirOpenIcon));
    const QImage file = picture(form.style()->standardIcon(QStyle::SP_FileIcon));
    ASSERT_FALSE(file.isNull());
    // If the style drew folders and files alike, the comparisons below would prove nothing, so the
    // test stops here.
    ASSERT_NE(folder, file);
    QTreeWidgetItem* t01 = form.Tree()->currentItem();
    ASSERT_NE(t01, nullptr);
    ASSERT_EQ(t01->childCount(), 1);
    EXPECT_EQ(picture(t01->child(0)->icon(0)), file);
    // T01 is the start folder and opens expanded, hence the open icon; T02, still collapsed, must
    // show the closed one.
    EXPECT_EQ(picture(t01->icon(0)), open);
    QTreeWidgetItem* t02 = nullptr;
    for (int k = 0; k < t01->parent()->childCount(); ++k)
        if (t01->parent()->child(k)->text(0) == "T02") t02 = t01->parent()->child(k);
    ASSERT_NE(t02, nullptr);
    EXPECT_EQ(picture(t02->icon(0)), folder);
    // For the top item it is enough that some icon is present.
    EXPECT_EQ(picture(form.Tree()->topLevelItem(0)->icon(0)).isNull(), false);
    t02->setExpanded(true);   // read on expanding: the open folder's icon
    EXPECT_EQ(picture(t02->icon(0)), open);
    Picture(form, "time_set_picker_icons.png");
}
