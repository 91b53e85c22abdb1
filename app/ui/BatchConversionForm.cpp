/*
 * Lays out the options of a file conversion as rows bound to the record and adds two folder
 * pickers to the button row. The accessors find controls again by their label, and one check box
 * decides whether the destination controls can be used. The pickers write to the edits, not to the
 * record.
 */
#include "app/ui/BatchConversionForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Prompts.h"

BatchConversionForm::BatchConversionForm(CBatchFileConversionDlg& record, korvo::Prompts& prompts, QWidget* parent)
    : RecordForm(record, tr("Batch Image Conversion"), &prompts, parent), m_prompts(prompts) {
    CBatchFileConversionDlg& r = m_edit;
    const QStringList types = {tr("TIFF files (*.tiff)"), tr("JPEG files (*.jpeg)")};
    AddText(tr("Source Folder"), r.m_strSourceFolder);
    // The input list is the output list plus one entry, so indexes 0 and 1 mean the same type in
    // both, and 2 means all images, which is no format to write.
    AddList(tr("Convert Images of Type"), r.m_nInputType, types + QStringList{tr("All Image Files")});
    AddCheck(tr("Include Sub Directories"), r.m_bIncludeSubFolders);
    AddCheck(tr("Same As Source"), r.m_bSameAsSource);
    AddText(tr("Destination Folder"), r.m_strDestinationFolder);
    AddCheck(tr("Keep Sub Folder Structure"), r.m_bKeepSubFolderStructure);
    AddCheck(tr("Overwrite Existing Files"), r.m_bOverwriteExisting);
    AddText(tr("Filename Suffix"), r.m_strSuffix);
    AddList(tr("Type"), r.m_nOutputType, types);
    AddUnsigned(tr("Jpeg Quality (0-100)"), r.m_nJpegQuality);
    AddCheck(tr("TIFF: LZW + Differencing"), r.m_bLzwCompression);
    AddList(tr("Image Binning"), r.m_nBinning, {"1", "2", "3"});
    AddCheck(tr("Convert to 8 Bit Grayscale"), r.m_bConvertTo8BitGrey);
    AddCheck(tr("Auto Balance"), r.m_bAutoBalance);
    AddCheck(tr("Equalize Histogram"), r.m_bEqualizeHistogram);
    AddCheck(tr("Sharpen Filter"), r.m_bSharpen);
    AddCheck(tr("Smooth Filter"), r.m_bSmooth);
    AddCheck(tr("Median Filter"), r.m_bMedian);
    MainLayout()->insertWidget(1, new QLabel(tr("NOTE:  Image Preprocessing Filters Will Be Applied"), this));

    // The action role neither accepts nor rejects, so browsing leaves the dialog open.
    m_browseSource = Buttons()->addButton(tr("Browse Source..."), QDialogButtonBox::ActionRole);
    m_browseDestination = Buttons()->addButton(tr("Browse Destination..."), QDialogButtonBox::ActionRole);
    connect(m_browseSource, &QPushButton::clicked, this, &BatchConversionForm::BrowseSource);
    connect(m_browseDestination, &QPushButton::clicked, this, &BatchConversionForm::BrowseDestination);
    connect(SameAsSourceBox(), &QCheckBox::toggled, this, &BatchConversionForm::UpdateDestination);
    // toggled is sent only on a change, so the state the box starts with has to be applied once by
    // hand.
    UpdateDestination();
}

// The lookup uses the translated label, which must stay the same as in the constructor's Add call.
// The cast is unchecked, so the row must also remain a text row.
QLineEdit* BatchConversionForm::SourceEdit() const { return static_cast<QLineEdit*>(Field(tr("Source Folder"))); }
QLineEdit* BatchConversionForm::DestinationEdit() const {
    return static_cast<QLineEdit*>(Field(tr("Destination Folder")));
}
QCheckBox* BatchConversionForm::SameAsSourceBox() const { return static_cast<QCheckBox*>(Field(tr("Same As Source"))); }

// Disabling leaves the folder text and the check mark in place, so they are back in use when the
// box is cleared.
void BatchConversionForm::UpdateDestination() {
    const bool enabled = !SameAsSourceBox()->isChecked();
    DestinationEdit()->setEnabled(enabled);
    m_browseDestination->setEnabled(enabled);
    Field(tr("Keep Sub Folder Structure"))->setEnabled(enabled);
}

void BatchConversionForm::BrowseSource() {
    const auto folder = m_prompts.ChooseFolder("Select Source Directory", SourceEdit()->text().toStdString());
    // A cancelled picker or an empty path keeps the folder shown.
    if (folder && !folder->empty()) SourceEdit()->setText(QString::fromStdString(folder->string()));
}

void BatchConversionForm::BrowseDestination() {
    const auto folder =
        m_prompts.ChooseFolder("Select Destination Directory", DestinationEdit()->text().toStdString());
    if (folder && !folder->empty()) DestinationEdit()->setText(QString::fromStdString(folder->string()));
}
