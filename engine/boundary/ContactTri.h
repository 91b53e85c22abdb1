#pragma once

#include <array>

#include "engine/boundary/Contact.h"
#include "platform/Vector3.h"

// A contact triangle of three nodes of a 3D model (type 1, "Tri"): nodes of other triangle
// contacts must not cross it during a step. Works on x, y and z.
class ContactTri : public ContactOf<ContactTri, Vector3, 3> {
public:
    ContactTri();

    bool Read(ModelFileInput& in, int id, std::string& token) override;
    void Write(std::ostream& out) override;
    // The node projected onto the triangle's plane is outside when its area coordinates (s, t)
    // fail s >= 0, t >= 0, s + t <= 1, where s and t within 1e-4 of zero count as zero (the sum
    // has no such allowance). A triangle of zero area has no inside.
    bool CheckNodeProjection(int nodeId) const override;

    // Whether the triangles a and b share a point.
    static bool Touch(const Positions& a, const Positions& b);
    // At positions a (this contact) and b (other): first the other triangle's nodes against this
    // triangle with the limit |e1 x e2| x tolerance x 100 of this triangle, then this triangle's
    // nodes against the other with the limit set afresh from the other triangle (so a node of
    // the second pass may replace the first pass's without being nearer). nodeOut is the
    // nearest node found, contactOut the contact it is near.
    bool FindClosestNode(const ContactTri& other, const Positions& a, const Positions& b, double tolerance,
                         int& nodeOut, int& contactOut) const;
};
