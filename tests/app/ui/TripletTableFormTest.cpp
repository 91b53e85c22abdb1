#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/ui/CMainFrame.h"
#include "app/ui/CReportCtrl.h"
#include "app/ui/TripletTableForm.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"
#include "tests/digitizing/TempDir.h"

namespace {

ZTri Triplet(int centre, int z) {
    ZTri t(centre, centre + 1, centre + 2, centre + 3);
    t.zStack = z;
    t.c12 = 0, t.c13 = 0, t.c23 = 1;
    return t;
}

}  // namespace

TEST(TripletTableForm, TripletsSentByTheFrameOpenTheTableAndAUserSortReachesTheRecord) {
    EnsureWidgetApplication();
    TempDir dir;
    korvo::Profile profile(dir.Path() / "Korvo.ini");
    korvo::ScriptedPrompts prompts;
    CMainFrame frame(&prompts);
    frame.RegisterToolWindow(CMainFrame::ToolWindow::TripleVector, [&](CMainFrame& owner) -> QWidget* {
        return new TripletTableForm(profile, prompts, [] { return nullptr; }, &owner);
    });
    // The table opens for the first triplet and keeps the rest.
    EXPECT_EQ(frame.AddTripletToTripleVectorDlg(Triplet(20, 0)), 1);
    EXPECT_EQ(frame.AddTripletToTripleVectorDlg(Triplet(10, 1)), 1);
    EXPECT_EQ(frame.AddTripletToTripleVectorDlg(Triplet(10, 0)), 1);
    auto* form = dynamic_cast<TripletTableForm*>(frame.ToolWindowOf(CMainFrame::ToolWindow::TripleVector));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Triple Vectors");
    CReportCtrl* list = form->TripletList();
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->GetCellText(0, 0), "20");
    EXPECT_EQ(list->GetCellText(2, 5), "Mes");
    EXPECT_EQ(list->GetCheckboxes(), 0);
    EXPECT_EQ(form->SummaryList()->columnCount(), 16);

    list->SortItems(0, true);
    form->Pull();
    EXPECT_EQ(form->Record().m_tripletTable.Cell(0, 0), "10");
    EXPECT_EQ(form->Record().m_tripletTable.Cell(2, 0), "20");

    // A button runs its command on the record with the fields as typed: CalcAll refuses a
    // zero spacing.
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
        if (edit->accessibleName() == "XY Spacing (um)") edit->setText("0");
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->text() == "CalcAll") b->click();
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{"Enter Spacing!"});
}
