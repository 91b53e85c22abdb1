/*
 * Asks for one real number under a prompt text. The constructor shows the initial number, Value
 * parses whatever the edit holds at the time of the call, and accept uses Value to decide whether
 * OK may close the dialog. A caller should still test the optional, since the text can be
 * unreadable while the form is open.
 */
#include "app/ui/DoublePromptForm.h"
#include "app/ui/FormKeys.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/ui/FormText.h"

DoublePromptForm::DoublePromptForm(const std::string& prompt, double initial, const std::string& title,
                                   QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title.empty() ? QStringLiteral("Korvo") : QString::fromStdString(title));
    auto* label = new QLabel(prompt.empty() ? tr("Enter Value") : QString::fromStdString(prompt), this);
    m_label = label;
    m_edit = new QLineEdit(FormatNumber(initial), this);
    // With the old number selected, the first key typed replaces it.
    m_edit->selectAll();
    // As buddy of the label, the edit gets the focus when a "&" shortcut in the prompt is pressed.
    label->setBuddy(m_edit);
    m_complaint = ComplaintLabel(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &DoublePromptForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_complaint);
    layout->addWidget(buttons);
}

std::optional<double> DoublePromptForm::Value() const { return ParseNumber(m_edit->text()); }

QString DoublePromptForm::Complaint() const { return m_complaint->text(); }

void DoublePromptForm::accept() {
    if (!Value()) {
        // Named by its prompt, as the record forms name their fields.
        ShowComplaint(m_complaint, tr("Please enter a number for \"%1\".").arg(m_label->text().trimmed()));
        m_edit->setFocus();
        return;
    }
    // Reached only with a readable number; the return above skips this call, and that is what
    // keeps the dialog open.
    QDialog::accept();
}
