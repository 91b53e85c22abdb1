/*
 * Finds the first thing in a model that its file could not carry and returns it as a sentence
 * naming the node or edge. Nodes are tested before edges, and both tests read positions through
 * Node::AsWritten, so they judge the values the file would hold and not those in memory.
 */
#include "app/ModelGeometryCheck.h"

#include <cmath>

#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge.h"
#include "engine/model/Node.h"
#include "platform/Format.h"

std::string GeometryTheFileCannotHold(const CMekonData& model)
{
    // The coordinates a node record holds: x for "X", x, y, z for "XYZ", else x, y.
    const int count = model.m_Dimension == 5 ? 3 : model.m_Dimension == 0 ? 1 : 2;
    for (const auto& [id, node] : model.m_Nodes)
        for (int i = 0; i < count; ++i)
            for (const double v : {Node::AsWritten(node->m_Current[i]), Node::AsWritten(node->m_Initial[i])})
                if (!std::isfinite(v) || std::fabs(v) > Node::kLargestCoordinate)
                    return korvo::Format("node %d would lie at a coordinate of %g; a model file holds coordinates "
                                         "within -%g and %g",
                                         id, v, Node::kLargestCoordinate, Node::kLargestCoordinate);
    for (const auto& [id, edge] : model.m_Edges) {
        if (edge->m_Node1 == edge->m_Node2) continue;
        const Node* a = model.FindNode(static_cast<int>(edge->m_Node1));
        const Node* b = model.FindNode(static_cast<int>(edge->m_Node2));
        // An edge naming a node the model lacks is passed over; only lengths are judged here.
        if (!a || !b) continue;
        bool apart = false;
        // One differing coordinate is enough. With count 2, nodes at (1, 2, 0) and (1, 2, 5) lie
        // at one point.
        for (int i = 0; i < count; ++i) apart = apart || Node::AsWritten(a->m_Current[i]) != Node::AsWritten(b->m_Current[i]);
        if (!apart)
            return korvo::Format("edge %d would have length 0 (its nodes %u and %u at one point)", id,
                                 static_cast<unsigned>(edge->m_Node1), static_cast<unsigned>(edge->m_Node2));
    }
    return {};
}
