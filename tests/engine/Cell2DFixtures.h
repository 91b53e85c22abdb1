#pragma once

// Hand-drawn Cell2D tissues built in memory: two unit squares sharing an edge, a ring of six
// hexagons around a centre hexagon, and honeycombs of any size. No test framework here, so
// the benchmarks can build the same tissues.
//
// Every edge is made the way an oriented model holds it: node1 -> node2 is the direction in
// which its first cell walks its boundary counter-clockwise, Orientation 0, and the second
// cell is the neighbour (walking node2 -> node1) or the outside 10000001.

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/boundary/BCNode.h"
#include "engine/boundary/BoundaryCondition.h"
#include "engine/elements/Cell2D.h"
#include "engine/elements/ElementControl.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"

namespace cell2dtest {

constexpr int kOutside = 10000001;

// An XY model with the material and the control that the cells name.
inline void PrepareModel(CMekonData& model)
{
    model.m_Dimension = 1;
    model.m_DofsPerNode = 2;
    model.m_Version = 2;
    model.AddMaterial(3, "VICell", 1.0, 0.0);
    model.AddElementControl(3, "CellControl");
}

inline void AddNode(CMekonData& model, int id, double x, double y) { model.AddNodeXYZ(id, x, y, 0.0); }

inline CSEdge2DA& AddEdge(CMekonData& model, int id, int node1, int node2, int cell1, int cell2,
                          int orientation = 0)
{
    model.AddEdge(0, id, node1, node2);
    auto& e = static_cast<CSEdge2DA&>(*model.m_Edges.at(id));
    e.m_Cell1 = cell1;
    e.m_Cell2 = cell2;
    e.m_Orientation = orientation;
    return e;
}

inline Cell2D& AddCell(CMekonData& model, int id, std::vector<int> edges)
{
    model.AddElement(4, id);
    auto& cell = static_cast<Cell2D&>(*model.m_Elements.at(id));
    cell.m_MaterialName = "VICell";
    cell.m_MaterialType = 3;
    cell.m_ControlName = "CellControl";
    cell.m_Edges = std::move(edges);
    return cell;
}

//  4 ---- 3 ---- 6
//  |  c1  |  c2  |      two unit squares sharing edge 2 (nodes 2-3)
//  1 ---- 2 ---- 5
// Edges: 1: 1->2, 2: 2->3 (c1 | c2), 3: 3->4, 4: 4->1 (cell 1); 5: 2->5, 6: 5->6, 7: 6->3 (cell 2).
// Cell 1 walks [1, 2, 3, 4] (nodes 1 2 3 4), cell 2 walks [5, 6, 7, 2] (nodes 2 5 6 3).
inline void BuildTwoSquares(CMekonData& model)
{
    PrepareModel(model);
    const double xy[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}};
    for (int i = 0; i < 6; ++i) AddNode(model, i + 1, xy[i][0], xy[i][1]);
    AddEdge(model, 1, 1, 2, 1, kOutside);
    AddEdge(model, 2, 2, 3, 1, 2);
    AddEdge(model, 3, 3, 4, 1, kOutside);
    AddEdge(model, 4, 4, 1, 1, kOutside);
    AddEdge(model, 5, 2, 5, 2, kOutside);
    AddEdge(model, 6, 5, 6, 2, kOutside);
    AddEdge(model, 7, 6, 3, 2, kOutside);
    AddCell(model, 1, {1, 2, 3, 4});
    AddCell(model, 2, {5, 6, 7, 2});
    model.RebuildNodeEdgeLookup();
}

