/*
 * Puts the steps of force inference into one tool window and keeps its controls in step with a
 * CIBFIDlg record. A command button first copies the controls into the record through ReadControls
 * and then runs its action; where the action may alter settings, ShowRecord copies them back. The
 * display check boxes skip the buttons and apply the record at once. Text from the record comes
 * through m_output into the status window. ReadControls and ShowRecord use the controls without
 * null checks, so the constructor must build them all before either runs.
 */
#include "app/ui/ImageInferenceWindow.h"
#include "app/ui/FormKeys.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "app/CKorvoApp.h"
#include "app/CKorvoDoc.h"
#include "app/ui/FormText.h"
#include "platform/Prompts.h"

ImageInferenceWindow::ImageInferenceWindow(CKorvoApp& app, std::function<CKorvoDoc*()> activeDocument,
                                           std::function<void()> openAdvanced, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_app(app), m_activeDocument(activeDocument), m_record(app, activeDocument),
      m_openAdvanced(std::move(openAdvanced)) {
    setWindowTitle(tr("Image Based Force Inference"));
    setObjectName("ImageBasedForceInference");
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    auto* images = new QGroupBox(tr("1. Semented Images"), this);
    auto* imagesLayout = new QGridLayout(images);
    imagesLayout->addWidget(Button("Load", [this] { Load(); }, images), 0, 0);
    imagesLayout->addWidget(Button("Previous", [this] { m_record.Step(CKorvoApp::kPrevImage); }, images), 0, 1);
    imagesLayout->addWidget(Button("Next", [this] { m_record.Step(CKorvoApp::kNextImage); }, images), 0, 2);
    imagesLayout->addWidget(new QLabel(tr("Working Directory"), images), 1, 0);
    m_workingDirectory = new QLineEdit(images);
    m_workingDirectory->setReadOnly(true);
    m_workingDirectory->setAccessibleName("Working Directory");
    imagesLayout->addWidget(m_workingDirectory, 1, 1, 1, 2);
    left->addWidget(images);

    auto* mesh = new QGroupBox(tr("2. Mesh"), this);
    auto* meshLayout = new QGridLayout(mesh);
    // The mesh list is not tied to the record, so it has to be filled again after meshes are made.
    meshLayout->addWidget(Button("Create", [this] { m_record.Create(); ShowRecord(); FillMeshList(); }, mesh), 0, 0);
    meshLayout->addWidget(Button("Create All", [this] { m_record.CreateAll(); ShowRecord(); FillMeshList(); }, mesh), 0, 1);
    meshLayout->addWidget(new QLabel(tr("Num Nodes\nPer Edge (Avg.)"), mesh), 1, 0);
    // A text field, not a spin box: a spin box of one decimal would take 2.26 as 2.3.
    m_nodesPerEdge = new QLineEdit(mesh);
    m_nodesPerEdge->setAccessibleName("Num Nodes Per Edge");
    meshLayout->addWidget(m_nodesPerEdge, 1, 1);
    meshLayout->addWidget(new QLabel(tr("Mesh Name"), mesh), 2, 0);
    m_meshName = new QLineEdit(mesh);
    m_meshName->setAccessibleName("Mesh Name");
    meshLayout->addWidget(m_meshName, 2, 1);
    m_meshList = new QComboBox(mesh);
    m_meshList->setAccessibleName("Mesh List");
    // activated is sent for the user's own choice, so clearing and refilling the list in
    // FillMeshList does not select a mesh set.
    connect(m_meshList, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        // Without this, ShowRecord below would replace edits not yet read with the record's older
        // values.
        ReadControls();
        m_record.SelectMeshSet(m_meshList->itemText(index).toStdString());
        ShowRecord();
    });
    meshLayout->addWidget(m_meshList, 3, 0, 1, 2);
    left->addWidget(mesh);

    auto* formulation = new QGroupBox(tr("3. Equilibra Formulation"), this);
    auto* formulationLayout = new QVBoxLayout(formulation);
    const char* tangents[] = {"Circle Fit", "Nearest Segment", "Chord"};
    // The position of the button is the value stored in m_TangentMethod, so "Chord" is 2 and
    // reordering the texts would change what is stored.
    for (int k = 0; k < 3; ++k) {
        m_tangent[k] = new QRadioButton(tr(tangents[k]), formulation);
        formulationLayout->addWidget(m_tangent[k]);
    }
    // Each text is paired with the record field it switches. The false passed to Check means that
    // a click here changes nothing until a command button reads the controls.
    for (const auto& [text, field] : std::initializer_list<std::pair<const char*, int CIBFIDlg::*>>{
             {"Tensions", &CIBFIDlg::m_SolveTensions},
             {"Pressures", &CIBFIDlg::m_SolvePressures},
             {"Condition Numbers", &CIBFIDlg::m_ConditionNumbers},
             {"Standard Errors", &CIBFIDlg::m_StandardErrors},
             {"Residuals", &CIBFIDlg::m_Residuals},
             {"Exclude Short (2 node) Edges", &CIBFIDlg::m_ExcludeTwoNodeEdges},
             {"Synthetic Mesh", &CIBFIDlg::m_SyntheticMesh},
             {"Exclude Outside Edges", &CIBFIDlg::m_ExcludeOutsideEdges},
             {"Apply Moment Balancing", &CIBFIDlg::m_MomentBalancing},
             {"Apply Ragged Edge Constraints", &CIBFIDlg::m_RaggedEdgeConstraints}})
        formulationLayout->addWidget(Check(text, field, formulation, false));
    auto* raggedRow = new QHBoxLayout;
    const char* ragged[] = {"All = 1", "Avg = 1", "All = 1 but GroupID"};
    // Radio buttons with the same parent exclude each other. The box of their own keeps these
    // three from clearing the tangent choice, whose buttons belong to the formulation group.
    auto* raggedBox = new QWidget(formulation);
    auto* raggedLayout = new QHBoxLayout(raggedBox);
    raggedLayout->setContentsMargins(0, 0, 0, 0);
    for (int k = 0; k < 3; ++k) {
        m_ragged[k] = new QRadioButton(tr(ragged[k]), raggedBox);
        raggedLayout->addWidget(m_ragged[k]);
    }
    m_raggedGroup = new QSpinBox(formulation);
    // The range covers the int values from 0 up. A negative id in the record would show as 0 and
    // be read back as 0.
    m_raggedGroup->setRange(0, 2147483647);
    m_raggedGroup->setAccessibleName("Ragged Edge GroupID");
    raggedRow->addWidget(raggedBox);
    raggedRow->addWidget(m_raggedGroup);
    formulationLayout->addLayout(raggedRow);
    left->addWidget(formulation);

    auto* solver = new QGroupBox(tr("4. Equilibra Solver"), this);
    auto* solverLayout = new QGridLayout(solver);
    auto* regionBox = new QWidget(solver);
    auto* regionLayout = new QVBoxLayout(regionBox);
    regionLayout->setContentsMargins(0, 0, 0, 0);
    m_region[0] = new QRadioButton(tr("Apply To Selected Region"), regionBox);
    m_region[1] = new QRadioButton(tr("Apply To Entire Mesh"), regionBox);
    regionLayout->addWidget(m_region[0]);
    regionLayout->addWidget(m_region[1]);
    solverLayout->addWidget(regionBox, 0, 0, 1, 2);
    solverLayout->addWidget(Button("Solve", [this] { m_record.Solve(); ShowRecord(); }, solver), 1, 0);
    solverLayout->addWidget(Button("Solve All", [this] { m_record.SolveAll(); ShowRecord(); }, solver), 1, 1);
    solverLayout->addWidget(Button("Load Synthetic", [this] {
        // The file goes to the application and not to the record; a prompt closed without a choice
        // does nothing.
        const auto path = m_app.Prompts().OpenFile("Load Synthetic", m_app.GetCurrentDir(), "Model Files (*.txt)");
        if (path) m_app.OpenFileWithNavigation(path->string());
    }, solver), 2, 0);
    solverLayout->addWidget(Button("Calculate && Display", [this] { m_record.CalculateAndDisplay(); ShowRecord(); }, solver), 2, 1);
    left->addWidget(solver);

    auto* display = new QGroupBox(tr("5. Display of Results"), this);
    auto* displayLayout = new QVBoxLayout(display);
    // These two are made outside the loop below because they need extra handlers. Check has
    // already connected each box, so a click applies the record twice: first with the new state of
    // the clicked box, then with the other box cleared as well.
    QCheckBox* segmented = Check("Show Segmented Image", &CIBFIDlg::m_ShowSegmentedImage, display, true);
    QCheckBox* raw = Check("Show Raw Image", &CIBFIDlg::m_ShowRawImage, display, true);
    // Either image, not both.
    connect(segmented, &QCheckBox::clicked, this, [this, raw](bool on) {
        // setChecked does not send clicked, so the other box's handlers stay silent and the record
        // must be read and applied again here.
        if (on) raw->setChecked(false);
        ReadControls();
        m_record.ApplyControls();
    });
    connect(raw, &QCheckBox::clicked, this, [this, segmented](bool on) {
        if (on) segmented->setChecked(false);
        ReadControls();
        m_record.ApplyControls();
        // Told after the record is applied, and not when the box is switched off.
        if (on) m_record.TellMissingRawImage();
    });
    displayLayout->addWidget(segmented);
    displayLayout->addWidget(raw);
    for (const auto& [text, field] : std::initializer_list<std::pair<const char*, int CIBFIDlg::*>>{
             {"Show Mesh", &CIBFIDlg::m_ShowMesh},
             {"Show Tangent Vectors", &CIBFIDlg::m_ShowTangentVectors},
             {"Show Circle Fit Arcs", &CIBFIDlg::m_ShowCircleFitArcs},
             {"Show Tensions As Colors", &CIBFIDlg::m_ShowTensionsAsColors},
             {"Show Pressures As Colors", &CIBFIDlg::m_ShowPressuresAsColors},
             {"Show Residual Vectors", &CIBFIDlg::m_ShowResidualVectors},
             {"Show Nodes", &CIBFIDlg::m_ShowNodes},
             {"Show Edge IDs", &CIBFIDlg::m_ShowEdgeIDs},
             {"Show Cell IDs", &CIBFIDlg::m_ShowCellIDs}})
        displayLayout->addWidget(Check(text, field, display, true));
    auto* advanced = Button("Advanced", [this] {
        if (m_openAdvanced) m_openAdvanced();
    }, display);
    // With no callback the button stays visible but greyed.
    advanced->setEnabled(static_cast<bool>(m_openAdvanced));
    if (!m_openAdvanced) advanced->setToolTip(tr("Not built yet: the advanced display settings"));
    displayLayout->addWidget(advanced);
    right->addWidget(display);

    auto* statusBox = new QGroupBox(tr("6. Status Window"), this);
    auto* statusLayout = new QVBoxLayout(statusBox);
    m_status = new QPlainTextEdit(statusBox);
    m_status->setReadOnly(true);
    m_status->setObjectName("StatusWindow");
    m_status->setMinimumSize(320, 240);
    statusLayout->addWidget(m_status);
    // The stretch of 1 gives spare height to the status window and not to the display group.
    right->addWidget(statusBox, 1);
    auto* done = new QPushButton(tr("Done"), this);
    // Connected directly and not made by Button, so closing does not read the controls into the
    // record.
    connect(done, &QPushButton::clicked, this, &QWidget::close);
    right->addWidget(done);
    // Many commands, none the main one: Enter presses none of them; Escape closes as "Done".
    SetFormKeys(*this, nullptr);

    m_record.m_output = [this](const std::string& text) {
        QString shown = QString::fromStdString(text);
        shown.replace("\r\n", "\n");
        // The user may have put the cursor elsewhere in the text. Inserting at the end, unlike
        // appendPlainText, starts no new paragraph, so "a" followed by "b" reads "ab".
        m_status->moveCursor(QTextCursor::End);
        m_status->insertPlainText(shown);
        m_status->verticalScrollBar()->setValue(m_status->verticalScrollBar()->maximum());
    };
    // m_output is set before this call, so text written during opening reaches the status window.
    // ShowRecord follows, so that the controls start from the record as opening left it.
    m_record.WindowOpened();
    ShowRecord();
    // With the parent's left edge at 100 the window starts at 900, level with the parent's top.
    if (parent) move(parent->geometry().left() + 800, parent->geometry().top());
}

