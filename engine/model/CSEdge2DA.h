#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/CSEdge.h"
#include "platform/ExactCast.h"
#include "platform/Vector2.h"
#include "platform/Vector3.h"

// The edge of the two-dimensional cell model: two end nodes, the cells on its two sides
// (10000001 the outside, 43211234 a periodic side), how the cells run along it, an optional
// curved shape, its periodic partner, group, tonus attributes, lamellipod and truss.
//
// Orientation: with Orientation 0 cell1 runs along the edge from node1 to node2 and cell2 the
// other way; any other value swaps the two roles (-1, not yet oriented, counts as swapped).
// OrientCells puts the cell on the left of node1 -> node2 (x right, y up) first, so each cell
// walks its boundary counter-clockwise, and a real cell before the outside.
// Cell ids below 10000001 are real cells; 10000001 is the outside and 43211234 a periodic
// side, both count as no cell. Positions are the current (x, y) of the nodes unless said.
// Look-ups answer 999888777 (kUnset) when there is nothing to answer.
class Cell2D;
class ECCell;
class EdgeTonusPass;
class Element;
class LineScanner;
class Node;

// The four cells and four edges around an edge: A runs along it from node1 to node2, C is the
// other cell, E1 is A's edge before this one with B across it, E4 A's edge after it with D
// across it, E2 is B's edge before E1 (without B: C's edge after this one), E3 D's edge after
// E4 (without D: C's edge before this one). 10000001 for anything missing.
struct EdgeNeighbourhood {
    int A = 10000001, B = 10000001, C = 10000001, D = 10000001;
    int E1 = 10000001, E2 = 10000001, E3 = 10000001, E4 = 10000001;
};

class CSEdge2DA : public CSEdge {
public:
    static constexpr int kTypeCode = 0;   // the model file's code of the type
    static constexpr int kPeriodicSide = 43211234;
    static constexpr int kBasal = 10000002;       // Desc of a basal edge
    static constexpr int kApical = 10000003;      // Desc of an apical edge
    static constexpr int kTypeTonus = 10000004;   // Desc: tonus fixed by the cell types

    CSEdge2DA() = default;
    ~CSEdge2DA() override;   // deletes the associated truss element, when there is one
    CSEdge2DA(const CSEdge2DA&) = default;
    CSEdge2DA& operator=(const CSEdge2DA&) = default;

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    // In an XY model this also sets an unset GroupID to the edge's id.
    void Write(std::ostream& out) override;
    // Distance between the current (x, y) of node1 and node2.
    double GetLength() const override;

    // --- Geometry ---
    double GetInitialLength() const;   // between the nodes' initial (x, y)
    // With useShapeNode and n >= 1 shape nodes the shape node n / 2 (rounded down); otherwise
    // the midpoint of the end nodes.
    Vector2 GetMidPoint(bool useShapeNode) const;
    // Unit vector from node2 towards node1; the zero vector for nodes at most 1e-8 apart.
    Vector2 GetUnitVector() const;
    // Unit vector away from the given end node along the edge (from node2 for any id but node1).
    Vector2 GetUnitVectorFromNode(int nodeId) const;
    // Acute angle in degrees (0 to 90) between the edge line and v.
    double GetAngleToDirection(const Vector2& v) const;
    // The angle between the edge line and the y axis is below maxAngle (degrees); false for
    // an edge of length 0.
    bool IsNearVertical(double maxAngle) const;
    // Distance from p to the straight segment node1-node2.
    double DistanceToPoint(const Vector2& p) const;
    // Moves both end nodes (current positions only) about the midpoint to length L; an edge
    // of length 0 is left as it is.
    void SetLengthAboutMidpoint(double L);
    void SaveEndNodesInitialState();
    // ResampleShapeNodes(n) unless the edge has exactly n shape nodes; returns 1.
    int SetShapeNodeCount(int n);
    // n shape nodes equally spaced in arc length along the natural spline through node1, the
    // current shape nodes and node2.
    void ResampleShapeNodes(int n);

