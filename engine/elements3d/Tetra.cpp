#include "engine/elements3d/Tetra.h"

#include <cmath>

#include "engine/boundary/BCVolume.h"
#include "engine/elements/SMaterial.h"
#include "engine/io/ModelFileInput.h"
#include "engine/elements/MaxwellForceRecord.h"
#include "engine/io/NumberOut.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

Tetra::Tetra()
{
    m_ElementType = kTypeCode;
    m_ControlType = 10;
}

bool Tetra::Read(ModelFileInput& in, int id, std::string& token)
{
    m_ID = id;
    if (!in.ReadWord(m_MaterialName, "the material name of a Tetra")) return false;
    if (!in.ReadWord(m_ControlName, "the control name of a Tetra")) return false;
    m_MaterialType = MaterialTypeFromName(m_MaterialName);
    if (!m_pOwner || m_pOwner->m_Dimension != 5) {
        // Outside the XYZ mode the record would be read out of step (it holds no node ids
        // there) and the element could not be written back.
        in.Fail(korvo::Format("the Tetra element %d needs a model of dimension XYZ", id));
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        unsigned node = 0;
        if (!in.ReadUInt(node, "a node id of a Tetra")) return false;
        m_NodeIDs.push_back(static_cast<int>(node));
    }
    if (!in.ReadDouble(m_GrowthRate, "the growth rate of a Tetra")) return false;
    in.NextWord(token);
    if (token == "InitialVolume") {
        if (!in.ReadDouble(m_InitialVolume, "the InitialVolume value of a Tetra")) return false;
        in.NextWord(token);
    }
    if (!maxwellrecord::Read(in, token, m_MaxwellForces, m_ID, 12)) return false;
    return !in.Failed();
}

void Tetra::Write(std::ostream& out)
{
    if (m_SubElement) return;
    out << m_ID << '\t' << ElementTypeName(m_ElementType) << '\t';
    out << m_MaterialName << '\t' << m_ControlName;
    for (int k = 0; k < 4; ++k) out << '\t' << (k < static_cast<int>(m_NodeIDs.size()) ? m_NodeIDs[static_cast<std::size_t>(k)] : 0);
    out << '\t';
    PutExactDouble(out, m_GrowthRate);
    // Kept as given, below 0 too: the volume condition holds the element at its size either way,
    // and a run going on from a snapshot must not measure it again.
    if (m_InitialVolume != 0.0) {
        out << "\tInitialVolume\t";
        PutExactDouble(out, m_InitialVolume);
    }
    maxwellrecord::Write(out, m_MaxwellForces);
    out << '\n';
}

void Tetra::WriteFaces(std::ostream& out)
{
    if (!m_pOwner || m_pOwner->m_Dimension != 5 || m_NodeIDs.size() < 4) return;
    const int A = m_NodeIDs[0], B = m_NodeIDs[1], C = m_NodeIDs[2], D = m_NodeIDs[3];
    const int faces[4][3] = {{A, B, D}, {A, D, C}, {A, C, B}, {B, C, D}};
    for (const auto& f : faces) out << "3\t" << f[0] << '\t' << f[1] << '\t' << f[2] << '\n';
}

Vector3 Tetra::Corner(int slot) const
{
    const int id = slot < static_cast<int>(m_NodeIDs.size()) ? m_NodeIDs[static_cast<std::size_t>(slot)] : -1;
    if (const Node* n = m_pOwner ? m_pOwner->FindNode(id) : nullptr) return n->GetXYZ();
    if (!m_ReportedMissingNode) {
        m_ReportedMissingNode = true;
        MessageLog::Instance()->Write(
            korvo::Format("ERROR: Tetra %d names node %d, which is not in the model; it counts as the origin\n", m_ID, id));
    }
    return {};
}

double Tetra::GetSignedVolume() const
{
    const Vector3 D = Corner(3);
    return (Corner(0) - D).Dot((Corner(1) - D).Cross(Corner(2) - D)) / 6.0;
}

double Tetra::GetVolume() const { return std::fabs(GetSignedVolume()); }

