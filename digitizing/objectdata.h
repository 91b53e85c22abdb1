#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "digitizing/MeshViewSettings.h"
#include "digitizing/MultiEdge.h"
#include "digitizing/Point.h"
#include "digitizing/TripletServices.h"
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
struct TripleJunction;

// Returned by searches that found nothing.
inline constexpr int kNotFound = 999888777;
// Nearest searches start from this distance.
inline constexpr double kFarAway = 9999999999.0;

// A rectangle of whole image units (left <= right, top <= bottom for a real one).
class FGrid;

struct MeshRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A triple junction found by the slice converter, to be made a triplet (AddTriplet).
struct JunctionTripletRecord {
    std::vector<int> marks;            // the home marks of arm points 1 to 3
    std::vector<double> directions;    // three directions, each x then y
    double x = 0.0, y = 0.0;           // the centre, image pixels
    double length = 0.0;               // arm length, image pixels
    std::optional<int> centreId;       // the centre id to use; empty: the stack's next base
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
    // The profile, triplet-direction mode and triplet table the document lends its meshes
    // (borrowed; null: the application's profile, tangents, no table).
    TripletServices* m_tripletServices = nullptr;
    // The full path of the mesh's image: it names the image stack's triplet counter.
    std::string m_imagePath;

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
    // polygon, side by side from the first point, closing side last; none along a side with
    // a point the mesh does not have.
    void AddAllPolygonEdges();
    // Removes the polygon at that list index; nothing when the index is out of range.
    void DeletePolygon(unsigned index);
    // Removes every polygon that names a point not in the mesh; returns the number left.
    // Later polygons move down in the list; highlight indices are not adjusted.
    int DeletePolygonsWithMissingPoints();

    // --- Digitisation file (".O") -------------------------------------------------
    // Whether a mesh with no points and no polygons is written (as a file of empty lists).
    enum class EmptyMesh { Keep, Write };
    // Writes the mesh to path atomically (a temporary file beside it, then renamed over
    // it); creates one missing folder level. 1 when written, 0 otherwise: a path of
    // fewer than two characters, a mesh with no points and no polygons unless `empty` says
    // Write (an existing file is left as it is), or a file that cannot be written ("Cannot
    // open output file: %s" through the prompts; an existing file is left as it is).
    // A file this mesh failed to read, or read passing over an object listed twice, is
    // replaced only when the user answers Yes to the question; otherwise the mesh goes to
    // "<path without extension>.saved.O" beside it (SavedBesidePath: ".saved2.O" and so on
    // where an earlier copy was kept so).
    int WriteObjectData(std::string path, EmptyMesh empty = EmptyMesh::Keep);
    // The text WriteObjectData writes for this mesh.
    std::string FileText() const;
    // Whether the mesh holds work its file does not: it differs from what it was when last
    // read or written whole, or, holding no file, it has points or polygons. An emptied mesh
    // read from a file is a change (saved, it empties the file).
    bool HasUnsavedChanges() const;
    // Replaces the mesh's content with the file's and rebuilds centres, areas, the edges
    // along polygon sides and the point-to-polygon index. 1 when read; 0 when there is no
    // file (no message; the mesh is then empty), or when the file is there but cannot be read
    // (a folder, no permission) or has no points head and count that can be read (a message
    // naming the file, the line and what was expected, also kept in LastReadError(); the mesh
    // keeps what it held before the call, and a save asks before replacing the file). A file
    // damaged part way is read up to the damaged line, and a section out of the writer's order
    // or of an unknown name is not read: one warning names the file and the line ("was read in
    // part"), and a save asks before replacing the file. A misc value that is no number is
    // read by its leading number (0 when none), told. A file whose objects do not fit together
    // (a point id listed twice: the first stays; a polygon, edge, multi-edge or triplet
    // naming a point the list does not have: kept as read) is read with one warning that
    // names the file and each inconsistency.
    int ReadObjectData(std::string path);
    // The reason the last ReadObjectData returned 0 for a file that is there, else empty.
    const std::string& LastReadError() const { return m_lastReadError; }
    // Whether the file at path holds this mesh: it was read from there or written there
    // last.
    bool HoldsFile(const std::string& path) const;
    // The file at path holds a digitisation this mesh was not read from (`why` follows the
    // file's name in the question): a save asks before replacing it, as for a file a read
    // refused, and otherwise saves beside it.
    void MarkUnreadFile(const std::string& path, const std::string& why, const std::string& title);
    // Whether the two paths name one file (the same file, or the same path written
    // differently).
    static bool SameFile(const std::string& a, const std::string& b);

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
    // The feature points placed on this mesh inside the rectangle, where they are placed (each
    // point's stored position becomes its place here, (-1, -1) when absent); the toggle returns
    // the number of feature points.
    int ToggleFeaturePointsInRect(int x1, int y1, int x2, int y2);
    void DeleteFeaturePointsInRect(int x1, int y1, int x2, int y2);
    // The selected feature points placed on this mesh.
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

