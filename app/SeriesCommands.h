#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CImageEntry;
class CKorvoDoc;
class CommandRegistry;

// The conversions between the current image's digitisation and its engine model, and the
// commands that run one job over every file of the document's set ("(All Images)", "(All
// Files)"): each file is loaded into a scratch entry of its own (the document's entries and
// its current image are never touched), on a worker under the progress window. Cancel stops
// between files and keeps what was done. A file that cannot be loaded, or lacks what the job
// needs, is named and skipped; any failure is told and ends without the closing beep.
void BindSeriesCommands(CommandRegistry& registry);

// Model file names made from a digitisation path (the ".O" dropped), changing the file name
// only, never a folder: "Convert ObjectData to Cell2D" turns the name's first '.' into '_'
// ("d.x/e1.t05.O" -> "d.x/e1_t05"); "Export to MekonData" cuts the name at its last '.'
// ("d.x/e1.t05.O" -> "d.x/e1").
std::string ModelNameForCell2D(const std::string& objectDataPath);
std::string ModelNameForExport(const std::string& objectDataPath);

// The digitisation file of a model: its "OutputVectorsToObjectData" path when that is on (a
// relative one taken from the model's folder), else "ObjectData/<name>.O" beside the model
// file, the name cut at its last '.'. `modelFile`, when given, stands for the model's file (a
// model made in the window is no file; CKorvoDoc::ModelOutputFile).
class CMekonData;
std::string DigitisationPathOfModel(const CMekonData& model, const std::string& modelFile = {});

// The outcome of a run over a set of files.
struct SeriesRun {
    int total = 0;                       // files in the set
    int done = 0;                        // files whose job went through
    int reached = 0;                     // files handled (done or not) before the end or Cancel
    bool cancelled = false;
    std::vector<std::string> failures;   // one line per file or table not done, naming it
    std::vector<std::string> notes;      // what the user must know of files loaded (a key their name cannot give)
};

// Loads one file of a set into a new scratch entry without changing the document: a model
// file gives its model; an image its digitisation (when its ".O" exists), its file-set keys,
// its pixels when `pixels`, and its model when the application loads image models. Null, with
// the reason naming the file, when it cannot be loaded.
std::unique_ptr<CImageEntry> LoadSeriesEntry(const CKorvoDoc& doc, const std::string& path, bool pixels,
                                             std::string& error);

// "Convert Cell2D to ObjectData", "Convert ObjectData to Cell2D", "Export to MekonData (This
// Image)": false when nothing was done or something failed (told).
bool ConvertCell2DToObjectData(CKorvoDoc& doc);
bool ConvertObjectDataToCell2D(CKorvoDoc& doc);
bool ExportToMekonDataThisImage(CKorvoDoc& doc);

// The series commands; each returns what it did (also told in the output window).
// `passOver`: the images (by path) whose digitisation holds no polygon on purpose, as the
// empty slices a grouping kept in place: named in one output line, not refused.
SeriesRun ExportToMekonDataAll(CKorvoDoc& doc, const std::set<std::string>& passOver = {});
SeriesRun ConvertCell2DToObjectDataAll(CKorvoDoc& doc);
SeriesRun ExportCsvAllFiles(CKorvoDoc& doc);
SeriesRun CheckAndFixMeshesAll(CKorvoDoc& doc, bool shapeNodesOnMediumEdgesOnly);
SeriesRun MeshToTractionAll(CKorvoDoc& doc);
// "Get Edge Pixel Intensities" with the box's half width and the reduction at each end.
SeriesRun EdgePixelIntensitiesAll(CKorvoDoc& doc, double span, double reduction);
// "Compare Left-Right (All Files)" and "Compare Mesh1-Mesh2 (All Files)" (the second series is
// the set of the other open document, which must hold at least as many files): the ratio is
// written to the output window, or "no data to compare" when nothing was compared. `ratio`
// (may be null) takes it.
SeriesRun CompareLeftRightAll(CKorvoDoc& doc, double angleDegrees, double* ratio);
SeriesRun CompareMesh1Mesh2All(CKorvoDoc& doc, double angleDegrees, double* ratio);

