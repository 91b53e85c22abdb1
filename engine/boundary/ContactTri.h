#pragma once

#include <array>

#include "engine/boundary/Contact.h"
#include "platform/Vector3.h"

// A contact triangle of three nodes of a 3D model (type 1, "Tri"): nodes of other triangle
// contacts must not cross it during a step. Works on x, y and z.
class ContactTri : public Contact {
public:
    using Positions = std::array<Vector3, 3>;

    ContactTri();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    double GetGoodFraction(const Contact& other, double tolerance, int& nodeOut, int& contactOut) const override;
    // The node projected onto the triangle's plane is outside when its area coordinates (s, t)
    // fail s >= 0, t >= 0, s + t <= 1, where s and t within 1e-4 of zero count as zero (the sum
    // has no such allowance). A triangle of zero area has no inside.
    bool CheckNodeProjection(int nodeId) const override;

    // Current positions and step increments of the three nodes, node 0 first. False when a
    // node of the contact is missing (or the list does not hold three ids).
    bool GetNodePositions(Positions& out) const;
    bool GetNodeIncrements(Positions& out) const;
    // Whether the two triangles share a point at their current positions. Another kind of
    // contact logs "Undefined Contact\n" and gives false.
    bool IntersectsContact(const Contact& other) const;
    // The bisection of GetGoodFraction over the positions at fraction f (current - (1 - f) x
    // increment); low, high and counter are in-out.
    void GoodFractionRecursive(const Positions& p1, const Positions& d1, const Positions& p2, const Positions& d2,
                               double tolerance, double& low, double& high, int& counter, int maximum) const;
    // At positions a (this contact) and b (other): first the other triangle's nodes against this
    // triangle with the limit |e1 x e2| x tolerance x 100 of this triangle, then this triangle's
    // nodes against the other with the limit set afresh from the other triangle (so a node of
    // the second pass may replace the first pass's without being nearer). nodeOut is the
    // nearest node found, contactOut the contact it is near.
    bool FindClosestNode(const ContactTri& other, const Positions& a, const Positions& b, double tolerance,
                         int& nodeOut, int& contactOut) const;
};
