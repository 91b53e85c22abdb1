#include "engine/model/CSEdge.h"

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

Vector3 CSEdge::GetMidPoint3D() const
{
    const Node* a = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    const Node* b = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    if (!a || !b) return {};
    return (a->GetXYZ() + b->GetXYZ()) * 0.5;
}

double CSEdge::Distance3D() const
{
    const Node* a = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    const Node* b = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    if (!a || !b) return 0.0;
    return (b->GetXYZ() - a->GetXYZ()).Length();
}
