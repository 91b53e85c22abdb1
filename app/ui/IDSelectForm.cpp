/*
 * Offers the given ids in a drop-down list and hands back the one shown, which each entry carries
 * as data beside its text.
 */
#include "app/ui/IDSelectForm.h"
#include "app/ui/FormKeys.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

IDSelectForm::IDSelectForm(const std::string& title, const std::vector<int>& ids, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(title));
    m_list = new QComboBox(this);
    for (int id : ids) m_list->addItem(QString::number(id), id);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

std::optional<int> IDSelectForm::Selected() const {
    // An empty list has index -1. Without this test toInt would turn the missing data into 0,
    // which looks like an id.
    if (m_list->currentIndex() < 0) return std::nullopt;
    return m_list->currentData().toInt();
}