// Makes a button whose click reads all controls before the action, so that commands work with what
// is on screen. The handler keeps its own copy of the action, because the argument may be a
// temporary that is gone by the time of the click.
QWidget* ImageInferenceWindow::Button(const char* text, const std::function<void()>& action, QWidget* parent) {
    auto* button = new QPushButton(tr(text), parent);
    connect(button, &QPushButton::clicked, this, [this, action] {
        ReadControls();
        action();
    });
    return button;
}

// Makes a check box and enters it in m_checks, the list by which ReadControls and ShowRecord reach
// it; a box left out would never be stored or refreshed. With `display` set, a click also applies
// the record at once. The handler listens to clicked, so ShowRecord setting the box does not set
// it off.
QCheckBox* ImageInferenceWindow::Check(const char* text, int CIBFIDlg::*field, QWidget* parent, bool display) {
    auto* box = new QCheckBox(tr(text), parent);
    m_checks.emplace_back(box, field);
    if (display)
        connect(box, &QCheckBox::clicked, this, [this] {
            ReadControls();
            m_record.ApplyControls();
        });
    return box;
}

void ImageInferenceWindow::ReadControls() {
    // Fields are stored as 0 or 1, so another nonzero value in the record comes back as 1 after a
    // round trip.
    for (const auto& [box, field] : m_checks) m_record.*field = box->isChecked() ? 1 : 0;
    // If none of the three is checked, the record keeps its former method.
    for (int k = 0; k < 3; ++k)
        if (m_tangent[k]->isChecked()) m_record.m_TangentMethod = k;
    for (int k = 0; k < 3; ++k)
        if (m_ragged[k]->isChecked()) m_record.m_RaggedEdgeMode = k;
    m_record.m_SolveRegion = m_region[0]->isChecked() ? 0 : 1;
    m_record.m_RaggedEdgeGroupID = m_raggedGroup->value();
    // Text that is no number is kept as not-a-number, which Create refuses naming the field.
    m_record.m_inference.m_nodesPerEdge =
        ParseNumber(m_nodesPerEdge->text()).value_or(std::numeric_limits<double>::quiet_NaN());
    // The name is taken as typed, blanks included; nothing is checked here.
    m_record.m_inference.m_meshName = m_meshName->text().toStdString();
}

