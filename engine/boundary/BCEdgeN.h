#pragma once

#include "engine/boundary/BCEdgeChain.h"
#include "platform/Vector2.h"

// Holds the interior nodes of a chain on the chord line of its end nodes while letting them
// slide along it (type 6, "EdgeN"): one equation per interior node, saying that the normal
// component of the node's displacement increment is the linear interpolation of the end
// nodes' normal components. Straight sides of a tissue ("EdgeLeft", "EdgeRight", "EdgeTop",
// "EdgeBottom"), measuring lines, point contacts ("PointContact_<node>_<contact>") and flat
// walls. Refreshing projects the interior nodes orthogonally onto the chord line.
// A node that crosses a wall joins the chain and its edges to chain nodes get "TR1" trusses.
class BCEdgeN : public BCEdgeChain {
public:
    BCEdgeN();

    // The record of the chain; a point contact read back ("PointContact_<node>_<contact>" with
    // its one node) enters its node and contact in the model's node-to-contact map, as the
    // contact check did when it made it, so that the node is let go when it slides off.
    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;

    // XY mode: (y_b - y_a, -(x_b - x_a)), not normalised; the zero vector in other modes or
    // for a missing node.
    Vector2 GetNormal(int a, int b) const;
    // Gives the edge a strain-free "TR1" truss when its other end is a node of this chain and
    // it has no associated truss yet; creates the material "TR1" (modulus 1000) when the model
    // lacks it.
    void AttachTruss(int edgeId, int nodeId);

protected:
    bool Straighten(const Node& first, const Node& last) override;
    void AddNodeEquations(const Node& first, const Node& last, int nodeId, int position, double D) override;
    int EquationsPerNode() const override { return 1; }
    void JoinWall(Node& node, double wallY) override;
};
