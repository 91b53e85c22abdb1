#pragma once

#include <memory>
#include <vector>

#include "engine/elements/Cell2D.h"
#include "engine/elements/InterfaceTruss.h"
#include "engine/elements/Truss.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"

namespace enginetest {

// Two unit squares sharing the edge 2-3, in the XY mode (2 dofs per node):
//
//    4 --e3-- 3 --e7-- 6
//    |        |        |
//    e4  c10  e2  c11  e6        every edge has Orientation 0, its first cell on the left
//    |        |        |         of node1 -> node2, so both cells run counter-clockwise
//    1 --e1-- 2 --e5-- 5
//
//  e1 1->2 (10 | out)  e2 2->3 (10 | 11)  e3 3->4 (10 | out)  e4 4->1 (10 | out)
//  e5 2->5 (11 | out)  e6 5->6 (11 | out) e7 6->3 (11 | out)
//  cell 10 edges 1 2 3 4; cell 11 edges 5 6 7 2.
// Node edge slots (filled in ascending edge id): 1: e1 e4; 2: e1 e2 e5; 3: e2 e3 e7;
// 4: e3 e4; 5: e5 e6; 6: e6 e7.
inline constexpr int kOutside = 10000001;

inline CSEdge2DA* AddEdge2D(CMekonData& m, int id, int n1, int n2, int cell1, int cell2)
{
    m.AddEdge(0, id, n1, n2);
    auto* e = static_cast<CSEdge2DA*>(m.FindEdge(id));
    e->m_Cell1 = cell1;
    e->m_Cell2 = cell2;
    e->m_Orientation = 0;
    return e;
}

inline Cell2D* AddCell2D(CMekonData& m, int id, std::vector<int> edges)
{
    m.AddElement(4, id);
    auto* c = static_cast<Cell2D*>(m.FindElement(id));
    c->m_Edges = std::move(edges);
    c->SetNodesFromEdges();
    return c;
}

inline Truss* AddTruss(CMekonData& m, int id, int a, int b, const char* material = "TR1")
{
    m.AddElement(0, id);
    auto* t = static_cast<Truss*>(m.FindElement(id));
    t->m_NodeIDs = {a, b};
    t->m_MaterialName = material;
    return t;
}

inline InterfaceTruss* AddInterfaceTruss(CMekonData& m, int id, int a, int b, int state, double birth = -1.0)
{
    m.AddElement(14, id);
    auto* t = static_cast<InterfaceTruss*>(m.FindElement(id));
    t->m_NodeIDs = {a, b};
    t->m_State = state;
    t->m_Birth = birth;
    return t;
}

inline std::unique_ptr<CMekonData> TwoSquares()
{
    auto m = std::make_unique<CMekonData>();
    m->m_Dimension = 1;
    m->m_DofsPerNode = 2;
    const double xy[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {2, 1}};
    for (int i = 0; i < 6; ++i) m->AddNodeXYWithID(i + 1, xy[i][0], xy[i][1]);
    AddEdge2D(*m, 1, 1, 2, 10, kOutside);
    AddEdge2D(*m, 2, 2, 3, 10, 11);
    AddEdge2D(*m, 3, 3, 4, 10, kOutside);
    AddEdge2D(*m, 4, 4, 1, 10, kOutside);
    AddEdge2D(*m, 5, 2, 5, 11, kOutside);
    AddEdge2D(*m, 6, 5, 6, 11, kOutside);
    AddEdge2D(*m, 7, 6, 3, 11, kOutside);
    m->RebuildNodeEdgeLookup();
    AddCell2D(*m, 10, {1, 2, 3, 4});
    AddCell2D(*m, 11, {5, 6, 7, 2});
    return m;
}

}  // namespace enginetest
