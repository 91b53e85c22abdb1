#pragma once

#include <cstdint>
#include <vector>

#include "engine/boundary/BoundaryCondition.h"

// Ties a group of nodes of a plane model to a main node (type 8, "EdgeF"): in every step each
// listed node moves by the main node's displacement increment, in x and in y, so the group
// translates as one piece; the multipliers are the forces the ties carry. Two equations per
// listed node (XY mode only), registered as (name, position in the list, 11 for x, 12 for y).
//
// Nodes are followed through their node numbers like those of the edge conditions: the
// listed nodes carry the condition's number (first counter), the main node a corner number
// (second counter). Before the first numbering pass the list stays as read or set. A main
// node the model does not hold adds no equations and is reported once.
//
// Record, after the name and "\tEdgeF\t": the main node id, a tab, then every listed id
// followed by a single space ("CONT\n\t\t\t" before the 21st, 41st ... id) and a line break.
class BCEdgeF : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        ids.insert(ids.end(), m_NodeIDs.begin(), m_NodeIDs.end());
        ids.push_back(m_MainNodeID);
    }
    BCEdgeF();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    void Apply() override;
    void AssignNumbers(int& edgeCounter, int& cornerCounter) override;
    // XY: 8 per listed node while the main node exists; else 0.
    int GetNumTriplets() override;
    // XY: 2 per listed node while the main node exists; else 0.
    int GetNumEquations() override;

    // The id is the main node or a listed node.
    bool HasNode(int nodeId) const;
    // The main node becomes the last node by id carrying the main node's number (kept when
    // none does, or before numbering).
    void FindMainNodeByNumber();
    // The list becomes every node carrying the condition's number, ascending (kept before
    // numbering).
    void CollectNodesByNumber();

    std::vector<int> m_NodeIDs;
    int m_MainNodeID = 0;
    std::uint16_t m_Number = 0;
    std::uint16_t m_MainNodeNumber = 0;

private:
    // Both refreshes in one walk over the nodes.
    void Rebind();
    // XY mode and an existing main node; with `warn` a missing main node is reported once.
    bool CanTie(bool warn);

    bool m_MainWarned = false;
};
