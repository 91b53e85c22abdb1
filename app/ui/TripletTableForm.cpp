/*
 * Builds the triplet table window and moves its values to and from a CTripleVectorDlg, which does
 * the actual work. A button click checks the number fields, pulls the widgets into the record,
 * runs one record command and pushes the record back out. The edits live in a map keyed by their
 * label, so the constructor, the field check, Pull and Push have to use the same strings. The two
 * lists travel as whole tables, row selection included, and are rebuilt on each transfer. A busy
 * flag and the disabled window keep a second command from starting while one still runs.
 */
#include "app/ui/TripletTableForm.h"
#include "app/ui/FormKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cfloat>
#include <climits>
#include <cmath>

#include "app/ui/CReportCtrl.h"
#include "app/ui/FormText.h"
#include "platform/Prompts.h"

namespace {

// Text that ParseNumber rejects, including whatever it makes of an empty field, reads as 0 here.
// For commands that read the fields, FieldRefusal has already turned such text away, so the
// fallback matters for "Clear", "Delete" and direct calls of Pull.
double Number(QLineEdit* edit) { return ParseNumber(edit->text()).value_or(0.0); }

// The fields that hold numbers: a real number, one that single precision holds (the XY
// spacing is kept so), or a whole number (a cell id).
enum class Kind { Real, Single, Whole };
// The names are keys into m_edits and FieldRefusal looks them up with at(), which throws for a
// missing one: a label renamed in the constructor must be renamed here, in Pull and in Push as
// well. The order is the order of checking, so with two bad fields the user hears about the
// earlier entry.
const std::pair<const char*, Kind> kNumberFields[] = {
    {"Z Spacing (um)", Kind::Real}, {"XY Spacing (um)", Kind::Single}, {"Scale Factor", Kind::Real},
    {"Weight Factor", Kind::Real},  {"Face Cell 1", Kind::Whole},      {"Face Cell 2", Kind::Whole},
    {"ID", Kind::Whole}};

}  // namespace