    // The same through the mesh's triplet services and image path.
    int GetNextTripletBase();
    void StoreTripletCounter(int value);

    // --- Editing by position (x, y, rectangles and displacements in device units) ---
    // Dispatch by the selection kind of the display settings: 1 points, 2 polygons,
    // 4 feature points, 5 edges, 7 triplets; other kinds do nothing (an empty text).
    void SelectClose(int x, int y);
    void DeleteClose(int x, int y);
    std::string GetCloseItemInfo(int x, int y);
    // Kind 7 adds a triplet and then sets the edit operation to 4 (information).
    void AddItemAt(int x, int y);
    // Returns the ids of the feature points that the move left where they were (kind 4).
    std::vector<int> MoveSelected(int dx, int dy);
    void ToggleSelectionInRect(int x1, int y1, int x2, int y2);
    void DeleteInRect(int x1, int y1, int x2, int y2);

    // Edges. Click selection and deletion use the fixed distance 5.0 image units; the
    // highlight and the info use the point pick distance.
    int FindNearestEdges(int x, int y, double* distance) const;
    bool HighlightNearestEdge(int x, int y);
    void SelectCloseEdge(int x, int y);
    void DeleteCloseEdge(int x, int y);
    // "Edge %d  (%d,%d)" (id, first, second) within pick distance, else empty.
    std::string CloseEdgeInfo(int x, int y) const;
    // CloseEdgeInfo of the highlighted edge: after HighlightNearestEdge(x, y) the same text as
    // CloseEdgeInfo(x, y), without a second search over every edge (for the mouse move).
    std::string HighlightedEdgeInfo() const;
    // Deletes every edge whose midpoint (truncated) lies in the rectangle (bounds included),
    // then the polygons that name a missing point.
    void DeleteCloseEdges(int x1, int y1, int x2, int y2);

    // Triplets, by their centre points. FindNearestTriplet gives a list index.
    int FindNearestTriplet(int x, int y, double* distance) const;
    void SelectCloseTriplet(int x, int y);
    void DeleteCloseTriplet(int x, int y);
    // "Triplet %d" (the centre id) within pick distance, else empty.
    std::string CloseTripletInfo(int x, int y) const;
    // Returns the number of triplets; the last one flipped becomes current.
    int ToggleTripletsInRect(int x1, int y1, int x2, int y2);
    void DeleteTripletsInRect(int x1, int y1, int x2, int y2);

    // Points.
    void SelectCloseVertex(int x, int y);
    // "Vertex %d  (%.1f,%.1f)  value = %f" within pick distance, else empty.
    std::string CloseVertexInfo(int x, int y) const;
    // 1; with two or more selected points the distance (image units) between the first two
    // in ascending id is written.
    int DistanceBetweenSelectedPoints(double* distance) const;
    // Moves the highlighted point by (dx / zoom, dy / zoom), not truncated, and updates the
    // areas of its polygons. False when no point is highlighted or it is missing.
    bool MoveHighlightedPoint(int dx, int dy);
    // The highlighted point with the polygons and edges that lose it, and out of the
    // multi-edges that name it; the highlight becomes -1.
    void DeleteHighlightedPoint();
    // The highlighted edge, then the polygons that name a missing point.
    void DeleteHighlightedEdge();
    // Replaces the point of the tracked point's id by a new one at the tracked position (home
    // 1, value = the correlation, no misc values); objects keep referring to the id.
    void SetTrackedPoint(Point point);
    // Adds the clicked point (or a new one there) to the polygon being drawn; a click on its
    // first point closes it (a polygon of two or more points with its edges).
    void AddPolygonPoint(int x, int y);
    // Divides the highlighted edge into n + 1 equal parts: n new points, the edges of the
    // chain, the points inserted in every polygon holding both ends, one multi-edge.
    void DivideHighlightedEdge(int n);
    // A grid of (columns + 1) x (rows + 1) points (value 2.0) over the rectangle and its
    // quadrilaterals; 1 when made. Fewer than one column or row, or more points or polygons
    // than ids are left for: 0, nothing changes.
    int CreateStructureGrid(int columns, int rows, int x0, int y0, int x1, int y1);

    // Feature points of the application's grid.
    // True when a triangle (three-point polygon) of the mesh holds the feature point; its
    // area coordinates and vertex ids are then set.
    bool PlaceFeaturePoint(AreaCoord2D& fp);
    // A new feature point at the position when it lies in a triangle, else the message
    // "Feature Points Must be inside a triangle\n" and nothing.
    void AddFeaturePoint(int x, int y);
    // Moves every selected feature point placed on this mesh by the displacement and places it
    // in the triangle it lands in. One that would land outside every triangle stays where it
    // was, its triangle and area coordinates unchanged (the coordinates of the last triangle
    // tried would put it far from where it was dropped); their ids are returned, for the
    // caller to tell the user once the drag ends.
    std::vector<int> MoveSelectedFeaturePoints(int dx, int dy);
    // What the user is told of the feature points a move left where they were.
    static std::string FeaturePointsNotMovedText(const std::vector<int>& ids);

