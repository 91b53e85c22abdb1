/*
 * Lays out the dialogs for layer, object data, display, grid, feature and shape settings, each
 * working on a record passed in by the caller. The simpler ones derive from RecordForm and mostly
 * bind labelled widgets to the fields of Edited(); the label text is also the key by which Field
 * finds a widget again. FeatureSettingsForm and ShapeEstimationForm are plain dialogs that move
 * values themselves: text is read and checked into the record, the record acts, and WriteControls
 * shows the result. Both keep references to the record and the prompts, which must therefore
 * outlive them.
 */
#include "app/ui/DigitizingForms.h"
#include "app/ui/FormKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "app/CFolderDialog.h"
#include "app/ui/CColorButton.h"
#include "app/ui/FormText.h"
#include "digitizing/FGrid.h"
#include "platform/Prompts.h"

namespace {

// The "Browse" row of the folder settings: the chosen folder replaces the directory edit's text;
// a cancelled or failed choice leaves it.
QPushButton* BrowseRow(RecordFormBase* form, korvo::Prompts& prompts, const QString& directoryLabel) {
    auto* browse = new QPushButton(QObject::tr("Browse"), form);
    // The edit is looked up at each click, so the button may be made before or after it. The
    // prompts are captured by reference and must live as long as the form; the connection itself
    // ends with the form.
    QObject::connect(browse, &QPushButton::clicked, form, [form, &prompts, directoryLabel] {
        auto* edit = qobject_cast<QLineEdit*>(form->Field(directoryLabel));
        if (!edit) return;
        CFolderDialog dialog("Select ObjectData Directory", edit->text().toStdString(), prompts);
        if (dialog.DoModal() == 1 && !dialog.GetPath().empty()) edit->setText(QString::fromStdString(dialog.GetPath()));
    });
    return browse;
}

// Opens the fields of the chosen source and greys the other. A check box that is not found counts
// as unticked and a missing text field is skipped, but browse is used without a test and must
// exist before the first call.
void EnableFolders(RecordFormBase* form, QPushButton* browse, const QString& check, const QString& shortName,
                   const QString& directory) {
    auto* box = qobject_cast<QCheckBox*>(form->Field(check));
    const bool useImagePath = box && box->isChecked();
    if (QWidget* w = form->Field(shortName)) w->setEnabled(useImagePath);
    if (QWidget* w = form->Field(directory)) w->setEnabled(!useImagePath);
    browse->setEnabled(!useImagePath);
}

}  // namespace

