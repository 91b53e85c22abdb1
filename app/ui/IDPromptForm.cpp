/*
 * Asks for one id and closes on OK only if the text parses. The check and the result both go
 * through Id(), so an accepted form has a value to give.
 */
#include "app/ui/IDPromptForm.h"
#include "app/ui/FormKeys.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/IDPromptDlg.h"
#include "app/ui/FormText.h"

IDPromptForm::IDPromptForm(const std::string& title, unsigned initial, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title.empty() ? QStringLiteral("ID Prompt") : QString::fromStdString(title));
    auto* label = new QLabel(IDPromptDlg::kLabel, this);
    m_edit = new QLineEdit(QString::number(initial), this);
    // Selected, so that typing replaces the initial id.
    m_edit->selectAll();
    label->setBuddy(m_edit);
    m_complaint = ComplaintLabel(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &IDPromptForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addWidget(m_complaint);
    layout->addWidget(buttons);
}

std::optional<unsigned> IDPromptForm::Id() const { return ParseUnsigned(m_edit->text()); }

QString IDPromptForm::Complaint() const { return m_complaint->text(); }

// The OK button and Enter both end here, since SetFormKeys makes Enter click OK.
void IDPromptForm::accept() {
    // Tests whether the text parsed, not the id's value: 0 is accepted, while "-1" or an empty
    // field keeps the form open.
    if (!Id()) {
        ShowComplaint(m_complaint, tr("Please enter a whole number of 0 or more."));
        m_edit->setFocus();
        return;
    }
    QDialog::accept();
}
