#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "app/AdvancedIBFISettings.h"

class CKorvoApp;
class CKorvoDoc;
class CRangeSlider;
class QLineEdit;

// The "Advanced Display Settings" window of the image-based inference: a thin form over
// CAdvancedIBFISettingsDlg, made on the active document's model options. "Apply" puts the
// values in use (and refreshes the inference window's check boxes through `applied`), "OK"
// applies and closes, "Cancel" closes.
class AdvancedIBFIWindow : public QWidget {
    Q_OBJECT
public:
    AdvancedIBFIWindow(CKorvoApp& app, std::function<CKorvoDoc*()> activeDocument, std::function<void()> applied,
                       QWidget* parent = nullptr);

    CAdvancedIBFISettingsDlg& Record() { return *m_record; }
    bool Apply();

private:
    CKorvoApp& m_app;
    std::function<CKorvoDoc*()> m_activeDocument;
    std::function<void()> m_applied;
    std::unique_ptr<CAdvancedIBFISettingsDlg> m_record;
    std::vector<std::function<void()>> m_readers;   // each copies one control into the record
    // Each copies one real field into the record when its text was edited: "" or the refusal.
    std::vector<std::function<std::string()>> m_realReaders;
    CRangeSlider* m_edgeBand = nullptr;
    CRangeSlider* m_elementBand = nullptr;
    QLineEdit* m_rawFolder = nullptr;
};
