/*
 * Implements what contacts share: reading and writing their record, and looking up the position
 * and step increment of a node through the owning model. Both lookups tolerate a missing owner or
 * node, one by returning false, the other by giving zeros.
 */
#include "engine/boundary/Contact.h"

#include "engine/io/ModelFileInput.h"
#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

void LogBisectionCap(int maximum)
{
    MessageLog::Instance()->Write(korvo::Format("GoodFractionRecursive reached %d iterations\n", maximum));
}

void Contact::LogUndefinedContact() { MessageLog::Instance()->Write("Undefined Contact\n"); }

// The caller has already consumed the id. `count` may be at most 3, the number of node labels
// below, and `token` receives the first word after the record.
bool Contact::ReadRecord(ModelFileInput& in, int id, std::string& token, int count, const char* kind)
{
    m_ID = id;
    const std::string what = std::string(" of ") + kind + " contact";
    if (!in.ReadWord(m_ControlName, ("the control name" + what).c_str())) return false;
    if (!in.ReadWord(m_GroupName, ("the group name" + what).c_str())) return false;
    static const char* const kNodeWords[] = {"the first node", "the second node", "the third node"};
    for (int i = 0; i < count; ++i) {
        unsigned node = 0;
        if (!in.ReadUInt(node, (kNodeWords[i] + what).c_str())) return false;
        m_NodeIDs.push_back(static_cast<int>(node));
    }
    in.NextWord(token);
    return !in.Failed();
}

// The casts mirror ReadUInt, so an id too large for int, held as a negative number, is written as
// the value that was read.
void Contact::WriteRecord(std::ostream& out, const char* word) const
{
    out << static_cast<unsigned>(m_ID) << '\t' << word << '\t' << m_ControlName << '\t' << m_GroupName;
    for (int node : m_NodeIDs) out << '\t' << static_cast<unsigned>(node);
    out << '\n';
}

// On false, `xyz` is left untouched, so the result must be checked before using it.
bool Contact::NodePosition(int nodeId, double (&xyz)[3]) const
{
    const Node* node = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    if (!node) return false;
    for (int a = 0; a < 3; ++a) xyz[a] = node->m_Current[a];
    return true;
}

void Contact::NodeIncrement(int nodeId, double (&dxyz)[3]) const
{
    dxyz[0] = dxyz[1] = dxyz[2] = 0.0;
    const Node* node = m_pOwner ? m_pOwner->FindNode(nodeId) : nullptr;
    if (!node) return;
    const long long index = node->GetNodeIndex();
    // Without an index the node has no unknowns in the step vector, so its increment stays zero.
    if (index < 0 || index == Node::kUnsetIndex) return;
    const int dofs = m_pOwner->m_DofsPerNode;
    const std::vector<double>& du = m_pOwner->m_StepDisplacements;
    const long long first = index * dofs;
    // With 3 unknowns per node, index 4 reads entries 12 to 14; with 2 it reads 8 and 9 and z
    // stays zero.
    for (int a = 0; a < dofs && a < 3; ++a) {
        const long long k = first + a;
        if (k >= 0 && static_cast<unsigned long long>(k) < du.size()) dxyz[a] = du[static_cast<std::size_t>(k)];
    }
}
