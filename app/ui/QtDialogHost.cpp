/*
 * Shows records of settings as modal Qt forms and reports how the user closed them. Each method
 * builds its form on the stack with m_parent as parent, runs exec and lets the form go on return,
 * so no form outlives its call and m_parent must stay alive while one is open. Records with a few
 * plain fields get them here, one call per row, on a RecordForm; the others have a form class of
 * their own. A bool result is true only for an accepted form, and methods without a result serve
 * forms whose way of closing does not matter to the caller.
 */
#include "app/ui/BatchProcessingForm.h"
#include "app/ui/TrackingForms.h"
#include "app/ui/QtDialogHost.h"

#include "app/ui/FormText.h"

#include "app/VoronoiDialogs.h"
#include "app/ui/VoronoiForms.h"
#include "app/ui/GeneratorForms.h"

#include "app/CDlgHistogramAdjust.h"
#include "app/ModelEditDialogs.h"
#include "app/ui/RecordForm.h"
#include "app/ui/AviForms.h"
#include "app/ui/BalanceImageForm.h"
#include "app/ui/FileTreeForm.h"
#include "app/ui/BatchConversionForm.h"
#include "app/ui/DigitizingForms.h"
#include "app/ui/ImageProcSettingsForm.h"
#include "app/ui/ModelToolForms.h"
#include "app/ui/SmallImageForms.h"
#include "app/ui/MeshToolForms.h"
#include "app/ui/TriangleMeshForm.h"