// "Define Selected Nodes As Apical" (5) and "... As Basal" (6): the selected points of the
// current image take the label; nothing is saved.
void DefineSelectedNodes(CKorvoDoc& doc, int label);
// Digitisation edits of every file, each written back to its ".O": synchronised to the current
// image's digitisation (its own file left alone), multi-edges equi-spaced, quadrilaterals
// adjusted to their reference areas, triplets aligned to the junctions (the junction fit 3 and
// the tangent choice 2 stay set afterwards). A digitisation operation's message is the
// failure of that file.
SeriesRun SyncToThisObjectDataAll(CKorvoDoc& doc);
SeriesRun EquiSpaceMultiEdgesAll(CKorvoDoc& doc);
SeriesRun AdjustPolygonsToArea0All(CKorvoDoc& doc);
SeriesRun AdjustAllTangents(CKorvoDoc& doc);
// "Delete Selected Elements (All)": the current model's selected element ids deleted from
// every model of the set, each saved into "DeletedElements" beside the current model.
SeriesRun DeleteSelectedElementsAll(CKorvoDoc& doc);
// "Import Kalman Matlab Result": line i of "Kalman.txt" beside the current model gives model i
// its edges' and then its Cell2Ds' Special1, each model saved into "KalmanResult". The result
// file and any other file of the set that holds no model are no models of the set: they take
// no line and are named. A line of the wrong length, or none, leaves that model's values as
// they were and is named.
SeriesRun ImportKalmanResult(CKorvoDoc& doc);
// "Apply Radial Division Factor (All Files)": the first model's edges get their division factors
// from the cells' radial values; every other model's edges take those of the first model's
// edge of the same id. Each model is written as its snapshot, under a name of its own when
// another model of the set took its snapshot name.
SeriesRun ApplyRadialDivisionFactorAll(CKorvoDoc& doc);
// "Convert Watershed To Cell2D (All Images)": every image of the set, read as a label image,
// becomes a Cell2D model repaired into the folder "MekonSlices" beside it.
SeriesRun ConvertWatershedToCell2DAll(CKorvoDoc& doc, double maxSegmentLength);
// The slice-stack commands: "Group Cells Across Slices" (the models of the set, each written as
// its snapshot), "Group Cells Across Slices (All Images)" (the digitisations, written back, then
// every image's model made from its digitisation), "Convert to CellPE3D Model", "Create
// Triplets" (with a multi-channel navigator the slices of the current time point) and "Output
// Special Hack (All)" (the stacked and exploded 3-D views, slices 7.3 apart). Create Triplets
// closes with what it made: the digitisations written with their triplet counts, the result
// file of the inference with the tensions it leaves undetermined, and what failed; `done`
// counts the digitisations written.
SeriesRun GroupCellsAcrossSlicesModels(CKorvoDoc& doc, double spacing);
SeriesRun GroupCellsAcrossSlicesDigitisations(CKorvoDoc& doc, double spacing);
SeriesRun ConvertToCellPE3DModelAll(CKorvoDoc& doc, double spacing);
SeriesRun CreateTripletsAll(CKorvoDoc& doc, double scale);
SeriesRun OutputSpecialHackAll(CKorvoDoc& doc);
// "Batch Processing": the dialog of the Voronoi series and the model-file batch.
void OpenBatchProcessing(CKorvoDoc& doc);

namespace KorvoCommandId {
inline constexpr int kConvertCell2DToObjectData = 32936;
inline constexpr int kConvertObjectDataToCell2D = 32939;
inline constexpr int kExportToMekonDataThisImage = 32949;
inline constexpr int kExportToMekonDataAll = 32951;
inline constexpr int kExportCsvAllFiles = 32983;
inline constexpr int kConvertCell2DToObjectDataAll = 32996;
inline constexpr int kCheckAndFixMeshes = 33008;
inline constexpr int kMeshToTractionAll = 33021;
inline constexpr int kGetEdgePixelIntensities = 32997;
inline constexpr int kCompareLeftRight = 32998;
inline constexpr int kCompareMesh1Mesh2 = 32999;
inline constexpr int kDefineSelectedNodesApical = 32972;
inline constexpr int kDefineSelectedNodesBasal = 32973;
inline constexpr int kSyncToThisObjectDataAll = 32974;
inline constexpr int kEquiSpaceMultiEdgesAll = 32975;
inline constexpr int kAdjustPolygonsToArea0All = 32979;
inline constexpr int kAdjustAllTangents = 33059;
inline constexpr int kDeleteSelectedElementsAll = 33010;
inline constexpr int kImportKalmanResult = 33011;
inline constexpr int kConvertWatershedToCell2DAll = 33000;
inline constexpr int kGroupCellsAcrossSlicesArray = 33020;
inline constexpr int kConvertSlicesTo3DModel = 32991;
inline constexpr int kConvertToCellPE3DModel = 33036;
inline constexpr int kCreateTriplets = 33060;
inline constexpr int kOutputSpecialHack = 33043;
inline constexpr int kApplyRadialDivisionFactorAll = 32982;
inline constexpr int kBatchProcessing = 32924;
}  // namespace KorvoCommandId
