#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "digitizing/CLayerData.h"

#include "digitizing/objectdata.h"
#include "foundation/ZPoint.h"
#include "platform/matrixT.h"

// One entry of a tissue file: the name filter of a movie summary and its time range.
class CTissueAVIData {
public:
    virtual ~CTissueAVIData() = default;
    std::string m_nameFilter;
    int m_startTime = 0;
    int m_endTime = 0;
};

// One image of a tracked-points table: copies of its selected points, in the same id order in
// every record.
class CExcelTrackData {
public:
    virtual ~CExcelTrackData() = default;
    std::vector<ZPoint> points;
    std::string name;    // the image's file name
    double time = 0.0;   // the image's sequence number
};

// One image of the CSV exports: its sequence number and a copy of its digitisation.
class CImageEntry;

class CCSVOData {
public:
    virtual ~CCSVOData() = default;
    double time = 0.0;
    objectdata mesh;
};

// Readers and writers of the digitizing data files; one is made per use. A reader that cannot
// open its file (missing, unreadable, or a name that is no regular file - a named pipe, a folder -
// which is refused unopened) returns 0 with LastError naming the file and the cause.
class CFileIO {
public:
    virtual ~CFileIO() = default;

    // Skips words up to and including the first "BEGIN_FILE", then appends (name filter,
    // start time, end time) triples in file order until the end or a triple that is not one
    // (LastError then names the file and line); a row of times beyond int is passed over and
    // named in LastError, a row ending before its start is kept and named there. A file without
    // "BEGIN_FILE" gives no row and LastError says so. 0 when the file cannot be opened, else 1.
    int ReadTissueFile(const std::string& path, std::vector<CTissueAVIData>& list);
    // A rows x columns grid of traction values, one per line, filled column by column (the
    // row runs fastest); the last number of a line counts, a line without a number is passed
    // over. The grid is zeroed first; min and max cover the values read. 0 (nothing changed)
    // when the file cannot be opened, else 1; a file without any number gives 1 with
    // LastError saying the file is empty. What was read but not as one value a line (a file
    // short of the grid, whose other cells stay 0; lines past the grid; words after a line's
    // numbers, or a line of words only) goes to `notes`, one line each naming file and line.
    int ReadTractionFile(const std::string& path, int rows, int columns, matrixT<double>& grid, double& minValue,
                         double& maxValue, std::vector<std::string>* notes = nullptr);
    // One row per line of the numbers on it in order; an empty line gives an empty row. A
    // word that is no number ends that line's row. 0 when the file cannot be opened, else 1.
    int ReadKalmanResult(const std::string& path, std::vector<std::vector<double>>& rows);

    // The time-series tables of an image set. Each is written to a fresh file renamed over
    // the path: true when written; false when it cannot be (LastError names the file, the old
    // file stays). The caller reports; the other tables of a set are still written.
    // Tab-separated: "FileName", "Time", then X and Y of each point of the first record.
    bool WriteTrackedPointsTable(const std::string& path, const std::vector<CExcelTrackData>& records);
    // Column tables of the images' digitisations: a "Time" column, then per id (ascending as
    // unsigned numbers, the union over all records) its cells, or empty cells where a record
    // lacks the id.
    bool WritePointsCSVAllImages(const std::string& path, const std::vector<CCSVOData>& records);
    bool WritePolygonsCSVAllImages(const std::string& path, const std::vector<CCSVOData>& records);
    bool WriteEdgesCSVAllImages(const std::string& path, const std::vector<CCSVOData>& records);
    // The ids of points marked apical (home 5) or basal (home 6) in any record, one a line
    // under the heading "ApicalNodes" or "BasalNodes".
    bool WriteApicalBasalNodesCSVAllImages(const std::string& path, const std::vector<CCSVOData>& records, bool apical);

    // The same tables of the engine models of a set of model files ("Export to CSV (All
    // Files)"): nodes, Cell2D areas, edge lengths, the end nodes of apical (Desc 10000003) or
    // basal (Desc 10000002) edges, each cell's Special2, Special3 and polar angle, and the six
    // side lengths of each cell (its model's edges oriented first). The time is the model's
    // ActiveTime. An id that is a Cell2D in one model and something else in another gives
    // empty cells there; an entry without a model gives a line of an empty time and empty cells.
    bool WritePointsCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries);
    bool WritePolygonsCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries);
    bool WriteEdgesCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries);
    bool WriteApicalBasalNodesCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries, bool apical);
    bool WriteNetTensionMomentCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries);
    bool WriteCellLengthsCSVAllFiles(const std::string& path, std::span<CImageEntry* const> entries);

    static std::string PointsCSVAllFilesText(std::span<CImageEntry* const> entries);
    static std::string PolygonsCSVAllFilesText(std::span<CImageEntry* const> entries);
    static std::string EdgesCSVAllFilesText(std::span<CImageEntry* const> entries);
    static std::string ApicalBasalNodesCSVAllFilesText(std::span<CImageEntry* const> entries, bool apical);
    static std::string NetTensionMomentCSVAllFilesText(std::span<CImageEntry* const> entries);
    static std::string CellLengthsCSVAllFilesText(std::span<CImageEntry* const> entries);

    static std::string TrackedPointsText(const std::vector<CExcelTrackData>& records);
    static std::string PointsCSVText(const std::vector<CCSVOData>& records);
    static std::string PolygonsCSVText(const std::vector<CCSVOData>& records);
    static std::string EdgesCSVText(const std::vector<CCSVOData>& records);
    static std::string ApicalBasalNodesCSVText(const std::vector<CCSVOData>& records, bool apical);

    // The layer file (".lay") of an image: a "BEGIN_FILE" head with the image's name, then each
    // layer in ascending id with its points, auxiliary lines and circles. 1 written; 0 when it
    // cannot be written (a message box names the file; an older file stays). A missing last
    // folder level is created.
    int WriteLayerData(const std::string& path, const LayerMap& layers, const std::string& imageName);
    // Adds the file's layers to the map (a layer whose id the map holds already is dropped).
    // 1 when the file opens, whatever it holds; 0 (no message) when it does not. Reading ends
    // at an unexpected word or a value that is not a number, keeping the layers read so far;
    // LastError() then names the file and line. A file without BEGIN_FILE (empty, or not a
    // layer file) gives no layers, and LastError() names the file.
    int ReadLayerData(const std::string& path, LayerMap& layers);
    // The file text WriteLayerData writes.
    static std::string LayerFileText(const LayerMap& layers, const std::string& imageName);

    const std::string& LastError() const { return m_lastError; }

private:
    bool WriteText(const std::string& path, const std::string& text);
    std::string m_lastError;
};
