#pragma once

#include <QWidget>
#include <functional>
#include <map>

#include "app/CTripleVectorDlg.h"
#include "app/ui/CMainFrame.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class CReportCtrl;

// The modeless window of the triplet table ("Triple Vectors"): the triplet list and the
// summary list, the spacings, cell types and solve switches, and the commands' buttons. It
// edits a CTripleVectorDlg: each button copies the fields into the record, runs the command
// and shows the record again.
class TripletTableForm : public QWidget, public TripletTableWindow {
    Q_OBJECT
public:
    TripletTableForm(korvo::Profile& profile, korvo::Prompts& prompts, std::function<CKorvoDoc*()> activeDocument,
                     QWidget* parent = nullptr);

    void AddTriplet(const ZTri& triplet) override;
    CTripleVectorDlg& Record() { return m_record; }
    CReportCtrl* TripletList() const { return m_triplets; }
    CReportCtrl* SummaryList() const { return m_summary; }
    // The fields into the record (the selection of both lists too), and back.
    void Pull();
    void Push();

private:
    QPushButton* AddButton(const QString& text, bool (CTripleVectorDlg::*command)());
    // `readsFields`: the command reads the fields, so a number field that holds no number
    // refuses it, naming the field.
    QPushButton* AddButton(const QString& text, std::function<void(CTripleVectorDlg&)> command, bool readsFields = true);
    // "" when every number field holds a number (a whole one for the cell ids), else why not.
    std::string FieldRefusal() const;
    QLineEdit* AddEdit(const QString& name);
    void ShowTable(CReportCtrl* list, const ReportTable& table);
    void TakeTable(CReportCtrl* list, ReportTable& table);

    CTripleVectorDlg m_record;
    korvo::Prompts& m_prompts;
    CReportCtrl* m_triplets = nullptr;
    CReportCtrl* m_summary = nullptr;
    std::map<QString, QLineEdit*> m_edits;
    QComboBox* m_types[3] = {nullptr, nullptr, nullptr};   // C12, C13, C23
    QCheckBox* m_bSpline = nullptr;
    QCheckBox* m_scaleBy = nullptr;
    QCheckBox* m_selectedOnly = nullptr;
    QCheckBox* m_ragged = nullptr;
    QCheckBox* m_excludeFace = nullptr;
    QCheckBox* m_solveOnlyCell = nullptr;
    bool m_busy = false;
};
