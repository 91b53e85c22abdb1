#pragma once

#include <QWidget>
#include <functional>
#include <map>

#include "app/SortingSetup.h"

class CKorvoDoc;
class CMekonData;
class CKorvoView;
class CMainFrame;
class QLineEdit;
class QPushButton;
class QComboBox;

// "Cell Sorting Setup": generates a sorting tissue into the document's current entry, gives
// its cells types, writes the run into its folder, loads it back with its series and starts
// the engine on it while the view steps through the snapshots; "Stop" ends the run.
class SortingSimWindow : public QWidget {
    Q_OBJECT
public:
    SortingSimWindow(CKorvoDoc& doc, std::function<CKorvoView*()> view, CMainFrame& frame, QWidget* parent);
    CSortingSimDlg& Record() { return m_record; }
    // An edit by its label, or a button by its text (tests and scripts); null when none.
    QWidget* Field(const QString& label) const;
    void Generate();
    void ApplyRandomTypes();
    void ChangeOutputFolder();
    // False when nothing was started (the reason shown).
    bool Run();
    void Stop();
    // Loads the named run of the output folder back; false (the reason shown) when it cannot.
    bool LoadRun(const std::string& name);
    // The selected cells become cells of type 0, 1 or 2 ("TypeA", "TypeB", "TypeC").
    void ChangeSelectedTo(int type);
    void FillRunList();
    // The colour dialog for type 0, 1 or 2; on OK the type keeps the new colour.
    void ChooseColour(int type);

protected:
    void keyReleaseEvent(class QKeyEvent* event) override;

private:
    void AddReal(class QFormLayout* form, const QString& label, double& field);
    void AddInt(class QFormLayout* form, const QString& label, int& field);
    QPushButton* AddButton(class QLayout* layout, const QString& text, std::function<void()> action);
    // Takes every field into the record; false, after saying which field holds what is no
    // number (or a whole number out of range), when one does: the action then does nothing.
    bool ReadFields();
    void ShowFields();
    void PaintColourButton(int type);
    // The model of the current entry, or null after saying that the button has no tissue.
    CMekonData* ModelOrSay(const char* button);

    CKorvoDoc& m_doc;
    std::function<CKorvoView*()> m_view;
    CMainFrame& m_frame;
    CSortingSimDlg m_record;
    QComboBox* m_runs = nullptr;
    QPushButton* m_colourButtons[3] = {};
    std::map<QString, QWidget*> m_fields;
    std::map<QString, std::function<std::string()>> m_read;   // "" or the refusal
    std::map<QString, std::function<void()>> m_show;
};
