/*
 * Builds the small dialogs that stand in front of the image records. The forms derived from
 * RecordForm just bind labelled widgets to members of m_edit in their constructors; reading,
 * checking and committing on OK are the base's work. The camera, statistics and file set dialogs
 * are laid out by hand: the first shows texts, the second measures through the live record, the
 * third checks a copy of the choices before it closes. A label is also the key by which a widget
 * or its text is looked up later, so a changed label must be changed in the lookups too.
 */
#include "app/ui/SmallImageForms.h"
#include "app/ui/FormKeys.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/FormText.h"
#include "platform/Prompts.h"

// The fields are bound to m_edit, the copy RecordForm has made before this body runs. Binding to
// `record` instead would write into the caller's record even when the form is then cancelled.
CroppingSettingsForm::CroppingSettingsForm(CCroppingSettingsDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm(record, tr("Image Cropping Settings"), prompts, parent) {
    AddCheck(tr("Use Fixed Aspect Ratio"), m_edit.m_bUseFixedAspectRatio);
    AddCheck(tr("Auto Correct Orientation"), m_edit.m_bAutoCorrectOrientation);
    AddReal(tr("Height"), m_edit.m_dHeight);
    AddReal(tr("Width"), m_edit.m_dWidth);
}

ImagePropertiesForm::ImagePropertiesForm(CImagePropertiesDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm(record, tr("Image Properties"), prompts, parent) {
    AddUnsigned(tr("Image Quality (JPEG)"), m_edit.m_nJpegQuality);
    // The position of a text is the value stored: "16 Bit Grayscale" is second, so choosing it
    // stores 1. Reordering the texts would change what existing values mean.
    AddChoice(tr("Convert To Type"), m_edit.m_nConvertToType,
              {tr("8 Bit Grayscale"), tr("16 Bit Grayscale"), tr("24 Bit RGB Color")});
    AddCheck(tr("LZW and Differencing"), m_edit.m_bLzw);
    // Bound to a string, so the record receives the text itself, such as "jpg", and not its index.
    // The texts are therefore left out of translation.
    AddTextList(tr("Files of Type"), m_edit.m_strFileType, {"tif", "jpg", "*"});
    AddCheck(tr("Scale Pixel Intensities To Full Range"), m_edit.m_bScaleToFullRange);
    AddCheck(tr("ApplyToAll and Save (Overwrite)"), m_edit.m_bApplyToAll);
}

ImageRotateForm::ImageRotateForm(CImageRotate& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm(record, tr("Rotate Image"), prompts, parent) {
    AddReal(tr("Degrees"), m_edit.m_fDegrees);
    AddCheck(tr("Keep Dimensions"), m_edit.m_bKeepDimensions);
}

ZoomForm::ZoomForm(CZoomDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm(record, tr("Zoom"), prompts, parent) {
    AddReal(tr("X Zoom Factor"), m_edit.m_fZoomX);
    AddReal(tr("YZoom Factor"), m_edit.m_fZoomY);
    AddCheck(tr("Proportional"), m_edit.m_bProportional);
    // The edits are found by label, so the connections come after the fields are added.
    // editingFinished comes on Enter and when the edit loses the focus, not at each keystroke, so
    // a half-typed factor is not copied.
    connect(XEdit(), &QLineEdit::editingFinished, this, [this] { LeftEdit(true); });
    connect(YEdit(), &QLineEdit::editingFinished, this, [this] { LeftEdit(false); });
}

// The cast is unchecked: the label must be spelt as in the constructor and must belong to a line
// edit. The same holds for "YZoom Factor", which has no space after the Y.
QLineEdit* ZoomForm::XEdit() const { return static_cast<QLineEdit*>(Field(tr("X Zoom Factor"))); }
QLineEdit* ZoomForm::YEdit() const { return static_cast<QLineEdit*>(Field(tr("YZoom Factor"))); }

// Brings both typed factors into m_edit, lets the record apply its rule for the side that was
// left, and shows the outcome. With "Proportional" on, X changed from 1 to 2 and Y still 1, the
// read gives 2 and 1, LeftXEdit copies the 2, and both edits then show 2.
void ZoomForm::LeftEdit(bool xEdit) {
    if (!ReadWidgets().isEmpty()) return;   // a text that is no number waits for OK's check
    if (xEdit)
        m_edit.LeftXEdit();
    else
        m_edit.LeftYEdit();
    WriteWidgets();
}

SlideShowSettingsForm::SlideShowSettingsForm(CSlideShowSettingsDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm(record, tr("SlideShow Settings"), prompts, parent) {
    AddReal(tr("Advance Every (Seconds)"), m_edit.m_fSeconds);
    // Both choices store the index of the text, here 0 for "Play Once" up to 2 for "Bowtie";
    // below, 0 is "Forward" and 1 "Backward".
    AddChoice(tr("Loop"), m_edit.m_nLoop, {tr("Play Once"), tr("Continuous"), tr("Bowtie")});
    AddChoice(tr("Direction"), m_edit.m_nDirection, {tr("Forward"), tr("Backward")});
}

AddTrussForm::AddTrussForm(CAddTrussDlg& record, korvo::Prompts* prompts, QWidget* parent)
    : RecordForm(record, tr("Add Truss Elements to Edges"), prompts, parent) {
    AddReal(tr("Constant Tonus Force"), m_edit.m_dTonusForce);
    AddReal(tr("K Kelvin"), m_edit.m_dKKelvin);
    AddReal(tr("C Kelvin"), m_edit.m_dCKelvin);
    AddReal(tr("K Maxwell"), m_edit.m_dKMaxwell);
    AddReal(tr("C Maxwell"), m_edit.m_dCMaxwell);
    AddReal(tr("Poisson's Ratio (nu)"), m_edit.m_dPoisson);
    AddCheck(tr("Only Add To Selected Edges"), m_edit.m_bOnlySelectedEdges);
}

namespace {

// The edit belongs to `parent`; the pointer returned is for looking it up and must not be deleted
// by the caller.
QLineEdit* ReadOnlyRow(QFormLayout* form, const QString& label, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setReadOnly(true);
    form->addRow(label, edit);
    return edit;
}

// Compares the whole label, as translated when the row was made, and takes the first match. An
// empty result can mean an unknown label or a row whose text is empty.
QString ShownIn(const std::vector<std::pair<QString, QLineEdit*>>& fields, const QString& label) {
    for (const auto& [name, edit] : fields)
        if (name == label) return edit->text();
    return {};
}

}  // namespace

// The record is read here and not kept: its texts are copied into the edits, so it need not
// outlive the form.
CameraSettingsForm::CameraSettingsForm(const CCameraSettingsDlg& r, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Camera Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const std::pair<QString, std::string> rows[] = {
        {tr("Camera"), r.m_strCamera},          {tr("Exposure (msec)"), r.m_strExposure},
        {tr("Gain"), r.m_strGain},              {tr("Offset"), r.m_strOffset},
        {tr("Binning"), r.m_strBinning},        {tr("Cooled"), r.m_strCooled},
        {tr("Horizontal Pixels/mm"), r.m_strXScale}, {tr("Vertical Pixels/mm"), r.m_strYScale},
        {tr("Lighting"), r.m_strLighting},      {tr("Light Setting 1"), r.m_strLight1},
        {tr("Light Setting 2"), r.m_strLight2}, {tr("Chamber Temp. (C)"), r.m_strTemperature}};
    for (const auto& [label, text] : rows)
        m_fields.emplace_back(label, ReadOnlyRow(form, label, QString::fromStdString(text), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    SetFormKeys(*this, buttons->button(QDialogButtonBox::Ok));
}

QString CameraSettingsForm::Shown(const QString& label) const { return ShownIn(m_fields, label); }

// Keeps a reference to the record and works on it directly, without a copy, so the record must
// outlive the form and "Close" takes nothing back.
ImageStatForm::ImageStatForm(CImageStatDlg& record, QWidget* parent) : QDialog(parent), m_record(record) {
    setWindowTitle(tr("Image Statistics"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Apply fills these rows by position, so the order here must match its list of values. They
    // show "0" until the first successful Apply.
    for (const QString& label : {tr("Min"), tr("Max"), tr("Mean"), tr("Variance"), tr("Median"), tr("Entropy"),
                                 tr("Burn Out (% > 95% white)"), tr("Black Out (% > 85% black)")})
        m_fields.emplace_back(label, ReadOnlyRow(form, label, "0", this));
    auto* applyRow = new QHBoxLayout;
    m_applyTo = new QButtonGroup(this);
    const QString choices[] = {tr("Selected Rectangle"), tr("Entire Image"), tr("Region inside Layer Data")};
    // The index serves as the button's id and is what Apply stores in m_nApplyTo, so the texts
    // must stay in the order of the record's constants.
    for (int k = 0; k < 3; ++k) {
        auto* button = new QRadioButton(choices[k], this);
        button->setEnabled(k != CImageStatDlg::kLayerRegion);
        m_applyTo->addButton(button, k);
        applyRow->addWidget(button);
    }
    // button() gives null for an id that no button has; then nothing is checked, and Apply falls
    // back to the selected rectangle.
    if (QAbstractButton* chosen = m_applyTo->button(record.m_nApplyTo)) chosen->setChecked(true);
    layout->addWidget(new QLabel(tr("Apply To"), this));
    layout->addLayout(applyRow);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(tr("Apply"), QDialogButtonBox::ApplyRole);
    QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    connect(apply, &QPushButton::clicked, this, &ImageStatForm::Apply);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    SetFormKeys(*this, apply);
    layout->addWidget(buttons);
}

// Stores the chosen area first, then measures. When the record refuses, the earlier figures stay
// on display.
void ImageStatForm::Apply() {
    m_record.m_nApplyTo = m_applyTo->checkedId() < 0 ? CImageStatDlg::kSelectedRectangle : m_applyTo->checkedId();
    if (!m_record.Apply()) return;
    const double values[] = {m_record.m_dMin,    m_record.m_dMax,     m_record.m_dMean,    m_record.m_dVariance,
                             m_record.m_dMedian, m_record.m_dEntropy, m_record.m_dBurnOut, m_record.m_dBlackOut};
    // The loop counts the rows but also indexes `values`, so both must keep the same length. The
    // flag is true for rows 0 and 1, Min and Max, and false from Mean on.
    for (std::size_t k = 0; k < m_fields.size(); ++k)
        m_fields[k].second->setText(QString::fromStdString(m_record.Text(values[k], k < 2)));
}

QString ImageStatForm::Shown(const QString& label) const { return ShownIn(m_fields, label); }

FileSetOpenForm::FileSetOpenForm(CMyFileDialog& record, korvo::Prompts& prompts, const QString& folder,
                                 const QString& filter, QWidget* parent)
    : QFileDialog(parent, tr("Open File Set"), folder, filter), m_record(record), m_prompts(prompts) {
    // The choices go below the picker, which needs Qt's own dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    auto* extra = new QWidget(this);
    auto* row = new QHBoxLayout(extra);
    m_openEvery = new QLineEdit(QString::number(record.m_nOpenEvery), extra);
    m_includeFirst = new QLineEdit(QString::number(record.m_nIncludeEveryFirst), extra);
    m_sortByDate = new QCheckBox(tr("Sort By Date"), extra);
    m_sortByDate->setChecked(record.m_bSortByDate != 0);
    m_centre = new QCheckBox(tr("Center Shift MekonData To Origin"), extra);
    m_centre->setChecked(record.m_bCentreModel != 0);
    row->addWidget(new QLabel(tr("Open Every"), extra));
    row->addWidget(m_openEvery);
    row->addWidget(new QLabel(tr("Selected File(s)"), extra));
    row->addWidget(new QLabel(tr("Include Every First"), extra));
    row->addWidget(m_includeFirst);
    row->addWidget(new QLabel(tr("File(s)"), extra));
    row->addWidget(m_sortByDate);
    row->addWidget(m_centre);
    // Rows count from 0, so rowCount() is the first free one: a grid with 4 rows gets the choices
    // in row 4, across its full width.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(extra, grid->rowCount(), 0, 1, grid->columnCount());
}

// Compares with the untranslated labels, whatever language the dialog shows.
QWidget* FileSetOpenForm::Field(const QString& label) const {
    if (label == "Open Every") return m_openEvery;
    if (label == "Include Every First") return m_includeFirst;
    if (label == "Sort By Date") return m_sortByDate;
    if (label == "Center Shift MekonData To Origin") return m_centre;
    return nullptr;
}

void FileSetOpenForm::SelectFiles(const QStringList& names) {
    if (names.size() == 1) {
        // selectFile leaves the name box alone while it has the focus, and selects in the list
        // only once the folder's listing (read on a thread of its own) has come: on a busy
        // machine OK then found nothing chosen. The name in the box is what OK reads.
        selectFile(names.front());
        if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) edit->setText(names.front());
        return;
    }
    // Several names go into the box in quotes, separated by spaces: a.tif and b.tif become "a.tif"
    // "b.tif". An empty list empties the box.
    QStringList quoted;
    for (const QString& name : names) quoted << '"' + name + '"';
    if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) edit->setText(quoted.join(' '));
}

// Both numbers are parsed before anything is stored, so a bad number leaves `into` untouched. A
// complaint from Validate comes after the values were stored, which is why accept passes a copy.
QString FileSetOpenForm::ReadChoices(CMyFileDialog& into) const {
    const auto every = ParseUnsigned(m_openEvery->text());
    const auto first = ParseUnsigned(m_includeFirst->text());
    if (!every || !first) return tr("Please enter a whole number of files.");
    into.m_nOpenEvery = *every;
    into.m_nIncludeEveryFirst = *first;
    into.m_bSortByDate = m_sortByDate->isChecked() ? 1 : 0;
    into.m_bCentreModel = m_centre->isChecked() ? 1 : 0;
    return QString::fromStdString(into.Validate());
}

void FileSetOpenForm::accept() {
    CMyFileDialog chosen = m_record;
    const QString complaint = ReadChoices(chosen);
    if (!complaint.isEmpty()) {
        m_prompts.Warn(complaint.toStdString());
        m_openEvery->setFocus();
        return;
    }
    // The record takes the choices before the base class closes the dialog, so that they are in
    // place when the caller continues.
    m_record = chosen;
    QFileDialog::accept();
}
