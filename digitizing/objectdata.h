#pragma once

#include <map>
#include <string>
#include <vector>

#include "digitizing/MeshViewSettings.h"
#include "digitizing/MultiEdge.h"
#include "digitizing/ZEdge.h"
#include "digitizing/ZPoly.h"
#include "digitizing/ZTri.h"
#include "foundation/AreaCoord2D.h"
#include "foundation/ZPoint.h"
#include "platform/Vector2.h"
#include "platform/matrixT.h"

namespace korvo {
class Profile;
class Prompts;
}

// Returned by searches that found nothing.
inline constexpr int kNotFound = 999888777;
// Nearest searches start from this distance.
inline constexpr double kFarAway = 9999999999.0;

// A rectangle of whole image units (left <= right, top <= bottom for a real one).
class FGrid;

struct MeshRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A plain copy of a mesh for exporters and movie overlays: every point's position by id
// and every polygon's point ids in list order.
struct MeshPointsAndPolygons {
    std::map<int, Vector2> points;
    std::vector<std::vector<int>> polygons;
};

// The digitised mesh of one image: points placed on the image (pixel coordinates, x to
// the right, y downward), polygons (cells) made of points, edges between points,
// triplets, multi-edges and an optional structured grid of point ids. Everything is
// held by value; points, edges and multi-edges are keyed by their ids, polygons and
// triplets are addressed by their list index.
//
// Objects refer to points by id. A reference to a point that is not in the mesh is an
// inconsistency: the operation that meets it says "Inconsistant Mesh <operation>" through
// the prompts and goes on without that point; no lookup ever adds a point.
class objectdata {
public:
    // The owning document's display settings (borrowed; the owner sets it before the
    // mesh is picked in or edited). Without it the defaults of MeshViewSettings apply.
    MeshViewSettings* m_displaySettings = nullptr;
    // Where message boxes go (borrowed); null means the application's prompts.
    korvo::Prompts* m_prompts = nullptr;
    // The application's feature grid (borrowed; null: no feature points) and its feature
    // point radius (pick distance radius + 4).
    FGrid* m_featureGrid = nullptr;
    const int* m_featureRadius = nullptr;

    std::map<int, ZPoint> m_points;             // by point id, walked in ascending id
    std::map<int, ZEdge> m_edges;               // by edge id
    std::vector<ZTri> m_triplets;               // in creation order
    std::vector<ZPoly> m_polygons;              // by list index
    matrixT<int> m_structureGrid;               // point ids, rows x columns; shared by copies
                                                // until one side writes (0 x 0: no grid)
    std::map<int, MultiEdge> m_multiEdges;      // by multi-edge id
    std::map<int, std::vector<int>> m_pointPolygons;   // point id -> polygon list indices

    int m_highlightedPoint = -1;                // point id, -1 none
    int m_previousHighlightedPoint = -1;
    int m_highlightedEdge = -1;                 // edge id, -1 none
    int m_previousHighlightedEdge = -1;
    int m_highlightedPolygon = -1;              // polygon list index, -1 none
    int m_previousHighlightedPolygon = -1;
    int m_pendingEdgePoint = -1;                // first point of an edge added by two clicks
    std::vector<int> m_polygonInProgress;       // points clicked so far for a new polygon
    int m_currentTriplet = -1;                  // index in m_triplets, -1 none

    objectdata() = default;
    objectdata(const objectdata&) = default;             // the structured grid is shared
    objectdata& operator=(const objectdata&) = default;
    virtual ~objectdata() = default;

    // --- Container --------------------------------------------------------------
    // An edge along every polygon side that has none yet (either direction), polygon by
    // polygon, side by side from the first point, closing side last.
    void AddAllPolygonEdges();
    // Removes the polygon at that list index; nothing when the index is out of range.
    void DeletePolygon(unsigned index);
    // Removes every polygon that names a point not in the mesh; returns the number left.
    // Later polygons move down in the list; highlight indices are not adjusted.
    int DeletePolygonsWithMissingPoints();

