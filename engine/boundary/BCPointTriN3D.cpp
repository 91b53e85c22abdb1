/*
 * Holds one node at a small gap from the plane of a triangle of three nodes, by one constraint
 * equation over the twelve x, y and z degrees of freedom of the four nodes. A condition comes
 * either from a record through Read or from an existing triangle contact through
 * CreatePointContact. ComputeEquation derives the equation from the current node positions, and
 * both the count and Apply go through it, so they agree as long as the model does not change
 * between them. The contact's id is kept in the condition's name alone, so the name's format
 * matters to the code that reads it back.
 */
#include "engine/boundary/BCPointTriN3D.h"

#include <cmath>
#include <cstdint>

#include "engine/boundary/Contact.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/Format.h"
#include "platform/Vector3.h"

namespace {

constexpr int kXYZ = 5;

// The number the name ends with: the part after its last "_" (the whole name without one),
// read as far as it holds digits; 0 when it does not begin with a digit.
int TrailingNumber(const std::string& name)
{
    // "PointContact_12_7" gives 7, and "PointContact_12_7b" also gives 7, since parsing stops at
    // the first character that is not a digit.
    const std::size_t under = name.rfind('_');
    const std::string_view tail = under == std::string::npos ? std::string_view(name)
                                                             : std::string_view(name).substr(under + 1);
    std::int64_t value = 0;
    if (tail.empty() || tail[0] < '0' || tail[0] > '9') return 0;
    // A number too large for an int yields 0 rather than a wrapped value, so 0 can mean either no
    // number or a real 0.
    if (ParseIntPrefix(tail, value) == 0 || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int>(value);
}

}  // namespace

BCPointTriN3D::BCPointTriN3D() { m_Type = kPointTriN; }

// The contact id has to stay last, because ContactIdInName takes whatever follows the final
// underscore.
std::string BCPointTriN3D::PointContactName(int nodeId, int contactId)
{
    return korvo::Format("PointContact_%d_%d", nodeId, contactId);
}

int BCPointTriN3D::ContactIdInName(const std::string& name) { return TrailingNumber(name); }

bool BCPointTriN3D::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    int recordLine = 0;
    const std::string record = ReadRecordText(in, recordLine);
    LineScanner line(record, in, recordLine);
    int flag = 0;
    // The reads are chained, so the first one that fails skips the rest of the record.
    if (line.ReadInt(m_PointNodeID, "the point node id") && line.ReadInt(m_TriNodeIDs[0], "a triangle node id") &&
        line.ReadInt(m_TriNodeIDs[1], "a triangle node id") && line.ReadInt(m_TriNodeIDs[2], "a triangle node id") &&
        line.ReadInt(flag, "0 or 1 for a companion friction condition")) {
        if (flag != 0 && flag != 1) {
            line.Fail("expected 0 or 1 after the triangle nodes of the point-on-triangle condition " + name +
                      ", found " + std::to_string(flag));
        } else {
            m_HasCompanion = flag == 1;
            m_CompanionName.clear();
            if (m_HasCompanion) line.ReadWord(m_CompanionName, "the name of the companion friction condition");
            std::string_view extra;
            if (!line.Failed() && line.NextWord(extra))
                line.Fail("unexpected '" + std::string(extra) + "' at the end of the point-on-triangle condition " + name);
        }
    }
    // The record has no field for the contact id, so it is taken from the name: point node 12 in
    // "PointContact_12_7" is entered with 7. A failed read enters nothing.
    if (!in.Failed() && m_pOwner) m_pOwner->m_PointContactNodes.emplace(m_PointNodeID, TrailingNumber(name));
    in.NextWord(token);
    return !in.Failed();
}

void BCPointTriN3D::Write(std::ostream& out)
{
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_PointNodeID << '\t';
    for (int id : m_TriNodeIDs) out << id << '\t';
    // The flag tells Read whether a name follows; a name after 0 would be refused as unexpected
    // text.
    out << (m_HasCompanion ? 1 : 0);
    if (m_HasCompanion) out << '\t' << m_CompanionName;
    out << '\n';
}

