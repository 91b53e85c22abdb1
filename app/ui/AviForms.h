#pragma once

#include <QDialog>

#include "app/AviSummaries.h"
#include "app/ui/RecordForm.h"

class QLineEdit;
class QTableWidget;

namespace korvo {
class Prompts;
}

// "AVI Settings": the movie settings in their four groups' order.
class AviSettingsForm : public RecordForm<CAviSettingsDlg> {
    Q_OBJECT
public:
    AviSettingsForm(CAviSettingsDlg& record, korvo::Prompts* prompts, QWidget* parent = nullptr);
};

// "Create AVI Summaries": the root folder, the list of name filters with their buttons, and
// "OK" / "Cancel". The list buttons act on the record at once.
class AviSummariesForm : public QDialog {
    Q_OBJECT
public:
    AviSummariesForm(CAviSummariesDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);
    QTableWidget* List() const { return m_list; }
    QLineEdit* RootEdit() const { return m_root; }
    // The edit of a label ("Data Root Directory", "Name Filter", "Start Time", "End Time"),
    // null for another.
    QWidget* Field(const QString& label) const;
    // The list from the record.
    void ShowRows();
    void accept() override;

private:
    // The edits into the record: false (after a message) when start or end is not a number.
    bool ReadEdits();
    CAviSummariesDlg& m_record;
    korvo::Prompts& m_prompts;
    QLineEdit* m_root = nullptr;
    QTableWidget* m_list = nullptr;
    QLineEdit* m_filter = nullptr;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
};
