#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/elements/Element.h"
#include "platform/Vector2.h"

class CSEdge2DA;
class ECCell;

// The polygonal two-dimensional cell of the tissue models (element type 4, element control
// of type 3, ECCell). Its boundary is a closed, ordered list of two-dimensional edges
// (CSEdge2DA objects of the model's edge map, looked up by id each time); its node list is
// derived from that edge list (one node per edge) and never stored in the model file.
// The cell owns neither its edges nor its nodes, material or control.
//
// Invariants: m_Edges lists each boundary edge once, in walking order; consecutive edges,
// and the last and the first, share an end node; every edge names this cell as one of its
// two cells (10000001 stands for the outside, 43211234 for a periodic side). m_NodeIDs holds
// one node per edge in the same order. Operations that need the node list rebuild it when it
// is empty; operations that edit m_Edges leave it alone, and whoever edits the edge list
// rebuilds the node list afterwards.
//
// Ids: 999888777 (kNone) means "none" in m_Clone, m_Nucleus, m_SuperID and in the results
// of id look-ups; a cell id of 10000001 or more, compared unsigned, is no cell.
//
// Per step the driver runs UpdateGeometry (node list, area, growth and area targets),
// GetNumTriplets, SetStiffness (the drag matrix / dt with its triplets, background drag, active
// loads, nucleus trusses) and, after the solve, AddElementForce (the viscous forces of the
// step's increments). AddElementForce relies on the node numbering and node list of the last
// SetStiffness: the driver renumbers and edits the topology only before assembling again.
//
// Record (one line plus edge-id lines):
//   id "Cell2D" material control (r,g,b) cellType thickness growthRate, then the keywords
//   InitialArea, Area, Age, SuperID, Clone, LamellipodSource, LamellipodSource2,
//   SpecialActionValue, ViscosityAdjustFactor, Description, NucleusColors, Nucleus,
//   Special1..3, Centroid0 - each optional but only in this order - and last
//   "Edges" with the edge ids, 20 per line, a line that goes on ending in "CONT".
class Cell2D : public Element {
public:
    static constexpr int kTypeCode = 4;   // the model file's code of the type
    static constexpr int kNone = 999888777;
    static constexpr unsigned kNoCell = 10000001;      // and every larger id, compared unsigned
    static constexpr int kPeriodicSide = 43211234;
    static constexpr int kBasalSide = 10000002;        // edge Desc of a basal side
    static constexpr int kApicalSide = 10000003;       // edge Desc of an apical side
    static constexpr int kEdgesPerLine = 20;           // edge ids per record line

    Cell2D();

    // --- Element operations ---
    // Reads the rest of the record after the id and "Cell2D"; leaves the word after the
    // record in `token`. False when the input failed (the message names file and line).
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    // Refreshes the area (CalculateArea) and writes the record.
    void Write(std::ostream& out) override;
    // Start of a step: node list, area, growth rate (random, mitosis phases), the step's area
    // constraint, thickness and the nodes tied to the nucleus.
    void UpdateGeometry() override;
    // Appends C / dt (every entry of the 2n x 2n matrix), the background drag and the nucleus
    // trusses, and adds the active loads to the load vector. A matrix with a NaN or infinite
    // entry is logged, replaced by zeros of the same count and reported to the model
    // (CMekonData::RefuseElementMatrix), which then refuses the step.
    void SetStiffness() override;
    void SetBodyForce(const std::vector<double>&) override {}
    void SetElasticForce() override {}
    void SetMaxwellForce() override {}
    // ElementForce = ElementMatrix x the step's increments of the cell's nodes, added to Fvisc.
    void AddElementForce() override;
    // After an accepted step: 13 for an isolated cell (nothing stored); otherwise keeps the
    // pressure of the solve in m_Pressure and m_Special1, a permeable cell takes its area as
    // its new reference area, and 1.
    int CheckAfterStep() override;
    // The cell-type rules of the run controls (special action, migration, EVL, border cells,
    // chance changes), then the division of a cell in mitosis phase 1. Always 1.
    int UpdateCellBehaviour() override;
    // (n d)^2, plus n d with the background drag, plus each nucleus truss's own count.
    int GetNumTriplets() override;
    // SetStiffnessChecked with the control found once for both the count and the entries
    // (the same outcome; the driver's assembly uses it for cells of exactly this class).
    int SetStiffnessCheckedOnce();

