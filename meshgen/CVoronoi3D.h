#pragma once

#include <chrono>
#include <functional>

#include <string>
#include <utility>
#include <vector>

#include "engine/io/Voronoi3DParameters.h"
#include "platform/Vector3.h"

class CMekonData;

// Grows a tissue of polyhedral Cell3D cells from forming points: every point read from the
// settings' CustomSpacingFile becomes one cell, bounded by the Voronoi faces towards its
// neighbours (qhull, CQhullVoronoi). Ghost points placed around the cloud close the outer
// cells; their cells are dropped and the faces towards them become the tissue's outer
// surface (second cell 10000001). The model, ready to run, is written to the settings'
// OutputFile cut at the first "." of its file name, plus ".txt".
class CVoronoi3D {
public:
    // The largest size of a forming point's coordinate: the cells' extent and the ghost
    // spacing must stay finite.
    static constexpr double kMaxCoordinate = 1e9;

    CVoronoi3D();
    virtual ~CVoronoi3D() = default;

    // The whole generation. The four statistics are left as they are. False, with LastError
    // saying why and no file written, when the output name gives no file (ModelFileFor), the
    // point file cannot be read, holds fewer than two points, qhull refuses the points, or a
    // forming point gets no cell (named by its line).
    bool Generate(const Voronoi3DParameters& settings, double& radiusMean, double& radiusStdDev, double& radiusMin,
                  double& radiusMax);
    // The model of the last generation's file, as it was written (empty path when none).
    const std::string& WrittenFile() const { return m_WrittenFile; }
    // The file a generation writes for the output name `output` (cut at the first "." of its
    // file name, plus ".txt"), or "" with `why` when the name cannot give one: an existing
    // folder, a name ending in a separator, or a file name with nothing before its first "."
    // (which would write the hidden file ".txt").
    static std::string ModelFileFor(const std::string& output, std::string& why);
    const std::string& LastError() const { return m_LastError; }
    // What the last generation says of the tissue it made, one line each (cells that touch no
    // other cell).
    const std::vector<std::string>& Notes() const { return m_Notes; }
    // The lengths the last generation gave the cell control "ECCell3D1" in place of its
    // defaults (kept beside them), from the tissue's mean edge length; all 0 when it kept the
    // defaults.
    struct ExchangeLengths {
        double meanEdge = 0.0, exchange = 0.0, newEdge = 0.0;
        double defaultExchange = 0.0, defaultNewEdge = 0.0;
    };
    const ExchangeLengths& Lengths() const { return m_Lengths; }
    // What the user must know of a tissue that was written and runs, one line each: nodes
    // where more than four edges meet and edges shared by more than three faces (the model's
    // look-up lists leave the rest out), IDs that could not name the cells, words after a
    // forming point that were passed over.
    const std::vector<std::string>& Warnings() const { return m_Warnings; }

    // One point per line: x y z, then optionally "ID" and an integer, then optionally
    // "volume" and a real; blank lines are passed over. Fills `points` (cleared first), appends
    // to the ID and volume lists and sets the settings' origin and box to the points' bounds.
    // -1 when the file cannot be opened or a line's point cannot be used (a word where a
    // number belongs, a coordinate that is not finite or beyond kMaxCoordinate, a point
    // repeated, an "ID" or "volume" without its number): LastError names the file and the
    // line, and no point is kept. Otherwise the number of points. Any other word after a point
    // (after "ID n" and "volume v" where they stand) is passed over with the rest of its line
    // and the point kept; the generation's Warnings name the file, the line and the word.
    int ReadFormingPoints(const std::string& path, std::vector<Vector3>& points);
    // `out` = the points followed by their ghost points.
    void AddBoundaryGhostPoints(const std::vector<Vector3>& points, std::vector<Vector3>& out) const;
    // Appends to `out` each point's mirrors across the slab's bottom and top (m_CutToSlab).
    void AddSlabMirrors(const std::vector<Vector3>& points, std::vector<Vector3>& out) const;
    // x, y, z of every point into a flat array; the number of points.
    static int CopyPointsToArray(std::vector<double>& array, const std::vector<Vector3>& points);