double Tetra::UpdateVolume()
{
    m_Volume = GetSignedVolume();
    return m_Volume;
}

Vector3 Tetra::GetCentroid() const { return (Corner(0) + Corner(1) + Corner(2) + Corner(3)) * 0.25; }

void Tetra::UpdateGeometry()
{
    if (HasVolumeConstraint()) {
        // The condition measures the enclosed volume, which is never negative: a tetrahedron
        // whose nodes run the other way round (a negative signed volume) keeps its size, not a
        // negative one, which it could only reach by turning inside out at every step. A stored
        // reference below 0 is taken by its size too; a snapshot keeps it as given.
        if (m_InitialVolume == 0.0) m_Volume = m_InitialVolume = std::fabs(GetSignedVolume());
        CreateVolumeConstraint2();
        return;
    }
    m_Volume = GetSignedVolume();
}

void Tetra::CreateVolumeConstraint2()
{
    if (!m_pOwner) return;
    m_VolumeConstraintName = "Vol" + std::to_string(m_ID);
    bool made = false;
    BCVolume* condition = BCVolume::Ensure(*m_pOwner, m_VolumeConstraintName, GetVolumeConstraint(),
                                           std::fabs(m_InitialVolume), m_ID, made);
    // A condition of the model's own under that name (the load warned) stays the model's for
    // the whole run: the element makes none, and removes none by that name.
    if (!BCVolume::OwnedBy(condition, m_ID)) m_VolumeConstraintName.clear();
    if (!condition || !made) return;
    if (m_pOwner->m_Dimension != 5 || m_NodeIDs.size() < 4) {
        MessageLog::Instance()->Write("error Element::CreateVolumeConstraint2 not defined for current dimension");
        return;
    }
    const int A = m_NodeIDs[0], B = m_NodeIDs[1], C = m_NodeIDs[2], D = m_NodeIDs[3];
    condition->m_Triangles = {{A, D, B}, {A, C, D}, {A, B, C}, {B, D, C}};
}

void Tetra::SetMaxwellForce()
{
    if (m_MaxwellForces.empty()) m_MaxwellForces.assign(12, 0.0);
    const double EM = GetMaxwellModulus(), etaM = GetMaxwellViscosity(), nu = GetPoissonRatio();
    if (EM == 0.0 || etaM == 0.0 || !m_pOwner || m_pOwner->m_Dimension != 5) return;
    std::vector<double> u(12, 0.0), f(12, 0.0);
    std::vector<int> eq(4, -1);
    for (std::size_t a = 0; a < 4 && a < m_NodeIDs.size(); ++a) {
        const Node* n = m_pOwner->FindNode(m_NodeIDs[a]);
        if (!n || n->GetNodeIndex() < 0 || n->GetNodeIndex() == Node::kUnsetIndex) continue;
        eq[a] = n->GetNodeIndex() * 3;
        for (std::size_t p = 0; p < 3; ++p) {
            const auto at = static_cast<std::size_t>(eq[a]) + p;
            if (at < m_pOwner->m_StepDisplacements.size()) u[a * 3 + p] = m_pOwner->m_StepDisplacements[at];
        }
    }
    if (m_StiffnessMatrix.Rows() == 12 && m_StiffnessMatrix.Cols() == 12)
        for (std::size_t i = 0; i < 12; ++i)
            for (std::size_t j = 0; j < 12; ++j) f[i] += m_StiffnessMatrix[i][j] * u[j];
    const double factor = EM / (2.0 * (1.0 + nu)) * m_pOwner->m_CurrentStep / etaM;
    std::vector<double>& out = m_pOwner->m_MaxwellForces;
    for (std::size_t i = 0; i < 12; ++i) {
        m_MaxwellForces[i] += f[i] - factor * m_MaxwellForces[i];
        const int base = eq[i / 3];
        if (base < 0) continue;
        const auto at = static_cast<std::size_t>(base) + i % 3;
        if (at < out.size()) out[at] += m_MaxwellForces[i];
    }
}