    // --- Viscous matrix, growth and active loads ---
    // Drag viscosity: the material's first parameter x ViscosityAdjustFactor, raised with age
    // by the control's StiffnessAgeFactor (start age, end age, factor F; held between 1 and F).
    double GetCellViscosity() const;
    // The viscosity the cell tables report: that of the drag, GetCellViscosity (the run
    // controls of this engine hold no model-wide viscosity that would replace it).
    double GetEffectiveViscosity() const { return GetCellViscosity(); }
    // The polygon drag over the given node coordinates into K (2n x 2n, every entry written):
    // in the frame of the equivalent ellipse each direction drags a node's velocity against
    // the mean velocity of the other nodes, c1 ~ a/b along the major axis and c2 ~ b/a across
    // it (uniform: both c = 0.682 4 pi thickness eta / n_eff). Rigid translations meet no drag.
    void BuildDragMatrix(Matrix& K, const std::vector<double>& xs, const std::vector<double>& ys, bool uniform);
    void SetShapeDragMatrix(Matrix& K);          // current node positions, shape-dependent
    void SetUniformDragMatrix(Matrix& K);        // current node positions, equal coefficients
    // The step's drag matrix (already / dt) as SetStiffness last built it; a polygon drag is
    // kept as its two blocks and laid out here, on demand.
    const Matrix& GetElementMatrix();
    // Fan of viscous triangles about a temporary centre node, condensed onto the cell's nodes.
    void SetFanTriangleMatrix(Matrix& K);
    // A four-node cell's viscous matrix from a temporary Quad (control "ECQuadTemp").
    void SetQuadViscousMatrix(Matrix& K);
    // The load part of SetStiffness: apical tension, stress fibres, contraction pulse and
    // volume pressure into the load vector; Special2 keeps their sum of the step.
    void AddActiveLoads();
    // One temporary rod truss ("TRNucleus") per entry of NucleusNodes to the nearest node of
    // the nucleus cell, appended to the step's triplets at once.
    void AddNucleusTrusses();
    // Matrix entries AddNucleusTrusses will append (each temporary truss's own count); creates
    // the "TRNucleus" material when the model lacks it. 0 when the nucleus cell is missing.
    int CountNucleusTriplets();

    // Hints only, for a pass over many cells that is about to come to this one: ask the memory
    // for what the step will read of it: the cell's own fields, the edges of its node-list
    // rebuild and the nodes of its drag and area (where the last rebuild and area found them,
    // see m_EdgeHints), the fields of its viscous forces. Change nothing.
    void PrefetchFields() const;
    void PrefetchEdges() const;
    void PrefetchNodes() const;
    void PrefetchForceFields() const;

    // --- Record-level accessors ---
    // The stored special-action value when it is 0 or more; otherwise draws a normal value
    // of deviation sigma around the model's SpecialAction value, clamps it to [0.1, 0.9],
    // keeps it and logs "special Action = %f, cell %d\n" once.
    double GetSpecialActionValue(double sigma);
    // The same without drawing or keeping anything: the stored value when it is 0 or more,
    // otherwise the model's SpecialAction value clamped to [0.1, 0.9] (the draw's middle).
    double PeekSpecialActionValue() const;
    // The cell type is exactly "Wound" or "wound".
    bool IsWound() const;
    // The negated multiplier of the cell's area constraint of the last solve; 0 when the
    // constraint register holds none for this cell.
    double GetPressure() const;

