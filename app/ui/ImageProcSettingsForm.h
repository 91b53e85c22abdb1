#pragma once

#include "app/CImageProcSettingsDlg.h"
#include "app/ui/RecordForm.h"

class QPushButton;

// The form of "Image Processing Settings": the 28 pre-processing values, with "Set As
// Default" (stores them in the profile, the form stays open) and "Get Selection Rect" (the
// first document's selection becomes the region). OK puts the values in use.
class ImageProcSettingsForm : public RecordFormBase {
    Q_OBJECT
public:
    ImageProcSettingsForm(CImageProcSettingsDlg& record, korvo::Prompts* prompts, QWidget* parent = nullptr);

    const ImageProcSettings& Edited() const { return m_edit; }
    QPushButton* SetAsDefaultButton() const { return m_setAsDefault; }
    QPushButton* GetSelectionRectButton() const { return m_getSelection; }
    void SetAsDefault();
    void GetSelectionRect();

protected:
    std::string ValidateEdited() override;
    void Commit() override;

private:
    CImageProcSettingsDlg& m_record;
    ImageProcSettings m_edit;
    QPushButton* m_setAsDefault = nullptr;
    QPushButton* m_getSelection = nullptr;
};
