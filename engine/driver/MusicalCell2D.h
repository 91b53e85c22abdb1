#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Vector2.h"
#include "platform/Vector3.h"

class CMekonData;
class Cell2D;
class CSEdge2DA;

// The topology operations on the two-dimensional cell mesh of a model: polygonal Cell2D
// cells bounded by shared two-dimensional edges. The object owns nothing and keeps no state
// between calls; every user builds one on its stack with the model, calls an operation and
// lets it go. All state lives in the model (ids, maps, node positions, edge records, the
// cells' edge lists).
//
// Conventions: cell ids below 10000001 are real cells; 10000001 (the outside), 43211234 (a
// periodic side) and every larger id are no cell; 999888777 is "not found". The primary cell
// of an edge (its first cell with Orientation 0, its second otherwise) walks it from node1 to
// node2. New edges get Orientation 0 and the next free id of the edge map; new nodes the next
// free node id.
//
// The neighbourhood of an edge AB: A its primary cell, B its other cell; S (node1) and T
// (node2) its ends as A walks it. AC is A's edge before AB (ending at S) with C across it, AD
// A's edge after AB (starting at T) with D across it. CB is the third edge at S (the edge
// before AC in C when C is a real cell, else the edge after AB in B when B is one, else
// 10000001); DB the third edge at T (the edge after AD in D, else the edge before AB in B,
// else 10000001).
//
// Operations that change the model check everything they rely on before they change
// anything: an operation that cannot be carried out logs why and leaves the model as it was.
class MusicalCell2D {
public:
    static constexpr int kNoCell = 10000001;
    static constexpr int kPeriodicSide = 43211234;
    static constexpr int kNotFound = 999888777;
    static constexpr int kRefused = -1;   // result of an operation that changed nothing (logged)

    explicit MusicalCell2D(CMekonData& model) : m_pModel(&model) {}
    virtual ~MusicalCell2D() = default;

    // --- Neighbourhood of an edge (nothing changes) ---
    // The four-cell neighbourhood above. Items that cannot be found are 10000001; for an edge
    // that is missing or has no real primary cell every item is 10000001.
    void GetEdgeNeighbourhood(int edgeId, int& A, int& C, int& B, int& D, int& AC, int& CB, int& DB,
                              int& AD) const;
    // The same with a chain of edges sharing the edge's GroupID treated as one edge: AC and AD
    // are the first edges before and after it in A of another group; CB and DB step over the
    // group in B only when they are taken from B. A walk never goes more than once round a
    // cell: a group that covers a whole cell boundary ends it with a message and 10000001.
    void GetGroupedEdgeNeighbourhood(int edgeId, int& A, int& C, int& B, int& D, int& AC, int& CB, int& DB,
                                     int& AD) const;
    // The neighbourhood arranged from left to right in x: with node2's x not below node1's,
    // cells A, B, C, D, left node1, right node2 and far nodes AC, AD, CB, DB's other ends (from
    // node1, node2, node1, node2); otherwise cells B, A, D, C, left node2, right node1 and far
    // nodes DB, CB, AD, AC's other ends (from node2, node1, node2, node1). 999888777 for a far
    // node that cannot be found.
    void GetOrderedEdgeNeighbourhood(int edgeId, int cells[4], int& leftNode, int& rightNode, int farNodes[4]) const;
    // B, C and D are all no cell.
    bool IsSoleCellEdge(int edgeId) const;
    // The far ends of the edges at a node of two or three edges (edges found in id order):
    // with two, nodes 1 and 2; with three, the two edges of `cellId` give nodes 1 and 2 and
    // the third edge gives node 3 and its two cells. Every output is 999888777 otherwise.
    void GetNodeStar(int nodeId, int cellId, int& node1, int& node2, int& node3, int& cell1, int& cell2) const;
    // Replaces the Cell2D cells of type exactly "Wound" by one cell (next free element id, the
    // first wound cell's material, control, colour, type, material type, thickness and growth
    // rate) bounded by the edges around the wound cells reached from the first one through
    // wound neighbours; every wound cell is deleted, and so is every node and edge no element
    // uses any more. The new cell's id; 999888777 when there is no wound cell; -1 when refused
    // (nothing changed, logged) because the reached wound cells do not enclose one region
    // bounded by a single loop of edges.
    int MergeWoundCells();

