#pragma once

#include "app/GeneratorDialogs.h"
#include "app/ui/RecordForm.h"

// "Generate Circular Epithelium": geometry, controls and boundary conditions beside the
// material constants of mesoderm and ectoderm; "Set Defaults" puts the defaults in the fields
// (the time coefficients stay as typed). OK checks the settings before anything is made.
class CircEpitheliumForm : public RecordForm<CCircEpitheliumDlg> {
    Q_OBJECT
public:
    CircEpitheliumForm(CCircEpitheliumDlg& record, korvo::Prompts* prompts, QWidget* parent);
    void SetDefaults();
};
