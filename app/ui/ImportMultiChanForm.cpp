#include "app/ui/ImportMultiChanForm.h"
#include "app/ui/FormKeys.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/Prompts.h"

namespace {

QSpinBox* CountBox(int value, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, 100000);
    box->setValue(value);
    return box;
}

}  // namespace

ImportMultiChanForm::ImportMultiChanForm(const ImportMultiChanOptions& options, korvo::Prompts& prompts,
                                         QWidget* parent)
    : QDialog(parent), m_options(options), m_prompts(prompts) {
    setWindowTitle(ImportMultiChanOptions::kCaption);
    m_folder = new QLineEdit(QString::fromStdString(options.m_folder), this);
    m_folder->setMinimumWidth(360);
    auto* browse = new QPushButton(ImportMultiChanOptions::kBrowseButton, this);
    connect(browse, &QPushButton::clicked, this, &ImportMultiChanForm::Browse);
    m_slices = CountBox(options.m_nSlices, this);
    m_timeSpacing = CountBox(options.m_timeSpacing, this);
    m_channels = CountBox(options.m_nChannels, this);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(ImportMultiChanOptions::kSlicesLabel, m_slices);
    form->addRow(ImportMultiChanOptions::kTimeSpacingLabel, m_timeSpacing);
    form->addRow(ImportMultiChanOptions::kChannelsLabel, m_channels);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ImportMultiChanForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The accepting button is named by what it does; Enter presses it, Escape cancels.
    QPushButton* import = buttons->button(QDialogButtonBox::Ok);
    import->setText(ImportMultiChanOptions::kImportButton);
    SetFormKeys(*this, import);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(ImportMultiChanOptions::kFolderLabel, this));
    layout->addLayout(folderRow);
    layout->addWidget(new QLabel(ImportMultiChanOptions::kSourceExample, this));
    layout->addWidget(new QLabel(ImportMultiChanOptions::kTargetExample, this));
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QWidget* ImportMultiChanForm::Field(const QString& label) const {
    if (label == ImportMultiChanOptions::kFolderLabel) return m_folder;
    if (label == ImportMultiChanOptions::kSlicesLabel) return m_slices;
    if (label == ImportMultiChanOptions::kTimeSpacingLabel) return m_timeSpacing;
    if (label == ImportMultiChanOptions::kChannelsLabel) return m_channels;
    return nullptr;
}

ImportMultiChanOptions ImportMultiChanForm::FromWidgets() const {
    ImportMultiChanOptions o = m_options;
    o.m_folder = m_folder->text().trimmed().toStdString();
    o.m_nSlices = m_slices->value();
    o.m_timeSpacing = m_timeSpacing->value();
    o.m_nChannels = m_channels->value();
    return o;
}

void ImportMultiChanForm::Browse() {
    ImportMultiChanOptions o = FromWidgets();
    if (o.Browse(m_prompts)) m_folder->setText(QString::fromStdString(o.m_folder));
}

void ImportMultiChanForm::accept() {
    const ImportMultiChanOptions o = FromWidgets();
    if (const std::string message = o.Validate(); !message.empty()) {
        m_prompts.Warn(message);
        return;
    }
    m_options = o;
    QDialog::accept();
}
