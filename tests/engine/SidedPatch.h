#pragma once

// A rectangular patch of square Cell2D cells with straight sides, as the tissue generators
// leave it: the edge-normal conditions "EdgeLeft", "EdgeRight", "EdgeTop" and "EdgeBottom"
// along the four sides, corner conditions that hold the patch against rigid motion, and a
// far-field "Stress" along x that pulls it. Built in memory; no test framework here, so the
// benchmarks can build the same patch.
//
//  (0,R) ---- ... ---- (C,R)      node (i, j) at (i s, j s), id j (C + 1) + i + 1
//    |   cell (i, j)     |        cell id j C + i + 1, edges bottom, right, top, left
//  (0,0) ---- ... ---- (C,0)      "CornerBL" holds x and y, "CornerTL" x, "CornerBR" y

#include <string>
#include <vector>

#include "engine/boundary/BCCorner.h"
#include "engine/boundary/BCEdgeN.h"
#include "engine/boundary/BCStress.h"
#include "engine/elements/ECCell.h"
#include "tests/engine/Cell2DFixtures.h"

namespace sidedpatch {

inline int NodeId(int columns, int i, int j) { return j * (columns + 1) + i + 1; }

// The four side conditions' names, in the order left, right, top, bottom.
inline const std::vector<std::string>& SideNames()
{
    static const std::vector<std::string> names = {"EdgeLeft", "EdgeRight", "EdgeTop", "EdgeBottom"};
    return names;
}

// Builds the patch into an empty model and runs the numbering pass. `stressX` is the pull
// (force per length of boundary, thickness 1).
inline void Build(CMekonData& m, int columns, int rows, double side, double stressX)
{
    using cell2dtest::kOutside;
    cell2dtest::PrepareModel(m);
    auto& control = static_cast<ECCell&>(*m.m_ElementControls.at("CellControl"));
    control.m_VolumeConstraint = true;
    control.m_VolumeConstraintValue = 1.0;
    const int C = columns, R = rows;
    auto node = [C](int i, int j) { return NodeId(C, i, j); };
    auto cell = [C](int i, int j) { return j * C + i + 1; };
    for (int j = 0; j <= R; ++j)
        for (int i = 0; i <= C; ++i) cell2dtest::AddNode(m, node(i, j), i * side, j * side);

    // Horizontal edges first (row by row), then vertical ones; node1 -> node2 is the walking
    // direction of the first cell (counter-clockwise).
    std::vector<int> horizontal((C + 1) * (R + 1)), vertical((C + 1) * (R + 1));
    int id = 0;
    for (int j = 0; j <= R; ++j)
        for (int i = 0; i < C; ++i) {
            ++id;
            if (j == R) cell2dtest::AddEdge(m, id, node(i + 1, j), node(i, j), cell(i, j - 1), kOutside);
            else cell2dtest::AddEdge(m, id, node(i, j), node(i + 1, j), cell(i, j), j > 0 ? cell(i, j - 1) : kOutside);
            horizontal[j * (C + 1) + i] = id;
        }
    for (int i = 0; i <= C; ++i)
        for (int j = 0; j < R; ++j) {
            ++id;
            if (i == 0) cell2dtest::AddEdge(m, id, node(i, j + 1), node(i, j), cell(i, j), kOutside);
            else cell2dtest::AddEdge(m, id, node(i, j), node(i, j + 1), cell(i - 1, j), i < C ? cell(i, j) : kOutside);
            vertical[i * (R + 1) + j] = id;
        }
    for (int j = 0; j < R; ++j)
        for (int i = 0; i < C; ++i) {
            Cell2D& c = cell2dtest::AddCell(m, cell(i, j),
                                            {horizontal[j * (C + 1) + i], vertical[(i + 1) * (R + 1) + j],
                                             horizontal[(j + 1) * (C + 1) + i], vertical[i * (R + 1) + j]});
            c.m_InitialArea = c.m_Area = side * side;
        }
    m.RebuildNodeEdgeLookup();

    auto side_ = [&](const std::string& name, int i0, int j0, int i1, int j1) {
        m.AddBoundaryCondition(BoundaryCondition::kEdgeN, name);
        auto& e = static_cast<BCEdgeN&>(*m.m_BoundaryConditions.at(name));
        e.m_FirstNodeID = node(i0, j0);
        e.m_LastNodeID = node(i1, j1);
        const int steps = i0 != i1 ? (i1 > i0 ? i1 - i0 : i0 - i1) : (j1 > j0 ? j1 - j0 : j0 - j1);
        for (int k = 1; k < steps; ++k)
            e.m_InteriorNodeIDs.push_back(node(i0 + (i1 - i0) / steps * k, j0 + (j1 - j0) / steps * k));
        e.m_InitialLength = steps * side;
    };
    side_("EdgeBottom", 0, 0, C, 0);
    side_("EdgeRight", C, 0, C, R);
    side_("EdgeTop", C, R, 0, R);
    side_("EdgeLeft", 0, R, 0, 0);

    auto corner = [&](const std::string& name, int i, int j, int holdX, int holdY) {
        m.AddBoundaryCondition(BoundaryCondition::kCorner, name);
        auto& c = static_cast<BCCorner&>(*m.m_BoundaryConditions.at(name));
        c.SetDefaults();
        c.m_NodeID = node(i, j);
        c.m_Axes[0].m_Kind = holdX ? BCNode::kDisplacement : BCNode::kFree;
        c.m_Axes[1].m_Kind = holdY ? BCNode::kDisplacement : BCNode::kFree;
    };
    corner("CornerBL", 0, 0, 1, 1);
    corner("CornerTL", 0, R, 1, 0);
    corner("CornerBR", C, 0, 0, 1);

    m.AddBoundaryCondition(BoundaryCondition::kStress, "Pull");
    static_cast<BCStress&>(*m.m_BoundaryConditions.at("Pull")).m_StressX = stressX;
    m.NumberConstraintEquations();
}

}  // namespace sidedpatch
