/*
 * Drives four small input dialogs by hand and then the prompts that run such dialogs modally. The
 * direct tests put text in a field, call accept() and read result() to see whether it was taken.
 * The modal tests must queue their timer before the prompt call, because that call does not return
 * until the dialog is closed. Each test first calls EnsureWidgetApplication(), since Qt widgets
 * need a QApplication.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "app/ui/DoublePromptFancyForm.h"
#include "app/ui/DoublePromptForm.h"
#include "app/ui/IDPromptForm.h"
#include "app/ui/IDSelectForm.h"
#include "app/ui/QtPrompts.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

TEST(PromptForms, NumberFormRefusesTextThatIsNoNumber) {
    EnsureWidgetApplication();
    DoublePromptForm form("Enter Maximum Segment Length (pixels)", 0.5, "", nullptr);
    EXPECT_EQ(form.Edit()->text(), "0.5");
    form.Edit()->setText("twelve");
    form.accept();
    // A refused text leaves the result unaccepted, so the same form can be corrected and accepted
    // below.
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_FALSE(form.Complaint().isEmpty());
    form.Edit()->setText(" 12.5 ");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Value(), 12.5);
}

TEST(PromptForms, IdFormTakesOnlyWholeNumbersOfZeroOrMore) {
    EnsureWidgetApplication();
    IDPromptForm form("Cell", 3, nullptr);
    EXPECT_EQ(form.windowTitle(), "Cell");
    EXPECT_EQ(form.Edit()->text(), "3");
    // 4294967296 is 2^32, one more than a 32-bit unsigned id can hold; 4294967295 below is the
    // largest that fits.
    for (const char* bad : {"-4", "4.5", "", "x", "4294967296"}) {
        form.Edit()->setText(bad);
        form.accept();
        EXPECT_NE(form.result(), QDialog::Accepted) << bad;
    }
    form.Edit()->setText("4294967295");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Id(), 4294967295u);
}

TEST(PromptForms, SelectFormShowsTheFirstIdAndGivesTheChosenOne) {
    EnsureWidgetApplication();
    IDSelectForm form("Select Layer", {4, 17, 9}, nullptr);
    EXPECT_EQ(form.List()->currentText(), "4");
    EXPECT_EQ(form.Selected(), 4);
    // Index 1 gives 17, so the ids stand in the order given; sorted, 9 would be there.
    form.List()->setCurrentIndex(1);
    EXPECT_EQ(form.Selected(), 17);
}

TEST(PromptForms, FancyFormRoundTripsItsChoice) {
    EnsureWidgetApplication();
    korvo::ValueBoundChoice initial;
    initial.m_value = 2.5;
    initial.m_which = 1;
    initial.m_index = 5;   // outside 0..2: shown as 0
    DoublePromptFancyForm form(initial, 3, nullptr);
    EXPECT_EQ(form.IndexList()->count(), 3);
    EXPECT_EQ(form.IndexList()->currentText(), "0");
    EXPECT_TRUE(form.MaximumButton()->isChecked());
    form.IndexList()->setCurrentIndex(2);
    form.MinimumButton()->setChecked(true);
    form.ValueEdit()->setText("-1e-3");
    korvo::ValueBoundChoice expected;
    expected.m_value = -1e-3;
    expected.m_which = 0;
    expected.m_index = 2;
    // Choice() reads the widgets as they stand, with no accept() before it.
    EXPECT_EQ(form.Choice(), expected);
    form.ValueEdit()->setText("nan");
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
}

// The Qt prompts open the forms modally; a timer plays the user.
template <class Form>
void WhenShown(std::function<void(Form&)> act) {
    // The lambda copies act because WhenShown() returns before the timer fires, which happens once
    // the prompt runs its event loop.
    QTimer::singleShot(0, [act] {
        PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        // If no dialog came up, or one of another type, act is not run.
        if (auto* form = qobject_cast<Form*>(QApplication::activeModalWidget())) act(*form);
    });
}

TEST(QtPrompts, ModalPromptsReturnWhatTheUserChose) {
    EnsureWidgetApplication();
    QtPrompts prompts;

    WhenShown<DoublePromptForm>([](DoublePromptForm& form) {
        form.Edit()->setText("3.75");
        form.accept();
    });
    EXPECT_EQ(prompts.AskNumber("Enter Median Kernel size: ", 0.5), 3.75);

    // A rejected form gives no id at all, not the 1 it was opened with.
    WhenShown<IDPromptForm>([](IDPromptForm& form) { form.reject(); });
    EXPECT_EQ(prompts.AskId("Cell", 1), std::nullopt);

    WhenShown<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
    EXPECT_EQ(prompts.Message("Save the changes?", korvo::PromptButtons::YesNoCancel, korvo::PromptIcon::Question),
              korvo::PromptAnswer::No);

    WhenShown<QColorDialog>([](QColorDialog& dialog) {
        dialog.setCurrentColor(QColor(10, 20, 30));
        dialog.accept();
    });
    // 10, 20, 30 are 0x0A, 0x14, 0x1E, so blue ends up in the third byte.
    EXPECT_EQ(prompts.ChooseColour("Background", 0x000000FF), 0x001E140Au);   // red in the low byte

    WhenShown<QMessageBox>([](QMessageBox& box) { box.reject(); });   // Escape
    EXPECT_EQ(prompts.Message("Retry?", korvo::PromptButtons::RetryCancel), korvo::PromptAnswer::Cancel);
}

}  // namespace
