#pragma once

#include "app/ModelDisplayDialogs.h"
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

// "Mekon Vectors": "Update" and each colour chosen write the values into the drawing options
// and redraw at once; OK does the same and closes; Cancel keeps what was updated.
class MekonVectorsForm : public RecordForm<CMekonDispVectorsDlg> {
public:
    MekonVectorsForm(CMekonDispVectorsDlg& record, korvo::Prompts* prompts, QWidget* parent = nullptr);
    QPushButton* UpdateButton() const { return m_update; }
    // Reads the fields and updates the options; false (the complaint shown) when a field is
    // not a number.
    bool Update();

private:
    QPushButton* m_update = nullptr;
};

// "Mekon Display Settings": the option groups side by side, with the buttons that act at once
// (Apply, Apply to All, the automatic ranges, Do It, Export to File and the cell colour tools).
// Each button reads the fields first; what it could not do is shown.
class MekonDisplayForm : public RecordForm<CMekonDisplayDlg> {
public:
    MekonDisplayForm(CMekonDisplayDlg& record, korvo::Prompts* prompts, QWidget* parent = nullptr);
    // The button of that text, null when none.
    QPushButton* Button(const QString& text) const;

private:
    void AddButton(const QString& text, std::string (CMekonDisplayDlg::*action)(), bool writeBack);
    korvo::Prompts* m_prompts;
    std::vector<QPushButton*> m_buttons;
};
