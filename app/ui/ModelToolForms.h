#pragma once

#include "app/XYFaceToCell2D.h"
#include "app/ui/RecordForm.h"

class QLineEdit;
class QPushButton;

// "Convert Coord and Face Files to Cell2D": the folder (typed, or picked with "Browse"), the two
// extensions and the run settings. "Target Area" is editable only while "Restore to Target" is
// ticked.
class ConvertXYFaceForm : public RecordForm<CConvertXYFace2CellDlg> {
public:
    ConvertXYFaceForm(CConvertXYFace2CellDlg& record, korvo::Prompts* prompts, QWidget* parent = nullptr);
    QPushButton* BrowseButton() const { return m_browse; }
    // "Browse": a folder picker starting at the folder typed so far.
    void Browse();

private:
    korvo::Prompts* m_prompts;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
};
