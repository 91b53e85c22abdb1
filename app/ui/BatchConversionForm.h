#pragma once

#include "app/ui/RecordForm.h"
#include "images/CBatchFileConversionDlg.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

// The form of "Batch Image Conversion": source folder and type, destination, what the new
// files become and the filters on the way. The destination's folder, "Browse" and "Keep Sub
// Folder Structure" are usable only while "Same As Source" is off. The folder pickers come
// from the prompts.
class BatchConversionForm : public RecordForm<CBatchFileConversionDlg> {
public:
    BatchConversionForm(CBatchFileConversionDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);

    QLineEdit* SourceEdit() const;
    QLineEdit* DestinationEdit() const;
    QCheckBox* SameAsSourceBox() const;
    QPushButton* DestinationBrowse() const { return m_browseDestination; }
    // "Browse": the folder picker; a chosen folder replaces the one shown.
    void BrowseSource();
    void BrowseDestination();
    // Enables the destination controls by "Same As Source".
    void UpdateDestination();

private:
    korvo::Prompts& m_prompts;
    QPushButton* m_browseSource = nullptr;
    QPushButton* m_browseDestination = nullptr;
};
