/*
 * Builds two dialogs over caller-owned records. The settings form only binds labelled rows to
 * fields and leaves the traffic between widgets and record to its base class. The summaries form
 * moves the data itself: edits are parsed into the record's current entry, the record changes its
 * rows, and the table is redrawn from them. Since the list handlers work on the caller's record
 * directly, "Cancel" closes the dialog without undoing them.
 */
#include "app/ui/AviForms.h"
#include "app/ui/FormKeys.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Prompts.h"

AviSettingsForm::AviSettingsForm(CAviSettingsDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm(record, tr("AVI Settings"), prompts, parent) {
    // The rows below bind to fields of the base class's m_edit, not to the constructor's own
    // parameter.
    CAviSettingsDlg& d = m_edit;
    AddList(tr("Compression type"), d.m_nCodec,
            {tr("NONE"), tr("MSVC"), tr("CVID"), tr("IV32"), tr("IV50"), tr("WMV3"), tr("XVID"), QString()});
    AddInt(tr("Quality (0-10000)"), d.m_nQuality);
    AddInt(tr("Key Frame Every"), d.m_nKeyFrameEvery);
    // A fixed text with no field of the record behind it.
    AddReadOnly(tr("Appearance"), "MekonData");
    AddInt(tr("Frame Rate (fps)"), d.m_nFrameRate);
    AddInt(tr("Image Binning"), d.m_nBinning);
    AddInt(tr("Output Width (pixels)"), d.m_nOutputSize);
    AddCheck(tr("Height"), d.m_bOutputIsHeight);
    AddInt(tr("Warmth Factor (0-255)"), d.m_nWarmth);
    AddCheck(tr("Show Image Titles"), d.m_bShowTitles);
    AddInt(tr("Font Point Size"), d.m_nFontPointSize);
    AddColour(tr("Font Colour"), d.m_crFont);
    AddInt(tr("Location X"), d.m_nTitleX);
    AddInt(tr("Location Y"), d.m_nTitleY);
    AddCheck(tr("Loc from Top"), d.m_bTitleFromTop);
    AddCheck(tr("Use This Text (not filename)"), d.m_bUseTitleText);
    AddText(tr("Title Text"), d.m_strTitle);
    AddChoice(tr("Image Padding"), d.m_nPadSide, {tr("Pad Left"), tr("Pad Right")});
    AddChoice(tr(" "), d.m_nPadEdge, {tr("Pad Top"), tr("Pad Bottom")});
    AddInt(tr("Padding Value (When Images are different Sizes)"), d.m_nPadValue);
    AddCheck(tr("Show Object Data"), d.m_bShowDigitisation);
    AddInt(tr("Line Width"), d.m_nLineWidth);
    AddColour(tr("Line Colour"), d.m_crLine);
    AddInt(tr("Vertex Radius"), d.m_nVertexRadius);
    AddColour(tr("Vertex Colour"), d.m_crVertex);
    // Comes after the last row is added, so that each control exists when the record's values are
    // shown.
    WriteWidgets();
}

AviSummariesForm::AviSummariesForm(CAviSummariesDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : QDialog(parent), m_record(record), m_prompts(prompts) {
    setWindowTitle(tr("Create AVI Summaries"));
    auto* layout = new QVBoxLayout(this);

    auto* rootRow = new QHBoxLayout;
    rootRow->addWidget(new QLabel(tr("Data Root Directory"), this));
    m_root = new QLineEdit(QString::fromStdString(record.m_strRootDir), this);
    rootRow->addWidget(m_root, 1);
    auto* browse = new QPushButton(tr("Browse"), this);
    rootRow->addWidget(browse);
    layout->addLayout(rootRow);
    // Picking a folder changes the edit alone; the record takes the root directory on "OK" or
    // "Generate". A cancelled picker or an empty path leaves the text as it was.
    connect(browse, &QPushButton::clicked, this, [this] {
        const auto folder = m_prompts.ChooseFolder("Select Root Directory", m_root->text().toStdString());
        if (folder && !folder->empty()) m_root->setText(QString::fromStdString(folder->string()));
    });

    // The rig's own buttons have nothing behind them here.
    auto* vanta = new QGroupBox(tr("Vantascope"), this);
    auto* vantaRow = new QHBoxLayout(vanta);
    for (const QString& text : {tr("Generate"), tr("Typical Settings")}) {
        auto* button = new QPushButton(text, vanta);
        button->setEnabled(false);
        button->setToolTip(tr("The Vantascope summary runs with OK"));
        vantaRow->addWidget(button);
    }
    layout->addWidget(vanta);

    auto* group = new QGroupBox(tr("Vevive Doveda"), this);
    auto* groupLayout = new QVBoxLayout(group);
    m_list = new QTableWidget(0, 3, group);
    m_list->setHorizontalHeaderLabels({tr("Name Filter"), tr("Start Time"), tr("End Time")});
    m_list->setColumnWidth(0, 200);
    m_list->setColumnWidth(1, 110);
    m_list->setColumnWidth(2, 110);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With whole rows and single selection, at most one row is selected, which is why "Delete"
    // needs to look at the first one only.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells can't be edited in place: the table only mirrors the record's rows, and a text typed
    // into a cell would never reach them.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(true);
    m_list->setStyleSheet("QTableWidget { background-color: rgb(217, 245, 245); }");
    groupLayout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    auto* typical = new QPushButton(tr("Typical Settings"), group);
    auto* load = new QPushButton(tr("Load From File"), group);
    auto* generate = new QPushButton(tr("Generate"), group);
    auto* remove = new QPushButton(tr("Delete"), group);
    for (QPushButton* b : {typical, load, generate, remove}) buttons->addWidget(b);
    groupLayout->addLayout(buttons);
    auto* edits = new QHBoxLayout;
    m_filter = new QLineEdit(QString::fromStdString(record.m_strNameFilter), group);
    m_start = new QLineEdit(QString::number(record.m_nStart), group);
    m_end = new QLineEdit(QString::number(record.m_nEnd), group);
    auto* add = new QPushButton(tr("Add"), group);
    edits->addWidget(m_filter, 2);
    edits->addWidget(m_start, 1);
    edits->addWidget(m_end, 1);
    edits->addWidget(add);
    groupLayout->addLayout(edits);
    layout->addWidget(group);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &AviSummariesForm::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetFormKeys(*this, box->button(QDialogButtonBox::Ok));

    connect(typical, &QPushButton::clicked, this, [this] { m_record.TypicalSettings(); });
    // Add() works on the three fields that ReadEdits has just filled, so the order matters; when
    // the edits are refused, neither the record nor the table changes.
    connect(add, &QPushButton::clicked, this, [this] {
        if (!ReadEdits()) return;
        m_record.Add();
        ShowRows();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const auto rows = m_list->selectionModel()->selectedRows();
        if (rows.isEmpty()) return;
        // The table row serves as the index into the record's rows. This holds because ShowRows
        // fills the table in the record's order; sorting the table would make this delete the
        // wrong entry.
        m_record.Delete(rows.first().row());
        ShowRows();
    });
    // Moving to a row makes it the record's selection and then loads the edits from the record's
    // current fields. The row is -1 when the table has no current cell.
    connect(m_list, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        m_record.Select(row);
        m_filter->setText(QString::fromStdString(m_record.m_strNameFilter));
        m_start->setText(QString::number(m_record.m_nStart));
        m_end->setText(QString::number(m_record.m_nEnd));
    });
    connect(load, &QPushButton::clicked, this, [this] {
        const auto file = m_prompts.OpenFile("Load From File", std::filesystem::path(), "Tissue Files (*.txt)");
        if (!file) return;
        std::string error;
        // There are two kinds of error: a false result warns and leaves the table alone, while a
        // true result with a text in `error` warns and still shows the rows loaded.
        if (!m_record.LoadFromFile(file->string(), error)) {
            m_prompts.Message(error, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
            return;
        }
        if (!error.empty()) m_prompts.Message(error, korvo::PromptButtons::Ok, korvo::PromptIcon::Warning, "Korvo");
        ShowRows();
    });
    connect(generate, &QPushButton::clicked, this, [this] {
        // The root typed so far is copied first, because the record otherwise still holds the one
        // from before. The dialog stays open afterwards.
        m_record.m_strRootDir = m_root->text().toStdString();
        m_record.Generate();
    });
    ShowRows();
    resize(560, 420);
}

// Labels are compared with the untranslated English text, so callers must pass that and not the
// translated caption. The last three names are also the table's column headers, but they stand for
// the edits below the table.
QWidget* AviSummariesForm::Field(const QString& label) const {
    if (label == "Data Root Directory") return m_root;
    if (label == "Name Filter") return m_filter;
    if (label == "Start Time") return m_start;
    if (label == "End Time") return m_end;
    return nullptr;
}

void AviSummariesForm::ShowRows() {
    // Changing the row count can move the current cell. Without the blocker, currentCellChanged
    // would then run Select and overwrite the edits while the table is only partly refilled.
    const QSignalBlocker blocker(m_list);
    m_list->setRowCount(static_cast<int>(m_record.m_rows.size()));
    for (int r = 0; r < m_list->rowCount(); ++r) {
        const AviSummaryRow& row = m_record.m_rows[r];
        // The table owns the items it is given and deletes the one a cell held before, so
        // refilling existing rows leaks nothing.
        m_list->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(row.m_nameFilter)));
        m_list->setItem(r, 1, new QTableWidgetItem(QString::number(row.m_start)));
        m_list->setItem(r, 2, new QTableWidgetItem(QString::number(row.m_end)));
    }
}

// Both numbers are parsed before anything is stored, so a refusal leaves the record's filter,
// start and end untouched. For example " 12 " is read as 12, while "1.5" or an empty edit is
// refused. Negative numbers pass, and start is not compared with end.
bool AviSummariesForm::ReadEdits() {
    bool okStart = false, okEnd = false;
    const int start = m_start->text().trimmed().toInt(&okStart);
    const int end = m_end->text().trimmed().toInt(&okEnd);
    if (!okStart || !okEnd) {
        m_prompts.Message("The start and end times must be whole numbers", korvo::PromptButtons::Ok,
                          korvo::PromptIcon::Warning, "Korvo");
        return false;
    }
    m_record.m_strNameFilter = m_filter->text().toStdString();
    m_record.m_nStart = start;
    m_record.m_nEnd = end;
    return true;
}

void AviSummariesForm::accept() {
    // Only the root directory is taken here. A filter or time typed but not put in the list with
    // "Add" is not stored by "OK".
    m_record.m_strRootDir = m_root->text().toStdString();
    QDialog::accept();
}
