/*
 * Builds the fabric statistics form from fields bound to the edited record; its Get button hands
 * the typed values to the record and shows what comes back.
 */
#include "app/ui/MeshToolForms.h"

#include <QPushButton>
#include <QVBoxLayout>

FabricStatsForm::FabricStatsForm(CFabricStatsDlg& record, const korvo::Profile& profile, korvo::Prompts* prompts,
                                 QWidget* parent)
    : RecordForm(record, tr(CFabricStatsDlg::kCaption), prompts, parent) {
    AddInt(tr("X"), m_edit.m_x);
    AddInt(tr("Y"), m_edit.m_y);
    AddInt(tr("Box Length (pixels) for 12 Cells"), m_edit.m_boxLength);
    AddCheck(tr("On Embryo Midline"), m_edit.m_onMidline);
    AddNote(tr("Left alpha angles are multiplied by -1 when averaged with right angles."));
    AddNote(tr(CFabricStatsDlg::kOutputNote));
    auto* get = new QPushButton(tr("Get"), this);
    get->setObjectName("Get");
    MainLayout()->insertWidget(1, get);
    connect(get, &QPushButton::clicked, this, [this, &profile] {
        // The fields are read before Get runs, because WriteWidgets then refreshes them from
        // m_edit and would drop anything typed but not yet taken over.
        ReadWidgets();
        m_edit.Get(profile);
        WriteWidgets();
    });
}
