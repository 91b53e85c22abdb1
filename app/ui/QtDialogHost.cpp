#include "app/ui/QtDialogHost.h"

#include "app/ui/BalanceImageForm.h"
#include "app/ui/BatchConversionForm.h"
#include "app/ui/ImageProcSettingsForm.h"
#include "app/ui/SmallImageForms.h"

bool QtDialogHost::RunImageProcSettings(CImageProcSettingsDlg& dialog) {
    ImageProcSettingsForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunBatchConversion(CBatchFileConversionDlg& dialog) {
    BatchConversionForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunBalance(CBalanceImageDlg& dialog) {
    BalanceImageForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;   // a rejected form has put the pixels back
}

bool QtDialogHost::RunRotate(CImageRotate& dialog) {
    ImageRotateForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

void QtDialogHost::RunImageStatistics(CImageStatDlg& dialog) {
    ImageStatForm form(dialog, m_parent);
    form.exec();
}
