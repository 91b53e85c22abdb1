/*
 * Gives the geometry that needs only an edge's two end nodes, and takes back what the last solve
 * pass moved them. The edge holds node ids, not nodes: the geometry and undo methods look them up
 * in the owning model at each call, and without an owner or a node they give zeros or do nothing.
 * Both undo methods read the model's step displacements, so they have to run while these still
 * belong to the pass in question.
 */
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

Vector2 CSEdge::GetStartPoint() const
{
    const Node* a = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node1)) : nullptr;
    return a ? a->GetXY() : Vector2();
}

Vector2 CSEdge::GetEndPoint() const
{
    const Node* b = m_pOwner ? m_pOwner->FindNode(static_cast<int>(m_Node2)) : nullptr;
    return b ? b->GetXY() : Vector2();
}

int CSEdge::GetOtherNode(int nodeId) const
{
    if (static_cast<unsigned>(nodeId) == m_Node1) return static_cast<int>(m_Node2);
    if (static_cast<unsigned>(nodeId) == m_Node2) return static_cast<int>(m_Node1);
    return static_cast<int>(kUnset);
}

int CSEdge::GetCommonNode(const CSEdge& other) const
{
    if (other.HasNode(static_cast<int>(m_Node1))) return static_cast<int>(m_Node1);
    if (other.HasNode(static_cast<int>(m_Node2))) return static_cast<int>(m_Node2);
    return static_cast<int>(kUnset);
}

void CSEdge::UndoStepFold()
{
    if (!m_pOwner) return;
    Node* a = m_pOwner->FindNode(static_cast<int>(m_Node1));
    Node* b = m_pOwner->FindNode(static_cast<int>(m_Node2));
    if (!a || !b) return;
    const auto& du = m_pOwner->m_StepDisplacements;
    const int dofs = m_pOwner->m_DofsPerNode;
    // A node without an equation index has not moved in the pass.
    auto moved = [&](const Node* n, int axis) {
        if (n->GetNodeIndex() == Node::kUnsetIndex) return 0.0;
        // The displacements lie node by node: index 4 with 2 values per node has its y at 4 * 2 +
        // 1 = 9.
        const std::size_t k = static_cast<std::size_t>(n->GetNodeIndex()) * dofs + axis;
        return k < du.size() ? du[k] : 0.0;
    };
    for (int axis = 0; axis < 3 && axis < dofs; ++axis) {
        const double da = moved(a, axis), db = moved(b, axis);
        // Each end keeps the mean of the two movements and loses the rest: with 3 and 1 the mean
        // is 2, so a goes back by 1, b goes forward by 1, and both have moved by 2.
        const double common = 0.5 * (da + db);
        a->m_Current[axis] -= da - common;
        b->m_Current[axis] -= db - common;
    }
}

void CSEdge::UndoStepDisplacement()
{
    if (!m_pOwner) return;
    Node* a = m_pOwner->FindNode(static_cast<int>(m_Node1));
    Node* b = m_pOwner->FindNode(static_cast<int>(m_Node2));
    if (!a || !b || a->GetNodeIndex() == Node::kUnsetIndex || b->GetNodeIndex() == Node::kUnsetIndex) return;
    const auto& du = m_pOwner->m_StepDisplacements;
    const int dofs = m_pOwner->m_DofsPerNode;
    for (Node* n : {a, b}) {
        for (int axis = 0; axis < 3 && axis < dofs; ++axis) {
            const std::size_t k = static_cast<std::size_t>(n->GetNodeIndex()) * dofs + axis;
            if (k < du.size()) n->m_Current[axis] -= du[k];
        }
    }
}
