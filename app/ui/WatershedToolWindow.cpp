/*
 * Lays out the digitizing steps as buttons and options over a watershedDlg record. The record
 * holds the settings and performs the actions; the window copies its controls into it before an
 * action runs. Values flow back only through ShowRecord, called at construction and after a
 * navigation step. Checking a box in code does not trigger its action, because the handlers listen
 * for user clicks.
 */
#include "app/ui/WatershedToolWindow.h"
#include "app/ui/FormKeys.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/CKorvoApp.h"
#include "app/ui/ScreenPlacement.h"

WatershedToolWindow::WatershedToolWindow(CKorvoApp& app, CKorvoDoc* doc, std::function<void()> activateChildFrame,
                                         QWidget* parent)
    : QWidget(parent, Qt::Tool), m_record(app, doc) {
    m_record.m_activateChildFrame = std::move(activateChildFrame);
    setWindowTitle(tr("Digitizing Tool"));
    setObjectName("DigitizingTool");
    auto* layout = new QVBoxLayout(this);

    auto* seed = new QGroupBox(tr("1.Create Seed"), this);
    auto* seedLayout = new QGridLayout(seed);
    m_diameter = new QSpinBox(seed);
    // The spin box clamps what it is given: a record value of 0 would show as 1, and the next
    // ReadControls would store that 1.
    m_diameter->setRange(1, 10000);
    m_diameter->setAccessibleName("Cell Diameter");
    seedLayout->addWidget(new QLabel(tr("Cell Diameter (pixels)"), seed), 0, 0);
    seedLayout->addWidget(m_diameter, 0, 1);
    seedLayout->addWidget(Button("Create Seeds", &WatershedToolWindow::CreateSeeds), 1, 0, 1, 2);
    auto* edit = new QHBoxLayout;
    edit->addWidget(Button("Add", &WatershedToolWindow::Add));
    edit->addWidget(Button("Move", &WatershedToolWindow::Move));
    edit->addWidget(Button("Delete", &WatershedToolWindow::Delete));
    seedLayout->addLayout(edit, 2, 0, 1, 2);
    seedLayout->addWidget(Button("Save Seeds", &WatershedToolWindow::SaveSeeds), 3, 0, 1, 2);
    layout->addWidget(seed);

    auto* flood = new QGroupBox(tr("2.Watershed"), this);
    auto* floodLayout = new QVBoxLayout(flood);
    floodLayout->addWidget(Button("Watershed", &WatershedToolWindow::Watershed));
    layout->addWidget(flood);

    auto* convert = new QGroupBox(tr("3.Convert to Cell2D"), this);
    auto* convertLayout = new QGridLayout(convert);
    m_maxEdge = new QDoubleSpinBox(convert);
    m_maxEdge->setRange(0.01, 100000.0);
    // Two decimals also round the value: 1.234 shows as 1.23, and that is what ReadControls reads
    // back.
    m_maxEdge->setDecimals(2);
    m_maxEdge->setAccessibleName("Max Edge Length");
    convertLayout->addWidget(new QLabel(tr("Max Edge Length"), convert), 0, 0);
    convertLayout->addWidget(m_maxEdge, 0, 1);
    convertLayout->addWidget(Button("Convert Watershed to Cell 2D", &WatershedToolWindow::Convert), 1, 0, 1, 2);
    layout->addWidget(convert);

    auto* options = new QGroupBox(tr("Seed Options"), this);
    auto* optionsLayout = new QGridLayout(options);
    m_lastSeeds = new QRadioButton(tr("Use Last Generated Seeds (Ajusted)"), options);
    m_existingSeeds = new QRadioButton(tr("Use existing Seeds"), options);
    auto* source = new QButtonGroup(options);
    source->addButton(m_lastSeeds);
    source->addButton(m_existingSeeds);
    m_adjust = new QCheckBox(tr("Adjust seeds (to centres)"), options);
    // Acts at once rather than waiting for a button. The controls are read first, so the record
    // already holds the new state when OnAdjustSeeds runs.
    connect(m_adjust, &QCheckBox::clicked, this, [this] {
        ReadControls();
        m_record.OnAdjustSeeds();
    });
    optionsLayout->addWidget(m_lastSeeds, 0, 0, 1, 2);
    optionsLayout->addWidget(m_existingSeeds, 1, 0, 1, 2);
    optionsLayout->addWidget(m_adjust, 2, 0, 1, 2);
    optionsLayout->addWidget(Button("Previous", &WatershedToolWindow::Previous), 3, 0);
    optionsLayout->addWidget(Button("Next", &WatershedToolWindow::Next), 3, 1);
    optionsLayout->addWidget(Button("Up", &WatershedToolWindow::Up), 4, 0);
    optionsLayout->addWidget(Button("Down", &WatershedToolWindow::Down), 4, 1);
    layout->addWidget(options);

    auto* layers = new QGroupBox(tr("Layers"), this);
    auto* layersLayout = new QGridLayout(layers);
    m_green = new QCheckBox(tr("As Green"), layers);
    // Works like the box for adjusting seeds: the record has the new flag before OnLayerGreen
    // looks at it.
    connect(m_green, &QCheckBox::clicked, this, [this] {
        ReadControls();
        m_record.OnLayerGreen();
    });
    layersLayout->addWidget(Button("Create Layer", &WatershedToolWindow::CreateLayer), 0, 0);
    layersLayout->addWidget(m_green, 0, 1);
    layersLayout->addWidget(Button("Save Layers", &WatershedToolWindow::SaveLayers), 1, 0);
    layersLayout->addWidget(Button("Delete Layer", &WatershedToolWindow::DeleteLayer), 1, 1);
    layersLayout->addWidget(Button("Edit Layers", &WatershedToolWindow::EditLayers), 2, 0, 1, 2);
    layout->addWidget(layers);

    auto* cancel = new QPushButton(tr("Cancel"), this);
    // Bypasses Button, so closing neither reads the controls nor runs an action.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(cancel);
    // Many commands, none the main one: Enter presses none of them.
    SetFormKeys(*this, nullptr);

    // Comes last because ShowRecord writes to the controls made in several of the groups above.
    // From here on the window shows the record's initial settings.
    ShowRecord();
}

void WatershedToolWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the window appears. Placing it on the first one only leaves
    // it where the user has moved it when it is shown again.
    if (m_placed) return;
    m_placed = true;
    // Beside the images: 1000 pixels right of and 350 below the main window's corner (the
    // window's size is known once it shows).
    PlaceBesideMainWindowOnceFramed(*this, QPoint(1000, 350));
}

// Reading the controls inside the click handler means that an action finds the current settings
// even if the user changed one just before. The member pointer is captured by value, as the
// handler outlives this call.
QWidget* WatershedToolWindow::Button(const char* text, void (WatershedToolWindow::*slot)()) {
    auto* button = new QPushButton(tr(text), this);
    connect(button, &QPushButton::clicked, this, [this, slot] {
        ReadControls();
        (this->*slot)();
    });
    return button;
}

// Copies without checking, since the spin boxes already keep their numbers in range. The seed
// source has two states here: if the first radio is not checked, existing seeds are taken.
void WatershedToolWindow::ReadControls() {
    m_record.m_cellDiameter = m_diameter->value();
    m_record.m_maxEdgeLength = m_maxEdge->value();
    m_record.m_bAdjustSeeds = m_adjust->isChecked() ? 1 : 0;
    m_record.m_bLayerGreen = m_green->isChecked() ? 1 : 0;
    m_record.m_seedSource = m_lastSeeds->isChecked() ? watershedDlg::kUseLastGeneratedSeeds : watershedDlg::kUseExistingSeeds;
}

// A seed source other than the last generated seeds is shown as existing seeds. Checking one radio
// is enough, because their button group unchecks the other.
void WatershedToolWindow::ShowRecord() {
    m_diameter->setValue(m_record.m_cellDiameter);
    m_maxEdge->setValue(m_record.m_maxEdgeLength);
    m_adjust->setChecked(m_record.m_bAdjustSeeds != 0);
    m_green->setChecked(m_record.m_bLayerGreen != 0);
    (m_record.m_seedSource == watershedDlg::kUseLastGeneratedSeeds ? m_lastSeeds : m_existingSeeds)->setChecked(true);
}

// The button has read the controls before this runs, so showing the record afterwards loses no
// user input and changes only what OnStep altered. The kinds 0 to 3 stand for previous, next, up
// and down.
void WatershedToolWindow::Step(int kind) {
    m_record.OnStep(kind);
    ShowRecord();
}
