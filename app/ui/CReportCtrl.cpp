/*
 * Keeps a table widget and a parallel vector of row records in step, and adds sorting, check
 * marks, colours and a cell editor on top. m_records[r] belongs to row r and holds one colour per
 * column, so row and column changes touch both sides, and ApplyColors copies the colours into the
 * cells. One line edit serves the whole table: StartEdit places it, and methods that change rows,
 * columns or texts call EndEdit first, so that no edit is left on a cell that moves. Changing a
 * text or inserting a row also forgets the sort column, as the order may no longer hold.
 */
#include "app/ui/CReportCtrl.h"

#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPalette>

#include "app/ReportListRules.h"

namespace {

// Red goes into the low byte and blue into the third: QColor(255, 128, 0) becomes 0x000080FF.
uint32_t ToColorRef(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

QColor FromColorRef(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

Qt::Alignment ToQtAlign(int align) {
    if (align == ReportListRules::kCentre) return Qt::AlignHCenter | Qt::AlignVCenter;
    if (align == ReportListRules::kRight) return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Dates as the system locale writes them (long and short forms, with or without the time),
// then as ISO 8601.
bool ReadLocaleDate(const std::string& text, double& value) {
    const QString s = QString::fromStdString(text).trimmed();
    if (s.isEmpty()) return false;
    const QLocale locale = QLocale::system();
    for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QDateTime dt = locale.toDateTime(s, f);
        if (dt.isValid()) {
            value = static_cast<double>(dt.toMSecsSinceEpoch()) / 86400000.0;
            return true;
        }
        // A text without a time of day is read as a date; Julian day 2440589, 2 January 1970,
        // gives 1 and so compares with the date-time values.
        const QDate d = locale.toDate(s, f);
        if (d.isValid()) {
            value = static_cast<double>(d.toJulianDay());
            value -= 2440588.0;  // days since 1970, the scale of the date-time values
            return true;
        }
    }
    return ReportListRules::ReadDateDefault(text, value);
}

}  // namespace

CReportCtrl::CReportCtrl(QWidget* parent) : QTableWidget(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalHeader()->hide();
    setShowGrid(false);
    // Right-aligned numbers would otherwise touch the next column's text.
    setStyleSheet("QTableView::item { padding-left: 4px; padding-right: 4px; }"
                  "QHeaderView::section { padding-left: 4px; padding-right: 6px; }");
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CReportCtrl::OnHeaderClicked);
    // The editor is a child of the viewport, so the cell rectangles from visualRect fit it
    // unchanged and Qt deletes it with its parent.
    m_editor = new QLineEdit(viewport());
    m_editor->hide();
    m_editor->installEventFilter(this);
}

CReportCtrl::~CReportCtrl() = default;

// Returns the cell's item, making it on first use with the header's alignment. The flags leave out
// ItemIsUserCheckable and ItemIsEditable, so the base class neither toggles check boxes nor opens
// an editor; mousePressEvent and StartEdit do that.
QTableWidgetItem* CReportCtrl::Item(int row, int column) {
    QTableWidgetItem* it = item(row, column);
    if (!it) {
        it = new QTableWidgetItem();
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const QTableWidgetItem* head = horizontalHeaderItem(column);
        it->setTextAlignment(head ? head->textAlignment() : Qt::AlignLeft | Qt::AlignVCenter);
        setItem(row, column, it);
    }
    return it;
}

// Rows go first, and an open edit goes with them unsaved, because DeleteItems ends it without
// storing; then the old columns are replaced by those parsed from the text. The result is false
// when the text yields no column.
bool CReportCtrl::SetColumnHeader(const QString& text) {
    DeleteItems(kAll);
    DeleteAllColumns();
    EndEdit(true);
    const auto columns = ReportListRules::ParseColumnHeader(text.toStdString());
    for (const auto& c : columns) InsertColumn(columnCount(), QString::fromStdString(c.title), c.align, c.width);
    return columnCount() > 0;
}

int CReportCtrl::InsertColumn(int index, const QString& title, int align, int width) {
    EndEdit(true);
    if (index < 0 || index > columnCount()) return -1;
    insertColumn(index);
    auto* head = new QTableWidgetItem(title);
    head->setTextAlignment(ToQtAlign(align));
    head->setData(Qt::UserRole, align);
    setHorizontalHeaderItem(index, head);
    setColumnWidth(index, width);
    const uint32_t fg = ToColorRef(palette().color(QPalette::WindowText));
    const uint32_t bg = ToColorRef(palette().color(QPalette::Base));
    // Each record needs one colour per column at the same index; ApplyColors reads columnCount()
    // entries and would run past the end of a shorter vector.
    for (auto& r : m_records) {
        r->textColors.insert(r->textColors.begin() + index, fg);
        r->bkColors.insert(r->bkColors.begin() + index, bg);
    }
    return index;
}

bool CReportCtrl::DeleteColumn(int index) {
    EndEdit(true);
    if (index < 0 || index >= columnCount()) return false;
    removeColumn(index);
    for (auto& r : m_records) {
        r->textColors.erase(r->textColors.begin() + index);
        r->bkColors.erase(r->bkColors.begin() + index);
    }
    return true;
}

bool CReportCtrl::DeleteAllColumns() {
    while (columnCount() > 0) DeleteColumn(0);
    return true;
}

int CReportCtrl::InsertRow(int index, const QString& text) {
    EndEdit(true);
    m_sortColumn = -1;
    m_ascending = true;
    // An index past the end is clamped, so 99 in a list of 3 rows appends as row 3; a negative
    // index or a list without columns gives -1.
    if (columnCount() == 0 || index < 0) return -1;
    if (index > rowCount()) index = rowCount();
    insertRow(index);
    auto rec = std::make_unique<ReportRowData>();
    rec->textColors.assign(columnCount(), ToColorRef(palette().color(QPalette::WindowText)));
    rec->bkColors.assign(columnCount(), ToColorRef(palette().color(QPalette::Base)));
    m_records.insert(m_records.begin() + index, std::move(rec));
    for (int c = 0; c < columnCount(); ++c) Item(index, c);
    Item(index, 0)->setText(text);
    if (m_checkMode != 0) Item(index, 0)->setCheckState(Qt::Unchecked);
    ApplyColors(index);
    return index;
}

bool CReportCtrl::DeleteRow(int row, bool selectNext) {
    if (row < 0 || row >= rowCount()) {
        EndEdit(true);
        return false;
    }
    EndEdit(row != m_editRow);  // the edit of a row that goes away is discarded
    // The next row is selected while it is still row + 1; the removal then moves it up to row.
    if (selectNext && row + 1 < rowCount()) SetItemStates(row + 1, kSelected);
    m_records.erase(m_records.begin() + row);
    removeRow(row);
    return true;
}

int CReportCtrl::DeleteItems(int flags) {
    EndEdit(false);
    setUpdatesEnabled(false);
    int count = 0;
    if (flags == kAll) {
        count = rowCount();
        m_records.clear();
        setRowCount(0);
    } else {
        // Runs from the bottom up, since removing a row renumbers only the rows below it, which
        // have been visited already.
        for (int r = rowCount() - 1; r >= 0; --r)
            if (ItemMatchesStates(r, flags)) {
                DeleteRow(r, false);
                ++count;
            }
    }
    setUpdatesEnabled(true);
    return count;
}

QString CReportCtrl::GetCellText(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

bool CReportCtrl::SetCellText(int row, int column, const QString& text) {
    EndEdit(true);
    m_sortColumn = -1;
    m_ascending = true;
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    Item(row, column)->setText(text);
    return true;
}

bool CReportCtrl::SetCellInt(int row, int column, int value) { return SetCellText(row, column, QString::number(value)); }
bool CReportCtrl::SetCellUInt(int row, int column, unsigned value) {
    return SetCellText(row, column, QString::number(value));
}
bool CReportCtrl::SetCellDouble(int row, int column, double value, int precision) {
    return SetCellText(row, column, QString::fromStdString(ReportListRules::FormatDouble(value, precision)));
}

const ReportRowData* CReportCtrl::RowData(int row) const {
    return row >= 0 && row < static_cast<int>(m_records.size()) ? m_records[row].get() : nullptr;
}

bool CReportCtrl::SetItemData(int row, uint32_t value) {
    if (row < 0 || row >= rowCount()) return false;
    m_records[row]->userValue = value;
    return true;
}

// Copies a record's colours into the row's items, creating missing items on the way. A change to
// textColors or bkColors reaches the screen through this call.
void CReportCtrl::ApplyColors(int row) {
    const ReportRowData& r = *m_records[row];
    for (int c = 0; c < columnCount(); ++c) {
        QTableWidgetItem* it = Item(row, c);
        it->setForeground(FromColorRef(r.textColors[c]));
        it->setBackground(FromColorRef(r.bkColors[c]));
    }
}

// A row or column out of range stands for all of them: row -1 with column 2 colours the whole
// third column, and -1 for both colours every cell. A negative color picks the palette's base
// colour, which is why the parameter is wider than 32 bits.
void CReportCtrl::SetCellBkColor(int row, int column, int64_t color, bool redraw) {
    const uint32_t v = color < 0 ? ToColorRef(palette().color(QPalette::Base)) : static_cast<uint32_t>(color);
    const bool rowOk = row >= 0 && row < rowCount();
    const bool colOk = column >= 0 && column < columnCount();
    for (int r = 0; r < rowCount(); ++r) {
        if (rowOk && r != row) continue;
        for (int c = 0; c < columnCount(); ++c)
            if (!colOk || c == column) m_records[r]->bkColors[c] = v;
        ApplyColors(r);
    }
    if (redraw) viewport()->update();
}

void CReportCtrl::SetCellTextColor(int row, int column, int64_t color, bool redraw) {
    const uint32_t v =
        color < 0 ? ToColorRef(palette().color(QPalette::WindowText)) : static_cast<uint32_t>(color);
    const bool rowOk = row >= 0 && row < rowCount();
    const bool colOk = column >= 0 && column < columnCount();
    for (int r = 0; r < rowCount(); ++r) {
        if (rowOk && r != row) continue;
        for (int c = 0; c < columnCount(); ++c)
            if (!colOk || c == column) m_records[r]->textColors[c] = v;
        ApplyColors(r);
    }
    if (redraw) viewport()->update();
}

void CReportCtrl::SetGridLines(bool on) { setShowGrid(on); }

bool CReportCtrl::IsChecked(int row) const {
    const QTableWidgetItem* it = item(row, 0);
    return it && it->data(Qt::CheckStateRole).isValid() && it->checkState() != Qt::Unchecked;
}

void CReportCtrl::SetChecked(int row, bool on) {
    if (m_checkMode == 0) return;
    Item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Keeps the topmost mark and clears those below: marks on rows 1, 3 and 4 leave just row 1.
void CReportCtrl::UncheckAfterFirst() {
    bool seen = false;
    for (int r = 0; r < rowCount(); ++r) {
        if (!IsChecked(r)) continue;
        if (seen) SetChecked(r, false);
        seen = true;
    }
}

void CReportCtrl::SetCheckboxes(int mode) {
    // The mode is stored first because SetChecked, used by UncheckAfterFirst, does nothing while
    // it is 0.
    m_checkMode = mode;
    EndEdit(true);
    if (mode == 2) UncheckAfterFirst();
    for (int r = 0; r < rowCount(); ++r) {
        QTableWidgetItem* it = Item(r, 0);
        if (mode == 0)
            it->setData(Qt::CheckStateRole, QVariant());
        else if (!it->data(Qt::CheckStateRole).isValid())
            it->setCheckState(Qt::Unchecked);
    }
}

void CReportCtrl::SetEditable(bool on) {
    if (!on) EndEdit(true);
    m_editable = on;
}

bool CReportCtrl::SetSortable(bool on) {
    if (horizontalHeader()->isHidden()) return false;
    m_sortable = on;
    horizontalHeader()->setSectionsClickable(on);
    if (!on) {
        m_sortColumn = -1;
        m_ascending = true;
    }
    horizontalHeader()->viewport()->update();
    return true;
}

bool CReportCtrl::IsSortable() const { return !horizontalHeader()->isHidden() && m_sortable; }

// Sets exactly one flag of each pair for a valid row, so a selected, unchecked row without focus
// gives 0x02 | 0x10 | 0x40 = 0x52. An invalid row gives 0.
int CReportCtrl::GetItemStates(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    int s = 0;
    const QModelIndex index = model()->index(row, 0);
    s |= selectionModel()->isRowSelected(row, QModelIndex()) ? kSelected : kUnselected;
    s |= IsChecked(row) ? kChecked : kUnchecked;
    s |= currentIndex().isValid() && currentIndex().row() == index.row() ? kFocused : kUnfocused;
    return s;
}

// Applies the given flags one after another. Check flags while check boxes are off make the result
// false, but the selection and focus flags still take effect.
bool CReportCtrl::SetItemStates(int row, int flags) {
    if (flags == 0) return false;
    if (row < 0 || row >= rowCount()) return false;
    const auto rowSel = QItemSelection(model()->index(row, 0), model()->index(row, std::max(0, columnCount() - 1)));
    if (flags & kSelected) selectionModel()->select(rowSel, QItemSelectionModel::Select);
    if (flags & kUnselected) selectionModel()->select(rowSel, QItemSelectionModel::Deselect);
    bool ok = true;
    if (flags & kChecked) {
        if (m_checkMode == 0) ok = false;
        else SetChecked(row, true);
        if (m_checkMode == 2)
            for (int r = row + 1; r < rowCount(); ++r) SetChecked(r, false);
    }
    if (flags & kUnchecked) {
        if (m_checkMode == 0) ok = false;
        else SetChecked(row, false);
    }
    if (flags & kFocused) selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    if ((flags & kUnfocused) && currentIndex().row() == row)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return ok;
}

int CReportCtrl::SetAllItemStates(int match, int flags) {
    if (match == 0 || flags == 0) return 0;
    int count = 0;
    for (int r = 0; r < rowCount(); ++r)
        if (ItemMatchesStates(r, match)) {
            SetItemStates(r, flags);
            ++count;
        }
    // SetItemStates clears only the rows below the one it marks, so marking all of 3 rows in turn
    // would leave 3 marks; this keeps the first.
    if ((flags & kChecked) && m_checkMode == 2) UncheckAfterFirst();
    return count;
}

// All given flags must hold at once, so kSelected | kChecked skips a selected row without a mark,
// and no row matches both flags of a pair. kAll overrides the others, and 0 matches nothing.
bool CReportCtrl::ItemMatchesStates(int row, int flags) const {
    if (flags == 0) return false;
    if (flags & kAll) return true;
    return (GetItemStates(row) & flags) == flags;
}

int CReportCtrl::CountItems(int flags) const {
    if (flags & kAll) return rowCount();
    int n = 0;
    for (int r = 0; r < rowCount(); ++r)
        if (ItemMatchesStates(r, flags)) ++n;
    return n;
}

int CReportCtrl::FindNextItem(int flags, int after) const {
    for (int r = std::max(0, after + 1); r < rowCount(); ++r)
        if (ItemMatchesStates(r, flags)) return r;
    return -1;
}

// Returns 1 after sorting, 0 when sorting is off, and for a bad column the negative index itself
// or the column count. The order comes from the cell texts: order[i] is the old row that ends up
// at i.
int CReportCtrl::SortItems(int column, bool ascending) {
    EndEdit(true);
    if (column < 0) return column;
    if (column >= columnCount()) return columnCount();
    if (!IsSortable()) return 0;
    m_sortColumn = column;
    m_ascending = ascending;
    std::vector<std::string> cells(rowCount());
    for (int r = 0; r < rowCount(); ++r) cells[r] = GetCellText(r, column).toStdString();
    const std::vector<int> order = ReportListRules::SortOrder(cells, ascending, ReadLocaleDate);
    // A snapshot of every source row, written back in the new order; selection, focus, check
    // marks and the record travel with their row.
    struct Snapshot {
        int states;
        std::unique_ptr<ReportRowData> record;
        std::vector<QTableWidgetItem*> items;
    };
    std::vector<Snapshot> snaps;
    snaps.reserve(order.size());
    std::vector<int> states(rowCount());
    // States are read before the items are taken, as the check mark lives in the item of column 0.
    for (int r = 0; r < rowCount(); ++r) states[r] = GetItemStates(r);
    std::vector<std::vector<QTableWidgetItem*>> taken(rowCount());
    // takeItem hands the item over to the caller, so the table no longer owns it until setItem
    // gives it back.
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) taken[r].push_back(takeItem(r, c));
    for (int src : order) snaps.push_back({states[src], std::move(m_records[src]), taken[src]});
    selectionModel()->clearSelection();
    for (int r = 0; r < static_cast<int>(snaps.size()); ++r) {
        m_records[r] = std::move(snaps[r].record);
        for (int c = 0; c < columnCount(); ++c) setItem(r, c, snaps[r].items[c]);
    }
    // Check flags are masked out because the marks have already moved inside the column 0 items;
    // selection and focus belong to the view and have to be set again.
    for (int r = 0; r < static_cast<int>(snaps.size()); ++r) SetItemStates(r, snaps[r].states & ~(kChecked | kUnchecked));
    emit sorted(column, ascending);
    return 1;
}

void CReportCtrl::OnHeaderClicked(int column) {
    if (!IsSortable()) return;
    // A new column starts ascending and a repeated click flips the direction. After an edit
    // m_sortColumn is -1, so the same column starts ascending again.
    const bool ascending = column != m_sortColumn ? true : !m_ascending;
    SortItems(column, ascending);
}

bool CReportCtrl::IsEditing() const {
    return m_editable && m_editRow >= 0 && m_editRow < rowCount() && m_editColumn >= 0 && m_editColumn < columnCount();
}

bool CReportCtrl::StartEdit(int row, int column) {
    if (!m_editable || row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return false;
    if (IsEditing() && row == m_editRow && column == m_editColumn) return true;
    EndEdit(true);
    m_editRow = row;
    m_editColumn = column;
    SetAllItemStates(kAll, kUnselected);
    SetItemStates(row, kSelected | kFocused);
    const QTableWidgetItem* head = horizontalHeaderItem(column);
    const int align = head ? head->data(Qt::UserRole).toInt() : 0;
    m_editor->setAlignment(ToQtAlign(align));
    m_editor->setFont(font());
    m_editor->setGeometry(visualRect(model()->index(row, column)));
    m_editor->setText(GetCellText(row, column));
    m_editor->show();
    m_editor->selectAll();
    m_editor->setFocus();
    return true;
}

// Closes the editor and returns true only when a changed text was stored; an unchanged text keeps
// the sort state and sends no signal.
bool CReportCtrl::EndEdit(bool commit) {
    if (!IsEditing()) return false;
    const QString text = m_editor->text();
    const int row = m_editRow, column = m_editColumn;
    bool stored = false;
    if (commit && text != GetCellText(row, column)) {
        Item(row, column)->setText(text);
        m_sortColumn = -1;
        m_ascending = true;
        stored = true;
    }
    m_editor->hide();
    // Cleared before cellEdited goes out, so a slot that calls back into the list finds no edit
    // open.
    m_editRow = m_editColumn = -1;
    if (stored) emit cellEdited(row, column);
    return stored;
}

bool CReportCtrl::HandleEditKey(QKeyEvent* event) {
    // EndEdit resets both members to -1, so the position is copied first.
    const int row = m_editRow, column = m_editColumn;
    switch (event->key()) {
    case Qt::Key_Tab:
        EndEdit(true);
        // Tab wraps inside the row: with 4 columns, column 3 is followed by column 0.
        StartEdit(row, column + 1 < columnCount() ? column + 1 : 0);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndEdit(true);
        setFocus();
        return true;
    case Qt::Key_Escape:
        EndEdit(false);
        setFocus();
        return true;
    case Qt::Key_Up:
        if (row > 0) {
            EndEdit(true);
            StartEdit(row - 1, column);
            scrollToItem(item(row - 1, column));
        }
        return true;
    case Qt::Key_Down:
        if (row + 1 < rowCount()) {
            EndEdit(true);
            StartEdit(row + 1, column);
            scrollToItem(item(row + 1, column));
        }
        return true;
    default:
        return false;
    }
}

bool CReportCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Delete is reported to the owner and does not reach the line edit.
        if (key->key() == Qt::Key_Delete) {
            emit keyOrDoubleClick(kDeleteKey);
            return true;
        }
        if (IsEditing() && HandleEditKey(key)) return true;
    }
    return QTableWidget::eventFilter(watched, event);
}

void CReportCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        emit keyOrDoubleClick(kDeleteKey);
        return;
    }
    if (IsEditing() && HandleEditKey(event)) return;
    // Space is swallowed here, since the base view would use it to change the selection.
    if (!IsEditing() && event->key() == Qt::Key_Space) return;
    QTableWidget::keyPressEvent(event);
}

void CReportCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit keyOrDoubleClick(kLeftDoubleClick);
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}

void CReportCtrl::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    // What the press finds has to be read now: EndEdit and the base class handler change the edit,
    // the selection and the focus.
    const bool wasChecked = row >= 0 && IsChecked(row);
    const bool wasEditing = IsEditing();
    const bool left = event->button() == Qt::LeftButton;
    const bool wasSelectedFocused =
        left && row >= 0 && (GetItemStates(row) & (kSelected | kFocused)) == (kSelected | kFocused);
    EndEdit(true);
    QTableWidget::mousePressEvent(event);
    bool checkChanged = false;
    // A click on the check box of the first column toggles it (the list's own processing).
    if (row >= 0 && m_checkMode != 0 && index.column() == 0) {
        const QRect cell = visualRect(index);
        // The first 22 pixels of the cell count as the check box: with the cell's left edge at 0,
        // x = 21 toggles and x = 22 does not.
        if (event->position().x() < cell.left() + 22) {
            SetChecked(row, !wasChecked);
            checkChanged = true;
        }
    }
    if (checkChanged) {
        if (m_checkMode == 3) {
            // In mode 3 the mark goes back to what it was and no signal is sent, yet checkChanged
            // stays true and keeps the click from starting an edit.
            SetChecked(row, wasChecked);
        } else {
            if (m_checkMode == 2 && !wasChecked) {
                for (int r = 0; r < rowCount(); ++r) SetChecked(r, false);
                SetChecked(row, true);
            }
            SetAllItemStates(kAll, kUnselected);
            SetItemStates(row, kSelected | kFocused);
            // this-> is needed because the local checkChanged hides the signal. The code is 513
            // for the left button, 516 for the right and 519 for others.
            emit this->checkChanged(row, left ? 513 : (event->button() == Qt::RightButton ? 516 : 519));
        }
    }
    // Editing takes a second click: the row must have been selected and focused before this press,
    // and a press that closed another edit does not open a new one.
    if (left && m_editable && !checkChanged && !wasEditing && wasSelectedFocused) StartEdit(row, index.column());
}
