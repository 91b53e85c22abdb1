/*
 * Lays out the circular epithelium form by tying labelled rows, group by group, to fields of the
 * record that Edited() returns. Widgets and record are separate copies of the values: ReadWidgets
 * carries them into the record and WriteWidgets back out, and SetDefaults needs both.
 */
#include "app/ui/GeneratorForms.h"

#include <QDialogButtonBox>
#include <QPushButton>

CircEpitheliumForm::CircEpitheliumForm(CCircEpitheliumDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm<CCircEpitheliumDlg>(record, QObject::tr(CCircEpitheliumDlg::kTitle), prompts, parent) {
    CCircEpitheliumDlg& d = Edited();
    AddNote(tr(CCircEpitheliumDlg::kDefaultsNote));
    StartGroup(tr("Geometry"), 3);
    AddReal(tr("Outer Radius"), d.m_OuterRadius);
    AddReal(tr("Inner Radius"), d.m_InnerRadius);
    AddInt(tr("Number Cells"), d.NumberCells);
    AddInt(tr("Number Layers"), d.NumberLayers);
    AddInt(tr("Number Circum Divs"), d.m_numDivisions);
    AddInt(tr("Half Number Mesoderm Cells"), d.NumberHalfMeso);
    AddReal(tr("Shift Inner Radius X"), d.m_ShiftX);
    AddReal(tr("Shift Inner Radius Y"), d.m_ShiftY);

    StartGroup(tr("Controls"), 3);
    AddInt(tr("Number Steps"), d.NumberSteps);
    AddReal(tr("Step Size"), d.StepSize);
    AddInt(tr("Steps / Output"), d.OutputEvery);
    AddReal(tr("Cell Cytoplasm Value"), d.m_CytoplasmValue);

    StartGroup(tr("Boundary Conditions"), 3);
    AddCheck(tr("Vitelline membrane Contact Circle"), d.m_ContactCircle);
    AddReal(tr("String Stiffness"), d.m_StringStiff);
    AddCheck(tr("Preserve Cell cytoplasm Volume"), d.m_CytoVolumeConstraint);
    AddChoice(tr("Yolk"), d.m_ApplyYolkVolume, {tr("Preserve Yolk Volume (Exactly)"), tr("Apply Yolk Pressure")});
    AddReal(tr("Pressure Value"), d.m_YolkPressureValue);

    // The constants by tissue and position, each with its six rows.
    const auto& constants = CCircEpitheliumDlg::Constants();
    // The order must match the constants table, which holds five entries per group at 0 to 29 and
    // then one more per group from 30 on.
    const char* const groups[6] = {"Mesoderm Apical", "Mesoderm Basal", "Mesoderm Radial",
                                   "Ectoderm Apical", "Ectoderm Basal", "Ectoderm Radial"};
    for (int g = 0; g < 6; ++g) {
        StartGroup(tr(groups[g]), 3);
        for (int row = 0; row < 5; ++row) {
            // For g = 2 the rows take constants 10 to 14, and constant 32 comes second, right
            // after constant 10.
            const auto& c = constants[g * 5 + row];
            AddReal(tr(c.label), d.*c.field);
            if (row == 0) AddReal(tr(constants[30 + g].label), d.*constants[30 + g].field);
        }
    }
    auto* defaults = Buttons()->addButton(tr("Set Defaults"), QDialogButtonBox::ResetRole);
    defaults->setAutoDefault(false);
    connect(defaults, &QPushButton::clicked, this, &CircEpitheliumForm::SetDefaults);
}

void CircEpitheliumForm::SetDefaults() {
    // Reading first keeps typed values that the defaults leave alone; otherwise WriteWidgets would
    // put the record's older values over them. If the reading brings a complaint, no defaults are
    // set.
    const QString complaint = ReadWidgets();
    if (!complaint.isEmpty()) {
        Refuse(complaint);
        return;
    }
    Edited().OnSetDefaults();
    WriteWidgets();
}
