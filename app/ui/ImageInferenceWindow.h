#pragma once

#include <QWidget>

#include "app/CIBFIDlg.h"
#include "app/ui/CMainFrame.h"
#include "digitizing/CDrawMekon2DOptions.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

// The "Image Based Force Inference" window: a thin form over CIBFIDlg. Each button reads the
// controls into the record and runs its action; the display check boxes act at once. The
// status window shows the record's lines and the engine's log (the frame routes it here).
class ImageInferenceWindow : public QWidget, public EngineLogListener {
    Q_OBJECT
public:
    ImageInferenceWindow(CKorvoApp& app, std::function<CKorvoDoc*()> activeDocument,
                         std::function<void()> openAdvanced, QWidget* parent = nullptr);

    CIBFIDlg& Record() { return m_record; }
    void AppendOutput(const std::string& text) override { m_record.AppendOutput(text); }
    void ReadControls();
    void ShowRecord();
    // The display check boxes follow the active document's model options.
    void RefreshDisplay();

private:
    QWidget* Button(const char* text, const std::function<void()>& action, QWidget* parent);
    QCheckBox* Check(const char* text, int CIBFIDlg::*field, QWidget* parent, bool display);
    void Load();
    void FillMeshList();

    CKorvoApp& m_app;
    std::function<CKorvoDoc*()> m_activeDocument;
    CIBFIDlg m_record;
    std::function<void()> m_openAdvanced;
    std::vector<std::pair<QCheckBox*, int CIBFIDlg::*>> m_checks;
    QLineEdit* m_workingDirectory = nullptr;
    QLineEdit* m_nodesPerEdge = nullptr;
    QLineEdit* m_meshName = nullptr;
    QComboBox* m_meshList = nullptr;
    QRadioButton* m_tangent[3] = {};
    QRadioButton* m_region[2] = {};
    QRadioButton* m_ragged[3] = {};
    QSpinBox* m_raggedGroup = nullptr;
    QPlainTextEdit* m_status = nullptr;
};
