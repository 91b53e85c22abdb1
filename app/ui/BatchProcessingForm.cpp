/*
 * Shows the batch settings in groups and gives the record's three pieces of work a button each. A
 * click goes through Press, which reads the widgets into the edited record, validates it, runs the
 * work and writes the record back to the widgets.
 */
#include "app/ui/BatchProcessingForm.h"

#include <QDialogButtonBox>
#include <QPushButton>

BatchProcessingForm::BatchProcessingForm(CMekonBatchProcessing& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm<CMekonBatchProcessing>(record, tr(CMekonBatchProcessing::kTitle), prompts, parent) {
    CMekonBatchProcessing& d = Edited();
    AddNote(tr(CMekonBatchProcessing::kNote));
    StartGroup(tr("Voronoi 2D Mesh Generation"), 1);
    AddCheck(tr("Convert Cell to Cell2D"), d.m_VoronoiConvertCells);
    AddText(tr("Name Base for File Naming "), d.m_NameBase);
    AddText(tr("Save Directory: "), d.m_SaveFolder);
    AddInt(tr("Generate and Save Meshes"), d.m_NumberOfModels);
    AddInt(tr("Starting with seed Number"), d.m_FirstSeed);
    AddReal(tr("Normal-Normal Tonus "), d.m_NormalNormalTonus);
    StartGroup(tr("Batch File Processing"), 1);
    AddCheck(tr("Set Active Step To"), d.m_SetActiveStep);
    AddReal(tr("Active Step"), d.m_ActiveStep);
    AddCheck(tr("Set Active Time To"), d.m_SetActiveTime);
    AddReal(tr("Active Time"), d.m_ActiveTime);
    AddCheck(tr("Apply Wound to Centre Edge"), d.m_WoundCentreEdge);
    AddCheck(tr("Batch Convert Cell to Cell2D"), d.m_BatchConvertCells);
    AddCheck(tr("Add Maxwell Truss Elements to All Edges"), d.m_MaxwellTrusses);
    AddNote(tr(CMekonBatchProcessing::kMaxwellNote));
    AddCheck(tr("Apply Wound to Centre Cell2D"), d.m_WoundCentreCell);
    StartGroup(tr("Random Adjustments (With Different Random Seeds)"), 1);
    AddCheck(tr("Apply To Tonus"), d.m_RandomTonus);
    AddCheck(tr("Apply To Viscosity"), d.m_RandomViscosity);
    AddReal(tr("Mean"), d.m_Mean);
    AddReal(tr("Std Dev"), d.m_StdDev);
    AddChoice(tr("Distribution"), d.m_Distribution, {tr("Normal"), tr("LogNormal")});

    // Pairs each caption with a pointer to the record's member that holds the work. The function
    // is looked up only on a click, so it may be set after the form is built.
    const struct {
        const char* text;
        std::function<void(CMekonBatchProcessing&)> CMekonBatchProcessing::*work;
    } buttons[] = {{"Browse", &CMekonBatchProcessing::m_onBrowse},
                   {"Apply", &CMekonBatchProcessing::m_onApply},
                   {"Browse and Apply", &CMekonBatchProcessing::m_onBrowseAndApply}};
    for (const auto& b : buttons) {
        QPushButton* button = Buttons()->addButton(tr(b.text), QDialogButtonBox::ActionRole);
        // Keeps Enter in a field from starting batch work through one of these buttons.
        button->setAutoDefault(false);
        const auto work = b.work;
        // The member pointer is captured by value, because the table is gone once the constructor
        // returns.
        connect(button, &QPushButton::clicked, this, [this, work] { Press(work); });
    }
}

bool BatchProcessingForm::Press(std::function<void(CMekonBatchProcessing&)> CMekonBatchProcessing::*work) {
    // Reading must come before Validate, which checks the record and not the widgets. Either
    // complaint stops the work from running.
    const QString complaint = ReadWidgets();
    if (!complaint.isEmpty()) {
        Refuse(complaint);
        return false;
    }
    CMekonBatchProcessing& d = Edited();
    if (const std::string why = d.Validate(); !why.empty()) {
        Refuse(QString::fromStdString(why));
        return false;
    }
    // A button with no work set does nothing here, and Press still returns true.
    if (d.*work) (d.*work)(d);
    WriteWidgets();   // "Browse" changes the folder shown
    return true;
}
