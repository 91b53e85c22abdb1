/*
 * Strips cells from the edge of a mesh in separate passes: mark, detach from edges, delete, then
 * clean up. Marking finishes before anything changes, so one deletion can't influence whether the
 * next cell qualifies.
 */
#include "inference/BoundaryCellPruning.h"

#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/elements/ElementRegistry.h"

int PruneBoundaryCells(CMekonData& model)
{
    auto asCell = [&](int id) -> Cell2D* {
        Element* e = model.FindElement(id);
        return e && IsOfType<Cell2D>(e) ? static_cast<Cell2D*>(e) : nullptr;
    };
    std::vector<int> marked;
    for (const auto& [id, element] : model.m_Elements) {
        if (!IsOfType<Cell2D>(element)) continue;
        auto& cell = static_cast<Cell2D&>(*element);
        if (!cell.HasBoundaryNode()) continue;
        // Starts true, so a cell without neighbours is marked; ids that lead to no Cell2D don't
        // count against it either.
        bool allOnBoundary = true;
        for (int n : cell.GetNeighbourIDs(false)) {
            Cell2D* neighbour = asCell(n);
            if (neighbour && !neighbour->HasBoundaryNode()) allOnBoundary = false;
        }
        if (allOnBoundary) marked.push_back(id);
    }
    if (marked.empty()) return 0;

    // Edges are detached while all marked cells still exist, as asCell has to find each one to
    // read its edge list.
    for (int id : marked) {
        Cell2D* cell = asCell(id);
        for (int edgeId : cell->m_Edges)
            if (auto* e = dynamic_cast<CSEdge2DA*>(model.FindEdge(edgeId))) e->ReplaceCell(id, CSEdge::kNoCell);
    }
    for (int id : marked) model.DeleteElement(id);
    // An edge with the outside on both sides belonged to deleted cells only.
    std::vector<int> orphans;
    // Ids are collected first because deleting inside the loop would disturb the iteration over
    // m_Edges.
    for (const auto& [id, edge] : model.m_Edges)
        if (const auto* e = dynamic_cast<const CSEdge2DA*>(edge.get()); e && e->m_Cell1 >= CSEdge::kNoCell &&
                                                                       e->m_Cell2 >= CSEdge::kNoCell)
            orphans.push_back(id);
    for (int id : orphans) model.DeleteEdge(id);
    model.DeleteUnusedNodesAndEdges();
    model.RebuildNodeEdgeLookup();
    model.OrientEdges();
    return static_cast<int>(marked.size());
}
