#include "engine/boundary/BCFrictionForce.h"

#include <cmath>

#include "engine/boundary/BCPointTriN3D.h"
#include "engine/boundary/Contact.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/NumberOut.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

namespace {

constexpr int kXYZ = 5;

// Area coordinates (s, t) of the projection of p on the plane of the triangle a: the projection
// is a0 + s (a1 - a0) + t (a2 - a0). False for a triangle without a normal (nodes on one line).
bool AreaCoordinates(const Vector3& p, const Vector3 (&a)[3], double& s, double& t)
{
    const Vector3 e1 = a[1] - a[0], e2 = a[2] - a[0], r = p - a[0];
    const double a11 = e1.Dot(e1), a12 = e1.Dot(e2), a22 = e2.Dot(e2);
    const double det = a11 * a22 - a12 * a12;   // |e1 x e2|^2
    const double crossLength = e1.Cross(e2).Length();
    if (!(crossLength > 1e-8) || !(crossLength > 1e-12 * (a11 + a22)) || !std::isfinite(det)) return false;
    const double b1 = e1.Dot(r), b2 = e2.Dot(r);
    s = (b1 * a22 - b2 * a12) / det;
    t = (a11 * b2 - a12 * b1) / det;
    return std::isfinite(s) && std::isfinite(t);
}

}  // namespace

BCFrictionForce::BCFrictionForce() { m_Type = kFriction; }

bool BCFrictionForce::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    unsigned node = 0, contact = 0;
    if (in.ReadUInt(node, "the node id of a friction condition") &&
        in.ReadUInt(contact, "the contact id of a friction condition") &&
        in.ReadWord(m_ConstraintName, "the constraint name of a friction condition") &&
        in.ReadDouble(m_ViscousCoefficient, "the viscous coefficient of a friction condition") &&
        in.ReadDouble(m_FrictionFactor, "the friction factor of a friction condition") &&
        in.ReadDouble(m_NormalCoefficient, "the normal-force coefficient of a friction condition") &&
        in.ReadDouble(m_Force, "the force of a friction condition")) {
        m_NodeID = static_cast<int>(node);
        m_ContactID = static_cast<int>(contact);
    }
    in.NextWord(token);
    if (token == "LastIncrements") {
        m_ReadIncrementsLine = in.LineNumber();
        for (Vector3& d : m_ReadIncrements)
            for (int axis = 0; axis < 3; ++axis) in.ReadDouble(d[axis], "a LastIncrements component of a friction condition");
        m_HasReadIncrements = true;
        in.NextWord(token);
    }
    return !in.Failed();
}

void BCFrictionForce::Write(std::ostream& out)
{
    // The name is one word of the record: an empty one would shift every later field when read
    // back. "None" names no equation either, so it reads back to the same behaviour.
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << static_cast<unsigned>(m_NodeID) << '\t' << static_cast<unsigned>(m_ContactID)
        << '\t' << (m_ConstraintName.empty() ? std::string("None") : m_ConstraintName) << '\t' << m_ViscousCoefficient << '\t' << m_FrictionFactor << '\t'
        << m_NormalCoefficient << '\t' << m_Force << '\n';
    const Contact* contact = nullptr;
    if (m_pOwner)
        if (auto it = m_pOwner->m_Contacts.find(m_ContactID); it != m_pOwner->m_Contacts.end()) contact = it->second.get();
    if (!contact || contact->m_NodeIDs.size() != 3) return;
    const int ids[4] = {m_NodeID, contact->m_NodeIDs[0], contact->m_NodeIDs[1], contact->m_NodeIDs[2]};
    Vector3 increments[4];
    bool moved = false;
    for (int k = 0; k < 4; ++k) {
        increments[k] = LastIncrement(ids[k], k);
        moved = moved || increments[k] != Vector3();
    }
    if (!moved) return;
    RecordOut r(out);
    r.ExactNumbers();
    r << "\tLastIncrements";
    for (const Vector3& d : increments) r << '\t' << d.x << '\t' << d.y << '\t' << d.z;
    r << '\n';
}

Vector3 BCFrictionForce::LastIncrement(int id, int k) const
{
    const CMekonData& model = *m_pOwner;
    // The first step of a run has no solve before it: the model's increments are zero, and a
    // run going on from a saved state takes those the state kept.
    if (model.m_FirstStep && m_HasReadIncrements) return m_ReadIncrements[k];
    const int base = FirstDof(id);
    if (base < 0 || static_cast<std::size_t>(base) + 2 >= model.m_StepDisplacements.size()) return {};
    const auto b = static_cast<std::size_t>(base);
    return {model.m_StepDisplacements[b], model.m_StepDisplacements[b + 1], model.m_StepDisplacements[b + 2]};
}

void BCFrictionForce::UpdateCoefficient()
{
    if (!(m_FrictionFactor > 0.0) || !m_pOwner || !m_pOwner->m_pOutputVariables) return;
    const double dt = m_pOwner->GetTimeStep();
    // A step of no length has no force per time; the last coefficient stays.
    if (!(dt > 0.0) || !std::isfinite(dt)) return;
    m_NormalCoefficient = m_pOwner->m_pOutputVariables->GetConstraintMultiplier(m_ConstraintName) / dt;
}