    // --- End nodes ---
    int GetStartNodeForCell(int cellId) const;   // node1 for the cell that runs node1 -> node2
    int GetEndNodeForCell(int cellId) const;
    int GetCellStartingAtNode(int nodeId) const;
    // The end node of `other` (an edge between the same two cells) that matches node1 / node2.
    int GetMatchingNode1(const CSEdge2DA& other) const;
    int GetMatchingNode2(const CSEdge2DA& other) const;
    // Every end node equal to oldId becomes newId (and the associated truss follows);
    // 1, or -1 when oldId is no end node.
    int ReplaceNode(int oldId, int newId);
    // Both end nodes are periodic images of an end node of edge edgeId.
    bool IsPeriodicImageOfEdge(int edgeId) const;

    // --- Cells ---
    bool HasCell(int cellId) const { return m_Cell1 == cellId || m_Cell2 == cellId; }
    bool IsBoundaryEdge() const { return m_Cell1 >= kNoCell || m_Cell2 >= kNoCell; }
    int GetOtherCell(int cellId) const;
    // As GetOtherCell, but a periodic side answers cell1 of the partner edge.
    int GetNeighbourCellAcross(int cellId) const;
    int GetCommonCell(int edgeId) const;   // 10000001 when none
    bool HasSameCells(const CSEdge2DA& other) const;
    int GetCellIDs(std::vector<int>& out) const;   // the real cells, cell1 first; returns 1
    // Sum of the centroids in space of the edge's real cells that lie on a surface
    // (Cell2DXYZ); each centroid is refreshed from the current node positions and kept.
    Vector3 GetCellCentroidSum() const;
    // "Medium" for the outside; the partner's cell type for a periodic side ("Invalid"
    // without a partner); the Cell2D's type otherwise ("Invalid", logged, for a missing cell).
    std::string GetCellType(int cellId) const { return CellTypeOf(cellId); }
    // The same, as a reference to the cell's own name or a fixed word (no copy: the tonus pass
    // asks for both cells of every edge at every step).
    const std::string& CellTypeOf(int cellId) const;
    std::string GetCellTypeAcross(int cellId) const;   // "Unknown" for a cell not in the model
    bool SeparatesCellTypes(const std::string& typeA, const std::string& typeB) const;
    bool BordersCellType(const std::string& name) const;
    bool BordersWoundCell(bool exactlyOne) const;
    bool IsInsideSuperCell() const;
    bool IsLamellipodSourceCell(int cellId) const;
    // Element-control name of the first real cell; "InvalidControlID" when there is none.
    std::string GetControlName() const;
    // -1 for a basal or apical edge, else the mean of the two cells' radial values.
    double GetRadialValue() const;
    // Mean thickness factor of the cells that exist; 1 when neither does.
    double GetMeanCellFactor() const;

    // --- Cell-pair keys ---
    // Key of the two cells, the outside counting as 0: smaller * 1000 + larger while both ids
    // are below 1000; larger ids get a key of their own range (at least 10^12), exact for
    // every pair of cell ids.
    std::int64_t GetCellPairKey() const;
    // Inverts GetCellPairKey: first the larger id, second the smaller (10000001 for 0).
    static void SplitCellPairKey(std::int64_t key, int& first, int& second);

    // --- Periodic partners ---
    void UnlinkPeriodicBuddy(int edgeId);
    // Pairs the end nodes of this edge and its partner that lie one period apart.
    void LinkPeriodicNodes(double width, double height);

    // --- Associated truss ---
    double GetAssociatedTrussForce() const;
    void DeleteAssociatedTruss();

    // --- Cell order and orientation ---
    int PutRealCellFirst();
    void ReverseOrientation();
    int ReplaceCell(int oldId, int newId);   // 1, or -1 when oldId is no cell of the edge
    // Puts the cell on the left of node1 -> node2 first (Orientation 0); -1 when the two end
    // points coincide, else 1. A closed edge (node1 == node2) only turns its loop counter-clockwise.
    int OrientCells();

