#pragma once

#include <vector>

#include <string>

#include "engine/boundary/BoundaryCondition.h"
#include "platform/Vector3.h"

class BCPointTriN3D;

// Friction between a node held against a triangle contact and that triangle (type 14,
// "Friction"), in XYZ models: equal and opposite loads on the node and on the triangle's three
// nodes along the node's sliding over the triangle during the coming step. The force grows with
// the sliding distance times the normal contact force (friction factor) and with the sliding
// velocity times the triangle's area (viscous coefficient), and each step's force is the mean of
// the new value and the previous one. The normal force comes from the multiplier of the point
// contact's equation (its name is held here), refreshed after every accepted step. Loads only:
// no equation, no matrix entry. The contact check makes one with a point contact when the
// contact pair has friction, named "Fr_" + the point contact's name.
//
// Record, after the name and "\tFriction\t": the node id, the contact id, the constraint name,
// the viscous coefficient, the friction factor, the normal-force coefficient and the force,
// separated by tabs; then, while the last solve moved the node or the triangle, a line
// "\tLastIncrements" with the twelve components of that solve's increments of the node and of
// the triangle's three nodes, in the contact's order. A run going on from the model predicts
// its first slide from them: its own first step has no solve before it, and without them the
// node would slide 0 and the force halve.
class BCFrictionForce : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        if (m_NodeID != kNotFound) ids.push_back(m_NodeID);
    }
    BCFrictionForce();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    void Apply() override;

    // After an accepted step: with a positive friction factor, the normal-force coefficient
    // becomes the multiplier of the point contact's equation (register code 9 under the
    // constraint name; 0 without one) divided by the step length; otherwise it is kept.
    void UpdateCoefficient();

    // Current positions of the node (x) and of the triangle's nodes in the contact's order (a),
    // and the predicted ones: current plus the step scale factor times the last solve's
    // increment (a node without unknowns in that solve is predicted where it stands). False,
    // with the reason in `why` when given, when the node, the contact or a triangle node is
    // missing or the contact is not a triangle.
    bool GetSlipGeometry(Vector3& x, Vector3 (&a)[3], Vector3& xPredicted, Vector3 (&aPredicted)[3],
                         std::string* why = nullptr) const;

    // The friction partner the contact check makes for a point contact: "Fr_" + its name, on its
    // point node and the contact `contactId`, with the point contact's name as the constraint
    // name and the pair's two friction values (viscous coefficient, friction factor); the point
    // contact then holds it as its companion. Null, with the reason in `refusal` when given and
    // nothing changed, when the model already holds a condition of that name.
    static BCFrictionForce* CreatePartner(CMekonData& model, BCPointTriN3D& pointContact, int contactId,
                                          double viscousCoefficient, double frictionFactor,
                                          std::string* refusal = nullptr);

    int m_NodeID = kNotFound;
    int m_ContactID = kNotFound;
    std::string m_ConstraintName;
    double m_ViscousCoefficient = 0.0;
    double m_FrictionFactor = 0.0;
    double m_NormalCoefficient = 0.0;
    double m_Force = 0.0;
    // The last solve's increments of the node and the triangle's nodes as the record gave them,
    // for the first step of a run going on from it; set only by a record that has them.
    bool m_HasReadIncrements = false;
    Vector3 m_ReadIncrements[4];
    int m_ReadIncrementsLine = 0;   // the model file's line of "LastIncrements"

private:
    // The increment of node `id` in the last solve: the model's, or in the first step of a run
    // the one the record gave for position `k` (0 the node, 1 to 3 the triangle's); 0 when
    // neither has one.
    Vector3 LastIncrement(int id, int k) const;
    bool m_Reported = false;   // the reason it adds nothing has been logged (until it acts again)
};