// Hexagons of the tiling with corners at (cx, cy) + (2, -1), (2, 1), (0, 2), (-2, 1), (-2, -1),
// (0, -2), counter-clockwise: an affine image of the regular honeycomb with whole-number
// corners. Area 12 (the 4 x 2 rectangle and two triangles of base 4 and height 1),
// perimeter 4 + 4 sqrt(5). Neighbouring centres differ by (4, 0), (2, 3) or (-2, 3).
// Cells get ids 1, 2, ... in the order of `centres`; nodes and edges are numbered in order of
// first appearance, each cell's edges starting with the edge from its corner (2, -1).
inline void BuildHexagons(CMekonData& model, const std::vector<std::pair<int, int>>& centres)
{
    PrepareModel(model);
    static const int kCorner[6][2] = {{2, -1}, {2, 1}, {0, 2}, {-2, 1}, {-2, -1}, {0, -2}};
    std::unordered_map<std::uint64_t, int> nodes;   // exact key of whole-number corners
    std::unordered_map<std::uint64_t, int> edges;   // exact key of the two node ids
    nodes.reserve(centres.size() * 3);
    edges.reserve(centres.size() * 4);
    auto pointKey = [](int x, int y) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
    };
    auto pairKey = [](int a, int b) {
        if (a > b) std::swap(a, b);
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
    };
    int nextNode = 1, nextEdge = 1;
    for (std::size_t c = 0; c < centres.size(); ++c) {
        const int cellId = static_cast<int>(c) + 1;
        int corner[6];
        for (int k = 0; k < 6; ++k) {
            const int x = centres[c].first + kCorner[k][0], y = centres[c].second + kCorner[k][1];
            auto [it, fresh] = nodes.emplace(pointKey(x, y), nextNode);
            if (fresh) AddNode(model, nextNode++, x, y);
            corner[k] = it->second;
        }
        std::vector<int> cellEdges;
        for (int k = 0; k < 6; ++k) {
            const int a = corner[k], b = corner[(k + 1) % 6];
            auto [it, fresh] = edges.emplace(pairKey(a, b), nextEdge);
            if (fresh) {
                AddEdge(model, nextEdge++, a, b, cellId, kOutside);
            } else {
                // The neighbour walked b -> a: this cell is its second cell.
                static_cast<CSEdge2DA&>(*model.m_Edges.at(it->second)).m_Cell2 = cellId;
            }
            cellEdges.push_back(it->second);
        }
        AddCell(model, cellId, std::move(cellEdges));
    }
    model.RebuildNodeEdgeLookup();
}

// The centre hexagon (cell 1) and its six neighbours, counter-clockwise from the right:
// cells 2 (4, 0), 3 (2, 3), 4 (-2, 3), 5 (-4, 0), 6 (-2, -3), 7 (2, -3). 24 nodes, 30 edges.
inline void BuildHexRing(CMekonData& model)
{
    BuildHexagons(model, {{0, 0}, {4, 0}, {2, 3}, {-2, 3}, {-4, 0}, {-2, -3}, {2, -3}});
}

// A honeycomb of rows x columns hexagons: row j has centres (4 i + 2 (j mod 2), 3 j).
inline void BuildHoneycomb(CMekonData& model, int columns, int rows)
{
    std::vector<std::pair<int, int>> centres;
    centres.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) centres.emplace_back(4 * i + 2 * (j % 2), 3 * j);
    BuildHexagons(model, centres);
}

inline Cell2D& CellOf(CMekonData& model, int id) { return static_cast<Cell2D&>(*model.m_Elements.at(id)); }
inline CSEdge2DA& EdgeOf(CMekonData& model, int id) { return static_cast<CSEdge2DA&>(*model.m_Edges.at(id)); }

// Every cell keeps its area through a constraint equation, but the first cell (a corner of
// the bottom row), which is left free of it under its own control "FreeCell".
inline void ConstrainAreasButFirst(CMekonData& model)
{
    ElementControl& control = *model.m_ElementControls.at("CellControl");
    control.m_VolumeConstraint = true;
    control.m_VolumeConstraintValue = 1.0;
    model.AddElementControl(3, "FreeCell");
    model.m_Elements.begin()->second->m_ControlName = "FreeCell";
}

// The bottom row's nodes held ("Hold<id>") and the top row's nodes pulled upwards by `load`
// ("Pull<id>", free along x).
inline void HoldBottomPullTop(CMekonData& model, double load)
{
    double yMin = 1e300, yMax = -1e300;
    for (const auto& [id, node] : model.m_Nodes) {
        yMin = std::min(yMin, node->m_Current[1]);
        yMax = std::max(yMax, node->m_Current[1]);
    }
    for (const auto& [id, node] : model.m_Nodes) {
        const bool bottom = node->m_Current[1] < yMin + 1.5, top = node->m_Current[1] > yMax - 1.5;
        if (!bottom && !top) continue;
        const std::string name = (bottom ? "Hold" : "Pull") + std::to_string(id);
        model.AddBoundaryCondition(BoundaryCondition::kNode, name);
        auto& bc = static_cast<BCNode&>(*model.m_BoundaryConditions.at(name));
        bc.SetDefaults();
        bc.m_NodeID = id;
        if (top) {
            bc.m_Axes[0].m_Kind = BCNode::kFree;
            bc.m_Axes[1].m_Kind = BCNode::kLoad;
            bc.m_Axes[1].m_Value = load;
        }
    }
}

}  // namespace cell2dtest