    // --- Tonus (line tension; a positive tonus pulls the end nodes together) ---
    // `polarizable` false: the caller has found that no control of the model polarises the
    // tonus, so the polarisation factor is 1 without looking the two cells and their controls up.
    // An Edge2DXYZ answers its own tonus (CSEdge2DXYZ::GetTonus), the one the run pulls it with.
    // The step's reader: it draws what is still to be drawn (the group's factor, a cell's
    // special-action value) and keeps it, and keeps the factor as the TonusAdjustFactor.
    double GetTonus(bool polarizable = true);
    // The tonus GetTonus gives, read without drawing or storing anything: the reader of the
    // pictures, the ranges, the output measures and the inference. The group's factor is
    // PeekGroupTonusFactor; a cell's special-action value not drawn yet is the rule's value
    // (Cell2D::PeekSpecialActionValue); the tonus file's value is not kept in Special1.
    double PeekTonus() const;
    // The same with the group's factor given (EdgeTonusReader finds it once for all edges).
    double PeekTonus(double groupFactor) const;
    // The factor of the edge's group as the next step takes it: the one a step drew for the
    // group; for a group no step has drawn one for yet, the factor the first edge of the group
    // that takes a tonus (in id order, as the step asks) would draw with no deviation
    // (UnvariedTonusFactor): without a random variation that is what the step will take.
    double PeekGroupTonusFactor() const;
    // GetRandomTonusFactor with no deviation drawn: 1 + (TonusAdjustFactor - 1) held within the
    // control's maximum when the random variation applies to the edge, else TonusAdjustFactor.
    double UnvariedTonusFactor() const;
    // Special1 = GetTonus(), added along node1-node2 into the model's tonus forces.
    void ApplyTonusForce(bool polarizable = true);
    // The same within a pass over the model's edges, which finds what many edges share once.
    void ApplyTonusForce(EdgeTonusPass& pass);
    // GetLength times PeekTonus (an output measure: it keeps nothing).
    double GetTonusTimesLength() const;
    double GetEdgePropertyForCells(int a, int b) const;
    double GetEdgeProperty2ForCells() const;
    double GetLamellipodStrength() const;
    double GetTonusFromFile();
    // The edge's value in the tonus table, as GetTonusFromFile gives it, without keeping it.
    double PeekTonusFromFile() const;
    double GetPolarizationFactor() const;
    double GetRandomTonusFactor() const;
    double GetGroupTonusFactor() const;
    // Leaves the tonus unchanged for a boundary edge, a missing cell, or a cell of zero width
    // or area. `draw` false: a cell's special-action value not drawn yet is not drawn (nor
    // kept), the rule's value stands for it (the readers that store nothing).
    void ApplySpecialAction(double& tonus, double value, int cellId, bool draw = true) const;
    void ApplySpecialActionToCellType(double& tonus, double value, const std::string& typeName,
                                      bool draw = true) const;
    void ApplySpecialActionToLamellipodSource(double& tonus, double value, bool draw = true) const;
    double GetLamellipodWork() const;
    double GetDivisionEdgeWork() const;

    // --- Topology-change checks ---
    // 0 nothing to do, 1 neighbour exchange due, 77 split due; may end the lamellipod.
    // `foldedByPass`: the last solve pass folded the edge (FoldedByPass); its exchange is then
    // due whatever its length, as it has passed through zero length, and the result is
    // kFoldedExchange when the other conditions of an exchange hold.
    static constexpr int kFoldedExchange = 5;
    // Folded with one end held in place by a node condition (a division's hold on a fastened
    // side, or any condition that holds the node's X and Y) and the other end free: no exchange
    // reaches it, and the free end is to join the held one.
    static constexpr int kFoldedAtDivisionHold = 6;
    int CheckNeighbourChange(bool foldedByPass = false);
    // An edge with an end on a periodic side that has no cell past its ends or across it in
    // the mesh (on a side, between side edges: at a corner of the box all three edges of a
    // vertex are side edges). The neighbour exchange does not reach it, short or folded.
    bool IsSideEdgeBetweenSideEdges() const;
    // In an XY model: whether the outline of one of its cells folds over at this edge, the
    // cell's edges before and after it crossing each other. A short edge whose two ends have
    // moved past each other in a step does that, while its own length stays above zero.
    // `beforePass`: at the positions the nodes had before the last solve pass (its
    // displacements taken off).
    bool IsFolded(bool beforePass = false) const;
    // Folded now, and not before the last solve pass: that pass moved its ends past each other.
    bool FoldedByPass() const { return IsFolded(false) && !IsFolded(true); }
    double GetControlLength1() const;
    double GetControlLength2() const;
    double GetControlMaxLength() const;
    double GetControlMinFlipAge() const;
    // The cells and edges around this edge (see EdgeNeighbourhood); false (all missing) when
    // no real cell runs along the edge or a walk meets a broken cell (logged).
    bool GetNeighbourhood(EdgeNeighbourhood& out) const;
    // The same around the chain of edges sharing this edge's GroupID.
    bool GetGroupNeighbourhood(EdgeNeighbourhood& out) const;
    bool IsNeighbourhoodOpen() const;
    bool TouchesBridgeTruss() const;
    bool HasLamellipodNearby() const;
    bool HasMarkedNeighbourEdge() const;
    bool FindMarkedNeighbourEdge(int& edgeId) const;
    bool HasMarkedEdgeWithin(int depth) const;

