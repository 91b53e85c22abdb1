/*
 * Shows a fabric record in a tool window and passes the user's edits and button presses on to it.
 * The record holds the data: ReadControls checks the fields and copies them in, an operation
 * changes the record, and WriteControls redraws the fields and lists from it. New measurements
 * come in through SetValues by the same path. Export asks for a workbook name and writes it, and
 * the end of the window, by closing or by destruction, ends the record once, with m_ended marking
 * that this is done.
 */
#include "app/ui/FabricForm.h"
#include "app/ui/FormKeys.h"

#include <cmath>

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>

#include "app/ui/FormText.h"
#include "platform/Prompts.h"

// The window keeps a reference to prompts and uses it up to closeEvent, so prompts must outlive
// the window.
FabricForm::FabricForm(korvo::Prompts& prompts, QWidget* parent) : QWidget(parent, Qt::Tool), m_prompts(prompts) {
    setWindowTitle(CFabricDlg::kCaption);
    m_kappa = NumberField("Kappa");
    m_theta = NumberField("Theta (degrees)");
    m_area = NumberField("Area (um^2)");
    m_diameter = NumberField("Charactersitic Diameter (pixels)");
    m_u = NumberField("U");
    m_v = NumberField("V");
    m_kappaList = ListField("Kappa List");
    m_thetaList = ListField("Theta List");
    m_areaList = ListField("Area List");
    m_part = new QComboBox(this);
    m_part->setAccessibleName("Part");
    // Entries are added in part order, so the combo box index is the part number that ReadControls
    // stores and WriteControls sets.
    for (int k = 0; k < CFabricDlg::kPartCount; ++k) m_part->addItem(CFabricDlg::PartName(k));

    auto* columns = new QGridLayout;
    // Each entry is one column of the grid: title in row 0, latest value in row 1, stored list in
    // row 2.
    const struct {
        const char* title;
        QLineEdit* value;
        QPlainTextEdit* list;
    } column[] = {{"Kappa", m_kappa, m_kappaList}, {"Theta (degrees)", m_theta, m_thetaList}, {"Area (um^2)", m_area, m_areaList}};
    for (int c = 0; c < 3; ++c) {
        columns->addWidget(new QLabel(column[c].title, this), 0, c);
        columns->addWidget(column[c].value, 1, c);
        columns->addWidget(column[c].list, 2, c);
    }
    auto* extra = new QGridLayout;
    extra->addWidget(new QLabel("Charactersitic Diameter (pixels)", this), 0, 0);
    extra->addWidget(m_diameter, 0, 1);
    extra->addWidget(new QLabel("U", this), 1, 0);
    extra->addWidget(m_u, 1, 1);
    extra->addWidget(new QLabel("V", this), 2, 0);
    extra->addWidget(m_v, 2, 1);
    extra->addWidget(new QLabel("Part", this), 3, 0);
    extra->addWidget(m_part, 3, 1);

    auto* storeKappa = new QPushButton("Store Kappa, Theta", this);
    auto* storeArea = new QPushButton("Store Area", this);
    auto* clear = new QPushButton("Clear Store", this);
    auto* exportButton = new QPushButton("Export Avg. To Excel", this);
    auto* ok = new QPushButton("OK", this);
    connect(storeKappa, &QPushButton::clicked, this, [this] { OnStoreKappaTheta(); });
    connect(storeArea, &QPushButton::clicked, this, [this] { OnStoreArea(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClearStore(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { OnExport(); });
    // OK leaves the window open when a field is refused. Closing it in another way skips this
    // check and goes straight to closeEvent.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (ReadControls()) close();
    });
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {storeKappa, storeArea, clear, exportButton}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);

    m_complaint = ComplaintLabel(this);
    m_workbook = new QLabel(this);
    m_workbook->setWordWrap(true);
    auto* left = new QVBoxLayout;
    left->addLayout(columns, 1);
    left->addLayout(extra);
    left->addWidget(m_complaint);
    left->addWidget(m_workbook);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    SetFormKeys(*this, ok);
    // Comes last because it writes to the fields, the lists and the part box, which must all exist
    // by now.
    WriteControls();
}

FabricForm::~FabricForm() {
    // Destroyed with the main window, unclosed: the workbook is still written, and a failure
    // is told on standard error, the only place left to tell it.
    std::string message;
    // If closeEvent has run, m_ended is true and End is not called a second time.
    if (!m_ended && !m_record.End(message)) std::fprintf(stderr, "%s\n", message.c_str());
}

// The accessible name does three jobs: screen readers announce it, Field searches by it, and
// ReadControls quotes it in complaints. Changing one here changes what callers of Field must pass.
QLineEdit* FabricForm::NumberField(const QString& name) {
    auto* field = new QLineEdit(this);
    field->setAccessibleName(name);
    return field;
}

QPlainTextEdit* FabricForm::ListField(const QString& name) {
    auto* list = new QPlainTextEdit(this);
    list->setAccessibleName(name);
    list->setReadOnly(true);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    list->setMinimumHeight(120);
    return list;
}

QLineEdit* FabricForm::Field(const QString& name) const {
    // The search goes through the whole widget tree and returns the first match, or null for an
    // unknown name.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        if (field->accessibleName() == name) return field;
    return nullptr;
}

QPlainTextEdit* FabricForm::List(const QString& name) const {
    for (QPlainTextEdit* list : findChildren<QPlainTextEdit*>())
        if (list->accessibleName() == name) return list;
    return nullptr;
}

