#pragma once

// Consistency of a two-dimensional cell mesh after a topology change, for tests:
//   EXPECT_EQ(topologytest::CheckTopology(model), "");
// Returns "" for a consistent model, else one line per problem found.
//
// What must hold:
// - every Cell2D lists at least one edge, each of them a two-dimensional edge of the model
//   that names the cell as one of its two cells, and the edges close one loop in the cell's
//   walking direction (the end of edge i as the cell walks it is the start of edge i + 1, the
//   last edge ends where the first starts);
// - a Cell2D whose node list is filled holds exactly the start nodes of its edges, in order;
// - every two-dimensional edge has two end nodes of the model, and each real cell it names
//   (an id below 10000001) is a Cell2D of the model that lists it;
// - the node edge slots agree with the edges: every slot id names an edge ending at the
//   node, and every edge is in both end nodes' slots (a node of five or more edges cannot
//   hold them all and is only checked the first way);
// - periodic partner edges name each other.
// Nothing in the model is changed.

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"

namespace topologytest {

inline bool IsRealCell(int id) { return id >= 0 && id < CSEdge::kNoCell; }

inline std::string CheckTopology(const CMekonData& model)
{
    std::ostringstream problems;
    auto edge2D = [&](int id) -> const CSEdge2DA* {
        const CSEdge* e = model.FindEdge(id);
        return e && (e->m_EdgeType == 0 || e->m_EdgeType == 1) ? dynamic_cast<const CSEdge2DA*>(e) : nullptr;
    };

    // Cells: closed, oriented loops of edges that name them.
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        const auto& edges = cell->m_Edges;
        if (edges.empty()) {
            problems << "cell " << id << " has no edges\n";
            continue;
        }
        bool complete = true;
        for (int e : edges) {
            const CSEdge2DA* edge = edge2D(e);
            if (!edge) {
                problems << "cell " << id << " lists edge " << e << ", which is not a 2D edge of the model\n";
                complete = false;
            } else if (!edge->HasCell(id)) {
                problems << "cell " << id << " lists edge " << e << ", which names cells " << edge->m_Cell1 << " and "
                         << edge->m_Cell2 << "\n";
                complete = false;
            }
        }
        if (!complete) continue;
        const std::size_t n = edges.size();
        std::vector<int> starts;
        starts.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const CSEdge2DA* here = edge2D(edges[i]);
            const CSEdge2DA* next = edge2D(edges[(i + 1) % n]);
            starts.push_back(here->GetStartNodeForCell(id));
            const int end = here->GetEndNodeForCell(id);
            const int start = next->GetStartNodeForCell(id);
            if (end != start)
                problems << "cell " << id << ": edge " << edges[i] << " ends at node " << end << " but edge "
                         << edges[(i + 1) % n] << " starts at node " << start << "\n";
        }
        if (!cell->m_NodeIDs.empty() && cell->m_NodeIDs != starts) {
            problems << "cell " << id << ": node list";
            for (int v : cell->m_NodeIDs) problems << ' ' << v;
            problems << " differs from its edges' start nodes";
            for (int v : starts) problems << ' ' << v;
            problems << "\n";
        }
    }

    // Edges: end nodes exist, real cells list them, periodic partners agree.
    std::map<int, int> edgesAtNode;   // node id -> number of 2D edges ending there
    for (const auto& [id, base] : model.m_Edges) {
        const CSEdge2DA* edge = edge2D(id);
        if (!edge) continue;
        for (unsigned v : {edge->m_Node1, edge->m_Node2}) {
            if (!model.FindNode(static_cast<int>(v)))
                problems << "edge " << id << " ends at node " << v << ", which is not in the model\n";
            ++edgesAtNode[static_cast<int>(v)];
        }
        if (edge->m_Node1 == edge->m_Node2) problems << "edge " << id << " starts and ends at node " << edge->m_Node1 << "\n";
        for (int c : {edge->m_Cell1, edge->m_Cell2}) {
            if (!IsRealCell(c)) continue;
            const auto* cell = dynamic_cast<const Cell2D*>(model.FindElement(c));
            if (!cell) problems << "edge " << id << " names cell " << c << ", which is not a Cell2D of the model\n";
            else if (!cell->HasEdge(id)) problems << "edge " << id << " names cell " << c << ", which does not list it\n";
        }
        if (edge->m_Periodic >= 0) {
            const CSEdge2DA* partner = edge2D(edge->m_Periodic);
            if (!partner) problems << "edge " << id << " names periodic partner " << edge->m_Periodic << ", which is missing\n";
            else if (partner->m_Periodic != id)
                problems << "edge " << id << " names periodic partner " << edge->m_Periodic << ", which names "
                         << partner->m_Periodic << "\n";
        }
    }

    // Node edge slots.
    for (const auto& [id, node] : model.m_Nodes) {
        for (int slot : node->m_EdgeSlots) {
            if (slot < 0 || slot >= CSEdge::kNoCell) continue;
            const CSEdge* e = model.FindEdge(slot);
            if (!e) problems << "node " << id << " lists edge " << slot << ", which is missing\n";
            else if (!e->HasNode(id)) problems << "node " << id << " lists edge " << slot << ", which does not end there\n";
        }
    }
    for (const auto& [id, base] : model.m_Edges) {
        const CSEdge2DA* edge = edge2D(id);
        if (!edge) continue;
        for (unsigned v : {edge->m_Node1, edge->m_Node2}) {
            const Node* node = model.FindNode(static_cast<int>(v));
            if (!node || edgesAtNode[static_cast<int>(v)] > Node::kEdgeSlots) continue;
            if (std::find(std::begin(node->m_EdgeSlots), std::end(node->m_EdgeSlots), id) == std::end(node->m_EdgeSlots))
                problems << "node " << v << " does not list its edge " << id << "\n";
        }
    }
    return problems.str();
}

// Every node (position, edge slots, boundary tag, periodic buddies), two-dimensional edge
// (nodes, cells, orientation, partner) and Cell2D (edges, nodes) as text: equal texts before
// and after a refused operation show that it changed nothing.
inline std::string DescribeTopology(const CMekonData& model)
{
    std::ostringstream out;
    out.precision(17);
    for (const auto& [id, n] : model.m_Nodes) {
        out << "node " << id << ' ' << n->m_Current[0] << ' ' << n->m_Current[1] << ' ' << n->m_Current[2] << " slots";
        for (int slot : n->m_EdgeSlots) out << ' ' << slot;
        out << " tag " << n->m_ConstraintNumber << " buddies";
        for (int b : n->m_PeriodicBuddies) out << ' ' << b;
        out << "\n";
    }
    for (const auto& [id, base] : model.m_Edges) {
        const auto* e = dynamic_cast<const CSEdge2DA*>(base.get());
        if (!e) continue;
        out << "edge " << id << ' ' << e->m_Node1 << ' ' << e->m_Node2 << " cells " << e->m_Cell1 << ' ' << e->m_Cell2
            << " orientation " << e->m_Orientation << " periodic " << e->m_Periodic << "\n";
    }
    for (const auto& [id, element] : model.m_Elements) {
        const auto* cell = dynamic_cast<const Cell2D*>(element.get());
        if (!cell) continue;
        out << "cell " << id << " edges";
        for (int e : cell->m_Edges) out << ' ' << e;
        out << " nodes";
        for (int v : cell->m_NodeIDs) out << ' ' << v;
        out << "\n";
    }
    return out.str();
}

}  // namespace topologytest
