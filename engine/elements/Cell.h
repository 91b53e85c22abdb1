#pragma once

#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "engine/elements/Element.h"

class ECCell;

// The node-based polygonal cell of the tissue models (element type 3, record "Cell", control
// ECCell of type code 3). The cell is the polygon of its node list, counter-clockwise, with a
// centroid node of its own; edge i runs from node i to node i + 1 (the last back to node 0).
// Per edge it keeps the cell on the other side (kMedium for none), the edge's age, the id of
// a sub-triangle (a Tri over the edge and the centroid node, flagged as a sub-triangle so
// that it writes no record and assembles nothing), the stage of a constrained neighbour
// change, a step count and the edge's recent lengths (newest first). XY mode only.
//
// Invariants: while the cell is in use, m_Neighbours, m_Ages, m_Flip, m_Step and
// m_LengthHistories hold one entry per node, and so does m_Tris while m_SubTrianglesBuilt is
// set. Cell ids stay below kMedium; work shared by two cells (an edge's tension, its
// constrained change) is done by the cell with the smaller id, an edge towards the medium by
// its cell. The cell owns none of its nodes, sub-triangles, conditions, material or control:
// they live in the model and are reached by id or name each time.
//
// Record (one line, then one line per list):
//   id "Cell" material control (r,g,b) cellType thickness growthRate "InitialArea" a
//   ["CentroidNodeID" n] ["MitosisPhase" stage count] ["BirthTime" t] ["RandomSteps" n]
//   [newline "Pseudopod" node1 node2 type source age]
//   newline "Nodes" ids, newline "Neighbours" ids, newline "Ages" values
//   [newline "Flip" stages, newline "Step" counts: with the control's FlipConstraint]
//   [newline "EdgeExchanges" count, then one line per exchanged edge: "Edge" a b and each
//    member under its key: "Exchanges" n, "CellsBefore" c d, "Length" L, "Grown" 0|1,
//    "HeldSaid" 0|1; a key the reader does not know is passed over]
//   [newline "LengthHistories", per edge its count and its last lengths: with FlipOnShrinking]
// The items in brackets after the centroid node and the exchanges are the run's own state
// (the division stage and its step count, the birth time, the steps left before the Random
// control draws the growth rate again, the exchanges below), each written only when it differs
// from a fresh cell's, so that a run going on from a saved model goes on as the whole run did.
class Cell : public Element {
public:
    static constexpr int kTypeCode = 3;   // the model file's code of the type
    static constexpr int kMedium = 100001;        // neighbour id of an edge towards the medium
    static constexpr int kOldMedium = 1001;       // the same in files older than version 2.0

    // Results of ChangeNeighbours.
    enum ChangeResult {
        kNoChange = 0,
        kMerged = 5,
        kOnEdgeCondition = 6,
        kInternal = 7,
        kAtEdgeCondition = 8,
        kAtCorner = 9,
    };

    Cell();

    // --- Element operations ---
    // Reads the record after the id and "Cell"; leaves the first word after it in `token`.
    // False (with file and line in the input) for a record cut short or naming a missing node.
    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // Start of a step: centroid node, sub-triangles, area, growth rate (random, division
    // stages), the step's area constraint, thickness and the constrained neighbour changes.
    void UpdateGeometry() override;
    // Shape stiffness / dt into the step's triplets and the edge tensions into the tonus forces.
    void SetStiffness() override;
    void SetBodyForce(const std::vector<double>&) override {}
    void SetElasticForce() override {}
    void SetMaxwellForce() override {}
    // Neighbour changes across short edges. Always 1.
    int CheckAfterStep() override;
    // Divides the cell when its division is due. Always 1.
    int UpdateCellBehaviour() override;
    // (n d)^2: the size of the shape stiffness.
    int GetNumTriplets() override;

    // --- Control values (the cell's ECCell; 0 or false without one) ---
    const ECCell* CellControl() const;
    double GetMinLength() const;
    double GetNewLength() const;
    bool HasFlipConstraint() const;
    int GetFlipSteps() const;
    int GetFlipHoldSteps() const;

    // --- Edges (i cyclic once: -1 the last, n the first) ---
    // Other i: a message to the log and 0.
    int GetNeighbourID(int i) const;
    double GetEdgeAge(int i) const;
    bool TouchesMedium() const;
    // "Medium" for kMedium, else the material of that cell (empty when it is missing).
    std::string GetNeighbourMaterialName(int cellId) const;
    // The edge carrying this cell's pseudopod; -1 without one (a pseudopod whose two nodes are
    // no longer adjacent is dropped).
    int GetPseudopodEdge();

    // --- Nodes by id ---
    void SetNodeX(int id, double x);
    void SetNodeY(int id, double y);
    int GetNodeConstraintNumber(int id) const;
    void SetNodeConstraintNumber(int id, int k);
    double GetNodeDistance(int a, int b) const;
    // Deletes the centroid node from the model; 1.
    int DeleteCentroidNode();
    // Holds the node in place with a node condition "PinchedOff<id>"; returns the node count.
    int PinNode(int nodeId);

