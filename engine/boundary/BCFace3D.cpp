/*
 * Ties the nodes of a plate together with constraint equations and, after a step, rebuilds the
 * node list from the nodes that reached the plate. Apply writes one equation for each node after
 * the first and keeps the row of the first one; GetReactionForce finds its multipliers by those
 * rows. CheckAfterStep replaces m_NodeIDs, which the next counts and Apply work from, and passes
 * over ids that RemoveNode or ReplaceNode put in m_FormerNodeIDs. The first id of the list is the
 * reference: it gives the level and stands in each equation.
 */
#include "engine/boundary/BCFace3D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "engine/boundary/NodeIdWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/io/OutputVariables.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSFace3DA.h"
#include "engine/model/Node.h"
#include "platform/Vector3.h"
#include "engine/model/EdgeFaceRegistry.h"

BCFace3D::BCFace3D() { m_Type = kFace3D; }

bool BCFace3D::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    if (!in.ReadWord(m_Axes, "the axis of a Face3D condition")) return false;
    // Only capital letters count, and several can be flagged at once: "XZ" flags both X and Z.
    for (char c : m_Axes) {
        if (c == 'X') m_ConstrainX = 2;
        if (c == 'Y') m_ConstrainY = 2;
        if (c == 'Z') m_ConstrainZ = 2;
    }
    int line = 0;
    const std::string text = ReadRecordText(in, line);
    LineScanner words(text, in, line);
    std::string_view word;
    while (words.NextWord(word)) {
        // Keywords may stand anywhere among the ids, and the last one of a pair wins. Any other
        // word is taken as a node id.
        if (word == "MAX") m_ExtremeMode = 1;
        else if (word == "MIN") m_ExtremeMode = 2;
        else if (word == "APICAL") m_Side = 1;
        else if (word == "BASAL") m_Side = 2;
        else m_NodeIDs.push_back(NodeIdFromWord(word, in, line, name));
    }
    if (m_ConstrainX == 0 && m_ConstrainY == 0 && m_ConstrainZ == 0)
        Warn("its axis word '" + m_Axes + "' names none of X, Y and Z; it adds no equation");
    in.NextWord(token);
    return !in.Failed();
}

void BCFace3D::Write(std::ostream& out)
{
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_Axes << '\t';
    // A side still undecided (-1) writes neither word, so it reads back as undecided.
    if (m_ExtremeMode == 1) out << "MAX\t";
    else if (m_ExtremeMode == 2) out << "MIN\t";
    if (m_Side == 1) out << "APICAL\t";
    else if (m_Side == 2) out << "BASAL\t";
    WriteIdList(out, m_NodeIDs);
    out << '\n';
}

bool BCFace3D::Active() const
{
    return m_pOwner && (m_pOwner->m_Dimension == 5 || m_pOwner->m_Dimension == 1);
}

int BCFace3D::EquationAxis() const
{
    // Z wins here while CollectionAxis prefers X: for "XZ" in an XYZ model the equations act along
    // z and the collection along x. With one letter both agree.
    const int axis = m_ConstrainZ ? 2 : m_ConstrainY ? 1 : m_ConstrainX ? 0 : -1;
    // An axis the model's nodes have no degree of freedom for (z in the XY mode) adds nothing.
    if (!m_pOwner || axis >= m_pOwner->m_DofsPerNode) return -1;
    return axis;
}

int BCFace3D::CollectionAxis() const { return m_ConstrainX ? 0 : m_ConstrainY ? 1 : m_ConstrainZ ? 2 : -1; }

int BCFace3D::GetNumEquations()
{
    // The counts follow what Apply adds: nothing outside the XY and XYZ modes, nothing without
    // an axis.
    if (!Active() || EquationAxis() < 0 || m_NodeIDs.size() < 2) return 0;
    // Five nodes give four equations, and so 16 triplets: two for each of an equation's two
    // coefficients.
    return static_cast<int>(m_NodeIDs.size()) - 1;
}

int BCFace3D::GetNumTriplets() { return 4 * GetNumEquations(); }

void BCFace3D::Apply()
{
    if (GetNumEquations() == 0) return;
    const int axis = EquationAxis();
    const int reference = FirstDof(m_NodeIDs[0]);
    for (std::size_t k = 1; k < m_NodeIDs.size(); ++k) {
        // Taken before the first registration, so it is that equation's index in the register.
        // Node k then has row m_FirstRow + k - 1.
        if (k == 1) m_FirstRow = static_cast<int>(m_pOwner->m_pOutputVariables->m_RegisterIDs.size());
        const int other = FirstDof(m_NodeIDs[k]);
        const double coefficients[2] = {1.0, -1.0};
        // A missing node must stay at -1: adding axis 2 to it would give 1, a valid unknown of
        // another node.
        const int dofs[2] = {reference < 0 ? -1 : reference + axis, other < 0 ? -1 : other + axis};
        AddConstraintEquation(0.0, coefficients, dofs);
        RegisterConstraint(m_NodeIDs[k], 10);
    }
}

double BCFace3D::GetFirstNodeY() const
{
    const Node* node = m_NodeIDs.empty() || !m_pOwner ? nullptr : m_pOwner->FindNode(m_NodeIDs[0]);
    return node ? node->m_Current[1] : 0.0;
}

bool BCFace3D::HasNode(int nodeId) const
{
    return std::find(m_NodeIDs.begin(), m_NodeIDs.end(), nodeId) != m_NodeIDs.end();
}

bool BCFace3D::IsOrWasNode(int nodeId) const
{
    return HasNode(nodeId) || std::find(m_FormerNodeIDs.begin(), m_FormerNodeIDs.end(), nodeId) != m_FormerNodeIDs.end();
}

