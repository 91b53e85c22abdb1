#include "engine/boundary/BCVolume.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "engine/elements/ElementControl.h"
#include "engine/elements3d/Cell3D.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

BCVolume::BCVolume() { m_Type = kVolume; }

namespace {

// A whole word as a real number; false for anything else ("12x", "", "nan").
bool ParseReal(const std::string& word, double& value)
{
    if (word.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

bool BCVolume::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    std::string word;
    if (!in.ReadWord(word, "the reference volume (or GrowthFactor) of a Volume condition")) return false;
    if (word == "GrowthFactor") {
        if (!in.ReadDouble(m_GrowthFactor, "the GrowthFactor of a Volume condition")) return false;
        if (!in.ReadDouble(m_ReferenceVolume, "the reference volume of a Volume condition")) return false;
    } else if (!ParseReal(word, m_ReferenceVolume)) {
        // The reference volume is a real number whether or not a growth factor precedes it; a
        // word that is none is read by its leading number (0 without one), and said.
        m_ReferenceVolume = controlrecord::WordNumber(in, word, "the reference volume of a Volume condition");
    }
    if (!in.ReadDouble(m_CorrectionDivisor, "the correction divisor of a Volume condition")) return false;
    std::vector<int> ids;
    const int line = in.LineNumber();
    if (!ReadIdList(in, ids, name)) return false;
    if (ids.size() % 3 != 0) {
        in.FailAt(line, korvo::Format("the Volume condition %s lists %zu node ids, not three per triangle", name.c_str(),
                                      ids.size()));
        return false;
    }
    for (std::size_t i = 0; i < ids.size(); i += 3) m_Triangles.push_back({ids[i], ids[i + 1], ids[i + 2]});
    in.NextWord(token);
    return !in.Failed();
}

void BCVolume::Write(std::ostream& out)
{
    // The conditions the elements make for themselves are rebuilt by them at the first step;
    // they are kept only in a saved initial configuration. A condition of the user's own is
    // always kept.
    if (m_ElementMade && !(m_pOwner && m_pOwner->m_InitialConfiguration)) return;
    out << m_Name << '\t' << TypeWord(m_Type) << "\tGrowthFactor\t" << m_GrowthFactor << '\t' << m_ReferenceVolume << '\t'
        << m_CorrectionDivisor << '\t';
    for (std::size_t i = 0; i < m_Triangles.size(); ++i) {
        if (i > 0 && i % 10 == 0) out << "CONT\n\t\t\t";
        out << m_Triangles[i][0] << ' ' << m_Triangles[i][1] << ' ' << m_Triangles[i][2] << "  ";
    }
    out << '\n';
}

int BCVolume::BuildLocalNumbering()
{
    // A node numbered once may since have been taken out of the model (a topology change
    // around a cell whose condition is not rebuilt): then the triangles are looked at again,
    // so that no triangle ever names a node the model does not have.
    if (m_UnknownsNumbered && !(m_pOwner && NamesMissingNode())) return m_NumUnknowns;
    m_LocalNumbering.clear();
    if (m_pOwner) {
        std::size_t kept = 0, dropped = 0;
        int firstMissing = 0;
        for (const auto& t : m_Triangles) {
            bool whole = true;
            for (int id : t)
                if (!m_pOwner->FindNode(id)) {
                    whole = false;
                    if (dropped++ == 0) firstMissing = id;
                    break;
                }
            if (whole) m_Triangles[kept++] = t;
        }
        m_Triangles.resize(kept);
        // One warning for all of them, with how many.
        if (dropped == 1)
            Warn(korvo::Format("node %d of a triangle is not in the model; the triangle is left out", firstMissing));
        else if (dropped > 1)
            Warn(korvo::Format("%zu of its triangles name nodes that are not in the model (the first: node %d); they are "
                               "left out",
                               dropped, firstMissing));
    }
    std::set<int> ids;
    for (const auto& t : m_Triangles) ids.insert(t.begin(), t.end());
    const int d = m_pOwner ? m_pOwner->m_DofsPerNode : 3;
    int k = 0;
    for (int id : ids) {
        m_LocalNumbering[id] = k * d;
        ++k;
    }
    m_NumUnknowns = k * d;
    m_UnknownsNumbered = true;
    return m_NumUnknowns;
}

bool BCVolume::NamesMissingNode() const
{
    for (const auto& [id, offset] : m_LocalNumbering)
        if (!m_pOwner->FindNode(id)) return true;
    return false;
}

Vector3 BCVolume::Apex() const
{
    if (const auto* cell = dynamic_cast<const Cell3D*>(m_pOwner->FindElement(m_ElementID)))
        if (const Node* centre = m_pOwner->FindNode(cell->m_CentroidNode)) return centre->GetXYZ();
    // No cell's centroid node to stand on: the mean of the surface nodes, inside every convex
    // surface, so the sum of the absolute tetrahedron volumes is the enclosed volume.
    Vector3 sum;
    int n = 0;
    for (const auto& [id, offset] : m_LocalNumbering)
        if (const Node* node = m_pOwner->FindNode(id)) {
            sum += node->GetXYZ();
            ++n;
        }
    return n ? sum * (1.0 / n) : sum;
}

void BCVolume::ComputeVolume()
{
    if (!m_pOwner || m_pOwner->m_Dimension != 5) return;
    BuildLocalNumbering();
    const Vector3 P = Apex();
    m_Coefficients.assign(static_cast<std::size_t>(m_NumUnknowns), 0.0);
    m_UnknownIndices.assign(static_cast<std::size_t>(m_NumUnknowns), -1);
    const int d = m_pOwner->m_DofsPerNode;
    for (const auto& [id, offset] : m_LocalNumbering) {
        const Node* node = m_pOwner->FindNode(id);
        const int index = node ? node->GetNodeIndex() : -1;
        for (int a = 0; a < 3 && offset + a < m_NumUnknowns; ++a)
            m_UnknownIndices[static_cast<std::size_t>(offset + a)] =
                index < 0 || index == Node::kUnsetIndex ? -1 : index * d + a;
    }
    double volume = 0.0;
    auto add = [&](int node, const Vector3& g) {
        const auto at = static_cast<std::size_t>(m_LocalNumbering.at(node));
        m_Coefficients[at] += g.x;
        m_Coefficients[at + 1] += g.y;
        m_Coefficients[at + 2] += g.z;
    };
    for (const auto& t : m_Triangles) {
        const Vector3 A = m_pOwner->FindNode(t[0])->GetXYZ();
        const Vector3 B = m_pOwner->FindNode(t[1])->GetXYZ();
        const Vector3 C = m_pOwner->FindNode(t[2])->GetXYZ();
        const Vector3 G = B - A, H = C - A, D = P - A;
        const double signedVolume = G.Cross(H).Dot(D) / 6.0;
        volume += std::fabs(signedVolume);
        // The gradient of the measured (absolute) volume: a triangle wound the other way round
        // contributes with the sign that makes its volume grow, as a consistently wound one does.
        const double s = signedVolume < 0.0 ? -1.0 / 6.0 : 1.0 / 6.0;
        const Vector3 gb = H.Cross(D), gc = D.Cross(G), gh = G.Cross(H);
        add(t[1], gb * s);
        add(t[2], gc * s);
        add(t[0], (gb + gc + gh) * -s);
    }
    m_CurrentVolume = volume;
    StoreNodeGradients();
    m_ComputedThisStep = true;
    if (auto* cell = dynamic_cast<Cell3D*>(m_pOwner->FindElement(m_ElementID))) cell->CalculateVolume();
}

void BCVolume::StoreNodeGradients()
{
    for (std::size_t i = 0; i + 2 < m_Coefficients.size() && i < m_UnknownIndices.size(); i += 3) {
        if (m_UnknownIndices[i] < 0) continue;
        const int id = m_pOwner->FindNodeByIndex(m_UnknownIndices[i] / 3);
        if (Node* node = id == CMekonData::kNotFound ? nullptr : m_pOwner->FindNode(id))
            node->m_VolumeGradient = Vector3(m_Coefficients[i], m_Coefficients[i + 1], m_Coefficients[i + 2]);
    }
}

bool BCVolume::EquationStands()
{
    if (m_Decided) return m_Stands;
    m_Decided = true;
    m_Stands = false;
    // Outside the XYZ mode nothing is measured: no equation rather than an empty one.
    if (!m_pOwner || m_pOwner->m_Dimension != 5) return m_Stands;
    if (!m_ComputedThisStep) ComputeVolume();
    if (m_ReferenceVolume == -1.0) m_ReferenceVolume = m_CurrentVolume;
    m_Stands = m_NumUnknowns > 0 &&
               (m_GrowthFactor == 1.0 || std::fabs(m_CurrentVolume) < std::fabs(m_ReferenceVolume * m_GrowthFactor));
    return m_Stands;
}

int BCVolume::GetNumTriplets()
{
    BuildLocalNumbering();
    return EquationStands() ? 2 * m_NumUnknowns : 0;
}

int BCVolume::GetNumEquations() { return EquationStands() ? 1 : 0; }

void BCVolume::Apply()
{
    const bool stands = EquationStands();
    if (stands) {
        const double correction =
            m_CorrectionDivisor > 0.0 ? (m_ReferenceVolume - m_CurrentVolume) / m_CorrectionDivisor : 0.0;
        AddConstraintEquation(correction, m_Coefficients, m_UnknownIndices);
        // The cell's pressure is minus the multiplier of this entry: only an equation that
        // stands has one.
        RegisterConstraint(m_ElementID, kRegisterCell);
    }
    if (m_GrowthFactor != 1.0 && m_pOwner && m_pOwner->m_Dimension == 5)
        MessageLog::Instance()->Write(
            korvo::Format("curVolume: %f and refWolume: %f\n", m_CurrentVolume, m_ReferenceVolume));
    m_ComputedThisStep = false;
    m_Decided = false;
}

BCVolume* BCVolume::Ensure(CMekonData& model, const std::string& name, double target, double reference,
                           int elementId, bool& made)
{
    made = false;
    auto it = model.m_BoundaryConditions.find(name);
    if (it != model.m_BoundaryConditions.end()) return dynamic_cast<BCVolume*>(it->second.get());
    if (!model.AddBoundaryCondition(kVolume, name)) return nullptr;
    auto* condition = static_cast<BCVolume*>(model.m_BoundaryConditions.at(name).get());
    condition->m_CorrectionDivisor = target;
    condition->m_ReferenceVolume = reference;
    condition->m_ElementID = elementId;
    condition->m_ElementMade = true;
    made = true;
    return condition;
}
