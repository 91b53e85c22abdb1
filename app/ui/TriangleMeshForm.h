#pragma once

#include "app/CGenerateTriangleDlg.h"
#include "app/ui/RecordForm.h"

class QLineEdit;
class QPushButton;

// "Generate Triangle Elements": the tool's description, the three point files (typed, or
// picked with their "Load" buttons) and the two mesh constraints; "Generate" is OK.
class TriangleMeshForm : public RecordForm<CGenerateTriangleDlg> {
public:
    TriangleMeshForm(CGenerateTriangleDlg& record, korvo::Prompts* prompts, QWidget* parent = nullptr);
    // "Load" beside the field of that label (kBoundaryLabel, kInteriorLabel, kHoleLabel).
    QPushButton* LoadButton(int index) const { return m_load[index]; }
    // A file picker for the field; the chosen full path goes into it.
    void Load(int index);

private:
    korvo::Prompts* m_prompts;
    QLineEdit* m_file[3] = {};
    QPushButton* m_load[3] = {};
};