    // --- List operations on this or another Cell (nothing for kMedium or a missing cell) ---
    void InsertNodeAfter(int cellId, int nodeId, int newNodeId);
    void InsertNodeBefore(int cellId, int nodeId, int newNodeId);
    // New edge entry at the node's position: neighbour, age 0 (or `age`), Flip 2 (growing),
    // Step 0, an empty history and, while that cell's sub-triangles stand, a sub-triangle.
    void InsertEdgeEntry(int cellId, int nodeId, int neighbourId);
    void InsertEdgeEntryWithAge(int cellId, int nodeId, int neighbourId, double age);
    // The edges ending and starting at the node merge into one keeping the earlier edge's entries.
    void RemoveNodeFromCell(int cellId, int nodeId);
    // The node leaves; the entries of the edge starting at otherNodeId go, the later edge's stay.
    void RemoveNodeAndEdgeFromCell(int cellId, int nodeId, int otherNodeId);
    void ReplaceNeighbour(int cellId, int oldId, int newId);

    // --- Sub-triangles ---
    // A new sub-triangle over edge i and the centroid node, in the model; returns its id.
    int CreateSubTriangle(int i);
    // Gives each sub-triangle the current nodes of its edge.
    void RefreshSubTriangles();

    // --- Geometry (current coordinates) ---
    // Centroid and area of the fan of triangles about the node mean (the polygon's own for a
    // polygon star-shaped about its node mean).
    void GetCentroid(double& x, double& y, double& area) const;
    static void GetCentroidOfPoints(double& x, double& y, double& area, const std::vector<double>& xs,
                                    const std::vector<double>& ys);
    // The same over n points given as pairs: point i at xy[2 i] (x) and xy[2 i + 1] (y). With
    // `lowest` (n > 0), also the smallest x and y as std::min_element finds them, into
    // lowest[0] and lowest[1], from the same walk over the points.
    static void GetCentroidOfPointPairs(double& x, double& y, double& area, const double* xy, std::size_t n,
                                        double* lowest = nullptr);
    // The first n points of xs and ys as pairs (x, y) in `into` (resized); its data.
    static const double* InterleavePoints(const std::vector<double>& xs, const std::vector<double>& ys, std::size_t n,
                                          std::vector<double>& into);
    // Second moments about that centroid: Ixx = integral (y - cy)^2 dA, Iyy = (x - cx)^2,
    // Ixy = (x - cx)(y - cy); negated for a clockwise polygon. `area` is the fan area.
    void GetSecondMoments(double& Ixx, double& Iyy, double& Ixy, double& area) const;
    static void GetSecondMomentsOfPoints(double& Ixx, double& Iyy, double& Ixy, double& area,
                                         const std::vector<double>& xs, const std::vector<double>& ys);
    // Semi-axes (pi minor major = area), ratio major / minor and angle of the major axis in degrees.
    static void GetEquivalentEllipse(double& minor, double& major, double& area, double& ratio, double& angle,
                                     const std::vector<double>& xs, const std::vector<double>& ys);
    int GetNodeMean(double& x, double& y) const;

    // --- Mechanics ---
    // The material's first value: elastic modulus of an elastic material, else the viscosity.
    double GetShapeModulus() const;
    // Stiffness against the spread of the node displacements about their mean, along (kx) and
    // across (ky) the long axis of the equivalent ellipse; not yet divided by dt.
    void ComputeShapeStiffness(Matrix& K) const;
    void ApplyEdgeTensions();
    double GetEdgeTonus(int cellA, int cellB, int node1, int node2) const;
    // Chord of edge condition k over its number of segments; -1 when there is none.
    double GetEdgeConditionSpacing(int k) const;

    // --- Neighbour change, node merge and pinch-off ---
    bool CheckShortEdges();
    int ChangeNeighbours(int i);
    // Keeps the short edge i where it is, its ends the length its last exchange gave it apart,
    // when exchanging it would hand it straight back to the two cells that exchange took it
    // from before it ever grew past that length; false (nothing moved) otherwise. A hold that
    // has lasted CSEdge2DA::kHoldSteps steps lets go: false, and `ended` set.
    bool HoldAtJunction(int i, double length, bool& ended);
    // Keeps the short edge i as it is when its change would leave this cell, or the cell across
    // it, with fewer than three nodes (said once per edge); false otherwise.
    bool LeavesTooFewNodes(int i);
    // Notes an exchange of the edge a-b (the result code of ChangeNeighbours; q the cell across
    // it before, p and s the cells at its ends): counted (unless it ends a hold: `counted`
    // false), warned of when it keeps happening, and kept by p and s for HoldAtJunction.
    void NoteExchange(int a, int b, int result, int p, int q, int s, double lengthBefore, bool counted = true);
    void ApplyFlipConstraints();
    void MergeIntoFirst(int a, int b);
    void MergeIntoSecond(int a, int b);
    void ChangeNeighboursOnEdge(int a, int b, int p, int s);
    void ChangeNeighboursInternal(int a, int b, int p, int q, int s);
    void ChangeNeighboursAtEdgeCondition(int a, int b, int p, int q, int s, int ka, int kb);
    void ChangeNeighboursAtCorner(int a, int b, int p, int q, int s, int ka, int kb, int i);
    int GetConditionStartNode(int k) const;
    int GetConditionEndNode(int k) const;
    int GetConditionEndingAtCorner(int c) const;
    int GetConditionStartingAtCorner(int c) const;