    // --- Edge list (positions 0-based; cyclic: after the last comes 0) ---
    int FindEdgeIndex(int edge) const;                 // -1 when absent
    bool HasEdge(int edge) const;
    int GetNextEdgeIndex(int edge) const;              // -1 when absent
    int GetPreviousEdgeIndex(int edge) const;          // -1 when absent
    int GetNextEdgeID(int edge) const;                 // kNone when absent
    int GetPreviousEdgeID(int edge) const;             // kNone when absent
    // The edge at position k wrapped once (k in [-n, 2n)); kNone for an empty list or a k
    // outside that range.
    int GetEdgeID(int k) const;
    int ReplaceEdge(int edge, int replacement);        // 1, or -1 when absent
    int InsertEdgeBefore(int edge, int inserted);      // 1, or -1 when absent
    // After the last edge the new id becomes the first entry. 1, or -1 when absent.
    int InsertEdgeAfter(int edge, int inserted);
    int RemoveEdge(int edge);                          // first occurrence; 1 or -1
    // Removes first..last walking forward cyclically, both included. -1 (nothing removed)
    // when first or last is absent.
    int RemoveEdgeRange(int first, int last);
    // +1 when the list, at position `at`, runs the way the cell walks its edges (the cell on an
    // edge's left walks it from its first node; the edge before it in the list ends where the
    // cell starts walking it), -1 when it runs the other way round: a record may list a cell's
    // edges either way. +1 when it cannot be told (fewer than three edges, a missing edge).
    int GetListSense(int at) const;
    // Inserts `inserted` beside `edge` on the side of its list neighbour that ends at `node`,
    // whichever way the list runs; where the list does not tell (both neighbours or neither end
    // there, fewer than three edges), before `edge` when `before`, else after it. 1, or -1 when
    // `edge` is absent.
    int InsertEdgeBesideNode(int edge, int node, int inserted, bool before);
    int FindProtrusionIndex(int protrusion) const;     // -1 when absent
    int RemoveProtrusion(int protrusion);              // 1 or -1

    // --- Node list ---
    // Node i is the start node of edge i as this cell walks it; after an edge oriented
    // against the loop the rule switches to end nodes. Returns and stores m_NodeCount.
    int SetNodesFromEdges();
    // Node i is the node shared by edge i and edge i + 1 (cyclic). -1 when two successive
    // edges do not touch (the nodes found so far stay).
    int SetNodesFromEdgeJunctions();
    bool HasNode(int node);                            // rebuilds an empty node list first

    // --- Loops and orientation ---
    // Reorders m_Edges into one connected loop in the cell's walking direction of edge 0.
    // 1, or -1 (list unchanged) when the edges do not close one loop or are fewer than 3.
    int ChainEdges();
    // Reorders into a loop, turns it counter-clockwise (XY) or positively about the outward
    // radial direction (XYZ) and makes each edge carry the cell on its own side.
    // 1, or -1 (list unchanged) when the edges do not close one loop.
    int OrderEdgesAndOrient();

    // --- Edges at nodes and neighbours ---
    // First edge of the list other than `edge` having `node` as an end node; -1 when none.
    int FindOtherEdgeAtNode(int node, int edge) const;
    int FindOtherEdgeIndexAtNode(int node, int edge) const;
    // The third edge at each of the cell's triple junctions (XY mode only; else -1).
    int GetRadialEdges(std::vector<int>& edges) const;
    // The real cells across the edges, ascending (across periodic sides when asked).
    std::set<int> GetNeighbourIDs(bool acrossPeriodic) const;
    bool BordersCell(int cell) const;
    bool IsIsolated() const;
    int MarkApicalBasalEdges(int basalCell);
    // The cell's edge lying one period (lengthX or lengthY) away from `edge`; -1 when none.
    int FindPeriodicPartnerEdge(int edge, double lengthX, double lengthY) const;

