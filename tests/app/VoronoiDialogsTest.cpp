/*
 * Drives the Voronoi property dialog and the messenger without a window, checking the text,
 * records, prompts and files they leave behind. The dialog edits a Voronoi2DParameters record by
 * reference: text arrives through OnKillFocus and button presses through OnClicked or OnCommand,
 * and the tests then read either the record or the dialog's own state. Each dialog test builds its
 * own record, while the messenger is one shared object whose log and prompts must be set up and
 * released in order.
 */
#include "app/VoronoiDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/io/Voronoi2DParameters.h"

namespace fs = std::filesystem;
using D = C2DVoronoiPropertyDlg;

TEST(VoronoiDialogs, NumbersShowInTheGcvtFormAndEmptyTextReadsZero) {
    // The values are cut to six significant digits, so 109.123456 shows as 109.123, and a whole
    // number keeps its bare point, even before an exponent.
    const struct { double value; const char* text; } cases[] = {
        {1000.0, "1000."}, {1.0, "1."}, {0.0, "0."}, {3.5, "3.5"}, {109.123456, "109.123"},
        {-2.25, "-2.25"}, {1e7, "1.e+07"}, {1.5e-7, "1.5e-07"}};
    for (const auto& c : cases) EXPECT_EQ(GcvtText(c.value), c.text) << c.value;
    // Starting from 7 rather than 0 shows that a failed read leaves the variable alone; ItemValue
    // is what turns such a failure into 0.
    double v = 7.0;
    EXPECT_FALSE(ReadItemDouble("", v));
    EXPECT_EQ(v, 7.0);
    EXPECT_TRUE(ReadItemDouble("12.7abc", v));
    EXPECT_EQ(v, 12.7);
    EXPECT_EQ(ItemValue(""), 0.0);
    EXPECT_EQ(ItemValue("x"), 0.0);
}

TEST(VoronoiDialogs, MessengerWarnsThroughThePromptsAndLogsWithoutLineEnd) {
    korvo::ScriptedPrompts prompts;
    const fs::path folder = fs::temp_directory_path() / ("voronoi_messenger_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The messenger's first use makes its log in the current folder: the test's own is made
    // first, so the folder the tests run from gets no log.
    const bool hadLog = fs::exists("Dorsa3DLog.txt");
    CMessenger& m = CMessenger::Create((folder / "Dorsa3DLog.txt").string());
    CMessenger::Instance().SetPrompts(&prompts);
    // ReportError both prompts and logs, whereas LogError only logs: one prompt is expected below,
    // but two entries in the file.
    m.ReportError("CDorsaDialog", "GetSize", "Could not get the window size!");
    m.LogError("A", "B", "c");
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].text, "--===[ CDorsaDialog::GetSize ]===--\nCould not get the window size!");
    EXPECT_EQ(prompts.History()[0].title, "WARNING");
    CMessenger::Create((folder / "other.txt").string());   // closes the first log
    std::ifstream in(folder / "Dorsa3DLog.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Error - CDorsaDialog::GetSize - Could not get the window size!Error - A::B - c");

    // A log that cannot be made: the warning, and nothing written later.
    CMessenger& bad = CMessenger::Create((folder / "no" / "such" / "Dorsa3DLog.txt").string());
    // The count rises from 1 to 2, so switching to other.txt prompted nothing, and the prompts set
    // earlier still apply after each Create.
    ASSERT_EQ(prompts.History().size(), 2u);
    EXPECT_EQ(prompts.History()[1].text, "ERROR - CMessenger::Init()\nCouldn't create log file!");
    bad.LogError("A", "B", "c");
    EXPECT_FALSE(fs::exists(folder / "no"));
    // The messenger outlives this test but the prompts are local, so the pointer must be dropped
    // before they are destroyed.
    CMessenger::Instance().SetPrompts(nullptr);
    fs::remove_all(folder);
    // Compared with the earlier state rather than with false, because a log may already have been
    // in the current folder.
    EXPECT_EQ(fs::exists("Dorsa3DLog.txt"), hadLog);
}

TEST(VoronoiDialogs, FieldsAreWrittenBackWhenLeft) {
    Voronoi2DParameters r;
    int generated = 0;
    D dialog(r, [&] { return ++generated, 1; });
    EXPECT_EQ(dialog.ItemText(D::kLength), "1000.");
    dialog.OnKillFocus(D::kNumberOfCells, "12.7");
    EXPECT_EQ(r.NumberOfCells, 12);
    // The root is 288.675 and the field shows only its whole part, without the point that GcvtText
    // would leave.
    EXPECT_EQ(dialog.ItemText(D::kCharacteristicLength), "288");   // sqrt(1e6 / 12)
    dialog.OnKillFocus(D::kXGain, "");
    EXPECT_EQ(r.XGain, 0.0);
    // The "points" figure follows the spacing and the patch size.
    EXPECT_EQ(dialog.ItemText(D::kMaxPoints), "100");   // the record's stored figure until a change
    dialog.OnKillFocus(D::kSpacing, "100");
    EXPECT_EQ(dialog.ItemText(D::kMaxPoints), "66");
    dialog.OnKillFocus(D::kLength, "2000");
    // Doubling the length gives 133, not twice the shown 66, so the figure is worked out afresh
    // and cut to a whole number only for showing.
    EXPECT_EQ(dialog.ItemText(D::kMaxPoints), "133");
    dialog.OnKillFocus(D::kSeed, "77.9");
    EXPECT_EQ(r.Seed, 77);
}