    // --- Neighbour exchange ---
    // Exchanges the edge (and, when it has a periodic partner, that edge too), then brings
    // the nodes' edge slots up to date (the whole look-up when a periodic side is involved).
    // 0 when exchanged, 2 when the edge collapsed into one node, -1 when refused (nothing
    // changed, the reason logged).
    int ExchangeNeighbours(int edgeId, double periodX, double periodY);
    // The neighbour exchange (T1) of one edge: A and B stop sharing it, C and D start to; the
    // edge turns a quarter turn about its midpoint and gets the control's new length. An edge
    // whose ends cannot both stay junctions collapses into one node (2); an edge whose ends
    // touch no other cell is removed and its two cells no longer touch. 0, 2, or -1 when
    // refused (nothing changed, the reason logged). Refreshes the edge slots of the edge's two
    // nodes; those of periodic images it makes are left to ExchangeNeighbours.
    int ChangeNeighbours(int edgeId, bool periodicPair);
    // The node's 16-bit boundary tag (0 none) that edge-normal and corner conditions use.
    std::uint16_t GetNodeBoundaryTag(int nodeId) const;
    void SetNodeBoundaryTag(int nodeId, std::uint16_t tag);
    // Deletes the edge-normal conditions whose chain holds p or q, or starts or ends at r. 1.
    int RemoveEdgeConditionsAtNodes(int p, int q, int r);

    // --- Periodic bookkeeping ---
    void AdjustPeriodicPair(int nodeA, int nodeB, double periodX, double periodY);
    // Puts `image` exactly one period from `kept` along their axis, level with it across;
    // `kept` does not move.
    void PlaceAtImageOf(int kept, int image, double periodX, double periodY);
    void MakePeriodicImageEdge(int edgeId, const Vector2& offset, int nodeId, int buddyNodeId, int buddyEdgeId);
    void SplitPeriodicBuddyEdge(int buddyEdgeId, int newNodeId, int halfEdge1, int halfEdge2);
    void RepairPeriodicPairAfterExchange(int edgeId, int a, int b, int buddyEdgeId, int c, int d, double periodX,
                                         double periodY);

    // --- Division ---
    // Divides the Cell2D with that id in two along a new edge; both daughters end in mitosis
    // phase 2. Returns 1 when the cell was divided, -1 when the division was refused (the
    // reason is in the engine log and the model is unchanged).
    int DivideCell2D(int cellId);
    // Builds the daughter of `parent` from its node positions first..last (cyclic): node list
    // n1, parent nodes first+1..last-1, n2; edge list the parent's edges first..last-1 (which
    // take the daughter in place of the parent), then `newEdge`. Returns the daughter's id;
    // `area` receives its signed polygon area.
    int MakeDaughterCell(Cell2D& parent, int first, int last, int n1, int n2, int newEdge, double& area);
    // Node positions of the edges at positions i and j of the cell's edge list: P at the start
    // and Q at the end of each edge in the cell's walking order (Q = P + 1, the wrap past the
    // last node counted as n). The earlier edge comes first; true when i and j were swapped.
    bool OrderDivisionNodes(Cell2D& cell, int& p1, int& q1, int& p2, int& q2, int i, int j);

    // --- Junctions and contact nodes ---
    // Splits every node where four or more two-dimensional edges meet into triple junctions
    // joined by new short edges; the number of splits (one per edge beyond three). The nodes'
    // edge slots are left stale for the caller to rebuild.
    int SplitHighOrderJunctions();
    // Moves e1 and e2, two edges ending at the node and bordering a common cell, to a new node
    // at the control's new length from it along their mean direction, joined to the node by a
    // new edge. The id of the new edge, or -1 when refused (nothing changed, logged).
    int SplitNodeBetweenEdges(int nodeId, int e1, int e2);
    // Reorders the edge ids by the angle of their far ends around the node (see SortPointsByAngle).
    void SortEdgesAroundNode(int nodeId, std::vector<int>& edgeIds) const;
    // Indexes of the points by their angle about the centre, in degrees in [0, 360) from
    // point 0, turning the way point 1 lies (the normal of points 0 and 1, or of 0 and 2 when
    // the first two are in line); equal angles keep their order.
    static void SortPointsByAngle(const Vector3& centre, const std::vector<Vector3>& points, std::vector<int>& order);
    // Merges two touching boundary nodes a and b of two edges each (a third cell x borders
    // both); a takes their midpoint. 1 (also when one of them already has three edges and
    // nothing changes); -1 when refused (nothing changed, logged).
    int MergeContactNodes(int nodeA, int nodeB, int cellX);
    // An edge between two cells, folded by a pass, with one end `keptNode` held in place on a
    // fastened side and the other end a free junction: the free end joins the held node (the
    // edge and the free node are deleted, its other edges end at the held node), as the
    // exchange of the edge would have done it had the held end been free to turn. The two
    // cells of the edge no longer touch; the cells round the free end take the held node as a
    // corner. 1 when joined, -1 when refused (nothing changed, the reason logged).
    int JoinFoldedEdgeToHeldEnd(int edgeId, int keptNode);
    // The same join for any edge between two cells or on the tissue's border (a cell and the
    // outside): its end other than `keptNode` joins `keptNode`, which first moves to `at` when
    // given. Refusals are logged starting with `refusalStart`. 1 when joined, -1 when refused
    // (nothing changed).
    int JoinEdgeEnds(int edgeId, int keptNode, const Vector2* at, const std::string& refusalStart);