    // The Cell2D with that id in the model; nullptr (no message) when absent.
    Cell2D* FindCell(int cellId) const;
    // The ECCell control of the edge (GetControlName); nullptr when absent.
    ECCell* GetControl() const;

    int m_Cell1 = -1, m_Cell2 = -1;
    int m_Periodic = -1;
    int m_TrussMark = 0;                 // 0 none, 1 side, 2 top, 3 bottom truss
    int m_Desc = -1;
    bool m_Selected = false;
    double m_Special1Divisor = 1.0;
    int m_Orientation = -1;              // 0: cell1 runs node1 -> node2; other values swap
    std::vector<Vector2> m_ShapeNodes;   // intermediate points from node1 to node2
    unsigned m_GroupID = kUnset;
    double m_GCLength = 0.0;
    double m_TonusAdjustFactor = 1.0;
    bool m_Lamellipod = false;
    double m_LamellipodAge = 0.0;
    std::string m_LamellipodSourceType;
    unsigned m_LamellipodSourceCell = kUnset;
    double m_LamellipodStartLength = 0.0;
    double m_Strength = -1.0;
    bool m_DivisionEdge = false;
    double m_DivisionStartLength = 0.0;
    unsigned m_AssocTrussID = kUnset;
    // What the edge's last neighbour exchange in this run did, for the topology pass: the two
    // cells it lay between before it, the length it was given, and whether it has since grown
    // past that length by a tenth. An edge that has not, and is short again, would be handed
    // straight back to the cells it left. The record keeps them (WriteExchangeMemory), so a
    // run going on from a snapshot holds the edges the whole run holds.
    // The record gave the edge's group ("GroupID"): a run going on from a snapshot keeps the
    // groups the whole run had, whose cells have changed since by exchanges.
    bool m_GroupGiven = false;
    int m_CellsBeforeExchange[2] = {-1, -1};
    double m_LengthAfterExchange = 0.0;
    bool m_GrownSinceExchange = true;
    // The step (the run's step counter) at which the topology pass first kept such an edge
    // where its four cells meet since its last exchange, or -1 while it has not. The hold is
    // bounded: kHoldSteps steps on, the edge is handed back after all.
    int m_HeldSinceStep = -1;
    // Set when the edge's last exchange handed it back, after its hold, to the two cells it lay
    // between before (a flip back), until it grows: the junction has then shrunk both ways
    // round, and the topology pass settles it (its ends join where the four cells meet) when
    // it is short again, in place of holding and handing it over once more.
    bool m_FlippedBack = false;
    // The edge's exchanges in this run, kept with it so that a run going on from a snapshot
    // judges its flips as the whole run does: the cell pairs it has lain between, each with the
    // step it came to lie there (-1: before its first exchange of the run), the count of its
    // exchanges, and how often one gave it back to a pair it had before (a flip back). An edge
    // that has flipped back and would flip back again settles its junction.
    std::vector<std::pair<std::pair<int, int>, int>> m_PairsInRun;
    int m_ExchangesInRun = 0;
    int m_FlipBacksInRun = 0;
    // Steps for which a hold keeps an edge where its four cells meet (node-based cells' edges
    // too). The hold stops the flip at every step of a junction whose edge shrinks both ways
    // round; held for good, it froze junctions whose cells had moved on (an edge of the sorting
    // set-up held from step 2 to step 1000).
    static constexpr int kHoldSteps = 100;

protected:
    // The memory of the last exchange above, on the record's first line: each member under its
    // own key ("CellsBeforeExchange" a b, "LengthAfterExchange" L, "GrownSinceExchange" 0,
    // "HeldSinceStep" S, "FlippedBack" 1, "ExchangesInRun" n, "FlipBacksInRun" n, and
    // "PairsInRun" with the count, then cell, cell and step of each pair),
    // written only while it differs from a fresh edge's value, so the record of an edge no
    // exchange touched is as before. Numbers are written to read back exactly.
    void WriteExchangeMemory(std::ostream& out) const;
    // Reads the value of one of those keys; false (nothing read) for any other word.
    bool ReadExchangeMemory(LineScanner& line, std::string_view key);
    // The start of the record's first line: sets the id, then reads the two node ids and the
    // two cell ids when the model's dimension is `dimension` (else logs `wrongDimension`).
    // The scanner stands after them, at the keywords.
    LineScanner ReadEdgeEnds(ModelFileInput& in, int id, int dimension, const char* wrongDimension);
    // The tonus before the special actions and the factors: the file's value when the run
    // takes edge tonus from the file, else for a lamellipod edge the edge property of cell1's
    // type against the source type times the lamellipod strength, else the edge property of
    // the two cells.
    double GetSourceTonus();
    // The same without keeping the file's value in Special1.
    double PeekSourceTonus() const;
    // The tonus T times the polarisation factor P and the group's tonus factor, which is kept
    // as the TonusAdjustFactor.
    double ScaleTonus(double T, double P);
    // Adds T along node1-node2 into the model's tonus forces.
    void AddTonusForce(double T);

private:
    friend class EdgeTonusPass;
    // The special action of the run, when one is on, applied to the tonus T (`draw` as for
    // ApplySpecialAction).
    void ApplyRunSpecialAction(double& T, bool draw = true) const;
    // The source tonus but that of the tonus file: a lamellipod's or the cells' edge property.
    double CellSourceTonus() const;
    // The control whose random tonus variation the edge's factor follows (cell1's, else
    // cell2's); nullptr when there is none or its variation does not reach the edge.
    const ECCell* VariedTonusControl() const;
    Vector2 NodeXY(unsigned id) const;
    CSEdge2DA* FindEdge2D(int id) const;
    // CellTypeOf, and the cell itself in `found` when the type is that Cell2D's own (else
    // `found` is left alone).
    const std::string& CellTypeOf(int cellId, const Cell2D*& found) const;
    // GetControl with cells already looked up: `a` is the Cell2D of id `idA` (or nullptr when
    // not known), likewise `b`; any other cell is looked up as GetControl does.
    ECCell* ControlOf(int idA, const Cell2D* a, int idB, const Cell2D* b) const;
};

