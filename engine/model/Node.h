#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ObjectPool.h"
#include "platform/Vector2.h"
#include "platform/Vector3.h"

class CMekonData;
class ModelFileInput;

// A finite-element node: current and initial position, the attributes the model file carries,
// the ids of the edges that end here (four fixed slots, -1 = free) and its periodic copies.
// Owned by CMekonData (node map, keyed by id); everything else refers to a node by id.
// The owner's dimension code decides how many coordinates are read and written
// (0 "X": x; 1 "XY": x, y; 5 "XYZ": x, y, z).
class Node {
public:
    // Largest magnitude of a coordinate a model file may give (see ReadNode).
    static constexpr double kLargestCoordinate = 1e50;

    // Pooled: objects of one size lie together in 2 MiB chunks (see platform/ObjectPool.h).
    static void* operator new(std::size_t size) { return korvo::PoolAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { korvo::PoolFree(p, size); }
    static constexpr int kUnsetIndex = 999888777;   // node index before the model assigns one
    static constexpr int kNotWritten = 888555;      // a Desc that keeps the node out of the model file
    static constexpr int kEdgeSlots = 4;
    // A current coordinate as the model file keeps it: cleaned as the node record writes it
    // and as the file writes it (the digits that read back exactly), the value a reload gives.
    static double AsWritten(double v);
    // A number as a reload of the model file reads it back (the file writes it exactly).
    static double Rounded(double v);

    // What the step's passes read of every node — its id, its equation number, its edge slots
    // and its position — comes first and lies in the node's first cache line (the pool hands
    // out 384-byte nodes on line boundaries): a pass over thousands of cells then misses one
    // line per node instead of three.
    int m_ID = 0;

private:
    int m_NodeIndex = kUnsetIndex;

public:
    int m_EdgeSlots[kEdgeSlots] = {-1, -1, -1, -1};
    double m_Current[8] = {};    // x, y, z, then five further per-node values
    double m_Age = 0.0;
    int m_Color = 0;
    double m_Initial[8] = {};    // the same, at the initial configuration
    std::uint16_t m_ConstraintNumber = 0;   // 0: not numbered by a boundary condition
    int m_Int1 = 0;
    int m_Int2 = -1;
    int m_EdgePE = -1;           // partial edge on which this node is a middle node; -1 none
    std::vector<int> m_PeriodicBuddies;
    std::uint8_t m_Selected = 0;
    std::uint8_t m_Marked = 0;
    CMekonData* m_pOwner = nullptr;   // borrowed
    Vector3 m_Special1, m_Special2, m_Special3;   // zero vector = unset
    Vector2 m_Vec1, m_Vec2, m_Vec3;               // zero vector = unset
    Vector3 m_VolumeGradient;                     // of the last volume condition that measured the node
    int m_State = -1;
    int m_Desc = -1;
    bool m_Disconnected = false;   // set and cleared by a truss's maximum-length guard

    // Position of the node's equations in the step's system (index * dofs per node);
    // kUnsetIndex until the model numbers its nodes. Set only through SetNodeIndex, which keeps
    // the owner's next-index cache exact.
    int GetNodeIndex() const { return m_NodeIndex; }
    void SetNodeIndex(int index);

    void SaveInitialState();
    void SetXY(double x, double y) { m_Current[0] = x; m_Current[1] = y; }
    void SetXYZ(double x, double y, double z) { m_Current[0] = x; m_Current[1] = y; m_Current[2] = z; }
    Vector2 GetXY() const { return {m_Current[0], m_Current[1]}; }
    Vector3 GetXYZ() const { return {m_Current[0], m_Current[1], m_Current[2]}; }

    // Edge look-up list.
    void AddeasyLookupEdge(int edgeId);   // logs and drops a fifth edge
    void RemoveEdge(int edgeId);
    bool HasThreeEdges() const;
    bool HasFourEdges() const;
    int GetEdgeNotAmong(int a, int b, int c) const;
    int GetOtherChainEdge(int edgeId) const;

    // Periodic copies.
    void AddPeriodicBuddy(int nodeId);
    void RemovePeriodicBuddy(int nodeId);
    bool IsPeriodic() const { return !m_PeriodicBuddies.empty(); }
    bool HasTwoPeriodicBuddies() const { return m_PeriodicBuddies.size() == 2; }
    bool HasPeriodicBuddy(int nodeId) const;   // compares the first three entries only
    int GetLowestPeriodicID() const;

    // --- Neighbourhood queries. They read the node's edge slots, its periodic buddies and the
    //     owner's maps and never change the model. A slot id or cell id that has no object in
    //     its map counts as a non-matching entry. Ids of 0 to 10000000 are real; 10000001 and
    //     above (the outside, a periodic side) and negative ids (free slots) are no edge or cell.
    //     Dimension modes: 0 X, 1 XY, 5 XYZ. Each list output is emptied first.

    // XY and XYZ: the other end node of the edge of every slot holding an id of 0 or more, in
    // slot order; returns the number of entries (0 in other modes).
    int GetNeighbourNodeIDs(std::vector<int>& out) const;
    // The cells around the node, ascending without repeats; returns 1. XY: the cells of the 2D
    // edges in slots 1 to 3 (edge ids of 1 or more); XYZ: the cells of the edges of all four
    // slots (a 3D edge gives the cell shared by each pair of its faces); other modes: empty.
    int GetAdjacentCellIDs(std::vector<int>& out) const;
    // XY only: the cells of the edges in slots 1 to 3, ascending without repeats; true when
    // slot 3 holds an id of 0 or more (a junction of three edges). The list is filled either way.
    bool GetJunctionCellIDs(std::vector<int>& out) const;
    // The list of GetJunctionCellIDs; true in XY, false (and empty) in other modes.
    bool GetAdjacentCellIDs2D(std::vector<int>& out) const;
    // XY only: the associated truss of the 2D edge in each of slots 1 to 3 (ids of 1 or more)
    // when it has one, in slot order; returns the number of entries.
    int GetAssociatedTrussIDs(std::vector<int>& out) const;
    // A truss of GetAssociatedTrussIDs has the material name "TR1".
    bool HasTR1Truss() const;

    // Tests over the Cell2D cells of GetAdjacentCellIDs (other cells are passed over).
    bool TouchesWound() const;                            // a wound cell is adjacent
    bool IsSurroundedByWound() const;                     // no adjacent cell is a non-wound Cell2D
    bool TouchesCellType(const std::string& name) const;  // exact, case-sensitive name
    // Sum of the adjacent cells' area shares at this node (Cell2D::GetNodeAreaShare), wound
    // cells left out when skipWounds; 0 without adjacent cells.
    double GetTributaryArea(bool skipWounds) const;
    // The first cell of GetAdjacentCellIDs2D (ascending) that is a Cell2D of this type.
    bool FindAdjacentCellOfType(const std::string& name, int& out) const;

    // When GetJunctionCellIDs returns true: the first cell (ascending) that is neither cellA
    // nor cellB goes to `out` and the result is true; otherwise false and `out` is untouched.
    bool GetThirdCell(int cellA, int cellB, int& out) const;
    bool IsAdjacentToCell(int cellId) const;   // over GetAdjacentCellIDs2D

    // The edge in the first slot (1 to 4) whose other end is nodeId; -1 when none.
    int GetEdgeToNode(int nodeId) const;
    // The first real slot (1 to 4) whose 3D edge does not border the cell; 999888777 when none.
    int GetEdgeNotInCell(int cellId) const;
    // The first real slot of 1 to 3 whose 2D edge has this cell-pair key
    // (CSEdge2DA::GetCellPairKey, exact for every pair of cell ids); 999888777 when none.
    int GetEdgeWithCellPair(std::int64_t key) const;
    // XY only (else -1): of the edges in slots 1 to 3 other than excludedEdge, the one whose unit
    // vector away from this node has the largest dot product with the normalised (dx, dy)
    // (its absolute value unless isSigned; a single candidate wins without geometry then).
    // 999888777 without candidates, or with isSigned when every candidate points against it.
    int GetEdgeAlongDirection(double dx, double dy, bool isSigned, int excludedEdge) const;

    // Distance between current positions: |dx| in X, planar in XY, spatial in XYZ; -1 in
    // other modes or when the node is missing.
    double DistanceToNode(int nodeId) const;
    // 0, 1 or 2 when the line to the other node runs along x, y or z (cosine within 1e-5 of 1),
    // from current positions; -1 otherwise, in other modes or for a missing node.
    int GetCurrentAxisToNode(int nodeId) const;
    // The same from initial positions, except that in XY a line along no axis gives 1 when
    // its y cosine is at least its x cosine, else 0.
    int GetAxisToNode(int nodeId) const;
    // On the tissue boundary: a slot holding 10000001 or more, or (3 dofs per node, four
    // edges) a boundary 3D edge, or (2 dofs per node) a boundary 2D edge among the filled
    // slots 1 to 3.
    bool IsBoundaryNode() const;

    // (x - x', y - y') from the buddy at `index` of the buddy list to this node, current
    // positions; the zero vector for an index out of range or a missing buddy.
    Vector2 GetOffsetFromPeriodicBuddy(int index) const;
    // nodeId is among the first three buddies, or among the first three buddies of one of them.
    bool IsPeriodicImageOf(int nodeId) const;
    // MakeIDKey of GetAdjacentCellIDs. The whole 64-bit key is returned: its low 32 bits alone
    // would make different triples of cells look alike.
    std::int64_t GetCellCombinationKey() const;

    // Model file record: one line; numbers at the stream's precision.
    void Write(std::ostream& out) const;
    // Called after the block reader has read the id word: reads the rest of that line, then
    // the next word of the file into `token`. Returns false when the input failed.
    bool ReadNode(ModelFileInput& in, int id, std::string& token);
    // The current coordinates of the dimension mode and "\n" (vertex line of surface meshes).
    void WriteCoordinates(std::ostream& out) const;

private:
    int Dimension() const;
};

// Order-independent numeric keys of one to four ids: the ids sorted ascending and placed in
// blocks of four decimal digits, (7, 3) -> 30007, (5, 2, 9) -> 200050009. Unique while every
// id is below 10^4; computed in 64-bit integers (wrapping, never undefined, for larger ids).
std::int64_t MakeIDKey1(int a);
std::int64_t MakeIDKey2(int a, int b);
std::int64_t MakeIDKey3(int a, int b, int c);
// Sorted by the ids' unsigned values (a negative id sorts last).
std::int64_t MakeIDKey4(int a, int b, int c, int d);
// By the count of ids; 10^16 for an empty list or more than four ids.
std::int64_t MakeIDKey(const std::vector<int>& ids);
