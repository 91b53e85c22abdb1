#pragma once

#include <QDialog>
#include <functional>
#include <map>

#include "app/ui/RecordForm.h"
#include "digitizing/DigitizingSettingsDialogs.h"
#include "digitizing/LayerDialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CColorButton;

// The forms of the layer dialogs and the digitising settings dialogs over their records.

// "Layer Data Settings" and "Object Data Settings": a ticked "Use Image Path" enables the short
// name; otherwise the directory and "Browse" (the folder chooser) are enabled.
class LayerDataSettingsForm : public RecordForm<LayerDataSettingsDlg> {
    Q_OBJECT
public:
    LayerDataSettingsForm(LayerDataSettingsDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);
    QPushButton* BrowseButton() const { return m_browse; }
    void UpdateEnabling();

private:
    korvo::Prompts& m_prompts;
    QPushButton* m_browse = nullptr;
};

class ObjectDataSettingsForm : public RecordForm<ObjectDataSettingsDlg> {
    Q_OBJECT
public:
    ObjectDataSettingsForm(ObjectDataSettingsDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);
    QPushButton* BrowseButton() const { return m_browse; }
    void UpdateEnabling();

private:
    korvo::Prompts& m_prompts;
    QPushButton* m_browse = nullptr;
};

// "Display Settings" of a layer.
class LayerDisplaySettingsForm : public RecordForm<LayerDisplaySettingsDlg> {
    Q_OBJECT
public:
    LayerDisplaySettingsForm(LayerDisplaySettingsDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);
};

// "Layer Segments": "Divide" resamples the layer and closes with OK; "Add" is disabled.
class LayerSegmentsForm : public RecordForm<LayerSegmentsDlg> {
    Q_OBJECT
public:
    LayerSegmentsForm(LayerSegmentsDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);
    QPushButton* DivideButton() const { return m_divide; }
    QPushButton* AddButton() const { return m_add; }

protected:
    void Commit() override {}

private:
    void Run(bool divide);
    QPushButton* m_divide = nullptr;
    QPushButton* m_add = nullptr;
};

// "Display Settings" of the digitised mesh.
class DisplaySettingsForm : public RecordForm<CDisplaySettingsDlg> {
    Q_OBJECT
public:
    DisplaySettingsForm(CDisplaySettingsDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);
};

// "Create ObjectData Grid".
class GridCreateForm : public RecordForm<CGridCreateDlg> {
    Q_OBJECT
public:
    GridCreateForm(CGridCreateDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);
};

// "FeatureGrid Settings": the two lists choose what is edited; stores go into the grid at once.
class FeatureSettingsForm : public QDialog {
    Q_OBJECT
public:
    FeatureSettingsForm(FeatureSettingsDlg& record, korvo::Prompts& prompts, QWidget* parent = nullptr);
    QComboBox* Spines() const { return m_spines; }
    QComboBox* ButtonSets() const { return m_buttonSets; }
    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* HeightEdit() const { return m_height; }
    CColorButton* ColourButton() const { return m_colour; }
    // The control beside a label ("Select Spine", "Width (Diameter)", ...); null for another.
    QWidget* Field(const QString& label) const;
    // The complaint shown by the last refusal ("" when none).
    QString Complaint() const;
    void accept() override;

private:
    // The edits into the record; a width or height that is no number (or too large for the
    // grid's single precision) is not stored, and the returned complaint names it, as it names
    // a name the file cannot keep.
    QString ReadControls();
    // A choice in either list: the edits are stored first; when one of them is refused, the
    // choice is undone and the complaint shown.
    void Choose(bool line, int index);
    void WriteControls();
    FeatureSettingsDlg& m_record;
    korvo::Prompts& m_prompts;
    QComboBox* m_spines = nullptr;
    QComboBox* m_buttonSets = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_height = nullptr;
    QLineEdit* m_numPoints = nullptr;
    CColorButton* m_colour = nullptr;
    QLabel* m_complaint = nullptr;
    std::map<QString, QWidget*> m_fields;
};

// "Shape Estimation": the measures of the outline, "Pixels/mm", "Update" and the side-line moves.
class ShapeEstimationForm : public QDialog {
    Q_OBJECT
public:
    ShapeEstimationForm(CShapeEstimationDlg& record, korvo::Prompts& prompts, std::function<void()> redraw,
                        QWidget* parent = nullptr);
    QLineEdit* PixelsPerMm() const { return m_pixelsPerMm; }
    QLineEdit* Value(const QString& row, int column) const;   // columns: 0 average, 1 left, 2 right
    QPushButton* Button(const QString& group, const QString& text) const;
    // Reads "Pixels/mm" into the record (every recompute uses the typed scale); false, with a
    // warning and the record unchanged, when it is no number or not above 0.
    bool TakePixelsPerMm();
    void Update();

private:
    void WriteControls();
    CShapeEstimationDlg& m_record;
    korvo::Prompts& m_prompts;
    std::function<void()> m_redraw;
    QLineEdit* m_pixelsPerMm = nullptr;
    std::map<QString, QLineEdit*> m_values;
    std::map<QString, QPushButton*> m_buttons;
};
