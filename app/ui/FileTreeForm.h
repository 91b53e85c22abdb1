#pragma once

#include <QDialog>

#include "app/DirTree.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvo {
class Prompts;
}

// "Open Time Set From MultiView": the folder tree (read as folders are expanded), the three
// fields its buttons fill from the selection, and "Open Every" n "Files".
class FileTreeForm : public QDialog {
    Q_OBJECT
public:
    FileTreeForm(FileTreeDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);
    QTreeWidget* Tree() const { return m_tree; }
    CDirTreeCtrl& Model() { return m_model; }
    // The tree selects the path as the model does (false when it cannot).
    bool SelectPath(const std::string& path);
    // The edit of a label ("First Folder", "Last Folder", "MultiView Angle", "Open Every"),
    // null for another.
    QWidget* Field(const QString& label) const;
    void accept() override;

private:
    void Fill(QTreeWidgetItem* widget, const CDirTreeCtrl::Item& item);
    void ShowRecord();
    // The "Open Every" field read into the record when it holds a step.
    void ReadEvery();
    FileTreeDlg& m_record;
    korvo::Prompts& m_prompts;
    CDirTreeCtrl m_model;
    QTreeWidget* m_tree = nullptr;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_last = nullptr;
    QLineEdit* m_selection = nullptr;
    QLineEdit* m_every = nullptr;
    QString m_everyTyped;   // a step that is none, shown again by the next ShowRecord
};
