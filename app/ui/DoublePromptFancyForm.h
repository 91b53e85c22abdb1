#pragma once

#include <QDialog>
#include <optional>

#include "platform/Prompts.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The form of DoublePromptFancyDlg: "Enter Value", the "Minimum"/"Maximum" pair and
// "Select Data Index" out of 0 .. count - 1.
class DoublePromptFancyForm : public QDialog {
    Q_OBJECT
public:
    DoublePromptFancyForm(const korvo::ValueBoundChoice& initial, int count, QWidget* parent = nullptr);

    // The choice on the form; nullopt while the value is not a number.
    std::optional<korvo::ValueBoundChoice> Choice() const;

    QLineEdit* ValueEdit() const { return m_value; }
    QRadioButton* MinimumButton() const { return m_minimum; }
    QRadioButton* MaximumButton() const { return m_maximum; }
    QComboBox* IndexList() const { return m_index; }
    QString Complaint() const;

    void accept() override;

private:
    QLineEdit* m_value = nullptr;
    QRadioButton* m_minimum = nullptr;
    QRadioButton* m_maximum = nullptr;
    QComboBox* m_index = nullptr;
    QLabel* m_complaint = nullptr;
};
