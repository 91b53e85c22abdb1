#pragma once

#include "app/ui/RecordForm.h"
#include "digitizing/CFabricDlg.h"

namespace korvo {
class Profile;
}

// "Fabric Statistics": the image location (X, Y, filled by "Get" from the last clicked point),
// the box length for 12 cells and "On Embryo Midline".
class FabricStatsForm : public RecordForm<CFabricStatsDlg> {
    Q_OBJECT
public:
    FabricStatsForm(CFabricStatsDlg& record, const korvo::Profile& profile, korvo::Prompts* prompts = nullptr,
                    QWidget* parent = nullptr);
};
