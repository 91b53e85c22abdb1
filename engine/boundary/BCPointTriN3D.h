#pragma once

#include <vector>

#include <string>

#include "engine/boundary/BoundaryCondition.h"

// Keeps one node (the point) at a small gap from the plane of a triangle of three other nodes,
// along the triangle's normal, while it stays free to slide parallel to the triangle (type 12,
// "PointTriN"): the three-dimensional point contact. One equation per step in XYZ models (twelve
// coefficients: the normal weighted by the area coordinates of the point's projection on the
// three triangle nodes, minus the normal on the point), registered as (name, 0, code 9); nothing
// in other modes. After the step the point stands at 1 % of the triangle's mean edge length on
// the side the normal points to.
//
// A triangle whose nodes lie on one line has no normal: its equation would have only zero
// coefficients and leave the step's matrix singular, so such a condition (and one naming a node
// the model lacks) is reported by name and adds nothing while it stays so; its counts say so too.
//
// Record, after the name and "\tPointTriN\t": the point node id, the three triangle node ids, 0 or
// 1 for a companion friction condition and, after 1, that condition's name. Reading it enters
// (point node, the number after the name's last "_") into the model's node-to-contact map.
class BCPointTriN3D : public BoundaryCondition {
public:
    void AddNamedNodes(std::vector<int>& ids) const override
    {
        ids.insert(ids.end(), m_TriNodeIDs, m_TriNodeIDs + 3);
        ids.push_back(m_PointNodeID);
    }
    BCPointTriN3D();

    bool Read(ModelFileInput& in, const std::string& name, std::string& token) override;
    void Write(std::ostream& out) override;
    void Apply() override;
    int GetNumTriplets() override { return 24 * GetNumEquations(); }
    int GetNumEquations() override;

    // The equation of the current positions: its value d - g and its twelve coefficients (x, y, z
    // of the three triangle nodes in field order, then of the point). False, with the reason in
    // `why` when given, for a model that is not XYZ, a missing node or a degenerate triangle.
    bool ComputeEquation(double& value, double (&coefficients)[12], std::string* why = nullptr) const;

    // "PointContact_<node>_<contact>", the name the contact check gives the point contact of a node
    // held on a contact.
    static std::string PointContactName(int nodeId, int contactId);
    // The contact a point contact's name ends with: the number after its last "_" (the whole
    // name without one), 0 when that does not begin with a digit.
    static int ContactIdInName(const std::string& name);
    // The point contact the contact check makes when node `nodeId` crosses triangle contact
    // `contactId`: a condition named PointContactName(nodeId, contactId) in the model's condition
    // map, holding the node on the contact's three nodes (in the contact's order), without a
    // companion. The caller records the pair in the node-to-contact map (the contact search does)
    // and runs the numbering pass. Null, with the reason in `refusal` when given and nothing
    // changed, for a model that is not XYZ, a contact the model lacks or that is not a triangle of
    // three nodes, a node the model lacks, or a name the model already holds.
    static BCPointTriN3D* CreatePointContact(CMekonData& model, int nodeId, int contactId,
                                             std::string* refusal = nullptr);

    int m_TriNodeIDs[3] = {0, 0, 0};
    int m_PointNodeID = 0;
    bool m_HasCompanion = false;
    std::string m_CompanionName;

private:
    bool m_Reported = false;   // the reason it adds nothing has been logged (until it acts again)
};
