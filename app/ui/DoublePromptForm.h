#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;

// The form of the real-number prompt (DoublePromptDialog): the caller's prompt text over an
// edit. OK with a text that is not a number keeps the form open and says so.
class DoublePromptForm : public QDialog {
    Q_OBJECT
public:
    DoublePromptForm(const std::string& prompt, double initial, const std::string& title, QWidget* parent = nullptr);

    // The number of the edit, nullopt when it is not one.
    std::optional<double> Value() const;
    QLineEdit* Edit() const { return m_edit; }
    // The complaint shown after a refused OK ("" while there is none).
    QString Complaint() const;

    void accept() override;

private:
    QLineEdit* m_edit = nullptr;
    QLabel* m_label = nullptr;   // the prompt
    QLabel* m_complaint = nullptr;
};
