#pragma once

// Small engine models of square Cell2D cells for the slice-stack tests: a grid of nx x ny
// cells whose nodes may be moved, as one optical section of a columnar tissue.

#include <functional>
#include <memory>

#include "engine/elements/Cell2D.h"
#include "engine/model/CMekonData.h"
#include "engine/model/CSEdge2DA.h"
#include "engine/model/Node.h"
#include "platform/Vector2.h"

namespace slicemodels {

// Node (i, j) has id j (nx + 1) + i + 1 and lies at origin + side (i, j), then `move`d; cell
// (i, j) has id firstCell + j nx + i and walks its edges counter-clockwise.
inline std::unique_ptr<CMekonData> GridModel(int nx, int ny, double side, Vector2 origin,
                                             const std::function<Vector2(int, int, Vector2)>& move = {},
                                             int firstCell = 1, const std::string& fileName = std::string())
{
    auto model = std::make_unique<CMekonData>(fileName);
    CMekonData& m = *model;
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    auto node = [&](int i, int j) { return j * (nx + 1) + i + 1; };
    auto cell = [&](int i, int j) {
        return (i < 0 || j < 0 || i >= nx || j >= ny) ? 10000001 : firstCell + j * nx + i;
    };
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            Vector2 p = origin + Vector2(side * i, side * j);
            if (move) p = move(i, j, p);
            Node* n = m.NewNode(node(i, j));
            n->m_Current[0] = n->m_Initial[0] = p.x;
            n->m_Current[1] = n->m_Initial[1] = p.y;
        }
    // Horizontal edge (i, j): ids from 1; vertical edge (i, j): ids from 5000.
    auto h = [&](int i, int j) { return j * nx + i + 1; };
    auto v = [&](int i, int j) { return 5000 + j * (nx + 1) + i; };
    auto edge = [&](int id, int a, int b, int c1, int c2) {
        m.AddEdge(0, id, a, b);
        auto* e = static_cast<CSEdge2DA*>(m.FindEdge(id));
        e->m_Cell1 = c1;
        e->m_Cell2 = c2;
        e->m_Orientation = 0;
    };
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i < nx; ++i) edge(h(i, j), node(i, j), node(i + 1, j), cell(i, j), cell(i, j - 1));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i <= nx; ++i) edge(v(i, j), node(i, j), node(i, j + 1), cell(i - 1, j), cell(i, j));
    m.AddMaterial(3, "VICell", 1.0, 0.0);
    m.AddElementControl(3, "CellControl");
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int id = cell(i, j);
            m.AddElement(4, id);
            auto& c = static_cast<Cell2D&>(*m.FindElement(id));
            c.m_MaterialName = "VICell";
            c.m_ControlName = "CellControl";
            c.m_Edges = {h(i, j), v(i + 1, j), h(i, j + 1), v(i, j)};
            c.SetColor(20 * i + 10, 20 * j + 10, 100);
            c.SetNodesFromEdges();
        }
    return model;
}

}  // namespace slicemodels
