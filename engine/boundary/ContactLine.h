#pragma once

#include <array>

#include "engine/boundary/Contact.h"
#include "platform/Vector2.h"
#include "platform/geometry/Segment2.h"

// A contact segment between two nodes of a 2D model (type 0, "Line"): nodes of other line
// contacts must not cross it during a step. Works on x and y.
class ContactLine : public Contact {
public:
    using Positions = std::array<Vector2, 2>;

    ContactLine();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    double GetGoodFraction(const Contact& other, double tolerance, int& nodeOut, int& contactOut) const override;
    // |(P - c) . u| >= h for the segment's centre c, unit direction u and half-length h: a
    // projection exactly on an end is outside, and so is every node on a segment of length 0.
    bool CheckNodeProjection(int nodeId) const override;

    // Current positions and step increments of the two nodes, node 0 first. False when a node
    // of the contact is missing (or the list does not hold two ids).
    bool GetNodePositions(Positions& out) const;
    bool GetNodeIncrements(Positions& out) const;
    // Whether the two segments share a point at their current positions. Another kind of
    // contact logs "Undefined Contact\n" and gives false.
    bool IntersectsContact(const Contact& other) const;
    // The bisection of GetGoodFraction over the positions at fraction f (current - (1 - f) x
    // increment); low, high and counter are in-out.
    void GoodFractionRecursive(const Positions& p1, const Positions& d1, const Positions& p2, const Positions& d2,
                               double tolerance, double& low, double& high, int& counter, int maximum) const;
    // At positions a (this contact) and b (other): the node of either segment nearest to the
    // other segment, if nearer than L1 x L2 x 5 x tolerance x 100 (the lengths of the two
    // segments); the other contact's nodes are tried first, a later node only when nearer.
    // nodeOut is the node, contactOut the contact it is near.
    bool FindClosestNode(const ContactLine& other, const Positions& a, const Positions& b, double tolerance,
                         int& nodeOut, int& contactOut) const;

    // The segment p0 p1 in centre form: centre (p0 + p1) / 2, direction (p0 - p1) / length,
    // half-length; a segment of length 0 gets both direction components 1.7976931348623157e308
    // (the kit then takes it as its centre point).
    static Segment2 MakeSegment(const Vector2& p0, const Vector2& p1);
};
