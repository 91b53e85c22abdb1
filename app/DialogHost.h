#pragma once

#include <string>
#include <vector>

class CBalanceImageDlg;
struct CMekonBatchProcessing;
class CMyFileDialog;
class CCameraSettingsDlg;
class CCroppingSettingsDlg;
class CSlideShowSettingsDlg;
class CZoomDlg;
class CAddTrussDlg;
struct CTransformPatchDlg;
struct CTonusAdjustRandomDlg;
struct CTransformEdgeDlg;
struct CConvertXYFace2CellDlg;
struct CMekonDispVectorsDlg;
struct CMekonDisplayDlg;
struct CTrussMatPropDlg;
struct CSetSelectedToDlg;
class CBatchFileConversionDlg;
class CDlgHistogramAdjust;
class CImageProcSettingsDlg;
class CImageRotate;
class CImageStatDlg;
class CShapeEstimationDlg;
struct CDisplaySettingsDlg;
struct CGridCreateDlg;
struct FeatureSettingsDlg;
struct ObjectDataSettingsDlg;
struct LayerDataSettingsDlg;
struct LayerDisplaySettingsDlg;
struct LayerSegmentsDlg;
struct CTrackParamDlg;
struct CBatchProcessDlg;
struct CCalcStrainRatesDlg;
class CAviSettingsDlg;
class FileTreeDlg;
class CAviSummariesDlg;
class C2DVoronoiPropertyDlg;
struct CCircEpitheliumDlg;
struct CQuadElementsDlg;
struct CGen1DTrussDlg;
struct CEpitheliumDisplayDlg;
class CFabricStatsDlg;
class CImagePropertiesDlg;
namespace korvo {
class Profile;
}
struct CGenerateTriangleDlg;

