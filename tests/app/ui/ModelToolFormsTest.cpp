// The form of the coordinate-and-face conversion: "Target Area" follows "Restore to Target",
// "Browse" fills the folder, OK refuses what the record refuses.
// With KORVO_SCREENSHOT_DIR set, the form is saved there as ConvertXYFace.png.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "app/ui/ModelToolForms.h"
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
