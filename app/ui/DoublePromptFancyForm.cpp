/*
 * Asks for a number, for which of two bounds it is meant and for an index, and hands the three
 * back as one value. The constructor fills the controls from the caller's initial choice, OK runs
 * accept, and accept lets the dialog close once Choice can parse the number. Choice reads the
 * widgets afresh at each call, so nothing has to be kept in step with them.
 */
#include "app/ui/DoublePromptFancyForm.h"
#include "app/ui/FormKeys.h"

#include <algorithm>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/DoublePromptFancyDlg.h"
#include "app/ui/FormText.h"

DoublePromptFancyForm::DoublePromptFancyForm(const korvo::ValueBoundChoice& initial, int count, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Korvo");
    m_value = new QLineEdit(FormatNumber(initial.m_value), this);
    m_minimum = new QRadioButton(tr("Minimum"), this);
    m_maximum = new QRadioButton(tr("Maximum"), this);
    (initial.m_which == 1 ? m_maximum : m_minimum)->setChecked(true);
    m_index = new QComboBox(this);
    // Needed only while the form is built: the texts and the starting index are copied into the
    // combo box.
    DoublePromptFancyDlg record(count, initial.m_index);
    for (const std::string& text : record.IndexTexts()) m_index->addItem(QString::fromStdString(text));
    if (count > 0) m_index->setCurrentIndex(record.InitialIndex());
    m_complaint = ComplaintLabel(this);

    auto* bounds = new QHBoxLayout;
    bounds->addWidget(m_minimum);
    bounds->addWidget(m_maximum);
    auto* form = new QFormLayout;
    form->addRow(tr("Enter Value"), m_value);
    form->addRow(QString(), bounds);
    form->addRow(tr("Select Data Index"), m_index);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &DoublePromptFancyForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_complaint);
    layout->addWidget(buttons);
}

std::optional<korvo::ValueBoundChoice> DoublePromptFancyForm::Choice() const {
    const std::optional<double> value = ParseNumber(m_value->text());
    if (!value) return std::nullopt;
    korvo::ValueBoundChoice choice;
    choice.m_value = *value;
    choice.m_which = m_maximum->isChecked() ? 1 : 0;
    // A combo box without a current entry reports -1, which becomes index 0 here.
    choice.m_index = std::max(0, m_index->currentIndex());
    return choice;
}

QString DoublePromptFancyForm::Complaint() const { return m_complaint->text(); }

void DoublePromptFancyForm::accept() {
    if (!Choice()) {
        ShowComplaint(m_complaint, tr("Please enter a number."));
        m_value->setFocus();
        return;
    }
    QDialog::accept();
}