// Order-independent key of two ids: smaller * 60000 + larger while both lie in 0..59999 (the
// historical value); other pairs of non-negative ids get exact keys of their own range
// (at least 2^62).
std::int64_t MakePairKey(int a, int b);

// Reads the tonus of a model's plane edges as PeekTonus does, drawing and storing nothing,
// with each group's factor found once: for a picture, a range or a measure over all edges.
// It stands for the model as it was when made (the groups' factors): make one per pass.
class EdgeTonusReader {
public:
    explicit EdgeTonusReader(const CMekonData& model);
    double Tonus(const CSEdge2DA& edge) const { return edge.PeekTonus(GroupFactor(edge)); }
    // PeekGroupTonusFactor of the edge.
    double GroupFactor(const CSEdge2DA& edge) const;

private:
    const CMekonData& m_Model;
    // The groups no step has drawn a factor for: the unvaried factor of their first edge.
    std::map<unsigned, double> m_Unvaried;
};

// What the tonus pass over a model's edges finds once instead of at every edge: whether a
// control polarises the tonus; per cell (by id, at the first edge that asks) its type, the
// control that holds its control's tables and the type's place in them; the end nodes of
// the edge that comes next (found for the memory hint, used again for its force); and where
// the last group factor stood. It lives for one pass and keeps nothing across steps, as cell
// types, controls, groups and nodes may change between steps. Nothing of it is written while
// the plane edges take their tonus (no cell, control, node or group factor goes away); any
// other kind of edge in between makes it forget what it found (Forget). An edge that needs
// more than the tables (a missing cell, a type the table does not list, a periodic side, the
// outside on both sides, ...) takes the full look-ups, which say what they always said.
class EdgeTonusPass {
public:
    explicit EdgeTonusPass(CMekonData& model);

