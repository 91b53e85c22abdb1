#pragma once

#include <QWidget>

#include "app/ui/CMainFrame.h"
#include "digitizing/CFabricDlg.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvo {
class Prompts;
}

// The "Cell Fabric" window, a thin modeless form over CFabricDlg: the latest kappa, theta, area
// and characteristic diameter of the "Fabric" command, the lists they are stored into, the
// part of the embryo measured, and the workbook they are exported to. The user picks the
// workbook's name (at first "Fabric.xlsx"); closing the window writes it once more.
class FabricForm : public QWidget, public FabricValuesWindow {
    Q_OBJECT
public:
    FabricForm(korvo::Prompts& prompts, QWidget* parent = nullptr);
    ~FabricForm() override;

    CFabricDlg& Record() { return m_record; }
    void SetValues(float kappa, float theta, float area, float diameter, double viewTheta, double viewPhi) override;

    // The fields by their labels ("Kappa", "Theta (degrees)", "Area (um^2)",
    // "Charactersitic Diameter (pixels)", "U", "V") and the three lists ("Kappa List",
    // "Theta List", "Area List").
    QLineEdit* Field(const QString& name) const;
    QPlainTextEdit* List(const QString& name) const;
    QComboBox* PartList() const { return m_part; }
    QPushButton* Button(const QString& text) const;
    QString Complaint() const;

    // The buttons. False when the fields were refused (a line says which) or, for the export,
    // when the workbook could not be written (a message names it).
    bool OnStoreKappaTheta();
    bool OnStoreArea();
    void OnClearStore();
    bool OnExport();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Fields into the record; false (record unchanged) when one is no number.
    bool ReadControls();
    void WriteControls();
    QLineEdit* NumberField(const QString& name);
    QPlainTextEdit* ListField(const QString& name);

    korvo::Prompts& m_prompts;
    CFabricDlg m_record;
    QLineEdit* m_kappa = nullptr;
    QLineEdit* m_theta = nullptr;
    QLineEdit* m_area = nullptr;
    QLineEdit* m_diameter = nullptr;
    QLineEdit* m_u = nullptr;
    QLineEdit* m_v = nullptr;
    QPlainTextEdit* m_kappaList = nullptr;
    QPlainTextEdit* m_thetaList = nullptr;
    QPlainTextEdit* m_areaList = nullptr;
    QComboBox* m_part = nullptr;
    QLabel* m_complaint = nullptr;
    QLabel* m_workbook = nullptr;
    bool m_ended = false;
};
