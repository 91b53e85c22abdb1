/*
 * Exercises the report list through its public calls, its header signal and synthetic key and
 * mouse events. Rows are inserted as text, and sorting, editing, deleting or clicking is then
 * judged by the cell texts, the row states and the signals sent. An Events object attached before
 * the action collects those signals, so their number and order can be compared as plain vectors.
 * The editor exists for tests only after editing is switched on and a cell is opened, by
 * StartEdit() or by a click.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QKeyEvent>
#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>

#include "app/ui/CReportCtrl.h"
#include "tests/app/ui/WidgetApplication.h"

namespace {

// Attach() hands the address of this object to the connected lambdas, so a copy made afterwards
// would receive nothing.
struct Events {
    std::vector<std::pair<int, bool>> sorted;
    std::vector<int> keys;
    std::vector<std::pair<int, int>> edited;
    void Attach(CReportCtrl& list) {
        QObject::connect(&list, &CReportCtrl::sorted, [this](int c, bool a) { sorted.push_back({c, a}); });
        QObject::connect(&list, &CReportCtrl::keyOrDoubleClick, [this](int k) { keys.push_back(k); });
        QObject::connect(&list, &CReportCtrl::cellEdited, [this](int r, int c) { edited.push_back({r, c}); });
    }
};

// Reads from the top row down, so the result shows the present row order.
std::vector<QString> Column(const CReportCtrl& list, int c) {
    std::vector<QString> out;
    for (int r = 0; r < list.rowCount(); ++r) out.push_back(list.GetCellText(r, c));
    return out;
}

TEST(ReportCtrl, HeaderTextMakesColumns) {
    EnsureWidgetApplication();
    CReportCtrl list;
    // Semicolons part the columns and commas part the caption, width and alignment of one column;
    // alignment 2 means right.
    EXPECT_TRUE(list.SetColumnHeader("Name, 45;Value, 60, 2"));
    ASSERT_EQ(list.columnCount(), 2);
    EXPECT_EQ(list.horizontalHeaderItem(0)->text(), "Name");
    EXPECT_EQ(list.columnWidth(0), 45);
    EXPECT_EQ(list.columnWidth(1), 60);
    EXPECT_TRUE(list.horizontalHeaderItem(1)->textAlignment() & Qt::AlignRight);
    list.InsertRow(0, "a");
    // A header text with no captions is refused, yet it still clears the columns and the row
    // inserted above.
    EXPECT_FALSE(list.SetColumnHeader(";,;"));
    EXPECT_EQ(list.columnCount(), 0);
    EXPECT_EQ(list.rowCount(), 0);
}

TEST(ReportCtrl, HeaderClicksSortAscendingThenDescendingAndRowsTravel) {
    EnsureWidgetApplication();
    CReportCtrl list;
    Events ev;
    ev.Attach(list);
    list.SetColumnHeader("Key;Other");
    const char* keys[] = {"1.5", "-2", "10%"};
    for (int i = 0; i < 3; ++i) {
        list.InsertRow(i, keys[i]);
        // Column 1 and the item data both record the insertion index, so a moved row can be
        // recognised: "-2" went in as row 1 and must arrive at the top with "1" and 101.
        list.SetCellInt(i, 1, i);
        list.SetItemData(i, 100 + i);
    }
    list.SetItemStates(2, CReportCtrl::kChecked | CReportCtrl::kSelected);
    // Emits the header's own signal in place of a real click.
    list.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"-2", "1.5", "10%"}));
    EXPECT_EQ(Column(list, 1), (std::vector<QString>{"1", "0", "2"}));
    EXPECT_EQ(list.RowData(0)->userValue, 101u);
    // "10%" is the largest key and stays in row 2 when ascending, so its states are looked for
    // there. The mask leaves out states this test does not set.
    EXPECT_EQ(list.GetItemStates(2) & (CReportCtrl::kChecked | CReportCtrl::kSelected),
              CReportCtrl::kChecked | CReportCtrl::kSelected);
    list.horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"10%", "1.5", "-2"}));
    EXPECT_EQ(ev.sorted, (std::vector<std::pair<int, bool>>{{0, true}, {0, false}}));

    list.SetSortable(false);
    // With sorting off, column 0 gives 0; column 5 does not exist and gives 2. Neither call adds
    // to the two signals already recorded.
    EXPECT_EQ(list.SortItems(0, true), 0);
    EXPECT_EQ(list.SortItems(5, true), 2);
    EXPECT_EQ(ev.sorted.size(), 2u);
}

TEST(ReportCtrl, HexRuleOrderAndSortedWithOneRow) {
    EnsureWidgetApplication();
    CReportCtrl list;
    Events ev;
    ev.Attach(list);
    list.SetColumnHeader("K");
    list.InsertRow(0, "x");
    list.SortItems(0, true);
    // A list of one row has nothing to reorder but still reports the sort.
    EXPECT_EQ(ev.sorted.size(), 1u);
    list.DeleteItems(CReportCtrl::kAll);
    for (const char* t : {"10", "9", "A"}) list.InsertRow(list.rowCount(), t);
    list.SortItems(0, true);
    // Read as hexadecimal the keys are 9, 10 and 16, which gives this order; plain text order
    // would put "10" first.
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"9", "A", "10"}));
}

TEST(ReportCtrl, DatesInTheSystemLocaleSortByDate) {
    EnsureWidgetApplication();
    CReportCtrl list;
    list.SetColumnHeader("When");
    const QLocale locale = QLocale::system();
    const QDate dates[] = {QDate(2026, 3, 1), QDate(2025, 12, 31), QDate(2026, 1, 15)};
    // The texts are written in the same locale the list is expected to read, so the test does not
    // depend on the machine's date format.
    for (const QDate& d : dates) list.InsertRow(list.rowCount(), locale.toString(d, QLocale::ShortFormat));
    list.SortItems(0, true);
    // 31 December 2025 comes first, then 15 January and 1 March 2026, hence the indices 1, 2, 0.
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{locale.toString(dates[1], QLocale::ShortFormat),
                                                     locale.toString(dates[2], QLocale::ShortFormat),
                                                     locale.toString(dates[0], QLocale::ShortFormat)}));
}

TEST(ReportCtrl, DoubleCellTexts) {
    EnsureWidgetApplication();
    CReportCtrl list;
    list.SetColumnHeader("V");
    list.InsertRow(0, "");
    // Precision -1 gives just the digits the value needs: 100.0 becomes "100", with no decimals
    // and no exponent.
    list.SetCellDouble(0, 0, 100.0, -1);
    EXPECT_EQ(list.GetCellText(0, 0), "100");
    list.SetCellDouble(0, 0, -0.25, -1);
    EXPECT_EQ(list.GetCellText(0, 0), "-0.25");
    // The list has one row, so row 3 is refused.
    EXPECT_FALSE(list.SetCellDouble(3, 0, 1.0, 2));
}

TEST(ReportCtrl, DeleteWhileEditingSendsTheKeyAndKeepsTheText) {
    EnsureWidgetApplication();
    CReportCtrl list;
    Events ev;
    ev.Attach(list);
    list.SetColumnHeader("A;B");
    list.InsertRow(0, "abc");
    list.SetEditable(true);
    ASSERT_TRUE(list.StartEdit(0, 0));
    // With the cursor at the start, a plain line edit would remove the "a" on Delete; here the
    // list takes the key and reports it instead.
    list.Editor()->setCursorPosition(0);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(list.Editor(), &del);
    EXPECT_EQ(list.Editor()->text(), "abc");
    EXPECT_EQ(ev.keys, std::vector<int>{CReportCtrl::kDeleteKey});
    // Tab commits and moves to the next column.
    list.Editor()->setText("xyz");
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(list.Editor(), &tab);
    EXPECT_EQ(list.GetCellText(0, 0), "xyz");
    // One commit has been reported so far, for the cell that Tab left; the editor now stands on
    // column 1.
    EXPECT_EQ(ev.edited, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(list.IsEditing());
    // Esc discards.
    list.Editor()->setText("nope");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(list.Editor(), &esc);
    // The discarded text was typed into column 1, so that is the cell to look at.
    EXPECT_EQ(list.GetCellText(0, 1), "");
    EXPECT_FALSE(list.IsEditing());
}

TEST(ReportCtrl, DeletingTheEditedRowDiscardsTheEditAnotherCommitsIt) {
    EnsureWidgetApplication();
    CReportCtrl list;
    Events ev;
    ev.Attach(list);
    list.SetColumnHeader("A");
    for (const char* t : {"r0", "r1", "r2"}) list.InsertRow(list.rowCount(), t);
    list.SetEditable(true);
    list.StartEdit(1, 0);
    list.Editor()->setText("changed");
    // The row goes together with its open editor, so the new text is dropped and no cellEdited is
    // sent.
    list.DeleteRow(1);
    EXPECT_TRUE(ev.edited.empty());
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"r0", "r2"}));
    // Row 1 is now the former "r2".
    list.StartEdit(1, 0);
    list.Editor()->setText("kept");
    // The edit is committed although another row is deleted, and the edited row moves up to index
    // 0.
    list.DeleteRow(0);
    EXPECT_EQ(Column(list, 0), (std::vector<QString>{"kept"}));
    EXPECT_EQ(ev.edited.size(), 1u);
}

TEST(ReportCtrl, SingleCheckModeKeepsOneCheck) {
    EnsureWidgetApplication();
    CReportCtrl list;
    list.SetColumnHeader("A");
    for (int i = 0; i < 3; ++i) list.InsertRow(i, QString::number(i));
    list.SetItemStates(0, CReportCtrl::kChecked);
    list.SetItemStates(2, CReportCtrl::kChecked);
    // Before the single-check mode is set, two rows can be checked at once.
    EXPECT_EQ(list.CountItems(CReportCtrl::kChecked), 2);
    // Switching to mode 2 keeps the first checked row, 0, and clears row 2.
    list.SetCheckboxes(2);
    EXPECT_EQ(list.CountItems(CReportCtrl::kChecked), 1);
    EXPECT_EQ(list.FindNextItem(CReportCtrl::kChecked), 0);
    // The return value counts the three rows addressed, though just one remains checked.
    EXPECT_EQ(list.SetAllItemStates(CReportCtrl::kAll, CReportCtrl::kChecked), 3);
    EXPECT_EQ(list.CountItems(CReportCtrl::kChecked), 1);
    EXPECT_FALSE(list.SetItemStates(0, 0));
}

// x counts from the left edge of the cell in column 0, and the height is the middle of the row.
// Events go to the viewport, which is where a Qt item view receives its mouse input. A double
// click is sent as the double-click event and a release, without an earlier single press.
void Click(CReportCtrl& list, int row, int x, bool doubleClick = false) {
    const QRect cell = list.visualRect(list.model()->index(row, 0));
    const QPointF at(cell.left() + x, cell.center().y());
    QMouseEvent press(doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at,
                      list.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &press);
    // The buttons argument tells what is still held after the event, so a release of the left
    // button carries none.
    QMouseEvent release(QEvent::MouseButtonRelease, at, list.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list.viewport(), &release);
}

TEST(ReportCtrl, CheckBoxClicksFollowTheModeAndASecondClickEdits) {
    EnsureWidgetApplication();
    CReportCtrl list;
    list.resize(300, 200);
    list.show();
    Events ev;
    ev.Attach(list);
    std::vector<int> checked;
    QObject::connect(&list, &CReportCtrl::checkChanged, [&](int row, int) { checked.push_back(row); });
    list.SetColumnHeader("Name, 120;Value, 80");
    for (int i = 0; i < 3; ++i) list.InsertRow(i, QString("row %1").arg(i));
    list.SetCheckboxes(2);
    // An x of 8 falls on the check box; the 60 used further down falls on the text.
    Click(list, 0, 8);
    Click(list, 2, 8);
    // Clicking row 2 takes the check away from row 0, but the signal names just the clicked row.
    EXPECT_EQ(checked, (std::vector<int>{0, 2}));
    EXPECT_EQ(list.FindNextItem(CReportCtrl::kChecked), 2);
    EXPECT_EQ(list.CountItems(CReportCtrl::kChecked), 1);
    // A click on the box also selects the row and gives it the focus.
    EXPECT_EQ(list.GetItemStates(2) & (CReportCtrl::kSelected | CReportCtrl::kFocused),
              CReportCtrl::kSelected | CReportCtrl::kFocused);
    list.SetCheckboxes(3);
    Click(list, 1, 8);
    // In mode 3 a click on the box changes no check and sends no checkChanged.
    EXPECT_EQ(list.CountItems(CReportCtrl::kChecked), 1);
    EXPECT_EQ(checked.size(), 2u);
    // A first click selects, a second on the selected row edits the cell.
    list.SetEditable(true);
    Click(list, 0, 60);
    EXPECT_FALSE(list.IsEditing());
    Click(list, 0, 60);
    EXPECT_TRUE(list.IsEditing());
    // A click while editing only ends the edit.
    Click(list, 0, 60);
    EXPECT_FALSE(list.IsEditing());
    Click(list, 0, 60, true);
    // The single clicks above sent no key code, so the double click is the sole entry.
    EXPECT_EQ(ev.keys, std::vector<int>{CReportCtrl::kLeftDoubleClick});
}

TEST(ReportCtrl, Screenshot) {
    EnsureWidgetApplication();
    CReportCtrl list;
    list.resize(320, 160);
    list.SetColumnHeader("Triplet, 80;Tension, 100, 2;Date, 120");
    list.SetGridLines(true);
    const char* rows[][3] = {{"12", "1.25", "2026-01-02"}, {"7", "-0.5", "2025-11-30"}, {"A", "3", "2026-05-01"}};
    for (int r = 0; r < 3; ++r) {
        list.InsertRow(r, rows[r][0]);
        list.SetCellText(r, 1, rows[r][1]);
        list.SetCellText(r, 2, rows[r][2]);
    }
    list.SetCellBkColor(1, -1, 0x00C0FFFF);
    list.SortItems(1, true);
    list.show();
    QCoreApplication::processEvents();
    const QString path = QString::fromStdString(testing::TempDir()) + "/report_list.png";
    // What the picture shows is not compared; the test asks just that it can be saved.
    EXPECT_TRUE(list.grab().save(path));
}

}  // namespace
