/*
 * Gives the commands one Run method per dialog, as overrides of DialogHost, so that code holding a
 * DialogHost can put up a form without dealing with Qt widgets. The caller makes the dialog object
 * and passes it by reference, and it stays the caller's after the call. Methods returning bool
 * report an outcome; the void ones return no verdict. Between calls the host keeps just the
 * prompts and the parent window, and it owns neither.
 */
#pragma once

#include "app/DialogHost.h"

class QWidget;

namespace korvo {
class Prompts;
}

// The commands' dialogs as modal Qt forms over a parent window; refusals and folder pickers
// go through the prompts.
class QtDialogHost : public DialogHost {
public:
    // The prompts are bound once and cannot be exchanged later, so they must outlive the host. The
    // parent may start as null and be supplied afterwards through SetParent.
    QtDialogHost(korvo::Prompts& prompts, QWidget* parent = nullptr) : m_prompts(prompts), m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    bool RunImageProcSettings(CImageProcSettingsDlg& dialog) override;
    bool RunBatchConversion(CBatchFileConversionDlg& dialog) override;
    // files is a writable reference, so the list travels back through it while the bool carries
    // the outcome.
    bool RunOpenFileSet(CMyFileDialog& dialog, const std::string& folder, std::vector<std::string>& files) override;
    bool RunBalance(CBalanceImageDlg& dialog) override;
    bool RunRotate(CImageRotate& dialog) override;
    void RunImageStatistics(CImageStatDlg& dialog) override;
    bool RunHistogramAdjust(CDlgHistogramAdjust& dialog) override;
    bool RunFabricStats(CFabricStatsDlg& dialog, const korvo::Profile& profile) override;
    bool RunImageProperties(CImagePropertiesDlg& dialog) override;
    bool RunLayerDataSettings(LayerDataSettingsDlg& dialog) override;
    bool RunLayerDisplaySettings(LayerDisplaySettingsDlg& dialog) override;
    bool RunLayerSegments(LayerSegmentsDlg& dialog) override;
    void RunShapeEstimation(CShapeEstimationDlg& dialog) override;
    bool RunObjectDataSettings(ObjectDataSettingsDlg& dialog) override;
    bool RunFeatureSettings(FeatureSettingsDlg& dialog) override;
    bool RunDisplaySettings(CDisplaySettingsDlg& dialog) override;
    bool RunGridCreate(CGridCreateDlg& dialog) override;
    bool RunAddTruss(CAddTrussDlg& dialog) override;
    bool RunTrussMatProp(CTrussMatPropDlg& dialog) override;
    bool RunSetSelectedTo(CSetSelectedToDlg& dialog) override;
    bool RunGenerateTriangle(CGenerateTriangleDlg& dialog) override;
    bool RunTransformPatch(CTransformPatchDlg& dialog) override;
    bool RunTonusAdjust(CTonusAdjustRandomDlg& dialog) override;
    bool RunTransformEdge(CTransformEdgeDlg& dialog) override;
    bool RunConvertXYFace(CConvertXYFace2CellDlg& dialog) override;
    bool RunMekonVectors(CMekonDispVectorsDlg& dialog) override;
    bool RunMekonDisplay(CMekonDisplayDlg& dialog) override;
    bool RunZoom(CZoomDlg& dialog) override;
    bool RunSlideShowSettings(CSlideShowSettingsDlg& dialog) override;
    bool RunCroppingSettings(CCroppingSettingsDlg& dialog) override;
    // The dialog is const here, unlike in the other methods, so nothing can be written back
    // through it.
    void RunCameraSettings(const CCameraSettingsDlg& dialog) override;
    bool RunTrackParam(CTrackParamDlg& dialog) override;
    bool RunVoronoi2D(C2DVoronoiPropertyDlg& dialog) override;
    bool RunBatchProcess(CBatchProcessDlg& dialog) override;
    bool RunCalcStrainRates(CCalcStrainRatesDlg& dialog) override;
    bool RunAviSettings(CAviSettingsDlg& dialog) override;
    bool RunFileTree(FileTreeDlg& dialog) override;
    bool RunAviSummaries(CAviSummariesDlg& dialog) override;
    bool RunCircEpithelium(CCircEpitheliumDlg& dialog) override;
    bool RunQuadElements(CQuadElementsDlg& dialog) override;
    bool RunGen1DTruss(CGen1DTrussDlg& dialog) override;
    bool RunEpitheliumDisplay(CEpitheliumDisplayDlg& dialog) override;
    void RunMekonBatchProcessing(CMekonBatchProcessing& dialog) override;

private:
    korvo::Prompts& m_prompts;
    // A plain pointer that Qt does not reset when the window is destroyed; SetParent has to
    // replace it before then if the host is still to be used.
    QWidget* m_parent;
};
