/*
 * Declares a table list that keeps a record of colours and a value beside each row and runs its
 * own check boxes, sorting and cell editor over QTableWidget. Rows and columns have to be changed
 * through the methods here, as the inherited insertRow or removeColumn would leave m_records out
 * of step. Row states are read, set, counted and searched with one set of bit flags.
 */
#pragma once

#include <QLineEdit>
#include <QTableWidget>
#include <cstdint>
#include <memory>
#include <vector>

// One row's record, owned by the list and moved with its row when the list is sorted.
struct ReportRowData {
    // Set through SetItemData and read through RowData; the list itself does not use it.
    uint32_t userValue = 0;
    std::vector<uint32_t> textColors;  // 0x00BBGGRR per column
    std::vector<uint32_t> bkColors;
};

// A report list: columns declared by one text, rows with records, sorting by a column's texts
// (numbers, dates, text), optional check boxes, in-place editing of cells and per-cell colours.
// It tells its owner what happened through four signals.
class CReportCtrl : public QTableWidget {
    Q_OBJECT
public:
    // Item state flags.
    enum : int {
        // Except for kAll the flags form pairs of opposites, so a row has three of them at a time.
        kAll = 0x01, kSelected = 0x02, kUnselected = 0x04, kChecked = 0x08, kUnchecked = 0x10,
        kFocused = 0x20, kUnfocused = 0x40
    };
    static constexpr int kDeleteKey = 46;       // the Delete key
    static constexpr int kLeftDoubleClick = 515;

    explicit CReportCtrl(QWidget* parent = nullptr);
    ~CReportCtrl() override;

    bool SetColumnHeader(const QString& text);
    int InsertColumn(int index, const QString& title, int align = 0, int width = 100);
    bool DeleteColumn(int index);
    bool DeleteAllColumns();
    int GetColumnCount() const { return columnCount(); }

    int InsertRow(int index, const QString& text);
    bool DeleteRow(int row, bool selectNext = false);
    int DeleteItems(int flags);

    QString GetCellText(int row, int column) const;
    bool SetCellText(int row, int column, const QString& text);
    bool SetCellInt(int row, int column, int value);
    bool SetCellUInt(int row, int column, unsigned value);
    bool SetCellDouble(int row, int column, double value, int precision = -1);
    void SetCellBkColor(int row, int column, int64_t color, bool redraw = true);
    void SetCellTextColor(int row, int column, int64_t color, bool redraw = true);
    const ReportRowData* RowData(int row) const;
    bool SetItemData(int row, uint32_t value);

    void SetGridLines(bool on);
    void SetCheckboxes(int mode);
    int GetCheckboxes() const { return m_checkMode; }
    void SetEditable(bool on);
    bool IsEditable() const { return m_editable; }
    bool SetSortable(bool on);
    bool IsSortable() const;

    int GetItemStates(int row) const;
    bool SetItemStates(int row, int flags);
    int SetAllItemStates(int match, int flags);
    bool ItemMatchesStates(int row, int flags) const;
    int CountItems(int flags) const;
    int FindNextItem(int flags, int after = -1) const;

    int SortItems(int column, bool ascending);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_ascending; }
    bool StartEdit(int row, int column);
    bool EndEdit(bool commit);
    bool IsEditing() const;
    QLineEdit* Editor() const { return m_editor; }

signals:
    void checkChanged(int row, int mouseMessage);
    void sorted(int column, bool ascending);
    void cellEdited(int row, int column);
    // code is kDeleteKey or kLeftDoubleClick.
    void keyOrDoubleClick(int code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HandleEditKey(QKeyEvent* event);
    void ApplyColors(int row);
    void SetChecked(int row, bool on);
    bool IsChecked(int row) const;
    QTableWidgetItem* Item(int row, int column);
    void UncheckAfterFirst();
    void OnHeaderClicked(int column);

    QLineEdit* m_editor = nullptr;
    bool m_editable = false;
    // Both are -1 while no cell is edited.
    int m_editRow = -1, m_editColumn = -1;
    // 0 shows no boxes, 2 lets a click leave at most one mark, 3 shows marks that clicks do not
    // change, and other values give independent boxes.
    int m_checkMode = 1;
    // -1 when the rows are not known to be sorted; the next header click then sorts ascending.
    int m_sortColumn = -1;
    bool m_ascending = true;
    bool m_sortable = true;
    // The unique_ptr keeps a record's address when the vector grows or the rows are sorted, so a
    // pointer from RowData lasts until its row is deleted.
    std::vector<std::unique_ptr<ReportRowData>> m_records;  // one per row
};