    // --- Digitisation file (".O") -------------------------------------------------
    // Writes the mesh to path atomically (a temporary file beside it, then renamed over
    // it); creates one missing folder level. 1 when written, 0 otherwise: a path of
    // fewer than two characters, a mesh with no points and no polygons (an existing file
    // is left as it is), or a file that cannot be written ("Cannot open output file: %s"
    // through the prompts; an existing file is left as it is).
    int WriteObjectData(std::string path);
    // Replaces the mesh's content with the file's and rebuilds centres, areas, the edges
    // along polygon sides and the point-to-polygon index. 1 when read; 0 when the file
    // cannot be opened (no message) or is malformed (a message naming the file, the line
    // and what was expected, also kept in LastReadError()). After a 0 the mesh is empty.
    int ReadObjectData(std::string path);
    // The reason the last ReadObjectData returned 0 for a malformed file, else empty.
    const std::string& LastReadError() const { return m_lastReadError; }

    // --- Geometry and consistency -------------------------------------------------
    void CalculatePolyCenters();
    // Centre = mean of the points' coordinates (in double), truncated toward zero.
    void CalculatePolyCenter(int index);
    // The shoelace area (pixels^2, not negative) of the polygon's points in order.
    double CalculatePolyArea(int index);
    void CalculatePolyAreas();
    // CalculatePolyCenters and CalculatePolyAreas in one walk that looks each point up once:
    // the same results, and with a missing point the same reports in the same order.
    void CalculatePolyCentersAndAreas();
    // Current areas recomputed and copied to the reference areas.
    void SetPolygonReferenceAreas();
    // Smallest and largest x and y of the polygon's points, truncated toward zero;
    // (0, 0, 0, 0) for a polygon without points.
    MeshRect GetPolyBoundingRect(int index);
    // For every quadrilateral with two apical points (home 5) and two basal points,
    // moves the basal side along the lateral sides so that the area approaches area0.
    // A quadrilateral without exactly two neighbouring apical points stops the whole
    // adjustment with a message before any point moves.
    void AdjustAreasToArea0();
    MeshPointsAndPolygons& GetPointsAndPolygons(MeshPointsAndPolygons& record) const;

    // --- Synchronisation and multi-edge spacing -----------------------------------
    // Makes this mesh structurally equal to the template (points by id, home marks,
    // polygons, edges, grid, multi-edges) while keeping the positions of the points it
    // already had. 1 when done; -1 (with a message) when this mesh has a point that the
    // template lacks, leaving the points added so far.
    int SyncToObjectData(const objectdata& templateMesh);
    void EquiSpaceMultiEdges();
    // Moves the chain's points to equal arc length along the natural spline through them.
    void EquiSpaceMultiEdge(MultiEdge chain);
    // Moves the inner points of the chain evenly onto the segment between its ends.
    void EquiSpaceStraight(std::vector<int> ids);

    // --- Picking, selection and deletion (x, y in device units of the view) --------
    int FindNearestPoint(int x, int y, double* distance) const;
    int FindNearestPolygon(int x, int y, double* distance) const;
    bool HighlightNearestPoint(int x, int y);
    bool HighlightNearestPolygon(int x, int y);
    std::vector<int> GetPointAt(int x, int y) const;
    std::vector<int> GetItemsAt(int x, int y) const;
    std::vector<int> GetPointsInRect(int x1, int y1, int x2, int y2) const;
    std::vector<int> GetItemsInRect(int x1, int y1, int x2, int y2) const;
    void TogglePointsInRect(int x1, int y1, int x2, int y2);
    void SelectPointsBelowValue(double threshold);
    // Points without a misc value at that index are deselected.
    void SelectPointsByMiscValue(double threshold, bool below, int index);
    int GetMiscValueCount() const;
    void SetPointsHome(const std::vector<int>& ids, bool home);
    int GetSelectedPoints(std::vector<int>& ids) const;
    int GetAllPoints(std::vector<int>& ids) const;
    int GetSelectedEdges(std::vector<int>& first, std::vector<int>& second) const;
    std::string ClosePolygonInfo(int x, int y) const;
    void DeleteNearestPoint(int x, int y);
    void DeleteNearestPolygon(int x, int y);
    void DeletePointsInRect(int x1, int y1, int x2, int y2);
    void DeleteSelectedPoints();
    void DeleteSelectedEdges();
    // Selected points (kind 1) or edges (kind 5); other kinds delete nothing here.
    void DeleteSelected();