QPushButton* FabricForm::Button(const QString& text) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// A hidden label still holds its last text, so the hidden state decides whether there is a
// complaint.
QString FabricForm::Complaint() const { return m_complaint->isHidden() ? QString() : m_complaint->text(); }

// Works in two passes so that the record never takes half a form: all six fields are parsed into
// values first, and the record is touched only after the loop. If U is refused, the four numbers
// parsed before it are dropped as well.
bool FabricForm::ReadControls() {
    float values[6] = {};
    QLineEdit* fields[6] = {m_kappa, m_theta, m_area, m_diameter, m_u, m_v};
    for (int k = 0; k < 6; ++k) {
        const std::optional<double> value = ParseNumber(fields[k]->text());
        // The values are kept in single precision: a larger one would be stored as inf.
        const bool fits = value && std::isfinite(static_cast<float>(*value));
        // Two refusals end here. A text that is no number leaves value empty; a number such as
        // 1e39 is a finite double but infinite as a float, and gets the message with the range.
        if (!fits) {
            ShowComplaint(m_complaint, value ? QString("\"%1\" needs a number between -3.4e38 and 3.4e38.")
                                                   .arg(fields[k]->accessibleName())
                                             : QString("\"%1\" needs a number.").arg(fields[k]->accessibleName()));
            fields[k]->setFocus();
            return false;
        }
        values[k] = static_cast<float>(*value);
    }
    // Every field has passed, so a complaint from an earlier try no longer holds.
    m_complaint->hide();
    m_record.m_kappa = values[0];
    m_record.m_theta = values[1];
    m_record.m_area = values[2];
    m_record.m_diameter = values[3];
    m_record.m_u = values[4];
    m_record.m_v = values[5];
    // Without a current entry the index is -1, which is stored as part 0.
    m_record.m_part = std::max(m_part->currentIndex(), 0);
    return true;
}

// Overwrites every field, so text typed by the user survives only if ReadControls has taken it
// into the record before. A value of 1234.567 is shown as 1234.57, and the next ReadControls reads
// that shorter number back.
void FabricForm::WriteControls() {
    // The values are single precision: six significant digits are all they hold.
    auto number = [](float value) { return QString::number(static_cast<double>(value), 'g', 6); };
    m_kappa->setText(number(m_record.m_kappa));
    m_theta->setText(number(m_record.m_theta));
    m_area->setText(number(m_record.m_area));
    m_diameter->setText(number(m_record.m_diameter));
    m_u->setText(number(m_record.m_u));
    m_v->setText(number(m_record.m_v));
    // The lists end their lines with "\r\n"; the text box shows one value per line.
    auto show = [](QPlainTextEdit* list, const std::string& text) {
        // Only the displayed copy loses its "\r"; the list in the record keeps its line ends.
        list->setPlainText(QString::fromStdString(text).remove('\r'));
    };
    show(m_kappaList, m_record.m_kappaList);
    show(m_thetaList, m_record.m_thetaList);
    show(m_areaList, m_record.m_areaList);
    m_part->setCurrentIndex(m_record.m_part);
}

void FabricForm::SetValues(float kappa, float theta, float area, float diameter, double viewTheta, double viewPhi) {
    // U, V and the part stay as the user set them.
    ReadControls();
    // The read above has to come first: WriteControls redraws U, V and the part from the record,
    // so they must be in it by then.
    m_record.SetValues(kappa, theta, area, diameter, viewTheta, viewPhi);
    WriteControls();
}

// The fields are read first so that numbers corrected by hand are the ones stored, and
// WriteControls then shows the longer lists. OnStoreArea works the same way.
bool FabricForm::OnStoreKappaTheta() {
    if (!ReadControls()) return false;
    m_record.StoreKappaTheta();
    WriteControls();
    return true;
}

bool FabricForm::OnStoreArea() {
    if (!ReadControls()) return false;
    m_record.StoreArea();
    WriteControls();
    return true;
}

// Reads no field, so there is nothing to refuse and no result to return.
void FabricForm::OnClearStore() {
    m_record.ClearStore();
    WriteControls();
}

bool FabricForm::OnExport() {
    // One workbook per window: later presses leave it as it is.
    if (m_record.m_excelOpen) return true;
    // Checked before the file prompt, so the user is not asked for a name while a field is still
    // refused.
    if (!ReadControls()) return false;
    const std::filesystem::path suggested = std::filesystem::path(QDir::currentPath().toStdString()) / CFabricDlg::kDefaultWorkbook;
    const auto path = m_prompts.SaveFile("Export Avg. To Excel", suggested, "Excel Workbooks (*.xlsx)");
    // Cancelling the prompt also returns false, but without a message.
    if (!path) return false;
    std::string message;
    if (!m_record.Export(path->string(), message)) {
        m_prompts.Warn(message);
        return false;
    }
    m_workbook->setText(QString("Workbook: %1 (written again when this window closes)").arg(QString::fromStdString(path->string())));
    return true;
}

void FabricForm::closeEvent(QCloseEvent* event) {
    if (!m_ended) {
        // Set before End is called, so a second close event or the destructor does not end the
        // record again, even when End fails.
        m_ended = true;
        // The result is ignored on purpose of closing: with a refused field the window still
        // closes, and the record ends with the values it last accepted.
        ReadControls();
        std::string message;
        if (!m_record.End(message)) m_prompts.Warn(message);
    }
    QWidget::closeEvent(event);
}
