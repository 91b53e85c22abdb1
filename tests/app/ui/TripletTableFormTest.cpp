/*
 * Drives the triplet table through real widgets by two routes: triplets handed to the main frame,
 * which opens the registered tool window, and triplets added straight to a form. Each test makes
 * the application first, because no widget can exist without it, then a profile in a temporary
 * folder and scripted prompts that collect messages for comparison. Buttons and fields are found
 * by their text or accessible name, so renaming one in the form breaks these tests.
 */
#include <gtest/gtest.h>

#include <QComboBox>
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

// The four constructor numbers run on from the centre: 10 gives 10, 11, 12, 13. The cell types are
// fixed at 0, 0, 1, so two triplets agree in type unless a test changes one.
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
    // The factory captures the profile and the prompts by reference, so both are declared before
    // the frame and destroyed after it. The frame is the form's parent and deletes it.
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

    // Sorting reorders the rows of the list; the record is read after Pull. The rows came in as
    // 20, 10, 10, so the first cell becomes 10 and the last 20.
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
    // The whole message list is compared, so a message from any earlier step would fail here too.
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{"Enter Spacing!"});
}

// "Summarize" refused for cell types that differ: the boxes show the first selected row's
// triplet (its cell types, weight and comment), not what they held, so that "Update OData"
// would write that triplet's own values.
TEST(TripletTableForm, ARefusedSummarizeShowsTheFirstSelectedRowsTriplet) {
    EnsureWidgetApplication();
    TempDir dir;
    korvo::Profile profile(dir.Path() / "Korvo.ini");
    korvo::ScriptedPrompts prompts;
    TripletTableForm form(profile, prompts, [] { return nullptr; });
    ZTri first = Triplet(10, 0);
    first.weight = 2.5;
    first.comment = "apical";
    ZTri other = Triplet(20, 0);
    // Types 3, 3, 3 against the first triplet's 0, 0, 1 are what makes "Summarize" refuse.
    other.c12 = other.c13 = other.c23 = 3;
    form.AddTriplet(first);
    form.AddTriplet(other);
    QComboBox* types[3] = {};
    for (QComboBox* box : form.findChildren<QComboBox*>()) {
        if (box->accessibleName() == "C12") types[0] = box;
        if (box->accessibleName() == "C13") types[1] = box;
        if (box->accessibleName() == "C23") types[2] = box;
    }
    ASSERT_TRUE(types[0] && types[1] && types[2]);
    // Index 4 belongs to neither triplet, so a box that the refusal left untouched would show up
    // below. The weight "7" and the comment "mine" serve the same end.
    for (QComboBox* box : types) box->setCurrentIndex(4);
    QLineEdit* weight = nullptr;
    QLineEdit* comment = nullptr;
    for (QLineEdit* edit : form.findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == "Weight Factor") weight = edit;
        if (edit->accessibleName() == "Comments") comment = edit;
    }
    ASSERT_TRUE(weight && comment);
    weight->setText("7");
    comment->setText("mine");
    form.TripletList()->selectAll();
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == "Summarize") b->click();
    EXPECT_EQ(prompts.Messages(), std::vector<std::string>{"Cell Types Do Not Match For Selected Rows\nFix and Try Again\n"});
    EXPECT_EQ(form.SummaryList()->rowCount(), 0);
    EXPECT_EQ(types[0]->currentIndex(), 0);
    EXPECT_EQ(types[1]->currentIndex(), 0);
    EXPECT_EQ(types[2]->currentIndex(), 1);
    EXPECT_EQ(weight->text().toDouble(), 2.5);
    EXPECT_EQ(comment->text(), "apical");
}