TripletTableForm::TripletTableForm(korvo::Profile& profile, korvo::Prompts& prompts,
                                   std::function<CKorvoDoc*()> activeDocument, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_record(profile, prompts, std::move(activeDocument)), m_prompts(prompts) {
    setWindowTitle("Triple Vectors");
    setObjectName("TripletTable");

    m_triplets = new CReportCtrl(this);
    m_triplets->setAccessibleName("Triplets");
    m_triplets->SetColumnHeader(CTripleVectorDlg::kTripletColumns);
    m_triplets->SetGridLines(true);
    m_triplets->SetCheckboxes(0);
    m_triplets->SetEditable(false);
    m_triplets->SetSortable(true);
    // A sort by the user reorders the rows: the record follows.
    connect(m_triplets, &CReportCtrl::sorted, this, [this](int, bool) { TakeTable(m_triplets, m_record.m_tripletTable); });
    m_summary = new CReportCtrl(this);
    m_summary->setAccessibleName("Summary");
    m_summary->SetColumnHeader(CTripleVectorDlg::kSummaryColumns);
    m_summary->SetGridLines(true);
    m_summary->SetCheckboxes(0);
    m_summary->SetEditable(false);
    // Without sorting, this list needs no handler like the one above that carries a new row order
    // into the record.
    m_summary->SetSortable(false);

    auto* fields = new QGridLayout;
    int row = 0;
    // Captures the row counter by reference and advances it after the second widget, so rows added
    // by hand further down continue in the same grid without overlapping.
    auto field = [&](const QString& label, QWidget* widget) {
        fields->addWidget(new QLabel(label, this), row, 0);
        fields->addWidget(widget, row++, 1);
    };
    // Each name serves as the visible label, the accessible name and the m_edits key at once.
    for (const char* name : {"Z Spacing (um)", "XY Spacing (um)", "Scale Factor", "Weight Factor", "Comments"})
        field(name, AddEdit(name));
    m_scaleBy = new QCheckBox("Scale By", this);
    fields->addWidget(m_scaleBy, row, 0);
    fields->addWidget(new QLabel("Tensions", this), row++, 1);
    m_bSpline = new QCheckBox("Option1", this);
    m_bSpline->setToolTip("Fit a B-spline instead of a natural spline through the slices");
    fields->addWidget(m_bSpline, row++, 0, 1, 2);
    static const char* const typeLabels[3] = {"C12", "C13", "C23"};
    for (int k = 0; k < 3; ++k) {
        m_types[k] = new QComboBox(this);
        // The record stores the position in this list, not the text: "Ecto" is 0 and "Medium" is
        // 4. Reordering the items changes the meaning of stored values, and adding one also needs
        // the upper bound of 5 in Push raised.
        m_types[k]->addItems({"Ecto", "Meso", "Liquid", "EVL", "Medium"});
        m_types[k]->setAccessibleName(typeLabels[k]);
        field(typeLabels[k], m_types[k]);
    }

    auto* tripletButtons = new QHBoxLayout;
    tripletButtons->addWidget(AddButton("Import", &CTripleVectorDlg::OnImport));
    tripletButtons->addWidget(AddButton("Calculate", &CTripleVectorDlg::OnCalculate));
    tripletButtons->addWidget(AddButton("CalcAll", &CTripleVectorDlg::CalculateAll));
    tripletButtons->addWidget(AddButton("Summarize", &CTripleVectorDlg::OnSummarize));
    tripletButtons->addWidget(new QLabel("Selected Rows Avg", this));
    tripletButtons->addWidget(AddButton("Update OData", &CTripleVectorDlg::OnUpdateOData));
    tripletButtons->addWidget(new QLabel("Of Selected", this));
    // Passing false skips the number check, so a mistyped field does not block clearing. Pull
    // still runs before the command, as for the other buttons.
    tripletButtons->addWidget(AddButton("Clear", [](CTripleVectorDlg& r) { r.OnClear(); }, false));

    // The 3D vectors' export comes first, so that the summary's "Export" is the one a script
    // names.
    auto* vectors = new QGroupBox("Export 3D Vectors (To 3DVectors Dir)", this);
    auto* vectorsLayout = new QHBoxLayout(vectors);
    vectorsLayout->addWidget(AddButton("Export", &CTripleVectorDlg::OnExport3DVectors));

    auto* summaryButtons = new QHBoxLayout;
    // As with "Clear", a field without a number does not stop the deletion. The selected rows
    // reach the record through the Pull that comes before the command.
    summaryButtons->addWidget(AddButton("Delete", [](CTripleVectorDlg& r) { r.OnDelete(); }, false));
    summaryButtons->addWidget(new QLabel("Selected Rows", this));
    summaryButtons->addWidget(new QLabel("Summary File", this));
    summaryButtons->addWidget(AddEdit("Summary File"), 1);
    summaryButtons->addWidget(AddButton("Browse", [](CTripleVectorDlg& r) { r.OnBrowse(); }));
    summaryButtons->addWidget(AddButton("Export", &CTripleVectorDlg::OnExport));
    summaryButtons->addWidget(AddButton("Solve", &CTripleVectorDlg::OnSolve));

    auto* solve = new QGroupBox("Equilibra", this);
    auto* solveLayout = new QGridLayout(solve);
    m_selectedOnly = new QCheckBox("Selected Only", this);
    m_ragged = new QCheckBox("Apply Ragged Constraints (All = 1)", this);
    m_excludeFace = new QCheckBox("Exclude Face Between Cells", this);
    m_solveOnlyCell = new QCheckBox("Solve Only Cell", this);
    solveLayout->addWidget(m_selectedOnly, 0, 0);
    solveLayout->addWidget(m_ragged, 0, 1);
    solveLayout->addWidget(m_excludeFace, 1, 0);
    solveLayout->addWidget(AddEdit("Face Cell 1"), 1, 1);
    solveLayout->addWidget(AddEdit("Face Cell 2"), 1, 2);
    solveLayout->addWidget(m_solveOnlyCell, 2, 0);
    solveLayout->addWidget(AddEdit("ID"), 2, 1);
    solveLayout->addWidget(AddButton("Solve Equilibra", &CTripleVectorDlg::OnSolveEquilibra), 2, 2);

    auto* left = new QVBoxLayout;
    left->addWidget(m_triplets, 1);
    left->addLayout(tripletButtons);
    left->addWidget(m_summary, 1);
    left->addLayout(summaryButtons);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(solve);
    right->addWidget(vectors);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    layout->addLayout(right, 1);
    resize(1100, 560);
    // Many commands, none the main one: Enter presses none of them (a cell being edited takes
    // it first); Escape closes the window.
    SetFormKeys(*this, nullptr);
    // Must stay after the last widget is made: Push writes to the edits, combo boxes, check boxes
    // and both lists without testing for null.
    Push();
}

// Registers the edit under its name for Pull, Push and FieldRefusal. A name used twice would leave
// the map pointing at the later edit only. The form is just the first parent: adding the edit to a
// group box's layout moves it under that box.
QLineEdit* TripletTableForm::AddEdit(const QString& name) {
    auto* edit = new QLineEdit(this);
    edit->setAccessibleName(name);
    m_edits[name] = edit;
    return edit;
}

// Adapts a member command to the general overload and drops its bool result: the window is
// refreshed whether the command reports success or not. The default readsFields applies, so these
// commands are refused while a number field is bad.
QPushButton* TripletTableForm::AddButton(const QString& text, bool (CTripleVectorDlg::*command)()) {
    return AddButton(text, std::function<void(CTripleVectorDlg&)>([command](CTripleVectorDlg& r) { (r.*command)(); }));
}

// The click handler owns copies of the command and the flag, since it outlives this call. Its
// order matters: the refusal comes before Pull so that a bad field leaves the record's values
// untouched, and Push follows the command so that the window shows its results.
QPushButton* TripletTableForm::AddButton(const QString& text, std::function<void(CTripleVectorDlg&)> command,
                                         bool readsFields) {
    auto* button = new QPushButton(text, this);
    connect(button, &QPushButton::clicked, this, [this, command, readsFields] {
        // A long command pumps events under its progress window: no second one meanwhile.
        if (m_busy) return;
        // A field that holds no number stops the command before it reads anything: taken
        // as 0, a mistyped scale factor would move every arm onto its centre in the slices'
        // digitisations. The field keeps what the user typed.
        if (readsFields)
            if (const std::string refusal = FieldRefusal(); !refusal.empty()) {
                // The refusal is kept in the record as well as shown, so code that looks at the
                // record's last message finds it there too.
                m_record.m_lastMessage = refusal;
                m_prompts.Warn(refusal);
                return;
            }
        // Set before anything that may process events, and released only after Push, so a click
        // delivered in between returns at the top of the handler instead of running against
        // half-copied data.
        m_busy = true;
        setEnabled(false);
        Pull();
        command(m_record);
        // The lists take their text colour from the palette when rows are made: enabled first.
        setEnabled(true);
        Push();
        m_busy = false;
    });
    return button;
}

// The record gets the triplet first and the list is then rebuilt from it, so the rows and the
// selection shown are the record's. The summary list and the fields are left alone.
void TripletTableForm::AddTriplet(const ZTri& triplet) {
    m_record.AddTriplet(triplet);
    ShowTable(m_triplets, m_record.m_tripletTable);
}

// Stops at the first unusable field and quotes its text. A 2.5 in "ID" differs from its floor, 2,
// and is reported as not a whole number; a value of 1e39 in "XY Spacing (um)" exceeds FLT_MAX,
// about 3.4e38, and is out of range; text without a number in "Scale Factor" is not a number.
std::string TripletTableForm::FieldRefusal() const {
    for (const auto& [name, kind] : kNumberFields) {
        const QString text = m_edits.at(name)->text();
        const std::optional<double> value = ParseNumber(text);
        const bool whole = kind == Kind::Whole;
        // The bounds protect the casts in Pull: converting a double that does not fit an int or a
        // float is undefined behaviour in C++. The value is tested for presence first, because the
        // later terms dereference it.
        const bool usable = value && (!whole || (*value == std::floor(*value) && *value >= INT_MIN && *value <= INT_MAX)) &&
                            (kind != Kind::Single || std::fabs(*value) <= FLT_MAX);
        // A whole-number field gets the same wording for text, fractions and values too large for
        // int. Otherwise a value that is present but unusable can only have failed the
        // single-precision limit, hence "out of range".
        if (!usable)
            return std::string("Triple Vectors: ") + name +
                   (whole ? " is not a whole number: \"" : value ? " is out of range: \"" : " is not a number: \"") +
                   text.toStdString() + "\"";
    }
    return {};
}

// Overwrites the record's inputs with what the window shows, without checking anything itself. A
// caller that needs valid numbers has to ask FieldRefusal first, as the buttons do. A combo box
// with no choice gives -1 as the cell type.
void TripletTableForm::Pull() {
    CTripleVectorDlg& r = m_record;
    r.m_zSpacing = Number(m_edits["Z Spacing (um)"]);
    r.m_xySpacing = static_cast<float>(Number(m_edits["XY Spacing (um)"]));
    r.m_scaleFactor = Number(m_edits["Scale Factor"]);
    r.m_weightFactor = Number(m_edits["Weight Factor"]);
    r.m_commentText = m_edits["Comments"]->text().toStdString();
    r.m_tablePath = m_edits["Summary File"]->text().toStdString();
    r.m_faceCell1 = static_cast<int>(Number(m_edits["Face Cell 1"]));
    r.m_faceCell2 = static_cast<int>(Number(m_edits["Face Cell 2"]));
    r.m_onlyCellId = static_cast<int>(Number(m_edits["ID"]));
    r.m_cellType12 = m_types[0]->currentIndex();
    r.m_cellType13 = m_types[1]->currentIndex();
    r.m_cellType23 = m_types[2]->currentIndex();
    r.m_useBSpline = m_bSpline->isChecked();
    r.m_scaleByTension = m_scaleBy->isChecked();
    r.m_selectedOnly = m_selectedOnly->isChecked();
    r.m_raggedConstraints = m_ragged->isChecked();
    r.m_excludeFace = m_excludeFace->isChecked();
    r.m_solveOnlyCell = m_solveOnlyCell->isChecked();
    // The user selects rows in the lists, not in the record, so the tables must be copied back
    // before a command that works on selected rows can see them.
    TakeTable(m_triplets, r.m_tripletTable);
    TakeTable(m_summary, r.m_summaryTable);
}

// The reverse of Pull: every input Pull reads is written here, so a field added to one belongs in
// the other. Without that, the next Pull would replace the record's value with an outdated widget
// value.
void TripletTableForm::Push() {
    const CTripleVectorDlg& r = m_record;
    m_edits["Z Spacing (um)"]->setText(FormatNumber(r.m_zSpacing));
    m_edits["XY Spacing (um)"]->setText(FormatNumber(r.m_xySpacing));
    m_edits["Scale Factor"]->setText(FormatNumber(r.m_scaleFactor));
    m_edits["Weight Factor"]->setText(FormatNumber(r.m_weightFactor));
    m_edits["Comments"]->setText(QString::fromStdString(r.m_commentText));
    m_edits["Summary File"]->setText(QString::fromStdString(r.m_tablePath));
    m_edits["Face Cell 1"]->setText(QString::number(r.m_faceCell1));
    m_edits["Face Cell 2"]->setText(QString::number(r.m_faceCell2));
    m_edits["ID"]->setText(QString::number(r.m_onlyCellId));
    const int types[3] = {r.m_cellType12, r.m_cellType13, r.m_cellType23};
    // An index outside 0 to 4 shows as an empty combo box rather than as some valid type: 4
    // selects "Medium", 5 selects nothing.
    for (int k = 0; k < 3; ++k) m_types[k]->setCurrentIndex(types[k] >= 0 && types[k] < 5 ? types[k] : -1);
    m_bSpline->setChecked(r.m_useBSpline);
    m_scaleBy->setChecked(r.m_scaleByTension);
    m_selectedOnly->setChecked(r.m_selectedOnly);
    m_ragged->setChecked(r.m_raggedConstraints);
    m_excludeFace->setChecked(r.m_excludeFace);
    m_solveOnlyCell->setChecked(r.m_solveOnlyCell);
    ShowTable(m_triplets, r.m_tripletTable);
    ShowTable(m_summary, r.m_summaryTable);
}

// Replaces all rows instead of comparing old and new. Repainting is off meanwhile, so the user
// does not see the list empty and refill. InsertRow already sets column 0, which is why the inner
// loop starts at 1, and it returns the row that the remaining cells and the selection go to.
void TripletTableForm::ShowTable(CReportCtrl* list, const ReportTable& table) {
    list->setUpdatesEnabled(false);
    list->DeleteItems(CReportCtrl::kAll);
    for (int r = 0; r < table.RowCount(); ++r) {
        const int row = list->InsertRow(r, QString::fromStdString(table.Cell(r, 0)));
        for (int c = 1; c < table.columns; ++c) list->SetCellText(row, c, QString::fromStdString(table.Cell(r, c)));
        if (table.selected[static_cast<std::size_t>(r)]) list->SetItemStates(row, CReportCtrl::kSelected);
    }
    list->setUpdatesEnabled(true);
}

// The reverse of ShowTable: empties the table and appends the rows in the order the list shows
// them, so after a sort row r of the record is again row r of the list. An empty list leaves an
// empty table. Cells come back as text, and the selection is stored per row.
void TripletTableForm::TakeTable(CReportCtrl* list, ReportTable& table) {
    table.DeleteAll();
    for (int r = 0; r < list->rowCount(); ++r) {
        const int row = table.AppendRow();
        for (int c = 0; c < table.columns; ++c) table.SetCell(row, c, list->GetCellText(r, c).toStdString());
        table.Select(row, list->ItemMatchesStates(r, CReportCtrl::kSelected));
    }
}
