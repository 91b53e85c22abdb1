/*
 * Writes one node's gradient vector into the matrix row of a face's extra equation, as three
 * triplets for the node's x, y and z columns.
 */
#include "engine/model/CSFace.h"

#include "engine/model/CMekonData.h"
#include "engine/model/MessageLog.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

void CSFace::AddNodeTriplets(int nodeId, const Vector3& v)
{
    if (!m_pOwner) return;
    const Node* node = m_pOwner->FindNode(nodeId);
    if (!node || node->GetNodeIndex() == Node::kUnsetIndex || node->GetNodeIndex() < 0) {
        MessageLog::Instance()->Write(korvo::Format(
            "Face %d: node %d is not a numbered node of the model; its gradient entries are left out\n", m_ID, nodeId));
        for (int j = 0; j < 3; ++j) m_pOwner->AddTriplet(m_EquationNumber, 0, 0.0);
        return;
    }
    // With 3 degrees of freedom per node, node index 4 gives k = 12 and v fills columns 12 to 14.
    const int k = node->GetNodeIndex() * m_pOwner->m_DofsPerNode;
    for (int j = 0; j < 3; ++j) m_pOwner->AddTriplet(m_EquationNumber, k + j, v[j]);
}
