/*
 * Makes listed nodes of a plane model follow one main node by adding, per listed node and axis, an
 * equation that sets their two displacement increments equal. AssignNumbers stamps the nodes;
 * counting, applying and writing then look them up again by those numbers. GetNumEquations and
 * Apply share the CanTie test, so the announced equations match those added.
 */
#include "engine/boundary/BCEdgeF.h"

#include "engine/boundary/NodeIdWord.h"
#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

BCEdgeF::BCEdgeF() { m_Type = kEdgeF; }

bool BCEdgeF::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    m_Name = name;
    if (!ReadNodeIdOnLine(in, m_MainNodeID, "the main node id of an edge force condition", name) || !ReadIdList(in, m_NodeIDs, name))
        return false;
    in.NextWord(token);
    return !in.Failed();
}

void BCEdgeF::Write(std::ostream& out)
{
    Rebind();
    out << m_Name << '\t' << TypeWord(m_Type) << '\t' << m_MainNodeID << '\t';
    WriteIdList(out, m_NodeIDs);
    out << '\n';
}

bool BCEdgeF::HasNode(int nodeId) const
{
    if (nodeId == m_MainNodeID) return true;
    for (int id : m_NodeIDs)
        if (id == nodeId) return true;
    return false;
}

void BCEdgeF::FindMainNodeByNumber()
{
    if (m_MainNodeNumber == 0) return;
    int found = 0;
    for (const auto& [id, node] : m_pOwner->m_Nodes)
        if (node->m_ConstraintNumber == m_MainNodeNumber) found = id;
    // Id 0 means "none found" here, so no real node may carry it.
    if (found != 0) m_MainNodeID = found;
}

void BCEdgeF::CollectNodesByNumber()
{
    if (m_Number == 0) return;
    m_NodeIDs.clear();
    for (const auto& [id, node] : m_pOwner->m_Nodes)
        if (node->m_ConstraintNumber == m_Number) m_NodeIDs.push_back(id);
}

// With both numbers set, one walk does the work of both finders. If either is still 0 they run
// separately, because each keeps its part for a 0, where the joint walk would match unnumbered
// nodes.
void BCEdgeF::Rebind()
{
    if (m_Number == 0 || m_MainNodeNumber == 0) {
        FindMainNodeByNumber();
        CollectNodesByNumber();
        return;
    }
    m_NodeIDs.clear();
    int main = 0;
    for (const auto& [id, node] : m_pOwner->m_Nodes) {
        const std::uint16_t number = node->m_ConstraintNumber;
        if (number == m_Number) m_NodeIDs.push_back(id);
        else if (number == m_MainNodeNumber) main = id;
    }
    if (main != 0) m_MainNodeID = main;
}

bool BCEdgeF::CanTie(bool warn)
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return false;
    if (m_pOwner->FindNode(m_MainNodeID)) {
        // Finding the node again rearms the warning, so a later loss is reported anew.
        m_MainWarned = false;
        return true;
    }
    if (warn && !m_MainWarned) {
        m_MainWarned = true;
        Warn(korvo::Format("its main node %d is not in the model; it adds no equations", m_MainNodeID));
    }
    return false;
}

int BCEdgeF::GetNumEquations()
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return 0;
    Rebind();
    // Counting stays silent, so it does not use up the single report that Apply makes.
    return CanTie(false) ? 2 * static_cast<int>(m_NodeIDs.size()) : 0;
}

// Four per equation of two coefficients: 3 listed nodes give 6 equations and 24 triplets.
int BCEdgeF::GetNumTriplets() { return 4 * GetNumEquations(); }

void BCEdgeF::Apply()
{
    Rebind();
    if (!CanTie(m_pOwner->m_Dimension == 1)) return;
    const int main = FirstDof(m_MainNodeID);
    const double coefficients[2] = {1.0, -1.0};
    for (std::size_t p = 0; p < m_NodeIDs.size(); ++p) {
        const int base = FirstDof(m_NodeIDs[p]);
        for (int axis = 0; axis < 2; ++axis) {
            // With first degrees of freedom 10 (main) and 24 (listed), x couples 10 with 24 and y
            // couples 11 with 25.
            const int dofs[2] = {main < 0 ? -1 : main + axis, base < 0 ? -1 : base + axis};
            AddConstraintEquation(0.0, coefficients, dofs);
            RegisterConstraint(static_cast<int>(p), axis == 0 ? 11 : 12);
        }
    }
}

void BCEdgeF::AssignNumbers(int& edgeCounter, int& cornerCounter)
{
    DropMissingNodes(m_NodeIDs, "its listed node %d is not in the model; it is left out",
                     "%zu of its listed nodes are not in the model (%s); they are left out");
    m_Number = static_cast<std::uint16_t>(edgeCounter & 0xFFFF);
    ++edgeCounter;
    if (!m_pOwner->FindNode(m_MainNodeID)) {
        Warn(korvo::Format("its main node %d is not in the model; it adds no equations", m_MainNodeID));
        m_MainWarned = true;   // said once here, not again at the next apply
    }
    m_MainNodeNumber = static_cast<std::uint16_t>(TakeCornerNumber(m_MainNodeID, cornerCounter) & 0xFFFF);
    for (int id : m_NodeIDs) SetNodeNumber(id, m_Number);
    // Stamped last, so a main node that is also listed ends with the corner number and leaves the
    // list at the next walk.
    SetNodeNumber(m_MainNodeID, m_MainNodeNumber);
}