// Where the commands' dialogs run: the window layer shows each record in its form, tests
// answer from scripts. Each Run* edits the record and returns true for "OK"; false is
// "Cancel" (the record is then to be ignored). This base class has no windows: every dialog
// is dismissed.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    // "Image Processing Settings"; on true the form has already put its values in use
    // (CImageProcSettingsDlg::Ok).
    virtual bool RunImageProcSettings(CImageProcSettingsDlg&) { return false; }
    // "Open File Set": the picker with its extra choices, starting in `folder`; on true
    // `files` holds the selected paths in the picker's order.
    virtual bool RunOpenFileSet(CMyFileDialog&, const std::string& /*folder*/, std::vector<std::string>& /*files*/) {
        return false;
    }
    // "Batch Image Conversion".
    virtual bool RunBatchConversion(CBatchFileConversionDlg&) { return false; }
    // "Image Balance": the form applies every change as it is made; false after it has
    // restored the pixels (CBalanceImageDlg::Cancel).
    virtual bool RunBalance(CBalanceImageDlg&) { return false; }
    // "Rotate Image".
    virtual bool RunRotate(CImageRotate&) { return false; }
    // "Image Statistics": measures on "Apply" until "Close".
    virtual void RunImageStatistics(CImageStatDlg&) {}
    // "Change Image Pixel Values".
    virtual bool RunHistogramAdjust(CDlgHistogramAdjust&) { return false; }
    // "Layer Data Settings".
    virtual bool RunLayerDataSettings(LayerDataSettingsDlg&) { return false; }
    // "Display Settings" of a layer.
    virtual bool RunLayerDisplaySettings(LayerDisplaySettingsDlg&) { return false; }
    // "Layer Segments": true after its "Divide" (or "Add") has changed the layer.
    virtual bool RunLayerSegments(LayerSegmentsDlg&) { return false; }
    // "Shape Estimation", opened on a measured outline.
    virtual void RunShapeEstimation(CShapeEstimationDlg&) {}
    // "Object Data Settings".
    virtual bool RunObjectDataSettings(ObjectDataSettingsDlg&) { return false; }
    // "FeatureGrid Settings": stores into the grid while open, so Cancel keeps those stores.
    virtual bool RunFeatureSettings(FeatureSettingsDlg&) { return false; }
    // "Display Settings" of the digitised mesh.
    virtual bool RunDisplaySettings(CDisplaySettingsDlg&) { return false; }
    // "Create ObjectData Grid".
    virtual bool RunGridCreate(CGridCreateDlg&) { return false; }
    // "Add Truss Elements to Edges".
    virtual bool RunAddTruss(CAddTrussDlg&) { return false; }
    // "Truss Material Properties".
    virtual bool RunTrussMatProp(CTrussMatPropDlg&) { return false; }
    // "Set Selected Cells To".
    virtual bool RunSetSelectedTo(CSetSelectedToDlg&) { return false; }
    // "Generate Triangle Elements".
    virtual bool RunGenerateTriangle(CGenerateTriangleDlg&) { return false; }
    // "Transform " of a model patch.
    virtual bool RunTransformPatch(CTransformPatchDlg&) { return false; }
    // "Random Adjustment Factors".
    virtual bool RunTonusAdjust(CTonusAdjustRandomDlg&) { return false; }
    // "Transform Edges".
    virtual bool RunTransformEdge(CTransformEdgeDlg&) { return false; }
    // "Convert Coord and Face Files to Cell2D".
    virtual bool RunConvertXYFace(CConvertXYFace2CellDlg&) { return false; }
    // "Mekon Vectors": its "Update" applies the record at once (CMekonDispVectorsDlg::Update),
    // so a false return may follow updates that stay.
    virtual bool RunMekonVectors(CMekonDispVectorsDlg&) { return false; }
    // "Mekon Display Settings": its buttons act through the record's hooks while it is open.
    virtual bool RunMekonDisplay(CMekonDisplayDlg&) { return false; }
    // The zoom dialog of the two zoom factors.
    virtual bool RunZoom(CZoomDlg&) { return false; }
    // "SlideShow Settings".
    virtual bool RunSlideShowSettings(CSlideShowSettingsDlg&) { return false; }
    // "Image Cropping Settings".
    virtual bool RunCroppingSettings(CCroppingSettingsDlg&) { return false; }
    // "Tracking Parameters": true after OK with values that passed its check.
    virtual bool RunTrackParam(CTrackParamDlg&) { return false; }
    // "Batch Process": true after OK; the record says which kind was chosen.
    virtual bool RunBatchProcess(CBatchProcessDlg&) { return false; }
    // "Calculate Strain Rates".
    virtual bool RunCalcStrainRates(CCalcStrainRatesDlg&) { return false; }
    // "Open Time Set From MultiView": the folder tree and its three fields.
    virtual bool RunFileTree(FileTreeDlg&) { return false; }
    // "AVI Settings".
    virtual bool RunAviSettings(CAviSettingsDlg&) { return false; }
    // "Create AVI Summaries": its list buttons work while it is open ("Typical Settings"
    // writes the movie settings at once, "Generate" writes the list's movies); true for "OK".
    virtual bool RunAviSummaries(CAviSummariesDlg&) { return false; }
    // "Voronoi Interface": its "Generate" generates while it is open; true when it closed by
    // generating (Enter), false for "Cancel". The record's edits stay either way.
    virtual bool RunVoronoi2D(C2DVoronoiPropertyDlg&) { return false; }
    // "Generate Circular Epithelium": true after OK with settings that passed their check.
    virtual bool RunCircEpithelium(CCircEpitheliumDlg&) { return false; }
    // "Generate Quad Elements".
    virtual bool RunQuadElements(CQuadElementsDlg&) { return false; }
    // "Generate 1D Truss Elements".
    virtual bool RunGen1DTruss(CGen1DTrussDlg&) { return false; }
    // "Epithelium Display".
    virtual bool RunEpitheliumDisplay(CEpitheliumDisplayDlg&) { return false; }
    // "Camera Settings": read-only, only "OK".
    virtual void RunCameraSettings(const CCameraSettingsDlg&) {}
    // "Fabric Statistics"; its "Get" button reads the last clicked point from the profile.
    virtual bool RunFabricStats(CFabricStatsDlg&, const korvo::Profile&) { return false; }
    // "Image Properties".
    virtual bool RunImageProperties(CImagePropertiesDlg&) { return false; }
    // "Mekon Batch Processing": its buttons run the record's work while it stays open; OK and
    // Cancel only close it.
    virtual void RunMekonBatchProcessing(CMekonBatchProcessing&) {}
};