    // Every edge of the model in id order: a plane edge takes its tonus force
    // (ApplyTonusForce(pass)), a surface edge its own tonus force, a 3D edge its lamellipod
    // force, after which the pass forgets what it found. No edge's force adds or removes
    // edges, so the entry after an edge, found for the hint, is where the walk goes on.
    void Run();

    // Asks the memory for the next edge of the pass (nullptr: there is none) while the current
    // one is worked on: its end nodes, and its cells until they are known.
    void Prefetch(CSEdge* next);
    // The edge as a plane edge (CSEdge2DA), as korvo::DownCast gives it; the hint has found it
    // already for the edge after the one it was last asked for.
    CSEdge2DA* PlaneEdge(CSEdge* edge) const
    {
        return edge == m_Current.edge ? m_Current.edge : korvo::DownCast<CSEdge2DA>(edge);
    }
    // Drops everything found so far: another kind of edge has had its turn.
    void Forget();
    // Some control of the model polarises the tonus.
    bool Polarizable() const { return m_Polarizable; }

private:
    friend class CSEdge2DA;

    enum : std::uint8_t { kFound = 1, kReady, kFullPath };
    struct CellEntry {
        // Before the entry is filled, the element of the id found for the memory hint (kFound);
        // after, the Cell2D's type (kReady).
        const void* ptr = nullptr;
        // The control holding the tables of the cell's control (TablesOwner); nullptr when the
        // cell has no ECCell control or its reference leads nowhere: no tonus either way.
        const ECCell* tables = nullptr;
        int typeIndex = -1;       // the type's place among the tables' names
        unsigned stamp = 0;       // m_Stamp when found or filled; any other value: unknown
        std::uint8_t state = 0;   // kFound, kReady or kFullPath
    };
    struct EdgeNodes {
        CSEdge2DA* edge = nullptr;
        const Node* node1 = nullptr;
        const Node* node2 = nullptr;
    };

    // The entry of cell `id` ready for the tables; nullptr when the edge must take the full path.
    const CellEntry* Cell(int id);
    const CellEntry* Fill(int id, CellEntry& c);
    // The entry of a real cell id (1 to 10000000) the table holds; nullptr for any other id.
    CellEntry* Slot(int id)
    {
        return static_cast<unsigned>(id) - 1u < m_Cells.size() - 1 ? &m_Cells[static_cast<std::size_t>(id)] : nullptr;
    }
    // The edge property of the edge's two cells as GetEdgePropertyForCells(cell1, cell2) gives
    // it; false (nothing said, nothing changed) when the full path must answer.
    bool EdgeProperty(const CSEdge2DA& edge, double& value);
    // The place of the type of `cell` (nullptr: the outside, "Medium") in the tables of `tables`.
    int TypeIndex(const CellEntry* cell, const ECCell& tables);
    // GetGroupTonusFactor of the edge.
    double GroupFactor(const CSEdge2DA& edge);
    // Adds T along the edge into the model's tonus forces (AddTonusForce).
    void AddForce(const CSEdge2DA& edge, double T);
    // Prefetch and CSEdge2DA::ApplyTonusForce(pass), for the walk that has them inline.
    void PrefetchInline(CSEdge* next);
    void TonusInline(CSEdge2DA& edge);

    CMekonData& m_Model;
    bool m_Polarizable = false;
    int m_Components = 0;
    std::vector<CellEntry> m_Cells;   // by cell id from 0 (never used) to the largest element id
    unsigned m_Stamp = 1;
    EdgeNodes m_Current, m_Next;
    const ECCell* m_MediumTables = nullptr;
    int m_MediumIndex = -1;
    // The last control name and type an entry was filled with: the cells of a tissue mostly
    // share a few of each.
    const std::string* m_LastControlName = nullptr;
    const ECCell* m_LastControlTables = nullptr;
    const std::string* m_LastType = nullptr;
    const ECCell* m_LastTypeTables = nullptr;
    int m_LastTypeIndex = -1;
    std::map<unsigned, double>::iterator m_Group;
    bool m_HasGroup = false;
};