    // Builds the finished tissue from the points alone (no file read, nothing written): the
    // forming points and their ghosts through qhull, the ghosts' cells dropped, ids and
    // colours, material, control, conditions and run controls. False when qhull fails or a
    // forming point gets no cell (LastError names them).
    bool BuildTissue(const std::vector<Vector3>& points, CMekonData& model);

    // Told of each stage of a generation of at least m_ProgressFrom forming points (reading,
    // ghost points, qhull, the cells' faces in tenths, finishing, writing), each line with the
    // seconds since the generation began. Unset: nothing is told.
    std::function<void(const std::string&)> m_Progress;
    std::size_t m_ProgressFrom = 5000;
    // "no memory for the cells of N forming points": the user's own count, the cause.
    static std::string NoMemory(std::size_t formingPoints);

    // A slab the tissue is cut flat to (a stack of slices, say): each forming point is mirrored
    // across its bottom and top planes (z = m_SlabBottom, z = m_SlabTop), and the mirrors join
    // the ghosts, so no cell reaches past the slab's faces. Without it the ghosts alone close
    // the cells, 1.625 mean point spacings away, which for a thin layer of points is many times
    // its thickness. Points outside the slab are not mirrored. The ghosts then stand only beside
    // the points, level with them, 1.2 times as far out as each point's nearest neighbour; and
    // when the points form one layer (no two farther apart in height than side by side), the
    // cells grow from the points laid on the slab's middle plane, so they stand upright: the
    // forming points themselves, and so the cells' centroid nodes, lie on that plane.
    bool m_CutToSlab = false;
    double m_SlabBottom = 0.0, m_SlabTop = 0.0;

    // After a generation, each cell that took a volume from its point: its ID and the volume its
    // faces enclose over the volume it took.
    std::vector<std::pair<int, double>> m_GivenVolumeRatios;

    Voronoi3DParameters m_Settings;
    std::vector<int> m_IDs;
    std::vector<double> m_Volumes;

private:
    void Finish(CMekonData& model, int formingPoints);
    void Say(const std::string& text) const;
    // "" when every forming point has a cell with faces in the built model, else the message
    // that names the points without one (by their lines when they were read from a file).
    std::string LostPoints(const CMekonData& model, const std::vector<Vector3>& points) const;
    // "" when every node ends at most four edges and every edge bounds at most three faces,
    // else the line that counts and names those that do not.
    static std::string CrowdedJunctions(const CMekonData& model);

    std::string m_LastError;
    std::string m_WrittenFile;
    std::vector<int> m_PointLines;   // the file line of each point of the last ReadFormingPoints
    std::vector<double> m_PointVolumes;   // the volume of each of those points, NaN for none
    std::vector<std::string> m_Notes;
    ExchangeLengths m_Lengths;
    std::vector<std::string> m_Warnings;
    std::vector<std::string> m_ReadWarnings;   // words passed over by the last ReadFormingPoints
    std::chrono::steady_clock::time_point m_ProgressStart;
    bool m_Telling = false;      // stages are told (a large enough tissue, m_Progress set)
    bool m_Generating = false;   // BuildTissue runs within Generate, timed from its start
};

// The 14 direction sectors of the ghost points (polar angle from +z, azimuth from +x towards
// +y): 0 polar < 30, 1 polar > 150, 2-7 polar in [30, 90) and 8-13 polar in [90, 150] by
// azimuth [0, 60), [60, 120), [120, 180], [-180, -120), [-120, -60), [-60, 0]. -1 for a zero
// vector.
int DirectionSector(const Vector3& v);
// The sector's central direction times `length`.
Vector3 SectorDirection(int sector, double length);
// The unit vector along a x b.
Vector3 UnitNormal(const Vector3& a, const Vector3& b);