LayerDataSettingsForm::LayerDataSettingsForm(LayerDataSettingsDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : RecordForm(record, tr("Layer Data Settings"), &prompts, parent), m_prompts(prompts) {
    AddCheck(tr("Auto Load Layer Data"), Edited().m_autoLoad);
    AddCheck(tr("Use Image Path"), Edited().m_useImagePath);
    AddText(tr("Layer Data Directory Short Name"), Edited().m_shortName);
    AddText(tr("Layer Data Directory"), Edited().m_directory);
    m_browse = BrowseRow(this, prompts, tr("Layer Data Directory"));
    // Index 1 puts the button directly after the first item of the main layout.
    MainLayout()->insertWidget(1, m_browse);
    // The check box is found by its label, so it must have been added before this line.
    connect(qobject_cast<QCheckBox*>(Field(tr("Use Image Path"))), &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    // The toggled signal reports changes only; without this call the fields would ignore the tick
    // state the form opens with.
    UpdateEnabling();
}

// These labels are lookup keys and must match the constructor's texts letter for letter. A changed
// label would leave its field out of the switching without any error.
void LayerDataSettingsForm::UpdateEnabling() {
    EnableFolders(this, m_browse, tr("Use Image Path"), tr("Layer Data Directory Short Name"), tr("Layer Data Directory"));
}

// Works like the layer data form, with the same order of fields, button, connection and first
// update. The additional "Set As Default" tick has no part in the enabling.
ObjectDataSettingsForm::ObjectDataSettingsForm(ObjectDataSettingsDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : RecordForm(record, tr("Object Data Settings"), &prompts, parent), m_prompts(prompts) {
    AddCheck(tr("Auto Load Object Data"), Edited().m_autoLoad);
    AddCheck(tr("Use Image Path"), Edited().m_useImagePath);
    AddText(tr("ObjectData Directory Short Name"), Edited().m_shortName);
    AddCheck(tr("Set As Default"), Edited().m_setAsDefault);
    AddText(tr("ObjectData Directory"), Edited().m_directory);
    m_browse = BrowseRow(this, prompts, tr("ObjectData Directory"));
    MainLayout()->insertWidget(1, m_browse);
    connect(qobject_cast<QCheckBox*>(Field(tr("Use Image Path"))), &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    UpdateEnabling();
}

// The keys here spell "ObjectData" as one word, as the field labels do, while the window title
// writes it as two.
void ObjectDataSettingsForm::UpdateEnabling() {
    EnableFolders(this, m_browse, tr("Use Image Path"), tr("ObjectData Directory Short Name"), tr("ObjectData Directory"));
}

// Binds three fields and overrides nothing, so reading them and closing stay with the base form.
LayerDisplaySettingsForm::LayerDisplaySettingsForm(LayerDisplaySettingsDlg& record, korvo::Prompts& prompts,
                                                   QWidget* parent)
    : RecordForm(record, tr("Display Settings"), &prompts, parent) {
    AddColour(tr("Color"), Edited().m_colour);
    AddInt(tr("Line Width"), Edited().m_lineWidth);
    AddInt(tr("Node Radius"), Edited().m_vertexSize);
}

LayerSegmentsForm::LayerSegmentsForm(LayerSegmentsDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : RecordForm(record, tr("Layer Segments"), &prompts, parent) {
    AddInt(tr("Divide Layer into Even Segments"), Edited().m_segments);
    AddInt(tr("Add Points Between Existing Points"), Edited().m_addCount);
    m_divide = new QPushButton(tr("Divide"), this);
    m_add = new QPushButton(tr("Add"), this);
    m_add->setEnabled(false);   // what adding should do is not settled
    auto* row = new QHBoxLayout;
    row->addWidget(m_divide);
    row->addWidget(m_add);
    MainLayout()->insertLayout(1, row);
    connect(m_divide, &QPushButton::clicked, this, [this] { Run(true); });
    connect(m_add, &QPushButton::clicked, this, [this] { Run(false); });
    // The box belongs to the base form, so its OK button is hidden and not removed. Run closes the
    // dialog instead, and Enter is given to "Divide".
    Buttons()->button(QDialogButtonBox::Ok)->setVisible(false);
    SetFormKeys(*this, m_divide);
}

// Passes three gates in order: the widgets must be readable, the record must accept the values,
// and the operation must succeed. The first failure goes to Refuse and returns, so the dialog is
// not accepted.
void LayerSegmentsForm::Run(bool divide) {
    QString complaint = ReadWidgets();
    if (complaint.isEmpty()) complaint = QString::fromStdString(Edited().Validate());
    if (!complaint.isEmpty()) return Refuse(complaint);
    if (divide ? !Edited().Divide() : !Edited().Add()) return Refuse(tr("The layer needs at least two points."));
    // The qualified name calls QDialog's own accept and passes by any override in the base form;
    // the operation is already done at this point.
    QDialog::accept();
}

DisplaySettingsForm::DisplaySettingsForm(CDisplaySettingsDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : RecordForm(record, tr("Display Settings"), &prompts, parent) {
    // A reference, so the calls below are given the fields of the edited record itself and not
    // those of a copy.
    CDisplaySettingsDlg& d = Edited();
    AddUnsigned(tr("Line Width"), d.m_lineWidth);
    AddColour(tr("Line Color"), d.m_lineColor);
    AddUnsigned(tr("Node Radius"), d.m_vertexRadius);
    AddColour(tr("Node Color"), d.m_vertexColor);
    AddColour(tr("Home View Nodes"), d.m_homeNodeColor);
    AddUnsigned(tr("Node Text Pt Size"), d.m_nodeTextPointSize);
    AddColour(tr("Node Text Color"), d.m_nodeTextColor);
    AddUnsigned(tr("Polygon Text Pt Size"), d.m_polygonTextPointSize);
    AddColour(tr("Polygon Text Color"), d.m_polygonTextColor);
    AddUnsigned(tr("Image Warmth Factor"), d.m_imageWarmth);
    AddCheck(tr("Show Area"), d.m_showPolygonArea);
    AddCheck(tr("Show Area/Area0"), d.m_showPolygonAreaRatio);
    AddReal(tr("Vector1 Scale Factor"), d.m_vector1Scale);
    AddReal(tr("Vector2 Scale Factor"), d.m_vector2Scale);
    // The entries keep the order of MiscTypes(), so a position in the list is the same position
    // there.
    QStringList types;
    for (const std::string& t : CDisplaySettingsDlg::MiscTypes()) types << QString::fromStdString(t);
    AddList(tr("Misc Type"), d.m_miscType, types);
}

// Only collects the six numbers; the grid is not built in this form.
GridCreateForm::GridCreateForm(CGridCreateDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : RecordForm(record, tr("Create ObjectData Grid"), &prompts, parent) {
    AddUnsigned(tr("Left"), Edited().m_left);
    AddUnsigned(tr("Right"), Edited().m_right);
    AddUnsigned(tr("Top"), Edited().m_top);
    AddUnsigned(tr("Bottom"), Edited().m_bottom);
    AddUnsigned(tr("Number of X Bays"), Edited().m_xBays);
    AddUnsigned(tr("Number of Y Bays"), Edited().m_yBays);
}

FeatureSettingsForm::FeatureSettingsForm(FeatureSettingsDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_record(record), m_prompts(prompts) {
    setWindowTitle(tr("FeatureGrid Settings"));
    auto* grid = new QGridLayout;
    m_spines = new QComboBox(this);
    m_buttonSets = new QComboBox(this);
    for (const std::string& n : record.SpineNames()) m_spines->addItem(QString::fromStdString(n));
    for (const std::string& n : record.ButtonSetNames()) m_buttonSets->addItem(QString::fromStdString(n));
    // A combo box makes its first added item current. Setting -1 clears that, so the form opens
    // with nothing chosen in either list.
    m_spines->setCurrentIndex(-1);
    m_buttonSets->setCurrentIndex(-1);
    m_name = new QLineEdit(this);
    m_width = new QLineEdit(this);
    m_height = new QLineEdit(this);
    m_numPoints = new QLineEdit(this);
    // The point count is for display only; ReadControls does not read it back.
    m_numPoints->setReadOnly(true);
    m_colour = new CColorButton(tr("Color"), this);
    int row = 0;
    for (const auto& [label, widget] : std::initializer_list<std::pair<QString, QWidget*>>{
             {tr("Select Spine"), m_spines},
             {tr("Select Button Set"), m_buttonSets},
             {tr("Name (no blanks)"), m_name},
             {tr("Width (Diameter)"), m_width},
             {tr("Height"), m_height},
             {tr("Num Points"), m_numPoints},
             {QString(), m_colour}}) {
        grid->addWidget(new QLabel(label, this), row, 0);
        // The row advances here, after the label has used the same number, so both land side by
        // side.
        grid->addWidget(widget, row++, 1);
        // The colour button has an empty label and gets no entry; it is reached through
        // ColourButton().
        if (!label.isEmpty()) m_fields[label] = widget;
    }
    m_complaint = ComplaintLabel(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_complaint);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &FeatureSettingsForm::accept);
    // Cancel only closes the dialog. Values already stored by a list choice or a colour choice are
    // not taken back here.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));
    // The activated signal comes from the user's choices only, so the setCurrentIndex calls inside
    // Choose do not call Choose again.
    connect(m_spines, &QComboBox::activated, this, [this](int index) { Choose(true, index); });
    connect(m_buttonSets, &QComboBox::activated, this, [this](int index) { Choose(false, index); });
    connect(m_colour, &QPushButton::clicked, this, [this] {
        // The chooser runs before anything is read, so cancelling it leaves the record and the
        // controls as they were.
        const auto colour = m_prompts.ChooseColour("Color", m_record.m_colour);
        if (!colour) return;
        // The colour is stored at once with the other values, so they must be fit to keep.
        if (const QString complaint = ReadControls(); !complaint.isEmpty()) return ShowComplaint(m_complaint, complaint);
        m_complaint->setVisible(false);
        m_record.SetColour(*colour);
        WriteControls();
    });
    WriteControls();
}

QWidget* FeatureSettingsForm::Field(const QString& label) const {
    const auto it = m_fields.find(label);
    return it == m_fields.end() ? nullptr : it->second;
}

// Tests isHidden and not isVisible, because a label counts as not visible while its dialog is
// closed, even if it holds a complaint.
QString FeatureSettingsForm::Complaint() const { return m_complaint->isHidden() ? QString() : m_complaint->text(); }

// Fields are written one at a time, so after a complaint the record may hold the new name beside
// the old width. Callers must therefore not call Store unless the returned text is empty.
QString FeatureSettingsForm::ReadControls() {
    m_record.m_name = m_name->text().toStdString();
    // The sizes are single precision: text that is no number, or a number beyond that range
    // (1e308 would be kept as an infinite pen width), is refused rather than passed over, which
    // left the old value in place without a word.
    QString complaint;
    // Keeps the first complaint only. "12.5" is stored; "1e39" parses as a double but exceeds the
    // float limit, so the field stays untouched and its label is named. A NaN fails the comparison
    // and is refused as well.
    const auto read = [&complaint](const QLineEdit* edit, const QString& label, float& field) {
        const auto v = ParseNumber(edit->text());
        if (v && std::fabs(*v) <= std::numeric_limits<float>::max()) {
            field = static_cast<float>(*v);
        } else if (complaint.isEmpty()) {
            complaint = tr("%1: please enter a number between -3.4e+38 and 3.4e+38.").arg(label);
        }
    };
    read(m_width, tr("Width (Diameter)"), m_record.m_width);
    // A disabled height is not read, so its text cannot cause a refusal and the record keeps its
    // value.
    if (m_height->isEnabled()) read(m_height, tr("Height"), m_record.m_height);
    // The record's own check runs only when the numbers were readable, so it does not judge a mix
    // of new and old sizes.
    if (complaint.isEmpty()) complaint = QString::fromStdString(m_record.Validate());
    return complaint;
}

// The combo box has already moved when this runs. On a refusal both lists are therefore set back
// to the selection the record still holds, while the typed text stays for correction.
void FeatureSettingsForm::Choose(bool line, int index) {
    if (const QString complaint = ReadControls(); !complaint.isEmpty()) {
        m_spines->setCurrentIndex(m_record.m_selectedLine);
        m_buttonSets->setCurrentIndex(m_record.m_selectedButton);
        ShowComplaint(m_complaint, complaint);
        return;
    }
    m_complaint->setVisible(false);
    // Must come before the selection changes: the edits belong to the item chosen earlier, and
    // after SelectLine or SelectButtonSet they would go to the wrong one.
    m_record.Store();
    if (line) {
        m_record.SelectLine(index);
        // Selecting in one list can change what the record has selected in the other, so the other
        // list follows the record.
        m_buttonSets->setCurrentIndex(m_record.m_selectedButton);
    } else {
        m_record.SelectButtonSet(index);
        m_spines->setCurrentIndex(m_record.m_selectedLine);
    }
    WriteControls();
}

// Shows the record's values but leaves the two lists alone; Choose sets those itself.
void FeatureSettingsForm::WriteControls() {
    m_name->setText(QString::fromStdString(m_record.m_name));
    m_width->setText(FormatNumber(m_record.m_width));
    m_height->setText(FormatNumber(m_record.m_height));
    m_height->setEnabled(m_record.m_heightEnabled);
    m_numPoints->setText(QString::number(m_record.m_numPoints));
    m_colour->SetSwatch(m_record.m_colour);
}

// Stores and closes only when everything was read without complaint; otherwise the dialog stays
// open with the reason shown.
void FeatureSettingsForm::accept() {
    if (const QString complaint = ReadControls(); !complaint.isEmpty()) {
        ShowComplaint(m_complaint, complaint);
        return;
    }
    m_record.Store();
    QDialog::accept();
}

ShapeEstimationForm::ShapeEstimationForm(CShapeEstimationDlg& record, korvo::Prompts& prompts,
                                         std::function<void()> redraw, QWidget* parent)
    : QDialog(parent), m_record(record), m_prompts(prompts), m_redraw(std::move(redraw)) {
    setWindowTitle(tr("Shape Estimation"));
    auto* values = new QGridLayout;
    const QString columns[] = {tr("Average"), tr("Left"), tr("Right")};
    for (int c = 0; c < 3; ++c) values->addWidget(new QLabel(columns[c], this), 0, c + 1);
    const QString rows[] = {tr("R1 (um)"), tr("R2 (um)"), tr("R3 (um)"), tr("Tension/F")};
    for (int r = 0; r < 4; ++r) {
        // Row 0 and column 0 hold the headings, hence the + 1: R2 Left has r = 1 and c = 1 and
        // sits at row 2, column 2.
        values->addWidget(new QLabel(rows[r], this), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            auto* edit = new QLineEdit(this);
            edit->setReadOnly(true);
            values->addWidget(edit, r + 1, c + 1);
            // The key is the row text followed by the column digit, such as "R1 (um)0" for the
            // average; Value builds the same key.
            m_values[rows[r] + QString::number(c)] = edit;
        }
    }
    values->addWidget(new QLabel(tr("(1/1E-12 m)"), this), 5, 0);
    m_pixelsPerMm = new QLineEdit(this);
    values->addWidget(new QLabel(tr("Pixels/mm"), this), 6, 0);
    values->addWidget(m_pixelsPerMm, 6, 1);
    auto* update = new QPushButton(tr("Update"), this);
    values->addWidget(update, 6, 2);
    connect(update, &QPushButton::clicked, this, &ShapeEstimationForm::Update);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(values);
    const auto moves = [&](const QString& group, bool left) {
        auto* box = new QGroupBox(group, this);
        auto* row = new QHBoxLayout(box);
        for (const auto& [text, pixels] : std::initializer_list<std::pair<QString, double>>{
                 {QStringLiteral("<--++"), -5}, {QStringLiteral("<--"), -1}, {QStringLiteral("-->"), 1}, {QStringLiteral("++-->"), 5}}) {
            auto* button = new QPushButton(text, box);
            row->addWidget(button);
            // Both groups use the same four arrow texts, so the group title is part of the key.
            m_buttons[group + text] = button;
            // The initialised capture pixels = pixels is needed because C++17 does not let a
            // lambda capture a structured binding directly. Copies are required, as the click
            // comes long after the loop.
            connect(button, &QPushButton::clicked, this, [this, left, pixels = pixels] {
                // The values are recomputed with the typed scale, as "Update" would.
                if (!TakePixelsPerMm()) return;
                // The sign gives the direction: "<--++" in the left group calls MoveLeftLine(-5),
                // and "-->" in the right group calls MoveRightLine(1).
                left ? m_record.MoveLeftLine(pixels) : m_record.MoveRightLine(pixels);
                WriteControls();
                // The redraw callback may be empty. It runs last, when the record already holds
                // the moved line.
                if (m_redraw) m_redraw();
            });
        }
        layout->addWidget(box);
    };
    moves(tr("Adjust Left Line Location"), true);
    moves(tr("Adjust Right Line Location"), false);
    layout->addWidget(new QLabel(tr("The line locations are not optimised automatically."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK only closes, since moves and updates have gone into the record already. A scale typed but
    // not yet used by either is not read.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));
    WriteControls();
}

QLineEdit* ShapeEstimationForm::Value(const QString& row, int column) const {
    const auto it = m_values.find(row + QString::number(column));
    return it == m_values.end() ? nullptr : it->second;
}

QPushButton* ShapeEstimationForm::Button(const QString& group, const QString& text) const {
    const auto it = m_buttons.find(group + text);
    return it == m_buttons.end() ? nullptr : it->second;
}

bool ShapeEstimationForm::TakePixelsPerMm() {
    const auto value = ParseNumber(m_pixelsPerMm->text());
    if (!value) {
        m_prompts.Warn("Please enter a number for \"Pixels/mm\".");
        return false;
    }
    const float old = m_record.m_pixelsPerMm;
    // Validate judges the record itself, so the new scale has to be put in on trial and the old
    // one restored when it is refused.
    m_record.m_pixelsPerMm = static_cast<float>(*value);
    if (const std::string refusal = m_record.Validate(); !refusal.empty()) {
        m_record.m_pixelsPerMm = old;
        m_prompts.Warn(refusal);
        return false;
    }
    return true;
}

void ShapeEstimationForm::Update() {
    // Saved before TakePixelsPerMm overwrites it. If ComputeValues then refuses, the old scale
    // returns and again fits the values still on display; the typed text stays in the edit.
    const float old = m_record.m_pixelsPerMm;
    if (!TakePixelsPerMm()) return;
    if (const std::string refusal = m_record.ComputeValues(); !refusal.empty()) {
        m_record.m_pixelsPerMm = old;
        m_prompts.Warn(refusal);
        return;
    }
    WriteControls();
}

void ShapeEstimationForm::WriteControls() {
    const CShapeEstimationDlg& d = m_record;
    const float table[4][3] = {{d.m_r1Average, d.m_r1Left, d.m_r1Right},
                               {d.m_r2Average, d.m_r2Left, d.m_r2Right},
                               {d.m_r3Average, d.m_r3Left, d.m_r3Right},
                               {d.m_tensionAverage, d.m_tensionLeft, d.m_tensionRight}};
    // These texts are keys and must equal the constructor's row labels, in the same order as the
    // table rows: Value(rows[1], 1) receives table[1][1], which is m_r2Left. A text with no entry
    // would make Value return null, which is not tested below.
    const QString rows[] = {tr("R1 (um)"), tr("R2 (um)"), tr("R3 (um)"), tr("Tension/F")};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) Value(rows[r], c)->setText(FormatNumber(table[r][c]));
    // The edit now shows the scale as the record keeps it, in single precision, in place of the
    // typed text.
    m_pixelsPerMm->setText(FormatNumber(d.m_pixelsPerMm));
}