bool QtDialogHost::RunImageProcSettings(CImageProcSettingsDlg& dialog) {
    ImageProcSettingsForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunBatchConversion(CBatchFileConversionDlg& dialog) {
    BatchConversionForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunBalance(CBalanceImageDlg& dialog) {
    BalanceImageForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;   // a rejected form has put the pixels back
}

bool QtDialogHost::RunRotate(CImageRotate& dialog) {
    ImageRotateForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

// Returns nothing because the form only has to be shown; closing it in one way or another makes no
// difference to the caller. It also gets no prompts, only the record and the parent window.
void QtDialogHost::RunImageStatistics(CImageStatDlg& dialog) {
    ImageStatForm form(dialog, m_parent);
    form.exec();
}

bool QtDialogHost::RunHistogramAdjust(CDlgHistogramAdjust& dialog) {
    // The fields are tied to form.Edited(), the record the form works on, and not to the dialog
    // argument. The other forms put together in this way follow the same rule, and a field added
    // later should too.
    RecordForm<CDlgHistogramAdjust> form(dialog, QObject::tr("Change Image Pixel Values"), &m_prompts, m_parent);
    form.AddUnsigned(QObject::tr("Low Pixel Value"), form.Edited().m_nLow);
    form.AddUnsigned(QObject::tr("High Pixel Value"), form.Edited().m_nHigh);
    form.AddUnsigned(QObject::tr("New Pixel Value"), form.Edited().m_nNew);
    // The texts carry no values of their own: a choice is known by its position in the list.
    // Changing their order would change what a stored m_nApplyTo means to the code that acts on
    // it.
    form.AddChoice(QObject::tr("Apply To"), form.Edited().m_nApplyTo,
                   {QObject::tr("Selected Rectangle"), QObject::tr("Entire Image"), QObject::tr("Region inside Layer Data")});
    form.AddCheck(QObject::tr("Apply to All Images and Save (Overwrite)"), form.Edited().m_bApplyToAllAndSave);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunLayerDataSettings(LayerDataSettingsDlg& dialog) {
    LayerDataSettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunLayerDisplaySettings(LayerDisplaySettingsDlg& dialog) {
    LayerDisplaySettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunLayerSegments(LayerSegmentsDlg& dialog) {
    LayerSegmentsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

// The result of exec is dropped, so the caller cannot tell OK from Cancel and must not make later
// steps depend on it.
void QtDialogHost::RunShapeEstimation(CShapeEstimationDlg& dialog) {
    ShapeEstimationForm form(dialog, m_prompts, {}, m_parent);
    form.exec();
}

bool QtDialogHost::RunObjectDataSettings(ObjectDataSettingsDlg& dialog) {
    ObjectDataSettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunFeatureSettings(FeatureSettingsDlg& dialog) {
    FeatureSettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunDisplaySettings(CDisplaySettingsDlg& dialog) {
    DisplaySettingsForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunGridCreate(CGridCreateDlg& dialog) {
    GridCreateForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunAddTruss(CAddTrussDlg& dialog) {
    AddTrussForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunTrussMatProp(CTrussMatPropDlg& dialog) {
    RecordForm<CTrussMatPropDlg> form(dialog, QObject::tr(CTrussMatPropDlg::kTitle), &m_prompts, m_parent);
    // In the loop below one index picks both the label and the text, so the order of display can
    // change without a caption ending up beside another value. With 5 in second place, kLabels[5]
    // is shown second and still edits m_Text[5].
    CTrussMatPropDlg& d = form.Edited();
    // Shown as the materials dialog lays them out: the tonus and its time coefficient first.
    for (int i : {0, 5, 1, 2, 3, 4}) form.AddText(QObject::tr(CTrussMatPropDlg::kLabels[i]), d.m_Text[i]);
    form.AddChoice(QString(), d.m_Choice, {QObject::tr(CTrussMatPropDlg::kSet), QObject::tr(CTrussMatPropDlg::kIncrement)});
    form.AddReadOnly(QString(), CTrussMatPropDlg::kNote);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunSetSelectedTo(CSetSelectedToDlg& dialog) {
    RecordForm<CSetSelectedToDlg> form(dialog, QObject::tr(CSetSelectedToDlg::kTitle), &m_prompts, m_parent);
    CSetSelectedToDlg& d = form.Edited();
    form.AddColour(QObject::tr("Color"), d.m_Colour);
    form.AddText(QObject::tr("Cell Type"), d.m_CellType);
    // Comes after both fields are added and before exec, so that the width is settled on the
    // complete form before it shows.
    FitWidthToTitle(form);   // two short fields: the title is the widest thing
    return form.exec() == QDialog::Accepted;
}

// No field depends on another here: the magnitude can be edited whether or not random shifting is
// ticked, so code using the record has to look at m_RandomShift before it applies m_Magnitude.
bool QtDialogHost::RunTransformPatch(CTransformPatchDlg& dialog) {
    RecordForm<CTransformPatchDlg> form(dialog, QObject::tr(CTransformPatchDlg::kTitle), &m_prompts, m_parent);
    CTransformPatchDlg& d = form.Edited();
    form.AddReal(QObject::tr("X Factor"), d.m_XFactor);
    form.AddReal(QObject::tr("Y Factor"), d.m_YFactor);
    form.AddReal(QObject::tr("Degrees CCW"), d.m_Degrees);
    form.AddInt(QObject::tr("Ref. Node ID"), d.m_RefNode);
    form.AddReal(QObject::tr("X"), d.m_X);
    form.AddReal(QObject::tr("Y"), d.m_Y);
    form.AddCheck(QObject::tr("Random Node Shifting"), d.m_RandomShift);
    form.AddReal(QObject::tr("+- Magnitude"), d.m_Magnitude);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunConvertXYFace(CConvertXYFace2CellDlg& dialog) {
    ConvertXYFaceForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

// False does not mean that nothing changed. The form's Update button and its colour fields act
// while it is open, and Cancel keeps what they did.
bool QtDialogHost::RunMekonVectors(CMekonDispVectorsDlg& dialog) {
    MekonVectorsForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

// The buttons of this form run record actions such as Apply and Export while it is still open, so
// those may already have taken effect when false is returned. The result only tells how the form
// was closed in the end.
bool QtDialogHost::RunMekonDisplay(CMekonDisplayDlg& dialog) {
    MekonDisplayForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

// Three adjustments share one record, each in its own group and with its own Apply ticks. They are
// chosen independently, so an accepted form may ask for several of them at once, or for none.
bool QtDialogHost::RunTonusAdjust(CTonusAdjustRandomDlg& dialog) {
    RecordForm<CTonusAdjustRandomDlg> form(dialog, QObject::tr(CTonusAdjustRandomDlg::kTitle), &m_prompts, m_parent);
    CTonusAdjustRandomDlg& d = form.Edited();
    form.StartGroup(QObject::tr("Random Adjustment"), 1);
    form.AddCheck(QObject::tr("Apply To Tonus"), d.m_ApplyToTonus);
    form.AddCheck(QObject::tr("Apply To Viscosity (mu)"), d.m_ApplyToViscosity);
    form.AddInt(QObject::tr("Seed Number"), d.m_Seed);
    form.AddReal(QObject::tr("Mean"), d.m_Mean);
    form.AddReal(QObject::tr("Standard Deviation"), d.m_StdDev);
    // The position in the list is what selects the distribution, so normal has to stay first and
    // log-normal second, in line with the values m_Distribution takes elsewhere.
    form.AddChoice(QString(), d.m_Distribution,
                   {QObject::tr("Normal Distribution"), QObject::tr("Log-Normal Distribution")});
    form.AddNote(QObject::tr(CTonusAdjustRandomDlg::kNote));
    form.StartGroup(QObject::tr("Tonus Adjustment based on Edge Orientation"), 1);
    form.AddCheck(QObject::tr("Apply Orientation"), d.m_ApplyOrientation);
    form.AddReal(QObject::tr("Edge Orientation (Degrees) (0 = horizontal, 90 = vertical)"), d.m_Orientation);
    form.AddReal(QObject::tr("+- Tolerance (Degrees)"), d.m_Tolerance);
    form.AddReal(QObject::tr("Adjustment Factor"), d.m_OrientationFactor);
    form.StartGroup(QObject::tr("Set Tonus Adjustment of Selected Edges"), 1);
    form.AddCheck(QObject::tr("Apply Selected"), d.m_ApplySelected);
    form.AddReal(QObject::tr("Selected Adjustment Factor"), d.m_SelectedFactor);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunTransformEdge(CTransformEdgeDlg& dialog) {
    RecordForm<CTransformEdgeDlg> form(dialog, QObject::tr(CTransformEdgeDlg::kTitle), &m_prompts, m_parent);
    CTransformEdgeDlg& d = form.Edited();
    form.StartGroup(QObject::tr("Vertical Edges"), 1);
    form.AddReal(QObject::tr("New Edge Length"), d.m_NewLength);
    form.AddReal(QObject::tr("Angle Tolerance (Degrees)"), d.m_Tolerance);
    form.AddNote(QObject::tr(CTransformEdgeDlg::kNote));
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunFileTree(FileTreeDlg& dialog) {
    FileTreeForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunAviSettings(CAviSettingsDlg& dialog) {
    AviSettingsForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunAviSummaries(CAviSummariesDlg& dialog) {
    AviSummariesForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunZoom(CZoomDlg& dialog) {
    ZoomForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunSlideShowSettings(CSlideShowSettingsDlg& dialog) {
    SlideShowSettingsForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunCroppingSettings(CCroppingSettingsDlg& dialog) {
    CroppingSettingsForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

// The record is const and no result is returned: this form shows the camera settings and gives the
// caller nothing to take back.
void QtDialogHost::RunCameraSettings(const CCameraSettingsDlg& dialog) {
    CameraSettingsForm form(dialog, m_parent);
    form.exec();
}

// Fills files with the chosen paths and returns true, or returns false with files untouched, so a
// caller can keep an earlier list when the user cancels. In the filter text, two semicolons
// separate the entries and the patterns in brackets decide which names are listed.
bool QtDialogHost::RunOpenFileSet(CMyFileDialog& dialog, const std::string& folder, std::vector<std::string>& files) {
    FileSetOpenForm form(dialog, m_prompts, QString::fromStdString(folder),
                         QObject::tr("All Korvo Files (*.txt *.tif *.jpg);;Image Files (*.tif *.jpg);;"
                                     "Mekon Files (*.txt);;TIFF Files (*.F *.tif);;JPEG Files (*.jpg)"),
                         m_parent);
    // A name typed without an extension gets this one, so that typing stack stands for stack.F.
    form.setDefaultSuffix("F");
    if (form.exec() != QDialog::Accepted) return false;
    // Emptied only once the form is accepted: the new selection replaces the old list instead of
    // being added to it.
    files.clear();
    for (const QString& path : form.selectedFiles()) files.push_back(path.toStdString());
    return true;
}

bool QtDialogHost::RunTrackParam(CTrackParamDlg& dialog) {
    TrackParamForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunVoronoi2D(C2DVoronoiPropertyDlg& dialog) {
    VoronoiPropertyForm form(dialog, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunBatchProcess(CBatchProcessDlg& dialog) {
    BatchProcessForm form(dialog, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunCalcStrainRates(CCalcStrainRatesDlg& dialog) {
    CalcStrainRatesForm form(dialog, m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunCircEpithelium(CCircEpitheliumDlg& dialog) {
    CircEpitheliumForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

// The form does its work while it is open, through the record and the prompts it is given, so
// there is no answer to pass on once it closes.
void QtDialogHost::RunMekonBatchProcessing(CMekonBatchProcessing& dialog) {
    BatchProcessingForm form(dialog, &m_prompts, m_parent);
    form.exec();
}

bool QtDialogHost::RunQuadElements(CQuadElementsDlg& dialog) {
    RecordForm<CQuadElementsDlg> form(dialog, QObject::tr(CQuadElementsDlg::kTitle), &m_prompts, m_parent);
    CQuadElementsDlg& d = form.Edited();
    form.AddReal(QObject::tr("Width"), d.m_Width);
    form.AddInt(QObject::tr("XBays"), d.m_XBays);
    form.AddReal(QObject::tr("Height"), d.m_Height);
    form.AddInt(QObject::tr("YBays"), d.m_YBays);
    return form.exec() == QDialog::Accepted;
}

// Describes two rows of segments, one group each. Only the second offset can be edited; the first
// is shown as plain text, taken once while the form is built.
bool QtDialogHost::RunGen1DTruss(CGen1DTrussDlg& dialog) {
    RecordForm<CGen1DTrussDlg> form(dialog, QObject::tr(CGen1DTrussDlg::kTitle), &m_prompts, m_parent);
    CGen1DTrussDlg& d = form.Edited();
    form.StartGroup(QObject::tr("1"), 2);
    form.AddInt(QObject::tr("Num Segments 1"), d.m_NumSegments1);
    form.AddReal(QObject::tr("Segment Length 1"), d.m_SegmentLength1);
    // For a floating-point offset, std::to_string writes six decimals and the first three
    // characters keep one digit, the point and one decimal: 0.000000 is shown as 0.0 and 2.500000
    // as 2.5.
    form.AddReadOnly(QObject::tr("Offset 1"), std::to_string(d.m_Offset1).substr(0, 3));
    form.StartGroup(QObject::tr("2"), 2);
    form.AddInt(QObject::tr("Num Segments 2"), d.m_NumSegments2);
    form.AddReal(QObject::tr("Segment Length 2"), d.m_SegmentLength2);
    form.AddReal(QObject::tr("Offset 2"), d.m_Offset2);
    return form.exec() == QDialog::Accepted;
}

// Five independent ticks, one for each part of the drawing; any mix of them is accepted, including
// none.
bool QtDialogHost::RunEpitheliumDisplay(CEpitheliumDisplayDlg& dialog) {
    RecordForm<CEpitheliumDisplayDlg> form(dialog, QObject::tr(CEpitheliumDisplayDlg::kTitle), &m_prompts, m_parent);
    CEpitheliumDisplayDlg& d = form.Edited();
    form.AddCheck(QObject::tr("Yolk"), d.m_ShowYolk);
    form.AddCheck(QObject::tr("Cytoplasm"), d.m_ShowCytoplasm);
    form.AddCheck(QObject::tr("Layers"), d.m_ShowLayers);
    form.AddCheck(QObject::tr("Vitelline membrane"), d.m_ShowVitelline);
    form.AddCheck(QObject::tr("Cell membranes"), d.m_ShowCellMembranes);
    return form.exec() == QDialog::Accepted;
}

// The profile is handed on because the form's Get button passes it to the record on each click.
// The form keeps only a reference, which holds good since the form ends with this call.
bool QtDialogHost::RunFabricStats(CFabricStatsDlg& dialog, const korvo::Profile& profile) {
    FabricStatsForm form(dialog, profile, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunImageProperties(CImagePropertiesDlg& dialog) {
    ImagePropertiesForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}

bool QtDialogHost::RunGenerateTriangle(CGenerateTriangleDlg& dialog) {
    TriangleMeshForm form(dialog, &m_prompts, m_parent);
    return form.exec() == QDialog::Accepted;
}
