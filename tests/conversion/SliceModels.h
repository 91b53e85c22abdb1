#pragma once

// Small engine models of square Cell2D cells for the slice-stack tests: a grid of nx x ny
// cells whose nodes may be moved, as one optical section of a columnar tissue.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>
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

namespace slicemodels {

// A model of the given cells (node lists counter-clockwise) over the given nodes: one edge per
// side, shared by the two cells that walk it in opposite directions (the outside, 10000001,
// on the other side of a border edge); node edge slots filled.
inline std::unique_ptr<CMekonData> PolygonModel(const std::map<int, Vector2>& nodes,
                                                const std::map<int, std::vector<int>>& cells,
                                                const std::string& fileName = std::string())
{
    auto model = std::make_unique<CMekonData>(fileName);
    CMekonData& m = *model;
    m.m_Dimension = 1;
    m.m_DofsPerNode = 2;
    for (const auto& [id, p] : nodes) {
        Node* n = m.NewNode(id);
        n->m_Current[0] = n->m_Initial[0] = p.x;
        n->m_Current[1] = n->m_Initial[1] = p.y;
    }
    m.AddMaterial(3, "VICell", 1.0, 0.0);
    m.AddElementControl(3, "CellControl");
    std::map<std::pair<int, int>, int> sides;
    int nextEdge = 1;
    for (const auto& [id, ring] : cells) {
        m.AddElement(4, id);
        auto& c = static_cast<Cell2D&>(*m.FindElement(id));
        c.m_MaterialName = "VICell";
        c.m_ControlName = "CellControl";
        c.SetColor(40 + 13 * id % 200, 90, 160);
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const int a = ring[k], b = ring[(k + 1) % ring.size()];
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = sides.find(key);
            if (it == sides.end()) {
                m.AddEdge(0, nextEdge, a, b);
                auto* e = static_cast<CSEdge2DA*>(m.FindEdge(nextEdge));
                e->m_Cell1 = id;
                e->m_Cell2 = 10000001;
                e->m_Orientation = 0;
                it = sides.emplace(key, nextEdge++).first;
            } else {
                static_cast<CSEdge2DA*>(m.FindEdge(it->second))->m_Cell2 = id;
            }
            c.m_Edges.push_back(it->second);
        }
    }
    for (const auto& [id, e] : m.m_Elements) static_cast<Cell2D&>(*e).SetNodesFromEdges();
    m.RebuildNodeEdgeLookup();
    return model;
}

// A brick wall of rows x columns cells of w x h (odd rows shifted by half a cell), so that
// inner junctions join three cells. Node (line j, half step k) has id 100 j + k + 1 and lies
// at origin + (k w / 2, j h), then `move`d; cell (row j, column i) has id 1 + j columns + i.
inline std::unique_ptr<CMekonData> BrickModel(int rows, int columns, double w, double h, Vector2 origin,
                                              const std::function<Vector2(int, int, Vector2)>& move = {},
                                              const std::string& fileName = std::string())
{
    auto shift = [](int row) { return row % 2; };   // in half steps
    // Half-step positions of the vertical sides of row j.
    auto sidesOf = [&](int row) {
        std::vector<int> ks;
        for (int i = 0; i <= columns; ++i) ks.push_back(2 * i + shift(row));
        return ks;
    };
    std::map<int, Vector2> nodes;
    std::map<int, std::vector<int>> cells;
    auto nodeId = [](int line, int k) { return 100 * line + k + 1; };
    auto onLine = [&](int line) {
        std::vector<int> ks;
        if (line < rows) for (int k : sidesOf(line)) ks.push_back(k);
        if (line > 0) for (int k : sidesOf(line - 1)) ks.push_back(k);
        std::sort(ks.begin(), ks.end());
        ks.erase(std::unique(ks.begin(), ks.end()), ks.end());
        return ks;
    };
    for (int line = 0; line <= rows; ++line)
        for (int k : onLine(line)) {
            Vector2 p = origin + Vector2(k * w / 2.0, line * h);
            if (move) p = move(line, k, p);
            nodes[nodeId(line, k)] = p;
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const int left = 2 * i + shift(j), right = left + 2;
            std::vector<int> ring;
            for (int k : onLine(j))
                if (k >= left && k <= right) ring.push_back(nodeId(j, k));
            std::vector<int> top;
            for (int k : onLine(j + 1))
                if (k >= left && k <= right) top.push_back(nodeId(j + 1, k));
            ring.insert(ring.end(), top.rbegin(), top.rend());
            cells[1 + j * columns + i] = ring;
        }
    return PolygonModel(nodes, cells, fileName);
}

// An empty folder "<temporary folder>/<prefix><name>_<process id>", made anew.
inline std::filesystem::path FreshFolder(const std::string& prefix, const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The lines of a text file.
inline std::vector<std::string> Lines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace slicemodels
