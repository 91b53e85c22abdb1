// The form of the coordinate-and-face conversion: "Target Area" follows "Restore to Target",
// "Browse" fills the folder, OK refuses what the record refuses.
// With KORVO_SCREENSHOT_DIR set, the form is saved there as ConvertXYFace.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QTimer>
#include <QDialogButtonBox>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "digitizing/CDrawMekon2DOptions.h"
#include "app/ModelEditDialogs.h"
#include "app/ui/ModelToolForms.h"
#include "app/ui/QtDialogHost.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"
#include "tests/digitizing/TempDir.h"

TEST(ConvertXYFaceForm, TargetAreaFollowsRestoreAndBrowseFillsTheFolder) {
    EnsureWidgetApplication();
    TempDir dir;
    korvo::ScriptedPrompts prompts;
    CConvertXYFace2CellDlg record;
    ConvertXYFaceForm form(record, &prompts);
    form.show();
    QWidget* target = form.Field("Target Area");
    auto* restore = qobject_cast<QCheckBox*>(form.Field("Restore to Target"));
    auto* folder = qobject_cast<QLineEdit*>(form.Field("Select Input Folder"));
    ASSERT_NE(target, nullptr);
    ASSERT_NE(restore, nullptr);
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(target->isEnabled());
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.Field("XY Coordinate File Extension"))->text(), "xyz");
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.Field("Tonus"))->text(), "1000");
    if (const char* shots = std::getenv("KORVO_SCREENSHOT_DIR"))
        form.grab().save(QString::fromStdString((std::filesystem::path(shots) / "ConvertXYFace.png").string()));
    restore->setChecked(true);
    EXPECT_TRUE(target->isEnabled());
    restore->setChecked(false);
    EXPECT_FALSE(target->isEnabled());

    // OK without a folder is refused and the form stays open.
    form.accept();
    EXPECT_EQ(form.result(), 0);
    EXPECT_TRUE(record.m_InputFolder.empty());

    prompts.QueuePath(dir.Path());
    form.BrowseButton()->click();
    EXPECT_EQ(folder->text().toStdString(), dir.Path().string());
    qobject_cast<QLineEdit*>(form.Field("Step Size"))->setText("0.25");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(record.m_InputFolder, dir.Path().string());
    EXPECT_EQ(record.m_StepSize, 0.25);
}

TEST(MekonVectorsForm, UpdateAppliesAtOnceAndCancelKeepsIt) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    CDrawMekon2DOptions options;
    int redraws = 0;
    CMekonDispVectorsDlg record(&options);
    record.m_refresh = [&] { ++redraws; };
    MekonVectorsForm form(record, &prompts);
    form.show();
    if (const char* shots = std::getenv("KORVO_SCREENSHOT_DIR"))
        form.grab().save(QString::fromStdString((std::filesystem::path(shots) / "MekonVectors.png").string()));
    qobject_cast<QLineEdit*>(form.Field("Scale Factor"))->setText("1.23456789012");
    qobject_cast<QCheckBox*>(form.Field("Show Displacement Vectors"))->setChecked(true);
    form.UpdateButton()->click();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(options.m_VectorScale, static_cast<double>(1.23456789012f));
    EXPECT_TRUE(options.m_drawDisplacementVectors);

    // A colour chooser closed without a colour changes nothing: what was typed since waits for
    // "Update", nothing is redrawn and nothing complained of (it used to update at once, a
    // text that is no number refused).
    for (const char* button : {"Line Colour", "Arrow Head Colour"}) {
        qobject_cast<QLineEdit*>(form.Field("Scale Factor"))->setText("many");
        qobject_cast<QPushButton*>(form.Field(button))->click();
        EXPECT_EQ(redraws, 1) << button;
    }
    EXPECT_TRUE(prompts.Messages().empty());
    EXPECT_EQ(options.m_ArrowLineColour, 0u);
    EXPECT_EQ(options.m_ArrowHeadColour, 0x00FFFFu);
    qobject_cast<QLineEdit*>(form.Field("Scale Factor"))->setText("1.23456789012");

    // A colour chosen is applied at once too.
    prompts.QueueColour(0x0000FFu);
    qobject_cast<QPushButton*>(form.Field("Arrow Head Colour"))->click();
    EXPECT_EQ(options.m_ArrowHeadColour, 0x0000FFu);
    EXPECT_EQ(redraws, 2);

    form.reject();
    EXPECT_EQ(options.m_VectorScale, static_cast<double>(1.23456789012f));
    EXPECT_EQ(options.m_ArrowHeadColour, 0x0000FFu);
}