    // --- Feature points of the application's grid placed on this mesh ---
    // The feature points whose three vertex ids this mesh has, as copies placed on it.
    std::vector<AreaCoord2D> PlacedFeaturePoints() const;
    // Index into the grid of the nearest placed feature point, 999888777 when none; places
    // every feature point of the grid on this mesh ((-1, -1) when absent).
    int FindNearestFeaturePoint(int x, int y, double* distance);
    // The following act on the nearest feature point only when closer than radius + 4.
    void ToggleNearestFeaturePoint(int x, int y);
    bool GetNearestFeaturePointID(int x, int y, int* id);
    std::string FindNearestFeaturePointInfo(int x, int y);
    void DeleteNearestFeaturePoint(int x, int y);
    // By the feature points' stored positions; the toggle returns the number of feature points.
    int ToggleFeaturePointsInRect(int x1, int y1, int x2, int y2);
    void DeleteFeaturePointsInRect(int x1, int y1, int x2, int y2);
    void DeleteSelectedFeaturePoints();
    // A copy of the first feature point with that id, or a default one.
    static AreaCoord2D GetFeaturePointByID(const std::vector<AreaCoord2D>& list, int id);
    // Deletes the triplet and its four points (edges and polygons stay).
    void DeleteTriplet(unsigned index);

    // --- Building helpers ---------------------------------------------------------
    int GetNextPointID() const;
    int GetNextPolygonID() const;
    int GetNextMultiEdgeID() const;
    int GetNextEdgeID() const;
    int FindPolygonIndex(int id) const;      // first polygon with that id, kNotFound if none
    bool PointExists(int id) const { return m_points.count(id) != 0; }
    void DeletePoint(int id) { m_points.erase(id); }
    void DeleteEdge(int id) { m_edges.erase(id); }
    void RemoveDanglingEdges();
    // Id of the new edge, or -1 when an edge joins the two points already (either way).
    int AddEdge(int first, int second);
    // Id of the point within pick distance of the device position, -1 when none.
    int GetPointIDAt(int x, int y) const;
    void ClickEdgePoint(int x, int y);
    void AddPolygonEdges(int index);
    // A point added by hand at image position (x, y): value 3.0, the next id.
    void AddPoint(int x, int y);
    void AddPointAtView(int x, int y);
    void MoveSelectedPoints(int dx, int dy);
    void RebuildPointPolygonIndex();
    // Triplet ids of an image stack, named by the image path up to its first "_Z" in
    // profile section "Triplets": the next base (last + 10, stored), and storing a base.
    static int GetNextTripletBase(const std::string& imagePath, korvo::Profile& profile);
    static void StoreTripletCounter(const std::string& imagePath, korvo::Profile& profile, int value);

    // Pick distance for points, in image units.
    double PointPickDistance() const { return View().m_nVertexRadius + 4.0; }

    // The point if present, else null (never adds one).
    const ZPoint* FindPoint(int id) const;
    ZPoint* FindPoint(int id);

protected:
    const MeshViewSettings& View() const;
    korvo::Prompts& Prompter() const;
    // "Inconsistant Mesh <operation>\n" through the prompts; a detail (what is wrong, naming
    // the polygon and the point) goes after the operation and ": ".
    void ReportInconsistent(const char* operation, const std::string& detail = {}) const;
    int ToImageX(int x) const;
    int ToImageY(int y) const;
    bool InsideImageRect(const ZPoint& p, const MeshRect& r) const;
    MeshRect ToImageRect(int x1, int y1, int x2, int y2) const;
    void CleanUpAfterPointDeletion();

private:
    // The polygon's centre: the truncated mean of its points' coordinates (0, 0 when none
    // exists); each missing point is reported under `operation` and left out.
    void CentrePolygon(ZPoly& poly, const char* operation);

    std::string m_lastReadError;
};