// A whole-number field takes the whole part of what is typed; a number past an int's range is
// held at that end, so the generator names what was typed, and "nan" reads as 0.
TEST(VoronoiDialogs, WholeNumberFieldsHoldTypedValuesPastTheirRangeAtItsEnd) {
    // Fractions are cut toward zero, so -3.9 gives -3 and not -4. The lowest int is written as a
    // subtraction because 2147483648 does not fit an int.
    const struct {
        const char* text;
        int whole;
    } cases[] = {{"12.7", 12},         {"-3.9", -3},          {"3e9", 2147483647}, {"1e308", 2147483647},
                 {"inf", 2147483647}, {"-1e308", -2147483647 - 1}, {"nan", 0},   {"abc", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Voronoi2DParameters r;
        D dialog(r, {});
        dialog.OnKillFocus(D::kNumberOfCells, c.text);
        dialog.OnKillFocus(D::kSeed, c.text);
        dialog.OnKillFocus(D::kMaxTries, c.text);
        dialog.OnKillFocus(D::kSearchRange, c.text);
        EXPECT_EQ(r.NumberOfCells, c.whole);
        EXPECT_EQ(r.Seed, c.whole);
        EXPECT_EQ(r.MaxTries, c.whole);
        EXPECT_EQ(r.SearchRange, c.whole);
    }
}

TEST(VoronoiDialogs, BoundaryButtonsKeepSidesAndTheAllChoiceInStep) {
    Voronoi2DParameters r;
    D dialog(r, {});
    EXPECT_TRUE(dialog.IsChecked(D::kAllStraight));
    dialog.OnClicked(D::kTopFree);
    EXPECT_FALSE(r.TopStraight);
    // One free side among straight ones is enough to move the overall choice from straight to
    // mixed.
    EXPECT_TRUE(dialog.IsChecked(D::kAllMixed));
    EXPECT_TRUE(dialog.IsChecked(D::kTopFree));
    dialog.OnClicked(D::kAllStraight);
    EXPECT_TRUE(r.TopStraight && r.LeftStraight && r.RightStraight && r.BottomStraight);
    dialog.OnClicked(D::kHex);
    EXPECT_TRUE(r.HexMesh);
    EXPECT_TRUE(dialog.IsChecked(D::kAllFree));
    EXPECT_FALSE(r.TopStraight || r.LeftStraight || r.RightStraight || r.BottomStraight);
    // Mixed can be chosen although the hex mesh has just freed all four sides, so the choice is
    // not merely derived from them; the top stays free.
    dialog.OnClicked(D::kAllMixed);
    EXPECT_TRUE(dialog.IsChecked(D::kAllMixed));
    EXPECT_FALSE(r.TopStraight);
    EXPECT_TRUE(dialog.IsEnabled(D::kSeed));
    dialog.OnClicked(D::kRandomSeed);
    EXPECT_FALSE(dialog.IsEnabled(D::kSeed));
}

TEST(VoronoiDialogs, GenerateKeepsTheDialogEnterClosesItAndPagesSwitchOnce) {
    Voronoi2DParameters r;
    int generated = 0;
    // The comma operator counts the call and then returns 1, so the count shows exactly which
    // commands run the generator.
    D dialog(r, [&] { return ++generated, 1; });
    EXPECT_TRUE(dialog.ShowPage(D::kPatch));
    EXPECT_FALSE(dialog.ShowPage(D::kPatch));
    // A result of 0 keeps the dialog open; OK and Cancel return their own identifiers instead.
    EXPECT_EQ(dialog.OnCommand(D::kBoundaries), 0);
    EXPECT_EQ(dialog.CurrentPage(), D::kBoundaries);
    EXPECT_EQ(dialog.OnCommand(D::kGenerate), 0);
    EXPECT_EQ(dialog.OnCommand(D::kGenerate), 0);
    EXPECT_EQ(generated, 2);
    // OK generates once more before closing, taking the count from 2 to 3, while Cancel leaves it
    // at 3.
    EXPECT_EQ(dialog.OnCommand(D::kOk), D::kOk);
    EXPECT_EQ(generated, 3);
    EXPECT_EQ(dialog.OnCommand(D::kCancel), D::kCancel);
    EXPECT_EQ(generated, 3);
}
