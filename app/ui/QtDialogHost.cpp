#include "app/ui/QtDialogHost.h"

#include "app/CDlgHistogramAdjust.h"
#include "app/ui/BalanceImageForm.h"
#include "app/ui/BatchConversionForm.h"
#include "app/ui/DigitizingForms.h"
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

bool QtDialogHost::RunHistogramAdjust(CDlgHistogramAdjust& dialog) {
    RecordForm<CDlgHistogramAdjust> form(dialog, QObject::tr("Change Image Pixel Values"), &m_prompts, m_parent);
    form.AddUnsigned(QObject::tr("Low Pixel Value"), form.Edited().m_nLow);
    form.AddUnsigned(QObject::tr("High Pixel Value"), form.Edited().m_nHigh);
    form.AddUnsigned(QObject::tr("New Pixel Value"), form.Edited().m_nNew);
    form.AddChoice(QObject::tr("Apply To"), form.Edited().m_nApplyTo,
                   {QObject::tr("Selected Rectangle"), QObject::tr("Entire Image"), QObject::tr("Region inside Layer Data")});
    form.AddCheck(QObject::tr("Apply to All Images and Save (Overwrite)"), form.Edited().m_bApplyToAllAndSave);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunLayerDataSettings(LayerDataSettingsDlg& dialog) {
    LayerDataSettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunLayerDisplaySettings(LayerDisplaySettingsDlg& dialog) {
    LayerDisplaySettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunLayerSegments(LayerSegmentsDlg& dialog) {
    LayerSegmentsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

void QtDialogHost::RunShapeEstimation(CShapeEstimationDlg& dialog) {
    ShapeEstimationForm form(dialog, m_prompts, {}, m_parent);
    form.exec();
}

bool QtDialogHost::RunObjectDataSettings(ObjectDataSettingsDlg& dialog) {
    ObjectDataSettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunFeatureSettings(FeatureSettingsDlg& dialog) {
    FeatureSettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunDisplaySettings(CDisplaySettingsDlg& dialog) {
    DisplaySettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunGridCreate(CGridCreateDlg& dialog) {
    GridCreateForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}