    // --- Area, centroid and shape moments (current node positions) ---
    // Signed shoelace area (positive counter-clockwise), stored in m_Area.
    double CalculateArea();
    double GetPerimeter() const;                       // sum of the straight edge lengths
    // 4 pi area / perimeter^2 with the sign of the area.
    double GetCircularity();
    // Mean of the nodes and of the edges' shape points; the largest double in both
    // components when there is no point.
    Vector2 GetPointCentroid();
    // Centroid and area of the fan of triangles about the node mean (the polygon's for a
    // polygon star-shaped about its node mean); area >= 0. x0, y0: a corner below and left
    // of every node (floor(min - 1)).
    void GetPolygonCentroidAndArea(const std::vector<double>& xs, const std::vector<double>& ys, double& cx,
                                   double& cy, double& area, double& x0, double& y0) const;
    // The area centroid; the node mean when the area is not above 1e-10.
    Vector2 GetCentroid();
    // Keeps GetCentroid in m_CurrentCentroid; sets m_Centroid0 when it is exactly (0, 0)
    // and then returns true.
    bool UpdateCentroid();
    // Second moments about the centroid: Ixx = integral (y - cy)^2 dA, Iyy = integral
    // (x - cx)^2 dA, Ixy = integral (x - cx)(y - cy) dA; the same for either orientation.
    // Keeps the centroid in m_PolygonCentroid.
    void ComputeSecondMoments(const std::vector<double>& xs, const std::vector<double>& ys, double& Ixx,
                              double& Iyy, double& Ixy, double& area);
    // The same for n points given as pairs (x, y) one after another.
    void ComputeSecondMomentsOfPairs(const double* xy, std::size_t n, double& Ixx, double& Iyy, double& Ixy,
                                     double& area);
    void GetSecondMoments(double& Ixx, double& Iyy, double& Ixy, double& area);
    // Semi-axes of the ellipse of the same moments (pi minor major = area), aspect ratio and
    // principal angle in degrees; keeps m_EdgesValid, logging once when the measures stop
    // being finite.
    void GetEllipseAxes(const std::vector<double>& xs, const std::vector<double>& ys, double& minor,
                        double& major, double& area, double& aspect, double& angle);
    // The same for n points given as pairs (x, y) one after another.
    void GetEllipseAxesOfPairs(const double* xy, std::size_t n, double& minor, double& major, double& area,
                               double& aspect, double& angle);
    // Aspect ratio, principal angle (degrees) and number of edges; returns 1.
    int GetEllipseShape(double& aspect, double& angle, int& edgeCount);
    double GetAspectRatio();
    // As GetEllipseShape, plus the unit vector of the principal axis.
    int GetEllipseShapeAndAxis(double& aspect, double& angle, int& edgeCount, Vector2& axis);
    // Unit vector of the principal axis, kept in m_PrincipalDirection.
    Vector2 GetPrincipalDirection();

    // --- Boundary loads, fan triangles and node moves ---
    // Loads go into the model's applied-load vector (m_BodyForces), x at node index * d, y
    // after it (d degrees of freedom per node); each segment i (node i to node i + 1, cyclic)
    // gives half its load to each end node. Nodes not numbered yet take nothing.
    // Pressure p on the boundary: (p/2) (d_y, -d_x) per end node for the segment d, outward
    // for a counter-clockwise cell and positive p. Returns -1.
    int AddPressureForces(double p);
    // Line load -T per unit length along each segment's inward normal (towards the node
    // mean). 1 when T is 0 (nothing added), else 0 (also without nodes).
    int AddNormalBoundaryForce(double T);
    // Line load magnitude * (n . e) * thickness per unit length along e = unit (ax, ay), n the
    // segment's inward normal: squeezes the cell along e; the loads sum to zero. Returns 0.
    int AddDirectedBoundaryForce(double magnitude, double ax, double ay);
    // A new node at the node mean with the model's next node id, current position only, its
    // degrees of freedom not registered; the caller deletes it after use. Returns its id.
    int AddCentreNode();
    // Adds the 6 x 6 matrix A of fan triangle k (polygon node k, node k + 1 cyclic, centre
    // node; two dofs each) into the cell matrix B of (n + 1) * 2 rows and columns, whose block
    // 0 is the centre node and block j (1..n) polygon node j - 1. Nothing outside 2 dofs per
    // node; nothing (and a message) when k or the sizes do not fit.
    void AssembleTriangleMatrix(const Matrix& A, Matrix& B, int k) const;
    // Moves the node by `distance` along the edge towards the edge's other end. 1; 0 (the
    // node stays, a message) when the node is no end node of the edge or the edge has no length.
    int MoveNodeAlongEdge(int edge, int node, double distance);

