// The progress window and the tracking dialogs' forms on the offscreen platform.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <filesystem>

#include "app/ui/CProgressWnd.h"
#include "app/ui/TrackingForms.h"
#include "platform/Profile.h"
#include "platform/Prompts.h"
#include "tests/app/ui/WidgetApplication.h"
#include "tests/digitizing/TempDir.h"

namespace {

TEST(ProgressWindow, CaptionTextBarAndCancel) {
    EnsureWidgetApplication();
    TempDir dir;
    korvo::Profile profile(dir.Path() / "Korvo.ini");
    CProgressWnd window(nullptr, "Progress", &profile);
    window.SetRange(0, 4, 1);
    window.SetText("Tracking...");
    window.Step();
    window.PumpMessages();
    // One step in a range of 0 to 4 is a quarter, hence 25%.
    EXPECT_EQ(window.windowTitle(), "Progress [25%]");
    EXPECT_EQ(window.TextShown(), "Tracking...");
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.Cancelled());
    window.CancelButton()->click();
    // The button both sets the flag and hides the window, so a running job can go on to ask
    // Cancelled() after the window has gone.
    EXPECT_TRUE(window.Cancelled());
    EXPECT_FALSE(window.isVisible());
    // The place was kept in the profile.
    EXPECT_EQ(profile.GetInt("Settings", "X", -99), window.pos().x());
}

TEST(ProgressWindow, EscapeCancelsAndAnEmptyRangeShowsZero) {
    EnsureWidgetApplication();
    CProgressWnd window(nullptr, "Progress", nullptr);
    // Equal ends leave a width of zero to divide by, so the percentage has to be settled without
    // that division.
    window.SetRange(3, 3, 1);
    window.SetPos(3);
    EXPECT_EQ(window.windowTitle(), "Progress [0%]");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &escape);
    EXPECT_TRUE(window.Cancelled());
}

TEST(ProgressWindow, APlaceOffEveryScreenIsCentred) {
    EnsureWidgetApplication();
    TempDir dir;
    korvo::Profile profile(dir.Path() / "Korvo.ini");
    // The place has to be in the profile before the window is built, since its position is checked
    // without showing it.
    profile.WriteInt("Settings", "X", 100000);
    profile.WriteInt("Settings", "Y", 100000);
    CProgressWnd window(nullptr, "Progress", &profile);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // This looks at the top left corner, not at the whole window.
    EXPECT_TRUE(screen.contains(window.pos()));
}

TEST(TrackingForms, RefineSizeOfOneIsRefusedAndBreakoutEnablesItsFields) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    CTrackParamDlg record;
    record.m_SourceName = "a.0001.tif";
    TrackParamForm form(record, &prompts, nullptr);
    QWidget* correlation = form.Field("Breakout Correlation");
    ASSERT_NE(correlation, nullptr);
    EXPECT_TRUE(correlation->isEnabled());   // both start enabled whatever the check
    auto* breakout = qobject_cast<QCheckBox*>(form.Field("Breakout Track"));
    // setChecked() sends its signal only when the state changes. Checking first makes the
    // following uncheck a real change, so the fields are updated whatever the box started with.
    breakout->setChecked(true);
    breakout->setChecked(false);
    EXPECT_FALSE(correlation->isEnabled());
    EXPECT_FALSE(form.Field("Refine Size")->isEnabled());
    breakout->setChecked(true);
    EXPECT_TRUE(form.Field("Refine Size")->isEnabled());

    qobject_cast<QLineEdit*>(form.Field("Refine Size"))->setText("1");
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0], "Refine Size must be at least 2.");
    // The refused size of 1 did not reach the record, which still holds 5.
    EXPECT_EQ(record.m_RefineSize, 5u);
    qobject_cast<QLineEdit*>(form.Field("Refine Size"))->setText("4");
    qobject_cast<QLineEdit*>(form.Field("Search Region (um): X half size"))->setText("8");
    // The same form is accepted once the size is valid, and the edits then go to the record
    // together.
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(record.m_RefineSize, 4u);
    EXPECT_EQ(record.m_SearchX, 8u);
    EXPECT_EQ(record.m_Breakout, 1);
}

TEST(TrackingForms, BatchProcessTrackingButtonChoosesTracking) {
    EnsureWidgetApplication();
    CBatchProcessDlg record;
    BatchProcessForm form(record, nullptr);
    // The buttons come in the order they were made children of the form, and the indices below
    // rely on it: 0 chooses tracking and 1 is "New Batch Sequence".
    const auto buttons = form.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 4);
    buttons[1]->click();   // "New Batch Sequence": nothing
    EXPECT_FALSE(record.IsTrackingBatch());
    // A result of 0 together with the unchanged record shows that the click neither accepted the
    // form nor chose anything.
    EXPECT_EQ(form.result(), 0);
    buttons[0]->click();
    EXPECT_TRUE(record.IsTrackingBatch());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST(TrackingForms, StrainRateFoldersAreBrowsedAndKeptOnOk) {
    EnsureWidgetApplication();
    korvo::ScriptedPrompts prompts;
    // Answers are handed out in the order queued, so this one goes to the first Browse click and
    // the empty one to the second.
    prompts.QueuePath(std::filesystem::path("/data/t000"));
    prompts.QueuePath(std::nullopt);   // nothing chosen: the text stays
    CCalcStrainRatesDlg record;
    record.m_endDir = "/data/t090";
    CalcStrainRatesForm form(record, prompts, nullptr);
    const auto buttons = form.findChildren<QPushButton*>();
    std::vector<QPushButton*> browse;
    // The form has other buttons too, so the two wanted ones are picked by their text, in child
    // order: start folder first, then end folder.
    for (QPushButton* b : buttons)
        if (b->text() == "Browse") browse.push_back(b);
    ASSERT_EQ(browse.size(), 2u);
    browse[0]->click();
    browse[1]->click();
    EXPECT_EQ(form.StartEdit()->text(), "/data/t000");
    EXPECT_EQ(form.EndEdit()->text(), "/data/t090");
    // The history holds both questions, including the one that got no folder, so the titles can be
    // checked in order.
    ASSERT_EQ(prompts.History().size(), 2u);
    EXPECT_EQ(prompts.History()[0].text, "Select Start Time Directory");
    EXPECT_EQ(prompts.History()[1].text, "Select End Time Directory");
    EXPECT_EQ(record.m_startDir, "");   // not before OK
    form.accept();
    // accept() copies both fields: the browsed start folder, and the end folder that the cancelled
    // choice left as it was.
    EXPECT_EQ(record.m_startDir, "/data/t000");
    EXPECT_EQ(record.m_endDir, "/data/t090");
}

}  // namespace
