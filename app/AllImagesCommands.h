#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

class CKorvoDoc;
class CMekonData;
class DerivedNames;
class CommandRegistry;

// The document's commands over every image of its set: "Export Selected Points to Excel" and
// "Export to CSV (All Images)"; "Generate Triangle Mesh" (CGenerateTriangleDlg.h);
// "Group Cells Across Slices (All Images)" is registered here and bound with the other set-wide
// commands (SeriesCommands.h).
void BindAllImagesCommands(CommandRegistry& registry);

// The image files an all-images command visits: in navigation mode every file of the set as
// the navigator lists it, otherwise the full path of every entry in list order. The files the
// stack commands write under fixed names beside their slices (IsStackOutputName) are no files
// of a navigated set unless the document shows them; those left out are added to `passedOver`.
std::vector<std::string> AllImageFiles(const CKorvoDoc& doc, std::vector<std::string>* passedOver = nullptr);

// "SlicesView3D.txt", "SlicesExplodeView3D.txt", "formpts.txt", "voronoi3D.txt",
// "CellGroupingLog.txt" and their time snapshots, in any case.
bool IsStackOutputName(const std::string& fileName);

// The model file names the watershed conversions ("Convert Watershed To Cell2D", of one image
// or of them all, and the Digitizing Tool's) give the images of the set (AllImageFiles). The
// repaired model of an image goes into "MekonSlices" beside it, where other documents of its
// folder write theirs as well: the conversion of an image of the same name with another
// extension or of another series, the repair of a model file beside it by "Check And Fix
// Meshes". The names are chosen among every such file of the set's folders, whatever the
// document or the order: two images whose names differ only by "C1"/"C4" keep their own names
// (CCheckFixMesh::WrittenPaths), and an image whose repaired model another file of its folder
// would write to the same file is named after its whole file name ("cells.tif.txt"), with a
// note; where that name is taken as well, the image is refused before anything is written.
// In multi-channel mode the other channels of the set's files, and their model, are the set's
// own, not other documents.
class ConvertedModelNames {
public:
    explicit ConvertedModelNames(const CKorvoDoc& doc);

    // For CCheckFixMesh::SetCommandModels: the model names of every file the names are chosen
    // among.
    const std::vector<std::string>& CommandModels() const { return m_commandModels; }

    // The model file name of `image` (`current`, the name of its model now, is kept when it
    // names a model file and nothing else writes its repaired model's file). "" when refused,
    // `why` saying why, naming the files; `note` is set when the whole file name is given.
    std::string NameFor(const std::string& image, const std::string& current, std::string& note,
                        std::string& why) const;

private:
    struct Claim {
        std::string file;    // a file of the set's folders
        std::string model;   // the model name its conversion or repair starts from
    };
    std::vector<Claim> m_claims;
    std::vector<std::string> m_commandModels;
};

// Writes every model of a set as its snapshot. Models of one set whose names agree up to the
// first "." (run.0001.txt, run.0002.txt) at one time would write one snapshot name, each over
// the last: those write their snapshot alone, named after the whole model name instead
// (run.0001.000000.0000.txt), and a note says so. The others are written by `writeUnshared`
// ("" when written, else why not, naming the file). Returns the notes and, for each snapshot
// that could not be written, why.
struct SetSnapshots {
    std::vector<std::string> notes;
    std::vector<std::string> failed;
};
SetSnapshots WriteSetSnapshots(const std::vector<CMekonData*>& models,
                               const std::function<std::string(CMekonData&)>& writeUnshared);

// The files on disk that the time step of `model` (WriteLoadableTimeStep, or the snapshot
// WriteSetSnapshots names after the whole model name), written as `placed`, would replace:
// its snapshot and step tables, such as a run's own snapshot at the model's time. The model's
// own file (a snapshot of the initial configuration is written over it, which is the point)
// and the snapshot this model wrote last are not counted.
std::vector<std::string> EarlierTimeStepFiles(CMekonData& model, const std::string& placed);

// Writes a model of a set as its time step: the snapshot and the tables its run controls
// switch on, their names taken in `names` (the command's inputs and the outputs it gave out)
// for `owner` (the file the model was read from; its file name when empty). Models whose
// names agree up to the first "." (run.0001.txt, run.0002.txt) at one time would share a
// snapshot name, and a snapshot named after one model may be another input of the command (a
// run's own snapshot s.000000.0000.txt): when a name of the step is taken, the model gets a
// snapshot named after its whole file name instead (run.0002.000000.0000.txt), and no tables,
// whose names it would share too, with a line in `notes`. "" when written, else why not; a
// step whose snapshot was written but whose tables were not is "not written" too (the
// snapshot is kept), naming the tables.
std::string WriteSetSnapshot(CMekonData& model, DerivedNames& names, std::vector<std::string>& notes,
                             const std::string& owner = {});

// The files WriteSetSnapshot would write for `model` with `names` as they are, taking their
// names in `names` as it would: for a command that asks before it replaces any of them. Empty
// when WriteSetSnapshot would find no name free.
std::vector<std::string> PlanSetSnapshot(const CMekonData& model, DerivedNames& names, const std::string& owner = {});

// "Export to CSV (All Images)": "Points.csv", "Polygons.csv", "ApicalNodes.csv",
// "BasalNodes.csv" and "Edges.csv" of every image's digitisation (its ".O" file, read under
// a progress window with Cancel) in the folder of the first image's ".O" file; an image
// without a ".O" file has a row of its time alone. A ".O" that cannot be read and a table
// that cannot be written are named in the output window and a message (an error when a table
// was lost, a warning when only rows were left out), and the closing beep is not given; the
// other rows and tables are still written. False when cancelled (nothing written), when
// nothing could be exported or when something failed.
bool ExportCsvAllImages(CKorvoDoc& doc);

// "Export Selected Points to Excel": the selected points of the current image, tracked over
// every entry, to the chosen tab-separated table. False on Cancel or failure (told as an error).
bool ExportSelectedPointsToExcel(CKorvoDoc& doc);

namespace KorvoCommandId {
inline constexpr int kExportSelectedPointsToExcel = 33210;
inline constexpr int kExportCsvAllImages = 33211;
inline constexpr int kGroupCellsAcrossSlices = 33212;
inline constexpr int kGenerateTriangleMesh = 33213;
}  // namespace KorvoCommandId
