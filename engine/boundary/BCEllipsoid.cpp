/*
 * Constrains each node of a three-dimensional model along the ellipsoid's normal. Apply finds a
 * node's nearest surface point, measures the signed distance to it and adds one equation along the
 * normal there. GetClosestPoint and IsInside use the built ellipsoid while GetNormal reads the
 * semi-axes directly, so the ellipsoid must be rebuilt after the semi-axes change.
 */
#include "engine/boundary/BCEllipsoid.h"

#include <cmath>

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/geometry/DistVector3Ellipsoid3.h"

BCEllipsoid::BCEllipsoid() { m_Type = kEllipsoid; }

bool BCEllipsoid::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    int recordLine = 0;
    const std::string record = ReadRecordText(in, recordLine);
    LineScanner line(record, in, recordLine);
    int flag = 0;
    // The reads stop at the first failure, leaving the later fields at their previous values.
    if (line.ReadDouble(m_SemiAxisA, "the semi-axis along x") && line.ReadDouble(m_SemiAxisB, "the semi-axis along y") &&
        line.ReadDouble(m_SemiAxisC, "the semi-axis along z") && line.ReadInt(flag, "0 or 1 for the optional word")) {
        if (flag != 0 && flag != 1) {
            line.Fail("expected 0 or 1 after the semi-axes of the ellipsoid " + name + ", found " + std::to_string(flag));
        } else {
            m_HasTag = flag == 1;
            if (m_HasTag) line.ReadWord(m_Tag, "the ellipsoid's word");
            std::string_view extra;
            if (!line.Failed() && line.NextWord(extra))
                line.Fail("unexpected '" + std::string(extra) + "' at the end of the ellipsoid " + name);
        }
    }
    // Written as a negated "all positive" so that a NaN, which compares false, is refused too.
    if (!in.Failed() && !(m_SemiAxisA > 0.0 && m_SemiAxisB > 0.0 && m_SemiAxisC > 0.0))
        line.Fail("the semi-axes of the ellipsoid " + name + " must be positive");
    BuildEllipsoid();
    in.NextWord(token);
    return !in.Failed();
}

void BCEllipsoid::Write(std::ostream& out)
{
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_SemiAxisA << '\t' << m_SemiAxisB << '\t' << m_SemiAxisC << '\t'
        << (m_HasTag ? 1 : 0);
    // The word follows only a 1, because Read refuses anything after a 0 as unexpected.
    if (m_HasTag) out << '\t' << m_Tag;
    out << '\n';
}

bool BCEllipsoid::Usable() const
{
    const auto positive = [](double v) { return v > 0.0 && std::isfinite(v); };
    return m_pOwner && m_pOwner->m_Dimension == 5 && positive(m_SemiAxisA) && positive(m_SemiAxisB) &&
           positive(m_SemiAxisC);
}

// Uses the same test as Apply, which adds exactly one equation per node, so count and equations
// agree.
int BCEllipsoid::GetNumEquations() { return Usable() ? static_cast<int>(m_pOwner->m_Nodes.size()) : 0; }

void BCEllipsoid::BuildEllipsoid()
{
    if (!m_Ellipsoid) m_Ellipsoid = std::make_unique<Ellipsoid3>();
    m_Ellipsoid->Center = Vector3(0.0, 0.0, 0.0);
    m_Ellipsoid->Axis[0] = Vector3::UNIT_X;
    m_Ellipsoid->Axis[1] = Vector3::UNIT_Y;
    m_Ellipsoid->Axis[2] = Vector3::UNIT_Z;
    m_Ellipsoid->Extent[0] = m_SemiAxisA;
    m_Ellipsoid->Extent[1] = m_SemiAxisB;
    m_Ellipsoid->Extent[2] = m_SemiAxisC;
}

// Builds only when nothing is built yet; an existing ellipsoid is used as it stands, even if the
// semi-axes have changed since.
Vector3 BCEllipsoid::GetClosestPoint(const Vector3& p)
{
    if (!m_Ellipsoid) BuildEllipsoid();
    return DistVector3Ellipsoid3(p, *m_Ellipsoid).GetClosestPoint1();
}

// With semi-axes 2, 1, 1 and q = (1.2, 0.8, 0), the gradient (0.6, 1.6, 0) has length about 1.709,
// giving about (0.351, 0.936, 0). At the origin the gradient is zero and is returned undivided.
Vector3 BCEllipsoid::GetNormal(const Vector3& q) const
{
    Vector3 n(2.0 * q.x / (m_SemiAxisA * m_SemiAxisA), 2.0 * q.y / (m_SemiAxisB * m_SemiAxisB),
              2.0 * q.z / (m_SemiAxisC * m_SemiAxisC));
    const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return length > 0.0 ? Vector3(n.x / length, n.y / length, n.z / length) : n;
}

// Each offset is projected on an axis and divided by its extent: with semi-axes 2, 1, 1, the point
// (1, 0.5, 0) gives 0.25 + 0.25 = 0.5, which is inside. The projection needs axes of unit length.
bool BCEllipsoid::IsInside(const Vector3& p)
{
    if (!m_Ellipsoid) BuildEllipsoid();
    const Ellipsoid3& e = *m_Ellipsoid;
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const Vector3 d(p.x - e.Center.x, p.y - e.Center.y, p.z - e.Center.z);
        const double t = (d.x * e.Axis[i].x + d.y * e.Axis[i].y + d.z * e.Axis[i].z) / e.Extent[i];
        sum += t * t;
    }
    return sum - 1.0 <= 0.0;
}

void BCEllipsoid::Apply()
{
    if (!Usable()) return;
    BuildEllipsoid();   // follows semi-axes changed in code since the last build
    for (const auto& [id, node] : m_pOwner->m_Nodes) {
        const Vector3 p = node->GetXYZ();
        const Vector3 q = GetClosestPoint(p);
        const Vector3 d(p.x - q.x, p.y - q.y, p.z - q.z);
        double s = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // The distance is positive outside and negative inside: for semi-axes of 2, a node at
        // (3,0,0) gives 1 and one at (1,0,0) gives -1. A point on the surface counts as inside,
        // where the sign of a zero distance does not matter.
        if (!IsInside(p)) s = -s;
        const Vector3 n = GetNormal(q);
        const int base = FirstDof(id);
        m_Coefficients = {n.x, n.y, n.z};
        m_Dofs = {base < 0 ? -1 : base, base < 0 ? -1 : base + 1, base < 0 ? -1 : base + 2};
        AddConstraintEquation(s, m_Coefficients, m_Dofs);
        RegisterConstraint(0, kRegisterOther);
    }
}