// Copies the record into the controls, the reverse of ReadControls. Edits not yet read are
// overwritten, so callers that want to keep them read first.
void ImageInferenceWindow::ShowRecord() {
    for (const auto& [box, field] : m_checks) box->setChecked(m_record.*field != 0);
    // The clamp keeps the index inside the array: a stored 7 checks the last button, and the next
    // ReadControls then stores 2.
    m_tangent[std::clamp(m_record.m_TangentMethod, 0, 2)]->setChecked(true);
    m_ragged[std::clamp(m_record.m_RaggedEdgeMode, 0, 2)]->setChecked(true);
    m_region[m_record.m_SolveRegion == 0 ? 0 : 1]->setChecked(true);
    m_raggedGroup->setValue(m_record.m_RaggedEdgeGroupID);
    // The field keeps the user's text while it says the same number, or no number.
    const double nodes = m_record.m_inference.m_nodesPerEdge;
    // Text that does not parse gives nullopt, which differs from every number, so a number in the
    // record replaces it. A typed "2.50" stays when the record holds 2.5, and "abc" stays while
    // the record holds not-a-number.
    if (!std::isnan(nodes) && ParseNumber(m_nodesPerEdge->text()) != nodes) m_nodesPerEdge->setText(FormatNumber(nodes));
    m_meshName->setText(QString::fromStdString(m_record.m_inference.m_meshName));
    m_workingDirectory->setText(QString::fromStdString(m_record.m_inference.m_workingDirectory));
}