    // Areas of the view to repaint after a highlight changed, in device units (before the
    // view's scroll offset): the current and the previous highlight, each only when it is
    // not -1 and names an object that exists; points only when points are drawn, edges and
    // polygons only when lines are drawn.
    std::vector<MeshRect> InvalidatePoints() const;
    std::vector<MeshRect> InvalidateEdges() const;
    std::vector<MeshRect> InvalidateHighlightedPolygon() const;

    // --- Triplets (centre c, arms c + 1, c + 2, c + 3; value 3.0) --------------------
    // A triplet of the default shape at the device position, ids from the stack's counter.
    void AddTripletAt(int x, int y);
    // A triplet on a model junction: arms of length 20 along the junction's directions of the
    // current mode, arm homes the junction's interface keys. centreId null: the next base.
    void InsertTriplet(const TripleJunction& junction, const int* centreId);
    // A triplet from the slice converter's junction record; an explicit centre id also
    // becomes the stack's counter.
    void AddTriplet(JunctionTripletRecord record);
    // The triplet stored in profile section "Data": its four points are inserted or replace
    // the points of their ids; the first triplet with that centre becomes current, or a new
    // one is appended.
    // False, and nothing changes, when the profile holds no saved triplet.
    bool InsertLastTriplet();
    // The current triplet to section "Data", then every triplet (vectors 0 to 3, zStack,
    // time filled) to the triplet table.
    void SaveLastTriplet(int zStack, int time);
    // Moves the triplet of centre point centreId onto the junction keeping its arm lengths;
    // arm directions and homes from MatchArmsToJunction. Nothing when a point is missing.
    void AlignTripletToJunction(const TripleJunction& junction, int centreId);
    // AlignTripletToJunction for the point nearer than 1.0 to the junction (whole pixels).
    void AlignTripletNearJunction(const TripleJunction& junction);
    // Orders the junction's directions (of the current mode) and interface keys to match the
    // three arm vectors: `directions` receives six doubles (x, y per arm), `keys` three.
    void MatchArmsToJunction(const Vector2 arms[3], const TripleJunction& junction, std::vector<double>& directions,
                             std::vector<int>& keys) const;
    // Cycles the contents of the arm points: c + 1 takes c + 2's, c + 2 takes c + 3's and
    // c + 3 takes c + 1's (ids stay). Nothing when an arm point is missing.
    void RotateTriplet(int centreId);
    // True when a triplet's arms, not all marked 1, carry the junction's three keys.
    bool TripletExists(const TripleJunction& junction) const;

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
    // The same for the searches that run on every mouse move: said once for an operation
    // until the mesh's counts of points, edges or triplets change, so that moving the mouse
    // over a damaged mesh does not raise one message box per move.
    void ReportInconsistentOnce(const char* operation) const;
    int ToImageX(int x) const;
    int ToImageY(int y) const;
    bool InsideImageRect(const ZPoint& p, const MeshRect& r) const;
    // Places a feature point on this mesh in place; false when the mesh lacks a vertex of it.
    bool PlaceFeaturePointHere(AreaCoord2D& p) const;
    MeshRect ToImageRect(int x1, int y1, int x2, int y2) const;
    void CleanUpAfterPointDeletion();
    korvo::Profile& TripletProfile() const;
    // The junction's direction set of the current triplet-direction mode.
    void JunctionDirections(const TripleJunction& junction, Vector2 out[3]) const;
    // Inserts a triplet point unless its id is in use; value 3.0.
    void InsertTripletPoint(int id, double x, double y, int home);
    void AppendCurrentTriplet(int centre);

private:
    // The polygon's centre: the truncated mean of its points' coordinates (0, 0 when none
    // exists); each missing point is reported under `operation` and left out.
    void CentrePolygon(ZPoly& poly, const char* operation);

    std::string m_lastReadError;
    // The file a read refused, or read passing over some of it (why, after the file's name,
    // and the title of the question a save asks): it still holds a digitisation this mesh
    // does not.
    std::string m_unreadFile, m_unreadReason, m_unreadTitle;
    // The file last read or written whole, and the mesh's text then (FileText).
    std::string m_heldFile, m_heldText;
    // Inconsistencies are not told (they were told once already).
    bool m_quietInconsistencies = false;
    // What ReportInconsistentOnce said last, and the mesh's counts then.
    mutable std::string m_quietOperation;
    mutable size_t m_quietStamp[3] = {0, 0, 0};
};