    // --- Tissue and wound measures (current positions; angles in degrees) ---
    // Angle of the node mean about the centre of the model's kept bounding box, from the -y
    // direction, counter-clockwise positive, in (-180, 180].
    double GetPolarAngle();
    double GetWidthX();                                // largest minus smallest node x; 0 without nodes
    double GetMinX();                                  // 0 without nodes
    // Lengths of a cross-section cell from the edges' Desc marks (10000003 apical, 10000002
    // basal, others lateral): the two lateral sides A and B as summed edge lengths and as
    // chords between their end nodes, and the summed apical and basal lengths. 1, or -1 (both
    // chords 0) when the cell has fewer than two lateral sides.
    int GetSideLengths(double& polyLenA, double& chordLenA, double& polyLenB, double& chordLenB,
                       double& apicalLen, double& basalLen);
    // m_MeanSideLength = mean of the summed apical and basal lengths: 1; 0 (field kept) when
    // the cell lacks an apical or a basal edge.
    int UpdateMeanSideLength();
    // Sum of the turning angles of the boundary at its nodes that are not junctions, in turns
    // (360 degrees = 1); 0 without nodes.
    double GetEdgeTurning();
    // Smallest inner angle of the polygon at a junction node; 1000000 when there is none.
    double GetMinJunctionAngle();
    // Wedge measure (1 - d / (d + 2 t h)) (1 - d / h) of a cell touching a cell of type
    // typeName at two junctions: d its width at that side, t the tangent of half the opening
    // of its lateral sides, h the height of the trapezoid of its area. 0 for parallel lateral
    // sides; -1 when it cannot be formed.
    double GetWedgeMeasure(const std::string& typeName);
    // For a "Ring1" cell: true and the signed curvature of the circle through the nodes of its
    // edges bordering a wound (positive when that side bulges away from the cell's node mean;
    // 0 for two nodes or a straight side). False for other cells or fewer than two such nodes.
    bool GetRing1Curvature(double& kappa);
    // Half of the two fan triangles about the node mean that touch the node; 0 when the node
    // is not the cell's. The shares of all nodes of a convex cell sum to its area.
    double GetNodeAreaShare(int node);
    bool BordersWound() const;                         // an edge borders a "Wound" cell
    bool HasBoundaryNode();                            // a node lies on the tissue boundary
    // Mean of the boundary nodes; the largest double in both components when there is none.
    Vector2 GetBoundaryNodeCentroid();
    // For each neighbour (ascending id) its centroid minus this cell's; the ids are appended
    // to `ids` (not cleared) in the same order.
    std::vector<Vector2> GetNeighbourCentroidOffsets(std::vector<int>& ids);

    // --- Lamellipodia, migration and contact queries (current positions) ---
    // The radial edge (third edge at a triple junction of the cell, in a neighbour) whose
    // direction away from the junction best matches `direction` (|cosine| unless useSign);
    // snapToAxis takes a direction within 60 degrees of the y axis along it; ectoOnly keeps
    // edges between two "Ecto" cells. The first of equal candidates wins. kNone when there is
    // none; -1 outside the XY mode.
    int ChooseRadialEdgeAlongDirection(Vector2 direction, bool useSign, bool ectoOnly, bool snapToAxis) const;
    // The neighbour's other edge at the start node of a randomly drawn edge, or of the first
    // edge after it that borders a cell. -1 outside the XY mode, when the neighbour has no such
    // edge, or (with a message) when no edge borders a cell.
    int ChooseRandomRadialEdge() const;
    // For a lamellipod source: true and the unit vector from (x, y) to the far end of the
    // first radial edge carrying this cell's lamellipod.
    bool GetLamellipodDirection(double x, double y, Vector2& direction);
    // The radial edge that faces `direction` (ChooseRadialEdgeAlongDirection with its sign):
    // where a lamellipod of this cell pushes in that direction. -1 outside the XY mode, kNone
    // when the cell has no radial edge.
    int GetEdgeInDirection(const Vector2& direction) const;
    // The unit direction from this cell to the nearest other cell on the tissue boundary
    // (GetNearestBoundaryCellOffset); false, direction untouched, when there is none.
    bool GetRadialDirection(Vector2& direction);
    // A radial edge drawn at random (ChooseRandomRadialEdge).
    int GetRandomEdge() const;
    // The vector from this cell's node mean to the boundary-node mean of the nearest other
    // Cell2D on the tissue boundary (first in id order on ties); false, offset untouched,
    // when there is none.
    bool GetNearestBoundaryCellOffset(Vector2& offset);
    // The cell's node nearest to (x, y) (the earliest on ties); kNone without nodes.
    int GetNearestNodeToPoint(double x, double y);
    // The same among the nodes other than `skip` (the first node when all are `skip`).
    int GetNearestNode(double x, double y, int skip);
    // Even-odd test against the node polygon; a point on the boundary may count either way.
    bool ContainsPoint(const Vector2& point);
    // The nodes of Cell2D `cell` that are not this cell's nodes and lie inside it (cleared
    // first); returns their number, 0 when there is no such Cell2D.
    int GetOtherCellNodesInside(int cell, std::vector<int>& insideNodes);