// Returns false, with the reason in why when given, if no equation can be formed. Otherwise
// coefficients holds x, y, z for the three triangle nodes and then for the point, the order Apply
// must use for its dofs.
bool BCPointTriN3D::ComputeEquation(double& value, double (&coefficients)[12], std::string* why) const
{
    const auto refuse = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (!m_pOwner || m_pOwner->m_Dimension != kXYZ) return refuse("the model is not three-dimensional");
    Vector3 p[3];
    for (int k = 0; k < 3; ++k) {
        const Node* node = m_pOwner->FindNode(m_TriNodeIDs[k]);
        if (!node) return refuse(korvo::Format("its triangle node %d is not in the model", m_TriNodeIDs[k]));
        p[k] = node->GetXYZ();
    }
    const Node* pointNode = m_pOwner->FindNode(m_PointNodeID);
    if (!pointNode) return refuse(korvo::Format("its point node %d is not in the model", m_PointNodeID));
    const Vector3 point = pointNode->GetXYZ();

    const Vector3 e1 = p[1] - p[0], e2 = p[2] - p[0];
    const Vector3 cross = e1.Cross(e2);
    // Twice the triangle's area. The negated comparisons below also refuse a NaN length, which a
    // plain "<=" test would let through.
    const double crossLength = cross.Length();
    const double meanEdge = ((p[0] - p[1]).Length() + (p[1] - p[2]).Length() + (p[2] - p[0]).Length()) / 3.0;
    // No normal: the geometry kit's normalisation gives the zero vector at 1e-8; a sliver far
    // thinner than its own edges is as good as a line for the solve.
    if (!(crossLength > 1e-8) || !(crossLength > 1e-12 * meanEdge * meanEdge) || !std::isfinite(crossLength))
        return refuse(korvo::Format("its triangle (nodes %d, %d, %d) is degenerate: its nodes lie on one line",
                                    m_TriNodeIDs[0], m_TriNodeIDs[1], m_TriNodeIDs[2]));
    const Vector3 n = cross * (1.0 / crossLength);
    // Signed distance from the plane: the order of the triangle's nodes sets the normal, so
    // swapping two of them changes the sign.
    const double d = n.Dot(point) - n.Dot(p[0]);

    // Area coordinates of the point's projection on the plane: the projection is p0 + s e1 + t e2,
    // so (s, t) solve the 2 x 2 system of the edges' dot products. Unlike a solve in one
    // coordinate plane, this never fails for a triangle that has a normal.
    const Vector3 r = point - p[0];
    const double a11 = e1.Dot(e1), a12 = e1.Dot(e2), a22 = e2.Dot(e2);
    const double b1 = e1.Dot(r), b2 = e2.Dot(r);
    const double det = a11 * a22 - a12 * a12;   // = |e1 x e2|^2 > 0
    const double s = (b1 * a22 - b2 * a12) / det;
    const double t = (a11 * b2 - a12 * b1) / det;

    const double gap = 0.01 * meanEdge;
    // Displacements whose weighted sum equals value bring the distance to gap, taking the normal
    // and weights as fixed. For the triangle (0,0,0), (1,0,0), (0,1,0) and the point
    // (0.25,0.25,0.5), d is 0.5, the mean edge 1.138 and the gap 0.01138, so value is 0.48862.
    value = d - gap;
    // In that example s = t = 0.25, giving 0.5, 0.25, 0.25 and -1. The four sum to zero, so moving
    // all nodes together adds nothing. A projection outside the triangle gives a negative triangle
    // weight and is still accepted.
    const double weights[4] = {1.0 - s - t, s, t, -1.0};
    for (int k = 0; k < 4; ++k) {
        coefficients[3 * k] = weights[k] * n.x;
        coefficients[3 * k + 1] = weights[k] * n.y;
        coefficients[3 * k + 2] = weights[k] * n.z;
    }
    return true;
}

int BCPointTriN3D::GetNumEquations()
{
    if (!m_pOwner || m_pOwner->m_Dimension != kXYZ) return 0;
    double value = 0.0, coefficients[12];
    // No reason is asked for here, so counting logs nothing; Apply does the warning.
    return ComputeEquation(value, coefficients) ? 1 : 0;
}

void BCPointTriN3D::Apply()
{
    if (!m_pOwner || m_pOwner->m_Dimension != kXYZ) return;
    double value = 0.0, coefficients[12];
    std::string why;
    if (!ComputeEquation(value, coefficients, &why)) {
        // Once per spell: the condition stays in the model and acts again when it can.
        if (!m_Reported) Warn(why + "; it holds nothing until that changes");
        m_Reported = true;
        return;
    }
    // Cleared on success, so a later failure is warned about again.
    m_Reported = false;
    const int ids[4] = {m_TriNodeIDs[0], m_TriNodeIDs[1], m_TriNodeIDs[2], m_PointNodeID};
    int dofs[12];
    for (int k = 0; k < 4; ++k) {
        const int base = FirstDof(ids[k]);
        for (int axis = 0; axis < 3; ++axis) dofs[3 * k + axis] = base < 0 ? -1 : base + axis;
    }
    AddConstraintEquation(value, coefficients, dofs);
    RegisterConstraint(0, kRegisterOther);
}

// Returns nullptr, with the reason in refusal when given, if a check fails. The name is unique per
// node and contact, so a second call for the same two is refused while the first condition exists.
// The pointer refers to the condition held in the model's map.
BCPointTriN3D* BCPointTriN3D::CreatePointContact(CMekonData& model, int nodeId, int contactId, std::string* refusal)
{
    const auto refuse = [&](std::string reason) -> BCPointTriN3D* {
        if (refusal) *refusal = std::move(reason);
        return nullptr;
    };
    const std::string name = PointContactName(nodeId, contactId);
    if (model.m_Dimension != kXYZ) return refuse("the point contact " + name + " needs a three-dimensional model");
    auto it = model.m_Contacts.find(contactId);
    if (it == model.m_Contacts.end() || !it->second)
        return refuse(korvo::Format("the point contact %s names contact %d, which the model does not have",
                                    name.c_str(), contactId));
    const Contact& contact = *it->second;
    if (contact.m_NodeIDs.size() != 3)
        return refuse(korvo::Format("the point contact %s needs a triangle contact; contact %d has %d nodes",
                                    name.c_str(), contactId, static_cast<int>(contact.m_NodeIDs.size())));
    if (!model.FindNode(nodeId))
        return refuse(korvo::Format("the point contact %s names node %d, which the model does not have", name.c_str(),
                                    nodeId));
    if (model.m_BoundaryConditions.count(name)) return refuse("the model already has a condition named " + name);
    if (!model.AddBoundaryCondition(kPointTriN, name)) return refuse("the point contact " + name + " could not be made");
    // The cast relies on the model having made this class for kPointTriN.
    auto& condition = static_cast<BCPointTriN3D&>(*model.m_BoundaryConditions.at(name));
    condition.m_PointNodeID = nodeId;
    // The node ids are copied, so later changes to the contact's list do not reach the condition.
    for (int k = 0; k < 3; ++k) condition.m_TriNodeIDs[k] = contact.m_NodeIDs[static_cast<std::size_t>(k)];
    return &condition;
}
