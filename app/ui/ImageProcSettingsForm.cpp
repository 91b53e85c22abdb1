#include "app/ui/ImageProcSettingsForm.h"

#include <QDialogButtonBox>
#include <QPushButton>

ImageProcSettingsForm::ImageProcSettingsForm(CImageProcSettingsDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordFormBase(tr("Image Processing Settings"), prompts, parent), m_record(record), m_edit(record.m_settings) {
    ImageProcSettings& s = m_edit;
    AddReal(tr("Resize Factor X"), s.ResizeX);
    AddReal(tr("Resize Factor Y"), s.ResizeY);
    AddCheck(tr("AutoBalance"), s.AutoBalance);
    AddReal(tr("Brightness Factor"), s.BrightnessFactor);
    AddReal(tr("Contrast Factor"), s.ContrastFactor);
    AddCheck(tr("Equalize Histogram"), s.HistEq);
    AddReal(tr("In Low"), s.HistInMin);
    AddReal(tr("In High"), s.HistInMax);
    AddReal(tr("Out Low"), s.HistOutMin);
    AddReal(tr("Out High"), s.HistOutMax);
    AddCheck(tr("Windowed Histogram Equalization"), s.WindowHistEq);
    AddUnsigned(tr("Strength (0-255)"), s.WindowHistEqStrength);
    AddUnsigned(tr("Max Intensity (0-255)"), s.WindowHistEqIntensity);
    AddUnsigned(tr("Window Size X"), s.WindowHistEqX);
    AddUnsigned(tr("Window Size Y"), s.WindowHistEqY);
    AddCheck(tr("Sharpen"), s.Sharpen);
    AddReal(tr("Sharpen (Strength 0-1)"), s.SharpStrength);
    AddCheck(tr("Unsharp Mask"), s.Unsharp);
    AddCheck(tr("Smooth"), s.Smooth);
    AddCheck(tr("Median"), s.Median);
    AddUnsigned(tr("Median (Kernel size)"), s.MedianSize);
    AddCheck(tr("Rotate (Deg)"), s.Rotate);
    AddReal(tr("Degrees"), s.RotateDegrees);
    AddChoice(tr("Apply To"), s.ApplyRegion, {tr("Entire Image"), tr("Specified Region")});
    AddUnsigned(tr("Left"), s.RegionLeft);
    AddUnsigned(tr("Top"), s.RegionTop);
    AddUnsigned(tr("Right"), s.RegionRight);
    AddUnsigned(tr("Bottom"), s.RegionBottom);
    m_setAsDefault = Buttons()->addButton(tr("Set As Default"), QDialogButtonBox::ActionRole);
    m_getSelection = Buttons()->addButton(tr("Get Selection Rect"), QDialogButtonBox::ActionRole);
    connect(m_setAsDefault, &QPushButton::clicked, this, &ImageProcSettingsForm::SetAsDefault);
    connect(m_getSelection, &QPushButton::clicked, this, &ImageProcSettingsForm::GetSelectionRect);
}

std::string ImageProcSettingsForm::ValidateEdited() {
    m_record.m_settings = m_edit;
    return m_record.Validate();
}

void ImageProcSettingsForm::Commit() { m_record.Ok(); }

void ImageProcSettingsForm::SetAsDefault() {
    QString complaint = ReadWidgets();
    if (complaint.isEmpty()) {
        const ImageProcSettings kept = m_record.m_settings;
        m_record.m_settings = m_edit;
        complaint = QString::fromStdString(m_record.SetAsDefault());
        m_record.m_settings = kept;   // nothing is in use before OK
    }
    if (!complaint.isEmpty()) Refuse(complaint);
}

void ImageProcSettingsForm::GetSelectionRect() {
    if (const QString complaint = ReadWidgets(); !complaint.isEmpty()) {
        Refuse(complaint);
        return;
    }
    const ImageProcSettings kept = m_record.m_settings;
    m_record.m_settings = m_edit;
    if (m_record.GetSelectionRect()) m_edit = m_record.m_settings;
    m_record.m_settings = kept;
    WriteWidgets();
}