    // --- Choice of division edges (positions in m_Edges; random draws from the process-wide
    //     source, never reseeded). The side count of a neighbour is the length of the edge list
    //     of the Cell2D across the edge (across periodic sides to the partner's cell); 0 for the
    //     outside or an edge that does not name this cell. Side weights: entry k weighs a
    //     neighbour of k + 3 sides; kernel row r is for cells of r + 3 sides, column c for the
    //     offset c + 1 (in list positions, not wrapped) from the first edge. ---
    // First edge drawn with probability proportional to the first-edge side weight of the
    // neighbour across it (all weights 0: the last edge). -1 without edges.
    int ChooseDivisionEdgeByWeights();
    // First edge drawn uniformly among the edges whose neighbouring cell has the fewest sides
    // (edges to the outside only when no edge has a neighbouring cell). -1 without edges.
    int ChooseEdgeTowardsFewestSides();
    // Second edge for the first edge at position `first`: a kernel-weighted draw, then a choice
    // between the candidate and its mirror image about the first edge; the opposite edge when
    // the kernel has no row for the cell's side count. -1 for a `first` outside the list.
    int ChooseSecondDivisionEdge(int first);
    // a or b, with probabilities proportional to the second-edge side weights of their
    // neighbours; a when fewer than two weights are given.
    int ChooseBetweenMirrorEdges(int a, int b);
    // Side count of the cell across the edge at position k (0 when there is none).
    int GetNeighbourSideCount(int k) const;

    // --- Cell behaviours ---
    // The cell's ECCell control has at least one Permeability value.
    bool HasPermeability() const;
    // The cell types of the neighbouring Cell2D cells (not across periodic sides), and the
    // cell's own with includeOwn. `names` is cleared first.
    void GetNeighbourCellTypes(std::set<std::string>& names, bool includeOwn) const;
    bool HasNeighbourOfType(const std::string& name) const;

    // --- Splitting and node detachment ---
    // When the edge list holds more than one chain (two or more places where successive
    // edges share no node), the first chain becomes a new Cell2D with this cell's material,
    // control, colour, type, thickness, growth rate and material type. One chain per call.
    void SplitDisconnectedCell();
    // Peels node `nodeId` off the boundary edge `edgeId` of this cell: a new node n at
    // splitDistance from nodeId along the edge, a new edge nodeId-n in this cell's loop just
    // before (or after) the edge, the edge shortened to n-other end, nodeId moved by
    // liftDistance in y towards the mid-height of the node box. A truss along the edge
    // follows to n. 1; 0 (nothing changed, a message) for a missing edge, a node that is no
    // end of it, an edge of zero length or an edge shared with another cell.
    int DetachNode(int edgeId, int nodeId, double splitDistance, double liftDistance);
    // Corner detachment of a strip: the corner node moves by `value` along the edge, towards
    // (a positive value) its other end node (MoveNodeAlongEdge, with its result and messages).
    int SmoothDetach(int edgeId, int cornerNodeId, double value);
    // Corner detachment of a strip: the cell lets go of the corner node along the edge
    // (DetachNode with the split distance `first` and the lift `second`). DetachNode's result.
    int RivetDetach(int edgeId, int cornerNodeId, double first, double second);

