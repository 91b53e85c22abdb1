#include "engine/driver/SteadyTonusStep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <iterator>
#include <map>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementRegistry.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"

double SteadyTonusStep(CMekonData& model, SteadyTonusLimit* limit)
{
    if (limit) *limit = SteadyTonusLimit();
    constexpr double kNone = std::numeric_limits<double>::infinity();
    if (model.m_Dimension != 1) return kNone;
    // The drag counts a node's edges (a junction drags more than a node between two cells):
    // the look-up is built for the estimate and the nodes' slots given back as they were (a
    // model file writes them).
    std::map<int, std::vector<int>> slots;
    for (const auto& [id, node] : model.m_Nodes)
        slots[id].assign(std::begin(node->m_EdgeSlots), std::end(node->m_EdgeSlots));
    model.RebuildNodeEdgeLookup();
    std::vector<Cell2D*> listed;   // cells whose node list is made here, emptied again after
    // node id -> drag against its neighbours; node id -> tonus stiffness across its edges
    std::map<int, double> drag, stiffness;
    std::map<int, SteadyTonusLimit> stiffest;   // node id -> its edge of the largest T / L
    Element::Matrix K;
    for (const auto& [id, element] : model.m_Elements) {
        if (!IsOfType<Cell2D>(*element)) continue;
        auto& cell = static_cast<Cell2D&>(*element);
        if (cell.m_NodeIDs.empty()) {
            cell.SetNodesFromEdges();
            listed.push_back(&cell);
        }
        const std::size_t n = cell.m_NodeIDs.size();
        if (n < 3) continue;
        cell.SetShapeDragMatrix(K);
        if (K.Rows() != 2 * n || K.Cols() != 2 * n) continue;
        // A node's drag against the others of its cell: its diagonal block less an off-diagonal
        // one (every off-diagonal block of the polygon drag is the same), its smaller eigenvalue.
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t j = (i + 1) % n;
            const double a = K[2 * i][2 * i] - K[2 * i][2 * j];
            const double b = K[2 * i][2 * i + 1] - K[2 * i][2 * j + 1];
            const double d = K[2 * i + 1][2 * i + 1] - K[2 * i + 1][2 * j + 1];
            const double smaller = 0.5 * (a + d) - std::sqrt(0.25 * (a - d) * (a - d) + b * b);
            if (std::isfinite(smaller) && smaller > 0.0) drag[cell.m_NodeIDs[i]] += smaller;
        }
    }
    for (const auto& [id, base] : model.m_Edges) {
        const auto* edge = dynamic_cast<const CSEdge2DA*>(base.get());
        if (!edge) continue;
        const double T = std::fabs(edge->GetEdgePropertyForCells(edge->m_Cell1, edge->m_Cell2));
        const double L = edge->GetLength();
        if (!(T > 0.0) || !(L > 0.0) || !std::isfinite(T / L)) continue;
        for (const int node : {static_cast<int>(edge->m_Node1), static_cast<int>(edge->m_Node2)}) {
            stiffness[node] += 2.0 * T / L;
            SteadyTonusLimit& most = stiffest[node];
            if (most.edge == 0 || T / L > most.tonus / most.length) most = {node, edge->m_ID, T, L};
        }
    }
    for (auto& [id, node] : model.m_Nodes)
        if (const auto it = slots.find(id); it != slots.end())
            std::copy(it->second.begin(), it->second.end(), std::begin(node->m_EdgeSlots));
    for (Cell2D* cell : listed) cell->m_NodeIDs.clear();
    double step = kNone;
    for (const auto& [node, k] : stiffness) {
        const auto it = drag.find(node);
        if (it == drag.end()) continue;   // a node no cell drags: not the cells' mode
        if (!(it->second / k < step)) continue;
        step = it->second / k;
        if (limit) *limit = stiffest[node];
    }
    return step;
}
