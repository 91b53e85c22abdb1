#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/ECCell.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"

namespace edgetest {

// Four cells, every inner junction of three edges; each edge's cell1 lies on the left of
// node1 -> node2 (Orientation 0), each cell lists its edges counter-clockwise:
//
//   8 --e11-- 9 -e13- 10          c1: e1 e3 e5 e6          area 1
//   |         |        |          c2: e2 e4 e8 e7 e3       area 1 (node 6 on its top side)
//  e10   c3   e9  c4  e12         c3: e5 e7 e9 e11 e10     area 1.5
//   |         |        |          c4: e8 e12 e13 e9        area 0.5
//   4 -e5- 5 -e7- 6 -e8- 7
//   |      |           |          nodes: 1 (0,0) 2 (1,0) 3 (2,0) 4 (0,1) 5 (1,1) 6 (1.5,1)
//  e6  c1  e3    c2    e4                7 (2,1) 8 (0,2) 9 (1.5,2) 10 (2,2)
//   |      |           |
//   1 -e1- 2 ---e2---- 3
//
// All cells use the control "ECCell1" with the cell types Medium, Normal, Meso.
struct FourCells {
    CMekonData model;

    FourCells()
    {
        model.m_Dimension = 1;
        model.m_DofsPerNode = 2;
        const double xy[][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {1.5, 1}, {2, 1}, {0, 2}, {1.5, 2}, {2, 2}};
        for (int i = 0; i < 10; ++i) model.AddNodeXYWithID(i + 1, xy[i][0], xy[i][1]);
        const int out = 10000001;
        const int edges[][4] = {{1, 2, 1, out}, {2, 3, 2, out}, {2, 5, 1, 2},  {3, 7, 2, out}, {5, 4, 1, 3},
                                {4, 1, 1, out}, {5, 6, 3, 2},   {6, 7, 4, 2},  {6, 9, 3, 4},   {8, 4, 3, out},
                                {9, 8, 3, out}, {7, 10, 4, out}, {10, 9, 4, out}};
        for (int i = 0; i < 13; ++i) {
            model.AddEdge(0, i + 1, edges[i][0], edges[i][1]);
            CSEdge2DA& e = Edge(i + 1);
            e.m_Cell1 = edges[i][2];
            e.m_Cell2 = edges[i][3];
            e.m_Orientation = 0;
            e.m_GroupID = static_cast<unsigned>(i + 1);
        }
        model.AddElementControl(3, "ECCell1");
        ECCell& control = Control();
        control.m_CellTypeNames = {"Medium", "Normal", "Meso"};
        // Medium-Medium 0, Medium-Normal 2, Medium-Meso 3, Normal-Normal 1, Normal-Meso 4, Meso-Meso 5
        control.m_EdgeProperties = {0, 2, 3, 1, 4, 5};
        control.m_Permeability = {0, 0.2, 0.3, 0.1, 0.4, 0.5};
        const std::vector<int> cells[] = {{1, 3, 5, 6}, {2, 4, 8, 7, 3}, {5, 7, 9, 11, 10}, {8, 12, 13, 9}};
        for (int c = 0; c < 4; ++c) {
            model.AddElement(4, c + 1);
            Cell2D& cell = Cell(c + 1);
            cell.m_ControlName = "ECCell1";
            cell.m_Edges = cells[c];
            cell.SetNodesFromEdges();
        }
        model.RebuildNodeEdgeLookup();
    }

    CSEdge2DA& Edge(int id) { return static_cast<CSEdge2DA&>(*model.FindEdge(id)); }
    Cell2D& Cell(int id) { return static_cast<Cell2D&>(*model.FindElement(id)); }
    Node& NodeAt(int id) { return *model.FindNode(id); }
    ECCell& Control() { return static_cast<ECCell&>(*model.m_ElementControls.at("ECCell1")); }
};

}  // namespace edgetest