bool BCFace3D::SharesNode(const std::vector<int>& nodeIds) const
{
    for (int id : m_NodeIDs)
        if (std::find(nodeIds.begin(), nodeIds.end(), id) != nodeIds.end()) return true;
    return false;
}

bool BCFace3D::RemoveNode(int nodeId)
{
    const auto it = std::find(m_NodeIDs.begin(), m_NodeIDs.end(), nodeId);
    if (it == m_NodeIDs.end()) return false;
    m_NodeIDs.erase(it);
    // Remembered so that CheckAfterStep does not collect the node again while it is still beyond
    // the level.
    m_FormerNodeIDs.push_back(nodeId);
    return true;
}

bool BCFace3D::ReplaceNode(int oldId, int newId)
{
    const auto it = std::find(m_NodeIDs.begin(), m_NodeIDs.end(), oldId);
    if (it == m_NodeIDs.end()) return false;
    *it = newId;
    // The new id keeps the old one's place in the list, so replacing the first node makes the new
    // one the reference.
    m_FormerNodeIDs.push_back(oldId);
    return true;
}

double BCFace3D::GetReactionForce(int nodeId) const
{
    if (!m_pOwner || m_NodeIDs.empty()) return 0.0;
    const std::vector<double>& multipliers = m_pOwner->m_Multipliers;
    auto multiplier = [&](long long k) {
        return k >= 0 && static_cast<std::size_t>(k) < multipliers.size() ? multipliers[static_cast<std::size_t>(k)] : 0.0;
    };
    if (nodeId == m_NodeIDs[0]) {
        if (m_NodeIDs.size() < 2 || m_FirstRow < 0) return 0.0;
        double sum = 0.0;
        // The rows follow one another from m_FirstRow: with three nodes and multipliers 3 and 5,
        // the first node gets -8.
        for (std::size_t k = 0; k + 1 < m_NodeIDs.size(); ++k) sum += multiplier(m_FirstRow + static_cast<long long>(k));
        return -sum;
    }
    const OutputVariables& register_ = *m_pOwner->m_pOutputVariables;
    const std::size_t n = std::min({register_.m_RegisterNames.size(), register_.m_RegisterIDs.size(),
                                    register_.m_RegisterKinds.size()});
    // The register index doubles as the multiplier index. The name is compared too, because
    // another condition may have registered the same node under the same kind.
    for (std::size_t i = 0; i < n; ++i)
        if (register_.m_RegisterKinds[i] == 10 && register_.m_RegisterIDs[i] == nodeId &&
            register_.m_RegisterNames[i] == m_Name)
            return multiplier(static_cast<long long>(i));
    return 0.0;
}

int BCFace3D::CheckAfterStep()
{
    if (!m_pOwner) return -1;
    const int axis = CollectionAxis();
    if (m_ExtremeMode == -1) {
        Vector3 mean;
        if (axis < 0 || m_NodeIDs.empty() || m_pOwner->GetCellCentreMean(mean, false) != 1) return -1;
        const Node* first = m_pOwner->FindNode(m_NodeIDs[0]);
        if (!first) return -1;
        // The plate faces the cells: with a mean of 4 and the plate at 10 it becomes MAX and
        // collects upwards. The choice is stored, so later steps do not decide again.
        m_ExtremeMode = mean[axis] < first->m_Current[axis] ? 1 : 2;
    }
    // A plate without nodes or without an axis has no level to collect at.
    const Node* first = axis < 0 || m_NodeIDs.empty() ? nullptr : m_pOwner->FindNode(m_NodeIDs[0]);
    if (!first) return 1;
    const double level = first->m_Current[axis];
    // The plate's own nodes move by the same increment as its first node only up to the
    // round-off of the solve: a node that ends a few ulps off the level is still on the plate.
    const double slack = 1e-9 * std::max(1.0, std::fabs(level));
    // The level has to be read before this, since it comes from the old first node. The new list
    // follows the order of m_Nodes, so the reference node can change, but the collected nodes all
    // share the level.
    m_NodeIDs.clear();
    const std::unordered_set<int> former(m_FormerNodeIDs.begin(), m_FormerNodeIDs.end());
    for (auto& [id, node] : m_pOwner->m_Nodes) {
        if (former.count(id)) continue;
        const double v = node->m_Current[axis];
        // At level 50 the slack is 5e-8, so MAX takes values from 49.99999995 upwards.
        if (m_ExtremeMode == 1 ? v >= level - slack : v <= level + slack) {
            m_NodeIDs.push_back(id);
            node->m_Current[axis] = level;
        }
    }
    // Runs after the collection because MarkFaces works from the new node list.
    if (m_Side == 1) MarkFaces(CSFace3DA::kNoCell + 2);
    else if (m_Side == 2) MarkFaces(CSFace3DA::kNoCell + 1);
    return 1;
}

void BCFace3D::MarkFaces(int medium)
{
    // The first face (ascending id) of every centre node, found once for the whole pass.
    std::unordered_map<int, CSFace3DA*> byCentre;
    for (auto& [id, face] : m_pOwner->m_Faces) {
        if (!IsOfType<CSFace3DA>(face)) continue;
        auto* f = static_cast<CSFace3DA*>(face.get());
        // Old marks of this medium go first, so a face whose centre node has left the plate does
        // not keep one.
        if (f->m_Cell2 == medium) f->m_Cell2 = CSFace3DA::kNoCell;
        byCentre.emplace(f->m_CentrenodeID, f);
    }
    for (int id : m_NodeIDs) {
        const auto it = byCentre.find(id);
        // A value below kNoCell is left as it is; a mark of the other medium is overwritten.
        if (it != byCentre.end() && it->second->m_Cell2 >= CSFace3DA::kNoCell) it->second->m_Cell2 = medium;
    }
}