void ImageInferenceWindow::Load() {
    const auto path = m_app.Prompts().OpenFile("Open", m_app.GetCurrentDir(), "Image Files (*.tif *.jpg)");
    if (!path) return;
    // When the record does not take the file, the controls and the mesh list stay as they are.
    if (!m_record.Load(path->string())) return;
    ShowRecord();
    FillMeshList();
}

void ImageInferenceWindow::FillMeshList() {
    m_meshList->clear();
    for (const std::string& name : m_record.m_inference.MeshSetNames()) m_meshList->addItem(QString::fromStdString(name));
    // A combo box makes its first item current when filled. Index -1 undoes that, so no set looks
    // chosen before the user picks one.
    m_meshList->setCurrentIndex(-1);
}

// Works the other way round from the buttons: the document's display options go into the record
// and from there to the controls, without a ReadControls before.
void ImageInferenceWindow::RefreshDisplay() {
    // Calling an empty std::function would throw, so it is tested first. Without a document the
    // record keeps its display settings and is shown as it stands.
    if (CKorvoDoc* doc = m_activeDocument ? m_activeDocument() : nullptr) m_record.ReadDisplayFrom(doc->m_modelOptions);
    ShowRecord();
    // The advanced settings may have changed the raw image folder.
    if (m_record.m_ShowRawImage) m_record.TellMissingRawImage();
}
