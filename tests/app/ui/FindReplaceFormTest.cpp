/*
 * Drives the find-and-replace form through the main frame, with no document open. The frame makes
 * the window through a registered factory whose counter shows when a new form is built. One test
 * runs in a fixed order: open twice, refuse bad ids, accept good ones, cancel, reopen. Later
 * checks rely on the field text left by earlier steps.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/ui/CMainFrame.h"
#include "app/ui/FindReplaceForm.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

// Gives null when the frame holds no window here or one of another type, hence the asserts after
// opening.
FindReplaceForm* OpenForm(CMainFrame& frame) {
    frame.OpenFindReplaceWindow();
    return qobject_cast<FindReplaceForm*>(frame.ToolWindowOf(CMainFrame::ToolWindow::FindReplace));
}

TEST(FindReplaceForm, OpensOnceRefusesBadIdsAndStartsAgainFromZeroAfterCancel) {
    EnsureWidgetApplication();
    CMainFrame frame;
    int made = 0;
    frame.RegisterToolWindow(CMainFrame::ToolWindow::FindReplace, [&made](CMainFrame& owner) -> QWidget* {
        ++made;
        return new FindReplaceForm([] { return nullptr; }, &owner);
    });
    FindReplaceForm* form = OpenForm(frame);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Dialog");
    EXPECT_EQ(OpenForm(frame), form);
    EXPECT_EQ(made, 1);

    EXPECT_EQ(form->FromEdit()->text(), "0");
    EXPECT_EQ(form->ToEdit()->text(), "0");
    QPushButton* replace = form->Button("Replace");
    ASSERT_NE(replace, nullptr);
    EXPECT_TRUE(replace->isEnabled());

    for (const char* bad : {"-3", "abc", "1.5", "", "99999999999"}) {
        form->FromEdit()->setText(bad);
        form->ToEdit()->setText("7");
        EXPECT_EQ(form->OnReplaceAll(), -1) << bad;
        EXPECT_EQ(form->Complaint().toStdString(), CFindReplaceDlg::kBadId) << bad;
        EXPECT_EQ(form->Record().m_from, 0u) << bad;
        // "To" held a valid 7, yet it stays 0 too: one bad id keeps both from being stored.
        EXPECT_EQ(form->Record().m_to, 0u) << bad;
    }
    // Good ids with no document open: taken, and the refusal says why.
    form->FromEdit()->setText(" 12 ");
    EXPECT_EQ(form->OnReplaceAll(), -1);
    EXPECT_EQ(form->Record().m_from, 12u);
    // The 7 is still in the field from the loop's last pass.
    EXPECT_EQ(form->Record().m_to, 7u);
    // Both refusals return -1, so only the text tells them apart.
    EXPECT_NE(form->Complaint().toStdString(), CFindReplaceDlg::kBadId);
    EXPECT_EQ(form->OnReplace(), -3);
    EXPECT_FALSE(form->Complaint().isEmpty());

    form->Button("Cancel")->click();
    ASSERT_TRUE(PumpUntil([&] { return frame.ToolWindowOf(CMainFrame::ToolWindow::FindReplace) == nullptr; }, 5000));
    // The old pointer must not be used once the frame has dropped the window.
    form = OpenForm(frame);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(form->FromEdit()->text(), "0");
    EXPECT_EQ(form->ToEdit()->text(), "0");
    EXPECT_TRUE(form->grab().save(QString::fromStdString(testing::TempDir()) + "/replace_cell_ids.png"));
}

}  // namespace
