#pragma once

#include <array>

#include "engine/boundary/Contact.h"
#include "platform/Vector2.h"
#include "platform/geometry/Segment2.h"

// A contact segment between two nodes of a 2D model (type 0, "Line"): nodes of other line
// contacts must not cross it during a step. Works on x and y.
class ContactLine : public ContactOf<ContactLine, Vector2, 2> {
public:
    ContactLine();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // |(P - c) . u| >= h for the segment's centre c, unit direction u and half-length h: a
    // projection exactly on an end is outside, and so is every node on a segment of length 0.
    bool CheckNodeProjection(int nodeId) const override;

    // Whether the segments a and b share a point.
    static bool Touch(const Positions& a, const Positions& b);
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
