#pragma once

#include <QDialog>

#include "app/TrackingDialogs.h"
#include "app/ui/RecordForm.h"

// "Tracking Parameters" over its record. "Breakout Track" enables "Breakout Correlation" and
// "Refine Size" when ticked and disables them when cleared; both start enabled.
class TrackParamForm : public RecordForm<CTrackParamDlg> {
    Q_OBJECT
public:
    TrackParamForm(CTrackParamDlg& record, korvo::Prompts* prompts, QWidget* parent);
};

// "Batch Process": "Tracking" chooses the tracking batch and closes with OK; the two "New
// Batch Sequence" buttons do nothing; "Cancel" closes.
class QLineEdit;

// "Calculate Strain Rates": the two folder texts with their "Browse" buttons.
class CalcStrainRatesForm : public QDialog {
    Q_OBJECT
public:
    CalcStrainRatesForm(CCalcStrainRatesDlg& record, korvo::Prompts& prompts, QWidget* parent);
    QLineEdit* StartEdit() const { return m_start; }
    QLineEdit* EndEdit() const { return m_end; }
    void accept() override;

private:
    CCalcStrainRatesDlg& m_record;
    CCalcStrainRatesDlg m_edit;
    QLineEdit* m_start;
    QLineEdit* m_end;
};

class BatchProcessForm : public QDialog {
    Q_OBJECT
public:
    BatchProcessForm(CBatchProcessDlg& record, QWidget* parent);

private:
    CBatchProcessDlg& m_record;
};
