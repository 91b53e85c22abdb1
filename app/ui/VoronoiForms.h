#pragma once

#include <QDialog>
#include <map>

class C2DVoronoiPropertyDlg;
class QAbstractButton;
class QLineEdit;
class QStackedWidget;

// "Voronoi Interface": the page buttons on top, one page at a time below, "Generate" and
// "Cancel". Every edit goes to the record when its field is left; Enter generates and closes.
class VoronoiPropertyForm : public QDialog {
    Q_OBJECT
public:
    VoronoiPropertyForm(C2DVoronoiPropertyDlg& dialog, QWidget* parent);
    // The edit or check box under a label (tests and scripts), null when none.
    QWidget* Field(const QString& label) const;
    // A control by its id.
    QWidget* Control(int id) const;
    void accept() override;

private:
    QWidget* BuildPage(int button);
    QLineEdit* AddEdit(class QFormLayout* form, const QString& label, int id, bool readOnly = false);
    QAbstractButton* AddButton(QAbstractButton* button, int id);
    void Refresh();
    void CommitEdits();

    C2DVoronoiPropertyDlg& m_dialog;
    QStackedWidget* m_pages = nullptr;
    std::map<int, QWidget*> m_controls;
    std::map<QString, QWidget*> m_fields;
    std::map<int, int> m_pageIndex;
};
