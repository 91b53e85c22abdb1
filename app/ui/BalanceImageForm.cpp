/*
 * Edits three numbers that change an image while the dialog is open. A released slider or a
 * finished edit goes through Value() into the record, the partner control is brought into line,
 * and the record's Apply() redraws the picture. The index 0 to 2 ties together a slider, its edit,
 * its value and its typing check. Since the record is always up to date, "OK" has nothing left to
 * copy, while leaving by reject() makes the record undo the changes.
 */
#include "app/ui/BalanceImageForm.h"
#include "app/ui/FormKeys.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/ui/FormText.h"
#include "platform/Prompts.h"

BalanceImageForm::BalanceImageForm(CBalanceImageDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : QDialog(parent), m_record(record), m_prompts(prompts) {
    setWindowTitle(tr("Image Balance"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const QString names[] = {tr("Brightness"), tr("Contrast"), tr("Gamma")};
    for (int k = 0; k < 3; ++k) {
        m_sliders[k] = new QSlider(Qt::Horizontal, this);
        m_sliders[k]->setRange(0, CBalanceImageDlg::kSliderMax);
        m_sliders[k]->setTickInterval(5);
        m_sliders[k]->setPageStep(5);
        m_sliders[k]->setTickPosition(QSlider::TicksBelow);
        m_edits[k] = new QLineEdit(this);
        m_edits[k]->setMaximumWidth(60);
        grid->addWidget(new QLabel(names[k], this), k, 0);
        grid->addWidget(m_sliders[k], k, 1);
        grid->addWidget(m_edits[k], k, 2);
        connect(m_sliders[k], &QSlider::sliderReleased, this, [this, k] { SliderReleased(k); });
        // Keyboard and page steps move the slider without a release.
        connect(m_sliders[k], &QSlider::actionTriggered, this, [this, k](int) {
            // actionTriggered is sent before the slider's value() is updated, so the work is
            // queued. A page step from 50 to 55 would still read 50 here, but the queued call
            // reads 55. Drags are left out because the release handles them.
            if (!m_sliders[k]->isSliderDown()) QMetaObject::invokeMethod(this, [this, k] { SliderReleased(k); }, Qt::QueuedConnection);
        });
        connect(m_edits[k], &QLineEdit::editingFinished, this, [this, k] { EditLeft(k); });
    }
    layout->addLayout(grid);

    auto* actions = new QHBoxLayout;
    auto* equalize = new QPushButton(tr("Equalize Histogram"), this);
    auto* autoBalance = new QPushButton(tr("Auto Balance"), this);
    m_applyToAll = new QPushButton(tr("Apply To All"), this);
    actions->addWidget(equalize);
    actions->addWidget(autoBalance);
    actions->addWidget(m_applyToAll);
    layout->addLayout(actions);
    connect(equalize, &QPushButton::clicked, this, [this] {
        m_record.EqualizeHistogram();
    });
    connect(autoBalance, &QPushButton::clicked, this, [this] {
        m_record.AutoBalance();
        // The values found lie in the record only, so the sliders and edits must be refreshed from
        // it.
        Show();
    });
    connect(m_applyToAll, &QPushButton::clicked, this, [this] {
        m_record.ApplyToAll();
        // Closes as accepted, because going through reject() would have the record cancel the
        // balance.
        QDialog::accept();
    });

    layout->addWidget(new QLabel(tr("Apply Balance To"), this));
    auto* applyRow = new QHBoxLayout;
    m_applyTo = new QButtonGroup(this);
    const QString choices[] = {tr("Selected Rectangle"), tr("Entire Image"), tr("Region inside Layer Data")};
    for (int k = 0; k < 3; ++k) {
        auto* button = new QRadioButton(choices[k], this);
        // The button's id is its place in `choices` and is what m_nApplyTo stores, so the order of
        // the texts must match the record's constants, such as kLayerRegion.
        m_applyTo->addButton(button, k);
        applyRow->addWidget(button);
    }
    // Layers can be chosen only when the image has a layer with a curve.
    m_applyTo->button(CBalanceImageDlg::kLayerRegion)->setEnabled(m_record.LayerRegionAvailable());
    // An id without a button gives null, and then no choice is marked.
    if (QAbstractButton* chosen = m_applyTo->button(m_record.m_nApplyTo)) chosen->setChecked(true);
    connect(m_applyTo, &QButtonGroup::idClicked, this, [this](int id) { m_record.m_nApplyTo = id; });
    layout->addLayout(applyRow);

    m_complaint = ComplaintLabel(this);
    layout->addWidget(m_complaint);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BalanceImageForm::reject);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));
    layout->addWidget(buttons);
    Show();
}

// Returns a reference, so callers both read and write the record's field through it. An index
// other than 0 or 1 means gamma.
unsigned& BalanceImageForm::Value(int which) {
    return which == 0 ? m_record.m_nBrightness : which == 1 ? m_record.m_nContrast : m_record.m_nGamma;
}

// Filling the controls applies nothing: setText does not raise editingFinished, and setValue
// raises neither a release nor an action. The edit shows the value itself, while the slider gets
// the position that SliderPosition works out for it.
void BalanceImageForm::Show() {
    for (int k = 0; k < 3; ++k) {
        const QSignalBlocker block(m_sliders[k]);
        m_sliders[k]->setValue(CBalanceImageDlg::SliderPosition(Value(k)));
        m_edits[k]->setText(QString::number(Value(k)));
    }
}

void BalanceImageForm::SliderReleased(int which) {
    // The slider's range starts at 0, so the cast never meets a negative number.
    Value(which) = static_cast<unsigned>(m_sliders[which]->value());
    m_edits[which]->setText(QString::number(Value(which)));
    m_record.Apply();
}

void BalanceImageForm::EditLeft(int which) {
    const auto value = ParseUnsigned(m_edits[which]->text());
    // Leaving an edit that still shows its value types nothing: a value "Auto Balance" found
    // past the typing range stays as it is.
    if (value && *value == Value(which)) {
        m_complaint->setVisible(false);
        return;
    }
    // Only the value typed is checked; the other two may hold what "Auto Balance" found.
    const std::string complaint =
        value ? CBalanceImageDlg::CheckTyped(which, *value) : std::string("Please enter a whole number.");
    if (!complaint.empty()) {
        // The field shows the value in use again: the image keeps it, and OK keeps it.
        const QString kept = QString::number(Value(which));
        // The text is put back before the warning appears. If the warning takes the focus and the
        // edit reports itself finished again, it then holds the value in use and is not refused a
        // second time. With 50 in use, typing "abc" ends in "Please enter a whole number. The
        // value stays 50."
        m_edits[which]->setText(kept);
        const std::string told = complaint + " The value stays " + kept.toStdString() + ".";
        ShowComplaint(m_complaint, QString::fromStdString(told));
        if (m_prompts) m_prompts->Warn(told);
        return;
    }
    // Reached only with a new value that passed the check; the slider follows it before the image
    // is redrawn.
    Value(which) = *value;
    m_complaint->setVisible(false);
    const QSignalBlocker block(m_sliders[which]);
    m_sliders[which]->setValue(CBalanceImageDlg::SliderPosition(Value(which)));
    m_record.Apply();
}

void BalanceImageForm::reject() {
    // The record restores the image before the dialog closes.
    m_record.Cancel();
    QDialog::reject();
}

// isHidden() tells the label's own state, whereas isVisible() would also be false whenever the
// dialog itself is not on screen.
QString BalanceImageForm::Complaint() const { return m_complaint->isHidden() ? QString() : m_complaint->text(); }
