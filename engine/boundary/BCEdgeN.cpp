/*
 * Supplies the sliding variant of the chain: Straighten projects the interior nodes onto the
 * chord, and AddNodeEquations then ties only their motion across it. Both work from current
 * positions, so the constraint turns with the chord. JoinWall lets the chain grow, with
 * AttachTruss stiffening the edges between its nodes.
 */
#include "engine/boundary/BCEdgeN.h"

#include <cmath>

#include "engine/boundary/BCPointTriN3D.h"
#include "engine/elements/TrussMaterial.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"

BCEdgeN::BCEdgeN() { m_Type = kEdgeN; }

bool BCEdgeN::Read(ModelFileInput& in, const std::string& name, std::string& token)
{
    if (!BCEdgeChain::Read(in, name, token)) return false;
    // Without the entry the contact search would catch the held node again (and fail to make
    // its constraint, the name being taken), and nothing would free it past the contact's end.
    if (m_pOwner && name.rfind("PointContact_", 0) == 0 && m_InteriorNodeIDs.size() == 1)
        m_pOwner->m_PointContactNodes.emplace(m_InteriorNodeIDs.front(), BCPointTriN3D::ContactIdInName(name));
    return true;
}

// The chord turned clockwise by a right angle and as long as the chord: from (0,0) to (4,0) it
// gives (0,-4).
Vector2 BCEdgeN::GetNormal(int a, int b) const
{
    if (!m_pOwner || m_pOwner->m_Dimension != 1) return {0.0, 0.0};
    const Node* na = m_pOwner->FindNode(a);
    const Node* nb = m_pOwner->FindNode(b);
    if (!na || !nb) return {0.0, 0.0};
    return {nb->m_Current[1] - na->m_Current[1], -(nb->m_Current[0] - na->m_Current[0])};
}

// For a chord from (0,0) to (4,0), a node at (1,0.5) has t = 4/16 = 0.25 and moves to (1,0). t is
// not clamped, so a node beyond an end stays beyond it.
bool BCEdgeN::Straighten(const Node& first, const Node& last)
{
    const double px = first.m_Current[0], py = first.m_Current[1];
    const double cx = last.m_Current[0] - px, cy = last.m_Current[1] - py;
    const double cc = cx * cx + cy * cy;   // above 0: the chord is usable
    const double tolerance = StraightTolerance(first, last);
    bool moved = false;
    for (int id : m_InteriorNodeIDs) {
        Node* n = m_pOwner->FindNode(id);
        if (!n) continue;
        const double t = ((n->m_Current[0] - px) * cx + (n->m_Current[1] - py) * cy) / cc;
        const double x = px + cx * t, y = py + cy * t;
        if (std::hypot(n->m_Current[0] - x, n->m_Current[1] - y) <= tolerance) continue;
        n->m_Current[0] = x;
        n->m_Current[1] = y;
        moved = true;
    }
    return moved;
}

// With D = 0.25 and normal (0,-4) the coefficients are 0, -3, 0, 4, 0, -1. They sum to zero per
// axis, so moving the whole chain as one piece satisfies the equation.
void BCEdgeN::AddNodeEquations(const Node& first, const Node& last, int nodeId, int position, double D)
{
    const Vector2 n = GetNormal(first.m_ID, last.m_ID);
    const double coefficients[6] = {(1.0 - D) * n.x, (1.0 - D) * n.y, -n.x, -n.y, D * n.x, D * n.y};
    const int dofs[6] = {Dof(first.m_ID, 0), Dof(first.m_ID, 1), Dof(nodeId, 0),
                         Dof(nodeId, 1),     Dof(last.m_ID, 0),  Dof(last.m_ID, 1)};
    AddConstraintEquation(0.0, coefficients, dofs);
    RegisterConstraint(position, 10);
}

// The node takes the condition's number as well as a place in the list; without the number, the
// next collection would drop it. When both ends of an edge cross in one step, the second to join
// finds the first already listed, and the truss is made then.
void BCEdgeN::JoinWall(Node& node, double wallY)
{
    node.m_ConstraintNumber = m_Number;
    m_InteriorNodeIDs.push_back(node.m_ID);
    node.m_Current[1] = wallY;
    for (int slot = 0; slot < 3; ++slot)
        if (node.m_EdgeSlots[slot] >= 0) AttachTruss(node.m_EdgeSlots[slot], node.m_ID);
}

void BCEdgeN::AttachTruss(int edgeId, int nodeId)
{
    auto* edge = dynamic_cast<CSEdge2DA*>(m_pOwner->FindEdge(edgeId));
    if (!edge || !HasNode(edge->GetOtherNode(nodeId)) || edge->m_AssocTrussID != CSEdge::kUnset) return;
    if (m_pOwner->CreateTrussForEdge(edgeId, "TR1") == CMekonData::kNotFound) return;
    // The truss starts without strain.
    edge->SaveEndNodesInitialState();
    // An existing "TR1" keeps its modulus. The cast is unchecked, so this AddMaterial call must
    // make a TrussMaterial.
    if (!m_pOwner->m_Materials.count("TR1") && m_pOwner->AddMaterial(0, "TR1", 0.0, 0.0)) {
        auto& material = static_cast<TrussMaterial&>(*m_pOwner->m_Materials.at("TR1"));
        material.m_ElasticModulus = 1000.0;
    }
}
