#pragma once

#include <functional>

#include <QWidget>

#include "app/CTransformOverlayDlg.h"

class CKorvoDoc;
class QCheckBox;
class QDoubleSpinBox;

// The "Transform Overlay" window: a thin modeless form over CTransformOverlayDlg acting on the
// model drawing transform of the active document (none: the buttons do nothing; a document
// without a model drawn over its image: the buttons say so and change nothing). Each button
// reads the controls into the record, acts, redraws that document and shows the record again.
// "Cancel" closes the window; what was applied stays.
class TransformOverlayWindow : public QWidget {
    Q_OBJECT
public:
    TransformOverlayWindow(std::function<CKorvoDoc*()> activeDocument, QWidget* parent = nullptr);

    CTransformOverlayDlg& Record() { return m_record; }
    void ReadControls();
    void ShowRecord();

private:
    // Reads the controls, points the record at the active document and runs the action.
    void Act(const std::function<void(CTransformOverlayDlg&)>& action);
    QDoubleSpinBox* Field(const char* name, double low, double high, int decimals);

    std::function<CKorvoDoc*()> m_activeDocument;
    CTransformOverlayDlg m_record;
    QDoubleSpinBox* m_degrees = nullptr;
    QDoubleSpinBox* m_x = nullptr;
    QDoubleSpinBox* m_y = nullptr;
    QDoubleSpinBox* m_xFactor = nullptr;
    QDoubleSpinBox* m_yFactor = nullptr;
    QCheckBox* m_fixedAspect = nullptr;
};
