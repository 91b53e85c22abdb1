/*
 * Supplies the fixed-fraction variant of the chain: Straighten aligns one coordinate with the
 * first end node, and the equations interpolate both displacement components, so nodes cannot
 * slide.
 */
#include "engine/boundary/BCEdgeTN.h"

#include <cmath>

#include "engine/model/CMekonData.h"
#include "engine/model/Node.h"

BCEdgeTN::BCEdgeTN() { m_Type = kEdgeTN; }

// For ends (0,0) and (10,1), y is the smaller difference, so interior nodes get y = 0 and keep x.
// Equal differences select x.
bool BCEdgeTN::Straighten(const Node& first, const Node& last)
{
    const double dx = first.m_Current[0] - last.m_Current[0];
    const double dy = first.m_Current[1] - last.m_Current[1];
    // The horizontal or vertical line through the first end node, whatever the chord's slope.
    const int axis = std::fabs(dy) < std::fabs(dx) ? 1 : 0;
    const double tolerance = StraightTolerance(first, last);
    bool moved = false;
    for (int id : m_InteriorNodeIDs) {
        Node* n = m_pOwner->FindNode(id);
        if (!n || std::fabs(n->m_Current[axis] - first.m_Current[axis]) <= tolerance) continue;
        n->m_Current[axis] = first.m_Current[axis];
        moved = true;
    }
    return moved;
}

// With D = 0.25 and end increments 0.4 and 0.8, the node must move 0.3 + 0.2 = 0.5.
void BCEdgeTN::AddNodeEquations(const Node& first, const Node& last, int nodeId, int position, double D)
{
    const double coefficients[3] = {1.0 - D, -1.0, D};
    for (int axis = 0; axis < 2; ++axis) {
        const int dofs[3] = {Dof(first.m_ID, axis), Dof(nodeId, axis), Dof(last.m_ID, axis)};
        AddConstraintEquation(0.0, coefficients, dofs);
        RegisterConstraint(position, axis == 0 ? 11 : 12);
    }
}

// The node's number is left alone, so collecting by number does not keep it in the list.
void BCEdgeTN::JoinWall(Node& node, double wallY)
{
    m_InteriorNodeIDs.push_back(node.m_ID);
    node.m_Current[1] = wallY;
}
