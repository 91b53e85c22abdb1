#pragma once

#include "engine/boundary/BCEdgeChain.h"

// Holds every interior node of a chain at its fractional position between the end nodes, in
// x and in y (type 7, "EdgeTN"): two equations per interior node. Refreshing snaps the
// interior nodes onto the horizontal (chord nearer horizontal) or vertical line through the
// first end node. A wall only puts crossing nodes back on it; they do not join the chain.
class BCEdgeTN : public BCEdgeChain {
public:
    BCEdgeTN();

protected:
    bool Straighten(const Node& first, const Node& last) override;
    void AddNodeEquations(const Node& first, const Node& last, int nodeId, int position, double D) override;
    int EquationsPerNode() const override { return 2; }
    void JoinWall(Node& node, double wallY) override;
};
