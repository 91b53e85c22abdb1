#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;

// The form of IDPromptDlg: "Please Enter ID" over an edit, under the caller's title. OK with
// anything but a whole number of 0 or more keeps the form open and says so.
class IDPromptForm : public QDialog {
    Q_OBJECT
public:
    IDPromptForm(const std::string& title, unsigned initial, QWidget* parent = nullptr);

    std::optional<unsigned> Id() const;
    QLineEdit* Edit() const { return m_edit; }
    QString Complaint() const;

    void accept() override;

private:
    QLineEdit* m_edit = nullptr;
    QLabel* m_complaint = nullptr;
};
