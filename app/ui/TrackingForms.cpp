/*
 * Builds three modal dialogs over records owned by the caller, and they differ in when the record
 * changes. The tracking form binds its widgets to the base form's edited record, the batch form
 * writes into the caller's record on a button click, and the strain rate form works on a private
 * copy that is written back only on OK.
 */
#include "app/ui/TrackingForms.h"
#include "app/ui/FormKeys.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TrackParamForm::TrackParamForm(CTrackParamDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm<CTrackParamDlg>(record, tr(CTrackParamDlg::kTitle), prompts, parent) {
    // The fields below are bound to Edited() rather than to the constructor's record argument.
    CTrackParamDlg& d = Edited();
    AddReadOnly(tr("Source Im"), d.m_SourceName);
    AddReadOnly(tr("Dest Im"), d.m_DestName);
    AddUnsigned(tr("Search Region (um): X half size"), d.m_SearchX);
    AddUnsigned(tr("Search Region (um): Y half size"), d.m_SearchY);
    AddUnsigned(tr("Search Region (um): Binning"), d.m_SearchBinning);
    AddUnsigned(tr("Source Template (um): X half size"), d.m_SourceX);
    AddUnsigned(tr("Source Template (um): Y half size"), d.m_SourceY);
    AddUnsigned(tr("Source Template (um): Binning"), d.m_SourceBinning);
    AddReal(tr("F Matrix: top left"), d.m_F00);
    AddReal(tr("F Matrix: top right"), d.m_F01);
    AddReal(tr("F Matrix: bottom left"), d.m_F10);
    AddReal(tr("F Matrix: bottom right"), d.m_F11);
    QStringList resolutions;
    for (const char* r : CTrackParamDlg::kResolutions) resolutions << QString(r);
    AddList(tr("Pixel Resolution"), d.m_Resolution, resolutions);
    AddCheck(tr("Pyramid Track"), d.m_Pyramid);
    AddCheck(tr("Breakout Track"), d.m_Breakout);
    AddReal(tr("Breakout Correlation"), d.m_BreakoutCorrelation);
    AddUnsigned(tr("Refine Size"), d.m_RefineSize);
    AddCheck(tr("Time Track : Relative to First Image"), d.m_RelativeToFirst);
    AddCheck(tr("Do Not Use Existing Locs"), d.m_DoNotUseExisting);
    WriteWidgets();
    // Connected after WriteWidgets(), so filling in the box does not run this handler: the two
    // dependent fields keep their enabled state until the user toggles it.
    if (auto* breakout = qobject_cast<QCheckBox*>(Field(tr("Breakout Track")))) {
        connect(breakout, &QCheckBox::toggled, this, [this](bool on) {
            // Field() finds widgets by label, so these texts must stay identical to the ones used
            // when the fields were added.
            Field(tr("Breakout Correlation"))->setEnabled(on);
            Field(tr("Refine Size"))->setEnabled(on);
        });
    }
}

BatchProcessForm::BatchProcessForm(CBatchProcessDlg& record, QWidget* parent) : QDialog(parent), m_record(record) {
    setWindowTitle(tr(CBatchProcessDlg::kTitle));
    auto* layout = new QVBoxLayout(this);
    auto* tracking = new QPushButton(tr("Tracking"), this);
    auto* sequence1 = new QPushButton(tr("New Batch Sequence"), this);
    auto* sequence2 = new QPushButton(tr("New Batch Sequence"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    for (QPushButton* b : {tracking, sequence1, sequence2, cancel}) {
        // A push button in a dialog is auto-default unless told otherwise, which would let Enter
        // press it.
        b->setAutoDefault(false);
        layout->addWidget(b);
    }
    connect(tracking, &QPushButton::clicked, this, [this] {
        // The choice is stored before accept() closes the dialog, so a caller that sees OK finds
        // it already in the record.
        m_record.ChooseTracking();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Enter is not "Tracking": the batch kind is chosen by its button only.
    SetFormKeys(*this, nullptr);
}

// Both the record and the prompts are held by reference and must outlive the dialog.
CalcStrainRatesForm::CalcStrainRatesForm(CCalcStrainRatesDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_record(record), m_edit(record) {
    setWindowTitle(tr(CCalcStrainRatesDlg::kTitle));
    auto* grid = new QGridLayout(this);
    m_start = new QLineEdit(QString::fromStdString(m_edit.m_startDir), this);
    m_end = new QLineEdit(QString::fromStdString(m_edit.m_endDir), this);
    m_start->setMinimumWidth(320);
    QLineEdit* edits[2] = {m_start, m_end};
    const char* labels[2] = {"Time Directory 1", "Time Directory2"};
    for (int k = 0; k < 2; ++k) {
        grid->addWidget(new QLabel(tr(labels[k]), this), k, 0);
        grid->addWidget(edits[k], k, 1);
        auto* browse = new QPushButton(tr("Browse"), this);
        browse->setAutoDefault(false);
        grid->addWidget(browse, k, 2);
        const bool start = k == 0;
        connect(browse, &QPushButton::clicked, this, [this, &prompts, start] {
            // Both texts are taken over first, so Browse() works from what is on screen, including
            // typing not yet stored.
            m_edit.m_startDir = m_start->text().toStdString();
            m_edit.m_endDir = m_end->text().toStdString();
            // Only the browsed side is written back to its edit, and only when Browse() returns
            // true.
            if (m_edit.Browse(prompts, start))
                (start ? m_start : m_end)->setText(QString::fromStdString(start ? m_edit.m_startDir : m_edit.m_endDir));
        });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 2, 0, 1, 3);
    // accept() is virtual, so this connection reaches the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));
}

// Reads the edits once more, since typing after the last browse is not yet in m_edit, and fills
// the caller's record before the dialog closes. Cancel goes through reject() and leaves the record
// as it was.
void CalcStrainRatesForm::accept() {
    m_edit.m_startDir = m_start->text().toStdString();
    m_edit.m_endDir = m_end->text().toStdString();
    m_record = m_edit;
    QDialog::accept();
}
