#pragma once

#include <QDialog>
#include <QFileDialog>

#include "app/ui/RecordForm.h"
#include "images/SmallImageDialogs.h"

class QLineEdit;
class QButtonGroup;
class QCheckBox;

// The forms of the small image dialogs. Each edits a copy of its record and hands it back on
// OK; Cancel leaves the record alone.

class CroppingSettingsForm : public RecordForm<CCroppingSettingsDlg> {
public:
    CroppingSettingsForm(CCroppingSettingsDlg& record, korvo::Prompts* prompts = nullptr, QWidget* parent = nullptr);
};

class ImagePropertiesForm : public RecordForm<CImagePropertiesDlg> {
public:
    ImagePropertiesForm(CImagePropertiesDlg& record, korvo::Prompts* prompts = nullptr, QWidget* parent = nullptr);
};

class ImageRotateForm : public RecordForm<CImageRotate> {
public:
    ImageRotateForm(CImageRotate& record, korvo::Prompts* prompts = nullptr, QWidget* parent = nullptr);
};

// While "Proportional" is on, leaving one factor's edit copies it into the other.
class ZoomForm : public RecordForm<CZoomDlg> {
public:
    ZoomForm(CZoomDlg& record, korvo::Prompts* prompts = nullptr, QWidget* parent = nullptr);
    QLineEdit* XEdit() const;
    QLineEdit* YEdit() const;
    void LeftEdit(bool xEdit);
};

class SlideShowSettingsForm : public RecordForm<CSlideShowSettingsDlg> {
public:
    SlideShowSettingsForm(CSlideShowSettingsDlg& record, korvo::Prompts* prompts = nullptr,
                          QWidget* parent = nullptr);
};

class AddTrussForm : public RecordForm<CAddTrussDlg> {
public:
    AddTrussForm(CAddTrussDlg& record, korvo::Prompts* prompts = nullptr, QWidget* parent = nullptr);
};

// "Camera Settings": read-only, with only "OK".
class CameraSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit CameraSettingsForm(const CCameraSettingsDlg& record, QWidget* parent = nullptr);
    // The text shown beside a label ("" when there is no such label).
    QString Shown(const QString& label) const;

private:
    std::vector<std::pair<QString, QLineEdit*>> m_fields;
};

// "Image Statistics": "Apply" measures and shows, "Close" ends.
class ImageStatForm : public QDialog {
    Q_OBJECT
public:
    explicit ImageStatForm(CImageStatDlg& record, QWidget* parent = nullptr);
    void Apply();
    QString Shown(const QString& label) const;
    QButtonGroup* ApplyTo() const { return m_applyTo; }

private:
    CImageStatDlg& m_record;
    QButtonGroup* m_applyTo = nullptr;
    std::vector<std::pair<QString, QLineEdit*>> m_fields;
};

// The "Open File Set" file picker with the extra choices of CMyFileDialog below it. The
// choices are read whenever one of them changes, and checked on OK.
class FileSetOpenForm : public QFileDialog {
    Q_OBJECT
public:
    FileSetOpenForm(CMyFileDialog& record, korvo::Prompts& prompts, const QString& folder, const QString& filter,
                    QWidget* parent = nullptr);
    QLineEdit* OpenEveryEdit() const { return m_openEvery; }
    QLineEdit* IncludeFirstEdit() const { return m_includeFirst; }
    // The widget of an extra choice by its label ("Open Every", "Include Every First", "Sort By
    // Date", "Center Shift MekonData To Origin"), null for another label.
    QWidget* Field(const QString& label) const;
    // Selects files of the current folder by name, as typing them quoted into the name field.
    void SelectFiles(const QStringList& names);
    // The choices as the widgets hold them: "" or the complaint.
    QString ReadChoices(CMyFileDialog& into) const;
    void accept() override;

private:
    CMyFileDialog& m_record;
    korvo::Prompts& m_prompts;
    QLineEdit* m_openEvery = nullptr;
    QLineEdit* m_includeFirst = nullptr;
    QCheckBox* m_sortByDate = nullptr;
    QCheckBox* m_centre = nullptr;
};
