#pragma once

// Cell2D tissues for the force inference, built in memory: regular honeycombs (every junction
// at 120 degrees, so equal tensions balance) and three cells around one interior junction.
// No test framework here, so the benchmarks can build the same tissues.

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "tests/engine/Cell2DFixtures.h"

namespace inferencetest {

// Every edge pulls with `tonus`: the control lists "Medium" and "Normal" with that edge
// property for each pair.
inline void SetUniformTonus(CMekonData& model, double tonus)
{
    auto* control = dynamic_cast<ECCell*>(model.m_ElementControls.at("CellControl").get());
    control->m_CellTypeNames = {"Medium", "Normal"};
    control->m_EdgeProperties.assign(3, tonus);
}

// Regular hexagons of side `side`, pointy side up: row j has centres (sqrt(3) side (i + (j mod
// 2) / 2), 1.5 side j). Cells 1, 2, ... row by row; nodes and edges numbered by first
// appearance; every cell walks counter-clockwise. Interfaces by cell pair (a boundary cell's
// edges to the outside form one), or with groupPerEdge every edge its own GroupID (its id).
inline void BuildRegularHoneycomb(CMekonData& model, int columns, int rows, double side = 1.0, bool groupPerEdge = false)
{
    cell2dtest::PrepareModel(model);
    const double w = std::sqrt(3.0) * side;
    std::map<std::pair<long long, long long>, int> nodes;
    std::map<std::pair<int, int>, int> edges;
    int nextNode = 1, nextEdge = 1, nextCell = 1;
    auto key = [](double v) { return static_cast<long long>(std::llround(v * 1e6)); };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const double cx = w * (i + 0.5 * (j % 2)), cy = 1.5 * side * j;
            int corner[6];
            for (int k = 0; k < 6; ++k) {
                const double a = (30.0 + 60.0 * k) * 3.14159265358979323846 / 180.0;
                const double x = cx + side * std::cos(a), y = cy + side * std::sin(a);
                auto [it, fresh] = nodes.emplace(std::make_pair(key(x), key(y)), nextNode);
                if (fresh) cell2dtest::AddNode(model, nextNode++, x, y);
                corner[k] = it->second;
            }
            const int cellId = nextCell++;
            std::vector<int> cellEdges;
            for (int k = 0; k < 6; ++k) {
                const int a = corner[k], b = corner[(k + 1) % 6];
                auto [it, fresh] = edges.emplace(std::minmax(a, b), nextEdge);
                if (fresh)
                    cell2dtest::AddEdge(model, nextEdge++, a, b, cellId, cell2dtest::kOutside);
                else
                    static_cast<CSEdge2DA&>(*model.m_Edges.at(it->second)).m_Cell2 = cellId;
                cellEdges.push_back(it->second);
            }
            cell2dtest::AddCell(model, cellId, std::move(cellEdges));
        }
    model.RebuildNodeEdgeLookup();
    model.NumberEdgeGroupsByCellPair();
    if (groupPerEdge)
        for (const auto& [id, edge] : model.m_Edges) static_cast<CSEdge2DA&>(*edge).m_GroupID = static_cast<unsigned>(id);
}

//            2 (0, 1)
//            |
//     c2     |     c1          three cells around the interior junction 1 at the origin;
//            1 ---------- 3    its edges leave along (0, 1), (1, 0) and (-1, -1)/sqrt 2,
//          /     c3            so the tensions that balance it are 1 : 1 : sqrt 2.
//        4 (-1, -1)/sqrt 2
// Interfaces (edges): 1: 1-3 (c1 | c3), 2: 1-2 (c2 | c1), 3: 1-4 (c3 | c2); boundary
// edges 4: 3-2 (c1), 5: 2-4 (c2), 6: 4-3 (c3). AddThreeCellJunction adds them with every id
// from `first` on (first - 1 added to each) and x shifted by dx.
inline void AddThreeCellJunction(CMekonData& model, int first, double dx)
{
    const double r = 1.0 / std::sqrt(2.0);
    const int n = first - 1;   // ids first, first + 1, ... for nodes, edges and cells alike
    cell2dtest::AddNode(model, n + 1, dx, 0.0);
    cell2dtest::AddNode(model, n + 2, dx, 1.0);
    cell2dtest::AddNode(model, n + 3, dx + 1.0, 0.0);
    cell2dtest::AddNode(model, n + 4, dx - r, -r);
    const int out = cell2dtest::kOutside;
    cell2dtest::AddEdge(model, n + 1, n + 1, n + 3, n + 3, n + 1);
    cell2dtest::AddEdge(model, n + 2, n + 1, n + 2, n + 1, n + 2);
    cell2dtest::AddEdge(model, n + 3, n + 1, n + 4, n + 2, n + 3);
    cell2dtest::AddEdge(model, n + 4, n + 3, n + 2, n + 1, out);
    cell2dtest::AddEdge(model, n + 5, n + 2, n + 4, n + 2, out);
    cell2dtest::AddEdge(model, n + 6, n + 4, n + 3, n + 3, out);
    cell2dtest::AddCell(model, n + 1, {n + 1, n + 4, n + 2});
    cell2dtest::AddCell(model, n + 2, {n + 2, n + 5, n + 3});
    cell2dtest::AddCell(model, n + 3, {n + 3, n + 6, n + 1});
}

inline void BuildThreeCellJunction(CMekonData& model)
{
    cell2dtest::PrepareModel(model);
    AddThreeCellJunction(model, 1, 0.0);
    model.RebuildNodeEdgeLookup();
    model.NumberEdgeGroupsByCellPair();
}

// Two copies of those three cells, apart: the second numbered from 11 and shifted by 10 in x.
// Their junctions share no interface.
inline void BuildTwoSeparateJunctions(CMekonData& model)
{
    cell2dtest::PrepareModel(model);
    AddThreeCellJunction(model, 1, 0.0);
    AddThreeCellJunction(model, 11, 10.0);
    model.RebuildNodeEdgeLookup();
    model.NumberEdgeGroupsByCellPair();
}

}  // namespace inferencetest