    // --- Fields (declaration order) ---
    double m_PolygonCentroid[2] = {0.0, 0.0};   // kept by ComputeSecondMoments
    std::vector<int> m_Edges;                    // boundary edge ids in walking order
    int m_LamellipodSource = 0;                  // 0 none
    double m_SpecialActionValue = -1.0;          // negative: not drawn yet
    std::vector<int> m_ProtrusionIDs;
    std::string m_CellType = "Normal";
    double m_Thickness = 1.0;
    Matrix m_ElementMatrix;                      // viscous (drag) matrix of the step: read it
                                                 // through GetElementMatrix
    Matrix m_ElementForce;                       // element force column of the step
    double m_Area = 0.0;                         // signed, refreshed by CalculateArea
    double m_InitialArea = 0.0;
    int m_MitosisPhase = -1;                     // -1 off, 0 shrink, 1 divide, 2 regrow, 3 grow
    int m_MitosisPhaseSteps = 0;
    double m_RegrowArea = 0.0;
    double m_ViscosityAdjustFactor = 1.0;
    int m_RandomRateSteps = 0;
    int m_Clone = kNone;                         // lineage id; Read sets it to m_ID when absent
    int m_Nucleus = kNone;                       // id of the Cell2D that is the nucleus
    std::vector<int> m_NucleusNodes;
    int m_NucleusColors[2] = {0, 0};
    int m_SuperID = kNone;                       // id of the SuperCell of the cell
    int m_NodeCount = 0;                         // nodes of the last node-list rebuild
    double m_MeanSideLength = 0.0;
    double m_PulseStart = 0.0;
    bool m_PulseActive = false;
    double m_PulseAmplitude = 0.0;
    double m_PulseDuration = 0.0;
    bool m_Contracting = false;
    double m_Pressure = 0.0;
    int m_AreaConstraintIndex = -1;              // equation of the area constraint; -1 none
    Vector2 m_PrincipalDirection;                // kept by GetPrincipalDirection
    bool m_EdgesValid = true;                    // false while the ellipse measures are not finite
    Vector2 m_CurrentCentroid;                   // kept by UpdateCentroid
    Vector2 m_Centroid0;                         // reference centroid; (0, 0): not set
    double m_BirthTime = 0.0;                    // model time of the division that made the cell; 0 at the start
    int m_RegionMark = 0;                        // 3: chosen inside the region of "Mitosis3"
    // The polygon drag of the step (already / dt) is two 2 x 2 blocks: [0] on the diagonal
    // node blocks, [1] everywhere else. The triplets and the forces are made from them, and
    // the dense 2n x 2n is laid out only by GetElementMatrix. m_DragBlockNodes: the node
    // count they were built for, -1 when the step's matrix is not a polygon drag
    // (quadrilateral, fan, or none yet) and m_ElementMatrix holds it.
    double m_DragBlocks[2][2][2] = {};
    int m_DragBlockNodes = -1;
    std::vector<int> m_DragEquations;            // first equation of each node at that SetStiffness
    // Where the node-list rebuild last found the cell's edges and the area its nodes: the
    // prefetch hints of the next walk over the cells ask for these addresses instead of
    // finding the ids again. Addresses only, never read through: an edge or node deleted or
    // changed since leaves a stale address, and a hint to any address changes no result (at
    // worst it fetches a line for nothing). Beyond kHintSlots (a power of two) later edges and
    // nodes take the slots of earlier ones.
    static constexpr int kHintSlots = 8;
    static_assert((kHintSlots & (kHintSlots - 1)) == 0);
    std::uintptr_t m_EdgeHints[kHintSlots] = {};
    std::uintptr_t m_NodeHints[kHintSlots] = {};
    int m_EdgeHintCount = 0;
    int m_NodeHintCount = 0;

protected:
    // A step of the division phases the "Mitosis" rule put the cell in (shrinking, dividing,
    // regrowing, growing back), with the growth rate each phase asks for. Flat and curved
    // cells alike go through them at the start of every step.
    void AdvanceMitosisPhase();
    // AddActiveLoads with the cell's control already found (SetStiffness has it at hand).
    void AddActiveLoads(const ECCell* control);
    // GetNumTriplets and SetStiffness after their node-list rebuild, with the control found.
    int CountTripletsWith(const ECCell* control);
    void SetStiffnessWith(const ECCell* control);
    // The edge of the model's edge map with that id when it is a two-dimensional edge.
    CSEdge2DA* FindEdge2D(int id) const;
    // The end of a record: an "Edges" line (its ids into m_Edges, `token` then the word after
    // it), or the next element's id or a "BEGIN" word for a record without one. Any other
    // word fails the input naming the record's type; so does a word that is not an edge id.
    bool ReadEdgesLine(ModelFileInput& in, std::string& token, const char* typeName);
    // An id keyword's value; `field` keeps its value when the word is not a whole number.
    static void ReadIdValue(ModelFileInput& in, int& field, const char* what);
    // Where the cell stands in its division cycle: the phase with its step count, the area the
    // growth phase adds back and the time of the division that made the cell; and the steps
    // left before a Random control draws the growth rate again, with the rate it drew
    // ("RandomGrowth": the record's positional growth rate is not read back). A run going on
    // from a saved model needs them to go on as the whole run did (a daughter reloaded as idle
    // would be pulled to its reference area in one step; a Random cell would draw a new rate at
    // once). Each item is written only when it differs from a fresh cell's value, so a record of
    // a cell that never divided is unchanged, and read after the record's other keywords, just
    // before its Edges line.
    void WriteDivisionCycle(std::ostream& out) const;
    void ReadDivisionCycle(ModelFileInput& in, std::string& token);
};