    bool m_Verbose = false;   // progress messages of the exchange and periodic repair
    // When set, a refusal of an exchange is written to the log the first time its words are
    // met only: an edge refused in one pass is met again in every later pass of the run.
    std::unordered_set<std::string>* m_pSaidRefusals = nullptr;
    // When above 0: the length the exchanged edge gets when its control gives no new length
    // above 0 (the exchange of a folded edge, which keeps its own length then), in place of
    // refusing the exchange.
    double m_LengthWhenNoneGiven = 0.0;

private:
    // The length an exchanged edge gets: its control's new length, else m_LengthWhenNoneGiven.
    double NewEdgeLength(const CSEdge2DA& edge) const;
    struct ExchangePlan;
    // Everything the exchange of the edge relies on, checked before anything changes; false
    // (the reason logged) when it cannot be carried out.
    bool PlanExchange(int edgeId, bool periodicPair, ExchangePlan& plan) const;
    // After the exchange of `edge` (in an XY model, away from periodic sides): when a cell round
    // it comes out crossed over itself, the edge turns further about its midpoint, or is made
    // shorter, until none is; said in the engine log.
    void KeepTurnedEdgeInside(CSEdge2DA& edge, const ExchangePlan& plan);
    // For an edge between two cells whose ends both lie on a periodic side: whether the
    // exchange can be made across the side (then noted in the plan), else why not.
    bool PlanAcrossSide(ExchangePlan& plan, std::string& why) const;
    // The edges at end node 2 of the planned exchange other than the edge, AD and DB: those
    // of a node of more than three edges, from the node's slots and a walk round the cells
    // that meet there.
    std::vector<int> EdgesPastDB(const ExchangePlan& plan) const;
    // Whether the two edges of a periodic pair meet a corner of the box: an end with images on
    // two sides, or one that is no direct image of an end of the other edge.
    bool PairMeetsACorner(const ExchangePlan& first, const ExchangePlan& second) const;
    // An end node of a periodic pair about to be exchanged, as it lay before: a corner node
    // has images on another side besides its partner across the pair's side.
    struct PairEndImages {
        int node = -1;
        Vector2 position;
        std::vector<int> images;   // its buddies other than the pair's four ends
    };
    std::vector<PairEndImages> NotePairEndImages(const int (&ends)[4]) const;
    // A collapse deletes one end of an edge of the pair and keeps the other, which takes its
    // place; the deleted end's other images then name and follow the one kept (ends: a, b, c,
    // d). The other images of an end that is kept follow it where the exchange moved it.
    void KeepImagesOfPairEnds(const std::vector<PairEndImages>& before, const int (&ends)[4], double periodX,
                              double periodY);
    // Refills the node's edge slots with the two-dimensional edges among its current slots
    // and the candidates that end at it, in ascending id as a full rebuild of the look-up
    // would: the exchange changes the edges of its two nodes only.
    void RefreshNodeEdgeSlots(int nodeId, const std::vector<int>& candidates);
    CSEdge2DA* Edge2D(int edgeId) const;
    Cell2D* Cell(int cellId) const;   // the Cell2D with that id; nullptr for no cell
    // The edge before (negative) or after (positive) the edge as the cell walks it (as its
    // edges say, whichever way its list runs); with a group, stepping on over the edges of
    // that group. 10000001 when the cell or edge is missing or the walk goes round the whole
    // cell.
    int StepAlongCell(int cellId, int edgeId, int direction, const unsigned* group) const;
    // Inserts `inserted` into the cell's list between `edgeId` and its list neighbour
    // `neighbour` (on whichever side of it that stands); false (nothing changed) when they are
    // not next to one another.
    bool InsertEdgeBetween(Cell2D& cell, int edgeId, int neighbour, int inserted) const;
    void Write(const char* text) const;

    CMekonData* m_pModel;     // borrowed
};