    // --- Division ---
    // Divides across the long axis through the node mean. False, with a message naming the
    // cell and nothing changed, when the line does not cross the outline twice.
    bool Divide();
    // First and last edge whose end nodes lie on opposite sides (values: signed distances, moved
    // off the line when zero). False when fewer than two edges cross.
    bool FindDivisionCrossings(int& first, int& firstNext, int& last, int& lastNext, std::vector<double>& values,
                               double area) const;
    void GetDivisionPoint(int ia, int ib, double mx, double my, double& x, double& y, const double direction[2]) const;
    int AddDivisionNode(double x, double y, int ia, int ib);
    int CreateDaughter(int first, int lastNext, int node1, int node2, double& area);

    // --- Fields ---
    std::vector<int> m_Neighbours;
    std::vector<double> m_Ages;
    std::vector<int> m_Tris;
    std::vector<int> m_Flip;     // -1 free, 0 shrinking, 1 due, 2 growing, 3 holding
    std::vector<int> m_Step;
    std::vector<std::vector<double>> m_LengthHistories;
    std::string m_CellType = "Normal";
    double m_Thickness = 1.0;
    Matrix m_ElementMatrix;
    double m_Area = 0.0;
    double m_InitialArea = 0.0;
    int m_CentroidNodeID = -1;
    int m_DivisionState = -1;    // -1 none, 0 before, 1 due, 2 after, 3 growth
    int m_DivisionCounter = 0;
    double m_BirthTime = 0.0;
    int m_RandomCountdown = 0;
    bool m_SubTrianglesBuilt = false;
    bool m_SendsPseudopod = false;
    bool m_Pseudopod = false;
    int m_PseudopodNode1 = -1, m_PseudopodNode2 = -1;
    std::string m_PseudopodType;
    double m_PseudopodAge = 0.0;
    int m_PseudopodSourceCell = 0;
    std::set<std::string> m_FlippedEdges;   // "%d-%d", smaller node id first
    // The neighbour exchanges between two interior nodes that gave an edge to this cell in the
    // run, by the edge's end nodes, smaller id first: how often the edge has been exchanged, the
    // two cells it lay between before, the length it was given, and whether it has since grown a
    // tenth past that length. An edge that has not, and is short again, would be handed straight
    // back to the cells it left.
    struct EdgeExchange {
        int exchanges = 0;
        int cellsBefore[2] = {-1, -1};
        double length = 0.0;
        bool grown = true;
        bool heldSaid = false;
        // The step at which a cell first kept the edge where the four cells meet, -1 before:
        // CSEdge2DA::kHoldSteps steps on, the edge is handed back after all.
        int heldSince = -1;
        bool endSaid = false;
        int line = 0;   // the model file's line it was read from, 0 when not read
    };
    std::map<std::pair<int, int>, EdgeExchange> m_EdgeExchanges;
    std::set<std::pair<int, int>> m_SaidTooFewNodes;   // edges LeavesTooFewNodes has named
    std::string m_CentroidConditionName;
    // The record listed the nodes clockwise and the reader turned them (said once at load,
    // naming the file and the record's line).
    bool m_TurnedAtLoad = false;
    std::string m_TurnedAtLoadFile;
    int m_TurnedAtLoadLine = 0;

private:
    // The "EdgeExchanges" list of the record (after its word): written only when the map holds
    // an exchange; the reader fails, naming the cell, on a count below 0 or a list cut short.
    // A member added to EdgeExchange gets its key in both.
    void WriteEdgeExchanges(std::ostream& out) const;
    bool ReadEdgeExchanges(ModelFileInput& in);
    Cell* CellAt(int cellId) const;   // nullptr for kMedium, a missing id or another class
    // Deletes the element only when it is a sub-triangle of this cell.
    void DeleteSubTriangle(int elementId);
    // A node condition named `name` holding `nodeId` in place.
    void HoldNode(const std::string& name, int nodeId);
    void AdvanceDivisionStages();
    void NewEdgeDirection(int a, int b, double& Lnew, double& ux, double& uy, double& mx, double& my) const;
    void OffsetPoint(int first, int second, int node, double length, double& x, double& y) const;
};
