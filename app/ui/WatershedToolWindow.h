#pragma once

#include <QWidget>

#include "app/WatershedTool.h"

class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

// The "Digitizing Tool" window: a thin form over watershedDlg. Each button first reads the
// controls into the record, then runs its action; after a step the seed source shown follows
// the record (back to "Use existing Seeds"). The main frame owns it as a tool window; it
// shows at the main window's left edge + 1000, top edge + 350, kept on the screen.
class WatershedToolWindow : public QWidget {
    Q_OBJECT
public:
    // activateChildFrame: brings the document's window forward before seeds are carried over.
    WatershedToolWindow(CKorvoApp& app, CKorvoDoc* doc, std::function<void()> activateChildFrame,
                        QWidget* parent = nullptr);

    watershedDlg& Record() { return m_record; }
    // The controls into the record, and the record into the controls.
    void ReadControls();
    void ShowRecord();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A button that reads the controls and then runs the action.
    QWidget* Button(const char* text, void (WatershedToolWindow::*slot)());
    void CreateSeeds() { m_record.OnCreateSeeds(); }
    void Add() { m_record.OnAdd(); }
    void Move() { m_record.OnMove(); }
    void Delete() { m_record.OnDelete(); }
    void SaveSeeds() { m_record.OnSaveSeeds(); }
    void Watershed() { m_record.OnWatershed(); }
    void Convert() { m_record.OnConvert(); }
    void Previous() { Step(0); }   // the navigation kinds of CKorvoApp::NavigateDocument
    void Next() { Step(1); }
    void Up() { Step(2); }
    void Down() { Step(3); }
    void Step(int kind);
    void CreateLayer() { m_record.OnCreateLayer(); }
    void SaveLayers() { m_record.OnSaveLayers(); }
    void DeleteLayer() { m_record.OnDeleteLayer(); }
    void EditLayers() { m_record.OnEditLayers(); }

    watershedDlg m_record;
    bool m_placed = false;
    QSpinBox* m_diameter = nullptr;
    QDoubleSpinBox* m_maxEdge = nullptr;
    QCheckBox* m_adjust = nullptr;
    QCheckBox* m_green = nullptr;
    QRadioButton* m_lastSeeds = nullptr;
    QRadioButton* m_existingSeeds = nullptr;
};
