#include "app/ui/ModelToolForms.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Prompts.h"

ConvertXYFaceForm::ConvertXYFaceForm(CConvertXYFace2CellDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm<CConvertXYFace2CellDlg>(record, QObject::tr(CConvertXYFace2CellDlg::kTitle), prompts, parent),
      m_prompts(prompts) {
    CConvertXYFace2CellDlg& d = Edited();
    AddText(tr("Select Input Folder"), d.m_InputFolder);
    m_folder = qobject_cast<QLineEdit*>(Field(tr("Select Input Folder")));
    m_browse = new QPushButton(tr("Browse"), this);
    // The button sits beside the folder field, in the field's row.
    if (auto* form = qobject_cast<QFormLayout*>(MainLayout()->itemAt(0)->layout())) {
        int row = -1;
        QFormLayout::ItemRole role{};
        form->getWidgetPosition(m_folder, &row, &role);
        if (QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole)) {
            form->removeItem(item);
            delete item;
        }
        auto* box = new QWidget(this);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(m_folder, 1);
        line->addWidget(m_browse);
        form->setWidget(row, QFormLayout::FieldRole, box);
    } else {
        MainLayout()->insertWidget(1, m_browse);
    }
    connect(m_browse, &QPushButton::clicked, this, [this] { Browse(); });
    AddText(tr("XY Coordinate File Extension"), d.m_XYExtension);
    AddText(tr("Face File Extension"), d.m_FaceExtension);
    AddReal(tr("Tonus"), d.m_Tonus);
    AddReal(tr("Step Size"), d.m_StepSize);
    AddInt(tr("Number of Steps"), d.m_NumberSteps);
    AddReal(tr("Min Length"), d.m_MinLength);
    AddReal(tr("New Length"), d.m_NewLength);
    AddCheck(tr("Restore to Target"), d.m_RestoreToTarget);
    AddReal(tr("Target Area"), d.m_TargetArea);
    AddInt(tr("Num Restore Steps"), d.m_NumRestore);
    AddInt(tr("Output Every"), d.m_OutputEvery);
    MainLayout()->insertWidget(1, new QLabel(tr(CConvertXYFace2CellDlg::kNote), this));

    auto* restore = qobject_cast<QCheckBox*>(Field(tr("Restore to Target")));
    QWidget* target = Field(tr("Target Area"));
    target->setEnabled(d.TargetAreaEnabled());
    connect(restore, &QCheckBox::toggled, target, &QWidget::setEnabled);
}

void ConvertXYFaceForm::Browse() {
    if (!m_prompts) return;
    const auto folder = m_prompts->ChooseFolder(CConvertXYFace2CellDlg::kBrowseTitle, m_folder->text().toStdString());
    if (folder) m_folder->setText(QString::fromStdString(folder->string()));
}

MekonVectorsForm::MekonVectorsForm(CMekonDispVectorsDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm<CMekonDispVectorsDlg>(record, QObject::tr(CMekonDispVectorsDlg::kTitle), prompts, parent) {
    CMekonDispVectorsDlg& d = Edited();
    AddCheck(tr("Show Displacement Vectors"), d.m_ShowDisplacement);
    AddCheck(tr("Show Special1 Vectors"), d.m_ShowSpecial1);
    AddCheck(tr("Show Special2 Vectors"), d.m_ShowSpecial2);
    AddCheck(tr("Show Special3 Vectors"), d.m_ShowSpecial3);
    AddCheck(tr("Show Vector Components"), d.m_ShowComponents);
    AddReal(tr("Scale Factor"), d.m_ScaleFactor);
    AddReal(tr("Cutoff Value"), d.m_Cutoff);
    // The shift's caption spans the row above its two fields.
    if (auto* form = qobject_cast<QFormLayout*>(MainLayout()->itemAt(0)->layout())) {
        auto* caption = new QLabel(tr(CMekonDispVectorsDlg::kShiftGroup), this);
        caption->setWordWrap(true);
        form->addRow(caption);
    }
    AddReal(tr("X"), d.m_ShiftX);
    AddReal(tr("Y"), d.m_ShiftY);
    AddUnsigned(tr("Line Width"), d.m_LineWidth);
    AddColour(tr("Line Colour"), d.m_LineColour);
    AddUnsigned(tr("Arrow Head Radius"), d.m_HeadRadius);
    AddColour(tr("Arrow Head Colour"), d.m_HeadColour);
    // A colour chosen takes effect at once (connected after the button's own chooser).
    for (const char* label : {"Line Colour", "Arrow Head Colour"})
        if (auto* button = qobject_cast<QPushButton*>(Field(tr(label))))
            connect(button, &QPushButton::clicked, this, [this] { Update(); });
    m_update = new QPushButton(tr("Update"), this);
    MainLayout()->insertWidget(1, m_update);
    connect(m_update, &QPushButton::clicked, this, [this] { Update(); });
}

bool MekonVectorsForm::Update() {
    const QString complaint = ReadWidgets();
    if (!complaint.isEmpty()) {
        Refuse(complaint);
        return false;
    }
    Edited().Update();
    return true;
}
