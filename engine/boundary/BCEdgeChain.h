#pragma once

#include <cstdint>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"

class Node;

// What the two edge conditions of a plane model share (BCEdgeN, type 6 "EdgeN"; BCEdgeTN,
// type 7 "EdgeTN"): a chain of nodes on the straight line (the chord) from a first to a last
// end node, the same record, the same numbering and the same measures. The subclasses decide
// how the interior nodes are put back on the chord and which equations hold them there.
//
// Nodes are followed through their 16-bit node numbers: the numbering pass gives the
// condition its own number (the first counter, from 1), carried by every interior node, and
// the end nodes corner numbers (the second counter, from 101). Before every count, apply and
// write the chain is re-derived from the numbers, so it survives topology changes that
// replace or renumber nodes. Before the first numbering pass (m_Number 0) the chain is kept
// as read or set: collecting by the number 0 would take in every unnumbered node.
//
// Equations exist only in the XY mode, and only while both end nodes exist and lie more than
// 1e-8 apart; otherwise the condition announces and adds none and warns once, naming itself.
//
// Record, after the name and the type word between tabs: the first end node id, a tab, every
// interior id followed by a single space ("CONT\n\t\t\t" before the 21st, 41st ... id), then
// the last end node id and a line break; without interior nodes: first id, tab, last id.
//
// Walls: a condition named exactly "ContactUpper" or "ContactLower" is a horizontal wall
// through its first end node; after every step the nodes that crossed it are put back on it.
class BCEdgeChain : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        ids.push_back(m_FirstNodeID);
        ids.insert(ids.end(), m_InteriorNodeIDs.begin(), m_InteriorNodeIDs.end());
        ids.push_back(m_LastNodeID);
    }
    static constexpr double kShortestChord = 1e-8;   // model length units
    // Interior nodes closer than this fraction of the chord's extent along the ordering axis
    // count as one point when the chain is ordered: they keep their order in the chain.
    static constexpr double kTieFraction = 1e-9;

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    // Refresh (with straightening), then the record.
    void Write(std::ostream& out) override;
    // Refresh, then the equations of every interior node (XY mode, usable chord).
    void Apply() override;
    void AssignNumbers(int& edgeCounter, int& cornerCounter) override;
    // 12 per interior node (both classes) while equations can be written; else 0.
    int GetNumTriplets() override;
    int GetNumEquations() override;
    // The wall check; 1 for a wall (ContactUpper, ContactLower), 0 for any other name.
    int CheckAfterStep() override;

    // The id is an interior node or one of the end nodes.
    bool HasNode(int nodeId) const;
    // False when a or b is a node of the chain, or c is one of its end nodes.
    bool IsClearOf(int a, int b, int c) const;
    // XY mode: the planar distance between the nodes' current positions; -1 in other modes
    // or when either node is missing.
    double GetDistance(int a, int b) const;
    double GetCurrentLength() const { return GetDistance(m_FirstNodeID, m_LastNodeID); }
    // Direction from the first to the last end node in degrees, with pi taken as
    // 3.14159265359 as the stored angles always were; 0 when an end node is missing.
    double GetAngle() const;
    // The current length over the length when read; 0 when either is not measurable.
    double GetStretch() const;
    // Interior ids plus one (the list as it stands, not collected anew).
    int GetNumSegments() const { return static_cast<int>(m_InteriorNodeIDs.size()) + 1; }

    // Steps of the refresh: end nodes from their numbers (the last node by id carrying the
    // number; kept when none does), interior nodes from the condition's number (those already
    // in the chain in its order, then those that joined in ascending ids), straightened, then
    // ordered from the first towards the last end node (a stable insertion sort along x or y;
    // nodes at one point keep their order).
    void FindEndNodesByNumber();
    void CollectInteriorNodes();
    void OrderInteriorNodes();
    void Refresh();
    // The end and interior nodes from their numbers, then the interior nodes put on the chord
    // (XY mode, usable chord); true when a node moved. The driver calls it as a step begins and
    // as soon as the nodes took a solve's positions, so that the chain stays on its line.
    bool StraightenChain();

    std::vector<int> m_InteriorNodeIDs;
    int m_FirstNodeID = 0;
    int m_LastNodeID = 0;
    std::uint16_t m_Number = 0;
    std::uint16_t m_FirstNodeNumber = 0;
    std::uint16_t m_LastNodeNumber = 0;
    double m_InitialLength = 0.0;   // GetDistance of the end nodes when read; -1 outside XY

protected:
    // Puts the interior nodes back on the chord (called with a usable chord only); true when a
    // node moved. A node off its line by no more than StraightTolerance is left where it is, so
    // that straightening a chain already straight changes no bit (a run going on from a
    // snapshot straightens what the run that wrote it had straightened already).
    virtual bool Straighten(const Node& first, const Node& last) = 0;
    // A distance far above the rounding of a projection and far below any real departure.
    double StraightTolerance(const Node& first, const Node& last) const;
    // The equations of the interior node at `position` of the list, D its fractional distance
    // from the first end node.
    virtual void AddNodeEquations(const Node& first, const Node& last, int nodeId, int position, double D) = 0;
    virtual int EquationsPerNode() const = 0;
    // A node that crossed the wall at height wallY is put on it (and may join the chain).
    virtual void JoinWall(Node& node, double wallY) = 0;

    // XY mode, both end nodes present and the chord longer than kShortestChord. With `warn`,
    // a chord that turns unusable is reported once (again after it was usable in between).
    bool ChordUsable(bool warn);
    // The degree of freedom of a node's axis; -1 when the node has none.
    int Dof(int nodeId, int axis) const;

private:
    // One walk over the nodes for the end nodes, the interior nodes or both.
    void Rebind(bool ends, bool interior);

    bool m_ChordWarned = false;
};