bool BCFrictionForce::GetSlipGeometry(Vector3& x, Vector3 (&a)[3], Vector3& xPredicted, Vector3 (&aPredicted)[3],
                                      std::string* why) const
{
    const auto refuse = [why](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (!m_pOwner) return refuse("it belongs to no model");
    const CMekonData& model = *m_pOwner;
    auto it = model.m_Contacts.find(m_ContactID);
    if (it == model.m_Contacts.end() || !it->second)
        return refuse(korvo::Format("its contact %d is not in the model", m_ContactID));
    const Contact& contact = *it->second;
    if (contact.m_NodeIDs.size() != 3) return refuse(korvo::Format("its contact %d is not a triangle", m_ContactID));

    const auto place = [&](int id, int k, Vector3& current, Vector3& predicted) {
        const Node* node = model.FindNode(id);
        if (!node) return false;
        current = node->GetXYZ();
        predicted = current + LastIncrement(id, k) * model.m_StepScaleFactor;
        return true;
    };
    if (!place(m_NodeID, 0, x, xPredicted)) return refuse(korvo::Format("its node %d is not in the model", m_NodeID));
    for (int k = 0; k < 3; ++k) {
        const int id = contact.m_NodeIDs[static_cast<std::size_t>(k)];
        if (!place(id, k + 1, a[k], aPredicted[k]))
            return refuse(korvo::Format("node %d of its contact %d is not in the model", id, m_ContactID));
    }
    return true;
}

void BCFrictionForce::Apply()
{
    if (!m_pOwner || m_pOwner->m_Dimension != kXYZ) return;
    Vector3 x, a[3], xp, ap[3];
    std::string why;
    double s = 0.0, t = 0.0, sp = 0.0, tp = 0.0;
    if (GetSlipGeometry(x, a, xp, ap, &why) && !(AreaCoordinates(x, a, s, t) && AreaCoordinates(xp, ap, sp, tp)))
        why = korvo::Format("the triangle of its contact %d is degenerate: its nodes lie on one line", m_ContactID);
    if (!why.empty()) {
        if (!m_Reported) Warn(why + "; it adds no friction until that changes");
        m_Reported = true;
        return;
    }
    m_Reported = false;

    const Vector3 e1 = ap[1] - ap[0], e2 = ap[2] - ap[0];
    // Where the node stands on the triangle minus where the triangle point under it went.
    const Vector3 slide = e1 * (sp - s) + e2 * (tp - t);
    const double length = slide.Length();
    // Without sliding there is no direction: the loads are zero (not 0/0), while the force
    // still decays into its running mean. A slide at the rounding level of the positions (a node
    // carried along with its triangle) counts as none: its direction would be noise.
    const double scale = (e1.Length() + e2.Length() + (ap[2] - ap[1]).Length()) / 3.0;
    const bool slides = std::isfinite(length) && length > 1e-12 * scale;
    const Vector3 direction = slides ? slide * (1.0 / length) : Vector3(0.0, 0.0, 0.0);
    const double slid = slides ? length : 0.0;

    if (!(m_NormalCoefficient > 0.0)) m_NormalCoefficient = 0.0;
    const double area = 0.5 * e1.Cross(e2).Length();
    const double dt = m_pOwner->GetTimeStep();
    const double viscous = dt > 0.0 && std::isfinite(dt) ? (slid / dt) * (m_ViscousCoefficient / 1000.0) * area : 0.0;
    m_Force = 0.5 * (slid * m_NormalCoefficient * m_FrictionFactor / 1800.0 + viscous + m_Force);

    const Vector3 f = direction * m_Force;
    const auto contactNodes = m_pOwner->m_Contacts.at(m_ContactID)->m_NodeIDs;
    const int ids[4] = {m_NodeID, contactNodes[0], contactNodes[1], contactNodes[2]};
    const double shares[4] = {-1.0, 1.0 - sp - tp, sp, tp};
    for (int k = 0; k < 4; ++k) {
        const int base = FirstDof(ids[k]);
        if (base < 0) continue;   // a node outside the step's unknowns carries no load
        AddNodalLoad(shares[k] * f.x, base);
        AddNodalLoad(shares[k] * f.y, base + 1);
        AddNodalLoad(shares[k] * f.z, base + 2);
    }
}

BCFrictionForce* BCFrictionForce::CreatePartner(CMekonData& model, BCPointTriN3D& pointContact, int contactId,
                                                double viscousCoefficient, double frictionFactor, std::string* refusal)
{
    const std::string name = "Fr_" + pointContact.m_Name;
    if (model.m_BoundaryConditions.count(name)) {
        if (refusal) *refusal = "the model already has a condition named " + name;
        return nullptr;
    }
    if (!model.AddBoundaryCondition(kFriction, name)) {
        if (refusal) *refusal = "the friction condition " + name + " could not be made";
        return nullptr;
    }
    auto& friction = static_cast<BCFrictionForce&>(*model.m_BoundaryConditions.at(name));
    friction.m_NodeID = pointContact.m_PointNodeID;
    friction.m_ContactID = contactId;
    friction.m_ConstraintName = pointContact.m_Name;
    friction.m_ViscousCoefficient = viscousCoefficient;
    friction.m_FrictionFactor = frictionFactor;
    pointContact.m_HasCompanion = true;
    pointContact.m_CompanionName = name;
    return &friction;
}