TEST(MekonDisplayForm, OpensOnTheOptionsAndItsButtonsActOnTheRecord) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    CDrawMekon2DOptions options;
    options.m_NodeSize = 7;
    CMekonDisplayDlg record(&options);
    int redraws = 0;
    record.m_hooks.redrawDocument = [&] { ++redraws; };
    MekonDisplayForm form(record, &prompts);
    form.show();
    if (const char* shots = std::getenv("KORVO_SCREENSHOT_DIR"))
        form.grab().save(QString::fromStdString((std::filesystem::path(shots) / "MekonDisplay.png").string()));
    // Some 90 fields: the form fits the screen's free area and scrolls, its buttons in view.
    const QRect free = form.screen()->availableGeometry();
    EXPECT_LE(form.width(), free.width());
    EXPECT_LE(form.height(), free.height());
    EXPECT_TRUE(free.contains(form.geometry())) << form.geometry().x() << "," << form.geometry().y();
    for (QPushButton* button : {form.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), form.Button("Apply")}) {
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(form.rect().contains(QRect(button->mapTo(&form, QPoint(0, 0)), button->size())))
            << button->text().toStdString();
    }
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.Field("Seed"))->text(), "679");
    EXPECT_EQ(qobject_cast<QLineEdit*>(form.Field("Node Radius"))->text(), "7");
    qobject_cast<QLineEdit*>(form.Field("Node Radius"))->setText("9");
    form.Button("Apply")->click();
    EXPECT_EQ(options.m_NodeSize, 9);
    EXPECT_EQ(redraws, 1);
    // Nothing to act on: the user is told.
    form.Button("Gray Cells")->click();
    ASSERT_FALSE(prompts.Messages().empty());
    EXPECT_NE(prompts.Messages().back().find("no engine model"), std::string::npos);
    form.reject();
    EXPECT_EQ(options.m_NodeSize, 9);   // Apply stays after Cancel
}

// One pair of "+stderr"/"-sterr" boxes: Apply copies it with the tonus block, with the element
// block, with both, and leaves the options' pair alone when neither "Show" is ticked.
TEST(MekonDisplayForm, TheStandardErrorBoxesReachTheOptionsWithEitherBlock) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    const struct {
        bool tonus, special, applied;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Show Tonus " << c.tonus << ", Show Special " << c.special);
        CDrawMekon2DOptions options;
        options.m_AddSpecial2 = false;
        options.m_SubtractSpecial2 = true;
        CMekonDisplayDlg record(&options);
        MekonDisplayForm form(record, &prompts);
        form.show();
        qobject_cast<QCheckBox*>(form.Field("Show Tonus"))->setChecked(c.tonus);
        qobject_cast<QCheckBox*>(form.Field("Show Special"))->setChecked(c.special);
        qobject_cast<QCheckBox*>(form.Field("+stderr"))->setChecked(true);
        qobject_cast<QCheckBox*>(form.Field("-sterr"))->setChecked(false);
        form.Button("Apply")->click();
        EXPECT_EQ(options.m_AddSpecial2, c.applied);
        EXPECT_EQ(options.m_SubtractSpecial2, !c.applied);
        form.reject();
    }
}

// "Set Selected Cells To" holds two short fields: it opens wide enough for its title.
TEST(SetSelectedForm, OpensWideEnoughForItsTitle) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    QtDialogHost host(prompts);
    CSetSelectedToDlg record;
    int width = 0, titleWidth = 0;
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), "Set Selected Cells To");
        width = shown->width();
        titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(shown->windowTitle());
        if (const char* shots = std::getenv("KORVO_SCREENSHOT_DIR"))
            shown->grab().save(QString::fromStdString((std::filesystem::path(shots) / "SetSelectedCellsTo.png").string()));
        qobject_cast<QDialog*>(shown)->reject();
    });
    EXPECT_FALSE(host.RunSetSelectedTo(record));
    EXPECT_GE(width, titleWidth + 100);
}
