/*
 * Lets the user rotate, shift and scale a drawn model through a tool window that stays open while
 * documents come and go. The step buttons and "Update" go through Act(), which reads the controls
 * into the record, lends it the drawing options of the active document for the length of one
 * action, and shows the record again. Leaving a scale factor field only passes through the record,
 * without looking up a document. Between actions the record holds no pointer into a document.
 */
#include "app/ui/TransformOverlayWindow.h"
#include "app/ui/FormKeys.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CKorvoDoc.h"
#include "digitizing/CImageEntry.h"
#include "engine/model/CMekonData.h"
#include "platform/Prompts.h"

namespace {

// The face shows only "-" or "+", so the accessible name is what tells one small button from
// another.
QPushButton* SmallButton(const char* text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setAccessibleName(name);
    button->setFixedWidth(28);
    return button;
}

}  // namespace

// The record starts without options; Act() supplies them for each action.
TransformOverlayWindow::TransformOverlayWindow(std::function<CKorvoDoc*()> activeDocument, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_activeDocument(std::move(activeDocument)), m_record(nullptr) {
    setWindowTitle(tr(CTransformOverlayDlg::kTitle));
    setObjectName("TransformOverlay");
    auto* layout = new QVBoxLayout(this);

    auto* rotate = new QGroupBox(tr("Rotate"), this);
    auto* rotateLayout = new QGridLayout(rotate);
    // Field() makes the spin box a child of the window, and adding it to the group's layout moves
    // it under the group box.
    m_degrees = Field("Degrees CCW", -360.0, 360.0, 2);
    rotateLayout->addWidget(new QLabel(tr("Degrees CCW"), rotate), 0, 0);
    rotateLayout->addWidget(m_degrees, 0, 1);
    layout->addWidget(rotate);

    auto* shift = new QGroupBox(tr("Shift"), this);
    auto* shiftLayout = new QGridLayout(shift);
    m_x = Field("X", -1e9, 1e9, 3);
    m_y = Field("Y", -1e9, 1e9, 3);
    shiftLayout->addWidget(new QLabel(tr("X"), shift), 0, 0);
    shiftLayout->addWidget(m_x, 0, 1);
    shiftLayout->addWidget(new QLabel(tr("Y"), shift), 1, 0);
    shiftLayout->addWidget(m_y, 1, 1);
    layout->addWidget(shift);

    auto* scale = new QGroupBox(tr("Scale"), this);
    auto* scaleLayout = new QGridLayout(scale);
    m_xFactor = Field("X Factor", -1e6, 1e6, 4);
    m_yFactor = Field("Y Factor", -1e6, 1e6, 4);
    scaleLayout->addWidget(new QLabel(tr("X Factor"), scale), 0, 0);
    scaleLayout->addWidget(m_xFactor, 0, 1);
    scaleLayout->addWidget(new QLabel(tr("Y Factor"), scale), 1, 0);
    scaleLayout->addWidget(m_yFactor, 1, 1);
    m_fixedAspect = new QCheckBox(tr("Fixed Aspect Ratio"), scale);
    scaleLayout->addWidget(m_fixedAspect, 2, 0, 1, 2);
    layout->addWidget(scale);

    // The small buttons: rotate, shift x, shift y, scale x, scale y, each "-" then "+".
    struct Small {
        const char* axis;
        QGroupBox* group;
        int row;
        std::function<void(CTransformOverlayDlg&, int)> action;
    };
    // One row per pair of small buttons. The row number must match the grid row of the spin box it
    // steps: "Shift Y" has row 1, so its "-" lands in column 2 and its "+" in column 3 of the line
    // that holds the Y label and field.
    const Small smalls[] = {
        {"Rotate", rotate, 0, [](CTransformOverlayDlg& r, int s) { r.OnRotate(s); }},
        {"Shift X", shift, 0, [](CTransformOverlayDlg& r, int s) { r.OnShiftX(s); }},
        {"Shift Y", shift, 1, [](CTransformOverlayDlg& r, int s) { r.OnShiftY(s); }},
        {"Scale X", scale, 0, [](CTransformOverlayDlg& r, int s) { r.OnScaleX(s); }},
        {"Scale Y", scale, 1, [](CTransformOverlayDlg& r, int s) { r.OnScaleY(s); }},
    };
    for (const Small& small : smalls) {
        // The cast holds because each group above was given a QGridLayout.
        auto* grid = static_cast<QGridLayout*>(small.group->layout());
        for (int sign : {-1, +1}) {
            QPushButton* button = SmallButton(sign < 0 ? "-" : "+",
                                              QString::fromLatin1(small.axis) + (sign < 0 ? " -" : " +"), small.group);
            // The handler keeps its own copy of the action, because the table is local and gone
            // once the constructor returns.
            const auto action = small.action;
            connect(button, &QPushButton::clicked, this,
                    [this, action, sign] { Act([&](CTransformOverlayDlg& r) { action(r, sign); }); });
            grid->addWidget(button, small.row, sign < 0 ? 2 : 3);
        }
    }

    // Runs on Enter or when the field loses focus. The controls are read first so that the record
    // sees the new factor and the check box, and shown afterwards because the handler may have
    // changed the record.
    connect(m_xFactor, &QDoubleSpinBox::editingFinished, this, [this] {
        ReadControls();
        m_record.OnXFactorLeft();
        ShowRecord();
    });
    connect(m_yFactor, &QDoubleSpinBox::editingFinished, this, [this] {
        ReadControls();
        m_record.OnYFactorLeft();
        ShowRecord();
    });

    auto* buttons = new QHBoxLayout;
    auto* update = new QPushButton(tr("Update"), this);
    update->setDefault(true);
    connect(update, &QPushButton::clicked, this, [this] { Act([](CTransformOverlayDlg& r) { r.OnUpdate(); }); });
    auto* cancel = new QPushButton(tr("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    buttons->addStretch();
    buttons->addWidget(update);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    SetFormKeys(*this, update);
    // Comes last because it writes to every control, so all of them must exist by now.
    ShowRecord();
}

// The limits and decimals also bind values set from the record: a scale factor of 1.23456 is shown
// as 1.2346, and 400 degrees as 360. The next ReadControls() then stores the shown value.
QDoubleSpinBox* TransformOverlayWindow::Field(const char* name, double low, double high, int decimals)
{
    auto* field = new QDoubleSpinBox(this);
    field->setRange(low, high);
    field->setDecimals(decimals);
    field->setAccessibleName(QString::fromLatin1(name));
    return field;
}

void TransformOverlayWindow::ReadControls()
{
    m_record.m_Degrees = m_degrees->value();
    m_record.m_XShift = m_x->value();
    m_record.m_YShift = m_y->value();
    m_record.m_XFactor = m_xFactor->value();
    m_record.m_YFactor = m_yFactor->value();
    m_record.m_FixedAspectRatio = m_fixedAspect->isChecked();
}

// Setting a value from code does not emit editingFinished, so the factor handlers can call this
// without starting themselves again.
void TransformOverlayWindow::ShowRecord()
{
    m_degrees->setValue(m_record.m_Degrees);
    m_x->setValue(m_record.m_XShift);
    m_y->setValue(m_record.m_YShift);
    m_xFactor->setValue(m_record.m_XFactor);
    m_yFactor->setValue(m_record.m_YFactor);
    m_fixedAspect->setChecked(m_record.m_FixedAspectRatio);
}

void TransformOverlayWindow::Act(const std::function<void(CTransformOverlayDlg&)>& action)
{
    ReadControls();
    // An unset callback and a callback returning null are treated alike: the action is skipped and
    // the record is simply shown again.
    CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr;
    // An overlay model shown is what the window places, on the model's frame, and nothing
    // else; without one it places the model drawn over the image. With neither there is
    // nothing to place (and an image's transform follows its zoom again at the next drawing).
    const CImageEntry* entry = doc ? doc->GetCurrentEntry() : nullptr;
    // All three conditions count: an overlay model that has nodes but is switched off in the
    // settings leaves the image's own model as the target.
    const bool overlayShown = entry && entry->m_pOverlayModel && !entry->m_pOverlayModel->m_Nodes.empty() &&
                              doc->m_settings.m_bShowOverlay;
    if (doc && !overlayShown && (!entry || !entry->m_pModel || entry->m_pModel->m_Nodes.empty())) {
        doc->Prompts().Inform("Transform Overlay: " + (entry ? entry->m_strName : doc->GetTitle()) +
                              " has no model drawn over it; nothing was changed.");
        ShowRecord();
        return;
    }
    if (doc) {
        // The options are members of the document, so the action changes that document's drawing
        // directly. Options and redraw callback are both in place before the action runs.
        m_record.SetOptions(overlayShown ? &doc->m_overlayOptions : &doc->m_modelOptions);
        m_record.m_redraw = [doc] { doc->UpdateAllViews(); };
        action(m_record);
        // Both are cleared at once, since the window can outlive the document they point into.
        m_record.SetOptions(nullptr);
        m_record.m_redraw = nullptr;
    }
    ShowRecord();
}
